// The audio thread while the editor shows each page in turn, with the rack's bubbles and the
// cab page's ticks running and host automation reaching every page: the processor's and the
// editor's own work on the audio thread allocates nothing and takes no lock.
#include "../CountedAudioThread.h"
#include "PageTestSupport.h"

TEST (PagesRealTimeStress, EveryPageShownWhileTheAudioThreadRuns)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor p;
    p.timerCallback();
    for (auto id : { "snapPedalOn", "elegantePedalOn", "morsoPedalOn", "delayRackOn", "reverbRackOn", "chorusRackOn",
                     "unmudOn" })
        testutil::setPlain (p, id, 1.0f);
    constexpr int promised = 256;
    testutil::prepare (p, 48000.0, promised);
    auto editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (p);
    std::atomic<int> messageRounds { 0 };
    constexpr int roundsWanted = 200; // every page shown several times
    edtest::CountedAudioThread audio (p, *editor, promised, 17,
                                      [&] (int k) { return k < edtest::stressBlocks || messageRounds.load() < roundsWanted; });

    edtest::ManualClock clock;
    int round = 0;
    while (! audio.done.load())
    {
        messageRounds = ++round;
        if (round % 25 == 0)
            editor->selectTab ((round / 25) % 4);
        if (editor->getCurrentTab() == 3 && round % 5 == 0)
        {
            // Keep some value bubbles showing and fading.
            auto& rack = *editor->getSfxView();
            auto& knob = rack.getKnob (round % SFXView::knobCount);
            const auto e = uitest::mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), pagetest::left());
            rack.getBubble (round % SFXView::knobCount)->knobPressed (e);
            rack.getBubble (round % SFXView::knobCount)->knobReleased (e);
        }
        clock.advance (16);
        editor->timerCallback();
        edtest::pumpPoller (*editor);
        p.getPoller().timerCallback();
        uitest::pumpMessages (1);
    }
    audio.join();
    editor.reset();
    p.releaseResources();

    if (audio.counts.total() != 0)
        rt::dumpRecordedEvents();
    EXPECT_EQ (audio.counts.allocations, 0u);
    EXPECT_EQ (audio.counts.deallocations, 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (audio.counts.locks, 0u);
    }
}
