/*
 * Fades a white layer in and out by changing its alpha from a timer. startFlash resets phase and
 * clock, each tick moves the alpha, and hiding the layer, at the end or from outside, stops the
 * timer.
 */
#include "Presets/PresetFlash.h"

namespace orvLAB::presets
{
namespace
{
constexpr int tickMs = 16;
constexpr float secondsPerTick = 1.0f / 60.0f; // whatever the real interval
} // namespace

PresetFlashOverlay::PresetFlashOverlay()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

PresetFlashOverlay::~PresetFlashOverlay()
{
    stopTimer();
    setVisible (false);
}

void PresetFlashOverlay::startFlash (int fadeIn, int fadeOut, float peak)
{
    // At least 1 ms, as the timer callback divides by these durations.
    fadeInMs = juce::jmax (1, fadeIn);
    fadeOutMs = juce::jmax (1, fadeOut);
    peakAlpha = juce::jlimit (0.0f, 1.0f, peak);
    phase = 0;
    elapsedSeconds = 0.0f;
    setAlpha (0.0f);
    setVisible (true);
    toFront (false);
    startTimer (tickMs);
}

void PresetFlashOverlay::paint (juce::Graphics& g)
{
    // The layer's alpha carries the envelope; a white fill makes it show.
    g.fillAll (juce::Colours::white);
}

void PresetFlashOverlay::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
}

void PresetFlashOverlay::timerCallback()
{
    elapsedSeconds += secondsPerTick;
    const float duration = (phase == 0 ? fadeInMs : fadeOutMs) / 1000.0f;
    // A 40 ms rise gives 0.42, 0.83, then 1.25 held at 1, so the third tick reaches the peak. The
    // excess time is not carried into the fall.
    const float t = juce::jlimit (0.0f, 1.0f, elapsedSeconds / duration);
    setAlpha (phase == 0 ? t * peakAlpha : (1.0f - t) * peakAlpha);
    repaint();
    if (t < 1.0f)
        return;
    if (phase == 0)
    {
        phase = 1;
        elapsedSeconds = 0.0f;
        return;
    }
    stopTimer();
    setVisible (false);
}
} // namespace orvLAB::presets
