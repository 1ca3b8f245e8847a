// The editor's construction and teardown, painting, layout and lookups.
#include "UI/PluginEditor.h"

#include "Processor/EmbeddedResources.h"
#include "Tuner/TunerComponent.h"
#include "UI/EditorInternal.h"
#include "UI/EditorLooks.h"
#include "Presets/PresetDialogFrame.h"
#include "UI/EditorPresetImpl.h"
#include "UI/HoverAnimation.h"
#include "UI/InfoCard.h"
#include "UI/ParameterAttachments.h"
#include "UI/Pages/PageLayout.h"
#include "UI/Pages/Pages.h"
#include "UI/Palette.h"
#include "Platform/Platform.h"

namespace lay = orvLAB::ui::layout;
using orvLAB::ui::toRect;

// Returns a null image when the name is unknown or the data is empty, which is why the painting
// code tests isValid() first. The image cache lets repeated loads of one resource share the
// decoded picture.
juce::Image orvLAB::ui::loadEditorImage (const char* resourceName)
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

namespace
{
constexpr float presetBarFlashCorner = 12.0f;
// Opacity of the flash at its start, before the linear fade.
constexpr float presetBarFlashPeak = 0.3f;
constexpr int presetBarFlashMs = 300;
constexpr float infoHoverShadeAlpha = 0.8f;
} // namespace

// The constructor and the destructor both walk this list, so each listener added is also removed.
// The size is written out twice: with fewer names than 16 the last entries would be null pointers.
const std::array<const char*, 16>& OrvVixAmpAudioProcessorEditor::fanOutParameterIds()
{
    static const std::array<const char*, 16> ids { "monoStereoMode", "channelSwitch", "ampCh1PowerAmp6L6",
                                                   "ampCh2PowerAmp6L6", "cabEqBypass", "unmudOn",
                                                   "tabBypassPedals", "tabBypassAmp", "tabBypassCab",
                                                   "tabBypassSfx", "morsoPedalType", "chorusRackPrePost",
                                                   "delayRackStereoMode", "delayRackSync", "delayRackTime",
                                                   "delayRackDivision" };
    return ids;
}

// A transparent sheet over the controls. It lets the editor paint on top of its own children,
// which the editor's paint() cannot do because children are drawn after it.
class OrvVixAmpAudioProcessorEditor::OverControlsLayer : public juce::Component
{
public:
    explicit OverControlsLayer (OrvVixAmpAudioProcessorEditor& e) : editor (e)
    {
        // Neither the layer nor any child of it takes clicks, so they reach the buttons
        // underneath.
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
    }
    void paint (juce::Graphics& g) override { editor.paintOverControls (g); }

private:
    OrvVixAmpAudioProcessorEditor& editor;
};

OrvVixAmpAudioProcessorEditor::OrvVixAmpAudioProcessorEditor (OrvVixAmpAudioProcessor& p)
    : orvAaxAutomation::Editor (p),
      parameterPoller ([this] { applyPendingParameterUpdates(); }),
      dialogHosts (*this, [this] { raiseOverlays(); }, [this] { return isClosing.load(); }),
      processor (p),
      tabButtons { &pedalsTab, &ampsTab, &cabsTab, &sfxTab }
{
    artworkImage = orvLAB::ui::loadEditorImage ("QEN_Z0_BG_png");
    infoLogoImage = orvLAB::ui::loadEditorImage ("orvLAB_logo_png");
    tunerIcon = orvLAB::ui::loadEditorImage ("TUNER_ICON_png");

    // Made before createPages, which passes it to CabView by reference.
    masterKnobLookAndFeel = std::make_unique<MasterKnobLookAndFeel>();
    setupPresetHosting();
    createPages();
    setupTabButtons();
    setupTopBarButtons();
    setWantsKeyboardFocus (true);

    setupInteractiveSlider (inputKnob, inputCaption, "INPUT");
    setupInteractiveSlider (gateKnob, gateCaption, "GATE");
    setupInteractiveSlider (outputKnob, outputCaption, "OUTPUT");
    setupHoverHints();
    for (auto* knob : { &inputKnob, &gateKnob, &outputKnob })
        wrapKnobDragHooks (*knob);
    setupMonoStereoButton();

    auto& state = processor.getValueTreeState();
    // Bound here rather than through the factories, in this order, each followed by its tag.
    inputAttachment = std::make_unique<SliderAttachment> (state, "inputGain", inputKnob);
    tagControlForAaxAutomation (inputKnob, state, "inputGain");
    outputAttachment = std::make_unique<SliderAttachment> (state, "outputGain", outputKnob);
    tagControlForAaxAutomation (outputKnob, state, "outputGain");
    gateAttachment = std::make_unique<SliderAttachment> (state, "gateThreshold", gateKnob);
    tagControlForAaxAutomation (gateKnob, state, "gateThreshold");

    // "monoStereoMode" is registered with the top bar; the other 15 follow here.
    for (auto* id : fanOutParameterIds())
        state.addParameterListener (id, this);
    processor.addChangeListener (this);

    // Written only when the property is absent, so a stored choice to turn the shortcuts off
    // survives reopening the editor.
    if (! state.state.hasProperty ("uiShortcutsEnabled"))
        setUiShortcutsEnabled (state, true);
    // Keeps a stored tab within the four pages: 7 opens page 3 and -1 opens page 0.
    selectTab (juce::jlimit (0, 3, processor.getLastTab()));

    // The listeners registered above report later changes only, so the views are brought in line
    // with the current state by hand.
    refreshChannel();
    if (ampView != nullptr)
    {
        ampView->refreshPowerAmpButton();
        ampView->repaint();
    }
    refreshTabBypassButtons();
    if (sfxView != nullptr)
        sfxView->refreshDelayTimeKnob();

    // Added after the pages, tabs and knobs, so it starts above them.
    overControlsLayer = std::make_unique<OverControlsLayer> (*this);
    addAndMakeVisible (*overControlsLayer);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);

    parameterPoller.startTimer (16);
    // Set before the timer starts, so the first tick has a real time to measure from.
    lastTickMs = orv::platform::nowMs();
    startTimer (16);

    // Triggers resized(), so it comes after the controls that resized() places.
    setSize (lay::editorWidth, lay::editorHeight);

    // The processor remembers an open tuner between editors. It is reopened after setSize because
    // the panel is centred from the editor's width and height.
    if (processor.isTunerOpen() && tunerOverlay == nullptr)
        toggleTuner();
}

OrvVixAmpAudioProcessorEditor::~OrvVixAmpAudioProcessorEditor()
{
    // The poller stops and its queue is emptied first, so no pending update runs against an editor
    // that is partly torn down.
    parameterPoller.stopTimer();
    parameterPoller.clearPending();
    // The dialog hosts read this flag through the callback given to them in the constructor, so it
    // is set before the dialogs are closed.
    isClosing.store (true);
    stopTimer();

    orvLAB::presets::dismissSharedPopup();
    if (presetController != nullptr && presetController->getBar() != nullptr)
        presetController->getBar()->removeMouseListener (this);

    unregisterAnimationsUnder (*this);
    // Their dismiss actions are cleared first: a card's callback never runs once this began.
    closeAllDialogs();

    // Every look the editor owns goes before the controls that use it (the pages included).
    clearLookAndFeelRecursively (*this);

    // The parameter state belongs to the processor and outlives the editor. A listener left
    // registered would be called on a destroyed object.
    auto& state = processor.getValueTreeState();
    for (auto* id : fanOutParameterIds())
        state.removeParameterListener (id, this);
    processor.removeChangeListener (this);

    // The hints restore their knobs' callbacks, so they go while the knobs still exist.
    inputHint.reset();
    gateHint.reset();
    outputHint.reset();
}

void OrvVixAmpAudioProcessorEditor::setupPresetHosting()
{
    presetProvider = std::make_unique<PresetImpl> (*this, processor);
    // Runs once a preset has been applied: the bar flashes, and the views are refreshed because
    // many parameters may have changed together.
    presetProvider->setOnPresetApplied ([this]
    {
        startPresetBarFlash();
        refreshAllViews();
    });
    presetController = orvLAB::presets::makePresetController (*presetProvider, *this);
    // A controller may have no bar, and the other uses of getBar() in the editor make the same
    // test.
    if (auto* bar = presetController->getBar())
    {
        addAndMakeVisible (bar);
        bar->addMouseListener (this, false);
        // The editor owns this look and the bar only points to it, so it has to stay alive until
        // the destructor clears the looks.
        presetBarLookAndFeel = std::make_unique<PresetBarLNF>();
        bar->setLookAndFeel (presetBarLookAndFeel.get());
    }
    presetController->setCallbacks ({});
    syncPresetDisplay();
}

void OrvVixAmpAudioProcessorEditor::createPages()
{
    pedalsView = std::make_unique<PedalsView> (processor);
    ampView = std::make_unique<AmpView> (processor);
    cabView = std::make_unique<CabView> (processor, *masterKnobLookAndFeel);
    sfxView = std::make_unique<SFXView> (processor);
    // The casts give the list one element type, since the four pages are different classes.
    for (TabView* page : { (TabView*) pedalsView.get(), (TabView*) ampView.get(), (TabView*) cabView.get(),
                           (TabView*) sfxView.get() })
        addAndMakeVisible (page);
    // Added after the pages, so the tabs lie above them where they overlap.
    for (auto* tab : tabButtons)
        addAndMakeVisible (tab);
}

// The index is the tab number, in the order of tabButtons. Any other index gives null, and a page
// not yet made does too, so callers test the result.
TabView* OrvVixAmpAudioProcessorEditor::getPage (int index) const noexcept
{
    switch (index)
    {
        case 0: return pedalsView.get();
        case 1: return ampView.get();
        case 2: return cabView.get();
        case 3: return sfxView.get();
        default: return nullptr;
    }
}

//==============================================================================
void OrvVixAmpAudioProcessorEditor::rebuildBackgroundCache()
{
    const int w = getWidth(), h = getHeight();
    // Without art or a size the cache is emptied, and paint() then fills with black.
    if (! artworkImage.isValid() || w <= 0 || h <= 0)
    {
        backgroundCache = {};
        return;
    }
    // Only the size is compared. A new artworkImage would need the cache cleared before it showed
    // up.
    if (backgroundCache.isValid() && backgroundCache.getWidth() == w && backgroundCache.getHeight() == h)
        return;

    // The art is scaled once at high quality into this image, so a repaint, which the meters may
    // ask for often, only copies it.
    juce::Image cache (juce::Image::ARGB, w, h, true);
    juce::Graphics g (cache);
    g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Cover the window and crop in the centre.
    const double aspect = (double) w / (double) h;
    const double sw = artworkImage.getWidth(), sh = artworkImage.getHeight();
    double sx = 0.0, sy = 0.0, cw = sw, ch = sh;
    // Art relatively narrower than the window keeps its full width and loses rows at top and
    // bottom. 1600x1200 art in a 1000x500 window has aspect 2.0, so ch is 800 and sy is 200.
    if (sw / sh <= aspect)
    {
        ch = sw / aspect;
        sy = (sh - ch) / 2.0;
    }
    else
    {
        // Wider art keeps its full height and loses columns at the sides: 2000x1000 in a square
        // window gives cw 1000 and sx 500.
        cw = sh * aspect;
        sx = (sw - cw) / 2.0;
    }
    g.drawImage (artworkImage, 0, 0, w, h, juce::roundToInt (sx), juce::roundToInt (sy), juce::roundToInt (cw),
                 juce::roundToInt (ch));
    backgroundCache = cache;
}

void OrvVixAmpAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (backgroundCache.isValid())
        g.drawImage (backgroundCache, getLocalBounds().toFloat());
    else
        g.fillAll (juce::Colours::black);
    // The meters belong to the editor's own background, using the bounds resized() stored, so any
    // child placed over them hides them.
    paintMeter (g, inputMeterBounds.toFloat(), inputMeterLevel);
    paintMeter (g, outputMeterBounds.toFloat(), outputMeterLevel);
}

void OrvVixAmpAudioProcessorEditor::paintOverControls (juce::Graphics& g)
{
    // Painted over every child, a preset dialog's dim included: dimmed alike while it shows.
    const bool dimmed = orvLAB::presets::ModalOverlay::isDimming (*this);
    // The layer fades the four drawings as one picture. The flag is kept in a constant so that the
    // begin and the end of the layer always match.
    if (dimmed)
        g.beginTransparencyLayer (orvLAB::presets::ModalOverlay::shownThroughDim);
    paintPresetBarFlash (g);
    paintSelectedTabDot (g);
    paintInfoButtonLogo (g);
    paintTunerIcon (g);
    if (dimmed)
        g.endTransparencyLayer();
}

// The bar is a child of the editor, so these bounds are in editor coordinates, which the layer
// shares. Without a bar the rectangle is empty and nothing is filled.
juce::Rectangle<int> OrvVixAmpAudioProcessorEditor::presetBarBounds() const
{
    if (presetController == nullptr || presetController->getBar() == nullptr)
        return {};
    return presetController->getBar()->getBounds();
}

void OrvVixAmpAudioProcessorEditor::paintPresetBarFlash (juce::Graphics& g)
{
    // A start time of 0 means that no flash is running.
    if (presetBarFlashStartMs == 0 || presetController == nullptr)
        return;
    const auto elapsed = (juce::int32) (orv::platform::nowMs() - presetBarFlashStartMs);
    if (elapsed >= presetBarFlashMs)
    {
        // Painting ends the flash itself: the first paint at 300 ms or later resets the start
        // time.
        presetBarFlashStartMs = 0;
        return;
    }
    // Falls in a straight line from 1 to 0. At 150 ms fade is 0.5 and the opacity 0.3 * 0.5 =
    // 0.15. The limit also holds it at 1 if the elapsed time comes out negative.
    const float fade = juce::jlimit (0.0f, 1.0f, 1.0f - (float) elapsed / (float) presetBarFlashMs);
    g.setColour (orvLAB::ui::palette::flashGrey.withAlpha (presetBarFlashPeak * fade));
    g.fillRoundedRectangle (presetBarBounds().toFloat(), presetBarFlashCorner);
}

void OrvVixAmpAudioProcessorEditor::paintSelectedTabDot (juce::Graphics& g)
{
    if (currentTab < 0 || currentTab >= (int) tabButtons.size())
        return;
    const auto tab = tabButtons[(size_t) currentTab]->getBounds();
    const int size = lay::editor::selectedTabDotSize;
    g.setColour (juce::Colours::white);
    // Centres the dot over the tab in whole pixels: a tab at x 100, 80 wide, with a dot of 6 gives
    // 100 + 40 - 3 = 137. Its top edge lies selectedTabDotRise above the tab's top.
    g.fillEllipse ((float) (tab.getX() + tab.getWidth() / 2 - size / 2),
                   (float) (tab.getY() - lay::editor::selectedTabDotRise), (float) size, (float) size);
}

void OrvVixAmpAudioProcessorEditor::paintInfoButtonLogo (juce::Graphics& g)
{
    if (! infoLogoImage.isValid())
        return;
    const auto area = infoButton.getBounds();
    {
        // The inner scope restores the clip and the resampling quality before the hover shade is
        // drawn.
        juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.reduceClipRegion (area);
        g.drawImage (infoLogoImage, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
    // The shade follows the animated hover value, reaching 0.8 opacity at full hover. Values up to
    // 0.001 are skipped because they would not be visible.
    const float hover = getHoverFadeAlpha (infoButton, infoButton.isMouseOverOrDragging());
    if (hover > 0.001f)
    {
        g.setColour (orvLAB::ui::palette::editorShade.withAlpha (infoHoverShadeAlpha * hover));
        g.fillRect (area);
    }
}

void OrvVixAmpAudioProcessorEditor::paintTunerIcon (juce::Graphics& g)
{
    // The icon is painted on the layer above the children, so it is left out while the info card
    // exists rather than drawn over it.
    if (! tunerIcon.isValid() || infoCard != nullptr)
        return;
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const int size = lay::editor::tunerIconSize;
    // Takes its centre from the button but its size from the layout, so resizing the button does
    // not scale the icon.
    const auto area = juce::Rectangle<int> (size, size).withCentre (tunerButton.getBounds().getCentre());
    g.drawImage (tunerIcon, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}

void OrvVixAmpAudioProcessorEditor::resized()
{
    rebuildBackgroundCache();
    inputMeterBounds = toRect (lay::editor::inputMeter);
    outputMeterBounds = toRect (lay::editor::outputMeter);
    // The pages start below the top band. In an editor shorter than the band, top equals the
    // editor's height and the pages get height 0.
    const int top = juce::jmin (getHeight(), lay::topBandHeight);

    inputKnob.setBounds (toRect (lay::editor::inputKnob));
    gateKnob.setBounds (toRect (lay::editor::gateKnob));
    outputKnob.setBounds (toRect (lay::editor::outputKnob));
    inputCaption.setBounds (toRect (lay::editor::inputCaption));
    gateCaption.setBounds (toRect (lay::editor::gateCaption));
    outputCaption.setBounds (toRect (lay::editor::outputCaption));

    if (presetController != nullptr && presetController->getBar() != nullptr)
        presetController->getBar()->setBounds (toRect (lay::editor::presetBar));

    monoStereoButton.setBounds (toRect (lay::editor::monoStereoButton));
    tunerButton.setBounds (toRect (lay::editor::tunerButton));
    infoButton.setBounds (toRect (lay::editor::infoButton));

    pedalsTab.setBounds (toRect (lay::editor::pedalsTab));
    ampsTab.setBounds (toRect (lay::editor::ampsTab));
    cabsTab.setBounds (toRect (lay::editor::cabsTab));
    sfxTab.setBounds (toRect (lay::editor::sfxTab));

    for (int i = 0; i < 4; ++i)
        if (auto* page = getPage (i))
            page->setBounds (0, top, getWidth(), juce::jmax (0, getHeight() - top));
    // setBounds calls a page's resized() only when its size changes. The explicit call lays the
    // rack out in the other case too, after the mono rule has been read again.
    if (sfxView != nullptr)
    {
        sfxView->refreshStereoModeButton();
        sfxView->resized();
    }

    for (auto* catcher : { tunerClickCatcher.get(), infoCardClickCatcher.get() })
        if (catcher != nullptr)
            catcher->setBounds (getLocalBounds());
    // Centred with integer division; the panel keeps its fixed size whatever the editor's size is.
    if (tunerOverlay != nullptr)
        tunerOverlay->setBounds ((getWidth() - TunerComponent::panelWidth) / 2,
                                 (getHeight() - TunerComponent::panelHeight) / 2, TunerComponent::panelWidth,
                                 TunerComponent::panelHeight);
    if (infoCard != nullptr)
    {
        const auto info = infoButton.getBounds();
        // The card is centred under the info button, 8 pixels below its bottom edge.
        const int centreX = info.getX() + info.getWidth() / 2;
        infoCard->setBounds (centreX - lay::editor::infoCard.w / 2, info.getBottom() + 8, lay::editor::infoCard.w,
                             lay::editor::infoCard.h);
    }

    if (overControlsLayer != nullptr)
        overControlsLayer->setBounds (getLocalBounds());
    refreshMonoStereoButton();
    dialogHosts.layoutHosts();
    // Comes last, once everything is placed, so the stacking order is settled after the dialog
    // hosts have been laid out.
    raiseOverlays();
}

void OrvVixAmpAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Registered on the bar alone: presses on the bar's own children never start the flash.
    if (presetController != nullptr && event.eventComponent == presetController->getBar())
        startPresetBarFlash();
}

//==============================================================================
OrvVixAmpAudioProcessorEditor* OrvVixAmpAudioProcessorEditor::findParentEditor (juce::Component& component)
{
    // Searches the parents and not the component itself. The result is null for a component that
    // is not inside an editor.
    return component.findParentComponentOfClass<OrvVixAmpAudioProcessorEditor>();
}

// A SafePointer turns null when its component is deleted, and dynamic_cast passes null on. A
// deleted component and one of another type therefore both give null, here and in the three
// lookups below, so callers have to test the result.
OrvVixAmpAudioProcessorEditor*
OrvVixAmpAudioProcessorEditor::resolveEditor (const juce::Component::SafePointer<juce::Component>& ref)
{
    return dynamic_cast<OrvVixAmpAudioProcessorEditor*> (ref.getComponent());
}

CabSelector* OrvVixAmpAudioProcessorEditor::findAsCabSelector (const juce::Component::SafePointer<juce::Component>& ref)
{
    return dynamic_cast<CabSelector*> (ref.getComponent());
}

OrvVixAmpAudioProcessorEditor::DialogHost*
OrvVixAmpAudioProcessorEditor::resolveDialogHost (const juce::Component::SafePointer<juce::Component>& ref)
{
    return dynamic_cast<DialogHost*> (ref.getComponent());
}

juce::Label* OrvVixAmpAudioProcessorEditor::resolveLabel (const juce::Component::SafePointer<juce::Component>& ref)
{
    return dynamic_cast<juce::Label*> (ref.getComponent());
}
