// Helpers for driving components off the desktop: synthetic mouse events from the main
// mouse source, and painting into an image.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace uitest
{
// A mouse event at `position` in `target`'s coordinates, as if it came from `origin`
// (by default the target itself).
inline juce::MouseEvent mouseAt (juce::Component& target, juce::Point<float> position,
                                 juce::Component* origin = nullptr, int clicks = 1,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             origin != nullptr ? origin : &target,
             now,
             position,
             now,
             clicks,
             false };
}

inline juce::Image paint (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}
} // namespace uitest
