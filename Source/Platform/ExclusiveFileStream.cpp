/*
 * Writes a newly created file through a raw POSIX descriptor, tracking the byte position beside
 * the kernel's own offset. The factory opens the descriptor and hands it to the stream, which owns
 * it until the destructor closes it. A failed seek, write or truncation sets one flag that no
 * later success clears, so a caller can check once at the end.
 */
#include "Platform/ExclusiveFileStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::platform
{
namespace
{
std::function<bool (const juce::File&)>& writeFault()
{
    static std::function<bool (const juce::File&)> hook;
    return hook;
}
} // namespace

void setFileWriteFaultForTest (std::function<bool (const juce::File&)> shouldFail)
{
    writeFault() = std::move (shouldFail);
}

std::unique_ptr<ExclusiveFileStream> ExclusiveFileStream::create (const juce::File& file, OpenResult& result)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        result = errno == EEXIST ? OpenResult::nameTaken : OpenResult::failed;
        return nullptr;
    }
    result = OpenResult::opened;
    return std::unique_ptr<ExclusiveFileStream> (new ExclusiveFileStream (file, fd));
}

ExclusiveFileStream::~ExclusiveFileStream()
{
    if (fd >= 0)
        ::close (fd);
}

void ExclusiveFileStream::flush()
{
    // Writes are not buffered here; fdatasync is left to the system (a take rewrites its
    // header every second and must not stall on the disk).
}

bool ExclusiveFileStream::setPosition (juce::int64 newPosition)
{
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
    {
        failed = true;
        return false;
    }
    position = newPosition;
    return true;
}

bool ExclusiveFileStream::write (const void* data, size_t numBytes)
{
    if (auto& hook = writeFault(); hook && hook (file))
    {
        failed = true;
        return false;
    }

    auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        // The system may take fewer bytes than asked: if it writes 1000 of 4096, the loop goes on
        // with the other 3096.
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero also counts as failure, or the loop might never end; position already includes any
        // pieces written before.
        if (written <= 0)
        {
            failed = true;
            return false;
        }
        bytes += written;
        numBytes -= (size_t) written;
        position += written;
    }
    return true;
}

bool ExclusiveFileStream::truncate (juce::int64 length)
{
    // Cutting moves neither the descriptor's offset nor position, so seek before writing on at the
    // new end.
    if (::ftruncate (fd, (off_t) length) != 0)
    {
        failed = true;
        return false;
    }
    return true;
}
} // namespace orv::platform
