// The audio thread with the editor open and its timer pumped, showing each page in turn with
// the rack's value bubbles and the cab page's ticks running: the processor's and the editor's
// own work allocates nothing and takes no lock.
#include "EditorTestSupport.h"
#include "UiTestSupport.h"
#include "UI/Pages/Pages.h"

#include "RtGuard.h"

#include <random>
#include <thread>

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
    auto& params = p.getParameters();

    juce::StringArray ids;
    for (auto* param : params)
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID());

    std::atomic<bool> done { false };
    std::atomic<int> messageRounds { 0 };
    constexpr int roundsWanted = 200; // every page shown several times
    rt::Counts counts;
    std::thread audio ([&]
    {
        std::mt19937 rng (5);
        juce::AudioBuffer<float> storage (2, promised * 2);
        juce::MidiBuffer midi;
       #if defined(ORV_SANITIZED_BUILD)
        constexpr int blocks = 1000;
       #else
        constexpr int blocks = 4000;
       #endif
        rt::ScopedCount guard;
        for (int k = 0; k < blocks || messageRounds.load() < roundsWanted; ++k)
        {
            const int n = std::uniform_int_distribution<int> (1, promised * 2) (rng);
            juce::AudioBuffer<float> b (storage.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    b.setSample (ch, i, 0.4f * std::sin ((float) (k * n + i) * 0.03f));
            const int index = std::uniform_int_distribution<int> (0, params.size() - 1) (rng);
            {
                // JUCE's own dispatch of a host change: the parameter's listener lock, the value
                // tree state's adapter lock and the attachments' hand-off to the message thread
                // (triggerAsyncUpdate posts to JUCE's message queue: a lock, maybe growth). The
                // listeners it reaches, the processor's and the editor's, run counted below.
                rt::ScopedExempt exempt ("JUCE parameter dispatch: listener locks and the attachments' message-queue post");
                params[index]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));
            }
            p.parameterChanged (ids[index], 0.0f);
            editor->parameterChanged (ids[index], 0.0f);
            p.processBlock (b, midi);
        }
        counts = guard.counts();
        done = true;
    });

    edtest::ManualClock clock;
    int round = 0;
    while (! done.load())
    {
        messageRounds = ++round;
        if (round % 25 == 0)
            editor->selectTab ((round / 25) % 4);
        if (editor->getCurrentTab() == 3 && round % 5 == 0)
        {
            // Keep some value bubbles showing and fading.
            auto& rack = *editor->getSfxView();
            const int k = round % SFXView::knobCount;
            auto& knob = rack.getKnob (k);
            const auto e = uitest::mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(),
                                               juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
            rack.getBubble (k)->knobPressed (e);
            rack.getBubble (k)->knobReleased (e);
        }
        clock.advance (16);
        editor->timerCallback();
        edtest::pumpPoller (*editor);
        p.getPoller().timerCallback();
        testutil::pumpMessages (1);
    }
    audio.join();
    editor.reset();
    p.releaseResources();

    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (counts.locks, 0u);
    }
}
