/*
 * Puts whole files in place by filling a hidden sibling and renaming it, so the target name shows
 * either its earlier content or the complete new one. writeFileAtomically picks a free temporary
 * name, writes it, renames it and deletes it again on failure; writeFileVerified adds creating the
 * folder and checking the size. The steps ask fileStepFails, which consults one process-wide hook
 * guarded by a mutex.
 */
#include "Presets/AtomicFiles.h"

#include "Platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace orvLAB::presets
{
namespace
{
struct FaultHook
{
    std::mutex lock;
    std::function<bool (FileStep, const juce::File&)> hook;
};

FaultHook& faultHook()
{
    static FaultHook h;
    return h;
}

// Replaces the target in one step. JUCE's own move falls back to delete-and-copy when the
// rename fails, which is neither atomic nor safe for what stands at the target path.
bool renameOver (const juce::File& source, const juce::File& target)
{
   #if JUCE_WINDOWS
    return source.replaceFileIn (target);
   #else
    return std::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
   #endif
}

// Moves the source to the target only while no entry of that name exists, in one step.
bool renameIntoFreeName (const juce::File& source, const juce::File& target)
{
   #if JUCE_WINDOWS
    return ! target.exists() && ! target.isSymbolicLink() && source.moveFileTo (target);
   #else
    // Both pointers stay valid because getFullPathName returns a reference to the string inside
    // each File.
    const auto* from = source.getFullPathName().toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean that the flag or the call is unsupported. Another error, such as
    // EEXIST for a taken name, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never takes a name that exists.
    if (::link (from, to) != 0)
        return false;
    ::unlink (from);
    return true;
   #endif
}

bool isFolderWritable (const juce::File& folder)
{
    return folder.isDirectory() && folder.hasWriteAccess();
}

juce::File freeTemporaryBeside (const juce::File& target)
{
    // The same folder means the same file system, which rename needs. For "Lead.orv" and the
    // random value 255 the name is ".Lead.orv.tmp-ff".
    const auto folder = target.getParentDirectory();
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        auto temporary = folder.getChildFile ("." + target.getFileName() + ".tmp-"
                                              + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        // exists() follows links, so a dangling link looks absent and needs the second test.
        if (! temporary.exists() && ! temporary.isSymbolicLink())
            return temporary;
    }
    // After 16 taken names the empty File tells the caller to give up.
    return {};
}

// Faults are asked for the target, as the temporary's random name could not be matched by a hook.
// The stream closes on return, so the caller renames a closed file.
bool writeTemporary (const juce::File& temporary, const juce::File& target, const void* data, size_t size)
{
    if (fileStepFails (FileStep::openTemporary, target))
        return false;
    juce::FileOutputStream out (temporary, 32768);
    if (! out.openedOk())
        return false;
    // A size of zero skips the write, so an empty file may come with null data.
    bool written = ! fileStepFails (FileStep::writeData, target) && (size == 0 || out.write (data, size));
    // Small writes stay in the 32768-byte buffer until here, so a full disk may show in the status
    // only after the flush.
    out.flush();
    return written && out.getStatus().wasOk() && ! fileStepFails (FileStep::flushData, target);
}
} // namespace

void setFileFaultHook (std::function<bool (FileStep, const juce::File&)> hook)
{
    auto& h = faultHook();
    std::lock_guard<std::mutex> g (h.lock);
    h.hook = std::move (hook);
}

bool fileStepFails (FileStep step, const juce::File& file)
{
    std::function<bool (FileStep, const juce::File&)> hook;
    {
        auto& h = faultHook();
        std::lock_guard<std::mutex> g (h.lock);
        // Copied under the lock and called outside it, so a hook may itself call setFileFaultHook
        // without a deadlock.
        hook = h.hook;
    }
    return hook != nullptr && hook (step, file);
}

bool fileContentEquals (const juce::File& file, const void* data, size_t size)
{
    // Comparing sizes first avoids loading a file that cannot match.
    if (! orv::platform::isRegularFile (file) || file.getSize() != (juce::int64) size)
        return false;
    juce::MemoryBlock existing;
    if (! file.loadFileAsData (existing))
        return false;
    return existing.getSize() == size && (size == 0 || std::memcmp (existing.getData(), data, size) == 0);
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, Replace replace)
{
    if (! isFolderWritable (target.getParentDirectory()))
        return false;
    // Only a regular file or a link is ever replaced (never a folder, pipe or device).
    if (target.exists() && ! target.isSymbolicLink() && ! orv::platform::isRegularFile (target))
        return false;

    const auto temporary = freeTemporaryBeside (target);
    if (temporary == juce::File())
        return false;

    // The chain stops at the first failure, so the rename runs only on a completely written
    // temporary.
    const bool placed = writeTemporary (temporary, target, data, size)
                        && ! fileStepFails (FileStep::renameIntoPlace, target)
                        && (replace == Replace::existing ? renameOver (temporary, target)
                                                         : renameIntoFreeName (temporary, target));
    if (! placed)
        temporary.deleteFile();
    return placed;
}

bool writeFileVerified (const juce::File& target, const void* data, size_t size)
{
    // Stricter than writeFileAtomically, which accepts zero bytes.
    if (data == nullptr || size == 0)
        return false;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! createFolder (folder))
        return false;
    if (! writeFileAtomically (target, data, size))
        return false;
    return orv::platform::isRegularFile (target) && target.getSize() == (juce::int64) size;
}

bool createFolder (const juce::File& folder)
{
    return ! fileStepFails (FileStep::createFolder, folder) && folder.createDirectory().wasOk();
}

bool removeFileEntry (const juce::File& file)
{
    if (fileStepFails (FileStep::removeFile, file))
        return false;
   #if JUCE_WINDOWS
    return file.deleteFile();
   #else
    // unlink removes a link itself, never its target.
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0;
   #endif
}
} // namespace orvLAB::presets
