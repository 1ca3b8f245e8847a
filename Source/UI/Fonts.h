// The four embedded faces (Montserrat Medium, Light, Bold and Jost Black), the font getters
// every look and widget calls with a height, and the shared look orvLAB::presets::OrvGlobalLNF
// with the palette of menus, text fields, scroll bars and text buttons.
// Message thread, except the first typeface creation, which any thread may trigger.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Process-wide typefaces, made once from the embedded font bytes and never freed (fonts may
// still be resolved during static destruction). A holder is null when the platform could not
// read the font data.
const juce::Typeface::Ptr& getMontserratMediumTypeface();
const juce::Typeface::Ptr& getMontserratLightTypeface();
const juce::Typeface::Ptr& getMontserratBoldTypeface();
const juce::Typeface::Ptr& getJostTypeface();

// Fonts of the given height bound to the embedded faces; the system's default sans-serif
// face (bold for the Bold getter) when the face is missing. Style flags are never set on an
// embedded face: JUCE 7 drops the bound typeface when they change.
juce::Font getMontserratMediumFont (float height);
juce::Font getMontserratLightFont (float height);
juce::Font getMontserratBoldFont (float height);
juce::Font getJostFont (float height);

// A typeface from font bytes, or null when the bytes hold no readable face (on Linux JUCE
// returns an empty typeface instead of null, so the face's name is checked too).
juce::Typeface::Ptr makeEmbeddedTypeface (const void* data, size_t size);

// True when any of the four embedded faces failed to load; the info card then marks its
// version text. Tests may force the answer (std::nullopt: the real holders decide).
bool anyEmbeddedTypefaceMissing();
void setEmbeddedTypefaceMissingOverride (std::optional<bool> missing);

// Steps 2 to 5 of the global look's typeface lookup, for a font that brought no typeface of
// its own: the Bold test first, then "Light", then "Medium", then Medium as the default;
// null only when the Medium face is missing.
juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font);

namespace orvLAB::presets
{
// The shared look: popup menus, text editors, scroll bars and text buttons in the orvLAB
// palette, fonts mapped to the embedded faces. Never installed as JUCE's default look.
class OrvGlobalLNF : public juce::LookAndFeel_V4
{
public:
    OrvGlobalLNF();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getLabelFont (juce::Label& label) override;
};
} // namespace orvLAB::presets
