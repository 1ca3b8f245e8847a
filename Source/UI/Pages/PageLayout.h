// The fixed geometry of the editor and its four pages: every control rectangle in page (or,
// for the top band, editor) coordinates. The pages' resized() and the artwork generator both
// read these numbers, so the controls land exactly on the art. Plain constexpr data, usable
// from any thread and without any JUCE header.
#pragma once

#include <array>
#include <cstddef>

namespace orvLAB::ui::layout
{
// A rectangle in whole page pixels: x, y, width, height.
struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;

    constexpr int right() const noexcept { return x + w; }
    constexpr int bottom() const noexcept { return y + h; }
    constexpr float centreX() const noexcept { return (float) x + (float) w * 0.5f; }
    constexpr float centreY() const noexcept { return (float) y + (float) h * 0.5f; }
    constexpr bool operator== (const Rect& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
    constexpr bool operator!= (const Rect& o) const noexcept { return ! (*this == o); }
};

inline constexpr float pi = 3.14159265358979323846f;

//==============================================================================
// Window and art scale.
inline constexpr int editorWidth = 992;
inline constexpr int editorHeight = 720;
inline constexpr int topBandHeight = 144;
inline constexpr Rect pageArea { 0, topBandHeight, editorWidth, editorHeight - topBandHeight };

// Page art is stored at 1.5 times its on-screen size; the CRUNCH amp background at 2 times.
inline constexpr float artScale = 1.5f;
inline constexpr float crunchArtScale = 2.0f;

// Rotary knob travel, 0 at twelve o'clock, clockwise: JUCE's default range (7 to 5 o'clock,
// 288 degrees) for every image knob except the rack's delay time knob, which turns +-135
// degrees. JUCE 7 asserts on negative angles, so the delay range is given as 5/4 pi .. 11/4 pi,
// which draws the same as -3/4 pi .. +3/4 pi.
inline constexpr float knobStartAngle = 1.2f * pi;
inline constexpr float knobEndAngle = 2.8f * pi;
inline constexpr float delayTimeStartAngle = 1.25f * pi;
inline constexpr float delayTimeEndAngle = 2.75f * pi;

//==============================================================================
// Editor top band (editor coordinates).
namespace editor
{
    inline constexpr Rect inputMeter { 48, 40, 8, 88 };
    inline constexpr Rect outputMeter { 936, 40, 8, 88 };
    inline constexpr Rect inputKnob { 72, 34, 88, 88 };
    inline constexpr Rect gateKnob { 168, 34, 88, 88 };
    inline constexpr Rect outputKnob { 840, 34, 88, 88 };
    inline constexpr Rect inputCaption { 72, 110, 88, 24 };
    inline constexpr Rect gateCaption { 168, 110, 88, 24 };
    inline constexpr Rect outputCaption { 840, 110, 88, 24 };
    inline constexpr Rect presetBar { 272, 88, 448, 40 };
    inline constexpr Rect infoButton { 736, 40, 88, 29 };
    inline constexpr Rect tunerButton { 736, 88, 40, 40 };
    inline constexpr Rect monoStereoButton { 784, 88, 40, 40 };
    inline constexpr Rect pedalsTab { 336, 40, 48, 32 };
    inline constexpr Rect ampsTab { 416, 40, 64, 32 };
    inline constexpr Rect cabsTab { 512, 40, 48, 32 };
    inline constexpr Rect sfxTab { 592, 40, 64, 32 };
    inline constexpr int tunerIconSize = 24;
    inline constexpr int selectedTabDotSize = 8;   // centred over the tab, its top 16 above the tab
    inline constexpr int selectedTabDotRise = 16;
    inline constexpr Rect infoCard { 660, 77, 240, 312 };
    inline constexpr Rect tunerOverlay { 192, 160, 608, 400 };
} // namespace editor

//==============================================================================
// Pedals page.
namespace pedals
{
    inline constexpr Rect snapSensitivityKnob { 64, 96, 80, 80 };
    inline constexpr Rect snapOutputKnob { 192, 96, 80, 80 };
    inline constexpr Rect snapSnapKnob { 128, 176, 80, 80 };
    inline constexpr Rect snapLed { 136, 272, 64, 64 };
    inline constexpr Rect snapOnSwitch { 144, 344, 48, 48 };

    inline constexpr Rect eleganteDriveKnob { 400, 96, 80, 80 };
    inline constexpr Rect eleganteLevelKnob { 512, 96, 80, 80 };
    inline constexpr Rect eleganteToneKnob { 400, 208, 80, 80 };
    inline constexpr Rect eleganteBiteKnob { 512, 208, 80, 80 };
    inline constexpr Rect eleganteLed { 464, 336, 64, 64 };
    inline constexpr Rect eleganteOnSwitch { 472, 400, 48, 48 };

    inline constexpr Rect morsoDriveKnob { 720, 112, 80, 80 };
    inline constexpr Rect morsoLevelKnob { 848, 112, 80, 80 };
    inline constexpr Rect morsoTypeSwitch { 800, 184, 48, 48 };
    inline constexpr Rect morsoLed { 784, 272, 80, 80 };
    inline constexpr Rect morsoOnSwitch { 800, 336, 48, 48 };
} // namespace pedals

//==============================================================================
// Rack page (delay, reverb, chorus).
namespace rack
{
    inline constexpr Rect delayTimeKnob { 400, 96, 64, 64 };
    inline constexpr Rect delayFeedbackKnob { 480, 96, 64, 64 };
    inline constexpr Rect delayModDepthKnob { 608, 96, 64, 64 };
    inline constexpr Rect delayMixKnob { 736, 96, 64, 64 };
    inline constexpr Rect delayLevelKnob { 816, 96, 64, 64 };
    inline constexpr Rect delayPowerSwitch { 888, 96, 64, 64 };
    inline constexpr Rect delaySyncSwitch { 312, 87, 80, 80 }; // top edge 87, not 88
    inline constexpr Rect delayModTypeSwitch { 560, 96, 32, 64 };
    inline constexpr Rect delayStereoSwitch { 688, 96, 32, 64 };

    inline constexpr Rect reverbPredelayKnob { 280, 256, 64, 64 };
    inline constexpr Rect reverbDecayKnob { 376, 256, 64, 64 };
    inline constexpr Rect reverbTailKnob { 472, 256, 64, 64 };
    inline constexpr Rect reverbHpfKnob { 568, 256, 64, 64 };
    inline constexpr Rect reverbLpfKnob { 664, 256, 64, 64 };
    inline constexpr Rect reverbMixKnob { 760, 256, 64, 64 };
    inline constexpr Rect reverbPowerSwitch { 848, 225, 96, 112 }; // top edge 225, not 224

    inline constexpr Rect chorusRateKnob { 360, 416, 64, 64 };
    inline constexpr Rect chorusDepthKnob { 488, 416, 64, 64 };
    inline constexpr Rect chorusMixKnob { 616, 416, 64, 64 };
    inline constexpr Rect chorusPrePostButton { 704, 416, 64, 64 };
    inline constexpr Rect chorusPowerSwitch { 792, 416, 64, 64 };

    // The chorus knobs' value bubbles reach 7 left, 9 up, 9 right and 7 down beyond the knob.
    inline constexpr Rect chorusBubbleFor (const Rect& knob) noexcept
    {
        return { knob.x - 7, knob.y - 9, knob.w + 16, knob.h + 16 };
    }
} // namespace rack

//==============================================================================
// Cab page and its EQ card.
namespace cab
{
    inline constexpr Rect eqCard { 16, 16, 960, 272 };
    inline constexpr Rect eqSwitch { 344, 288, 112, 96 };
    inline constexpr Rect unmudSwitch { 544, 288, 112, 96 };
    inline constexpr Rect selector1 { 48, 392, 384, 40 };
    inline constexpr Rect randoButton { 448, 392, 96, 40 };
    inline constexpr Rect selector2 { 560, 392, 384, 40 };

    inline constexpr Rect cab1VolKnob { 104, 448, 64, 64 };
    inline constexpr Rect cab1PowerButton { 184, 456, 40, 40 };
    inline constexpr Rect cab1PhaseButton { 240, 456, 40, 40 };
    inline constexpr Rect cab1DelayKnob { 296, 448, 64, 64 };
    inline constexpr Rect cab2VolKnob { 616, 448, 64, 64 };
    inline constexpr Rect cab2PowerButton { 696, 456, 40, 40 };
    inline constexpr Rect cab2PhaseButton { 752, 456, 40, 40 };
    inline constexpr Rect cab2DelayKnob { 808, 448, 64, 64 };

    inline constexpr Rect blendBar { 400, 464, 192, 22 };
    inline constexpr Rect blendReadout { 400, 486, 192, 24 };
    inline constexpr Rect roomBar { 400, 512, 192, 22 };
    inline constexpr Rect roomCaption { 400, 534, 192, 24 };

    // A knob caption is 96 x 16, centred under its knob.
    inline constexpr Rect knobCaptionFor (const Rect& knob) noexcept
    {
        return { knob.x + knob.w / 2 - 48, knob.bottom(), 96, 16 };
    }

    // Everything below this page y is drawn by code on a dark ground.
    inline constexpr int darkAreaTop = 384;

    // EQ card, card coordinates. Band i's slider is centred at eqBandCentreX[i].
    inline constexpr int eqBandCount = 11;
    inline constexpr std::array<int, eqBandCount> eqBandCentreX { 96, 176, 256, 328, 400, 480, 560, 632, 704, 784, 864 };
    inline constexpr int eqUnmudBand = 10;
    inline constexpr int eqSliderWidth = 48;
    inline constexpr int eqSliderTop = 16;
    inline constexpr int eqSliderHeight = 224;
    inline constexpr int eqCaptionTop = 226;
    inline constexpr int eqCaptionWidth = 112;
    inline constexpr int eqCaptionHeight = 16;
    // The fader cap (96 x 96) is centred at y = eqCapBottomY - p * eqCapTravel, p = 0..1.
    inline constexpr int eqCapSize = 96;
    inline constexpr int eqCapBottomY = 216;
    inline constexpr int eqCapTravel = 176;

    inline constexpr Rect eqSliderFor (int band) noexcept
    {
        return { eqBandCentreX[(std::size_t) band] - eqSliderWidth / 2, eqSliderTop, eqSliderWidth, eqSliderHeight };
    }

    inline constexpr Rect eqCaptionFor (int band) noexcept
    {
        return { eqBandCentreX[(std::size_t) band] - eqCaptionWidth / 2, eqCaptionTop, eqCaptionWidth, eqCaptionHeight };
    }
} // namespace cab

//==============================================================================
// Amp page: nine 48 x 48 knobs per channel, the power switch and the two buttons.
namespace amp
{
    inline constexpr int knobCount = 9;
    inline constexpr int knobSize = 48;
    inline constexpr int cleanKnobY = 328;
    inline constexpr int crunchKnobY = 320;
    inline constexpr std::array<int, knobCount> cleanKnobX { 128, 208, 288, 368, 448, 528, 608, 688, 768 };
    inline constexpr std::array<int, knobCount> crunchKnobX { 176, 240, 304, 368, 432, 496, 560, 624, 688 };

    inline constexpr Rect cleanKnob (int i) noexcept { return { cleanKnobX[(std::size_t) i], cleanKnobY, knobSize, knobSize }; }
    inline constexpr Rect crunchKnob (int i) noexcept { return { crunchKnobX[(std::size_t) i], crunchKnobY, knobSize, knobSize }; }

    inline constexpr Rect cleanPowerSwitch { 832, 304, 72, 128 };
    inline constexpr Rect crunchPowerSwitch { 752, 304, 112, 72 };
    inline constexpr Rect advancedButton { 48, 516, 40, 40 };
    inline constexpr Rect channelButton { 864, 516, 80, 40 };
    // The advanced card: at x 96 on the advanced button's row, 40 high; its toggles are 24
    // high, as wide as their text plus 8 on each side, 8 apart, 16 in from the card's ends.
    inline constexpr int advancedCardX = 96;
    inline constexpr int advancedCardHeight = 40;
    inline constexpr int advancedCardMargin = 16;
    inline constexpr int advancedToggleGap = 8;
    inline constexpr int advancedTogglePad = 8;
    inline constexpr int advancedToggleHeight = 24;
} // namespace amp
} // namespace orvLAB::ui::layout
