#include "DSP/RackRamps.h"

void advanceRampOverBlock (juce::SmoothedValue<float>& ramp, int numSamples, float& first, float& last) noexcept
{
    if (numSamples < 1)
    {
        first = last = ramp.getCurrentValue();
        return;
    }
    first = ramp.getNextValue();
    if (numSamples == 1)
    {
        last = first;
        return;
    }
    // Skipping at least the steps left lands the ramp on its target.
    ramp.skip (numSamples - 2);
    if (! ramp.isSmoothing())
    {
        last = ramp.getTargetValue();
        return;
    }
    last = ramp.getNextValue();
}
