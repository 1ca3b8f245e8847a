/*
 * Joins the holder's recording state, the plug-in's editor and the window in one component. The
 * mute and recording values belong to the holder: the banner keeps references to them, and a click
 * changes them directly or through the holder, after which the value listener brings the buttons
 * and the notice into line. One timer drives the blinking dot, the red fade and the take notice,
 * and stops once none of them needs it. Size flows from the editor outwards, and a guard flag
 * stops that change from resizing the editor again. The holder must exist before the content is
 * built and must outlive it.
 */
#include "Standalone/StandaloneContent.h"

#include "Platform/Platform.h"
#include "Standalone/StandaloneMessageDialog.h"
#include "Standalone/StandaloneSettingsOverlay.h"
#include "Standalone/StandaloneWindow.h"

namespace juce::orvvix_standalone
{
namespace
{
constexpr int buttonWidth = 112, buttonHeight = 32, edgeGap = 16, buttonGap = 8;
constexpr int timerIntervalMs = 16;
const juce::Colour bannerFill (0xFF161616), bannerLine (0xFF2D2D2D), noticeColour (0xFFE6E7E8);
const juce::String muteHint ("Check your audio settings before unmuting.");

// Progress of a fade as 0..1, so 125 ms into a 250 ms fade gives 0.5. The unsigned subtraction
// stays right when the millisecond counter wraps, and the signed cast turns a start slightly in
// the future into a negative number that is limited to 0.
float fraction (juce::uint32 now, juce::uint32 since, int lengthMs)
{
    return juce::jlimit (0.0f, 1.0f, (float) (juce::int32) (now - since) / (float) lengthMs);
}
} // namespace

//==============================================================================
StandaloneContent::Banner::Banner (juce::Value& shouldMuteInputValue, juce::Value& recordingValue)
    : shouldMuteInput (shouldMuteInputValue), recording (recordingValue)
{
    addAndMakeVisible (noticeLabel);
    noticeLabel.setText (muteHint, juce::dontSendNotification);
    noticeLabel.setFont (getMontserratBoldFont (15.0f));
    noticeLabel.setColour (juce::Label::textColourId, noticeColour);
    noticeLabel.setJustificationType (juce::Justification::centredLeft);

    for (auto* b : { &muteButton, &recordButton, &settingsButton })
    {
        addAndMakeVisible (*b);
        b->setLookAndFeel (&buttonLookAndFeel);
        installStandaloneHoverAnimator (*b);
        b->setTriggeredOnMouseDown (false);
    }

    muteButton.getProperties().set ("dangerWhenOn", true);
    // With onMuteChanged set, that handler decides what happens and sets the value itself; without
    // it the banner flips the value directly.
    muteButton.onClick = [this]
    {
        const bool muted = (bool) shouldMuteInput.getValue();
        if (onMuteChanged)
            onMuteChanged (! muted);
        else
            shouldMuteInput = ! muted;
        // A Value tells its listeners asynchronously, so this shows the new state at once. The
        // later valueChanged() call refreshes again and starts the timer for the fade.
        refreshMuteState();
    };
    refreshMuteState();

    recordButton.getProperties().set ("dangerWhenOff", true);
    recordButton.getProperties().set ("dangerWhenOn", true);
    recordButton.getProperties().set ("orv_danger_alpha", 1.0);
    refreshRecordState();

    settingsButton.setButtonText ("SETTINGS");

    shouldMuteInput.addListener (this);
    recording.addListener (this);
    refreshNotice();
}

// The look-and-feel is declared after the buttons and so is destroyed before them; they must let
// go of it here. The two values live in the holder and outlast the banner, so its listener has to
// be removed as well.
StandaloneContent::Banner::~Banner()
{
    shouldMuteInput.removeListener (this);
    recording.removeListener (this);
    for (auto* b : { &muteButton, &recordButton, &settingsButton })
        b->setLookAndFeel (nullptr);
}

// The lambdas look up the banner's callbacks at the moment of the click, so the content can assign
// them after it has added the banner. A callback that is still empty makes the click do nothing.
void StandaloneContent::Banner::parentHierarchyChanged()
{
    recordButton.onClick = [this] { if (onRecordClicked) onRecordClicked(); };
    settingsButton.onClick = [this] { if (onSettingsClicked) onSettingsClicked(); };
}

void StandaloneContent::Banner::paint (juce::Graphics& g)
{
    g.fillAll (bannerFill);
    g.setColour (bannerLine);
    g.fillRect (getHeight() >= 1 ? juce::Rectangle<int> (0, getHeight() - 1, getWidth(), 1) : getLocalBounds());
}

// Drawn after the children because the dot lies on top of the record button, which would otherwise
// cover it. The ring stays for as long as the button is on; the filled dot inside it comes and
// goes with recordDotLit.
void StandaloneContent::Banner::paintOverChildren (juce::Graphics& g)
{
    if (! recordButton.isVisible() || ! recordButton.getToggleState())
        return;
    // A 12-pixel ring, 22 pixels in from the button's left edge and centred on its height: with
    // the button at y 8 and 32 high, it spans y 18 to 30.
    const juce::Rectangle<float> ring ((float) recordButton.getX() + 22.0f,
                                       (float) recordButton.getY() + (float) recordButton.getHeight() / 2.0f - 6.0f,
                                       12.0f, 12.0f);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawEllipse (ring, 1.0f);
    if (recordDotLit)
        g.fillEllipse (ring.getX() + 1.5f, ring.getY() + 1.5f, 9.0f, 9.0f);
}

void StandaloneContent::Banner::resized()
{
    // At the usual height of 49 the halved difference truncates to 0, so the buttons start at y 8.
    const int y = juce::jmax (0, (getHeight() - 50) / 2) + 8;
    muteButton.setBounds (edgeGap, y, buttonWidth, buttonHeight);
    settingsButton.setBounds (getWidth() - buttonWidth - edgeGap, y, buttonWidth, buttonHeight);
    recordButton.setBounds (settingsButton.getX() - buttonWidth - buttonGap, y, buttonWidth, buttonHeight);
    // The notice takes what is left between the mute and record buttons. At a width of 1000 the
    // mute button ends at 128 and the record button starts at 752, leaving 608 pixels from x 136.
    // In a narrow window the width stops at 0 instead of going negative.
    noticeLabel.setBounds (muteButton.getRight() + buttonGap, y,
                           juce::jmax (0, recordButton.getX() - muteButton.getRight() - 2 * buttonGap), buttonHeight);
}

// Serves both values without asking which one changed; each refresh reads the current value, so
// running them all does no harm. The timer comes last because it depends on the fade that
// refreshMuteState() may have started.
void StandaloneContent::Banner::valueChanged (juce::Value&)
{
    refreshMuteState();
    refreshRecordState();
    refreshNotice();
    updateTimerState();
}

void StandaloneContent::Banner::refreshMuteState()
{
    const bool muted = (bool) shouldMuteInput.getValue();
    // The record button's enabled state doubles as the mute state last shown, so a fade starts on
    // a real change and not on a repeated refresh. The test must therefore come before
    // setEnabled() below. Starting from the present dangerAlpha lets a fade that is reversed
    // halfway turn round without a jump.
    if (recordButton.isEnabled() != ! muted)
    {
        // REC fades from red to grey (and back) as it is disabled (or enabled).
        dangerFrom = dangerAlpha;
        dangerTo = muted ? 0.0f : 1.0f;
        dangerFadeStart = orv::platform::nowMs();
        dangerFadeActive = true;
    }
    muteButton.setToggleState (muted, juce::dontSendNotification);
    muteButton.setButtonText (muted ? "MUTED" : "LIVE");
    recordButton.setEnabled (! muted);
    for (auto* b : { &muteButton, &recordButton, &settingsButton })
        b->repaint();
}

void StandaloneContent::Banner::refreshRecordState()
{
    const bool rec = (bool) recording.getValue();
    recordButton.setToggleState (rec, juce::dontSendNotification);
    recordButton.setButtonText (rec ? "STOP" : "REC");
    recordDotLit = rec;
    recordButton.repaint();
    // The settings cannot be opened from the banner while a take is running.
    settingsButton.setEnabled (! rec);
    settingsButton.repaint();
    repaint();
}

// The label is shared by two messages. A running take notice has priority; in phase 0 the label
// falls back to the mute hint, which is visible while the input is muted and hidden otherwise.
void StandaloneContent::Banner::refreshNotice()
{
    if (noticePhase == 0)
    {
        const bool muted = (bool) shouldMuteInput.getValue();
        if (muted)
            noticeLabel.setText (muteHint, juce::dontSendNotification);
        noticeLabel.setAlpha (muted ? 1.0f : 0.0f);
        noticeLabel.setVisible (muted);
        return;
    }
    noticeLabel.setText (noticeText, juce::dontSendNotification);
    noticeLabel.setAlpha (noticeAlpha);
    noticeLabel.setVisible (noticeAlpha > 0.0f);
}

// A second call while a notice is still showing replaces its text and starts again from the
// fade-in.
void StandaloneContent::Banner::showTakeSaved (int takeNumber)
{
    noticeText = "Rec " + juce::String (takeNumber) + " DI + Amp saved successfully.";
    noticePhase = 1;
    noticePhaseStart = orv::platform::nowMs();
    noticeAlpha = 0;
    noticeLabel.setText (noticeText, juce::dontSendNotification);
    noticeLabel.setAlpha (0.0f);
    noticeLabel.setVisible (true);
    refreshNotice();
    updateTimerState();
}

// Must be called after any change to the notice phase, the recording value or the fade flag. A
// timer already running is left alone, so that repeated calls do not restart its interval.
void StandaloneContent::Banner::updateTimerState()
{
    const bool needed = noticePhase != 0 || (bool) recording.getValue() || dangerFadeActive;
    if (needed && ! isTimerRunning())
        startTimer (timerIntervalMs);
    else if (! needed)
        stopTimer();
}

void StandaloneContent::Banner::timerCallback()
{
    const auto now = orv::platform::nowMs();
    bool needsRepaint = false;

    // The blink goes by elapsed time, not by counted ticks: the dot flips on the first tick at
    // least 500 ms after the last flip. When the take ends the dot goes out without waiting for
    // that interval.
    const bool rec = (bool) recording.getValue();
    if (! rec && recordDotLit)
        recordDotLit = false, needsRepaint = true;
    else if (rec && (juce::int32) (now - lastBlinkTime) >= blinkIntervalMs)
        lastBlinkTime = now, recordDotLit = ! recordDotLit, needsRepaint = true;

    if (dangerFadeActive)
    {
        // The button's look-and-feel reads the property set here. Fading from 1 to 0, the alpha is
        // 0.6 after 100 ms. The flag drops once t reaches 1, after the final value has been
        // stored.
        const float t = fraction (now, dangerFadeStart, fadeMs);
        dangerAlpha = dangerFrom + (dangerTo - dangerFrom) * t;
        recordButton.getProperties().set ("orv_danger_alpha", (double) dangerAlpha);
        needsRepaint = true;
        dangerFadeActive = t < 1.0f;
    }

    if (noticePhase != 0)
    {
        needsRepaint = true;
        stepNotice (now);
        refreshNotice();
    }

    // Comes after the steps above, since they may have ended the last activity that kept the timer
    // going.
    updateTimerState();
    if (needsRepaint)
        repaint();
}

// The take notice: fade in over 250 ms, hold 1500 ms, fade out over 250 ms.
bool StandaloneContent::Banner::stepNotice (juce::uint32 now)
{
    // Each phase is timed from the tick that ended the one before it, so a late tick lengthens the
    // notice slightly but never skips a phase.
    const auto elapsed = (juce::int32) (now - noticePhaseStart);
    switch (noticePhase)
    {
        case 1:
            noticeAlpha = fraction (now, noticePhaseStart, fadeMs);
            if (elapsed >= fadeMs)
                noticePhase = 2, noticeAlpha = 1.0f, noticePhaseStart = now;
            break;
        case 2:
            noticeAlpha = 1.0f;
            if (elapsed >= noticeHoldMs)
                noticePhase = 3, noticePhaseStart = now;
            break;
        case 3:
            noticeAlpha = 1.0f - fraction (now, noticePhaseStart, fadeMs);
            // Back in phase 0, the refreshNotice() call that follows in the timer gives the label
            // back to the mute hint.
            if (elapsed >= fadeMs)
                noticePhase = 0, noticeAlpha = 0.0f;
            break;
        default:
            break;
    }
    return noticePhase != 0;
}

//==============================================================================
StandaloneContent::StandaloneContent (OrvStandaloneWindow& w)
    : window (w),
      banner (w.pluginHolder->shouldMuteInput, w.pluginHolder->recording)
{
    auto& holder = *window.pluginHolder;
    auto& processor = *holder.processor;
    // The content owns the editor from here on. A processor without an editor of its own gets
    // JUCE's generic one, and the code below copes with a null result.
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded()
                                        : new juce::GenericAudioProcessorEditor (processor));
    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        addAndMakeVisible (*editor);
        sizeToEditor();
    }
    // Added after the editor, so the banner lies in front of it.
    addAndMakeVisible (banner);

    banner.onMuteChanged = [this] (bool mute)
    {
        auto& h = *window.pluginHolder;
        // Muting during a take ends the take first and mutes the input afterwards. Unmuting just
        // sets the value.
        if (mute && h.isTakeRunning())
        {
            h.recording = false;
            h.stopRecording (true, {});
        }
        h.shouldMuteInput = mute;
    };
    banner.onRecordClicked = [this]
    {
        // A click stops a running take, starts one when the recordings folder is valid, or else
        // asks for a folder first.
        auto& h = *window.pluginHolder;
        if (h.isTakeRunning())
            h.stopRecording (true, {});
        else if (window.hasValidRecordingsFolder())
            startRecordingInChosenFolder (true);
        else
        {
            // The answer may come when the window or its content has gone, so the callback holds a
            // safe pointer to the window and asks it for its present content instead of capturing
            // this.
            juce::Component::SafePointer<OrvStandaloneWindow> safeWindow (&window);
            window.promptForRecordingsFolder ([safeWindow] (bool chosen)
            {
                if (safeWindow != nullptr)
                    if (auto* content = safeWindow->getContent())
                        content->startRecordingInChosenFolder (chosen);
            });
        }
    };
    banner.onSettingsClicked = [this] { showSettingsOverlay(); };
}

// The card and the overlay go first, while the holder they may use is still there. The processor
// must hear of the editor's end before the editor is deleted, and the listener is removed so that
// nothing calls back into a half-destroyed content.
StandaloneContent::~StandaloneContent()
{
    messageDialog = nullptr;
    settingsHost = nullptr;
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        window.pluginHolder->processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void StandaloneContent::startRecordingInChosenFolder (bool chosen)
{
    if (! chosen)
        return;
    // An empty string means the take has started; any other text is shown to the user as the
    // reason it did not.
    const auto error = window.pluginHolder->startRecording (window.getRecordingsFolder());
    if (error.isNotEmpty())
        showMessageDialog ("Recording error", error);
}

void StandaloneContent::showSettingsOverlay()
{
    // There is one overlay at a time: a second request raises the open one and gives it the
    // keyboard focus, unless a message card claims it.
    if (settingsHost != nullptr)
    {
        settingsHost->toFront (true);
        if (! keepCardInFront())
            settingsHost->grabKeyboardFocus();
        return;
    }

    auto& holder = *window.pluginHolder;
    auto panel = std::make_unique<StandaloneSettingsComponent> (holder, holder.deviceManager, 1, processorOutputChannels());
    // The panel's size follows from the height its device selector has taken, so the panel has to
    // be built before it can be sized.
    const auto size = StandaloneSettingsComponent::sizeFor (panel->deviceSelector.getHeight());
    panel->setSize (size.x, size.y);

    juce::Component::SafePointer<StandaloneContent> safeThis (this);
    settingsHost = std::make_unique<StandaloneSettingsHost> (std::move (panel), [safeThis]
    {
        if (safeThis == nullptr)
            return;
        // Never destroyed inside its own click, key or mouse handler; and only the overlay
        // that asked goes, not one opened in the meantime.
        juce::Component::SafePointer<StandaloneSettingsHost> asking (safeThis->settingsHost.get());
        juce::MessageManager::callAsync ([safeThis, asking]
        {
            if (safeThis != nullptr && asking != nullptr && safeThis->settingsHost.get() == asking.getComponent())
                safeThis->closeSettingsOverlay();
        });
    });
    addAndMakeVisible (*settingsHost);
    settingsHost->setBounds (getLocalBounds());
    settingsHost->toFront (true);
    if (! keepCardInFront())
        settingsHost->grabKeyboardFocus();
}

// An open message card goes in front of the overlay, with the keyboard focus.
bool StandaloneContent::keepCardInFront()
{
    if (messageDialog == nullptr)
        return false;
    messageDialog->toFront (true);
    messageDialog->grabKeyboardFocus();
    return true;
}

void StandaloneContent::closeSettingsOverlay()
{
    settingsHost = nullptr;
    repaint();
}

// The first channel configuration's outputs, or the main output bus's channels when there is one.
int StandaloneContent::processorOutputChannels() const
{
    const auto& holder = *window.pluginHolder;
    int outputs = holder.channelConfiguration.isEmpty() ? 0 : juce::jmax (0, (int) holder.channelConfiguration[0].numOuts);
    // The bus wins over the configuration even when it has no channels, in which case the result
    // is 0.
    if (auto* bus = holder.processor->getBus (false, 0))
        outputs = juce::jmax (0, bus->getNumberOfChannels());
    return outputs;
}

juce::Rectangle<int> StandaloneContent::getSizeToContainEditor() const
{
    if (editor == nullptr)
        return {};
    // Measured in the content's coordinates and so after the editor's transform: an 800 x 600
    // editor scaled by 1.5 needs 1200 x 900, which sizeToEditor() turns into a content height of
    // 949.
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

void StandaloneContent::sizeToEditor()
{
    // setSize() calls resized() before it returns, and the flag makes resized() move the editor
    // without resizing it. That move comes back through the component listener, finds the size
    // unchanged and ends there.
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);
    const auto area = getSizeToContainEditor();
    setSize (area.getWidth(), area.getHeight() + bannerHeight);
}

void StandaloneContent::handleMovedOrResized()
{
    if (editor != nullptr)
        sizeToEditor();
}

void StandaloneContent::resized()
{
    const int top = juce::jmin (getHeight(), bannerHeight);
    banner.setBounds (0, 0, getWidth(), top);
    const juce::Rectangle<int> r (0, top, getWidth(), getHeight() - top);
    if (editor != nullptr)
    {
        // The editor's position is set before its transform is applied, so the point under the
        // banner is taken back through the inverse: at a scale of 1.5, y 49 becomes 32.67 and is
        // rounded to 33.
        const auto p = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());
        if (preventResizingEditor)
            editor->setTopLeftPosition (p.roundToInt());
        else
            editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (p).toNearestInt());
    }
    // A message card stays in front of the overlay.
    if (settingsHost != nullptr)
    {
        settingsHost->setBounds (getLocalBounds());
        settingsHost->toFront (true);
    }
    if (messageDialog != nullptr)
    {
        messageDialog->setBounds (getLocalBounds());
        messageDialog->toFront (true);
    }
}

void StandaloneContent::showMessageDialog (const juce::String& title, const juce::String& message)
{
    juce::Component::SafePointer<StandaloneContent> safeThis (this);
    // A new message replaces a card that is still open.
    messageDialog = std::make_unique<orvStandaloneStartup::BrandedOkDialog> (title, message, [safeThis]
    {
        // Never delete the card from inside its own button or key handler.
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
            {
                safeThis->messageDialog = nullptr;
                safeThis->repaint();
            }
        });
    });
    addAndMakeVisible (*messageDialog);
    messageDialog->setBounds (getLocalBounds());
    messageDialog->toFront (true);
    // Comes last, because a component can take the keyboard focus only once it is showing.
    messageDialog->grabKeyboardFocus();
}
} // namespace juce::orvvix_standalone
