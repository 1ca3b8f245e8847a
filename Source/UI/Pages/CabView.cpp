/*
 * Lays out and drives the page with two cab slots, their level, delay, phase and power controls,
 * the blend and room bars, the EQ card and the switches. The processor's parameters are the shared
 * state: the refresh methods copy them onto controls without notifying, while eqSwitchClicked and
 * syncBlendWithCabPower write them. The constructor attaches the controls first and corrects the
 * blend bar afterwards. tick() advances hints, EQ card, glow and selector flashes from the
 * caller's clock. Cab choices pass through the two selectors, whether they come from randomizeCabs
 * or applyCabSelection.
 */
#include "UI/Pages/CabView.h"

#include "DSP/BuiltInCabIrs.h"
#include "UI/AaxAutomation.h"
#include "UI/ButtonLooks.h"
#include "UI/Fonts.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"

#include <random>

namespace lay = orvLAB::ui::layout::cab;
using orvLAB::ui::toRect;
using namespace orvLAB::ui::pages;

namespace
{
const juce::Identifier hideProgressFill { "orvHideProgressFill" };
constexpr float captionFontHeight = 18.0f;
// Fine dragging needs eight times the travel of normal dragging, here and for the bars: 8 x 2200 =
// 17600 and 8 x 425 = 3400.
constexpr int delayDragDistance = 2200, delayFineDragDistance = 17600;
constexpr int barDragDistance = 425, barFineDragDistance = 3400;
constexpr double hintHoldSeconds = 2.5, hintFadeSeconds = 0.25;
constexpr int unmudGlowMargin = 24;
constexpr float unmudRepaintStep = 0.01f;
// Covers the selector's whole flash, 50 ms up and 300 ms down. A smaller value would stop the
// repaints while the highlight is still visible.
constexpr int selectorFlashMs = 350;
// The readout truncates (1 - v) x 100; the tolerance keeps float rounding of a step such as
// 0.33 from showing one percent too few.
constexpr float readoutTolerance = 1.0e-3f;

// Entry i of this table and the two below belongs to knob i, so they must be reordered together.
// Volumes stand at even places and delays at odd ones, which knobValueText relies on.
const char* const knobParameterIds[] { "cab1Vol", "cab1Delay", "cab2Vol", "cab2Delay" };
const char* const knobCaptionTexts[] { "VOL", "DELAY", "VOL", "DELAY" };
const orvLAB::ui::layout::Rect knobBounds[] { lay::cab1VolKnob, lay::cab1DelayKnob, lay::cab2VolKnob,
                                              lay::cab2DelayKnob };

std::mt19937& randomEngine()
{
    // Each thread has its own engine, seeded from the system on first use, so no lock is needed.
    // Seeding for a test therefore affects only the thread that makes the call.
    thread_local std::mt19937 engine { std::random_device{}() };
    return engine;
}

const juce::Image& eqLedImage()
{
    static const juce::Image image = loadPageImage ("CAB_EQLED_ON_png");
    return image;
}

// The UNMUD switch's lit art (the resource table names it BRISK).
const juce::Image& unmudLedImage()
{
    static const juce::Image image = loadPageImage ("CAB_BRISKLED_ON_png");
    return image;
}
} // namespace

//==============================================================================
CabView::CabView (OrvVixAmpAudioProcessor& p, juce::LookAndFeel& knobLook)
    : TabView (PageArt ("CAB_BG_png").data, PageArt ("CAB_BG_png").size),
      processor (p),
      cab1Phase (p.getValueTreeState(), "cab1PhaseFlip"),
      cab2Phase (p.getValueTreeState(), "cab2PhaseFlip"),
      cab1Power (p.getValueTreeState(), "cab1On"),
      cab2Power (p.getValueTreeState(), "cab2On")
{
    // The pointers to the live values are looked up once, so painting and refreshing can read the
    // current state without a search by name.
    auto& state = processor.getValueTreeState();
    cab1OnValue = state.getRawParameterValue ("cab1On");
    cab2OnValue = state.getRawParameterValue ("cab2On");
    unmudOnValue = state.getRawParameterValue ("unmudOn");

    pageLook = std::make_unique<CabViewLNF>();
    setLookAndFeel (pageLook.get());
    setOpaque (false);
    barLook = std::make_unique<XYSliderLookAndFeel>();

    selector1 = std::make_unique<CabSelector> (processor, "cab1Index", "CAB 1");
    selector2 = std::make_unique<CabSelector> (processor, "cab2Index", "CAB 2");
    for (juce::Component* c : { (juce::Component*) selector1.get(), (juce::Component*) selector2.get(),
                                (juce::Component*) &cab1Power, (juce::Component*) &cab2Power,
                                (juce::Component*) &cab1Phase, (juce::Component*) &cab2Phase })
        addAndMakeVisible (c);
    cab1PowerAttachment = std::make_unique<ButtonAttachment> (state, "cab1On", cab1Power);
    tagControlForAaxAutomation (cab1Power, state, "cab1On");
    cab2PowerAttachment = std::make_unique<ButtonAttachment> (state, "cab2On", cab2Power);
    tagControlForAaxAutomation (cab2Power, state, "cab2On");

    setupKnobs (knobLook);
    setupBars();

    for (int i = 0; i < 4; ++i)
        sliderAttachments.emplace_back (makeSliderAttachment (state, knobParameterIds[i], *knobs[(size_t) i]));
    sliderAttachments.emplace_back (makeSliderAttachment (state, "cabBlend", blendBar));
    sliderAttachments.emplace_back (makeSliderAttachment (state, "shortRoomMix", roomBar));
    cab1PhaseAttachment.reset (makeButtonAttachment (state, "cab1PhaseFlip", cab1Phase));
    cab2PhaseAttachment.reset (makeButtonAttachment (state, "cab2PhaseFlip", cab2Phase));

    // syncBlendWithCabPower writes savedBlend back when both cabs come on, so it has to start from
    // the real blend and not from a default.
    if (const auto* blend = state.getRawParameterValue ("cabBlend"))
        savedBlend = blend->load();
    // Has to follow the blend attachment, which sets the bar to the parameter's value when it is
    // made. With one cab off the bar must stand at an end instead, whatever "cabBlend" holds.
    refreshBlendSlider();

    eqCard = std::make_unique<EqCard> (processor);
    addAndMakeVisible (*eqCard);
    setupSwitches();

    refreshEqButton();
    repaint (eqButton.getBounds());
    refreshEqCardState();
}

CabView::~CabView()
{
    // A component keeps a plain pointer to its look, so every look set on a child or on the page
    // is taken off here before the look objects owned by the page are destroyed.
    for (auto* knob : knobs)
        knob->setLookAndFeel (nullptr);
    for (juce::Component* c : { (juce::Component*) &blendBar, (juce::Component*) &roomBar,
                                (juce::Component*) &unmudButton, (juce::Component*) &eqButton,
                                (juce::Component*) &randoButton })
        c->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void CabView::setupKnobs (juce::LookAndFeel& knobLook)
{
    for (int i = 0; i < 4; ++i)
    {
        auto& knob = *knobs[(size_t) i];
        auto& caption = *captions[(size_t) i];
        knob.setLookAndFeel (&knobLook);
        setupRotaryKnob (knob);
        addAndMakeVisible (knob);
        registerHoverFade (knob, false);
        caption.setText (knobCaptionTexts[i], juce::dontSendNotification);
        caption.setJustificationType (juce::Justification::centred);
        caption.setFont (getMontserratMediumFont (captionFontHeight));
        caption.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (caption);
    }
    for (auto* delay : { &cab1Delay, &cab2Delay })
    {
        delay->normalDragDistance = delayDragDistance;
        delay->fineDragDistance = delayFineDragDistance;
    }
    // Each hint receives a function and not a finished text, so the value is read when the hint
    // asks for it. The index is captured by value because the loop variable is gone by then.
    for (int i = 0; i < 4; ++i)
        hints[(size_t) i] = attachHoverHint (*knobs[(size_t) i], *captions[(size_t) i], [this, i] { return knobValueText (i); },
                                             true, knobCaptionTexts[i], hintHoldSeconds, hintFadeSeconds);

    // The knob keeps its hover look while it is dragged.
    for (auto* knob : knobs)
    {
        // The handler already on the knob is copied into the new one and runs first. Assigning
        // without that copy would drop whatever was installed before, so this loop has to stay
        // behind any code that sets drag handlers outright.
        knob->onDragStart = [knob, previous = knob->onDragStart]
        {
            if (previous)
                previous();
            setHoverFadeTarget (*knob, true);
        };
        knob->onDragEnd = [knob, previous = knob->onDragEnd]
        {
            if (previous)
                previous();
            // A drag can end far away from the knob, so the fade goes to where the pointer really
            // is: it stays lit if the pointer is still over the knob and fades out otherwise.
            setHoverFadeTarget (*knob, knob->isMouseOver (true));
        };
    }
}

void CabView::setupBars()
{
    for (auto* bar : { &blendBar, &roomBar })
    {
        bar->setSliderStyle (juce::Slider::LinearHorizontal);
        bar->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // A click does not make the bar jump to the pointer; the value moves relative to where the
        // drag began, and that is what gives the two drag distances below their effect.
        bar->setSliderSnapsToMousePosition (false);
        bar->setLookAndFeel (barLook.get());
        addAndMakeVisible (*bar);
        bar->normalDragDistance = barDragDistance;
        bar->fineDragDistance = barFineDragDistance;
    }
    blendBar.getProperties().set (hideProgressFill, true);

    for (auto* label : { &roomCaption, &blendReadout })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setFont (getMontserratMediumFont (captionFontHeight));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*label);
    }
    hints[4] = attachHoverHint (roomBar, roomCaption, [this] { return roomValueText(); }, true, "ROOM",
                                hintHoldSeconds, hintFadeSeconds);
    // refreshBlendSlider also calls this handler by hand, because it sets the bar without
    // notifying.
    blendBar.onValueChange = [this] { updateBlendReadout(); };
    updateBlendReadout();
}

void CabView::setupSwitches()
{
    auto& state = processor.getValueTreeState();
    for (auto* button : { &eqButton, &unmudButton })
    {
        addAndMakeVisible (*button);
        // JUCE flips the toggle before it calls onClick, so eqSwitchClicked already sees the new
        // state.
        button->setClickingTogglesState (true);
        button->setButtonText ({});
        button->setLookAndFeel (&orvLAB::ui::getNoDrawLookAndFeel());
    }
    tagControlForAaxAutomation (eqButton, state, "cabEqBypass");
    // The cast gives null for a missing parameter and also for one that is not a bool; both then
    // count as a bypassed EQ.
    eqBypassParameter = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("cabEqBypass"));
    refreshEqButton();
    unmudAttachment = makeButtonAttachmentUnique (state, "unmudOn", unmudButton);

    addAndMakeVisible (randoButton);
    randoButton.setClickingTogglesState (false);
    randoButton.setButtonText ("RANDO");
    randoButton.setLookAndFeel (&orvLAB::ui::getRandoButtonLookAndFeel());
    registerHoverFade (randoButton, false);
    randoButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    randoButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    randoButton.onClick = [this] { randomizeCabs(); };
    randoButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    eqButton.onClick = [this] { eqSwitchClicked(); };
}

//==============================================================================
void CabView::resized()
{
    if (eqCard != nullptr)
        eqCard->setBounds (toRect (lay::eqCard));
    eqButton.setBounds (toRect (lay::eqSwitch));
    unmudButton.setBounds (toRect (lay::unmudSwitch));
    selector1->setBounds (toRect (lay::selector1));
    randoButton.setBounds (toRect (lay::randoButton));
    selector2->setBounds (toRect (lay::selector2));
    for (int i = 0; i < 4; ++i)
    {
        knobs[(size_t) i]->setBounds (toRect (knobBounds[i]));
        captions[(size_t) i]->setBounds (toRect (lay::knobCaptionFor (knobBounds[i])));
    }
    cab1Power.setBounds (toRect (lay::cab1PowerButton));
    cab1Phase.setBounds (toRect (lay::cab1PhaseButton));
    cab2Power.setBounds (toRect (lay::cab2PowerButton));
    cab2Phase.setBounds (toRect (lay::cab2PhaseButton));
    blendBar.setBounds (toRect (lay::blendBar));
    blendReadout.setBounds (toRect (lay::blendReadout));
    roomBar.setBounds (toRect (lay::roomBar));
    roomCaption.setBounds (toRect (lay::roomCaption));
}

// The lit images belong to the page and not to the buttons. A change of either switch therefore
// needs a repaint of the page over the button's bounds, as repaintEqAndUnmudSwitches does.
void CabView::paintOverChildren (juce::Graphics& g)
{
    if (eqIsOn())
        drawStretched (g, eqLedImage(), eqButton.getBounds().toFloat());
    if (isOn (unmudOnValue))
        drawStretched (g, unmudLedImage(), unmudButton.getBounds().toFloat());
}

juce::Rectangle<int> CabView::unmudGlowArea() const
{
    const auto b = unmudButton.getBounds();
    // Grows the switch by the margin on all four sides: a 40 by 20 switch gives an area of 88 by
    // 68.
    return { b.getX() - unmudGlowMargin, b.getY() - unmudGlowMargin, juce::jmax (0, b.getWidth() + 2 * unmudGlowMargin),
             juce::jmax (0, b.getHeight() + 2 * unmudGlowMargin) };
}

void CabView::tick (juce::uint32 nowMs, float unmudMeter)
{
    for (auto& hint : hints)
        if (hint != nullptr)
            stepHoverHint (*hint, nowMs);
    if (eqCard != nullptr)
        eqCard->tick (nowMs);

    // The meter is compared with the value of the last repaint and not of the last tick, so slow
    // drift still adds up. From 0.500, a reading of 0.505 is skipped and 0.512 repaints and
    // becomes the new reference.
    if (std::abs (unmudMeter - lastUnmudMeter) > unmudRepaintStep)
    {
        lastUnmudMeter = unmudMeter;
        repaint (unmudGlowArea());
    }

    for (auto* selector : { selector1.get(), selector2.get() })
    {
        if (selector == nullptr)
            continue;
        const auto start = selector->getFlashStart();
        // A start of 0 means no flash yet. The unsigned difference read as signed stays right when
        // the millisecond counter wraps: a start 100 ms before the wrap and a reading 50 ms after
        // it still give 150.
        if (start != 0 && (juce::int32) (nowMs - start) < selectorFlashMs)
            repaint (selector->getBounds());
    }
}

void CabView::refreshSelectors()
{
    for (auto* selector : { selector1.get(), selector2.get() })
        if (selector != nullptr)
            selector->refreshIfSlotChanged();
}

//==============================================================================
juce::String CabView::knobValueText (int knob) const
{
    const auto* raw = processor.getValueTreeState().getRawParameterValue (knobParameterIds[knob]);
    if (raw == nullptr)
        return {};
    // Odd knobs are delays with three decimals, even ones volumes with one: 1.25 reads "1.250ms"
    // on a delay and "1.3dB" or "1.2dB" style rounding applies on a volume.
    const bool isDelay = knob % 2 == 1;
    return isDelay ? juce::String ((double) raw->load(), 3) + "ms" : juce::String ((double) raw->load(), 1) + "dB";
}

juce::String CabView::roomValueText() const
{
    if (processor.getValueTreeState().getParameter ("shortRoomMix") == nullptr)
        return {};
    // The bar's own value is shown, rounded to a whole percent: 0.256 reads "26%". The parameter
    // is looked up only to leave the text empty when it does not exist.
    return juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, roomBar.getValue()) * 100.0)) + "%";
}

juce::String CabView::blendReadoutText (float v)
{
    // Only the exact ends name a single cab. In between, the second share is taken from the first
    // so that the two always add up to 100: 0.25 gives "75% / 25%".
    if (v == 0.0f)
        return "100% CAB 1";
    if (v == 1.0f)
        return "100% CAB 2";
    const int a = (int) ((1.0f - v) * 100.0f + readoutTolerance);
    return juce::String (a) + "% / " + juce::String (100 - a) + "%";
}

void CabView::updateBlendReadout()
{
    blendReadout.setText (blendReadoutText ((float) blendBar.getValue()), juce::dontSendNotification);
}

//==============================================================================
// The EQ is on while its bypass is below 0.5; a missing bypass parameter counts as bypassed.
bool CabView::eqIsOn() const
{
    return eqBypassParameter != nullptr && ! eqBypassParameter->get();
}

void CabView::refreshEqButton()
{
    const bool eqOn = eqIsOn();
    // The toggle is set without notification, so copying the parameter onto the switch does not
    // run the click handler and write the parameter again.
    if (eqButton.getToggleState() != eqOn)
        eqButton.setToggleState (eqOn, juce::dontSendNotification);
}

void CabView::refreshEqCardState()
{
    if (eqCard == nullptr)
        return;
    eqCard->setEqEnabled (eqIsOn());
    eqCard->setUnmudEnabled (isOn (unmudOnValue));
    eqCard->repaint();
}

void CabView::repaintEqAndUnmudSwitches()
{
    repaint (eqButton.getBounds());
    repaint (unmudButton.getBounds());
}

void CabView::eqSwitchClicked()
{
    // The parameter is a bypass, so it takes the opposite of the switch: a click that turns the
    // switch on writes false. The refresh below reads the parameter back, so without one the
    // switch returns to off.
    if (eqBypassParameter != nullptr)
        writeBoolGesture (processor.getValueTreeState(), "cabEqBypass", ! eqButton.getToggleState());
    refreshEqButton();
    refreshEqCardState();
    repaint (eqButton.getBounds());
    if (eqCard != nullptr)
        eqCard->repaint();
}

// Shows the blend that matches the powered cabs: the parameter's value with both on, 0 with only
// cab 1, 1 with only cab 2 and the middle with neither. The bar can be moved only while both are
// on.
void CabView::refreshBlendSlider()
{
    const bool cab1 = isOn (cab1OnValue), cab2 = isOn (cab2OnValue);
    double position = 0.5;
    if (cab1 && cab2)
    {
        if (const auto* blend = processor.getValueTreeState().getRawParameterValue ("cabBlend"))
            position = blend->load();
    }
    else if (cab1 != cab2)
        position = cab1 ? 0.0 : 1.0;
    // The attachment is not told: "cabBlend" keeps its own value while a cab is off.
    blendBar.setValue (position, juce::dontSendNotification);
    // The silent setValue above skips this handler, so it is called here to keep the readout in
    // step with the bar.
    if (blendBar.onValueChange)
        blendBar.onValueChange();
    blendBar.setEnabled (cab1 && cab2);
}

// Acts only on the step out of or into both cabs being on, which bothOnLast detects. With a blend
// of 0.3, switching cab 2 off saves 0.3 and sends 0 to the host; switching it on again sends 0.3.
// If both go off together, the blend is saved but not moved.
void CabView::syncBlendWithCabPower()
{
    auto* blend = processor.getValueTreeState().getParameter ("cabBlend");
    if (blend == nullptr)
        return;
    const bool cab1 = isOn (cab1OnValue), cab2 = isOn (cab2OnValue);
    const bool both = cab1 && cab2;
    if (bothOnLast && ! both)
    {
        // Has to be read before the host is told the new value, or the end position would be saved
        // in place of the user's blend.
        savedBlend = blend->getValue();
        if (cab1 != cab2)
            blend->setValueNotifyingHost (cab1 ? 0.0f : 1.0f);
    }
    else if (! bothOnLast && both)
        blend->setValueNotifyingHost (savedBlend);
    bothOnLast = both;
}

//==============================================================================
void CabView::seedRandomEngineForTest (unsigned int seed)
{
    randomEngine().seed (seed);
}

// Picks evenly among the cabs 1 to count, leaving out current and, when it is above 0, avoid. With
// count 7, current 3 and avoid 5 the choice is among 1, 2, 4, 6 and 7. A list of fewer than two
// has nothing else to offer and gives no pick.
std::optional<int> CabView::pickRandomCab (int count, int current, int avoid)
{
    if (count < 2)
        return std::nullopt;
    std::vector<int> candidates;
    for (int i = 1; i <= count; ++i)
        if (i != current && ! (avoid > 0 && i == avoid))
            candidates.push_back (i);
    // Leaving out both can empty a short list: with count 2, current 1 and avoid 2 nothing
    // remains. Moving off the current cab then matters more than differing from the other slot, so
    // 2 is returned.
    if (candidates.empty())
        for (int i = 1; i <= count; ++i)
            if (i != current)
                candidates.push_back (i);
    if (candidates.empty())
        return std::nullopt;
    std::uniform_int_distribution<int> pick (0, (int) candidates.size() - 1);
    return candidates[(size_t) pick (randomEngine())];
}

void CabView::randomizeCabs()
{
    if (selector1 == nullptr || selector2 == nullptr)
        return;
    auto countFor = [this] (const CabSelector& s)
    {
        return s.isInUserMode() ? processor.getUserIRBankEntries().size() : CabSelector::builtInCount();
    };
    // Both picks are made before either selector changes, so they rest on the choices as they
    // stood at the click.
    const int current1 = selector1->getSelectedIndex(), current2 = selector2->getSelectedIndex();
    // Slot 1 may land on the cab slot 2 plays now, since slot 2 is about to move as well.
    const auto pick1 = pickRandomCab (countFor (*selector1), current1, 0);
    const bool sameMode = selector1->isInUserMode() == selector2->isInUserMode();
    // An index means the same cab in both slots only when their modes match. With one slot on user
    // IRs and the other on built-in cabs, equal numbers are different cabs and nothing has to be
    // avoided.
    const auto pick2 = pickRandomCab (countFor (*selector2), current2, sameMode && pick1 ? *pick1 : 0);

    const std::pair<CabSelector*, std::optional<int>> picks[] { { selector1.get(), pick1 }, { selector2.get(), pick2 } };
    std::vector<CabSelector*> changed;
    for (const auto& [selector, pick] : picks)
    {
        if (! pick || *pick == selector->getSelectedIndex())
            continue;
        if (selector->isInUserMode())
            selector->showUserIr (*pick);
        else
            selector->selectFactoryCab (*pick);
        changed.push_back (selector);
    }
    // The flashes start after both selections are done, so two changed slots light up together.
    for (auto* selector : changed)
        selector->flashHighlight();
}

//==============================================================================
void CabView::applyCabSelection (int slot, bool useUser, int index)
{
    auto* selector = getSelector (slot);
    if (selector == nullptr)
        return;
    // An index beyond the list is moved to the nearest entry: 9 with four user IRs selects 4, and
    // 0 selects 1. With an empty bank there is no valid range to clamp to, so the slot falls back
    // to built-in cab 1.
    if (useUser)
    {
        const int n = processor.getUserIRBankEntries().size();
        if (n > 0)
            selector->showUserIr (juce::jlimit (1, n, index));
        else
            selector->selectFactoryCab (1);
        return;
    }
    selector->selectFactoryCab (juce::jlimit (1, CabSelector::builtInCount(), index));
}

// On false, for a slot without a selector, both outputs keep what the caller put in them.
// Otherwise index counts in the user list or the built-in list, depending on isUser, so the two
// must be kept together.
bool CabView::getCabSelection (int slot, bool& isUser, int& index)
{
    auto* selector = getSelector (slot);
    if (selector == nullptr)
        return false;
    isUser = selector->isInUserMode();
    index = selector->getSelectedIndex();
    return true;
}
