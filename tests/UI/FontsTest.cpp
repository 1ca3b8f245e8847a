/*
 * Checks that each embedded face is loaded once and shared, that the font getters are bound to
 * those faces, and that the global look hands out the right fonts and colours. Faces are compared
 * by pointer rather than by name, since a system font could carry the same name. The
 * missing-typeface override outlives the call that sets it, so the test that forces it must also
 * clear it for the others.
 */
#include <gtest/gtest.h>

#include "UI/Fonts.h"
#include "UI/Palette.h"

namespace
{
// One row per face, holding its two getters and the names expected inside the font data. The name
// field only labels failures.
struct Face
{
    const char* name;
    // The getter returns a reference, which lets the test compare the address of the holder itself
    // and not just the typeface it points to.
    const juce::Typeface::Ptr& (*typeface)();
    juce::Font (*font) (float);
    const char* family;
    const char* style;
};

const Face faces[] = {
    { "Medium", getMontserratMediumTypeface, getMontserratMediumFont, "Montserrat", "Medium" },
    { "Light", getMontserratLightTypeface, getMontserratLightFont, "Montserrat", "Light" },
    { "Bold", getMontserratBoldTypeface, getMontserratBoldFont, "Montserrat", "Bold" },
    { "Jost", getJostTypeface, getJostFont, "Jost", "Black" },
};
} // namespace

TEST (Fonts, EachFaceIsOneSharedTypefaceFromTheEmbeddedFile)
{
    for (const auto& f : faces)
    {
        SCOPED_TRACE (f.name);
        const auto& holder = f.typeface();
        // A face that failed to load stops the test here, before the holder is dereferenced below.
        ASSERT_NE (holder, nullptr);
        EXPECT_EQ (&holder, &f.typeface()) << "one holder per process";
        EXPECT_EQ (holder->getName(), f.family);
        EXPECT_EQ (holder->getStyle(), f.style);

        // Two fonts made separately must share one typeface, so asking for a font does not load
        // the data again.
        const auto a = f.font (21.0f), b = f.font (21.0f);
        EXPECT_EQ (a.getTypefacePtr().get(), holder.get());
        EXPECT_EQ (b.getTypefacePtr().get(), holder.get());
        EXPECT_FLOAT_EQ (a.getHeight(), 21.0f);
    }
    // Light and Medium share a family name, so this catches two getters wired to the same face.
    EXPECT_NE (getMontserratLightTypeface().get(), getMontserratMediumTypeface().get());
    EXPECT_FALSE (anyEmbeddedTypefaceMissing());
}

TEST (Fonts, BoldGetterIsBoldWithoutLosingItsFace)
{
    // JUCE 7 drops a bound face when style flags change; the Bold face is bold by its style.
    const auto bold = getMontserratBoldFont (16.0f);
    EXPECT_TRUE (bold.isBold());
    // The bold flag alone could come from a substitute face, so the pointer is checked as well.
    EXPECT_EQ (bold.getTypefacePtr().get(), getMontserratBoldTypeface().get());
    EXPECT_FALSE (getMontserratMediumFont (16.0f).isBold());
}

TEST (Fonts, HeightsAreClampedByJuceOnly)
{
    // JUCE raises a height of 0 to its minimum of 0.1, and the getter passes the height on without
    // a limit of its own.
    EXPECT_FLOAT_EQ (getMontserratMediumFont (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (getJostFont (50.0f).getHeight(), 50.0f);
}

TEST (Fonts, UnreadableFontBytesGiveNoTypefaceAndAreDetectable)
{
    const char garbage[] = "this is not a font file at all, not even close";
    EXPECT_EQ (makeEmbeddedTypeface (garbage, sizeof (garbage)), nullptr);
    // Null data of size 0 must give a null typeface like unreadable data does, so callers have a
    // single failure to test for.
    EXPECT_EQ (makeEmbeddedTypeface (nullptr, 0), nullptr);

    // The override forces the answer while the loaded faces stay intact, so the failure path can
    // be tested without damaging the shared holders.
    setEmbeddedTypefaceMissingOverride (true);
    EXPECT_TRUE (anyEmbeddedTypefaceMissing());
    // An empty optional hands the answer back to the real check. Left at true, it would break the
    // other test in the same process that expects false.
    setEmbeddedTypefaceMissingOverride (std::nullopt);
    EXPECT_FALSE (anyEmbeddedTypefaceMissing());
}

TEST (Fonts, EmbeddedLookupTestsBoldBeforeTheNames)
{
    struct Case
    {
        juce::Font font;
        // A reference to the shared holder is enough here, since the holder outlives the table.
        const juce::Typeface::Ptr& expected;
    };
    // The bold flag wins over the word Light in the first row. After that, Light or Medium
    // anywhere in the name decides, and a name that matches nothing, such as Arial, falls back to
    // Medium.
    const Case cases[] = {
        { juce::Font ("Montserrat Light", 16.0f, juce::Font::bold), getMontserratBoldTypeface() },
        { juce::Font ("Some Light", 16.0f, juce::Font::plain), getMontserratLightTypeface() },
        { juce::Font ("Some Medium", 16.0f, juce::Font::plain), getMontserratMediumTypeface() },
        { juce::Font ("some light", 16.0f, juce::Font::plain), getMontserratMediumTypeface() }, // case-sensitive
        { juce::Font ("Arial", 16.0f, juce::Font::plain), getMontserratMediumTypeface() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName());
        EXPECT_EQ (embeddedTypefaceForFont (c.font).get(), c.expected.get());
    }
}

TEST (Fonts, GlobalLookFontsAndTypefaces)
{
    orvLAB::presets::OrvGlobalLNF look;

    juce::TextButton button ("b");
    button.setSize (200, 60);
    // A button 60 pixels high still gets 15-pixel text, so the font does not simply fill the
    // button.
    const auto buttonFont = look.getTextButtonFont (button, 60);
    EXPECT_EQ (buttonFont.getTypefacePtr().get(), getMontserratMediumTypeface().get());
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 15.0f);

    const auto menuFont = look.getPopupMenuFont();
    EXPECT_EQ (menuFont.getTypefacePtr().get(), getMontserratLightTypeface().get());
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 21.0f);

    juce::Label label;
    // The label's own font has to come back unchanged. Bold at 16 differs from the button and menu
    // fonts, so a look that substituted one of its own would be noticed.
    label.setFont (getMontserratBoldFont (16.0f));
    const auto labelFont = look.getLabelFont (label);
    EXPECT_EQ (labelFont.getTypefacePtr().get(), getMontserratBoldTypeface().get());
    EXPECT_FLOAT_EQ (labelFont.getHeight(), 16.0f);

    EXPECT_EQ (look.getTypefaceForFont (getMontserratLightFont (12.0f)).get(), getMontserratLightTypeface().get());
}

TEST (Fonts, GlobalLookPalette)
{
    orvLAB::presets::OrvGlobalLNF look;
    const auto accent = orvLAB::ui::palette::accent;
    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // The uint8 casts choose JUCE's 0 to 255 alpha overload over the one taking a float from 0 to
    // 1. An alpha of 204 is therefore 80 percent opacity.
    const Case cases[] = {
        { juce::PopupMenu::backgroundColourId, 0xFF4C4C4C },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF1C1C1C },
        { juce::PopupMenu::textColourId, 0xFFF2F0E9 },
        { juce::TextEditor::backgroundColourId, 0xFF2D2D2D },
        { juce::TextEditor::textColourId, 0xFFF2F0E9 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xFFD368AC },
        { juce::TextEditor::highlightColourId, accent.withAlpha ((juce::uint8) 66).getARGB() },
        { juce::TextEditor::highlightedTextColourId, 0xFFFFFFFF },
        { juce::CaretComponent::caretColourId, 0xFFD368AC },
        { juce::ScrollBar::thumbColourId, accent.withAlpha ((juce::uint8) 204).getARGB() },
        { juce::ScrollBar::trackColourId, 0xFF383838 },
        { juce::TextButton::buttonColourId, 0x00000000 },
        { juce::TextButton::textColourOnId, 0xFFFFFFFF },
        { juce::TextButton::textColourOffId, 0xFFFFFFFF },
    };
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << juce::String::toHexString (c.id);

    // These two alphas are checked as plain numbers too, apart from the accent constant used to
    // build the expected colours above.
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId).getAlpha(), 66);
    EXPECT_EQ (look.findColour (juce::ScrollBar::thumbColourId).getAlpha(), 204);
}
