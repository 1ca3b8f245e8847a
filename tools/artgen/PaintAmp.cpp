// The amp page: the CLEAN combo (stored at 1.5x) and the CRUNCH head (stored at 2x), their
// knobs, lit power switches, pilot jewel and the two channel miniatures.
#include "ArtPainters.h"
#include "ArtParts.h"

namespace artgen
{
namespace
{
namespace AL = L::amp;

// The cabinet, grille and panel rectangles are in page units and nest by hand. The cabinet spans y
// 14 to 492, the grille 38 to 264 and the panel 282 to 472, which leaves an 18-unit strip of tolex
// between cloth and metal. Nothing derives one from another, so move them together.
const R cleanCabinet { 20.0f, 14.0f, 952.0f, 478.0f };
const R cleanGrille { 46.0f, 38.0f, 900.0f, 226.0f };
const R cleanPanel { 46.0f, 282.0f, 900.0f, 190.0f };

// The same nesting with other heights: grille y 46 to 260, panel 274 to 454, inside a cabinet that
// ends at 478.
const R crunchCabinet { 20.0f, 22.0f, 952.0f, 456.0f };
const R crunchGrille { 46.0f, 46.0f, 900.0f, 214.0f };
const R crunchPanel { 46.0f, 274.0f, 900.0f, 180.0f };

// Both name tables are indexed by the knob number that also selects the layout rectangle, so their
// order must follow AL::cleanKnob and AL::crunchKnob. AL::knobCount may not exceed the nine
// entries, or the loops read past the end.
const char* cleanNames[] = { "VOL 1", "VOL 2", "BASS", "MIDDLE", "TREBLE", "MASTER", "OUTPUT", "PRESENCE", "DEPTH" };
const char* crunchNames[] = { "GAIN", "BLOOM", "BASS", "MIDDLE", "TREBLE", "MASTER", "OUTPUT", "PRESENCE", "DEPTH" };

// Must run before drawCabinet: fillAll covers the whole canvas, and the cabinet then hides the
// upper part of the contact shadow. For the clean cabinet the ellipse spans y 478 to 512, so about
// 20 units show below the bottom edge at 492.
void drawFloor (Canvas& c, R cabinet)
{
    c.fillAll (paint (Rgb::hex (0xff121213), "amp.floor", 0.08f, 0.03f));
    // The band starts 40 units above the cabinet's bottom, but its gradient begins at the bottom
    // edge, so the part behind the cabinet has the flat starting tint and the darkening runs from
    // there to y 576.
    c.fill (rect ({ 0.0f, cabinet.getBottom() - 40.0f, 992.0f, 576.0f }),
            ColourGradient (white (0.03f), { 0.0f, cabinet.getBottom() }, black (0.4f), { 0.0f, 576.0f }, false));
    // Contact shadow of the amp on the floor.
    Path s;
    s.addEllipse (cabinet.getX() - 10.0f, cabinet.getBottom() - 14.0f, cabinet.getWidth() + 20.0f, 34.0f);
    c.shadow (s, black (0.9f), 16.0f);
}

// Paints from back to front: drop shadow, tolex, edge shading, outline, then the metal corners on
// top. The grille and panel have to be drawn after it, since the tolex fills the entire box.
void drawCabinet (Canvas& c, R box, const Material& tolex, Colour corner)
{
    const auto p = roundRect (box, 20.0f);
    c.shadow (p, black (0.8f), 10.0f, { 0.0f, 4.0f });
    c.fill (p, tolex);
    // Rounded edges: lit above, falling into shade below and at the sides.
    c.innerEdge (p, 0.0f, 9.0f, white (0.16f), 6);
    c.innerEdge (p, 0.0f, -10.0f, black (0.55f), 6);
    c.innerEdge (p, 7.0f, 0.0f, black (0.25f), 4);
    c.innerEdge (p, -7.0f, 0.0f, black (0.25f), 4);
    c.stroke (p, 1.0f, black (0.9f));

    // Corner protectors.
    const float s = 34.0f;
    int i = 0;
    for (auto pt : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
    {
        // sx and sy point from the corner into the box, so one path serves all four corners. At
        // the top left both are 1; at the bottom right both are -1 and every offset is mirrored.
        const float sx = pt.x < box.getCentreX() ? 1.0f : -1.0f, sy = pt.y < box.getCentreY() ? 1.0f : -1.0f;
        Path cp;
        cp.startNewSubPath (pt.x, pt.y + sy * s);
        cp.lineTo (pt.x, pt.y + sy * 14.0f);
        // The bend starts 14 units from the corner, tighter than the cabinet's 20-unit rounding.
        // Its middle lies 3.5 units in from both sides, the tolex about 5.9, so the metal covers
        // the rounded corner fully.
        cp.quadraticTo (pt.x, pt.y, pt.x + sx * 14.0f, pt.y);
        cp.lineTo (pt.x + sx * s, pt.y);
        // The inner edge bows slightly into the box: with s at 34 the control point is 18.7 units
        // in on both axes, and the middle of the curve is at 17.85, against 17 for a straight cut.
        cp.quadraticTo (pt.x + sx * s * 0.55f, pt.y + sy * s * 0.55f, pt.x, pt.y + sy * s);
        cp.closeSubPath();
        c.shadow (cp, black (0.7f), 3.0f, { 0.0f, 1.5f });
        c.fill (cp, ColourGradient (corner.brighter (0.6f), { pt.x, pt.y }, corner.darker (0.8f), { pt.x + sx * s, pt.y + sy * s }, false));
        c.stroke (cp, 0.6f, black (0.8f));
        // Counting i up turns the slots to 0.3, 1.3, 2.3 and 3.3, so the four screws don't look
        // stamped from one picture.
        drawScrew (c, { pt.x + sx * 9.0f, pt.y + sy * 9.0f }, 2.6f, 0.3f + (float) i++, true, Rgb::of (corner));
    }
}

void drawGrille (Canvas& c, R g, const Material& cloth, Colour piping)
{
    const auto p = roundRect (g, 10.0f);
    c.fill (p, cloth);
    // The top shade is the widest and darkest, which sets the cloth back behind the baffle as if
    // lit from above.
    c.innerEdge (p, 0.0f, 10.0f, black (0.55f), 6);
    c.innerEdge (p, 6.0f, 0.0f, black (0.3f), 4);
    c.innerEdge (p, -6.0f, 0.0f, black (0.3f), 4);
    c.innerEdge (p, 0.0f, -4.0f, black (0.3f), 3);
    // Piping (welt) around the baffle.
    c.stroke (roundRect (g.expanded (2.5f), 12.0f), 3.2f, piping.darker (0.6f));
    // A thinner, lighter line placed 0.4 units further out than the dark one makes the piping look
    // round. Both lie outside g, so leave a few units free around the grille.
    c.stroke (roundRect (g.expanded (2.9f), 12.5f), 1.2f, piping.brighter (0.4f));
}

// The face comes first, then the light falloff and bevels, then trim and screws. Callers add
// scales and legends afterwards, because the face would cover them.
void drawPanel (Canvas& c, R panel, const Material& face, Colour trim)
{
    const auto p = roundRect (panel, 6.0f);
    c.shadow (p, black (0.8f), 5.0f, { 0.0f, 2.0f });
    c.fill (p, face);
    c.fill (p, ColourGradient (white (0.10f), panel.getTopLeft(), black (0.12f), panel.getBottomLeft(), false));
    c.innerEdge (p, 0.0f, 2.0f, white (0.45f), 2);
    c.innerEdge (p, 0.0f, -2.0f, black (0.45f), 2);
    c.stroke (p, 1.0f, black (0.85f));
    // Trim strips above and below the controls.
    for (float y : { panel.getY() + 6.0f, panel.getBottom() - 10.0f })
    {
        // y is the strip's upper edge, hence 6 from the top but 10 from the bottom: with a height
        // of 4, both strips keep a 6-unit margin to the panel edge.
        const R strip { panel.getX() + 8.0f, y, panel.getWidth() - 16.0f, 4.0f };
        c.fill (roundRect (strip, 2.0f), linear (strip.getTopLeft(), strip.getBottomLeft(),
                                                 { { 0.0f, trim.brighter (0.7f) }, { 0.5f, trim }, { 1.0f, trim.darker (0.8f) } }));
    }
    // The slot angle is computed from the screw's position, so it varies between screws yet
    // repeats exactly in each render, as the lit and unlit passes of an overlay need.
    for (float x : { panel.getX() + 14.0f, panel.getRight() - 14.0f })
        for (float y : { panel.getY() + 24.0f, panel.getBottom() - 24.0f })
            drawScrew (c, { x, y }, 4.0f, 0.6f + x * 0.01f + y * 0.02f, true, Rgb::of (trim));
}

// Corner radius and type size scale with the height of the area: the 50-unit clean badge gets a
// radius of 11 and 31-unit type. The width is not fitted to the text, so a longer text needs a
// wider area.
void drawBadge (Canvas& c, R area, const juce::String& text, Colour ink, Colour plate)
{
    const auto p = roundRect (area, area.getHeight() * 0.22f);
    c.shadow (p, black (0.85f), 5.0f, { 0.0f, 3.0f });
    c.fill (p, ColourGradient (plate.brighter (0.3f), area.getTopLeft(), plate.darker (0.6f), area.getBottomLeft(), false));
    c.stroke (roundRect (area.reduced (2.0f), area.getHeight() * 0.2f), 1.4f,
              linear (area.getTopLeft(), area.getBottomLeft(), { { 0.0f, Colour (0xfff4f4f4) }, { 0.5f, Colour (0xff6d7075) }, { 1.0f, Colour (0xffd9dbde) } }));
    c.stroke (p, 0.8f, black (0.9f));
    auto t = Canvas::textPath (text, Fonts::jost (area.getHeight() * 0.62f), area.translated (0.0f, -1.0f), juce::Justification::centred, 0.04f);
    // The shadow is a copy, because applyTransform changes the path in place and the unmoved
    // letters are still to be filled over it.
    auto sh = t;
    sh.applyTransform (juce::AffineTransform::translation (0.0f, 1.2f));
    c.fill (sh, black (0.7f));
    c.fill (t, linear (area.getTopLeft(), area.getBottomLeft(), { { 0.0f, ink.brighter (0.8f) }, { 0.55f, ink }, { 1.0f, ink.darker (0.7f) } }));
}

// A chrome skirt under an amp knob (static: the numbers live on the panel).
void drawSkirt (Canvas& c, R knob, Rgb metal)
{
    const auto ctr = knob.getCentre();
    // At 0.53 of the knob's width the skirt ends inside the clean scale, whose ticks start at
    // 0.60, and reaches beyond the knob image's own shadow at 0.42, so a chrome ring stays
    // visible.
    const float r = knob.getWidth() * 0.53f;
    c.shadow (circle (ctr, r), black (0.7f), 3.0f, { 0.0f, 2.0f });
    c.fill (circle (ctr, r), spunMetal (metal, "amp.skirt", ctr.x, ctr.y, 0.10f, 0.35f));
    c.fill (circle (ctr, r), linear (ctr.translated (0.0f, -r), ctr.translated (0.0f, r), { { 0.0f, white (0.35f) }, { 0.5f, black (0.05f) }, { 1.0f, black (0.35f) } }));
    c.stroke (circle (ctr, r), 0.6f, black (0.8f));
}

//==============================================================================
void paintClean (Canvas& c, bool powerOn, bool withKnobs = false)
{
    // powerOn reaches just the jewel and the toggle below. Everything else has to come out the
    // same for both values, since the switch overlay is made from the difference between two full
    // paintings.
    drawFloor (c, cleanCabinet);
    drawCabinet (c, cleanCabinet, tolex (Rgb::hex (0xff1c1c1e), "amp.clean.tolex", 1.5f, 0.45f), Colour (0xffb8bcc2));
    drawGrille (c, cleanGrille, grilleCloth (Rgb::hex (0xffb7b9bb), Rgb::hex (0xff7b8d9c), "amp.clean.grille", 1.6f), Colour (0xffd8d8d4));
    {
        // The two speakers show faintly through the cloth.
        Canvas::ScopedClip clip (c, roundRect (cleanGrille, 10.0f));
        // With centres at x 298 and 694, y 157, and a radius of 100, both circles fit inside the
        // cloth; the clip guards the rounded outline if they are moved. It ends with this block,
        // before the badge is drawn.
        for (float x : { cleanGrille.getX() + cleanGrille.getWidth() * 0.28f, cleanGrille.getX() + cleanGrille.getWidth() * 0.72f })
        {
            const P ctr { x, cleanGrille.getCentreY() + 6.0f };
            // The darkness peaks at 0.86 of the radius to suggest the speaker's rim, then fades to
            // zero at 1.0 so that no hard circle edge shows on the cloth.
            c.fill (circle (ctr, 100.0f), radial (ctr, 100.0f, { { 0.0f, black (0.06f) }, { 0.22f, black (0.02f) }, { 0.72f, black (0.07f) },
                                                                 { 0.86f, black (0.11f) }, { 0.94f, black (0.03f) }, { 1.0f, black (0.0f) } }));
        }
    }
    drawBadge (c, R (0.0f, 0.0f, 184.0f, 50.0f).withCentre ({ cleanGrille.getCentreX(), cleanGrille.getY() + 46.0f }), "orvVIX",
               Colour (0xffd9dde2), Colour (0xff151618));

    const Colour ink (0xff141414);
    drawPanel (c, cleanPanel, brushedMetal (Rgb::hex (0xffc9cbcf), "amp.clean.panel", 0.05f, 0.025f), Colour (0xffa9acb1));

    ScaleLook s;
    // Ten ticks pair with the numbers 1 to 10. A scale from 0 would need eleven.
    s.ticks = 10;
    s.majorEvery = 0;
    s.inner = 0.60f;
    s.outer = 0.64f;
    s.width = 1.0f;
    s.colour = ink;
    s.numbers = true;
    s.numbersFromOne = true;
    s.numberRadius = 0.75f;
    s.numberSize = 6.5f;
    for (int i = 0; i < AL::knobCount; ++i)
    {
        const auto k = toR (AL::cleanKnob (i));
        drawKnobScale (c, k, s);
        drawSkirt (c, k, Rgb::hex (0xffd2d5d9));
        // The row at y 296 and the other legend positions below are fixed page values, not taken
        // from cleanPanel, so moving the panel means moving them too.
        label (c, cleanNames[i], Fonts::bold (8.0f), { k.getCentreX() - 40.0f, 296.0f, 80.0f, 11.0f }, ink, 0.14f);
        if (withKnobs)
        {
            // Plain discs stand in for the knob images, which the page itself doesn't contain.
            // They go on after the skirt, whose fill would otherwise hide them.
            c.fill (circle (k.getCentre(), k.getWidth() * 0.40f), Colour (0xff111111));
            c.fill (circle (k.getCentre(), k.getWidth() * 0.18f), Colour (0xffc8cbd0));
        }
    }

    // Inputs.
    label (c, "INPUT", Fonts::bold (8.0f), { 56.0f, 296.0f, 60.0f, 11.0f }, ink, 0.14f);
    drawJack (c, { 94.0f, 336.0f }, 11.0f);
    drawJack (c, { 94.0f, 384.0f }, 11.0f);
    label (c, "1", Fonts::bold (9.0f), { 62.0f, 331.0f, 12.0f, 11.0f }, ink);
    label (c, "2", Fonts::bold (9.0f), { 62.0f, 379.0f, 12.0f, 11.0f }, ink);

    // Power: pilot jewel and toggle, legends beside the toggle.
    const auto pw = toR (AL::cleanPowerSwitch);
    label (c, "POWER", Fonts::bold (8.0f), { pw.getX() - 8.0f, 296.0f, pw.getWidth() + 16.0f, 11.0f }, ink, 0.14f);
    // The glow spans 6 to 50 units below the top of pw. The overlay image covers just this
    // rectangle, so a lamp or glow reaching past it would be cut off when lit.
    drawJewel (c, { pw.getCentreX(), pw.getY() + 28.0f }, 9.5f, Colour (0xffff3a22), powerOn, 22.0f);
    const P sw { pw.getCentreX() - 4.0f, pw.getY() + 92.0f };
    drawMiniToggle (c, sw, 40.0f, true, powerOn ? 1 : -1);
    // ON and OFF are centred 21.5 units above and below the toggle, matching the handle's up
    // position for on and down for off.
    label (c, "ON", Fonts::bold (7.0f), { sw.x + 15.0f, sw.y - 26.0f, 20.0f, 9.0f }, ink, 0.1f, juce::Justification::centredLeft);
    label (c, "OFF", Fonts::bold (7.0f), { sw.x + 15.0f, sw.y + 17.0f, 20.0f, 9.0f }, ink, 0.1f, juce::Justification::centredLeft);

    // Channel name along the lower trim.
    c.fill (rect ({ 128.0f, 406.0f, 700.0f, 0.8f }), ink.withAlpha (0.5f));
    label (c, "CLEAN", Fonts::jost (22.0f), { 128.0f, 416.0f, 300.0f, 26.0f }, ink, 0.3f, juce::Justification::centredLeft);
    // The box ends at x 828, flush with the right end of the rule above. The space after the \xb7
    // escape matters: a hex digit directly behind it would be read as part of the escape.
    label (c, juce::String::fromUTF8 ("CHANNEL ONE  \xc2\xb7  orvLAB"), Fonts::medium (8.5f), { 528.0f, 423.0f, 300.0f, 12.0f }, ink.withAlpha (0.8f), 0.25f, juce::Justification::centredRight);
}

void paintCrunch (Canvas& c, bool powerOn, bool withKnobs = false)
{
    // Same back-to-front order and the same demand as paintClean: powerOn may change nothing but
    // the jewel and toggle inside the power switch rectangle.
    drawFloor (c, crunchCabinet);
    drawCabinet (c, crunchCabinet, tolex (Rgb::hex (0xff161514), "amp.crunch.tolex", 1.9f, 0.5f), Colour (0xff2b2a28));
    drawGrille (c, crunchGrille, grilleCloth (Rgb::hex (0xff3b3024), Rgb::hex (0xff1e1913), "amp.crunch.grille", 2.2f), Colour (0xffc9a45a));
    drawBadge (c, R (0.0f, 0.0f, 196.0f, 54.0f).withCentre ({ crunchGrille.getCentreX(), crunchGrille.getCentreY() - 8.0f }), "orvVIX",
               Colour (0xffe7c879), Colour (0xff17120c));

    const Colour ink (0xff15110b);
    drawPanel (c, crunchPanel, brushedMetal (Rgb::hex (0xffc9a45a), "amp.crunch.panel", 0.07f, 0.03f), Colour (0xff8f7640));

    ScaleLook s;
    // Eleven ticks give ten equal steps, so a major tick every five falls on both ends and the
    // middle. No skirt is drawn here, so the ticks can start closer in, at 0.56, still clear of
    // the knob image's shadow at 0.49.
    s.ticks = 11;
    s.majorEvery = 5;
    s.inner = 0.56f;
    s.outer = 0.61f;
    s.majorOuter = 0.65f;
    s.width = 1.0f;
    s.majorWidth = 1.4f;
    s.colour = ink;
    for (int i = 0; i < AL::knobCount; ++i)
    {
        const auto k = toR (AL::crunchKnob (i));
        drawKnobScale (c, k, s);
        label (c, crunchNames[i], Fonts::bold (7.5f), { k.getCentreX() - 32.0f, 294.0f, 64.0f, 10.0f }, ink, 0.1f);
        if (withKnobs)
        {
            c.fill (circle (k.getCentre(), k.getWidth() * 0.40f), Colour (0xff111111));
            c.fill (circle (k.getCentre(), k.getWidth() * 0.2f), Colour (0xffd9b867));
        }
    }

    label (c, "INPUT", Fonts::bold (7.5f), { 70.0f, 294.0f, 80.0f, 10.0f }, ink, 0.1f);
    drawJack (c, { 90.0f, 344.0f }, 11.0f);
    drawJack (c, { 132.0f, 344.0f }, 11.0f);
    label (c, "HIGH", Fonts::bold (6.5f), { 74.0f, 362.0f, 32.0f, 9.0f }, ink, 0.08f);
    label (c, "LOW", Fonts::bold (6.5f), { 116.0f, 362.0f, 32.0f, 9.0f }, ink, 0.08f);

    const auto pw = toR (AL::crunchPowerSwitch);
    label (c, "POWER", Fonts::bold (7.5f), { pw.getX(), 294.0f, pw.getWidth(), 10.0f }, ink, 0.1f);
    // Jewel and toggle sit side by side here. The glow of 22 around a centre 30 units in leaves 8
    // units to the left edge of the switch overlay.
    drawJewel (c, { pw.getX() + 30.0f, pw.getCentreY() }, 10.0f, Colour (0xffff3a22), powerOn, 22.0f);
    drawMiniToggle (c, { pw.getRight() - 32.0f, pw.getCentreY() }, 40.0f, true, powerOn ? 1 : -1);

    c.fill (rect ({ 176.0f, 398.0f, 560.0f, 0.8f }), ink.withAlpha (0.5f));
    label (c, "CRUNCH", Fonts::jost (22.0f), { 176.0f, 406.0f, 300.0f, 26.0f }, ink, 0.3f, juce::Justification::centredLeft);
    label (c, juce::String::fromUTF8 ("CHANNEL TWO  \xc2\xb7  orvLAB"), Fonts::medium (8.5f), { 436.0f, 413.0f, 300.0f, 12.0f }, ink.withAlpha (0.8f), 0.25f, juce::Justification::centredRight);
}

} // namespace

// Nothing is drawn here: each entry stores a painter that makes its image when called with a pixel
// size. The size has to suit the scale used inside the painter, because the page is not fitted to
// w and h.
void addAmpArt (Registry& r)
{
    // Painted with the power off and without knobs, as the base for the switch overlay and the
    // knob images. At 1.5x the cabinet's 952 units become 1428 pixels.
    r["VIX_AMP_ZAVO_BG.png"] = [] (int w, int h)
    {
        juce::Image img (juce::Image::RGB, w, h, true);
        auto c = Canvas::forPage (img, L::artScale);
        paintClean (c, false);
        return img;
    };
    // This page uses its own scale, so its cabinet is 1904 pixels wide at 2x. Mixing up the two
    // scales would crop the page or leave part of the image unpainted.
    r["VIX_AMP_RARU_BG.png"] = [] (int w, int h)
    {
        juce::Image img (juce::Image::RGB, w, h, true);
        auto c = Canvas::forPage (img, L::crunchArtScale);
        paintCrunch (c, false);
        return img;
    };
    r["VIX_AMP_ZAVO_SWITCH.png"] = [] (int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        // Passing lit as powerOn and leaving withKnobs false makes the unlit pass the same scene
        // as the background image, so the kept pixels line up with it.
        renderOverlay (img, toR (AL::cleanPowerSwitch), [] (Canvas& c, bool lit) { paintClean (c, lit); });
        return img;
    };
    r["VIX_AMP_RARU_SWITCH.png"] = [] (int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        renderOverlay (img, toR (AL::crunchPowerSwitch), [] (Canvas& c, bool lit) { paintCrunch (c, lit); });
        return img;
    };
    r["VIX_AMP_RARU_LED.png"] = [] (int w, int h)
    {
        // The CRUNCH pilot jewel, lit, on its own.
        juce::Image img (juce::Image::ARGB, w, h, true);
        auto c = Canvas::forOverlay (img, { 0.0f, 0.0f, 48.0f, 48.0f });
        // Colour, radius and glow repeat the jewel call in paintCrunch and must change with it.
        // Centred in a 48-unit square, the 22-unit glow keeps a margin of 2 on each side.
        drawJewel (c, { 24.0f, 24.0f }, 10.0f, Colour (0xffff3a22), true, 22.0f);
        return img;
    };
    r["VIX_CH1_Icon.png"] = [] (int w, int h)
    {
        // Shown switched on and with the simple knobs. Two extra units around the cabinet keep its
        // outline off the image edge.
        return renderMiniature (w, h, cleanCabinet.expanded (2.0f), [] (Canvas& c) { paintClean (c, true, true); });
    };
    r["VIX_CH2_Icon.png"] = [] (int w, int h)
    {
        return renderMiniature (w, h, crunchCabinet.expanded (2.0f), [] (Canvas& c) { paintCrunch (c, true, true); });
    };

    KnobLook zavo; // black with a chrome cap and a white line
    zavo.capRadius = 0.74f;
    zavo.shadowRadius = 0.84f;
    zavo.body = Rgb::hex (0xff1a1a1b);
    zavo.topRadius = 0.48f;
    zavo.top = Rgb::hex (0xffd0d3d8);
    zavo.topRings = 0.16f;
    zavo.pointerColour = Colour (0xfff6f6f2);
    // The line starts at 0.40 of the cap, under the insert's edge at 0.48. As pointerOnTop stays
    // false, the insert covers that start and the line shows from 0.48 to 0.95 with no gap.
    zavo.pointerInner = 0.40f;
    zavo.pointerOuter = 0.95f;
    zavo.pointerWidth = 0.10f;
    // KnobLook holds a bare pointer here, so the text must outlive the stored painter; a string
    // literal does.
    zavo.seed = "knob.amp.clean";
    // knobPainter takes the look by value, so the painter doesn't depend on this local after
    // addAmpArt returns.
    r["VIX_AMP_ZAVO_KNOB.png"] = knobPainter (zavo);

    KnobLook raru; // black with a gold cap and a gold-on-black line
    raru.capRadius = 0.80f;
    raru.shadowRadius = 0.98f;
    raru.body = Rgb::hex (0xff161412);
    raru.topRadius = 0.56f;
    raru.top = Rgb::hex (0xffd4b266);
    raru.topRings = 0.16f;
    raru.pointerColour = Colour (0xfff2e6c8);
    // Again tucked under the insert, which ends at 0.56 of the cap; enlarging topRadius shortens
    // the visible line.
    raru.pointerInner = 0.5f;
    raru.pointerOuter = 0.95f;
    raru.pointerWidth = 0.09f;
    raru.seed = "knob.amp.crunch";
    r["VIX_AMP_RARU_KNOB.png"] = knobPainter (raru);
}
} // namespace artgen
