/*
 * Paints the editor's rotary knobs and picks the preset bar's fonts. A knob paint first reduces
 * the slider's rectangle to one set of circle measures, and each later layer (grey track, white
 * value arc, body, rings, pointer dot) is placed from that set, so they stay concentric at
 * different sizes. Later layers cover earlier ones, so the order of the drawing calls matters. The
 * font overrides ignore the button, label or height JUCE passes in and return one shared size.
 */
#include "UI/EditorLooks.h"

#include "UI/Fonts.h"
#include "UI/HoverAnimation.h"
#include "UI/Palette.h"

namespace
{
const juce::Colour trackGrey (0xff5a5a5a);
constexpr juce::uint8 trackAlphaDisabled = 89, valueAlphaDisabled = 128;
constexpr juce::uint8 outlineAlpha = 140, innerRingAlpha = 20;
constexpr float presetBarFontHeight = 18.0f;

// Measures in pixels. A 64 x 64 slider at the origin gives centre 32, r 30, arcRadius 30 - 1.8 =
// 28.2, arcThickness 5.4 * 0.5 = 2.7 and knobRadius 30 - (2.7 + 6) = 21.3.
struct KnobGeometry
{
    float cx, cy, r, arcRadius, arcThickness, knobRadius;
};

KnobGeometry knobGeometry (int x, int y, int width, int height)
{
    // Two pixels stay free on each side, so the smoothed edge of the arc is not cut off by the
    // component's bounds.
    const float w4 = (float) juce::jmax (0, width - 4), h4 = (float) juce::jmax (0, height - 4);
    KnobGeometry k {};
    k.cx = (float) x + 2.0f + w4 / 2.0f;
    k.cy = (float) y + 2.0f + h4 / 2.0f;
    k.r = juce::jmin (w4, h4) / 2.0f;
    const float gap = juce::jmax (1.0f, 0.2f * k.r);
    k.arcRadius = k.r - juce::jmax (1.0f, 0.06f * k.r);
    k.arcThickness = juce::jlimit (2.0f, 6.0f, 0.18f * k.r) * 0.5f;
    k.knobRadius = k.r - (k.arcThickness + gap);
    return k;
}

void strokeArc (juce::Graphics& g, const KnobGeometry& k, float from, float to, juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (k.cx, k.cy, k.arcRadius, k.arcRadius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (k.arcThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void OrvVixAmpAudioProcessorEditor::MasterKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y,
                                                                              int width, int height, float,
                                                                              float startAngle, float endAngle,
                                                                              juce::Slider& slider)
{
    const auto k = knobGeometry (x, y, width, height);
    // The position is worked out again from the slider's value, through its skew, and the
    // proportion JUCE passes in is left unused.
    const float p = (float) slider.valueToProportionOfLength (slider.getValue());
    const float angle = startAngle + p * (endAngle - startAngle);
    const bool enabled = slider.isEnabled();

    strokeArc (g, k, startAngle, endAngle, trackGrey.withAlpha (enabled ? (juce::uint8) 255 : trackAlphaDisabled));
    strokeArc (g, k, startAngle, angle, juce::Colours::white.withAlpha (enabled ? (juce::uint8) 255 : valueAlphaDisabled));

    const float kr = k.knobRadius;
    const juce::Rectangle<float> body (k.cx - kr, k.cy - kr, 2.0f * kr, 2.0f * kr);
    const bool hovered = enabled && slider.isMouseOverOrDragging (true);
    // A disabled knob stays at the plain body colour and does not touch the fade.
    const float hoverAlpha = enabled ? getHoverFadeAlpha (slider, hovered) : 0.0f;
    g.setColour (orvLAB::ui::palette::keyBody.interpolatedWith (orvLAB::ui::palette::keyBodyHover, hoverAlpha));
    g.fillEllipse (body);
    g.setColour (juce::Colours::black.withAlpha (outlineAlpha));
    g.drawEllipse (body, juce::jmax (1.0f, 0.06f * kr));
    const float inner = juce::jmax (0.0f, 2.0f * kr - 2.0f);
    g.setColour (juce::Colours::white.withAlpha (innerRingAlpha));
    g.drawEllipse (k.cx - kr + 1.0f, k.cy - kr + 1.0f, inner, inner, juce::jmax (1.0f, 0.02f * kr));

    // The pointer sits on the line from the centre to the value arc's end.
    const float s = juce::jlimit (2.5f, 6.5f, 0.2f * kr);
    // JUCE arc angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y:
    // an angle of 2 pi lands straight above the centre.
    const juce::Point<float> end (k.cx + k.arcRadius * std::sin (angle), k.cy - k.arcRadius * std::cos (angle));
    auto u = end - juce::Point<float> (k.cx, k.cy);
    const float length = u.getDistanceFromOrigin();
    // A zero-length vector stays zero instead of being divided by its length.
    u = length > 0.0f ? u / length : juce::Point<float>();
    // Keeps the dot inside the body: with kr 21.3, s is 4.26 and d is 14.7, so the dot's outer
    // edge lies about 16.9 from the centre.
    const float d = kr - 0.6f * s - 4.0f;
    g.setColour (juce::Colours::white.withAlpha (enabled ? (juce::uint8) 255 : valueAlphaDisabled));
    g.fillEllipse (k.cx + u.x * d - s / 2.0f, k.cy + u.y * d - s / 2.0f, s, s);
}

juce::Font OrvVixAmpAudioProcessorEditor::PresetBarLNF::getTextButtonFont (juce::TextButton&, int)
{
    return getMontserratMediumFont (presetBarFontHeight);
}

juce::Font OrvVixAmpAudioProcessorEditor::PresetBarLNF::getPopupMenuFont()
{
    return getMontserratLightFont (presetBarFontHeight);
}

juce::Font OrvVixAmpAudioProcessorEditor::PresetBarLNF::getLabelFont (juce::Label&)
{
    return getJostFont (presetBarFontHeight);
}
