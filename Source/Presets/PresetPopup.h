// The preset popup under the bar: presets grouped under folder headers that fold and
// unfold, the current one ticked, then the action rows; a warning banner above the list
// while the shipped presets could not be installed. Lives in a call-out box that owns it.
// Message thread.
#pragma once

#include "Presets/HoverListBox.h"
#include "Presets/PresetController.h"
#include "UI/ModalMessageLabel.h"

namespace orvLAB::presets
{
class Controller::Popup : public juce::Component,
                          public juce::ListBoxModel,
                          private juce::Timer
{
public:
    using Actions = PopupActions;

    Popup (Controller& owner, const Style& style, const juce::String& currentId, std::vector<PopupRow> rows,
           Actions actions, bool focusSaveRow);
    ~Popup() override;

    bool deleteEnabled = true;
    juce::Point<int> calloutPosition;
    bool calloutPositionKnown = false;

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int lastRowSelected) override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Puts the box back at calloutPosition now and once more 1 ms later, after JUCE's own
    // layout has moved it (the popup's own timer: a pending one goes with the popup).
    void keepBoxInPlace();

    void activateRow (int row);
    void rebuildRows (bool keepScrollPosition);
    void fitToRows();
    void selectCurrentRow();
    void showRowNearTop (int row);
    bool isFolderExpanded (const juce::String& key) const;
    juce::CallOutBox* findCallOutBox() const;

    // The height for this many shown rows at the style's metrics.
    static int heightForRows (int shownRows, const Style& style);

    HoverListBox& getList() noexcept { return list; }
    const std::vector<PopupRow>& getShownRows() const noexcept { return rows; }
    const ui::ModalMessageLabel& getBanner() const noexcept { return banner; }

private:
    void timerCallback() override;
    void dismissBox();
    void paintPresetRow (juce::Graphics& g, const PopupRow& row, int width, int height);
    void paintHeaderRow (juce::Graphics& g, const PopupRow& row, int width, int height);
    bool isHighlighted (const PopupRow& row, bool selected) const;

    ui::ModalMessageLabel banner;
    juce::WeakReference<Controller> owner;
    Style style;
    juce::String currentId;
    HoverListBox list { "PresetList" };
    std::vector<PopupRow> items, rows;
    Actions actions;
    bool focusSaveRow = false;
};
} // namespace orvLAB::presets
