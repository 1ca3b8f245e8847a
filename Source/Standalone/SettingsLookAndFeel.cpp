/*
 * Paints the settings panel from one small set of colours, corner sizes and a single font, and
 * shows a live input level. Small helpers fill rounded shapes and check boxes for the drawing
 * overrides, so toggles and tick boxes stay alike, and menus and combo boxes find their parent
 * component through one shared helper. The level travels in steps: a timer polls it and stores it
 * once it has moved enough, painting takes the cube root of the stored value, and the look rounds
 * that to a number of lit segments.
 */
#include "Standalone/SettingsLookAndFeel.h"

#include "UI/Palette.h"

#include <cmath>

namespace juce::orvvix_standalone
{
namespace
{
using orvLAB::ui::palette::accent;
const juce::Colour panelBackground (0xFF1A1A1A), controlBody (0xFF282828), controlHover (0xFF4C4C4C);
const juce::Colour captionText (0xFFE6E7E8), meterRed (0xFF952020), disabledTick (0xFF8A8A8A);
// Alphas are typed as uint8 on a 0 to 255 scale because Colour::withAlpha also has a float
// overload that expects 0 to 1. So 20 is a wash of about 8 % and 217 is about 85 %.
constexpr juce::uint8 disabledBodyAlpha = 115, disabledArrowAlpha = 89, arrowAlpha = 242;
constexpr juce::uint8 hoverWashAlpha = 20, inactiveTextAlpha = 102, thumbAlpha = 217;
constexpr float textHeight = 15.0f;
constexpr float comboCorner = 12.0f, boxCorner = 6.0f, markCorner = 4.0f, washCorner = 5.0f;
// Seven segments leave six gaps, 30 px in all; litSegments and drawLevelMeter must both work from
// this count.
constexpr int meterSegments = 7, meterGap = 5;

juce::Font settingsFont() { return getMontserratMediumFont (textHeight); }

// A component's own colour when it has one, else the look's.
juce::Colour ownOrLook (const juce::Component& c, int colourId, const juce::LookAndFeel& look)
{
    return c.isColourSpecified (colourId) ? c.findColour (colourId) : look.findColour (colourId);
}

void fill (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float corner)
{
    g.setColour (colour);
    g.fillRoundedRectangle (r, corner);
}

// r moved in by d on its top and left and 2d smaller, never below 0.
juce::Rectangle<float> inset (juce::Rectangle<float> r, float d)
{
    // A 20 by 20 box at (2, 2) moved in by 2 becomes 16 by 16 at (4, 4). A box 3 wide moved in by
    // 2 gets width 0 instead of -1.
    return { r.getX() + d, r.getY() + d, juce::jmax (r.getWidth() - 2.0f * d, 0.0f), juce::jmax (r.getHeight() - 2.0f * d, 0.0f) };
}

// The check box of a toggle or tick box: the body, then the accent mark when on or a faint
// wash under the mouse.
void drawCheckBox (juce::Graphics& g, juce::Rectangle<float> box, bool on, bool highlighted)
{
    // The body goes down first, so the smaller mark leaves a 2 px rim of it showing. A box that is
    // on gets no hover wash.
    fill (g, box, controlBody, boxCorner);
    if (on)
        fill (g, inset (box, 2.0f), accent, markCorner);
    else if (highlighted)
        fill (g, inset (box, 1.0f), juce::Colours::white.withAlpha (hoverWashAlpha), washCorner);
}

// Menus open inside the standalone window's content when there is one.
juce::Component* menuParentFor (juce::Component& target)
{
    // Tries the window's content, then the direct parent, then the target itself, so the result is
    // never null. A menu with a parent component is drawn inside that component and not in a
    // desktop window of its own.
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (target.getTopLevelComponent()))
        if (auto* content = window->getContentComponent())
            return content;
    auto* parent = target.getParentComponent();
    return parent != nullptr ? parent : &target;
}
} // namespace

// These defaults serve components that have no colour of their own. The combo box, menu rows and
// scroll thumb drawn below use the constants directly, so a new look for them needs a change there
// and not only in this table.
SettingsLookAndFeel::SettingsLookAndFeel()
{
    const juce::Colour white = juce::Colours::white, none = juce::Colours::transparentBlack;
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, panelBackground },
        { juce::Label::textColourId, captionText },
        { juce::Label::backgroundColourId, none },
        { juce::TextButton::textColourOffId, white },
        { juce::TextButton::textColourOnId, white },
        { juce::ComboBox::backgroundColourId, controlBody },
        { juce::ComboBox::textColourId, white },
        { juce::ComboBox::outlineColourId, none },
        { juce::ComboBox::focusedOutlineColourId, accent },
        { juce::ComboBox::arrowColourId, white },
        { juce::PopupMenu::backgroundColourId, controlBody },
        { juce::PopupMenu::textColourId, white },
        { juce::PopupMenu::highlightedTextColourId, white },
        { juce::PopupMenu::highlightedBackgroundColourId, controlHover },
        { juce::ListBox::backgroundColourId, panelBackground },
        { juce::ListBox::outlineColourId, none },
        { juce::ScrollBar::trackColourId, controlHover },
        { juce::ScrollBar::thumbColourId, accent.withAlpha (thumbAlpha) },
        { juce::ToggleButton::textColourId, captionText },
        { juce::ToggleButton::tickColourId, accent },
        { juce::ToggleButton::tickDisabledColourId, disabledTick },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

void SettingsLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                         bool vertical, int thumbStart, int thumbSize, bool, bool)
{
    if (thumbSize <= 0)
        return;
    // The thumb's start and size run along the bar's length, while x or y and the other dimension
    // give its thickness. A vertical bar 12 wide with a thumb at 40, 60 long, is painted 8 wide
    // from 42 to 98.
    const auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    fill (g, inset (thumb.toFloat(), 2.0f), accent.withAlpha (thumbAlpha), 3.0f);
}

// Text buttons are handed to the look held as a member, for both background and text, so their
// style is changed in that class and not here.
void SettingsLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                                bool highlighted, bool down)
{
    buttonLookAndFeel.drawButtonBackground (g, button, colour, highlighted, down);
}

void SettingsLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    buttonLookAndFeel.drawButtonText (g, button, highlighted, down);
}

void SettingsLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const int w = button.getWidth(), h = button.getHeight();
    // The box takes the first 24 px and the text the rest. A 200 by 24 button gets a 20 by 20 box
    // at (2, 2) and 176 px for its name; a button narrower than 24 px has no room left for text.
    const int s = juce::jmin (w, 24);
    drawCheckBox (g, juce::Rectangle<int> (2, 2, juce::jmax (s - 4, 0), juce::jmax (h - 4, 0)).toFloat(),
                  button.getToggleState(), highlighted);
    g.setColour (ownOrLook (button, juce::ToggleButton::textColourId, *this));
    g.setFont (settingsFont());
    // Long channel names end in an ellipsis rather than mid-letter.
    g.drawText (button.getButtonText(), juce::Rectangle<int> (s, 0, w - s, h), juce::Justification::centredLeft, true);
}

void SettingsLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                       bool ticked, bool, bool highlighted, bool)
{
    drawCheckBox (g, { x, y, w, h }, ticked, highlighted);
}

void SettingsLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colours::transparentBlack);
    fill (g, juce::Rectangle<int> (width, height).toFloat(), controlBody, comboCorner);
}

void SettingsLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool separator,
                                             bool active, bool highlighted, bool ticked, bool hasSubMenu,
                                             const juce::String& text, const juce::String&, const juce::Drawable*,
                                             const juce::Colour* textColour)
{
    // Separators return early because none of the text, tick or highlight steps apply to them.
    if (separator)
    {
        g.setColour (controlHover);
        g.fillRect (area.getX() + 10, area.getY() + area.getHeight() / 2, juce::jmax (area.getWidth() - 20, 0), 1);
        return;
    }
    // The highlight is smaller than the row, 6 px in at the sides and 2 px at top and bottom,
    // since the menu itself has no border. A 200 by 30 row gives 188 by 26.
    const juce::Rectangle<int> inner (area.getX() + 6, area.getY() + 2, juce::jmax (area.getWidth() - 12, 0),
                                      juce::jmax (area.getHeight() - 4, 0));
    if (highlighted && active)
        fill (g, inner.toFloat(), controlHover, 8.0f);

    // A colour given for the item replaces white, and an inactive item still fades whichever
    // colour was chosen.
    auto colour = textColour != nullptr ? *textColour : juce::Colours::white;
    if (! active)
        colour = colour.withAlpha (inactiveTextAlpha);

    // Text keeps 18 px clear on both sides of the row: with a 200 px row it runs from 18 to 182.
    juce::Rectangle<int> textArea (area.getX() + 18, inner.getY(), juce::jmax (inner.getWidth() - 24, 0), inner.getHeight());
    g.setColour (colour);
    if (ticked)
    {
        // The dot sits in the middle of an 18 px strip that is then cut from the text. In a 200 px
        // row at x 0 the dot is centred on 27 and the text runs from 36 to 164, so its centre
        // stays at 100. The jmin calls stop a very narrow row from giving up more than it has.
        const int t = juce::jmin (textArea.getWidth(), 18);
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ (float) textArea.getX() + (float) t / 2.0f,
                                                                          (float) inner.getY() + (float) inner.getHeight() / 2.0f }));
        textArea.removeFromLeft (t);
        textArea.removeFromRight (juce::jmin (textArea.getWidth(), 18)); // keeps the text centred
    }
    if (hasSubMenu)
        textArea.removeFromRight (juce::jmin (textArea.getWidth(), 16));

    g.setFont (settingsFont());
    g.drawText (text, textArea, juce::Justification::centred, true);
}

juce::Font SettingsLookAndFeel::getPopupMenuFont()
{
    return settingsFont();
}

void SettingsLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool separator, int standardHeight,
                                                     int& idealWidth, int& idealHeight)
{
    // The base class must run first: its width is the starting point for the addition below, while
    // its height is replaced.
    OrvGlobalLNF::getIdealPopupMenuItemSize (text, separator, standardHeight, idealWidth, idealHeight);
    idealHeight = separator ? 10 : 30;
    // The drawn text loses 36 px to the row's side margins, so 42 covers them with 6 px to spare.
    if (! separator)
        idealWidth += 42;
}

juce::Component* SettingsLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A target component decides the parent even when the options name another one; the options'
    // own parent, which may be null, counts only without a target.
    if (auto* target = options.getTargetComponent())
        return menuParentFor (*target);
    return options.getParentComponent();
}

void SettingsLookAndFeel::preparePopupMenuWindow (juce::Component& menuWindow)
{
    menuWindow.setOpaque (false); // the rounded corners show what lies behind
}

int SettingsLookAndFeel::getPopupMenuBorderSize()
{
    return 0;
}

void SettingsLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown, int, int, int, int,
                                        juce::ComboBox& box)
{
    // Passing true counts the child label as part of the box, so the hover does not drop out while
    // the mouse is over the text. The focus test below does the same.
    const bool highlighted = buttonDown || box.isMouseOver (true);
    const bool enabled = box.isEnabled();
    const auto body = controlBody.interpolatedWith (controlHover, getStandaloneHoverAlpha (box, highlighted));
    // The cast keeps both choices uint8, so the 0 to 255 overload of withAlpha is picked.
    fill (g, juce::Rectangle<int> (width, height).toFloat(), body.withAlpha (enabled ? (juce::uint8) 255 : disabledBodyAlpha),
          comboCorner);

    if (box.hasKeyboardFocus (true))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0),
                                comboCorner, 1.4f);
    }

    // The chevron is placed from the right edge: in a 120 by 28 box it runs from (97, 11.5) down
    // to (102, 17) and up to (107, 11.5).
    const float w = (float) width, midY = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 23.0f, midY - 2.5f);
    chevron.lineTo (w - 18.0f, midY + 3.0f);
    chevron.lineTo (w - 13.0f, midY - 2.5f);
    g.setColour (juce::Colours::white.withAlpha (enabled ? arrowAlpha : disabledArrowAlpha));
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SettingsLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves 28 px on the right for the chevron. In a box 120 wide the label ends at 92, 5 px
    // before the arrow starts.
    label.setBounds (8, 1, box.getWidth() - 36, box.getHeight() - 2);
    label.setFont (settingsFont());
    // The colour is set on the label itself, so drawLabel picks white there and not the caption
    // colour other labels get.
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centred);
}

juce::PopupMenu::Options SettingsLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // Replaces the parent after the base has built its options, so combo box lists open in the
    // same place as other menus.
    return OrvGlobalLNF::getOptionsForComboBoxPopupMenu (box, label).withParentComponent (menuParentFor (box));
}

void SettingsLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (ownOrLook (label, juce::Label::textColourId, *this));
    // The panel's font is used whatever font the label carries.
    g.setFont (settingsFont());
    // A device name too long for its box (ALSA's often are) ends in an ellipsis.
    g.drawText (label.getText(), label.getLocalBounds(), label.getJustificationType(), true);
}

int SettingsLookAndFeel::litSegments (float level)
{
    // A level of 0.5 gives 3.5 and lights 4 segments; 0.9 gives 6.3 and lights 6. The seventh
    // needs a level just above 0.928.
    const float lit = std::nearbyint (juce::jlimit (0.0f, 1.0f, level) * (float) meterSegments); // ties to even
    return juce::jlimit (0, meterSegments, (int) lit);
}

void SettingsLookAndFeel::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    const float w = (float) juce::jmax (width - 2, 0), h = (float) juce::jmax (height - 2, 0);
    // Segments share what the gaps leave inside a 1 px margin, so the width must exceed 32. A
    // width of 144 gives 142 - 30 = 112, or 16 px each, starting at 1, 22, 43 and so on.
    const float sw = (w - (float) ((meterSegments - 1) * meterGap)) / (float) meterSegments;
    const int lit = litSegments (level);
    const float corner = juce::jmin (h * 0.4f, sw * 0.45f);
    for (int i = 0; i < meterSegments; ++i)
    {
        const bool on = i < lit;
        // Only the last segment turns red, so red appears when all of them are lit.
        const auto colour = ! on ? controlBody : (i == meterSegments - 1 ? meterRed : captionText);
        fill (g, { 1.0f + (float) i * (sw + (float) meterGap), 1.0f, sw, h }, colour, corner);
    }
}

//==============================================================================
StandaloneInputLevelMeter::StandaloneInputLevelMeter (juce::AudioDeviceManager& deviceManager)
    : levelGetter (deviceManager.getInputLevelGetter())
{
    startTimer (pollIntervalMs);
}

StandaloneInputLevelMeter::~StandaloneInputLevelMeter()
{
    // The timer stops before the getter is released, because timerCallback uses the getter without
    // a null check.
    stopTimer();
    levelGetter = nullptr;
}

float StandaloneInputLevelMeter::displayedValue (float level)
{
    // The cube root lifts quiet input into view: 0.001 becomes 0.1 and lights one segment, 0.5
    // becomes about 0.79 and lights six. The lower bound keeps the logarithm away from zero.
    return std::exp (std::log (juce::jmax (level, 0.00001f)) / 3.0f);
}

void StandaloneInputLevelMeter::paint (juce::Graphics& g)
{
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), displayedValue (lastLevel));
}

void StandaloneInputLevelMeter::timerCallback()
{
    // While hidden the level is reset without a repaint, so the meter starts again from zero when
    // it is next shown.
    if (! isShowing())
    {
        lastLevel = 0;
        return;
    }
    const auto level = (float) levelGetter->getCurrentLevel();
    // Compares with the last stored level and not the last polled one, so slow drift adds up: from
    // 0.100, a poll of 0.103 changes nothing, but 0.106 is stored and drawn.
    if (std::abs (lastLevel - level) > repaintThreshold)
    {
        lastLevel = level;
        repaint();
    }
}
} // namespace juce::orvvix_standalone
