/*
 * Runs an amp processor on a throwaway data folder and pushes synthetic guitar input through it
 * block by block. The caller's own loop and the background thread both end in processNextBlock,
 * which moves the play position and reuses one work block without a lock. So call feed before the
 * real-time feed starts or after it has stopped.
 */
#include "EditorSession.h"

#include "Platform/Platform.h"
#include "TestPhrase.h"

#include <chrono>
#include <cmath>

namespace cli
{
namespace
{
constexpr double steadyToneHz = 110.0; // A2
constexpr double inputSeconds = testphrase::phraseSeconds;
} // namespace

int pageIndexForName (const std::string& name)
{
    if (name == "pedals") return 0;
    if (name == "amp") return 1;
    if (name == "cab") return 2;
    if (name == "rack") return 3;
    return -1;
}

int nextPageArgument (Args& args)
{
    const auto name = args.next ("--page");
    const int page = pageIndexForName (name);
    if (page < 0)
        fail (usage, "--page takes amp, pedals, cab or rack, not \"" + juce::String (name) + "\"");
    return page;
}

const char* pageNameForIndex (int index)
{
    static const char* const names[] { "pedals", "amp", "cab", "rack" };
    // Out-of-range indices clamp: -1 gives "pedals", 7 gives "rack". The order must match
    // pageIndexForName.
    return names[juce::jlimit (0, 3, index)];
}

EditorSession::EditorSession (const SettingsOptions& settings)
{
    dataFolder = juce::File::createTempFile ("orvvix-editor-session");
    dataFolder.createDirectory();
    // Set before the processor exists, so a folder lookup in its constructor already lands here.
    orv::platform::setAppDataFolderOverride (dataFolder);

    proc = std::make_unique<OrvVixAmpAudioProcessor>();
    applySettingsOptions (settings, *proc);
    juce::MemoryBlock state;
    proc->getStateInformation (state);
    proc->setStateInformation (state.getData(), (int) state.getSize());
    proc->installShippedPresetsNow();

    proc->setRateAndBufferSizeDetails (sampleRate, blockSize);
    proc->prepareToPlay (sampleRate, blockSize);
    // One full pass, 48000 * 16 = 768000 samples, which processNextBlock loops.
    input = testphrase::makeBuffer (sampleRate, (int) (sampleRate * inputSeconds), 2);
    block.setSize (2, blockSize);
}

EditorSession::~EditorSession()
{
    // The thread uses the processor, so it is joined first; the override and folder outlast the
    // processor.
    stopRealTimeFeed();
    proc->releaseResources();
    proc.reset();
    orv::platform::setAppDataFolderOverride ({});
    dataFolder.deleteRecursively();
}

void EditorSession::processNextBlock()
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            // Counts on across blocks, so the sine keeps its phase; the phrase wraps, with n =
            // 768000 reading sample 0 again.
            const auto n = position + i;
            block.setSample (ch, i, steadyTone ? 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi
                                                                          * steadyToneHz * (double) n / sampleRate)
                                               : input.getSample (ch, (int) (n % input.getNumSamples())));
        }
    juce::MidiBuffer midi;
    proc->processBlock (block, midi);
    position += blockSize;
}

void EditorSession::feed (double seconds)
{
    // Rounds up to whole blocks: 1 second is 93.75 blocks, so 94 run.
    for (int k = 0, blocks = (int) std::ceil (seconds * sampleRate / blockSize); k < blocks; ++k)
        processNextBlock();
}

void EditorSession::startRealTimeFeed()
{
    // A second start returns here; assigning over a running std::thread would terminate the
    // program.
    if (feeding.exchange (true))
        return;
    feeder = std::thread ([this]
    {
        using clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = clock::now();
        while (feeding.load())
        {
            processNextBlock();
            // Steps from the last deadline, not from now, so processing time adds no drift to the
            // 10.67 ms period.
            next += std::chrono::duration_cast<clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    });
}

void EditorSession::stopRealTimeFeed()
{
    // Repeated stops do nothing. The loop checks the flag after its sleep, so the join can wait
    // about a period.
    if (feeding.exchange (false) && feeder.joinable())
        feeder.join();
}
} // namespace cli
