/*
 * Turns text and icon shapes into paths and paints them in a graphics context. On the text side,
 * the width measure is the base: the ellipsis fit calls it for each candidate length, and the
 * fitted drawing centres whatever the fit returns. The icons scale fixed proportions to the area
 * they are given. Before painting, the clip region and the path are tested, so that an empty clip
 * or path is not sent to the renderer.
 */
#include "Presets/PresetDrawing.h"

namespace orvLAB::presets
{
namespace
{
// Start and close elements alone do not count. With curvesCount false, a path made only of curves
// is reported as having nothing to draw.
bool hasSegments (const juce::Path& path, bool curvesCount)
{
    juce::Path::Iterator it (path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::lineTo)
            return true;
        if (curvesCount
            && (it.elementType == juce::Path::Iterator::quadraticTo || it.elementType == juce::Path::Iterator::cubicTo))
            return true;
    }
    return false;
}

juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

float measureTextWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in all the glyphs; false leaves white space out, so a trailing space
    // adds nothing to the width.
    return glyphs.getBoundingBox (0, -1, false).getWidth();
}

juce::String fitTextWithEllipsis (const juce::Font& font, const juce::String& text, float width)
{
    if (measureTextWidth (font, text) <= width)
        return text;
    const juce::String ellipsis ("...");
    const float ellipsisWidth = measureTextWidth (font, ellipsis);
    // Goes from long to short, so the first head that fits is the longest. In a width of 60 with
    // an ellipsis of 9, the head may take up to 51.
    for (int length = text.length() - 1; length > 0; --length)
    {
        // A space before the ellipsis takes room the glyph measure does not see.
        const auto head = text.substring (0, length);
        if (! juce::CharacterFunctions::isWhitespace (head.getLastCharacter())
            && measureTextWidth (font, head) + ellipsisWidth <= width)
            return head + ellipsis;
    }
    // The ellipsis itself is not checked against the width, so it can be wider than a very narrow
    // area.
    return ellipsis;
}

void drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area)
{
    const auto font = g.getCurrentFont();
    const float width = area.getWidth();

    // One line, never wrapped: a justified block would break a cut name before its "...".
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, fitTextWithEllipsis (font, text, width), area.getX(), area.getY());
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), width, area.getHeight(),
                          juce::Justification::horizontallyCentred);
    juce::Path path;
    glyphs.createPath (path);
    const auto bounds = path.getBounds();
    // Moves the outline's own middle onto the area's middle. For an area from y 10 with height 20
    // and glyph bounds from 14 with height 8, the shift is 10 + 10 - 4 - 14 = 2, so the outline
    // spans 16 to 24 around 20.
    path.applyTransform (juce::AffineTransform::translation (
        0.0f, area.getY() + area.getHeight() / 2.0f - bounds.getHeight() / 2.0f - bounds.getY()));

    if (! g.isClipEmpty() && hasSegments (path, true))
        g.fillPath (path);
}

void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    const float s = juce::jmin (area.getWidth(), area.getHeight());
    const float x0 = area.getCentreX() - s / 2.0f, y0 = area.getCentreY() - s / 2.0f;
    // The corner radius grows with the icon but stops at 3: a side of 10 gives 1.8, a side of 20
    // would give 3.6 and is held at 3.
    const float c = juce::jmin (0.18f * s, 3.0f);
    const float top = y0 + 0.33f * s;

    juce::Path p;
    p.startNewSubPath (x0 + c, top);
    p.lineTo (x0 + 0.1f * s, top);
    p.lineTo (x0 + 0.2f * s, y0 + 0.18f * s);
    p.lineTo (x0 + 0.65f * s, y0 + 0.18f * s);
    p.lineTo (x0 + 0.75f * s, top);
    p.lineTo (x0 + s - c, top);
    p.quadraticTo (x0 + s, top, x0 + s, top + c);
    p.lineTo (x0 + s, y0 + s - c);
    p.quadraticTo (x0 + s, y0 + s, x0 + s - c, y0 + s);
    p.lineTo (x0 + c, y0 + s);
    p.quadraticTo (x0, y0 + s, x0, y0 + s - c);
    p.lineTo (x0, top + c);
    p.quadraticTo (x0, top, x0 + c, top);

    // Limited before the cast, since a value outside 0 to 255 would wrap in a byte. An opacity of
    // 0.4 gives 102.
    const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alphaByte));
    if (! g.isClipEmpty() && ! p.isEmpty())
        g.strokePath (p, roundStroke (1.6f));
}

void drawTickMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path p;
    p.startNewSubPath (x + 0.15f * w, y + 0.55f * h);
    p.lineTo (x + 0.40f * w, y + 0.80f * h);
    p.lineTo (x + 0.85f * w, y + 0.20f * h);

    g.setColour (juce::Colours::white);
    if (! g.isClipEmpty() && hasSegments (p, false))
        g.strokePath (p, roundStroke (2.0f));
}
} // namespace orvLAB::presets
