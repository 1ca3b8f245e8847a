// AmpView: the amps page. One of the two amp channels at a time ("channelSwitch" off: CLEAN,
// on: CRUNCH), each with its own art: nine image knobs rebound to the shown channel, the
// channel button (the other amp's icon), a hotspot over the power switch for "tabBypassAmp"
// and the advanced card with six toggles behind "+". Message thread only.
#pragma once

#include "Processor/PluginProcessor.h"
#include "UI/ParameterAttachments.h"
#include "UI/SharedWidgets.h"
#include "UI/TabView.h"
#include "UI/Pages/PageCommon.h"

#include <array>
#include <memory>
#include <optional>

class AmpView : public TabView
{
public:
    class KnobLookAndFeel;
    class AmpBypassHotspot;
    class AdvancedAmpCard;

    explicit AmpView (OrvVixAmpAudioProcessor& processor);
    ~AmpView() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

    // Rebinds the nine knobs and the five channel toggles to channel 2 (true) or 1. While one
    // of them is held the change waits for its release, so no gesture is cut in two.
    void setChannel (bool channel2);
    void refreshPowerAmpButton();
    void toggleAdvancedPanel();

    bool isShowingChannel2() const noexcept { return boundChannel2; }
    bool isChannelChangePending() const noexcept { return pendingChannel2.has_value(); }
    bool isAdvancedPanelOpen() const;

    // The width of text on one line in font, rounded up; 0 for an empty text.
    static int measureTextWidth (const juce::Font& font, const juce::String& text);

    static constexpr int knobCount = 9;
    InteractiveSlider& getKnob (int i) noexcept { return knobs[(size_t) i]; }
    juce::TextButton& getAdvancedButton() noexcept { return advancedButton; }
    juce::TextButton& getChannelButton() noexcept { return channelButton; }
    juce::Component& getBypassHotspot() noexcept;
    AdvancedAmpCard* getAdvancedCard() const noexcept { return advancedCard.get(); }
    // The six toggles in card order: HPF, TIGHT, BRIGHT, SAG, power amp, SAFE.
    std::array<juce::TextButton*, 6> cardToggles() noexcept;

private:
    void setupKnob (InteractiveSlider& knob);
    void setupToggle (juce::TextButton& toggle, const juce::String& text);
    void installToggleTextFade (juce::TextButton& toggle);
    void setupAdvancedCard();
    void setupChannelButton();
    void layoutAdvancedCard();
    bool isAnyBoundControlHeld() const;
    void applyPendingChannel();

    OrvVixAmpAudioProcessor& processor;
    std::atomic<float>* channelSwitchValue = nullptr;
    std::atomic<float>* ampBypassValue = nullptr;
    juce::Image cleanBackground, crunchBackground, cleanKnobImage, crunchKnobImage, crunchSwitchImage,
        cleanSwitchImage, channel1Icon, channel2Icon;
    std::array<InteractiveSlider, knobCount> knobs;
    std::array<std::unique_ptr<SliderAttachment>, knobCount> knobAttachments;
    std::unique_ptr<KnobLookAndFeel> cleanKnobLook, crunchKnobLook;
    juce::TextButton brightButton, hpfButton, powerAmpButton, tightButton, safeButton, sagButton;
    std::unique_ptr<ButtonAttachment> brightAttachment, hpfAttachment, powerAmpAttachment, safeAttachment,
        tightAttachment, sagAttachment;
    std::unique_ptr<AdvancedAmpCard> advancedCard;
    juce::TextButton advancedButton { "advanced" };
    juce::TextButton channelButton { "A" };
    std::unique_ptr<AmpBypassHotspot> bypassHotspot;

    bool boundChannel2 = false;
    std::optional<bool> pendingChannel2;

    JUCE_DECLARE_NON_COPYABLE (AmpView)
};

// An amp knob image rotated to the knob's angle, in the largest centred square.
class AmpView::KnobLookAndFeel : public orvLAB::ui::pages::RotatingImageKnobLook
{
public:
    explicit KnobLookAndFeel (const juce::Image& knobImage)
        : RotatingImageKnobLook (knobImage, Position::passedIn, Fit::centredSquare)
    {
    }
};

// Invisible, over the art's power switch: a left click flips "tabBypassAmp".
class AmpView::AmpBypassHotspot : public juce::Component
{
public:
    explicit AmpBypassHotspot (OrvVixAmpAudioProcessor& processor) : processor (processor) {}
    void mouseDown (const juce::MouseEvent& event) override;

private:
    OrvVixAmpAudioProcessor& processor;
};

// The dark floating card behind the six advanced toggles.
class AmpView::AdvancedAmpCard : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};
