// Short time-based animations stored outside the components they belong to, so any control
// can have them without members of its own:
// - flash pulses: a brightness pulse after a click, rising in 50 ms and falling in 300 ms;
// - transitions: one colour transition or text cross-fade per component.
// Both registries are process-wide and shared by every editor; the editor's 16 ms timer ticks
// them (repainting what runs, dropping what has finished) and unregisterAnimationsUnder
// (HoverAnimation.h) cleans them when an editor goes. Times come from orv::platform::nowMs.
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
// Flash pulses.

// Starts (or restarts) c's pulse now and repaints c.
void triggerFlashPulse (juce::Component& c);

// c's flash alpha 0..1 now; 0 without a running pulse.
float getFlashPulseAlpha (const juce::Component& c);

// Repaints every component whose pulse runs; drops finished pulses and deleted components.
void tickFlashPulses();

//==============================================================================
// Transitions.

// Starts (or restarts) a colour transition of durationMs (at least 1) on c and repaints c.
void startColourTransition (juce::Component& c, juce::Colour from, juce::Colour to, int durationMs);

// Starts (or restarts) a text cross-fade of durationMs (at least 1) on c and repaints c.
void startTextCrossfade (juce::Component& c, juce::String fromText, juce::String toText, int durationMs);

// True with the current colour while c's colour transition runs.
bool getColourTransition (const juce::Component& c, juce::Colour& out);

// True with both texts and the progress 0..1 while c's text cross-fade runs. A look draws
// fromText at alpha 1 - progress and toText at alpha progress in the same place.
bool getTextCrossfade (const juce::Component& c, juce::String& fromOut, juce::String& toOut, float& progressOut);

// Repaints every component whose transition runs; drops finished ones and deleted components.
void tickTransitions();

// The parts of unregisterAnimationsUnder and getAnimationRegistrySizes (HoverAnimation.h)
// that concern these two registries.
void unregisterPulsesAndTransitionsUnder (juce::Component& root);
struct AnimationRegistrySizes getPulseAndTransitionCounts();
