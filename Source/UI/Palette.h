// Colours that several looks of the editor share, one named constant per value. Colours
// used by a single look are named next to it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvLAB::ui::palette
{
// The accent of the whole interface.
inline const juce::Colour accent { 0xFFD368AC };

// Light text of menus, fields and dialog headers.
inline const juce::Colour lightText { 0xFFF2F0E9 };

// Dark keys: power switches, phase buttons, the cab selector and the shared button looks,
// idle and under the pointer.
inline const juce::Colour keyBody { 0xFF383838 };
inline const juce::Colour keyBodyHover { 0xFF4C4C4C };

// The preset bar's buttons share the key colours but may change on their own.
inline const juce::Colour presetBarButtonBody { 0xFF383838 };
inline const juce::Colour presetBarButtonHover { 0xFF4C4C4C };

// Grey of the shared button looks' flash.
inline const juce::Colour flashGrey { 0xFF7A7A7A };

// Track of the cab page's XY blend slider.
inline const juce::Colour xySliderTrack { 0xFF2D2D2D };

// Dark shade the editor lays over its children (the info button's hover).
inline const juce::Colour editorShade { 0xFF161616 };

// Text fields and dialog buttons at rest.
inline const juce::Colour fieldBackground { 0xFF2D2D2D };

// How much lighter a pressed key is drawn (juce::Colour::brighter): #FF4C4C4C -> #FF545454.
inline constexpr float pressedBrighten = 0.05f;
} // namespace orvLAB::ui::palette
