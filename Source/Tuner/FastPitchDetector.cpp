// Fast-mode analysis of TunerEngine: one step per 384 samples over a 2560-sample window.
#include "Tuner/TunerEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float sqrt2 = juce::MathConstants<float>::sqrt2;

// Period detector's highest frequency; the spectral detector's harmonic, search and accept
// limits; the band in which the spectral detector is consulted.
constexpr float periodMaxHz = 2200.0f;
constexpr float spectralHarmonicHz = 2600.0f, spectralSearchHz = 620.0f, spectralAcceptHz = 700.0f;
constexpr float spectralBandLow = 190.0f, spectralBandHigh = 430.0f;
constexpr float acceptThreshold = 0.28f;

float limit01 (float v) noexcept { return std::min (1.0f, std::max (0.0f, v)); }

// Vertex offset of the parabola through (a, b, c) at -1, 0, +1, limited to +-0.5.
float vertexOffset (float a, float b, float c) noexcept
{
    // The same formula serves dips and peaks, because den changes sign with the curvature. (0.3,
    // 0.1, 0.2) gives 0.1 / 0.6 = 0.17, towards the lower neighbour; a nearly flat triple stays at
    // the centre.
    const float den = 2.0f * (a - 2.0f * b + c);
    if (std::abs (den) <= 1.0e-9f)
        return 0.0f;
    return juce::jlimit (-0.5f, 0.5f, (a - c) / den);
}

bool inSpectralBand (float f) noexcept { return f >= spectralBandLow && f <= spectralBandHigh; }
} // namespace

float rmsOf (const float* x, int n) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return (float) std::sqrt (sum / (double) std::max (n, 1));
}

// Zeroes samples near the axis and moves the others towards it by the threshold, so no jump
// appears where clipping starts. With an RMS of 0.1 and a peak of 0.25 the crest factor is 2.5, k
// is 0.065 and the threshold 0.0065: 0.05 becomes 0.0435 and 0.004 becomes 0.
void centreClip (float* x, int n) noexcept
{
    const float rms = rmsOf (x, n);
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));

    // 5 % of the RMS for a crest factor of 1.5, up to 8 % from a crest factor of 3.5.
    const float k = limit01 ((peak / (rms + 1.0e-9f) - 1.5f) * 0.5f) * 0.03f + 0.05f;
    const float threshold = std::max (1.0e-5f, juce::jlimit (0.05f, 0.08f, k) * rms);

    for (int i = 0; i < n; ++i)
    {
        if (x[i] > threshold)
            x[i] -= threshold;
        else if (x[i] < -threshold)
            x[i] += threshold;
        else
            x[i] = 0.0f;
    }
}

// Weighs the two detectors by confidence and by their distance in cents. A weak period estimate
// gives way to a usable spectral one however far apart they are; a strong one is replaced only
// under the stricter tests below.
PitchEstimate chooseFastEstimate (PitchEstimate period, PitchEstimate spectral) noexcept
{
    const bool strong = period.confidence > 0.5f;
    const bool alternative = spectral.frequency > 0.0f && spectral.confidence > 0.32f;

    if (! strong)
        return alternative ? spectral : period;
    if (! alternative)
        return period;

    const float distance = std::abs (1200.0f * std::log2 (period.frequency / spectral.frequency));
    // Within 18 cents both mean the same pitch, and the spectral one needs a lead of more than
    // 0.1. Period 330 Hz at 0.8 against spectral 331 Hz at 0.92 is about 5 cents apart, so the
    // spectral value wins.
    if (distance <= 18.0f)
        return spectral.confidence > period.confidence + 0.1f ? spectral : period;

    // Between 18 and 35 cents the spectral value needs a larger lead and both pitches in the band.
    // Beyond that the period estimate stays, so an octave disagreement (1200 cents) can't flip a
    // strong reading.
    const bool takeSpectral = inSpectralBand (period.frequency) && inSpectralBand (spectral.frequency)
                              && period.confidence < 0.68f && spectral.confidence > period.confidence + 0.22f
                              && distance <= 35.0f;
    return takeSpectral ? spectral : period;
}

void TunerEngine::prepareFastAnalysis (double rate)
{
    auto& st = fastState;
    const float fs = (float) rate;
    const int n = fastWindowLength;

    {
        // Second-order Butterworth high-pass by the bilinear transform; the tangent prewarps k so
        // that the corner lands on highPassHz. The b coefficients sum to zero, which blocks DC.
        const float k = std::tan (pi * FastAnalysisState::highPassHz / fs);
        const float norm = 1.0f / (1.0f + sqrt2 * k + k * k);
        st.highPass.b0 = norm;
        st.highPass.b1 = -2.0f * norm;
        st.highPass.b2 = norm;
        st.highPass.a1 = 2.0f * norm * (k * k - 1.0f);
        st.highPass.a2 = (1.0f - sqrt2 * k + k * k) * norm;
    }
    {
        // The low-pass uses the reciprocal k, which reverses the bracket in a1; its gain at DC is
        // 1.
        const float k = 1.0f / std::tan (pi * FastAnalysisState::lowPassHz / fs);
        const float norm = 1.0f / (1.0f + sqrt2 * k + k * k);
        st.lowPass.b0 = norm;
        st.lowPass.b1 = 2.0f * norm;
        st.lowPass.b2 = norm;
        st.lowPass.a1 = 2.0f * norm * (1.0f - k * k);
        st.lowPass.a2 = (1.0f - sqrt2 * k + k * k) * norm;
    }

    st.spectralCopy.assign ((size_t) n, 0.0f);
    // The difference buffers are resized every step to (maximum lag + 2) <= n/2 + 2 values;
    // reserving the window keeps those resizes allocation-free.
    st.difference.assign ((size_t) n, 0.0f);
    st.normalised.assign ((size_t) n, 0.0f);

    // Smallest power of two that holds the window: 2560 samples give size 4096 and order 12, the
    // rest being zero padding.
    st.fftSize = 1;
    st.fftOrder = 0;
    while (st.fftSize < n)
    {
        st.fftSize *= 2;
        ++st.fftOrder;
    }
    st.fft = std::make_unique<juce::dsp::FFT> (st.fftOrder);
    // JUCE's frequency-only transform works in place and needs twice the FFT size.
    st.fftBuffer.assign (2 * (size_t) st.fftSize, 0.0f);
    st.harmonic.assign ((size_t) st.fftSize / 2 + 1, 0.0f);
    st.hann.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        st.hann[(size_t) i] = (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (double) std::max (1, n - 1))));
}

// Filters just the given stretch and carries the filter state over to the next call, so samples
// have to arrive in order and once each; filtering a stretch again would disturb the state.
void TunerEngine::filterFastInput (int start, int count) noexcept
{
    auto& st = fastState;
    const float* x = fastWindow.data() + start;
    float* a = fastHighPassed.data() + start;
    float* b = fastBandLimited.data() + start;

    for (int i = 0; i < count; ++i)
    {
        const float in = x[i];
        const float y = in - st.dcPreviousInput + FastAnalysisState::dcCoefficient * st.dcPreviousOutput;
        st.dcPreviousInput = in;
        st.dcPreviousOutput = y;
        a[i] = y;
    }
    st.highPass.processInPlace (a, count);
    // Flushes tiny leftover state to zero, since denormals in a decaying filter can slow the
    // processor badly.
    st.highPass.snapToZero();
    std::copy_n (a, count, b);
    st.lowPass.processInPlace (b, count);
    st.lowPass.snapToZero();
}

void TunerEngine::runFastStep (float referenceHz) noexcept
{
    auto& st = fastState;
    const int n = fastWindowLength;
    const float fs = (float) sampleRate;
    const double now = nowSeconds();
    float* a = workA.data();
    float* b = workB.data();

    std::copy_n (fastWindow.data(), n, a);

    // The level comes from the unfiltered window, and the silence decision is made before the
    // costly pitch search.
    const float levelDb = NoteTracker::levelDbFromRms ((double) rmsOf (a, n));
    if (st.tracker.updateSilence (levelDb))
    {
        publish (st.tracker.silentStep (now), slot);
        return;
    }
    const float level = NoteTracker::levelFromDb (levelDb);

    // a: DC-blocked and high-passed; b: low-passed as well, then centre-clipped.
    std::copy_n (fastHighPassed.data(), n, a);
    std::copy_n (fastBandLimited.data(), n, b);
    // Only b is clipped; the spectral detector reads a, whose harmonics the low-pass and the
    // clipping leave alone.
    centreClip (b, n);

    auto estimate = detectFastPeriod (b, n, fs, periodMaxHz);
    if (estimate.frequency > 0.0f && inSpectralBand (estimate.frequency))
    {
        std::copy_n (a, n, st.spectralCopy.data());
        const auto spectral = detectSpectralPitch (st.spectralCopy.data(), n, fs, spectralHarmonicHz, spectralSearchHz,
                                                   spectralAcceptHz);
        estimate = chooseFastEstimate (estimate, spectral);
    }

    publish (st.tracker.step (estimate.frequency, estimate.confidence, level, now, referenceHz), slot);
}

// YIN-style search: sums squared differences between the signal and its shifted copy, normalises
// them by their running mean, picks a dip and refines it between samples. A dip near 0 means a
// close repeat, and confidence is 1 minus its depth.
PitchEstimate TunerEngine::detectFastPeriod (const float* x, int n, float fs, float maxFrequency) noexcept
{
    auto& st = fastState;

    // At 48 kHz the lags run from 21 to 1170. At 96 kHz the 41 Hz lag would be 2341, but half the
    // window caps it at 1280, about 75 Hz. minLag also selects the threshold below: 0.15 for 21,
    // 0.1 for 43.
    const int minLag = (int) std::floor (fs / maxFrequency);
    const int lag41 = (int) std::floor (fs / 41.0f); // lowest pitch searched: 41 Hz
    const int maxLag = lag41 >= minLag + 2 ? std::min (n / 2, lag41) : minLag + 2;

    auto& d = st.difference;
    auto& c = st.normalised;
    // Two extra entries keep the t + 1 neighbour reads in range.
    d.assign ((size_t) maxLag + 2, 0.0f);
    c.assign ((size_t) maxLag + 2, 0.0f);

    for (int tau = 1; tau <= maxLag; ++tau)
    {
        // Four double accumulators let the compiler pipeline the sum (about 1170 lags over
        // 2560 samples per step at 48 kHz).
        const float* shifted = x + tau;
        // The overlap shrinks with the lag: at lag 1170 only 1390 of 2560 samples are compared.
        const int count = n - tau;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int j = 0;
        for (; j + 4 <= count; j += 4)
        {
            const float e0 = x[j] - shifted[j], e1 = x[j + 1] - shifted[j + 1];
            const float e2 = x[j + 2] - shifted[j + 2], e3 = x[j + 3] - shifted[j + 3];
            s0 += (double) (e0 * e0);
            s1 += (double) (e1 * e1);
            s2 += (double) (e2 * e2);
            s3 += (double) (e3 * e3);
        }
        for (; j < count; ++j)
        {
            const float e = x[j] - shifted[j];
            s0 += (double) (e * e);
        }
        d[(size_t) tau] = (float) ((s0 + s1) + (s2 + s3));
    }

    c[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        running += (double) d[(size_t) tau];
        // Divides by the mean difference up to this lag, so values near 1 mean no better match
        // than average. Without it, the small differences at very short lags would pass for
        // periods. The tiny constant prevents 0 / 0.
        c[(size_t) tau] = (float) ((double) tau * (double) d[(size_t) tau] / (running + 1.0e-12));
    }

    // Short lags (high rates) tolerate a lower threshold.
    const float threshold = minLag < 24 ? 0.15f : minLag < 30 ? 0.14f : minLag < 40 ? 0.12f : 0.1f;
    auto isLocalMinimum = [&c] (int t) { return c[(size_t) t - 1] >= c[(size_t) t] && c[(size_t) t] <= c[(size_t) t + 1]; };

    int tau = 0;
    // Takes the first dip under the threshold, not the deepest: 440 Hz at 48 kHz dips near lag 109
    // and again near 218, and choosing the second would read an octave low.
    for (int t = std::max (2, minLag); t < maxLag - 1; ++t)
        if (isLocalMinimum (t) && c[(size_t) t] < threshold)
        {
            tau = t;
            break;
        }

    if (tau == 0)
    {
        // With no dip under the threshold, the deepest local minimum may still serve if it is no
        // higher than acceptThreshold.
        for (int t = std::max (2, minLag); t < maxLag - 1; ++t)
            if (isLocalMinimum (t) && (tau == 0 || c[(size_t) t] < c[(size_t) tau]))
                tau = t;
        if (tau == 0 || c[(size_t) tau] > acceptThreshold)
            return {};
    }

    const int t = tau == 0 ? 1 : std::min (maxLag - 2, tau);
    // Whole lags are too coarse for high notes: 1318.5 Hz at 48 kHz lies at lag 36.4, and lag 36
    // would read 1333.3 Hz, about 19 cents sharp.
    float lag = (float) t + vertexOffset (c[(size_t) t - 1], c[(size_t) t], c[(size_t) t + 1]);
    float best = c[(size_t) t];

    // Tests a third, half, double and triple of the chosen lag for octave and twelfth errors. A
    // candidate must be more than 0.04 lower than the best so far, so near ties keep the earlier
    // choice.
    for (int k : { t / 3, t / 2, 2 * t, 3 * t })
    {
        if (k >= 1 && k + 1 <= maxLag && best > c[(size_t) k] + 0.04f)
        {
            const int tk = std::min (maxLag - 2, k);
            lag = (float) tk + vertexOffset (c[(size_t) tk - 1], c[(size_t) tk], c[(size_t) tk + 1]);
            best = c[(size_t) tk];
        }
    }

    return { fs / lag, limit01 (1.0f - best) };
}

// Scores each bin by the weighted mean of the log magnitudes at it and its harmonics up to the
// fourth, with weight 1/h. A fundamental backed by its overtones thus outscores a lone strong
// partial.
PitchEstimate TunerEngine::detectSpectralPitch (const float* x, int n, float fs, float harmonicLimit, float searchLimit,
                                                float acceptLimit) noexcept
{
    auto& st = fastState;
    if (st.fft == nullptr)
        return {};

    const int N = st.fftSize;
    std::fill (st.fftBuffer.begin(), st.fftBuffer.end(), 0.0f);
    const int count = std::min (N, std::min (n, (int) st.hann.size()));
    for (int i = 0; i < count; ++i)
        st.fftBuffer[(size_t) i] = x[i] * st.hann[(size_t) i];
    st.fft->performFrequencyOnlyForwardTransform (st.fftBuffer.data(), true);
    const float* mag = st.fftBuffer.data();

    const float bw = fs / (float) N;
    if (! (bw > 0.0f))
        return {};
    const int half = N / 2;
    // At 48 kHz with 4096 points a bin is 11.72 Hz wide, so the search covers bins 6 to 52.
    const int kmin = std::max (3, (int) std::ceil (70.0f / bw));
    int kmax = (int) std::floor (searchLimit / bw);
    kmax = kmax >= kmin + 4 ? std::min (kmax, half - 1) : kmin + 4;
    if (kmin >= kmax || kmax + 1 > half)
        return {};

    auto& H = st.harmonic;
    int best = -1;
    float bestValue = -1.0e9f, secondValue = -1.0e9f;
    for (int k = kmin; k <= kmax; ++k)
    {
        // The small constant keeps the logarithm finite for an empty bin.
        double num = std::log ((double) mag[k] + 1.0e-8);
        double den = 1.0;
        for (int h = 2; h <= 4; ++h)
        {
            if (h * k >= half || (float) (h * k) * bw > harmonicLimit)
                break;
            num += std::log ((double) mag[h * k] + 1.0e-8) / h;
            den += 1.0 / h;
        }
        // Dividing by the weights used keeps bins comparable when upper harmonics were left out.
        H[(size_t) k] = (float) (num / den);

        if (H[(size_t) k] > bestValue)
        {
            secondValue = bestValue;
            bestValue = H[(size_t) k];
            best = k;
        }
        else
        {
            secondValue = std::max (secondValue, H[(size_t) k]);
        }
    }

    // A maximum on the edge may belong to a slope that peaks outside the range. The test also
    // ensures that both neighbours were written in this call, as H isn't cleared between steps.
    if (best <= kmin || best >= kmax)
        return {};

    const float hl = H[(size_t) best - 1], hc = H[(size_t) best], hr = H[(size_t) best + 1];
    // Near 330 Hz one 11.72 Hz bin spans about 60 cents, so a tuner needs the interpolated
    // position.
    const float frequency = ((float) best + vertexOffset (hl, hc, hr)) * bw;
    if (frequency < 70.0f || frequency > acceptLimit)
        return {};

    // secondValue may be the bin right beside the best, so this isn't necessarily the lead over a
    // rival peak.
    const float separation = std::max (0.0f, bestValue - secondValue) / 0.3f;
    const float peakedness = std::max (0.0f, hc - (hl + hr) * 0.5f) / 0.55f;
    // A peakedness of 1 with a separation of 0.5 gives 0.6 + 0.2 = 0.8.
    return { frequency, std::min (1.0f, 0.6f * limit01 (peakedness) + 0.4f * limit01 (separation)) };
}
