// A deterministic guitar-like test phrase for benchmarks and render checks: plucked
// Karplus-Strong strings playing palm-muted chugs, strummed chords, single-note lines and
// gaps of silence. Runs on the calling thread; allocates.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace testphrase
{
// Length of one pass of the phrase; longer renders repeat it with new pick accents.
constexpr double phraseSeconds = 16.0;

// Renders the first `numSamples` samples of the phrase at `sampleRate` (mono, peaks below
// about -3 dBFS). The same arguments always give the same samples, and a longer render
// starts with exactly the samples of a shorter one.
std::vector<float> render (double sampleRate, int64_t numSamples);

// The phrase in a buffer of `numChannels` identical channels.
juce::AudioBuffer<float> makeBuffer (double sampleRate, int numSamples, int numChannels);
} // namespace testphrase
