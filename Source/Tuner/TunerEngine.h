// TunerEngine: the chromatic tuner's analysis thread "TunerEngine". It pulls input samples
// from the TunerInputQueue (filled by the audio thread), runs the normal-mode or fast-mode
// detector, tracks the note and publishes one reading per analysis step into the
// TunerReadingSlot. The message thread creates, prepares, resets, starts and stops it.
#pragma once

#include "Tuner/FastPitchDetector.h"
#include "Tuner/StreamingPitchDetector.h"
#include "Tuner/TunerHandoff.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

class TunerEngine : public juce::Thread
{
public:
    TunerEngine (TunerInputQueue& inputQueue, TunerReadingSlot& readingSlot);
    ~TunerEngine() override;

    void run() override;

    // Message thread, thread stopped: sizes every buffer for the rate (allocates).
    void prepare (double sampleRate);
    // Message thread, thread stopped: forgets the note lock and the detectors' running state;
    // keeps buffers, rate, reference and mode.
    void reset();
    // Any thread but the engine's own: asks the thread to end and waits until it has.
    void stop();

    // One pass of the analysis loop: reads what the queue holds (up to 512 samples in normal
    // mode, up to the missing part of the window in fast mode) and runs the analysis steps
    // it completes. Returns false when nothing was ready. Runs on the engine thread, or on
    // the caller's thread while the engine thread is stopped (deterministic tests).
    bool pullAndAnalyse();

    // Written by the processor under its tuner lock; read by the engine every step.
    std::atomic<float> reference { 440.0f };
    // 0 normal, non-zero fast; written only while the thread is stopped.
    int fastMode = 0;

    double getSampleRate() const noexcept { return sampleRate; }
    int getFastWindowLength() const noexcept { return fastWindowLength; }
    int getFastHop() const noexcept { return fastHop; }
    const StreamingDetectorState& getStreamingDetectorState() const noexcept { return streaming; }
    // Number of readings published since construction (diagnostics and tests).
    uint64_t getPublishedCount() const noexcept { return publishedCount.load(); }

    // The fast-mode detectors, over a buffer of n samples at the rate fs.
    PitchEstimate detectFastPeriod (const float* x, int n, float fs, float maxFrequency) noexcept;
    PitchEstimate detectSpectralPitch (const float* x, int n, float fs, float harmonicLimit, float searchLimit,
                                       float acceptLimit) noexcept;

private:
    void prepareStreamingDetector (double fs);
    void resetStreamingDetector() noexcept;
    void feedStreamingDetector (const float* samples, int count, float referenceHz, TunerReadingSlot& slot) noexcept;
    void analyseStreamingHop (float referenceHz, TunerReadingSlot& slot) noexcept;
    PitchEstimate estimateStreaming (double expectedLag) noexcept;

    void prepareFastAnalysis (double fs);
    void filterFastInput (int start, int count) noexcept;
    void runFastStep (float referenceHz) noexcept;

    void publish (const TunerReadingRecord& record, TunerReadingSlot& target) noexcept;
    static void sanitise (float* x, int n) noexcept;
    static double nowSeconds() noexcept;

    TunerInputQueue& queue;
    TunerReadingSlot& slot;
    double sampleRate = 44100.0;
    int fastWindowLength = 2048;
    int fastHop = 256;

    FastAnalysisState fastState;
    StreamingDetectorState streaming;

    std::vector<float> fastWindow;
    int fastFill = 0;
    // The window after the DC blocker and high-pass, and after the low-pass as well. Each
    // input sample passes the filters once, when it arrives, so their memories always
    // continue the same stream (re-filtering the overlapping window from the memory left at
    // its end would restart them 2176 samples in the past on every step).
    std::vector<float> fastHighPassed, fastBandLimited;

    // Loop working buffers, sized in prepare so that a step never allocates.
    std::vector<float> workA, workB, readBuffer;

    std::atomic<uint64_t> publishedCount { 0 };

    static constexpr int readChunk = 512;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerEngine)
};
