// The hover list: which row the mouse is over, and which wheel events it leaves alone.
#include <gtest/gtest.h>

#include "Presets/HoverListBox.h"
#include "../UI/UiTestSupport.h"

using namespace orvLAB::presets;

namespace
{
// Drives a hover list directly with hand-built mouse events and checks the row it reports and
// whether its scroll bar moves. The fixture shows ten rows of 20 pixels in a 100-pixel view, so
// half of the 200-pixel content is out of sight and there is room to scroll. Events are built
// either in the list's own coordinates or on the scrolled content and then converted to the
// list's.
struct TenRows : juce::ListBoxModel
{
    int getNumRows() override { return 10; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
};

struct HoverListFixture : ::testing::Test
{
    TenRows model;
    HoverListBox list { "list", &model };

    HoverListFixture()
    {
        list.setRowHeight (20);
        list.setBounds (0, 0, 200, 100);
        list.updateContent();
    }

    juce::Component& content() { return *list.getViewport()->getViewedComponent(); }

    juce::MouseEvent at (float x, float y) { return uitest::mouseEvent (list, { x, y }, {}); }
    // As the list sees an event of its rows' content, to which it listens.
    juce::MouseEvent fromContent (float x, float y)
    {
        return uitest::mouseEvent (content(), { x, y }, {}).getEventRelativeTo (&list);
    }
};
} // namespace

TEST_F (HoverListFixture, RowUnderTheMouseFollowsScrolling)
{
    list.mouseMove (at (10.0f, 45.0f));
    EXPECT_EQ (list.getHoverRow(), 2);
    // With the view moved down 40 pixels, the same y of 45 lies at 85 in the content, and 85 / 20
    // gives row 4.
    list.getViewport()->setViewPosition (0, 40);
    list.mouseMove (at (10.0f, 45.0f));
    EXPECT_EQ (list.getHoverRow(), 4);
    list.mouseDrag (at (250.0f, 45.0f));
    EXPECT_EQ (list.getHoverRow(), -1) << "outside the list's width";

    list.mouseMove (at (10.0f, 5.0f));
    int exits = 0;
    list.onMouseExit = [&exits] { ++exits; };
    list.mouseExit (at (10.0f, 5.0f));
    EXPECT_EQ (list.getHoverRow(), -1);
    EXPECT_EQ (exits, 1);
}

TEST_F (HoverListFixture, SmoothWheelOverTheRowsIsLeftToTheViewport)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;
    wheel.isSmooth = true;
    auto& scroll = list.getVerticalScrollBar();
    ASSERT_TRUE (scroll.isVisible());

    list.mouseWheelMove (fromContent (10.0f, 10.0f), wheel);
    EXPECT_EQ (scroll.getCurrentRangeStart(), 0.0);

    // The same delta without isSmooth must scroll, which shows that the bar had room to move
    // above.
    wheel.isSmooth = false;
    list.mouseWheelMove (fromContent (10.0f, 10.0f), wheel);
    EXPECT_GT (scroll.getCurrentRangeStart(), 0.0);
}
