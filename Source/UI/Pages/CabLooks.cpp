// The cab page's bar look, its own popup-menu font and the phase switch.
#include "UI/Pages/CabView.h"

#include "UI/Fonts.h"
#include "UI/Pages/PageCommon.h"
#include "UI/Palette.h"

namespace
{
const juce::Identifier hideProgressFill { "orvHideProgressFill" };
constexpr float trackHeight = 4.0f, trackCorner = 3.0f;
constexpr float thumbDiameter = 16.0f;
constexpr float shadowHeight = 14.4f;

// Two shadow layers beside the thumb, darker on its left.
struct ShadowLayer
{
    float widthFactor, rightAlpha, leftAlpha, share;
};
constexpr ShadowLayer shadowLayers[] { { 0.95f, 0.12f, 0.22f, 0.72f }, { 0.70f, 0.18f, 0.32f, 0.72f } };

juce::Colour shadowBlack (float alpha)
{
    return juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f));
}

void fillShadow (juce::Graphics& g, float left, float cy, float w, juce::Colour dark, float darkX, float clearX)
{
    g.setGradientFill (juce::ColourGradient (dark, darkX, cy, juce::Colours::transparentBlack, clearX, cy, false));
    g.fillEllipse (left, cy - shadowHeight / 2.0f, w, shadowHeight);
}
} // namespace

void CabView::XYSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                      float sliderPos, float, float, juce::Slider::SliderStyle,
                                                      juce::Slider& slider)
{
    const float fx = (float) x, fw = (float) width;
    const float cy = (float) y + (float) height * 0.5f;
    const float t = juce::jmax (0.0f, juce::jmin ((float) height, trackHeight));
    const float trackTop = cy - juce::jmin ((float) height, trackHeight) / 2.0f;

    g.setColour (orvLAB::ui::palette::xySliderTrack);
    g.fillRoundedRectangle (fx, trackTop, fw, t, trackCorner);

    const bool hideFill = (bool) slider.getProperties().getWithDefault (hideProgressFill, false);
    if (! hideFill && slider.isEnabled())
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (fx, trackTop, juce::jmax (sliderPos - fx, 0.0f), t, trackCorner);
    }

    const float radius = thumbDiameter / 2.0f;
    for (const auto& layer : shadowLayers)
    {
        const float w = layer.widthFactor * thumbDiameter;
        const float left = sliderPos - radius - layer.share * w;
        fillShadow (g, left, cy, w, shadowBlack (layer.leftAlpha), left + w, left);
        const float right = sliderPos + radius - (1.0f - layer.share) * w;
        fillShadow (g, right, cy, w, shadowBlack (layer.rightAlpha), right, right + w);
    }

    g.setColour (juce::Colours::white);
    g.fillEllipse (sliderPos - radius, cy - radius, thumbDiameter, thumbDiameter);
}

juce::Font CabView::CabViewLNF::getPopupMenuFont()
{
    return getMontserratLightFont (18.0f);
}

//==============================================================================
PhaseFlipButton::PhaseFlipButton (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    : valueTreeState (state), parameterID (id)
{
    setClickingTogglesState (true);
    registerHoverFade (*this, false);
}

void PhaseFlipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool flipped = orvLAB::ui::pages::isOn (valueTreeState.getRawParameterValue (parameterID));
    paintPowerKey (g, *this, highlighted, down, "PH", flipped ? powerKeyOffText : juce::Colours::white);
}
