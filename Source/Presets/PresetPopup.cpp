/*
 * Shows the preset rows in a list inside a call-out box and turns clicks and keys into the
 * callbacks it was given. The full set of rows stays in one vector, and a second, shown one is
 * rebuilt from it whenever a folder folds or unfolds. The fold state lives in the controller, so
 * it outlasts the popup. Each rebuild refreshes the list and then fits the popup and its box to
 * the new row count. Mouse, Return and Space all end in the same row activation, which closes the
 * box except for headers and separators.
 */
#include "Presets/PresetPopup.h"

#include "Presets/PresetDrawing.h"
#include "Presets/ShippedPresets.h"
#include "UI/Palette.h"

namespace orvLAB::presets
{
namespace
{
// Gap in pixels between the popup's edge and its content; the height calculation and the layout
// must use the same value.
constexpr int margin = 4;
const juce::Colour disabledDeleteText { 0xff1c1c1c };

bool hasNoModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

bool isActionRow (PopupRowKind kind)
{
    return kind == PopupRowKind::saveAction || kind == PopupRowKind::deleteAction
           || kind == PopupRowKind::selectUserIrsAction || kind == PopupRowKind::reloadDefaultIrsAction;
}

// Action rows are built with an empty label, so their text comes from here.
const char* actionText (PopupRowKind kind)
{
    switch (kind)
    {
        case PopupRowKind::saveAction: return "Save Preset";
        case PopupRowKind::deleteAction: return "Delete Current Preset";
        case PopupRowKind::selectUserIrsAction: return "Select User IRs";
        case PopupRowKind::reloadDefaultIrsAction: return "Reload Default IRs";
        default: return "";
    }
}

// Calling an empty std::function throws, so an unset callback is skipped.
void run (const std::function<void()>& f)
{
    if (f)
        f();
}
} // namespace

Controller::Popup::Popup (Controller& o, const Style& s, const juce::String& current, std::vector<PopupRow> allRows,
                          Actions a, bool saveRowFirst)
    : owner (&o), style (s), currentId (current), items (std::move (allRows)), actions (std::move (a)),
      focusSaveRow (saveRowFirst)
{
    // Stays set for the popup's lifetime; the destructor clears it.
    presetPopupOpen.exchange (true);
    setOpaque (false);
    setWantsKeyboardFocus (true);
    addChildComponent (banner);
    addAndMakeVisible (list);

    list.setModel (this);
    stylePopupList (list, style.rowHeight);

    // Emplace leaves an existing key alone, so a folder folded in an earlier popup stays folded in
    // this one.
    auto& expanded = o.getFolderExpanded();
    for (const auto& item : items)
        if (item.kind == PopupRowKind::header)
            expanded.emplace (item.id, true); // a header seen for the first time is unfolded

    // The shown rows must exist before one can be selected below. There is no scroll position to
    // keep yet.
    rebuildRows (false);

    const auto save = std::find_if (rows.begin(), rows.end(),
                                    [] (const PopupRow& r) { return r.kind == PopupRowKind::saveAction; });
    // Without a save row to focus, the current preset is selected instead.
    if (focusSaveRow && save != rows.end())
    {
        const int index = (int) std::distance (rows.begin(), save);
        list.selectRow (index, true, true);
        showRowNearTop (index);
    }
    else
        selectCurrentRow();

    // JUCE expects a component to be on screen before it grabs the keyboard focus.
    if (list.isShowing())
        list.grabKeyboardFocus();
}

// The list is detached from its model here, while this object, which is that model, is still
// whole.
Controller::Popup::~Popup()
{
    stopTimer();
    presetPopupOpen.exchange (false);
    list.setModel (nullptr);
}

int Controller::Popup::heightForRows (int shownRows, const Style& s)
{
    // Rows beyond the style's maximum are reached by scrolling. With 24-pixel rows, five shown
    // rows give 5 * 24 + 2 * 4 = 128.
    return juce::jmin (shownRows, s.maxVisibleRows) * s.rowHeight + 2 * margin;
}

bool Controller::Popup::isFolderExpanded (const juce::String& key) const
{
    if (auto* o = owner.get())
    {
        const auto& expanded = o->getFolderExpanded();
        const auto it = expanded.find (key);
        // A key not yet recorded counts as unfolded, as does every folder once the controller is
        // gone.
        return it == expanded.end() || it->second;
    }
    return true;
}

juce::CallOutBox* Controller::Popup::findCallOutBox() const
{
    return findParentComponentOfClass<juce::CallOutBox>();
}

void Controller::Popup::dismissBox()
{
    dismissEnclosingCallOut (*this);
}

void Controller::Popup::rebuildRows (bool keepScrollPosition)
{
    // Read before the rows change, because updating the list's content can move the view.
    const auto viewPosition = list.getViewport()->getViewPosition();
    rows.clear();
    // Each header sets this for the presets after it. Only preset rows are ever hidden, so folding
    // the User section, the last one, still leaves the separator and the actions below it.
    bool unfolded = true;
    for (const auto& item : items)
    {
        if (item.kind == PopupRowKind::header)
            unfolded = isFolderExpanded (item.id);
        if (item.kind != PopupRowKind::preset || unfolded)
            rows.push_back (item);
    }
    // The list box must be told that the row count changed before the scroll position is restored,
    // or the position would be limited by the old content.
    list.updateContent();
    if (keepScrollPosition)
        list.getViewport()->setViewPosition (viewPosition);
    fitToRows();
    repaint();
}

void Controller::Popup::fitToRows()
{
    const int h = heightForRows ((int) rows.size(), style);
    // The same height means the box need not move, so no repositioning is started.
    if (h == getHeight())
        return;
    auto* box = findCallOutBox();
    // In the constructor the popup has no parent yet, so only its own height is set.
    if (box == nullptr)
    {
        setSize (getWidth(), h);
        return;
    }
    // Recorded once, before the first resize moves the box, so that repeated folding returns to
    // the same spot instead of drifting.
    if (! calloutPositionKnown)
    {
        calloutPosition = box->getPosition();
        calloutPositionKnown = true;
    }
    // The box follows its content and re-centres on its anchor: put it back where it stood,
    // now and once more after JUCE's own layout, so it grows and shrinks downward.
    setSize (getWidth(), h);
    box->setBounds (box->getX(), box->getY(), getWidth(), h);
    keepBoxInPlace();
}

void Controller::Popup::keepBoxInPlace()
{
    if (auto* box = findCallOutBox())
        box->setTopLeftPosition (calloutPosition);
    startTimer (1);
}

void Controller::Popup::timerCallback()
{
    // JUCE timers repeat until stopped, so this makes the second repositioning happen once per
    // request.
    stopTimer();
    if (auto* box = findCallOutBox())
        box->setTopLeftPosition (calloutPosition);
}

void Controller::Popup::selectCurrentRow()
{
    // A current preset inside a folded folder is not among the shown rows; then nothing is
    // selected or scrolled.
    for (int i = 0; i < (int) rows.size(); ++i)
        if (rows[(size_t) i].kind == PopupRowKind::preset && rows[(size_t) i].isCurrent)
        {
            list.selectRow (i, true, true);
            showRowNearTop (i);
            return;
        }
}

void Controller::Popup::showRowNearTop (int row)
{
    if (row < 0)
        return;
    auto* viewport = list.getViewport();
    // Leaves one row visible above the wanted one: row 5 at 24 pixels scrolls to (5 - 1) * 24 =
    // 96, and row 0 to 0. The call after it makes sure the row itself is in view.
    viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (row - 1, 0) * list.getRowHeight());
    list.scrollToEnsureRowIsOnscreen (row);
}

void Controller::Popup::activateRow (int index)
{
    // Also covers Return with nothing selected, when the index is -1.
    if (index < 0 || index >= (int) rows.size())
        return;
    const auto row = rows[(size_t) index]; // a rebuild replaces the rows
    switch (row.kind)
    {
        case PopupRowKind::header:
            // Flips the state in the controller, which the rebuild below reads back, so the change
            // must come first.
            if (auto* o = owner.get())
                o->getFolderExpanded()[row.id] = ! isFolderExpanded (row.id);
            rebuildRows (true);
            repaint();
            // A header acts as a switch, so it does not stay selected after its click.
            list.deselectAllRows();
            break;
        case PopupRowKind::separator:
            list.deselectAllRows();
            break;
        case PopupRowKind::preset:
            list.selectRow (index, true, true);
            // The choice is reported before the box is closed, the reverse of the action rows
            // below.
            if (actions.onPresetChosen)
                actions.onPresetChosen (row.id);
            dismissBox();
            break;
        // The callback is read from this popup after the dismissal call returns, so that call must
        // not destroy the popup on the spot. The other actions rely on the same.
        case PopupRowKind::saveAction:
            dismissBox();
            run (actions.onSave);
            break;
        case PopupRowKind::deleteAction:
            dismissBox();
            // A disabled delete row still closes the box but runs nothing.
            if (deleteEnabled)
                run (actions.onDelete);
            break;
        case PopupRowKind::selectUserIrsAction:
            dismissBox();
            run (actions.onSelectUserIrs);
            break;
        case PopupRowKind::reloadDefaultIrsAction:
            dismissBox();
            run (actions.onReloadDefaultIrs);
            break;
    }
}

void Controller::Popup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < (int) rows.size())
        activateRow (row);
}

void Controller::Popup::returnKeyPressed (int lastRowSelected)
{
    activateRow (lastRowSelected);
}

bool Controller::Popup::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey && hasNoModifiers (key))
    {
        dismissBox();
        return true;
    }
    if ((key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey)
        && hasNoModifiers (key))
    {
        // With nothing selected the key is still consumed, so it does not travel on to a parent
        // component.
        if (const int selected = list.getSelectedRow(); selected >= 0)
            activateRow (selected);
        return true;
    }
    // The remaining keys, such as the arrows, are left to the list's own navigation.
    return list.keyPressed (key);
}

void Controller::Popup::paint (juce::Graphics& g)
{
    paintPopupCard (g, getLocalBounds().toFloat(), style.popupBackground);
}

void Controller::Popup::resized()
{
    const int w = juce::jmax (getWidth() - 2 * margin, 0);
    int h = juce::jmax (getHeight() - 2 * margin, 0);
    int y = margin;
    // Asked again on each resize, so the banner appears or goes when the popup is next laid out.
    if (lastShippedInstallFailed())
    {
        banner.setVisible (true);
        banner.setFont (juce::Font (14.0f));
        banner.setColour (juce::Label::textColourId, juce::Colours::white);
        banner.setText ("Some factory presets couldn't be updated. If this continues, contact support.",
                        juce::dontSendNotification);
        // The banner takes at most half the inner height, and the list gets the rest. In a popup
        // 208 high the inner height is 200; a 20-pixel banner puts the list at y = 24 with height
        // 180, ending 4 pixels above the edge.
        const int bh = juce::jmin (banner.getHeightForWidth (w), h / 2);
        banner.setBounds (margin, margin, w, bh);
        y = bh + margin;
        h -= bh;
    }
    else
        banner.setVisible (false);
    list.setBounds (margin, y, w, h);
}

//==============================================================================
bool Controller::Popup::isHighlighted (const PopupRow& row, bool selected) const
{
    // The current preset is filled whether selected or not, while another preset is not filled
    // even when selected.
    if (row.kind == PopupRowKind::preset && row.isCurrent)
        return true;
    if (row.kind == PopupRowKind::deleteAction)
        return selected && deleteEnabled;
    return isActionRow (row.kind) && selected;
}

void Controller::Popup::paintListBoxItem (int index, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for a row past the end of the list, so the index is checked before use.
    if (index < 0 || index >= (int) rows.size())
        return;
    const auto& row = rows[(size_t) index];
    const bool hoverable = row.kind == PopupRowKind::preset || isActionRow (row.kind);
    // The highlight wins over the hover fill, so a row never gets both. Headers and separators get
    // neither.
    if (isHighlighted (row, selected))
        fillPopupRow (g, width, height, style.currentRowFill);
    else if (hoverable && index == list.getHoverRow())
        fillPopupRow (g, width, height, style.hoverFill.withAlpha (popupHoverAlpha));

    g.setFont (row.kind == PopupRowKind::header ? getMontserratBoldFont (18.0f) : getMontserratMediumFont (18.0f));
    switch (row.kind)
    {
        case PopupRowKind::header: paintHeaderRow (g, row, width, height); break;
        case PopupRowKind::preset: paintPresetRow (g, row, width, height); break;
        case PopupRowKind::separator:
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 31));
            // Runs from 14 to 14 pixels short of the right edge: at width 300, from 14 to 272 + 14
            // = 286.
            g.drawLine (14.0f, (float) (height / 2), (float) (juce::jmax (width - 28, 0) + 14), (float) (height / 2),
                        1.0f);
            break;
        default:
            g.setColour (row.kind == PopupRowKind::deleteAction && ! deleteEnabled ? disabledDeleteText
                                                                                  : juce::Colours::white);
            g.drawText (actionText (row.kind), 10, 0, juce::jmax (width - 20, 0), height,
                        juce::Justification::centredLeft, true);
            break;
    }
}

void Controller::Popup::paintHeaderRow (juce::Graphics& g, const PopupRow& row, int width, int height)
{
    const int inner = juce::jmax (width - 20, 0);
    g.setColour (juce::Colours::white);
    // The label gives up 26 pixels on the right for the icon. At width 300, inner is 280: the text
    // spans 10 to 264 and the icon 270 to 290.
    g.drawText (row.label, 10, 0, inner - juce::jmin (inner, 26), height, juce::Justification::centredLeft, true);
    drawFolderIcon (g, { (float) (inner - 10), 6.0f, 20.0f, (float) juce::jmax (height - 12, 0) },
                    isFolderExpanded (row.id) ? 0.9f : 0.45f);
}

void Controller::Popup::paintPresetRow (juce::Graphics& g, const PopupRow& row, int width, int height)
{
    const int t = juce::jmax (width - 20, 0);
    // The tick takes up to 16 pixels out of the text's width. At width 300, t is 280, so a ticked
    // label starts at 26 and is 264 wide, ending at 290 like an unticked one.
    const int tick = juce::jmin (t, 16);
    g.setColour (juce::Colours::white);
    if (row.isCurrent)
    {
        drawTickMark (g, { 12.0f, 6.0f, (float) juce::jmax (tick - 4, 0), (float) juce::jmax (height - 12, 0) });
        g.setColour (juce::Colours::white);
        g.drawText ("  " + row.label, tick + 10, 0, t - tick, height, juce::Justification::centredLeft, true);
    }
    else
        g.drawText ("       " + row.label, 10, 0, t, height, juce::Justification::centredLeft, true);
}
} // namespace orvLAB::presets
