// The chain's input stage, on the audio thread: input gain and the two input high-passes.
#include "DSP/AmpChannelChain.h"
#include "DSP/SmoothingCompat.h"


// ---- input stage -----------------------------------------------------------------------------

void AmpChannelChain::processInputStage (const Lanes& lanes, int n, const ParameterSnapshot& s) noexcept
{
    lanes.each ([&] (AmpChannelChain& c, float* x) { c.processInputGain (x, n, s); });
    // Both high-passes of every lane in one pass: the 40 Hz one on the signal, the 180 Hz one
    // on its copy.
    Biquad* sections[4];
    float* buffers[4];
    for (int k = 0; k < lanes.count; ++k)
    {
        auto& c = *lanes.chains[k];
        sections[2 * k] = &c.ctx.filter (Filter::inputHpfOff);
        sections[2 * k + 1] = &c.ctx.filter (Filter::inputHpfOn);
        buffers[2 * k] = lanes.x[k];
        buffers[2 * k + 1] = c.ctx.secondBuffer.getWritePointer (0);
    }
    Biquad::processIndependent (sections, buffers, 2 * lanes.count, n);
    lanes.each ([n] (AmpChannelChain& c, float* x) { c.processInputMix (x, n); });
}

void AmpChannelChain::processInputGain (float* x, int n, const ParameterSnapshot& s) noexcept
{
    // CRUNCH runs 3 dB hotter into its own gain structure.
    setGainDecibelsCached (inputGain, s.inputGain - (ctx.activeCrunch ? 3.0f : 0.0f));
    processGain (inputGain, x, n);

    orv::setSmoothedTarget (hpfMix, s.ampHighPass ? 1.0f : 0.0f);
    juce::FloatVectorOperations::copy (ctx.secondBuffer.getWritePointer (0), x, n);
}

void AmpChannelChain::processInputMix (float* x, int n) noexcept
{
    if (! hpfMix.isSmoothing() && hpfMix.getCurrentValue() == 0.0f)
        return; // a + (b - a) * 0 is a
    const float* copy = ctx.secondBuffer.getReadPointer (0);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] + (copy[i] - x[i]) * hpfMix.getNextValue();
}
