// Fixtures shared by the cab engine and user IR loader tests: impulse responses, WAV/AIFF
// bytes written by JUCE's own writers, and the expected result of a trimmed, normalised load.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "DSP/BuiltInCabIrs.h"
#include "DSP/UserIRBank.h"

#include <cmath>
#include <vector>

namespace cabtest
{
inline AmpCore::UserIRBank::IR makeIr (const std::vector<float>& samples, double rate = 44100.0,
                                       const juce::String& name = "ir")
{
    AmpCore::UserIRBank::IR ir;
    ir.buffer.setSize (1, (int) samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ir.buffer.setSample (0, (int) i, samples[i]);
    ir.sampleRate = rate;
    ir.name = name;
    ir.path = "/irs/" + name + ".wav";
    return ir;
}

// What the convolution plays for an IR: cut below -80 dBFS at both ends, scaled to an
// energy of 1/64 (peak-free normalisation by 0.125 / sqrt(sum of squares)).
inline std::vector<float> trimmedNormalised (const std::vector<float>& ir)
{
    const float threshold = juce::Decibels::decibelsToGain (-80.0f);
    size_t begin = 0, end = ir.size();
    while (begin < end && std::abs (ir[begin]) < threshold) ++begin;
    while (end > begin && std::abs (ir[end - 1]) < threshold) --end;
    std::vector<float> out (ir.begin() + (long) begin, ir.begin() + (long) end);
    float energy = 0.0f;
    for (float v : out) energy += v * v;
    const float factor = energy < 1e-8f ? 1.0f : 0.125f / std::sqrt (energy);
    for (float& v : out) v *= factor;
    return out;
}

// Output of a plain FIR whose history starts empty at sample 0.
inline std::vector<float> convolve (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += h[k] * x[n - k];
    return y;
}

// Audio file bytes written by JUCE's writer for the given format (WAV or AIFF).
inline juce::MemoryBlock encode (juce::AudioFormat& format, const std::vector<std::vector<float>>& channels,
                                 double rate, int bits)
{
    const int numChannels = (int) channels.size();
    const int length = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, channels[(size_t) c][(size_t) i]);

    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) numChannels, bits, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
    }
    return bytes;
}

inline juce::MemoryBlock encodeWav (const std::vector<std::vector<float>>& channels, double rate = 44100.0,
                                    int bits = 24)
{
    juce::WavAudioFormat wav;
    return encode (wav, channels, rate, bits);
}

inline juce::MemoryBlock encodeAiff (const std::vector<std::vector<float>>& channels, double rate = 44100.0,
                                     int bits = 24)
{
    juce::AiffAudioFormat aiff;
    return encode (aiff, channels, rate, bits);
}

// A small catalogue over WAV bytes it owns, standing in for the embedded one.
struct TestCatalogue
{
    explicit TestCatalogue (const std::vector<std::vector<float>>& irs, double rate = 44100.0)
    {
        for (size_t i = 0; i < irs.size(); ++i)
            blobs.push_back (encodeWav ({ irs[i] }, rate, 32));
        for (size_t i = 0; i < irs.size(); ++i)
        {
            BuiltInCabIr entry;
            entry.data = blobs[i].getData();
            entry.size = blobs[i].getSize();
            entry.name = "CAB " + juce::String ((int) i + 1);
            entries.push_back (entry);
        }
    }

    std::vector<juce::MemoryBlock> blobs;
    std::vector<BuiltInCabIr> entries;
};
} // namespace cabtest
