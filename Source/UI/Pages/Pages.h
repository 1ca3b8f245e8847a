// The four pages of the editor, for now plain TabViews with their background art. The
// operations below are the ones the editor's tick, fan-out and refreshAllViews call; each
// page fills in its own (its controls, attachments and looks) and keeps these names.
#pragma once

#include "Processor/PluginProcessor.h"
#include "UI/TabView.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Background art of a page by resource name: data pointer and size (null, 0 when missing).
struct PageArt
{
    const void* data = nullptr;
    int size = 0;
    explicit PageArt (const char* resourceName);
};

class PedalsView : public TabView
{
public:
    explicit PedalsView (OrvVixAmpAudioProcessor& processor);

protected:
    OrvVixAmpAudioProcessor& processor;
};

class AmpView : public TabView
{
public:
    explicit AmpView (OrvVixAmpAudioProcessor& processor);

    // Called by the editor's fan-out: channel switch, power-amp switch, the "I" key.
    void setChannel (bool channel2) { showingChannel2 = channel2; }
    void refreshPowerAmpButton() {}
    void toggleAdvancedPanel() { advancedPanelOpen = ! advancedPanelOpen; }
    bool isShowingChannel2() const noexcept { return showingChannel2; }
    bool isAdvancedPanelOpen() const noexcept { return advancedPanelOpen; }

protected:
    OrvVixAmpAudioProcessor& processor;
    bool showingChannel2 = false;
    bool advancedPanelOpen = false;
};

class CabView : public TabView
{
public:
    CabView (OrvVixAmpAudioProcessor& processor, juce::LookAndFeel& knobLook);

    // Called by the editor: its tick (time, unmud meter) and its fan-out refreshes.
    void tick (juce::uint32 nowMs, float unmudMeter) { juce::ignoreUnused (nowMs, unmudMeter); }
    void refreshEqButton() {}
    void refreshEqCardState() {}
    void refreshBlendSlider() {}
    void repaintEqAndUnmudSwitches() {}

    // Blend memory: whether both cabs were on at the last refresh, and the blend kept while
    // only one of them plays (the editor's refreshAllViews applies the rule).
    bool bothOnLast = true;
    float savedBlend = 0.5f;

protected:
    OrvVixAmpAudioProcessor& processor;
    juce::LookAndFeel& knobLookAndFeel;
};

class SFXView : public TabView
{
public:
    explicit SFXView (OrvVixAmpAudioProcessor& processor);

    // Called by the editor: its tick (value bubbles) and its fan-out refreshes.
    void tickValueOverlays (juce::uint32 nowMs) { juce::ignoreUnused (nowMs); }
    void refreshStereoModeButton() {}
    void refreshDelayTimeKnob() {}
    void repaintChorusPositionSwitch() {}

protected:
    OrvVixAmpAudioProcessor& processor;
};
