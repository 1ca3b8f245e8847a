// A drawing surface for artgen: page-coordinate geometry rendered into an image through one
// fixed page-to-pixel transform, with per-pixel materials, soft shadows and text in the
// project's embedded fonts. Backgrounds and overlays use the same routines through their
// own transforms, so a lit image registers with the unlit art. Single-threaded tool.
#pragma once

#include "ArtMaterials.h"
#include "UI/Pages/PageLayout.h"

#include <juce_graphics/juce_graphics.h>

namespace artgen
{
namespace L = orvLAB::ui::layout;

using juce::Colour;
using juce::ColourGradient;
using juce::Path;
using P = juce::Point<float>;
using R = juce::Rectangle<float>;

inline Colour white (float alpha) noexcept { return Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, alpha); }
inline Colour black (float alpha) noexcept { return Colour::fromFloatRGBA (0.0f, 0.0f, 0.0f, alpha); }

inline R toR (const L::Rect& r) noexcept { return { (float) r.x, (float) r.y, (float) r.w, (float) r.h }; }

// The project's four faces, created once from the fonts compiled into artgen.
struct Fonts
{
    juce::Typeface::Ptr jostBlack, montserratBold, montserratMedium, montserratLight;
    static const Fonts& get();
    static void release(); // frees the faces; call before JUCE's own shutdown

    static juce::Font jost (float h) { return juce::Font (get().jostBlack).withHeight (h); }
    static juce::Font bold (float h) { return juce::Font (get().montserratBold).withHeight (h); }
    static juce::Font medium (float h) { return juce::Font (get().montserratMedium).withHeight (h); }
    static juce::Font light (float h) { return juce::Font (get().montserratLight).withHeight (h); }
};

class Canvas
{
public:
    // Page point p is drawn at pixel p.transformedBy (pageToPixel).
    Canvas (juce::Image& target, juce::AffineTransform pageToPixel);

    // A whole page background stored at `scale` pixels per page unit.
    static Canvas forPage (juce::Image& target, float scale);
    // An image of its own that is drawn stretched into `pageRect` of a page.
    static Canvas forOverlay (juce::Image& target, R pageRect);

    juce::Graphics& graphics() noexcept { return g; }
    const juce::AffineTransform& transform() const noexcept { return xf; }
    float scale() const noexcept { return pixelsPerUnit; }
    R pageBounds() const noexcept; // the whole image, in page coordinates

    void fill (const Path& p, Colour c);
    void fill (const Path& p, const ColourGradient& pageGradient);
    void fill (const Path& p, const Material& m, float alpha = 1.0f);
    void fillAll (Colour c);
    void fillAll (const Material& m);
    void stroke (const Path& p, float width, Colour c);
    void stroke (const Path& p, float width, const ColourGradient& pageGradient);

    // A blurred shadow of the shape (radius and offset in page units).
    void shadow (const Path& p, Colour c, float radius, P offset = {});
    // A band inside the shape along the edges that face away from (dx, dy): with (0, +d) the
    // upper edges, with (0, -d) the lower ones. `soft` passes blur it into the interior.
    void innerEdge (const Path& p, float dx, float dy, Colour c, int soft = 3);

    // Clipping to a page-coordinate shape for the scope of the object.
    struct ScopedClip
    {
        ScopedClip (Canvas& c, const Path& p);
        ~ScopedClip();
        Canvas& canvas;
    };

    // Text set as a path in one of the embedded faces, visually centred in `box` according to
    // `just` (horizontal placement by advance width, vertical by the glyphs' own bounds).
    static Path textPath (const juce::String& text, const juce::Font& font, R box,
                          juce::Justification just = juce::Justification::centred, float tracking = 0.0f);
    void text (const juce::String& text, const juce::Font& font, R box, Colour c,
               juce::Justification just = juce::Justification::centred, float tracking = 0.0f);

private:
    juce::Image& image;
    juce::Graphics g;
    juce::AffineTransform xf;
    float pixelsPerUnit;
};

// Gradients from a list of (position, colour) stops: radial about a centre, or linear from a to b.
ColourGradient radial (P centre, float radius, std::initializer_list<std::pair<float, Colour>> stops);
ColourGradient linear (P a, P b, std::initializer_list<std::pair<float, Colour>> stops);

// Small shape helpers in page units.
Path circle (P centre, float radius);
Path ring (P centre, float outer, float inner);
Path roundRect (R r, float corner);
Path rect (R r);
} // namespace artgen
