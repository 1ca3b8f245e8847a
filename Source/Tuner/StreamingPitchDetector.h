// State of the normal-mode (streaming) pitch detector: band-limits and decimates the input,
// keeps a history and analyses it every hop. Owned by TunerEngine; used on the "TunerEngine"
// thread, prepared on the message thread while that thread is stopped.
#pragma once

#include "Tuner/NoteTracker.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// Biquad in transposed direct form II, double precision.
struct TunerBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double in) noexcept
    {
        const double out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return out;
    }

    void clear() noexcept { s1 = s2 = 0.0; }

    static TunerBiquad highPass (double sampleRate, double cutoff, double q) noexcept;
    static TunerBiquad lowPass (double sampleRate, double cutoff, double q) noexcept;
};

struct StreamingDetectorState
{
    // Fourth-order Butterworth as two sections.
    static constexpr double butterworthQ1 = 0.5411961, butterworthQ2 = 1.30656296;

    double inputRate = 48000.0;
    double rate = 24000.0;        // decimated rate R
    double lowPassCutoff = 4000.0;
    int decimation = 2;
    int decimationCounter = 0;

    TunerBiquad highPass, lowPass1, lowPass2;

    int hop = 128;
    int minLag = 2;
    int maxLag = 1044;
    int window = 2048;            // W
    int frameLength = 0;          // F
    int warmUp = 0;               // X
    int historyLength = 0;
    int levelWindow = 0;
    int minRefinementLength = 0;

    std::vector<float> history;   // historyLength + hop values
    int writePosition = 0;

    int fftOrder = 1;
    int fftSize = 2;              // N
    std::unique_ptr<juce::dsp::FFT> fft;

    std::vector<float> frame;
    std::vector<float> fftA, fftB;
    std::vector<float> difference;
    std::vector<float> harmonic;
    std::vector<float> hann;
    std::vector<double> prefix;
    std::vector<double> refinement;

    NoteTracker tracker { NoteTracker::Mode::normal };
};
