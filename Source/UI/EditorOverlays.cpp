// The tuner overlay, the dialog hosts and the stacking order of everything that floats over
// the pages.
#include "UI/EditorDialogs.h"

#include "Tuner/TunerComponent.h"
#include "UI/DialogCard.h"
#include "UI/InfoCard.h"

namespace
{
constexpr int defaultContentWidth = 640, defaultContentHeight = 384;
} // namespace

//==============================================================================
OrvVixAmpAudioProcessorEditor::OverlayClickCatcher::OverlayClickCatcher (std::function<void()> action)
    : onClick (std::move (action))
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void OrvVixAmpAudioProcessorEditor::OverlayClickCatcher::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

//==============================================================================
OrvVixAmpAudioProcessorEditor::DialogHost::DialogHost (std::unique_ptr<juce::Component> c, std::function<void()> dismiss)
    : onDismiss (std::move (dismiss))
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setMouseClickGrabsKeyboardFocus (false);
    setContent (std::move (c));
}

OrvVixAmpAudioProcessorEditor::DialogHost::~DialogHost()
{
    onDismiss = nullptr;
    content.reset();
}

void OrvVixAmpAudioProcessorEditor::DialogHost::setContent (std::unique_ptr<juce::Component> newContent)
{
    content = std::move (newContent);
    if (content != nullptr && getCard() != nullptr)
        getCard()->addAndMakeVisible (content.get());
}

void OrvVixAmpAudioProcessorEditor::DialogHost::resized()
{
    if (auto* card = getCard())
        card->setBounds (getLocalBounds());
    if (content == nullptr)
        return;
    const int cw = content->getWidth() < 1 ? defaultContentWidth : content->getWidth();
    const int ch = content->getHeight() <= 0 ? defaultContentHeight : content->getHeight();
    content->setBounds ((getWidth() - cw) / 2, (getHeight() - ch) / 2, cw, ch);
}

bool OrvVixAmpAudioProcessorEditor::DialogHost::keyPressed (const juce::KeyPress& key)
{
    if (isClosing())
        return true; // swallowed while the card fades out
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
        return modal->acceptsReturn() || key.getModifiers().isCtrlDown();
    }
    return false;
}

//==============================================================================
void OrvVixAmpAudioProcessorEditor::toggleTuner()
{
    if (infoCard != nullptr)
        toggleInfoCard();
    if (tunerOverlay != nullptr)
        closeTuner();
    else
        openTuner();
    raiseOverlays();
    repaint();
}

void OrvVixAmpAudioProcessorEditor::closeTuner()
{
    tunerMuted = tunerOverlay->getMuteButton().getToggleState();
    if (tunerClickCatcher != nullptr)
        removeChildComponent (tunerClickCatcher.get());
    tunerClickCatcher.reset();
    removeChildComponent (tunerOverlay.get());
    tunerOverlay.reset();
    processor.stopTuner();
    processor.tunerMuted.store (false); // the output is never muted while the overlay is closed
    tunerButton.setToggleState (false, juce::dontSendNotification);
}

void OrvVixAmpAudioProcessorEditor::openTuner()
{
    tunerClickCatcher = std::make_unique<OverlayClickCatcher> ([this] { toggleTuner(); });
    addAndMakeVisible (tunerClickCatcher.get());
    tunerClickCatcher->setBounds (getLocalBounds());

    auto* p = &processor;
    tunerOverlay = std::make_unique<TunerComponent> ([p] { return readTunerReading (*p); }, [this] { toggleTuner(); });
    tunerOverlay->onReferenceChanged = [p] (float hz) { p->setTunerReference (hz); };
    tunerOverlay->getReference = [p] { return p->getTunerReference(); };
    tunerOverlay->setFastModeAccess ([p] { return p->isTunerFastMode(); }, [p] (bool fast) { p->setTunerFastMode (fast); });
    tunerOverlay->getMuteButton().setToggleState (tunerMuted, juce::dontSendNotification);
    tunerOverlay->repaint();
    processor.tunerMuted.store (tunerMuted);
    tunerOverlay->onMuteChanged = [this] (bool muted)
    {
        tunerMuted = muted;
        processor.tunerMuted.store (muted);
    };
    addAndMakeVisible (tunerOverlay.get());
    tunerOverlay->setBounds ((getWidth() - TunerComponent::panelWidth) / 2,
                             (getHeight() - TunerComponent::panelHeight) / 2, TunerComponent::panelWidth,
                             TunerComponent::panelHeight);
    // JUCE asserts when a component that is not showing grabs the focus.
    if (isShowing())
        grabKeyboardFocus();
    processor.startTuner();
    tunerButton.setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
void OrvVixAmpAudioProcessorEditor::showMessage (const juce::String& title, const juce::String& text,
                                                 std::function<void()> onDismissed)
{
    showOkDialog (title, text, std::move (onDismissed), "OK");
}

void OrvVixAmpAudioProcessorEditor::showOkDialog (const juce::String& title, const juce::String& message,
                                                  std::function<void()> callback, const juce::String& buttonText)
{
    auto owned = std::make_unique<DialogHost> (nullptr, nullptr);
    auto* host = owned.get();
    host->setLookAndFeel (&getDialogLookAndFeel());

    juce::Component::SafePointer<juce::Component> editorRef (this), hostRef (host);
    host->onDismiss = [editorRef, hostRef]
    {
        auto* editor = resolveEditor (editorRef);
        auto* h = resolveDialogHost (hostRef);
        if (editor != nullptr && h != nullptr && ! editor->isClosing.load())
            editor->dismissDialog (h);
    };
    host->setContent (std::make_unique<OrvQenOkDialogContent> (title, message, host->onDismiss, std::move (callback),
                                                               buttonText));
    addAndMakeVisible (host);
    host->setBounds (getLocalBounds());
    host->resized();
    dialogHosts.push_back (std::move (owned));
    host->open();
    raiseOverlays();
    if (isShowing())
        host->grabKeyboardFocus();
}

void OrvVixAmpAudioProcessorEditor::dismissDialog (DialogHost* host)
{
    if (host == nullptr)
        return;
    juce::Component::SafePointer<juce::Component> editorRef (this), hostRef (host);
    host->close ([editorRef, hostRef]
    {
        if (auto* editor = resolveEditor (editorRef))
            if (auto* h = resolveDialogHost (hostRef))
                editor->closeDialog (h);
    });
}

void OrvVixAmpAudioProcessorEditor::closeDialog (DialogHost* host)
{
    auto it = std::find_if (dialogHosts.begin(), dialogHosts.end(), [host] (auto& h) { return h.get() == host; });
    if (host == nullptr || it == dialogHosts.end())
        return;
    host->onDismiss = nullptr;
    clearLookAndFeelRecursively (*host);
    removeChildComponent (host);
    dialogHosts.erase (it);
    if (isClosing.load() || ! isShowing())
        return;
    if (! dialogHosts.empty())
        dialogHosts.back()->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

void OrvVixAmpAudioProcessorEditor::raiseOverlays()
{
    for (juce::Component* c : { (juce::Component*) infoCardClickCatcher.get(), (juce::Component*) infoCard.get(),
                                (juce::Component*) tunerClickCatcher.get(), (juce::Component*) tunerOverlay.get() })
        if (c != nullptr)
            c->toFront (false);
    for (auto& host : dialogHosts)
        host->toFront (false);
}

void OrvVixAmpAudioProcessorEditor::closeAllDialogs()
{
    for (auto& host : dialogHosts)
    {
        host->onDismiss = nullptr;
        clearLookAndFeelRecursively (*host);
        removeChildComponent (host.get());
    }
    dialogHosts.clear();
}

void OrvVixAmpAudioProcessorEditor::clearLookAndFeelRecursively (juce::Component& component)
{
    component.setLookAndFeel (nullptr); // a no-op for a component without a look of its own
    for (auto* child : component.getChildren())
        clearLookAndFeelRecursively (*child);
}
