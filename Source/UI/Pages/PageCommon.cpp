/*
 * Supplies the pages' image loading, image drawing, held-control test and bool parameter writes.
 * Two function-local statics carry the test state: loadPageImage consults the list of missing
 * names, and isHeld consults the replacement function. Knob painting runs from
 * RotatingImageKnobLook, which works out area and angle, into drawRotatedImage. A switch flip runs
 * from toggleBoolGesture, which picks the new state, into writeBoolGesture, which checks the type
 * and notifies the host.
 */
#include "UI/Pages/PageCommon.h"

#include "Processor/EmbeddedResources.h"

namespace orvLAB::ui::pages
{
namespace
{
juce::StringArray& missingArt()
{
    static juce::StringArray names;
    return names;
}
std::function<bool (const juce::Component&)>& heldOverride()
{
    static std::function<bool (const juce::Component&)> held;
    return held;
}
} // namespace

bool isHeld (const juce::Component& control)
{
    // An empty std::function tests false, so clearing the override brings back the mouse state.
    return heldOverride() ? heldOverride() (control) : control.isMouseButtonDown();
}

void setHeldOverrideForTest (std::function<bool (const juce::Component&)> held)
{
    heldOverride() = std::move (held);
}

juce::Image loadPageImage (const char* resourceName)
{
    if (missingArt().contains (resourceName))
        return {};
    return loadEditorImage (resourceName);
}

ScopedMissingPageArt::ScopedMissingPageArt (juce::StringArray resourceNames)
{
    missingArt() = std::move (resourceNames);
}

ScopedMissingPageArt::~ScopedMissingPageArt()
{
    // Clears the whole list instead of restoring an earlier one, so two of these must not overlap.
    missingArt().clear();
}

PageArt::PageArt (const char* resourceName)
{
    data = BinaryData::getNamedResource (resourceName, size);
}

void drawRotatedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, float angle)
{
    if (! image.isValid())
        return;
    // Undoes the rotation and the resampling quality on return, so later drawing with g is
    // unaffected.
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (angle, area.getCentreX(), area.getCentreY()));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, area);
}

void RotatingImageKnobLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const float p = position == Position::knobsOwn ? (float) slider.valueToProportionOfLength (slider.getValue())
                                                   : sliderPos;
    auto area = juce::Rectangle<int> (x, y, width, height).toFloat();
    if (fit == Fit::centredSquare)
    {
        const int size = juce::jmin (width, height);
        const float cx = (float) x + (float) width * 0.5f, cy = (float) y + (float) height * 0.5f;
        // The int casts drop half pixels: a 65 x 48 area at x 0 gives size 48 and left edge 32.5 -
        // 24 = 8.5, drawn at 8.
        area = { (float) (int) (cx - (float) size / 2.0f), (float) (int) (cy - (float) size / 2.0f), (float) size,
                 (float) size };
    }
    // With angles 1.2 pi to 2.8 pi, p = 0.5 gives 2 pi, the art upright.
    drawRotatedImage (g, image, area, startAngle + p * (endAngle - startAngle));
}

void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (! image.isValid())
        return;
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
}

void writeBoolGesture (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, bool on)
{
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (state.getParameter (parameterID));
    // Returning before the gesture begins keeps begin and end paired.
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

void toggleBoolGesture (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    if (auto* parameter = state.getParameter (parameterID))
        writeBoolGesture (state, parameterID, parameter->getValue() < 0.5f);
}

bool isOn (const std::atomic<float>* raw) noexcept
{
    // The null test must come before load().
    return raw != nullptr && raw->load() > 0.5f;
}

bool isOn (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
{
    return isOn (state.getRawParameterValue (parameterID));
}

void setupRotaryKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}
} // namespace orvLAB::ui::pages
