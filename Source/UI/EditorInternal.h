// Small helpers shared by the editor's own source files.
#pragma once

#include "UI/Pages/PageLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvLAB::ui
{
inline juce::Rectangle<int> toRect (const layout::Rect& r)
{
    return { r.x, r.y, r.w, r.h };
}

// An embedded PNG by resource name ("TUNER_ICON_png"); a null image when it is missing.
juce::Image loadEditorImage (const char* resourceName);
} // namespace orvLAB::ui
