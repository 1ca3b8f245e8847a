// The pages and the processor's state: opening and closing the editor changes nothing, and a
// host restore with the editor open shows on every page, the cab selectors included.
#include "PageTestSupport.h"

#include "UI/AaxAutomation.h"
#include "UI/EditorPresetImpl.h"

using namespace pagetest;

namespace
{
juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock wavBytes()
{
    auto* out = new juce::MemoryOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 128);
    for (int i = 0; i < 128; ++i)
        buffer.setSample (0, i, 0.8f * std::exp (-(float) i / 30.0f));
    writer->writeFromAudioSampleBuffer (buffer, 0, 128);
    writer->flush();
    return out->getMemoryBlock();
}
} // namespace

// An editor that opens on each page in turn (the tab the processor remembers), ticks and
// closes: not a parameter, not a byte of the state and not the modified flag moves.
TEST (PagesAndState, OpeningAndClosingOnEachPageChangesNoParameterAndNoStateByte)
{
    testutil::ScopedAppDataFolder appData;
    ManualClock clock;
    OrvVixAmpAudioProcessor processor;
    processor.timerCallback();
    testutil::setPlain (processor, "cab2On", 0); // the blend memory has something to do
    testutil::setPlain (processor, "delayRackSync", 1);
    testutil::setPlain (processor, "channelSwitch", 1);
    for (int tab = 0; tab < 4; ++tab)
    {
        processor.setLastTab (tab);
        const auto before = stateOf (processor);
        const bool modified = processor.isPresetModified();
        ParameterWatch watch (processor);
        for (int round = 0; round < 2; ++round)
        {
            auto editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (processor);
            ASSERT_EQ (editor->getCurrentTab(), tab);
            ASSERT_TRUE (editor->getPage (tab)->isVisible());
            edtest::tick (*editor, clock, 10);
            edtest::pumpPoller (*editor);
            uitest::pumpMessages (10);
        }
        uitest::pumpMessages (10);
        EXPECT_TRUE (watch.touched().empty()) << tab;
        EXPECT_TRUE (stateOf (processor) == before) << tab;
        EXPECT_EQ (processor.isPresetModified(), modified) << tab;
    }
}

TEST_F (PageFixture, AHostRestoreShowsOnEveryPage)
{
    const auto folder = testutil::makeUniqueTempFolder ("orv-restore-irs");
    for (auto* name : { "Alpha", "Bravo" })
    {
        const auto bytes = wavBytes();
        folder.getChildFile (juce::String (name) + ".wav").replaceWithData (bytes.getData(), bytes.getSize());
    }

    // The state of another session: CRUNCH, synced delay, cab 2 off, a user IR in slot 1.
    OrvVixAmpAudioProcessor source;
    source.timerCallback();
    testutil::setPlain (source, "channelSwitch", 1);
    testutil::setPlain (source, "ampCh2Bass", 8.5f);
    testutil::setPlain (source, "delayRackSync", 1);
    testutil::setPlain (source, "delayRackDivision", 9);
    testutil::setPlain (source, "snapPedalOn", 1);
    testutil::setPlain (source, "cab2On", 0);
    testutil::setPlain (source, "cab2Index", 12);
    testutil::setPlain (source, "cabEqBypass", 0);
    {
        UserIrLoadRequest request;
        request.files = { folder.getChildFile ("Alpha.wav").getFullPathName(),
                          folder.getChildFile ("Bravo.wav").getFullPathName() };
        source.setUserIRBank (std::move (decodeUserIrFiles (request, {}).records));
    }
    source.selectUserCabIr (1, 2);
    const auto restored = stateOf (source);

    processor->setStateInformation (restored.getData(), (int) restored.getSize());
    settle();
    editor->selectTab (2);
    edtest::tick (*editor, clock, 3);

    EXPECT_TRUE (amp().isShowingChannel2());
    EXPECT_NEAR (amp().getKnob (2).getValue(), 8.5, 1e-6);
    EXPECT_EQ (rack().getKnob (0).getMaximum(), 13.0);
    EXPECT_EQ (rack().getKnob (0).getValue(), 9.0);
    EXPECT_TRUE (pedals().getFootswitch (0).getToggleState());
    EXPECT_FALSE (cab().getPowerButton (2).getToggleState());
    EXPECT_TRUE (cab().getEqButton().getToggleState());

    auto& s1 = *cab().getSelector (1);
    auto& s2 = *cab().getSelector (2);
    EXPECT_TRUE (s1.isInUserMode());
    EXPECT_EQ (s1.getComboBox().getText(), "User: Bravo");
    EXPECT_FALSE (s2.isInUserMode());
    EXPECT_EQ (s2.getSelectedIndex(), 12);
    folder.deleteRecursively();
}

// A preset saved from one sound and loaded over another shows on every page at once: the
// knobs and switches, the delay time binding, the amp channel and the cab blend memory.
TEST_F (PageFixture, APresetLoadShowsOnEveryPage)
{
    set ("channelSwitch", 1);
    set ("ampCh2Treble", 2.5f);
    set ("delayRackSync", 1);
    set ("delayRackDivision", 3);
    set ("elegantePedalOn", 1);
    set ("cab1On", 1);
    set ("cab2On", 0);
    set ("cabBlend", 0.6f);
    set ("cabEqBypass", 0);
    settle();
    auto* provider = editor->getPresetProvider();
    ASSERT_TRUE (provider->savePreset ("User/Pages", true));

    // Another sound: CLEAN, free delay time, both cabs at a blend of 0.3.
    set ("channelSwitch", 0);
    set ("delayRackSync", 0);
    set ("elegantePedalOn", 0);
    set ("cab2On", 1);
    set ("cabEqBypass", 1);
    settle();
    editor->refreshAllViews(); // both cabs on: the page's memory starts from here
    set ("cabBlend", 0.3f);
    settle();

    ASSERT_TRUE (provider->loadPreset ("User/Pages"));
    EXPECT_TRUE (amp().isShowingChannel2());
    EXPECT_NEAR (amp().getKnob (4).getValue(), 2.5, 1e-6);
    EXPECT_EQ (rack().getKnob (0).getMaximum(), 13.0);
    EXPECT_EQ (rack().getKnob (0).getValue(), 3.0);
    EXPECT_TRUE (pedals().getFootswitch (1).getToggleState());
    EXPECT_FALSE (cab().getBlendBar().isEnabled());
    EXPECT_EQ (cab().getBlendReadout().getText(), "100% CAB 1");
    // The preset's blend is kept for when both cabs play again; only cab 1 plays now.
    EXPECT_NEAR (cab().savedBlend, 0.6f, 1e-6);
    EXPECT_EQ (raw ("cabBlend"), 0.0f);
    settle();
    EXPECT_TRUE (cab().getEqButton().getToggleState());
}

TEST (PagesUnderAax, TheDelayTimeKnobsTagFollowsTheSyncAtOnce)
{
    testutil::ScopedAppDataFolder appData;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    auto processor = std::make_unique<OrvVixAmpAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor->timerCallback();
    auto editor = std::make_unique<OrvVixAmpAudioProcessorEditor> (*processor);
    auto& knob = editor->getSfxView()->getKnob (0);
    auto indexOf = [&] (const char* id) { return processor->getValueTreeState().getParameter (id)->getParameterIndex(); };

    testutil::setPlain (*processor, "delayRackSync", 0);
    edtest::pumpPoller (*editor);
    EXPECT_EQ ((int) knob.getProperties()[orvAaxAutomationParameter], indexOf ("delayRackTime"));
    {
        ScopedHeld held (knob);
        testutil::setPlain (*processor, "delayRackSync", 1);
        edtest::pumpPoller (*editor);
        EXPECT_EQ ((int) knob.getProperties()[orvAaxAutomationParameter], indexOf ("delayRackDivision"));
        EXPECT_EQ (knob.getMaximum(), 2000.0); // the binding waits for the release
    }
    editor.reset();
}

TEST_F (PageFixture, KnobsTurnWithTheWheelAndADoubleClickPutsThemBackToTheirDefault)
{
    const std::pair<juce::Slider*, const char*> knobs[] { { &pedals().getKnob (3), "elegantePedalDrive" },
                                                          { &amp().getKnob (0), "ampCh1Vol1" },
                                                          { &cab().getKnob (0), "cab1Vol" },
                                                          { &cab().getEqCard()->getSlider (4), "eq500" },
                                                          { &rack().getKnob (5), "reverbRackPredelay" } };
    set ("channelSwitch", 0);
    settle();
    for (const auto& [knob, id] : knobs)
    {
        const double before = knob->getValue();
        juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
        knob->mouseWheelMove (uitest::mouseEvent (*knob, centreOf (*knob), juce::ModifierKeys()), wheel);
        EXPECT_NE (knob->getValue(), before) << id;

        auto& p = parameter (id);
        knob->mouseDoubleClick (uitest::mouseEvent (*knob, centreOf (*knob), left(), 2));
        EXPECT_FLOAT_EQ (p.getValue(), p.getDefaultValue()) << id;
    }
}
