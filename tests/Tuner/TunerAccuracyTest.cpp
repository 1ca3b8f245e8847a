// Measured behaviour of the whole analysis path (queue, detector, note tracker) on clean notes,
// silence and noise. The engine runs on the test thread, so time is input time, not wall time.
#include <gtest/gtest.h>

#include "TunerTestRig.h"

using namespace tunertest;

namespace
{
enum class Kind
{
    sine,
    plucked
};

struct AccuracyCase
{
    double rate;
    bool fast;
    Kind kind;
};

std::string caseName (const testing::TestParamInfo<AccuracyCase>& info)
{
    const auto& c = info.param;
    return std::to_string ((int) c.rate) + (c.fast ? "_fast" : "_normal") + (c.kind == Kind::sine ? "_sine" : "_plucked");
}

// E2 to E6 in major thirds, each detuned by a different amount so that the reading has to
// follow the deviation, not just land on 0.
struct NoteCase
{
    int note;
    double detuneCents;
};
const NoteCase notes[] = { { 40, 0.0 },  { 44, 17.0 }, { 48, -23.0 }, { 52, 38.0 }, { 56, -41.0 }, { 60, 0.0 }, { 64, 9.0 },
                           { 68, -12.0 }, { 72, 31.0 }, { 76, -36.0 }, { 80, 0.0 }, { 84, 22.0 }, { 88, -7.0 } };

constexpr double settledFrom = 0.6, settledTo = 0.9; // seconds after the note starts
constexpr int e5 = 76;

class TunerAccuracy : public testing::TestWithParam<AccuracyCase>
{
};

TEST_P (TunerAccuracy, LocksQuicklyAndReadsWithinACent)
{
    const auto c = GetParam();
    const double lockLimit = c.fast ? 0.2 : 0.15;

    for (const auto& n : notes)
    {
        SCOPED_TRACE ("note " + std::to_string (n.note) + " detune " + std::to_string (n.detuneCents));
        const double hz = midiToHz (n.note) * std::pow (2.0, n.detuneCents / 1200.0);
        // Normal mode holds +-0.5 cent up to E5; everything else +-1 cent.
        const double bound = (! c.fast && n.note <= e5) ? 0.5 : 1.0;

        EngineRig rig (c.rate, c.fast);
        const auto trace = rig.run (c.kind == Kind::sine ? sine (hz, c.rate) : pluckedHarmonics (hz, c.rate), settledTo);

        const double locked = lockTime (trace, n.note);
        ASSERT_GE (locked, 0.0) << "never locked";
        EXPECT_LE (locked, lockLimit);

        int checked = 0;
        for (const auto& r : trace)
        {
            if (r.inputSeconds < settledFrom)
                continue;
            ASSERT_TRUE (r.record.valid) << "at " << r.inputSeconds << " s";
            ASSERT_EQ (r.record.note, n.note) << "at " << r.inputSeconds << " s";
            EXPECT_NEAR (r.record.cents, n.detuneCents, bound) << "at " << r.inputSeconds << " s";
            EXPECT_NEAR (centsBetween (r.record.frequency, hz), 0.0, bound) << "at " << r.inputSeconds << " s";
            ++checked;
        }
        EXPECT_GT (checked, 20);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, TunerAccuracy,
                          testing::Values (AccuracyCase { 44100.0, false, Kind::sine }, AccuracyCase { 44100.0, false, Kind::plucked },
                                           AccuracyCase { 48000.0, false, Kind::sine }, AccuracyCase { 48000.0, false, Kind::plucked },
                                           AccuracyCase { 96000.0, false, Kind::plucked },
                                           AccuracyCase { 44100.0, true, Kind::sine }, AccuracyCase { 44100.0, true, Kind::plucked },
                                           AccuracyCase { 48000.0, true, Kind::sine }, AccuracyCase { 48000.0, true, Kind::plucked },
                                           AccuracyCase { 96000.0, true, Kind::plucked }),
                          caseName);

struct NoPitchCase
{
    double rate;
    bool fast;
};

class TunerNoPitch : public testing::TestWithParam<NoPitchCase>
{
};

TEST_P (TunerNoPitch, SilenceGivesClearedRecords)
{
    const auto c = GetParam();
    EngineRig rig (c.rate, c.fast);
    const auto trace = rig.run (silence(), 1.0);
    ASSERT_FALSE (trace.empty());
    for (const auto& r : trace)
    {
        EXPECT_FALSE (r.record.valid);
        if (r.inputSeconds > 0.35) // past the 0.25 s silence report
        {
            EXPECT_EQ (r.record.level, 0.0f);
            EXPECT_EQ (r.record.confidence, 0.0f);
            EXPECT_EQ (r.record.frequency, 0.0f);
        }
    }
}

TEST_P (TunerNoPitch, WhiteNoiseAtMinus20dBGivesNoReading)
{
    const auto c = GetParam();
    for (unsigned seed : { 1u, 2u, 3u })
    {
        EngineRig rig (c.rate, c.fast);
        const auto trace = rig.run (whiteNoise (0.1f, seed), 2.0);
        ASSERT_FALSE (trace.empty());
        for (const auto& r : trace)
            ASSERT_FALSE (r.record.valid) << "seed " << seed << " at " << r.inputSeconds << " s, note " << r.record.note;
        // The level is measured, not silenced: about -20 dB maps to about 0.7.
        EXPECT_GT (trace.back().record.level, 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, TunerNoPitch,
                          testing::Values (NoPitchCase { 44100.0, false }, NoPitchCase { 48000.0, false },
                                           NoPitchCase { 44100.0, true }, NoPitchCase { 48000.0, true }),
                          [] (const testing::TestParamInfo<NoPitchCase>& info) {
                              return std::to_string ((int) info.param.rate) + (info.param.fast ? "_fast" : "_normal");
                          });

// A note that follows another one: the lock moves to the new note within the switch time.
TEST (TunerAccuracy, FollowsANoteChange)
{
    for (bool fast : { false, true })
    {
        SCOPED_TRACE (fast ? "fast" : "normal");
        EngineRig rig (48000.0, fast);
        rig.run (pluckedHarmonics (midiToHz (45), 48000.0), 0.6);
        const auto trace = rig.run (pluckedHarmonics (midiToHz (50), 48000.0), 0.6);
        const double moved = lockTime (trace, 50);
        ASSERT_GE (moved, 0.0);
        EXPECT_LE (moved, 0.25);
        EXPECT_EQ (trace.back().record.note, 50);
        EXPECT_NEAR (trace.back().record.cents, 0.0f, 1.0f);
    }
}
} // namespace
