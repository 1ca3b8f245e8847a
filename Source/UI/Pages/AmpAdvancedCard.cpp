// The amp page's advanced card: HPF, TIGHT, BRIGHT, SAG, the valve ("EL84"/"6973") and
// SAFE on a floating card that "+" (or the key "I") opens and "-" closes.
#include "UI/Pages/AmpView.h"

#include "UI/ButtonLooks.h"
#include "UI/CardStyle.h"
#include "UI/FlashAnimation.h"
#include "UI/Fonts.h"
#include "UI/HoverAnimation.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"

namespace lay = orvLAB::ui::layout::amp;
namespace props = orvLAB::ui::lookProperties;

namespace
{
constexpr float toggleFontHeight = 18.0f;
// Shared by the toggles' colour fade and the crossfade between "+" and "-".
constexpr int textFadeMs = 250;
const juce::Colour toggleOffText { 0xFF6C6E6F };
const juce::Colour toggleOffHoverText { 0xFFB6B7B7 };
constexpr float advancedButtonTextAlpha = 0.9f;
// The card's width is measured on this label, whichever valve the toggle names.
const char* const powerAmpWidthLabel = "EL84";

juce::Font toggleFont()
{
    return getMontserratMediumFont (toggleFontHeight);
}
} // namespace

// The shared card style with its own shadow offsets and corner radius. The toggles are not painted
// here: they are siblings of this card and lie above it.
void AmpView::AdvancedAmpCard::paint (juce::Graphics& g)
{
    auto style = makeCardStyle();
    style.shadow1OffsetY = 14.0f;
    style.shadow2OffsetY = 4.0f;
    style.cornerRadius = 12.0f;
    paintCardWithShadow (g, getLocalBounds().toFloat(), style);
}

// Returns the width of the glyphs' bounding box, whitespace included, rounded up so that a
// fraction of a pixel is not lost.
int AmpView::measureTextWidth (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

// The order is the order on the card from left to right. layoutAdvancedCard() matches its widths
// to the toggles by index, so a further toggle means changing the array sizes and the number of
// gaps there as well.
std::array<juce::TextButton*, 6> AmpView::cardToggles() noexcept
{
    return { &hpfButton, &tightButton, &brightButton, &sagButton, &powerAmpButton, &safeButton };
}

bool AmpView::isAdvancedPanelOpen() const
{
    return advancedCard != nullptr && advancedCard->isVisible();
}

// Makes the toggle a child of the view and not of the card, which is why showing, hiding and
// stacking the toggles has to be done separately from the card.
void AmpView::setupToggle (juce::TextButton& toggle, const juce::String& text)
{
    toggle.setClickingTogglesState (true);
    toggle.setButtonText (text);
    toggle.setLookAndFeel (&orvLAB::ui::getAdvancedAmpToggleButtonLookAndFeel());
    toggle.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    toggle.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (toggle);
    registerHoverFade (toggle, false);
}

// The text eases from grey (lighter under the pointer) to white when the toggle turns on,
// and back when it turns off.
void AmpView::installToggleTextFade (juce::TextButton& toggle)
{
    // Wraps the handler that is set at this moment and calls it after starting the fade. A handler
    // assigned later would replace the wrapper and lose the fade, so it has to be set before this
    // call.
    toggle.onClick = [safe = juce::Component::SafePointer<juce::TextButton> (&toggle), previous = toggle.onClick]
    {
        auto* t = safe.getComponent();
        if (t == nullptr)
            return;
        const bool forceWhite = (bool) t->getProperties().getWithDefault (props::forceWhiteOffText, false);
        const auto offColour = forceWhite ? juce::Colours::white : toggleOffText;
        // The off colour follows the hover fade: at hover alpha 0 it is the plain off colour, at 1
        // the hover colour, so the transition begins or ends at the shade that belongs to the
        // pointer's position.
        const auto c = offColour.interpolatedWith (toggleOffHoverText, getHoverFadeAlpha (*t, t->isMouseOver (true)));
        // The button has already flipped its state when onClick runs, so this is the new state.
        if (t->getToggleState())
            startColourTransition (*t, c, juce::Colours::white, textFadeMs);
        else
            startColourTransition (*t, juce::Colours::white, c, textFadeMs);
        if (previous)
            previous();
    };
}

void AmpView::setupAdvancedCard()
{
    setupToggle (hpfButton, "HPF");
    setupToggle (tightButton, "TIGHT");
    setupToggle (brightButton, "BRIGHT");
    setupToggle (sagButton, "SAG");
    setupToggle (powerAmpButton, "EL84");
    // Both states of this toggle name a valve, so its off state is not greyed like that of the
    // others.
    powerAmpButton.getProperties().set (props::forceWhiteOffText, true);
    setupToggle (safeButton, "SAFE");
    for (auto* toggle : cardToggles())
    {
        installToggleTextFade (*toggle);
        toggle->setVisible (false); // shown with the card
    }
    for (auto* toggle : { &brightButton, &hpfButton, &tightButton, &sagButton, &powerAmpButton })
        toggle->addMouseListener (this, false); // a channel change waits for their release
    // SAFE is tied to one parameter here, whatever the channel.
    safeAttachment.reset (makeButtonAttachment (processor.getValueTreeState(), "safeMode", safeButton));

    advancedCard = std::make_unique<AdvancedAmpCard>();
    // The card is added after the toggles and so lies above them; layoutAdvancedCard() brings them
    // back to the front.
    addAndMakeVisible (*advancedCard);
    advancedCard->setVisible (false);

    addAndMakeVisible (advancedButton);
    advancedButton.setClickingTogglesState (true);
    advancedButton.setButtonText ("+");
    advancedButton.setLookAndFeel (&orvLAB::ui::getPresetSelectorButtonLookAndFeel());
    advancedButton.getProperties().set (props::suppressToggleOverlay, true);
    registerHoverFade (advancedButton, false);
    const auto text = juce::Colours::white.withAlpha (advancedButtonTextAlpha);
    advancedButton.setColour (juce::TextButton::textColourOffId, text);
    advancedButton.setColour (juce::TextButton::textColourOnId, text);
    advancedButton.onClick = [this] { toggleAdvancedPanel(); };
}

// Sets the label from the bound channel's own parameter: on shows "6973", off shows "EL84". It has
// to run again when that binding or the value changes, as the text does not follow by itself.
void AmpView::refreshPowerAmpButton()
{
    // The channel the toggle is bound to (a change may wait for a release).
    const bool crunch = boundChannel2;
    const bool on = orvLAB::ui::pages::isOn (processor.getValueTreeState(), crunch ? "ampCh2PowerAmp6L6" : "ampCh1PowerAmp6L6");
    powerAmpButton.setButtonText (on ? "6973" : "EL84");
    resized();
}

// Derives the new state from the card's visibility and not from the button, so it works the same
// from a click and from a direct call. Without a card it settles on "+" and hidden toggles.
void AmpView::toggleAdvancedPanel()
{
    const bool show = advancedCard != nullptr && ! advancedCard->isVisible();
    // Read before the text is replaced, since the crossfade needs both the old and the new one.
    const auto oldText = advancedButton.getButtonText();
    const juce::String newText = show ? "-" : "+";
    // A click has already flipped this state but a direct call has not, so it is set to match the
    // card. Without a notification, onClick is not triggered again.
    advancedButton.setToggleState (show, juce::dontSendNotification);
    advancedButton.setButtonText (newText);
    startTextCrossfade (advancedButton, oldText, newText, textFadeMs);
    if (advancedCard != nullptr)
        advancedCard->setVisible (show);
    for (auto* toggle : cardToggles())
        toggle->setVisible (show);
    resized();
    repaint();
}

// Sizes the card around its six toggles and places them in a row. It takes its top edge from the
// advanced button, so that button must have its bounds first.
void AmpView::layoutAdvancedCard()
{
    const auto font = toggleFont();
    std::array<int, 6> widths {};
    const auto toggles = cardToggles();
    int sum = 0;
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        // The valve toggle is measured on a fixed label, so switching between "EL84" and "6973"
        // does not move its neighbours or resize the card.
        const auto label = toggles[i] == &powerAmpButton ? juce::String (powerAmpWidthLabel) : toggles[i]->getButtonText();
        widths[i] = measureTextWidth (font, label) + 2 * lay::advancedTogglePad;
        sum += widths[i];
    }
    const int cardY = advancedButton.getY();
    // Six toggles in a row have five gaps between them, plus a margin at both ends.
    const int cardWidth = 2 * lay::advancedCardMargin + 5 * lay::advancedToggleGap + sum;
    if (advancedCard == nullptr)
        return;
    advancedCard->setBounds (lay::advancedCardX, cardY, cardWidth, lay::advancedCardHeight);

    if (! advancedCard->isVisible())
    {
        // Hides the toggles along with the card, in case something else made one visible; their
        // old bounds are left as they are.
        for (auto* toggle : toggles)
            toggle->setVisible (false);
        return;
    }
    // Half of the height left over goes above the toggles, which centres them vertically on the
    // card.
    const int ty = cardY + (lay::advancedCardHeight - lay::advancedToggleHeight) / 2;
    int x = lay::advancedCardX + lay::advancedCardMargin;
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        toggles[i]->setBounds (x, ty, widths[i], lay::advancedToggleHeight);
        x += widths[i] + lay::advancedToggleGap;
        toggles[i]->setVisible (true);
        // Raised without taking the focus; otherwise the card would cover the toggle and take its
        // clicks.
        toggles[i]->toFront (false);
    }
}
