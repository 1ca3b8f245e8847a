// Parameter changes that views must follow beyond their attachments: parameterChanged (any
// thread) only ORs dirty bits into an atomic mask and raises the poller; the poller's pass on
// the message thread takes the whole mask and refreshes each affected view once.
#include "UI/PluginEditor.h"

#include "UI/Pages/Pages.h"

#include <cstring>

namespace
{
// Each value is a separate bit, so that pending changes can be combined by OR. A new one needs a
// row in bitTable and a branch in applyPendingParameterUpdates.
enum UpdateBit : juce::uint32
{
    channelBit = 0x1,
    powerAmpBit = 0x2,
    chorusPositionBit = 0x4,
    tabBypassBit = 0x8,
    cabEqBit = 0x10,
    delayStereoBit = 0x20,
    monoStereoBit = 0x40,
    delaySyncBit = 0x80,
    morsoTypeBit = 0x100,
    delayTimeBit = 0x200,
    ampBypassBit = 0x2000
};

// Links a parameter to the refreshes it causes. bits may combine several: tabBypassAmp carries 0x8
// | 0x2000 = 0x2008, since it affects both the tab button and the amp view.
struct BitRow
{
    const char* id;
    juce::uint32 bits;
};

// Fixed strings compared in place: no allocation and no lock on any thread.
constexpr BitRow bitTable[] {
    { "channelSwitch", channelBit },
    { "ampCh1PowerAmp6L6", powerAmpBit },
    { "ampCh2PowerAmp6L6", powerAmpBit },
    { "chorusRackPrePost", chorusPositionBit },
    { "tabBypassPedals", tabBypassBit },
    { "tabBypassAmp", tabBypassBit | ampBypassBit },
    { "tabBypassCab", tabBypassBit },
    { "tabBypassSfx", tabBypassBit },
    { "cabEqBypass", cabEqBit },
    { "unmudOn", cabEqBit },
    { "delayRackStereoMode", delayStereoBit },
    { "monoStereoMode", monoStereoBit },
    { "delayRackSync", delaySyncBit },
    { "morsoPedalType", morsoTypeBit },
    { "delayRackTime", delayTimeBit },
    { "delayRackDivision", delayTimeBit },
};

bool isOn (juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue (id);
    // An unknown parameter reads as off instead of failing.
    return value != nullptr && value->load() > 0.5f;
}
} // namespace

juce::uint32 OrvVixAmpAudioProcessorEditor::updateBitsFor (const juce::String& parameterID) noexcept
{
    const char* id = parameterID.toRawUTF8(); // a String's own buffer: no conversion, no allocation
    juce::uint32 mask = 0;
    // Compares whole, case-sensitive strings and scans the full table, so rows with the same id
    // would add their bits together. An id without a row yields 0.
    for (const auto& row : bitTable)
        if (std::strcmp (row.id, id) == 0)
            mask |= row.bits;
    return mask;
}

void OrvVixAmpAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float)
{
    if (isClosing.load (std::memory_order_relaxed))
        return;
    const auto mask = updateBitsFor (parameterID);
    // Parameters that no row names end here without waking the poller.
    if (mask == 0)
        return;
    // Adds to bits not yet taken instead of replacing them: a channel change followed by a stereo
    // mode change leaves 0x21.
    pendingUpdateMask.fetch_or (mask);
    parameterPoller.trigger(); // after the OR, so a bit set after the poller's exchange is seen next tick
}

void OrvVixAmpAudioProcessorEditor::applyPendingParameterUpdates()
{
    if (isClosing.load (std::memory_order_relaxed))
        return;
    // Reads and clears in one atomic step, so a bit raised in between cannot be lost; it stays for
    // the next pass. Repeated changes of one parameter collapse into one refresh, which reads the
    // value current at that time.
    const auto bits = pendingUpdateMask.exchange (0);

    if ((bits & channelBit) != 0)
        refreshChannel();
    if ((bits & powerAmpBit) != 0)
        refreshPowerAmpLabel();
    if ((bits & chorusPositionBit) != 0 && sfxView != nullptr)
        sfxView->repaintPrePostButton();
    if ((bits & tabBypassBit) != 0)
    {
        refreshTabBypassButtons();
        // Nested on purpose of the table: ampBypassBit is set there together with tabBypassBit,
        // and on its own it would have no effect here.
        if ((bits & ampBypassBit) != 0 && ampView != nullptr)
        {
            ampView->resized();
            ampView->repaint();
        }
    }
    if ((bits & cabEqBit) != 0 && cabView != nullptr)
    {
        cabView->refreshEqButton();
        cabView->refreshEqCardState();
        cabView->repaintEqAndUnmudSwitches();
    }
    if ((bits & delayStereoBit) != 0 && sfxView != nullptr)
        sfxView->refreshStereoModeButton();
    if ((bits & monoStereoBit) != 0)
        refreshMonoStereoButton();
    // Sync, time and division changes share this one refresh, even when they arrive together.
    if ((bits & (delaySyncBit | delayTimeBit)) != 0 && sfxView != nullptr)
        sfxView->refreshDelayTimeKnob();
    if ((bits & morsoTypeBit) != 0 && pedalsView != nullptr)
        pedalsView->repaint();

    // Runs after the refreshes, and also with 0 when no bit was pending.
    if (onUpdatesAppliedForTest)
        onUpdatesAppliedForTest (bits);
}

void OrvVixAmpAudioProcessorEditor::refreshChannel()
{
    if (ampView == nullptr)
        return;
    // The channel is set first, so the button refresh, layout and repaint that follow run with the
    // new one.
    ampView->setChannel (isOn (processor.getValueTreeState(), "channelSwitch"));
    ampView->refreshPowerAmpButton();
    ampView->resized();
    ampView->repaint();
}

void OrvVixAmpAudioProcessorEditor::refreshPowerAmpLabel()
{
    if (ampView == nullptr)
        return;
    ampView->refreshPowerAmpButton();
    ampView->repaint();
}

void OrvVixAmpAudioProcessorEditor::refreshTabBypassButtons()
{
    // A change to one tab's bypass updates all four buttons from the stored values, so the mask
    // need not say which tab changed. The buttons are members and need no null test, unlike the
    // views.
    auto& state = processor.getValueTreeState();
    const std::pair<TabButton*, const char*> tabs[] { { &cabsTab, "tabBypassCab" },
                                                      { &pedalsTab, "tabBypassPedals" },
                                                      { &sfxTab, "tabBypassSfx" },
                                                      { &ampsTab, "tabBypassAmp" } };
    for (const auto& [tab, id] : tabs)
        tab->setBypassed (isOn (state, id));
}

void OrvVixAmpAudioProcessorEditor::refreshAllViews()
{
    // Reads the parameters directly and leaves pendingUpdateMask alone, so bits already waiting
    // are still applied by the poller's next pass.
    refreshTabBypassButtons();
    refreshChannel();
    if (ampView != nullptr)
    {
        ampView->refreshPowerAmpButton();
        ampView->repaint();
    }
    if (sfxView != nullptr)
        sfxView->refreshDelayTimeKnob();

    if (cabView != nullptr)
    {
        cabView->syncBlendWithCabPower();
        cabView->refreshBlendSlider();
    }
    repaint();
}
