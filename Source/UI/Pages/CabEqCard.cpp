// The cab EQ card: eleven sliders drawn as fader caps, captions that turn into values while
// a slider is dragged, and the two section fades.
#include "UI/Pages/CabView.h"

#include "UI/AaxAutomation.h"
#include "UI/ButtonLooks.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Pages/PageLayout.h"

namespace lay = orvLAB::ui::layout::cab;
using orvLAB::ui::toRect;
using namespace orvLAB::ui::pages;

namespace
{
struct Band
{
    const char* parameterId;
    const char* caption;
    const char* tooltip; // UTF-8 (the UNMUD one holds an ellipsis)
};

const Band bands[lay::eqBandCount] {
    { "cabEqHPF", "HPF", "High-pass cutoff (post-cab)" },
    { "eq60", "60 Hz", "60 Hz bell" },
    { "eq125", "125 Hz", "125 Hz bell" },
    { "eq250", "250 Hz", "250 Hz bell" },
    { "eq500", "500 Hz", "500 Hz bell" },
    { "eq1k", "1 kHz", "1 kHz bell" },
    { "eq2k", "2 kHz", "2 kHz bell" },
    { "eq4k", "4 kHz", "4 kHz bell" },
    { "eq8k", "8 kHz", "8 kHz bell" },
    { "cabEqLPF", "LPF", "Low-pass cutoff (post-cab)" },
    { "unmudThresh", "UNMUD", "UNMUD threshold (0\xe2\x80\xa6-24 dB)" },
};

const juce::Colour captionInk { 0xFF161616 };
constexpr double hintHoldSeconds = 2.5, hintFadeSeconds = 0.25;
constexpr float alphaRepaintStep = 0.0001f;
constexpr float fullyLit = 0.999f;

bool isUnmudBand (int band) { return band == lay::eqUnmudBand; }

enum class Cap { black, green, red };

// The three cap images, decoded once per process.
const juce::Image& capImage (Cap cap)
{
    static const juce::Image black = loadPageImage ("VIX_CAB_SLIDER_BLACK_png");
    static const juce::Image green = loadPageImage ("VIX_CAB_SLIDER_GREEN_png");
    static const juce::Image red = loadPageImage ("VIX_CAB_SLIDER_RED_png");
    return cap == Cap::black ? black : cap == Cap::green ? green : red;
}

float moveToward (float value, float target, float step)
{
    return value < target ? juce::jmin (target, value + step) : juce::jmax (target, value - step);
}
} // namespace

CabView::EqCard::EqCard (OrvVixAmpAudioProcessor& p) : processor (&p)
{
    hints.reserve (lay::eqBandCount);
    auto& state = p.getValueTreeState();
    for (int i = 0; i < lay::eqBandCount; ++i)
    {
        const auto& band = bands[i];
        auto* slider = sliders.add (new InteractiveSlider());
        slider->setSliderStyle (juce::Slider::LinearBarVertical);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setSliderSnapsToMousePosition (false);
        slider->setLookAndFeel (&orvLAB::ui::getNoDrawLookAndFeel());
        // JUCE outlines a bar slider that has no text box; the card shows only its caps.
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->setTooltip (juce::String (juce::CharPointer_UTF8 (band.tooltip)));
        addAndMakeVisible (slider);

        auto* caption = captions.add (new juce::Label());
        caption->setText (band.caption, juce::dontSendNotification);
        caption->setJustificationType (juce::Justification::centred);
        caption->setColour (juce::Label::textColourId, captionInk);
        addAndMakeVisible (caption);

        // Without its parameter a slider stays unbound at JUCE's default range.
        auto* parameter = state.getParameter (band.parameterId);
        if (parameter != nullptr)
            attachments.add (new SliderAttachment (state, band.parameterId, *slider));
        tagControlForAaxAutomation (*slider, state, band.parameterId);

        slider->onValueChange = [this]
        {
            processor->raiseChangeFlag (OrvVixAmpAudioProcessor::ChangeFlag::cabEq);
            repaint();
        };
        slider->onReset = [this, i] { switchSectionOn (i); };
        slider->onDragStart = [this, i, previous = slider->onDragStart]
        {
            if (previous)
                previous();
            switchSectionOn (i);
        };
        hints.push_back (attachHoverHint (*slider, *caption,
                                          [parameter] { return parameter != nullptr ? parameter->getCurrentValueAsText()
                                                                                    : juce::String(); },
                                          true, band.caption, hintHoldSeconds, hintFadeSeconds));
    }
}

CabView::EqCard::~EqCard()
{
    hints.clear();
    for (auto* slider : sliders)
        slider->setLookAndFeel (nullptr);
    attachments.clear();
    captions.clear();
    sliders.clear();
}

// Touching a slider of a section that is off switches the section on, in one gesture.
void CabView::EqCard::switchSectionOn (int band)
{
    auto& state = processor->getValueTreeState();
    if (isUnmudBand (band))
    {
        auto* unmud = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("unmudOn"));
        if (unmud != nullptr && ! unmud->get())
            writeBoolGesture (state, "unmudOn", true);
        return;
    }
    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("cabEqBypass"));
    if (bypass != nullptr && bypass->get())
        writeBoolGesture (state, "cabEqBypass", false);
}

void CabView::EqCard::resized()
{
    for (int i = 0; i < juce::jmin (sliders.size(), lay::eqBandCount); ++i)
    {
        sliders[i]->setBounds (toRect (lay::eqSliderFor (i)));
        captions[i]->setBounds (toRect (lay::eqCaptionFor (i)));
    }
}

juce::Rectangle<float> CabView::EqCard::capArea (int band) const
{
    auto* slider = sliders[band];
    const float p = (float) juce::jlimit (0.0, 1.0, slider->valueToProportionOfLength (slider->getValue()));
    const float half = (float) lay::eqCapSize / 2.0f;
    const float centreX = (float) slider->getX() + (float) slider->getWidth() * 0.5f;
    const float centreY = (float) lay::eqCapBottomY - p * (float) lay::eqCapTravel;
    return { centreX - half, centreY - half, (float) lay::eqCapSize, (float) lay::eqCapSize };
}

void CabView::EqCard::paint (juce::Graphics& g)
{
    const auto& black = capImage (Cap::black);
    for (int i = 0; i < juce::jmin (sliders.size(), lay::eqBandCount); ++i)
    {
        const auto& lit = capImage (isUnmudBand (i) ? Cap::red : Cap::green);
        if (! lit.isValid())
            continue;
        const auto area = capArea (i);
        const bool on = isUnmudBand (i) ? unmudEnabled : eqEnabled;
        const float a = juce::jlimit (0.0f, 1.0f, isUnmudBand (i) ? unmudAlpha : eqAlpha);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        if (! on || a < fullyLit)
        {
            g.setOpacity (1.0f);
            g.drawImage (black, area);
        }
        if (a > 0.0f)
        {
            g.setOpacity (a);
            g.drawImage (lit, area);
        }
        g.setOpacity (1.0f);
    }
}

void CabView::EqCard::tick (juce::uint32 nowMs)
{
    for (auto& hint : hints)
        stepHoverHint (*hint, nowMs);

    const auto last = lastTickMs;
    lastTickMs = nowMs;
    if (last == 0)
        return;
    const auto dt = juce::jmin ((juce::uint32) maxTickStepMs, nowMs - last);
    const float step = juce::jlimit (0.0f, 1.0f, (float) dt / (float) fadeMs);

    const float eqBefore = eqAlpha, unmudBefore = unmudAlpha;
    eqAlpha = moveToward (eqAlpha, eqEnabled ? 1.0f : 0.0f, step);
    unmudAlpha = moveToward (unmudAlpha, unmudEnabled ? 1.0f : 0.0f, step);
    for (int i = 0; i < captions.size(); ++i)
        captions[i]->setAlpha (isUnmudBand (i) ? unmudAlpha : eqAlpha);
    if (std::abs (eqAlpha - eqBefore) > alphaRepaintStep || std::abs (unmudAlpha - unmudBefore) > alphaRepaintStep)
        repaint();
}

void CabView::EqCard::setCaptionLook (int first, int last, float alpha)
{
    for (int i = first; i <= last && i < captions.size(); ++i)
    {
        captions[i]->setColour (juce::Label::textColourId, captionInk);
        captions[i]->setAlpha (alpha);
    }
}

void CabView::EqCard::setEqEnabled (bool on)
{
    eqEnabled = on;
    if (lastTickMs == 0)
        eqAlpha = on ? 1.0f : 0.0f;
    setCaptionLook (0, juce::jmin (sliders.size() - 1, lay::eqUnmudBand - 1), eqAlpha);
}

void CabView::EqCard::setUnmudEnabled (bool on)
{
    const bool previous = unmudEnabled;
    unmudEnabled = on;
    if (lastTickMs == 0)
        unmudAlpha = on ? 1.0f : 0.0f;
    else if (on == previous)
        return;
    if (sliders.size() > lay::eqUnmudBand && captions.size() > lay::eqUnmudBand)
        setCaptionLook (lay::eqUnmudBand, lay::eqUnmudBand, unmudAlpha);
}
