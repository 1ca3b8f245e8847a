// The chain's noise gate: a power detector with hold, opening and closing thresholds 6 dB
// apart, attack and release per channel, and a mix that fades the gate in and out with its
// threshold knob. process runs on the audio thread (no lock, no allocation).
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct ParameterSnapshot;

class NoiseGate
{
public:
    struct Settings
    {
        float thresholdDb = 0.0f; // 0 (or above -0.05) is off

        static Settings from (const ParameterSnapshot& s) noexcept;
        bool active() const noexcept { return thresholdDb < -0.05f; }
    };

    struct View
    {
        float gain;
        bool open;
        int holdCounter;
        int holdLength;
        float openThreshold, closeThreshold; // as power
    };

    // Preparing thread. mixSteps is the mix ramp's length in samples.
    void prepare (double sampleRate, int mixSteps) noexcept;
    void reset() noexcept;

    // Audio thread, at each synchronisation: coefficients for the rate, and the mix's first
    // value.
    void sync (const Settings& settings, double sampleRate) noexcept;

    // Audio thread. crunch picks the release of the active amp channel.
    void process (float* x, int n, const Settings& settings, bool crunch) noexcept;

    View getState() const noexcept { return { gain, open, holdCounter, holdLength, openThreshold, closeThreshold }; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void setCoefficients (double sampleRate) noexcept;
    void initialiseMix (bool active) noexcept;
    void clearState() noexcept;
    void updateThresholds (float thresholdDb, bool active) noexcept;
    void run (float* x, int n, bool active) noexcept;

    float power = 0.0f;
    float gain = 1.0f, target = 1.0f;
    int holdCounter = 0;
    bool open = true;
    float detectorCoeff = 0.0f, attackCoeff = 0.0f, releaseCoeff = 0.0f;
    int holdLength = 0;
    float releaseCrunch = 0.0f, releaseClean = 0.0f;
    float lastThresholdDb = 1000.0f;
    float openThreshold = 0.0f, closeThreshold = 0.0f;
    Ramp mix;
    bool mixInitialised = false;
};
