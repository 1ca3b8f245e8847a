// The editor's message cards: where they sit among the overlays, their keys while closing, the
// dim between two of them, and an editor that goes while one is open.
#include "EditorTestSupport.h"

#include "UI/DialogCard.h"
#include "UI/InfoCard.h"
#include "Tuner/TunerComponent.h"

using namespace edtest;

namespace
{
using orvLAB::ui::OrvQenOkDialogContent;

// Adds to the editor fixture what the dialog tests share: moving the clock, reaching the OK card
// inside a host, and finding the front child.
struct EditorDialogs : EditorFixture
{
    // Moves the clock and runs the message loop until the hosts' 16 ms timers have seen it.
    bool after (juce::uint32 ms, const std::function<bool()>& seen)
    {
        clock.advance (ms);
        return testutil::pumpUntil (seen);
    }

    OrvQenOkDialogContent* card (OrvVixAmpAudioProcessorEditor::DialogHost* host)
    {
        // Gives null when the host holds some other kind of content.
        return dynamic_cast<OrvQenOkDialogContent*> (host->getContent());
    }

    // The topmost child below the always-on-top ones (the tooltip window).
    juce::Component* topmost()
    {
        const auto& children = editor->getChildren();
        // The last child is painted on top, so the search runs from the back of the list.
        for (int i = children.size(); --i >= 0;)
            if (! children[i]->isAlwaysOnTop())
                return children[i];
        return nullptr;
    }
};
} // namespace

TEST_F (EditorDialogs, AMessageIsAnOkCardOverTheWholeWindowAboveTheOverlays)
{
    // The info card is opened first, so the message has to go above an overlay that is already
    // there.
    editor->toggleInfoCard();
    editor->showMessage ("User IRs", "No audio files were found.", {});
    ASSERT_EQ (editor->getDialogHosts().size(), 1u);
    auto* host = editor->getDialogHosts().back().get();
    EXPECT_EQ (host->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (topmost(), host);

    auto* content = card (host);
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getPrefixLabel().getText(), "orvLAB  |");
    EXPECT_EQ (content->getTitleLabel().getText(), "User IRs");
    EXPECT_EQ (content->getOkButton().getButtonText(), "OK");
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (256, 270, 480, 180));

    // The tuner opened later (the info card closes for it) still sits under the card.
    editor->toggleTuner();
    EXPECT_EQ (editor->getInfoCard(), nullptr);
    ASSERT_NE (editor->getTunerOverlay(), nullptr);
    EXPECT_EQ (topmost(), host);
    // A lower child index means further back, so the tuner lies behind the host.
    EXPECT_LT (editor->getIndexOfChildComponent (editor->getTunerOverlay()), editor->getIndexOfChildComponent (host));

    // A host that resizes the window takes the card with it.
    editor->setSize (1200, 800);
    EXPECT_EQ (host->getBounds(), editor->getLocalBounds());
    // The card is centred again in the new size and keeps its own: (1200 - 480) / 2 = 360 and (800
    // - 180) / 2 = 310.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (360, 310, 480, 180));
}

TEST_F (EditorDialogs, OkFadesOutRunsTheCallbackOnceAndLeavesNoHost)
{
    int calls = 0;
    editor->showMessage ("t", "m", [&] { ++calls; });
    auto* host = editor->getDialogHosts().back().get();
    ASSERT_TRUE (after (300, [&] { return host->getDim() == 1.0f; }));

    click (card (host)->getOkButton());
    // The call needs the message loop but no time, so the clock stands still. The fade that
    // follows does need it, hence the 300 ms below.
    ASSERT_TRUE (after (0, [&] { return calls > 0; }));
    EXPECT_TRUE (host->isClosing());
    EXPECT_TRUE (after (300, [&] { return editor->getDialogHosts().empty(); }));
    // The host is gone by now and the pointer dangles. This is a search by address that finds no
    // match and does not look into the object.
    EXPECT_EQ (editor->getIndexOfChildComponent (host), -1);
    testutil::pumpMessages (30);
    EXPECT_EQ (calls, 1);
}

TEST_F (EditorDialogs, KeysAreSwallowedWhileTheCardCloses)
{
    int calls = 0;
    editor->showMessage ("t", "m", [&] { ++calls; });
    auto* host = editor->getDialogHosts().back().get();
    EXPECT_FALSE (host->keyPressed (juce::KeyPress ('t'))) << "an open card lets the shortcuts through";

    EXPECT_TRUE (host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Escape only posts its action, so the host starts closing once the loop has run. The keys
    // below must come after that, since an open card lets 't' through.
    ASSERT_TRUE (after (0, [&] { return host->isClosing(); }));
    for (const auto& key : { juce::KeyPress ('t'), juce::KeyPress ('S'), juce::KeyPress (juce::KeyPress::escapeKey),
                             juce::KeyPress (juce::KeyPress::returnKey) })
        EXPECT_TRUE (host->keyPressed (key)) << key.getTextDescription();
    EXPECT_TRUE (after (300, [&] { return editor->getDialogHosts().empty(); }));
    testutil::pumpMessages (30);
    EXPECT_EQ (calls, 1);
    // No tuner has opened, so the 't' sent during the fade did not act as a shortcut.
    EXPECT_EQ (editor->getTunerOverlay(), nullptr);
}

TEST_F (EditorDialogs, ASecondCardKeepsTheDimAndHandsItBackOnClose)
{
    editor->showMessage ("one", "m", {});
    auto* first = editor->getDialogHosts().back().get();
    ASSERT_TRUE (after (300, [&] { return first->getDim() == 1.0f; }));
    editor->showMessage ("two", "m", {});
    auto* second = editor->getDialogHosts().back().get();
    // The new card takes over the dim at full level as soon as it opens, with no clock step in
    // between, so the exact comparison with 1 holds.
    EXPECT_FALSE (first->isDimActive());
    EXPECT_TRUE (second->isDimActive());
    EXPECT_EQ (second->getDim(), 1.0f) << "the backdrop stays at 0.55";
    EXPECT_EQ (topmost(), second);

    editor->dismissDialog (second);
    // Dismissing only starts the fade. The first card owns the dim again at once, while the second
    // stays in the list until the clock has moved.
    EXPECT_TRUE (first->isDimActive());
    EXPECT_EQ (first->getDim(), 1.0f);
    EXPECT_TRUE (after (300, [&] { return editor->getDialogHosts().size() == 1u; }));
    EXPECT_EQ (editor->getDialogHosts().back().get(), first);
    EXPECT_EQ (first->getDim(), 1.0f) << "the lower card keeps its level";
}

TEST_F (EditorDialogs, AnEditorDestroyedWithACardOpenNeverRunsItsCallback)
{
    // Open; OK clicked, its call not yet delivered; Escape pressed, its click not yet delivered.
    for (int stage = 0; stage < 3; ++stage)
    {
        int calls = 0;
        editor->showMessage ("t", "m", [&] { ++calls; });
        auto* host = editor->getDialogHosts().back().get();
        if (stage == 1)
            click (card (host)->getOkButton());
        if (stage == 2)
            host->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        // Destroying the editor takes the card and any posted call with it. The pump stays inside
        // the loop so that a late call would still find this round's counter alive and be counted.
        editor.reset();
        clock.advance (300);
        testutil::pumpMessages (60);
        EXPECT_EQ (calls, 0) << stage;
        // The next round needs a living editor.
        reopen();
    }
}

TEST_F (EditorDialogs, ResolveDialogHostOnlyResolvesALiveHost)
{
    editor->showMessage ("t", "m", {});
    auto* host = editor->getDialogHosts().back().get();
    // The second reference points to a live component that is no dialog host, so it has to resolve
    // to null as well.
    juce::Component::SafePointer<juce::Component> ref (host), other (editor.get());
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::resolveDialogHost (ref), host);
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::resolveDialogHost (other), nullptr);
    // closeDialog() removes the host at once, without the fade of dismissDialog(). The safe
    // pointer turns null with it, so the stale reference resolves to nothing.
    editor->closeDialog (host);
    EXPECT_TRUE (editor->getDialogHosts().empty());
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::resolveDialogHost (ref), nullptr);
    editor->closeDialog (nullptr); // no host: nothing happens
}

TEST_F (EditorDialogs, TheDimDarkensWhatTheWindowDrawsOverItsControls)
{
    // The selected tab's dot over "amps": white without a card, under the 0.55 black with one.
    editor->selectTab (1);
    EXPECT_EQ (paint (*editor).getPixelAt (448, 28).getRed(), 255);
    editor->showMessage ("t", "m", {});
    auto* host = editor->getDialogHosts().back().get();
    ASSERT_TRUE (after (300, [&] { return host->getDim() == 1.0f; }));
    // Black at 0.55 leaves 45 % of the white: 255 * 0.45 is about 115. A dot drawn above the dim
    // would still read 255.
    EXPECT_NEAR (paint (*editor).getPixelAt (448, 28).getRed(), 255 * 0.45, 3);
}
