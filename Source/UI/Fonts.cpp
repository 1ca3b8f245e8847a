/*
 * Turns font bytes compiled into the binary into typefaces, and hands out fonts and a look built
 * on them. Each embedded typeface is created on the first call of its getter and kept for the life
 * of the process; a failed load is kept too, as a null holder, and isn't tried again. The font
 * getters answer such a null with the system sans-serif, while the look tries
 * embeddedTypefaceForFont and then JUCE's own lookup.
 */
#include "UI/Fonts.h"

#include "UI/Palette.h"

#include <BinaryData.h>

#include <atomic>

#if JUCE_LINUX
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace
{
// JUCE 7's FreeType typeface dereferences a face that FreeType refused to open, so bytes
// that hold no face would crash it: open them with FreeType first.
bool fontDataReadable (const void* data, size_t size)
{
   #if JUCE_LINUX
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    FT_Face face = nullptr;
    // FreeType reads the caller's bytes in place rather than copying them, so they have to stay
    // valid until the face is closed below.
    const bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0;
    // The face goes before the library, since closing the library also frees the faces it owns.
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return ok;
   #else
    juce::ignoreUnused (data, size);
    return true;
   #endif
}

// A holder that outlives static destruction: allocated once, never deleted.
const juce::Typeface::Ptr& holdTypeface (const char* data, int size)
{
    // The getters bind a static reference to this heap object, so no destructor runs for it at
    // exit.
    return *new juce::Typeface::Ptr (makeEmbeddedTypeface (data, (size_t) size));
}

juce::Font fontFor (const juce::Typeface::Ptr& face, float height, int fallbackStyle)
{
    // withHeight keeps the bound typeface. fallbackStyle reaches only the system font, where it
    // picks bold or plain.
    if (face != nullptr)
        return juce::Font (face).withHeight (height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, fallbackStyle);
}

// -1: no override, 0: not missing, 1: missing.
std::atomic<int> missingOverride { -1 };
} // namespace

juce::Typeface::Ptr makeEmbeddedTypeface (const void* data, size_t size)
{
    // The tests run left to right, so null or empty data is turned away before FreeType sees it.
    if (data == nullptr || size == 0 || ! fontDataReadable (data, size))
        return nullptr;
    auto face = juce::Typeface::createSystemTypefaceFor (data, size);
    if (face == nullptr || face->getName().isEmpty())
        return nullptr;
    return face;
}

const juce::Typeface::Ptr& getMontserratMediumTypeface()
{
    // C++ initialises a local static once even when several threads arrive together: the others
    // wait until the typeface is ready.
    static const auto& holder = holdTypeface (BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize);
    return holder;
}

const juce::Typeface::Ptr& getMontserratLightTypeface()
{
    static const auto& holder = holdTypeface (BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize);
    return holder;
}

const juce::Typeface::Ptr& getMontserratBoldTypeface()
{
    static const auto& holder = holdTypeface (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize);
    return holder;
}

const juce::Typeface::Ptr& getJostTypeface()
{
    static const auto& holder = holdTypeface (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize);
    return holder;
}

juce::Font getMontserratMediumFont (float height) { return fontFor (getMontserratMediumTypeface(), height, juce::Font::plain); }
juce::Font getMontserratLightFont (float height) { return fontFor (getMontserratLightTypeface(), height, juce::Font::plain); }
juce::Font getMontserratBoldFont (float height) { return fontFor (getMontserratBoldTypeface(), height, juce::Font::bold); }
juce::Font getJostFont (float height) { return fontFor (getJostTypeface(), height, juce::Font::plain); }

bool anyEmbeddedTypefaceMissing()
{
    // A single load serves both the test and the answer, so a change from another thread can't
    // fall between them.
    if (const int forced = missingOverride.load(); forced >= 0)
        return forced == 1;
    // Asking creates the faces not yet loaded, in this order, and stops at the first null one.
    return getMontserratMediumTypeface() == nullptr || getMontserratLightTypeface() == nullptr
           || getMontserratBoldTypeface() == nullptr || getJostTypeface() == nullptr;
}

void setEmbeddedTypefaceMissingOverride (std::optional<bool> missing)
{
    // true stores 1, false stores 0 and nullopt stores -1, which hands the answer back to the
    // typefaces.
    missingOverride.store (missing.has_value() ? (*missing ? 1 : 0) : -1);
}

juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font)
{
    const auto& bold = getMontserratBoldTypeface();
    const auto& light = getMontserratLightTypeface();
    const auto& medium = getMontserratMediumTypeface();
    const auto name = font.getTypefaceName();

    // The flag beats the name: a bold font with "Light" in its name gets Bold. If the Bold face is
    // null, the name decides instead.
    if (font.isBold() && bold != nullptr)
        return bold;
    // contains is case-sensitive, so a plain font with "light" in lower case falls through to
    // Medium.
    if (name.contains ("Light") && light != nullptr)
        return light;
    if (name.contains ("Medium") && medium != nullptr)
        return medium;
    return medium;
}

namespace orvLAB::presets
{
OrvGlobalLNF::OrvGlobalLNF()
{
    using namespace orvLAB::ui;
    const auto transparent = juce::Colour (0x00000000);

    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF4C4C4C));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF1C1C1C));
    setColour (juce::PopupMenu::textColourId, palette::lightText);
    setColour (juce::TextEditor::backgroundColourId, palette::fieldBackground);
    setColour (juce::TextEditor::textColourId, palette::lightText);
    // A field shows no outline until it has focus, when the accent colour takes over.
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    // The cast selects the 0 to 255 overload of withAlpha, not the float one: 0x42 is 66 / 255,
    // about 26 % opaque, and 0xCC below is 80 %.
    setColour (juce::TextEditor::highlightColourId, palette::accent.withAlpha ((juce::uint8) 0x42));
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour (juce::CaretComponent::caretColourId, palette::accent);
    setColour (juce::ScrollBar::thumbColourId, palette::accent.withAlpha ((juce::uint8) 0xCC));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF383838));
    setColour (juce::TextButton::buttonColourId, transparent);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
}

juce::Typeface::Ptr OrvGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    // A font already bound to an embedded face is answered here, so its name and style aren't
    // examined.
    if (auto own = font.getTypefacePtr())
        return own;
    if (auto embedded = embeddedTypefaceForFont (font))
        return embedded;
    // Reached when the Medium face is null and neither Bold nor Light was chosen.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// The height argument is ignored: the text is 15 high on buttons of any size.
juce::Font OrvGlobalLNF::getTextButtonFont (juce::TextButton&, int) { return getMontserratMediumFont (15.0f); }
juce::Font OrvGlobalLNF::getPopupMenuFont() { return getMontserratLightFont (21.0f); }
juce::Font OrvGlobalLNF::getLabelFont (juce::Label& label) { return label.getFont(); }
} // namespace orvLAB::presets
