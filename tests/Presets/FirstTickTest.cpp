// The processor's first timer tick with the real embedded presets: installation into an
// empty preset root, then the default preset, unless a host state came first.
#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "Presets/ShippedPresets.h"
#include "../Processor/StateTestSupport.h"

using namespace statetest;

TEST (FirstTick, InstallsTheShippedPresetsAndLoadsTheDefault)
{
    // Declared before the processor and so destroyed after it.
    testutil::ScopedAppDataFolder appData;
    const auto root = orv::platform::presetRootFolder();
    // Starting without a root shows that everything counted below came from the first tick.
    ASSERT_FALSE (root.exists());

    OrvVixAmpAudioProcessor p;
    ASSERT_TRUE (testutil::waitForFirstTick (p));

    EXPECT_EQ (root.getChildFile ("Factory").findChildFiles (juce::File::findFiles, false, "*.orv").size(), 24);
    EXPECT_EQ (root.getChildFile ("Tavrenne").findChildFiles (juce::File::findFiles, false, "*.orv").size(), 11);
    EXPECT_EQ (root.findChildFiles (juce::File::findFiles, true, "*").size(), 36) << "35 presets and the marker, nothing else";
    EXPECT_FALSE (root.getChildFile ("User").exists());
    EXPECT_FALSE (orvLAB::presets::lastShippedInstallFailed());

    const auto marker = root.getChildFile (orvLAB::presets::shippedMarkerFileName).loadFileAsString();
    // fromTokens keeps the empty piece after the last line feed, so 35 lines give 36 tokens and
    // lines[35] is empty.
    auto lines = juce::StringArray::fromTokens (marker, "\n", "");
    ASSERT_EQ (lines.size(), 36);
    EXPECT_EQ (lines[35], "") << "every line ends with a line feed";
    // The empty token has to go before the order check, since sorting would move it away from the
    // end.
    lines.removeString ("");
    auto sorted = lines;
    sorted.sortNatural();
    EXPECT_EQ (lines, sorted);
    EXPECT_TRUE (lines.contains ("Factory/Default.orv"));
    EXPECT_TRUE (lines.contains ("Tavrenne/TQ Open chords.orv"));

    // The shipped Default.orv, with its 9000.001 low-pass snapped to 9000.
    const auto v = plainValues (p);
    // Spot values showing that the preset's contents reached the parameters, not just its name.
    EXPECT_FLOAT_EQ (v.at ("cabEqLPF"), 9000.0f);
    EXPECT_FLOAT_EQ (v.at ("reverbRackPredelay"), 20.0f);
    EXPECT_FLOAT_EQ (v.at ("delayRackSync"), 1.0f);
    EXPECT_FLOAT_EQ (v.at ("safeMode"), 1.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_FALSE (p.isPresetModified());
    EXPECT_FALSE (p.isTimerRunning()) << "nothing is left for the 50 ms timer to do";
}

TEST (FirstTick, RestoredStateIsNotReplacedButPresetsAreStillInstalled)
{
    testutil::ScopedAppDataFolder appData;
    // Serves only to produce a saved state; the processor under test is p.
    OrvVixAmpAudioProcessor source;
    // Has to differ from the shipped default, which sets safeMode to 1 (see the test above). If
    // the default were loaded over the restored state, the checks below would fail.
    testutil::setPlain (source, "safeMode", 0.0f);
    testutil::setPlain (source, "eq2k", 5.0f);
    source.commitCurrentPreset ("User/Session");
    const auto state = save (source);

    OrvVixAmpAudioProcessor p;
    // The state must arrive before the first tick is waited for; that order is what keeps the
    // default preset from loading.
    p.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (testutil::waitForFirstTick (p));
    // A restored state holds back only the default preset, not the installation.
    EXPECT_TRUE (orv::platform::presetRootFolder().getChildFile ("Factory/Default.orv").existsAsFile());
    EXPECT_FLOAT_EQ (plainValues (p).at ("eq2k"), 5.0f);
    EXPECT_FLOAT_EQ (plainValues (p).at ("safeMode"), 0.0f);
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Session");
}

TEST (FirstTick, EveryShippedPresetPassesTheStrictParse)
{
    const auto list = orvLAB::presets::buildFactoryPresetList (".orv");
    // Asserted so that the loop cannot pass on an empty or shortened list.
    ASSERT_EQ (list.size(), 35u);
    OrvVixAmpAudioProcessor p;
    for (auto& e : list)
    {
        // Fresh for each preset, so a result or reason from an earlier one cannot show up in a
        // later message.
        juce::ValueTree tree;
        juce::String reason;
        EXPECT_TRUE (p.parsePresetDocument (e.data, e.size, tree, &reason)) << e.sourceFileName << ": " << reason;
        // Presets must use bare line feeds; one carriage return anywhere fails.
        EXPECT_EQ (juce::String::fromUTF8 (e.data, e.size).containsChar ('\r'), false) << e.sourceFileName;
    }
    const auto shipped = orvLAB::presets::buildShippedPresetList ("OrvVixAmpParameters");
    // 11 of 35 in Tavrenne leaves 24, the number the first test finds in the Factory folder.
    int tavrenne = 0;
    for (auto& s : shipped)
        tavrenne += s.bank == "Tavrenne" ? 1 : 0;
    EXPECT_EQ (shipped.size(), 35u);
    EXPECT_EQ (tavrenne, 11);
}
