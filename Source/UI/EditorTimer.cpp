// The editor's 16 ms tick: cab engine service and meter decay, preset display, channel
// layout, animations, the default-preset wait, meter ballistics and the repaints that follow.
#include "UI/PluginEditor.h"

#include "Platform/Platform.h"
#include "UI/FlashAnimation.h"
#include "UI/HoverAnimation.h"
#include "UI/Pages/Pages.h"

#include <cmath>

namespace
{
constexpr float defaultStepSeconds = 1.0f / 60.0f;
constexpr float maxMeterStepSeconds = 0.25f;
constexpr float meterHoldSeconds = 0.1f;
// Time constants in seconds: after one of them the bar has covered about 63 % of the distance, so
// it rises roughly ten times faster than it falls.
constexpr float attackTau = 0.04f, releaseTau = 0.42f;
// Limits in full meter heights per second.
constexpr float maxRisePerSecond = 24.0f, maxFallPerSecond = 5.0f;
constexpr float snapDistance = 0.002f;

const juce::Colour meterTrack (0xff2d2d2d);
const juce::Colour meterRed (0xffc01c2c);
constexpr float meterCorner = 3.0f;
constexpr float meterRedPixels = 8.0f, meterWhitePixels = 24.0f;

// NaN and both infinities become 0, so a bad level empties the bar instead of spreading through
// later steps.
float finiteUnit (float v)
{
    return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
}

// Seconds since `last` on the shared clock (1/60 s for the first step), clamped; the signed
// difference makes a small step back count as 0.
float stepSeconds (juce::uint32 now, juce::uint32 last, float maxSeconds)
{
    if (last == 0)
        return defaultStepSeconds;
    // The subtraction is unsigned and then read as signed, which survives the counter's wrap: from
    // 0xfffffffb to 5 is 10 ms, or 0.01 s.
    const float dt = (float) (juce::int32) (now - last) * 0.001f;
    return std::isfinite (dt) ? juce::jlimit (0.0f, maxSeconds, dt) : defaultStepSeconds;
}
} // namespace

// The processor is serviced before its meter levels are read, and the levels move before
// repaintMeters compares them with what was painted. One time stamp serves the whole tick, so the
// hints, meters and cab page step on the same clock.
void OrvVixAmpAudioProcessorEditor::timerCallback()
{
    processor.serviceAndDecayMeters();
    syncPresetDisplay();
    checkBusLayoutChange();

    const auto now = orv::platform::nowMs();
    tickAnimations (now);
    checkDefaultPresetArrived();
    tickMeters (now);
    repaintMeters();

    if (presetBarFlashStartMs != 0 && presetController != nullptr)
        repaint (presetBarBounds());
    if (cabView != nullptr)
    {
        // The selectors are refreshed even while the page is hidden, so they are current when it
        // appears; the animated part runs just while it is visible.
        cabView->refreshSelectors();
        if (cabView->isVisible())
            cabView->tick (now, processor.getUnmudActivity());
    }
}

void OrvVixAmpAudioProcessorEditor::tickAnimations (juce::uint32 now)
{
    lastTickMs = now;
    tickHoverFaders (now); // the registry measures its own step, so two editors never double it
    tickFlashPulses();
    tickTransitions();
    for (auto* hint : { inputHint.get(), gateHint.get(), outputHint.get() })
        if (hint != nullptr)
            stepHoverHint (*hint, now);
    if (sfxView != nullptr && sfxView->isVisible())
        sfxView->tickValueOverlays (now);
}

void OrvVixAmpAudioProcessorEditor::tickMeters (juce::uint32 now)
{
    // After a stall of 2 s the meters advance by 0.25 s, not by the whole gap.
    const float dt = stepSeconds (now, lastMeterStepMs, maxMeterStepSeconds);
    lastMeterStepMs = now;
    inputMeterLevel = meterBallistics (dt, inputMeterLevel, processor.getInputMeterLevel(), inputMeterHold);
    outputMeterLevel = meterBallistics (dt, outputMeterLevel, processor.getOutputMeterLevel(), outputMeterHold);
}

void OrvVixAmpAudioProcessorEditor::repaintMeters()
{
    // Each meter alone, and only when its bar moved: the union of the two would repaint the
    // whole top band (48, 40, 896, 88) 60 times a second.
    if (! inputMeterBounds.isEmpty() && inputMeterLevel != paintedInputMeterLevel)
    {
        // Compared with the level last painted. An exact comparison is enough because
        // meterBallistics snaps onto its target, so a resting bar stops changing and stops
        // repainting.
        paintedInputMeterLevel = inputMeterLevel;
        repaint (inputMeterBounds);
    }
    if (! outputMeterBounds.isEmpty() && outputMeterLevel != paintedOutputMeterLevel)
    {
        paintedOutputMeterLevel = outputMeterLevel;
        repaint (outputMeterBounds);
    }
}

void OrvVixAmpAudioProcessorEditor::checkBusLayoutChange()
{
    const int ins = processor.getTotalNumInputChannels();
    const int outs = processor.getTotalNumOutputChannels();
    // Polled, so a change of channel count reaches the stereo controls within a tick.
    if (ins == lastTotalInputChannels && outs == lastTotalOutputChannels)
        return;
    lastTotalInputChannels = ins;
    lastTotalOutputChannels = outs;
    if (sfxView != nullptr)
    {
        sfxView->refreshStereoModeButton();
        sfxView->resized();
    }
    refreshMonoStereoButton();
}

// Moves a bar one step towards its target: it rises with the attack constant, waits out the hold
// when the level drops, then falls with the release constant. From 0 to a target of 1, a 16 ms
// step gives k = 1 - exp (-0.4) = 0.33, so the bar goes to 0.33. The caller keeps the hold time
// between steps, one for each meter.
float OrvVixAmpAudioProcessorEditor::meterBallistics (float dt, float current, float target, float& hold)
{
    const float c = finiteUnit (current);
    float g = finiteUnit (target);
    // An equal level also re-arms the hold, so a steady signal gets the full 0.1 s once it drops.
    if (g >= c)
        hold = meterHoldSeconds;
    else if (hold > 0.0f)
    {
        // The bar is its own target while the hold runs: at 16 ms a tick that lasts seven ticks.
        g = c;
        hold = juce::jmax (hold - dt, 0.0f);
    }

    const float tau = g > c ? attackTau : releaseTau;
    // The exponential makes the speed independent of the tick's length: two short steps cover the
    // same distance as one long one.
    float k = 1.0f - std::exp (-dt / tau);
    k = std::isfinite (k) ? juce::jlimit (0.0f, 1.0f, k) : 1.0f;

    float next = c + (g - c) * k;
    const float delta = next - c;
    if (delta > maxRisePerSecond * dt)
        next = c + maxRisePerSecond * dt;
    if (delta < -maxFallPerSecond * dt)
        next = c - maxFallPerSecond * dt;
    // An exponential approach does not arrive by itself; the snap ends its tail.
    if (std::abs (next - g) < snapDistance)
        next = g;
    return finiteUnit (next);
}

void OrvVixAmpAudioProcessorEditor::paintMeter (juce::Graphics& g, juce::Rectangle<float> r, float level)
{
    g.setColour (meterTrack);
    g.fillRoundedRectangle (r, meterCorner);

    const float v = juce::jlimit (0.0f, 1.0f, level);
    const float filled = r.getHeight() * v;
    // Half a pixel or less is not drawn, which leaves the bare track.
    if (filled <= 0.5f)
        return;

    // Louder is also more opaque: level 0.5 gives 0.59, level 1 gives 1.
    const float a = juce::jlimit (0.0f, 1.0f, 0.18f + 0.82f * v);
    const float h = juce::jmax (r.getHeight(), 1.0f);
    const float cx = r.getCentreX();
    // The gradient spans the whole meter, not the filled part, so a colour belongs to a height and
    // red shows up just when the bar gets near the top. In an 88 pixel meter the stops are at 0.09
    // and 0.27: red for the top 8 pixels, blending to white by 24.
    juce::ColourGradient gradient (meterRed.withAlpha (a), cx, r.getY(), juce::Colours::white.withAlpha (a), cx,
                                   r.getBottom(), false);
    gradient.addColour (juce::jlimit (0.0, 1.0, (double) (meterRedPixels / h)), meterRed.withAlpha (a));
    gradient.addColour (juce::jlimit (0.0, 1.0, (double) (meterWhitePixels / h)), juce::Colours::white.withAlpha (a));
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (r.getX(), r.getBottom() - filled, r.getWidth(), filled, meterCorner);
}
