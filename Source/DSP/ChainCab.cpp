// The cab stage (two convolving slots with delay, volume and polarity, the XY blend and the
// cab bypass), the short room and the voicing filters, on the audio thread.
#include "DSP/AmpChannelChain.h"
#include "DSP/SmoothingCompat.h"

namespace
{
// About -11 dB: the level the amp keeps when the cabs are bypassed.
const float cabBypassLevel = std::pow (10.0f, -0.55f);
constexpr float cabSampleLimit = 32.0f;

struct BlendWeights
{
    float wet, w1, w2, k;
};

// The weights always sum to 1, so the blend keeps the level of a single cab. With only one
// slot on and the blend at the far end of the other, both fall back to 0.5.
BlendWeights blendWeights (float o1, float o2, float b, float c) noexcept
{
    BlendWeights w;
    w.wet = juce::jlimit (0.0f, 1.0f, o1 + o2);
    const float a1 = o1 * (1.0f - b), a2 = o2 * b, sum = a1 + a2;
    w.w1 = sum > 1.0e-6f ? a1 / sum : 0.5f;
    w.w2 = sum > 1.0e-6f ? a2 / sum : 0.5f;
    w.k = 1.0f + (cabBypassLevel - 1.0f) * c;
    return w;
}

float scrubbed (float v) noexcept { return std::abs (v) <= cabSampleLimit ? v : 0.0f; }

bool resting (const juce::SmoothedValue<float>& ramp, float value) noexcept
{
    return ! ramp.isSmoothing() && ramp.getCurrentValue() == value;
}
} // namespace

void AmpChannelChain::processCabStage (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float on1 = s.cabBypass ? 0.0f : (s.cab1On ? 1.0f : 0.0f);
    const float on2 = s.cabBypass ? 0.0f : (s.cab2On ? 1.0f : 0.0f);
    const float bypass = s.cabBypass ? 1.0f : 0.0f;
    const float blend = juce::jlimit (0.0f, 1.0f, s.cabBlend);

    // First use after prepare or reset: everything starts on its target, no ramp.
    if (! cabOnInitialised)
    {
        cab1OnRamp.setCurrentAndTargetValue (on1);
        cab2OnRamp.setCurrentAndTargetValue (on2);
        cabOnInitialised = true;
    }
    if (! cabBypassInitialised)
    {
        cabBypassRamp.setCurrentAndTargetValue (bypass);
        cabBypassInitialised = true;
    }
    if (! blendInitialised)
    {
        blendRamp.setCurrentAndTargetValue (blend);
        blendInitialised = true;
    }
    orv::setSmoothedTarget (cabBypassRamp, bypass);
    orv::setSmoothedTarget (cab1OnRamp, on1);
    orv::setSmoothedTarget (cab2OnRamp, on2);
    orv::setSmoothedTarget (blendRamp, blend);
    orv::setSmoothedTarget (cab1DelayMs, juce::jlimit (0.0f, 2.0f, s.cab1Delay));
    orv::setSmoothedTarget (cab2DelayMs, juce::jlimit (0.0f, 2.0f, s.cab2Delay));
    orv::setSmoothedTarget (cab1Polarity, s.cab1PhaseFlip ? -1.0f : 1.0f);
    orv::setSmoothedTarget (cab2Polarity, s.cab2PhaseFlip ? -1.0f : 1.0f);

    float* y1 = slot1Buffer.getWritePointer (0);
    float* y2 = slot2Buffer.getWritePointer (0);
    const bool run1 = cab1OnRamp.isSmoothing() || cab1OnRamp.getTargetValue() > 0.5f;
    const bool run2 = cab2OnRamp.isSmoothing() || cab2OnRamp.getTargetValue() > 0.5f;
    const bool ramping = blendRamp.isSmoothing() || cab1OnRamp.isSmoothing() || cab2OnRamp.isSmoothing()
                         || cabBypassRamp.isSmoothing();
    const auto w = blendWeights (cab1OnRamp.getTargetValue(), cab2OnRamp.getTargetValue(), blendRamp.getTargetValue(),
                                 cabBypassRamp.getTargetValue());

    if (run1 || run2)
        cabInput.push (x, n);
    processCabSlot (cabSlot1, run1, ! ramping && w.w1 == 0.0f, y1, n);
    processCabSlot (cabSlot2, run2, ! ramping && w.w2 == 0.0f, y2, n);

    if (! ramping)
    {
        for (int i = 0; i < n; ++i)
        {
            const float cab = scrubbed (w.w1 * y1[i] + w.w2 * y2[i]);
            x[i] = ((1.0f - w.wet) * x[i] + w.wet * cab) * w.k;
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float o1 = cab1OnRamp.getNextValue(), o2 = cab2OnRamp.getNextValue();
            const auto w = blendWeights (o1, o2, blendRamp.getNextValue(), cabBypassRamp.getNextValue());
            const float cab = scrubbed (w.w1 * y1[i] + w.w2 * y2[i]);
            x[i] = ((1.0f - w.wet) * x[i] + w.wet * cab) * w.k;
        }
    }

    sanitizeSamples (x, n, cabSampleLimit);
}

// `ignored`: the mix gives this slot a weight of 0 for the whole block.
void AmpChannelChain::processCabSlot (CabSlot& s, bool running, bool ignored, float* y, int n) noexcept
{
    float* channels[] = { y };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);

    if (! running)
    {
        // An idle slot costs no convolution; its delay still follows the knob.
        const float ms = takeBlockRampValue (n, s.delayMs);
        s.line.setDelay (juce::jlimit (0.0f, cabDelayLimit (s.line), (float) (sampleRate * ms / 1000.0)));
        juce::FloatVectorOperations::clear (y, n);
        return;
    }

    // Nothing it would do this block reaches the output or changes its later state beyond
    // the engine's fades: it keeps only its place in the shared input's history.
    if (ignored && resting (s.delayMs, 0.0f) && ! s.volume.gain.isSmoothing() && ! s.polarity.isSmoothing())
    {
        s.engine.skipBlock (n);
        juce::FloatVectorOperations::clear (y, n);
        return;
    }

    s.engine.processBlock (cabInput, y, n);
    processCab1Delay (sampleRate, n, block, s.line, s.delayMs);
    s.volume.gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    sanitizeBlock (block);

    if (s.polarity.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            y[i] *= s.polarity.getNextValue();
    }
    else if (s.polarity.getCurrentValue() != 1.0f)
    {
        juce::FloatVectorOperations::multiply (y, s.polarity.getCurrentValue(), n);
    }
}

void AmpChannelChain::processShortRoom (float* x, int n, const ParameterSnapshot& s) noexcept
{
    const float mix = juce::jlimit (0.0f, 1.0f, s.shortRoomMix);
    if (! roomInitialised)
    {
        roomMix.setCurrentAndTargetValue (mix);
        roomInitialised = true;
    }
    orv::setSmoothedTarget (roomMix, mix);

    if (! roomMix.isSmoothing() && roomMix.getTargetValue() <= 1.0e-6f)
        return;

    float* wet = roomBuffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (wet, x, n);
    room.processMono (wet, n);
    for (int i = 0; i < n; ++i)
        x[i] += roomMix.getNextValue() * wet[i];
}

void AmpChannelChain::processVoicing (float* x, int n) noexcept
{
    runFilters ({ Filter::voicing1, Filter::voicing2, Filter::voicing3, Filter::voicing4, Filter::voicing5,
                  Filter::voicing6, Filter::voicing7, Filter::voicing8 },
                x, n);
}
