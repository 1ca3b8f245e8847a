// A list box that remembers the row under the mouse, for row painters that highlight it.
// Used by the preset popup and the shared menu popup. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvLAB::presets
{
class HoverListBox : public juce::ListBox
{
public:
    using juce::ListBox::ListBox;
    ~HoverListBox() override;

    std::function<void()> onMouseExit;
    int getHoverRow() const noexcept { return hoverRow; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    // The row under a point in the list's coordinates, or -1.
    int rowAtListPosition (juce::Point<int> position) const;

private:
    void trackHover (const juce::MouseEvent& e);
    void setHoverRow (int row);

    bool contentListenerAdded = false;
    int hoverRow = -1;
};
} // namespace orvLAB::presets
