// Note tracker rules, driven with synthetic per-step estimates.
#include <gtest/gtest.h>

#include "Tuner/NoteTracker.h"

#include <cmath>

namespace
{
using Mode = NoteTracker::Mode;

float above (float hz, float cents) { return hz * std::pow (2.0f, cents / 1200.0f); }

struct Rig
{
    Rig (Mode mode = Mode::normal, double rate = 24000.0, int hop = 128) : tracker (mode), r (rate), h (hop)
    {
        tracker.prepare (rate, hop);
        tracker.reset();
    }

    TunerReadingRecord step (float f, float c = 0.9f, float level = 0.8f, float reference = 440.0f)
    {
        now += h / r;
        return tracker.step (f, c, level, now, reference);
    }

    // Steps until the record is valid; returns the step count (1-based), or -1.
    int stepsToLock (float f, float c = 0.9f, float level = 0.8f, float reference = 440.0f, int limit = 200)
    {
        for (int i = 1; i <= limit; ++i)
            if (step (f, c, level, reference).valid)
                return i;
        return -1;
    }

    TunerReadingRecord hold (float f, double seconds, float c = 0.9f)
    {
        TunerReadingRecord last;
        for (int i = 0; i < (int) std::ceil (seconds * r / h); ++i)
            last = step (f, c);
        return last;
    }

    NoteTracker tracker;
    double r;
    int h;
    double now = 0.0;
};

struct LockCase
{
    const char* what;
    Mode mode;
    double rate;
    int hop;
    float frequency;
    float confidence;
    float level;
    int expectedSteps; // -1: never locks
};

class NoteTrackerLock : public testing::TestWithParam<LockCase>
{
};

TEST_P (NoteTrackerLock, LocksAfterTheInitialTimeOnConfidentSteps)
{
    const auto c = GetParam();
    Rig rig (c.mode, c.rate, c.hop);
    EXPECT_EQ (rig.stepsToLock (c.frequency, c.confidence, c.level), c.expectedSteps);
}

// Normal mode at 24 kHz, hop 128: 0.04 s needs 8 steps. Fast mode at 44.1 kHz, hop 384:
// 0.04 s needs 5 steps, but 180..235 Hz lock after 0.0328 s, i.e. 4 steps.
INSTANTIATE_TEST_SUITE_P (
    Cases, NoteTrackerLock,
    testing::Values (LockCase { "steadyA4", Mode::normal, 24000.0, 128, 440.0f, 0.9f, 0.8f, 8 },
                     LockCase { "acceptedButNeverConfident", Mode::normal, 24000.0, 128, 440.0f, 0.62f, 0.8f, -1 },
                     LockCase { "belowLockConfidence", Mode::normal, 24000.0, 128, 440.0f, 0.57f, 0.8f, -1 },
                     LockCase { "tooQuiet", Mode::normal, 24000.0, 128, 440.0f, 0.9f, 0.08f, -1 },
                     LockCase { "fastLowBand", Mode::fast, 44100.0, 384, 200.0f, 0.9f, 0.8f, 4 },
                     LockCase { "fastAboveBand", Mode::fast, 44100.0, 384, 300.0f, 0.9f, 0.8f, 5 },
                     LockCase { "normalIgnoresBand", Mode::normal, 24000.0, 128, 200.0f, 0.9f, 0.8f, 8 }),
    [] (const testing::TestParamInfo<LockCase>& info) { return std::string (info.param.what); });

TEST (NoteTracker, SteadyA4ReadsNoteSixtyNineAtZeroCents)
{
    Rig rig;
    const auto r = rig.hold (440.0f, 0.5);
    EXPECT_TRUE (r.valid);
    EXPECT_EQ (r.note, 69);
    EXPECT_NEAR (r.cents, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ (r.frequency, 440.0f);
    EXPECT_FLOAT_EQ (r.confidence, 0.9f);
    EXPECT_FLOAT_EQ (r.level, 0.8f);
}

struct ReferenceCase
{
    float reference, frequency;
    int note;
    float cents;
};

class NoteTrackerReference : public testing::TestWithParam<ReferenceCase>
{
};

TEST_P (NoteTrackerReference, NotesAndCentsFollowTheReference)
{
    const auto c = GetParam();
    Rig rig;
    TunerReadingRecord r;
    for (int i = 0; i < 200; ++i)
        r = rig.step (c.frequency, 0.9f, 0.8f, c.reference);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.note, c.note);
    EXPECT_NEAR (r.cents, c.cents, 0.05f);
}

INSTANTIATE_TEST_SUITE_P (Cases, NoteTrackerReference,
                          testing::Values (ReferenceCase { 390.0f, 390.0f, 69, 0.0f }, // A4 is then 390 Hz
                                           ReferenceCase { 390.0f, 440.0f, 71, 8.8f },  // 208.8 cents above
                                           ReferenceCase { 470.0f, 440.0f, 68, -14.2f },
                                           ReferenceCase { 440.0f, 82.406889f, 40, 0.0f }, // E2
                                           ReferenceCase { 440.0f, 1318.5102f, 88, 0.0f })); // E6

TEST (NoteTracker, FortyCentsSharpStaysOnTheNote)
{
    Rig rig;
    const auto r = rig.hold (above (440.0f, 40.0f), 3.0);
    EXPECT_EQ (r.note, 69);
    EXPECT_NEAR (r.cents, 40.0f, 0.2f);
}

TEST (NoteTracker, FiftyFiveCentsSharpWalksUpOneSemitone)
{
    Rig rig;
    rig.hold (440.0f, 0.3);
    const float f = above (440.0f, 55.0f);

    // The 56-cent hysteresis keeps the lock at first...
    auto r = rig.hold (f, 0.1);
    EXPECT_EQ (r.note, 69);

    // ...until the deviation has stayed beyond the edge: then the lock walks to A#4.
    r = rig.hold (f, 2.0);
    EXPECT_EQ (r.note, 70);
    EXPECT_NEAR (r.cents, -45.0f, 0.2f);
}

TEST (NoteTracker, SeventyCentsSharpSwitchesAfterTheSwitchTime)
{
    Rig rig;
    ASSERT_EQ (rig.stepsToLock (440.0f), 8);
    const float f = above (440.0f, 70.0f);

    // 0.085 s at 128 samples per 24 kHz step = 16 steps; the lock holds until then.
    for (int i = 1; i < 16; ++i)
    {
        const auto r = rig.step (f);
        ASSERT_TRUE (r.valid);
        ASSERT_EQ (r.note, 69) << "step " << i;
    }
    const auto r = rig.step (f);
    EXPECT_EQ (r.note, 70);
    EXPECT_NEAR (r.cents, -30.0f, 0.5f);
}

TEST (NoteTracker, SwitchNeedsMostlyConfidentSteps)
{
    Rig rig;
    rig.hold (440.0f, 0.3);
    const float f = above (440.0f, 70.0f);
    // 0.59 is accepted with a lock (above 0.52) but not confident for a switch (0.595).
    const auto r = rig.hold (f, 1.0, 0.59f);
    EXPECT_EQ (r.note, 69);
}

struct WildCase
{
    const char* what;
    Mode mode;
    double rate;
    int hop;
    float wildCents;
};

class NoteTrackerWild : public testing::TestWithParam<WildCase>
{
};

TEST_P (NoteTrackerWild, SingleWildEstimateDoesNotMoveTheReading)
{
    const auto c = GetParam();
    Rig rig (c.mode, c.rate, c.hop);
    const auto before = rig.hold (440.0f, 0.5);
    ASSERT_EQ (before.note, 69);

    const auto wild = rig.step (above (440.0f, c.wildCents));
    EXPECT_TRUE (wild.valid);
    EXPECT_EQ (wild.note, 69);
    EXPECT_NEAR (wild.cents, before.cents, 0.5f);

    const auto after = rig.step (440.0f);
    EXPECT_EQ (after.note, 69);
    EXPECT_NEAR (after.cents, before.cents, 0.5f);
}

// 120 cents: re-expressed as +20 and outvoted by the median; 1200 cents: an outlier in normal
// mode (last record returned), re-expressed and outvoted in fast mode.
INSTANTIATE_TEST_SUITE_P (Cases, NoteTrackerWild,
                          testing::Values (WildCase { "normalJump", Mode::normal, 24000.0, 128, 120.0f },
                                           WildCase { "normalOctave", Mode::normal, 24000.0, 128, 1200.0f },
                                           WildCase { "fastJump", Mode::fast, 48000.0, 384, 120.0f },
                                           WildCase { "fastOctave", Mode::fast, 48000.0, 384, 1200.0f }),
                          [] (const testing::TestParamInfo<WildCase>& info) { return std::string (info.param.what); });

TEST (NoteTracker, LostPitchIsHeldBrieflyThenForgotten)
{
    Rig rig;
    rig.hold (440.0f, 0.3);

    // Hold release: 0.03 s = 720 samples at 24 kHz, so six steps still show the note with a
    // falling confidence.
    float lastConfidence = 1.0f;
    for (int i = 0; i < 6; ++i)
    {
        const auto r = rig.step (0.0f, 0.0f);
        ASSERT_TRUE (r.valid) << "step " << i;
        EXPECT_EQ (r.note, 69);
        EXPECT_LT (r.confidence, lastConfidence);
        lastConfidence = r.confidence;
    }
    EXPECT_EQ (lastConfidence, 0.0f);
    EXPECT_FALSE (rig.step (0.0f, 0.0f).valid);

    // Before 0.2 s without pitch the lock survives: the note returns at once.
    for (int i = 0; i < 20; ++i)
        rig.step (0.0f, 0.0f);
    EXPECT_TRUE (rig.step (440.0f).valid);

    // After 0.2 s (38 steps) it is gone and the note has to lock from scratch.
    for (int i = 0; i < 38; ++i)
        rig.step (0.0f, 0.0f);
    EXPECT_EQ (rig.tracker.getState().lockedNote, -1);
    EXPECT_EQ (rig.stepsToLock (440.0f), 8);
}

TEST (NoteTracker, SilenceReportsAfterAQuarterSecondAndForgetsAfterPointFour)
{
    Rig rig;
    rig.hold (440.0f, 0.3);

    // The caller's protocol: a silent level counts up; once due, the silent step replaces the
    // estimate.
    int steps = 0;
    while (! rig.tracker.updateSilence (-90.0f))
        ++steps;
    EXPECT_EQ (steps + 1, 47); // 0.25 s at 128 samples per 24 kHz step
    const auto r = rig.tracker.silentStep (1.0);
    EXPECT_FALSE (r.valid);
    EXPECT_EQ (r.level, 0.0f);
    EXPECT_EQ (r.confidence, 0.0f);
    EXPECT_EQ (r.note, 0);
    EXPECT_EQ (r.timeSeconds, 1.0);
    EXPECT_EQ (rig.tracker.getState().lockedNote, 69); // reported, not yet forgotten

    for (int i = 0; i < 28; ++i) // up to 0.4 s: 75 steps in all
    {
        ASSERT_TRUE (rig.tracker.updateSilence (-90.0f));
        rig.tracker.silentStep (1.0);
    }
    EXPECT_EQ (rig.tracker.getState().lockedNote, -1);

    // Any level at or above -69 dB ends the silence at once.
    EXPECT_FALSE (rig.tracker.updateSilence (-69.0f));
}

TEST (NoteTracker, LevelMapping)
{
    EXPECT_FLOAT_EQ (NoteTracker::levelFromDb (-100.0f), 0.0f);
    EXPECT_FLOAT_EQ (NoteTracker::levelFromDb (-69.0f), 0.0f);
    EXPECT_FLOAT_EQ (NoteTracker::levelFromDb (-34.5f), 0.5f);
    EXPECT_FLOAT_EQ (NoteTracker::levelFromDb (6.0f), 1.0f);
    EXPECT_FLOAT_EQ (NoteTracker::levelDbFromRms (0.0), -140.0f);
}

TEST (NoteTracker, ResetForgetsTheLockButKeepsThePreparation)
{
    Rig rig;
    rig.hold (440.0f, 0.3);
    rig.tracker.reset();
    EXPECT_EQ (rig.tracker.getState().lockedNote, -1);
    EXPECT_EQ (rig.tracker.getState().holdReleaseLength, 720);
    EXPECT_EQ (rig.stepsToLock (440.0f), 8);
}
} // namespace
