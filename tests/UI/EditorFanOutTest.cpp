// The parameter fan-out: which bits each ID raises, coalescing of bursts from other threads,
// the real-time safety of the listener side, the blend memory and teardown under automation.
#include "EditorTestSupport.h"

#include "RtGuard.h"
#include "UI/Pages/Pages.h"

#include <thread>

using namespace edtest;

using EditorFanOut = EditorFixture;

TEST_F (EditorFanOut, EachRegisteredIdRaisesItsBits)
{
    const std::pair<const char*, juce::uint32> table[] {
        { "channelSwitch", 0x1 },       { "ampCh1PowerAmp6L6", 0x2 }, { "ampCh2PowerAmp6L6", 0x2 },
        { "chorusRackPrePost", 0x4 },   { "tabBypassPedals", 0x8 },   { "tabBypassAmp", 0x2008 },
        { "tabBypassCab", 0x8 },        { "tabBypassSfx", 0x8 },      { "cabEqBypass", 0x10 },
        { "unmudOn", 0x10 },            { "delayRackStereoMode", 0x20 }, { "monoStereoMode", 0x40 },
        { "delayRackSync", 0x80 },      { "morsoPedalType", 0x100 },  { "delayRackTime", 0x200 },
        { "delayRackDivision", 0x200 }, { "cab1On", 0 },              { "inputGain", 0 },
        { "unknownParameter", 0 },
    };
    for (const auto& [id, bits] : table)
    {
        // The pending mask accumulates until a poller pass takes it, so it is drained before each
        // row. Without this, the second row would read 0x3 (0x1 left by channelSwitch plus 0x2)
        // instead of 0x2.
        pumpPoller (*editor);
        ASSERT_EQ (editor->getPendingUpdateMask(), 0u);
        EXPECT_EQ (OrvVixAmpAudioProcessorEditor::updateBitsFor (id), bits) << id;
        editor->parameterChanged (id, 1.0f);
        // The mask is checked against the same bits as the static lookup above, so the table entry
        // and what the listener really raises cannot drift apart. An ID with no bits must also
        // leave the poller idle.
        EXPECT_EQ (editor->getPendingUpdateMask(), bits) << id;
        EXPECT_EQ (editor->getParameterPoller().isPending(), bits != 0) << id;
    }
    // Sixteen is the number of table rows with non-zero bits. An ID added to the fan-out without a
    // row here makes this count fail.
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::fanOutParameterIds().size(), 16u);
}

TEST_F (EditorFanOut, HostChangesReachTheViewsThroughTheListeners)
{
    juce::uint32 applied = 0;
    // The bits are ORed together, so the result does not depend on how many passes deliver them.
    editor->onUpdatesAppliedForTest = [&] (juce::uint32 bits) { applied |= bits; };
    for (const auto* id : OrvVixAmpAudioProcessorEditor::fanOutParameterIds())
    {
        auto& p = parameter (id);
        // Jumping to the other side of 0.5 makes the write a real change whatever the starting
        // value: 0.3 goes to 1, 0.8 goes to 0.
        p.setValueNotifyingHost (p.getValue() > 0.5f ? 0.0f : 1.0f);
    }
    pumpPoller (*editor);
    // 0x23ff is the OR of the bits in the table of the first test: 0x3ff for the ten low bits plus
    // 0x2000, which tabBypassAmp adds.
    EXPECT_EQ (applied, 0x23ffu);
}

TEST_F (EditorFanOut, ABurstFromAWorkerRefreshesOncePerPollerTick)
{
    int delayRefreshes = 0;
    // Counts applied updates that carry 0x200, the bit raised by delayRackTime, and ignores passes
    // that apply other bits.
    editor->onUpdatesAppliedForTest = [&] (juce::uint32 bits) { delayRefreshes += (bits & 0x200) != 0 ? 1 : 0; };
    auto& time = parameter ("delayRackTime");
    std::thread worker ([&]
    {
        // The values run from 0 to 0.99 and wrap, so neighbouring writes differ and none of the
        // 500 repeats the one before it.
        for (int i = 0; i < 500; ++i)
            time.setValueNotifyingHost ((float) (i % 100) / 100.0f);
    });
    // The worker has to finish before the first pass. A pass in the middle of the burst could
    // rightly apply the bit once and leave it raised again for the next, giving 2.
    worker.join();
    pumpPoller (*editor);
    // A second pass shows that nothing was left pending: the count has to stay at 1.
    pumpPoller (*editor);
    EXPECT_EQ (delayRefreshes, 1);
}

TEST_F (EditorFanOut, ListenerSideIsAllocationAndLockFree)
{
    // The IDs are turned into strings before the counted section, because building a juce::String
    // from a literal allocates and would be charged to the listener.
    juce::StringArray ids;
    for (const auto* id : OrvVixAmpAudioProcessorEditor::fanOutParameterIds())
        ids.add (id);
    // inputGain raises no bits, so the path for an ID outside the fan-out is measured too.
    ids.add ("inputGain");
    rt::Counts counts;
    std::thread audio ([&]
    {
        rt::ScopedCount guard;
        for (int i = 0; i < 1000; ++i)
            for (const auto& id : ids)
                editor->parameterChanged (id, 0.5f);
        // The counts are copied out while the guard is still alive; the expectations run later,
        // outside the counted section.
        counts = guard.counts();
    });
    audio.join();
    EXPECT_EQ (counts.allocations, 0u);
    EXPECT_EQ (counts.deallocations, 0u);
    if (rt::lockCountingAvailable())
    {
        EXPECT_EQ (counts.locks, 0u);
    }
}

TEST_F (EditorFanOut, TabBypassFollowsTheHostAndAmpBypassRelaysTheAmpPage)
{
    juce::uint32 bits = 0;
    // This keeps the bits of the latest pass instead of ORing them, so the second check below can
    // show that the amp bits are gone.
    editor->onUpdatesAppliedForTest = [&] (juce::uint32 b) { bits = b; };
    parameter ("tabBypassAmp").setValueNotifyingHost (1.0f);
    EXPECT_FALSE (editor->getTabButton (1).isBypassed()); // not until the poller runs
    pumpPoller (*editor);
    EXPECT_TRUE (editor->getTabButton (1).isBypassed());
    // 0x2008 is 0x8, shared by the four tab bypasses, plus 0x2000, which the amp tab alone adds.
    EXPECT_EQ (bits, 0x2008u);
    parameter ("tabBypassPedals").setValueNotifyingHost (1.0f);
    pumpPoller (*editor);
    EXPECT_TRUE (editor->getTabButton (0).isBypassed());
    EXPECT_EQ (bits, 0x8u);
}

TEST_F (EditorFanOut, RefreshAllViewsKeepsTheBlendWhileOnlyOneCabPlays)
{
    auto& blend = parameter ("cabBlend");
    // The blend is set before cab 2 goes off, so 0.3 is the value that has to be remembered.
    blend.setValueNotifyingHost (0.3f);
    parameter ("cab2On").setValueNotifyingHost (0.0f);
    editor->refreshAllViews();
    EXPECT_EQ (blend.getValue(), 0.0f) << "only cab 1 plays";
    // The swap happens between two refreshes. If the refresh stored the blend again here, it would
    // remember the forced 0 and the last expectation would get 0 instead of 0.3.
    parameter ("cab1On").setValueNotifyingHost (0.0f);
    parameter ("cab2On").setValueNotifyingHost (1.0f);
    editor->refreshAllViews();
    EXPECT_EQ (blend.getValue(), 0.0f) << "one cab to the other: no new memory";
    parameter ("cab1On").setValueNotifyingHost (1.0f);
    editor->refreshAllViews();
    EXPECT_FLOAT_EQ (blend.getValue(), 0.3f) << "both again: the remembered blend";
}

TEST (EditorFanOutStress, AutomationDuringTeardownNeverReachesAView)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor processor;
    std::atomic<bool> stop { false };
    std::thread host ([&]
    {
        auto& params = processor.getParameters();
        for (int i = 0; ! stop.load(); ++i)
        {
            // i % 2 alternates 0 and 1, so the fan-out parameters change in successive rounds,
            // while the line after the loop walks through the whole parameter list one entry per
            // round.
            for (const auto* id : OrvVixAmpAudioProcessorEditor::fanOutParameterIds())
                processor.getValueTreeState().getParameter (id)->setValueNotifyingHost ((float) (i % 2));
            params[i % params.size()]->setValueNotifyingHost (0.5f);
        }
    });
    for (int k = 0; k < 30; ++k)
    {
        // The editor is destroyed at the end of each of the 30 rounds while the host thread keeps
        // writing, so changes can land during construction, the three passes and destruction.
        // There is no expectation: the test passes by finishing without a crash.
        auto editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (processor);
        for (int t = 0; t < 3; ++t)
        {
            pumpPoller (*editor);
            testutil::pumpMessages (2);
        }
    }
    // The thread has to be joined before the processor it writes to goes out of scope. The last
    // pump then delivers messages still queued by late writes while the processor exists.
    stop = true;
    host.join();
    testutil::pumpMessages (20);
}
