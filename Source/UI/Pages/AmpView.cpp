#include "UI/Pages/AmpView.h"

#include "UI/AaxAutomation.h"
#include "UI/ButtonLooks.h"
#include "UI/HoverAnimation.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"

namespace lay = orvLAB::ui::layout::amp;
using orvLAB::ui::toRect;
using namespace orvLAB::ui::pages;

namespace
{
struct KnobBinding
{
    const char* channel1;
    const char* channel2;
};

constexpr KnobBinding knobParameters[AmpView::knobCount] {
    { "ampCh1Vol1", "ampCh2Gain" },         { "ampCh1Vol2", "ampCh2Bloom" },   { "ampCh1Bass", "ampCh2Bass" },
    { "ampCh1Mid", "ampCh2Mid" },           { "ampCh1Treble", "ampCh2Treble" }, { "ampCh1Master", "ampCh2Master" },
    { "ampCh1Output", "ampCh2Output" },     { "ampCh1Presence", "ampCh2Presence" },
    { "ampCh1Depth", "ampCh2Depth" },
};

const char* const knobTooltips[2][2] { { "ampCh1 Vol1", "ampCh1 Vol2" }, { "7170 Gain", "7170 Bloom" } };
const char* const outputTooltip = "Amp Output (post power amp)";
constexpr int outputKnob = 6;

const juce::Colour missingBackground { 0xFF555555 };
constexpr float channelHoverAlpha = 0.15f;
constexpr float channelHoverCorner = 12.0f;

const char* pick (bool channel2, const KnobBinding& b) { return channel2 ? b.channel2 : b.channel1; }
} // namespace

//==============================================================================
void AmpView::AmpBypassHotspot::mouseDown (const juce::MouseEvent& event)
{
    if (! event.mods.isLeftButtonDown())
        return;
    toggleBoolGesture (processor.getValueTreeState(), "tabBypassAmp");
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================
AmpView::AmpView (OrvVixAmpAudioProcessor& p) : processor (p)
{
    auto& state = processor.getValueTreeState();
    bypassHotspot = std::make_unique<AmpBypassHotspot> (processor);
    tagControlForAaxAutomation (*bypassHotspot, state, "tabBypassAmp");
    bypassHotspot->setOpaque (false);
    bypassHotspot->setInterceptsMouseClicks (true, false);
    bypassHotspot->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    channelSwitchValue = state.getRawParameterValue ("channelSwitch");
    ampBypassValue = state.getRawParameterValue ("tabBypassAmp");

    cleanBackground = loadPageImage ("VIX_AMP_ZAVO_BG_png");
    cleanKnobImage = loadPageImage ("VIX_AMP_ZAVO_KNOB_png");
    crunchBackground = loadPageImage ("VIX_AMP_RARU_BG_png");
    crunchKnobImage = loadPageImage ("VIX_AMP_RARU_KNOB_png");
    crunchSwitchImage = loadPageImage ("VIX_AMP_RARU_SWITCH_png");
    cleanSwitchImage = loadPageImage ("VIX_AMP_ZAVO_SWITCH_png");
    channel1Icon = loadPageImage ("VIX_CH1_Icon_png");
    channel2Icon = loadPageImage ("VIX_CH2_Icon_png");

    cleanKnobLook = std::make_unique<KnobLookAndFeel> (cleanKnobImage);
    crunchKnobLook = std::make_unique<KnobLookAndFeel> (crunchKnobImage);
    for (auto& knob : knobs)
        setupKnob (knob);
    knobs[outputKnob].setTooltip (outputTooltip);

    setupAdvancedCard();
    setupChannelButton();

    addAndMakeVisible (*bypassHotspot);
    bypassHotspot->setEnabled (true);
    bypassHotspot->toFront (false);

    setChannel (isOn (channelSwitchValue));
    refreshPowerAmpButton();
}

AmpView::~AmpView()
{
    for (auto& knob : knobs)
    {
        knob.setLookAndFeel (nullptr);
        knob.removeMouseListener (this);
    }
    for (auto* toggle : cardToggles())
    {
        toggle->setLookAndFeel (nullptr);
        toggle->removeMouseListener (this);
    }
    bypassHotspot->setLookAndFeel (nullptr);
    advancedButton.setLookAndFeel (nullptr);
    channelButton.setLookAndFeel (nullptr);
}

void AmpView::setupKnob (InteractiveSlider& knob)
{
    setupRotaryKnob (knob);
    knob.setLookAndFeel (cleanKnobLook.get());
    addAndMakeVisible (knob);
    knob.addMouseListener (this, false); // to apply a channel change that waited for the release
}

void AmpView::setupChannelButton()
{
    addAndMakeVisible (channelButton);
    channelButton.setClickingTogglesState (false);
    channelButton.setButtonText ({});
    registerHoverFade (channelButton, false);
    channelButton.setLookAndFeel (&orvLAB::ui::getNoDrawLookAndFeel());
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        channelButton.setColour (id, juce::Colours::transparentBlack);
    tagControlForAaxAutomation (channelButton, processor.getValueTreeState(), "channelSwitch");
    // The page follows only when the change comes back through the editor's fan-out.
    channelButton.onClick = [this] { toggleBoolGesture (processor.getValueTreeState(), "channelSwitch"); };
}

juce::Component& AmpView::getBypassHotspot() noexcept
{
    return *bypassHotspot;
}

//==============================================================================
bool AmpView::isAnyBoundControlHeld() const
{
    for (auto& knob : knobs)
        if (isHeld (knob))
            return true;
    for (auto* toggle : { &brightButton, &hpfButton, &tightButton, &sagButton, &powerAmpButton })
        if (isHeld (*toggle))
            return true;
    return false;
}

void AmpView::setChannel (bool crunch)
{
    if (isAnyBoundControlHeld())
    {
        pendingChannel2 = crunch;
        return;
    }
    pendingChannel2.reset();
    boundChannel2 = crunch;

    for (auto& attachment : knobAttachments)
        attachment.reset();
    brightAttachment.reset();
    hpfAttachment.reset();
    tightAttachment.reset();
    sagAttachment.reset();
    powerAmpAttachment.reset();

    auto& state = processor.getValueTreeState();
    for (int i = 0; i < knobCount; ++i)
    {
        const auto* id = pick (crunch, knobParameters[i]);
        knobAttachments[(size_t) i] = std::make_unique<SliderAttachment> (state, id, knobs[(size_t) i]);
        tagControlForAaxAutomation (knobs[(size_t) i], state, id);
    }
    brightAttachment = std::make_unique<ButtonAttachment> (state, crunch ? "ampCh2Bright" : "ampCh1Bright", brightButton);
    tagControlForAaxAutomation (brightButton, state, crunch ? "ampCh2Bright" : "ampCh1Bright");
    hpfAttachment = std::make_unique<ButtonAttachment> (state, crunch ? "ampCh2HPF" : "ampCh1HPF", hpfButton);
    tagControlForAaxAutomation (hpfButton, state, crunch ? "ampCh2HPF" : "ampCh1HPF");
    tightAttachment.reset (makeButtonAttachment (state, crunch ? "ampCh2Djent" : "ampCh1Djent", tightButton));
    sagAttachment.reset (makeButtonAttachment (state, crunch ? "ampCh2SagOn" : "ampCh1SagOn", sagButton));
    powerAmpAttachment.reset (makeButtonAttachment (state, crunch ? "ampCh2PowerAmp6L6" : "ampCh1PowerAmp6L6",
                                                    powerAmpButton));

    for (int i = 0; i < 2; ++i)
        knobs[(size_t) i].setTooltip (knobTooltips[crunch ? 1 : 0][i]);
}

// A control that was held during a channel change has been let go: the editor's refresh
// of the channel runs now, after the control's own release ended its gesture.
void AmpView::mouseUp (const juce::MouseEvent&)
{
    if (pendingChannel2.has_value())
        applyPendingChannel();
}

void AmpView::applyPendingChannel()
{
    if (isAnyBoundControlHeld())
        return;
    setChannel (*pendingChannel2);
    refreshPowerAmpButton();
    resized();
    repaint();
}

//==============================================================================
void AmpView::resized()
{
    const bool crunch = boundChannel2;
    auto* look = crunch ? crunchKnobLook.get() : cleanKnobLook.get();
    for (int i = 0; i < knobCount; ++i)
    {
        auto& knob = knobs[(size_t) i];
        if (&knob.getLookAndFeel() != look)
            knob.setLookAndFeel (look);
        knob.setBounds (toRect (crunch ? lay::crunchKnob (i) : lay::cleanKnob (i)));
    }
    advancedButton.setBounds (toRect (lay::advancedButton));
    channelButton.setBounds (toRect (lay::channelButton));
    layoutAdvancedCard();
    bypassHotspot->setBounds (toRect (crunch ? lay::crunchPowerSwitch : lay::cleanPowerSwitch));
    bypassHotspot->setEnabled (true);
    bypassHotspot->setVisible (true);
    bypassHotspot->toFront (false);
}

void AmpView::paint (juce::Graphics& g)
{
    const bool crunch = boundChannel2;
    const auto& background = crunch ? crunchBackground : cleanBackground;
    if (background.isValid())
        drawStretched (g, background, getLocalBounds().toFloat());
    else
        g.fillAll (missingBackground);

    if (ampBypassValue != nullptr && ! isOn (ampBypassValue))
        drawStretched (g, crunch ? crunchSwitchImage : cleanSwitchImage,
                       toRect (crunch ? lay::crunchPowerSwitch : lay::cleanPowerSwitch).toFloat());
}

void AmpView::paintOverChildren (juce::Graphics& g)
{
    // The other channel's amp, which a click selects.
    drawStretched (g, boundChannel2 ? channel1Icon : channel2Icon, channelButton.getBounds().toFloat());
    const float a = getHoverFadeAlpha (channelButton, channelButton.isMouseOver (true));
    if (a > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) juce::roundToInt (a * channelHoverAlpha * 255.0f)));
        g.fillRoundedRectangle (channelButton.getBounds().toFloat(), channelHoverCorner);
    }
}
