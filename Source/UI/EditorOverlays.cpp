// The tuner overlay, the dialog cards and the stacking order of everything that floats over
// the pages.
#include "UI/PluginEditor.h"

#include "Tuner/TunerComponent.h"
#include "UI/InfoCard.h"

//==============================================================================
void OrvVixAmpAudioProcessorEditor::toggleTuner()
{
    // The info card and the tuner exclude each other: each toggle closes the other panel before it
    // opens its own. The two toggles call one another, and they do not loop because one of the two
    // pointers is null here.
    if (infoCard != nullptr)
        toggleInfoCard();
    if (tunerOverlay != nullptr)
        closeTuner();
    else
        openTuner();
    raiseOverlays();
    repaint();
}

// Needs an open overlay, since tunerOverlay is used without a check. The mute choice is read
// before the overlay is destroyed and kept in the editor's tunerMuted, from which openTuner
// restores it; the processor's flag of the same name is cleared separately.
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
    // Without dontSendNotification the button would run its onClick, which is toggleTuner, and
    // open the tuner again.
    tunerButton.setToggleState (false, juce::dontSendNotification);
}

void OrvVixAmpAudioProcessorEditor::openTuner()
{
    // Added before the panel and as large as the editor, so it lies under the tuner but over the
    // pages, and its callback closes the tuner.
    tunerClickCatcher = std::make_unique<OverlayClickCatcher> ([this] { toggleTuner(); });
    addAndMakeVisible (tunerClickCatcher.get());
    tunerClickCatcher->setBounds (getLocalBounds());

    // The reading, reference and fast-mode callbacks hold the processor's pointer and not the
    // editor; the close and mute callbacks need the editor and capture this.
    auto* p = &processor;
    tunerOverlay = std::make_unique<TunerComponent> ([p] { return readTunerReading (*p); }, [this] { toggleTuner(); });
    tunerOverlay->onReferenceChanged = [p] (float hz) { p->setTunerReference (hz); };
    tunerOverlay->getReference = [p] { return p->getTunerReference(); };
    tunerOverlay->setFastModeAccess ([p] { return p->isTunerFastMode(); }, [p] (bool fast) { p->setTunerFastMode (fast); });
    // The remembered choice is put on the button silently and before onMuteChanged is set, so the
    // processor gets it from the explicit store below.
    tunerOverlay->getMuteButton().setToggleState (tunerMuted, juce::dontSendNotification);
    tunerOverlay->repaint();
    processor.tunerMuted.store (tunerMuted);
    tunerOverlay->onMuteChanged = [this] (bool muted)
    {
        // Both copies are updated: the editor's survives until the next opening, the processor's
        // takes effect now.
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

// Each toFront puts its component above the ones raised before it, so the list order is the
// stacking order and the dialog hosts, raised last, end on top. The false argument leaves the
// keyboard focus where it is. Call it after a panel is added or removed; closed panels are null
// and skipped.
void OrvVixAmpAudioProcessorEditor::raiseOverlays()
{
    // From the bottom: what is drawn over the controls, the info card, the tuner, the dialogs.
    for (juce::Component* c : { (juce::Component*) overControlsLayer.get(), (juce::Component*) infoCardClickCatcher.get(),
                                (juce::Component*) infoCard.get(), (juce::Component*) tunerClickCatcher.get(),
                                (juce::Component*) tunerOverlay.get() })
        if (c != nullptr)
            c->toFront (false);
    dialogHosts.bringHostsToFront();
}

void OrvVixAmpAudioProcessorEditor::clearLookAndFeelRecursively (juce::Component& component)
{
    orvLAB::ui::clearLookAndFeelRecursively (component);
}

//==============================================================================
void OrvVixAmpAudioProcessorEditor::showMessage (const juce::String& title, const juce::String& text,
                                                 std::function<void()> onDismissed)
{
    // Drops the returned host, so a caller that has to close the dialog itself should use
    // showOkDialog and keep the pointer for dismissDialog or closeDialog.
    showOkDialog (title, text, std::move (onDismissed), "OK");
}

OrvVixAmpAudioProcessorEditor::DialogHost*
OrvVixAmpAudioProcessorEditor::showOkDialog (const juce::String& title, const juce::String& message,
                                             std::function<void()> callback, const juce::String& buttonText)
{
    return dialogHosts.showOkDialog (title, message, std::move (callback), buttonText);
}

void OrvVixAmpAudioProcessorEditor::dismissDialog (DialogHost* host) { dialogHosts.dismissDialog (host); }
void OrvVixAmpAudioProcessorEditor::closeDialog (DialogHost* host) { dialogHosts.closeDialog (host); }
void OrvVixAmpAudioProcessorEditor::closeAllDialogs() { dialogHosts.closeAllDialogs(); }
