/*
 * Turns down a bell around 120 Hz while that band is loud. For each sample, process feeds the
 * input through a band-pass detector into an envelope, turns the envelope into a target cut every
 * controlInterval samples, moves the current cut one step towards that target, redesigns the bell
 * if the cut changed, and then filters the sample. The detector therefore hears the signal before
 * the cut. The per-channel vectors share their index with channels and get their size in prepare,
 * so prepare has to run before process has any effect.
 */
#include "DSP/UnmudProcessor.h"

#include "DSP/SmoothingCompat.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float detectorFrequencyHz = 120.0f;
constexpr float ratioSlope = 0.75f;   // 4:1 above the threshold
constexpr float maximumCutDb = 6.0f;

// States in double precision, as every biquad of the sound path (see Biquad.h).
inline float biquad (float x, const orv::design::Normalised& c, double& s1, double& s2) noexcept
{
    const double in = x;
    const double y = (double) c[0] * in + s1;
    // Transposed direct form II: s1 needs the old s2, so it is updated before s2 is overwritten.
    s1 = (double) c[1] * in - (double) c[3] * y + s2;
    s2 = (double) c[2] * in - (double) c[4] * y;
    return (float) y;
}

inline void flushTiny (double& v) noexcept
{
    // In silence the recursive states decay without ever quite ending; this ends them far below
    // audibility.
    if (std::fabs (v) < 1.0e-20)
        v = 0.0;
}
} // namespace

// NaN equals no cut value, so the first updateCutFilters call designs the bell even for a cut of 0
// dB.
UnmudProcessor::ChannelState::ChannelState() : designedCutDb (std::numeric_limits<float>::quiet_NaN()) {}

UnmudProcessor::UnmudProcessor() = default;

float UnmudProcessor::getBandFrequency() const noexcept
{
    // Gives 120 Hz unless the rate is below about 267 Hz, where 0.45 times the rate is smaller.
    // designBandFilter applies the same limit, so change both together.
    return std::fmin (0.45f * std::fmax (sampleRate, 1.0f), detectorFrequencyHz);
}

float UnmudProcessor::getCurrentCutDb (int channel) const noexcept
{
    if (channel < 0 || channel >= (int) currentCutDb.size())
        return 0.0f;
    return currentCutDb[(size_t) channel];
}

void UnmudProcessor::prepare (double newSampleRate)
{
    thresholdDb = -6.0f;
    rangeDb = 6.0f;
    amount = 1.0f;
    linkOn = true;
    kneeDb = 4.0f;
    linkBlend = 1.0f;
    envelopeFloor = 0.0f;
    channelCount = 1;
    prepared = true;
    sampleRate = (float) std::fmax (newSampleRate, 1.0);
    // The public settings go back to their defaults here, so a caller has to write its own values
    // after prepare.
    settings = Settings {};

    // Both coefficients are the share of the old envelope that detect keeps at each sample.
    attackCoefficient = orv::design::decayPerSample (0.012f, sampleRate);
    releaseCoefficient = orv::design::decayPerSample (0.08f, sampleRate);

    channels.clear();
    channels.emplace_back();
    envelope.assign (1, 0.0f);
    meterCutDb.assign (1, 0.0f);
    currentCutDb.assign (1, 0.0f);
    targetCutDb.assign (1, 0.0f);
    cutStepDb.assign (1, 0.0f);

    auto setUp = [] (juce::SmoothedValue<float>& ramp, int steps, float value)
    {
        ramp.reset (steps);
        ramp.setCurrentAndTargetValue (value);
    };
    // Ramp lengths count audio samples, not control steps: at 48 kHz the link ramp takes 480.
    const int linkSteps = (int) std::floor (sampleRate * 0.01f);
    const int settingSteps = (int) std::floor (sampleRate * 0.023f);
    setUp (linkRamp, linkSteps, 1.0f);
    setUp (thresholdRamp, settingSteps, -6.0f);
    setUp (rangeRamp, settingSteps, 6.0f);
    setUp (amountRamp, settingSteps, 1.0f);
    setUp (kneeRamp, settingSteps, 4.0f);

    sampleCounter = 0;
    controlInterval = 8;
    gainRampSamplesRemaining = 0;
    linkedEnvelope = 0.0f;
    largestCutDb = juce::jlimit (0.0f, maximumCutDb, amount * rangeDb);
    meterGainDb = noCutReading;

    designBandFilter();
    updateCutFilters();
    reset();
}

// Clears filter history, envelopes and cuts but leaves settings and their ramps where they are.
// designBandFilter marks each bell as not designed, so updateCutFilters has to follow it to bring
// the bells back to 0 dB.
void UnmudProcessor::reset()
{
    for (auto& c : channels)
        c.detS1 = c.detS2 = c.cutS1 = c.cutS2 = 0.0;
    for (auto* v : { &envelope, &meterCutDb, &currentCutDb, &targetCutDb, &cutStepDb })
        std::fill (v->begin(), v->end(), 0.0f);
    gainRampSamplesRemaining = 0;
    sampleCounter = 0;
    linkedEnvelope = 0.0f;
    meterGainDb = noCutReading;
    designBandFilter();
    updateCutFilters();
}

bool UnmudProcessor::anyRampMoving() const noexcept
{
    return linkRamp.isSmoothing() || thresholdRamp.isSmoothing() || rangeRamp.isSmoothing()
           || amountRamp.isSmoothing() || kneeRamp.isSmoothing();
}

// Active while a setting still ramps or, if a cut is allowed at all, while some channel's last
// applied cut or its target exceeds 0.001 dB. This lets a release finish before the unit goes
// idle.
bool UnmudProcessor::isActive() const noexcept
{
    if (! prepared)
        return false;
    if (anyRampMoving())
        return true;
    if (largestCutDb > 0.0001f)
        for (size_t c = 0; c < meterCutDb.size(); ++c)
            if (meterCutDb[c] > 0.001f || targetCutDb[c] > 0.001f)
                return true;
    return false;
}

void UnmudProcessor::designBandFilter() noexcept
{
    const float fs = std::fmax (sampleRate, 1.0f);
    bandAngle = orv::design::angleOf (std::fmin (0.45f * fs, detectorFrequencyHz), fs);
    for (auto& c : channels)
    {
        c.det = orv::design::unitPeakBandPass (bandAngle);
        c.designedCutDb = std::numeric_limits<float>::quiet_NaN();
    }
}

void UnmudProcessor::updateCutFilters() noexcept
{
    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        auto& c = channels[ch];
        const float g = currentCutDb.size() > ch ? currentCutDb[ch] : 0.0f;

        // Exact comparison is enough because a finished ramp lands on its target, so a steady cut
        // costs no redesign.
        if (! std::isnan (c.designedCutDb) && c.designedCutDb == g)
            continue;

        // The previous channel was brought up to date earlier in this loop, so equal cuts can
        // share its design. Otherwise the bell gets the square root of its linear gain: a 6 dB cut
        // gives 10^-0.15 = 0.708, whose square is 0.501, or -6 dB.
        if (ch > 0 && channels[ch - 1].designedCutDb == g)
            c.cut = channels[ch - 1].cut;
        else // a bell of -g dB at the detector's frequency and Q
            c.cut = orv::design::bellQHalf (bandAngle, std::pow (10.0f, -0.025f * g));
        c.designedCutDb = g;
    }
}

void UnmudProcessor::startGainRamps() noexcept
{
    // Going from 1 dB to 3 dB in 8 steps adds 0.25 dB per sample. The first step falls on the same
    // sample as the control update, so the ramp ends just before the next update.
    const int steps = std::max (controlInterval, 1);
    for (size_t c = 0; c < currentCutDb.size(); ++c)
        cutStepDb[c] = (targetCutDb[c] - currentCutDb[c]) / (float) steps;
    gainRampSamplesRemaining = steps;
}

void UnmudProcessor::advanceGainRamps() noexcept
{
    if (gainRampSamplesRemaining <= 0)
        return;
    for (size_t c = 0; c < currentCutDb.size(); ++c)
        currentCutDb[c] += cutStepDb[c];
    // Assigning the target at the end removes the rounding error of the repeated additions.
    if (--gainRampSamplesRemaining == 0)
        for (size_t c = 0; c < currentCutDb.size(); ++c)
            currentCutDb[c] = targetCutDb[c];
}

void UnmudProcessor::updateControl() noexcept
{
    // The values after the first sample of the interval drive this step.
    linkBlend = linkRamp.getNextValue();
    thresholdDb = thresholdRamp.getNextValue();
    rangeDb = rangeRamp.getNextValue();
    amount = amountRamp.getNextValue();
    kneeDb = kneeRamp.getNextValue();
    // With an interval of 8, one value is used and 7 are skipped, which keeps the ramps running in
    // real time.
    const int rest = controlInterval - 1;
    if (rest > 0)
        for (auto* r : { &linkRamp, &thresholdRamp, &rangeRamp, &amountRamp, &kneeRamp })
            r->skip (rest);

    largestCutDb = juce::jlimit (0.0f, maximumCutDb, rangeDb * amount);

    bool moved = false;
    for (size_t c = 0; c < envelope.size(); ++c)
    {
        const float e = envelope[c];
        // With an envelope of 0.2 and a largest envelope of 0.5, a blend of 0 gives 0.2, 0.5 gives
        // 0.35 and 1 gives 0.5.
        const float v = e + (linkedEnvelope - e) * linkBlend;
        float target = 0.0f;

        if (largestCutDb > 1.0e-6f && v > envelopeFloor)
        {
            const float level = std::fmax (20.0f * std::log10 (std::fmax (v, 1.0e-12f)), -1000.0f);
            const float half = std::fmax (kneeDb, 0.0f) * 0.5f;
            float cut;
            if (half > 1.0e-6f)
            {
                // The quadratic knee meets both straight parts without a jump. With a threshold of
                // -6 dB and a knee of 4 dB, -8 dB gives no cut, -6 dB gives 0.75 * 2 * 2 / 8 =
                // 0.375 dB, and -4 dB gives 1.5 dB from either formula.
                if (level >= thresholdDb + half)
                    cut = ratioSlope * (level - thresholdDb);
                else if (level <= thresholdDb - half)
                    cut = 0.0f;
                else
                {
                    const float over = level - thresholdDb + half;
                    cut = ratioSlope * over * over / (2.0f * std::fmax (kneeDb, 1.0e-6f));
                }
            }
            else
            {
                cut = level <= thresholdDb ? 0.0f : ratioSlope * (level - thresholdDb);
            }
            // At the default settings the 6 dB limit is reached 8 dB above the threshold, since
            // 0.75 * 8 = 6.
            target = cut < 0.0f ? 0.0f : std::fmin (largestCutDb, cut);
        }

        // One moved channel restarts the ramps of all of them; changes of 0.0001 dB or less start
        // none.
        if (std::fabs (target - targetCutDb[c]) > 0.0001f)
            moved = true;
        targetCutDb[c] = target;
    }

    if (moved)
        startGainRamps();
}

void UnmudProcessor::targetRamps() noexcept
{
    orv::setSmoothedTarget (thresholdRamp, settings.thresholdDb);
    orv::setSmoothedTarget (rangeRamp, settings.rangeDb);
    orv::setSmoothedTarget (amountRamp, settings.amount);
    orv::setSmoothedTarget (kneeRamp, settings.kneeDb);
    // The link setting acts as a switch, but its ramp fades between separate and linked envelopes
    // to avoid a jump in the cut.
    orv::setSmoothedTarget (linkRamp, settings.link > 0.5f ? 1.0f : 0.0f);
}

// One sample of every channel's band detector; returns the largest envelope.
float UnmudProcessor::detect (float* const* data, int i, int numChannels) noexcept
{
    float largestEnvelope = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& c = channels[(size_t) ch];
        const float x = data[ch][i];
        const float a = std::fabs (biquad (x, c.det, c.detS1, c.detS2));
        float& e = envelope[(size_t) ch];
        // A rising band level uses the attack coefficient; a falling or equal one uses the
        // release.
        const float k = a <= e ? releaseCoefficient : attackCoefficient;
        e = (1.0f - k) * a + k * e;
        largestEnvelope = ch == 0 ? e : std::fmax (largestEnvelope, e);
    }
    return largestEnvelope;
}

// One sample of every channel through its cut filter; returns the larger of the cuts applied
// and blockLargestCut.
float UnmudProcessor::applyCut (float* const* data, int i, int numChannels, float blockLargestCut) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& c = channels[(size_t) ch];
        const float cutDb = currentCutDb[(size_t) ch];
        // isActive reads this after the block to see whether a cut is still being applied.
        meterCutDb[(size_t) ch] = cutDb;
        blockLargestCut = std::fmax (blockLargestCut, cutDb);
        data[ch][i] = biquad (data[ch][i], c.cut, c.cutS1, c.cutS2);
    }
    return blockLargestCut;
}

void UnmudProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // channelCount is 0 until prepare has run, which makes process return early. Channels beyond
    // the count pass through unchanged.
    const int numChannels = std::min (buffer.getNumChannels(), channelCount);
    const int n = buffer.getNumSamples();
    if (numChannels <= 0 || n <= 0)
        return;

    // Has to come before the idle test below, which looks at the ramp targets.
    targetRamps();

    // Idle only while no cut can happen (amount or range at 0) and none is under way: a
    // unit that is able to cut keeps its detector listening, even while nothing is cut.
    const bool canCut = juce::jlimit (0.0f, maximumCutDb, rangeRamp.getTargetValue() * amountRamp.getTargetValue()) > 0.0001f;
    if (! isActive() && ! canCut)
    {
        meterGainDb = noCutReading;
        return;
    }

    auto* const* data = buffer.getArrayOfWritePointers();
    float blockLargestCut = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Has to read this sample in each channel before applyCut overwrites it.
        linkedEnvelope = detect (data, i, numChannels);

        if (++sampleCounter >= controlInterval)
        {
            sampleCounter = 0;
            updateControl();
        }

        advanceGainRamps();
        updateCutFilters();
        blockLargestCut = applyCut (data, i, numChannels, blockLargestCut);
    }

    for (auto& c : channels)
        for (auto* s : { &c.detS1, &c.detS2, &c.cutS1, &c.cutS2 })
            flushTiny (*s);

    meterGainDb = blockLargestCut > 0.0001f ? -blockLargestCut : noCutReading;
}
