/*
 * Builds the rack page's controls, ties them to parameters and places them over the page art. The
 * constructor loads the images, then makes the looks, the knobs and switches with their
 * attachments, and last the value bubbles, as each step uses what came before. A switch keeps its
 * state in a hidden toggle: painting reads the toggle, and a press clicks it instead of writing
 * the parameter directly. Knobs, bubbles, knobBounds and the RackKnob values share one index, so a
 * change to the order in one place has to be made in all of them.
 */
#include "UI/Pages/SFXView.h"

#include "UI/AaxAutomation.h"
#include "UI/Fonts.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"
#include "UI/Pages/RackValueTexts.h"

namespace lay = orvLAB::ui::layout;
using orvLAB::ui::toRect;
using namespace orvLAB::ui::pages;

namespace
{
constexpr int bubbleHoldMs = 2500, bubbleFadeInMs = 50, bubbleFadeOutMs = 250;
constexpr float bubbleFontHeight = 15.0f;

// Indexed like the knobs array in the header: resized() gives entry i to knob i, so a swapped pair
// here would swap two knobs on the page.
const lay::Rect knobBounds[SFXView::knobCount] {
    lay::rack::delayTimeKnob,      lay::rack::delayFeedbackKnob, lay::rack::delayModDepthKnob,
    lay::rack::delayMixKnob,       lay::rack::delayLevelKnob,    lay::rack::reverbPredelayKnob,
    lay::rack::reverbDecayKnob,    lay::rack::reverbHpfKnob,     lay::rack::reverbLpfKnob,
    lay::rack::reverbMixKnob,      lay::rack::reverbTailKnob,    lay::rack::chorusRateKnob,
    lay::rack::chorusDepthKnob,    lay::rack::chorusMixKnob,
};
// Five delay knobs take indices 0 to 4 and six reverb knobs 5 to 10, so the chorus starts at 11. A
// knob added before the chorus moves this number.
constexpr int firstChorusKnob = 11;

// A switch whose image failed to load is never given bounds. It keeps its empty size, so it
// neither draws nor takes clicks.
void placeSwitch (juce::Component* control, const juce::Image& art, const lay::Rect& bounds)
{
    if (control != nullptr && art.isValid())
        control->setBounds (toRect (bounds));
}

} // namespace

//==============================================================================
SFXView::HiddenToggleSwitch::HiddenToggleSwitch (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // Tags the visible component, which is the one under the mouse. The hidden toggle gets its own
    // tag inside makeButtonAttachment.
    tagControlForAaxAutomation (*this, state, id);
    toggle.setClickingTogglesState (true);
    // Listening starts before the attachment is made, so the toggle's first sync with the
    // parameter already reaches buttonStateChanged.
    toggle.addListener (this);
    // Takes ownership of the raw pointer. The attachment is declared after the toggle and is
    // therefore destroyed before it, while the button it listens to still exists.
    attachment.reset (makeButtonAttachment (state, id, toggle));
    repaint();
    // Clicks land on this component itself and not on any child, so the mouseDown of the derived
    // classes sees every press.
    setInterceptsMouseClicks (true, false);
}

SFXView::HiddenToggleSwitch::~HiddenToggleSwitch()
{
    toggle.removeListener (this);
}

SFXView::ImageToggleButton::ImageToggleButton (juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                               const juce::Image& lampImage)
    : HiddenToggleSwitch (state, id), lamp (lampImage)
{
}

void SFXView::ImageToggleButton::paint (juce::Graphics& g)
{
    // With inverted set the test flips: toggle off gives false != true, which is lit, and toggle
    // on gives true != true, which is dark. A dark lamp draws nothing and leaves the page art
    // visible.
    const bool lit = toggle.getToggleState() != inverted;
    if (lit)
        drawStretched (g, lamp, getLocalBounds().toFloat());
}

void SFXView::ImageToggleButton::mouseDown (const juce::MouseEvent&)
{
    // Both flags count, because refreshStereoModeButton disables the switch and its toggle.
    // triggerClick posts a message, so the toggle still has its old state when this returns.
    if (isEnabled() && toggle.isEnabled())
        toggle.triggerClick();
}

std::unique_ptr<SFXView::ImageToggleButton> makeImageToggleButton (juce::AudioProcessorValueTreeState& state,
                                                                   const juce::String& parameterID,
                                                                   const juce::Image& lamp)
{
    return std::make_unique<SFXView::ImageToggleButton> (state, parameterID, lamp);
}

SFXView::ImageStateButton::ImageStateButton (juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                             const juce::Image& off, const juce::Image& on)
    : HiddenToggleSwitch (state, id), offImage (off), onImage (on)
{
}

void SFXView::ImageStateButton::paint (juce::Graphics& g)
{
    // Unlike the lamp, one image is drawn in either state, so the button does not depend on the
    // art below it.
    drawStretched (g, toggle.getToggleState() ? onImage : offImage, getLocalBounds().toFloat());
}

void SFXView::ImageStateButton::mouseDown (const juce::MouseEvent&)
{
    toggle.triggerClick();
}

//==============================================================================
SFXView::SFXView (OrvVixAmpAudioProcessor& p)
    : TabView (PageArt ("VIX_RACK_BG_png").data, PageArt ("VIX_RACK_BG_png").size), processor (p)
{
    auto& state = processor.getValueTreeState();
    // The images come first because the looks and switches receive them in their constructors.
    // Assigning a new image to one of these members later would not change a switch already made.
    reverbPowerLamp = loadPageImage ("VIX_RACK_REV_SWITCH_ON_png");
    delayPowerLamp = loadPageImage ("VIX_RACK_DLY_SWITCH_ON_png");
    chorusPowerLamp = loadPageImage ("LED_RACK_CHO_SWITCH_ON_png");
    delaySyncLamp = loadPageImage ("VIX_DLY_SYNC_png");
    delayModTypeLamp = loadPageImage ("VIX_DLY_CHO_png");
    delayStereoLamp = loadPageImage ("VIX_DLY_MS_png");
    chorusPositionOnLamp = loadPageImage ("VIX_RACK_CHO_LED_ON_png");
    chorusPositionOffLamp = loadPageImage ("VIX_RACK_CHO_LED_OFF_png");
    delayKnobImage = loadPageImage ("VIX_RACK_DLY_KNOB_png");
    reverbKnobImage = loadPageImage ("VIX_RACK_REV_KNOB_png");
    chorusKnobImage = loadPageImage ("VIX_RACK_CHO_KNOB_png");

    delayKnobLook = std::make_unique<ImageKnobLookAndFeel> (delayKnobImage);
    reverbKnobLook = std::make_unique<ImageKnobLookAndFeel> (reverbKnobImage);
    chorusKnobLook = std::make_unique<ImageKnobLookAndFeel> (chorusKnobImage);

    for (auto* knob : { &delayTime, &delayFeedback, &delayModDepth, &delayMix, &delayLevel })
        setupKnob (*knob, *delayKnobLook, false);

    delayPower = makeImageToggleButton (state, "delayRackOn", delayPowerLamp);
    delaySync = makeImageToggleButton (state, "delayRackSync", delaySyncLamp);
    delayModType = makeImageToggleButton (state, "delayRackModMode", delayModTypeLamp);
    delayModType->inverted = true; // lit for "Chorus" (off)
    delayStereo = makeImageToggleButton (state, "delayRackStereoMode", delayStereoLamp);
    for (auto* lamp : { delayPower.get(), delayModType.get(), delayStereo.get(), delaySync.get() })
        addAndMakeVisible (lamp);

    // Four of the five delay knobs get a slider attachment. delayTime gets none, since it moves
    // between two parameters, and bindDelayTimeKnob handles it.
    delayFeedbackAttachment = makeSliderAttachmentUnique (state, "delayRackFeedback", delayFeedback);
    delayModDepthAttachment = makeSliderAttachmentUnique (state, "delayRackModDepth", delayModDepth);
    delayMixAttachment = makeSliderAttachmentUnique (state, "delayRackMix", delayMix);
    delayLevelAttachment = makeSliderAttachmentUnique (state, "delayRackLevel", delayLevel);
    bindDelayTimeKnob();

    // reverbHpf has its own slider type. Without the cast the list would mix pointer types and
    // auto could not deduce one.
    for (auto* knob : { &reverbPredelay, &reverbDecay, (InteractiveSlider*) &reverbHpf, &reverbLpf, &reverbMix,
                        &reverbTail })
        setupKnob (*knob, *reverbKnobLook, true);
    reverbPower = makeImageToggleButton (state, "reverbRackOn", reverbPowerLamp);
    addAndMakeVisible (*reverbPower);
    reverbPredelayAttachment = makeSliderAttachmentUnique (state, "reverbRackPredelay", reverbPredelay);
    reverbDecayAttachment = makeSliderAttachmentUnique (state, "reverbRackDecay", reverbDecay);
    reverbHpfAttachment = makeSliderAttachmentUnique (state, "reverbRackHpf", reverbHpf);
    reverbLpfAttachment = makeSliderAttachmentUnique (state, "reverbRackLpf", reverbLpf);
    reverbMixAttachment = makeSliderAttachmentUnique (state, "reverbRackMix", reverbMix);
    reverbTailAttachment = makeSliderAttachmentUnique (state, "reverbRackTail", reverbTail);

    for (auto* knob : { &chorusRate, &chorusDepth, &chorusMix })
        setupKnob (*knob, *chorusKnobLook, true);
    chorusPower = makeImageToggleButton (state, "chorusRackOn", chorusPowerLamp);
    // The off image goes before the on image. Both have the same type, so the compiler would not
    // notice a swap.
    chorusPosition = std::make_unique<ImageStateButton> (state, "chorusRackPrePost", chorusPositionOffLamp,
                                                         chorusPositionOnLamp);
    addAndMakeVisible (*chorusPower);
    addAndMakeVisible (*chorusPosition);
    chorusRateAttachment = makeSliderAttachmentUnique (state, "chorusRackRate", chorusRate);
    chorusDepthAttachment = makeSliderAttachmentUnique (state, "chorusRackDepth", chorusDepth);
    chorusMixAttachment = makeSliderAttachmentUnique (state, "chorusRackMix", chorusMix);

    // Last, so that the bubbles follow the knobs in child order and are drawn over them.
    createBubbles();
}

// Knobs hold plain pointers to looks this page owns, so they are detached before any member is
// destroyed.
SFXView::~SFXView()
{
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
    delayTime.removeMouseListener (this);
}

void SFXView::setupKnob (InteractiveSlider& knob, ImageKnobLookAndFeel& look, bool whiteTextBox)
{
    setupRotaryKnob (knob);
    if (whiteTextBox)
    {
        // Colours set on the slider itself win over those of its look. They follow setupRotaryKnob
        // so that the shared setup cannot replace them.
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    }
    // The slider does not own the look. Whoever passes one in keeps it alive until the knob is
    // detached, as the destructor does.
    knob.setLookAndFeel (&look);
    addAndMakeVisible (knob);
}

void SFXView::createBubbles()
{
    auto& state = processor.getValueTreeState();
    for (int i = 0; i < knobCount; ++i)
    {
        auto& bubble = bubbles[(size_t) i];
        // The cast makes the loop index the RackKnob value, so that enum has to list the knobs in
        // the order of the knobs array.
        bubble = std::make_unique<rackKnobValueOverlay> (*knobs[(size_t) i],
                                                         orvLAB::ui::makeRackValueText (state, (orvLAB::ui::RackKnob) i),
                                                         bubbleHoldMs, bubbleFadeInMs, bubbleFadeOutMs);
        bubble->font = getMontserratMediumFont (bubbleFontHeight);
        bubble->repaint();
        // Added without being made visible, so a bubble starts hidden.
        addChildComponent (*bubble);
    }
}

//==============================================================================
void SFXView::resized()
{
    placeSwitch (delayPower.get(), delayPowerLamp, lay::rack::delayPowerSwitch);
    placeSwitch (delaySync.get(), delaySyncLamp, lay::rack::delaySyncSwitch);
    placeSwitch (delayModType.get(), delayModTypeLamp, lay::rack::delayModTypeSwitch);
    placeSwitch (delayStereo.get(), delayStereoLamp, lay::rack::delayStereoSwitch);
    placeSwitch (reverbPower.get(), reverbPowerLamp, lay::rack::reverbPowerSwitch);
    placeSwitch (chorusPower.get(), chorusPowerLamp, lay::rack::chorusPowerSwitch);
    // Both position images share this rectangle, and the on image decides whether the button is
    // placed.
    placeSwitch (chorusPosition.get(), chorusPositionOnLamp, lay::rack::chorusPrePostButton);

    for (int i = 0; i < knobCount; ++i)
        knobs[(size_t) i]->setBounds (toRect (knobBounds[i]));

    for (int i = 0; i < knobCount; ++i)
    {
        auto* bubble = bubbles[(size_t) i].get();
        // The slots are null until createBubbles has filled them.
        if (bubble == nullptr)
            continue;
        // Delay and reverb bubbles cover their knob's own rectangle. From index 11 on the area is
        // derived from it: the reverb tail (10) keeps its bounds, the chorus rate (11) goes
        // through chorusBubbleFor.
        const auto area = i >= firstChorusKnob ? lay::rack::chorusBubbleFor (knobBounds[i]) : knobBounds[i];
        bubble->setBounds (area.x, area.y, juce::jmax (0, area.w), juce::jmax (0, area.h));
        // Raises the bubble above its siblings; false leaves the keyboard focus where it is.
        bubble->toFront (false);
    }
}

void SFXView::tickValueOverlays (juce::uint32 nowMs)
{
    for (auto& bubble : bubbles)
        if (bubble != nullptr)
            bubble->tick (nowMs);
}

void SFXView::repaintPrePostButton()
{
    if (chorusPosition != nullptr)
        chorusPosition->repaint();
}

void SFXView::refreshStereoModeButton()
{
    if (delayStereo == nullptr)
        return;
    // Mono means one channel on both sides. One in and two out does not count, and the switch
    // stays usable there.
    const bool mono = processor.getTotalNumInputChannels() == 1 && processor.getTotalNumOutputChannels() == 1;
    const bool stereo = isOn (processor.getValueTreeState(), "delayRackStereoMode");
    // Sent without notification so the attachment does not write the forced off state to the
    // parameter. With the parameter on, a mono bus shows off, and the next refresh on a wider bus
    // shows on again.
    delayStereo->toggle.setToggleState (! mono && stereo, juce::dontSendNotification);
    // The toggle is not a child of the switch, so disabling the switch would not reach it. Both
    // are set.
    delayStereo->toggle.setEnabled (! mono);
    delayStereo->setEnabled (! mono);
    // The silent change above does not call buttonStateChanged on the switch, so it has to be
    // repainted here.
    delayStereo->repaint();
}

void SFXView::refreshStereoModeAndLayout()
{
    refreshStereoModeButton();
    resized();
}
