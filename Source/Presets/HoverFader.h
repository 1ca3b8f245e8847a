// A smoothly changing hover amount (0..1) kept in a component's "hoverAlpha" property: a
// fader attached to the component moves it toward 1 while the mouse is over it (or while
// held) and toward 0 otherwise, by 1/9 per 16 ms tick. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvLAB::presets
{
// Attaches a fader (kept alive by the component's "hoverFader" property); a second call
// keeps the first fader.
void installHoverFader (juce::Component& component);

// Holds the amount at 1 while `held`; a component without a fader gets 1 or 0 at once.
void setHoverFaderHeld (juce::Component& component, bool held);

// The "hoverAlpha" property clamped to 0..1; `fallback` as 1 or 0 when it is absent.
float getHoverFaderAlpha (const juce::Component& component, bool fallback);

// For tests: whether the component has a fader, whether its timer runs, and one tick of
// it (false when there is no fader).
bool hasHoverFader (const juce::Component& component);
bool isHoverFaderRunning (const juce::Component& component);
bool stepHoverFader (juce::Component& component);
} // namespace orvLAB::presets
