/*
 * Carries one take from the audio thread to disk through a ring of float samples whose read and
 * write positions a JUCE FIFO keeps. push() copies a block in and publishes it; useTimeSlice()
 * drains the ring through the WAV writer and refreshes the header. The order is create(),
 * attach(), push(), then finish() once, since finish() drops the writer and stream. The atomic
 * failed flag turns later drains into plain emptying and makes finish() cut the file back to
 * framesWritten.
 */
#include "Standalone/TakeFileWriter.h"

namespace juce::orvvix_standalone
{
namespace
{
constexpr int bitsPerSample = 24;
// finish() turns frames into a byte offset with this, so it has to follow the depth given to the
// WAV writer.
constexpr int bytesPerSample = bitsPerSample / 8;
} // namespace

std::unique_ptr<TakeFileWriter> TakeFileWriter::create (const juce::File& file, double sampleRate, int numChannels,
                                                        int queueSamples, OpenResult& result, juce::String& error)
{
    auto stream = orv::platform::ExclusiveFileStream::create (file, result);
    if (stream == nullptr)
    {
        error = "Couldn't open the recording file:\n" + file.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<TakeFileWriter> take (new TakeFileWriter (file, numChannels, queueSamples));
    auto* rawStream = stream.get();
    // JUCE's writer owns the stream only when it returns one.
    take->writer.reset (juce::WavAudioFormat().createWriterFor (rawStream, sampleRate, (unsigned int) numChannels,
                                                                 bitsPerSample, {}, 0));
    if (take->writer == nullptr)
    {
        error = "Couldn't create the WAV writer.";
        return nullptr;
    }
    // Ownership has passed to the writer; until here the unique_ptr deletes the stream on an early
    // return.
    stream.release();
    take->stream = rawStream;
    // The header is already out, so this is the offset of the first audio byte.
    take->dataStart = rawStream->getPosition();
    if (rawStream->hasFailed())
    {
        result = OpenResult::failed;
        error = "Couldn't write the recording file:\n" + file.getFullPathName();
        return nullptr;
    }
    return take;
}

// AbstractFifo keeps one slot empty to tell full from empty, hence the + 1: 32768 queued samples
// need 32769 slots.
TakeFileWriter::TakeFileWriter (const juce::File& f, int channels, int queueSamples)
    : file (f),
      numChannels (channels),
      ring (channels, queueSamples + 1),
      fifo (queueSamples + 1),
      readPointers ((size_t) channels)
{
    ring.clear();
}

TakeFileWriter::~TakeFileWriter()
{
    // Blocks until a running useTimeSlice() has returned, so the members it uses can't vanish
    // beneath it.
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
}

void TakeFileWriter::attach (juce::TimeSliceThread& t, std::function<void()> problem)
{
    // All that useTimeSlice() reads is set before the client is added, as the thread may call it
    // at once.
    onProblem = std::move (problem);
    thread = &t;
    lastHeaderFlush = juce::Time::getMillisecondCounter();
    thread->addTimeSliceClient (this);
}

bool TakeFileWriter::hasRoomFor (int numSamples) const noexcept
{
    return fifo.getFreeSpace() >= numSamples;
}

void TakeFileWriter::push (const float* const* channels, int channelCount, int numSamples) noexcept
{
    int start1, size1, start2, size2;
    // The block may wrap: 512 samples at slot 32700 of 32769 become 69 at the end and 443 from
    // slot 0.
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* source = (channels != nullptr && c < channelCount) ? channels[c] : nullptr;
        auto* dest = ring.getWritePointer (c);
        if (source == nullptr)
        {
            // The slots may still hold audio from an earlier lap.
            juce::FloatVectorOperations::clear (dest + start1, size1);
            juce::FloatVectorOperations::clear (dest + start2, size2);
            continue;
        }
        juce::FloatVectorOperations::copy (dest + start1, source, size1);
        juce::FloatVectorOperations::copy (dest + start2, source + size1, size2);
    }
    // Publishes the block only after every channel is copied, so the reader can't see half-filled
    // frames.
    fifo.finishedWrite (size1 + size2);
}

int TakeFileWriter::useTimeSlice()
{
    const bool wrote = drainQueue();
    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction survives the counter's wrap: from 4294967000 to 704 is still 1000 ms.
    if (flushPending && (int) (now - lastHeaderFlush) >= headerFlushIntervalMs && ! failed.load())
    {
        writer->flush();
        lastHeaderFlush = now;
        flushPending = false;
        if (stream->hasFailed())
            noteFailure();
    }
    return wrote ? 0 : pollIntervalMs;
}

bool TakeFileWriter::drainQueue()
{
    const int ready = fifo.getNumReady();
    if (ready <= 0)
        return false;
    int start1, size1, start2, size2;
    fifo.prepareToRead (ready, start1, size1, start2, size2);
    writeRange (start1, size1);
    writeRange (start2, size2);
    // Runs after a failure too, so the queue keeps freeing room.
    fifo.finishedRead (size1 + size2);
    return true;
}

void TakeFileWriter::writeRange (int start, int size)
{
    if (size <= 0 || failed.load())
        return; // after a failure the queue is only emptied
    for (int c = 0; c < numChannels; ++c)
        readPointers[(size_t) c] = ring.getReadPointer (c, start);
    if (! writer->writeFromFloatArrays (readPointers.data(), numChannels, size) || stream->hasFailed())
    {
        noteFailure();
        return;
    }
    // Counts only blocks that passed both checks; finish() truncates to this.
    framesWritten += size;
    flushPending = true;
}

void TakeFileWriter::noteFailure()
{
    if (! failed.exchange (true) && onProblem)
        onProblem();
}

juce::String TakeFileWriter::finish()
{
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
    thread = nullptr;
    // With the client removed, this thread is the sole reader and can take the rest.
    drainQueue();

    if (failed.load())
    {
        // End the file at the last block that reached the disk; the header then matches.
        const auto dataEnd = dataStart + framesWritten * numChannels * bytesPerSample;
        stream->truncate (dataEnd);
        stream->setPosition (dataEnd);
    }
    else
    {
        writer->flush();
        if (stream->hasFailed())
            failed = true;
    }
    writer.reset(); // writes the final header and closes the file
    // The stream was deleted along with the writer.
    stream = nullptr;

    if (failed.load())
        return "Couldn't write the recording file:\n" + file.getFullPathName();
    return {};
}
} // namespace juce::orvvix_standalone
