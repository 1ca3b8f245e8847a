/*
 * Tracks the row under the mouse and repaints just the rows whose highlight changes. Events from
 * the rows arrive through a listener on the viewport's content, are converted to list coordinates,
 * turned into a row index and stored by setHoverRow.
 */
#include "Presets/HoverListBox.h"

namespace orvLAB::presets
{
HoverListBox::~HoverListBox()
{
    // The base class still owns the content here and destroys it later, so the listener must be
    // removed first.
    if (contentListenerAdded)
        if (auto* content = getViewport()->getViewedComponent())
            content->removeMouseListener (this);
}

void HoverListBox::resized()
{
    juce::ListBox::resized();
    // The rows are children of the viewport's content: listen to them to see the hover.
    if (! contentListenerAdded)
        if (auto* content = getViewport()->getViewedComponent())
        {
            content->addMouseListener (this, true);
            contentListenerAdded = true;
        }
}

int HoverListBox::rowAtListPosition (juce::Point<int> position) const
{
    auto* model = getModel();
    if (model == nullptr || position.x < 0 || position.x >= getWidth())
        return -1;
    auto* viewport = getViewport();
    const int rowHeight = juce::jmax (1, getRowHeight());
    // Scrolled by 50 pixels with the viewport at y 0, a point at y 30 gives offset 80, which is
    // row 4 at a row height of 20.
    const int offset = viewport->getViewPositionY() + position.y - viewport->getY();
    if (offset < 0)
        return -1;
    const int row = offset / rowHeight;
    return row < model->getNumRows() ? row : -1;
}

void HoverListBox::trackHover (const juce::MouseEvent& e)
{
    // An event heard through the listener is relative to the row it hit, hence the conversion.
    setHoverRow (rowAtListPosition (e.getEventRelativeTo (this).getPosition()));
}

void HoverListBox::setHoverRow (int row)
{
    // Moves within one row cause no repaint.
    if (row == hoverRow)
        return;
    const int old = hoverRow;
    hoverRow = row;
    if (old >= 0)
        repaintRow (old);
    if (row >= 0)
        repaintRow (row);
}

void HoverListBox::mouseMove (const juce::MouseEvent& e) { trackHover (e); }
void HoverListBox::mouseEnter (const juce::MouseEvent& e) { trackHover (e); }
void HoverListBox::mouseDrag (const juce::MouseEvent& e) { trackHover (e); }

void HoverListBox::mouseExit (const juce::MouseEvent&)
{
    setHoverRow (-1);
    if (onMouseExit)
        onMouseExit();
}

void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The viewport already scrolls smoothly for its rows; taking the event here too would
    // scroll twice.
    auto* content = getViewport()->getViewedComponent();
    // The component where the event began, even when it arrives here through the listener.
    const auto* origin = e.originalComponent;
    if (wheel.isSmooth && content != nullptr && (origin == content || content->isParentOf (origin)))
        return;
    juce::ListBox::mouseWheelMove (e, wheel);
}
} // namespace orvLAB::presets
