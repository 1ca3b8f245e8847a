/*
 * Page-unit shapes, gradients, materials and text become pixels here: paths are mapped through the
 * one transform `xf` and painted with the shared juce::Graphics `g`. Strokes and text are first
 * turned into outline paths and then take the ordinary `fill` route, so their widths and sizes
 * scale with the page. A material is sampled pixel by pixel into a temporary layer, which is then
 * drawn through a clip. Clip state lives in `g`, so saves and restores must stay nested. The
 * typefaces sit in one holder that is filled on first use and emptied by `Fonts::release`.
 */
#include "ArtCanvas.h"

#include <ArtFonts.h>

#include <cmath>

namespace artgen
{
namespace
{
    // A function-local static is destroyed only after main returns, so release() is the way to
    // free the faces earlier.
    std::unique_ptr<Fonts>& fontHolder()
    {
        static std::unique_ptr<Fonts> holder;
        return holder;
    }
} // namespace

const Fonts& Fonts::get()
{
    auto& holder = fontHolder();
    // Null means first use or a call after release(); the faces are then built anew, so a
    // reference obtained before a release must not be kept.
    if (holder == nullptr)
    {
        holder = std::make_unique<Fonts>();
        holder->jostBlack = juce::Typeface::createSystemTypefaceFor (ArtFonts::JostBlack_ttf, (size_t) ArtFonts::JostBlack_ttfSize);
        holder->montserratBold = juce::Typeface::createSystemTypefaceFor (ArtFonts::MontserratBold_ttf, (size_t) ArtFonts::MontserratBold_ttfSize);
        holder->montserratMedium = juce::Typeface::createSystemTypefaceFor (ArtFonts::MontserratMedium_ttf, (size_t) ArtFonts::MontserratMedium_ttfSize);
        holder->montserratLight = juce::Typeface::createSystemTypefaceFor (ArtFonts::MontserratLight_ttf, (size_t) ArtFonts::MontserratLight_ttfSize);
    }
    return *holder;
}

void Fonts::release()
{
    fontHolder().reset();
}

// The root of the determinant is the mean scale: 2 by 8 pixels per unit gives 4. shadow() needs
// this single number because a blur radius cannot differ per axis.
Canvas::Canvas (juce::Image& target, juce::AffineTransform pageToPixel)
    : image (target), g (target), xf (pageToPixel),
      pixelsPerUnit (std::sqrt (std::abs (pageToPixel.getDeterminant())))
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
}

Canvas Canvas::forPage (juce::Image& target, float s)
{
    return Canvas (target, juce::AffineTransform::scale (s));
}

// Moves the corner of pageRect to the origin, then scales each axis to fill the image. With a rect
// at (100, 50) of 60 x 40 and a 120 x 80 image, page point (160, 90) lands on pixel (120, 80).
Canvas Canvas::forOverlay (juce::Image& target, R pageRect)
{
    return Canvas (target, juce::AffineTransform::translation (-pageRect.getX(), -pageRect.getY())
                               .scaled ((float) target.getWidth() / pageRect.getWidth(),
                                        (float) target.getHeight() / pageRect.getHeight()));
}

R Canvas::pageBounds() const noexcept
{
    return image.getBounds().toFloat().transformedBy (xf.inverted());
}

void Canvas::fill (const Path& p, Colour c)
{
    g.setColour (c);
    g.fillPath (p, xf);
}

void Canvas::fill (const Path& p, const ColourGradient& pageGradient)
{
    juce::FillType ft (pageGradient);
    // Gradient points are in page units too; without this they would be read as pixels and miss
    // the path.
    ft.transform = xf;
    g.setFillType (ft);
    g.fillPath (p, xf);
}

void Canvas::fill (const Path& p, const Material& m, float alpha)
{
    auto pixelPath = p;
    pixelPath.applyTransform (xf);
    // The spare pixel leaves room for antialiased edges, and the intersection keeps the layer no
    // larger than the image.
    const auto area = pixelPath.getBounds().getSmallestIntegerContainer().expanded (1)
                          .getIntersection (image.getBounds());
    if (area.isEmpty())
        return;

    // Not cleared, because the loop writes each pixel. The inner scope ends the BitmapData before
    // the layer is drawn.
    juce::Image layer (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        const auto inv = xf.inverted();
        juce::Image::BitmapData bd (layer, juce::Image::BitmapData::writeOnly);
        // Rounds to the nearest step (0.5 gives 128) and clamps, since a material may return
        // values above 1.
        auto to8 = [] (float v) { return (juce::uint8) juce::jlimit (0, 255, (int) (v * 255.0f + 0.5f)); };
        for (int j = 0; j < area.getHeight(); ++j)
            for (int i = 0; i < area.getWidth(); ++i)
            {
                // The pixel centre is mapped back to page units, so the texture depends on the
                // page position and not on the shape being filled.
                float px = (float) (area.getX() + i) + 0.5f, py = (float) (area.getY() + j) + 0.5f;
                inv.transformPoint (px, py);
                const auto c = m (px, py);
                reinterpret_cast<juce::PixelRGB*> (bd.getPixelPointer (i, j))->setARGB (255, to8 (c.r), to8 (c.g), to8 (c.b));
            }
    }

    g.saveState();
    g.reduceClipRegion (pixelPath);
    g.setOpacity (alpha);
    g.drawImageAt (layer, area.getX(), area.getY());
    g.restoreState();
}

void Canvas::fillAll (Colour c)
{
    g.fillAll (c);
}

void Canvas::fillAll (const Material& m)
{
    // The margin of two page units pushes the rectangle's antialiased border outside the image.
    fill (rect (pageBounds().expanded (2.0f)), m);
}

void Canvas::stroke (const Path& p, float width, Colour c)
{
    Path s;
    juce::PathStrokeType (width).createStrokedPath (s, p);
    fill (s, c);
}

void Canvas::stroke (const Path& p, float width, const ColourGradient& pageGradient)
{
    Path s;
    juce::PathStrokeType (width).createStrokedPath (s, p);
    fill (s, pageGradient);
}

void Canvas::shadow (const Path& p, Colour c, float radius, P offset)
{
    auto pixelPath = p;
    pixelPath.applyTransform (xf);
    const auto o = juce::Point<int> (juce::roundToInt (offset.x * pixelsPerUnit), juce::roundToInt (offset.y * pixelsPerUnit));
    // Sizes are converted to whole pixels, with a radius of at least 1: at scale 2, a radius of
    // 1.5 becomes 3.
    juce::DropShadow (c, juce::jmax (1, juce::roundToInt (radius * pixelsPerUnit)), o).drawForPath (g, pixelPath);
}

void Canvas::innerEdge (const Path& p, float dx, float dy, Colour c, int soft)
{
    ScopedClip clip (*this, p);
    const int passes = juce::jmax (1, soft);
    // With 3 passes the copy is shifted by the full offset, then 2/3, then 1/3, each at a third of
    // the alpha. The strip next to the edge is covered three times and the innermost one once,
    // which makes the fade.
    for (int k = passes; k >= 1; --k)
    {
        const float t = (float) k / (float) passes;
        Path band (p);
        band.addPath (p, juce::AffineTransform::translation (dx * t, dy * t));
        // Even-odd filling keeps what only one of the two copies covers; the clip then drops the
        // part outside the shape.
        band.setUsingNonZeroWinding (false);
        fill (band, c.withMultipliedAlpha (1.0f / (float) passes));
    }
}

Canvas::ScopedClip::ScopedClip (Canvas& c, const Path& p) : canvas (c)
{
    auto pixelPath = p;
    pixelPath.applyTransform (c.xf);
    c.g.saveState();
    c.g.reduceClipRegion (pixelPath);
}

Canvas::ScopedClip::~ScopedClip()
{
    canvas.g.restoreState();
}

Path Canvas::textPath (const juce::String& text, const juce::Font& font, R box, juce::Justification just, float tracking)
{
    const auto f = font.withExtraKerningFactor (tracking);
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, text, 0.0f, 0.0f);
    Path p;
    ga.createPath (p);
    // Blank text has no ink to measure or place.
    if (p.isEmpty())
        return p;

    // Horizontal: by advance width, minus the trailing tracking; vertical: by the ink.
    const float advance = f.getStringWidthFloat (text) - tracking * f.getHeight();
    const auto ink = p.getBounds();
    float x = box.getX();
    if (just.testFlags (juce::Justification::horizontallyCentred))
        x = box.getCentreX() - advance * 0.5f;
    else if (just.testFlags (juce::Justification::right))
        x = box.getRight() - advance;

    float y = box.getCentreY() - ink.getCentreY();
    if (just.testFlags (juce::Justification::top))
        y = box.getY() - ink.getY();
    else if (just.testFlags (juce::Justification::bottom))
        y = box.getBottom() - ink.getBottom();

    p.applyTransform (juce::AffineTransform::translation (x, y));
    return p;
}

void Canvas::text (const juce::String& text, const juce::Font& font, R box, Colour c, juce::Justification just, float tracking)
{
    fill (textPath (text, font, box, just, tracking), c);
}

// Needs at least one stop. The first and last colours are pinned to 0 and 1 whatever their
// positions; stops strictly between are added at their own place.
ColourGradient radial (P centre, float radius, std::initializer_list<std::pair<float, Colour>> stops)
{
    auto first = *stops.begin();
    auto last = *(stops.end() - 1);
    ColourGradient gr (first.second, centre, last.second, centre.translated (radius, 0.0f), true);
    for (auto& s : stops)
        if (s.first > 0.0f && s.first < 1.0f)
            gr.addColour (s.first, s.second);
    return gr;
}

ColourGradient linear (P a, P b, std::initializer_list<std::pair<float, Colour>> stops)
{
    auto first = *stops.begin();
    auto last = *(stops.end() - 1);
    ColourGradient gr (first.second, a, last.second, b, false);
    for (auto& s : stops)
        if (s.first > 0.0f && s.first < 1.0f)
            gr.addColour (s.first, s.second);
    return gr;
}

Path circle (P centre, float radius)
{
    Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

Path ring (P centre, float outer, float inner)
{
    Path p = circle (centre, outer);
    p.addPath (circle (centre, inner));
    // Both circles wind the same way, so the hole appears only with even-odd filling.
    p.setUsingNonZeroWinding (false);
    return p;
}

Path roundRect (R r, float corner)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

Path rect (R r)
{
    Path p;
    p.addRectangle (r);
    return p;
}
} // namespace artgen
