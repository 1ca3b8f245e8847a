// Test entry point: the main thread becomes JUCE's message thread, so timers and pollers
// can be pumped deterministically from the tests. XDG_CONFIG_HOME points at a temporary
// folder for the whole run, so no test (nor a processor's first timer tick) ever writes
// into the real user's preset folder.
#include "HeadlessDisplay.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    testutil::stayOffAnyXServerUnlessPromised();
    juce::ScopedJuceInitialiser_GUI juce;

    const auto config = juce::File::createTempFile ("orvvix-test-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    const int result = RUN_ALL_TESTS();

    config.deleteRecursively();
    return result;
}
