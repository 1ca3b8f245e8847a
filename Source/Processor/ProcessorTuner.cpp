// The processor's side of the tuner hand-off: the queue and engine lifecycle (message thread,
// under tunerLock) and the audio thread's feed.
#include "Processor/PluginProcessor.h"

#include <cmath>

namespace
{
constexpr float minReferenceHz = 390.0f, maxReferenceHz = 470.0f;
constexpr double queueSeconds = 0.45;

float clampReference (float hz) noexcept { return juce::jlimit (minReferenceHz, maxReferenceHz, hz); }
} // namespace

float OrvVixAmpAudioProcessor::tunerFeedGain (float gainDb) noexcept
{
    // A NaN fails "above -100 dB" and feeds silence; an infinite gain would feed infinities.
    if (! std::isfinite (gainDb) || gainDb <= -100.0f)
        return 0.0f;
    return std::pow (10.0f, 0.05f * gainDb);
}

bool OrvVixAmpAudioProcessor::isTunerOpen() const
{
    const juce::ScopedLock sl (tunerLock);
    return tunerOpen;
}

void OrvVixAmpAudioProcessor::startTunerThreadLocked()
{
    if (! tunerEngine->isThreadRunning())
        tunerEngine->startThread();
    tunerRunning.store (true);
}

void OrvVixAmpAudioProcessor::prepareTuner (double sampleRate)
{
    const juce::ScopedLock sl (tunerLock);

    tunerRunning.store (false);
    if (tunerEngine != nullptr)
        tunerEngine->stop();
    tunerEngine.reset();
    tunerQueue.reset();

    // No usable rate, no tuner: its filters and lengths are all derived from the rate.
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
    {
        tunerQueueCapacity = 0;
        return;
    }

    tunerQueueCapacity = juce::roundToInt (sampleRate * queueSeconds);
    tunerQueue = std::make_unique<TunerInputQueue> (tunerQueueCapacity);
    tunerEngine = std::make_unique<TunerEngine> (*tunerQueue, tunerReadingSlot);
    tunerEngine->prepare (sampleRate);
    tunerEngine->reference.store (clampReference (tunerReference));
    tunerEngine->fastMode = tunerFastMode.load() ? 1 : 0;

    if (tunerOpen)
        startTunerThreadLocked();
}

void OrvVixAmpAudioProcessor::releaseTuner()
{
    const juce::ScopedLock sl (tunerLock);

    tunerRunning.store (false);
    if (tunerEngine != nullptr)
        tunerEngine->stop();
    tunerEngine.reset();
    tunerQueue.reset();
}

void OrvVixAmpAudioProcessor::destroyTuner()
{
    // Nothing else can call in any more: no lock.
    tunerRunning.store (false);
    if (tunerEngine != nullptr)
        tunerEngine->stop();
    tunerEngine.reset();
    tunerQueue.reset();
}

void OrvVixAmpAudioProcessor::startTuner()
{
    const juce::ScopedLock sl (tunerLock);

    tunerOpen = true;
    if (tunerEngine == nullptr || tunerRunning.load())
        return;

    // Queued samples are kept: the engine reads what the queue still holds.
    if (tunerQueue != nullptr)
        tunerQueue->clearCounters();
    tunerEngine->reset();
    startTunerThreadLocked();
}

void OrvVixAmpAudioProcessor::stopTuner()
{
    const juce::ScopedLock sl (tunerLock);

    tunerOpen = false;
    tunerRunning.store (false); // the audio thread stops feeding before the engine ends
    if (tunerEngine != nullptr)
        tunerEngine->stop();
}

void OrvVixAmpAudioProcessor::setTunerFastMode (bool shouldBeFast)
{
    const juce::ScopedLock sl (tunerLock);

    const bool previous = tunerFastMode.exchange (shouldBeFast);
    if (tunerEngine == nullptr || previous == shouldBeFast)
        return;

    const bool wasRunning = tunerRunning.exchange (false);
    tunerEngine->stop();

    if (tunerQueue != nullptr)
    {
        tunerQueue->drain();
        tunerQueue->clearCounters();
    }

    // The rate the engine was built for: the host's current rate may not be set when the
    // processor is prepared directly.
    tunerEngine->prepare (tunerEngine->getSampleRate());
    tunerEngine->fastMode = shouldBeFast ? 1 : 0;
    tunerEngine->reset();

    // Nested lock: tunerLock, then the slot's lock; nothing takes them the other way round.
    tunerReadingSlot.write (TunerReadingRecord {});

    if (wasRunning)
        startTunerThreadLocked();
}

void OrvVixAmpAudioProcessor::setTunerReference (float hz)
{
    if (! std::isfinite (hz))
        return; // keep the current reference

    const juce::ScopedLock sl (tunerLock);

    tunerReference = clampReference (hz);
    if (tunerEngine != nullptr)
        tunerEngine->reference.store (clampReference (tunerReference));
}

void OrvVixAmpAudioProcessor::pushTunerSamples (const float* samples, int count) noexcept
{
    if (auto* queue = tunerQueue.get())
        queue->push (samples, count);
}

void OrvVixAmpAudioProcessor::feedTuner (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (tunerEngine == nullptr || ! tunerRunning.load() || numSamples <= 0 || buffer.getNumChannels() <= 0)
        return;
    auto* queue = tunerQueue.get();
    if (queue == nullptr)
        return;

    const float gainDb = direct.inputGain != nullptr ? direct.inputGain->load (std::memory_order_relaxed) : 0.0f;
    const float gain = tunerFeedGain (gainDb);
    const float* input = buffer.getReadPointer (0, startSample);

    // Scaling happens on the copy into the queue, so the host buffer is never changed.
    queue->push (input, numSamples, std::abs (gain - 1.0f) <= 1.0e-6f ? 1.0f : gain);
}
