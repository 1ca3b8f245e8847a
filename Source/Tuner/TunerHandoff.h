// The tuner's hand-offs: the sample queue from the audio thread to the "TunerEngine" thread,
// and the reading slot from that thread to the message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// One reading as the engine publishes it (32 bytes). All zeros with `valid` false is the
// cleared record.
struct TunerReadingRecord
{
    bool valid = false;       // a note is locked (also during the short hold after the pitch is lost)
    float frequency = 0.0f;   // Hz; 0 when not valid
    int32_t note = 0;         // MIDI note of the lock, 0..127 (A4 = 69); 0 when not valid
    float cents = 0.0f;       // smoothed deviation from the locked note, -80..80; 0 when not valid
    float confidence = 0.0f;  // 0..1
    float level = 0.0f;       // input level, -69..0 dB mapped to 0..1
    double timeSeconds = 0.0; // high-resolution millisecond counter x 0.001 when made
};

// Producer: the "TunerEngine" thread (and the message thread's clear after a mode change).
// Consumer: the message thread's overlay. The mutex guards only the record and is held just
// for one whole-record copy, so neither side waits long.
struct TunerReadingSlot
{
    mutable std::mutex lock;
    TunerReadingRecord reading;

    void write (const TunerReadingRecord& record)
    {
        const std::lock_guard<std::mutex> guard (lock);
        reading = record;
    }

    TunerReadingRecord read() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return reading;
    }
};

// Single-producer single-consumer float queue. Producer: the audio thread (push). Consumer:
// the "TunerEngine" thread (read); the message thread drains it only while that thread is
// stopped. Positions follow juce::AbstractFifo: at most capacity - 1 samples are queued, the
// writer publishes its position after copying, the reader after reading.
struct TunerInputQueue
{
    explicit TunerInputQueue (int capacity)
        : fifo (juce::jmax (2, capacity)), samples ((size_t) juce::jmax (2, capacity), 0.0f)
    {
    }

    int capacity() const noexcept { return fifo.getTotalSize(); }
    int getNumReady() const noexcept { return fifo.getNumReady(); }

    // Audio thread. Stores what fits of n samples, each multiplied by gain; the newest samples
    // that do not fit are dropped and counted. Wait-free, allocation-free.
    void push (const float* source, int n, float gain = 1.0f) noexcept
    {
        if (n <= 0)
            return;

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (n, start1, size1, start2, size2);
        copyScaled (samples.data() + start1, source, size1, gain);
        copyScaled (samples.data() + start2, source + size1, size2, gain);
        const int written = size1 + size2;
        fifo.finishedWrite (written);

        if (written < n)
        {
            droppedSamples.fetch_add ((uint64_t) (n - written));
            overflowCount.fetch_add (1);
        }
    }

    // Consumer thread. Copies up to maxCount ready samples in order; returns how many.
    int read (float* destination, int maxCount) noexcept
    {
        if (maxCount <= 0)
            return 0;

        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (maxCount, start1, size1, start2, size2);
        if (size1 > 0)
            std::copy_n (samples.data() + start1, size1, destination);
        if (size2 > 0)
            std::copy_n (samples.data() + start2, size2, destination + size1);
        const int got = size1 + size2;
        fifo.finishedRead (got);
        return got;
    }

    // Consumer side, with the consumer thread stopped: the read position jumps over every
    // ready sample.
    void drain() noexcept { fifo.finishedRead (fifo.getNumReady()); }

    void clearCounters() noexcept
    {
        droppedSamples.store (0);
        overflowCount.store (0);
    }

    juce::AbstractFifo fifo;
    std::vector<float> samples;
    std::atomic<uint64_t> droppedSamples { 0 };
    std::atomic<uint64_t> overflowCount { 0 };

private:
    static void copyScaled (float* dest, const float* src, int count, float gain) noexcept
    {
        if (count <= 0)
            return;
        if (gain == 1.0f)
            std::copy_n (src, count, dest);
        else
            for (int i = 0; i < count; ++i)
                dest[i] = src[i] * gain;
    }

    JUCE_DECLARE_NON_COPYABLE (TunerInputQueue)
};
