// The two plain records that configure the preset user interface: colours, metrics and
// timings of the bar, the popups and the flash, and the file settings. The controller
// knows them as Controller::Style and Controller::Settings; the defaults below are the
// values the editor uses.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace orvLAB::presets
{
struct ControllerStyle
{
    juce::Colour barBackground { 0xff383838 };
    juce::Colour barOutline { 0x00000000 };
    float barOutlineThickness = 0.0f; // no outline at 0
    float cornerRadius = 12.0f;
    juce::Colour displayTextColour { 0xfff2f0e9 };
    juce::Colour popupBackground { 0xff4c4c4c };
    juce::Colour currentRowFill { 0xff1c1c1c };
    juce::Colour hoverFill { 0xff8e8e8e };
    juce::Colour separatorColour { 0xff000000 };
    int rowHeight = 28;
    int maxVisibleRows = 15;
    int popupReopenDelayMs = 220; // a toggle close ignores clicks this long
    float flashPeakAlpha = 0.4f;
    int flashFadeInMs = 50;
    int flashFadeOutMs = 300;
};

struct ControllerSettings
{
    juce::String fileExtension { ".orv" };
    juce::String idSeparator { "/" };
    // When set, decides in place of the provider whether an id is a factory preset.
    std::function<bool (const juce::String&)> factoryTest;
};
} // namespace orvLAB::presets
