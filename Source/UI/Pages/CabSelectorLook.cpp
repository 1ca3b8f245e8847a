/*
 * Paints a cab slot's arrows, its box, on/off buttons and the scrollbar from one small set of
 * colours. The buttons and the box register for a hover fade on their first paint, and
 * background() then mixes their colour from that fade. The owning selector is asked only whether
 * its menu is open and whether a load is running, and the drawing works without one.
 */
#include "UI/Pages/CabSelector.h"

#include "UI/HoverAnimation.h"
#include "UI/Palette.h"

namespace
{
const juce::Identifier hoverFaderInstalled { "orvLAB_hoverFaderInstalled" };

// A component drawn with this look for the first time gets its hover fade.
void installHoverFade (juce::Component& c)
{
    // Painting repeats constantly, so the mark stored on the component itself keeps registration
    // to one time per component, whichever method draws it.
    if (c.getProperties().contains (hoverFaderInstalled))
        return;
    registerHoverFade (c, false);
    c.getProperties().set (hoverFaderInstalled, true);
}

juce::Font defaultFont (float height)
{
    return juce::Font (height);
}
} // namespace

const juce::Colour CabSelector::CabSelectorLookAndFeel::idle = orvLAB::ui::palette::keyBody;
const juce::Colour CabSelector::CabSelectorLookAndFeel::hover = orvLAB::ui::palette::keyBodyHover;
const juce::Colour CabSelector::CabSelectorLookAndFeel::pressed =
    orvLAB::ui::palette::keyBodyHover.brighter (orvLAB::ui::palette::pressedBrighten);
const juce::Colour CabSelector::CabSelectorLookAndFeel::offText { 0xFFD90429 };
// The cast picks the overload with an alpha from 0 to 255: 0x80 is 128 of 255, about half opaque.
const juce::Colour CabSelector::CabSelectorLookAndFeel::thumb = juce::Colours::white.withAlpha ((juce::uint8) 0x80);

CabSelector::CabSelectorLookAndFeel::CabSelectorLookAndFeel (const juce::String& t, CabSelector* o)
    : title (t), owner (o)
{
}

bool CabSelector::CabSelectorLookAndFeel::ownerMenuOpen() const
{
    // The safe pointer turns null when the selector is deleted, which then reads as a closed menu.
    return owner != nullptr && owner->isMenuOpen();
}

juce::Colour CabSelector::CabSelectorLookAndFeel::background (juce::Component& c, bool hovered) const
{
    // A fade alpha of 0 gives idle, 1 gives hover and 0.5 the colour halfway between.
    return idle.interpolatedWith (hover, getHoverFadeAlpha (c, hovered));
}

void CabSelector::CabSelectorLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y,
                                                          int width, int height, bool vertical, int thumbStart,
                                                          int thumbSize, bool, bool)
{
    constexpr float corner = 3.0f;
    g.setColour (idle);
    g.fillRoundedRectangle ((float) x, (float) y, (float) width, (float) height, corner);
    if (thumbSize < 1)
        return;
    // The thumb's start and size run along the scroll axis: y and height for a vertical bar, x and
    // width for a horizontal one. With the inset of 2 below, a vertical thumb 10 wide and 40 long
    // is painted 6 by 36.
    auto area = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                         : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    area = area.reduced (2);
    g.setColour (thumb);
    g.fillRoundedRectangle (area.toFloat(), corner);
}

void CabSelector::CabSelectorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                 const juce::Colour&, bool highlighted, bool down)
{
    installHoverFade (button);
    const auto text = button.getButtonText().trim();
    const bool left = text == "<", right = text == ">";
    juce::Path shape;
    // The four flags are top left, top right, bottom left and bottom right, so "<" rounds both
    // left corners and ">" both right ones. A button with any other text comes out square.
    shape.addRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), cornerSize,
                               cornerSize, left, right, left, right);
    // The pressed colour replaces the fade outright, so a press shows at once. An open menu counts
    // as hover.
    g.setColour (down ? pressed : background (button, highlighted || down || ownerMenuOpen()));
    g.fillPath (shape);
}

juce::Font CabSelector::CabSelectorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return defaultFont (buttonFontHeight);
}

void CabSelector::CabSelectorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void CabSelector::CabSelectorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                             bool highlighted, bool down)
{
    installHoverFade (button);
    g.setColour (down ? pressed : background (button, highlighted || down));
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), cornerSize);
    const bool on = button.getToggleState();
    g.setFont (defaultFont (buttonFontHeight));
    g.setColour (on ? juce::Colours::white : offText);
    g.drawText (on ? "ON" : "OFF", button.getLocalBounds(), juce::Justification::centred, true);
}

void CabSelector::CabSelectorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int,
                                                         int, int, juce::ComboBox& box)
{
    installHoverFade (box);
    // Passing true counts the box's children too; its text label would otherwise end the hover.
    const bool over = box.isMouseOver (true);
    const bool hovered = over || box.isPopupActive() || ownerMenuOpen();
    g.setColour (over && juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ? pressed
                                                                                     : background (box, hovered));
    g.fillRect (0, 0, width, height);

    juce::String text = box.getText();
    // With no text of its own the box falls back to the selected item's name, which is empty when
    // nothing is selected.
    if (text.isEmpty())
        text = box.getItemText (box.indexOfItemId (box.getSelectedId()));
    // A running load shows its progress in place of the choice.
    if (owner != nullptr && owner->isLoading())
        text = owner->loadingText();

    g.setColour (juce::Colours::white);
    g.setFont (defaultFont (comboFontHeight));
    g.drawText (text, juce::Rectangle<int> (10, 10, juce::jmax (width - 20, 0), juce::jmax (height - 20, 0)),
                juce::Justification::centredLeft, true);
}
