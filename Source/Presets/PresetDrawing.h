// Drawing routines shared by the preset bar, the preset popup and the shared menu: a text
// measure, a one-line text fitted with an ellipsis, a folder icon and a tick mark. No state;
// message thread, while painting.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvLAB::presets
{
// Width of the text's glyphs on one line (white space not counted).
float measureTextWidth (const juce::Font& font, const juce::String& text);

// The longest beginning of the text that fits the width, followed by "..." when it had to
// be cut ("..." alone when nothing fits).
juce::String fitTextWithEllipsis (const juce::Font& font, const juce::String& text, float width);

// One line in the context's font and colour, centred in the area both ways (by the glyphs'
// own bounds, whatever the font's ascent and descent), cut with "..." to fit.
void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area);

// A folder outline in the square centred in the area, white at the given opacity.
void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area, float alpha);

// A tick mark; leaves the context's colour white.
void drawTickMark (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace orvLAB::presets
