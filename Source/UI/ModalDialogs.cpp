/*
 * Runs the fades, keys and lifetime of stacked modal dialogs. Opening or closing a host records
 * its starting levels and starts a timer, and the timer callback computes card alpha and dim from
 * the elapsed time. Sibling hosts find one another through their common parent and pass the dim
 * along, so a host must be added to its parent before it opens. The stack owns the hosts: a
 * dismissal starts the fade, and the action at the end of that fade makes the stack detach and
 * delete the host. Those delayed actions hold weak references, because the stack or the host may
 * be gone by then.
 */
#include "UI/ModalDialogs.h"

#include "Platform/Platform.h"
#include "UI/DialogCard.h"

namespace orvLAB::ui
{
namespace
{
constexpr int timerMs = 16;

// Clamps before scaling, so a level outside 0 to 1 cannot wrap around in the byte. A full dim
// gives 0.55 * 255 = 140.25, which becomes 140.
juce::uint8 dimByte (float level)
{
    if (level <= 0.0f)
        return 0;
    if (level >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (level * 255.0f);
}
} // namespace

//==============================================================================
ModalTransitionHost::ModalTransitionHost() : card (std::make_unique<juce::Component>())
{
    addAndMakeVisible (*card);
    card->setAlpha (0.0f);
    setOpaque (false);
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

ModalTransitionHost::~ModalTransitionHost() { stopTimer(); }

// Takes the dim level from a sibling that is dimming and switches that sibling's dim off, so two
// black layers are not painted over each other. If the sibling stood at 1.0, this host starts at
// 1.0 and stays there while its card fades in; with no such sibling a new host starts from 0.
void ModalTransitionHost::open()
{
    if (auto* parent = getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* other = dynamic_cast<ModalTransitionHost*> (child); other != nullptr && other != this && other->dimActive)
            {
                dimFrom = other->dim;
                other->dimActive = false;
                other->repaint();
            }

    dim = dimFrom;
    transitionStartMs = orv::platform::nowMsHiRes();
    startTimer (timerMs);
}

void ModalTransitionHost::close (std::function<void()> whenClosed)
{
    // The action passed to a repeated call is dropped; the first one stays in force.
    if (closing)
        return;

    closing = true;
    onClosed = std::move (whenClosed);
    // The fade-out starts from the present levels, so a card closed at alpha 0.4 while still
    // opening fades from 0.4 and does not jump to full first.
    cardAlphaFrom = card != nullptr ? card->getAlpha() : 0.0f;
    dimFrom = dim;

    if (auto* parent = getParentComponent(); dimActive && parent != nullptr)
    {
        const auto& siblings = parent->getChildren();
        // Children are stored back to front, so searching from the end finds the topmost host that
        // is staying open.
        for (int i = siblings.size(); --i >= 0;)
            if (auto* other = dynamic_cast<ModalTransitionHost*> (siblings[i]); other != nullptr && other != this && ! other->closing)
            {
                other->dimActive = true;
                // Both values are set because a host that is still opening recomputes its dim from
                // dimFrom on its next tick; with dim alone the level would jump.
                other->dim = other->dimFrom = dim;
                other->repaint();
                dimActive = false;
                break;
            }
    }

    // A disabled card takes no more button presses during the fade-out.
    if (card != nullptr)
        card->setEnabled (false);
    transitionStartMs = orv::platform::nowMsHiRes();
    startTimer (timerMs);
}

void ModalTransitionHost::paint (juce::Graphics& g)
{
    if (dimActive)
        g.fillAll (juce::Colours::black.withAlpha (dimByte (dim * dimOpacity)));
}

// Progress comes from the clock and not from counting ticks, so late ticks make the fade coarser
// but not longer. The easing is a smoothstep: at 62.5 of 250 ms p is 0.25 and eased is 0.15625, at
// 125 ms both are 0.5.
void ModalTransitionHost::timerCallback()
{
    const double elapsed = orv::platform::nowMsHiRes() - transitionStartMs;
    const float p = (float) juce::jlimit (0.0, 1.0, elapsed / transitionMs);
    const float eased = p * p * (3.0f - 2.0f * p);

    if (card != nullptr)
        card->setAlpha (closing ? (1.0f - eased) * cardAlphaFrom : eased);
    dim = closing ? (1.0f - eased) * dimFrom : dimFrom + (1.0f - dimFrom) * eased;
    repaint();

    if (p < 1.0f)
        return;

    // The timer stops before the action runs, since the host may no longer exist afterwards.
    stopTimer();
    if (closing)
    {
        // The action usually deletes this host: nothing of it is touched afterwards.
        auto action = std::move (onClosed);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        onClosed = nullptr;
        if (action)
            action();
    }
}

//==============================================================================
DialogHost::DialogHost (std::unique_ptr<juce::Component> newContent, std::function<void()> dismiss)
    : onDismiss (std::move (dismiss))
{
    // The base class keeps clicks from its children; here the content's buttons need them.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setMouseClickGrabsKeyboardFocus (false);
    setContent (std::move (newContent));
}

DialogHost::~DialogHost()
{
    onDismiss = nullptr;
    // The content is a child of the card, which the base class owns, so it is destroyed here while
    // the card still exists.
    content.reset();
}

void DialogHost::setContent (std::unique_ptr<juce::Component> newContent)
{
    content = std::move (newContent);
    if (content != nullptr)
        getCard().addAndMakeVisible (*content);
    // New content has a size of its own, so it is centred again even though the host's bounds did
    // not change.
    resized();
}

// The card fills the host and the content keeps its own size in the middle. Content without a size
// gets 640 by 384, which in a 1000 by 700 host lands at x = 180, y = 158.
void DialogHost::resized()
{
    getCard().setBounds (getLocalBounds());
    if (content == nullptr)
        return;

    const int cw = content->getWidth() < 1 ? defaultContentWidth : content->getWidth();
    const int ch = content->getHeight() <= 0 ? defaultContentHeight : content->getHeight();
    content->setBounds ((getWidth() - cw) / 2, (getHeight() - ch) / 2, cw, ch);
}

bool DialogHost::keyPressed (const juce::KeyPress& key)
{
    if (isClosing())
        return true;

    auto* modal = dynamic_cast<OrvQenModalContent*> (content.get());
    if (modal == nullptr)
        return false;

    if (key == juce::KeyPress::escapeKey)
    {
        modal->cancel();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        modal->confirm();
        // The content is used again after confirm(), so confirming must not delete it on the spot.
        // The dismiss action from showOkDialog meets this, as it just starts the fade.
        return modal->acceptsReturn() || key.getModifiers().isCtrlDown();
    }
    return false;
}

//==============================================================================
OverlayClickCatcher::OverlayClickCatcher (std::function<void()> action) : onClick (std::move (action))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);
}

void OverlayClickCatcher::mouseDown (const juce::MouseEvent&)
{
    // The action often deletes this catcher, so it runs from a copy.
    if (auto action = onClick)
        action();
}

//==============================================================================
void clearLookAndFeelRecursively (juce::Component& c)
{
    c.setLookAndFeel (nullptr);
    for (auto* child : c.getChildren())
        clearLookAndFeelRecursively (*child);
}

DialogStack::DialogStack (juce::Component& ownerComponent, std::function<void()> raise, std::function<bool()> closing)
    : owner (ownerComponent), raiseOverlays (std::move (raise)), ownerClosing (std::move (closing))
{
}

DialogStack::~DialogStack() { closeAllDialogs(); }

DialogHost* DialogStack::showOkDialog (const juce::String& title, const juce::String& message,
                                       std::function<void()> callback, const juce::String& buttonText)
{
    // The host is created empty because its dismiss action needs a pointer to it, and the content
    // in turn needs that action.
    auto host = std::make_unique<DialogHost> (nullptr, nullptr);
    auto* raw = host.get();
    host->setLookAndFeel (&getOrvQenDialogLookAndFeel());
    host->onDismiss = [stack = juce::WeakReference<DialogStack> (this), target = juce::Component::SafePointer<DialogHost> (raw)]
    {
        auto* s = stack.get();
        if (s != nullptr && target != nullptr && ! (s->ownerClosing && s->ownerClosing()))
            s->dismissDialog (target.getComponent());
    };
    host->setContent (std::make_unique<OrvQenOkDialogContent> (title, message, host->onDismiss, std::move (callback), buttonText));

    // Parent and bounds come before open(), which looks for the dimming host among the parent's
    // children.
    owner.addAndMakeVisible (*host);
    host->setBounds (owner.getLocalBounds());
    hosts.push_back (std::move (host));

    raw->open();
    if (raiseOverlays)
        raiseOverlays();
    else
        bringHostsToFront();
    // JUCE can give keyboard focus only to a component that is on screen.
    if (raw->isShowing())
        raw->grabKeyboardFocus();
    return raw;
}

void DialogStack::dismissDialog (DialogHost* host)
{
    if (host == nullptr)
        return;
    host->close ([stack = juce::WeakReference<DialogStack> (this), target = juce::Component::SafePointer<DialogHost> (host)]
                 {
                     if (auto* s = stack.get(); s != nullptr && target != nullptr)
                         s->closeDialog (target.getComponent());
                 });
}

// Leaves the host unlinked from its action, its look and feel and the owner, but still alive; the
// caller deletes it.
void DialogStack::detachHost (DialogHost& host)
{
    host.onDismiss = nullptr;
    clearLookAndFeelRecursively (host);
    owner.removeChildComponent (&host);
}

void DialogStack::closeDialog (DialogHost* host)
{
    // The pointer is only compared until it is found in the list, so an unknown or already removed
    // host is ignored without being dereferenced.
    const auto it = std::find_if (hosts.begin(), hosts.end(), [host] (const auto& h) { return h.get() == host; });
    if (host == nullptr || it == hosts.end())
        return;

    detachHost (*host);
    // This deletes the host, often from within the end of its own timer callback, so nothing may
    // use the pointer after this line.
    hosts.erase (it);

    if (ownerClosing && ownerClosing())
        return;

    if (! hosts.empty())
    {
        if (hosts.back()->isShowing())
            hosts.back()->grabKeyboardFocus();
    }
    else if (owner.isShowing())
    {
        owner.grabKeyboardFocus();
    }
}

void DialogStack::closeAllDialogs()
{
    // All hosts are detached before the first is deleted.
    for (auto& host : hosts)
        detachHost (*host);
    hosts.clear();
}

void DialogStack::bringHostsToFront()
{
    // Each call puts its host above the earlier ones, so opening order ends with the newest on
    // top.
    for (auto& host : hosts)
        host->toFront (false);
}

void DialogStack::layoutHosts()
{
    for (auto& host : hosts)
        host->setBounds (owner.getLocalBounds());
}
} // namespace orvLAB::ui
