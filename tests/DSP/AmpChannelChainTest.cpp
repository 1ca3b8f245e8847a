// The channel chain driven directly with a ParameterSnapshot, as the processor drives it.
#include <gtest/gtest.h>

#include "CabTestSupport.h"
#include "ChainTestRig.h"
#include "DSP/AmpChannelChain.h"
#include "RtGuard.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#if defined(__SSE__) || defined(__x86_64__)
  #include <xmmintrin.h>
  // Compiles the floating-point mode test at the end only where the SSE control register exists.
  // Elsewhere the macro stays undefined, which #if reads as 0.
  #define ORV_TEST_HAS_MXCSR 1
#endif

namespace
{
using namespace chaintest;

// A design's coefficients normalised the way JUCE's filter holds them: b0, b1, b2, a1, a2.
std::array<float, 5> normalised (const std::array<float, 6>& design)
{
    // The constructor takes b0, b1, b2, a0, a1, a2, divides by a0 and drops it. A design of 2, 0,
    // 0, 2, 1, 0 is therefore held as 1, 0, 0, 0.5, 0, which is why five values remain.
    const juce::dsp::IIR::Coefficients<float> c (design);
    return { c.coefficients[0], c.coefficients[1], c.coefficients[2], c.coefficients[3], c.coefficients[4] };
}

// Everything that can be switched on, on.
void everythingOn (ParameterSnapshot& s)
{
    // A knob at -60 puts the gate's open threshold at -100 + 60 = -40 dB; 0 would switch the gate
    // off. Both ampBright and ampDjent are set further down, because each channel reads only one
    // of them.
    s.gateThreshold = -60.0f;
    s.snapPedalOn = s.elegantePedalOn = s.morsoPedalOn = true;
    s.morsoPedalDrive = 7.0f;
    s.ampBright = s.ampDjent = s.powerAmp6L6 = true;
    s.sagAmount = 5.25f;
    s.ampMaster = 8.0f;
    s.ampPresence = 10.0f;
    s.shortRoomMix = 0.5f;
    s.cab1Delay = 1.0f;
    s.cab2PhaseFlip = true;
    s.cabBlend = 0.4f;
}
} // namespace

// ---- construction and preparation -------------------------------------------------------------

TEST (AmpChannelChain, FreshChainIsUnpreparedAndSilent)
{
    AmpChannelChain chain;
    EXPECT_EQ (chain.getSampleRate(), 0.0);
    EXPECT_FALSE (chain.getCabEngine (1).isPrepared());
    EXPECT_FALSE (chain.getCabEngine (2).isPrepared());
    EXPECT_TRUE (chain.getGateState().open);
    EXPECT_EQ (chain.getGateState().gain, 1.0f);

    ParameterSnapshot s;
    setParameterSnapshotDefaults (s);
    // The input is a half-scale sine, so zeros afterwards prove that an unprepared chain clears
    // the block and does not pass it through.
    auto x = sine (440.0, 0.5f, 256, 48000.0);
    float* channels[] = { x.data() };
    juce::dsp::AudioBlock<float> b (channels, 1, x.size());
    chain.process (juce::dsp::ProcessContextReplacing<float> (b), s);
    for (float v : x)
        ASSERT_EQ (v, 0.0f);
}

TEST (AmpChannelChain, ARateChangeInSyncRedesignsTheFixedFilters)
{
    Rig rig ({}, 48000.0);
    // No block is processed after this call, so the redesign has to happen inside syncToSnapshot
    // itself. At 96 kHz the cap of 0.49 x rate is 47040 Hz, which leaves the low-pass at its full
    // 17 kHz.
    rig.chain.syncToSnapshot (rig.s, 96000.0);
    EXPECT_EQ (rig.chain.getSampleRate(), 96000.0);
    const auto expected = normalised (juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (96000.0, 17000.0f, 0.707f));
    const auto& actual = rig.chain.getFilter (F::voicing8).coefficients();
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-6f);
}

// ---- silence and hostile input ----------------------------------------------------------------

TEST (AmpChannelChain, SilenceInGivesExactSilenceOutThroughEveryStage)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (bool crunch : { false, true })
            for (bool morsoMode : { false, true })
                for (bool cabBypass : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << rate << " crunch " << crunch << " morso " << morsoMode
                                                     << " cabBypass " << cabBypass);
                    Rig rig (
                        [&] (ParameterSnapshot& s) {
                            everythingOn (s);
                            s.channel2Selected = crunch;
                            s.morsoPedalType = morsoMode;
                            s.cabBypass = cabBypass;
                        },
                        rate);
                    auto out = rig.run (std::vector<float> ((size_t) rig.samples (0.1), 0.0f));
                    // Move knobs and switches so that every ramp runs once.
                    rig.change ([] (ParameterSnapshot& s) {
                        s.ampBass = 9.0f;
                        s.ampMaster = 2.0f;
                        s.powerAmp6L6 = false;
                        // This switch and the channel are toggled, not set, so together with the
                        // outer loops each of them is crossed in both directions.
                        s.morsoPedalType = ! s.morsoPedalType;
                        s.channel2Selected = ! s.channel2Selected;
                        s.cab1Delay = 0.0f;
                    });
                    const auto more = rig.run (std::vector<float> ((size_t) rig.samples (0.15), 0.0f), 100);
                    out.insert (out.end(), more.begin(), more.end());
                    // The comparison is exact, so the smallest offset or ramp residue fails.
                    // Negative zero compares equal to zero, so the polarity flip of cab 2 cannot
                    // fail it by sign alone.
                    for (size_t i = 0; i < out.size(); ++i)
                        ASSERT_EQ (out[i], 0.0f) << "sample " << i;
                }
}

TEST (AmpChannelChain, NoNonFiniteSampleLeavesTheChainAndABadBlockLeavesNoTrace)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Each generator maps a sample index to a value. The huge square is near the largest float,
    // about 3.4e38, so a gain above roughly 1.13 already overflows it to infinity inside the
    // chain. The full-scale square has 218 samples per half period, about 110 Hz at 48 kHz.
    struct Input
    {
        const char* name;
        std::function<float (int)> sample;
    } inputs[] = {
        { "full-scale square", [] (int i) { return (i / 218) % 2 == 0 ? 1.0f : -1.0f; } },
        { "huge square", [] (int i) { return (i / 50) % 2 == 0 ? 3.0e38f : -3.0e38f; } },
        { "just below the scrub", [] (int i) { return (i % 2 == 0) ? 999999.0f : -999999.0f; } },
        { "infinities", [inf] (int i) { return i % 3 == 0 ? inf : -inf; } },
        { "NaN", [nan] (int) { return nan; } },
        { "denormals", [] (int i) { return (i % 2 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min(); } },
    };

    for (bool ampBypass : { false, true })
        for (bool crunch : { false, true })
            for (bool cabBypass : { false, true })
                for (auto& input : inputs)
                {
                    SCOPED_TRACE (testing::Message() << input.name << " ampBypass " << ampBypass << " crunch " << crunch
                                                     << " cabBypass " << cabBypass);
                    // A new rig for each combination keeps one input's after-effects from reaching
                    // the next. The gains of 30 push the levels up inside the chain as well as at
                    // its input.
                    Rig rig ([&] (ParameterSnapshot& s) {
                        everythingOn (s);
                        s.inputGain = 30.0f;
                        s.ampCh1Output = s.ampCh2Output = 30.0f;
                        s.tabBypassAmp = ampBypass;
                        s.channel2Selected = crunch;
                        s.cabBypass = cabBypass;
                    });
                    std::vector<float> x ((size_t) rig.samples (0.1));
                    for (size_t i = 0; i < x.size(); ++i)
                        x[i] = input.sample ((int) i);
                    for (float v : rig.run (x))
                        ASSERT_TRUE (std::isfinite (v));

                    // The next clean signal comes through: no filter state was poisoned.
                    if (cabBypass || ampBypass)
                    {
                        // Checked only where the output does not depend on the cab convolutions:
                        // the cab bypass skips them, and so does the amp bypass, which leaves just
                        // the input high-pass.
                        const auto clean = rig.run (sine (440.0, 0.1f, rig.samples (0.3), rig.rate));
                        for (float v : clean)
                            ASSERT_TRUE (std::isfinite (v));
                        // Only the second half, the last 0.15 s, is measured, so the ramps and the
                        // gate have time to recover from the bad block first.
                        EXPECT_GT (rms (clean, clean.size() / 2, clean.size()), 1.0e-3);
                    }
                }
}

// ---- block splitting and the channel switch ----------------------------------------------------

TEST (AmpChannelChain, ABlockRunsIn64SamplePiecesWhileAToneKnobRamps)
{
    auto setup = [] (ParameterSnapshot& s) { s.cabBypass = true; };
    Rig whole (setup), pieces (setup);
    // 64 samples to settle, 64 in which the ramp starts and 512 to compare: 640 in all.
    const auto input = noise (64 + 64 + 512, 0.3f);

    std::vector<float> a (input), b (input);
    whole.process (a.data(), 64);
    pieces.process (b.data(), 64);
    for (auto* r : { &whole, &pieces })
        r->change ([] (ParameterSnapshot& s) {
            s.ampBass = 10.0f;
            s.ampTreble = 0.0f;
        });
    // The block that starts the ramp runs whole in both.
    whole.process (a.data() + 64, 64);
    pieces.process (b.data() + 64, 64);

    // One call of 512 samples against eight of 64. The outputs can agree bit for bit only if the
    // chain itself moves the tone filters at the same samples in both cases, so the result must
    // not depend on the host's block size.
    whole.process (a.data() + 128, 512);
    for (int k = 0; k < 8; ++k)
        pieces.process (b.data() + 128 + 64 * k, 64);

    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << "sample " << i;
}

TEST (AmpChannelChain, ABlockLongerThanPreparedRunsInPreparedPieces)
{
    auto setup = [] (ParameterSnapshot& s) {
        everythingOn (s);
        s.cabBypass = true;
    };
    // Both rigs are prepared for 64 samples, so the 3000 passed in one call far exceed what the
    // chain was told to expect.
    Rig big (setup, 48000.0, 64), small (setup, 48000.0, 64);
    const auto input = noise (3000, 0.3f);
    std::vector<float> a (input), b (input);
    big.process (a.data(), (int) a.size());
    // 3000 is 46 x 64 + 56, so the last piece is a short one and the chain's own splitting must
    // end the same way.
    for (size_t pos = 0; pos < b.size(); pos += 64)
        small.process (b.data() + pos, (int) std::min<size_t> (64, b.size() - pos));
    EXPECT_EQ (a, b);
}

TEST (AmpChannelChain, ChannelSwitchFadesOutSwitchesAtSilenceAndFadesIn)
{
    Rig rig ([] (ParameterSnapshot& s) { s.cabBypass = true; });
    rig.run (sine (1000.0, 0.1f, rig.samples (0.2), rig.rate));
    ASSERT_FALSE (rig.chain.isCrunchActive());
    // Voicing 4 has a different design on each channel, 3 dB here on CLEAN and 4 dB on CRUNCH. Its
    // magnitude therefore shows which channel's filters are loaded, independently of
    // isCrunchActive.
    EXPECT_NEAR (magnitudeDb (rig.chain, F::voicing4, 2150.0), 3.0, 0.01);

    rig.change ([] (ParameterSnapshot& s) { s.channel2Selected = true; });
    // The channel is polled once per block, so the block length is the resolution of switchedAt.
    // Small blocks keep the measured switch time close to the real one.
    constexpr int block = 16;
    int switchedAt = -1;
    std::vector<float> out;
    for (int pos = 0; pos < rig.samples (0.1); pos += block)
    {
        auto x = sine (1000.0, 0.1f, block, rig.rate, pos);
        rig.process (x.data(), block);
        out.insert (out.end(), x.begin(), x.end());
        if (switchedAt < 0 && rig.chain.isCrunchActive())
            switchedAt = pos;
    }

    // The old channel fades out over 0.03 s before the new one is heard.
    const int fade = (int) std::floor (0.03 * rig.rate);
    // At 48 kHz the fade lasts 0.03 x 48000 = 1440 samples, or 90 blocks. switchedAt is the start
    // of the block in which the channel changed, hence the slack of two blocks, 32 samples, either
    // way.
    ASSERT_GE (switchedAt, 0);
    EXPECT_NEAR (switchedAt, fade, 2 * block);
    // The last sample before the block that switches. It has to be exactly zero, or the change of
    // filters would be heard as a click.
    EXPECT_EQ (out[(size_t) switchedAt - 1], 0.0f); // the old channel ended in silence
    EXPECT_GT (peakDb (out, 0, (size_t) block), -40.0);                 // still playing at the start
    EXPECT_GT (peakDb (out, out.size() - 512, out.size()), -40.0);       // and again at the end
    EXPECT_NEAR (magnitudeDb (rig.chain, F::voicing4, 2150.0), 4.0, 0.01); // CRUNCH voicing
    EXPECT_FALSE (rig.chain.isSwitchingChannel());
}

TEST (AmpChannelChain, ChannelSwitchedBackDuringTheFadeNeverChangesChannel)
{
    Rig rig ([] (ParameterSnapshot& s) { s.cabBypass = true; });
    rig.run (sine (1000.0, 0.1f, rig.samples (0.2), rig.rate));

    rig.change ([] (ParameterSnapshot& s) { s.channel2Selected = true; });
    // 0.01 s is 480 samples, a third of the 1440-sample fade, so the switch is pending and the old
    // channel is partly faded when the setting goes back.
    rig.run (sine (1000.0, 0.1f, rig.samples (0.01), rig.rate), 16);
    EXPECT_TRUE (rig.chain.isSwitchingChannel());
    rig.change ([] (ParameterSnapshot& s) { s.channel2Selected = false; });

    std::vector<float> out;
    for (int pos = 0; pos < rig.samples (0.1); pos += 16)
    {
        auto x = sine (1000.0, 0.1f, 16, rig.rate, pos);
        rig.process (x.data(), 16);
        // Checked after every block, since a brief visit to CRUNCH would no longer show at the
        // end.
        ASSERT_FALSE (rig.chain.isCrunchActive());
        out.insert (out.end(), x.begin(), x.end());
    }
    EXPECT_FALSE (rig.chain.isSwitchingChannel());
    // A window of 64 samples is longer than the 48-sample period of 1 kHz at 48 kHz, so each one
    // holds a full cycle. A low peak therefore means a real dip in level and not an unlucky phase.
    for (size_t w = 0; w + 64 <= out.size(); w += 64)
        EXPECT_GT (peakDb (out, w, w + 64), -30.0) << w; // never near silence
    EXPECT_NEAR (magnitudeDb (rig.chain, F::voicing4, 2150.0), 3.0, 0.01);
}

TEST (AmpChannelChain, AfterResetTheFirstBlockTakesTheChannelAtOnce)
{
    Rig rig ([] (ParameterSnapshot& s) { s.cabBypass = true; });
    rig.run (sine (1000.0, 0.1f, rig.samples (0.05), rig.rate));
    rig.chain.reset();
    // The setting changes between the reset and the first block. A chain that has been reset has
    // no sound to fade out, so this block must take the new channel without the fade a running
    // chain goes through.
    rig.s.channel2Selected = true;
    auto x = sine (1000.0, 0.1f, 64, rig.rate);
    rig.process (x.data(), 64);
    EXPECT_TRUE (rig.chain.isCrunchActive());
    EXPECT_FALSE (rig.chain.isSwitchingChannel());
}

// ---- filter designs ---------------------------------------------------------------------------

TEST (AmpChannelChain, ToneFiltersShowTheirDesignGain)
{
    // Each row sets the five tone knobs and probes one filter at one frequency. The CRUNCH treble
    // rows trace a slope of 3 dB per knob step around 5: 7 gives 6 dB and 9 gives 12, while 10
    // would give 15 and is held at 12. The CRUNCH mid is asymmetric, with 15 dB at 10 but -7.5 dB
    // at 0. The mid-driven peak also moves, from 700 Hz to 400 Hz when the mid is turned down to
    // 0.
    struct Case
    {
        const char* what;
        bool crunch;
        float bass, mid, treble, presence, depth;
        F filter;
        // Peaks are probed at their centre, where the design gain is met exactly, so 0.01 dB is
        // enough. A shelf only approaches its plateau, so the CLEAN bass and treble rows need 0.1
        // to 0.3 dB.
        double probeHz, expectedDb, toleranceDb;
    } cases[] = {
        // CLEAN at 5/5/5: bass shelf plateau, mid peak centre, treble shelf plateau.
        { "clean bass", false, 5, 5, 5, 5, 5, F::cleanBass, 15.0, -4.0, 0.15 },
        { "clean mid", false, 5, 5, 5, 5, 5, F::cleanMid, 600.0, -6.0, 0.01 },
        { "clean treble", false, 5, 5, 5, 5, 5, F::cleanTreble, 17000.0, -2.0, 0.1 },
        { "clean bass 10", false, 10, 5, 5, 5, 5, F::cleanBass, 15.0, 8.0, 0.3 },
        { "crunch bass 10", true, 10, 5, 5, 5, 5, F::crunchBass, 150.0, 10.0, 0.01 },
        { "crunch mid 5", true, 5, 5, 5, 5, 5, F::crunchMid, 750.0, 0.0, 0.01 },
        { "crunch mid 10", true, 5, 10, 5, 5, 5, F::crunchMid, 750.0, 15.0, 0.01 },
        { "crunch mid 0", true, 5, 0, 5, 5, 5, F::crunchMid, 750.0, -7.5, 0.01 },
        // The CRUNCH treble peak is clamped at +-12 dB.
        { "crunch treble 0", true, 5, 5, 0, 5, 5, F::crunchTreble, 3500.0, -12.0, 0.01 },
        { "crunch treble 1", true, 5, 5, 1, 5, 5, F::crunchTreble, 3500.0, -12.0, 0.01 },
        { "crunch treble 7", true, 5, 5, 7, 5, 5, F::crunchTreble, 3500.0, 6.0, 0.01 },
        { "crunch treble 9", true, 5, 5, 9, 5, 5, F::crunchTreble, 3500.0, 12.0, 0.01 },
        { "crunch treble 10", true, 5, 5, 10, 5, 5, F::crunchTreble, 3500.0, 12.0, 0.01 },
        { "crunch mid-driven 5", true, 5, 5, 5, 5, 5, F::crunchMidPeak, 700.0, 0.0, 0.01 },
        { "crunch mid-driven 10", true, 5, 10, 5, 5, 5, F::crunchMidPeak, 700.0, 4.0, 0.01 },
        { "crunch mid-driven 0", true, 5, 0, 5, 5, 5, F::crunchMidPeak, 400.0, -4.8, 0.01 },
        { "crunch treble-driven 10", true, 5, 5, 10, 5, 5, F::crunchTreblePeak, 3200.0, 2.88, 0.01 },
        { "crunch treble-driven 0", true, 5, 5, 0, 5, 5, F::crunchTreblePeak, 3200.0, -2.0, 0.01 },
        { "presence 10", false, 5, 5, 5, 10, 5, F::presence, 5000.0, 18.0, 0.01 },
        { "upper presence 10", false, 5, 5, 5, 10, 5, F::upperPresence, 1630.0, 5.0, 0.01 },
        { "presence 5", true, 5, 5, 5, 5, 5, F::presence, 5000.0, 9.0, 0.01 },
        { "upper presence 5", true, 5, 5, 5, 5, 5, F::upperPresence, 1630.0, 0.0, 0.01 },
        { "depth 5", false, 5, 5, 5, 5, 5, F::depth, 90.0, 12.0, 0.01 },
    };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            Rig rig (
                [&] (ParameterSnapshot& s) {
                    s.cabBypass = true;
                    s.channel2Selected = c.crunch;
                    s.ampBass = c.bass;
                    s.ampMid = c.mid;
                    s.ampTreble = c.treble;
                    s.ampPresence = c.presence;
                    s.ampDepth = c.depth;
                },
                rate);
            // The gain is computed from the filter's coefficients and not measured from audio, so
            // one short block of silence after setting the knobs is enough.
            rig.run (std::vector<float> (64, 0.0f));
            EXPECT_NEAR (magnitudeDb (rig.chain, c.filter, c.probeHz), c.expectedDb, c.toleranceDb);
        }
}

TEST (AmpChannelChain, FixedAndPedalDesignsMatchTheirDesignsAndStayBelowNyquist)
{
    using AC = juce::dsp::IIR::ArrayCoefficients<float>;
    // JUCE's peak and shelf designs take a linear gain and not decibels: 6 dB becomes about 1.995
    // and -2 dB about 0.794.
    auto g = [] (double db) { return (float) std::pow (10.0, db / 20.0); };

    // 16 kHz is the low rate where designs are clamped to 0.45 x rate (7200 Hz).
    for (double rate : { 44100.0, 48000.0, 96000.0, 16000.0 })
    {
        SCOPED_TRACE (rate);
        // At 16 kHz the clamp turns the 9000 Hz shelf into 7200 Hz and leaves the 4200 Hz one
        // alone. At the other three rates none of the frequencies passed through it is changed.
        const auto cl = [rate] (double f) { return (float) std::min (f, 0.45 * rate); };
        Rig rig (
            [] (ParameterSnapshot& s) {
                s.cabBypass = true;
                s.elegantePedalTone = 10.0f;
                s.elegantePedalBite = 5.0f;
                s.preampLowPassFreq = 20000.0f;
                s.preampHighPassFreq = 130.0f;
            },
            rate);
        rig.run (std::vector<float> (64, 0.0f));

        // Voicing 8 has its own cap of 0.49 x rate in place of 0.45. At 16 kHz that is 7840 Hz; at
        // 44.1 kHz it is 21609 Hz, so the 17 kHz design stands.
        const float v8 = (float) std::min (0.49 * rate, 17000.0);
        // The set-up asks for 20000 Hz, but the filter stops at 18000 Hz, or at 0.45 x rate if
        // that is lower. 44.1 kHz allows 19845 Hz and so gives 18000, while 16 kHz gives 7200.
        const float preampLp = (float) std::min (18000.0, 0.45 * rate);
        struct Expect
        {
            F filter;
            std::array<float, 6> design;
        } expects[] = {
            { F::inputHpfOff, AC::makeHighPass (rate, 40.0f, 0.707f) },
            { F::inputHpfOn, AC::makeHighPass (rate, 180.0f, 0.707f) },
            { F::eleganteHighCut, AC::makeLowPass (rate, cl (4000.0), 0.7f) },
            { F::eleganteTone, AC::makeLowPass (rate, cl (4000.0), 1.2f) }, // tone 10
            { F::eleganteBite, AC::makePeakFilter (rate, cl (2300.0), 0.7f, g (6.0)) },
            { F::crunchPreampInput, AC::makeLowPass (rate, (float) std::min (0.45 * rate, 10000.0), 0.707f) },
            { F::crunchPreampLowPass, AC::makeLowPass (rate, preampLp, 0.7f) },
            { F::crunchPreampHighPass, AC::makeHighPass (rate, 130.0f, 0.7f) },
            { F::powerAmpHighShelf, AC::makeHighShelf (rate, cl (4200.0), 0.7f, g (-1.25)) },
            { F::crunchPeak5500, AC::makePeakFilter (rate, cl (5500.0), 3.1f, g (-4.0)) },
            { F::voicing5, AC::makePeakFilter (rate, cl (4440.0), 4.0f, g (-2.0)) },
            { F::voicing6, AC::makeHighShelf (rate, cl (9000.0), 0.7f, g (10.0)) },
            { F::voicing8, AC::makeLowPass (rate, v8, 0.707f) },
            { F::morsoPeak1500, AC::makePeakFilter (rate, 1500.0f, 0.707f, g (2.0)) },
        };
        for (auto& e : expects)
        {
            SCOPED_TRACE ((int) e.filter);
            const auto expected = normalised (e.design);
            const auto& actual = rig.chain.getFilter (e.filter).coefficients();
            // The tolerance is absolute for small coefficients and relative above 1. A coefficient
            // of -1.99 may be off by 1.99e-5, one of 0.01 by 1e-5.
            for (size_t i = 0; i < actual.size(); ++i)
                EXPECT_NEAR (actual[i], expected[i], 1e-5f * std::max (1.0f, std::abs (actual[i])));
        }

        // Every filter is stable and finite at this rate.
        for (int f = 0; f < AmpChannelChain::numFilters; ++f)
        {
            // The loop runs over the chain's own filter count, so a filter added later is covered
            // here even without a row in the table above. The probe sits just under Nyquist, where
            // a cutoff placed too high shows up.
            const auto mag = rig.chain.getFilter ((F) f).magnitudeAt (0.49 * rate, rate);
            EXPECT_TRUE (std::isfinite (mag)) << f;
        }
    }

    // Voicing 8 sits at 17 kHz at 44.1 kHz and at 0.49 x rate at 32 kHz: -3 dB there.
    Rig at32 ({}, 32000.0);
    // 0.49 x 32000 = 15680 Hz, below the nominal 17 kHz. A second-order low-pass with a Q of 0.707
    // is down by 20 log10 (0.707) = -3.01 dB at its cutoff, so the probe finds the cutoff itself.
    EXPECT_NEAR (magnitudeDb (at32.chain, F::voicing8, 15680.0), -3.01, 0.02);
    Rig at44 ({}, 44100.0);
    EXPECT_NEAR (magnitudeDb (at44.chain, F::voicing8, 17000.0), -3.01, 0.02);

    // The preamp low-pass is pulled up to 10 Hz from below.
    Rig low ([] (ParameterSnapshot& s) { s.preampLowPassFreq = 1.0f; });
    // No block is run, so the clamped design is already in place once the rig is built. The
    // equality is exact because both sides come from the same design function.
    EXPECT_EQ (low.chain.getFilter (F::crunchPreampLowPass).coefficients(), normalised (AC::makeLowPass (48000.0, 10.0f, 0.7f)));
}

// ---- gate, SNAPPER and MORSO --------------------------------------------------------------------

TEST (AmpChannelChain, GateThresholdsFollowTheKnob)
{
    struct Case
    {
        // The knob runs against the threshold: open = -100 - knob, so -60 opens at -40 dB and -20
        // at -80 dB.
        float knobDb, openDb;
    } cases[] = { { -60.0f, -40.0f }, { -100.0f, 0.0f }, { -20.0f, -80.0f }, { -0.1f, -99.9f } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.knobDb);
        Rig rig ([&] (ParameterSnapshot& s) {
            s.tabBypassAmp = true;
            s.gateThreshold = c.knobDb;
        });
        rig.run (std::vector<float> (64, 0.0f));
        const auto g = rig.chain.getGateState();
        // The thresholds are held as power, hence 10 and not 20 times the logarithm: -40 dB is
        // stored as 0.0001.
        EXPECT_NEAR (10.0 * std::log10 (g.openThreshold), c.openDb, 1e-3);
        // The close threshold lies 6 dB below the open one, so a level hovering near the threshold
        // does not make the gate chatter. For the last case -99.9 - 6 = -105.9 falls under the
        // -100 dB floor and becomes 0.
        if (c.openDb - 6.0f <= -100.0f)
        {
            EXPECT_EQ (g.closeThreshold, 0.0f); // -100 dB and below is no threshold at all
        }
        else
        {
            EXPECT_NEAR (10.0 * std::log10 (g.closeThreshold), c.openDb - 6.0, 1e-3);
        }
    }
}

TEST (AmpChannelChain, GateHoldsThenReleasesWithTheActiveChannelsTime)
{
    for (bool crunch : { false, true })
    {
        SCOPED_TRACE (crunch);
        Rig rig ([&] (ParameterSnapshot& s) {
            s.tabBypassAmp = true;
            s.gateThreshold = -60.0f;
            s.channel2Selected = crunch;
        });
        // A peak of 0.1 is -20 dB, well above the open threshold of -40 dB, so the gate is fully
        // open before the silence begins.
        rig.run (sine (1000.0, 0.1f, rig.samples (0.2), rig.rate), 16);
        ASSERT_TRUE (rig.chain.getGateState().open);
        ASSERT_NEAR (rig.chain.getGateState().gain, 1.0f, 1e-4f);
        const int holdLength = rig.chain.getGateState().holdLength;
        // 0.02 x 48000 = 960 samples.
        EXPECT_EQ (holdLength, (int) std::lround (0.02 * rig.rate));

        // Silence: the detector falls below the close threshold, the hold runs down, then the
        // gain falls with the release time of the active channel.
        int holdStarted = -1, closedAt = -1;
        std::vector<float> gains;
        for (int pos = 0; pos < rig.samples (0.4); ++pos)
        {
            float x = 0.0f;
            // One sample per call lets the test read the gate's state after every single sample,
            // which the exact hold count below depends on.
            rig.process (&x, 1);
            const auto g = rig.chain.getGateState();
            // The counter stands at its full length while the signal is above the close threshold.
            // Its first drop marks the start of the hold, whatever time the detector took to fall
            // that far.
            if (holdStarted < 0 && g.holdCounter < holdLength)
                holdStarted = pos;
            if (closedAt < 0 && ! g.open)
                closedAt = pos;
            if (closedAt < 0)
            {
                // The gain has to stay at 1 through the whole hold. A release that began early
                // would cut into the tail of a note.
                EXPECT_NEAR (g.gain, 1.0f, 1e-4f) << pos;
            }
            gains.push_back (g.gain);
        }
        ASSERT_GE (holdStarted, 0);
        ASSERT_GT (closedAt, holdStarted);
        EXPECT_EQ (closedAt - holdStarted, holdLength);

        const double release = crunch ? 0.025 : 0.05;
        // Counted from the closing and not from the start of the silence, so the detector's decay
        // and the hold are left out. CRUNCH gives 0.025 x 48000 = 1200 samples and CLEAN 2400.
        // After one time constant an exponential release has fallen to 1/e, about 0.37.
        const int oneTimeConstant = closedAt + (int) std::lround (release * rig.rate);
        EXPECT_NEAR (gains[(size_t) oneTimeConstant], std::exp (-1.0), 0.01);

        // A signal above the open threshold opens it again at once.
        auto loud = sine (1000.0, 0.05f, 256, rig.rate);
        rig.process (loud.data(), 256);
        EXPECT_TRUE (rig.chain.getGateState().open);
        EXPECT_GT (rig.chain.getGateState().gain, 0.99f);
    }
}

TEST (AmpChannelChain, SwitchedOffStagesPassAudioBitExact)
{
    // Each stage is on for a while and then off; once its fade has ended, the output is the
    // same, sample for sample, as a chain on which it was never on.
    struct Case
    {
        const char* what;
        // Turns the stage under test on or off. For the gate, -100 places the open threshold at 0
        // dB, which shuts out noise of 0.2, while 0 disables the gate.
        std::function<void (ParameterSnapshot&, bool)> set;
    } cases[] = {
        { "SNAPPER", [] (ParameterSnapshot& s, bool on) { s.snapPedalOn = on; } },
        { "ELEGANTE", [] (ParameterSnapshot& s, bool on) { s.elegantePedalOn = on; } },
        { "MORSO", [] (ParameterSnapshot& s, bool on) { s.morsoPedalOn = on; } },
        { "gate", [] (ParameterSnapshot& s, bool on) { s.gateThreshold = on ? -100.0f : 0.0f; } },
        { "amp", [] (ParameterSnapshot& s, bool on) { s.tabBypassAmp = ! on; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto base = [] (ParameterSnapshot& s) {
            s.tabBypassAmp = true;
            s.morsoPedalDrive = 6.0f;
        };
        Rig tested ([&] (ParameterSnapshot& s) {
            base (s);
            // Runs after base, because the amp case has to override the tabBypassAmp that base
            // sets.
            c.set (s, true);
        });
        Rig reference (base);
        // Both rigs get the same noise, 0.3 s or 14400 samples, and the stage is switched off
        // exactly halfway.
        const auto input = noise (tested.samples (0.3), 0.2f, 11);
        const int half = (int) input.size() / 2;

        std::vector<float> a (input), b (input);
        // The last block is shortened to end at half: 7200 = 56 x 128 + 32. Both rigs are cut the
        // same way, so block boundaries cannot cause a difference.
        for (int pos = 0; pos < half; pos += 128)
        {
            tested.process (a.data() + pos, std::min (128, half - pos));
            reference.process (b.data() + pos, std::min (128, half - pos));
        }
        tested.change ([&] (ParameterSnapshot& s) { c.set (s, false); });
        for (int pos = half; pos < (int) input.size(); pos += 128)
        {
            const int n = std::min (128, (int) input.size() - pos);
            tested.process (a.data() + pos, n);
            reference.process (b.data() + pos, n);
        }

        // The fade of 0.023 s is 1104 samples at 48 kHz, with one 128-sample block of slack on
        // top. From there the stage must be out of the path altogether, as even a gain of nearly 1
        // would break the exact match.
        const int settled = half + tested.samples (0.023) + 128;
        for (size_t i = (size_t) settled; i < a.size(); ++i)
            ASSERT_EQ (a[i], b[i]) << "sample " << i;
        // While it was on it did change the sound.
        double diff = 0.0;
        // Guards against an empty pass: if the stage had never worked, the two outputs would agree
        // from the start. The first 0.05 s are left out because both rigs are still ramping in.
        for (int i = tested.samples (0.05); i < half; ++i)
            diff += std::abs (a[(size_t) i] - b[(size_t) i]);
        EXPECT_GT (diff, 1.0e-3);
    }
}

TEST (AmpChannelChain, AmpBypassLeavesOnlyTheInputHighPass)
{
    Rig rig ([] (ParameterSnapshot& s) {
        s.tabBypassAmp = true;
        // With this switch off the input high-pass sits at 40 Hz, the design rebuilt below;
        // switched on it would be 180 Hz.
        s.ampHighPass = false;
        s.inputGain = 0.0f;
    });
    const auto input = noise (2048, 0.5f, 3);

    Biquad hp;
    applyFilterDesign (hp, { FilterType::highPass, 40, 0.707, 0 }, 48000.0);

    // The input gain ramps from silence after prepare; compare once it has arrived.
    std::vector<float> warm (1104 + 64, 0.0f);
    rig.run (warm);
    const auto out = rig.run (input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], hp.processSample (input[i]), 1e-6f) << i;
}

TEST (AmpChannelChain, SnapperCompressesSixToOneAboveItsThreshold)
{
    // Squash 10 puts the threshold at -40 dB; make-up +12 dB, level -2 dB, then tanh(1.8 x).
    auto level = [] (float inputDb) {
        Rig rig ([] (ParameterSnapshot& s) {
            s.tabBypassAmp = true;
            s.snapPedalOn = true;
            s.snapPedalSensitivity = 10.0f;
            s.snapPedalSnap = 50.0f;
        });
        const auto out = rig.run (sine (1000.0, std::pow (10.0f, inputDb / 20.0f), rig.samples (0.5), rig.rate));
        // Only the second half counts, so the compressor has 0.25 s to settle on its steady
        // reduction.
        return peakDb (out, out.size() / 2, out.size());
    };
    // Below the threshold: +10 dB, then tanh(1.8 x), which is still linear this low.
    EXPECT_NEAR (level (-70.0f), 20.0 * std::log10 (std::tanh (1.8 * std::pow (10.0, -60.0 / 20.0))), 0.05);
    // Both inputs lie below the -40 dB threshold, so 10 dB in is still 10 dB out.
    EXPECT_NEAR (level (-60.0f) - level (-70.0f), 10.0, 0.05);
    // Above it, 10 dB more input gives 10/6 dB more output.
    EXPECT_NEAR (level (-20.0f) - level (-30.0f), 10.0 / 6.0, 0.2);
    // -10 dB is 30 dB over the threshold and leaves 5 dB over it, at -35 dB, or -25 dB with the
    // +10 dB of gain. -20 dB ends at about -26.67 dB, so the step is 1.67 dB, less the little that
    // tanh flattens.
    EXPECT_NEAR (level (-10.0f) - level (-20.0f), 10.0 / 6.0, 0.3);

    // A reduction of 100 dB or more is silence.
    Rig rig ([] (ParameterSnapshot& s) {
        s.tabBypassAmp = true;
        s.snapPedalOn = true;
        s.snapPedalSensitivity = 10.0f;
    });
    // 9.0e5 is about 119 dB, so 159 dB above the threshold. Five sixths of that, some 133 dB, is
    // the reduction, well past the 100 dB at which the output becomes exactly zero.
    const auto out = rig.run (sine (1000.0, 9.0e5f, rig.samples (0.1), rig.rate));
    for (size_t i = (size_t) rig.samples (0.05); i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
}

TEST (AmpChannelChain, MorsoModeFlippedBackSnapsToTheNearerMode)
{
    auto makeRig = [] {
        return std::make_unique<Rig> ([] (ParameterSnapshot& s) {
            s.tabBypassAmp = true;
            s.morsoPedalOn = true;
            s.morsoPedalDrive = 5.0f;
        });
    };
    auto play = [] (Rig& rig, double seconds) { rig.run (noise (rig.samples (seconds), 0.2f), 32); };

    // Flipped back early (fade below 0.5): it stays on mode 0, no new fade.
    {
        auto rig = makeRig();
        play (*rig, 0.05);
        rig->change ([] (ParameterSnapshot& s) { s.morsoPedalType = true; });
        // Played for 0.01 s the fade is still below one half, while 0.02 s in the second case
        // takes it past, so the two runs straddle the point where the nearer mode changes.
        play (*rig, 0.01);
        auto m = rig->chain.getMorsoState();
        ASSERT_TRUE (m.switching);
        ASSERT_LT (m.fade, 0.5f);
        rig->change ([] (ParameterSnapshot& s) { s.morsoPedalType = false; });
        play (*rig, 0.001);
        m = rig->chain.getMorsoState();
        // No fade is left running: the chain has dropped the attempt and is back on the mode that
        // was still the stronger one.
        EXPECT_FALSE (m.switching);
        EXPECT_FALSE (m.currentMode);
    }
    // Flipped back late (fade past 0.5): it snaps to mode 1 and fades from there to mode 0.
    {
        auto rig = makeRig();
        play (*rig, 0.05);
        rig->change ([] (ParameterSnapshot& s) { s.morsoPedalType = true; });
        play (*rig, 0.02);
        ASSERT_GE (rig->chain.getMorsoState().fade, 0.5f);
        rig->change ([] (ParameterSnapshot& s) { s.morsoPedalType = false; });
        float x = 0.0f;
        // A single sample is enough to make the chain notice the flip, and it shows the new fade
        // right at its start, before it has moved noticeably.
        rig->process (&x, 1);
        auto m = rig->chain.getMorsoState();
        EXPECT_TRUE (m.switching);
        EXPECT_TRUE (m.fromMode);
        EXPECT_FALSE (m.toMode);
        EXPECT_LT (m.fade, 0.01f);
        // 0.04 s is long enough for the whole fade back to end on mode 0.
        play (*rig, 0.04);
        m = rig->chain.getMorsoState();
        EXPECT_FALSE (m.switching);
        EXPECT_FALSE (m.currentMode);
    }
}

TEST (AmpChannelChain, EachChannelReadsOnlyItsOwnSwitch)
{
    // CLEAN has Bright, CRUNCH has Tight: the other switch changes nothing.
    for (bool crunch : { false, true })
    {
        SCOPED_TRACE (crunch);
        auto setup = [crunch] (ParameterSnapshot& s) {
            s.cabBypass = true;
            s.channel2Selected = crunch;
        };
        // Rig b sets the switch of the channel that is not playing: ampBright on CRUNCH, ampDjent
        // on CLEAN. The comparison is bit exact, so a single altered coefficient would show.
        Rig a (setup), b ([&] (ParameterSnapshot& s) {
            setup (s);
            if (crunch)
                s.ampBright = true;
            else
                s.ampDjent = true;
        });
        const auto input = noise (4096, 0.3f);
        EXPECT_EQ (a.run (input), b.run (input));
    }
}

// ---- cab stage ---------------------------------------------------------------------------------

namespace
{
// A chain whose two cab slots play user impulse responses, settled past their fade-in.
struct CabRig : Rig
{
    // The base rig is built first, then the bank is filled and the slots select from it, and only
    // then are the impulse responses prepared. The selection numbers start at 1 and refer to the
    // stored list, so the list has to be in place before them.
    CabRig (const std::vector<std::vector<float>>& irs, const SnapshotEdit& setup) : Rig (setup)
    {
        AmpCore::UserIRBank::List list;
        for (size_t i = 0; i < irs.size(); ++i)
            list.push_back (cabtest::makeIr (irs[i], rate, "ir" + juce::String ((int) i + 1)));
        bank.store (std::move (list));
        chain.getCabEngine (1).selectUserIr (1);
        // The second slot takes the second response, or shares the first if there is only one:
        // sizes 1, 2 and 3 give 1, 2 and 2.
        chain.getCabEngine (2).selectUserIr ((int) std::min<size_t> (2, irs.size()));
        chain.prepareCabIrs (1, 1);
    }
};

const std::vector<float> irA { 1.0f, 0.5f, 0.25f };
const std::vector<float> irB { 1.0f, -0.6f, 0.3f, -0.1f };

std::vector<float> cabOutput (const SnapshotEdit& setup, const std::vector<std::vector<float>>& irs = { irA, irB })
{
    CabRig rig (irs, setup);
    // The fixed seed gives every call the same noise, so outputs of different set-ups can be
    // compared sample by sample. The 0.1 s that is returned is 4800 samples at 48 kHz.
    const auto input = noise (rig.samples (0.3), 0.3f, 5);
    auto out = rig.run (input);
    return { out.begin() + rig.samples (0.2), out.end() }; // past the engines' 50 ms fade-in
}

void expectNear (const std::vector<float>& a, const std::vector<float>& b, float tolerance)
{
    // A size mismatch must stop here, or the loop would read past the end of b. A failed ASSERT
    // leaves only this helper, so the calling test goes on to its next check.
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], tolerance) << i;
}
} // namespace

TEST (AmpChannelChain, CabBlendWeightsKeepTheLevelOfOneCab)
{
    auto with = [] (bool on1, bool on2, float blend) {
        return cabOutput ([=] (ParameterSnapshot& s) {
            s.cab1On = on1;
            s.cab2On = on2;
            s.cabBlend = blend;
        });
    };
    // Each reference plays one cab with the blend fully on its side, so it carries a weight of 1
    // and the mixes below can be built from it.
    const auto only1 = with (true, false, 0.0f);
    const auto only2 = with (false, true, 1.0f);
    ASSERT_GT (rms (only1, 0, only1.size()), 1.0e-3);
    ASSERT_GT (rms (only2, 0, only2.size()), 1.0e-3);

    // Everything after the blend is linear, so the output mixes like the slots do (up to the
    // IIR filters' snapping of tiny states to zero, which the tolerance allows for).
    auto mix = [&] (float w1, float w2) {
        std::vector<float> m (only1.size());
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = w1 * only1[i] + w2 * only2[i];
        return m;
    };
    const float tol = 2.0e-4f;
    // The weights are 1 - blend and blend. A blend of 0.25 gives 0.75 of cab 1 and 0.25 of cab 2,
    // and the two ends leave a single cab at full level.
    expectNear (with (true, true, 0.5f), mix (0.5f, 0.5f), tol);
    expectNear (with (true, true, 0.0f), only1, tol);
    expectNear (with (true, true, 1.0f), only2, tol);
    expectNear (with (true, true, 0.25f), mix (0.75f, 0.25f), tol);
    // Only cab 2 on: blend 0.5 or 1 plays all of it; blend 0 falls back to half of it.
    expectNear (with (false, true, 0.5f), only2, tol);
    expectNear (with (false, true, 0.0f), mix (0.0f, 0.5f), tol);
    // The mirror case: cab 1 alone at blend 1 would have a weight of 0, and plays at half so that
    // the sound does not vanish.
    expectNear (with (true, false, 1.0f), mix (0.5f, 0.0f), tol);
}

TEST (AmpChannelChain, CabBypassAndPolarity)
{
    // A near-Dirac IR (its tail at -76 dB survives the trim) plays the amp signal scaled by
    // the convolution's normalisation to an energy of 1/64.
    const std::vector<float> dirac { 1.0f, 1.5e-4f };
    auto only1 = [&] (const SnapshotEdit& extra) {
        return cabOutput (
            [&] (ParameterSnapshot& s) {
                s.cab2On = false;
                // Applied last, so the caller's edit can override anything set before it.
                extra (s);
            },
            { dirac, dirac });
    };
    const auto plain = only1 ([] (ParameterSnapshot&) {});
    ASSERT_GT (rms (plain, 0, plain.size()), 1.0e-3);

    // Bypassed: the amp signal at 10^-0.55.
    const auto bypassed = only1 ([] (ParameterSnapshot& s) { s.cabBypass = true; });
    std::vector<float> scaled (plain.size());
    // An energy of 1/64 is an amplitude of 1/8, so dividing by 0.125 recovers the signal ahead of
    // the cab. The bypass gain 10^-0.55 is about 0.282, or -11 dB, which makes the overall factor
    // about 2.25.
    for (size_t i = 0; i < plain.size(); ++i)
        scaled[i] = plain[i] * std::pow (10.0f, -0.55f) / 0.125f;
    expectNear (bypassed, scaled, 2.0e-3f);

    // Flipped: the same signal upside down.
    const auto flipped = only1 ([] (ParameterSnapshot& s) { s.cab1PhaseFlip = true; });
    std::vector<float> negated (plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        negated[i] = -plain[i];
    expectNear (flipped, negated, 1.0e-4f);
}

TEST (AmpChannelChain, CabStageScrubsWhatAConvolutionProduces)
{
    // An impulse response holding an infinity makes its convolution produce non-finite
    // samples; the chain scrubs them and the other slot keeps playing.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> poisoned { 1.0f, inf, 0.5f };

    {
        // Runs one engine on its own first, to confirm that this impulse response really yields
        // non-finite samples. Without that, the chain's finite output below would prove nothing,
        // so the test is skipped.
        CabIrEngine engine;
        AmpCore::UserIRBank bank;
        AmpCore::UserIRBank::List list;
        list.push_back (cabtest::makeIr (poisoned, 48000.0));
        bank.store (std::move (list));
        engine.setBank (&bank);
        engine.prepare ({ 48000.0, 128, 1 });
        engine.selectUserIr (1);
        engine.loadInitial (1);
        auto x = noise (48000 / 10, 0.3f);
        bool nonFinite = false;
        for (size_t start = 0; start < x.size(); start += 128)
        {
            float* ch[] = { x.data() + start };
            // 4800 samples are 37 blocks of 128 and one of 64, and the length is cut so that the
            // last block stays inside x.
            juce::dsp::AudioBlock<float> b (ch, 1, std::min<size_t> (128, x.size() - start));
            engine.processBlock (juce::dsp::ProcessContextReplacing<float> (b));
        }
        for (float v : x)
            nonFinite = nonFinite || ! std::isfinite (v);
        if (! nonFinite)
            GTEST_SKIP() << "the convolution turned this impulse response into finite output";
    }

    // The poisoned slot is blended half and half with a good one. Anything added to NaN is NaN, so
    // a slot that is not scrubbed before the blend would take the other one down with it.
    const auto out = cabOutput ([] (ParameterSnapshot& s) { s.cabBlend = 0.5f; }, { poisoned, irB });
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_GT (rms (out, 0, out.size()), 1.0e-4);
}

// ---- real-time behaviour -----------------------------------------------------------------------

TEST (AmpChannelChain, ProcessAndSyncNeitherAllocateNorLock)
{
    CabRig rig ({ irA, irB, irA }, [] (ParameterSnapshot& s) { everythingOn (s); });
    auto x = noise (4096, 0.3f);
    rig.run (x); // past the first block's one-time set-up

    // Settings that move every ramp, switch channel and MORSO mode, and swap impulse responses.
    const SnapshotEdit moves[] = {
        [] (ParameterSnapshot& s) { s.channel2Selected = true; s.ampBass = 1.0f; s.ampMid = 9.0f; },
        [] (ParameterSnapshot& s) { s.morsoPedalType = true; s.morsoPedalDrive = 2.0f; s.cab1Delay = 2.0f; },
        [] (ParameterSnapshot& s) { s.snapPedalOn = false; s.cabBlend = 0.9f; s.shortRoomMix = 0.0f; s.powerAmp6L6 = false; },
        [] (ParameterSnapshot& s) { s.cabBypass = true; s.tabBypassAmp = true; s.gateThreshold = 0.0f; },
        [] (ParameterSnapshot& s) { s.cabBypass = false; s.tabBypassAmp = false; s.channel2Selected = false; s.ampTreble = 10.0f; },
        [] (ParameterSnapshot& s) { s.elegantePedalTone = 1.0f; s.elegantePedalBite = 9.0f; s.snapPedalSnap = 90.0f; },
    };

    int round = 0;
    for (auto& move : moves)
    {
        // Cycles through responses 1, 2, 3, so every round asks for a different one. This and
        // serviceCabIrs stay ahead of the counter because building an engine may allocate.
        rig.chain.getCabEngine (1).selectUserIr (round % 3 + 1);
        rig.chain.serviceCabIrs(); // message thread: builds the next engine
        // The edits accumulate: rig.s keeps the settings of earlier rounds, so later moves start
        // from where the previous ones ended.
        move (rig.s);

        rt::ScopedCount count;
        rig.chain.syncToSnapshot (rig.s, rig.rate);
        for (int b = 0; b < 20; ++b)
        {
            // The lengths cycle through 512, 37, 100 and 100, which covers long blocks as well as
            // ones that are no multiple of 64.
            const int n = (b % 4 == 0) ? 512 : (b % 4 == 1 ? 37 : 100);
            rig.process (x.data(), n);
            (void) rig.chain.hasPendingCabWork();
        }
        // The figures are read before the EXPECT lines, since reporting a failure allocates memory
        // and would add to them.
        const auto c = count.counts();
        EXPECT_EQ (c.allocations, 0u) << "round " << round;
        EXPECT_EQ (c.deallocations, 0u) << "round " << round;
        // Where locks cannot be counted the check is left out, because a count of zero would mean
        // nothing there.
        if (rt::lockCountingAvailable())
        {
            EXPECT_EQ (c.locks, 0u) << "round " << round;
        }
        ++round;
    }
}

#if ORV_TEST_HAS_MXCSR
TEST (AmpChannelChain, FlushesDenormalsDuringABlockAndRestoresTheFloatingPointMode)
{
    // Bit 15, 0x8000, flushes denormal results to zero and bit 6, 0x0040, reads denormal operands
    // as zero.
    constexpr unsigned ftzDaz = 0x8040;
    Rig rig ([] (ParameterSnapshot& s) {
        s.tabBypassAmp = true;
        s.inputGain = 0.0f;
    });
    rig.run (std::vector<float> (2048, 0.0f)); // input gain ramp arrives

    const unsigned saved = _mm_getcsr();
    // Both bits are cleared so that the chain has to set them itself. If the test process already
    // ran with them on, the output would be zero without any work by the chain.
    _mm_setcsr (saved & ~ftzDaz);
    const unsigned before = _mm_getcsr();

    // 1000 times the smallest denormal is about 1.4e-42, still far below the smallest normal float
    // of about 1.2e-38. The bits are cleared by now, so the value is not flushed before it reaches
    // the chain.
    std::vector<float> x (256, std::numeric_limits<float>::denorm_min() * 1000.0f);
    rig.process (x.data(), (int) x.size());
    // Read straight after the block and before the saved mode is put back, as the restore would
    // otherwise hide a change left behind by the chain.
    const unsigned after = _mm_getcsr();
    _mm_setcsr (saved);

    EXPECT_EQ (after, before);
    // With denormals read as zero, the high-passed input is exactly zero.
    for (float v : x)
        ASSERT_EQ (v, 0.0f);
}
#endif
