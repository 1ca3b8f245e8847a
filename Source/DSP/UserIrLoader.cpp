/*
 * Loads user impulse responses from chosen files or folders without blocking on the decoding.
 * UserIrLoader::start gathers folders, scans them and filters by extension, then hands a request
 * to a worker thread that decodes, sorts and picks the selection. The worker posts its result back
 * to the message thread, where apply joins it and passes the records to the client. Each load has
 * its own cancel token, which both stops the worker and identifies its result, so a replaced
 * load's result is dropped. The loader's own state is touched on the message thread alone.
 */
#include "DSP/UserIrLoader.h"

#include "DSP/UserIrLists.h"
#include "Platform/Platform.h"

#include <cmath>
#include <limits>
#include <new>
#include <system_error>

namespace
{
constexpr int bytesPerMonoSample = 4;
constexpr int readChunkFrames = 16384;

// Paths compare as the platform's file system does.
bool ignoreCaseInPaths() { return ! juce::File::areFileNamesCaseSensitive(); }

bool isUserIrExtension (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".aiff";
}

// Tallies a failure and hands the outcome back, so an early exit can count and return in one
// statement. A loaded file is counted at the end of decodeUserIrFile instead, together with its
// bytes, and a cancelled one is not counted.
UserIrFileOutcome count (UserIrLoadStats& stats, UserIrFileOutcome outcome)
{
    switch (outcome)
    {
        case UserIrFileOutcome::unreadable: ++stats.unreadable; break;
        case UserIrFileOutcome::invalid:    ++stats.invalid; break;
        case UserIrFileOutcome::tooLong:    ++stats.tooLong; break;
        case UserIrFileOutcome::overLimit:  ++stats.overLimit; break;
        case UserIrFileOutcome::loaded:
        case UserIrFileOutcome::cancelled:  break;
    }
    return outcome;
}

// Returns a 1-based index into the sorted records. The exact path wins; failing that, a record
// with the same name does, so a chosen "Amp.wav" that did not load can still select "amp.aif". The
// fallback is 1, even for an empty list, so callers check for records first.
int selectedIndexFor (const AmpCore::UserIRBank::List& records, const juce::String& singleFile)
{
    if (singleFile.isEmpty())
        return 1;
    const juce::File single (singleFile);
    if (single.existsAsFile())
        for (size_t i = 0; i < records.size(); ++i)
            if (juce::File (records[i].path) == single)
                return (int) i + 1;
    const auto name = userIrNameOfFile (single);
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].name.equalsIgnoreCase (name))
            return (int) i + 1;
    return 1;
}
} // namespace

// ---- Message thread: what to scan -----------------------------------------------------------

UserIrLoadTargets gatherUserIrTargets (const juce::Array<juce::File>& chosen)
{
    UserIrLoadTargets targets;
    auto addFolder = [&] (const juce::File& folder)
    {
        // Several files picked from one folder lead to a single scan of it.
        if (! targets.folders.contains (folder))
            targets.folders.add (folder);
    };

    for (const auto& item : chosen)
    {
        if (orv::platform::isDirectory (item))
            addFolder (item);
        else if (item != juce::File())
        {
            // A file, or a path that is gone: its folder is loaded.
            const auto parent = item.getParentDirectory();
            if (orv::platform::isDirectory (parent))
                addFolder (parent);
        }
    }

    // A single chosen file still loads its whole folder; its path is kept to select that IR
    // afterwards and to label messages.
    if (chosen.size() == 1 && chosen[0].getFullPathName().isNotEmpty() && ! orv::platform::isDirectory (chosen[0]))
        targets.singleFile = chosen[0].getFullPathName();

    if (! targets.folders.isEmpty())
        targets.sourceLabel = targets.singleFile.isNotEmpty()
                                ? juce::File (targets.singleFile).getParentDirectory().getFullPathName()
                                : targets.folders.getFirst().getFullPathName();
    return targets;
}

UserIrScan scanUserIrFolders (const juce::Array<juce::File>& folders, int maxFiles)
{
    UserIrScan scan;
    for (const auto& folder : folders)
    {
        if (scan.files.size() >= maxFiles)
            break;

        // Gone since it was chosen, or not listable.
        if (! orv::platform::isDirectory (folder) || ! folder.hasReadAccess())
        {
            scan.inaccessibleFolders.addIfNotAlreadyThere (folder.getFullPathName(), ignoreCaseInPaths());
            continue;
        }

        // Iterated, not listed whole: a huge folder costs no more than maxFiles entries.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto path = file.getFullPathName();
            if (path.isEmpty() || entry.isDirectory() || entry.isHidden() || orv::platform::isHidden (file))
                continue;
            // The cap counts visible files of whatever type, because the extension filter runs
            // later in acceptUserIrFiles. Subfolders are not entered.
            scan.files.addIfNotAlreadyThere (path, ignoreCaseInPaths());
            if (scan.files.size() >= maxFiles)
                break;
        }
    }
    return scan;
}

juce::StringArray acceptUserIrFiles (const juce::StringArray& scanned)
{
    juce::StringArray accepted;
    for (const auto& path : scanned)
        if (isUserIrExtension (juce::File (path)))
            accepted.addIfNotAlreadyThere (path, ignoreCaseInPaths());
    return accepted;
}

// ---- Worker thread: decoding ----------------------------------------------------------------

UserIrFileOutcome decodeUserIrFile (juce::AudioFormatManager& formats, const juce::File& file,
                                    const UserIrLimits& limits, UserIrLoadStats& stats,
                                    const std::atomic<bool>* cancel, AmpCore::UserIRBank::IR& record)
{
    // A null token means that the decode cannot be cancelled.
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    // Nothing but a regular file is opened: a FIFO or device would block or never end.
    if (! orv::platform::fileExists (file) || ! orv::platform::isRegularFile (file))
        return count (stats, UserIrFileOutcome::unreadable);
    const juce::int64 size = orv::platform::fileSize (file);
    if (size <= 0 || size > limits.maxFileBytes)
        return count (stats, UserIrFileOutcome::unreadable);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Tested before the null reader, so a cancelled load does not count this file as invalid.
    if (cancelled())
        return UserIrFileOutcome::cancelled;
    if (reader == nullptr)
        return count (stats, UserIrFileOutcome::invalid);

    const double rate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const juce::int64 length = reader->lengthInSamples;
    // Written as a negated comparison so that a NaN rate is rejected as well.
    if (! (rate > 0.0) || channels < 1 || length < 1)
        return count (stats, UserIrFileOutcome::invalid);

    // The header is checked against the file before anything is decoded: an IR the
    // convolution cannot play (one sample, an absurd rate) or a header that promises more
    // audio than the file holds is invalid.
    if (length < 2 || ! AmpCore::UserIRBank::isUsableSampleRate (rate) || length > size)
        return count (stats, UserIrFileOutcome::invalid);
    // Rounds up to whole bytes: 24 bits give 3, 12 bits give 2, and an unreported depth counts as
    // 1. For example, 44100 stereo frames at 24 bits need 264600 bytes, so a smaller file is
    // refused.
    const juce::int64 bytesPerSample = std::max (1, ((int) reader->bitsPerSample + 7) / 8);
    if (length * channels * bytesPerSample > size)
        return count (stats, UserIrFileOutcome::invalid);

    if ((double) length / rate > limits.maxSeconds)
        return count (stats, UserIrFileOutcome::tooLong);
    // The limits come after the header checks, so a broken file counts as invalid even when the
    // bank is already full.
    if (stats.loaded >= limits.maxIrCount)
        return count (stats, UserIrFileOutcome::overLimit);
    // Buffer lengths are ints, so the 64-bit length is clamped before the narrowing.
    const int samples = (int) std::min (length, (juce::int64) std::numeric_limits<int>::max());
    // The budget covers decoded mono floats, not file sizes: 48000 samples use 192000 bytes
    // whatever the file's depth or channel count.
    if (stats.totalBytes + (juce::int64) bytesPerMonoSample * samples > limits.maxTotalBytes)
        return count (stats, UserIrFileOutcome::overLimit);
    if (cancelled())
        return UserIrFileOutcome::cancelled;

    try
    {
        // Only the first two channels are read; more are ignored.
        const int readChannels = channels >= 2 ? 2 : 1;
        // An allocation failure here is caught below and costs this one file; the rest of the load
        // goes on.
        juce::AudioBuffer<float> mono (1, samples);
        juce::AudioBuffer<float> chunk (readChannels, std::min (samples, readChunkFrames));
        float* out = mono.getWritePointer (0);

        for (int position = 0; position < samples;)
        {
            const int n = std::min (readChunkFrames, samples - position);
            if (! reader->read (chunk.getArrayOfWritePointers(), readChannels, position, n))
                return count (stats, UserIrFileOutcome::invalid);

            const float* a = chunk.getReadPointer (0);
            if (readChannels == 1)
            {
                juce::FloatVectorOperations::copy (out + position, a, n);
            }
            else
            {
                const float* b = chunk.getReadPointer (1);
                // Averaging keeps the mix within the range of its inputs: 0.8 and 0.4 give 0.6.
                for (int i = 0; i < n; ++i)
                    out[position + i] = (a[i] + b[i]) * 0.5f;
            }
            position += n;
        }

        // Checked on the mono mix, so a stereo file whose channels cancel exactly is rejected
        // along with a silent one. A single NaN or infinity also rejects the file.
        bool silent = true;
        for (int i = 0; i < samples; ++i)
        {
            if (! std::isfinite (out[i]))
                return count (stats, UserIrFileOutcome::invalid);
            silent = silent && out[i] == 0.0f;
        }
        if (silent)
            return count (stats, UserIrFileOutcome::invalid);

        // The record is filled in after the last check, so a rejected file leaves no partial audio
        // in it.
        record.buffer = std::move (mono);
        record.sampleRate = rate;
        record.name = userIrNameOfFile (file);
        record.path = file.getFullPathName();
    }
    catch (const std::bad_alloc&)
    {
        return count (stats, UserIrFileOutcome::invalid);
    }

    // Updated on success alone, so a rejected file uses up none of the count or byte limits that
    // later files are tested against.
    ++stats.loaded;
    stats.totalBytes += (juce::int64) bytesPerMonoSample * samples;
    return UserIrFileOutcome::loaded;
}

UserIrLoadResult decodeUserIrFiles (const UserIrLoadRequest& request, const std::function<void (int, int)>& progress)
{
    // These fields travel with the result because the request is gone by the time the message
    // thread builds its message and looks up the worker.
    UserIrLoadResult result;
    result.inaccessibleFolder = request.inaccessibleFolder;
    result.sourceLabel = request.sourceLabel;
    result.cancelToken = request.cancelToken;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    result.records.reserve ((size_t) request.files.size());

    const int n = request.files.size();
    const auto* cancel = request.cancelToken.get();
    for (int i = 0; i < n; ++i)
    {
        // Records decoded so far stay in the result, but apply discards them once it sees the
        // cancelled token.
        if (cancel != nullptr && cancel->load())
            break;
        if (progress)
            progress (i, n);

        AmpCore::UserIRBank::IR record;
        const auto outcome = decodeUserIrFile (formats, juce::File (request.files[i]), request.limits, result.stats,
                                               cancel, record);
        if (outcome == UserIrFileOutcome::cancelled)
            break;
        if (outcome == UserIrFileOutcome::loaded)
            result.records.push_back (std::move (record));
    }

    // Sorting has to come first, because the selected index refers to the sorted order.
    sortUserIrs (result.records);
    result.selectedIndex = selectedIndexFor (result.records, request.singleFile);
    return result;
}

// ---- Messages -------------------------------------------------------------------------------

juce::String noValidUserIrsMessage (const juce::String& sourceLabel)
{
    return "No valid cabs could be loaded from " + displayNameOfPath (sourceLabel) + ".";
}

juce::String userIrPermissionMessage (const juce::String& productName, const juce::String& folder)
{
    return productName + " doesn't have permission to access " + displayNameOfPath (folder) + ".";
}

juce::String userIrLoadMessage (const UserIrLoadResult& result, const juce::String& productName)
{
    // An inaccessible folder is reported ahead of everything else, even when other folders
    // supplied records. An empty return value means there is nothing to tell the user.
    if (result.inaccessibleFolder.isNotEmpty())
        return userIrPermissionMessage (productName, result.inaccessibleFolder);
    if (result.records.empty())
        return noValidUserIrsMessage (result.sourceLabel);
    const int failures = result.stats.failures();
    return failures > 0 ? juce::String (failures) + " cabs couldn't be loaded." : juce::String();
}

// ---- The loader -----------------------------------------------------------------------------

UserIrLoader::UserIrLoader (UserIrLoadClient& c)
    : client (c), cancelToken (std::make_shared<std::atomic<bool>> (false))
{
}

// Does not wait for decoding: a worker that has finished is joined here, while a running one is
// passed to the client with its token. Callbacks still queued find the weak reference empty and do
// nothing.
UserIrLoader::~UserIrLoader()
{
    cancelToken->store (true);
    for (auto& worker : workers)
    {
        worker.cancelToken->store (true);
        if (worker.finished->load())
        {
            if (worker.thread->joinable())
                worker.thread->join();
        }
        else
        {
            client.addPendingTask (std::move (worker.thread), worker.cancelToken);
        }
    }
}

void UserIrLoader::cancelPendingLoad()
{
    // The worker stays listed until its (dropped) result arrives and it is joined.
    cancelToken->store (true);
    // The old token stays set for good, so its load can never be accepted again. The next load
    // needs a fresh one.
    cancelToken = std::make_shared<std::atomic<bool>> (false);
    loading = false;
}

void UserIrLoader::end()
{
    loading = false;
    client.userIrLoadEnded();
}

void UserIrLoader::start (const juce::Array<juce::File>& chosen)
{
    const auto targets = gatherUserIrTargets (chosen);
    if (targets.folders.isEmpty())
    {
        end(); // cancelled, or nothing that leads to a folder: no message
        return;
    }

    const auto scan = scanUserIrFolders (targets.folders, limits.maxScannedFiles);
    const auto accepted = acceptUserIrFiles (scan.files);
    if (accepted.isEmpty())
    {
        end();
        client.showUserIrMessage (scan.inaccessibleFolders.isEmpty()
                                      ? noValidUserIrsMessage (targets.sourceLabel)
                                      : userIrPermissionMessage (client.getProductName(), scan.inaccessibleFolders[0]));
        return;
    }

    // Has to run before the request copies cancelToken, or the new load would share the old one's
    // cancelled token. Up to this point a choice without usable files has cancelled nothing.
    cancelPendingLoad();

    auto request = std::make_unique<UserIrLoadRequest>();
    request->files = accepted;
    request->singleFile = targets.singleFile;
    request->sourceLabel = targets.sourceLabel;
    request->inaccessibleFolder = scan.inaccessibleFolders.isEmpty() ? juce::String() : scan.inaccessibleFolders[0];
    request->limits = limits;
    request->cancelToken = cancelToken;

    Worker worker;
    worker.cancelToken = cancelToken;
    worker.finished = std::make_shared<std::atomic<bool>> (false);
    // Created on the message thread and also resolved there, inside the posted callbacks; the
    // worker merely carries copies.
    const juce::WeakReference<UserIrLoader> weak (this);

    try
    {
        worker.thread = std::make_unique<std::thread> (
            [request = std::move (request), weak, finished = worker.finished]() mutable
            {
                // Touches no component, processor or bank: the weak reference only travels
                // back to the message thread.
                const auto token = request->cancelToken;
                auto progress = [weak, token] (int i, int n)
                {
                    juce::MessageManager::callAsync ([weak, token, i, n]
                    {
                        if (auto* loader = weak.get())
                            loader->showProgress (token, i, n);
                    });
                };

                // Shared because a posted callback has to be copyable; this way the decoded audio
                // is not copied with it.
                auto result = std::make_shared<UserIrLoadResult>();
                try
                {
                    *result = decodeUserIrFiles (*request, progress);
                }
                catch (const std::bad_alloc&)
                {
                    // Out of memory outside the per-file handling ends as a result without
                    // records. It still needs the token, or apply could not find and join this
                    // worker.
                    result->records.clear();
                    result->sourceLabel = request->sourceLabel;
                    result->inaccessibleFolder = request->inaccessibleFolder;
                    result->cancelToken = token;
                }
                request.reset();

                // Posted after a cancellation too: the message thread drops it and joins us.
                juce::MessageManager::callAsync ([weak, result]
                {
                    if (auto* loader = weak.get())
                        loader->apply (std::move (*result));
                });
                // Set last, after the result is queued, so that a join in the destructor waits for
                // no more than the thread's return.
                finished->store (true);
            });
    }
    catch (const std::system_error&)
    {
        // The thread could not be started. Nothing has been added to workers yet, so ending the
        // load and telling the user is enough.
        end();
        client.showUserIrMessage (noValidUserIrsMessage (targets.sourceLabel));
        return;
    }

    // The worker may already be done by now, but its result waits in the message queue until start
    // returns, so apply will find it listed.
    workers.push_back (std::move (worker));
    loading = true;
}

void UserIrLoader::showProgress (const UserIrCancelToken& token, int fileIndex, int fileCount)
{
    // Progress queued before a cancellation can arrive after it and is dropped here. The client
    // gets a 1-based count, so index 0 of 5 shows as 1 of 5.
    if (token != nullptr && ! token->load())
        client.showUserIrLoadProgress (fileIndex + 1, fileCount);
}

void UserIrLoader::joinWorkerOf (const UserIrCancelToken& token)
{
    for (auto it = workers.begin(); it != workers.end(); ++it)
    {
        // Compares which token it is, not its value, so a cancelled worker is found as well.
        if (it->cancelToken != token)
            continue;
        // It has posted its result and only returns now.
        if (it->thread != nullptr && it->thread->joinable())
            it->thread->join();
        // Erasing invalidates the iterator, so the loop has to be left at once.
        workers.erase (it);
        return;
    }
}

void UserIrLoader::apply (UserIrLoadResult&& result)
{
    // Comes before the cancellation check, so that the thread of a dropped load is joined and
    // removed too.
    joinWorkerOf (result.cancelToken);
    if (result.cancelToken == nullptr || result.cancelToken->load())
        return; // a newer load or a cancel replaced this one

    // Built before the records are moved out below; afterwards the list would look empty and the
    // message would report a failed load.
    const auto message = userIrLoadMessage (result, client.getProductName());
    if (! result.records.empty())
    {
        const int count = (int) result.records.size();
        const int selected = juce::jlimit (1, std::max (count, 1), result.selectedIndex);
        // The bank is replaced before the selection is shown, because the index refers to the new
        // list. Without records, the present bank stays as it is.
        client.storeUserIrBank (std::move (result.records));
        client.showLoadedUserIrs (selected);
    }
    // The client hears that the load has ended before any message appears, as in the failure paths
    // of start.
    end();
    if (message.isNotEmpty())
        client.showUserIrMessage (message);
}
