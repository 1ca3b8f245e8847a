// The preset popup as the controller opens it: sizes, folding, keys, rows' actions, the
// reopen block, the installation banner and teardown.
#include "ControllerTestSupport.h"

using namespace presettest;

namespace
{
// Opens the preset popup through the controller and checks its size, folding, keys, row actions
// and closing. Tests find rows by kind and id with rowIndex() and run them with activateRow() or a
// key press. A close is only requested at first and takes effect once messages are pumped, so
// tests wait for the callout box to vanish before they rely on it. They advance the clock by hand
// to get past the short block on reopening.
struct PopupFixture : ControllerFixture
{
    // buildPresetMenu() is a toggle, so this opens a popup only if none is up; otherwise it closes
    // the one that is.
    Controller::Popup* open()
    {
        controller->buildPresetMenu();
        return controller->getPopup();
    }

    // Searches the shown rows only, so presets in a folded bank are not found. An empty id matches
    // the first row of the kind, and -1 means that there is no such row. Folding shifts the rows,
    // so an index holds only until the next fold.
    int rowIndex (PopupRowKind kind, const juce::String& id = {}) const
    {
        const auto& rows = controller->getPopup()->getShownRows();
        for (int i = 0; i < (int) rows.size(); ++i)
            if (rows[(size_t) i].kind == kind && (id.isEmpty() || rows[(size_t) i].id == id))
                return i;
        return -1;
    }

    void addBank (const juce::String& bank, int presets)
    {
        // The files are named P1, P2 and so on and stay empty, since listing a preset needs only
        // its name.
        for (int i = 1; i <= presets; ++i)
            root.getChildFile (bank).getChildFile ("P" + juce::String (i) + ".orv").create();
    }
};

using PresetPopup = PopupFixture;
} // namespace

TEST_F (PresetPopup, SizedByItsRowsUnderTheBar)
{
    const Controller::Style style;
    // A row takes 28 and the edges 8 together: 5 rows give 5 * 28 + 8 = 148. Twenty rows would
    // give 568 but stop at 428, the height of 15 rows; the rest is reached by scrolling.
    EXPECT_EQ (Controller::Popup::heightForRows (20, style), 428);
    EXPECT_EQ (Controller::Popup::heightForRows (5, style), 148);
    EXPECT_EQ (Controller::Popup::heightForRows (3, style), 92);

    auto* popup = open();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getNumRows(), 41); // 35 presets, 3 headers, separator, save, delete
    EXPECT_EQ (popup->getHeight(), 428);
    EXPECT_EQ (popup->getWidth(), 448);
    auto* box = controller->getPopupCallout();
    EXPECT_EQ (box->getPosition(), juce::Point<int> (272, 88 + 40 + 6));
    EXPECT_TRUE (presetPopupOpen.load());

    const auto& rows = popup->getShownRows();
    EXPECT_EQ (rows[0].label, "FACTORY");
    EXPECT_EQ (rows[1].id, "Factory/Default");
    EXPECT_TRUE (rows[1].isCurrent);
    // Row 0 is the Factory header, so the first preset is row 1.
    EXPECT_EQ (popup->getList().getSelectedRow(), 1) << "the current preset is selected";
    EXPECT_FALSE (popup->deleteEnabled) << "Default is a factory preset";
}

TEST_F (PresetPopup, PlaceholderPopupWithoutAnyPresetFolder)
{
    root.deleteRecursively();
    auto* popup = open();
    ASSERT_NE (popup, nullptr);
    // Factory with "Default", an empty User section, separator, save, delete.
    EXPECT_EQ (popup->getNumRows(), 6);
    EXPECT_EQ (popup->getHeight(), 6 * 28 + 8);
    EXPECT_EQ (popup->getShownRows()[1].id, "Factory/Default");
}

TEST_F (PresetPopup, FoldingKeepsTheTopLeftAndOutlivesThePopup)
{
    addBank ("Ten", 10);
    auto* popup = open();
    // A SafePointer turns null when the box is deleted, so the test can tell that it has gone
    // without touching freed memory.
    juce::Component::SafePointer<juce::CallOutBox> box (controller->getPopupCallout());
    const auto topLeft = box->getPosition();
    // Later counts are relative to this one, so they do not depend on how many presets are
    // installed.
    const int before = popup->getNumRows();
    const int header = rowIndex (PopupRowKind::header, "Ten");
    ASSERT_GE (header, 0);

    popup->activateRow (header);
    uitest::pumpMessages (5); // the deferred re-placement
    ASSERT_NE (box, nullptr);
    // The ten presets go, but their header stays so that the bank can be unfolded again.
    EXPECT_EQ (popup->getNumRows(), before - 10);
    EXPECT_EQ (popup->getHeight(), Controller::Popup::heightForRows (before - 10, controller->getStyle()));
    // Only the height may change: a box placed afresh for its new size could jump away from under
    // the pointer.
    EXPECT_EQ (box->getPosition(), topLeft);
    EXPECT_EQ (box->getHeight(), popup->getHeight());
    EXPECT_FALSE (controller->getFolderExpanded().at ("Ten"));

    // The pump lets the old box go, and the 300 on the clock gets past the reopening block, so the
    // next call opens a new popup.
    controller->closePopup();
    uitest::pumpMessages (10);
    clock.advance (300);
    addBank ("Zed", 2);
    popup = open();
    ASSERT_NE (popup, nullptr);
    // The bank Zed adds three rows, its header and two presets. Ten's presets stay hidden because
    // the folding is kept by the controller and not by the popup.
    EXPECT_EQ (popup->getNumRows(), before - 10 + 3) << "Ten still folded; the new bank unfolded";
    popup->activateRow (rowIndex (PopupRowKind::header, "Ten"));
    EXPECT_EQ (popup->getNumRows(), before + 3);
}

TEST_F (PresetPopup, RowsAct)
{
    // The watch reports each close once, whether its timer ran during the pumps (a loaded
    // machine) or the test ticks it.
    int closed = 0;
    Controller::Callbacks hooks;
    hooks.onPopupClosed = [&closed] { ++closed; };
    controller->setCallbacks (hooks);
    auto reportedOnce = [this, &closed] (int expected)
    {
        // The second call must find nothing left to report; a count that rose twice would fail the
        // comparison.
        controller->checkPopupClosed();
        controller->checkPopupClosed();
        EXPECT_EQ (closed, expected);
    };

    auto* popup = open();
    juce::Component::SafePointer<juce::CallOutBox> box (controller->getPopupCallout());
    // A running count, so the checks compare it with the value read here rather than with fixed
    // numbers.
    const auto dismissals = getCallOutDismissRequests();
    popup->activateRow (rowIndex (PopupRowKind::separator));
    EXPECT_EQ (popup->getList().getSelectedRow(), -1);
    EXPECT_EQ (getCallOutDismissRequests(), dismissals);
    popup->activateRow (rowIndex (PopupRowKind::deleteAction));
    EXPECT_EQ (getCallOutDismissRequests(), dismissals + 1);
    // The box has to be gone before the dialogs are counted, so that a dialog opened while closing
    // would be noticed.
    EXPECT_TRUE (uitest::pumpUntil ([&] { return box == nullptr; }));
    EXPECT_EQ (dialogCount(), 0) << "the dark delete row of a factory preset does nothing";
    reportedOnce (1);

    popup = open();
    box = controller->getPopupCallout();
    popup->activateRow (rowIndex (PopupRowKind::preset, "Factory/Rockstar"));
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Rockstar");
    EXPECT_TRUE (uitest::pumpUntil ([&] { return box == nullptr; }));
    reportedOnce (2);
    EXPECT_FALSE (presetPopupOpen.load());
    // The clock has not moved since the close. The block is meant for a close through the toggle,
    // where the same click could open the popup again.
    EXPECT_NE (open(), nullptr) << "a popup that closed itself may reopen at once";

    // The popup pointer above belongs to the box that has closed, so the new popup is fetched from
    // the controller.
    controller->getPopup()->activateRow (rowIndex (PopupRowKind::saveAction));
    EXPECT_TRUE (uitest::pumpUntil ([&] { return topDialog<OrvNamePrompt>() != nullptr; }));
}

TEST_F (PresetPopup, ReopeningIsBlockedShortlyAfterAToggleClose)
{
    open();
    controller->buildPresetMenu(); // the toggle closes it
    EXPECT_TRUE (uitest::pumpUntil ([&] { return controller->getPopupCallout() == nullptr; }));
    // The limit is tested from both sides: at 219 the call is refused, and at 219 + 2 = 221 it
    // opens. The refused call must not start the block again, or the last one would come only 2
    // after it.
    clock.advance (219);
    controller->buildPresetMenu();
    EXPECT_EQ (controller->getPopupCallout(), nullptr);
    clock.advance (2);
    controller->buildPresetMenu();
    EXPECT_NE (controller->getPopupCallout(), nullptr);
}

TEST_F (PresetPopup, Keys)
{
    auto* popup = open();
    juce::Component::SafePointer<juce::CallOutBox> box (controller->getPopupCallout());
    const int current = popup->getList().getSelectedRow();
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (popup->getList().getSelectedRow(), current + 1);

    const auto dismissals = getCallOutDismissRequests();
    popup->getList().deselectAllRows();
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // Both keys report that they were handled even without a selected row, so they are not passed
    // on to other components.
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (getCallOutDismissRequests(), dismissals) << "nothing selected: nothing happens";
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Default");

    // Selecting only highlights the row; the preset is loaded by the key press that follows.
    popup->getList().selectRow (rowIndex (PopupRowKind::preset, "Factory/Rockstar"));
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (controller->getCurrentPresetId(), "Factory/Rockstar");
    EXPECT_EQ (getCallOutDismissRequests(), dismissals + 1);
    EXPECT_TRUE (uitest::pumpUntil ([&] { return box == nullptr; }));

    clock.advance (300);
    popup = open();
    // Escape with a modifier is not the popup's key: it returns false, which leaves the key to
    // others, and asks for no close.
    EXPECT_FALSE (popup->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (getCallOutDismissRequests(), dismissals + 1);
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (getCallOutDismissRequests(), dismissals + 2);
}

TEST_F (PresetPopup, TheInstallationBannerTakesAtMostHalf)
{
    // A run that cannot write one file leaves the process-wide flag raised.
    setFileFaultHook ([] (FileStep s, const juce::File&) { return s == FileStep::renameIntoPlace; });
    // Changes an installed file so that the next run has something to rewrite and reaches the step
    // that is made to fail.
    root.getChildFile ("Factory/Default.orv").replaceWithText ("changed");
    installShippedPresets (root, "OrvVixAmpParameters", buildShippedPresetList ("OrvVixAmpParameters"));
    // The hook is global, so it is removed before anything else writes files.
    setFileFaultHook (nullptr);
    ASSERT_TRUE (lastShippedInstallFailed());

    auto* popup = open();
    const auto& banner = popup->getBanner();
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (banner.getText(), "Some factory presets couldn't be updated. If this continues, contact support.");
    // The edges take 8 of the height, 4 at the bottom as the list shows below, and the banner may
    // use half of the rest: (428 - 8) / 2 = 210.
    EXPECT_LE (banner.getHeight(), (popup->getHeight() - 8) / 2);
    EXPECT_EQ (popup->getList().getY(), banner.getBottom());
    EXPECT_EQ (popup->getList().getBottom(), popup->getHeight() - 4);

    popup->setSize (448, 40); // a tiny popup: the banner still leaves the list half
    // The same rule at the small size: (40 - 8) / 2 = 16.
    EXPECT_LE (banner.getHeight(), 16);

    // Without the fault this run succeeds and lowers the flag. It must do so, because the flag is
    // shared by the whole process and would put the banner into later tests.
    installShippedPresets (root, "OrvVixAmpParameters", buildShippedPresetList ("OrvVixAmpParameters"));
    ASSERT_FALSE (lastShippedInstallFailed());
}

TEST_F (PresetPopup, TheBarHoldsItsHoverWhileThePopupIsUp)
{
    open();
    EXPECT_TRUE (presetPopupOpen.load());
    controller->closePopup();
    // The flag falls only once messages have run, so it is waited for rather than read straight
    // after the close.
    EXPECT_TRUE (uitest::pumpUntil ([] { return ! presetPopupOpen.load(); }));
}

TEST_F (PresetPopup, ClosingTheControllerClosesItsPopup)
{
    open();
    juce::Component::SafePointer<juce::CallOutBox> box (controller->getPopupCallout());
    // Destroys the controller with its popup still up. The box must then go by itself, and the
    // flag must fall although no controller is left to clear it.
    controller.reset();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return box == nullptr; }));
    EXPECT_FALSE (presetPopupOpen.load());
}

TEST_F (PresetPopup, AClickOnAHeaderRowPaintsNoHighlightAndTheCurrentRowDoes)
{
    auto* popup = open();
    // Paints one row into a clear image, so a pixel with alpha 0 was not painted at all. The width
    // of 440 is the popup's 448 less its edges, and 28 is the height of a row.
    auto paintRow = [popup] (int row, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 440, 28, true);
        juce::Graphics g (image);
        popup->paintListBoxItem (row, g, 440, 28, selected);
        return image;
    };
    const juce::Colour currentFill { 0xff1c1c1c };
    // The selected flag is true in all four calls, so the difference comes from the kind of row
    // and whether it is enabled.
    EXPECT_EQ (paintRow (1, true).getPixelAt (430, 14), currentFill);
    EXPECT_EQ (paintRow (0, true).getPixelAt (300, 14).getAlpha(), 0);
    EXPECT_EQ (paintRow (rowIndex (PopupRowKind::deleteAction), true).getPixelAt (430, 14).getAlpha(), 0)
        << "a disabled delete row is never highlighted";
    EXPECT_EQ (paintRow (rowIndex (PopupRowKind::saveAction), true).getPixelAt (430, 14), currentFill);
}

TEST_F (PresetPopup, HookRowsOnlyWhenTheHostAsksAndTheyRunTheHooks)
{
    ASSERT_NE (open(), nullptr);
    // No callbacks are set yet, so the two rows are missing altogether rather than greyed out.
    EXPECT_EQ (rowIndex (PopupRowKind::selectUserIrsAction), -1);
    controller->closePopup();
    clock.advance (300);

    juce::StringArray ran;
    Controller::Callbacks hooks;
    hooks.onSelectUserIrs = [&ran] { ran.add ("select"); };
    hooks.onReloadDefaultIrs = [&ran] { ran.add ("reload"); };
    hooks.onPopupShown = [&ran] { ran.add ("shown"); };
    // Set while the popup is closed, so that the next one is built with the hook rows.
    controller->setCallbacks (hooks);
    auto* popup = open();
    const int select = rowIndex (PopupRowKind::selectUserIrsAction);
    const int reload = rowIndex (PopupRowKind::reloadDefaultIrsAction);
    ASSERT_EQ (reload, select + 1);
    EXPECT_EQ (select, rowIndex (PopupRowKind::deleteAction) + 1);
    popup->activateRow (select);
    // No messages are pumped between the two calls, so the popup pointer is still good for the
    // second.
    popup->activateRow (reload);
    // "shown" comes first because it is reported while the popup opens, before any row has been
    // activated.
    EXPECT_EQ (ran, juce::StringArray ({ "shown", "select", "reload" }));
}
