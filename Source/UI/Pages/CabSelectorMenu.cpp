// The cab menu: the two actions, a separator and the list of the current mode, shown in the
// shared menu popup beside the selector.
#include "UI/Pages/CabSelector.h"

#include "Presets/SharedMenu.h"
#include "UI/HoverAnimation.h"

namespace
{
constexpr int menuShiftRight = 22, menuShiftLeft = 24;
// Rows 0 to 2 are "Select User IRs", "Reload Factory IRs" and the separator: list entry k
// stands in row k + 2. The menu opens with the entry above the current one in view.
constexpr int listRowOffset = 2;
// Built-in lists scroll only from this entry on; shorter positions are in view anyway.
constexpr int firstScrolledBuiltIn = 11;

using orvLAB::presets::SharedMenuItem;

SharedMenuItem item (const juce::String& text, bool ticked, bool enabled, std::function<void()> action)
{
    return { text, ticked, false, enabled, std::move (action) };
}

// Runs fn on the selector when it still exists: menus close asynchronously, after the
// selector may be gone.
std::function<void()> onSelector (juce::Component::SafePointer<CabSelector> weak, std::function<void (CabSelector&)> fn)
{
    return [weak, fn = std::move (fn)]
    {
        if (auto* s = weak.getComponent())
            fn (*s);
    };
}
} // namespace

int CabSelector::menuScrollRow() const
{
    if (userMode)
    {
        const int s = juce::jmin (juce::jmax (userIndex, 1), processor.getUserIRBankEntries().size());
        return juce::jmax (s - 1, 1) + listRowOffset;
    }
    const int id = combo->getSelectedId();
    const int s = juce::jmin (builtInCount(), id);
    return id >= 1 && s >= firstScrolledBuiltIn ? juce::jmax (s - 1, 1) + listRowOffset : 0;
}

juce::Rectangle<int> CabSelector::menuTargetArea() const
{
    auto* top = getTopLevelComponent();
    auto area = top->getLocalArea (this, getLocalBounds());
    const bool leftHalf = area.getCentreX() < top->getLocalBounds().getCentreX();
    return area.translated (leftHalf ? menuShiftRight : -menuShiftLeft, 0);
}

void CabSelector::setMenuHover (bool hovered)
{
    for (juce::Component* c : { (juce::Component*) combo.get(), (juce::Component*) &prevButton,
                                (juce::Component*) &nextButton })
        setHoverFadeTarget (*c, hovered);
    repaint();
}

void CabSelector::closeCabMenu()
{
    orvLAB::presets::dismissSharedPopup();
}

std::vector<orvLAB::presets::SharedMenuItem> CabSelector::cabMenuItems()
{
    const juce::Component::SafePointer<CabSelector> weak (this);
    std::vector<SharedMenuItem> items;
    items.push_back (item ("Select User IRs", false, true, onSelector (weak, [] (CabSelector& s) { s.chooseUserIrs(); })));
    items.push_back (item ("Reload Factory IRs", false, userMode, onSelector (weak, [] (CabSelector& s)
    {
        // A load still running would switch the slot back to user IRs when it ends.
        s.cancelPendingLoad(); // clears the loading state too
        s.setUserMode (false);
    })));
    items.push_back ({ {}, false, true, true, {} });

    if (userMode)
    {
        const auto names = processor.getUserIRBankEntries();
        const int ticked = juce::jlimit (1, juce::jmax (names.size(), 1), userIndex);
        for (int k = 1; k <= names.size(); ++k)
            items.push_back (item (names[k - 1], k == ticked, true, onSelector (weak, [k] (CabSelector& s)
            {
                s.showUserIr (k);
                s.flashHighlight();
            })));
        return items;
    }
    const int ticked = juce::jlimit (1, builtInCount(), combo->getSelectedId());
    for (int k = 1; k <= builtInCount(); ++k)
        items.push_back (item (builtInName (k), k == ticked, true, onSelector (weak, [k] (CabSelector& s)
        {
            s.selectFactoryCab (k);
            s.flashHighlight();
        })));
    return items;
}

void CabSelector::showCabMenu()
{
    if (menuOpen)
        return;
    refreshIfSlotChanged(); // the menu lists and ticks what plays

    orvLAB::presets::SharedMenuRequest request;
    request.parent = getTopLevelComponent();
    request.anchor = menuTargetArea();
    request.initialRow = menuScrollRow();
    // The popup goes asynchronously, possibly after this selector: it acts only on a live one.
    request.onDismiss = onSelector (this, [] (CabSelector& s)
    {
        s.menuOpen = false;
        s.setMenuHover (false);
    });
    request.items = cabMenuItems();

    menuOpen = true;
    setMenuHover (true);
    orvLAB::presets::showSharedMenuPopup (request);
}
