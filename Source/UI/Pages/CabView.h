// CabView: the cabs page. The post-cab EQ card with its EQ and UNMUD switches above two cab
// slots (selector, VOL, power, phase, DELAY), the blend between them with its memory, the
// short room and RANDO. Message thread only.
#pragma once

#include "Processor/PluginProcessor.h"
#include "UI/HoverAnimation.h"
#include "UI/ParameterAttachments.h"
#include "UI/SharedWidgets.h"
#include "UI/TabView.h"
#include "UI/Pages/CabSelector.h"

#include <memory>
#include <optional>
#include <vector>

// A cab slot's polarity switch: the power key's body with "PH", red while flipped. What it
// shows comes from the parameter, not from its toggle state.
class PhaseFlipButton : public juce::TextButton
{
public:
    PhaseFlipButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String parameterID;
};

class CabView : public TabView
{
public:
    class EqCard;
    class XYSliderLookAndFeel;
    class CabViewLNF;

    CabView (OrvVixAmpAudioProcessor& processor, juce::LookAndFeel& knobLook);
    ~CabView() override;

    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The editor's tick while the page shows: hints, the EQ card's fades, the UNMUD glow and
    // the selectors' flashes.
    void tick (juce::uint32 nowMs, float unmudMeter);
    // The editor's every tick, shown or not: each selector takes over a change of its slot
    // made elsewhere (a host restore, the other slot's load), so a save reads what plays.
    void refreshSelectors();

    // ---- Refreshes the editor's fan-out and refreshAllViews call ----
    void refreshEqButton();
    void refreshEqCardState();
    void repaintEqAndUnmudSwitches();
    void refreshBlendSlider();
    // The blend memory: moves "cabBlend" to the remaining cab's end when the cabs stop being
    // both on, and puts the remembered blend back when both are on again.
    void syncBlendWithCabPower();

    // ---- RANDO ----
    void randomizeCabs();
    // A new index in 1..count other than current (and other than avoid when that leaves a
    // choice; avoid <= 0 avoids nothing); none for fewer than two entries.
    static std::optional<int> pickRandomCab (int count, int current, int avoid);
    // Tests seed the engine RANDO draws from on this thread.
    static void seedRandomEngineForTest (unsigned int seed);

    // ---- The preset library's access to the slots ----
    void applyCabSelection (int slot, bool useUser, int index);
    bool getCabSelection (int slot, bool& isUser, int& index);
    CabSelector* getSelector (int slot) const noexcept { return slot == 2 ? selector2.get() : selector1.get(); }

    // The blend readout for a blend position v: "100% CAB 1" at 0, "100% CAB 2" at 1, else
    // "a% / b%".
    static juce::String blendReadoutText (float v);

    // Blend memory (the fan-out's refreshAllViews runs syncBlendWithCabPower on them).
    bool bothOnLast = true;
    float savedBlend = 0.5f;

    // ---- Read access for tests ----
    EqCard* getEqCard() const noexcept { return eqCard.get(); }
    juce::TextButton& getEqButton() noexcept { return eqButton; }
    juce::TextButton& getUnmudButton() noexcept { return unmudButton; }
    juce::TextButton& getRandoButton() noexcept { return randoButton; }
    InteractiveSlider& getKnob (int i) noexcept { return *knobs[(size_t) i]; }
    InteractiveSlider& getBlendBar() noexcept { return blendBar; }
    InteractiveSlider& getRoomBar() noexcept { return roomBar; }
    juce::Label& getBlendReadout() noexcept { return blendReadout; }
    juce::Label& getCaption (int i) noexcept { return *captions[(size_t) i]; }
    PhaseFlipButton& getPhaseButton (int slot) noexcept { return slot == 2 ? cab2Phase : cab1Phase; }
    OnOffButton& getPowerButton (int slot) noexcept { return slot == 2 ? cab2Power : cab1Power; }
    HoverHint* getHint (int i) const noexcept { return hints[(size_t) i].get(); }
    juce::Rectangle<int> unmudGlowArea() const;
    // The UNMUD meter value at the last repaint of the glow area it caused.
    float getLastUnmudMeter() const noexcept { return lastUnmudMeter; }

private:
    void setupKnobs (juce::LookAndFeel& knobLook);
    void setupBars();
    void setupSwitches();
    void eqSwitchClicked();
    bool eqIsOn() const;
    juce::String knobValueText (int knob) const;
    juce::String roomValueText() const;
    void updateBlendReadout();

    // Members in declaration order; the destructor clears every look first, and the
    // attachments go before the controls they bind.
    std::unique_ptr<EqCard> eqCard;
    juce::TextButton eqButton, unmudButton, randoButton;
    std::unique_ptr<ButtonAttachment> unmudAttachment;
    juce::AudioParameterBool* eqBypassParameter = nullptr;
    float lastUnmudMeter = 0.0f;
    std::unique_ptr<CabViewLNF> pageLook;
    OrvVixAmpAudioProcessor& processor;
    std::atomic<float>* cab1OnValue = nullptr;
    std::atomic<float>* cab2OnValue = nullptr;
    std::atomic<float>* unmudOnValue = nullptr;
    std::unique_ptr<CabSelector> selector1, selector2;
    InteractiveSlider cab1Vol, cab1Delay, cab2Vol, cab2Delay;
    PhaseFlipButton cab1Phase, cab2Phase;
    OnOffButton cab1Power, cab2Power;
    InteractiveSlider blendBar, roomBar;
    juce::Label cab1VolCaption, cab1DelayCaption, cab2VolCaption, cab2DelayCaption, blendReadout, roomCaption;
    std::array<std::unique_ptr<HoverHint>, 5> hints; // the four knobs, then ROOM
    std::vector<std::unique_ptr<SliderAttachment>> sliderAttachments;
    std::unique_ptr<ButtonAttachment> cab1PhaseAttachment, cab2PhaseAttachment;
    std::unique_ptr<ButtonAttachment> cab1PowerAttachment, cab2PowerAttachment;
    std::unique_ptr<XYSliderLookAndFeel> barLook;

    // Index order: cab 1 VOL, cab 1 DELAY, cab 2 VOL, cab 2 DELAY.
    const std::array<InteractiveSlider*, 4> knobs { &cab1Vol, &cab1Delay, &cab2Vol, &cab2Delay };
    const std::array<juce::Label*, 4> captions { &cab1VolCaption, &cab1DelayCaption, &cab2VolCaption,
                                                 &cab2DelayCaption };

    JUCE_DECLARE_NON_COPYABLE (CabView)
};

// The upper card: eleven vertical sliders (HPF, eight bells, LPF, UNMUD) drawn as caps that
// cross-fade between black and the section's colour as the EQ or UNMUD switch turns.
class CabView::EqCard : public juce::Component
{
public:
    explicit EqCard (OrvVixAmpAudioProcessor& processor);
    ~EqCard() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void tick (juce::uint32 nowMs);
    void setEqEnabled (bool on);
    void setUnmudEnabled (bool on);

    static constexpr int fadeMs = 250;
    static constexpr int maxTickStepMs = 100;

    InteractiveSlider& getSlider (int band) noexcept { return *sliders[band]; }
    juce::Label& getCaption (int band) noexcept { return *captions[band]; }
    int getNumBands() const noexcept { return sliders.size(); }
    float getEqAlpha() const noexcept { return eqAlpha; }
    float getUnmudAlpha() const noexcept { return unmudAlpha; }
    // The cap's rectangle of a band at its slider's current value, in card coordinates.
    juce::Rectangle<float> capArea (int band) const;

private:
    void switchSectionOn (int band);
    void setCaptionLook (int first, int last, float alpha);

    juce::OwnedArray<InteractiveSlider> sliders;
    juce::OwnedArray<juce::Label> captions;
    juce::OwnedArray<SliderAttachment> attachments;
    std::vector<std::unique_ptr<HoverHint>> hints;
    OrvVixAmpAudioProcessor* processor;
    bool eqEnabled = true;
    bool unmudEnabled = true;
    float eqAlpha = 1.0f;
    float unmudAlpha = 1.0f;
    juce::uint32 lastTickMs = 0;
};

// The blend and ROOM bars: a thin dark track, a white fill up to the thumb (not on a bar with
// "orvHideProgressFill", not while disabled) and a white thumb with a two-layer soft shadow.
class CabView::XYSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
};

// The page's own look: popup menus in Montserrat Light 18.
class CabView::CabViewLNF : public juce::LookAndFeel_V4
{
public:
    juce::Font getPopupMenuFont() override;
};
