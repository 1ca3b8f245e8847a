// The editor's own art: the backdrop of the top band, the maker's logo, the product icon, the
// four tab icons (grey while the page is bypassed, white while it is active) and the tuner glyph.
#include "ArtPainters.h"
#include "ArtParts.h"

namespace artgen
{
namespace
{
const Colour iconOn (0xfff7f7f5), iconOff (0xff66686b);
const Colour accent (0xffd368ac); // the interface's accent colour

// Icons are drawn in their on-screen units (the image holds 1.5 pixels per unit).
juce::Image iconImage (int w, int h, const std::function<void (Canvas&, float, float)>& draw)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    const float uw = (float) w / L::artScale, uh = (float) h / L::artScale;
    auto c = Canvas::forOverlay (img, { 0.0f, 0.0f, uw, uh });
    draw (c, uw, uh);
    return img;
}

Path strokeOf (const Path& p, float width)
{
    Path s;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (s, p);
    return s;
}

// Pedal: a stomp box with two knobs, an LED and the footswitch (48 x 32 units).
void pedalGlyph (Canvas& c, Colour col)
{
    const R body { 15.0f, 2.5f, 18.0f, 27.0f };
    Path p;
    p.addRoundedRectangle (body, 3.0f);
    p.addPath (circle ({ 20.0f, 8.5f }, 2.4f));
    p.addPath (circle ({ 28.0f, 8.5f }, 2.4f));
    p.addPath (circle ({ 24.0f, 22.5f }, 3.4f));
    p.setUsingNonZeroWinding (false);
    c.fill (p, col);
    c.fill (circle ({ 24.0f, 15.0f }, 1.1f), col);
    c.fill (rect ({ 11.0f, 6.0f, 4.0f, 2.2f }), col);   // input jack
    c.fill (rect ({ 33.0f, 6.0f, 4.0f, 2.2f }), col);   // output jack
}

// Amp head: handle, grille and a row of knobs (64 x 32 units).
void ampGlyph (Canvas& c, Colour col)
{
    Path handle;
    handle.startNewSubPath (24.0f, 6.5f);
    handle.lineTo (24.0f, 4.0f);
    handle.lineTo (40.0f, 4.0f);
    handle.lineTo (40.0f, 6.5f);
    c.fill (strokeOf (handle, 1.8f), col);

    const R body { 9.0f, 6.5f, 46.0f, 22.0f };
    Path p;
    p.addRoundedRectangle (body, 3.0f);
    p.addRoundedRectangle (R { 12.5f, 9.5f, 39.0f, 9.0f }, 1.5f);
    for (int i = 0; i < 6; ++i)
        p.addPath (circle ({ 15.5f + (float) i * 6.6f, 23.5f }, 1.5f));
    p.setUsingNonZeroWinding (false);
    c.fill (p, col);
    // Grille cloth lines.
    for (int i = 0; i < 3; ++i)
        c.fill (rect ({ 14.5f, 11.2f + (float) i * 2.4f, 35.0f, 0.8f }), col.withMultipliedAlpha (0.55f));
}

// Cabinet: a speaker cone in a box (48 x 32 units).
void cabGlyph (Canvas& c, Colour col)
{
    const R body { 10.0f, 2.5f, 28.0f, 27.0f };
    Path p;
    p.addRoundedRectangle (body, 3.0f);
    p.addPath (circle (body.getCentre(), 10.0f));
    // Screw holes of the baffle.
    for (auto pt : { body.getTopLeft().translated (2.6f, 2.6f), body.getTopRight().translated (-2.6f, 2.6f),
                     body.getBottomLeft().translated (2.6f, -2.6f), body.getBottomRight().translated (-2.6f, -2.6f) })
        p.addPath (circle (pt, 0.9f));
    p.setUsingNonZeroWinding (false);
    c.fill (p, col);
    c.fill (ring (body.getCentre(), 7.6f, 5.9f), col);
    c.fill (circle (body.getCentre(), 3.0f), col);
}

// Rack: two rack units with ears, knobs and a lamp (64 x 32 units).
void rackGlyph (Canvas& c, Colour col)
{
    for (int u = 0; u < 2; ++u)
    {
        const float y = 4.0f + (float) u * 13.0f;
        const R unit { 8.0f, y, 48.0f, 11.0f };
        Path p;
        p.addRoundedRectangle (unit, 1.8f);
        p.addPath (circle ({ 11.0f, y + 5.5f }, 1.1f));
        p.addPath (circle ({ 53.0f, y + 5.5f }, 1.1f));
        for (int i = 0; i < 3; ++i)
            p.addPath (circle ({ 24.0f + (float) i * 7.5f, y + 5.5f }, 2.6f));
        p.addPath (circle ({ 46.0f, y + 5.5f }, 1.7f));
        p.setUsingNonZeroWinding (false);
        c.fill (p, col);
    }
}

Painter tabIcon (void (*glyph) (Canvas&, Colour), bool on)
{
    return [glyph, on] (int w, int h)
    {
        return iconImage (w, h, [&] (Canvas& c, float, float) { glyph (c, on ? iconOn : iconOff); });
    };
}

// Tuning fork with thick strokes; it is shown at 24 x 24 (the image holds 2.5 pixels per unit).
juce::Image tunerIcon (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    auto c = Canvas::forOverlay (img, { 0.0f, 0.0f, 24.0f, 24.0f });
    Path fork;
    fork.startNewSubPath (8.0f, 2.5f);
    fork.lineTo (8.0f, 10.0f);
    fork.quadraticTo (8.0f, 14.5f, 12.0f, 14.5f);
    fork.quadraticTo (16.0f, 14.5f, 16.0f, 10.0f);
    fork.lineTo (16.0f, 2.5f);
    fork.startNewSubPath (12.0f, 14.5f);
    fork.lineTo (12.0f, 21.5f);
    c.fill (strokeOf (fork, 2.6f), Colour (0xffffffff));
    return img;
}

juce::Image logo (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    Canvas c (img, juce::AffineTransform());
    const auto box = img.getBounds().toFloat().reduced (6.0f, 4.0f);
    const auto orv = Fonts::light ((float) h * 0.78f).withExtraKerningFactor (0.01f);
    const auto lab = Fonts::bold ((float) h * 0.78f).withExtraKerningFactor (0.04f);
    const float wOrv = orv.getStringWidthFloat ("orv"), wLab = lab.getStringWidthFloat ("LAB");
    const float x0 = box.getCentreX() - (wOrv + wLab) * 0.5f;
    // One baseline for both halves: place "LAB" by its capitals, then "orv" on the same line.
    auto labPath = Canvas::textPath ("LAB", lab, { x0 + wOrv, box.getY(), wLab, box.getHeight() }, juce::Justification::centredLeft, 0.04f);
    juce::GlyphArrangement ga;
    ga.addLineOfText (orv, "orv", x0, 0.0f);
    Path orvPath;
    ga.createPath (orvPath);
    juce::GlyphArrangement gb;
    gb.addLineOfText (lab, "LAB", 0.0f, 0.0f);
    Path labRaw;
    gb.createPath (labRaw);
    const float baseline = labPath.getBounds().getBottom() - labRaw.getBounds().getBottom();
    orvPath.applyTransform (juce::AffineTransform::translation (0.0f, baseline));
    c.fill (orvPath, Colour (0xffe9e9e7));
    c.fill (labPath, Colour (0xfff7f7f5));
    return img;
}

juce::Image productIcon (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    auto c = Canvas::forOverlay (img, { 0.0f, 0.0f, 1024.0f, 1024.0f });
    const R tile { 40.0f, 40.0f, 944.0f, 944.0f };
    const auto t = roundRect (tile, 210.0f);
    c.shadow (t, black (0.6f), 20.0f, { 0.0f, 10.0f });
    c.fill (t, brushedMetal (Rgb::hex (0xff26282c), "icon.tile", 0.08f, 0.02f));
    c.fill (t, ColourGradient (white (0.10f), tile.getTopLeft(), black (0.35f), tile.getBottomLeft(), false));
    c.innerEdge (t, 0.0f, 10.0f, white (0.18f), 6);
    c.innerEdge (t, 0.0f, -12.0f, black (0.4f), 6);

    const P centre { 512.0f, 468.0f };
    // Value arc: the full travel dimmed, most of it lit in the accent colour.
    Path track, value;
    track.addCentredArc (centre.x, centre.y, 300.0f, 300.0f, 0.0f, L::knobStartAngle, L::knobEndAngle, true);
    value.addCentredArc (centre.x, centre.y, 300.0f, 300.0f, 0.0f, L::knobStartAngle, knobAngle (0.72f), true);
    c.fill (strokeOf (track, 34.0f), white (0.10f));
    c.fill (strokeOf (value, 34.0f), accent);
    for (int i = 0; i < 11; ++i)
    {
        const float a = knobAngle ((float) i / 10.0f);
        Path tick;
        tick.startNewSubPath (polar (centre, 338.0f, a));
        tick.lineTo (polar (centre, 362.0f, a));
        c.fill (strokeOf (tick, 10.0f), white (0.55f));
    }

    // The knob.
    c.shadow (circle (centre, 230.0f), black (0.9f), 40.0f, { 0.0f, 24.0f });
    c.fill (circle (centre, 230.0f), radial (centre, 230.0f, { { 0.0f, Colour (0xff3a3c40) }, { 0.85f, Colour (0xff1d1e21) }, { 1.0f, Colour (0xff0c0c0d) } }));
    c.fill (ring (centre, 226.0f, 200.0f), radial (centre, 226.0f, { { 0.0f, white (0.0f) }, { 0.885f, white (0.16f) }, { 1.0f, white (0.0f) } }));
    c.fill (circle (centre, 170.0f), spunMetal (Rgb::hex (0xffbfc2c7), "icon.knob", centre.x, centre.y, 0.14f, 0.05f));
    c.fill (circle (centre, 170.0f), linear (centre.translated (0.0f, -170.0f), centre.translated (0.0f, 170.0f),
                                            { { 0.0f, white (0.35f) }, { 0.5f, black (0.0f) }, { 1.0f, black (0.35f) } }));
    const float a = knobAngle (0.72f);
    Path pointer;
    pointer.startNewSubPath (polar (centre, 60.0f, a));
    pointer.lineTo (polar (centre, 150.0f, a));
    c.fill (strokeOf (pointer, 26.0f), Colour (0xff141416));

    label (c, "orvVIX", Fonts::jost (150.0f), { tile.getX(), 790.0f, tile.getWidth(), 150.0f }, Colour (0xfff4f4f2), 0.02f);
    return img;
}

// The editor's backdrop: only the top band (editor y 0..144) is seen; the pages cover the rest.
juce::Image backdrop (int w, int h)
{
    juce::Image img (juce::Image::RGB, w, h, true);
    auto c = Canvas::forPage (img, L::artScale);
    const R all { 0.0f, 0.0f, (float) L::editorWidth, (float) L::editorHeight };
    c.fill (rect (all), brushedMetal (Rgb::hex (0xff1b1c1f), "editor.backdrop", 0.06f, 0.02f));
    c.fill (rect (all.withHeight ((float) L::topBandHeight)),
            ColourGradient (white (0.05f), { 0.0f, 0.0f }, black (0.25f), { 0.0f, (float) L::topBandHeight }, false));
    c.fill (rect ({ 0.0f, 0.0f, all.getWidth(), 1.0f }), white (0.10f));
    c.fill (rect ({ 0.0f, (float) L::topBandHeight - 2.0f, all.getWidth(), 2.0f }), black (0.6f));
    return img;
}
} // namespace

void addEditorArt (Registry& r)
{
    r["orvLAB_logo.png"] = logo;
    r["ORVVIX_ICON.png"] = productIcon;
    r["QEN_ICON_AMP_OFF.png"] = tabIcon (ampGlyph, false);
    r["QEN_ICON_AMP_ON.png"] = tabIcon (ampGlyph, true);
    r["QEN_ICON_CAB_OFF.png"] = tabIcon (cabGlyph, false);
    r["QEN_ICON_CAB_ON.png"] = tabIcon (cabGlyph, true);
    r["QEN_ICON_PED_OFF.png"] = tabIcon (pedalGlyph, false);
    r["QEN_ICON_PED_ON.png"] = tabIcon (pedalGlyph, true);
    r["QEN_ICON_SFX_OFF.png"] = tabIcon (rackGlyph, false);
    r["QEN_ICON_SFX_ON.png"] = tabIcon (rackGlyph, true);
    r["TUNER_ICON.png"] = tunerIcon;
    r["QEN_Z0_BG.png"] = backdrop;
}
} // namespace artgen
