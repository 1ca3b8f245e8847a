#include <gtest/gtest.h>

#include "CabTestSupport.h"
#include "DSP/BuiltInCabIrs.h"
#include "DSP/CabConvolver.h"
#include "DSP/CabIrPreparation.h"
#include "RtGuard.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>

namespace
{
std::vector<float> noise (size_t n, unsigned seed, float decay = 0.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (size_t i = 0; i < n; ++i)
        v[i] = dist (rng) * (decay > 0.0f ? std::exp (-(float) i / decay) : 1.0f);
    return v;
}

// Direct convolution in double precision.
std::vector<double> reference (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - k];
    return y;
}

// Largest difference re the reference's peak, in dB.
template <typename A, typename B>
double errorDb (const A& got, const B& want)
{
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        peak = std::max (peak, std::abs ((double) want[i]));
        worst = std::max (worst, std::abs ((double) got[i] - (double) want[i]));
    }
    return worst > 0.0 ? 20.0 * std::log10 (worst / peak) : -400.0;
}

// Feeds x in calls whose lengths cycle through `calls`; every convolver reads the same input.
std::vector<std::vector<float>> run (CabConvolverInput& input, std::vector<CabConvolver*> convolvers,
                                     const std::vector<float>& x, const std::vector<int>& calls)
{
    std::vector<std::vector<float>> out (convolvers.size(), std::vector<float> (x.size()));
    size_t start = 0;
    for (size_t c = 0; start < x.size(); ++c)
    {
        const int n = (int) std::min ((size_t) calls[c % calls.size()], x.size() - start);
        input.push (x.data() + start, n);
        for (size_t i = 0; i < convolvers.size(); ++i)
            convolvers[i]->process (input, out[i].data() + start);
        start += (size_t) n;
    }
    return out;
}

struct ConvolverCase
{
    int taps;
    std::vector<int> calls;
    int maxBlock;
};

class CabConvolverCases : public ::testing::TestWithParam<ConvolverCase> {};
} // namespace

// Every partition layout (one short partition, exactly full partitions, the uniform limit,
// the two-stage form) at call lengths that do and do not line up with the partitions.
TEST_P (CabConvolverCases, MatchesDirectConvolution)
{
    const auto& c = GetParam();
    const auto h = noise ((size_t) c.taps, 3, (float) c.taps / 4.0f);
    const auto x = noise ((size_t) c.taps + 6000, 5);

    CabConvolverInput input;
    input.prepare (c.maxBlock, 200000);
    auto convolver = CabConvolver::create (h.data(), (int) h.size(), input.getMaxIrTaps());
    ASSERT_NE (convolver, nullptr);
    EXPECT_EQ (convolver->getIrSize(), c.taps);

    const auto out = run (input, { convolver.get() }, x, c.calls);
    EXPECT_LT (errorDb (out[0], reference (x, h)), -120.0);
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, CabConvolverCases,
    ::testing::Values (ConvolverCase { 1, { 64 }, 64 }, ConvolverCase { 2, { 1 }, 64 }, ConvolverCase { 64, { 64 }, 64 },
                       ConvolverCase { 65, { 32 }, 32 }, ConvolverCase { 1481, { 64 }, 64 },
                       ConvolverCase { 3497, { 100, 7, 64, 512, 1 }, 512 }, ConvolverCase { 4096, { 128 }, 128 },
                       ConvolverCase { 4097, { 64 }, 64 }, ConvolverCase { 7000, { 512 }, 512 },
                       ConvolverCase { 7000, { 37, 64, 300, 1, 8192 }, 8192 },
                       ConvolverCase { 20000, { 64, 33, 31 }, 64 }));

// A convolver that starts late, or skips calls, catches up from the shared history: from
// then on it gives exactly what one that heard everything gives.
TEST (CabConvolver, LateOrSkippingConvolverCatchesUpExactly)
{
    for (const int taps : { 3000, 9000 })
    {
        const auto h = noise ((size_t) taps, 11, 900.0f);
        const auto x = noise (40000, 12);
        CabConvolverInput input;
        input.prepare (256, 100000);
        auto always = CabConvolver::create (h.data(), taps, input.getMaxIrTaps());
        auto sometimes = CabConvolver::create (h.data(), taps, input.getMaxIrTaps());

        std::vector<float> a (256), b (256);
        size_t start = 0;
        for (int call = 0; start + 256 <= x.size(); ++call)
        {
            const int n = 40 + (call * 37) % 217;
            input.push (x.data() + start, n);
            always->process (input, a.data());
            // Joins at call 5; away for calls 20-29 and every seventh call after.
            const bool listens = call >= 5 && ! (call >= 20 && call < 30) && call % 7 != 0;
            if (listens)
            {
                sometimes->process (input, b.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << taps << " taps, call " << call << ", sample " << i;
            }
            start += (size_t) n;
        }
    }
}

// The 512-sample blocks' spectra are made only once a convolver with a tail stage reads them.
// One that starts late on an input no such convolver read before, at once or after making
// its spectra a few at a time, gives exactly what one on an input that made them all along
// gives from the same call on.
TEST (CabConvolver, TailSpectraMadeLateAreTheSame)
{
    const int taps = 30000; // 57 tail partitions: more than a few blocks' share
    const auto h = noise ((size_t) taps, 13, 8000.0f);
    const auto x = noise (160000, 14);
    for (const int budget : { 1000, 7 })
    {
        CabConvolverInput lazy, eager;
        lazy.prepare (256, 40000);
        eager.prepare (256, 40000);
        eager.wantTail();
        auto late = CabConvolver::create (h.data(), taps, lazy.getMaxIrTaps());
        auto reference = CabConvolver::create (h.data(), taps, eager.getMaxIrTaps());
        ASSERT_GT (late->getTailPartitions(), 7);

        std::vector<float> a (256), b (256);
        size_t start = 0;
        bool started = false;
        for (int call = 0; start + 256 <= x.size(); ++call)
        {
            const int n = 40 + (call * 37) % 217;
            lazy.push (x.data() + start, n);
            eager.push (x.data() + start, n);
            // The late one asks from call 400 on (past the ring's reach) and starts when ready.
            if (call >= 400 && ! started)
                started = lazy.prepareTailFor (late->getTailPartitions(), budget);
            if (started)
            {
                late->process (lazy, a.data());
                reference->process (eager, b.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "budget " << budget << ", call " << call << ", sample " << i;
            }
            start += (size_t) n;
        }
        EXPECT_TRUE (started);
    }
}

// Two convolvers on one input give what each gives on an input of its own.
TEST (CabConvolver, SharedInputServesSeveralConvolvers)
{
    const auto h1 = noise (1500, 21, 300.0f), h2 = noise (5000, 22, 1000.0f);
    const auto x = noise (20000, 23);
    CabConvolverInput shared, own1, own2;
    for (auto* in : { &shared, &own1, &own2 })
        in->prepare (128, 10000);
    auto s1 = CabConvolver::create (h1.data(), 1500, 10000), s2 = CabConvolver::create (h2.data(), 5000, 10000);
    auto o1 = CabConvolver::create (h1.data(), 1500, 10000), o2 = CabConvolver::create (h2.data(), 5000, 10000);

    const auto both = run (shared, { s1.get(), s2.get() }, x, { 128, 50 });
    EXPECT_EQ (both[0], run (own1, { o1.get() }, x, { 128, 50 })[0]);
    EXPECT_EQ (both[1], run (own2, { o2.get() }, x, { 128, 50 })[0]);
}

// Two convolvers run as a pair give, bit for bit, what each gives in its own process call:
// head lengths that differ, tails of the same and of different lengths, calls that end
// inside a 64-sample block, and one of the two away for some calls (it then begins its
// blocks at other times than the other one).
TEST (CabConvolver, PairGivesWhatEachGivesAlone)
{
    struct PairCase
    {
        int tapsA, tapsB;
    };
    const auto x = noise (30000, 41);
    for (const auto c : { PairCase { 64, 4096 }, PairCase { 1500, 5000 }, PairCase { 9000, 9000 },
                          PairCase { 20000, 5046 }, PairCase { 3000, 1 } })
    {
        const auto ha = noise ((size_t) c.tapsA, 42, 900.0f), hb = noise ((size_t) c.tapsB, 43, 900.0f);
        CabConvolverInput pairInput, ownInput;
        pairInput.prepare (512, 30000);
        ownInput.prepare (512, 30000);
        auto pa = CabConvolver::create (ha.data(), c.tapsA, 30000), pb = CabConvolver::create (hb.data(), c.tapsB, 30000);
        auto oa = CabConvolver::create (ha.data(), c.tapsA, 30000), ob = CabConvolver::create (hb.data(), c.tapsB, 30000);

        std::vector<float> ya (512), yb (512), za (512), zb (512);
        const int calls[] = { 64, 37, 1, 512, 100, 64, 27 };
        size_t start = 0;
        for (int call = 0; start + 512 <= x.size(); ++call)
        {
            const int n = calls[call % 7];
            pairInput.push (x.data() + start, n);
            ownInput.push (x.data() + start, n);
            // b is away for calls 30-39 and every eleventh call.
            const bool bListens = ! (call >= 30 && call < 40) && call % 11 != 5;
            if (bListens)
            {
                CabConvolver::processPair (*pa, *pb, pairInput, ya.data(), yb.data());
                oa->process (ownInput, za.data());
                ob->process (ownInput, zb.data());
            }
            else
            {
                pa->process (pairInput, ya.data());
                oa->process (ownInput, za.data());
            }
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (ya[(size_t) i], za[(size_t) i]) << c.tapsA << "/" << c.tapsB << " call " << call << " sample " << i;
                if (bListens)
                {
                    ASSERT_EQ (yb[(size_t) i], zb[(size_t) i]) << c.tapsA << "/" << c.tapsB << " call " << call << " sample " << i;
                }
            }
            start += (size_t) n;
        }
    }
}

TEST (CabConvolver, ResetForgetsTheHistoryAndLongResponsesAreCut)
{
    const auto h = noise (3000, 31, 600.0f);
    CabConvolverInput input;
    input.prepare (64, 2000);
    auto convolver = CabConvolver::create (h.data(), 3000, input.getMaxIrTaps());
    EXPECT_EQ (convolver->getIrSize(), 2000);
    EXPECT_EQ (CabConvolver::create (h.data(), 0, 2000), nullptr);

    const auto loud = noise (5000, 32);
    run (input, { convolver.get() }, loud, { 64 });
    input.reset();

    std::vector<float> impulse (2500, 0.0f);
    impulse[0] = 1.0f;
    const auto out = run (input, { convolver.get() }, impulse, { 64 });
    const std::vector<float> cut (h.begin(), h.begin() + 2000);
    EXPECT_LT (errorDb (out[0], reference (impulse, cut)), -120.0);
}

TEST (CabConvolver, ProcessingAllocatesAndLocksNothing)
{
    const auto h = noise (9000, 41, 2000.0f);
    const auto x = noise (8192, 42);
    CabConvolverInput input;
    input.prepare (8192, 20000);
    auto a = CabConvolver::create (h.data(), 9000, 20000);
    auto b = CabConvolver::create (h.data(), 2000, 20000);
    std::vector<float> out (8192);

    rt::ScopedCount count;
    for (int n : { 64, 1, 8192, 300, 64 })
    {
        input.push (x.data(), n);
        a->process (input, out.data());
        b->reset();
        b->process (input, out.data());
    }
    input.reset();
    EXPECT_EQ (count.counts().allocations, 0u);
    EXPECT_EQ (count.counts().deallocations, 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (count.counts().locks, 0u);
    }
}

// ---- Against JUCE's convolution, the engine this one replaces ---------------------------------

namespace
{
// JUCE's convolution loaded and prepared the way the cab engine used to.
std::unique_ptr<juce::dsp::Convolution> juceConvolution (const BuiltInCabIr& entry, double rate, int block)
{
    auto c = std::make_unique<juce::dsp::Convolution>();
    c->loadImpulseResponse (entry.data, entry.size, juce::dsp::Convolution::Stereo::no,
                            juce::dsp::Convolution::Trim::yes, 0, juce::dsp::Convolution::Normalise::yes);
    c->prepare ({ rate, (juce::uint32) block, 1 });
    c->reset();
    return c;
}

std::vector<float> runJuce (juce::dsp::Convolution& c, std::vector<float> x, int block)
{
    for (size_t start = 0; start < x.size(); start += (size_t) block)
    {
        float* p = x.data() + start;
        juce::dsp::AudioBlock<float> b (&p, 1, std::min ((size_t) block, x.size() - start));
        c.process (juce::dsp::ProcessContextReplacing<float> (b));
    }
    return x;
}
} // namespace

// The prepared response equals JUCE's: its length, and its samples as JUCE's convolution
// plays them back for a unit impulse (exact spectrum, so only one transform's rounding).
TEST (CabIrPreparation, EqualsJuceLoaderForEveryBuiltInAtEveryRate)
{
    const auto& catalogue = builtInCabIrs();
    if (catalogue.empty())
        GTEST_SKIP() << "no built-in impulse responses embedded in this build";

    double worst = 0.0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& entry : catalogue)
        {
            const auto ir = prepareCabIr (entry.data, entry.size, rate);
            auto juce = juceConvolution (entry, rate, 64);
            ASSERT_EQ (ir.getNumSamples(), juce->getCurrentIRSize()) << rate;

            std::vector<float> impulse ((size_t) ir.getNumSamples(), 0.0f);
            impulse[0] = 1.0f;
            const auto played = runJuce (*juce, impulse, 64);
            for (int i = 0; i < ir.getNumSamples(); ++i)
                worst = std::max (worst, (double) std::abs (played[(size_t) i] - ir.getSample (0, i)));
        }
    EXPECT_LT (worst, 1.0e-8);
}

TEST (CabIrPreparation, UserBufferAtAnotherRateAndUndecodableBytes)
{
    const std::vector<float> raw { 1e-6f, 0.5f, -0.25f, 0.125f, 0.0f, 1e-7f };
    const auto ir = prepareCabIr (cabtest::makeIr (raw).buffer, 44100.0, 44100.0);
    const auto expected = cabtest::trimmedNormalised (raw);
    ASSERT_EQ (ir.getNumSamples(), (int) expected.size());
    for (int i = 0; i < ir.getNumSamples(); ++i)
        EXPECT_FLOAT_EQ (ir.getSample (0, i), expected[(size_t) i]);

    const auto up = prepareCabIr (cabtest::makeIr (noise (1000, 51, 200.0f)).buffer, 44100.0, 96000.0);
    EXPECT_EQ (up.getNumSamples(), juce::roundToInt (1000 * 96000.0 / 44100.0));

    const char junk[] = "not a wave file at all";
    EXPECT_EQ (prepareCabIr (junk, sizeof (junk), 48000.0).getNumSamples(), 0);
    EXPECT_EQ (prepareCabIr (nullptr, 0, 48000.0).getNumSamples(), 0);
}

// The cab stage's output for the guitar-like test signal stays within -120 dB of what JUCE's
// convolution gave, for every built-in response, at every rate.
TEST (CabConvolver, WithinMinus120DbOfJuceConvolutionForEveryBuiltIn)
{
    const auto& catalogue = builtInCabIrs();
    if (catalogue.empty())
        GTEST_SKIP() << "no built-in impulse responses embedded in this build";

    double worst = -400.0;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto x = noise ((size_t) (0.5 * rate), 61);
        for (const auto& entry : catalogue)
        {
            auto juce = juceConvolution (entry, rate, 64);
            const auto want = runJuce (*juce, x, 64);

            const auto ir = prepareCabIr (entry.data, entry.size, rate);
            CabConvolverInput input;
            input.prepare (64, 200000);
            auto ours = CabConvolver::create (ir.getReadPointer (0), ir.getNumSamples(), input.getMaxIrTaps());
            const auto got = run (input, { ours.get() }, x, { 64 });
            worst = std::max (worst, errorDb (got[0], want));
        }
    }
    EXPECT_LT (worst, -120.0);
}
