// The editor window: geometry, the tab dot, opening and closing without side effects, the
// tooltip window, and many editors built and torn down with their overlays and a card open.
#include "EditorTestSupport.h"

#include "Tuner/TunerComponent.h"
#include "UI/InfoCard.h"
#include "UI/Pages/Pages.h"

using namespace edtest;

using EditorWindow = EditorFixture;

// Bounds are compared in each component's parent coordinates, so moving one into a nested
// container changes its expected numbers even when it looks the same on screen.
TEST_F (EditorWindow, GeometryOfTheTopBandPagesAndOverlays)
{
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 992, 720));
    // The four pages share the space under the 144-pixel top band: 720 - 144 leaves 576.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (editor->getPage (i)->getBounds(), juce::Rectangle<int> (0, 144, 992, 576)) << i;

    const std::pair<juce::Component*, juce::Rectangle<int>> table[] {
        { &editor->getInputKnob(), { 72, 34, 88, 88 } },
        { &editor->getGateKnob(), { 168, 34, 88, 88 } },
        { &editor->getOutputKnob(), { 840, 34, 88, 88 } },
        { &editor->getInputCaption(), { 72, 110, 88, 24 } },
        { &editor->getGateCaption(), { 168, 110, 88, 24 } },
        { &editor->getOutputCaption(), { 840, 110, 88, 24 } },
        { editor->getPresetController()->getBar(), { 272, 88, 448, 40 } },
        { &editor->getMonoStereoButton(), { 784, 88, 40, 40 } },
        { &editor->getTunerButton(), { 736, 88, 40, 40 } },
        { &editor->getInfoButton(), { 736, 40, 88, 29 } },
        { &editor->getTabButton (0), { 336, 40, 48, 32 } },
        { &editor->getTabButton (1), { 416, 40, 64, 32 } },
        { &editor->getTabButton (2), { 512, 40, 48, 32 } },
        { &editor->getTabButton (3), { 592, 40, 64, 32 } },
    };
    for (const auto& [component, bounds] : table)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    editor->toggleTuner();
    // The overlay must exist before its bounds are read, so a null pointer ends the test here
    // instead of crashing it.
    ASSERT_NE (editor->getTunerOverlay(), nullptr);
    EXPECT_EQ (editor->getTunerOverlay()->getBounds(), juce::Rectangle<int> (192, 160, 608, 400));
    EXPECT_EQ (editor->getTunerClickCatcher()->getBounds(), editor->getLocalBounds());
    editor->toggleInfoCard();
    ASSERT_NE (editor->getInfoCard(), nullptr);
    EXPECT_EQ (editor->getInfoCard()->getBounds(), juce::Rectangle<int> (660, 77, 240, 312));

    // A host that squeezes the window below the top band leaves the pages no height.
    editor->setSize (992, 100);
    // At a height of 100 the page's top edge moves up from 144 to 100, and its height stops at 0
    // rather than turning negative.
    EXPECT_EQ (editor->getPage (1)->getBounds(), juce::Rectangle<int> (0, 100, 992, 0));
}

TEST_F (EditorWindow, SelectedTabDotSitsAboveItsTab)
{
    // The dot over "amps" is the 8 x 8 circle at (444, 24); over "sfx" at (620, 24).
    auto dotIsWhiteAt = [this] (int x, int y)
    {
        // Each call paints the whole editor again, so the pixel reflects the tab selected at the
        // moment of the call.
        const auto image = paint (*editor);
        const auto c = image.getPixelAt (x, y);
        return c.getRed() > 240 && c.getGreen() > 240 && c.getBlue() > 240;
    };
    // The sampled points are the circle centres: 444 + 4 and 24 + 4 give (448, 28), 620 + 4 gives
    // (624, 28). Both places are checked after each selection, so a dot left over the old tab
    // fails as well.
    editor->selectTab (1);
    EXPECT_TRUE (dotIsWhiteAt (448, 28));
    EXPECT_FALSE (dotIsWhiteAt (624, 28));
    editor->selectTab (3);
    EXPECT_TRUE (dotIsWhiteAt (624, 28));
    EXPECT_FALSE (dotIsWhiteAt (448, 28));
}

TEST_F (EditorWindow, OpeningAndClosingChangesNoParameterStateByteOrModifiedFlag)
{
    // The baseline is taken with no editor alive, so anything an editor writes while opening shows
    // up as a difference.
    editor.reset();
    processor->timerCallback(); // the first tick's default preset, before the baseline
    testutil::setPlain (*processor, "ampCh1Bass", 3.0f);
    // The order matters: the commit makes the current values the preset, and the gate change after
    // it sets the modified flag. Starting from a raised flag exposes an editor that reloads or
    // commits the preset on opening.
    processor->commitCurrentPreset ("Factory/Default");
    testutil::setPlain (*processor, "gateThreshold", -40.0f);
    ASSERT_TRUE (processor->isPresetModified());

    std::vector<float> values;
    for (auto* p : processor->getParameters())
        values.push_back (p->getValue());
    juce::MemoryBlock before;
    processor->getStateInformation (before);

    // Each round also runs ticks, the poller and the message queue, so a write delayed past the
    // constructor is caught too.
    for (int k = 0; k < 3; ++k)
    {
        reopen();
        tick (*editor, clock, 5);
        pumpPoller (*editor);
        testutil::pumpMessages (20);
    }
    editor.reset();
    // Messages posted while the last editor closed are delivered before the second state is taken.
    testutil::pumpMessages (20);

    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_TRUE (before == after);
    EXPECT_TRUE (processor->isPresetModified());
    // Values are compared exactly, without a tolerance, because even a round trip through a
    // control's own rounding counts as a change.
    for (int i = 0; i < processor->getParameters().size(); ++i)
        EXPECT_EQ (processor->getParameters()[i]->getValue(), values[(size_t) i]) << i;
}

TEST_F (EditorWindow, OwnsOneTooltipWindow)
{
    int tooltipWindows = 0;
    // Only direct children are counted. The cast gives null for other component types, which then
    // add 0.
    for (auto* child : editor->getChildren())
        tooltipWindows += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (tooltipWindows, 1);
}

TEST_F (EditorWindow, FindParentEditorWalksUpFromAnyChild)
{
    auto* page = editor->getPage (2);
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::findParentEditor (*page), editor.get());
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::findParentEditor (*editor), nullptr); // not the component itself
    juce::Component::SafePointer<juce::Component> ref (page);
    // resolveEditor expects a pointer to the editor itself and does not climb from a child, unlike
    // findParentEditor.
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::resolveEditor (ref), nullptr);
    juce::Component::SafePointer<juce::Component> editorRef (editor.get());
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::resolveEditor (editorRef), editor.get());
    // Deleting the editor clears the safe pointer by itself, while the raw page pointer dangles
    // from here on and must not be used.
    editor.reset();
    EXPECT_EQ (OrvVixAmpAudioProcessorEditor::resolveEditor (editorRef), nullptr);
}

TEST_F (EditorWindow, HundredEditorsWithTheirOverlaysOpen)
{
    // The processor is prepared while no editor is open, so every editor in the loop opens on a
    // prepared processor. releaseResources at the end closes that session.
    editor.reset();
    testutil::prepare (*processor, 48000.0, 256);
    for (int k = 0; k < 100; ++k)
    {
        reopen();
        // The card is never answered, so its callback must die with the editor. FAIL() returns
        // from the function it stands in, which works here because the lambda returns void.
        editor->showMessage ("User IRs", "A card left open.", [] { FAIL() << "a card of a gone editor acted"; });
        // Over k = 0 to 99 the first case runs 34 times and the other two 33 times each. The
        // default case ends with the tuner closed, so the toggle of the next round, such as k = 3
        // after k = 2, opens it again.
        switch (k % 3)
        {
            case 0: editor->toggleTuner(); break;               // left open: the next editor reopens it
            case 1: editor->toggleInfoCard(); break;
            default:
                // Closed by their own controls and by clicks outside.
                if (editor->getTunerOverlay() == nullptr)
                    editor->toggleTuner();
                // The tuner may already be open from an earlier round, which is why the check
                // above comes before the toggle: a blind toggle could close it and leave this line
                // with a null overlay.
                click (editor->getTunerOverlay()->getCloseButton());
                editor->toggleInfoCard();
                press (*editor->getInfoCardClickCatcher());
                EXPECT_EQ (editor->getInfoCard(), nullptr);
                EXPECT_EQ (editor->getTunerOverlay(), nullptr);
                break;
        }
        tick (*editor, clock, 2);
    }
    editor.reset();
    // Late callbacks from the last editors get their chance to run here, while the processor still
    // exists.
    testutil::pumpMessages (50);
    processor->releaseResources();
}
