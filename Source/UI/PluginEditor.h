// OrvVixAmpAudioProcessorEditor: the one 992 x 720 window of the product. A top band of
// 144 pixels (meters, INPUT/GATE/OUTPUT, tabs, preset bar, TUNER, mono/stereo, info) over
// one of four pages; the tuner overlay, the info card and dialog cards float above.
// Everything runs on the message thread except parameterChanged, which only raises bits.
#pragma once

#include "Presets/PresetController.h"
#include "Processor/PluginProcessor.h"
#include "UI/AaxAutomation.h"
#include "UI/ModalDialogs.h"
#include "UI/SharedWidgets.h"
#include "UI/TabView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class PedalsView;
class AmpView;
class CabView;
class SFXView;
class TunerComponent;
class InfoCard;
struct HoverHint;
class CabSelector;

class OrvVixAmpAudioProcessorEditor : public orvAaxAutomation::Editor,
                                      public juce::AudioProcessorValueTreeState::Listener,
                                      public juce::ChangeListener,
                                      public juce::Timer
{
public:
    using OverlayClickCatcher = orvLAB::ui::OverlayClickCatcher;
    using DialogHost = orvLAB::ui::DialogHost;
    class MasterKnobLookAndFeel;
    class PresetBarLNF;
    class PresetImpl;

    explicit OrvVixAmpAudioProcessorEditor (OrvVixAmpAudioProcessor& processor);
    ~OrvVixAmpAudioProcessorEditor() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Any thread: ORs the parameter's dirty bits into the mask and raises the poller.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    // ---- Pages and tabs ----
    void selectTab (int index);
    int getCurrentTab() const noexcept { return currentTab; }
    static bool getUiShortcutsEnabled (juce::AudioProcessorValueTreeState& state);
    static void setUiShortcutsEnabled (juce::AudioProcessorValueTreeState& state, bool enabled);

    // ---- Fan-out ----
    // The dirty bits a parameter ID raises (0 for any other ID).
    static juce::uint32 updateBitsFor (const juce::String& parameterID) noexcept;
    void applyPendingParameterUpdates();
    void refreshChannel();
    void refreshPowerAmpLabel();
    void refreshTabBypassButtons();
    void refreshAllViews();
    // The post-load refresh of the cab and tab views.
    void refreshCabButtons() { refreshAllViews(); }

    // ---- Overlays and dialogs ----
    void toggleTuner();
    void toggleInfoCard();
    void raiseOverlays();
    static void clearLookAndFeelRecursively (juce::Component& component);

    // A one-button message card ("OK"); the callback runs once after the card was dismissed,
    // never once the editor is gone.
    void showMessage (const juce::String& title, const juce::String& text, std::function<void()> onDismissed);
    DialogHost* showOkDialog (const juce::String& title, const juce::String& message, std::function<void()> callback,
                              const juce::String& buttonText = {});
    void dismissDialog (DialogHost* host);
    void closeDialog (DialogHost* host);
    void closeAllDialogs();
    const std::vector<std::unique_ptr<DialogHost>>& getDialogHosts() const noexcept { return dialogHosts.getHosts(); }

    // ---- Top bar ----
    void refreshMonoStereoButton();
    void checkBusLayoutChange();

    // ---- Presets ----
    void syncPresetDisplay();
    void startPresetBarFlash();
    bool presetOperationInProgress = false;

    // ---- Meters ----
    static float meterBallistics (float dtSeconds, float current, float target, float& holdSeconds);
    static void paintMeter (juce::Graphics& g, juce::Rectangle<float> bounds, float level);

    // ---- Lookups ----
    static OrvVixAmpAudioProcessorEditor* findParentEditor (juce::Component& component);
    static OrvVixAmpAudioProcessorEditor* resolveEditor (const juce::Component::SafePointer<juce::Component>& ref);
    static CabSelector* findAsCabSelector (const juce::Component::SafePointer<juce::Component>& ref);
    static juce::Label* resolveLabel (const juce::Component::SafePointer<juce::Component>& ref);
    static DialogHost* resolveDialogHost (const juce::Component::SafePointer<juce::Component>& ref);

    // ---- Read access for the pages, the tools and the tests ----
    OrvVixAmpAudioProcessor& getProcessor() noexcept { return processor; }
    TabButton& getTabButton (int index) noexcept { return *tabButtons[(size_t) index]; }
    TabView* getPage (int index) const noexcept;
    PedalsView* getPedalsView() const noexcept { return pedalsView.get(); }
    AmpView* getAmpView() const noexcept { return ampView.get(); }
    CabView* getCabView() const noexcept { return cabView.get(); }
    SFXView* getSfxView() const noexcept { return sfxView.get(); }
    TunerComponent* getTunerOverlay() const noexcept { return tunerOverlay.get(); }
    InfoCard* getInfoCard() const noexcept { return infoCard.get(); }
    OverlayClickCatcher* getTunerClickCatcher() const noexcept { return tunerClickCatcher.get(); }
    OverlayClickCatcher* getInfoCardClickCatcher() const noexcept { return infoCardClickCatcher.get(); }
    orvLAB::presets::Controller* getPresetController() const noexcept { return presetController.get(); }
    PresetImpl* getPresetProvider() const noexcept { return presetProvider.get(); }
    InteractiveSlider& getInputKnob() noexcept { return inputKnob; }
    InteractiveSlider& getGateKnob() noexcept { return gateKnob; }
    InteractiveSlider& getOutputKnob() noexcept { return outputKnob; }
    juce::Label& getInputCaption() noexcept { return inputCaption; }
    juce::Label& getGateCaption() noexcept { return gateCaption; }
    juce::Label& getOutputCaption() noexcept { return outputCaption; }
    juce::TextButton& getTunerButton() noexcept { return tunerButton; }
    juce::TextButton& getMonoStereoButton() noexcept { return monoStereoButton; }
    juce::TextButton& getInfoButton() noexcept { return infoButton; }
    float getInputMeterLevel() const noexcept { return inputMeterLevel; }
    float getOutputMeterLevel() const noexcept { return outputMeterLevel; }
    bool isWaitingForDefaultPreset() const noexcept { return waitingForDefaultPreset; }
    juce::uint32 getPresetBarFlashStartMs() const noexcept { return presetBarFlashStartMs; }
    bool getRememberedTunerMute() const noexcept { return tunerMuted; }
    juce::uint32 getPendingUpdateMask() const noexcept { return pendingUpdateMask.load(); }
    orvLAB::rt::MessageThreadPoller& getParameterPoller() noexcept { return parameterPoller; }

    // Test observation of the fan-out: runs with the bits each poller pass applied.
    std::function<void (juce::uint32 bits)> onUpdatesAppliedForTest;

    // The 16 parameters whose changes reach the views through the fan-out, in registration order.
    static const std::array<const char*, 16>& fanOutParameterIds();

private:
    void rebuildBackgroundCache();
    void paintOverControls (juce::Graphics& g);
    void setupInteractiveSlider (InteractiveSlider& knob, juce::Label& caption, const juce::String& text);
    void wrapKnobDragHooks (InteractiveSlider& knob);
    void setupTopBarButtons();
    void setupMonoStereoButton();
    void setupTabButtons();
    void setupHoverHints();
    void setupPresetHosting();
    void createPages();
    void toggleBoolParameter (const juce::String& parameterID);
    void openTuner();
    void closeTuner();
    void tickAnimations (juce::uint32 now);
    void tickMeters (juce::uint32 now);
    void checkDefaultPresetArrived();
    void repaintMeters();
    void paintPresetBarFlash (juce::Graphics& g);
    void paintSelectedTabDot (juce::Graphics& g);
    void paintInfoButtonLogo (juce::Graphics& g);
    void paintTunerIcon (juce::Graphics& g);
    juce::Rectangle<int> presetBarBounds() const;

    // Members in declaration order: teardown runs in reverse, so the pages and attachments go
    // before the controls they refer to.
    std::atomic<juce::uint32> pendingUpdateMask { 0 };
    orvLAB::rt::MessageThreadPoller parameterPoller;
    std::unique_ptr<OverlayClickCatcher> tunerClickCatcher;
    std::unique_ptr<OverlayClickCatcher> infoCardClickCatcher;
    int lastTotalInputChannels = -1, lastTotalOutputChannels = -1;
    std::atomic<bool> isClosing { false };
    orvLAB::ui::DialogStack dialogHosts;
    OrvVixAmpAudioProcessor& processor;
    juce::Image artworkImage;
    juce::Image backgroundCache;
    juce::Image infoLogoImage;
    juce::TextButton infoButton;
    juce::Image tunerIcon;
    juce::TextButton tunerButton { "TUNER" };
    std::unique_ptr<TunerComponent> tunerOverlay;
    bool tunerMuted = true;
    std::unique_ptr<InfoCard> infoCard;
    juce::String lastShownPresetId; // empty: the first sync always hands the preset on
    bool lastShownPresetModified = false;
    int currentTab = 1;
    TabButton pedalsTab { "pedals" }, ampsTab { "amps" }, cabsTab { "cabs" }, sfxTab { "sfx" };
    std::vector<TabButton*> tabButtons;
    std::unique_ptr<PedalsView> pedalsView;
    std::unique_ptr<AmpView> ampView;
    std::unique_ptr<CabView> cabView;
    std::unique_ptr<SFXView> sfxView;
    InteractiveSlider inputKnob, outputKnob, gateKnob;
    juce::Label inputCaption, outputCaption, gateCaption;
    std::unique_ptr<HoverHint> inputHint, gateHint, outputHint;
    juce::TextButton monoStereoButton { "MO" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment, outputAttachment,
        gateAttachment;
    std::unique_ptr<MasterKnobLookAndFeel> masterKnobLookAndFeel;
    std::unique_ptr<PresetImpl> presetProvider;
    std::unique_ptr<orvLAB::presets::Controller> presetController;
    bool waitingForDefaultPreset = true;
    juce::Rectangle<int> inputMeterBounds, outputMeterBounds;
    float inputMeterLevel = 0.0f, outputMeterLevel = 0.0f;
    float inputMeterHold = 0.0f, outputMeterHold = 0.0f;
    float paintedInputMeterLevel = -1.0f, paintedOutputMeterLevel = -1.0f; // as last handed to repaint
    juce::uint32 lastMeterStepMs = 0, lastTickMs = 0;
    juce::uint32 presetBarFlashStartMs = 0;
    std::unique_ptr<PresetBarLNF> presetBarLookAndFeel;
    // What the window draws over its controls (preset bar flash, tab dot, info logo, TUNER
    // icon) is painted by a transparent layer that stays under the overlays and dialogs, so a
    // dialog's dim darkens it like everything else; painting it over all children would not.
    class OverControlsLayer;
    std::unique_ptr<OverControlsLayer> overControlsLayer;
    // One tooltip window for the whole editor: the controls set tooltips, this shows them.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvVixAmpAudioProcessorEditor)
};
