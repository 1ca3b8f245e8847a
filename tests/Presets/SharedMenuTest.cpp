// The shared menu popup: size, one menu at a time, which rows act, and closes from any thread.
#include <gtest/gtest.h>

#include "Presets/SharedMenu.h"
#include "../UI/UiTestSupport.h"

#include <thread>

using namespace orvLAB::presets;

namespace
{
// Gives the tests a parent component and helpers to open, find and click a menu. The open menu is
// reached through free functions, so it is state shared between tests and has to be cleared after
// each one.
struct SharedMenuFixture : ::testing::Test
{
    juce::Component host;

    SharedMenuFixture() { host.setSize (992, 720); }
    // This body runs before host is destroyed. Closing the menu and pumping messages here lets the
    // box go while its parent still exists, and keeps it out of the next test.
    ~SharedMenuFixture() override
    {
        dismissSharedPopup();
        uitest::pumpMessages (20);
    }

    // Makes enabled rows without an action, named "Cab 1" onwards. An item's fields are its text,
    // ticked, separator, enabled and action.
    SharedMenuRequest request (int items, int anchorWidth = 200)
    {
        SharedMenuRequest r;
        r.parent = &host;
        r.anchor = { 100, 100, anchorWidth, 30 };
        for (int i = 0; i < items; ++i)
            r.items.push_back ({ "Cab " + juce::String (i + 1), false, false, true, {} });
        return r;
    }

    // The menu is the first child of its callout box. Gives null when no box is open, so callers
    // can assert on the result.
    static juce::Component* popupOf (juce::CallOutBox* box)
    {
        return box != nullptr && box->getNumChildComponents() > 0 ? box->getChildComponent (0) : nullptr;
    }

    // Runs the message loop until everything posted before this call has run.
    static bool runPostedCalls()
    {
        // Shared with the posted lambda, so the flag stays valid even if the wait gives up before
        // the lambda has run.
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return uitest::pumpUntil ([done] { return *done; });
    }

    // Calls the list model directly instead of sending mouse input, so a row can be clicked by any
    // number, even one past the end.
    void click (int row)
    {
        auto* popup = popupOf (getOpenSharedPopup());
        ASSERT_NE (popup, nullptr);
        dynamic_cast<juce::ListBoxModel*> (popup)->listBoxItemClicked (row, uitest::mouseEvent (*popup, {}, {}));
    }
};
} // namespace

TEST_F (SharedMenuFixture, SizeFollowsTheAnchorAndTheRows)
{
    // The width is the anchor's but at least 220. The height is 28 per row plus 8, with at most 15
    // rows showing: 40 items give 428, 3 give 92 and none give 8.
    struct Case
    {
        int items, anchorWidth, width, height;
    } cases[] = { { 40, 300, 300, 15 * 28 + 8 }, { 3, 100, 220, 3 * 28 + 8 }, { 0, 50, 220, 8 } };
    for (const auto& c : cases)
    {
        showSharedMenuPopup (request (c.items, c.anchorWidth));
        auto* popup = popupOf (getOpenSharedPopup());
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getWidth(), c.width) << c.items;
        EXPECT_EQ (popup->getHeight(), c.height) << c.items;
    }
    auto r = request (5);
    // The override replaces the usual 28, so five rows take 208 instead of 148.
    r.rowHeightOverride = 40;
    showSharedMenuPopup (r);
    EXPECT_EQ (popupOf (getOpenSharedPopup())->getHeight(), 5 * 40 + 8);
}

TEST_F (SharedMenuFixture, ANewMenuClosesTheOldOne)
{
    int firstDismissed = 0;
    auto first = request (3);
    first.onDismiss = [&firstDismissed] { ++firstDismissed; };
    showSharedMenuPopup (first);
    // A SafePointer turns null when its component is deleted. The box goes only once messages run,
    // hence the wait below.
    juce::Component::SafePointer<juce::CallOutBox> firstBox (getOpenSharedPopup());

    showSharedMenuPopup (request (3));
    juce::Component::SafePointer<juce::CallOutBox> secondBox (getOpenSharedPopup());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return firstBox == nullptr; }));
    // Being replaced counts as a dismissal, and the callback must run once, not again when the box
    // is deleted.
    EXPECT_EQ (firstDismissed, 1);
    EXPECT_NE (secondBox, nullptr);
    EXPECT_EQ (getOpenSharedPopup(), secondBox.getComponent());
}

TEST_F (SharedMenuFixture, SeparatorsAndDisabledRowsAreInert)
{
    int ran = 0;
    auto r = request (0);
    // Marked enabled and given an action, so only the separator flag can keep this row from
    // running it.
    r.items.push_back ({ {}, false, true, true, [&ran] { ++ran; } });
    r.items.push_back ({ "Unavailable", false, false, false, [&ran] { ++ran; } });
    r.items.push_back ({ "Choose", true, false, true, [&ran] { ++ran; } });
    r.items.push_back ({ "No action", false, false, true, {} });
    showSharedMenuPopup (r);
    juce::Component::SafePointer<juce::CallOutBox> box (getOpenSharedPopup());
    // The counter carries on across menus and tests, so the checks compare with this starting
    // value.
    const auto dismissals = getCallOutDismissRequests();

    click (0);
    click (1);
    // The menu has four rows, so 9 is out of range and must be ignored.
    click (9);
    EXPECT_EQ (ran, 0);
    EXPECT_EQ (getCallOutDismissRequests(), dismissals) << "still open";

    click (3);
    EXPECT_EQ (getCallOutDismissRequests(), dismissals + 1) << "an enabled row closes the menu, action or not";
    EXPECT_TRUE (uitest::pumpUntil ([&] { return box == nullptr; }));

    showSharedMenuPopup (r);
    // The ticked row still runs its action and closes the menu; the tick only marks the current
    // choice.
    click (2);
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (getCallOutDismissRequests(), dismissals + 2);
}

TEST_F (SharedMenuFixture, AnActionThatOpensAnotherMenuKeepsIt)
{
    auto r = request (0);
    // The action opens a menu while the click on the first is still being handled. The close that
    // belongs to the click must hit the first box, not whichever is open by then.
    r.items.push_back ({ "More...", false, false, true, [this] { showSharedMenuPopup (request (4)); } });
    showSharedMenuPopup (r);
    juce::Component::SafePointer<juce::CallOutBox> first (getOpenSharedPopup());
    click (0);
    juce::Component::SafePointer<juce::CallOutBox> second (getOpenSharedPopup());
    EXPECT_TRUE (uitest::pumpUntil ([&] { return first == nullptr; }));
    ASSERT_NE (second, nullptr);
    // Four rows give 120 where the first menu's single row gives 36, so this is the menu the
    // action opened.
    EXPECT_EQ (popupOf (second)->getHeight(), 4 * 28 + 8);
}

TEST_F (SharedMenuFixture, TickedAndHoveredRowsPaintTheirFills)
{
    auto r = request (0);
    r.style.currentRowFill = juce::Colours::red;
    r.style.hoverFill = juce::Colours::lime;
    r.items.push_back ({ "Ticked", true, false, true, {} });
    r.items.push_back ({ "Plain", false, false, true, {} });
    r.items.push_back ({ "Off", false, false, false, {} });
    showSharedMenuPopup (r);
    auto* popup = popupOf (getOpenSharedPopup());
    auto* model = dynamic_cast<juce::ListBoxModel*> (popup);

    // Paints one row into an image that starts transparent, so an alpha of 0 at the sampled pixel
    // means no fill was drawn there.
    auto rowImage = [model] (int row)
    {
        juce::Image image (juce::Image::ARGB, 220, 28, true);
        juce::Graphics g (image);
        model->paintListBoxItem (row, g, 220, 28, false);
        return image;
    };
    EXPECT_EQ (rowImage (0).getPixelAt (200, 14), juce::Colours::red);
    EXPECT_EQ (rowImage (1).getPixelAt (200, 14).getAlpha(), 0) << "no hover yet";
    EXPECT_EQ (rowImage (2).getPixelAt (200, 14).getAlpha(), 0);
}

TEST_F (SharedMenuFixture, StressACloseFromAnotherThreadSparesANewerMenu)
{
    for (int round = 0; round < 20; ++round)
    {
        const auto before = getCallOutDismissRequests();
        showSharedMenuPopup (request (3));
        std::thread worker ([] { dismissSharedPopup(); }); // posts its close
        // Once joined, the worker has posted its close, but the close cannot run yet because this
        // thread has not gone back to its message loop.
        worker.join();
        showSharedMenuPopup (request (3)); // closes the first menu itself
        EXPECT_EQ (getCallOutDismissRequests(), before + 1) << round;
        // Lets the stale close run. The count must stay at +1, since the menu it was meant for is
        // already closed.
        ASSERT_TRUE (runPostedCalls());
        EXPECT_EQ (getCallOutDismissRequests(), before + 1) << "the posted close spared the newer menu, round " << round;

        // The same call with no newer menu to spare: this close has to take effect and bring the
        // count to +2.
        std::thread closer ([] { dismissSharedPopup(); });
        closer.join();
        ASSERT_TRUE (runPostedCalls());
        EXPECT_EQ (getCallOutDismissRequests(), before + 2) << round;
        EXPECT_EQ (getOpenSharedPopup(), nullptr) << round;
    }
}

TEST_F (SharedMenuFixture, StressHeldCalloutClosedFromAnotherThread)
{
    showSharedMenuPopup (request (3));
    juce::Component::SafePointer<juce::CallOutBox> holder (getOpenSharedPopup());
    // The worker uses holder by reference, so it is joined before this thread looks at holder
    // again.
    std::thread worker ([&holder] { closeHeldCallout (holder); });
    worker.join();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return holder == nullptr; }));
    EXPECT_EQ (getOpenSharedPopup(), nullptr);
}
