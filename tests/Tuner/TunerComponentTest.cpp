// The tuner panel on its own: its reading function and clock are the test's, events go to its
// components directly and it paints into images.
#include <gtest/gtest.h>

#include "../UI/UiTestSupport.h"
#include "Tuner/TunerComponent.h"
#include "TestHelpers.h"
#include "TunerPanelTestSupport.h"

#include <cmath>
#include <vector>

using namespace tunerpanel;

namespace
{
const juce::Colour readoutBlue (0xFF669BBC), inTuneGreen (0xFF00E676);
const juce::Colour titleWhite (0xFFE6E7E8), titleBlue (0xFF669CBD);

juce::Colour textColour (const juce::Label& l) { return l.findColour (juce::Label::textColourId); }

// Presses carry this modifier, while releases pass empty modifiers because no button is down any
// more.
const juce::ModifierKeys leftDown (juce::ModifierKeys::leftButtonModifier);

// A press and release at the centre of c (through Component, where the handlers are public).
void click (juce::Component& c)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (uitest::mouseEvent (c, centre, leftDown));
    c.mouseUp (uitest::mouseEvent (c, centre, {}));
}

// Calls the enter or exit handler directly, so no real pointer is involved. The hover fade does
// not start here but on the next tick that notices the change.
void hover (juce::Component& c, bool entering)
{
    const auto e = uitest::mouseEvent (c, { 5.0f, 5.0f }, {});
    entering ? c.mouseEnter (e) : c.mouseExit (e);
}

// The fixture drives the panel by hand: a test sets next through feed, then tick moves the clock
// and runs the timer callback, and the labels or fade values are read back. The clock is declared
// before the panel, so it exists before the panel is built and outlives it.
struct Panel : ::testing::Test
{
    uitest::ManualClock clock;
    TunerComponent::Reading next;
    int readingCalls = 0, closes = 0;
    // The reading function hands out whatever next holds at the moment of the poll, so changing
    // next takes effect on the following tick. Tests that rebuild the panel use a similar function
    // without the call counter.
    std::unique_ptr<TunerComponent> panel =
        std::make_unique<TunerComponent> ([this] { ++readingCalls; return next; }, [this] { ++closes; });

    double now() const { return clock.ms * 0.001; }

    // A valid A2 reading stamped 0 (fresh whenever it is read).
    void feed (float cents, int note = 45, float hz = 110.0f)
    {
        // The name, confidence and level are left as they were, so tests that check the note text
        // depend on the note number set below.
        next.valid = true;
        next.cents = cents;
        next.note = note;
        next.frequency = hz;
        next.timeSeconds = 0.0;
    }

    // The clock moves before the callback, so the callback sees the new time. Many 16 ms steps let
    // smoothing settle, one long step jumps to a chosen point in a fade, and a step of 0 ms lets
    // the panel notice a change without any time passing.
    void tick (int n = 1, int ms = 16)
    {
        for (int i = 0; i < n; ++i)
        {
            clock.advance (ms);
            panel->timerCallback();
        }
    }

    juce::String note() const { return panel->getNoteLabel().getText(); }
    juce::String frequency() const { return panel->getFrequencyLabel().getText(); }
    juce::String cents() const { return panel->getCentsLabel().getText(); }
};

//==============================================================================
TEST (TunerReading, NamesTheNoteAndCopiesEveryField)
{
    // Declared before the processor so that it is in place for the processor's whole life,
    // including its destruction.
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;

    struct Case
    {
        int note;
        bool valid;
        const char* name;
    };
    // Octaves count from -1, so note 69 is 69 / 12 - 1 = 4 with remainder 9, which is A4. Black
    // keys use flats. Numbers outside 0 to 127 are clamped for the name, so 200 reads as G9 and -5
    // as C-1, and an invalid record still gets a name.
    const Case cases[] = { { 69, true, "A4" },  { 61, true, "Db4" }, { 0, true, "C-1" },  { 0, false, "C-1" },
                           { 127, true, "G9" }, { 200, true, "G9" }, { -5, true, "C-1" }, { 40, true, "E2" } };
    for (const auto& c : cases)
    {
        TunerReadingRecord record;
        record.valid = c.valid;
        record.note = c.note;
        // The fractions here and below are exact in binary, so the copies can be compared with
        // plain equality.
        record.frequency = 123.5f;
        record.cents = -7.25f;
        record.confidence = 0.75f;
        record.level = 0.5f;
        record.timeSeconds = 42.125;
        processor.getTunerReadingSlot().write (record);

        const auto r = readTunerReading (processor);
        EXPECT_EQ (r.name, c.name) << c.note;
        // The clamp applies to the name alone: a record with note 200 comes back named G9 but
        // still numbered 200.
        EXPECT_EQ (r.note, c.note);
        EXPECT_EQ (r.valid, c.valid);
        EXPECT_EQ (r.frequency, 123.5f);
        EXPECT_EQ (r.cents, -7.25f);
        EXPECT_EQ (r.confidence, 0.75f);
        EXPECT_EQ (r.level, 0.5f);
        EXPECT_EQ (r.timeSeconds, 42.125);
    }
}

TEST (TunerPanelLayout, PlacesEveryPartAndNeverGoesNegative)
{
    TunerComponent panel ({}, {});
    panel.setSize (608, 400);
    EXPECT_EQ (panel.getTitleLabel().getBounds(), juce::Rectangle<int> (18, 40, 192, 40));
    EXPECT_EQ (panel.getReferenceControl().getBounds(), juce::Rectangle<int> (256, 40, 96, 40));
    EXPECT_EQ (panel.getMuteButton().getBounds(), juce::Rectangle<int> (480, 40, 96, 40));
    EXPECT_EQ (panel.getCloseButton().getBounds(), juce::Rectangle<int> (572, 8, 28, 28));
    // The note box spans y 48 to 208, so by design of these numbers it overlaps both the row of
    // controls (40 to 80) and the top of the frequency row at 192.
    EXPECT_EQ (panel.getNoteLabel().getBounds(), juce::Rectangle<int> (8, 48, 592, 160));
    EXPECT_EQ (panel.getFrequencyLabel().getBounds(), juce::Rectangle<int> (8, 192, 592, 30));
    EXPECT_EQ (panel.getCentsLabel().getBounds(), juce::Rectangle<int> (8, 350, 592, 24));
    EXPECT_EQ (TunerComponent::layoutFor (608, 400).bar, juce::Rectangle<float> (28, 228, 552, 116));

    // These sizes are smaller than the margins. The bar is 56 narrower than the panel at 608, and
    // the same subtraction at a width of 20 would give -36, so the layout has to stop at zero.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (20, 10), juce::Point<int> (100, 60) })
    {
        panel.setSize (size.x, size.y);
        const auto l = TunerComponent::layoutFor (size.x, size.y);
        // The bar is a float rectangle and is rounded here so that it fits in one list with the
        // integer ones.
        for (auto r : { l.title, l.reference, l.mute, l.close, l.note, l.frequency, l.cents, l.bar.toNearestInt() })
        {
            EXPECT_GE (r.getWidth(), 0) << size.toString();
            EXPECT_GE (r.getHeight(), 0) << size.toString();
        }
        uitest::paintToImage (panel); // a tiny bar paints without faults
    }
}

//==============================================================================
TEST_F (Panel, OpensIdleWithEmptyLabels)
{
    tick();
    EXPECT_TRUE (panel->isIdle());
    // One tick makes exactly one poll, and building the panel makes none.
    EXPECT_EQ (readingCalls, 1);
    EXPECT_EQ (note(), "");
    EXPECT_EQ (frequency(), "");
    EXPECT_EQ (cents(), "");
    EXPECT_EQ (panel->getActiveMix(), 0.0f);
}

TEST_F (Panel, FreshReadingShowsNoteFrequencyAndSignedCents)
{
    struct Case
    {
        float cents, hz;
        const char* centsText;
        const char* hzText;
    };
    // Halves round away from zero, so 110.5 shows 111 and 109.5 shows 110. A deviation of -0.4
    // rounds to zero and must read +0, not -0. A frequency of 0 leaves its label empty while the
    // note and cents still show.
    const Case cases[] = { { 0.0f, 110.0f, "+0 Cents", "110 Hz" }, { -12.0f, 109.24f, "-12 Cents", "109 Hz" },
                           { 7.0f, 110.5f, "+7 Cents", "111 Hz" },  { -0.4f, 109.5f, "+0 Cents", "110 Hz" },
                           { 0.0f, 0.0f, "+0 Cents", "" } };
    for (const auto& c : cases)
    {
        // A new panel for each case starts idle with its smoothing at zero, so no case inherits
        // the position of the one before.
        panel = std::make_unique<TunerComponent> ([this] { return next; }, [] {});
        feed (c.cents, 45, c.hz);
        // 120 ticks are 1.92 s, enough for the smoothed cents to settle on the target and for the
        // text fades to finish.
        tick (120);
        EXPECT_FALSE (panel->isIdle());
        EXPECT_EQ (note(), "A") << "the name without its octave";
        EXPECT_EQ (frequency(), c.hzText);
        EXPECT_EQ (cents(), c.centsText);
    }
}

TEST_F (Panel, WideDeviationsAreCompressedBelowFifty)
{
    feed (47.0f);
    tick (200);
    // 47 is 2 past the knee at 45, and the remaining 5 cents are shared out as 5 * 2 / (2 + 5),
    // about 1.43, giving 46.43.
    EXPECT_NEAR (panel->getDisplayCents(), 45.0f + 5.0f * 2.0f / 7.0f, 0.02f);
    // The label shows the compressed value, so it reads 46 although 47 was fed.
    EXPECT_EQ (cents(), "+46 Cents");

    for (float c : { 80.0f, -80.0f, 1.0e6f })
    {
        feed (c);
        for (int i = 0; i < 200; ++i)
        {
            // The bound is checked after each tick rather than at the end, so an overshoot on the
            // way is caught too, including on the swing from +80 to -80 in the same panel.
            tick();
            ASSERT_LE (std::abs (panel->getDisplayCents()), 50.0f) << c;
        }
    }
}

TEST_F (Panel, NonFiniteReadingsCountAsNoSignal)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // First the cents are non-finite, then the frequency alone. Either one makes the whole
        // reading count as missing, and 40 ticks (640 ms) outlast the hold, so the panel ends up
        // idle.
        feed (bad);
        tick (40);
        EXPECT_TRUE (panel->isIdle());
        feed (3.0f, 45, bad);
        tick (40);
        EXPECT_TRUE (panel->isIdle());
        for (const auto& text : { note(), frequency(), cents() })
            EXPECT_FALSE (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf")) << text;
        // A NaN that once entered the smoothing would stay in it, since each new value is built
        // from the last. Bad input therefore has to be rejected before it reaches that state.
        EXPECT_TRUE (std::isfinite (panel->getSmoothedCents()));
    }

    // While holding, a non-finite reading keeps what the panel shows.
    feed (-5.0f);
    tick (120);
    feed (std::numeric_limits<float>::quiet_NaN());
    // One tick is 16 ms, well inside the hold, so the panel must keep its labels and not go idle.
    tick();
    EXPECT_FALSE (panel->isIdle());
    EXPECT_EQ (cents(), "-5 Cents");
    EXPECT_TRUE (std::isfinite (panel->getSmoothedCents()));
}

// A reading stops counting once older than 0.35 s; the panel holds for the mode's hold time
// after the last tick with a signal, then goes idle and fades the note out at alpha 0.4.
TEST_F (Panel, StaleReadingsHoldThenGoIdle)
{
    for (bool fast : { false, true })
    {
        SCOPED_TRACE (fast ? "fast" : "normal");
        panel = std::make_unique<TunerComponent> ([this] { return next; }, [] {});
        panel->setFastModeAccess ([fast] { return fast; }, {});
        // The hold counts from the last tick that had a signal, 340 ms after the stamp below. In
        // normal mode the next steps bring the time since then to 20, 240 and 260 ms, so the 250
        // ms limit falls inside the last one. In fast mode they are 20, 310 and 330 ms against
        // 320.
        const int holdMs = fast ? 320 : 250;
        feed (2.0f);
        tick (60);
        const juce::String shownCents = cents();

        next.timeSeconds = now(); // the engine stops publishing
        tick (1, 340);
        EXPECT_FALSE (panel->isIdle()) << "0.34 s old still counts";
        tick (1, 20);
        EXPECT_FALSE (panel->isIdle()) << "0.36 s old: holding";
        EXPECT_EQ (note(), "A");
        EXPECT_EQ (cents(), shownCents) << "holding keeps the labels";
        tick (1, holdMs - 30);
        EXPECT_FALSE (panel->isIdle());
        tick (1, 20);
        EXPECT_TRUE (panel->isIdle());
        // Frequency and cents clear on the very tick that enters idle, while the note text takes a
        // fade to disappear.
        EXPECT_EQ (frequency(), "");
        EXPECT_EQ (cents(), "");
        EXPECT_EQ (textColour (panel->getCentsLabel()), readoutBlue);

        tick (30);
        EXPECT_EQ (note(), "");
        // 0.4 * 255 is 102.
        EXPECT_EQ (textColour (panel->getNoteLabel()).getAlpha(), 102) << "empty at alpha 0.4";
    }
}

TEST_F (Panel, TimeStampZeroIsFresh)
{
    feed (0.0f);
    tick (1, 100000);
    // Each 500 ms gap is longer than the hold, so the panel stays active only if the reading
    // counts as a signal on these ticks as well. Measured by age, a stamp of 0 would be 100 s old
    // by now.
    tick (40, 500);
    EXPECT_FALSE (panel->isIdle());
    EXPECT_EQ (frequency(), "110 Hz");
}

TEST_F (Panel, EnteringOneCentFlashesGreen)
{
    feed (10.0f);
    // The first step towards 10 cents already lands at 1.2, so the smoothed value leaves the
    // one-cent zone and can enter it again below.
    tick (10);
    EXPECT_EQ (textColour (panel->getCentsLabel()), readoutBlue);

    feed (0.0f);
    int ticksToEnter = 0;
    // Stops on the exact tick that crosses into one cent, because the flash times below count from
    // that tick. The limit of 200 turns a value that never arrives into a failed assertion instead
    // of an endless loop.
    while (std::abs (panel->getSmoothedCents()) > 1.0f && ticksToEnter < 200)
    {
        tick();
        ++ticksToEnter;
    }
    ASSERT_LT (ticksToEnter, 200);
    for (const auto* l : { &panel->getCentsLabel(), &panel->getFrequencyLabel() })
        EXPECT_EQ (textColour (*l), inTuneGreen);
    // The flash lasts 150 ms: 140 ms after the crossing it is still green, and the next step
    // reaches 160 ms.
    tick (1, 140);
    EXPECT_EQ (textColour (panel->getCentsLabel()), inTuneGreen) << "within 0.15 s still green";
    tick (1, 20);
    for (const auto* l : { &panel->getCentsLabel(), &panel->getFrequencyLabel() })
        EXPECT_EQ (textColour (*l), readoutBlue);
}

TEST_F (Panel, FastModeRatesAndTextFade)
{
    struct Case
    {
        bool fast;
        float cents, firstStep;
        int textFadeMs;
    };
    // The first step is a share of the distance from 0. Normal mode moves 12 % for 10 cents and 7
    // % for 2 cents, fast mode 18 % and 10 %, so larger deviations are followed faster in both
    // modes.
    const Case cases[] = { { false, 10.0f, 1.2f, 130 }, { false, 2.0f, 0.14f, 130 },
                           { true, 10.0f, 1.8f, 100 },  { true, 2.0f, 0.2f, 100 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.fast ? "fast " : "normal ") + juce::String (c.cents).toStdString());
        panel = std::make_unique<TunerComponent> ([this] { return next; }, [] {});
        panel->setFastModeAccess ([&c] { return c.fast; }, {});
        EXPECT_EQ (panel->isFastMode(), c.fast);
        feed (c.cents);
        tick();
        EXPECT_NEAR (panel->getSmoothedCents(), c.firstStep, 1e-5f);

        // The empty idle text fades out first, then "A" comes in.
        tick (1, c.textFadeMs - 5);
        EXPECT_EQ (note(), "");
        // In normal mode the fade-out began on the first tick, so this step takes it from 125 to
        // 135 ms, past its 130 ms. The text is swapped on this tick and its fade-in starts here,
        // which is why the alpha is still 0.
        tick (1, 10);
        EXPECT_EQ (note(), "A");
        EXPECT_EQ (textColour (panel->getNoteLabel()).getAlpha(), 0) << "fading in from nothing";
        tick (1, c.textFadeMs + 1);
        EXPECT_EQ (textColour (panel->getNoteLabel()).getAlpha(), 255);
    }
}

// Entering idle, the active mix falls to 0 over 0.3 s in both modes and the presence of the
// last position over the mode's idle fade.
TEST_F (Panel, IdleFadesOverTheirTimes)
{
    for (bool fast : { false, true })
    {
        SCOPED_TRACE (fast ? "fast" : "normal");
        const int idleFadeMs = fast ? 380 : 300;
        // Builds a fresh panel and leaves it on the tick that enters idle, with both fades at
        // their starting value of 1. Times measured after the call are therefore times into the
        // fades. It runs twice because the two fades have different lengths in fast mode.
        auto enterIdle = [this, fast]
        {
            panel = std::make_unique<TunerComponent> ([this] { return next; }, [] {});
            panel->setFastModeAccess ([fast] { return fast; }, {});
            feed (0.0f);
            // 480 ms with a signal, long enough for the active mix to rise fully to 1.
            tick (30);
            EXPECT_EQ (panel->getActiveMix(), 1.0f);
            next.valid = false;
            tick (1, fast ? 330 : 260); // past the hold
            ASSERT_TRUE (panel->isIdle());
            EXPECT_EQ (panel->getPresence(), 1.0f);
        };

        enterIdle();
        tick (1, 150);
        // Half the time gives half the value because the smooth curve is symmetric about its
        // midpoint.
        EXPECT_NEAR (panel->getActiveMix(), 0.5f, 1e-4f);
        // 301 ms in total, just past the end, where the fade gives its target exactly and plain
        // equality holds.
        tick (1, 151);
        EXPECT_EQ (panel->getActiveMix(), 0.0f);

        enterIdle();
        tick (1, idleFadeMs / 2);
        EXPECT_NEAR (panel->getPresence(), 0.5f, 1e-4f);
        tick (1, idleFadeMs / 2 + 1);
        EXPECT_EQ (panel->getPresence(), 0.0f);
    }
}

//==============================================================================
TEST_F (Panel, TitleReleaseTogglesFastMode)
{
    std::vector<bool> set;
    // With no getter the panel has to keep the mode itself, so the second release can toggle it
    // back.
    panel->setFastModeAccess ({}, [&set] (bool fast) { set.push_back (fast); });
    EXPECT_EQ (textColour (panel->getTitleLabel()), titleWhite);

    const auto title = panel->getTitleLabel().getBounds().getCentre().toFloat();
    // The event goes to the panel in its own coordinates, and the title is recognised by position.
    // The release alone toggles; no press is needed first.
    panel->mouseUp (uitest::mouseEvent (*panel, title, {}));
    EXPECT_EQ (set, std::vector<bool> { true });
    EXPECT_TRUE (panel->isFastMode());
    EXPECT_EQ (textColour (panel->getTitleLabel()), titleBlue);

    panel->mouseUp (uitest::mouseEvent (*panel, { 300.0f, 300.0f }, {}));
    EXPECT_EQ (set.size(), 1u) << "a release elsewhere does nothing";

    panel->mouseUp (uitest::mouseEvent (*panel, title, {}));
    EXPECT_EQ (set, (std::vector<bool> { true, false }));
    EXPECT_EQ (textColour (panel->getTitleLabel()), titleWhite);
}

TEST_F (Panel, TickFollowsTheFastModeGetter)
{
    bool fast = false;
    panel->setFastModeAccess ([&fast] { return fast; }, {});
    // Changed after the getter was handed over and without telling the panel, so the new mode can
    // only arrive by asking the getter again on a tick.
    fast = true;
    tick();
    EXPECT_TRUE (panel->isFastMode());
    EXPECT_EQ (textColour (panel->getTitleLabel()), titleBlue);
}

TEST_F (Panel, PressOutsideAndCloseButtonCloseOnce)
{
    panel->mouseDown (uitest::mouseEvent (*panel, { 300.0f, 200.0f }, leftDown));
    EXPECT_EQ (closes, 0) << "a press inside the panel";

    // Left of the panel, right of it and below it. The bottom edge is exclusive, so y = 400
    // already counts as outside.
    for (auto outside : { juce::Point<float> (-4.0f, 20.0f), juce::Point<float> (700.0f, 20.0f),
                          juce::Point<float> (20.0f, 400.0f) })
    {
        closes = 0;
        panel->mouseDown (uitest::mouseEvent (*panel, outside, leftDown));
        EXPECT_EQ (closes, 1) << outside.toString();
    }

    closes = 0;
    // A press on the close button must not also count as a press outside, or the callback would
    // run twice.
    click (panel->getCloseButton());
    EXPECT_EQ (closes, 1);
}

TEST_F (Panel, MuteReportsItsStateAndFlashes)
{
    std::vector<bool> reported;
    panel->onMuteChanged = [&reported] (bool on) { reported.push_back (on); };
    auto& mute = panel->getMuteButton();
    EXPECT_TRUE (mute.getToggleState()) << "on when the panel opens";

    // The button starts on, so the first click reports false and the second true.
    for (bool expected : { false, true })
    {
        click (mute);
        EXPECT_EQ (reported.back(), expected);

        // No time passes, so the flash is seen at full strength on the tick that picks up the
        // click. It then fades over 150 ms, with 75 ms as its midpoint.
        tick (1, 0);
        EXPECT_FLOAT_EQ ((float) mute.getProperties()["orv_muteClickFlashMix"], 1.0f);
        tick (1, 75);
        EXPECT_NEAR ((float) mute.getProperties()["orv_muteClickFlashMix"], 0.5f, 1e-4f);
        tick (1, 75);
        EXPECT_FLOAT_EQ ((float) mute.getProperties()["orv_muteClickFlashMix"], 0.0f);
    }
    // Two clicks give two reports: the ticks in between add none.
    EXPECT_EQ (reported.size(), 2u);
}

TEST_F (Panel, HoverFadesReachTheLooks)
{
    auto& mute = panel->getMuteButton();
    auto& reference = panel->getReferenceControl();
    tick();
    EXPECT_FLOAT_EQ ((float) mute.getProperties()["orv_muteHoverMix"], 0.0f);

    hover (mute, true);
    hover (reference, true);
    // The fade takes 150 ms from the tick that notices the hover, so the total times of 0, 75, 150
    // and 225 ms give 0, 0.5, 1 and then stay at 1.
    const int stepMs[] = { 0, 75, 75, 75 }; // the first tick sees the change
    const float expected[] = { 0.0f, 0.5f, 1.0f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        tick (1, stepMs[i]);
        EXPECT_NEAR ((float) mute.getProperties()["orv_muteHoverMix"], expected[i], 1e-4f) << i;
        EXPECT_NEAR ((float) reference.getProperties()["orv_refHoverMix"], expected[i], 1e-4f) << i;
    }

    hover (mute, false);
    // Leaving works the same way: this tick starts the fade from 1, and time counts from here.
    tick (1, 0);
    EXPECT_FLOAT_EQ ((float) mute.getProperties()["orv_muteHoverMix"], 1.0f);
    tick (1, 75);
    EXPECT_NEAR ((float) mute.getProperties()["orv_muteHoverMix"], 0.5f, 1e-4f);
}

TEST (TunerFades, SmoothstepFromTheCurrentValue)
{
    TunerComponent::SmoothFade fade;
    // While no fade is running, advance returns the resting value passed as its second argument.
    EXPECT_EQ (fade.advance (1.0, 1.0f), 1.0f) << "resting";
    fade.value = 0.2f;
    // The target is 1, the length 0.2 s and the start time 10. The fade leaves from the current
    // 0.2 without a jump, and while it runs the resting value of 0 passed below has no effect.
    fade.startTowards (1.0f, 0.2, 10.0);
    EXPECT_FLOAT_EQ (fade.advance (10.0, 0.0f), 0.2f);
    EXPECT_NEAR (fade.advance (10.05, 0.0f), 0.2f + 0.8f * 0.15625f, 1e-5f); // s(0.25) = 0.15625
    // Past the end at 10.2 the result is the target itself, and the fade stops running.
    EXPECT_FLOAT_EQ (fade.advance (10.21, 0.0f), 1.0f);
    EXPECT_FALSE (fade.running);
}

//==============================================================================
// The reference control, wired the way the editor wires it, to a store clamped to 390..470.
struct Reference : Panel
{
    float stored = 440.0f;
    std::vector<float> set;

    Reference()
    {
        panel->getReference = [this] { return stored; };
        panel->onReferenceChanged = [this] (float hz)
        {
            // Records the value before the store clamps it, so the tests can tell that the control
            // limits the value itself.
            set.push_back (hz);
            stored = juce::jlimit (390.0f, 470.0f, hz);
        };
    }

    TunerComponent::ReferenceControl& control() { return panel->getReferenceControl(); }

    void drag (int dy)
    {
        control().mouseDown (uitest::mouseEvent (control(), { 48.0f, 20.0f }, leftDown));
        // Passes the press position along with the current one, so the distance dragged is exactly
        // dy. Upwards is negative and raises the pitch.
        control().mouseDrag (uitest::mouseEvent (control(), { 48.0f, 20.0f + (float) dy }, leftDown, 1, true, { 48.0f, 20.0f }));
    }
    // The release is sent at the press position, not where the drag ended. The value must still be
    // the dragged one, so the release reports the last value and does not measure again.
    void release() { control().mouseUp (uitest::mouseEvent (control(), { 48.0f, 20.0f }, {})); }

    void wheel (float deltaY)
    {
        // Cleared first so that only the vertical delta carries anything.
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        control().mouseWheelMove (uitest::mouseEvent (control(), { 48.0f, 20.0f }, {}), w);
    }
};

TEST_F (Reference, DragsWholeHertzPerEightPixels)
{
    struct Case
    {
        int dy;
        float hz;
    };
    // The change is -dy / 8 rounded to a whole number, with halves away from zero: -4 gives 0.5
    // and so 441, 4 gives 439, and -3 gives 0.375 and stays at 440. 5000 pixels would be 625 Hz,
    // so those cases stop at the limits.
    const Case cases[] = { { -80, 450.0f }, { 8, 439.0f }, { -4, 441.0f }, { -3, 440.0f }, { 4, 439.0f },
                           { -5000, 470.0f }, { 5000, 390.0f } };
    for (const auto& c : cases)
    {
        // The control still holds the previous case's result and nothing is painted here, so the
        // press has to fetch this 440 through the getter for the expected values to come out.
        stored = 440.0f;
        set.clear();
        drag (c.dy);
        EXPECT_EQ (control().getValue(), c.hz) << c.dy;
        EXPECT_TRUE (control().isDragging());
        release();
        EXPECT_FALSE (control().isDragging());
        EXPECT_EQ (set, (std::vector<float> { c.hz, c.hz })) << "the drag and once more on release";
    }
}

TEST_F (Reference, WheelStepsOneHertz)
{
    struct Case
    {
        float start, delta, hz;
        size_t calls;
    };
    // Only the sign of the delta matters: 0.01 and 5 both move one hertz. A delta of 0 reports
    // nothing, while a step against a limit still reports the unchanged value.
    const Case cases[] = { { 440.0f, 0.01f, 441.0f, 1 }, { 440.0f, 5.0f, 441.0f, 1 },  { 440.0f, -0.3f, 439.0f, 1 },
                           { 440.0f, 0.0f, 440.0f, 0 },  { 470.0f, 1.0f, 470.0f, 1 },  { 390.0f, -1.0f, 390.0f, 1 } };
    for (const auto& c : cases)
    {
        stored = c.start;
        set.clear();
        uitest::paintToImage (control()); // the control shows the getter's value
        wheel (c.delta);
        EXPECT_EQ (control().getValue(), c.hz) << c.start << " " << c.delta;
        EXPECT_EQ (set.size(), c.calls);
    }
}

TEST_F (Reference, DoubleClickRestoresFourForty)
{
    stored = 455.0f;
    uitest::paintToImage (control());
    control().mouseDoubleClick (uitest::mouseEvent (control(), { 48.0f, 20.0f }, {}, 2));
    EXPECT_EQ (set, std::vector<float> { 440.0f });
    EXPECT_EQ (stored, 440.0f);
}

TEST_F (Reference, RepaintShowsTheGettersValueUnlessDragged)
{
    stored = 432.0f; // a host restore
    uitest::paintToImage (control());
    EXPECT_EQ (control().getText(), "A: 432 Hz");

    // 16 pixels up adds 2 Hz to 432. No release follows, so the drag is still in progress when the
    // store changes below.
    drag (-16);
    stored = 400.0f;
    uitest::paintToImage (control());
    EXPECT_EQ (control().getText(), "A: 434 Hz") << "a drag in progress wins";

    TunerComponent bare ({}, {});
    uitest::paintToImage (bare.getReferenceControl());
    EXPECT_EQ (bare.getReferenceControl().getText(), "A: 440 Hz") << "no getter: 440";
}

//==============================================================================
// Looks, painted.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 1)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true);
}

TEST_F (Panel, MuteLookOnOffHoverAndFlash)
{
    auto& mute = panel->getMuteButton();
    const juce::Colour on (0xFFC1131F), off (0xFF383838), onHover (0xFFD6361F), grey (0xFF7A7A7A);
    // Paints the button afresh on each call and takes one pixel near the left edge at mid-height
    // as its body colour.
    auto body = [&mute] { return pixel (uitest::paintToImage (mute), 6.0f, 20.0f); };

    expectColourNear (body(), on, 0);
    // Changing the state without a notification and without ticks keeps the hover and flash mixes
    // out of this check.
    mute.setToggleState (false, juce::dontSendNotification);
    expectColourNear (body(), off, 0);
    mute.setToggleState (true, juce::dontSendNotification);

    // The look reads its mixes from the component's properties, so setting them here shows a
    // chosen blend without running any fade. No tick may come in between, as the panel writes
    // these properties itself.
    mute.getProperties().set ("orv_muteHoverMix", 0.5);
    expectColourNear (body(), on.interpolatedWith (onHover, 0.5f));
    // Back to no hover, so that the next colour shows the flash alone: grey laid over the red at
    // 30 %.
    mute.getProperties().set ("orv_muteHoverMix", 0.0);
    mute.getProperties().set ("orv_muteClickFlashMix", 1.0);
    expectColourNear (body(), on.overlaidWith (grey.withAlpha (0.3f)));
}

TEST_F (Panel, IdleBarIsGreyWithARedCentre)
{
    tick();
    const auto s = paintSegments (*panel);
    // Both ends, a point inside the left half and the two neighbours of the centre segment, 25.
    // Near-equal red and blue with red above 40 means a visible grey.
    for (int i : { 0, 10, 24, 26, 50 })
    {
        const auto c = s.at (i);
        EXPECT_NEAR (c.getRed(), c.getBlue(), 4) << i;
        EXPECT_GT (c.getRed(), 40) << i;
    }
    const auto centre = s.at (25);
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_LT (centre.getGreen(), 100);
}

TEST_F (Panel, ActiveBarIsBrightestAtTheCentsAndGreenInTune)
{
    struct Case
    {
        float cents;
        bool green;
    };
    const Case cases[] = { { -20.0f, false }, { 10.0f, false }, { 34.0f, false }, { -2.0f, true }, { 0.0f, true } };
    for (const auto& c : cases)
    {
        panel = std::make_unique<TunerComponent> ([this] { return next; }, [] {});
        feed (c.cents);
        tick (200);
        const auto s = paintSegments (*panel);
        // The 51 segments are 2 cents apart with 0 cents at segment 25, so -20 falls on 15, 10 on
        // 30 and 34 on 42.
        const int expected = (int) std::round ((panel->getSmoothedCents() + 50.0f) / 2.0f);
        EXPECT_EQ (s.brightest(), expected) << c.cents;
        const auto centre = s.at (TunerComponent::centreSegment), peak = s.at (expected);
        // At -2 cents the brightest segment is 24, yet the centre must be green, so in-tune cases
        // look at the centre and the others at the peak. The bar's green zone is wider than the
        // one-cent zone of the label flash.
        if (c.green)
            EXPECT_GT (centre.getGreen(), centre.getBlue() + 60) << c.cents;
        else
            EXPECT_GT (peak.getBlue(), peak.getGreen() + 60) << c.cents;
        // Looks at the side away from the reading: segment 45 is +40 cents and segment 5 is -40.
        EXPECT_LT (s.brightness (c.cents < 0 ? 45 : 5), 60) << "far segments stay dark";
    }
}

//==============================================================================
TEST (TunerPanelLifetime, NothingRunsAfterDestruction)
{
    // Declared before the panel so that it outlives it, since the reading function holds a
    // reference to it.
    int calls = 0;
    auto panel = std::make_unique<TunerComponent> ([&calls] { ++calls; return TunerComponent::Reading {}; }, [] {});
    testutil::pumpMessages (60);
    // Shows that the real timer was running. Without this, the equal counts at the end would prove
    // nothing.
    EXPECT_GT (calls, 0) << "the 16 ms timer polls";
    panel.reset();
    const int before = calls;
    // Gives a timer message still waiting in the queue the chance to arrive after the panel is
    // gone; it must not call the reading function.
    testutil::pumpMessages (60);
    EXPECT_EQ (calls, before);
}
} // namespace
