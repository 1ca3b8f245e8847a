// The rack's delay time knob (two parameters, bound by hand) and the mono-bus lock of the
// delay's mono/stereo switch.
#include "PageTestSupport.h"

using namespace pagetest;

namespace
{
// Knob 0 is one slider that serves two parameters. With sync on it steps through delayRackDivision
// from 0 to 13, with sync off it covers delayRackTime up to 2000, and these tests recognise the
// current binding by the slider's maximum.
struct RackTime : PageFixture
{
    InteractiveSlider& knob() { return rack().getKnob (0); }

    // Settles before returning, so the knob is already bound to the other parameter afterwards,
    // unless the page believes that it is held.
    void setSync (bool on)
    {
        set ("delayRackSync", on ? 1.0f : 0.0f);
        settle();
    }

    // An Alt press and release as JUCE delivers it: to the knob, then to the page, which
    // listens to the knob.
    void altClick (bool moveBetween)
    {
        const auto at = centreOf (knob());
        const auto mods = left (juce::ModifierKeys::altModifier);
        knob().mouseDown (uitest::mouseEvent (knob(), at, mods));
        // Screen y grows downwards, so subtracting 40 moves the mouse up.
        const auto to = moveBetween ? at - juce::Point<float> (0, 40) : at;
        if (moveBetween)
            knob().mouseDrag (uitest::mouseEvent (knob(), to, mods, 1, true, at));
        // The release carries the moved flag and the press position, which is how a plain click
        // and a drag can be told apart.
        const auto up = uitest::mouseEvent (knob(), to, mods, 1, moveBetween, at);
        knob().mouseUp (up);
        // Calling mouseUp() directly on the knob bypasses JUCE's listener dispatch, so the page
        // has to be given the same event by hand.
        rack().mouseUp (up);
    }
};
} // namespace

TEST_F (RackTime, SyncOnStepsThroughTheDivisionsAndWritesOnlyThem)
{
    setSync (true);
    set ("delayRackDivision", 5);
    settle();
    EXPECT_EQ (knob().getMinimum(), 0.0);
    EXPECT_EQ (knob().getMaximum(), 13.0);
    EXPECT_EQ (knob().getInterval(), 1.0);
    EXPECT_EQ (knob().getValue(), 5.0);

    // Created after the setup has settled, so the writes made by setSync() and set() are not
    // counted as the drag's.
    ParameterWatch watch (*processor);
    drag (knob(), 0, -100);
    EXPECT_EQ (watch.touched(), std::set<juce::String> { "delayRackDivision" });
    EXPECT_EQ (watch.of ("delayRackDivision").begins, 1);
    EXPECT_EQ (watch.of ("delayRackDivision").ends, 1);
    // Divisions are whole numbers that a float holds exactly, so plain equality is enough here.
    EXPECT_EQ (raw ("delayRackDivision"), (float) knob().getValue());
    EXPECT_GT (raw ("delayRackDivision"), 5.0f);
}

// The limits and the skew are read from the parameter's own range instead of being repeated here,
// so the knob has to follow that range if it changes.
TEST_F (RackTime, SyncOffCoversTheTimeRangeWithItsSkewAndWritesOnlyTheTime)
{
    setSync (false);
    auto& time = *dynamic_cast<juce::AudioParameterFloat*> (state().getParameter ("delayRackTime"));
    const auto& range = time.getNormalisableRange();
    EXPECT_EQ (knob().getMinimum(), range.start);
    EXPECT_EQ (knob().getMaximum(), range.end);
    EXPECT_NEAR (knob().getSkewFactor(), range.skew, 1e-9);
    EXPECT_EQ (knob().getValue(), (double) time.get());

    ParameterWatch watch (*processor);
    drag (knob(), 0, -60);
    EXPECT_EQ (watch.touched(), std::set<juce::String> { "delayRackTime" });
    EXPECT_EQ (watch.of ("delayRackTime").begins, 1);
    EXPECT_EQ (watch.of ("delayRackTime").ends, 1);
    // A value that passes through a skewed float range need not come back bit for bit, so half a
    // unit of difference is accepted, unlike for the divisions.
    EXPECT_NEAR (raw ("delayRackTime"), knob().getValue(), 0.5);
}

TEST_F (RackTime, AnAltClickWithoutAMoveEndsAtTheDefaultInACompleteGesture)
{
    struct Case
    {
        bool sync;
        const char* parameterId;
        float away, expected;
    };
    // The away values differ from the defaults, so a reset shows: 10 must return to 5 and 900 must
    // return to 250.
    for (const auto& c : { Case { true, "delayRackDivision", 10, 5 }, Case { false, "delayRackTime", 900, 250 } })
    {
        setSync (c.sync);
        set (c.parameterId, c.away);
        settle();
        // Held by pointer so that it can be detached before the next set(), whose write would
        // otherwise be recorded too.
        auto still = std::make_unique<ParameterWatch> (*processor);
        altClick (false);
        const auto stillCounts = still->of (c.parameterId);
        // This destroys the watch and removes its listeners; it is the pointer's reset, not
        // ParameterWatch::reset(), so the counts are copied out first.
        still.reset();
        EXPECT_EQ (raw (c.parameterId), c.expected) << c.parameterId;
        EXPECT_EQ (stillCounts.begins, stillCounts.ends);
        EXPECT_EQ (knob().getValue(), (double) c.expected);

        // With a move between press and release only the knob's own Alt press resets: the
        // page adds no gesture.
        set (c.parameterId, c.away);
        settle();
        ParameterWatch moved (*processor);
        altClick (true);
        EXPECT_EQ (raw (c.parameterId), c.expected);
        // Compared with the still click instead of a fixed number: if that one opened two
        // gestures, this one must open exactly one, because the page's own gesture is absent.
        EXPECT_EQ (moved.of (c.parameterId).begins, stillCounts.begins - 1) << c.parameterId;
        EXPECT_EQ (moved.of (c.parameterId).begins, moved.of (c.parameterId).ends);
    }
}

TEST_F (RackTime, ADoubleClickReturnsToTheActiveDefault)
{
    for (bool sync : { true, false })
    {
        setSync (sync);
        set (sync ? "delayRackDivision" : "delayRackTime", sync ? 12.0f : 1500.0f);
        settle();
        // The last argument is the click count that marks the event as a double click. The knob
        // must go from 12 to 5 with sync on and from 1500 to 250 with sync off.
        knob().mouseDoubleClick (uitest::mouseEvent (knob(), centreOf (knob()), left(), 2));
        EXPECT_EQ (raw (sync ? "delayRackDivision" : "delayRackTime"), sync ? 5.0f : 250.0f);
    }
}

TEST_F (RackTime, AHeldKnobKeepsItsBindingAndItsGestureStaysOnOneParameter)
{
    setSync (false);
    const auto start = centreOf (knob());
    ParameterWatch watch (*processor);
    // The press opens the gesture on delayRackTime while sync is still off, so everything up to
    // the release has to stay on that parameter.
    knob().mouseDown (uitest::mouseEvent (knob(), start, left()));
    {
        // No real mouse button is down in this test, so without the override the refresh inside
        // setSync() would take the knob as released and bind it to the division in the middle of
        // the gesture.
        ScopedHeld held (knob());
        setSync (true); // host automation while the knob is held
        EXPECT_EQ (knob().getMaximum(), 2000.0);
        knob().mouseDrag (uitest::mouseEvent (knob(), start - juce::Point<float> (0, 30), left(), 1, true, start));
    }
    knob().mouseUp (uitest::mouseEvent (knob(), start - juce::Point<float> (0, 30), left(), 1, true, start));
    EXPECT_EQ (watch.of ("delayRackTime").begins, 1);
    EXPECT_EQ (watch.of ("delayRackTime").ends, 1);
    // A begin or an end here would mean that the gesture was split, opened on one parameter and
    // closed on the other.
    EXPECT_EQ (watch.of ("delayRackDivision").begins + watch.of ("delayRackDivision").ends, 0);
    EXPECT_EQ (watch.of ("delayRackDivision").changes, 0);

    rack().refreshDelayTimeKnob(); // released: the next refresh binds the division
    EXPECT_EQ (knob().getMaximum(), 13.0);
}

// The lock changes only what the switch shows and accepts. The parameter stays at 1 throughout the
// mono layout, so the stereo setting comes back with the stereo buses.
TEST_F (RackTime, MonoInAndOutLocksTheStereoSwitchAndKeepsItsParameter)
{
    set ("delayRackStereoMode", 1);
    settle();
    auto* lamp = rack().getDelayStereo();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));
    // The page shows the new bus layout after an editor tick, so the tick must come before the
    // checks.
    edtest::tick (*editor, clock);

    EXPECT_FALSE (lamp->toggle.getToggleState());
    EXPECT_FALSE (lamp->isEnabled());
    const auto unlit = edtest::paint (*lamp);
    EXPECT_EQ (unlit.getPixelAt (16, 32).getAlpha(), 0);
    // A press on the locked switch must not reach the parameter; settle() runs first so that a
    // posted click would have had time to arrive.
    lamp->mouseDown (uitest::mouseEvent (*lamp, centreOf (*lamp), left()));
    settle();
    EXPECT_EQ (raw ("delayRackStereoMode"), 1.0f);

    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (stereo));
    edtest::tick (*editor, clock);
    EXPECT_TRUE (lamp->toggle.getToggleState());
    EXPECT_TRUE (lamp->isEnabled());
    // The same press now takes the parameter from 1 to 0, which shows that it was the lock that
    // stopped the earlier one.
    lamp->mouseDown (uitest::mouseEvent (*lamp, centreOf (*lamp), left()));
    settle();
    EXPECT_EQ (raw ("delayRackStereoMode"), 0.0f);
}

TEST_F (RackTime, TheBubbleSpeaksOfTheParameterTheKnobDrives)
{
    setSync (true);
    // 13 is the last division, so this also checks the text at the top end of the range.
    set ("delayRackDivision", 13);
    settle();
    auto* bubble = rack().getBubble (0);
    bubble->knobPressed (uitest::mouseEvent (knob(), centreOf (knob()), left()));
    EXPECT_EQ (bubble->getText(), "1/32");
    setSync (false);
    set ("delayRackTime", 480);
    settle();
    // Pressed again after the rebinding, so the text must come from delayRackTime now and not from
    // the division shown before.
    bubble->knobPressed (uitest::mouseEvent (knob(), centreOf (knob()), left()));
    EXPECT_EQ (bubble->getText(), "480ms");
}
