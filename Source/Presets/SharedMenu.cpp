/*
 * Shows a list menu inside a JUCE call-out box and closes such boxes. showSharedMenuPopup closes
 * the previous menu, hands a new SharedMenuPopup to a box that then owns it, and records the box
 * in one process-wide pointer. A row click runs the item's action and then asks the enclosing box
 * to go. Dismissal is asynchronous: a box may exist for a while after its holder was cleared, and
 * onDismiss runs when the content is destroyed. Closes asked for on other threads are posted to
 * the message thread.
 */
#include "Presets/SharedMenu.h"

#include "Presets/HoverListBox.h"
#include "Presets/PresetDrawing.h"
#include "UI/Fonts.h"

#include <atomic>

namespace orvLAB::presets
{
namespace
{
constexpr int minimumMenuWidth = 220;
constexpr int fadeInMs = 150;
constexpr float popupCornerRadius = 12.0f; // the cards and the row fills

// An empty background and a zero border leave nothing of the box's own frame around the content.
class TransparentCalloutLnf : public juce::LookAndFeel_V4
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};

// Process-wide and never destroyed: boxes may still refer to them while the process ends.
TransparentCalloutLnf& sharedMenuCalloutLook()
{
    static auto* look = new TransparentCalloutLnf();
    return *look;
}

// Touched on the message thread only.
juce::Component::SafePointer<juce::CallOutBox>& openSharedPopup()
{
    // Like the look, it is left allocated so that no destructor runs at exit. The pointer turns
    // null by itself when the box is deleted.
    static auto* holder = new juce::Component::SafePointer<juce::CallOutBox>();
    return *holder;
}

// Counts the menus shown; a close posted from another thread acts only on the menu that
// was the newest when it was asked for.
std::atomic<juce::uint32> sharedMenuGeneration { 0 };

bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }
// Asks without creating a manager, so a late close cannot bring one into being.
bool messageManagerExists() { return juce::MessageManager::getInstanceWithoutCreating() != nullptr; }

std::atomic<juce::uint32> dismissRequests { 0 };

// dismiss() only posts the closing, so the box is still alive on return. Asking twice for the same
// box counts twice.
void requestDismiss (juce::CallOutBox& box)
{
    ++dismissRequests;
    box.dismiss();
}

// Both the box's content and the model of its own list. It keeps a copy of the request, so items,
// style and callbacks stay valid after the caller's request is gone.
class SharedMenuPopup : public juce::Component,
                        public juce::ListBoxModel
{
public:
    SharedMenuPopup (const SharedMenuRequest& r, int rowHeight)
        : request (r)
    {
        list.setModel (this);
        addAndMakeVisible (list);
        stylePopupList (list, rowHeight);
        list.updateContent();
        list.scrollToEnsureRowIsOnscreen (0);
        const int last = (int) request.items.size() - 1;
        // Clamped to the existing rows: with five items, 9 becomes 4. An empty menu is handled
        // apart, since jlimit needs an upper bound not below the lower one.
        initialRow = last < 0 ? 0 : juce::jlimit (0, last, request.initialRow);
    }

    // The box owns this content, so each way of closing the box ends here. The callback runs while
    // the popup is being destroyed.
    ~SharedMenuPopup() override
    {
        if (request.onDismiss)
            request.onDismiss();
    }

    void resized() override
    {
        list.setBounds (getLocalBounds().reduced (4));
        // Scrolling has to wait until the list has bounds. The exchange clears the row, so later
        // resizes keep the scroll position the user chose.
        if (initialRow > 0)
            list.scrollToEnsureRowIsOnscreen (std::exchange (initialRow, 0));
    }

    void paint (juce::Graphics& g) override
    {
        paintPopupCard (g, getLocalBounds().toFloat(), request.style.popupBackground);
    }

    int getNumRows() override { return (int) request.items.size(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override
    {
        if (row < 0 || row >= getNumRows())
            return;
        const auto& item = request.items[(size_t) row];
        if (item.separator)
        {
            g.setColour (request.style.separatorColour.withAlpha ((juce::uint8) 0x59));
            // Inset by 14 pixels at both ends, hence the 28 taken from the width.
            g.fillRect (14, height / 2, juce::jmax (0, width - 28), 1);
            return;
        }
        // The hovered row comes from the list itself; the selection flag JUCE passes in is
        // ignored.
        paintItem (g, item, row == list.getHoverRow(), width, height);
    }

    void listBoxItemClicked (int row, const juce::MouseEvent&) override
    {
        if (row < 0 || row >= getNumRows())
            return;
        const auto item = request.items[(size_t) row]; // the action may delete this popup
        if (item.separator || ! item.enabled)
            return;
        // Taken before the action runs, because the action may destroy this popup. If it did, the
        // pointer is null and no box is left to dismiss from here.
        juce::Component::SafePointer<juce::Component> self (this);
        if (item.action)
            item.action();
        if (self != nullptr)
            dismissEnclosingCallOut (*this);
    }

    HoverListBox& getList() { return list; }

private:
    void paintItem (juce::Graphics& g, const SharedMenuItem& item, bool hovered, int width, int height)
    {
        g.setFont (getMontserratMediumFont (18.0f));
        // The tick's fill takes precedence, so the current row does not change under the mouse. A
        // disabled row gets no hover fill.
        if (item.ticked)
            fillPopupRow (g, width, height, request.style.currentRowFill);
        else if (hovered && item.enabled)
            fillPopupRow (g, width, height, request.style.hoverFill.withAlpha (popupHoverAlpha));

        auto textArea = juce::Rectangle<int> (10, 0, juce::jmax (0, width - 20), height);
        if (item.ticked)
        {
            // The tick column is 16 pixels, less in a very narrow row. At width 220 the text
            // starts at 26 and is 184 wide, ending at 210 just as in an unticked row.
            const int s = juce::jmin (16, juce::jmax (0, width - 20));
            drawTickMark (g, { 12.0f, 6.0f, (float) juce::jmax (0, s - 4), (float) juce::jmax (0, height - 12) });
            textArea = { 10 + s, 0, juce::jmax (0, width - 20 - s), height };
        }
        g.setColour (item.enabled ? juce::Colours::white : juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.drawText (item.text, textArea, juce::Justification::centredLeft, true);
    }

    SharedMenuRequest request;
    HoverListBox list { "SharedMenuList" };
    int initialRow = 0;
};
} // namespace

CardStyle makePopupCardStyle (juce::Colour base)
{
    // The cast selects the overload of withAlpha that takes 0..255 rather than the one taking a
    // 0..1 float; 230 is about 90 percent opaque.
    auto withAlphaByte = [] (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); };
    CardStyle s;
    s.shadow1Colour = withAlphaByte (juce::Colours::black, 76);
    s.shadow1Blur = 36;
    s.shadow1Spread = 5.0f;
    s.shadow1OffsetY = 10.0f;
    s.shadow2Colour = withAlphaByte (base.brighter (0.24f), 36);
    s.shadow2Blur = 24;
    s.shadow2Spread = 2.0f;
    s.shadow2OffsetY = 2.0f;
    s.bodyTop = withAlphaByte (base.brighter (0.16f), 230);
    s.bodyBottom = withAlphaByte (base.darker (0.24f), 214);
    s.border = withAlphaByte (juce::Colours::white, 46);
    s.topHighlight = withAlphaByte (juce::Colours::white, 8);
    s.bottomShade = withAlphaByte (juce::Colours::black, 46);
    s.cornerRadius = 18.0f;
    s.borderThickness = 1.0f;
    return s;
}

void paintPopupCard (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour base)
{
    auto style = makePopupCardStyle (base);
    style.cornerRadius = popupCornerRadius;
    paintCardWithShadow (g, bounds, style);
}

void stylePopupList (juce::ListBox& list, int rowHeight)
{
    // Keeps a zero or negative height from the style away from the list.
    list.setRowHeight (juce::jmax (1, rowHeight));
    // Transparent, so that the painted card shows through behind the rows.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    for (auto* bar : { &list.getVerticalScrollBar(), &list.getHorizontalScrollBar() })
    {
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff383838));
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 204));
    }
}

void fillPopupRow (juce::Graphics& g, int width, int height, juce::Colour colour)
{
    g.setColour (colour);
    // At the default row height of 28 the fill is 24 high, so the radius of 12 gives fully rounded
    // ends. The limits keep tiny rows from producing negative sizes.
    g.fillRoundedRectangle (4.0f, 2.0f, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 4),
                            popupCornerRadius);
}

juce::LookAndFeel& presetPopupCalloutLook()
{
    // A separate instance from the one the shared menu uses, also never destroyed.
    static auto* look = new TransparentCalloutLnf();
    return *look;
}

void showSharedMenuPopup (const SharedMenuRequest& request)
{
    jassert (onMessageThread());
    const int rowHeight = request.rowHeightOverride > 0 ? request.rowHeightOverride : request.style.rowHeight;
    const int visibleRows = juce::jmin ((int) request.items.size(), request.style.maxVisibleRows);

    auto popup = std::make_unique<SharedMenuPopup> (request, rowHeight);
    // The extra 8 is the 4-pixel margin that resized() leaves on each side. Twenty items at height
    // 28 with at most 15 visible give 428 pixels, and the rest scrolls. Setting the size also
    // triggers the first scroll to the initial row.
    popup->setSize (juce::jmax (minimumMenuWidth, request.anchor.getWidth()), visibleRows * rowHeight + 8);

    // Has to come before the holder is given the new box, or it would close the menu being opened.
    dismissSharedPopup();

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), request.anchor, request.parent);
    if (&box.getLookAndFeel() != &sharedMenuCalloutLook())
        box.setLookAndFeel (&sharedMenuCalloutLook());
    openSharedPopup() = &box;
    // From here on, closes posted for an earlier menu no longer match and do nothing.
    ++sharedMenuGeneration;

    box.setArrowSize (0.0f);
    box.setAlpha (0.0f);
    // A click outside that closes the menu does not also reach the component beneath it.
    box.setDismissalMouseClicksAreAlwaysConsumed (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, fadeInMs);
}

void dismissSharedPopup()
{
    if (! messageManagerExists())
        return;
    if (! onMessageThread())
    {
        // The number is captured now and compared when the message runs: a close asked for at 3
        // does nothing if another menu has since raised the count to 4.
        const auto generation = sharedMenuGeneration.load();
        juce::MessageManager::callAsync ([generation]
        {
            if (generation == sharedMenuGeneration.load())
                dismissSharedPopup();
        });
        return;
    }
    auto& holder = openSharedPopup();
    if (holder == nullptr)
        return;
    dismissCallOutNow (holder);
    // Cleared at once although the box goes later, so a second call finds nothing to close.
    holder = nullptr;
}

void closeHeldCallout (juce::Component::SafePointer<juce::CallOutBox>& holder)
{
    if (! onMessageThread())
    {
        // Unlike the shared menu's close, this carries no generation: it acts on whichever box the
        // holder names when the message runs.
        if (messageManagerExists())
            juce::MessageManager::callAsync ([&holder] { closeHeldCallout (holder); });
        return;
    }
    if (holder == nullptr)
        return;
    // The holder is emptied before the dismissal starts, so code reached from there already sees
    // it as closed.
    auto box = holder;
    holder = nullptr;
    dismissCallOutNow (box);
}

void dismissCallOutNow (juce::Component::SafePointer<juce::CallOutBox> box)
{
    if (box == nullptr)
        return;
    // Passing true jumps the fade to its end state, so the animator stops working on a box about
    // to go.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (box.getComponent(), true);
    box->setLookAndFeel (nullptr);
    requestDismiss (*box);
}

void dismissEnclosingCallOut (juce::Component& content)
{
    // Content that sits in no call-out box is left alone and nothing is counted.
    if (auto* box = content.findParentComponentOfClass<juce::CallOutBox>())
        requestDismiss (*box);
}

juce::uint32 getCallOutDismissRequests() { return dismissRequests.load(); }

juce::CallOutBox* getOpenSharedPopup()
{
    // Null after a close was handled, even while the dismissed box still awaits deletion.
    return openSharedPopup().getComponent();
}
} // namespace orvLAB::presets
