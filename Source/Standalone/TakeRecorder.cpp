// The take recorder of the plug-in holder: every take is a DI file (the raw device input)
// and an Amp file (the device output), with the safety limiter held on while it runs.
#include "Standalone/StandalonePluginHolder.h"

#include "Platform/Platform.h"
#include "Processor/PluginProcessor.h"

#include <cmath>

namespace juce::orvvix_standalone
{
namespace
{
constexpr int lastTakeNumber = 2147483646;
// A file may appear between the search for a free number and the file's creation; give
// up after this many numbers in a row turned out taken.
constexpr int maxNumberAttempts = 1000;
// Each writer's queue holds at least this long at the device rate (and never less than
// 32768 samples), so the disk may stall for a while before audio is lost.
constexpr double queueSeconds = 2.0;
constexpr int minQueueSamples = 32768;

const juce::String safeModeId ("safeMode");

juce::AudioProcessorValueTreeState& parameterTree (juce::AudioProcessor& processor)
{
    return static_cast<OrvVixAmpAudioProcessor&> (processor).getValueTreeState();
}

bool deviceIsUsable (juce::AudioIODevice* device)
{
    // After a JACK server shutdown JUCE keeps the device, closed, at rate 0.
    return device != nullptr && device->isOpen() && device->getCurrentSampleRate() > 0.0;
}
} // namespace

juce::File OrvStandalonePluginHolder::takeFile (const juce::File& folder, int number, bool amp)
{
    return folder.getChildFile ("orvVIX Rec " + juce::String (number) + (amp ? " Amp.wav" : " DI.wav"));
}

int OrvStandalonePluginHolder::findNextRecordingNumber (const juce::File& folder, int first)
{
    // A number is free only when nothing at all carries either name: a folder named like a
    // take would make its file impossible to create.
    for (int n = juce::jmax (1, first); n <= lastTakeNumber; ++n)
        if (! orv::platform::fileExists (takeFile (folder, n, false))
            && ! orv::platform::fileExists (takeFile (folder, n, true)))
            return n;
    return -1;
}

juce::String OrvStandalonePluginHolder::startRecording (const juce::File& folder)
{
    if (isRecording.load())
        return {};
    if ((bool) shouldMuteInput.getValue())
        return "Input is muted. Switch to LIVE before recording.";
    if (folder == juce::File())
        return "Choose a recordings folder first.";
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "Couldn't create the recordings folder.";

    auto* device = deviceManager.getCurrentAudioDevice();
    if (! deviceIsUsable (device))
        return "No active audio device is available.";
    const int diChannels = juce::jmax (1, device->getActiveInputChannels().countNumberOfSetBits());
    const int ampChannels = juce::jmax (1, device->getActiveOutputChannels().countNumberOfSetBits());
    const double sampleRate = juce::jmax (1.0, device->getCurrentSampleRate());
    if (device->getInputChannelNames().isEmpty())
        return "No usable input channel is active.";

    const auto* safeMode = parameterTree (*processor).getRawParameterValue (safeModeId);
    safeModeForcedForTake = ! (safeMode != nullptr && safeMode->load() > 0.5f);
    if (safeModeForcedForTake)
        setSafeModeParameter (true);

    if (auto error = openTakeFiles (folder, sampleRate, diChannels, ampChannels); error.isNotEmpty())
    {
        stopRecording (true, {});
        return error;
    }

    droppedBlocks = 0;
    takeProblemPosted = false;
    isRecording = true;
    postRecordingState (true);
    return {};
}

// Chooses the take's number and creates both files; a name taken in the meantime moves
// the take to the next free number.
juce::String OrvStandalonePluginHolder::openTakeFiles (const juce::File& folder, double sampleRate, int diChannels,
                                                       int ampChannels)
{
    int first = 1;
    for (int attempt = 0; attempt < maxNumberAttempts; ++attempt)
    {
        takeNumber = findNextRecordingNumber (folder, first);
        if (takeNumber <= 0)
            break;
        if (onTakeNumberChosenForTest)
            onTakeNumberChosenForTest (takeNumber);

        diFile = takeFile (folder, takeNumber, false);
        ampFile = takeFile (folder, takeNumber, true);
        TakeFileWriter::OpenResult result;
        auto error = openRecordingWriter (diFile, sampleRate, diChannels, diWriter, activeDiWriter, result);
        if (result == TakeFileWriter::OpenResult::opened && error.isEmpty())
        {
            error = openRecordingWriter (ampFile, sampleRate, ampChannels, ampWriter, activeAmpWriter, result);
            if (result == TakeFileWriter::OpenResult::nameTaken)
            {
                // Our own DI file of this number is still empty: take it back.
                activeDiWriter = nullptr;
                diWriter = nullptr;
                diFile.deleteFile();
            }
        }
        if (result != TakeFileWriter::OpenResult::nameTaken)
            return error;
        first = takeNumber + 1;
    }
    takeNumber = 0;
    return "Couldn't allocate a new recording number.";
}

juce::String OrvStandalonePluginHolder::openRecordingWriter (const juce::File& file, double sampleRate, int channels,
                                                             std::unique_ptr<TakeFileWriter>& owner,
                                                             std::atomic<TakeFileWriter*>& active,
                                                             TakeFileWriter::OpenResult& result)
{
    active = nullptr;
    owner = nullptr;

    const int queueSamples = juce::jmax (minQueueSamples, (int) std::ceil (sampleRate * queueSeconds));
    juce::String error;
    owner = TakeFileWriter::create (file, sampleRate, channels, queueSamples, result, error);
    if (owner == nullptr)
        return error;

    owner->attach (recorderThread, [this] { reportTakeProblem(); });
    active = owner.get();
    return {};
}

// Writer thread (a failed write) or the audio thread's drop counter seen by it: end the
// take on the message thread; stopRecording then reports what went wrong.
void OrvStandalonePluginHolder::reportTakeProblem()
{
    if (takeProblemPosted.exchange (true))
        return;
    juce::WeakReference<OrvStandalonePluginHolder> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* holder = weak.get(); holder != nullptr && holder->isRecording.load())
            holder->stopRecording (true, {});
    });
}

void OrvStandalonePluginHolder::stopRecording (bool restoreLimiter, const juce::String& message)
{
    bool wasRunning = false;
    int number = 0;
    std::unique_ptr<TakeFileWriter> di, amp;
    {
        const juce::ScopedLock sl (deviceManager.getAudioCallbackLock());
        wasRunning = isRecording.exchange (false);
        number = takeNumber;
        takeNumber = 0;
        activeDiWriter = nullptr;
        activeAmpWriter = nullptr;
        di = std::move (diWriter);
        amp = std::move (ampWriter);
    }

    juce::String writeError;
    for (auto* w : { di.get(), amp.get() })
        if (w != nullptr)
            if (auto e = w->finish(); writeError.isEmpty())
                writeError = e;
    di = nullptr;
    amp = nullptr;

    if (restoreLimiter)
        restoreSafeModeAfterTake();
    postRecordingState (false);
    if (! wasRunning)
        return;

    const auto text = takeEndMessage (message, writeError, droppedBlocks.load() > 0);
    if (text.isNotEmpty())
    {
        if (auto callback = onRecordingError)
            juce::MessageManager::callAsync ([callback, text] { callback (text); });
    }
    else if (number >= 1)
    {
        if (auto callback = onRecordingFinished)
            juce::MessageManager::callAsync ([callback, number] { callback (number); });
    }
}

// A failed write comes first: the file is incomplete. Then the caller's reason, then lost blocks.
juce::String OrvStandalonePluginHolder::takeEndMessage (const juce::String& message, const juce::String& writeError,
                                                        bool dropped) const
{
    if (writeError.isNotEmpty())
        return writeError;
    if (message.isNotEmpty())
        return message;
    if (dropped)
        return "Recording stopped because the recording couldn't be written fast enough. Some audio is missing from:\n"
               + diFile.getFullPathName() + "\n" + ampFile.getFullPathName();
    return {};
}

void OrvStandalonePluginHolder::setSafeModeParameter (bool on)
{
    if (auto* p = parameterTree (*processor).getParameter (safeModeId))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
        p->endChangeGesture();
    }
}

void OrvStandalonePluginHolder::restoreSafeModeAfterTake()
{
    // exchange: a device stop on its own thread and the message thread never both restore.
    if (safeModeForcedForTake.exchange (false))
        setSafeModeParameter (false);
}

void OrvStandalonePluginHolder::postRecordingState (bool value)
{
    juce::WeakReference<OrvStandalonePluginHolder> weak (this);
    juce::MessageManager::callAsync ([weak, value]
    {
        if (auto* holder = weak.get())
            holder->recording = value;
    });
}
} // namespace juce::orvvix_standalone
