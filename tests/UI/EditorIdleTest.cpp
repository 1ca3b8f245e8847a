// An idle editor's tick allocates nothing and repaints nothing, on every page; a meter that
// moves repaints only itself.
#include "EditorTestSupport.h"

#include "RtGuard.h"

using namespace edtest;

using EditorIdle = EditorFixture;

TEST_F (EditorIdle, ATickAllocatesNothingOnAnyPage)
{
    for (int page = 0; page < 4; ++page)
    {
        editor->selectTab (page);
        // 200 ticks move the clock by 3.2 seconds.
        tick (*editor, clock, 200); // settled: meters at rest, fades done
        // Clearing the record here limits a later dump to events from the 20 measured ticks.
        rt::resetRecordedEvents();
        rt::Counts counts;
        {
            // The inner scope ends the counting before the expectations, whose own messages may
            // allocate.
            rt::ScopedCount count;
            tick (*editor, clock, 20);
            counts = count.counts();
        }
        EXPECT_EQ (counts.allocations, 0u) << "page " << page;
        if (counts.allocations != 0)
            rt::dumpRecordedEvents();
    }
}

namespace
{
// Stands in the editor's image cache to hear every repaint that reaches the editor, its
// children's included.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // A whole-component invalidation is recorded as the full editor area, which matches neither
    // meter and so fails the test.
    bool invalidateAll() override { return invalidate ({ 0, 0, 992, 720 }); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        // Returning true lets JUCE carry the repaint on as it would without the recorder.
        return true;
    }
    void releaseResources() override {}
    std::vector<juce::Rectangle<int>> areas;
};

void playBlocks (OrvVixAmpAudioProcessor& p, float amplitude)
{
    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    for (int k = 0; k < 8; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                b.setSample (ch, i, amplitude * std::sin ((float) (k * 256 + i) * 0.05f));
        // The sine's phase uses k * 256 + i, so it runs on across the eight blocks without a jump
        // at their borders.
        p.processBlock (b, midi);
    }
}
} // namespace

TEST_F (EditorIdle, ATickRepaintsOnlyTheMetersThatMoved)
{
    testutil::prepare (*processor, 48000.0, 256);
    auto* recorder = new RepaintRecorder();
    // The component takes ownership of the recorder, so the raw pointer is valid until the image
    // is replaced. Setting nullptr at the end deletes it.
    editor->setCachedComponentImage (recorder);
    // JUCE drops repaints of an invisible component, and the idle check would then pass without
    // testing anything.
    editor->setVisible (true);
    const juce::Rectangle<int> inputMeter (48, 40, 8, 88), outputMeter (936, 40, 8, 88);

    for (int page = 0; page < 4; ++page)
    {
        SCOPED_TRACE ("page " + juce::String (page));
        editor->selectTab (page);
        tick (*editor, clock, 200);
        // Repaints from the page switch and the settling ticks are discarded, so what follows
        // belongs to the idle ticks.
        recorder->areas.clear();
        tick (*editor, clock, 20);
        EXPECT_TRUE (recorder->areas.empty()) << "an idle tick repaints nothing";

        playBlocks (*processor, 0.5f);
        tick (*editor, clock);
        // An empty list would let the loop below pass without checking anything, so a repaint is
        // required first.
        ASSERT_FALSE (recorder->areas.empty());
        for (const auto& area : recorder->areas)
            EXPECT_TRUE (area == inputMeter || area == outputMeter) << area.toString();
    }
    editor->setCachedComponentImage (nullptr);
    processor->releaseResources();
}
