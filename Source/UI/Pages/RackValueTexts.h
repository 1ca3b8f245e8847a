// What each rack knob's value bubble says: the rack's own number formats, read from the
// parameter at the moment of the call (never the knob's position). Message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvLAB::ui
{
// The rack page's fourteen knobs, in the order of their bubbles.
enum class RackKnob
{
    delayTime,
    delayFeedback,
    delayModDepth,
    delayMix,
    delayLevel,
    reverbPredelay,
    reverbDecay,
    reverbHpf,
    reverbLpf,
    reverbMix,
    reverbTail,
    chorusRate,
    chorusDepth,
    chorusMix
};

inline constexpr int rackKnobCount = 14;

// The knob's text now; empty when its parameter is missing or of an unexpected type. The
// delay time knob speaks of the division while "delayRackSync" is on, else of the time.
juce::String rackValueText (juce::AudioProcessorValueTreeState& state, RackKnob knob);

// The same as a function for a value bubble; the tree must outlive it.
std::function<juce::String()> makeRackValueText (juce::AudioProcessorValueTreeState& state, RackKnob knob);

// The reverb's decay time in seconds for a decay value 0..1: 0.1 s at 0, 4 s at the middle,
// 10 s at 1.
float reverbDecaySeconds (float decay);
} // namespace orvLAB::ui
