// The layer over the preset bar's display button that flashes after a preset was loaded:
// its alpha rises to the peak and falls back to 0, one 16 ms tick counting as 1/60 s.
// Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvLAB::presets
{
class PresetFlashOverlay : public juce::Component,
                           private juce::Timer
{
public:
    PresetFlashOverlay();
    ~PresetFlashOverlay() override;

    // Restarts the envelope from alpha 0 and shows the layer.
    void startFlash (int fadeInMs, int fadeOutMs, float peakAlpha);

    bool isFlashing() const { return isTimerRunning(); }
    // One envelope step, as the 16 ms timer runs it (tests call it directly).
    void tick() { timerCallback(); }

    void paint (juce::Graphics& g) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;

    int fadeInMs = 50;
    int fadeOutMs = 300;
    int phase = 0; // 0 rising, 1 falling
    float elapsedSeconds = 0.0f;
    float peakAlpha = 0.4f;
};
} // namespace orvLAB::presets
