/*
 * Draws a rounded bar with four buttons and forwards their clicks to the Owner, holding no preset
 * logic itself. setStyle keeps a copy of the style and hands each button a pointer to it; without
 * that pointer a button paints only transparency. The hover colour follows the fader attached in
 * the button's constructor, and the global presetPopupOpen flag holds it on while it is true.
 */
#include "Presets/PresetBar.h"

#include "Presets/HoverFader.h"
#include "Presets/PresetDrawing.h"
#include "UI/Fonts.h"
#include "UI/Palette.h"

namespace orvLAB::presets
{
namespace
{
constexpr float labelFontHeight = 21.0f;
constexpr int barUnits = 28; // "+" 2, display 22, "<" 2, ">" 2
} // namespace

PresetBar::PresetButton::PresetButton (const juce::String& text, float topLeft, float topRight, float bottomLeft,
                                       float bottomRight)
    : juce::Button (text),
      label (text),
      cornerTopLeft (topLeft),
      cornerTopRight (topRight),
      cornerBottomLeft (bottomLeft),
      cornerBottomRight (bottomRight)
{
    setTriggeredOnMouseDown (true);
    setWantsKeyboardFocus (false);
    installHoverFader (*this);
}

PresetBar::PresetButton::~PresetButton() = default;

void PresetBar::PresetButton::setLabel (const juce::String& text)
{
    label = text;
    repaint();
}

juce::Path PresetBar::PresetButton::shape() const
{
    juce::Path p;
    // Needs a style, which paintButton checks before calling. The corner values act only as flags:
    // 12, 0, 12, 0 rounds the two left corners, with the radius taken from the style.
    const float r = style->cornerRadius;
    p.addRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), r, r, cornerTopLeft > 0.0f,
                           cornerTopRight > 0.0f, cornerBottomLeft > 0.0f, cornerBottomRight > 0.0f);
    return p;
}

void PresetBar::PresetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    if (style == nullptr)
    {
        g.fillAll (juce::Colours::transparentBlack);
        return;
    }
    // The flag is polled while painting, so a change takes effect at the button's next paint.
    const bool held = enabled && presetPopupOpen.load();
    // Passed on only when it changes, since each call may start the fader's timer.
    if (held != heldLastPaint)
        setHoverFaderHeld (*this, held);
    heldLastPaint = held;
    const bool hovered = enabled && (highlighted || down || held);

    // Amount 0 gives the body colour and 1 the hover colour; `hovered` counts only if the amount
    // property is absent.
    auto fill = ui::palette::presetBarButtonBody.interpolatedWith (ui::palette::presetBarButtonHover,
                                                                    getHoverFaderAlpha (*this, hovered));
    // A press shows at once, overriding the fade.
    if (down && enabled)
        fill = ui::palette::presetBarButtonHover.brighter (ui::palette::pressedBrighten);
    const auto path = shape();
    if (! path.isEmpty())
    {
        g.setColour (fill);
        g.fillPath (path);
    }
    paintLabel (g);
}

void PresetBar::PresetButton::paintLabel (juce::Graphics& g)
{
    g.setFont (getMontserratMediumFont (labelFontHeight));
    const auto bounds = getLocalBounds();
    // The label text itself selects the drawing: arrows are centred in white, other labels are
    // fitted.
    if (label == "<" || label == ">")
    {
        g.setColour (juce::Colours::white);
        g.drawText (label, bounds, juce::Justification::centred, true);
        return;
    }
    g.setColour (label == "+" ? juce::Colours::white : style->displayTextColour);
    drawFittedText (g, label, bounds.toFloat());
}

//==============================================================================
PresetBar::PresetBar (Owner& o)
    : owner (o)
{
    for (auto* b : buttons())
        addAndMakeVisible (b);

    plusButton.onClick = [this] { owner.showSavePrompt(); };
    displayButton.onClick = [this] { owner.displayButtonPressed(); };
    previousButton.onClick = [this] { owner.loadPreviousPreset(); };
    nextButton.onClick = [this] { owner.loadNextPreset(); };
    // Assigning the style to itself changes nothing, but the call gives the buttons their style
    // pointer.
    setStyle (style);
}

PresetBar::~PresetBar() = default;

void PresetBar::setStyle (const ControllerStyle& newStyle)
{
    style = newStyle;
    for (auto* b : buttons())
    {
        // Points at the bar's own copy, so the caller's style may be temporary.
        b->setStyle (&style);
        b->repaint();
    }
    repaint();
}

void PresetBar::setFlashOverlay (PresetFlashOverlay* overlay)
{
    flashOverlay = overlay;
    // Added without being made visible. The bar holds only a weak pointer and does not delete the
    // overlay.
    if (overlay != nullptr && overlay->getParentComponent() != this)
        addChildComponent (overlay);
    resized();
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (style.barBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, style.cornerRadius);
    const float t = style.barOutlineThickness;
    if (t > 0.0f)
    {
        juce::Path outline;
        // A stroke is centred on its path: with thickness 2 the path lies 1 pixel inside, so the
        // line stays within the bar. The clamps cover a bar smaller than its outline.
        outline.addRoundedRectangle (t / 2.0f, t / 2.0f, juce::jmax (w - t, 0.0f), juce::jmax (h - t, 0.0f),
                                     style.cornerRadius);
        g.setColour (style.barOutline);
        g.strokePath (outline, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void PresetBar::resized()
{
    // Whole pixels per unit: a width of 570 gives 20, so the buttons cover 560 and the last 10
    // pixels show only the bar. A width under 28 leaves the buttons without width.
    const int u = getWidth() / barUnits, h = getHeight();
    plusButton.setBounds (0, 0, 2 * u, h);
    displayButton.setBounds (2 * u, 0, 22 * u, h);
    previousButton.setBounds (24 * u, 0, 2 * u, h);
    nextButton.setBounds (26 * u, 0, 2 * u, h);
    if (auto* flash = flashOverlay.getComponent())
        flash->setBounds (displayButton.getBounds());
}
} // namespace orvLAB::presets
