// The chain's stages held sample by sample against an independent model of their formulas
// (ChainModel): input stage and SNAPPER, ELEGANTE and MORSO, both amp channels with the
// Padé clipper, power amp and sag, the short room. Each case plays two plucked notes after
// a silent start that lets every first-block ramp settle.
#include <gtest/gtest.h>

#include "ChainModel.h"
#include "ChainTestRig.h"

#include <cmath>

namespace
{
using namespace chaintest;

constexpr double warmUpSeconds = 0.1;
constexpr int blockSize = 64;

// Two plucked notes after warmUpSeconds of silence: 110 Hz, damped at 0.12 s where a softer
// 165 Hz note starts (so that followers release), six harmonics each.
std::vector<float> plucks (double rate, double seconds, float amplitude)
{
    const int start = (int) std::lround (warmUpSeconds * rate);
    std::vector<float> x ((size_t) (start + std::lround (seconds * rate)), 0.0f);
    auto note = [] (double t, double hz, double decay) {
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * hz * h * t) / h;
        return v * std::exp (-t / decay);
    };
    for (size_t i = (size_t) start; i < x.size(); ++i)
    {
        const double t = (double) (i - (size_t) start) / rate;
        const double damp = t < 0.12 ? 1.0 : std::exp (-(t - 0.12) / 0.002);
        const double v = note (t, 110.0, 0.2) * damp + (t >= 0.12 ? 0.3 * note (t - 0.12, 165.0, 0.3) : 0.0);
        x[i] = (float) (amplitude * 0.6 * v);
    }
    return x;
}

// A setting change at a time after the silent start.
struct Change
{
    double atSeconds;
    SnapshotEdit edit;
};

struct Comparison
{
    std::vector<float> chain;
    std::vector<double> model;
    size_t from = 0; // first sample of the notes
    double nullDb = 0.0;
};

// Runs the chain and the model over the same notes with the cabs bypassed (the model has no
// convolution) and the given settings and changes.
Comparison compare (const SnapshotEdit& setup, const std::vector<Change>& changes = {}, double rate = 48000.0,
                    double seconds = 0.25, float amplitude = 0.5f)
{
    auto settings = [&setup] (ParameterSnapshot& s) {
        s.cabBypass = true;
        if (setup)
            setup (s);
    };
    Rig rig (settings, rate);
    chainmodel::Chain model (rate, rig.s);

    Comparison c;
    c.chain = plucks (rate, seconds, amplitude);
    c.from = (size_t) std::lround (warmUpSeconds * rate);
    size_t next = 0;
    for (size_t pos = 0; pos < c.chain.size(); pos += blockSize)
    {
        if (next < changes.size() && pos >= c.from + (size_t) std::lround (changes[next].atSeconds * rate))
        {
            rig.change (changes[next].edit);
            model.change (rig.s);
            ++next;
        }
        const int n = (int) std::min<size_t> (blockSize, c.chain.size() - pos);
        for (size_t i = pos; i < pos + (size_t) n; ++i)
            c.model.push_back (model.process (c.chain[i]));
        rig.process (c.chain.data() + pos, n);
    }
    c.nullDb = chainmodel::nullDb (c.chain, c.model, c.from);
    return c;
}

// The chain must follow the model closely. What is left is float against double: JUCE's
// float designs miss the low corners by up to 0.007 dB, and the CRUNCH preamp's gain of up
// to 24 dB amplifies rounding (measured: -78 dB for the pedals, -50 to -60 dB through the
// amp). A wrong constant in any formula gives -40 dB or more.
constexpr double closeDb = -45.0;

struct Case
{
    const char* name;
    SnapshotEdit setup;
};

void expectCasesMatchTheModel (const std::vector<Case>& cases, double rate = 48000.0)
{
    for (const auto& c : cases)
    {
        const auto r = compare (c.setup, {}, rate);
        EXPECT_LT (r.nullDb, closeDb) << c.name << " at " << rate << " Hz";
        EXPECT_GT (rms (r.chain, r.from, r.chain.size()), 1.0e-3) << c.name << ": the notes must sound";
    }
}

// Energy of a - b over the energy of b, in dB, from `from` on.
double differenceDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    return chainmodel::nullDb (a, std::vector<double> (b.begin(), b.end()), from);
}

// What a setting adds (a switched stage, a knob moved): the chain's difference between two
// runs against the model's. Float rounding common to both runs cancels here, so a stage's
// own effect is held much closer than the whole output.
double contributionNullDb (const Comparison& with, const Comparison& without)
{
    std::vector<float> chain;
    std::vector<double> model;
    for (size_t i = 0; i < with.chain.size(); ++i)
    {
        chain.push_back (with.chain[i] - without.chain[i]);
        model.push_back (with.model[i] - without.model[i]);
    }
    return chainmodel::nullDb (chain, model, with.from);
}

constexpr double contributionCloseDb = -35.0;

void expectContributionMatchesTheModel (const SnapshotEdit& with, const SnapshotEdit& without,
                                        const std::vector<Change>& changes = {}, double seconds = 0.25,
                                        double closeEnoughDb = contributionCloseDb)
{
    const auto a = compare (with, changes, 48000.0, seconds), b = compare (without, {}, 48000.0, seconds);
    EXPECT_LT (contributionNullDb (a, b), closeEnoughDb);
    // The setting must be heard, or the comparison shows nothing.
    EXPECT_GT (differenceDb (a.chain, b.chain, a.from), -40.0);
}

void pedalsOnly (ParameterSnapshot& s)
{
    s.tabBypassAmp = true;
}
} // namespace

// ---- input stage and SNAPPER --------------------------------------------------------------------

TEST (ChainStages, InputGainHighPassAndGateFollowTheirFormulas)
{
    expectCasesMatchTheModel ({
        { "40 Hz high-pass", [] (ParameterSnapshot& s) { pedalsOnly (s); s.ampHighPass = false; } },
        { "180 Hz high-pass, +6 dB", [] (ParameterSnapshot& s) { pedalsOnly (s); s.inputGain = 6.0f; } },
        { "CRUNCH takes 3 dB less", [] (ParameterSnapshot& s) { pedalsOnly (s); s.channel2Selected = true; } },
        // Opens at -20 dB, closes 6 dB lower: the softer second note closes and reopens it.
        { "gate at -80", [] (ParameterSnapshot& s) { pedalsOnly (s); s.gateThreshold = -80.0f; } },
    });
}

TEST (ChainStages, SnapperTimesAndCurveFollowSnapAndSensitivity)
{
    std::vector<Case> cases;
    for (float snap : { 0.0f, 25.0f, 50.0f, 75.0f, 100.0f })
        for (float sens : { 3.0f, 9.0f })
            cases.push_back ({ "snap", [snap, sens] (ParameterSnapshot& s) {
                                  pedalsOnly (s);
                                  s.snapPedalOn = true;
                                  s.snapPedalSnap = snap;
                                  s.snapPedalSensitivity = sens;
                                  s.snapPedalOutput = -3.0f;
                              } });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "case " << i);
        expectCasesMatchTheModel ({ cases[i] });
    }

    // The attack and release times matter: the ends of the Snap knob sound apart.
    const auto quick = compare (cases[1].setup), slow = compare (cases[9].setup);
    EXPECT_GT (differenceDb (quick.chain, slow.chain, quick.from), -20.0);
}

// ---- drive pedals -------------------------------------------------------------------------------

TEST (ChainStages, EleganteDriveToneAndBiteFollowTheirFormulas)
{
    std::vector<Case> cases;
    for (float drive : { 0.0f, 5.0f, 10.0f })
        for (auto [tone, bite] : { std::pair { 0.0f, 0.0f }, std::pair { 10.0f, 10.0f }, std::pair { 3.0f, 7.0f } })
            cases.push_back ({ "elegante", [=] (ParameterSnapshot& s) {
                                  pedalsOnly (s);
                                  s.elegantePedalOn = true;
                                  s.elegantePedalDrive = drive;
                                  s.elegantePedalTone = tone;
                                  s.elegantePedalBite = bite;
                                  s.elegantePedalLevel = 4.0f;
                              } });
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "case " << i);
        expectCasesMatchTheModel ({ cases[i] });
    }
}

TEST (ChainStages, MorsoDriveMappingAndBothVoicesFollowTheirFormulas)
{
    // Drive 4.5 is where u reaches 1 (gainExtra starts), 2.25 where mix changes slope.
    for (bool mode : { false, true })
        for (float drive : { 0.0f, 2.25f, 4.5f, 7.0f, 10.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " drive " << drive);
            expectCasesMatchTheModel ({ { "morso", [=] (ParameterSnapshot& s) {
                                             pedalsOnly (s);
                                             s.morsoPedalOn = true;
                                             s.morsoPedalType = mode;
                                             s.morsoPedalDrive = drive;
                                             s.morsoPedalLevel = -3.0f;
                                         } } });
        }
}

// ---- amp channels -------------------------------------------------------------------------------

TEST (ChainStages, CleanVolumesBrightBlendAndToneFollowTheirFormulas)
{
    struct Knobs
    {
        float vol1, vol2;
        bool bright;
        float bass, mid, treble;
    } knobs[] = {
        { 0.0f, 5.0f, false, 5.0f, 5.0f, 5.0f },   // no bright blend, Vol1 -6 dB
        { 4.0f, 0.0f, false, 5.0f, 5.0f, 5.0f },   // Vol2 at 0 dB
        { 10.0f, 10.0f, true, 5.0f, 5.0f, 5.0f },  // full blend, bright switch, both volumes up
        { 7.0f, 3.0f, true, 0.0f, 10.0f, 2.0f },   // tone knobs away from the middle
        { 2.5f, 8.0f, false, 10.0f, 0.0f, 10.0f },
    };
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (testing::Message() << "Vol1 " << k.vol1 << " Vol2 " << k.vol2 << " bright " << k.bright);
        expectCasesMatchTheModel ({ { "clean", [k] (ParameterSnapshot& s) {
                                         s.ampVol1 = k.vol1;
                                         s.ampVol2 = k.vol2;
                                         s.ampBright = k.bright;
                                         s.ampBass = k.bass;
                                         s.ampMid = k.mid;
                                         s.ampTreble = k.treble;
                                     } } });
    }
}

TEST (ChainStages, CrunchPreampPerSamplePathFollowsItsFormulas)
{
    struct Knobs
    {
        float gain, bloom;
        bool tight;
        float lowPassHz, highPassHz;
    } knobs[] = {
        { 0.0f, 0.0f, false, 5500.0f, 130.0f },
        { 5.0f, 5.0f, false, 5500.0f, 130.0f },
        { 10.0f, 7.0f, true, 5500.0f, 130.0f },
        { 7.5f, 10.0f, false, 20000.0f, 60.0f }, // low-pass pulled down to its limit
        { 3.0f, 2.0f, true, 3000.0f, 300.0f },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& k : knobs)
        {
            SCOPED_TRACE (testing::Message() << "gain " << k.gain << " bloom " << k.bloom << " tight " << k.tight);
            expectCasesMatchTheModel ({ { "crunch", [k] (ParameterSnapshot& s) {
                                             s.channel2Selected = true;
                                             s.ampVol1 = k.gain;
                                             s.ampVol2 = k.bloom;
                                             s.ampDjent = k.tight;
                                             s.preampLowPassFreq = k.lowPassHz;
                                             s.preampHighPassFreq = k.highPassHz;
                                             s.ampMid = 7.0f;
                                             s.ampTreble = 0.5f;
                                         } } },
                                      rate);
        }

    // Played hard, the follower's envelope reaches its clamp and the bias moves the clipping
    // point: a wrong bias slope shows as -41 to -43 dB, where the chain otherwise follows the
    // model to -57 dB or better.
    for (float gain : { 5.0f, 10.0f })
    {
        const auto r = compare ([gain] (ParameterSnapshot& s) {
            s.channel2Selected = true;
            s.ampVol1 = gain;
            s.ampVol2 = 5.0f;
            s.ampMaster = 0.0f;
        }, {}, 48000.0, 0.25, 2.0f);
        EXPECT_LT (r.nullDb, -50.0) << "gain " << gain << " played hard";
    }
}

TEST (ChainStages, PadeDriveFollowsMasterAndRampsOverTwentyThreeMilliseconds)
{
    for (bool crunch : { false, true })
    {
        for (float master : { 0.0f, 5.0f, 7.5f, 10.0f })
        {
            SCOPED_TRACE (testing::Message() << "crunch " << crunch << " master " << master);
            expectCasesMatchTheModel ({ { "master", [=] (ParameterSnapshot& s) {
                                             s.channel2Selected = crunch;
                                             s.ampMaster = master;
                                         } } });
        }
        // A Master move in the middle of a note glides the drive (and moves d1, d2 at once).
        const auto r = compare ([=] (ParameterSnapshot& s) { s.channel2Selected = crunch; s.ampMaster = 5.0f; },
                                { { 0.05, [] (ParameterSnapshot& s) { s.ampMaster = 10.0f; } } });
        EXPECT_LT (r.nullDb, closeDb) << "crunch " << crunch;
    }
}

// ---- power amp and sag --------------------------------------------------------------------------

TEST (ChainStages, PowerAmpVoicingsFollowMasterInBothChannels)
{
    // Master 0 gives d1 = d2 = 1; Master 10 gives d1 = 4 (CLEAN) or 6 (CRUNCH).
    for (bool crunch : { false, true })
        for (bool sixL6 : { false, true })
            for (float master : { 0.0f, 3.0f, 10.0f })
            {
                SCOPED_TRACE (testing::Message() << "crunch " << crunch << " 6L6 " << sixL6 << " master " << master);
                expectCasesMatchTheModel ({ { "power amp", [=] (ParameterSnapshot& s) {
                                                 s.channel2Selected = crunch;
                                                 s.powerAmp6L6 = sixL6;
                                                 s.ampMaster = master;
                                             } } });
            }
}

TEST (ChainStages, ValveSwitchCrossfadesTheVoicingsOverTwentyFiveMilliseconds)
{
    for (bool crunch : { false, true })
    {
        auto setup = [crunch] (bool sixL6, float master) {
            return [=] (ParameterSnapshot& s) {
                s.channel2Selected = crunch;
                s.powerAmp6L6 = sixL6;
                s.ampMaster = master;
            };
        };
        for (float master : { 0.0f, 5.0f, 10.0f })
        {
            SCOPED_TRACE (testing::Message() << "crunch " << crunch << " master " << master);
            expectContributionMatchesTheModel (setup (true, master), setup (false, master));
        }
        for (bool toSixL6 : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "crunch " << crunch << " to 6L6 " << toSixL6);
            const std::vector<Change> flip { { 0.03, [=] (ParameterSnapshot& s) { s.powerAmp6L6 = toSixL6; } } };
            EXPECT_LT (compare (setup (! toSixL6, 8.0f), flip).nullDb, closeDb);
            expectContributionMatchesTheModel (setup (! toSixL6, 8.0f), setup (! toSixL6, 8.0f), flip);
        }
    }
}

TEST (ChainStages, SagFollowsTheEnvelopeWithItsDepthAndOnRamps)
{
    // Played softly (CLEAN at low volumes) the envelope stays below the 0.1 gain floor and
    // the follower's attack and release shape the gain; hard (CRUNCH) it sits on the floor.
    struct Amp
    {
        bool crunch;
        float volumes, master;
    } amps[] = { { false, 1.0f, 2.0f }, { true, 5.0f, 8.0f } };
    for (const auto& amp : amps)
    {
        SCOPED_TRACE (testing::Message() << "crunch " << amp.crunch);
        auto setup = [amp] (float sag) {
            return [=] (ParameterSnapshot& s) {
                s.channel2Selected = amp.crunch;
                s.ampVol1 = s.ampVol2 = amp.volumes;
                s.ampMaster = amp.master;
                s.sagAmount = sag;
            };
        };
        expectCasesMatchTheModel ({ { "sag 5.25", setup (5.25f) }, { "sag 10", setup (10.0f) } });
        expectContributionMatchesTheModel (setup (5.25f), setup (0.0f));
        expectContributionMatchesTheModel (setup (10.0f), setup (0.0f));

        // Switched on in a note: the follower has kept running while off.
        expectContributionMatchesTheModel (setup (0.0f), setup (0.0f),
                                           { { 0.05, [] (ParameterSnapshot& s) { s.sagAmount = 10.0f; } } });
        // Switched off: after its ramp the stage passes the signal unchanged; the depth keeps
        // its last value for the fade.
        expectContributionMatchesTheModel (setup (10.0f), setup (0.0f),
                                           { { 0.05, [] (ParameterSnapshot& s) { s.sagAmount = 0.0f; } } });
        // A new depth glides.
        expectContributionMatchesTheModel (setup (10.0f), setup (0.0f),
                                           { { 0.05, [] (ParameterSnapshot& s) { s.sagAmount = 2.0f; } } });
    }
}

// ---- short room ---------------------------------------------------------------------------------

TEST (ChainStages, ShortRoomAddsItsReverbScaledByTheMix)
{
    for (bool crunch : { false, true })
    {
        auto room = [crunch] (float mix) {
            return [=] (ParameterSnapshot& s) {
                s.channel2Selected = crunch;
                s.shortRoomMix = mix;
            };
        };
        for (float mix : { 0.3f, 0.6f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "crunch " << crunch << " mix " << mix);
            expectCasesMatchTheModel ({ { "room", room (mix) } });
            // Long enough for the combs to recirculate about twenty times; the room is linear,
            // so its contribution is held closer (measured -54 to -61 dB).
            expectContributionMatchesTheModel (room (mix), room (0.0f), {}, 0.6, -48.0);
        }
    }

    // At mix 0 the room is skipped: turned up later, it starts from clean buffers, with the
    // size of the mix it had at that synchronisation.
    expectContributionMatchesTheModel ({}, {}, { { 0.1, [] (ParameterSnapshot& s) { s.shortRoomMix = 0.6f; } } });
}
