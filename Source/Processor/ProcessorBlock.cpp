// The audio thread's path through the processor: splitting host buffers into prepared-size
// blocks, one block's stages, and the output stage with its meters. Nothing here locks or
// allocates.
#include "Processor/PluginProcessor.h"

#include <cmath>

namespace
{
// Most channels a split sub-block may refer to (a fixed pointer array, no allocation).
constexpr int maxSplitChannels = 64;
} // namespace

void OrvVixAmpAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    const int blockSize = preparedBlockSize;

    if (blockSize <= 0 || n <= blockSize)
    {
        processBlockCore (buffer, midi, n);
        return;
    }

    const int numChannels = buffer.getNumChannels();
    if (numChannels <= 0)
        return;
    if (numChannels > maxSplitChannels)
    {
        buffer.clear();
        return;
    }

    float* channels[maxSplitChannels];
    for (int offset = 0; offset < n; offset += blockSize)
    {
        const int length = juce::jmin (n - offset, blockSize);
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = buffer.getWritePointer (ch) + offset;
        juce::AudioBuffer<float> view (channels, numChannels, length);
        processBlockCore (view, midi, offset == 0 ? n : 0);
    }
}

void OrvVixAmpAudioProcessor::processBlockCore (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, int hostBufferLength) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (onBlockCoreForTest)
        onBlockCoreForTest (n, hostBufferLength);

    if (preparedSampleRate <= 0.0)
    {
        buffer.clear();
        return;
    }

    const int ins = getTotalNumInputChannels();
    const int outs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    // One non-finite host sample would otherwise poison the input filters and the gate
    // detector until the next reset.
    for (int ch = 0; ch < juce::jmin (ins, buffer.getNumChannels()); ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (d[i]))
                d[i] = 0.0f;
    }

    feedTuner (buffer, 0, n);

    for (int ch = ins; ch < outs; ++ch)
        buffer.clear (ch, 0, n);

    const float inputGainDb = direct.inputGain != nullptr ? direct.inputGain->load (std::memory_order_relaxed) : 0.0f;
    updateMeters (inputPeakLevel, inputMeterLevel, buffer, getSampleRate(), n, inputGainDb);

    // The signal chain is not in the block path yet: the input passes through to the
    // output stage (mono input duplicated to both outputs).
    const bool dualMono = false;
    if (ins == 1 && outs >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    runOutputStage (buffer, outs, n, dualMono);
    processedSampleCount.fetch_add ((juce::uint64) n);
}

// ---- Output stage -------------------------------------------------------------------------

void OrvVixAmpAudioProcessor::runOutputStage (juce::AudioBuffer<float>& buffer, int outs, int n, bool dualMono) noexcept
{
    scrubBlock (buffer, outs, n);
    applySafetyLimiterStage (buffer, outs, n);
    scrubBlock (buffer, outs, n);
    const bool unmudOn = direct.unmudOn != nullptr && direct.unmudOn->load (std::memory_order_relaxed) > 0.5f;
    updateUnmudActivity (n, dualMono, unmudOn);
    applyTunerMuteRamp (buffer, outs, n);
    scrubBlock (buffer, outs, n);
    updateMeters (outputPeakLevel, outputMeterLevel, buffer, getSampleRate(), n, 0.0f);
}

void OrvVixAmpAudioProcessor::scrubBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const int channels = juce::jmin (buffer.getNumChannels(), numChannels);
    const int samples = juce::jmin (buffer.getNumSamples(), numSamples);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* d = buffer.getWritePointer (ch);
        for (int i = 0; i < samples; ++i)
        {
            const float x = d[i];
            if (! std::isfinite (x) || std::abs (x) > 32.0f)
                d[i] = 0.0f;
            else
                d[i] = juce::jlimit (-4.0f, 4.0f, x);
        }
    }
}

void OrvVixAmpAudioProcessor::applySafetyLimiter (int numChannels, juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // -0.01 dBFS ceiling, -0.003 dBFS hard clip; instant attack, 0.15 s release.
    static const float ceiling = std::pow (10.0f, -0.0005f);
    static const float clip = std::pow (10.0f, -0.00015f);

    const int channels = juce::jmin (numChannels, buffer.getNumChannels(), (int) limiterGains.size());
    const int samples = juce::jmin (numSamples, buffer.getNumSamples());
    for (int c = 0; c < channels; ++c)
    {
        float g = limiterGains[(size_t) c];
        auto* d = buffer.getWritePointer (c);
        for (int i = 0; i < samples; ++i)
        {
            float x = d[i];
            if (! std::isfinite (x))
            {
                g = 1.0f;
                d[i] = 0.0f;
                continue;
            }
            x = juce::jlimit (-32.0f, 32.0f, x);
            const float ax = std::abs (x);
            float wanted = 1.0f;
            if (ax > ceiling && ax > 1.0e-12f)
            {
                wanted = ceiling / ax;
                if (! std::isfinite (wanted))
                    wanted = 1.0f;
            }
            if (g > wanted)
                g = wanted;
            else
                g = limiterRelease * g + (1.0f - limiterRelease) * wanted;
            if (! std::isfinite (g))
                g = 1.0f;
            d[i] = juce::jlimit (-clip, clip, x * g);
        }
        limiterGains[(size_t) c] = g;
    }
}

void OrvVixAmpAudioProcessor::applySafetyLimiterStage (juce::AudioBuffer<float>& buffer, int outs, int n) noexcept
{
    const float target = snapshot.safeMode ? 1.0f : 0.0f;
    if (! limiterMixReady)
    {
        limiterMix.reset ((int) std::floor (preparedSampleRate * 0.023));
        limiterMix.setCurrentAndTargetValue (target);
        limiterMixReady = true;
    }
    limiterMix.setTargetValue (target);

    auto resetGains = [this] { std::fill (limiterGains.begin(), limiterGains.end(), 1.0f); };

    if (! limiterMix.isSmoothing() || outs > 2)
    {
        if (limiterMix.getTargetValue() > 0.5f)
            applySafetyLimiter (outs, buffer, n);
        else
            resetGains();
        if (limiterMix.isSmoothing())
            limiterMix.skip (n);
        return;
    }

    // Crossfade between the unlimited copy and the limited block.
    auto& dry = outs == 1 ? sumBuffer : stereoBuffer;
    const int channels = juce::jmin (outs, dry.getNumChannels(), buffer.getNumChannels());
    const int samples = juce::jmin (n, dry.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
        dry.copyFrom (ch, 0, buffer, ch, 0, samples);

    applySafetyLimiter (outs, buffer, n);

    for (int i = 0; i < samples; ++i)
    {
        const float f = limiterMix.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            const float d = dry.getSample (ch, i);
            buffer.setSample (ch, i, d + (buffer.getSample (ch, i) - d) * f);
        }
    }
}

void OrvVixAmpAudioProcessor::applyTunerMuteRamp (juce::AudioBuffer<float>& buffer, int outs, int n) noexcept
{
    if (! tunerMuteGainReady)
    {
        tunerMuteGain.reset ((int) std::floor (preparedSampleRate * 0.03));
        tunerMuteGain.setCurrentAndTargetValue (1.0f);
        tunerMuteGainReady = true;
    }
    const bool mute = tunerRunning.load() && tunerMuted.load();
    tunerMuteGain.setTargetValue (mute ? 0.0f : 1.0f);

    const int channels = juce::jmin (outs, buffer.getNumChannels());
    if (! tunerMuteGain.isSmoothing())
    {
        if (tunerMuteGain.getTargetValue() > 0.5f)
            return; // unity
        for (int ch = 0; ch < channels; ++ch)
            buffer.clear (ch, 0, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        float g = tunerMuteGain.getNextValue();
        if (g >= 0.9999f)
            g = 1.0f;
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, buffer.getSample (ch, i) * g);
    }
}

void OrvVixAmpAudioProcessor::updateUnmudActivity (int n, bool includeRightUnit, bool unmudOn) noexcept
{
    // The unmud units report the largest cut of their last block; none run in the block
    // path yet, so both read "no cut".
    const float readings[2] = { -1000.0f, includeRightUnit ? -1000.0f : -1000.0f };

    float r = 0.0f;
    if (unmudOn)
        for (float reading : readings)
        {
            const float v = std::isfinite (reading) ? reading : 0.0f;
            const float cut = (v < -0.001f && v > -1000.0f) ? -v : 0.0f;
            r = juce::jmax (r, cut);
        }

    const float t = r > 0.5f ? 0.55f + 0.45f * (juce::jmin (r, 12.0f) - 0.5f) / 5.5f : 0.0f;
    const double rate = getSampleRate();
    const double dt = rate > 1.0 ? (double) n / rate : 0.0;
    float smoothed = unmudActivitySmoothed.load (std::memory_order_relaxed);
    const float coefficient = (float) std::exp (-dt / (t > smoothed ? 0.008 : 0.09));
    smoothed = coefficient * smoothed + (1.0f - coefficient) * t;
    unmudActivitySmoothed.store (smoothed, std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, smoothed), std::memory_order_relaxed);
}

void OrvVixAmpAudioProcessor::updateMeters (std::atomic<float>& heldPeak, std::atomic<float>& meterLevel,
                                            const juce::AudioBuffer<float>& buffer, double sampleRate, int n,
                                            float offsetDb) noexcept
{
    float peak = 0.0f;
    const int samples = juce::jmin (n, buffer.getNumSamples());
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, samples));

    const double seconds = sampleRate > 1.0 ? (double) n / sampleRate : 0.0;
    const float coefficient = (float) std::exp (-seconds / 0.1);
    const float held = heldPeak.load (std::memory_order_relaxed);
    if (peak < held)
        peak = (1.0f - coefficient) * peak + held * coefficient;
    heldPeak.store (peak, std::memory_order_relaxed);

    const float levelDb = 20.0f * std::log10 (juce::jmax (peak, 1.0e-7f)) + offsetDb;
    meterLevel.store (levelDb < -60.0f ? 0.0f : (juce::jmin (levelDb, 0.0f) + 60.0f) / 60.0f, std::memory_order_relaxed);
}

float OrvVixAmpAudioProcessor::meterLevelFromPeak (float peak) noexcept
{
    const float db = juce::jlimit (-60.0f, 0.0f, 20.0f * std::log10 (juce::jmax (peak, 1.0e-7f)));
    return (db + 60.0f) / 60.0f;
}

void OrvVixAmpAudioProcessor::serviceAndDecayMeters()
{
    const auto count = processedSampleCount.load();
    const auto previous = lastSeenSampleCount;
    lastSeenSampleCount = count;

    // The cab engines are serviced here once the chains exist.

    if (count != previous)
    {
        idleTickCount = 0;
        return;
    }

    if (++idleTickCount < 2)
        return;

    const float factor = std::exp (-2.0f / 15.0f);
    auto scale = [factor] (std::atomic<float>& v) { v.store (v.load (std::memory_order_relaxed) * factor, std::memory_order_relaxed); };
    scale (inputPeakLevel);
    scale (outputPeakLevel);
    scale (unmudActivitySmoothed);
    inputMeterLevel.store (meterLevelFromPeak (inputPeakLevel.load()), std::memory_order_relaxed);
    outputMeterLevel.store (meterLevelFromPeak (outputPeakLevel.load()), std::memory_order_relaxed);
    unmudActivity.store (juce::jlimit (0.0f, 1.0f, unmudActivitySmoothed.load()), std::memory_order_relaxed);

    if (inputPeakLevel.load() < 1.0e-5f && outputPeakLevel.load() < 1.0e-5f)
        for (auto* v : { &inputPeakLevel, &outputPeakLevel, &inputMeterLevel, &outputMeterLevel, &unmudActivity,
                         &unmudActivitySmoothed })
            v->store (0.0f, std::memory_order_relaxed);
}

void OrvVixAmpAudioProcessor::updateOutputGainRamps() noexcept
{
    const float gain = snapshot.outputGain > -100.0f ? std::pow (10.0f, snapshot.outputGain * 0.05f) : 0.0f;
    outputGainStereo.setGainLinear (gain);
    outputGainMono.setGainLinear (gain);
}
