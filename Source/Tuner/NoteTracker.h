// Note tracker: turns per-step pitch estimates into the locked note, the smoothed cents and
// the published reading. Runs on the "TunerEngine" thread only; allocation-free.
#pragma once

#include "Tuner/TunerHandoff.h"

#include <array>
#include <cstdint>

// Tracker state; all times are sample counts at the tracker's analysis rate.
struct NoteTrackerState
{
    int32_t lockedNote = -1;
    int32_t initialCandidate = -1;
    int32_t initialHistory = 0; // 4-bit pattern of confident steps
    int32_t initialTime = 0;
    int32_t switchCandidate = -1;
    int32_t switchHistory = 0;
    int32_t switchTime = 0;
    int32_t postLockHold = 0;
    int32_t postStepHold = 0;
    int32_t timeOnNote = 0;
    int32_t edgeTime = 0;
    int32_t noPitchTime = 0;
    int32_t silenceTime = 0;
    int32_t holdReleaseCount = 0;
    int32_t holdReleaseLength = 0;

    bool smoothingValid = false;
    float smoothedCents = 0.0f;
    float lastCents = 0.0f;
    float fastCoefficient = 0.0f;
    float slowCoefficient = 0.0f;

    std::array<float, 5> centsRing {};
    int32_t centsWrite = 0;
    int32_t centsCount = 0;

    std::array<float, 3> medianRing {}; // fast mode only
    int32_t medianWrite = 0;
    int32_t medianCount = 0;

    TunerReadingRecord lastRecord;
};

class NoteTracker
{
public:
    // Normal mode follows the streaming detector, fast mode the fast-mode detector; they
    // differ in timings, the outlier rule, the slew limit and the median stage.
    enum class Mode
    {
        normal,
        fast
    };

    static constexpr float silenceDb = -69.0f;

    explicit NoteTracker (Mode trackerMode) noexcept : mode (trackerMode) {}

    // Analysis rate r (samples per second) and step length h (samples per step).
    void prepare (double analysisRate, int stepLength) noexcept;
    void reset() noexcept;

    // Silence bookkeeping before an estimate: returns true when the step must be a silent
    // step (the level has stayed below -69 dB for 0.25 s).
    bool updateSilence (float levelDb) noexcept;
    TunerReadingRecord silentStep (double now) noexcept;
    TunerReadingRecord step (float frequency, float confidence, float level, double now, float reference) noexcept;

    const NoteTrackerState& getState() const noexcept { return state; }
    Mode getMode() const noexcept { return mode; }

    // Level in dB mapped to 0..1 over -69..0 dB.
    static float levelFromDb (float levelDb) noexcept;
    static float levelDbFromRms (double rms) noexcept;
    // Cents of f above note n with A4 = reference.
    static float centsFromNote (float frequency, int note, float reference) noexcept;

private:
    void lockTo (int note, float frequency, float reference) noexcept;
    bool seconds (int32_t samples, double limit) const noexcept { return (double) samples / rate >= limit; }

    Mode mode;
    double rate = 44100.0;
    int32_t hop = 1;
    NoteTrackerState state;
};
