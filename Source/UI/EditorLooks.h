// The two looks the editor owns: its master knobs (INPUT, GATE, OUTPUT, and the cab page's
// VOL and DELAY) and the fonts of the preset bar. Message thread.
#pragma once

#include "UI/PluginEditor.h"

class OrvVixAmpAudioProcessorEditor::MasterKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider) override;
};

class OrvVixAmpAudioProcessorEditor::PresetBarLNF : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label&) override;
};
