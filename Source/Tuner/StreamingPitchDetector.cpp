// Normal-mode analysis of TunerEngine: decimated history, FFT-based cumulative mean
// normalised difference, octave check on a harmonic log-spectrum, time-domain refinement.
#include "Tuner/TunerEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double decimatedCeiling = 20000.0;  // half the decimated rate stays below this
constexpr double highPassHz = 15.0;
constexpr double butterworthQ = 0.70710678;
constexpr float firmThreshold = 0.15f;        // a local minimum below this wins outright
constexpr float acceptThreshold = 0.28f;      // nothing above this counts as a period
constexpr float octaveSkipConfidence = 0.8f;

int roundHalfAway (double v) noexcept { return (int) std::round (v); }
float limit01 (float v) noexcept { return std::min (1.0f, std::max (0.0f, v)); }

// Index of the smallest value over [lo, hi], the earliest on ties; -1 for an empty range.
int firstMinimum (const std::vector<float>& c, int lo, int hi) noexcept
{
    if (lo > hi)
        return -1;
    int best = lo;
    for (int i = lo + 1; i <= hi; ++i)
        if (c[(size_t) i] < c[(size_t) best])
            best = i;
    return best;
}

// Largest harmonic-spectrum value around frequency g (bins within -3 % .. +3 %).
float harmonicPeakAround (const std::vector<float>& h, double g, double binWidth, int halfSize) noexcept
{
    // Bins start at 2 because harmonic is filled from there. With bins of 5.86 Hz, 110 Hz covers
    // bins 18 to 20; an empty range returns -1e9.
    const int lo = std::max (2, (int) std::floor (0.97 * g / binWidth));
    const int hi = std::min ((int) std::ceil (1.03 * g / binWidth), halfSize - 1);
    float best = -1.0e9f;
    for (int k = lo; k <= hi; ++k)
        best = std::max (best, h[(size_t) k]);
    return best;
}
} // namespace

TunerBiquad TunerBiquad::highPass (double fs, double cutoff, double q) noexcept
{
    // Bilinear transform with the cutoff prewarped by the tangent, so cutoff must lie between 0
    // and fs / 2. The numerator sums to zero, which rejects a constant offset.
    const double k = std::tan (pi * cutoff / fs);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    TunerBiquad b;
    b.b0 = norm;
    b.b1 = -2.0 * norm;
    b.b2 = norm;
    b.a1 = 2.0 * norm * (k * k - 1.0);
    b.a2 = (1.0 - k / q + k * k) * norm;
    return b;
}

TunerBiquad TunerBiquad::lowPass (double fs, double cutoff, double q) noexcept
{
    // The reciprocal tangent mirrors the high-pass form; numerator and denominator both sum to 4 *
    // norm, so the gain at 0 Hz is 1.
    const double k = 1.0 / std::tan (pi * cutoff / fs);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    TunerBiquad b;
    b.b0 = norm;
    b.b1 = 2.0 * norm;
    b.b2 = norm;
    b.a1 = 2.0 * norm * (1.0 - k * k);
    b.a2 = (1.0 - k / q + k * k) * norm;
    return b;
}

void TunerEngine::prepareStreamingDetector (double fs)
{
    auto& s = streaming;
    s.inputRate = fs;

    s.decimation = 1;
    // 48 kHz gives 2 and 96 kHz gives 4, both ending at 24 kHz; 44.1 kHz gives 2 and ends at 22.05
    // kHz.
    if (fs / 2.0 >= decimatedCeiling)
    {
        s.decimation = 2;
        while (fs / (2.0 * s.decimation) >= decimatedCeiling)
            s.decimation *= 2;
    }
    s.rate = fs / s.decimation;
    const double r = s.rate;

    s.highPass = TunerBiquad::highPass (fs, highPassHz, butterworthQ);
    // The two sections run at the input rate, before samples are dropped, to hold down aliasing;
    // at 24 kHz the cutoff is 4000 Hz against a Nyquist limit of 12 kHz.
    s.lowPassCutoff = std::min (0.4 * r, 4000.0);
    s.lowPass1 = TunerBiquad::lowPass (fs, s.lowPassCutoff, StreamingDetectorState::butterworthQ1);
    s.lowPass2 = TunerBiquad::lowPass (fs, s.lowPassCutoff, StreamingDetectorState::butterworthQ2);

    // Lengths scale with the decimated rate; at 24 kHz: hop 128, lags 12..1044, window 2048.
    s.hop = std::max (1, roundHalfAway (r * 0.005333333333333333));
    s.minLag = std::max (2, (int) std::floor (r / 2000.0));
    s.maxLag = (int) std::ceil (r / 23.0);
    s.window = roundHalfAway (r * 0.08533333333333333);
    // The window has to fit at each shift up to maxLag, since estimateStreaming reads energies up
    // to window + maxLag.
    s.frameLength = s.window + s.maxLag + 2;
    // Extra older samples let the refinement low-pass settle before the part that is compared.
    s.warmUp = roundHalfAway (r * 0.04);
    s.historyLength = s.frameLength + s.warmUp + 4;
    s.levelWindow = std::min (roundHalfAway (r * 0.042666666666666665), s.historyLength);
    s.minRefinementLength = roundHalfAway (r * 0.042666666666666665);

    s.fftSize = 2;
    s.fftOrder = 1;
    // Being at least frameLength long, the transform does not wrap the correlation for lags up to
    // maxLag: 3094 samples at 24 kHz need 4096.
    while (s.fftSize < s.frameLength)
    {
        s.fftSize *= 2;
        ++s.fftOrder;
    }
    s.fft = std::make_unique<juce::dsp::FFT> (s.fftOrder);

    const auto n = (size_t) s.fftSize;
    s.history.assign ((size_t) (s.historyLength + s.hop), 0.0f);
    s.frame.assign ((size_t) s.frameLength, 0.0f);
    s.fftA.assign (2 * n, 0.0f);
    s.fftB.assign (2 * n, 0.0f);
    s.difference.assign ((size_t) (s.maxLag + 2), 1.0f);
    s.harmonic.assign (n / 2 + 1, -1.0e9f);
    s.hann.resize ((size_t) s.frameLength);
    for (int i = 0; i < s.frameLength; ++i)
        s.hann[(size_t) i] = (float) (0.5 * (1.0 - std::cos (2.0 * pi * i / (double) std::max (1, s.frameLength - 1))));
    s.prefix.assign ((size_t) s.frameLength + 1, 0.0);
    s.refinement.assign ((size_t) s.historyLength, 0.0);

    s.tracker.prepare (r, s.hop);

    resetStreamingDetector();
}

void TunerEngine::resetStreamingDetector() noexcept
{
    auto& s = streaming;
    s.decimationCounter = 0;
    s.highPass.clear();
    s.lowPass1.clear();
    s.lowPass2.clear();
    std::fill (s.history.begin(), s.history.end(), 0.0f);
    s.writePosition = s.historyLength; // the first step comes after one hop of new samples
    s.tracker.reset();
}

void TunerEngine::feedStreamingDetector (const float* samples, int count, float referenceHz, TunerReadingSlot& target) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    auto& s = streaming;

    for (int i = 0; i < count; ++i)
    {
        // Each input sample passes the filters, even the ones decimation drops, because the filter
        // state depends on all of them.
        double y = s.highPass.process ((double) samples[i]);
        y = s.lowPass1.process (y);
        y = s.lowPass2.process (y);

        if (++s.decimationCounter < s.decimation)
            continue;
        s.decimationCounter = 0;

        s.history[(size_t) s.writePosition++] = (float) y;
        if (s.writePosition >= s.historyLength + s.hop)
        {
            // Overlapping move: the oldest hop falls out and the newest sample lands at
            // historyLength - 1, where the analysis expects it. One call may trigger several
            // analyses or none.
            std::memmove (s.history.data(), s.history.data() + s.hop, (size_t) s.historyLength * sizeof (float));
            s.writePosition = s.historyLength;
            analyseStreamingHop (referenceHz, target);
        }
    }
}

void TunerEngine::analyseStreamingHop (float referenceHz, TunerReadingSlot& target) noexcept
{
    auto& s = streaming;
    const double now = nowSeconds();

    double sum = 0.0;
    const float* newest = s.history.data() + (s.historyLength - s.levelWindow);
    for (int i = 0; i < s.levelWindow; ++i)
        sum += (double) newest[i] * (double) newest[i];
    const double rms = std::sqrt (sum / (double) std::max (1, s.levelWindow));
    const float levelDb = NoteTracker::levelDbFromRms (rms);

    if (s.tracker.updateSilence (levelDb))
    {
        publish (s.tracker.silentStep (now), target);
        return;
    }
    const float level = NoteTracker::levelFromDb (levelDb);

    const int locked = s.tracker.getState().lockedNote;
    // Period of the locked note in decimated samples, or 0 without a lock: note 69 at 440 Hz and
    // 24 kHz gives about 54.55.
    const double expectedLag =
        locked >= 0 ? s.rate / ((double) referenceHz * std::pow (2.0, (locked - 69) / 12.0)) : 0.0;

    const auto estimate = estimateStreaming (expectedLag);
    publish (s.tracker.step (estimate.frequency, estimate.confidence, level, now, referenceHz), target);
}

PitchEstimate TunerEngine::estimateStreaming (double expectedLag) noexcept
{
    auto& s = streaming;
    const int F = s.frameLength, W = s.window, N = s.fftSize;
    auto& c = s.difference;

    // Time runs backwards in the frame: index 0 is the newest sample, so the window covers the
    // latest sound and larger lags reach into the past.
    for (int i = 0; i < F; ++i)
        s.frame[(size_t) i] = s.history[(size_t) (s.historyLength - 1 - i)];

    // ---- Period search: cumulative mean normalised difference through FFT correlation.
    auto& P = s.prefix;
    P[0] = 0.0;
    for (int i = 0; i < F; ++i)
        P[(size_t) i + 1] = P[(size_t) i] + (double) s.frame[(size_t) i] * (double) s.frame[(size_t) i];
    const double energy = P[(size_t) W];
    if (energy <= 1.0e-12)
        return {};

    std::fill (s.fftA.begin(), s.fftA.end(), 0.0f);
    std::fill (s.fftB.begin(), s.fftB.end(), 0.0f);
    std::copy_n (s.frame.begin(), W, s.fftA.begin());
    std::copy_n (s.frame.begin(), F, s.fftB.begin());
    s.fft->performRealOnlyForwardTransform (s.fftA.data(), true);
    s.fft->performRealOnlyForwardTransform (s.fftB.data(), true);
    auto* A = reinterpret_cast<std::complex<float>*> (s.fftA.data());
    const auto* B = reinterpret_cast<const std::complex<float>*> (s.fftB.data());
    // The conjugate product in the frequency domain equals correlating the window with the whole
    // frame, which yields all lags from one inverse transform.
    for (int k = 0; k <= N / 2; ++k)
        A[k] = std::conj (A[k]) * B[k];
    s.fft->performRealOnlyInverseTransform (s.fftA.data());

    const float* corr = s.fftA.data();
    if (corr[0] <= 0.0f)
        return {};
    // corr[0] stands for the window's own energy, so this ratio cancels whatever scaling the
    // transform applies.
    const double scale = energy / (double) corr[0];

    c[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= s.maxLag; ++tau)
    {
        // Squared difference between the window and its copy shifted by tau, expanded into two
        // energies minus twice the correlation; rounding can push it below zero, hence the max.
        const double d = std::max (0.0, (P[(size_t) (W + tau)] - P[(size_t) tau]) + energy - 2.0 * scale * (double) corr[tau]);
        running += d;
        // Dividing by the mean of the differences so far stops small lags from winning: near 0
        // means a strong period, about 1 means none.
        c[(size_t) tau] = (float) (tau * d / (running + 1.0e-12));
    }

    auto isLocalMinimum = [&c] (int tau) { return c[(size_t) tau - 1] >= c[(size_t) tau] && c[(size_t) tau] <= c[(size_t) tau + 1]; };
    const int searchEnd = s.maxLag - 1; // exclusive
    if (s.minLag >= searchEnd)
        return {};

    int tau = 0;
    bool usedExpectedLag = false;

    // The first such minimum, not the deepest, is taken, because multiples of the period dip as
    // well.
    for (int t = s.minLag; t < searchEnd; ++t)
        if (isLocalMinimum (t) && c[(size_t) t] < firmThreshold)
        {
            tau = t;
            break;
        }

    if (tau > 0)
    {
        // Around a winner of 100, lags 33, 50, 200 and 300 are tried, each within 2. A replacement
        // must be lower by more than 0.04, and the next one is compared with it.
        const int winner = tau;
        for (int k : { winner / 3, winner / 2, 2 * winner, 3 * winner })
        {
            const int it = firstMinimum (c, std::max (s.minLag, k - 2), std::min (k + 2, s.maxLag - 1));
            if (it > 0 && c[(size_t) tau] > c[(size_t) it] + 0.04f)
                tau = it;
        }
    }
    else
    {
        float gmin = 1.0e9f;
        for (int t = s.minLag; t < searchEnd; ++t)
            if (isLocalMinimum (t))
                gmin = std::min (gmin, c[(size_t) t]);
        if (gmin > acceptThreshold)
            return {};
        for (int t = s.minLag; t < searchEnd; ++t)
            if (isLocalMinimum (t) && c[(size_t) t] <= gmin + 0.03f)
            {
                tau = t;
                break;
            }

        if (expectedLag > 0.0)
        {
            // A lag near the locked note may win although slightly worse. An expected lag of 54.55
            // searches 53 to 57; taking it also skips the octave check below.
            const int e = roundHalfAway (expectedLag);
            const int r2 = std::max (2, roundHalfAway (0.04 * expectedLag));
            const int b = firstMinimum (c, std::max (s.minLag, e - r2), std::min (e + r2, s.maxLag - 1));
            if (b > 0 && c[(size_t) b] <= acceptThreshold && c[(size_t) b] <= c[(size_t) tau] + 0.06f)
            {
                tau = b;
                usedExpectedLag = true;
            }
        }
    }

    if (tau < 1)
        return {};
    float confidence = limit01 (1.0f - c[(size_t) tau]);

    // ---- Octave check on the harmonic log-spectrum.
    const double f = s.rate / tau;
    if (! usedExpectedLag && confidence < octaveSkipConfidence && f >= 60.0 && f <= 700.0)
    {
        std::fill (s.fftB.begin(), s.fftB.end(), 0.0f);
        for (int i = 0; i < F; ++i)
            s.fftB[(size_t) i] = s.frame[(size_t) i] * s.hann[(size_t) i];
        s.fft->performFrequencyOnlyForwardTransform (s.fftB.data(), true);
        const float* mag = s.fftB.data();

        const double bw = s.rate / N;
        const int half = N / 2;
        // 1442 is 1400 Hz plus the 3 % that harmonicPeakAround searches above its centre.
        const int kmax = std::min ((int) std::ceil (1442.0 / bw), half - 1);
        for (int k = 2; k <= kmax; ++k)
        {
            // Weighted mean of log magnitudes at k and up to three harmonics; den sums just the
            // weights used, so bins that lose harmonics to the cutoff stay comparable.
            double num = std::log ((double) mag[k] + 1.0e-8);
            double den = 1.0;
            for (int h = 2; h <= 4; ++h)
            {
                if (h * k >= half || h * k * bw > s.lowPassCutoff)
                    break;
                num += std::log ((double) mag[h * k] + 1.0e-8) / h;
                den += 1.0 / h;
            }
            s.harmonic[(size_t) k] = (float) (num / den);
        }

        const float s1 = harmonicPeakAround (s.harmonic, f, bw, half);
        const float sh = f / 2.0 >= 60.0 ? harmonicPeakAround (s.harmonic, f / 2.0, bw, half) : -1.0e9f;
        const float sd = 2.0 * f <= 1400.0 ? harmonicPeakAround (s.harmonic, 2.0 * f, bw, half) : -1.0e9f;

        int candidate = 0;
        // A margin of 1 in natural log is a magnitude factor of about 2.7. Half the frequency
        // means twice the lag, and the reverse.
        if (sh - s1 > 1.0f && sh >= sd)
            candidate = 2 * tau;
        else if (sd - s1 > 1.0f)
            candidate = tau / 2;

        if (candidate > 0)
        {
            // The spectrum only proposes: the lag must also have a difference value of at most
            // 0.28, or tau stays.
            const int b = firstMinimum (c, std::max (s.minLag, candidate - 2), std::min (candidate + 2, s.maxLag - 1));
            if (b >= 1 && c[(size_t) b] <= acceptThreshold)
            {
                tau = b;
                confidence = limit01 (1.0f - c[(size_t) b]);
            }
        }
    }

    // ---- Refinement in the time domain, on the history in time order.
    const int M = 12 * tau < s.minRefinementLength ? s.minRefinementLength : std::min (W, 12 * tau);
    const int span = M + 4 + tau;
    const int count = std::min (s.historyLength, s.warmUp + span);
    const float* source = s.history.data() + (s.historyLength - count);
    auto& y = s.refinement;

    const double f0 = s.rate / tau;
    // Keeping roughly three harmonics steadies the fine search: 100 Hz is filtered at 300 Hz. When
    // the new cutoff would hardly differ from the existing one, the samples are just copied.
    const double cutoff = 3.0 * f0 < 120.0 ? 120.0 : std::min (s.lowPassCutoff, 3.0 * f0);
    if (0.95 * s.lowPassCutoff > cutoff)
    {
        auto lp1 = TunerBiquad::lowPass (s.rate, cutoff, StreamingDetectorState::butterworthQ1);
        auto lp2 = TunerBiquad::lowPass (s.rate, cutoff, StreamingDetectorState::butterworthQ2);
        for (int i = 0; i < count; ++i)
            y[(size_t) i] = lp2.process (lp1.process ((double) source[i]));
    }
    else
    {
        for (int i = 0; i < count; ++i)
            y[(size_t) i] = (double) source[i];
    }

    if (tau - 3 < 1)
        return {};
    const double* seg = y.data() + (count - span);
    double D[7];
    for (int L = tau - 3; L <= tau + 3; ++L)
    {
        double acc = 0.0;
        for (int j = 0; j < M; ++j)
        {
            const double diff = seg[j] - seg[j + L];
            acc += diff * diff;
        }
        D[L - (tau - 3)] = acc;
    }
    auto Dat = [&D, tau] (int L) { return D[L - (tau - 3)]; };

    // The search stops one short of both ends of D, so the parabola has a neighbour on each side.
    int best = tau - 2;
    for (int L = tau - 1; L <= tau + 2; ++L)
        if (Dat (L) < Dat (best))
            best = L;

    // Parabola through three points: differences 4, 1 and 2 give an offset of 0.25 towards the
    // smaller neighbour. A flat curve leaves it at 0.
    const double denominator = Dat (best - 1) - 2.0 * Dat (best) + Dat (best + 1);
    double offset = 0.0;
    if (std::abs (denominator) > 1.0e-18)
        offset = juce::jlimit (-0.5, 0.5, 0.5 * (Dat (best - 1) - Dat (best + 1)) / denominator);

    // The second confidence is 1 for a perfect repeat and falls as the difference grows relative
    // to the energy; near-silence gives 0.
    double pairEnergy = 0.0;
    for (int j = 0; j < M; ++j)
        pairEnergy += seg[j] * seg[j] + seg[j + best] * seg[j + best];
    const float secondConfidence = pairEnergy > 1.0e-18 ? limit01 ((float) (1.0 - Dat (best) / pairEnergy)) : 0.0f;

    // The lower of the two confidences counts, so a lag has to convince both the coarse search and
    // the refinement.
    return { (float) (s.rate / (best + offset)), std::min (confidence, secondConfidence) };
}
