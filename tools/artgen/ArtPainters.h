// The painters of artgen: one function per image, grouped by page. Each painter returns a
// new image of the size it is asked for. Single-threaded tool.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <string>

namespace artgen
{
using Painter = std::function<juce::Image (int width, int height)>;
using Registry = std::map<std::string, Painter>;

void addEditorArt (Registry&);   // logo, icon, tab and channel icons, tuner glyph, backdrop
void addPedalsArt (Registry&);
void addRackArt (Registry&);
void addCabArt (Registry&);
void addAmpArt (Registry&);
} // namespace artgen
