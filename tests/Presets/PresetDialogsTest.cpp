// The name prompt, the notice and the question: sizes, texts, keys, outcomes and closing.
#include <gtest/gtest.h>

#include "Presets/PresetDialogs.h"
#include "../UI/UiTestSupport.h"

using namespace orvLAB::presets;

namespace
{
// Opens the three kinds of dialog over a plain host component and drives them by calling their key
// handlers and button callbacks directly, so no window is needed. A card's first outcome runs its
// callback and later ones are ignored, while its overlay leaves the host only on a later turn of
// the message loop. Tests that look at closing therefore pump messages until the overlay count has
// dropped. References to a card must not be used after that.
struct DialogFixture : ::testing::Test
{
    juce::Component host;
    DialogFixture() { host.setSize (992, 720); }

    // Counts the overlays that are direct children of the host, one for each open card.
    int overlays() const
    {
        int n = 0;
        for (auto* c : host.getChildren())
            n += dynamic_cast<ModalOverlay*> (c) != nullptr ? 1 : 0;
        return n;
    }

    static juce::KeyPress key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0)
    {
        return juce::KeyPress (code, mods, c);
    }
};

// 60 repeats of 34 characters make 2040, long enough to push a notice to its greatest height.
const juce::String longMessage = [] {
    juce::String s;
    for (int i = 0; i < 60; ++i)
        s << "A preset message that keeps going ";
    return s;
}();
} // namespace

TEST_F (DialogFixture, ThePromptSitsInTheMiddleWithItsTexts)
{
    auto& prompt = showNamePrompt (host, "Save Preset", "Enter a name for the new preset", "My Preset", {}, {});
    EXPECT_EQ (prompt.getBounds(), juce::Rectangle<int> (176, 248, 640, 224));
    EXPECT_EQ (prompt.getSaveButton().getButtonText(), "SAVE");
    EXPECT_EQ (prompt.getCancelButton().getButtonText(), "CANCEL");
    // Two buttons of 128 with a gap of 20 make 276, so the first starts at (640 - 276) / 2 = 182
    // and the second at 182 + 128 + 20 = 330.
    EXPECT_EQ (prompt.getSaveButton().getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
    EXPECT_EQ (prompt.getCancelButton().getBounds(), juce::Rectangle<int> (330, 170, 128, 32));
    EXPECT_EQ (prompt.getEditor().getText(), "My Preset");
    EXPECT_EQ (prompt.getEditor().getX(), 24);
    // 24 pixels stay free on both sides: 640 - 2 * 24 = 592.
    EXPECT_EQ (prompt.getEditor().getWidth(), 592);
    EXPECT_LT (prompt.getEditor().getBottom(), 170);
    // The last child is the frontmost one, and the prompt's parent is its overlay.
    EXPECT_EQ (host.getChildren().getLast(), prompt.getParentComponent());
}

TEST_F (DialogFixture, NoticesGrowWithTheirMessageWithinLimits)
{
    auto& shortOne = showOK (host, "Invalid Name", "Enter a preset name to continue.", {}, "");
    EXPECT_EQ (shortOne.getHeight(), 224);
    EXPECT_EQ (shortOne.getWidth(), 640);
    EXPECT_EQ (shortOne.getButton().getButtonText(), "OK") << "an empty text falls back";

    auto& longOne = showOK (host, "Save Failed", longMessage, {}, "done");
    // The height stops at 360 however long the text is; a short message keeps the 224 seen above.
    EXPECT_EQ (longOne.getHeight(), 360);
    EXPECT_EQ (longOne.getButton().getButtonText(), "DONE");

    auto& question = showConfirm (host, "Delete Preset", "Are you sure?", {}, {}, "delete", "");
    EXPECT_EQ (question.getHeight(), 224);
    EXPECT_EQ (question.getConfirmButton().getButtonText(), "DELETE");
    EXPECT_EQ (question.getCancelButton().getButtonText(), "CANCEL");
    EXPECT_EQ (question.getConfirmButton().getBounds(), juce::Rectangle<int> (182, 170, 128, 32));
}

TEST_F (DialogFixture, KeysOfTheNoticeAndTheQuestion)
{
    int ok = 0, confirmed = 0, cancelled = 0;
    // Both cards are open at once, and each gets its keys by a direct call, so neither depends on
    // focus.
    auto& notice = showOK (host, "Notice", "Text", [&ok] { ++ok; }, "OK");
    auto& question = showConfirm (host, "Question", "Text", [&confirmed] { ++confirmed; },
                                  [&cancelled] { ++cancelled; }, "YES", "NO");

    // Plain Escape has to come last, because it decides both cards and the unhandled keys must be
    // tried on undecided ones.
    struct Case
    {
        juce::KeyPress key;
        bool handled;
    } cases[] = {
        { key (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier), false },
        { key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier), false },
        { key ('x', {}, 'x'), false },
        { key (juce::KeyPress::escapeKey), true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (notice.keyPressed (c.key), c.handled) << c.key.getTextDescription();
        EXPECT_EQ (question.keyPressed (c.key), c.handled) << c.key.getTextDescription();
    }
    // Escape counts as OK on a notice, which has only that outcome, but as cancel on a question.
    EXPECT_EQ (ok, 1);
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (confirmed, 0);

    // Further outcomes of a decided card do nothing, also on another key or button.
    EXPECT_TRUE (notice.keyPressed (key (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier)));
    // The newline character alone makes this a confirming key, whatever the key code. A decided
    // card still reports it as handled but runs no callback.
    EXPECT_TRUE (question.keyPressed (key ('j', {}, '\n')));
    notice.getButton().onClick();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return overlays() == 0; }));
    EXPECT_EQ (ok, 1);
    EXPECT_EQ (confirmed, 0);
    EXPECT_EQ (overlays(), 0) << "both closed on a later turn";
}

TEST_F (DialogFixture, ReturnAndEnterConfirm)
{
    int confirmed = 0;
    auto& question = showConfirm (host, "Q", "Text", [&confirmed] { ++confirmed; }, {}, "", "");
    // Unlike Escape, Return is accepted with a modifier held.
    EXPECT_TRUE (question.keyPressed (key (juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (confirmed, 1);
    int ok = 0;
    auto& notice = showOK (host, "N", "Text", [&ok] { ++ok; }, "");
    // Here the key code is 0, so only the carriage return character can identify the key.
    EXPECT_TRUE (notice.keyPressed (key (0, {}, '\r')));
    EXPECT_EQ (ok, 1);
}

TEST_F (DialogFixture, ThePromptSubmitsTrimmedTextOnceAndCancelsAlone)
{
    juce::StringArray submitted;
    int cancelled = 0;
    auto& prompt = showNamePrompt (host, "Save Preset", "Enter a name", "My Preset",
                                   [&submitted] (const juce::String& t) { submitted.add (t); },
                                   [&cancelled] { ++cancelled; });
    // The posted focus step selects the default text.
    EXPECT_TRUE (uitest::pumpUntil ([&prompt] { return ! prompt.getEditor().getHighlightedRegion().isEmpty(); }));
    // The default text "My Preset" has nine characters, so the range 0 to 9 covers all of it.
    EXPECT_EQ (prompt.getEditor().getHighlightedRegion(), juce::Range<int> (0, 9));
    prompt.getEditor().insertTextAtCaret ("  My  Tone  ");
    EXPECT_EQ (prompt.getEditor().getText(), "  My  Tone  ") << "typing replaced the selection";

    prompt.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Return has already submitted, so this click must add nothing to the list.
    prompt.getSaveButton().onClick();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return overlays() == 0; }));
    // Only the outer spaces are trimmed; the two between the words stay.
    EXPECT_EQ (submitted, juce::StringArray ({ "My  Tone" }));
    EXPECT_EQ (cancelled, 0);
    EXPECT_EQ (overlays(), 0);

    auto& second = showNamePrompt (host, "Save Preset", "Enter a name", "x",
                                   [&submitted] (const juce::String& t) { submitted.add (t); },
                                   [&cancelled] { ++cancelled; });
    second.getEditor().setText ("   ");
    // Escape goes to the editor, as it would while the user types, and must still cancel the
    // prompt. The Cancel click after it must not count again.
    second.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    second.getCancelButton().onClick();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return overlays() == 0; }));
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (submitted.size(), 1);

    // No cancel callback is given here, and the list still holds the first prompt's text, so the
    // new submission becomes its second entry.
    auto& third = showNamePrompt (host, "Save Preset", "Enter a name", "x",
                                  [&submitted] (const juce::String& t) { submitted.add (t); }, {});
    third.getEditor().setText ("   ");
    third.getSaveButton().onClick();
    EXPECT_TRUE (uitest::pumpUntil ([this] { return overlays() == 0; }));
    EXPECT_EQ (submitted, juce::StringArray ({ "My  Tone", "" })) << "spaces only submit an empty text";
}

TEST_F (DialogFixture, ACallbackRunsWithItsCardShownAndTheNextCardStaysOnTop)
{
    OrvOK* next = nullptr;
    bool promptShownDuringCallback = false;
    showNamePrompt (host, "Save Preset", "Enter a name", "CON", [&] (const juce::String&)
    {
        // This is read before the notice opens, so a count of 1 means the prompt itself is still
        // there.
        promptShownDuringCallback = overlays() == 1;
        next = &showOK (host, "Invalid Name", "Enter a preset name to continue.", {}, "OK");
    }, {}).getSaveButton().onClick();
    // There are two overlays from the moment the notice opens until the prompt closes, so this
    // waits for the prompt to go.
    EXPECT_TRUE (uitest::pumpUntil ([this] { return overlays() == 1; }));
    EXPECT_TRUE (promptShownDuringCallback);
    ASSERT_EQ (overlays(), 1);
    // The survivor must be the notice: closing the older card must not take the newer one with it
    // or cover it.
    EXPECT_EQ (host.getChildren().getLast(), next->getParentComponent());
}

TEST_F (DialogFixture, ACardDeletedWithItsHostNeverRunsItsCallback)
{
    int ran = 0;
    {
        // The host lives on the heap and dies at the end of the block with the question still
        // undecided. Both callbacks raise the same counter, so either one running would show.
        auto doomed = std::make_unique<juce::Component>();
        doomed->setSize (992, 720);
        showConfirm (*doomed, "Delete Preset", "Sure?", [&ran] { ++ran; }, [&ran] { ++ran; }, "DELETE", "CANCEL");
    }
    // Gives work still queued for the destroyed card a chance to run before the counter is read.
    uitest::pumpMessages (10);
    EXPECT_EQ (ran, 0);
}
