// Closing the editor while the preset popup, a preset dialog or the bar's flash is up:
// nothing of it runs later, nothing is left behind (ASan), and the editor's look is its own.
#include "Presets/PresetController.h"
#include "Presets/PresetDialogs.h"
#include "UI/EditorPresetImpl.h"
#include "../UI/EditorTestSupport.h"
#include "../UI/UiTestSupport.h"

using namespace orvLAB::presets;

namespace
{
struct TeardownFixture : edtest::EditorFixture
{
    TeardownFixture()
    {
        processor->timerCallback(); // the shipped presets and Default
        edtest::tick (*editor, clock);
    }
    Controller& controller() { return *editor->getPresetController(); }
    juce::File userFolder() const { return orv::platform::presetRootFolder().getChildFile ("User"); }
};
using PresetTeardown = TeardownFixture;
} // namespace

TEST_F (PresetTeardown, APromptOpenWhenTheEditorClosesSavesNothing)
{
    controller().showSavePrompt();
    OrvNamePrompt* prompt = nullptr;
    for (auto* c : editor->getChildren())
        if (auto* overlay = dynamic_cast<ModalOverlay*> (c))
            prompt = dynamic_cast<OrvNamePrompt*> (overlay->getContent());
    ASSERT_NE (prompt, nullptr);
    prompt->getEditor().setText ("Never");
    prompt->getSaveButton().triggerClick(); // still queued when the editor goes
    editor.reset();
    testutil::pumpMessages (30);
    EXPECT_FALSE (userFolder().getChildFile ("Never.orv").exists());
}

TEST_F (PresetTeardown, APopupOrAFlashOpenWhenTheEditorCloses)
{
    controller().buildPresetMenu();
    juce::Component::SafePointer<juce::CallOutBox> box (controller().getPopupCallout());
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (controller().loadPreset ("Factory/Rockstar"));
    ASSERT_TRUE (controller().getFlashOverlay()->isFlashing());
    editor.reset();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return box == nullptr; }));
    EXPECT_FALSE (presetPopupOpen.load());
}

TEST_F (PresetTeardown, TheControllerLendsTheEditorItsLookAndTakesItBack)
{
    EXPECT_NE (dynamic_cast<OrvGlobalLNF*> (&editor->getLookAndFeel()), nullptr);

    // A look the editor chose after the controller was made stays when the controller goes.
    juce::Component host;
    {
        struct NullProvider : Provider
        {
            juce::File getPresetRoot() const override { return {}; }
            juce::File getFileForPreset (const juce::String&) const override { return {}; }
            bool loadPreset (const juce::String&) override { return false; }
            bool savePreset (const juce::String&, bool) override { return false; }
            bool deletePreset (const juce::String&) override { return false; }
            bool isFactoryPreset (const juce::String&) const override { return true; }
        } provider;
        juce::LookAndFeel_V4 own;
        {
            Controller c (provider, host, {}, {});
            EXPECT_NE (dynamic_cast<OrvGlobalLNF*> (&host.getLookAndFeel()), nullptr);
            EXPECT_EQ (c.getBar()->getDisplayedText(), "Default") << "the placeholder without any folder";
            host.setLookAndFeel (&own);
        }
        EXPECT_EQ (&host.getLookAndFeel(), &own);
        host.setLookAndFeel (nullptr);
        {
            Controller c (provider, host, {}, {});
        }
        EXPECT_EQ (&host.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    }
}
