// The audio thread with the editor open and its timer pumped: the processor's and the editor's
// own work allocates nothing and takes no lock.
#include "CountedAudioThread.h"
#include "EditorTestSupport.h"

TEST (EditorRealTimeStress, AudioThreadStaysAllocationAndLockFreeWithTheEditorOpen)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor p;
    for (auto id : { "snapPedalOn", "elegantePedalOn", "morsoPedalOn", "delayRackOn", "reverbRackOn", "chorusRackOn" })
        testutil::setPlain (p, id, 1.0f);
    constexpr int promised = 256;
    testutil::prepare (p, 48000.0, promised);
    auto editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (p);
    editor->toggleTuner();
    edtest::CountedAudioThread audio (p, *editor, promised, 5, [] (int k) { return k < edtest::stressBlocks; });

    edtest::ManualClock clock;
    while (! audio.done.load())
    {
        clock.advance (16);
        editor->timerCallback();
        edtest::pumpPoller (*editor);
        p.getPoller().timerCallback();
        testutil::pumpMessages (1);
    }
    audio.join();
    editor.reset();
    p.releaseResources();

    EXPECT_EQ (audio.counts.allocations, 0u);
    EXPECT_EQ (audio.counts.deallocations, 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (audio.counts.locks, 0u);
    }
}
