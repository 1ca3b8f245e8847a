#include "FuzzSupport.h"

namespace fuzz
{
OrvVixAmpAudioProcessor& processor()
{
    // Deliberately never destroyed: libFuzzer exits without running destructors in order.
    static juce::ScopedJuceInitialiser_GUI* juceInit = new juce::ScopedJuceInitialiser_GUI();
    static OrvVixAmpAudioProcessor* instance = new OrvVixAmpAudioProcessor();
    (void) juceInit;
    return *instance;
}
} // namespace fuzz
