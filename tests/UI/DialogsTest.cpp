/*
 * Tests the message dialogs from the inside out: the scrolling label, the OK card with its button
 * and look, and the stack that hosts cards over a window. Clicks and keys do not run a callback at
 * once but post it to the message loop, and fades follow a manual clock that timers read. A test
 * therefore acts, advances the clock if a fade is involved, and pumps messages until the effect
 * shows. Many cases then pump a little longer, to catch a callback that runs twice or after its
 * owner has gone.
 */
#include <gtest/gtest.h>

#include "UI/DialogCard.h"
#include "UI/Fonts.h"
#include "UI/ModalDialogs.h"
#include "UiTestSupport.h"

#include <stdexcept>

using namespace orvLAB::ui;

namespace
{
juce::String lines (int count)
{
    juce::StringArray a;
    for (int i = 0; i < count; ++i)
        a.add ("Line " + juce::String (i + 1) + " of a message that keeps going");
    return a.joinIntoString ("\n");
}

struct MessageLabel : ModalMessageLabel
{
    MessageLabel (const juce::String& text, int w, int h)
    {
        setFont (getMontserratMediumFont (16.0f));
        setColour (juce::Label::textColourId, juce::Colours::white);
        setText (text, juce::dontSendNotification);
        setBounds (0, 0, w, h);
    }
};

// Rows of the label's own paint (no children) that hold any ink.
juce::Range<int> inkRows (ModalMessageLabel& label, int* rightmostInk = nullptr)
{
    juce::Image image (juce::Image::ARGB, label.getWidth(), label.getHeight(), true);
    {
        // The scope ends the drawing before the pixels are read. Calling paint() directly leaves
        // out child components, so the scroll bar does not count as ink.
        juce::Graphics g (image);
        label.paint (g);
    }
    int top = -1, bottom = -1, right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                if (top < 0)
                    top = y;
                bottom = y;
                right = std::max (right, x);
            }
    if (rightmostInk != nullptr)
        *rightmostInk = right;
    return { top, bottom + 1 };
}

// A wheel step as a notched mouse sends it. The braces zero the other fields, so there is no
// horizontal movement.
juce::MouseWheelDetails notchedWheel (float deltaY)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    w.isSmooth = false;
    return w;
}
} // namespace

TEST (ModalMessageLabel, EmptyTextNeedsFourPixels)
{
    MessageLabel label ("", 300, 100);
    // The height is the text height rounded up plus 4, so an empty text leaves just the 4.
    EXPECT_EQ (label.getHeightForWidth (300), 4);
}

TEST (ModalMessageLabel, AShortTextIsCentredWithoutAScrollBar)
{
    MessageLabel label ("Just one line.", 400, 120);
    EXPECT_FALSE (label.getScrollBar().isVisible());
    const auto rows = inkRows (label);
    const int above = rows.getStart(), below = label.getHeight() - rows.getEnd();
    // Ink is measured, not the line box, and ascenders and descenders fill that box unevenly;
    // hence the tolerance of 6 px.
    EXPECT_NEAR (above, below, 6);
    EXPECT_LT (label.getHeightForWidth (400), 30);
}

TEST (ModalMessageLabel, ALongTextScrollsWithTheWheel)
{
    MessageLabel label (lines (40), 300, 200);
    const float textHeight = label.getTextHeight();
    // A precondition for the rest: if the text fitted into 200 px, there would be nothing to
    // scroll.
    ASSERT_GT (textHeight + 4.0f, 200.0f);

    const auto& bar = label.getScrollBar();
    EXPECT_TRUE (bar.isVisible());
    // The bar takes the rightmost 10 px over the full height. Its range is the text plus the same
    // 4 px that getHeightForWidth() adds, and its visible part is the label's height.
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (290, 0, 10, 200));
    EXPECT_DOUBLE_EQ (bar.getRangeLimit().getStart(), 0.0);
    EXPECT_DOUBLE_EQ (bar.getRangeLimit().getEnd(), textHeight + 4.0);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeSize(), 200.0);
    EXPECT_EQ (label.getHeightForWidth (300), (int) std::ceil (textHeight) + 4);

    const auto e = uitest::mouseEvent (label, { 100, 100 }, {});
    // A negative delta moves down the text. The same -0.25 counts as 35 px from a notched wheel
    // and 128 px from a smooth one, so the two steps end at 163.
    label.mouseWheelMove (e, notchedWheel (-0.25f));
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 35.0);

    auto smooth = notchedWheel (-0.25f);
    smooth.isSmooth = true;
    label.mouseWheelMove (e, smooth);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 35.0 + 128.0);

    // Thirty lines of about 16 px are still some 480 px tall, so 163 would remain a valid
    // position. Reaching 0 therefore shows a real reset and not just clamping to a shorter range.
    label.setText (lines (30), juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (bar.getCurrentRangeStart(), 0.0) << "a new text starts at its top";
}

TEST (ModalMessageLabel, WheelEventsNeverReachTheParent)
{
    // A plain JUCE component hands wheel events to its parent. The label has to swallow them even
    // when its text fits and there is nothing to scroll.
    struct Parent : juce::Component
    {
        int wheels = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    } parent;
    MessageLabel label ("short", 300, 100);
    parent.addAndMakeVisible (label);
    label.mouseWheelMove (uitest::mouseEvent (label, { 10, 10 }, {}), notchedWheel (1.0f));
    EXPECT_EQ (parent.wheels, 0);
    EXPECT_DOUBLE_EQ (label.getScrollBar().getCurrentRangeStart(), 0.0);
}

TEST (ModalMessageLabel, TextStaysClearOfTheScrollBar)
{
    MessageLabel label (lines (40), 300, 200);
    int right = -1;
    inkRows (label, &right);
    // Without this check, a label that painted nothing would leave right at -1 and pass the limit
    // below.
    EXPECT_GE (right, 0);
    EXPECT_LT (right, 300 - ModalMessageLabel::textInsetRight);
}

TEST (ModalMessageLabel, AWordLongerThanTheLineWrapsAtCharacters)
{
    const auto font = getMontserratMediumFont (16.0f);
    const juce::String word = juce::String::repeatedString ("W", 120);
    const auto split = splitOverlongWords ("see " + word + " end", font, 200.0f);
    // Line breaks may be added but no character may be dropped, so removing them must give back
    // the input.
    EXPECT_EQ (split.removeCharacters ("\n"), "see " + word + " end") << "nothing is lost";
    juce::StringArray pieces;
    // Breaking at spaces too measures "see" and "end" apart from the pieces of the long word. More
    // than four pieces means that the word itself was cut at least twice.
    pieces.addTokens (split, "\n ", "");
    pieces.removeEmptyStrings();
    EXPECT_GT (pieces.size(), 4);
    for (const auto& p : pieces)
        EXPECT_LE (font.getStringWidthFloat (p), 200.0f) << p;

    // The label wraps by itself here, without a call to splitOverlongWords(). Ink has to end
    // before x = 200, which leaves at least 14 of the 214 px free on the right.
    MessageLabel label (word, 214, 300);
    int right = -1;
    const auto rows = inkRows (label, &right);
    EXPECT_LT (right, 200);
    EXPECT_GT (rows.getLength(), 3 * 16) << "several lines";
}

TEST (ModalMessageLabel, InvokeStringCallback)
{
    juce::String got;
    invokeStringCallback ([&got] (const juce::String& s) { got = s; }, "My Preset");
    EXPECT_EQ (got, "My Preset");
    // An empty callback is not skipped: calling it throws, so a caller must pass a real one.
    EXPECT_THROW (invokeStringCallback ({}, "x"), std::bad_function_call);
}

//==============================================================================
TEST (OkDialogCard, SizeFollowsTheMessage)
{
    OrvQenOkDialogContent one ("User IRs", "Nothing was loaded.", {}, {}, {});
    EXPECT_EQ (one.getWidth(), 480);
    // 180 is the height for a short message. A long one grows the card up to 360, and from there
    // the label scrolls; the width stays 480.
    EXPECT_EQ (one.getHeight(), 180);
    EXPECT_FALSE (one.getMessageLabel().getScrollBar().isVisible());

    OrvQenOkDialogContent longOne ("User IRs", lines (60), {}, {}, {});
    EXPECT_EQ (longOne.getWidth(), 480);
    EXPECT_EQ (longOne.getHeight(), 360);
    EXPECT_TRUE (longOne.getMessageLabel().getScrollBar().isVisible());
}

TEST (OkDialogCard, HeaderAndButton)
{
    OrvQenOkDialogContent card ("User IRs", "Nothing was loaded.", {}, {}, {});
    EXPECT_EQ (card.getPrefixLabel().getText(), "orvLAB  |");
    EXPECT_EQ (card.getTitleLabel().getText(), "User IRs");
    EXPECT_EQ (card.getPrefixLabel().getY(), 6);
    EXPECT_EQ (card.getPrefixLabel().getHeight(), 28);
    EXPECT_EQ (card.getTitleLabel().getX(), card.getPrefixLabel().getRight());
    EXPECT_EQ (card.getTitleLabel().getRight(), 480 - 12);
    EXPECT_EQ (card.getOkButton().getButtonText(), "OK");
    // The button is centred, (480 - 128) / 2 = 176, and its top is 54 px above the card's lower
    // edge.
    EXPECT_EQ (card.getOkButton().getBounds(), juce::Rectangle<int> (176, 180 - 54, 128, 32));
    EXPECT_FALSE (card.getOkButton().getWantsKeyboardFocus());

    // An empty button text, as above, falls back to "OK"; a given one is shown in capitals.
    OrvQenOkDialogContent retry ("t", "m", {}, {}, "retry");
    EXPECT_EQ (retry.getOkButton().getButtonText(), "RETRY");
}

TEST (OkDialogCard, ButtonHoverBlendsOverAQuarterSecond)
{
    uitest::ManualClock clock;
    OrvDialogButton button ("OK", getMontserratMediumFont (16.0f));
    button.setSize (128, 32);
    const auto e = uitest::mouseEvent (button, { 10, 10 }, {});
    button.mouseEnter (e);
    // Half of the 250 ms blend gives 0.5. The amount changes only once a timer has run, so the
    // message loop is pumped before it is read.
    clock.advance (125);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return button.getHoverAmount() > 0.0f; }));
    EXPECT_NEAR (button.getHoverAmount(), 0.5f, 1e-6f);

    button.mouseExit (e);
    clock.advance (125);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return button.getHoverAmount() < 0.5f; }));
    // Each blend takes its full 250 ms from wherever it starts: half of the way from 0.5 to 0 is
    // 0.25. A fixed speed would already have reached 0.
    EXPECT_NEAR (button.getHoverAmount(), 0.25f, 1e-6f) << "leaving blends back from where it stood";
    clock.advance (200);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return button.getHoverAmount() == 0.0f; }));

    // Row 4 lies above the centred caption, so this pixel shows the resting fill and not text.
    const auto rest = uitest::paintToImage (button).getPixelAt (64, 4);
    EXPECT_EQ (rest.getARGB(), 0xFF2D2D2Du);
}

TEST (OkDialogCard, AClickAndAKeyInOneTurnActOnce)
{
    int dismissed = 0, confirmed = 0;
    OrvQenOkDialogContent card ("t", "m", [&] { ++dismissed; }, [&] { ++confirmed; }, {});
    // The three calls happen before any message is delivered. The first one has to win, and it
    // runs both callbacks once.
    card.getOkButton().onClick();
    card.cancel();
    card.confirm();
    uitest::pumpUntil ([&] { return confirmed > 0; });
    // Pumping on after the first call gives a wrongly posted second one time to arrive.
    uitest::pumpMessages (50);
    EXPECT_EQ (dismissed, 1);
    EXPECT_EQ (confirmed, 1);
}

TEST (OkDialogCard, ADeletedCardNeverRunsItsCallbacks)
{
    int calls = 0;
    // make_unique cannot deduce a type for a bare {}, so the empty button text is spelled out.
    auto card = std::make_unique<OrvQenOkDialogContent> ("t", "m", [&] { ++calls; }, [&] { ++calls; }, juce::String());
    card->getOkButton().onClick();
    // The click has posted its call but nothing has delivered it yet. Deleting the card in this
    // gap must cancel the call, because the message would otherwise reach a dead object.
    card.reset();
    uitest::pumpMessages (50);
    EXPECT_EQ (calls, 0);
}

TEST (DialogLook, ScrollBarTextFieldAndFonts)
{
    auto& look = getOrvQenDialogLookAndFeel();
    EXPECT_EQ (look.accent.getARGB(), 0xFFD368ACu);
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 10);

    juce::Label label;
    // The label's own bold 30 px font is ignored: the look returns its medium typeface at 16 px.
    label.setFont (getMontserratBoldFont (30.0f));
    const auto f = look.getLabelFont (label);
    EXPECT_EQ (f.getTypefacePtr().get(), getMontserratMediumTypeface().get());
    EXPECT_FLOAT_EQ (f.getHeight(), 16.0f);

    int w = 0, h = 0;
    // The standard height of 20 passed in is not used: an item is 28 px high and a separator 10.
    look.getIdealPopupMenuItemSize ("Item", false, 20, w, h);
    EXPECT_EQ (h, 28);
    look.getIdealPopupMenuItemSize ({}, true, 20, w, h);
    EXPECT_EQ (h, 10);

    juce::ScrollBar bar (true);
    bar.setSize (10, 100);
    juce::Image image (juce::Image::ARGB, 10, 100, true);
    {
        juce::Graphics g (image);
        look.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 40, false, false);
    }
    // The thumb starts at 20 and is 40 long, so y = 40 is its middle, with an alpha of 0.8 * 255 =
    // 204. Nothing is drawn above it at y = 10, so there is no visible track, and x = 0 shows that
    // the thumb is inset.
    const auto thumb = image.getPixelAt (5, 40);
    EXPECT_EQ (thumb.getAlpha(), 204);
    EXPECT_NEAR (thumb.getRed(), look.accent.getRed(), 1) << "premultiplied storage rounds";
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 40).getAlpha(), 0);
}

//==============================================================================
namespace
{
struct Window : juce::Component
{
    Window() { setSize (992, 720); }
};

// Member order matters. The stack refers to the window and its callbacks read raised and closing,
// so it is declared last and destroyed first.
struct DialogFixture : ::testing::Test
{
    uitest::ManualClock clock;
    Window window;
    bool closing = false;
    int raised = 0;
    DialogStack stack { window, [this] { ++raised; stack.bringHostsToFront(); }, [this] { return closing; } };

    // Moves the clock and runs the message loop until the hosts' 16 ms timers have seen it.
    void after (int ms, const std::function<bool()>& seen)
    {
        clock.advance (ms);
        EXPECT_TRUE (uitest::pumpUntil (seen));
    }

    // Paints the host alone, without its card, and samples one pixel, so the result is the alpha
    // of the dim layer this host draws.
    static juce::uint8 backdropAlpha (DialogHost& host)
    {
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        host.paint (g);
        return image.getPixelAt (1, 1).getAlpha();
    }
};
} // namespace

using DialogStackTest = DialogFixture;

TEST_F (DialogStackTest, AnOkDialogCoversTheWindowAndCentresItsCard)
{
    auto* host = stack.showOkDialog ("User IRs", "Nothing was loaded.", {});
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getBounds(), window.getLocalBounds());
    EXPECT_EQ (host->getParentComponent(), &window);
    EXPECT_EQ (&host->getLookAndFeel(), &getOrvQenDialogLookAndFeel());
    ASSERT_NE (host->getContent(), nullptr);
    // The card is centred in the 992 x 720 window: (992 - 480) / 2 = 256 and (720 - 180) / 2 =
    // 270.
    EXPECT_EQ (host->getContent()->getBounds(), juce::Rectangle<int> (256, 270, 480, 180));
    EXPECT_EQ (raised, 1);
    EXPECT_EQ (stack.getHosts().size(), 1u);
}

TEST_F (DialogStackTest, TheBackdropDimsAlongASmoothstep)
{
    auto* host = stack.showOkDialog ("t", "m", {});
    EXPECT_EQ (backdropAlpha (*host), 0);
    after (125, [&] { return host->getDim() > 0.0f; });
    // Halfway through 250 ms a smoothstep is 3 * 0.25 - 2 * 0.125 = 0.5, and 0.5 * 0.55 = 0.275.
    // The card's alpha gets a tolerance of 1/255 because a component stores it in 8 bits.
    EXPECT_NEAR (host->getDim() * ModalTransitionHost::dimOpacity, 0.275f, 1e-5f);
    EXPECT_EQ (backdropAlpha (*host), juce::roundToInt (0.275f * 255.0f));
    EXPECT_NEAR (host->getCard().getAlpha(), 0.5f, 1.0f / 255.0f);
    after (125, [&] { return host->getDim() == 1.0f; });
    EXPECT_EQ (backdropAlpha (*host), juce::roundToInt (0.55f * 255.0f));
}

TEST_F (DialogStackTest, ASecondDialogKeepsTheDimAndHandsItBack)
{
    auto* first = stack.showOkDialog ("one", "m", {});
    after (300, [&] { return first->getDim() == 1.0f; });
    auto* second = stack.showOkDialog ("two", "m", {});
    // One host draws the dim at a time. Were both to draw it, the window would go darker than
    // 0.55; were the second to fade in from 0, it would flash brighter.
    EXPECT_FALSE (first->isDimActive());
    EXPECT_TRUE (second->isDimActive());
    EXPECT_EQ (backdropAlpha (*second), juce::roundToInt (0.55f * 255.0f)) << "no dip when the second opens";
    EXPECT_EQ (backdropAlpha (*first), 0);
    after (125, [&] { return second->getCard().getAlpha() > 0.0f; });
    EXPECT_EQ (backdropAlpha (*second), juce::roundToInt (0.55f * 255.0f));

    stack.dismissDialog (second);
    // The dim goes back at the moment of dismissal, not when the second host is removed. The
    // closing host draws none of it while its card fades.
    EXPECT_TRUE (first->isDimActive());
    EXPECT_EQ (backdropAlpha (*first), juce::roundToInt (0.55f * 255.0f));
    EXPECT_EQ (backdropAlpha (*second), 0);
    after (300, [&] { return stack.getHosts().size() == 1; });
    EXPECT_EQ (backdropAlpha (*first), juce::roundToInt (0.55f * 255.0f)) << "the lower one keeps its level";
}

TEST_F (DialogStackTest, EscapeActsAsOkOnceAndKeysAreSwallowedWhileClosing)
{
    int calls = 0;
    auto* host = stack.showOkDialog ("t", "m", [&] { ++calls; });
    after (300, [&] { return host->getDim() == 1.0f; });

    EXPECT_TRUE (host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (host->keyPressed (juce::KeyPress (juce::KeyPress::returnKey))) << "the card accepts Return";
    EXPECT_TRUE (uitest::pumpUntil ([&] { return calls > 0; }));
    uitest::pumpMessages (30);
    EXPECT_EQ (calls, 1);
    ASSERT_TRUE (host->isClosing());

    // 'a' is no key of the card and an open one would pass it on. While the card fades it is
    // consumed, so it cannot trigger something behind it.
    EXPECT_TRUE (host->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    after (300, [&] { return stack.getHosts().empty(); });
    uitest::pumpMessages (30);
    EXPECT_EQ (calls, 1);
}

TEST_F (DialogStackTest, AClickAndEscapeInOneTurnRunTheCallbackOnce)
{
    int calls = 0;
    auto* host = stack.showOkDialog ("t", "m", [&] { ++calls; });
    auto* card = dynamic_cast<OrvQenOkDialogContent*> (host->getContent());
    ASSERT_NE (card, nullptr);
    // Both ways of accepting are used before the loop runs, through the host this time, and must
    // still lead to one call.
    card->getOkButton().onClick();
    host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return calls > 0; }));
    after (300, [&] { return stack.getHosts().empty(); });
    uitest::pumpMessages (30);
    EXPECT_EQ (calls, 1);
}

TEST_F (DialogStackTest, OtherKeysAndHostsWithoutModalContentPassKeysOn)
{
    auto* host = stack.showOkDialog ("t", "m", {});
    EXPECT_FALSE (host->keyPressed (juce::KeyPress ('t')));

    // Content that is a plain component has no cancel action, so even Escape is reported as
    // unhandled.
    DialogHost bare (std::make_unique<juce::Component>(), {});
    bare.setSize (300, 300);
    EXPECT_FALSE (bare.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Content without a size of its own gets 640 x 384 and is centred even if it sticks out: (300
    // - 640) / 2 = -170 and (300 - 384) / 2 = -42.
    EXPECT_EQ (bare.getContent()->getBounds(), juce::Rectangle<int> (-170, -42, 640, 384)) << "default content size";
}

TEST_F (DialogStackTest, ClosingAllBeforeTheCallFiresRunsNothing)
{
    int calls = 0;
    auto* host = stack.showOkDialog ("t", "m", [&] { ++calls; });
    host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    closing = true;
    // Escape has posted its call, and closing everything now must drop it. The hosts leave the
    // window at once, with no fade.
    stack.closeAllDialogs();
    EXPECT_EQ (window.getNumChildComponents(), 0);
    clock.advance (300);
    uitest::pumpMessages (60);
    EXPECT_EQ (calls, 0);
}

TEST_F (DialogStackTest, AnOwnerGoneDuringTheFadeLeavesNothingBehind)
{
    int calls = 0;
    auto owner = std::make_unique<Window>();
    // Both functions may be null. The stack holds a reference to its owner, so it is reset before
    // the owner below.
    auto dialogs = std::make_unique<DialogStack> (*owner, nullptr, nullptr);
    auto* host = dialogs->showOkDialog ("t", "m", [&] { ++calls; });
    after (300, [&] { return host->getDim() == 1.0f; });
    host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return calls > 0; }));
    dialogs.reset(); // mid fade-out
    owner.reset();
    clock.advance (300);
    uitest::pumpMessages (60);
    EXPECT_EQ (calls, 1);
}

TEST_F (DialogStackTest, HostsStayAboveLaterChildren)
{
    stack.showOkDialog ("t", "m", {});
    juce::Component overlay;
    window.addAndMakeVisible (overlay);
    stack.bringHostsToFront();
    // JUCE paints children in order, so the last one is on top. The overlay was added after the
    // host and would cover it without the call to bringHostsToFront().
    EXPECT_EQ (window.getChildComponent (window.getNumChildComponents() - 1), stack.getHosts().back().get());
}

TEST (ModalDialogs, ClearLookAndFeelRecursively)
{
    juce::LookAndFeel_V4 look;
    // The look is declared before the components and so outlives them. The middle child has no
    // look of its own, and the walk must still pass through it to reach the grandchild.
    juce::Component root, child, grandChild;
    root.addChildComponent (child);
    child.addChildComponent (grandChild);
    root.setLookAndFeel (&look);
    grandChild.setLookAndFeel (&look);
    clearLookAndFeelRecursively (root);
    // getLookAndFeel() asks the parents when a component has none set, so this holds only if both
    // the grandchild and the root were cleared.
    EXPECT_NE (&grandChild.getLookAndFeel(), &look);
    EXPECT_NE (&root.getLookAndFeel(), &look);
}

TEST (ModalDialogs, ClickCatcherMayDeleteItselfFromItsAction)
{
    juce::Component parent;
    auto catcher = std::make_unique<OverlayClickCatcher> (nullptr);
    int clicks = 0;
    // Resetting the catcher destroys the component whose mouseDown() is running, along with the
    // function being called. mouseDown() must therefore touch no member after the call.
    catcher->onClick = [&] { ++clicks; catcher.reset(); };
    parent.addAndMakeVisible (*catcher);
    auto* raw = catcher.get();
    // The event goes through a raw pointer because the unique_ptr is emptied during the call; raw
    // dangles afterwards.
    raw->mouseDown (uitest::mouseEvent (*raw, { 1, 1 }, {}));
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (catcher, nullptr);
}
