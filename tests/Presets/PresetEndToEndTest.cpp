// The preset library as a player uses it: the real editor in a window on a private display
// with a window manager, clicked and typed at with xdotool, over a temporary data folder.
// The ...UnderXvfb entry runs it through with-xvfb.sh (Xvfb and openbox started and stopped
// by their PIDs); the discovered copy skips itself without a display.
#include <gtest/gtest.h>

#include "FolderState.h"
#include "Presets/PresetDialogs.h"
#include "Presets/PresetPopup.h"
#include "UI/PluginEditor.h"
#include "Platform/Platform.h"
#include "TestHelpers.h"

#include <cstdlib>

namespace
{
using namespace orvLAB::presets;
using presettest::folderState;

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}

// Runs xdotool while the message loop goes on (the editor must answer the X events).
bool xdo (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command, 0))
        return false;
    waitFor ([&child] { return ! child.isRunning(); }, 10000);
    return child.getExitCode() == 0;
}

bool clickAt (juce::Point<int> screen)
{
    return xdo ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y), "click", "1" });
}

bool click (juce::Component& c) { return clickAt (c.getScreenBounds().getCentre()); }

bool dragUp (juce::Component& c, int pixels)
{
    const auto from = c.getScreenBounds().getCentre();
    if (! xdo ({ "mousemove", "--sync", juce::String (from.x), juce::String (from.y), "mousedown", "1" }))
        return false;
    for (int step = 1; step <= 6; ++step)
        xdo ({ "mousemove", "--sync", juce::String (from.x), juce::String (from.y - pixels * step / 6) });
    return xdo ({ "mouseup", "1" });
}

template <typename Card>
Card* topCard (juce::Component& host)
{
    for (int i = host.getNumChildComponents(); --i >= 0;)
        if (auto* overlay = dynamic_cast<ModalOverlay*> (host.getChildComponent (i)))
            return dynamic_cast<Card*> (overlay->getContent());
    return nullptr;
}

struct EditorWindow
{
    explicit EditorWindow (OrvVixAmpAudioProcessor& p) : editor (std::make_unique<OrvVixAmpAudioProcessorEditor> (p))
    {
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        editor->toFront (true);
    }
    ~EditorWindow()
    {
        editor->removeFromDesktop();
        editor.reset();
    }
    std::unique_ptr<OrvVixAmpAudioProcessorEditor> editor;
};
} // namespace

TEST (PresetEndToEnd, SaveStepAndDeleteAsAPlayerDoes)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        if (std::getenv ("ORV_REQUIRE_DISPLAY") != nullptr)
            FAIL() << "no display";
        GTEST_SKIP() << "needs a display with a window manager: the ...UnderXvfb entry gives it one";
    }

    testutil::ScopedAppDataFolder appData;
    const auto root = orv::platform::presetRootFolder();
    const auto user = root.getChildFile ("User");
    OrvVixAmpAudioProcessor processor;
    processor.timerCallback(); // the first tick installs the shipped presets and loads Default
    const auto shipped = folderState (root);
    const auto* input = processor.getValueTreeState().getRawParameterValue ("inputGain");
    const float defaultInput = input->load();

    EditorWindow window (processor);
    auto& editor = *window.editor;
    auto* controller = editor.getPresetController();
    auto& bar = *controller->getBar();
    ASSERT_TRUE ((waitFor ([&] { return editor.isShowing() && bar.getDisplayedText() == "Default"; })));
    // A player's window is active, and where the window manager put it, before they click:
    // openbox focuses a new window itself once it has framed it.
    ASSERT_TRUE ((waitFor ([&] { return editor.getPeer() != nullptr && editor.getPeer()->isFocused(); })));
    for (auto last = editor.getScreenPosition();; last = editor.getScreenPosition())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        if (editor.getScreenPosition() == last)
            break;
    }

    // A sound of the player's own: the INPUT knob moved from Default's value.
    ASSERT_TRUE (dragUp (editor.getInputKnob(), 40));
    ASSERT_TRUE ((waitFor ([&] { return bar.getDisplayedText() == "Default *"; })));
    const float savedInput = input->load();
    ASSERT_NE (savedInput, defaultInput);

    // "+" proposes "My Preset"; the typed name replaces it.
    ASSERT_TRUE (click (bar.getPlusButton()));
    OrvNamePrompt* prompt = nullptr;
    ASSERT_TRUE ((waitFor ([&] { return (prompt = topCard<OrvNamePrompt> (editor)) != nullptr
                                       && prompt->getEditor().hasKeyboardFocus (false); })));
    EXPECT_EQ (prompt->getEditor().getText(), "My Preset");

    ASSERT_TRUE ((xdo ({ "type", "--delay", "30", "My Tone" })));
    ASSERT_TRUE ((xdo ({ "key", "Return" })));

    const auto saved = user.getChildFile ("My Tone.orv");
    ASSERT_TRUE ((waitFor ([&] { return saved.existsAsFile() && bar.getDisplayedText() == "My Tone"; })));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    const auto savedText = saved.loadFileAsString();
    EXPECT_NE ((juce::uint8) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_FALSE (savedText.containsChar ('\r'));
    const auto check = testutil::runCli ({ "preset", "check", saved.getFullPathName() });
    EXPECT_EQ (check.exitCode, 0);
    EXPECT_EQ (check.out.trim(), "ok");
    auto expected = shipped;
    expected.add ("User <dir>");
    expected.add ("User/My Tone.orv " + presettest::describeEntry (saved));
    expected.sort (false);
    EXPECT_EQ (folderState (root), expected);
    ASSERT_TRUE ((waitFor ([&] { return topCard<OrvNamePrompt> (editor) == nullptr; })));

    // A changed knob marks the preset modified and leaves its file alone.
    ASSERT_TRUE (dragUp (editor.getInputKnob(), 40));
    ASSERT_TRUE ((waitFor ([&] { return bar.getDisplayedText() == "My Tone *"; })));
    EXPECT_NE (input->load(), savedInput);
    EXPECT_EQ (folderState (root), expected);

    // ">" goes to Default (User is last and wraps); "<" back to the saved preset.
    ASSERT_TRUE (click (bar.getNextButton()));
    ASSERT_TRUE ((waitFor ([&] { return bar.getDisplayedText() == "Default"; })));
    EXPECT_EQ (input->load(), defaultInput);
    ASSERT_TRUE (click (bar.getPreviousButton()));
    ASSERT_TRUE ((waitFor ([&] { return bar.getDisplayedText() == "My Tone"; })));
    EXPECT_EQ (input->load(), savedInput) << "the saved value, not the dragged one";
    EXPECT_FALSE (processor.isPresetModified());
    EXPECT_EQ (folderState (root), expected);

    // The popup's delete asks by name; DELETE removes that file and loads Default.
    ASSERT_TRUE (click (bar.getDisplayButton()));
    Controller::Popup* popup = nullptr;
    ASSERT_TRUE ((waitFor ([&] { return (popup = controller->getPopup()) != nullptr && popup->isShowing(); })));
    int deleteRow = -1;
    for (int i = 0; i < popup->getNumRows(); ++i)
        if (popup->getShownRows()[(size_t) i].kind == PopupRowKind::deleteAction)
            deleteRow = i;
    ASSERT_GE (deleteRow, 0);
    auto& list = popup->getList();
    list.scrollToEnsureRowIsOnscreen (deleteRow);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (clickAt (list.getScreenPosition() + list.getRowPosition (deleteRow, true).getCentre()));

    OrvConfirm* question = nullptr;
    ASSERT_TRUE ((waitFor ([&] { return (question = topCard<OrvConfirm> (editor)) != nullptr; })));
    EXPECT_EQ (question->getMessage(), "Are you sure you want to permanently delete\n\"My Tone\"?");
    ASSERT_TRUE (click (question->getConfirmButton()));
    ASSERT_TRUE ((waitFor ([&] { return ! saved.exists() && bar.getDisplayedText() == "Default"; })));
    EXPECT_EQ (folderState (root), presettest::withoutEntry (expected, "User/My Tone.orv"));
    EXPECT_TRUE (presettest::shippedBanksAsEmbedded (root));
    EXPECT_EQ (processor.getCurrentPresetPath(), "Factory/Default");
}
