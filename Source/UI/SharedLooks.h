// The process-wide looks of the editor in one include, and the drawing of the master knob.
//
// The editor's own looks stay with the editor (OrvVixAmpAudioProcessorEditor::MasterKnobLookAndFeel
// and ::PresetBarLNF); the master knob's drawing lives here as a free function so that its
// drawRotarySlider is one call, and so that the cab page's VOL and DELAY knobs, which the
// editor hands the same look, draw alike. Message thread only.
#pragma once

#include "UI/ButtonLooks.h"
#include "UI/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvLAB::ui
{
// A dark round knob inside a grey track arc with a white value arc from the start angle to
// the slider's value and a white pointer dot. The slider's position is recomputed from the
// slider itself; angles in radians, 0 at twelve o'clock, clockwise. A disabled knob draws its
// track at alpha 89, its value and pointer at alpha 128, and never lightens under the mouse.
void drawMasterKnob (juce::Graphics& g, int x, int y, int width, int height, float startAngle, float endAngle,
                     juce::Slider& slider);
} // namespace orvLAB::ui
