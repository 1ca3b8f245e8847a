// Test entry point: the main thread becomes JUCE's message thread, so timers and pollers
// can be pumped deterministically from the tests. XDG_CONFIG_HOME points at a temporary
// folder for the whole run, so no test (nor a processor's first timer tick) ever writes
// into the real user's preset folder.
//
// Without DISPLAY, JUCE tries ":0.0", where a test's private Xvfb (which takes the lowest
// free number) may be running meanwhile; when it stops, every process connected to it dies.
// Headless tests therefore get a display name that never exists.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":999999", 1);
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

    const auto config = juce::File::createTempFile ("orvvix-test-config");
    config.createDirectory();
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    const int result = RUN_ALL_TESTS();

    config.deleteRecursively();
    return result;
}
