// Tab selection, the tab buttons' wiring and the keyboard shortcuts.
#include "UI/PluginEditor.h"

#include "UI/EditorInternal.h"
#include "UI/Pages/Pages.h"

namespace
{
// The bypass parameter's id and the names of the two embedded icons for one tab.
struct TabSpec
{
    const char* bypassParameter;
    const char* offIcon;
    const char* onIcon;
};

// The row number is the tab index used throughout: row 0 belongs to tabButtons[0], page 0 and the
// P key, and rows 1 to 3 to A, C and S. Reordering the rows means changing those as well.
constexpr TabSpec tabSpecs[4] { { "tabBypassPedals", "QEN_ICON_PED_OFF_png", "QEN_ICON_PED_ON_png" },
                                { "tabBypassAmp", "QEN_ICON_AMP_OFF_png", "QEN_ICON_AMP_ON_png" },
                                { "tabBypassCab", "QEN_ICON_CAB_OFF_png", "QEN_ICON_CAB_ON_png" },
                                { "tabBypassSfx", "QEN_ICON_SFX_OFF_png", "QEN_ICON_SFX_ON_png" } };

// Kept as a plain property on the state tree, not as a parameter, so the host does not see it as
// something to automate.
const juce::Identifier shortcutsProperty ("uiShortcutsEnabled");
} // namespace

void OrvVixAmpAudioProcessorEditor::setupTabButtons()
{
    for (int i = 0; i < 4; ++i)
    {
        auto& tab = *tabButtons[(size_t) i];
        tab.setIcons (orvLAB::ui::loadEditorImage (tabSpecs[i].offIcon), orvLAB::ui::loadEditorImage (tabSpecs[i].onIcon));
    }
    // The index is captured by value; a reference would dangle once the loop has ended.
    for (int i = 0; i < 4; ++i)
        tabButtons[(size_t) i]->onClick = [this, i] { selectTab (i); };
    for (int i = 0; i < 4; ++i)
    {
        auto& tab = *tabButtons[(size_t) i];
        const juce::String id (tabSpecs[i].bypassParameter);
        // The id is copied into the callback because the loop's string is gone by the time of a
        // click.
        tab.onRightClick = [this, id] { toggleBoolParameter (id); };
        tagControlForAaxAutomation (tab, processor.getValueTreeState(), id);
    }
    // A double click runs whatever right-click action is set at that moment, so the bypass toggle
    // is defined in one place.
    for (auto* tab : tabButtons)
        tab->onDoubleClick = [tab]
        {
            if (tab->onRightClick)
                tab->onRightClick();
        };
    refreshTabBypassButtons();
}

// One host gesture: 1 when the value is below 0.5, else 0.
void OrvVixAmpAudioProcessorEditor::toggleBoolParameter (const juce::String& parameterID)
{
    // The cast gives null both for an unknown id and for a parameter that is not a bool, and
    // either way nothing happens.
    auto* parameter = dynamic_cast<juce::AudioParameterBool*> (processor.getValueTreeState().getParameter (parameterID));
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    // The static cast is needed because AudioParameterBool declares its getValue override private,
    // while the base class's is public.
    parameter->setValueNotifyingHost (static_cast<juce::AudioProcessorParameter*> (parameter)->getValue() < 0.5f ? 1.0f : 0.0f);
    parameter->endChangeGesture();
}

// An index of -1 hides the four pages and deselects the tabs, while the processor is given 0 as
// the last tab.
void OrvVixAmpAudioProcessorEditor::selectTab (int index)
{
    currentTab = index;
    processor.setLastTab (juce::jmax (0, index));
    for (int i = 0; i < 4; ++i)
        if (auto* page = getPage (i))
            page->setVisible (i == currentTab);
    juce::Rectangle<int> tabArea;
    for (int i = 0; i < 4; ++i)
    {
        auto* tab = tabButtons[(size_t) i];
        tab->setSelected (i == currentTab);
        // Tabs without a size yet are left out, so they cannot stretch the repainted area to the
        // origin. Tabs from y 500 to 540 repaint 468 to 572, 32 pixels beyond each edge.
        if (! tab->getBounds().isEmpty())
            tabArea = tabArea.isEmpty() ? tab->getBounds() : tabArea.getUnion (tab->getBounds());
    }
    // Grown upwards to take in the selection dot above the tabs.
    repaint (tabArea.getX(), tabArea.getY() - 32, juce::jmax (0, tabArea.getWidth()),
             juce::jmax (0, tabArea.getHeight() + 64));
}

bool OrvVixAmpAudioProcessorEditor::getUiShortcutsEnabled (juce::AudioProcessorValueTreeState& state)
{
    // A state that has never stored the setting counts as enabled.
    return (bool) state.state.getProperty (shortcutsProperty, true);
}

void OrvVixAmpAudioProcessorEditor::setUiShortcutsEnabled (juce::AudioProcessorValueTreeState& state, bool enabled)
{
    // An invalid tree cannot hold properties, so the call is ignored. The null undo manager keeps
    // the setting out of the undo history.
    if (state.state.isValid())
        state.state.setProperty (shortcutsProperty, enabled, nullptr);
}

bool OrvVixAmpAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Upper-cased so that a letter matches whichever case its key code arrives in.
    const auto code = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
    const bool shortcuts = getUiShortcutsEnabled (processor.getValueTreeState());

    if (code == 'T')
    {
        toggleTuner();
        return true;
    }
    if (shortcuts && code == 'M')
    {
        toggleBoolParameter ("channelSwitch");
        return true;
    }
    if (shortcuts && code == 'P')
    {
        selectTab (0);
        return true;
    }
    if (code == 'I')
    {
        // The key is consumed even when there is no amp page to act on.
        if (ampView != nullptr)
            ampView->toggleAdvancedPanel();
        return true;
    }
    if (! shortcuts)
        return false;
    switch (code)
    {
        case 'A': selectTab (1); return true;
        case 'C': selectTab (2); return true;
        case 'S': selectTab (3); return true;
        default: return false;
    }
}
