// Turns the files and folders a user picks into a new user IR bank. The message thread
// gathers and filters the paths; one worker thread per load decodes them; the result comes
// back to the message thread, which hands it to the client (the cab selector).
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "DSP/UserIRBank.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Limits of one load.
struct UserIrLimits
{
    double maxSeconds = 3.0;
    juce::int64 maxFileBytes = 3145728;    // 3 MiB
    int maxIrCount = 512;
    juce::int64 maxTotalBytes = 268435456; // 256 MiB of decoded mono samples, 4 bytes each
    int maxScannedFiles = 1000;
};

// Counts of one load.
struct UserIrLoadStats
{
    juce::int64 totalBytes = 0;
    int loaded = 0;
    int tooLong = 0;
    int unreadable = 0;
    int invalid = 0;
    int overLimit = 0;

    int failures() const noexcept { return tooLong + unreadable + invalid + overLimit; }
};

using UserIrCancelToken = std::shared_ptr<std::atomic<bool>>;

// What the chooser's results lead to: the folders to scan, in order, and the one file the
// user picked on its own (then selected after the load).
struct UserIrLoadTargets
{
    juce::Array<juce::File> folders;
    juce::String singleFile;
    juce::String sourceLabel; // the folder the load is named after in messages
};

UserIrLoadTargets gatherUserIrTargets (const juce::Array<juce::File>& chosen);

// Direct children of the folders that are files (not hidden, not starting with "."), in
// listing order, at most maxFiles in all; folders that cannot be scanned are listed apart.
struct UserIrScan
{
    juce::StringArray files;
    juce::StringArray inaccessibleFolders;
};

UserIrScan scanUserIrFolders (const juce::Array<juce::File>& folders, int maxFiles);

// The scanned files with a ".wav", ".aif" or ".aiff" extension (any letter case).
juce::StringArray acceptUserIrFiles (const juce::StringArray& scanned);

// Created on the message thread, owned by the worker thread.
struct UserIrLoadRequest
{
    juce::StringArray files;
    juce::String singleFile;
    juce::String sourceLabel;
    juce::String inaccessibleFolder;
    UserIrLimits limits;
    UserIrCancelToken cancelToken;
};

// What the worker hands back to the message thread.
struct UserIrLoadResult
{
    AmpCore::UserIRBank::List records;
    int selectedIndex = 1; // 1-based
    juce::String inaccessibleFolder;
    juce::String sourceLabel;
    UserIrLoadStats stats;
    UserIrCancelToken cancelToken;
};

// Why one file was or was not taken.
enum class UserIrFileOutcome
{
    loaded,
    unreadable, // missing, empty, not a regular file, or larger than the file limit
    invalid,    // no reader, a bad or truncated header, a read error, silence
    tooLong,
    overLimit,  // too many IRs or too many decoded bytes in this load
    cancelled
};

// Decodes one file into a mono record, checking every limit before anything is decoded.
// Worker thread (or any thread that is allowed to read files).
UserIrFileOutcome decodeUserIrFile (juce::AudioFormatManager& formats, const juce::File& file,
                                    const UserIrLimits& limits, UserIrLoadStats& stats,
                                    const std::atomic<bool>* cancel, AmpCore::UserIRBank::IR& record);

// The worker's body: decodes, sorts and finds the record to select. `progress` (file
// number from 0, count) is called before each file; it may be empty.
UserIrLoadResult decodeUserIrFiles (const UserIrLoadRequest& request,
                                    const std::function<void (int, int)>& progress);

// The message for the user after a load (empty: nothing to say).
juce::String userIrLoadMessage (const UserIrLoadResult& result, const juce::String& productName);
juce::String noValidUserIrsMessage (const juce::String& sourceLabel);
juce::String userIrPermissionMessage (const juce::String& productName, const juce::String& folder);

// What the loader needs from the cab selector that starts it. Message thread.
class UserIrLoadClient
{
public:
    virtual ~UserIrLoadClient() = default;

    // Replace the processor's user bank (store, raise the poller, re-evaluate modified).
    virtual void storeUserIrBank (AmpCore::UserIRBank::List&& records) = 0;
    // Switch to user IRs and select this 1-based entry on both channel chains.
    virtual void showLoadedUserIrs (int selectedIndex) = 0;
    // A load is running and decodes file `fileNumber` (from 1) of `fileCount`.
    virtual void showUserIrLoadProgress (int fileNumber, int fileCount) = 0;
    // The load has ended (applied, failed or nothing to do): clear the loading state and
    // release the chooser. Not called for a load that was cancelled.
    virtual void userIrLoadEnded() = 0;
    // Show an OK card titled "User IRs".
    virtual void showUserIrMessage (const juce::String& text) = 0;
    // Keep a worker that is still running until the processor joins it.
    virtual void addPendingTask (std::unique_ptr<std::thread> thread, UserIrCancelToken cancelToken) = 0;
    virtual juce::String getProductName() const = 0;
};

// One cab selector's loads. Only one load is current: a new one or the loader's end cancels
// the previous one. Message thread only.
class UserIrLoader
{
public:
    explicit UserIrLoader (UserIrLoadClient& client);
    // Cancels the load; workers that have finished are joined, running ones are handed to
    // the client. Destroy the loader before the client's members that addPendingTask uses.
    ~UserIrLoader();

    // The chooser's results (empty when the user cancelled).
    void start (const juce::Array<juce::File>& chosen);
    void cancelPendingLoad();

    bool isLoading() const noexcept { return loading; }
    int runningWorkers() const noexcept { return (int) workers.size(); }

    UserIrLimits limits;

private:
    struct Worker
    {
        std::unique_ptr<std::thread> thread;
        UserIrCancelToken cancelToken;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void apply (UserIrLoadResult&& result);
    void showProgress (const UserIrCancelToken& token, int fileIndex, int fileCount);
    void joinWorkerOf (const UserIrCancelToken& token);
    void end();

    UserIrLoadClient& client;
    UserIrCancelToken cancelToken;
    std::vector<Worker> workers; // the current load's, and cancelled ones until their result comes
    bool loading = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UserIrLoader)
    JUCE_DECLARE_NON_COPYABLE (UserIrLoader)
};
