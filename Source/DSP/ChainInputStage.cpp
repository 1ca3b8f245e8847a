/*
 * Applies the input gain and leaves two versions of the block: gain() writes one in place and one
 * in the context's second buffer, and mix() later moves between them along hpfMix. Apart from the
 * filtering, nothing may overwrite that buffer between the two calls.
 */
#include "DSP/ChainInputStage.h"
#include "DSP/ParameterSnapshot.h"
#include "DSP/SmoothingCompat.h"

ChainInputStage::Settings ChainInputStage::Settings::from (const ParameterSnapshot& s) noexcept
{
    return { s.inputGain, s.ampHighPass };
}

void ChainInputStage::prepare (const juce::dsp::ProcessSpec& spec, int switchSteps)
{
    prepareGain (inputGain, spec);
    hpfMix.reset (switchSteps);
    hpfMix.setCurrentAndTargetValue (0.0f);
}

void ChainInputStage::reset() noexcept
{
    inputGain.gain.reset();
    // The next gain() call ramps up again if the switch is on.
    hpfMix.setCurrentAndTargetValue (0.0f);
}

void ChainInputStage::gain (float* x, int n, const Settings& s) noexcept
{
    // CRUNCH runs 3 dB hotter into its own gain structure.
    setGainDecibelsCached (inputGain, s.gainDb - (ctx.activeCrunch ? 3.0f : 0.0f));
    processGain (inputGain, x, n);

    orv::setSmoothedTarget (hpfMix, s.highPass ? 1.0f : 0.0f);
    juce::FloatVectorOperations::copy (ctx.secondBuffer.getWritePointer (0), x, n);
}

void ChainInputStage::mix (float* x, int n) noexcept
{
    blendIn (x, ctx.secondBuffer.getReadPointer (0), n, hpfMix);
}
