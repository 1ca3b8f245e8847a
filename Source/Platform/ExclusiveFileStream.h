// A seekable output stream on a file that it creates itself and never opens when the name
// is taken (O_CREAT | O_EXCL), so that a new recording can never overwrite or append to an
// existing file. Writes go straight to the file; any failed write is remembered. Used by
// one thread at a time.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orv::platform
{
class ExclusiveFileStream : public juce::OutputStream
{
public:
    enum class OpenResult
    {
        opened,
        nameTaken, // something of that name exists already (a file, folder or link)
        failed
    };

    // Creates the file; null with the reason when it could not.
    static std::unique_ptr<ExclusiveFileStream> create (const juce::File& file, OpenResult& result);
    ~ExclusiveFileStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

    // Cuts the file to the given length (drops what a failed write may have left after it).
    bool truncate (juce::int64 length);
    // True once any write, seek or truncation has failed.
    bool hasFailed() const noexcept { return failed; }
    const juce::File& getFile() const noexcept { return file; }

private:
    ExclusiveFileStream (const juce::File& f, int descriptor) : file (f), fd (descriptor) {}

    juce::File file;
    int fd = -1;
    juce::int64 position = 0;
    bool failed = false;
};

// Tests make writes to chosen files fail as a full disk would; an empty function removes
// the hook. Set it only while no stream writes.
void setFileWriteFaultForTest (std::function<bool (const juce::File&)> shouldFail);
} // namespace orv::platform
