/*
 * Turns an impulse response, given as encoded bytes or as samples, into one normalised channel at
 * the processing rate. Bytes are decoded and handed to the sample version, which passes the buffer
 * through the helpers in a fixed order. Each helper leaves at least one sample, so the next can
 * read channel 0 without a check.
 */
#include "DSP/CabIrPreparation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

namespace
{
// The first channel; an empty response becomes a unit impulse.
juce::AudioBuffer<float> firstChannel (const juce::AudioBuffer<float>& buffer)
{
    const int channels = std::min (buffer.getNumChannels(), 1);
    juce::AudioBuffer<float> result (channels, buffer.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
        result.copyFrom (ch, 0, buffer.getReadPointer (ch), buffer.getNumSamples());

    if (result.getNumSamples() == 0 || result.getNumChannels() == 0)
    {
        result.setSize (1, 1);
        result.setSample (0, 0, 1.0f);
    }
    return result;
}

juce::AudioBuffer<float> trimmed (const juce::AudioBuffer<float>& buffer)
{
    const float threshold = juce::Decibels::decibelsToGain (-80.0f);
    const int length = buffer.getNumSamples();
    const float* begin = buffer.getReadPointer (0);
    const float* end = begin + length;
    const auto loud = [threshold] (float sample) { return std::abs (sample) >= threshold; };

    const auto lead = std::distance (begin, std::find_if (begin, end, loud));
    // No sample reaches the threshold of 0.0001, so the result is one zero sample, which normalise
    // then leaves unscaled.
    if (lead == length)
    {
        juce::AudioBuffer<float> silent (1, 1);
        silent.clear();
        return silent;
    }
    // At least one sample is loud here, so lead and trail cannot overlap: 10 samples with lead 2
    // and trail 3 keep indices 2 to 6. Quiet samples between loud ones stay.
    const auto trail = std::distance (std::make_reverse_iterator (end),
                                      std::find_if (std::make_reverse_iterator (end), std::make_reverse_iterator (begin), loud));
    juce::AudioBuffer<float> result (1, std::max (1, length - (int) (lead + trail)));
    result.copyFrom (0, 0, begin + lead, result.getNumSamples());
    return result;
}

juce::AudioBuffer<float> resampled (const juce::AudioBuffer<float>& buffer, double from, double to)
{
    if (from == to)
        return buffer;

    // Input samples used per output sample: from 96000 to 48000 the ratio is 2, and 1000 samples
    // become 500.
    const double ratio = from / to;
    juce::AudioBuffer<float> original = buffer;
    // The source plays from this buffer without copying it, so the buffer has to outlive the
    // resampler.
    juce::MemoryAudioSource memory (original, false);
    juce::ResamplingAudioSource resampler (&memory, false, buffer.getNumChannels());

    const int length = juce::roundToInt (std::max (1.0, buffer.getNumSamples() / ratio));
    resampler.setResamplingRatio (ratio);
    resampler.prepareToPlay (length, from);

    juce::AudioBuffer<float> result (buffer.getNumChannels(), length);
    resampler.getNextAudioBlock ({ &result, 0, result.getNumSamples() });
    return result;
}

void normalise (juce::AudioBuffer<float>& buffer)
{
    float* samples = buffer.getWritePointer (0);
    const int length = buffer.getNumSamples();
    // Summed in order in single precision, like the loader this replaces.
    const float energy = std::accumulate (samples, samples + length, 0.0f, [] (float sum, float s) { return sum + s * s; });
    // An energy of 4 gives 0.125 / 2 = 0.0625 and so a final energy of 1/64; near silence keeps a
    // factor of 1, which avoids a division by zero.
    const float factor = energy < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (energy);
    juce::FloatVectorOperations::multiply (samples, factor, length);
}
} // namespace

juce::AudioBuffer<float> prepareCabIr (const juce::AudioBuffer<float>& ir, double irSampleRate, double sampleRate)
{
    // Scaling comes last because resampling changes the sum of squares.
    auto result = resampled (trimmed (firstChannel (ir)), irSampleRate, sampleRate);
    normalise (result);
    return result;
}

juce::AudioBuffer<float> prepareCabIr (const void* data, size_t size, double sampleRate)
{
    if (data == nullptr || size == 0)
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (data, size, false)));
    // The length has to fit the int casts below, and the negated comparison also turns away a NaN
    // rate.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || ! (reader->sampleRate > 0.0))
        return {};

    juce::AudioBuffer<float> decoded (juce::jlimit (1, 2, (int) reader->numChannels), (int) reader->lengthInSamples);
    reader->read (decoded.getArrayOfWritePointers(), decoded.getNumChannels(), 0, decoded.getNumSamples());
    return prepareCabIr (decoded, reader->sampleRate, sampleRate);
}
