// Host-test entry point. XDG_CONFIG_HOME points at a temporary folder for the whole run,
// so a hosted instance's first timer tick never writes into the real user's presets.
#include "HeadlessDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testutil::stayOffAnyXServerUnlessPromised();
    juce::ScopedJuceInitialiser_GUI juce;

    const auto config = juce::File::createTempFile ("orvvix-host-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    const int result = RUN_ALL_TESTS();

    config.deleteRecursively();
    return result;
}
