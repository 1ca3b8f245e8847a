/*
 * Checks hover fades, knob readouts, flash pulses and colour or text transitions against a clock
 * the tests move by hand. Hover fades move only when ticked, by an amount taken from the time
 * since the last tick, while pulses and transitions are worked out from the clock at each read,
 * and their ticks drop entries that have ended. The entries sit in registries shared by the whole
 * process, so tests compare sizes with a count taken earlier instead of with fixed numbers. A knob
 * readout is a separate object, stepped with an explicit time.
 */
#include <gtest/gtest.h>

#include "UI/FlashAnimation.h"
#include "UI/HoverAnimation.h"
#include "UiTestSupport.h"

namespace
{
// Fades move at 4 per second, so one tick is worth 0.016 x 4 = 0.064.
constexpr int tickMs = 16;
constexpr float componentAlphaStep = 1.0f / 255.0f; // JUCE keeps a component's alpha in a byte

// A fresh clock whose first tick settles the registry's own step time, so a test never
// inherits the step of an earlier one.
struct AnimationFixture : ::testing::Test
{
    uitest::ManualClock clock;

    AnimationFixture() { tickHoverFaders (clock.ms); }

    void tick (int count = 1)
    {
        // Many small ticks, not one jump: a single step is capped at 0.4, so one 240 ms advance
        // would not equal 15 ticks.
        for (int i = 0; i < count; ++i)
        {
            clock.advance (tickMs);
            tickHoverFaders (clock.ms);
        }
    }
};

struct Root : juce::Component
{
    Root()
    {
        addAndMakeVisible (child);
        setSize (100, 100);
        child.setBounds (0, 0, 10, 10);
    }
    juce::Component child;
};
} // namespace

using HoverFade = AnimationFixture;

TEST_F (HoverFade, ForcedHoverRisesInAQuarterSecondAndFallsAlike)
{
    juce::Component c;
    registerHoverFade (c, false);
    // The second argument is a fallback for unregistered components, so passing true does not
    // matter here.
    EXPECT_FLOAT_EQ (getHoverFadeAlpha (c, true), 0.0f);

    setHoverFadeTarget (c, true);
    tick (15);
    EXPECT_NEAR (getHoverFadeAlpha (c, false), 15 * 0.016f * 4.0f, 1e-4f);
    // Tick 15 left 0.96; this one would give 1.024 and is held at 1.
    tick();
    EXPECT_FLOAT_EQ (getHoverFadeAlpha (c, false), 1.0f);

    setHoverFadeTarget (c, false);
    tick (8);
    EXPECT_NEAR (getHoverFadeAlpha (c, false), 1.0f - 8 * 0.064f, 1e-4f);
}

TEST_F (HoverFade, AStepAfterAPauseMovesAtMostPointFour)
{
    juce::Component c;
    registerHoverFade (c, false);
    setHoverFadeTarget (c, true);
    // Five seconds at 4 per second would be 20; the cap lets through 0.4.
    clock.advance (5000);
    tickHoverFaders (clock.ms);
    EXPECT_NEAR (getHoverFadeAlpha (c, false), 0.4f, 1e-6f);

    // A clock that steps back gives a step of 0.
    clock.ms -= 500;
    tickHoverFaders (clock.ms);
    EXPECT_NEAR (getHoverFadeAlpha (c, false), 0.4f, 1e-6f);
}

TEST_F (HoverFade, TwoEditorsTickingKeepTheSameSpeed)
{
    juce::Component c;
    registerHoverFade (c, false);
    setHoverFadeTarget (c, true);

    // Both editors tick every 16 ms: once in step, then 8 ms apart.
    for (int i = 0; i < 4; ++i)
    {
        clock.advance (tickMs);
        tickHoverFaders (clock.ms);
        // No time has passed since the call above, so this one adds nothing: four rounds give
        // 0.256, not 0.512.
        tickHoverFaders (clock.ms);
    }
    EXPECT_NEAR (getHoverFadeAlpha (c, false), 4 * 0.064f, 1e-4f);

    for (int i = 0; i < 4; ++i)
    {
        // Each call now sees 8 ms and adds 0.032, so a round of 16 ms still adds 0.064.
        clock.advance (8);
        tickHoverFaders (clock.ms);
        clock.advance (8);
        tickHoverFaders (clock.ms);
    }
    EXPECT_NEAR (getHoverFadeAlpha (c, false), 8 * 0.064f, 1e-4f);
}

TEST_F (HoverFade, DisabledControlsFadeToZeroEvenWhenForced)
{
    Root root;
    registerHoverFade (root.child, false);
    setHoverFadeTarget (root.child, true);
    tick (20);
    ASSERT_FLOAT_EQ (getHoverFadeAlpha (root.child, false), 1.0f);

    root.setEnabled (false); // a disabled parent disables the child
    // The forced target is still set, yet being disabled wins: 16 x 0.064 = 1.024 is enough to
    // fall from 1 to 0.
    tick (16);
    EXPECT_FLOAT_EQ (getHoverFadeAlpha (root.child, true), 0.0f);

    root.setEnabled (true);
    // No tick runs between these two lines, so the fade cannot start to rise before the child's
    // own flag blocks it.
    root.child.setEnabled (false);
    tick (3);
    EXPECT_FLOAT_EQ (getHoverFadeAlpha (root.child, true), 0.0f);
}

TEST_F (HoverFade, RegistrationIsOnceAndUnregisteredComponentsUseTheFallback)
{
    juce::Component c, other;
    const auto before = getAnimationRegistrySizes().hoverFades;
    registerHoverFade (c, false);
    registerHoverFade (c, true);
    EXPECT_EQ (getAnimationRegistrySizes().hoverFades, before + 1);

    EXPECT_EQ (getHoverFadeAlpha (other, true), 1.0f);
    EXPECT_EQ (getHoverFadeAlpha (other, false), 0.0f);

    setHoverFadeTarget (other, true); // registers it
    EXPECT_EQ (getAnimationRegistrySizes().hoverFades, before + 2);
    EXPECT_EQ (getHoverFadeAlpha (other, true), 0.0f);
}

TEST_F (HoverFade, ADeletedComponentLeavesOnTheNextTick)
{
    // The fixture's first tick has already cleared entries of components deleted by earlier tests,
    // so the exact counts below hold.
    const auto before = getAnimationRegistrySizes().hoverFades;
    {
        juce::Component c;
        registerHoverFade (c, false);
        setHoverFadeTarget (c, true);
        tick (2);
    }
    EXPECT_EQ (getAnimationRegistrySizes().hoverFades, before + 1);
    tick();
    EXPECT_EQ (getAnimationRegistrySizes().hoverFades, before);
}

TEST_F (HoverFade, TeardownOfOneEditorRemovesOnlyItsOwnEntries)
{
    Root first, second;
    for (auto* root : { &first, &second })
    {
        registerHoverFade (root->child, false);
        setHoverFadeTarget (root->child, true);
        triggerFlashPulse (root->child);
        startColourTransition (*root, juce::Colours::white, juce::Colours::black, 250);
    }
    // After 64 ms all are still running: the fade is at 0.256, the pulse is just past its 50 ms
    // peak and the transition has used 64 of 250 ms. None can drop out by itself and distort the
    // counts.
    tick (4);
    tickFlashPulses(); // drop what earlier tests left behind
    tickTransitions();
    const auto before = getAnimationRegistrySizes();

    unregisterAnimationsUnder (first);

    const auto after = getAnimationRegistrySizes();
    EXPECT_EQ (after.hoverFades, before.hoverFades - 1);
    EXPECT_EQ (after.flashPulses, before.flashPulses - 1);
    EXPECT_EQ (after.transitions, before.transitions - 1);
    EXPECT_EQ (getHoverFadeAlpha (first.child, true), 1.0f) << "first's entry gone: the fallback answers";
    EXPECT_NEAR (getHoverFadeAlpha (second.child, true), 4 * 0.064f, 1e-4f);
    EXPECT_GT (getFlashPulseAlpha (second.child), 0.0f);
    EXPECT_EQ (getFlashPulseAlpha (first.child), 0.0f);
    juce::Colour colour;
    EXPECT_TRUE (getColourTransition (second, colour));
    EXPECT_FALSE (getColourTransition (first, colour));

    // The fixture sweeps only hover fades, so pulses and transitions are cleared here by hand.
    unregisterAnimationsUnder (second);
}

//==============================================================================
namespace
{
struct HintFixture : AnimationFixture
{
    juce::Slider knob;
    juce::Label label;
    int previousCalls = 0;
    // Declared last and so destroyed first, while the knob and label it was attached to still
    // exist.
    std::unique_ptr<HoverHint> hint;

    HintFixture()
    {
        knob.setRange (0.0, 10.0, 0.1);
        // Set before attaching, so the hint finds a callback that it has to keep calling.
        knob.onValueChange = [this] { ++previousCalls; };
        hint = attachHoverHint (knob, label, [this] { return juce::String (knob.getValue(), 1) + " dB"; }, true,
                                "INPUT");
    }

    void step (int ms)
    {
        clock.advance (ms);
        stepHoverHint (*hint, clock.ms);
    }
};
} // namespace

using HoverHintTimeline = HintFixture;

TEST_F (HoverHintTimeline, DragShowsTheValueHoldsFadesAndBringsTheCaptionBack)
{
    EXPECT_EQ (label.getText(), "INPUT");
    EXPECT_TRUE (label.isVisible());
    bool clicksHere = true, clicksOnChildren = true;
    label.getInterceptsMouseClicks (clicksHere, clicksOnChildren);
    EXPECT_FALSE (clicksHere);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::white);

    knob.onDragStart();
    EXPECT_EQ (label.getText(), "0.0 dB");
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);

    knob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (label.getText(), "3.0 dB");
    EXPECT_EQ (previousCalls, 1) << "the knob's own callback still runs";

    knob.onDragEnd();
    step (2499);
    EXPECT_EQ (label.getText(), "3.0 dB");
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);
    step (1); // hold over: the fade-out starts now
    step (125);
    EXPECT_NEAR (label.getAlpha(), 0.5f, componentAlphaStep);
    // 250 ms into the fade-out the text is swapped at alpha 0, so the change is not seen; the
    // caption then takes another 250 ms to rise.
    step (125);
    EXPECT_EQ (label.getText(), "INPUT");
    EXPECT_FLOAT_EQ (label.getAlpha(), 0.0f);
    step (125);
    EXPECT_NEAR (label.getAlpha(), 0.5f, componentAlphaStep);
    step (125);
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);
    EXPECT_EQ (hint->state, HoverHint::idleCaption);
}

TEST_F (HoverHintTimeline, ANewDragDuringTheFadeOutShowsTheValueAtOnce)
{
    knob.onDragStart();
    knob.onDragEnd();
    step (2500);
    step (200);
    ASSERT_LT (label.getAlpha(), 0.5f);

    knob.setValue (7.0, juce::sendNotificationSync);
    knob.onDragStart();
    EXPECT_FLOAT_EQ (label.getAlpha(), 1.0f);
    EXPECT_EQ (label.getText(), "7.0 dB");
    EXPECT_EQ (hint->state, HoverHint::valueShown);
}

TEST_F (HoverHintTimeline, ValueChangesWhileNotShowingLeaveTheCaption)
{
    knob.setValue (5.0, juce::sendNotificationSync); // host automation, no drag
    EXPECT_EQ (label.getText(), "INPUT");
    knob.onDragEnd(); // an end without a start is ignored
    EXPECT_EQ (hint->state, HoverHint::idleCaption);
}

TEST_F (HoverHintTimeline, DetachGivesTheKnobItsOwnCallbacksBack)
{
    hint.reset();
    knob.setValue (4.0, juce::sendNotificationSync);
    // Exactly 1: the knob's own callback is back and runs once, not twice.
    EXPECT_EQ (previousCalls, 1);
    EXPECT_EQ (label.getText(), "INPUT");
    EXPECT_FALSE (knob.onDragStart);
}

TEST_F (HoverFade, HintWithoutValueTextShowsAnEmptyReadoutAndOutlivesItsLabel)
{
    juce::Slider knob;
    auto label = std::make_unique<juce::Label>();
    // An empty function is passed for the value text; calling an empty std::function throws, so
    // the readout has to become an empty string instead. With false the label starts hidden, and
    // the first drag fades it in over 50 ms.
    auto hint = attachHoverHint (knob, *label, {}, false, "GATE");
    EXPECT_FALSE (label->isVisible());

    knob.onDragStart();
    EXPECT_TRUE (label->isVisible());
    EXPECT_EQ (label->getText(), "");
    EXPECT_FLOAT_EQ (label->getAlpha(), 0.0f);
    clock.advance (25);
    stepHoverHint (*hint, clock.ms);
    EXPECT_NEAR (label->getAlpha(), 0.5f, componentAlphaStep);
    clock.advance (25);
    stepHoverHint (*hint, clock.ms);
    EXPECT_EQ (hint->state, HoverHint::valueShown);

    // From here on the label is gone. These calls expect nothing; the test holds if they run
    // without touching it.
    label.reset();
    knob.onDragEnd();
    stepHoverHint (*hint, clock.ms + 5000);
    knob.setValue (1.0, juce::sendNotificationSync);
}

//==============================================================================
using FlashPulse = AnimationFixture;

TEST_F (FlashPulse, RisesInFiftyAndFallsInThreeHundredMilliseconds)
{
    juce::Component c;
    triggerFlashPulse (c);
    const auto start = clock.ms.load();
    // Up to 50 ms alpha is ms / 50, then 1 - (ms - 50) / 300: 200 ms gives 1 - 150 / 300 = 0.5.
    const struct
    {
        int ms;
        float alpha;
    } table[] = { { 0, 0.0f }, { 25, 0.5f }, { 50, 1.0f }, { 200, 0.5f }, { 349, 1.0f / 300.0f }, { 350, 0.0f }, { 1000, 0.0f } };
    for (const auto& row : table)
    {
        clock.ms = start + (juce::uint32) row.ms;
        EXPECT_NEAR (getFlashPulseAlpha (c), row.alpha, 1e-5f) << row.ms << " ms";
    }
    unregisterAnimationsUnder (c);
}

TEST_F (FlashPulse, ASecondClickRestartsTheOnePulse)
{
    juce::Component c;
    const auto before = getAnimationRegistrySizes().flashPulses;
    triggerFlashPulse (c);
    clock.advance (100);
    triggerFlashPulse (c);
    EXPECT_EQ (getAnimationRegistrySizes().flashPulses, before + 1);
    // Without the restart this would be 125 ms into the first pulse, at 0.75; 25 ms into the new
    // one gives 25 / 50 = 0.5.
    clock.advance (25);
    EXPECT_NEAR (getFlashPulseAlpha (c), 0.5f, 1e-5f);

    clock.advance (400);
    tickFlashPulses();
    // At most, not equal: the tick also drops finished pulses of earlier tests that before may
    // have counted.
    EXPECT_LE (getAnimationRegistrySizes().flashPulses, before) << "finished pulses are dropped";
}

TEST_F (FlashPulse, ADeletedComponentLeavesOnTheNextTick)
{
    const auto before = getAnimationRegistrySizes();
    {
        juce::Component c;
        triggerFlashPulse (c);
        startTextCrossfade (c, "+", "-", 250);
    }
    tickFlashPulses();
    tickTransitions();
    EXPECT_LE (getAnimationRegistrySizes().flashPulses, before.flashPulses);
    EXPECT_LE (getAnimationRegistrySizes().transitions, before.transitions);
}

using Transition = AnimationFixture;

TEST_F (Transition, ColourIsHalfWayAtHalfTime)
{
    juce::Component c;
    const juce::Colour grey (0xFF6C6E6F);
    startColourTransition (c, juce::Colours::white, grey, 250);

    juce::Colour now;
    EXPECT_TRUE (getColourTransition (c, now));
    EXPECT_EQ (now, juce::Colours::white);
    clock.advance (125);
    EXPECT_TRUE (getColourTransition (c, now));
    EXPECT_EQ (now, juce::Colours::white.interpolatedWith (grey, 0.5f));
    clock.advance (125);
    // At the full 250 ms the read already fails, so a caller must paint the end colour itself.
    EXPECT_FALSE (getColourTransition (c, now)) << "over at its duration";
    unregisterAnimationsUnder (c);
}

TEST_F (Transition, AColourStartTurnsACrossfadeIntoAColourTransition)
{
    juce::Component c;
    // Clears leftovers first, because the tick near the end would drop them too and the equal
    // count would fail.
    tickTransitions();
    const auto before = getAnimationRegistrySizes().transitions;
    startTextCrossfade (c, "+", "-", 250);
    juce::String from, to;
    float progress = -1;
    clock.advance (50);
    ASSERT_TRUE (getTextCrossfade (c, from, to, progress));
    EXPECT_EQ (from, "+");
    EXPECT_EQ (to, "-");
    EXPECT_NEAR (progress, 0.2f, 1e-6f);

    // A duration of 0 becomes 1 ms, so the transition is still active at this clock value and over
    // one ms later.
    startColourTransition (c, juce::Colours::white, juce::Colours::black, 0); // raised to 1 ms
    EXPECT_FALSE (getTextCrossfade (c, from, to, progress));
    juce::Colour colour;
    EXPECT_TRUE (getColourTransition (c, colour));
    clock.advance (1);
    EXPECT_FALSE (getColourTransition (c, colour));
    tickTransitions();
    EXPECT_EQ (getAnimationRegistrySizes().transitions, before);
}
