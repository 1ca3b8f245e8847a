// One take file (24-bit PCM WAV): the audio thread fills a lock-free single-producer
// single-consumer queue and the recorder's writer thread polls it and writes the file,
// checking every write and rewriting the header about once a second so that a take cut
// short by a crash still parses.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "Platform/ExclusiveFileStream.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce::orvvix_standalone
{
class TakeFileWriter : private juce::TimeSliceClient
{
public:
    using OpenResult = orv::platform::ExclusiveFileStream::OpenResult;

    // Message thread. Creates the file (never an existing one) and its WAV header, with a
    // queue of queueSamples per channel. Null with `result` and an error text on failure.
    static std::unique_ptr<TakeFileWriter> create (const juce::File& file, double sampleRate, int numChannels,
                                                   int queueSamples, OpenResult& result, juce::String& error);
    ~TakeFileWriter() override;

    // Starts draining on the writer thread; `onProblem` runs there once when a write fails.
    void attach (juce::TimeSliceThread& thread, std::function<void()> onProblem);

    // Audio thread: whether a block of n samples fits, and the block itself (the caller has
    // checked the room). Missing channels or null pointers are written as silence.
    bool hasRoomFor (int numSamples) const noexcept;
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Any thread but the audio thread, once the audio thread can no longer reach this
    // writer: stops the drain, writes what is queued and closes the file. Returns an error
    // text naming the file when a write failed (the file then ends at the last good block).
    juce::String finish();

    bool hasFailed() const noexcept { return failed.load(); }
    int getNumChannels() const noexcept { return numChannels; }
    const juce::File& getFile() const noexcept { return file; }

private:
    TakeFileWriter (const juce::File& f, int channels, int queueSamples);
    int useTimeSlice() override;
    bool drainQueue();
    void writeRange (int start, int size);
    void noteFailure();

    static constexpr int headerFlushIntervalMs = 1000;
    static constexpr int pollIntervalMs = 5;

    juce::File file;
    const int numChannels;
    juce::AudioBuffer<float> ring;
    juce::AbstractFifo fifo;
    std::vector<const float*> readPointers;

    std::unique_ptr<juce::AudioFormatWriter> writer;
    orv::platform::ExclusiveFileStream* stream = nullptr; // owned by the writer
    juce::int64 dataStart = 0;
    juce::int64 framesWritten = 0;
    juce::uint32 lastHeaderFlush = 0;
    bool flushPending = false;

    juce::TimeSliceThread* thread = nullptr;
    std::function<void()> onProblem;
    std::atomic<bool> failed { false };
};
} // namespace juce::orvvix_standalone
