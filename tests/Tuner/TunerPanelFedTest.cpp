// The tuner panel as the editor hosts it, on a prepared processor whose engine thread runs:
// notes are played through processBlock, the engine stamps its readings with the same
// clock the panel reads, and the test moves that clock 16 ms per panel tick.
#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "TestHelpers.h"
#include "Tuner/TunerComponent.h"
#include "TunerPanelTestSupport.h"
#include "UI/PluginEditor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
// 768 / 48000 = 16 ms, the step by which tickPanel moves the clock. Change one and the other must
// follow, or audio time and clock time drift apart.
constexpr int tickSamples = 768; // 16 ms
// 90 ticks are 1.44 s of audio.
constexpr int settleTicks = 90;

// Note 69 is the reference pitch and 100 cents are one note, so midiHz (69, 20) is 440 x 2^(0.2 /
// 12) = 445.1 Hz.
double midiHz (int note, double cents = 0.0, double reference = 440.0)
{
    return reference * std::pow (2.0, (note - 69 + cents / 100.0) / 12.0);
}

// The plus sign is removed because getIntValue accepts only a leading minus. It stops at the first
// character that isn't a digit, so "-12 Cents" gives -12.
int centsOf (const juce::String& text) { return text.removeCharacters ("+").getIntValue(); }

// The engine thread reads this clock while the test thread moves it.
struct SharedClock
{
    // Both callbacks hold a pointer to this object, so it must stay where it is until the
    // destructor has put empty functions back.
    SharedClock()
    {
        orv::platform::setClockOverride ([this] { return ms.load(); }, [this] { return (double) ms.load(); });
    }
    ~SharedClock() { orv::platform::setClockOverride ({}, {}); }
    // Atomic, as two threads use it.
    std::atomic<juce::uint32> ms { 100000 };
};

struct FedTuner : ::testing::Test
{
    testutil::ScopedAppDataFolder appData;
    // Declared before the processor and so destroyed after it. The engine's thread has ended by
    // the time the clock it reads goes away.
    SharedClock clock;
    std::unique_ptr<OrvVixAmpAudioProcessor> processor = std::make_unique<OrvVixAmpAudioProcessor>();
    std::unique_ptr<OrvVixAmpAudioProcessorEditor> editor;
    juce::AudioBuffer<float> block { 2, 256 };
    double phase = 0.0;

    FedTuner()
    {
        testutil::prepare (*processor, sampleRate, 512);
        editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);
    }

    ~FedTuner() override
    {
        // The editor holds a reference to the processor and has to go first.
        editor.reset();
        processor->releaseResources();
    }

    TunerComponent* panel() const { return editor->getTunerOverlay(); }

    void open()
    {
        // toggleTuner would close an open panel, hence the check.
        if (panel() == nullptr)
            editor->toggleTuner();
    }

    // Closes and reopens, so the engine starts afresh; the old reading is long stale by then.
    void reopen()
    {
        if (panel() != nullptr)
            editor->toggleTuner();
        // The clock moves while the panel is closed, so a reading left in the slot is a second old
        // when the new panel first looks at it.
        clock.ms += 1000;
        editor->toggleTuner();
    }

    // Plays a sine (0 Hz: silence) through the processor; returns the output's peak.
    float play (double hz, int samples)
    {
        float peak = 0.0f;
        juce::MidiBuffer midi;
        // Works in whole blocks of 256: one tick of 768 samples is three blocks, and other lengths
        // are rounded up to the next block.
        for (int done = 0; done < samples; done += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                const auto v = hz > 0.0 ? 0.3f * (float) std::sin (phase) : 0.0f;
                // The phase is a member and carries on across calls, so the tone runs through from
                // tick to tick and bends without a jump when hz changes. fmod keeps it small, and
                // with it precise.
                phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / sampleRate, juce::MathConstants<double>::twoPi);
                block.setSample (0, i, v);
                block.setSample (1, i, v);
            }
            processor->processBlock (block, midi);
            // processBlock writes its output over the input, so this measures what the host would
            // hear. That is also why the block is filled anew each time round.
            peak = juce::jmax (peak, block.getMagnitude (0, block.getNumSamples()));
        }
        return peak;
    }

    // Lets the engine thread analyse everything queued.
    void waitForEngine() const
    {
        auto* queue = processor->getTunerQueue();
        // Gives up after 5000 sleeps of 1 ms, so a stuck engine makes the test fail and not hang.
        // An empty queue only means the samples were taken out, not that their analysis is done.
        for (int i = 0; i < 5000 && queue != nullptr && queue->getNumReady() > 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the last chunk's steps
    }

    void tickPanel()
    {
        // The clock moves before the callback, so the panel sees the engine's latest reading as 16
        // ms old. Calling timerCallback directly keeps the message loop out of the timing.
        clock.ms += 16;
        if (auto* p = panel())
            p->timerCallback();
    }

    // `ticks` panel ticks, each after 16 ms of the note; returns the output's peak.
    float run (double hz, int ticks)
    {
        float peak = 0.0f;
        for (int i = 0; i < ticks; ++i)
        {
            peak = juce::jmax (peak, play (hz, tickSamples));
            // A stopped engine would not empty the queue, and the wait would run to its limit. The
            // order matters too: the audio must be analysed before the panel ticks, or the panel
            // shows the tick before.
            if (processor->isTunerRunning())
                waitForEngine();
            tickPanel();
        }
        return peak;
    }

    // This and the two below need an open panel.
    juce::String note() const { return panel()->getNoteLabel().getText(); }
    juce::String frequency() const { return panel()->getFrequencyLabel().getText(); }
    juce::String cents() const { return panel()->getCentsLabel().getText(); }

    void expectReads (const char* name, double hz, double offsetCents)
    {
        EXPECT_EQ (note(), name);
        const auto& r = panel()->getCurrentReading();
        // 0.2 % is about 3.5 cents and only a coarse check; the cents label is held to 1 cent.
        EXPECT_NEAR (r.frequency, hz, hz * 0.002);
        EXPECT_EQ (frequency(), juce::String ((int) std::round (r.frequency)) + " Hz");
        EXPECT_NEAR (centsOf (cents()), offsetCents, 1.0) << cents();
        EXPECT_TRUE (cents().endsWith (" Cents"));
        // The shared clock starts at 100 s and is moved by hand, so a reading stamped from another
        // clock would hardly land within 0.1 s of it.
        EXPECT_NEAR (r.timeSeconds, clock.ms.load() * 0.001, 0.1) << "stamped by the shared clock";
    }
};

// Calls the handler directly, with the position in the component's own coordinates. No window has
// to be on screen and no real mouse is involved.
void press (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    c.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   &c, &c, now, at, now, 1, false));
}

void release (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt)
{
    // No button is held any more at release, so the modifiers are empty. The position of the press
    // travels along as downAt.
    const auto now = juce::Time::getCurrentTime();
    c.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                                 &c, now, downAt, now, 1, false));
}

void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    press (c, centre);
    release (c, centre, centre);
}

void dragReference (TunerComponent& panel, int dy)
{
    auto& control = panel.getReferenceControl();
    // Positive dy is downwards and lowers the reference, 8 pixels to 1 Hz: 64 gives 432 Hz and -16
    // gives 442 Hz.
    const juce::Point<float> start (48.0f, 20.0f), end (48.0f, 20.0f + (float) dy);
    press (control, start);
    const auto now = juce::Time::getCurrentTime();
    control.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), end,
                                         juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &control, &control, now, start, now, 1, true));
    release (control, end, start);
}
} // namespace

//==============================================================================
TEST_F (FedTuner, ReadsTheOpenStringsInTuneAndTwentyCentsOff)
{
    struct Case
    {
        int note;
        const char* name;
    };
    // The note label has no octave, so notes 40 and 64 both read "E". The frequency check in
    // expectReads tells them apart.
    const Case strings[] = { { 40, "E" }, { 45, "A" }, { 50, "D" }, { 55, "G" }, { 59, "B" }, { 64, "E" } };
    for (const auto& s : strings)
        for (double offset : { 0.0, 20.0, -20.0 })
        {
            SCOPED_TRACE (juce::String (s.name) + " " + juce::String (s.note) + " " + juce::String (offset));
            // A new session for each case, so the lock on the note before can't help or delay this
            // one.
            reopen();
            const double hz = midiHz (s.note, offset);
            run (hz, settleTicks);
            expectReads (s.name, hz, offset);
        }
}

TEST_F (FedTuner, DraggedReferenceRetunesTheReading)
{
    open();
    dragReference (*panel(), 64); // 8 Hz down
    EXPECT_EQ (processor->getTunerReference(), 432.0f);
    EXPECT_EQ (processor->getTunerEngine()->reference.load(), 432.0f);
    // At A = 432 Hz this tone is exactly in tune. Against 440 Hz it would read about -32 cents, so
    // the reading shows the dragged value is in use.
    run (432.0, settleTicks);
    EXPECT_EQ (note(), "A");
    EXPECT_EQ (cents(), "+0 Cents");

    // Calls the panel's callback directly with a value beyond the range, which shows that the
    // processor applies the limit itself.
    panel()->onReferenceChanged (500.0f);
    EXPECT_EQ (processor->getTunerReference(), 470.0f);
}

TEST_F (FedTuner, TitleClickSwitchesTheEnginesMode)
{
    open();
    run (110.0, 40);
    ASSERT_EQ (note(), "A");

    const auto title = panel()->getTitleLabel().getBounds().getCentre().toFloat();
    // The press goes to the panel at the title's position, not to the label, since the panel is
    // what handles the click.
    press (*panel(), title);
    release (*panel(), title, title);
    EXPECT_TRUE (processor->isTunerFastMode());
    EXPECT_NE (processor->getTunerEngine()->fastMode, 0);
    // Read before more audio is played. The engine has nothing to analyse yet and so can't
    // overwrite the cleared slot.
    const auto cleared = processor->readTunerRecord();
    EXPECT_FALSE (cleared.valid);
    EXPECT_EQ (cleared.timeSeconds, 0.0);
    EXPECT_EQ (cleared.frequency, 0.0f);

    for (int i = 0; i < 30; ++i) // no input: the cleared slot holds, the panel lets go
        tickPanel();
    EXPECT_TRUE (panel()->isIdle());
    EXPECT_EQ (frequency(), "");

    // The panel was idle, so these 0.96 s have to produce a new lock in fast mode.
    run (110.0, 60);
    EXPECT_FALSE (panel()->isIdle());
    EXPECT_EQ (note(), "A");
    EXPECT_EQ (frequency(), "110 Hz");
    EXPECT_TRUE (panel()->isFastMode());
}

TEST_F (FedTuner, MuteSilencesTheOutputUntilOffOrClosed)
{
    open();
    EXPECT_TRUE (panel()->getMuteButton().getToggleState());
    // Three ticks are 48 ms. The ramp falls into this run, whose peak is ignored, so the next run
    // can ask for an output of exactly zero.
    run (110.0, 3); // past the 30 ms ramp
    EXPECT_EQ (run (110.0, 5), 0.0f);

    click (panel()->getMuteButton());
    EXPECT_FALSE (processor->tunerMuted.load());
    run (110.0, 3);
    EXPECT_GT (run (110.0, 5), 0.01f);

    click (panel()->getMuteButton());
    run (110.0, 3);
    EXPECT_EQ (run (110.0, 5), 0.0f);

    click (panel()->getCloseButton());
    ASSERT_EQ (panel(), nullptr);
    // run works without a panel: the engine is stopped, so there is no wait, and tickPanel skips
    // the callback.
    run (110.0, 3);
    EXPECT_GT (run (110.0, 5), 0.01f) << "closing restores the output";
}

// What a user does: "T", a low E 12 cents flat, the reference up, MUTE off, "x", reopen.
TEST_F (FedTuner, EndToEnd)
{
    editor->keyPressed (juce::KeyPress ('T'));
    ASSERT_NE (panel(), nullptr);
    EXPECT_EQ (panel()->getBounds(), juce::Rectangle<int> (192, 160, 608, 400));
    EXPECT_TRUE (panel()->getMuteButton().getToggleState());
    run (midiHz (40, -12.0), 3);
    EXPECT_EQ (run (midiHz (40, -12.0), 3), 0.0f) << "MUTE on: silent";

    // 12 cents below low E is 82.41 x 2^(-0.12 / 12) = 81.84 Hz, shown as "82 Hz".
    run (midiHz (40, -12.0), settleTicks);
    EXPECT_EQ (note(), "E");
    EXPECT_EQ (frequency(), "82 Hz");
    EXPECT_EQ (cents(), "-12 Cents");
    EXPECT_LT (tunerpanel::paintSegments (*panel()).brightest(), TunerComponent::centreSegment) << "left of centre";

    dragReference (*panel(), -16);
    EXPECT_EQ (panel()->getReferenceControl().getText(), "A: 442 Hz");
    // Raising the reference to 442 Hz makes the same string read a further 7.9 cents flat, about
    // -19.9 in total.
    run (midiHz (40, -12.0), settleTicks);
    EXPECT_NEAR (centsOf (cents()), -12.0 - 1200.0 * std::log2 (442.0 / 440.0), 1.0) << cents();

    click (panel()->getMuteButton());
    run (midiHz (40, -12.0), 3);
    EXPECT_GT (run (midiHz (40, -12.0), 3), 0.01f) << "MUTE off: audio passes";

    click (panel()->getCloseButton());
    EXPECT_EQ (panel(), nullptr);
    EXPECT_FALSE (editor->getTunerButton().getToggleState());
    EXPECT_FALSE (processor->isTunerOpen());
    run (midiHz (40, -12.0), 3);
    EXPECT_GT (run (midiHz (40, -12.0), 3), 0.01f);

    editor->keyPressed (juce::KeyPress ('T'));
    ASSERT_NE (panel(), nullptr);
    // The editor remembers MUTE while it lives, even though the panel was deleted in between.
    EXPECT_FALSE (panel()->getMuteButton().getToggleState()) << "as left";

    // The new editor is built before the old one is destroyed, so for a moment both refer to the
    // processor. The panel opens by itself because the processor still counts the tuner as open,
    // while MUTE starts from its default again.
    editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor); // closed with the panel open
    ASSERT_NE (panel(), nullptr);
    EXPECT_TRUE (panel()->getMuteButton().getToggleState()) << "a new editor opens with MUTE on";
}

//==============================================================================
// The editor's close function deletes the panel inside onClose; nothing after that call may
// touch the panel (AddressSanitizer watches these).
TEST_F (FedTuner, ClosingFromInsideThePanelTouchesNothingFreed)
{
    // Each entry looks the panel up when it is called, since every round of the loop opens a new
    // one. The three ways are the close button, a press outside the panel's bounds and a press on
    // the click catcher.
    const std::function<void()> ways[] = {
        [this] { click (panel()->getCloseButton()); },
        [this] { press (*panel(), { -10.0f, -10.0f }); },
        [this] { press (*editor->getTunerClickCatcher(), { 20.0f, 20.0f }); },
    };
    for (const auto& close : ways)
    {
        open();
        run (110.0, 5);
        close();
        EXPECT_EQ (panel(), nullptr);
        EXPECT_EQ (editor->getTunerClickCatcher(), nullptr);
        EXPECT_FALSE (processor->isTunerOpen());
        EXPECT_FALSE (processor->tunerMuted.load());
        // Lets messages posted before the close arrive now, when the panel they were meant for is
        // gone.
        testutil::pumpMessages (40);
    }
}

TEST_F (FedTuner, DestroyingTheEditorWithThePanelOpenKeepsTheTunerOpen)
{
    open();
    run (110.0, 10);
    testutil::pumpMessages (50); // the panel's own timer ticks
    // Destroying the editor is not the same as closing the panel: the tuner goes on running and
    // the output stays muted, whereas a close ends both.
    editor.reset();
    testutil::pumpMessages (50); // no tick, reading or paint reaches the freed panel
    EXPECT_TRUE (processor->isTunerOpen());
    EXPECT_TRUE (processor->isTunerRunning());
    EXPECT_TRUE (processor->tunerMuted.load());

    editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);
    EXPECT_NE (panel(), nullptr) << "the next editor reopens it";
}
