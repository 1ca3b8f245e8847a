/*
 * Draws the dialog cards, runs the button's hover fade, lays out the OK message card and supplies
 * the look for controls inside dialogs. The OK card measures its message to choose its height, and
 * setting that size triggers the layout. A click, confirm and cancel all lead through the button
 * to act, which posts one deferred call to the callbacks. The fade is separate: mouse events set a
 * start and a target, and a timer moves the blend between them by elapsed time until it arrives.
 */
#include "UI/DialogCard.h"

#include "Platform/Platform.h"
#include "UI/CardStyle.h"
#include "UI/Fonts.h"
#include "UI/Palette.h"

#include <cmath>

namespace orvLAB::ui
{
namespace
{
constexpr float dialogCorner = 12.0f;
constexpr int timerMs = 16;
constexpr float dialogFontHeight = 16.0f;
constexpr int messageMeasureWidth = 452; // the card's 480 less the label's margins
// Must agree with resized, which gives the message h - 100 - 12 on cards at least 100 high. A
// message measured at 100 makes a card of 212 and gets its 100 back.
constexpr int cardChromeHeight = 112;    // header, gaps and button around the message
constexpr int headerHeight = 40;
constexpr int buttonWidth = 128, buttonHeight = 32;
constexpr juce::uint8 pressOverlayAlpha = 128;
constexpr juce::uint8 scrollThumbAlpha = 204;
const juce::String headerPrefix { "orvLAB  |" };
} // namespace

//==============================================================================
OrvQenDialogCard::OrvQenDialogCard() { setOpaque (false); }

void OrvQenDialogCard::paint (juce::Graphics& g)
{
    auto style = makeCardStyle();
    style.cornerRadius = dialogCorner;
    paintCardWithShadow (g, getLocalBounds().toFloat(), style);
}

//==============================================================================
OrvDialogButton::OrvDialogButton (const juce::String& text, const juce::Font& f, int fade)
    : juce::TextButton (text), font (f), fadeMs (juce::jmax (1, fade))
{
    // The floor of 1 on fadeMs above keeps the division in timerCallback from dividing by zero.
    setWantsKeyboardFocus (false);
}

void OrvDialogButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    startHoverTransition (1.0f);
}

void OrvDialogButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    startHoverTransition (0.0f);
}

void OrvDialogButton::mouseDown (const juce::MouseEvent& e)
{
    juce::TextButton::mouseDown (e);
    // Covers a press that arrives while the fade is unfinished or was never started, so the button
    // is on its way to full accent when released.
    startHoverTransition (1.0f);
}

void OrvDialogButton::mouseUp (const juce::MouseEvent& e) { juce::TextButton::mouseUp (e); }

// Returning false lets the key travel on to the parent components instead of clicking the button
// here.
bool OrvDialogButton::keyPressed (const juce::KeyPress&) { return false; }

void OrvDialogButton::startHoverTransition (float target)
{
    // Starts from the current blend, not from an end point, so a change of direction midway does
    // not jump. A pointer leaving at 0.4 fades from 0.4 to 0 over the full fadeMs.
    hoverFrom = hover;
    hoverTo = juce::jlimit (0.0f, 1.0f, target);
    hoverStartMs = orv::platform::nowMs();
    startTimer (timerMs);
}

void OrvDialogButton::timerCallback()
{
    const auto elapsed = (int32_t) (orv::platform::nowMs() - hoverStartMs);
    // Progress follows the clock, so late timer ticks do not lengthen the fade. With fadeMs 250,
    // 100 ms gives p = 0.4; a negative elapsed time counts as 0.
    const float p = juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) fadeMs);
    hover = hoverFrom + (hoverTo - hoverFrom) * p;
    if (p >= 1.0f)
        stopTimer();
    repaint();
}

void OrvDialogButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    // A press shows the full accent at once, whatever the fade has reached. JUCE's highlighted
    // flag is ignored because hover already carries that state.
    const float t = down ? 1.0f : juce::jlimit (0.0f, 1.0f, hover);
    g.setColour (palette::fieldBackground.interpolatedWith (palette::accent, t));
    g.fillRoundedRectangle (bounds, dialogCorner);
    if (down)
    {
        // The half-opaque white goes on before the text, so the label keeps its full strength.
        g.setColour (juce::Colours::white.withAlpha (pressOverlayAlpha));
        g.fillRoundedRectangle (bounds, dialogCorner);
    }
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
OrvQenOkDialogContent::OrvQenOkDialogContent (juce::String titleText, juce::String messageText,
                                              std::function<void()> dismiss, std::function<void()> ok,
                                              const juce::String& buttonText)
    : title (std::move (titleText)),
      message (std::move (messageText)),
      onDismiss (std::move (dismiss)),
      onOk (std::move (ok)),
      okButton (buttonText.isEmpty() ? juce::String ("OK") : buttonText, getMontserratMediumFont (dialogFontHeight))
{
    const juce::Colour headerText = palette::lightText;

    addAndMakeVisible (prefixLabel);
    prefixLabel.setText (headerPrefix, juce::dontSendNotification);
    prefixLabel.setJustificationType (juce::Justification::centredLeft);
    prefixLabel.setColour (juce::Label::textColourId, headerText);
    prefixLabel.setFont (getMontserratBoldFont (dialogFontHeight));

    addAndMakeVisible (titleLabel);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, headerText);
    titleLabel.setFont (getMontserratMediumFont (dialogFontHeight));

    addAndMakeVisible (messageLabel);
    messageLabel.setText (message, juce::dontSendNotification);
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setFont (getMontserratMediumFont (dialogFontHeight));
    messageLabel.resized();
    messageLabel.repaint();

    addAndMakeVisible (okButton);
    okButton.setButtonText (okButton.getButtonText().toUpperCase());
    okButton.setWantsKeyboardFocus (false);
    okButton.onClick = [this] { act(); };

    // Comes last because setSize calls resized at once, which needs the labels' text and fonts. A
    // message 40 high would give 152 and is raised to 180; one 300 high would give 412 and is cut
    // to 360.
    const int height = messageLabel.getHeightForWidth (messageMeasureWidth) + cardChromeHeight;
    setSize (cardWidth, juce::jlimit (minHeight, maxHeight, height));
}

void OrvQenOkDialogContent::act()
{
    // A click and a key in one message-loop turn would otherwise post two calls.
    if (acted)
        return;
    // Nothing resets this, so a card answers once in its lifetime.
    acted = true;

    // Deferring the callbacks lets the button finish its own click handling before dismiss can
    // delete the card. Both are captured as copies, so ok still runs when dismiss has destroyed
    // the card; self is therefore tested only before the first call.
    juce::MessageManager::callAsync ([self = juce::Component::SafePointer<OrvQenOkDialogContent> (this),
                                      dismiss = onDismiss, ok = onOk]
                                     {
                                         if (self == nullptr)
                                             return; // the card went with its host: nobody is waiting
                                         if (dismiss)
                                             dismiss();
                                         if (ok)
                                             ok();
                                     });
}

// Return takes the same path as a mouse click: triggerClick posts the click, whose onClick calls
// act. With a single button, Escape below has the same outcome.
void OrvQenOkDialogContent::confirm() { okButton.triggerClick(); }
void OrvQenOkDialogContent::cancel() { okButton.triggerClick(); }

void OrvQenOkDialogContent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int headerH = std::min (h, headerHeight);
    const int rowH = std::max (0, headerH - 12);
    const int headerW = std::max (0, w - 24);

    const auto prefixText = (int) std::ceil (prefixLabel.getFont().getStringWidthFloat (prefixLabel.getText()));
    // Rounding the text width up and adding 10 keeps the prefix from being squeezed; the title
    // takes what remains of the header. On a 480 card both share 456.
    const int prefixW = std::min (headerW, prefixText + 10);
    prefixLabel.setBounds (12, 6, prefixW, rowH);
    titleLabel.setBounds (12 + prefixW, 6, headerW - prefixW, rowH);

    // On a card of 180 the message gets min(140, 80) - 12 = 68 and spans 46 to 114, while the
    // button spans 126 to 158. The clamps keep the heights from going negative on tiny sizes.
    const int messageH = std::max (0, std::min (h - headerH, std::max (0, h - 100)) - 12);
    messageLabel.setBounds (14, headerH + 6, std::max (0, w - 28), messageH);
    okButton.setBounds ((w - buttonWidth) / 2, h - 54, buttonWidth, buttonHeight);
}

//==============================================================================
OrvQenDialogLookAndFeel::OrvQenDialogLookAndFeel (juce::Colour accentColour) : accent (accentColour) {}

void OrvQenDialogLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                             bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    if (thumbSize < 1)
        return;
    g.setColour (accent.withAlpha (scrollThumbAlpha));
    // A 2-pixel inset leaves a thumb 6 wide on the default 10-pixel bar, so the radius of 3 makes
    // its ends fully round. The thumb is all that is drawn, with no track behind it.
    if (vertical)
        g.fillRoundedRectangle ((float) (x + 2), (float) (thumbStart + 2), (float) std::max (0, width - 4),
                                (float) std::max (0, thumbSize - 4), 3.0f);
    else
        g.fillRoundedRectangle ((float) (thumbStart + 2), (float) (y + 2), (float) std::max (0, thumbSize - 4),
                                (float) std::max (0, height - 4), 3.0f);
}

int OrvQenDialogLookAndFeel::getDefaultScrollbarWidth() { return 10; }

void OrvQenDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId, true));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, dialogCorner);
}

void OrvQenDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The outline marks focus alone; passing true also counts focus held by a child of the editor.
    if (! editor.hasKeyboardFocus (true))
        return;
    g.setColour (accent);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, dialogCorner, 2.0f);
}

void OrvQenDialogLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                         int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // The base call comes first because it sets both outputs: its width is kept and its height is
    // then replaced.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealHeight = isSeparator ? 10 : 28;
}

juce::Font OrvQenDialogLookAndFeel::getPopupMenuFont() { return getMontserratMediumFont (18.0f); }
juce::Font OrvQenDialogLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (dialogFontHeight); }
juce::Font OrvQenDialogLookAndFeel::getLabelFont (juce::Label&) { return getMontserratMediumFont (dialogFontHeight); }

OrvQenDialogLookAndFeel& getOrvQenDialogLookAndFeel()
{
    static OrvQenDialogLookAndFeel look (palette::accent);
    return look;
}
} // namespace orvLAB::ui
