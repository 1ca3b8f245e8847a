// editor-bench: the real editor in a window (needs a display, e.g. Xvfb), idle, with or
// without audio on another thread: message-thread CPU, paint passes and opening times.
#include "EditorSession.h"

#include "UI/PluginEditor.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace cli
{
namespace
{
struct BenchOptions
{
    double seconds = 10.0;
    int page = -1;
    std::string audio = "none";
};

BenchOptions parse (Args& args)
{
    BenchOptions o;
    while (! args.empty())
    {
        const auto flag = args.next ("an option");
        if (flag == "--seconds")
        {
            const juce::String s (args.next ("--seconds"));
            o.seconds = s.getDoubleValue();
            if (! s.containsOnly ("0123456789.") || o.seconds <= 0.0)
                fail (usage, "--seconds takes a positive number, not \"" + s + "\"");
        }
        else if (flag == "--page")
            o.page = nextPageArgument (args);
        else if (flag == "--audio")
        {
            o.audio = args.next ("--audio");
            if (o.audio != "none" && o.audio != "phrase")
                fail (usage, "--audio takes none or phrase");
        }
        else
            fail (usage, "unknown option \"" + juce::String (flag) + "\"");
    }
    return o;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The window's content: the editor with a transparent layer above it that counts the
// window's paint passes (any repaint of the editor repaints the layer too).
struct BenchContent : juce::Component
{
    struct PaintCounter : juce::Component
    {
        PaintCounter() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };

    explicit BenchContent (OrvVixAmpAudioProcessor& p) : editor (std::make_unique<OrvVixAmpAudioProcessorEditor> (p))
    {
        addAndMakeVisible (*editor);
        addAndMakeVisible (counter);
        setSize (editor->getWidth(), editor->getHeight());
    }
    void resized() override
    {
        editor->setBounds (getLocalBounds());
        counter.setBounds (getLocalBounds());
    }

    std::unique_ptr<OrvVixAmpAudioProcessorEditor> editor;
    PaintCounter counter;
};

// Runs the message loop as a host or the standalone program does, blocking until the next
// event, for the given time. runDispatchLoopUntil instead wakes every millisecond to look at
// the clock and would measure mostly itself. A stopped loop stays stopped: this is the run's
// last pumping.
void runHostLoopFor (double seconds)
{
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();
}

// Opens a window with a new editor and waits for its first paint; the time in ms.
double openWindow (OrvVixAmpAudioProcessor& p, int page, std::unique_ptr<BenchContent>& content)
{
    const double t0 = wallSeconds();
    content = std::make_unique<BenchContent> (p);
    if (page >= 0)
        content->editor->selectTab (page);
    content->setTopLeftPosition (40, 40);
    content->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    content->setVisible (true);
    while (content->counter.paints == 0 && wallSeconds() - t0 < 10.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    if (content->counter.paints == 0)
        fail (refused, "the editor's window never painted");
    return (wallSeconds() - t0) * 1000.0;
}
} // namespace

int runEditorBench (Args& args)
{
    const auto o = parse (args);
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        fail (refused, "editor-bench needs a display (run it under Xvfb)");

    EditorSession session ({});
    session.feed (1.0);
    if (o.audio == "phrase")
        session.startRealTimeFeed();

    std::unique_ptr<BenchContent> content;
    const double openFirst = openWindow (session.processor(), o.page, content);
    content.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const double openAgain = openWindow (session.processor(), o.page, content);
    // Let the opening settle and the meters fall silent: an idle editor is measured, not its start.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);

    const int paintsBefore = content->counter.paints;
    const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
    runHostLoopFor (o.seconds);
    const double cpu = threadCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
    const int paints = content->counter.paints - paintsBefore;
    const int page = content->editor->getCurrentTab();
    content.reset();
    session.stopRealTimeFeed();

    std::cout << "page: " << pageNameForIndex (page) << "\n"
              << "audio: " << o.audio << "\n"
              << "message_thread_cpu_percent: " << formatFloat (100.0 * cpu / wall) << "\n"
              << "paints_per_s: " << formatFloat ((double) paints / wall) << "\n"
              << "open_ms_first: " << formatFloat (openFirst) << "\n"
              << "open_ms_again: " << formatFloat (openAgain) << "\n";
    return ok;
}
} // namespace cli
