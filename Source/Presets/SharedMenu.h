// A small list menu in a borderless call-out box beside an anchor: text rows with an
// optional tick, separators and disabled rows. At most one is open in the process; any
// thread may ask for it to close. The cab selector shows its menu with it; the preset
// popup shares its call-out look, its card style and its close routine.
#pragma once

#include "Presets/PresetStyle.h"
#include "UI/CardStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace orvLAB::presets
{
struct SharedMenuItem
{
    juce::String text;       // empty for a separator
    bool ticked = false;     // the current choice
    bool separator = false;  // a divider: no text, never chosen
    bool enabled = true;     // a disabled row is dimmed and ignores hover and clicks
    std::function<void()> action;
};

struct SharedMenuRequest
{
    juce::Component* parent = nullptr; // the box goes on the desktop without one
    juce::Rectangle<int> anchor;       // in parent's coordinates (screen ones without a parent)
    ControllerStyle style;
    std::vector<SharedMenuItem> items;
    int rowHeightOverride = 0; // 0 or less: the style's row height
    int initialRow = 0;        // brought into view on opening
    std::function<void()> onDismiss; // when the popup goes, however its box closed
};

// Message thread. Closes any open menu, then shows this one.
void showSharedMenuPopup (const SharedMenuRequest& request);

// Any thread. Off the message thread it only posts the close, which then spares a menu
// opened after the call.
void dismissSharedPopup();

// Any thread. Closes the box the holder names and clears the holder. Off the message
// thread it posts the whole step (the holder is touched on the message thread only), so
// the holder must outlive that posted call.
void closeHeldCallout (juce::Component::SafePointer<juce::CallOutBox>& holder);

// Message thread: ends the box's fade at once, drops its look and posts its dismissal.
void dismissCallOutNow (juce::Component::SafePointer<juce::CallOutBox> box);

// Message thread: posts the dismissal of the call-out box that holds the component, if any.
// Every dismissal the preset library asks for goes through here and is counted.
void dismissEnclosingCallOut (juce::Component& content);
// For tests: how many dismissals were asked for so far (JUCE's own closes of a box without
// a window, about 200 ms after it opened, are not counted).
juce::uint32 getCallOutDismissRequests();

// The call-out look of the preset popup: the box shows only its content.
juce::LookAndFeel& presetPopupCalloutLook();

// The card of both popups, from their background colour (corner radius 18; both paint 12).
CardStyle makePopupCardStyle (juce::Colour base);

// What both popups share: the card painted at corner radius 12, their list's colours and
// row height, the rounded fill behind a row, and the hover fill's opacity.
void paintPopupCard (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour base);
void stylePopupList (juce::ListBox& list, int rowHeight);
void fillPopupRow (juce::Graphics& g, int width, int height, juce::Colour colour);
inline constexpr juce::uint8 popupHoverAlpha = 0xd9;

// For tests: the box of the open shared menu, or null.
juce::CallOutBox* getOpenSharedPopup();
} // namespace orvLAB::presets
