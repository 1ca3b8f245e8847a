/*
 * Turns mouse gestures into slider values and draws the power keys. InteractiveSlider sets the
 * drag speed before handing each press or drag to juce::Slider; its two reset gestures run onReset
 * first and then send the value again, so listeners hear whatever the hook left. ReverbHpfSlider
 * overrides the pair of travel mappings, which must stay exact inverses or the thumb would jump
 * away from the mouse. OnOffButton reads its parameter at each paint and leaves the drawing to
 * paintPowerKey.
 */
#include "UI/SharedWidgets.h"

#include "UI/Fonts.h"
#include "UI/HoverAnimation.h"
#include "UI/Palette.h"

InteractiveSlider::~InteractiveSlider() { onReset = nullptr; }

void InteractiveSlider::applyDragSpeed (const juce::ModifierKeys& mods)
{
    setMouseDragSensitivity (mods.isShiftDown() ? fineDragDistance : normalDragDistance);
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    // Remembered because Alt may be released before the mouse button; mouseUp accepts either
    // moment.
    altHeldOnPress = e.mods.isAltDown();
    applyDragSpeed (e.mods);
    juce::Slider::mouseDown (e);
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Repeated on each drag event so that pressing or releasing Shift takes effect in mid-drag.
    applyDragSpeed (e.mods);
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    const bool altClick = ! e.mouseWasDraggedSinceMouseDown() && (e.mods.isAltDown() || altHeldOnPress);
    altHeldOnPress = false;

    // A disabled slider does not reset: re-sending its shown value would write it to its
    // parameter through the attachment.
    if (altClick && isEnabled())
    {
        if (onReset)
            onReset();
        resendCurrentValue();
    }
}

void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    juce::Slider::mouseDoubleClick (e);
    if (onReset)
        onReset();
    resendCurrentValue();
}

void InteractiveSlider::resendCurrentValue()
{
    const double v = getValue();
    const auto range = getRange();
    const double interval = getInterval();

    // A whole interval: half of one is a tie that the slider's snapping may round straight
    // back to v, and then nobody would hear the value again.
    double step = interval > 0.0 ? interval : (range.getEnd() - range.getStart()) * 1.0e-6;
    if (! (step > 0.0))
        step = 1.0e-6;

    for (const double nudged : { v + step, v - step })
    {
        if (nudged < range.getStart() || nudged > range.getEnd())
            continue;
        setValue (nudged, juce::dontSendNotification);
        if (getValue() != v)
            break;
    }
    // Synchronous, so listeners have run before this method returns.
    setValue (v, juce::sendNotificationSync);
}

//==============================================================================
double ReverbHpfSlider::valueToProportionOfLength (double value)
{
    const auto range = getRange();
    const double v = juce::jlimit (range.getStart(), range.getEnd(), value);
    // Linear part: 260 Hz gives 240 / 480 * 0.5 = 0.25.
    if (v <= midHz)
        return (v - lowestHz) / (midHz - lowestHz) * 0.5;

    // Above midHz the base class's curve is rescaled to fill the upper half. If it put 500 Hz at
    // 0.2, a base proportion of 0.6 would become 0.4 / 0.8 * 0.5 + 0.5 = 0.75. The qualified calls
    // reach the base mapping; unqualified ones would recurse.
    const double p500 = juce::Slider::valueToProportionOfLength (midHz);
    return (juce::Slider::valueToProportionOfLength (v) - p500) / (1.0 - p500) * 0.5 + 0.5;
}

double ReverbHpfSlider::proportionOfLengthToValue (double proportion)
{
    const double p = juce::jlimit (0.0, 1.0, proportion);
    if (p <= 0.5)
        return lowestHz + 2.0 * p * (midHz - lowestHz);

    const double p500 = juce::Slider::valueToProportionOfLength (midHz);
    // Undoes the rescaling: with the base curve at 0.2 for 500 Hz, 0.75 becomes 0.5 * 0.8 + 0.2 =
    // 0.6.
    const double q = juce::jlimit (0.0, 1.0, (2.0 * p - 1.0) * (1.0 - p500) + p500);
    return juce::Slider::proportionOfLengthToValue (q);
}

//==============================================================================
namespace
{
constexpr float keyCorner = 12.0f;
} // namespace

OnOffButton::OnOffButton (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    : valueTreeState (state), parameterID (id)
{
    setClickingTogglesState (true);
    registerHoverFade (*this, false);
}

void paintPowerKey (juce::Graphics& g, juce::Button& key, bool highlighted, bool down, const juce::String& text,
                    juce::Colour textColour)
{
    using namespace orvLAB::ui;
    // A held key counts as hovered for the fade, though the brightened colour then replaces the
    // blend.
    auto body = palette::keyBody.interpolatedWith (palette::keyBodyHover, getHoverFadeAlpha (key, highlighted || down));
    if (down)
        body = palette::keyBodyHover.brighter (palette::pressedBrighten);

    g.setColour (body);
    g.fillRoundedRectangle (key.getLocalBounds().toFloat(), keyCorner);
    g.setFont (getMontserratMediumFont (18.0f));
    g.setColour (textColour);
    g.drawText (text, key.getLocalBounds(), juce::Justification::centred, true);
}

void OnOffButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The parameter, not the toggle state, says what the key shows.
    const auto* raw = valueTreeState.getRawParameterValue (parameterID);
    // An unknown parameter ID yields a null pointer and reads as off.
    const bool on = raw != nullptr && raw->load() > 0.5f;
    paintPowerKey (g, *this, highlighted, down, on ? "ON" : "OFF", on ? juce::Colours::white : powerKeyOffText);
}
