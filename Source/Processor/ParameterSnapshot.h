// How the processor fills the parameter snapshot (DSP/ParameterSnapshot.h): its raw value
// pointers, cached once, and the plain refresh from them.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DSP/MathUtilities.h"
#include "DSP/ParameterSnapshot.h"

#include <array>
#include <atomic>

// The 85 parameter IDs read through rawValuePointers, in pointer order. Each amp field's
// channel-2 pointer directly follows its channel-1 pointer.
const std::array<const char*, ParameterSnapshot::numRawPointers>& snapshotRawPointerIds();

// Audio thread: a raw parameter value, or the fallback when the pointer is missing or the
// value is not finite (a NaN knob must not reach the filters).
inline float readRawValue (const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? orv::math::finiteOr (p->load (std::memory_order_relaxed), fallback) : fallback;
}

ParameterSnapshot& setParameterSnapshotDefaults (ParameterSnapshot& s);
void cacheRawParameterPointers (ParameterSnapshot& s, juce::AudioProcessorValueTreeState& tree);
// The plain refresh: defaults, then every pointer-backed field. No lock, no allocation.
void readParameterSnapshot (ParameterSnapshot& s, juce::AudioProcessorValueTreeState& tree);
