/*
 * Draws a card centred over a dimmed layer and lets the user dismiss it. cardBounds is the one
 * source of geometry: paint and resized both ask it, so the drawn card and the child components
 * stay in step. The button and the two accepted keys end in onClose; the dialog does not remove
 * itself.
 */
#include "Standalone/StandaloneMessageDialog.h"

#include "UI/Fonts.h"

namespace orvStandaloneStartup
{
namespace
{
constexpr int cardMargin = 64, cardMinWidth = 260, cardMaxWidth = 480;
constexpr int textPadding = 134, cardMinHeight = 156, cardWantedMin = 190, cardMaxHeight = 360;
constexpr float cornerSize = 12.0f;
const juce::Colour cardTop (0xFF202020), cardBottom (0xFF050505);
} // namespace

BrandedOkDialog::BrandedOkDialog (juce::String t, juce::String m, std::function<void()> close)
    : title (std::move (t)), message (std::move (m)), onClose (std::move (close))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (messageLabel);
    messageLabel.setFont (getMontserratMediumFont (15.0f));
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 235));
    messageLabel.setText (message, juce::dontSendNotification);

    addAndMakeVisible (okButton);
    okButton.setLookAndFeel (&buttonLookAndFeel);
    installStartupHoverAnimator (okButton);
    okButton.onClick = [this] { if (onClose) onClose(); };
}

BrandedOkDialog::~BrandedOkDialog()
{
    // JUCE wants no component to refer to a LookAndFeel that is being destroyed, and this one is a
    // member.
    okButton.setLookAndFeel (nullptr);
}

// Width comes first because the wrapped text's height depends on it. With 800 x 600 and a message
// 20 high, the width is min (736, 480) = 480, the text wants 20 + 134 = 154, which is raised to
// 190, and the card lands at 160, 205. In a dialog narrower than 260 the card keeps its 260 and
// overhangs on both sides.
juce::Rectangle<int> BrandedOkDialog::cardBounds (int w, int h) const
{
    const int cw = juce::jmin (juce::jmax (w - cardMargin, cardMinWidth), cardMaxWidth);
    const int th = messageLabel.getHeightForWidth (cw - cardMargin) + textPadding;
    const int wanted = th < cardWantedMin ? cardWantedMin : juce::jmin (th, cardMaxHeight);
    const int ch = juce::jmin (juce::jmax (h - cardMargin, cardMinHeight), wanted);
    return { (w - cw) / 2, (h - ch) / 2, cw, ch };
}

void BrandedOkDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 148));
    const auto card = cardBounds (getWidth(), getHeight());
    const auto area = card.toFloat();
    g.setGradientFill (juce::ColourGradient (cardTop, 0.0f, area.getY(), cardBottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 33));
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                            juce::jmax (0.0f, area.getHeight() - 1.0f), cornerSize, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (getMontserratBoldFont (17.0f));
    g.drawFittedText (title,
                      { card.getX() + 32, card.getY() + 24, juce::jmax (0, card.getWidth() - 64),
                        juce::jmin (34, juce::jmax (0, card.getHeight() - 106)) },
                      juce::Justification::centred, 2);
}

bool BrandedOkDialog::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Return or Escape with Shift, Ctrl or Alt held is passed on unhandled.
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
    if (plain && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::escapeKey))
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void BrandedOkDialog::resized()
{
    const auto card = cardBounds (getWidth(), getHeight());
    // The 130 taken off here is 4 less than textPadding, so a card whose height is not capped has
    // 4 pixels to spare for the text.
    messageLabel.setBounds (card.getX() + 32, card.getY() + 58, card.getWidth() - 64,
                            juce::jmax (0, card.getHeight() - 130));
    okButton.setBounds (card.getX() + card.getWidth() / 2 - 64, card.getBottom() - 48, 128, 32);
}
} // namespace orvStandaloneStartup
