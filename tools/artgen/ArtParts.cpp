/*
 * Draws the hardware found on the pages: knobs and their scales, screws, nuts, lamps, switches,
 * jacks and lettering. Each part is painted back to front on a Canvas, so the order of the fills
 * decides what covers what, and most sizes are fractions of one radius or width. Angles go through
 * `polar`, which keeps ticks, slots and facets in one convention. Lamps and switches take a state
 * flag, and `renderOverlay` uses such a flag to draw a scene twice and keep only the pixels that
 * changed. `knobPainter` and `renderMiniature` produce finished images instead of drawing onto a
 * given canvas.
 */
#include "ArtParts.h"

#include <cmath>

namespace artgen
{
namespace
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // Corners are placed by `polar` from the given rotation in radians. With pi/6 the corners fall
    // at 30, 90, 150 degrees and so on, which gives a flat edge at the top and bottom.
    Path hexagon (P centre, float radius, float rotation)
    {
        Path p;
        for (int i = 0; i < 6; ++i)
        {
            const float a = rotation + (float) i * twoPi / 6.0f;
            const auto pt = polar (centre, radius, a);
            if (i == 0)
                p.startNewSubPath (pt);
            else
                p.lineTo (pt);
        }
        p.closeSubPath();
        return p;
    }

    // A chrome ring or disc: bright top, dark band below the middle, a reflection at the bottom.
    ColourGradient chrome (P centre, float radius, float brightness = 1.0f)
    {
        auto k = [brightness] (juce::uint32 argb)
        {
            return Colour (argb).withMultipliedBrightness (brightness);
        };
        // The gradient axis leans by 0.35 radius to each side of vertical, so the bands run
        // slightly diagonally across the part.
        return linear (centre.translated (-radius * 0.35f, -radius), centre.translated (radius * 0.35f, radius),
                       { { 0.0f, k (0xfff6f7f8) }, { 0.30f, k (0xffc9ccd0) }, { 0.52f, k (0xff55585c) },
                         { 0.70f, k (0xff8d9095) }, { 1.0f, k (0xffe2e4e6) } });
    }
} // namespace

// Angle 0 points up and grows clockwise, because y runs down the page. Around (10, 10) with radius
// 5, angle 0 gives (10, 5) and pi/2 gives (15, 10).
P polar (P centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Linear from start to end and not clamped: p = 0.5 between -2.4 and 2.4 gives 0, straight up,
// while p outside 0..1 runs past the ends.
float knobAngle (float p, float start, float end)
{
    return start + p * (end - start);
}

//==============================================================================
void drawKnobImage (juce::Image& image, const KnobLook& k)
{
    // Knob units: the image spans -1..1 on both axes, the centre at 0.
    Canvas c (image, juce::AffineTransform::translation (1.0f, 1.0f).scaled ((float) image.getWidth() * 0.5f,
                                                                                 (float) image.getHeight() * 0.5f));
    // A default point is (0, 0), the middle of the image in knob units.
    const P o;
    const float cr = k.capRadius;

    // The shadow stays at full strength to just under the cap and then fades. With a cap of 0.7
    // and a shadow radius of 1, the stops fall at 0.644 and 0.85. The shadow radius is a divisor
    // and must not be 0; beyond 1 the image border cuts it off.
    c.fill (circle (o, k.shadowRadius),
            radial (o, k.shadowRadius, { { 0.0f, black (k.shadowAlpha) },
                                         { cr / k.shadowRadius * 0.92f, black (k.shadowAlpha) },
                                         { (cr / k.shadowRadius + 1.0f) * 0.5f, black (k.shadowAlpha * 0.35f) },
                                         { 1.0f, black (0.0f) } }));

    // Body: slightly domed, darker towards the rim.
    c.fill (circle (o, cr), radial (o, cr, { { 0.0f, (k.body * 1.25f).toColour() },
                                             { 0.65f, k.body.toColour() },
                                             { 0.93f, k.body.mix (k.bodyEdge, 0.6f).toColour() },
                                             { 1.0f, k.bodyEdge.toColour() } }));
    // Chamfer: a ring that catches the light all round, with a dark edge outside it.
    const float ci = cr * (1.0f - k.chamfer);
    // Only the ring is painted, so the gradient inside `ci` never shows. A chamfer of 0.1 lights
    // the band from 0.9 to 0.985 of the cap radius.
    c.fill (ring (o, cr * 0.985f, ci),
            radial (o, cr, { { 0.0f, Colour (0x00ffffff) }, { ci / cr, white (k.chamferLight) },
                             { 0.96f, white (k.chamferLight * 0.3f) }, { 1.0f, Colour (0x00ffffff) } }));
    // Widths are in knob units here as well: 0.02 is 1% of the image width.
    c.stroke (circle (o, cr), 0.02f, Colour (0x90000000));

    // Kept as a lambda because the pointer is drawn either before or after the top disc, depending
    // on pointerOnTop.
    auto drawPointer = [&]
    {
        const float w = k.pointerWidth * cr;
        if (k.pointer == KnobLook::Pointer::line)
        {
            Path p;
            // The pointer stands upright above the centre. With a cap of 0.8, outer 0.9 and inner
            // 0.4 it runs from y = -0.72 to -0.32; outer has to be larger than inner for a
            // positive height.
            p.addRoundedRectangle (-w * 0.5f, -cr * k.pointerOuter, w, cr * (k.pointerOuter - k.pointerInner), w * 0.5f);
            c.fill (p, k.pointerColour);
        }
        else if (k.pointer == KnobLook::Pointer::dot)
        {
            // For a dot, the pointer width acts as the radius, and pointerInner has no effect.
            c.fill (circle ({ 0.0f, -cr * k.pointerOuter }, w), k.pointerColour);
        }
        else
        {
            Path p;
            // A triangle with its tip at the outer radius; the base at the inner radius is twice
            // `w` wide.
            p.startNewSubPath (0.0f, -cr * k.pointerOuter);
            p.lineTo (w, -cr * k.pointerInner);
            p.lineTo (-w, -cr * k.pointerInner);
            p.closeSubPath();
            c.fill (p, k.pointerColour);
        }
    };

    // Drawn first, the pointer is partly hidden by whatever the top disc covers.
    if (! k.pointerOnTop)
        drawPointer();

    // A top radius of 0 leaves the disc out. Otherwise it is a fraction of the cap radius, not of
    // the image.
    if (k.topRadius > 0.0f)
    {
        const float tr = k.topRadius * cr;
        // This disc is 6% larger than the top, so a dark rim remains visible around it.
        c.fill (circle (o, tr * 1.06f), Colour (0x80000000));
        // topRings is passed as the streak strength, not as a number of rings.
        c.fill (circle (o, tr), spunMetal (k.top, k.seed, 0.0f, 0.0f, k.topRings));
        // A dish is shaded dark in the middle with a light band near the rim; the other branch is
        // light in the middle and darkens outwards, which reads as a dome.
        if (k.topIsDish)
            c.fill (circle (o, tr), radial (o, tr, { { 0.0f, Colour (0x30000000) }, { 0.7f, Colour (0x10000000) },
                                                    { 0.9f, Colour (0x30ffffff) }, { 1.0f, Colour (0x50000000) } }));
        else
            c.fill (circle (o, tr), radial (o, tr, { { 0.0f, Colour (0x38ffffff) }, { 0.6f, Colour (0x00ffffff) },
                                                    { 0.9f, Colour (0x20000000) }, { 1.0f, Colour (0x60000000) } }));
    }

    if (k.pointerOnTop)
        drawPointer();
}

//==============================================================================
void drawKnobScale (Canvas& c, R knob, const ScaleLook& s)
{
    const auto centre = knob.getCentre();
    // The scale's radii are multiples of the knob width, whereas stroke widths, number size and
    // end dots are plain page units.
    const float w = knob.getWidth();
    for (int i = 0; i < s.ticks; ++i)
    {
        // n ticks make n - 1 steps, so 11 ticks give p = 0, 0.1 and so on up to 1. A single tick
        // would divide by zero and is put at the start angle instead.
        const float p = s.ticks > 1 ? (float) i / (float) (s.ticks - 1) : 0.0f;
        const float a = knobAngle (p, s.startAngle, s.endAngle);
        // The check for a positive majorEvery also guards the remainder against a zero divisor.
        // The first tick is major whenever the feature is on.
        const bool major = s.majorEvery > 0 && i % s.majorEvery == 0;
        Path t;
        t.startNewSubPath (polar (centre, s.inner * w, a));
        t.lineTo (polar (centre, (major ? s.majorOuter : s.outer) * w, a));
        Path stroked;
        juce::PathStrokeType (major ? s.majorWidth : s.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (stroked, t);
        c.fill (stroked, s.colour);

        if (s.numbers)
        {
            // With 11 ticks the labels run 0 to 10, or 1 to 11 when numbering starts at one.
            const int n = s.numbersFromOne ? i + 1 : i;
            const auto at = polar (centre, s.numberRadius * w, a);
            // The 16 x 10 box is centred on the label position, so text of one or two digits stays
            // centred on the tick's direction.
            c.text (juce::String (n), Fonts::bold (s.numberSize),
                    R (at.x - 8.0f, at.y - 5.0f, 16.0f, 10.0f), s.colour);
        }
    }

    if (s.arc)
    {
        Path arc;
        // addCentredArc measures angles clockwise from the top just as `polar` does, so the arc
        // meets the first and last ticks.
        arc.addCentredArc (centre.x, centre.y, s.inner * w, s.inner * w, 0.0f, s.startAngle, s.endAngle, true);
        c.stroke (arc, s.width * 0.8f, s.colour);
    }

    // The dots sit 3 page units beyond the major tick ends, whatever the knob size.
    if (s.endDots)
        for (float a : { s.startAngle, s.endAngle })
            c.fill (circle (polar (centre, s.majorOuter * w + 3.0f, a), 1.6f), s.colour);
}

//==============================================================================
void drawScrew (Canvas& c, P centre, float r, float slotAngle, bool phillips, Rgb metal)
{
    c.shadow (circle (centre, r), Colour (0x90000000), r * 0.6f, { r * 0.15f, r * 0.3f });
    // The light centre of the gradient lies up and to the left of the screw's own centre, which
    // gives the head its rounded look.
    c.fill (circle (centre, r), ColourGradient ((metal * 1.35f).toColour(), centre.translated (-r * 0.45f, -r * 0.55f),
                                                (metal * 0.45f).toColour(), centre.translated (r * 0.7f, r * 0.8f), true));
    c.stroke (circle (centre, r - 0.25f), 0.5f, Colour (0x80000000));

    auto slot = [&] (float a)
    {
        Path p;
        // The slot joins two opposite points, so angle 0 gives a vertical slot and pi/2 a
        // horizontal one.
        p.startNewSubPath (polar (centre, r * 0.62f, a));
        p.lineTo (polar (centre, r * 0.62f, a + juce::MathConstants<float>::pi));
        Path s;
        juce::PathStrokeType (r * 0.26f, juce::PathStrokeType::curved, juce::PathStrokeType::butt).createStrokedPath (s, p);
        c.fill (s.createPathWithRoundedCorners (0.3f), Colour (0xff202224));
        Path hl (s);
        hl.applyTransform (juce::AffineTransform::translation (0.0f, r * 0.09f));
        // The lighter copy is shifted down by 0.09 r and cut to the slot, which leaves the dark
        // fill showing along the upper side. The clip ends with the lambda, so a second slot is
        // not confined to the first.
        Canvas::ScopedClip clip (c, s);
        c.fill (hl, (metal * 0.7f).toColour());
    };
    slot (slotAngle);
    // The cross is the same slot turned by a quarter turn.
    if (phillips)
        slot (slotAngle + juce::MathConstants<float>::halfPi);
}

void drawHexNut (Canvas& c, P centre, float r, Rgb metal)
{
    auto hex = hexagon (centre, r, juce::MathConstants<float>::pi / 6.0f);
    c.shadow (hex, black (0.65f), r * 0.22f, { r * 0.04f, r * 0.12f });
    const auto m = metal.toColour();
    c.fill (hex, linear (centre.translated (-r * 0.5f, -r), centre.translated (r * 0.5f, r),
                         { { 0.0f, m.brighter (0.35f) }, { 0.45f, m }, { 0.6f, m.darker (0.9f) }, { 1.0f, m.darker (0.3f) } }));
    // Facet shading: the faces turned up are brighter than those turned down.
    for (int i = 0; i < 6; ++i)
    {
        // Starts at the same pi/6 as the hexagon; a different value would shift the facets off the
        // nut's corners.
        const float a0 = juce::MathConstants<float>::pi / 6.0f + (float) i * twoPi / 6.0f;
        Path facet;
        facet.startNewSubPath (polar (centre, r, a0));
        facet.lineTo (polar (centre, r, a0 + twoPi / 6.0f));
        facet.lineTo (polar (centre, r * 0.82f, a0 + twoPi / 6.0f));
        facet.lineTo (polar (centre, r * 0.82f, a0));
        facet.closeSubPath();
        const float mid = a0 + twoPi / 12.0f;
        // The sign picks white or black and the size sets the strength. The top facet gets about
        // -0.94 and white at alpha 0.33, the bottom one 0.94 and black at 0.42.
        const float up = -std::cos (mid - 0.35f); // -1 facing the upper left light, +1 away from it
        c.fill (facet, up < 0 ? white (0.35f * -up) : black (0.45f * up));
    }
    c.stroke (hex, r * 0.03f, black (0.7f));
}

//==============================================================================
void drawLed (Canvas& c, P centre, float lr, Colour lens, bool lit, float glowRadius)
{
    // The bezel is 1.6 times the lens radius, so the part takes more room than `lr` suggests, and
    // a lit one reaches out to glowRadius.
    const float br = lr * 1.6f;
    c.shadow (circle (centre, br), Colour (0xa0000000), br * 0.25f, { 0.0f, br * 0.12f });
    c.fill (circle (centre, br), chrome (centre, br));
    // A darker chrome step between bezel and lens makes the lens look set into its holder.
    c.fill (circle (centre, lr * 1.18f), chrome (centre, lr * 1.18f, 0.55f));
    c.stroke (circle (centre, lr * 1.18f), 0.5f, Colour (0xc0000000));

    if (! lit)
    {
        // An unlit lens keeps its hue but darkens towards the rim; glowRadius is not used in this
        // branch.
        c.fill (circle (centre, lr), radial (centre, lr, { { 0.0f, lens.darker (1.2f) }, { 0.75f, lens.darker (2.2f) },
                                                           { 1.0f, lens.darker (4.0f) } }));
    }
    else
    {
        c.fill (circle (centre, lr), radial (centre, lr, { { 0.0f, Colour (0xffffffff) }, { 0.35f, lens.brighter (0.6f) },
                                                           { 0.8f, lens }, { 1.0f, lens.darker (0.6f) } }));
        // The glow is laid over lens and bezel alike and fades to nothing at glowRadius, which is
        // a divisor and must be above 0. The stop at lr / glowRadius marks the lens edge, where
        // the glow drops to 0.55.
        c.fill (circle (centre, glowRadius),
                radial (centre, glowRadius, { { 0.0f, lens.withAlpha (0.85f) }, { lr / glowRadius, lens.withAlpha (0.55f) },
                                              { 0.55f, lens.withAlpha (0.16f) }, { 0.8f, lens.withAlpha (0.04f) },
                                              { 1.0f, lens.withAlpha (0.0f) } }));
        // The glow has just tinted the white core, so a small white spot puts the hot centre back.
        // It has to come after the glow.
        c.fill (circle (centre, lr * 0.55f), radial (centre, lr * 0.55f, { { 0.0f, Colour (0xc0ffffff) }, { 1.0f, Colour (0x00ffffff) } }));
    }
    // Specular highlight of the dome.
    Path hl;
    // The highlight sits left of and above the centre in both states; only its strength depends on
    // `lit`.
    hl.addEllipse (centre.x - lr * 0.55f, centre.y - lr * 0.75f, lr * 0.7f, lr * 0.45f);
    c.fill (hl, Colour (lit ? 0x90ffffff : 0x70ffffff));
}

void drawJewel (Canvas& c, P centre, float r, Colour glass, bool lit, float glowRadius)
{
    const float br = r * 1.35f;
    c.shadow (circle (centre, br), Colour (0xb0000000), br * 0.3f, { 0.0f, br * 0.12f });
    // Knurled chrome bezel: fine ridges around the rim (a static part, never rotated).
    c.fill (circle (centre, br), chrome (centre, br));
    // 48 short lines, one every 7.5 degrees, cover the outer part of the bezel from 0.86 to 0.99
    // of its radius.
    for (int i = 0; i < 48; ++i)
    {
        const float a = (float) i * twoPi / 48.0f;
        Path ridge;
        ridge.startNewSubPath (polar (centre, br * 0.86f, a));
        ridge.lineTo (polar (centre, br * 0.99f, a));
        c.stroke (ridge, br * 0.035f, Colour (0x50000000));
    }
    // Slightly larger than the glass, this disc leaves a thin dark seam between stone and bezel.
    c.fill (circle (centre, r * 1.05f), Colour (0xff151515));

    // Facets: an octagonal table in the middle and eight crown facets around it.
    const int n = 8;
    const Colour base = lit ? glass : glass.darker (1.6f);
    for (int i = 0; i < n; ++i)
    {
        // Starting half a step round, at 22.5 degrees, puts a facet and not a corner at the top.
        const float a0 = (float) i * twoPi / (float) n + juce::MathConstants<float>::pi / (float) n;
        const float a1 = a0 + twoPi / (float) n;
        Path f;
        f.startNewSubPath (polar (centre, r, a0));
        f.lineTo (polar (centre, r, a1));
        f.lineTo (polar (centre, r * 0.48f, a1));
        f.lineTo (polar (centre, r * 0.48f, a0));
        f.closeSubPath();
        const float mid = (a0 + a1) * 0.5f;
        const float light = 0.5f - 0.5f * std::cos (mid + 0.6f); // 0 facing the upper left, 1 away
        // `light` runs from 0 to 1, so brightness falls from 1.25 to 0.8 when lit and from 1.3 to
        // 0.5 when unlit; the lit stone is shaded more evenly.
        c.fill (f, base.withMultipliedBrightness (lit ? 1.25f - 0.45f * light : 1.3f - 0.8f * light));
        c.stroke (f, r * 0.03f, base.darker (0.8f).withAlpha (0.8f));
    }
    Path table;
    for (int i = 0; i < n; ++i)
    {
        // Uses the same radius and half-step offset as the inner facet corners. If one changes,
        // the other must follow, or gaps open between table and facets.
        const auto pt = polar (centre, r * 0.48f, (float) i * twoPi / (float) n + juce::MathConstants<float>::pi / (float) n);
        if (i == 0) table.startNewSubPath (pt); else table.lineTo (pt);
    }
    table.closeSubPath();
    c.fill (table, lit ? radial (centre, r * 0.5f, { { 0.0f, Colour (0xffffffff) }, { 0.6f, glass.brighter (0.8f) }, { 1.0f, glass.brighter (0.2f) } })
                       : radial (centre, r * 0.5f, { { 0.0f, glass.darker (0.9f) }, { 1.0f, glass.darker (1.4f) } }));

    // The glow comes after the facets and table so that it also spreads across the bezel. Only a
    // lit jewel divides by glowRadius.
    if (lit)
        c.fill (circle (centre, glowRadius),
                radial (centre, glowRadius, { { 0.0f, glass.withAlpha (0.45f) }, { r / glowRadius, glass.withAlpha (0.35f) },
                                              { 0.6f, glass.withAlpha (0.1f) }, { 0.85f, glass.withAlpha (0.025f) },
                                              { 1.0f, glass.withAlpha (0.0f) } }));
    Path hl;
    hl.addEllipse (centre.x - r * 0.62f, centre.y - r * 0.7f, r * 0.55f, r * 0.32f);
    c.fill (hl, Colour (0x80ffffff));
}

//==============================================================================
void drawFootswitch (Canvas& c, P centre, float r, bool pressed)
{
    // Mounting nut with its chamfered top face, the threaded bushing, then the actuator cap.
    drawHexNut (c, centre, r);
    c.stroke (circle (centre, r * 0.84f), r * 0.05f, white (0.22f));
    const float bush = r * 0.70f;
    c.fill (circle (centre, bush), chrome (centre, bush, 0.7f));
    // Three thin circles at 0.94, 0.88 and 0.82 of the bushing radius suggest the thread.
    for (int i = 1; i <= 3; ++i)
        c.stroke (circle (centre, bush * (1.0f - 0.06f * (float) i)), r * 0.018f, black (0.35f));

    // A pressed cap is drawn smaller and a little lower, so it seems to sit deeper in the bushing.
    const float cap = pressed ? r * 0.55f : r * 0.60f;
    const auto cc = centre.translated (0.0f, pressed ? r * 0.025f : 0.0f);
    // This dark disc has a radius of 0.63 r. A raised cap of 0.60 r leaves a gap of 0.03 r around
    // it, a pressed one of 0.55 r about 0.08 r.
    c.fill (circle (centre, bush * 0.90f), Colour (pressed ? 0xf0080808 : 0xc0151515));
    // Only a raised cap casts a shadow on the bushing.
    if (! pressed)
        c.shadow (circle (cc, cap), black (0.8f), r * 0.10f, { 0.0f, r * 0.08f });
    const float k = pressed ? 0.78f : 1.0f;
    // Dims the chrome colours to 78% when pressed, so the gradient below needs no second colour
    // list.
    auto shade = [k] (juce::uint32 argb) { return Colour (argb).withMultipliedBrightness (k); };
    // Chrome dome: a sky reflection on top, the dark horizon below the middle, floor light at the bottom.
    c.fill (circle (cc, cap), linear (cc.translated (0.0f, -cap), cc.translated (0.0f, cap),
                                      { { 0.0f, shade (0xfffdfdfd) }, { 0.38f, shade (0xffd4d7db) }, { 0.55f, shade (0xff5c6066) },
                                        { 0.72f, shade (0xff33363a) }, { 1.0f, shade (0xffa7abb1) } }));
    // The gloss is centred up and to the left and ends at 0.7 of the cap radius; beyond that the
    // gradient stays transparent.
    c.fill (circle (cc, cap), radial (cc.translated (-cap * 0.3f, -cap * 0.38f), cap * 0.7f,
                                      { { 0.0f, white (pressed ? 0.45f : 0.85f) }, { 0.4f, white (0.25f) }, { 1.0f, white (0.0f) } }));
    c.stroke (circle (cc, cap * 0.96f), r * 0.03f, white (pressed ? 0.15f : 0.30f));
    c.stroke (circle (cc, cap), r * 0.03f, black (0.75f));
}

//==============================================================================
void drawMiniToggle (Canvas& c, P centre, float size, bool vertical, int position, float nutScale)
{
    // nutScale changes only the nut and the bushing; the hole and the handle keep following
    // `size`.
    drawHexNut (c, centre, size * 0.30f * nutScale);
    c.fill (circle (centre, size * 0.19f * nutScale), chrome (centre, size * 0.19f * nutScale, 0.85f));
    c.fill (circle (centre, size * 0.11f), Colour (0xff111111));

    // The bat handle, foreshortened: it leans towards the chosen side.
    const P dir = vertical ? P (0.0f, position > 0 ? -1.0f : 1.0f) : P (position > 0 ? 1.0f : -1.0f, 0.0f);
    // `dir` turned by a quarter: for an upright handle (0, -1) this is (1, 0). Building the
    // outline from the pair lets one set of points serve both orientations.
    const P side (-dir.y, dir.x);
    // The handle widens from w0 at the pivot to w1 at the tip, as if the tip were nearer to the
    // viewer. At size 40 it is 20 long and its half width grows from 2.8 to 4.4.
    const float len = size * 0.50f, w0 = size * 0.07f, w1 = size * 0.11f;
    const P tip = centre + dir * len;
    Path bat;
    bat.startNewSubPath (centre + side * w0);
    bat.lineTo (tip + side * w1);
    bat.lineTo (tip - side * w1);
    bat.lineTo (centre - side * w0);
    bat.closeSubPath();
    // A round end with a radius of 1.25 w1 is wider than the handle and covers its flat tip.
    bat.addEllipse (tip.x - w1 * 1.25f, tip.y - w1 * 1.25f, w1 * 2.5f, w1 * 2.5f);
    // The shadow falls straight down for either orientation, in keeping with light from above.
    c.shadow (bat, Colour (0xb0000000), size * 0.06f, P (0.0f, size * 0.08f));
    // The gradient runs across the handle from one side to the other, not along it.
    c.fill (bat, ColourGradient (Colour (0xfff2f3f5), centre + side * w1 - dir * (size * 0.05f),
                                 Colour (0xff4a4d52), centre - side * w1 * 1.2f, false));
    c.fill (circle (tip - side * (w1 * 0.35f) - dir * (w1 * 0.3f), w1 * 0.45f), Colour (0xb0ffffff));
    c.stroke (bat, size * 0.012f, Colour (0x90000000));
}

//==============================================================================
void drawLampButton (Canvas& c, P centre, float r, Colour lamp, bool lit, bool powerSymbol)
{
    // Bezel, lamp ring, push cap with a power symbol.
    c.shadow (circle (centre, r), Colour (0xb0000000), r * 0.25f, { 0.0f, r * 0.12f });
    c.fill (circle (centre, r), chrome (centre, r, 0.9f));
    c.stroke (circle (centre, r), r * 0.03f, Colour (0xa0000000));
    // The lamp ring lies between 0.70 and 0.84 of the button radius, and the push cap fills the
    // space inside it.
    const float ro = r * 0.84f, ri = r * 0.70f;
    // Less saturation and more brightness turn the lamp colour into a paler, hotter one for the
    // middle of the lit ring.
    const Colour hot = lamp.withMultipliedSaturation (0.55f).withMultipliedBrightness (1.6f);
    if (lit)
    {
        // The hottest stop falls halfway across the ring: ri / ro is 0.833, so it sits at about
        // 0.917, with the plain lamp colour on both sides slightly dimmed.
        c.fill (ring (centre, ro, ri), radial (centre, ro, { { 0.0f, lamp }, { ri / ro, lamp.withMultipliedBrightness (0.85f) },
                                                            { (ri / ro + 1.0f) * 0.5f, hot },
                                                            { 1.0f, lamp.withMultipliedBrightness (0.9f) } }));
    }
    else
    {
        c.fill (ring (centre, ro, ri), lamp.withMultipliedBrightness (0.22f));
        // A faint lighter line along the middle keeps the unlit ring from looking flat.
        c.stroke (circle (centre, (ro + ri) * 0.5f), (ro - ri) * 0.3f, lamp.withMultipliedBrightness (0.38f).withAlpha (0.6f));
    }
    c.fill (circle (centre, ri), ColourGradient (Colour (0xff3c3e42), centre.translated (0.0f, -ri),
                                                 Colour (0xff141517), centre.translated (0.0f, ri), false));
    c.stroke (circle (centre, ri * 0.97f), r * 0.025f, Colour (0x40ffffff));

    // Power symbol: an open ring and a bar.
    if (powerSymbol)
    {
    const Colour sym = lit ? hot : Colour (0xff8d9095);
    Path arc;
    arc.addCentredArc (centre.x, centre.y, ri * 0.45f, ri * 0.45f, 0.0f, 0.7f, twoPi - 0.7f, true);
    Path s;
    juce::PathStrokeType (ri * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (s, arc);
    Path bar;
    bar.startNewSubPath (centre.x, centre.y - ri * 0.62f);
    bar.lineTo (centre.x, centre.y - ri * 0.12f);
    juce::PathStrokeType (ri * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (s, bar);
    c.fill (s, sym);
    }
    else
    {
        // The plain variant shows a small dot at the cap's centre, lit along with the ring.
        c.fill (circle (centre, ri * 0.22f), lit ? hot : Colour (0xff5d6065));
    }

    if (lit)
    {
        const float gr = r * 1.45f;
        // The halo is transparent at the centre, so the cap stays dark. It peaks at the ring's
        // outer edge (0.84 / 1.45, about 0.58) and is gone at 1.45 r, beyond the bezel.
        c.fill (circle (centre, gr), radial (centre, gr, { { 0.0f, lamp.withAlpha (0.0f) }, { ri / gr, lamp.withAlpha (0.15f) },
                                                         { ro / gr, lamp.withAlpha (0.45f) }, { r / gr, lamp.withAlpha (0.18f) },
                                                         { 0.85f, lamp.withAlpha (0.04f) }, { 1.0f, lamp.withAlpha (0.0f) } }));
    }
}

//==============================================================================
void drawRocker (Canvas& c, R b, Colour lamp, bool on)
{
    const auto bezel = roundRect (b, b.getWidth() * 0.12f);
    c.shadow (bezel, black (0.75f), b.getWidth() * 0.12f, { 0.0f, b.getWidth() * 0.06f });
    c.fill (bezel, linear (b.getTopLeft(), b.getBottomLeft(), { { 0.0f, Colour (0xff4a4d52) }, { 0.5f, Colour (0xff1c1d20) }, { 1.0f, Colour (0xff2c2e31) } }));
    c.stroke (bezel, 0.8f, black (0.9f));
    c.innerEdge (bezel, 0.0f, 1.5f, white (0.25f), 2);

    // The inset is a share of the width on all four sides, so the frame has an even thickness on a
    // tall rocker too.
    const auto well = b.reduced (b.getWidth() * 0.14f);
    c.fill (roundRect (well, well.getWidth() * 0.08f), Colour (0xff050505));
    const auto face = well.reduced (well.getWidth() * 0.06f);
    const float mid = face.getCentreY();
    // Both halves share the middle line, where the rocker pivots.
    const auto top = face.withBottom (mid), bottom = face.withTop (mid);

    // The translucent rocker: lamp-coloured, dark unless lit. The pressed half is shaded.
    auto half = [&] (R part, bool pressed, bool upper)
    {
        const Colour body = on ? lamp : lamp.darker (2.4f);
        auto p = roundRect (part, part.getWidth() * 0.08f);
        const Colour lightSide = pressed ? body.darker (on ? 0.15f : 0.4f) : body.brighter (on ? 0.55f : 0.25f);
        const Colour darkSide = pressed ? body.brighter (on ? 0.25f : 0.05f) : body.darker (0.5f);
        // The gradient runs from the outer edge to the pivot in both halves, so the lower one
        // swaps its end points and lightSide stays on the outside.
        c.fill (p, upper ? linear (part.getTopLeft(), part.getBottomLeft(), { { 0.0f, lightSide }, { 1.0f, darkSide } })
                         : linear (part.getBottomLeft(), part.getTopLeft(), { { 0.0f, lightSide }, { 1.0f, darkSide } }));
        if (on)
            c.fill (p, radial (part.getCentre(), part.getWidth() * 0.7f, { { 0.0f, white (0.35f) }, { 1.0f, white (0.0f) } }));
        c.stroke (p, 0.6f, black (0.6f));
    };
    // Exactly one half is pressed at a time: the upper when on, the lower when off.
    half (top, on, true);
    half (bottom, ! on, false);

    // Legends moulded into the rocker: a bar on the upper half, a ring on the lower.
    const Colour mark = on ? white (0.9f) : white (0.35f);
    // The bar's thickness of 2.4 is in page units and does not scale with the rocker; its length
    // is 0.44 of the half's height.
    c.fill (roundRect ({ top.getCentreX() - 1.2f, top.getCentreY() - top.getHeight() * 0.22f, 2.4f, top.getHeight() * 0.44f }, 1.2f), mark);
    c.stroke (circle (bottom.getCentre(), bottom.getHeight() * 0.18f), 1.8f, on ? white (0.45f) : white (0.35f));

    if (on)
    {
        // The halo radius is 0.62 of the height, just past the top and bottom edges, which lie at
        // 0.81 of it. It is transparent in the middle, so the legends stay readable.
        const float gr = b.getHeight() * 0.62f;
        c.fill (circle (b.getCentre(), gr),
                radial (b.getCentre(), gr, { { 0.0f, lamp.withAlpha (0.0f) }, { 0.5f, lamp.withAlpha (0.10f) }, { 0.7f, lamp.withAlpha (0.10f) },
                                             { 0.88f, lamp.withAlpha (0.03f) }, { 1.0f, lamp.withAlpha (0.0f) } }));
    }
}

//==============================================================================
void label (Canvas& c, const juce::String& text, const juce::Font& font, R box, Colour colour, float tracking, juce::Justification just)
{
    // Canvas::text takes the justification before the tracking, the reverse of this function's own
    // order.
    c.text (text, font, box, colour, just, tracking);
}

void engraved (Canvas& c, const juce::String& text, const juce::Font& font, R box, Colour ink, Colour edge, float tracking, juce::Justification just)
{
    auto p = Canvas::textPath (text, font, box, just, tracking);
    auto e = p;
    // The copy is moved down by 0.7 page units and filled first. The ink then covers all but a
    // thin lower rim, which gives the cut-in look.
    e.applyTransform (juce::AffineTransform::translation (0.0f, 0.7f));
    c.fill (e, edge);
    c.fill (p, ink);
}

void drawJack (Canvas& c, P centre, float r)
{
    drawHexNut (c, centre, r);
    // Between the sleeve at 0.66 r and the hole at 0.42 r a metal ring 0.24 r wide remains
    // visible.
    c.fill (circle (centre, r * 0.66f), linear (centre.translated (0.0f, -r), centre.translated (0.0f, r),
                                                { { 0.0f, Colour (0xffe9eaec) }, { 0.5f, Colour (0xff7b7e83) }, { 1.0f, Colour (0xffc9cbce) } }));
    c.fill (circle (centre, r * 0.42f), Colour (0xff050505));
    c.fill (ring (centre, r * 0.42f, r * 0.30f), black (0.6f));
}

juce::Image renderMiniature (int width, int height, R source, const std::function<void (Canvas&)>& scene, int factor)
{
    // The scene is drawn `factor` times larger in each direction and averaged down afterwards;
    // factor must be at least 1. The image starts out transparent, so uncovered areas stay clear.
    juce::Image big (juce::Image::ARGB, width * factor, height * factor, true);
    {
        // The smaller ratio fits the whole source without distortion, and the offsets centre it.
        // For a 96 x 48 result at factor 4 and a 100 x 100 source, s is 1.92, ox is 96 and oy is
        // 0.
        const float s = juce::jmin ((float) big.getWidth() / source.getWidth(), (float) big.getHeight() / source.getHeight());
        const float ox = ((float) big.getWidth() - source.getWidth() * s) * 0.5f;
        const float oy = ((float) big.getHeight() - source.getHeight() * s) * 0.5f;
        // The source corner is moved to the origin before scaling and the centring comes last,
        // because ox and oy are already in pixels. The scope ends the Canvas before the pixels are
        // read.
        Canvas c (big, juce::AffineTransform::translation (-source.getX(), -source.getY()).scaled (s).translated (ox, oy));
        scene (c);
    }

    // Box filter on premultiplied values, so transparent edges do not darken.
    juce::Image out (juce::Image::ARGB, width, height, true);
    juce::Image::BitmapData src (big, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (out, juce::Image::BitmapData::writeOnly);
    const int n = factor * factor;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int sum[4] = { 0, 0, 0, 0 };
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                {
                    // Pixels are read in their stored form, which relies on both images being
                    // ARGB.
                    const auto* px = reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x * factor + i, y * factor + j));
                    sum[0] += px->getAlpha();
                    sum[1] += px->getRed();
                    sum[2] += px->getGreen();
                    sum[3] += px->getBlue();
                }
            auto* d = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y));
            // Adding n / 2 rounds to nearest: at factor 4, a sum of 40 over 16 samples gives 3,
            // not 2.
            d->setARGB ((juce::uint8) ((sum[0] + n / 2) / n), (juce::uint8) ((sum[1] + n / 2) / n),
                        (juce::uint8) ((sum[2] + n / 2) / n), (juce::uint8) ((sum[3] + n / 2) / n));
        }
    return out;
}

//==============================================================================
void renderOverlay (juce::Image& image, R pageRect, const std::function<void (Canvas&, bool lit)>& scene)
{
    const int w = image.getWidth(), h = image.getHeight();
    // Both versions start from equally blank images and use the same transform, so a difference
    // can come only from what the scene does with `lit`. The scene must otherwise draw the same
    // thing both times, or stray pixels end up in the overlay.
    juce::Image on (juce::Image::ARGB, w, h, true), off (juce::Image::ARGB, w, h, true);
    {
        auto c = Canvas::forOverlay (on, pageRect);
        scene (c, true);
    }
    {
        auto c = Canvas::forOverlay (off, pageRect);
        scene (c, false);
    }

    // Pixels that match in both versions are never written, so this clear is what leaves them
    // transparent.
    image.clear (image.getBounds());
    juce::Image::BitmapData a (on, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData b (off, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto pa = a.getPixelColour (x, y);
            // A changed pixel is copied whole from the lit version, not as a difference, so placed
            // over the unlit art it replaces or blends with it by its own alpha. A spot that is
            // transparent when lit stays transparent and cannot erase what lies below.
            if (pa.getARGB() != b.getPixelColour (x, y).getARGB())
                d.setPixelColour (x, y, pa);
        }
}

std::function<juce::Image (int, int)> knobPainter (KnobLook look)
{
    // The look is captured by value, so the painter stays usable after the caller's copy is gone
    // and can be called again for other sizes.
    return [look] (int w, int h)
    {
        // Cleared to transparent because the knob is built from round shapes that leave the
        // corners untouched.
        juce::Image img (juce::Image::ARGB, w, h, true);
        drawKnobImage (img, look);
        return img;
    };
}
} // namespace artgen
