/*
 * Tests a cabinet impulse-response (IR) engine from its control side and its audio side. A
 * selection goes into a command ring, serviceCommands builds an engine from it and publishes it as
 * pending, and the next fitting block adopts it with a fade-in or a crossfade, so the tests
 * select, service and process in that order. loadInitial takes a shorter way and installs an IR
 * with no block in between. Expected samples come from the same taps, trimmed and normalised by
 * the cabtest helpers, or from the closed formula of the fade. The last two tests run the same
 * operations from several threads under one service lock.
 */
#include <gtest/gtest.h>

#include "CabTestSupport.h"
#include "DSP/CabIrEngine.h"
#include "RtGuard.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

// Reaches the engine's ring and retire positions for the tests that need a state the
// public operations cannot produce quickly.
struct CabIrEngineTestAccess
{
    // Both positions are unsigned and are not reduced by the ring size here, so their difference
    // is the fill level itself, up to a full ring of 256.
    static uint64_t queued (const CabIrEngine& e) { return e.enqueuePosition.load() - e.dequeuePosition.load(); }
    static bool hasPending (const CabIrEngine& e) { return e.pending.load() != nullptr; }
    static void makeRecordRingFull (CabIrEngine& e)
    {
        // Puts the read position one slot ahead of the write position, which a ring that keeps one
        // slot free takes for full. Only the positions move and no records are made, so the next
        // service call can drain the ring again.
        e.retiredRecordsRead.store ((e.retiredRecordsWrite.load() + 1) % CabIrEngine::ringSize);
    }
    static void makeEngineRingFull (CabIrEngine& e)
    {
        e.retiredEnginesRead.store ((e.retiredEnginesWrite.load() + 1) % CabIrEngine::ringSize);
    }
    static bool rebuildRequested (const CabIrEngine& e) { return e.rebuildRequested.load(); }
};

namespace
{
using Access = CabIrEngineTestAccess;
using cabtest::makeIr;

// Two short IRs that a DC input tells apart.
const std::vector<float> irUp { 1.0f, 0.001f };
// The second tap is 60 dB below the first, above the -80 dBFS trim limit, so both taps survive.
// The raw sums are 1.001 for irUp and -0.999 for irDown, so the sign of a steady output shows
// which one plays.
const std::vector<float> irDown { -1.0f, 0.001f };

// One bank and one prepared engine, driven from a single thread. The helpers keep servicing and
// processing apart, so a test can stop between publishing an engine and adopting it.
struct Rig
{
    explicit Rig (double rate = 44100.0, int maxBlock = 64)
    {
        engine.setBank (&bank);
        engine.prepare ({ rate, (juce::uint32) maxBlock, 1 });
    }

    // Replaces the whole bank in one store. Names count from 1, as user indices do: selectUserIr
    // (1) means irs[0], and 0 means no user IR.
    void storeBank (const std::vector<std::vector<float>>& irs, double rate = 44100.0)
    {
        AmpCore::UserIRBank::List list;
        for (size_t i = 0; i < irs.size(); ++i)
            list.push_back (makeIr (irs[i], rate, "ir" + juce::String ((int) i + 1)));
        bank.store (std::move (list));
    }

    // Runs `input` through the engine in blocks of `block` samples.
    std::vector<float> run (std::vector<float> input, int block)
    {
        // The last block is whatever remains: 3000 samples in blocks of 64 give 46 full blocks and
        // one of 56. The engine writes in place into the by-value copy, which is then returned as
        // the output.
        for (size_t start = 0; start < input.size(); start += (size_t) block)
        {
            const size_t n = std::min ((size_t) block, input.size() - start);
            float* channel = input.data() + start;
            juce::dsp::AudioBlock<float> b (&channel, 1, n);
            engine.processBlock (juce::dsp::ProcessContextReplacing<float> (b));
        }
        return input;
    }

    // Output index 0 is the first sample of this call, not of the engine's life. Fades and
    // convolver history carry on from earlier calls.
    std::vector<float> runConstant (float value, int samples, int block)
    {
        return run (std::vector<float> ((size_t) samples, value), block);
    }

    // Service until an engine is published, then one block adopts it.
    void serviceAndAdopt (int block = 64)
    {
        // Feeding silence means the adopting block leaves no signal in the convolver history for
        // later samples to pick up. The block still counts towards a running fade.
        engine.serviceCommands();
        runConstant (0.0f, block, block);
    }

    // Process silence until no crossfade runs.
    void settle (int block = 64)
    {
        // The bound turns a crossfade that never ends into a failed expectation in the calling
        // test instead of a hang.
        for (int guard = 0; guard < 1000 && engine.isCrossfading(); ++guard)
            runConstant (0.0f, block, block);
    }

    // Declared before the engine, so it is destroyed after it. The engine holds a pointer to this
    // bank.
    AmpCore::UserIRBank bank;
    CabIrEngine engine;
};

// Under a constant input of 1 a convolution settles at the sum of its taps, once as many samples
// have gone in as there are taps. For the two-tap IRs that is from the second sample on.
float steadyDc (const std::vector<float>& ir)
{
    float sum = 0.0f;
    for (float v : cabtest::trimmedNormalised (ir))
        sum += v;
    return sum;
}
} // namespace

// ---- Command protocol -------------------------------------------------------------------------

TEST (CabIrEngine, FullRingDropsAndStillEndsOnLatestSelection)
{
    Rig rig;
    rig.storeBank ({ irUp, irDown, irUp, irDown });

    // The ring holds 256 commands, so the last 44 of the 300 selections find no room. A dropped
    // selection still raises the generation and sets the rebuild request, and that request is how
    // the final choice gets through.
    for (int i = 0; i < 300; ++i)
        rig.engine.selectUserIr (i % 4 + 1);

    EXPECT_EQ (Access::queued (rig.engine), 256u);
    EXPECT_EQ (rig.engine.getDroppedCommands(), 44u);
    EXPECT_TRUE (Access::rebuildRequested (rig.engine));

    // Even at one command a round, 256 commands and the rebuild fit into 400 rounds. Settling in
    // each round matters because a published engine is not adopted while a crossfade runs, and
    // service takes no further command until it is.
    for (int guard = 0; guard < 400 && rig.engine.hasPendingWork(); ++guard)
    {
        rig.serviceAndAdopt();
        rig.settle();
    }

    EXPECT_FALSE (rig.engine.hasPendingWork());
    const auto identity = rig.engine.getCurrentIdentity();
    EXPECT_TRUE (identity.isUser);
    // The index alone does not prove the point: the last queued selection, i = 255, also gives 255
    // % 4 + 1 = 4. Only the generation, 300 against 256, separates the two.
    EXPECT_EQ (identity.userIndex, 299 % 4 + 1);
    EXPECT_EQ (identity.generation, 300u); // the latest selection, not the last queued one
    EXPECT_EQ (identity.bankVersion, 1u);
}

TEST (CabIrEngine, SelectingTheCurrentBuiltInPostsNothing)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown, irUp });
    CabIrEngine engine;
    engine.setCatalogue (&catalogue.entries);

    // A new engine already has built-in 1 selected, so this is a repeat and queues nothing, even
    // though no IR is loaded yet.
    engine.selectFactoryIr (1);
    EXPECT_FALSE (engine.hasPendingWork());
    engine.selectFactoryIr (2);
    EXPECT_EQ (Access::queued (engine), 1u);
    engine.selectFactoryIr (2);
    EXPECT_EQ (Access::queued (engine), 1u);
}

TEST (CabIrEngine, BuiltInIndexIsClampedToTheCatalogue)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown, irUp });
    const std::vector<BuiltInCabIr> empty;

    struct Case { const std::vector<BuiltInCabIr>* entries; int requested; int expected; };
    // Requests below 1 give 1 and requests above the size give the last entry. An empty catalogue
    // has no last entry, and the index is then 1 and never 0.
    const Case cases[] = {
        { &catalogue.entries, 0, 1 }, { &catalogue.entries, -7, 1 }, { &catalogue.entries, 2, 2 },
        { &catalogue.entries, 3, 3 }, { &catalogue.entries, 99, 3 }, { &empty, 5, 1 },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own engine. The move to 2 makes the cases that expect 1 show a real
        // change rather than the initial value; with the empty catalogue that move is itself
        // clamped to 1.
        CabIrEngine engine;
        engine.setCatalogue (c.entries);
        engine.selectFactoryIr (2); // move away from the initial 1 first
        engine.selectFactoryIr (c.requested);
        EXPECT_EQ (engine.getBuiltInIndex(), c.expected) << "requested " << c.requested;
    }
}

TEST (CabIrEngine, BuiltInChoiceWaitsWhileAUserIrPlays)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown, irUp });
    Rig rig;
    rig.engine.setCatalogue (&catalogue.entries);
    rig.storeBank ({ irDown });

    rig.engine.selectUserIr (1);
    rig.serviceAndAdopt();
    ASSERT_TRUE (rig.engine.getCurrentIdentity().isUser);

    // While a user IR is selected the built-in index is only remembered. Nothing is queued,
    // because a rebuild now would produce the same user IR again.
    rig.engine.selectFactoryIr (3);
    EXPECT_EQ (rig.engine.getBuiltInIndex(), 3);
    EXPECT_EQ (Access::queued (rig.engine), 0u);

    // Clearing queues the command, and the service that takes it builds from the remembered index
    // 3 and not from the index in force when the user IR was chosen.
    rig.engine.clearUserIr();
    rig.serviceAndAdopt();
    rig.settle();
    const auto identity = rig.engine.getCurrentIdentity();
    EXPECT_FALSE (identity.isUser);
    EXPECT_EQ (identity.factoryIndex, 3);
    EXPECT_EQ (rig.engine.getUserIndex(), 0);
}

TEST (CabIrEngine, SelectUserBelowOneClears)
{
    Rig rig;
    rig.storeBank ({ irUp });
    rig.engine.selectUserIr (1);
    // Clearing counts as a selection of its own, so the generation goes up by one just as it does
    // for a new IR.
    const auto g = rig.engine.getGeneration();
    rig.engine.selectUserIr (0);
    EXPECT_EQ (rig.engine.getUserIndex(), 0);
    EXPECT_EQ (rig.engine.getGeneration(), g + 1);
}

TEST (CabIrEngine, ServiceTakesNoCommandWhileAnEngineIsPending)
{
    Rig rig;
    rig.storeBank ({ irUp, irDown, irUp });
    rig.engine.selectUserIr (1);
    rig.engine.selectUserIr (2);
    rig.engine.selectUserIr (3);

    // The first call takes one of the three commands and publishes its engine. No block runs to
    // adopt it, so the other four calls find the pending place occupied and leave two commands
    // queued.
    for (int i = 0; i < 5; ++i)
        rig.engine.serviceCommands();
    EXPECT_TRUE (Access::hasPending (rig.engine));
    EXPECT_EQ (Access::queued (rig.engine), 2u);
}

TEST (CabIrEngine, ServiceOnUnpreparedEngineTakesNoCommand)
{
    AmpCore::UserIRBank bank;
    CabIrEngine engine;
    engine.setBank (&bank);
    // A sample rate of 0 leaves the engine unprepared. The selection below then has to stay in the
    // ring, since taking it with no rate to build for would lose it.
    engine.prepare ({ 0.0, 64, 1 }); // unusable spec
    EXPECT_FALSE (engine.isPrepared());
    engine.selectUserIr (1);
    engine.serviceCommands();
    EXPECT_EQ (Access::queued (engine), 1u);
    EXPECT_FALSE (Access::hasPending (engine));
}

TEST (CabIrEngine, UserIndexBeyondBankIsConsumedWithoutEffect)
{
    Rig rig;
    rig.storeBank ({ irUp });
    rig.engine.selectUserIr (1);
    rig.serviceAndAdopt();
    const auto before = rig.engine.getCurrentIdentity();

    // The bank has one entry, so index 9 has nothing to build. The command must still leave the
    // ring, or it would block those behind it, and the IR already playing stays as it was.
    rig.engine.selectUserIr (9);
    rig.engine.serviceCommands();
    EXPECT_FALSE (Access::hasPending (rig.engine));
    EXPECT_EQ (Access::queued (rig.engine), 0u);
    rig.runConstant (0.0f, 64, 64);
    EXPECT_EQ (rig.engine.getCurrentIdentity(), before);
    EXPECT_FALSE (rig.engine.isCrossfading());
}

// ---- Audio side -------------------------------------------------------------------------------

TEST (CabIrEngine, NothingLoadedIsSilent)
{
    // The input is 1 throughout, so zeros show that the engine overwrites the block when it has
    // nothing to play, rather than passing the dry signal through. The unprepared engine below has
    // to do the same.
    Rig rig;
    const auto out = rig.runConstant (1.0f, 256, 64);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    CabIrEngine unprepared;
    std::vector<float> x (32, 1.0f);
    float* p = x.data();
    juce::dsp::AudioBlock<float> block (&p, 1, x.size());
    unprepared.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
    for (float v : x)
        ASSERT_EQ (v, 0.0f);
}

// The length of each processed block and the maximum given to prepare. They differ in some cases,
// so that short blocks also run through an engine laid out for much longer ones; block must not
// exceed maxBlock.
struct BlockCase
{
    int block;
    int maxBlock;
};

// Runs its tests once per block size. The expected samples do not depend on the block length, so a
// case that fails alone points at how the engine splits or joins blocks.
class CabIrEngineBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P (CabIrEngineBlocks, DiracGivesTheTrimmedNormalisedIrBack)
{
    const auto [block, maxBlock] = GetParam();
    std::vector<float> ir;
    ir.push_back (1e-6f); // below -80 dBFS: trimmed
    ir.push_back (2e-5f);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    // The envelope at the last of the 700 taps is exp (-5.8), about 0.003, well above the trim
    // limit of 0.0001. Random values near the end can still fall under it, hence the slack in the
    // size check of 690.
    for (int i = 0; i < 700; ++i)
        ir.push_back (dist (rng) * std::exp (-i / 120.0f));
    ir.push_back (3e-6f);

    Rig rig (48000.0, maxBlock);
    // Stored at the engine's own rate, so the output can be compared with the taps one by one.
    rig.storeBank ({ ir }, 48000.0);
    rig.engine.selectUserIr (1);
    // Passes the block size on, because the default of 64 would exceed the prepared maximum in the
    // cases of 1 and 17. Such a block comes out silent and would not do the job.
    rig.serviceAndAdopt (block);
    rig.runConstant (0.0f, 4800, block); // past the 50 ms fade-in

    // Longer than the 703 raw taps, so the comparison covers the whole response and then the
    // silence that must follow it.
    std::vector<float> input (1200, 0.0f);
    input[0] = 1.0f;
    const auto out = rig.run (input, block);
    const auto expected = cabtest::trimmedNormalised (ir);
    ASSERT_GT (expected.size(), 690u); // the leading two and the trailing sample are cut
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float want = i < expected.size() ? expected[i] : 0.0f;
        ASSERT_NEAR (out[i], want, 2e-5f) << "sample " << i;
    }
}

// GoogleTest applies this to every TEST_P of the suite, including the fade tests defined further
// down.
INSTANTIATE_TEST_SUITE_P (Blocks, CabIrEngineBlocks,
                          ::testing::Values (BlockCase { 1, 1 }, BlockCase { 17, 17 }, BlockCase { 64, 64 },
                                             BlockCase { 256, 256 }, BlockCase { 64, 8192 },
                                             BlockCase { 100, 100 }, BlockCase { 300, 512 }, BlockCase { 1024, 8192 }));

// Two engines on one input, as the chain's two cab slots: each plays its own IR.
TEST (CabIrEngine, TwoEnginesOnASharedInputEachPlayTheirIr)
{
    const std::vector<float> first { 0.5f, -0.25f, 0.125f }, second { -0.3f, 0.2f, 0.0f, 0.1f };
    cabtest::TestCatalogue catalogue ({ first, second });
    // Holds the input history that both engines read. It is declared before them so that it
    // outlives them, and it is prepared for the longest IR allowed at the rate, not for the short
    // ones used here.
    CabConvolverInput input;
    input.prepare (128, CabIrEngine::maxIrTaps (44100.0));
    std::array<CabIrEngine, 2> engines;
    for (int k = 0; k < 2; ++k)
    {
        engines[(size_t) k].setCatalogue (&catalogue.entries);
        engines[(size_t) k].setSharedInput (&input);
        engines[(size_t) k].prepare ({ 44100.0, 128, 1 });
        engines[(size_t) k].loadInitial (k + 1);
    }

    std::vector<float> x (128, 0.0f), y1 (128), y2 (128);
    for (int b = 0; b < 40; ++b) // past the fade-in
    {
        // One push for each block, before either engine runs: the engines read this input and do
        // not feed it themselves. A second push would enter the same samples into the history
        // twice.
        input.push (x.data(), 128);
        engines[0].processBlock (input, y1.data(), 128);
        engines[1].processBlock (input, y2.data(), 128);
    }
    // An impulse on the first sample puts each whole response at the start of this block. Checking
    // 8 samples covers the 3 and 4 taps and the zeros after them.
    x[0] = 1.0f;
    input.push (x.data(), 128);
    engines[0].processBlock (input, y1.data(), 128);
    engines[1].processBlock (input, y2.data(), 128);
    const auto want1 = cabtest::trimmedNormalised (first), want2 = cabtest::trimmedNormalised (second);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR (y1[i], i < want1.size() ? want1[i] : 0.0f, 1e-6f) << i;
        EXPECT_NEAR (y2[i], i < want2.size() ? want2[i] : 0.0f, 1e-6f) << i;
    }
}

// A slot the mix ignores skips its blocks: adoption, the fade-in and the crossfade advance as
// if it had played, so once it plays again its output is exactly that of one that never stopped.
TEST (CabIrEngine, SkippedBlocksKeepFadesAndCrossfadesInStep)
{
    const std::vector<float> irA { 1.0f, 0.5f, 0.25f }, irB { -0.5f, 0.25f };
    cabtest::TestCatalogue catalogue ({ irA, irB });
    CabConvolverInput input;
    input.prepare (64, CabIrEngine::maxIrTaps (48000.0));
    std::array<CabIrEngine, 2> engines; // [0] always plays, [1] skips now and then
    for (auto& e : engines)
    {
        e.setCatalogue (&catalogue.entries);
        e.setSharedInput (&input);
        e.prepare ({ 48000.0, 64, 1 });
        e.loadInitial (1);
    }

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (64), a (64), b (64);
    for (int block = 0; block < 200; ++block)
    {
        // The change at block 10 falls within the 2400-sample fade-in, since only 17 + ... + 26 =
        // 215 samples have gone by. The one at block 120 comes after it and tests the crossfade
        // alone.
        if (block == 10 || block == 120)
            for (auto& e : engines)
            {
                e.selectFactoryIr (block == 10 ? 2 : 1);
                e.serviceCommands();
            }
        for (auto& v : x)
            v = dist (rng);
        // Lengths run from 17 to 64 and never pass the prepared maximum, so fades begin and end at
        // uneven places within blocks.
        const int n = 17 + block % 48;
        // The history has to receive the block even when the second engine skips it. Otherwise its
        // next output would lack those samples.
        input.push (x.data(), n);
        engines[0].processBlock (input, a.data(), n);
        // Skips through the fade-in (blocks 2-20) and through both crossfades.
        const bool skip = (block >= 2 && block < 20) || (block >= 121 && block < 124) || block % 9 == 0;
        // After the change at block 120 the second engine plays that block, skips 121 to 123 and
        // returns at 124, when 41 + 42 + 43 + 44 = 170 of the 240 crossfade samples are over. An
        // exact match there needs the skipped samples to have been counted.
        if (skip)
        {
            engines[1].skipBlock (n);
            continue;
        }
        engines[1].processBlock (input, b.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (a[(size_t) i], b[(size_t) i]) << "block " << block << ", sample " << i;
    }
    EXPECT_EQ (engines[1].getCurrentIdentity(), engines[0].getCurrentIdentity());
}

// Two engines run as a pair give what each gives in its own call, bit for bit: through the
// fade-in, a crossfade on one of them and on both, and IRs with and without a tail stage.
TEST (CabIrEngine, PairGivesWhatEachGivesInTurn)
{
    std::mt19937 rng (8);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    const auto decaying = [&] (int taps) {
        std::vector<float> ir ((size_t) taps);
        for (int i = 0; i < taps; ++i)
            ir[(size_t) i] = dist (rng) * std::exp (-(float) i / 800.0f);
        return ir;
    };
    cabtest::TestCatalogue catalogue ({ decaying (300), decaying (5046), decaying (9000) });
    std::array<CabConvolverInput, 2> inputs; // [0] for the pair, [1] for the engines in turn
    // Dividing the engine number by 2 gives its input and the remainder gives its role, so engines
    // 0 and 2 go through the same selections, as do 1 and 3. The paths share no input, so neither
    // can disturb the other.
    std::array<CabIrEngine, 4> engines;      // [0] and [1] the pair, [2] and [3] in turn
    for (size_t e = 0; e < engines.size(); ++e)
    {
        auto& input = inputs[e / 2];
        if (! input.isPrepared())
            input.prepare (128, CabIrEngine::maxIrTaps (48000.0));
        engines[e].setCatalogue (&catalogue.entries);
        engines[e].setSharedInput (&input);
        engines[e].prepare ({ 48000.0, 128, 1 });
        engines[e].loadInitial (e % 2 == 0 ? 1 : 2);
    }

    std::vector<float> x (128), y (4 * 128);
    for (int block = 0; block < 400; ++block)
    {
        // Block 60: a crossfade on the second engine; block 200: on both.
        const int select[] = { block == 200 ? 3 : 0, block == 60 ? 3 : block == 200 ? 1 : 0 };
        for (size_t e = 0; e < engines.size(); ++e)
            if (select[e % 2] > 0)
            {
                engines[e].selectFactoryIr (select[e % 2]);
                engines[e].serviceCommands();
            }
        for (auto& v : x)
            v = dist (rng);
        // 37 and 128 have no common factor, so any 128 blocks in a row use each length from 1 to
        // 128 once.
        const int n = 1 + (block * 37) % 128;
        for (auto& input : inputs)
            input.push (x.data(), n);
        // y holds four lanes of 128 samples: the pair writes lanes 0 and 1, the engines in turn
        // write 2 and 3. Lane 0 must equal lane 2, and lane 1 must equal lane 3.
        CabIrEngine::processPair (engines[0], engines[1], inputs[0], y.data(), y.data() + 128, n);
        engines[2].processBlock (inputs[1], y.data() + 256, n);
        engines[3].processBlock (inputs[1], y.data() + 384, n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (y[(size_t) i], y[256 + (size_t) i]) << "block " << block << ", sample " << i;
            ASSERT_EQ (y[128 + (size_t) i], y[384 + (size_t) i]) << "block " << block << ", sample " << i;
        }
    }
    EXPECT_EQ (engines[0].getCurrentIdentity(), engines[2].getCurrentIdentity());
    EXPECT_EQ (engines[1].getCurrentIdentity().factoryIndex, 1);
}

TEST_P (CabIrEngineBlocks, FirstIrFadesInOver50ms)
{
    const auto [block, maxBlock] = GetParam();
    // Both ways of getting the first IR must give the same ramp, which starts with the first
    // processed sample: an engine adopted from pending and one installed directly by loadInitial.
    for (const bool throughLoadInitial : { false, true })
    {
        cabtest::TestCatalogue catalogue ({ irUp });
        Rig rig (44100.0, maxBlock);
        rig.engine.setCatalogue (&catalogue.entries);
        if (throughLoadInitial)
            rig.engine.loadInitial (1);
        else
            rig.engine.serviceCommands(); // nothing loaded: builds the current selection unasked

        const auto out = rig.runConstant (1.0f, 3000, block);
        const float full = steadyDc (irUp);
        const int fade = 2205; // 50 ms at 44.1 kHz
        // The two-tap sum is complete from sample 1 on, so one formula covers ramp and plateau;
        // halfway, at i = 1102, the gain is 0.4998. Sample 0 has gain 0 and is checked on its own
        // with a tighter tolerance.
        for (int i = 1; i < 3000; ++i)
        {
            const float gain = i < fade ? (float) i / (float) fade : 1.0f;
            ASSERT_NEAR (out[(size_t) i], full * gain, 2e-5f) << "sample " << i << (throughLoadInitial ? " (loadInitial)" : "");
        }
        EXPECT_NEAR (out[0], 0.0f, 1e-6f);
    }
}

TEST_P (CabIrEngineBlocks, CrossfadeIsRaisedCosineOver5msAcrossBlocks)
{
    const auto [block, maxBlock] = GetParam();
    Rig rig (44100.0, maxBlock);
    rig.storeBank ({ irUp, irDown });
    rig.engine.selectUserIr (1);
    rig.engine.serviceCommands();
    rig.runConstant (1.0f, 4410, block); // fade-in done; DC steady

    rig.engine.selectUserIr (2);
    rig.engine.serviceCommands();
    const int length = rig.engine.getCrossfadeLength();
    // 5 ms at 44.1 kHz is 220.5 samples, which rounds up to 221.
    ASSERT_EQ (length, 221);
    const auto out = rig.runConstant (1.0f, 600, block);

    const auto up = cabtest::trimmedNormalised (irUp);
    // The new IR meets the step at sample 0, so only down[0] lacks the second tap. Its weight g is
    // 0 there, so the result does not depend on what history the incoming convolver starts with.
    const auto down = cabtest::convolve (std::vector<float> (600, 1.0f), cabtest::trimmedNormalised (irDown));
    const float outgoing = up[0] + up[1];
    for (int i = 0; i < 600; ++i)
    {
        // The weights g and 1 - g add up to 1 at each sample, going from 0 through 0.5 near the
        // middle to 1 at i = length. The position counts from the start of the crossfade, so block
        // borders must not show.
        const float g = i < length ? 0.5f - 0.5f * std::cos ((float) i / (float) length * juce::MathConstants<float>::pi) : 1.0f;
        ASSERT_NEAR (out[(size_t) i], g * down[(size_t) i] + (1.0f - g) * outgoing, 2e-5f) << "sample " << i;
    }
    EXPECT_FALSE (rig.engine.isCrossfading());
    EXPECT_EQ (rig.engine.getCurrentIdentity().userIndex, 2);
}

TEST (CabIrEngine, CrossfadeLengthFollowsTheRate)
{
    struct Case { double rate; int length; };
    // The length is 0.005 times the rate, and halves go up: 220.5 gives 221, and 0.5 at 100 Hz
    // gives 1, so the length does not drop to zero.
    for (const auto c : { Case { 44100.0, 221 }, Case { 48000.0, 240 }, Case { 96000.0, 480 }, Case { 100.0, 1 },
                          Case { 8000.0, 40 } })
    {
        Rig rig (c.rate, 64);
        EXPECT_EQ (rig.engine.getCrossfadeLength(), c.length) << c.rate;
    }
}

TEST (CabIrEngine, TwoSelectionsInARowGiveTwoFullCrossfades)
{
    Rig rig;
    rig.storeBank ({ irUp, irDown });
    rig.engine.selectUserIr (1);
    rig.engine.serviceCommands();
    rig.runConstant (1.0f, 4410, 64);

    rig.engine.selectUserIr (2);
    rig.engine.serviceCommands();
    rig.runConstant (1.0f, 64, 64); // adopts the first: crossfade to 2 starts
    ASSERT_TRUE (rig.engine.isCrossfading());

    rig.engine.selectUserIr (1);
    rig.engine.serviceCommands(); // published, but waits for the running crossfade
    EXPECT_TRUE (Access::hasPending (rig.engine));

    // 221 samples: blocks 0..3; the second adoption happens at the start of block 4.
    int crossfadingBlocks = 0;
    std::vector<float> out;
    // Block 0 has already run above, so out[k] is sample 64 + k of the first crossfade.
    for (int b = 1; b < 12; ++b)
    {
        const bool before = rig.engine.isCrossfading();
        auto piece = rig.runConstant (1.0f, 64, 64);
        out.insert (out.end(), piece.begin(), piece.end());
        // Asking on both sides of the block is needed: block 4 starts with no crossfade running
        // and ends inside one, while blocks 3 and 7 do the reverse. That makes 1 to 3 for the
        // first and 4 to 7 for the second.
        if (before || rig.engine.isCrossfading())
            ++crossfadingBlocks;
    }
    EXPECT_FALSE (Access::hasPending (rig.engine));
    EXPECT_EQ (rig.engine.getCurrentIdentity().userIndex, 1);
    EXPECT_EQ (crossfadingBlocks, 3 + 4);

    // Block 4 starts the second crossfade from the fully faded-in second IR.
    const float downDc = steadyDc (irDown);
    const float upDc = steadyDc (irUp);
    EXPECT_NEAR (out[3 * 64 - 1], downDc, 2e-5f); // sample 255 of the first crossfade: done
    EXPECT_NEAR (out[3 * 64], downDc, 2e-5f);     // g = 0 at the start of the second
    EXPECT_NEAR (out.back(), upDc, 2e-5f);
}

TEST (CabIrEngine, UnfitBlockDuringCrossfadeIsSilentAndDoesNotAdvance)
{
    Rig rig (44100.0, 64);
    rig.storeBank ({ irUp, irDown });
    rig.engine.selectUserIr (1);
    rig.engine.serviceCommands();
    rig.runConstant (1.0f, 4410, 64);
    rig.engine.selectUserIr (2);
    rig.engine.serviceCommands();
    rig.runConstant (1.0f, 64, 64);
    ASSERT_TRUE (rig.engine.isCrossfading());

    // Two channels.
    std::vector<float> left (64, 1.0f), right (64, 1.0f);
    // The engine is prepared for one channel, so it must clear both of these and leave the
    // crossfade position alone.
    float* channels[] = { left.data(), right.data() };
    juce::dsp::AudioBlock<float> stereo (channels, 2, 64);
    rig.engine.processBlock (juce::dsp::ProcessContextReplacing<float> (stereo));
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ (left[i] + right[i], 0.0f);

    // Longer than the prepared maximum.
    const auto tooLong = rig.runConstant (1.0f, 65, 65);
    for (float v : tooLong)
        ASSERT_EQ (v, 0.0f);

    // 221 - 64 samples of crossfade are still to run.
    int blocks = 0;
    while (rig.engine.isCrossfading() && blocks < 10)
    {
        rig.runConstant (1.0f, 64, 64);
        ++blocks;
    }
    EXPECT_EQ (blocks, 3);
}

TEST (CabIrEngine, FadeInKeepsRunningThroughACrossfade)
{
    Rig rig;
    rig.storeBank ({ irUp, irUp });
    rig.engine.selectUserIr (1);
    rig.engine.serviceCommands();
    // The second IR is adopted at sample 640, where the fade-in gain is 0.29. A fade-in that
    // started over there would drop the output to 0.
    auto out = rig.runConstant (1.0f, 640, 64); // fade-in 640 / 2205 of the way
    rig.engine.selectUserIr (2);
    rig.engine.serviceCommands();
    const auto more = rig.runConstant (1.0f, 640, 64);
    out.insert (out.end(), more.begin(), more.end());

    // Both IRs are the same, so the output is the fade-in ramp with no step anywhere.
    const float full = steadyDc (irUp);
    for (int i = 2; i < 1280; ++i)
        ASSERT_NEAR (out[(size_t) i], full * (float) i / 2205.0f, 2e-4f) << "sample " << i;
}

TEST (CabIrEngine, ResetSilencesAndReturnsToBuiltInOne)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown });
    Rig rig;
    rig.engine.setCatalogue (&catalogue.entries);
    rig.engine.selectFactoryIr (2);
    rig.engine.loadInitial (2);
    rig.runConstant (1.0f, 256, 64);
    ASSERT_EQ (rig.engine.getBuiltInIndex(), 2);

    // Reset drops what plays and the selection but keeps the preparation. The blocks below run
    // without a service call, so nothing gets built and they stay silent.
    rig.engine.reset();
    EXPECT_EQ (rig.engine.getBuiltInIndex(), 1);
    EXPECT_FALSE (rig.engine.isLoaded());
    for (float v : rig.runConstant (1.0f, 256, 64))
        ASSERT_EQ (v, 0.0f);
    EXPECT_TRUE (rig.engine.isPrepared());
}

// ---- loadInitial ------------------------------------------------------------------------------

TEST (CabIrEngine, LoadInitialInstallsBothSlotsAndFadesIn)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown });
    Rig rig;
    rig.engine.setCatalogue (&catalogue.entries);
    // Leaves a command in the ring, so that loadInitial has one to discard. If it stayed, the next
    // service would build the same IR a second time and crossfade to it.
    rig.engine.selectFactoryIr (2);
    rig.engine.loadInitial (2);

    EXPECT_TRUE (rig.engine.isLoaded());
    EXPECT_FALSE (rig.engine.hasPendingWork()); // the queued selection was discarded
    const auto identity = rig.engine.getCurrentIdentity();
    EXPECT_FALSE (identity.isUser);
    EXPECT_EQ (identity.factoryIndex, 2);

    const auto out = rig.runConstant (1.0f, 4410, 64);
    // Close to the middle of the 2205-sample ramp, so this fails both for a start at full level
    // and for a fade of another length.
    EXPECT_NEAR (out[1102], steadyDc (irDown) * 1102.0f / 2205.0f, 2e-5f);
    EXPECT_NEAR (out.back(), steadyDc (irDown), 2e-5f);

    // The idle slot holds the same IR: a crossfade to index 1 starts from it cleanly.
    rig.engine.selectFactoryIr (1);
    rig.serviceAndAdopt();
    rig.settle();
    EXPECT_EQ (rig.engine.getCurrentIdentity().factoryIndex, 1);
}

TEST (CabIrEngine, LoadInitialFallsBackToBuiltInWhenTheUserEntryIsMissing)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown });
    Rig rig;
    rig.engine.setCatalogue (&catalogue.entries);
    rig.storeBank ({ irUp });
    // The bank holds one entry, so loadInitial plays the built-in instead. The user index stays at
    // 4 and the rebuild request stays set, which keeps the user's choice open for a later service.
    rig.engine.selectUserIr (4); // beyond the bank
    rig.engine.loadInitial (2);

    const auto identity = rig.engine.getCurrentIdentity();
    EXPECT_FALSE (identity.isUser);
    EXPECT_EQ (identity.factoryIndex, 2);
    EXPECT_TRUE (Access::rebuildRequested (rig.engine));
    EXPECT_EQ (rig.engine.getUserIndex(), 4);
}

TEST (CabIrEngine, LoadInitialPlaysTheSelectedUserIr)
{
    cabtest::TestCatalogue catalogue ({ irUp });
    Rig rig;
    rig.engine.setCatalogue (&catalogue.entries);
    rig.storeBank ({ irUp, irDown });
    rig.engine.selectUserIr (2);
    // The argument names the built-in to fall back on. A user IR that is selected and present in
    // the bank takes precedence over it.
    rig.engine.loadInitial (1);
    EXPECT_TRUE (rig.engine.getCurrentIdentity().isUser);
    EXPECT_FALSE (rig.engine.hasPendingWork());
    EXPECT_NEAR (rig.runConstant (1.0f, 4410, 64).back(), steadyDc (irDown), 2e-5f);
}

TEST (CabIrEngine, BuiltInCatalogueEntryPlays)
{
    if (builtInCabIrs().empty())
        GTEST_SKIP() << "no built-in impulse responses embedded in this build";

    // No catalogue is set here, so the engine uses its default one. The index is the catalogue
    // size, which is its last entry.
    Rig rig (48000.0, 64);
    rig.engine.loadInitial ((int) builtInCabIrs().size());
    ASSERT_TRUE (rig.engine.isLoaded());
    EXPECT_EQ (rig.engine.getCurrentIdentity().factoryIndex, (int) builtInCabIrs().size());
    std::vector<float> input (48000, 0.0f);
    // Sample 4800 lies past the 2400-sample fade-in at 48 kHz, so the response has full gain. The
    // squares of an impulse response's output add up to the energy of the taps, expected at
    // 0.015625 within 5 percent.
    input[4800] = 1.0f;
    const auto out = rig.run (input, 64);
    float energy = 0.0f;
    for (size_t i = 4800; i < out.size(); ++i)
        energy += out[i] * out[i];
    EXPECT_NEAR (energy, 0.125f * 0.125f, 0.125f * 0.125f * 0.05f); // normalised energy
}

// ---- Retire rings -----------------------------------------------------------------------------

TEST (CabIrEngine, FullRetireRingDefersAdoptionInsteadOfLeaking)
{
    // An adoption hands back two things, an engine and a record, each through a ring of its own.
    // Either ring being full must hold the adoption back, so both are tried.
    for (const bool engineRing : { false, true })
    {
        Rig rig;
        rig.storeBank ({ irUp, irDown });
        rig.engine.selectUserIr (1);
        rig.serviceAndAdopt();
        rig.engine.selectUserIr (2);
        rig.serviceAndAdopt(); // the first crossfade leaves the idle slot occupied
        rig.settle();
        rig.engine.selectUserIr (1);
        rig.engine.serviceCommands();
        ASSERT_TRUE (Access::hasPending (rig.engine));

        if (engineRing)
            Access::makeEngineRingFull (rig.engine);
        else
            Access::makeRecordRingFull (rig.engine);

        for (int i = 0; i < 4; ++i)
            rig.runConstant (0.0f, 64, 64);
        EXPECT_TRUE (Access::hasPending (rig.engine));
        EXPECT_FALSE (rig.engine.isCrossfading());
        // Four blocks tried to adopt and the counter stands at 1, so a deferral is counted once
        // and not once a block.
        EXPECT_EQ (engineRing ? rig.engine.getRetiredEnginesLost() : rig.engine.getRetiredRecordsLost(), 1u);

        // The pending engine is still waiting, so this call takes no command, but it empties the
        // retire rings all the same. Without that the adoption could never go on.
        rig.engine.serviceCommands(); // drains the rings
        rig.runConstant (0.0f, 64, 64);
        EXPECT_FALSE (Access::hasPending (rig.engine));
        EXPECT_TRUE (rig.engine.isCrossfading());
    }
}

TEST (CabIrEngine, ProcessingAllocatesAndLocksNothing)
{
    Rig rig (48000.0, 512);
    rig.storeBank ({ irUp, irDown });
    rig.engine.selectUserIr (1);
    rig.engine.serviceCommands();

    std::vector<float> buffer (512, 0.25f);
    auto process = [&] (int n)
    {
        float* p = buffer.data();
        juce::dsp::AudioBlock<float> block (&p, 1, (size_t) n);
        rig.engine.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
        (void) rig.engine.hasPendingWork();
    };

    for (int round = 0; round < 6; ++round)
    {
        {
            // The scope covers the audio calls alone, with selecting and servicing outside it. The
            // counts are read before the expectations run, so the test framework's own work does
            // not enter them.
            rt::ScopedCount count;
            for (int i = 0; i < 40; ++i)
                process (i % 3 == 0 ? 512 : 100); // adoption, fade-in, crossfade, pieces
            const auto c = count.counts();
            EXPECT_EQ (c.allocations, 0u);
            EXPECT_EQ (c.deallocations, 0u);
            if (rt::lockCountingAvailable())
            {
                EXPECT_EQ (c.locks, 0u);
            }
        }
        rig.engine.selectUserIr (round % 2 + 1);
        rig.engine.serviceCommands();
    }
}

// ---- Concurrency ------------------------------------------------------------------------------

// Audio thread processing, message thread servicing, replacing the bank and selecting user
// IRs, a third thread selecting built-in IRs; two engines share the lock as in the processor.
TEST (CabIrEngineStress, AudioServiceBankAndSelectionsConcurrently)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown, { 0.5f, 0.5f, 0.25f } });
    // The lock, the bank and the catalogue are declared ahead of the engines, which hold pointers
    // to them, and so are destroyed after them.
    std::mutex serviceLock;
    AmpCore::UserIRBank bank;

    std::array<CabIrEngine, 2> engines;
    for (auto& e : engines)
    {
        e.setBank (&bank);
        e.setServiceLock (&serviceLock);
        e.setCatalogue (&catalogue.entries);
        e.prepare ({ 48000.0, 128, 1 });
        e.loadInitial (1);
    }

    std::atomic<bool> stop { false };
    // The audio thread only adds up what it sees; the totals are judged after the threads have
    // joined.
    std::atomic<uint64_t> audioEvents { 0 }, audioLocks { 0 }, blocks { 0 };
    std::atomic<bool> sawNonFinite { false };

    std::thread audio ([&]
    {
        std::vector<float> buffer (128);
        uint32_t seed = 1;
        while (! stop.load())
        {
            for (auto& s : buffer)
            {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves 24 bits, which a float holds exactly, and dividing by 2 to the
                // 24th gives values from -0.5 up to just under 0.5. The seed is unsigned, so its
                // overflow simply wraps.
                s = (float) (seed >> 8) / 16777216.0f - 0.5f;
            }
            rt::ScopedCount count;
            for (auto& e : engines)
            {
                float* p = buffer.data();
                // The block counter goes up only after both engines have run, so both get the same
                // length. They work in place on one buffer, so the second engine filters the
                // output of the first.
                const size_t n = (blocks.load() % 5 == 0) ? 37 : 128;
                juce::dsp::AudioBlock<float> block (&p, 1, n);
                e.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
                (void) e.hasPendingWork();
            }
            const auto c = count.counts();
            audioEvents += c.allocations + c.deallocations;
            audioLocks += c.locks;
            for (float s : buffer)
                if (! std::isfinite (s))
                    sawNonFinite = true;
            ++blocks;
        }
    });

    std::thread builtIns ([&]
    {
        int i = 0;
        while (! stop.load())
        {
            for (auto& e : engines)
                e.selectFactoryIr (i % 4); // 0 clamps to 1
            ++i;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    // This thread plays the message thread.
    const auto until = juce::Time::getMillisecondCounter() + 1500;
    int round = 0;
    while (juce::Time::getMillisecondCounter() < until)
    {
        if (round % 7 == 0)
        {
            AmpCore::UserIRBank::List list;
            // The bank changes between one, two and three entries, at rates of 44100, 48000 and
            // 51900 Hz. Selections go up to 3, so some of them point past the end of the current
            // list.
            for (int k = 0; k < 1 + round % 3; ++k)
                list.push_back (makeIr (k % 2 == 0 ? irUp : irDown, 44100.0 + 3900.0 * k));
            bank.store (std::move (list));
        }
        for (auto& e : engines)
        {
            // Comes first, so rounds divisible by both 3 and 5 clear. In the other branch round %
            // 4 can be 0, which clears as well.
            if (round % 5 == 0)
                e.clearUserIr();
            else if (round % 3 == 0)
                e.selectUserIr (round % 4);
            e.serviceCommands();
        }
        ++round;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop = true;
    audio.join();
    builtIns.join();

    EXPECT_GT (blocks.load(), 100u);
    EXPECT_EQ (audioEvents.load(), 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (audioLocks.load(), 0u);
    }
    EXPECT_FALSE (sawNonFinite.load());

    // Everything still works once the dust settles.
    for (auto& e : engines)
    {
        e.clearUserIr();
        for (int i = 0; i < 1000 && e.hasPendingWork(); ++i)
        {
            e.serviceCommands();
            std::vector<float> silence (128, 0.0f);
            float* p = silence.data();
            juce::dsp::AudioBlock<float> block (&p, 1, 128);
            e.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
        }
        EXPECT_FALSE (e.hasPendingWork());
        EXPECT_FALSE (e.getCurrentIdentity().isUser);
    }
}

// A host that prepares off the message thread: prepare, reset and loadInitial on one thread
// while the message thread keeps servicing. The shared lock keeps the ring single-consumer
// and every engine deleted once.
TEST (CabIrEngineStress, PrepareResetAndLoadInitialRaceTheService)
{
    cabtest::TestCatalogue catalogue ({ irUp, irDown });
    std::mutex serviceLock;
    AmpCore::UserIRBank bank;
    AmpCore::UserIRBank::List list;
    list.push_back (makeIr (irUp));
    list.push_back (makeIr (irDown));
    bank.store (std::move (list));

    std::array<CabIrEngine, 2> engines;
    for (auto& e : engines)
    {
        e.setBank (&bank);
        e.setServiceLock (&serviceLock);
        e.setCatalogue (&catalogue.entries);
        e.prepare ({ 44100.0, 64, 1 });
    }

    std::atomic<bool> stop { false };
    std::atomic<int> preparations { 0 };
    // Goes through four steps on both engines: prepare at alternating rates, select and load a
    // built-in, reset, select a user IR. The built-in index reaches 3 with two entries in the
    // catalogue, so clamping is part of the race. No audio block runs during this phase.
    std::thread preparer ([&]
    {
        int i = 0;
        while (! stop.load())
        {
            for (auto& e : engines)
            {
                switch (i % 4)
                {
                    case 0: e.prepare ({ i % 8 == 0 ? 48000.0 : 44100.0, 64, 1 }); break;
                    case 1: e.selectFactoryIr (i % 3 + 1); e.loadInitial (i % 3 + 1); break;
                    case 2: e.reset(); break;
                    default: e.selectUserIr (i % 3); break;
                }
            }
            // Counts finished rounds of any of the four steps. More than 8 means each step has run
            // at least twice on both engines.
            preparations = ++i;
        }
    });

    const auto until = juce::Time::getMillisecondCounter() + 1000;
    int round = 0;
    // Does not sleep between rounds, unlike the stress test above, so it keeps meeting the
    // preparing thread at the shared lock.
    while (juce::Time::getMillisecondCounter() < until)
    {
        for (auto& e : engines)
        {
            e.selectUserIr (round % 3);
            e.selectFactoryIr (round % 2 + 1);
            e.serviceCommands();
        }
        ++round;
    }
    stop = true;
    preparer.join();
    EXPECT_GT (preparations.load(), 8);
    EXPECT_GT (round, 8);

    // Whatever the race left, each engine takes a last selection within a bounded time, plays
    // it, and lost no retired engine on the way.
    for (auto& e : engines)
    {
        e.prepare ({ 44100.0, 64, 1 }); // the host prepares again before it plays
        // Prepared again, the engine starts over whatever the race left: nothing plays or
        // waits, built-in 1 is selected, a block comes out silent.
        EXPECT_FALSE (e.isLoaded());
        EXPECT_FALSE (e.hasPendingWork());
        EXPECT_EQ (e.getBuiltInIndex(), 1);
        {
            std::vector<float> tone (64, 0.5f);
            float* p = tone.data();
            juce::dsp::AudioBlock<float> block (&p, 1, 64);
            e.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
            EXPECT_EQ (*std::max_element (tone.begin(), tone.end()), 0.0f);
        }
        // The user selection is cleared first because a built-in choice made while one is selected
        // is only remembered and queues nothing.
        e.selectUserIr (0);
        e.selectFactoryIr (2);
        // An engine with nothing loaded can also report no pending work, so that check alone would
        // pass too early; isLoaded and the identity have to agree as well.
        auto settled = [&e] { return ! e.hasPendingWork() && e.isLoaded() && ! e.getCurrentIdentity().isUser
                                     && e.getCurrentIdentity().factoryIndex == 2; };
        // A deadline rather than a round count: an engine that never settles fails the expectation
        // after five seconds instead of hanging the run.
        const auto end = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        while (! settled() && juce::Time::getMillisecondCounterHiRes() < end)
        {
            e.serviceCommands();
            std::vector<float> silence (64, 0.0f);
            float* p = silence.data();
            juce::dsp::AudioBlock<float> block (&p, 1, 64);
            e.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
        }
        EXPECT_TRUE (settled());
        EXPECT_EQ (e.getRetiredEnginesLost(), 0u);
        EXPECT_EQ (e.getRetiredRecordsLost(), 0u);

        // It sounds: after the fade-in, an impulse comes back as the second response.
        std::vector<float> x (8192, 0.0f);
        // 4096 samples carry the engine past its 2205-sample fade-in. That is 64 whole blocks, so
        // the impulse sits on the first sample of a block.
        for (int pos = 0; pos < 4096; pos += 64)
        {
            float* p = x.data() + pos;
            juce::dsp::AudioBlock<float> block (&p, 1, 64);
            e.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
        }
        x[4096] = 1.0f;
        for (int pos = 4096; pos < 8192; pos += 64)
        {
            float* p = x.data() + pos;
            juce::dsp::AudioBlock<float> block (&p, 1, 64);
            e.processBlock (juce::dsp::ProcessContextReplacing<float> (block));
        }
        // The output has replaced the input in x, so the response begins at the position of the
        // impulse itself, with no added delay.
        const auto expected = cabtest::trimmedNormalised (irDown);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (x[4096 + i], expected[i], 1.0e-4f) << "sample " << i;
    }
}
