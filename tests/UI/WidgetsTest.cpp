/*
 * Drives the shared knobs, the on/off button and the value bubble without a window, by calling
 * their handlers directly and reading back values, gestures and painted pixels. BoundKnob ties a
 * slider to a parameter through an attachment, so a test can compare what the knob shows with what
 * the parameter received. Bubble runs on a clock moved by hand: a test presses or releases,
 * advances the time, calls tick() and then looks at the state and alpha.
 */
#include <gtest/gtest.h>

#include "UI/HoverAnimation.h"
#include "UI/SharedWidgets.h"
#include "UI/ValueBubble.h"
#include "UiTestSupport.h"
#include "TestHelpers.h"

namespace
{
// A parameter tree of its own: one knob parameter, one switch.
struct Tree
{
    // The state registers its parameters with this processor, so the processor is declared first
    // and destroyed last.
    testutil::BareProcessor processor;
    juce::AudioProcessorValueTreeState state {
        processor, nullptr, "T",
        { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                       juce::NormalisableRange<float> (0.0f, 10.0f, 0.1f), 5.0f),
          std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "power", 1 }, "Power", false) }
    };

    juce::RangedAudioParameter& gain() { return *state.getParameter ("gain"); }
};

// Counts the gestures a parameter sees: every write from an attachment is one.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { p.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // Only the start is counted, so a begin and end pair makes one gesture.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

    juce::AudioProcessorParameter& parameter;
    int gestures = 0;
};

struct BoundKnob : ::testing::Test
{
    Tree tree;
    InteractiveSlider knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    int resets = 0;

    BoundKnob()
    {
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setSize (88, 88);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree.state, "gain", knob);
        knob.onReset = [this] { ++resets; };
        // Parameter and knob both start at 8, away from the default of 5, so that a reset shows on
        // either side.
        tree.gain().setValueNotifyingHost (tree.gain().convertTo0to1 (8.0f));
        knob.setValue (8.0, juce::dontSendNotification);
    }

    // The attachment listens to both the knob and the parameter, so it has to go before them. The
    // explicit reset keeps that true even if the members are reordered.
    ~BoundKnob() override { attachment.reset(); }

    void click (juce::ModifierKeys mods, int clicks = 1)
    {
        const juce::Point<float> at { 44, 44 };
        knob.mouseDown (uitest::mouseEvent (knob, at, mods, clicks));
        knob.mouseUp (uitest::mouseEvent (knob, at, mods, clicks));
        // JUCE delivers the double click after the second release. The first click of the pair is
        // not sent here.
        if (clicks == 2)
            knob.mouseDoubleClick (uitest::mouseEvent (knob, at, mods, 2));
    }

    // A drag straight up by dy pixels, with the modifiers given for each drag event.
    void dragUp (float dy, juce::ModifierKeys downMods, juce::ModifierKeys dragMods)
    {
        const juce::Point<float> start { 44, 44 };
        knob.mouseDown (uitest::mouseEvent (knob, start, downMods));
        // y grows downwards, so up is -dy. No release is sent: the caller may go on dragging and
        // ends the drag with release().
        knob.mouseDrag (uitest::mouseEvent (knob, start.translated (0, -dy), dragMods, 1, true, start));
    }

    void release (juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> from)
    {
        knob.mouseUp (uitest::mouseEvent (knob, at, mods, 1, at != from, from));
    }

    float gainValue() { return tree.gain().convertFrom0to1 (tree.gain().getValue()); }
};

const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
} // namespace

TEST_F (BoundKnob, AltClickReturnsToTheDefaultAndResetsOnce)
{
    click (altLeft);
    EXPECT_FLOAT_EQ (gainValue(), 5.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 5.0);
    EXPECT_EQ (resets, 1);
}

TEST_F (BoundKnob, AnAltClickAtTheDefaultStillReachesTheParameter)
{
    click (altLeft);
    // Listens only from here, so the first click's move from 8 to 5 is not counted. In the second
    // click the value is already 5 and cannot change.
    GestureCounter counter (tree.gain());
    click (altLeft);
    EXPECT_EQ (counter.gestures, 1) << "the re-send writes the value in one gesture";
    EXPECT_FLOAT_EQ (gainValue(), 5.0f);
    EXPECT_EQ (resets, 2);
}

// The press alone takes the knob from 8 to 5, in one gesture. At the normal speed the 100 pixel
// drag would add 100 / 500 * 10 = 2.0, so a value still at 5.0 shows that the drag was ignored.
TEST_F (BoundKnob, AnAltPressThatMovesResetsAtThePressOnly)
{
    GestureCounter counter (tree.gain());
    const juce::Point<float> start { 44, 44 };
    knob.mouseDown (uitest::mouseEvent (knob, start, altLeft));
    knob.mouseDrag (uitest::mouseEvent (knob, start.translated (0, -100), altLeft, 1, true, start));
    release (start.translated (0, -100), altLeft, start);
    EXPECT_DOUBLE_EQ (knob.getValue(), 5.0) << "the press returned to the default; the drag did not move it";
    EXPECT_EQ (resets, 0);
    EXPECT_EQ (counter.gestures, 1) << "no re-send";
}

TEST_F (BoundKnob, DoubleClickReturnsToTheDefault)
{
    click (left, 2);
    EXPECT_FLOAT_EQ (gainValue(), 5.0f);
    EXPECT_EQ (resets, 1);
}

TEST_F (BoundKnob, ADisabledKnobIgnoresDoubleClickAndAltClick)
{
    // The value on screen need not be the parameter's (a disabled cab blend bar shows 0, 0.5
    // or 1): a re-send would overwrite the parameter with it.
    knob.setValue (2.0, juce::dontSendNotification);
    knob.setEnabled (false);
    GestureCounter counter (tree.gain());

    click (left, 2);
    click (altLeft);
    EXPECT_EQ (resets, 0);
    EXPECT_EQ (counter.gestures, 0);
    // The parameter keeps its 8: a reset would have left 5 here, and a re-send the knob's 2.
    EXPECT_FLOAT_EQ (gainValue(), 8.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 2.0);
}

// The range is 10 wide, so 250 pixels are worth 250 / 500 * 10 = 5.0, and with shift 250 / 4000 *
// 10 = 0.625.
TEST_F (BoundKnob, DragSpeedIsFiveHundredPixelsOrFourThousandWithShift)
{
    tree.gain().setValueNotifyingHost (0.0f);
    knob.setValue (0.0, juce::dontSendNotification);
    dragUp (250, left, left);
    EXPECT_NEAR (knob.getValue(), 5.0, 0.05);
    release ({ 44, -206 }, left, { 44, 44 });

    // Sent this time, so that the attachment takes the parameter back to 0 along with the knob.
    knob.setValue (0.0, juce::sendNotificationSync);
    dragUp (250, shiftLeft, shiftLeft);
    EXPECT_NEAR (knob.getValue(), 0.625, 0.05);

    // Shift released mid-drag: the next drag event is at the normal speed.
    knob.mouseDrag (uitest::mouseEvent (knob, { 44, -56 }, left, 1, true, { 44, 44 }));
    // y = -56 is 100 pixels above the press at 44, and 100 / 500 * 10 = 2.0. The whole distance
    // from the press is measured at the new speed: counting only the step from the last event, 150
    // pixels downwards, would have ended at 0.
    EXPECT_NEAR (knob.getValue(), 2.0, 0.05);
    release ({ 44, -56 }, left, { 44, 44 });
    EXPECT_EQ (resets, 0);
}

// A slider says nothing when it is set to the value it already has, so a re-send needs a real
// change in between. Listeners must hear only the original value, not the nudged one.
TEST (InteractiveSlider, ResendAnnouncesTheSameValueOnceEvenAtTheTop)
{
    InteractiveSlider s;
    s.setRange (0.0, 10.0, 0.1);
    s.setValue (10.0, juce::dontSendNotification);
    std::vector<double> heard;
    s.onValueChange = [&] { heard.push_back (s.getValue()); };

    s.resendCurrentValue();
    ASSERT_EQ (heard.size(), 1u) << "nudged down first, or nothing would change";
    EXPECT_DOUBLE_EQ (heard[0], 10.0);

    s.setValue (3.0, juce::dontSendNotification);
    heard.clear();
    s.resendCurrentValue();
    EXPECT_EQ (heard, std::vector<double> { 3.0 });

    InteractiveSlider fixed;
    fixed.setRange (4.0, 4.0, 0.0);
    int calls = 0;
    fixed.onValueChange = [&] { ++calls; };
    fixed.resendCurrentValue();
    EXPECT_EQ (calls, 0) << "nothing to nudge: nobody is told";
}

// A quarter of the travel is halfway from 20 to 500: 20 + 0.5 * 480 = 260. The skewed range alone
// also has 500 in the middle, but would give about 31.5 at 0.25.
TEST (ReverbHpfSlider, HalfTheTravelIsTwentyToFiveHundredHertz)
{
    ReverbHpfSlider s;
    juce::NormalisableRange<double> range (20.0, 20000.0, 1.0);
    range.setSkewForCentre (500.0);
    s.setNormalisableRange (range);

    EXPECT_DOUBLE_EQ (s.valueToProportionOfLength (20.0), 0.0);
    EXPECT_DOUBLE_EQ (s.valueToProportionOfLength (500.0), 0.5);
    EXPECT_NEAR (s.valueToProportionOfLength (20000.0), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ (s.proportionOfLengthToValue (0.25), 260.0);
    EXPECT_DOUBLE_EQ (s.proportionOfLengthToValue (-1.0), 20.0);
    EXPECT_NEAR (s.proportionOfLengthToValue (2.0), 20000.0, 1e-6);
    EXPECT_DOUBLE_EQ (s.valueToProportionOfLength (5.0), 0.0) << "clamped to the range";

    // Starts below 0 so that 20, at proportion 0, passes the strict comparison. 499 and 501 lie on
    // either side of the middle, where a jump between the two halves would show.
    double last = -1.0;
    for (double v : { 20.0, 100.0, 499.0, 501.0, 2000.0, 8000.0, 19999.0 })
    {
        const double p = s.valueToProportionOfLength (v);
        EXPECT_GT (p, last);
        EXPECT_NEAR (s.proportionOfLengthToValue (p), v, 1e-6 * v);
        last = p;
    }
}

TEST (OnOffButton, ShowsTheParameterNotItsToggle)
{
    Tree tree;
    OnOffButton button (tree.state, "power");
    button.setSize (60, 32);
    // The parameter starts off, so toggle and parameter now disagree and the paint shows which one
    // is followed.
    button.setToggleState (true, juce::dontSendNotification);

    auto strongest = [&]
    {
        const auto image = uitest::paintToImage (button);
        juce::Colour best = juce::Colours::black;
        float bestScore = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Saturation is added so that the red text beats the grey around it: 0xD90429
                // scores about 1.03 + 0.98 = 2.01, the grey 0x383838 only 0.66. White scores 3.
                const float score = c.getFloatRed() + c.getFloatGreen() + c.getFloatBlue() + c.getSaturation();
                if (score > bestScore)
                {
                    bestScore = score;
                    best = c;
                }
            }
        return best;
    };

    EXPECT_EQ (strongest().getARGB(), 0xFFD90429u) << "OFF in red while the parameter is off";
    tree.state.getParameter ("power")->setValueNotifyingHost (1.0f);
    EXPECT_EQ (strongest().getARGB(), 0xFFFFFFFFu);

    OnOffButton missing (tree.state, "noSuchParameter");
    missing.setSize (60, 32);
    EXPECT_EQ (uitest::paintToImage (missing).getPixelAt (4, 16).getARGB(), 0xFF383838u);
    unregisterAnimationsUnder (button);
    unregisterAnimationsUnder (missing);
}

//==============================================================================
namespace
{
// The clock comes first, so the bubble is built, ticked and destroyed while the override is in
// place. The bubble comes last, so it goes before the knob and the counters that its callbacks
// use.
struct Bubble : ::testing::Test
{
    uitest::ManualClock clock;
    juce::Slider knob;
    int previousCalls = 0, textCalls = 0;
    std::unique_ptr<rackKnobValueOverlay> bubble;

    Bubble()
    {
        knob.setRange (0.0, 100.0, 1.0);
        knob.setSize (60, 60);
        // Set before the bubble exists, because the bubble hooks onValueChange and has to pass the
        // calls on to this function.
        knob.onValueChange = [this] { ++previousCalls; };
        make (2500, 50, 250);
    }

    void make (int hold, int fadeIn, int fadeOut,
               std::function<juce::String()> text = {})
    {
        // The old bubble must hand the knob's callback back before a new one hooks it. Left to the
        // assignment below, the old one would be destroyed last and undo the new one's hook.
        bubble.reset();
        if (! text)
            text = [this] { ++textCalls; return juce::String (knob.getValue(), 0) + " ms"; };
        bubble = std::make_unique<rackKnobValueOverlay> (knob, std::move (text), hold, fadeIn, fadeOut);
        bubble->setSize (60, 60);
    }

    void press() { bubble->knobPressed (uitest::mouseEvent (knob, { 30, 30 }, left)); }
    void releaseKnob() { bubble->knobReleased (uitest::mouseEvent (knob, { 30, 30 }, left)); }
    void tickAfter (int ms)
    {
        clock.advance (ms);
        bubble->tick (clock.ms);
    }
};

// JUCE keeps a component's alpha in 8 bits, so the value read back may differ by up to one step.
constexpr float alphaStep = 1.0f / 255.0f;
} // namespace

TEST_F (Bubble, AQuickPressHoldsItsAlphaThenFadesFromFull)
{
    press();
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_EQ (bubble->getText(), "0 ms");
    tickAfter (16);
    EXPECT_NEAR (bubble->getAlpha(), 16.0f / 50.0f, alphaStep);
    clock.advance (14);
    // No tick runs at 30 ms, so the alpha stays at 16 / 50 = 0.32 and does not reach 30 / 50 =
    // 0.6.
    releaseKnob(); // 30 ms after the press
    EXPECT_EQ (bubble->getState(), rackKnobValueOverlay::holding);

    tickAfter (2499);
    EXPECT_NEAR (bubble->getAlpha(), 16.0f / 50.0f, alphaStep) << "held at the alpha it reached";
    tickAfter (1);
    EXPECT_EQ (bubble->getState(), rackKnobValueOverlay::fadingOut);
    tickAfter (125);
    // Half of the 250 ms fade, counted down from 1.0. A fade that began at the held 0.32 would be
    // at 0.16.
    EXPECT_NEAR (bubble->getAlpha(), 0.5f, alphaStep);
    tickAfter (125);
    EXPECT_FALSE (bubble->isVisible());
    EXPECT_EQ (bubble->getState(), rackKnobValueOverlay::hidden);
}

TEST_F (Bubble, APressDuringTheFadeOutIsAtFullAlphaAtOnce)
{
    press();
    tickAfter (60);
    releaseKnob();
    tickAfter (2500);
    // 200 of the 250 ms have passed, which leaves an alpha of about 0.2. The next line makes sure
    // the press really lands in mid-fade.
    tickAfter (200);
    ASSERT_LT (bubble->getAlpha(), 0.5f);
    press();
    EXPECT_FLOAT_EQ (bubble->getAlpha(), 1.0f);
    EXPECT_EQ (bubble->getState(), rackKnobValueOverlay::shown);
}

TEST_F (Bubble, TheTextFollowsOnlyWhileShown)
{
    knob.setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (textCalls, 0) << "a hidden bubble computes nothing";
    EXPECT_EQ (previousCalls, 1);

    press();
    knob.setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (bubble->getText(), "70 ms");
    EXPECT_EQ (previousCalls, 2);

    // Presses on other components do nothing.
    juce::Component other;
    bubble->knobReleased (uitest::mouseEvent (other, { 1, 1 }, left));
    // The knob is still pressed, so a release accepted from the other component would show here as
    // holding.
    EXPECT_NE (bubble->getState(), rackKnobValueOverlay::holding);
}

TEST_F (Bubble, ZeroFadesAndAnEmptyText)
{
    // With fades of 0 ms there is no duration to divide by: the next tick must give full alpha,
    // and the bubble must be gone once the 100 ms hold is over.
    make (100, 0, 0, [] { return juce::String(); });
    press();
    tickAfter (1);
    EXPECT_FLOAT_EQ (bubble->getAlpha(), 1.0f);
    releaseKnob();
    tickAfter (100);
    tickAfter (1);
    EXPECT_FALSE (bubble->isVisible());

    press();
    bool drewNothing = true;
    const auto image = uitest::paintToImage (*bubble);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            drewNothing = drewNothing && image.getPixelAt (x, y).getAlpha() == 0;
    EXPECT_TRUE (drewNothing);
}

TEST_F (Bubble, DestroyingTheBubbleGivesTheKnobItsCallbackBack)
{
    // One call afterwards shows that the earlier callback is neither lost nor run twice.
    bubble.reset();
    knob.setValue (12.0, juce::sendNotificationSync);
    EXPECT_EQ (previousCalls, 1);
}

TEST (BubbleLifetime, TheKnobMayGoFirst)
{
    auto knob = std::make_unique<juce::Slider>();
    rackKnobValueOverlay bubble (*knob, [] { return juce::String ("x"); }, 2500, 50, 250);
    // The tick, and the bubble's destructor at the end of the test, both run with the knob gone,
    // so neither may use the reference the bubble was given.
    knob.reset();
    bubble.tick (12345);
}
