// The slider class of the top bar's knobs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

using TopBarKnob = juce::Slider;
