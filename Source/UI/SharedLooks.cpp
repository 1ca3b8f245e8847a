/*
 * Draws the round master knob from a slider's bounds, value and sweep angles. The sizes derive
 * from one radius, half the shorter side less a 2 pixel margin, so the knob stays circular and
 * centred in an oblong area. Layers go down back to front: track, value arc, body, two rings,
 * pointer dot. Changing that order would let the body's fill hide the rings and the dot.
 */
#include "UI/SharedLooks.h"

#include "UI/HoverAnimation.h"

namespace orvLAB::ui
{
namespace
{
const juce::Colour knobTrack { 0xFF5A5A5A };
constexpr juce::uint8 disabledTrackAlpha = 89;
constexpr juce::uint8 disabledValueAlpha = 128;
constexpr juce::uint8 outlineAlpha = 140;
constexpr juce::uint8 innerRingAlpha = 20;

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness,
                juce::Colour colour)
{
    juce::Path arc;
    // The last argument starts a new sub-path at the arc's first point; without it a line would
    // run there from the origin.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void drawMasterKnob (juce::Graphics& g, int x, int y, int width, int height, float startAngle, float endAngle,
                     juce::Slider& slider)
{
    const float w4 = (float) std::max (0, width - 4), h4 = (float) std::max (0, height - 4);
    const float cx = (float) x + 2.0f + w4 / 2.0f, cy = (float) y + 2.0f + h4 / 2.0f;
    const float r = std::min (w4, h4) / 2.0f;

    // Goes through the slider's own mapping, so a skewed range still lines up with its travel: a
    // proportion of 0.25 between -2.4 and 2.4 radians gives -1.2.
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    const float angle = startAngle + proportion * (endAngle - startAngle);

    // For a 64 x 64 area r is 30: gap 6, arc radius 28.2, stroke 2.7 and body radius k = 30 - 8.7
    // = 21.3.
    const float gap = std::max (1.0f, 0.2f * r);
    const float arcRadius = r - std::max (1.0f, 0.06f * r);
    const float thickness = juce::jlimit (2.0f, 6.0f, 0.18f * r) * 0.5f;
    const float k = r - (thickness + gap);
    const auto knob = juce::Rectangle<float> (cx - k, cy - k, 2.0f * k, 2.0f * k);
    const bool enabled = slider.isEnabled();
    const auto valueColour = juce::Colours::white.withAlpha (enabled ? (juce::uint8) 255 : disabledValueAlpha);

    strokeArc (g, cx, cy, arcRadius, startAngle, endAngle, thickness,
               knobTrack.withAlpha (enabled ? (juce::uint8) 255 : disabledTrackAlpha));
    strokeArc (g, cx, cy, arcRadius, startAngle, angle, thickness, valueColour);

    const bool hovered = enabled && slider.isMouseOverOrDragging (true);
    const float hover = enabled ? getHoverFadeAlpha (slider, hovered) : 0.0f;
    g.setColour (palette::keyBody.interpolatedWith (palette::keyBodyHover, hover));
    g.fillEllipse (knob);

    g.setColour (juce::Colours::black.withAlpha (outlineAlpha));
    g.drawEllipse (knob, std::max (1.0f, 0.06f * k));
    g.setColour (juce::Colours::white.withAlpha (innerRingAlpha));
    const float inner = std::max (0.0f, 2.0f * k - 2.0f);
    g.drawEllipse (cx - k + 1.0f, cy - k + 1.0f, inner, inner, std::max (1.0f, 0.02f * k));

    // The pointer sits on the line from the centre to the value arc's end point.
    const float size = juce::jlimit (2.5f, 6.5f, 0.2f * k);
    // Angles run clockwise from twelve o'clock and y grows downwards, hence (sin, -cos): angle 0
    // points to (0, -1), straight up.
    const auto direction = arcRadius > 0.0f ? juce::Point<float> { std::sin (angle), -std::cos (angle) } : juce::Point<float>();
    const float distance = k - 0.6f * size - 4.0f;
    g.setColour (valueColour);
    g.fillEllipse (juce::Rectangle<float> (size, size).withCentre ({ cx + direction.x * distance, cy + direction.y * distance }));
}
} // namespace orvLAB::ui
