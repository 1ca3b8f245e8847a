#include "Tuner/TunerEngine.h"

#include "Platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int preparedFastWindow = 2560; // 53 ms at 48 kHz
constexpr int preparedFastHop = 384;     // 8 ms at 48 kHz
constexpr int idleSleepMs = 2;
} // namespace

TunerEngine::TunerEngine (TunerInputQueue& inputQueue, TunerReadingSlot& readingSlot)
    : juce::Thread ("TunerEngine"), queue (inputQueue), slot (readingSlot)
{
}

TunerEngine::~TunerEngine()
{
    stop();
}

void TunerEngine::prepare (double rate)
{
    jassert (! isThreadRunning());

    prepareStreamingDetector (rate);
    sampleRate = rate;
    fastWindowLength = preparedFastWindow;
    fastHop = preparedFastHop;
    fastState.dcPreviousInput = fastState.dcPreviousOutput = 0.0f;
    fastState.highPass.clear();
    fastState.lowPass.clear();
    prepareFastAnalysis (rate);
    fastWindow.assign ((size_t) fastWindowLength, 0.0f);
    fastHighPassed.assign ((size_t) fastWindowLength, 0.0f);
    fastBandLimited.assign ((size_t) fastWindowLength, 0.0f);
    fastFill = 0;
    queue.clearCounters();
    fastState.tracker.prepare (rate, fastHop);
    fastState.tracker.reset();

    workA.assign ((size_t) fastWindowLength, 0.0f);
    workB.assign ((size_t) fastWindowLength, 0.0f);
    readBuffer.assign ((size_t) readChunk, 0.0f);
}

void TunerEngine::reset()
{
    jassert (! isThreadRunning());

    fastState.tracker.reset();
    resetStreamingDetector();
}

void TunerEngine::stop()
{
    jassert (juce::Thread::getCurrentThread() != this);

    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();
    while (isThreadRunning())
        juce::Thread::sleep (idleSleepMs);
}

void TunerEngine::run()
{
    while (! threadShouldExit())
        if (! pullAndAnalyse())
            wait (idleSleepMs);
}

bool TunerEngine::pullAndAnalyse()
{
    juce::ScopedNoDenormals noDenormals;
    const float referenceHz = reference.load();

    if (fastMode == 0)
    {
        const int got = queue.read (readBuffer.data(), (int) readBuffer.size());
        if (got <= 0)
            return false;
        sanitise (readBuffer.data(), got);
        feedStreamingDetector (readBuffer.data(), got, referenceHz, slot);
        return true;
    }

    if (fastFill < fastWindowLength)
    {
        const int got = queue.read (fastWindow.data() + fastFill, fastWindowLength - fastFill);
        if (got <= 0)
            return false;
        sanitise (fastWindow.data() + fastFill, got);
        filterFastInput (fastFill, got);
        fastFill += got;
        if (fastFill < fastWindowLength)
            return true;
    }

    runFastStep (referenceHz);

    // Drop the oldest hop; the rest of the window moves to the front.
    const int keep = fastHop < fastWindowLength ? fastWindowLength - fastHop : 0;
    if (keep > 0)
        for (auto* w : { &fastWindow, &fastHighPassed, &fastBandLimited })
            std::memmove (w->data(), w->data() + fastHop, (size_t) keep * sizeof (float));
    fastFill = keep;
    return true;
}

void TunerEngine::publish (const TunerReadingRecord& record, TunerReadingSlot& target) noexcept
{
    target.write (record);
    publishedCount.fetch_add (1);
}

// A non-finite or runaway input sample would stick in the filters' memories and silence the
// tuner until it is reopened; such samples are analysed as 0 (the same rule as the output
// scrub).
void TunerEngine::sanitise (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]) || std::abs (x[i]) > 32.0f)
            x[i] = 0.0f;
}

// The shared clock, so the overlay's "now" and the readings' stamps agree (and tests drive both).
double TunerEngine::nowSeconds() noexcept
{
    return orv::platform::nowMsHiRes() * 0.001;
}
