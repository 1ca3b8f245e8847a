/*
 * Filters audio through ten biquads in series, a high-pass, eight peak bands and a low-pass, and
 * blends the result with the dry signal while the bypass fades. Knob values pass from atomics into
 * ramps, and from the ramps into filter designs that are redone only once a ramp has moved far
 * enough from the last one. The mono and stereo filter sets share designs but keep separate
 * states. prepare must come first: until then the block size is 0 and process returns at once.
 */
#include "Processor/CabEq.h"

#include "DSP/BiquadDesign.h"
#include "DSP/ChainUtilities.h"
#include "DSP/SmoothingCompat.h"

#include <cmath>

namespace
{
// At 48000 Hz this makes floor(48000 * 0.023) = 1104 steps.
constexpr float rampSeconds = 0.023f;
// Far from any real gain in dB, so the first comparison with it exceeds the 0.02 dB threshold and
// the band gets designed.
constexpr float unsetGain = -9999.0f;
constexpr float butterworthQ = 0.707f;
constexpr float defaultHighPassHz = 80.0f;
constexpr float defaultLowPassHz = 9000.0f;
// Bands and the low-pass stay below Nyquist whatever the rate.
constexpr float nyquistGuard = 0.45f;
} // namespace

const std::array<CabEq::Band, CabEq::numBands>& CabEq::bandTable()
{
    static const std::array<Band, numBands> table { {
        { 60.0f, 0.707f, 0.6f, 0.9f },
        { 125.0f, 0.707f, 0.62f, 0.95f },
        { 250.0f, 0.707f, 0.68f, 1.05f },
        { 500.0f, 0.6f, 0.75f, 1.2f },
        { 1000.0f, 0.6f, 0.78f, 1.25f },
        { 2000.0f, 0.6f, 0.82f, 1.22f },
        { 4000.0f, 0.6f, 0.78f, 1.08f },
        { 8000.0f, 0.6f, 0.7f, 0.98f },
    } };
    return table;
}

CabEq::CabEq()
{
    bandTargets.fill (unsetGain);
    designedGains.fill (unsetGain);
}

void CabEq::setStageDesign (int stage, const std::array<float, 6>& design) noexcept
{
    // Both sets are kept up to date, so a change between mono and stereo needs no new design.
    monoFilters[(size_t) stage].setDesign (design);
    for (auto& set : stereoFilters)
        set[(size_t) stage].setDesign (design);
}

float CabEq::readSource (std::atomic<float>* p, float fallback) const noexcept
{
    // Relaxed order is enough because each value is used on its own.
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

bool CabEq::bypassRequested() const noexcept
{
    return readSource (sources.tabBypassCab, 0.0f) > 0.5f || readSource (sources.bypass, 0.0f) > 0.5f;
}

float CabEq::designFrequencyForBand (int band) const noexcept
{
    // At 16000 Hz the limit is 7200 Hz, so the 8000 Hz band moves down to 7200 and the others
    // stay. Without a prepared rate 48000 is assumed.
    const double fs = preparedSampleRate > 0.0 ? preparedSampleRate : 48000.0;
    return std::fmin (bandTable()[(size_t) band].frequencyHz, nyquistGuard * (float) fs);
}

void CabEq::prepare (double sampleRate, int maximumBlockSize)
{
    preparedSampleRate = sampleRate;
    preparedBlockSize = std::max (1, maximumBlockSize);
    dryCopy.setSize (2, preparedBlockSize, false, true, false);
    dryCopy.clear();

    for (auto* set : { &monoFilters, &stereoFilters[0], &stereoFilters[1] })
        for (auto& f : *set)
            f.setIdentity();
    clearFilterStates();

    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    // With the rate already set, followRate sees no change on the first chunk. The impossible
    // cutoffs of -1 and the unset gains below make each stage due for a design instead.
    designSampleRate = fs;
    designedHighPass = -1.0f;
    designedLowPass = -1.0f;
    designedGains.fill (unsetGain);

    const int steps = (int) std::floor (fs * rampSeconds);
    highPassRamp.reset (steps);
    // Current and target are set together so that playback starts at the knob values and does not
    // glide there from older ones.
    highPassRamp.setCurrentAndTargetValue (readSource (sources.highPassHz, defaultHighPassHz));
    lowPassRamp.reset (steps);
    lowPassRamp.setCurrentAndTargetValue (readSource (sources.lowPassHz, defaultLowPassHz));
    for (int i = 0; i < numBands; ++i)
    {
        const float g = readSource (sources.bandGainsDb[(size_t) i], 0.0f);
        bandRamps[(size_t) i].reset (steps);
        bandRamps[(size_t) i].setCurrentAndTargetValue (g);
        bandTargets[(size_t) i] = g;
    }

    bypassFade.reset (steps);
    bypassFade.setCurrentAndTargetValue (bypassRequested() ? 0.0f : 1.0f);
    bypassFadeReady = true;

    // Gets the first updateCoefficients past its early return.
    if (sources.changed != nullptr)
        sources.changed->exchange (true);
}

void CabEq::clearFilterStates() noexcept
{
    for (auto& set : stereoFilters)
        for (auto& f : set)
            f.reset();
    for (auto& f : monoFilters)
        f.reset();
}

void CabEq::updateBypassTarget() noexcept
{
    const float target = bypassRequested() ? 0.0f : 1.0f;
    // Before prepare there is no fade to continue, so the first call sets the length and jumps
    // straight to the target.
    if (! bypassFadeReady)
    {
        const double fs = preparedSampleRate > 0.0 ? preparedSampleRate : 48000.0;
        bypassFade.reset ((int) std::floor (fs * rampSeconds));
        bypassFade.setCurrentAndTargetValue (target);
        bypassFadeReady = true;
    }
    orv::setSmoothedTarget (bypassFade, target);
}

// Returns true when the rate is new, which makes designPasses and designBands redo each stage
// whatever the thresholds say. The two cutoffs jump to the present knob values, while the bands
// jump to their previous targets; retarget, called next, ramps any band whose knob has moved
// since.
bool CabEq::followRate (double fs, float hpf, float lpf) noexcept
{
    if (fs == designSampleRate)
        return false;
    designSampleRate = fs;
    const int steps = (int) std::floor (fs * rampSeconds);
    for (auto& r : bandRamps)
        r.reset (steps); // snaps to its target
    highPassRamp.reset (steps);
    highPassRamp.setCurrentAndTargetValue (hpf);
    lowPassRamp.reset (steps);
    lowPassRamp.setCurrentAndTargetValue (lpf);
    designedHighPass = -1.0f;
    designedLowPass = -1.0f;
    designedGains.fill (unsetGain);
    return true;
}

bool CabEq::retarget (float hpf, float lpf) noexcept
{
    bool targetSet = false;
    // Compared with the ramp's target and not its current value: otherwise a knob at rest would
    // restart the ramp on each chunk while it was still under way.
    if (std::fabs (hpf - highPassRamp.getTargetValue()) > 0.0001f)
    {
        highPassRamp.setTargetValue (hpf);
        targetSet = true;
    }
    if (std::fabs (lpf - lowPassRamp.getTargetValue()) > 0.0001f)
    {
        lowPassRamp.setTargetValue (lpf);
        targetSet = true;
    }
    for (int i = 0; i < numBands; ++i)
    {
        const float g = readSource (sources.bandGainsDb[(size_t) i], 0.0f);
        if (std::fabs (g - bandTargets[(size_t) i]) > 0.0001f)
        {
            bandRamps[(size_t) i].setTargetValue (g);
            bandTargets[(size_t) i] = g;
            targetSet = true;
        }
    }
    return targetSet;
}

bool CabEq::rampsMoving() const noexcept
{
    bool moving = highPassRamp.isSmoothing() || lowPassRamp.isSmoothing();
    for (auto& r : bandRamps)
        moving = moving || r.isSmoothing();
    return moving;
}

// A ramp that landed during the previous chunk's skip has not been designed at its final
// value yet: that last design is still owed.
bool CabEq::designLags() const noexcept
{
    // These thresholds must equal those in designPasses and designBands. A smaller one here would
    // keep reporting a lag that those methods never settle.
    bool lags = std::fabs (highPassRamp.getCurrentValue() - designedHighPass) > 0.25f
                || std::fabs (lowPassRamp.getCurrentValue() - designedLowPass) > 0.25f;
    for (int i = 0; i < numBands; ++i)
        lags = lags || std::fabs (bandRamps[(size_t) i].getCurrentValue() - designedGains[(size_t) i]) > 0.02f;
    return lags;
}

void CabEq::designPasses (int n, float fs, bool rateChanged) noexcept
{
    // One value stands for the whole chunk: the ramp takes one step here and n - 1 below, 1 + 63
    // for a full chunk, so it keeps pace with the audio.
    const float h = highPassRamp.getNextValue();
    const float l = lowPassRamp.getNextValue();
    if (n > 1)
    {
        highPassRamp.skip (n - 1);
        lowPassRamp.skip (n - 1);
    }
    // Holds the design between 1000 Hz and the lower of 18000 Hz and the Nyquist guard. A 20000 Hz
    // knob gives 18000 at a rate of 48000, and 14400 at 32000.
    const float lowPassDesignHz = l < 1000.0f ? 1000.0f : std::fmin (std::fmin (l, 18000.0f), nyquistGuard * fs);

    if (rateChanged || std::fabs (h - designedHighPass) > 0.25f)
    {
        setStageDesign (highPassStage, orv::design::highPassDividedByQ (h, fs, butterworthQ));
        designedHighPass = h;
        ++designCount;
    }
    if (rateChanged || std::fabs (l - designedLowPass) > 0.25f)
    {
        setStageDesign (lowPassStage, orv::design::lowPassDividedByQ (lowPassDesignHz, fs, butterworthQ));
        // Stores the ramp value, not the limited one. With the knob at 20000 and 18000 stored,
        // designLags would see a gap of 2000 Hz on each chunk and the filter would be designed
        // again and again.
        designedLowPass = l;
        ++designCount;
    }
}

void CabEq::designBands (int n, double fs, bool rateChanged) noexcept
{
    const auto& table = bandTable();
    for (int i = 0; i < numBands; ++i)
    {
        auto& ramp = bandRamps[(size_t) i];
        const float g = ramp.getNextValue();
        if (rateChanged || std::fabs (g - designedGains[(size_t) i]) > 0.02f)
        {
            const auto& band = table[(size_t) i];
            // Q slides from the base value to the boost or cut value over 12 dB and stays there
            // beyond. For the 1000 Hz band, +6 dB gives t = 0.5 and Q = 0.6 + 0.18 * 0.5 = 0.69,
            // while -6 dB gives 0.6 + 0.65 * 0.5 = 0.925.
            const float t = std::fmin (std::fabs (g) / 12.0f, 1.0f);
            const float q = g >= 0.0f ? band.baseQ + (band.boostQ - band.baseQ) * t
                                      : band.baseQ + (band.cutQ - band.baseQ) * t;
            const float f = std::fmin (band.frequencyHz, nyquistGuard * (float) fs);
            // Stage 0 is the high-pass, so band i sits at stage i + 1.
            setStageDesign (1 + i, orv::design::peak (fs, f, q, decibelsToGainOrSilence (g)));
            designedGains[(size_t) i] = g;
            ++designCount;
        }
        // Outside the test above, because the ramp has to advance even when its change is too
        // small for a new design.
        if (n > 1)
            ramp.skip (n - 1);
    }
}

void CabEq::updateCoefficients (int n) noexcept
{
    const double fs = preparedSampleRate > 0.0 ? preparedSampleRate : 48000.0;
    const float hpf = readSource (sources.highPassHz, defaultHighPassHz);
    const float lpf = readSource (sources.lowPassHz, defaultLowPassHz);

    // Must come before retarget: it resets the ramps, which would cut short a glide that had just
    // been started.
    const bool rateChanged = followRate (fs, hpf, lpf);
    const bool targetSet = retarget (hpf, lpf);
    // Taken in a statement of its own so that the flag is cleared even when another condition
    // already asks for an update. It only gets past the return below; the thresholds still decide
    // which stages are designed.
    const bool forced = sources.changed != nullptr && sources.changed->exchange (false);
    if (! rateChanged && ! forced && ! rampsMoving() && ! targetSet && ! designLags())
        return;

    designPasses (n, (float) fs, rateChanged);
    designBands (n, fs, rateChanged);
}

void CabEq::runFilterSet (float* const* channels, int numChannels, int numSamples) noexcept
{
    // 150 samples run as chunks of 64, 64 and 22, each with its own coefficient update.
    for (int offset = 0; offset < numSamples; offset += controlChunk)
    {
        const int len = std::min (controlChunk, numSamples - offset);
        updateCoefficients (len);

        // The filters flush states of magnitude 1e-8 or less at the end of each call; the
        // stereo set runs both channels in one pass.
        const auto stagesOf = [] (FilterSet& set, Biquad** stages) {
            for (int s = 0; s < numStages; ++s)
                stages[s] = &set[(size_t) s];
        };
        Biquad* first[numStages];
        Biquad* second[numStages];
        if (numChannels == 2)
        {
            stagesOf (stereoFilters[0], first);
            stagesOf (stereoFilters[1], second);
            Biquad::processCascadePair (first, second, numStages, channels[0] + offset, channels[1] + offset, len);
        }
        else
        {
            stagesOf (monoFilters, first);
            Biquad::processCascade (first, numStages, channels[0] + offset, len);
        }
    }
}

void CabEq::process (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) noexcept
{
    const int channelsUsed = numChannels == 2 && buffer.getNumChannels() >= 2 ? 2 : 1;
    // The smallest of the three lengths wins, so neither the buffer nor the dry copy is overrun.
    // Samples beyond it are left unfiltered.
    const int n = std::min ({ numSamples, buffer.getNumSamples(), preparedBlockSize });
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;

    // Read up front because getWritePointer drops the buffer's cleared mark.
    const bool wasClear = buffer.hasBeenCleared();
    auto copyDry = [&]
    {
        for (int ch = 0; ch < channelsUsed; ++ch)
        {
            if (wasClear)
                juce::FloatVectorOperations::clear (dryCopy.getWritePointer (ch), n);
            else
                juce::FloatVectorOperations::copy (dryCopy.getWritePointer (ch), buffer.getReadPointer (ch), n);
        }
    };

    std::array<float*, 2> work {};

    if (! bypassFade.isSmoothing())
    {
        // Fade at rest and fully on: the filters work directly in the buffer, and no dry copy is
        // needed.
        if (bypassFade.getTargetValue() > 0.5f)
        {
            for (int ch = 0; ch < channelsUsed; ++ch)
                work[(size_t) ch] = buffer.getWritePointer (ch);
            runFilterSet (work.data(), channelsUsed, n);
        }
        else
        {
            // Bypassed: the filters keep running on a copy so that they come back without
            // stale state; the buffer is left as it is.
            copyDry();
            for (int ch = 0; ch < channelsUsed; ++ch)
                work[(size_t) ch] = dryCopy.getWritePointer (ch);
            runFilterSet (work.data(), channelsUsed, n);
        }
        return;
    }

    // The copy has to come first, since the filters then overwrite the buffer in place.
    copyDry();
    for (int ch = 0; ch < channelsUsed; ++ch)
        work[(size_t) ch] = buffer.getWritePointer (ch);
    runFilterSet (work.data(), channelsUsed, n);

    // The dry copy has two channels even for mono input, so both pointers can be taken.
    const float* dry[2] = { dryCopy.getReadPointer (0), dryCopy.getReadPointer (1) };
    for (int i = 0; i < n; ++i)
    {
        // Stepped once per sample, outside the channel loop, so both channels get the same gain
        // and the fade keeps its length.
        const float f = bypassFade.getNextValue();
        for (int ch = 0; ch < channelsUsed; ++ch)
        {
            const float d = dry[ch][i];
            // A factor of 1 gives the filtered sample and 0 the dry one. With dry 0.4, filtered
            // 0.8 and f = 0.25 the output is 0.4 + 0.4 * 0.25 = 0.5.
            work[(size_t) ch][i] = d + (work[(size_t) ch][i] - d) * f;
        }
    }
}
