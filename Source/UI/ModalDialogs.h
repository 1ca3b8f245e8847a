// Modal cards shown inside the editor. A ModalTransitionHost covers the whole window, dims it
// (black at 0.55 x the dim level) and fades its card in and out over 250 ms; of several open
// hosts only the topmost dims, and the dim passes between them without a flicker. A DialogHost
// adds the card's content and its keys; a DialogStack is the editor's list of hosts with the
// operations that open, dismiss and close them. OverlayClickCatcher is the transparent layer
// under the editor's other overlays that closes them on an outside click.
//
// The editor names these as its own nested types (DialogHost, OverlayClickCatcher) and owns one
// DialogStack; its showMessage, showOkDialog, dismissDialog, closeDialog, closeAllDialogs and
// raiseOverlays forward to it. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvLAB::ui
{
class ModalTransitionHost : public juce::Component, private juce::Timer
{
public:
    ModalTransitionHost();
    ~ModalTransitionHost() override;

    // Starts the opening transition, taking the dim over from a host below that holds it.
    void open();

    // Starts the closing transition and runs onClosed once at its end; the dim goes back to
    // the topmost host below that is not closing. A second call while closing is ignored.
    void close (std::function<void()> onClosed);

    void paint (juce::Graphics& g) override;

    bool isClosing() const noexcept { return closing; }
    bool isDimActive() const noexcept { return dimActive; }
    float getDim() const noexcept { return dim; }
    juce::Component& getCard() noexcept { return *card; }

    static constexpr double transitionMs = 250.0;
    static constexpr float dimOpacity = 0.55f;

private:
    void timerCallback() override;

    std::unique_ptr<juce::Component> card;
    std::function<void()> onClosed;
    double transitionStartMs = 0.0;
    float cardAlphaFrom = 0.0f;
    float dimFrom = 0.0f;
    float dim = 0.0f;
    bool closing = false;
    bool dimActive = true;
};

// A host with one card content, centred, and the keys of a modal card: while closing every
// key is swallowed; Escape cancels; Return confirms (consumed when the content accepts Return
// or Ctrl is held). Keys reach only an OrvQenModalContent.
class DialogHost : public ModalTransitionHost
{
public:
    DialogHost (std::unique_ptr<juce::Component> content, std::function<void()> onDismiss);
    ~DialogHost() override;

    void setContent (std::unique_ptr<juce::Component> newContent);
    juce::Component* getContent() const noexcept { return content.get(); }

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    std::function<void()> onDismiss;

    static constexpr int defaultContentWidth = 640;
    static constexpr int defaultContentHeight = 384;

private:
    std::unique_ptr<juce::Component> content;
};

// A transparent layer that runs onClick when pressed.
class OverlayClickCatcher : public juce::Component
{
public:
    explicit OverlayClickCatcher (std::function<void()> onClick);
    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void()> onClick;
};

// Removes the LookAndFeel of c and of everything inside it, depth first.
void clearLookAndFeelRecursively (juce::Component& c);

// The dialog hosts of one editor, in opening order (the last is on top).
class DialogStack
{
public:
    // raiseOverlays restores the owner's stacking order (its own overlays, then
    // bringHostsToFront); ownerClosing tells when the owner is being destroyed.
    DialogStack (juce::Component& owner, std::function<void()> raiseOverlays, std::function<bool()> ownerClosing);
    ~DialogStack();

    // Opens an OK card: its button (or Return or Escape) starts the fade-out and then runs the
    // callback, once. An empty button text shows "OK".
    DialogHost* showOkDialog (const juce::String& title, const juce::String& message, std::function<void()> callback,
                              const juce::String& buttonText = {});

    // Starts the host's fade-out; it is removed when the fade ends.
    void dismissDialog (DialogHost* host);

    // Removes and deletes the host at once (its dismiss action cleared first, so nothing of it
    // runs later), then gives the keyboard focus to the new topmost host or the owner.
    void closeDialog (DialogHost* host);

    // Removes and deletes every host at once; for the owner's destructor.
    void closeAllDialogs();

    // Brings every host to the front in opening order, without taking the focus.
    void bringHostsToFront();

    // Gives every host the owner's full bounds.
    void layoutHosts();

    const std::vector<std::unique_ptr<DialogHost>>& getHosts() const noexcept { return hosts; }

private:
    void detachHost (DialogHost& host);

    juce::Component& owner;
    std::function<void()> raiseOverlays;
    std::function<bool()> ownerClosing;
    std::vector<std::unique_ptr<DialogHost>> hosts;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DialogStack)
};
} // namespace orvLAB::ui
