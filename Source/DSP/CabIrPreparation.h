// An impulse response made ready for a cab slot: its first channel, cut where it stays
// below -80 dBFS at either end, resampled to the processing rate and scaled to an energy of
// 1/64 (0.125 / sqrt of the sum of squares; left alone when that sum is below 1e-8). These
// are the steps, and the arithmetic, of JUCE's convolution loader, so a cab sounds the same.
// Message thread: allocates.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// From WAV (or any basic format's) bytes. Empty (no samples) when the bytes do not decode.
juce::AudioBuffer<float> prepareCabIr (const void* data, size_t size, double sampleRate);

// From decoded samples at their own rate.
juce::AudioBuffer<float> prepareCabIr (const juce::AudioBuffer<float>& ir, double irSampleRate, double sampleRate);
