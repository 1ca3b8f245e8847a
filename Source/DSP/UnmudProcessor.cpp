#include "DSP/UnmudProcessor.h"

#include "DSP/SmoothingCompat.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float detectorFrequencyHz = 120.0f;
constexpr float ratioSlope = 0.75f;   // 4:1 above the threshold
constexpr float maximumCutDb = 6.0f;
constexpr float twoPi = 6.2831855f;

// States in double precision, as every biquad of the sound path (see Biquad.h).
inline float biquad (float x, double b0, double b1, double b2, double a1, double a2, double& s1, double& s2) noexcept
{
    const double in = x;
    const double y = b0 * in + s1;
    s1 = b1 * in - a1 * y + s2;
    s2 = b2 * in - a2 * y;
    return (float) y;
}

inline void flushTiny (double& v) noexcept
{
    if (std::fabs (v) < 1.0e-20)
        v = 0.0;
}
} // namespace

UnmudProcessor::ChannelState::ChannelState() : designedCutDb (std::numeric_limits<float>::quiet_NaN()) {}

UnmudProcessor::UnmudProcessor() = default;

float UnmudProcessor::getBandFrequency() const noexcept
{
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
    settings = Settings {};

    attackCoefficient = std::exp (-1.0f / (sampleRate * 0.012f));
    releaseCoefficient = std::exp (-1.0f / (sampleRate * 0.08f));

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
    const float f = std::fmin (0.45f * fs, detectorFrequencyHz);
    const float w = twoPi * f / fs;
    sinW = std::sin (w);
    cosW = std::cos (w);
    const float n = 1.0f / (1.0f + sinW);

    for (auto& c : channels)
    {
        // Band-pass with constant 0 dB peak gain at Q 0.5 (alpha = sin w).
        c.detB0 = sinW * n;
        c.detB1 = 0.0f;
        c.detB2 = -sinW * n;
        c.detA1 = -2.0f * cosW * n;
        c.detA2 = (1.0f - sinW) * n;
        c.designedCutDb = std::numeric_limits<float>::quiet_NaN();
    }
}

void UnmudProcessor::updateCutFilters() noexcept
{
    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        auto& c = channels[ch];
        const float g = currentCutDb.size() > ch ? currentCutDb[ch] : 0.0f;

        if (! std::isnan (c.designedCutDb) && c.designedCutDb == g)
            continue;

        if (ch > 0 && channels[ch - 1].designedCutDb == g)
        {
            const auto& p = channels[ch - 1];
            c.cutB0 = p.cutB0;
            c.cutB1 = p.cutB1;
            c.cutB2 = p.cutB2;
            c.cutA1 = p.cutA1;
            c.cutA2 = p.cutA2;
        }
        else
        {
            // Peaking bell of -g dB at the detector's frequency and Q.
            const float A = std::pow (10.0f, -0.025f * g);
            const float alpha = sinW / A;
            const float m = 1.0f / (1.0f + alpha);
            c.cutB0 = (1.0f + A * sinW) * m;
            c.cutB1 = -2.0f * cosW * m;
            c.cutB2 = (1.0f - A * sinW) * m;
            c.cutA1 = -2.0f * cosW * m;
            c.cutA2 = (1.0f - alpha) * m;
        }
        c.designedCutDb = g;
    }
}

void UnmudProcessor::startGainRamps() noexcept
{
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
    const int rest = controlInterval - 1;
    if (rest > 0)
        for (auto* r : { &linkRamp, &thresholdRamp, &rangeRamp, &amountRamp, &kneeRamp })
            r->skip (rest);

    largestCutDb = juce::jlimit (0.0f, maximumCutDb, rangeDb * amount);

    bool moved = false;
    for (size_t c = 0; c < envelope.size(); ++c)
    {
        const float e = envelope[c];
        const float v = e + (linkedEnvelope - e) * linkBlend;
        float target = 0.0f;

        if (largestCutDb > 1.0e-6f && v > envelopeFloor)
        {
            const float level = std::fmax (20.0f * std::log10 (std::fmax (v, 1.0e-12f)), -1000.0f);
            const float half = std::fmax (kneeDb, 0.0f) * 0.5f;
            float cut;
            if (half > 1.0e-6f)
            {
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
            target = cut < 0.0f ? 0.0f : std::fmin (largestCutDb, cut);
        }

        if (std::fabs (target - targetCutDb[c]) > 0.0001f)
            moved = true;
        targetCutDb[c] = target;
    }

    if (moved)
        startGainRamps();
}

void UnmudProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = std::min (buffer.getNumChannels(), channelCount);
    const int n = buffer.getNumSamples();
    if (numChannels <= 0 || n <= 0)
        return;

    orv::setSmoothedTarget (thresholdRamp, settings.thresholdDb);
    orv::setSmoothedTarget (rangeRamp, settings.rangeDb);
    orv::setSmoothedTarget (amountRamp, settings.amount);
    orv::setSmoothedTarget (kneeRamp, settings.kneeDb);
    orv::setSmoothedTarget (linkRamp, settings.link > 0.5f ? 1.0f : 0.0f);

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
        float largestEnvelope = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& c = channels[(size_t) ch];
            const float x = data[ch][i];
            const float a = std::fabs (biquad (x, c.detB0, c.detB1, c.detB2, c.detA1, c.detA2, c.detS1, c.detS2));
            float& e = envelope[(size_t) ch];
            const float k = a <= e ? releaseCoefficient : attackCoefficient;
            e = (1.0f - k) * a + k * e;
            largestEnvelope = ch == 0 ? e : std::fmax (largestEnvelope, e);
        }
        linkedEnvelope = largestEnvelope;

        if (++sampleCounter >= controlInterval)
        {
            sampleCounter = 0;
            updateControl();
        }

        advanceGainRamps();
        updateCutFilters();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& c = channels[(size_t) ch];
            const float cut = currentCutDb[(size_t) ch];
            meterCutDb[(size_t) ch] = cut;
            blockLargestCut = std::fmax (blockLargestCut, cut);
            data[ch][i] = biquad (data[ch][i], c.cutB0, c.cutB1, c.cutB2, c.cutA1, c.cutA2, c.cutS1, c.cutS2);
        }
    }

    for (auto& c : channels)
        for (auto* s : { &c.detS1, &c.detS2, &c.cutS1, &c.cutS2 })
            flushTiny (*s);

    meterGainDb = blockLargestCut > 0.0001f ? -blockLargestCut : noCutReading;
}
