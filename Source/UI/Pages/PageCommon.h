// Small helpers the four pages share: embedded art, rectangles from the layout table, image
// knobs and one-gesture switch writes. Message thread only.
#pragma once

#include "UI/EditorInternal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvLAB::ui::pages
{
// A page's background art for TabView: data pointer and size (null, 0 when missing).
struct PageArt
{
    const void* data = nullptr;
    int size = 0;
    explicit PageArt (const char* resourceName);
};

// An embedded image by resource name ("VIX_DLY_SYNC_png"); null when missing.
juce::Image loadPageImage (const char* resourceName);

// Tests make some art count as missing for the pages built while this lives.
struct ScopedMissingPageArt
{
    explicit ScopedMissingPageArt (juce::StringArray resourceNames);
    ~ScopedMissingPageArt();
};

// Whether a mouse button holds the control. Headless tests cannot press a real mouse, so
// they may answer in its place (an empty function restores the real question).
bool isHeld (const juce::Component& control);
void setHeldOverrideForTest (std::function<bool (const juce::Component&)> held);

// The art rotated by angle (radians, clockwise from twelve o'clock) about the centre of area,
// drawn whole into it in high resampling quality. Nothing for an invalid image.
void drawRotatedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float angle);

// The image stretched over area in high resampling quality; nothing for an invalid image.
void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);

// A bool parameter written as one host gesture; nothing when the ID is not a bool parameter.
void writeBoolGesture (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, bool on);

// Flips a bool parameter in one gesture: off when its value is 0.5 or more, else on.
void toggleBoolGesture (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

// A raw value above 0.5; false for a missing parameter.
bool isOn (const std::atomic<float>* raw) noexcept;
bool isOn (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);

// The pages' image knobs: the knob art rotated to the knob's angle, nothing else drawn.
// The rack draws the position the slider passes in, the pedals their knob's own position;
// the amp fits the art into the largest centred square of whole pixels.
class RotatingImageKnobLook : public juce::LookAndFeel_V4
{
public:
    enum class Position { passedIn, knobsOwn };
    enum class Fit { wholeArea, centredSquare };

    RotatingImageKnobLook (const juce::Image& knobImage, Position position, Fit fit)
        : image (knobImage), position (position), fit (fit)
    {
    }

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider) override;

private:
    juce::Image image;
    Position position;
    Fit fit;
};

// A knob as the pages set them up: vertical drag, no text box.
void setupRotaryKnob (juce::Slider& knob);
} // namespace orvLAB::ui::pages
