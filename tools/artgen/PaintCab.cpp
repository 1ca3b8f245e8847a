// The cab page: the light EQ panel with eleven fader tracks, the EQ and UNMUD switches and the
// dark ground of the cab controls, plus the fader caps and the EQ grid.
#include "ArtPainters.h"
#include "ArtParts.h"

namespace artgen
{
namespace
{
namespace CL = L::cab;

// Paints the cab page as one picture whose look depends on two flags, and registers the painters
// for that picture and its movable or lit parts. The page painter lays down the ground, panel,
// scale, tracks and switches in that order, with the flags choosing the lit or dark form of the
// switches. The background uses the state with both flags off, while the switch overlays repaint
// the same page with one flag turned on or off. Fader caps are separate images, so the tracks are
// painted empty. Page coordinates are layout units, and the band and cap positions come from
// shared layout constants.
struct CabState
{
    // Both default to off, so an empty CabState gives exactly the page stored as the background.
    bool eqOn = false, unmudOn = false;
};

// Page units: the panel spans x 10 to 982 and y 8 to 378, leaving 10 units on either side of the
// 992-unit page.
const R panel { 10.0f, 8.0f, 972.0f, 370.0f };
const Colour panelInk (0xff2a2a28);
const Colour eqGreen (0xff39e46f), unmudRed (0xffff3326);

// Band centres are stored relative to the EQ card, so the card's x is added to reach page units.
// The band is used as an array index without a check and must lie within the table.
float bandX (int band) { return (float) (CL::eqCard.x + CL::eqBandCentreX[(size_t) band]); }
// Maps a fader position from 0 to 1 to a page y. Since y grows downwards, 0 gives the lowest cap
// position and 1 lies a full travel above it; 0.5 is half the travel up.
float capY (float p) { return (float) (CL::eqCard.y + CL::eqCapBottomY) - p * (float) CL::eqCapTravel; }

// Slot ends are set by hand in page units, whereas the printed ticks follow capY. If the card or
// the cap travel moves, these two must be adjusted as well or the slots and the scale drift apart.
constexpr float slotTop = 50.0f, slotBottom = 238.0f;

// The printed scale: ticks beside every track, dB figures between the filter tracks and the bells.
void drawGrid (Canvas& c, Colour ink)
{
    // The scale has nine ticks per side for eight equal steps of travel. Steps 0, 4 and 8 are
    // major, marking the bottom, middle and top with longer and darker lines.
    for (int b = 0; b < CL::eqBandCount; ++b)
    {
        const float x = bandX (b);
        for (int k = 0; k <= 8; ++k)
        {
            const float y = capY ((float) k / 8.0f);
            const bool major = k % 4 == 0;
            const float len = major ? 9.0f : 5.5f;
            // The inner end stays 9 units from the track centre whatever the length, so a major
            // tick on the left runs from x - 18 to x - 9. Subtracting half of the 1.2 thickness
            // centres the line on the cap position.
            c.fill (rect ({ x - 9.0f - len, y - 0.6f, len, 1.2f }), ink.withMultipliedAlpha (major ? 0.9f : 0.6f));
            c.fill (rect ({ x + 9.0f, y - 0.6f, len, 1.2f }), ink.withMultipliedAlpha (major ? 0.9f : 0.6f));
        }
    }

    // Ordered from the bottom of the travel upwards, to match k. For example k = 3 gives "+6" at
    // capY (0.75), level with the minor tick k = 6 of the loop above.
    const char* dB[] = { "-12", "-6", "0", "+6", "+12" };
    // Each column sits midway between two neighbouring tracks. The indices 0, 1, 8 and 9 are
    // fixed, so reordering the bands would misplace the figures.
    for (float x : { (bandX (0) + bandX (1)) * 0.5f, (bandX (8) + bandX (9)) * 0.5f })
        for (int k = 0; k <= 4; ++k)
            label (c, dB[k], Fonts::bold (8.0f), { x - 14.0f, capY ((float) k / 4.0f) - 5.0f, 28.0f, 10.0f }, ink, 0.02f);

    // The last band has its own scale with 0 at the top and -24 at the bottom. Its middle figure,
    // -12, falls at half travel, where the other bands show 0.
    const char* thr[] = { "-24", "-12", "0" };
    for (int k = 0; k <= 2; ++k)
        label (c, thr[k], Fonts::bold (8.0f), { bandX (10) + 22.0f, capY ((float) k / 2.0f) - 5.0f, 28.0f, 10.0f }, ink, 0.02f);
}

void drawTrack (Canvas& c, float x)
{
    // A corner radius of half the 7-unit width gives fully rounded ends. The slot is 188 units
    // high.
    const auto slot = roundRect ({ x - 3.5f, slotTop, 7.0f, slotBottom - slotTop }, 3.5f);
    c.fill (slot, Colour (0xff1b1b1b));
    c.innerEdge (slot, 0.0f, 3.0f, black (0.7f), 3);
    c.innerEdge (slot, 1.5f, 0.0f, black (0.5f), 2);
    // The panel's lit lip below the slot.
    c.stroke (roundRect ({ x - 4.2f, slotTop - 0.7f, 8.4f, slotBottom - slotTop + 1.4f }, 4.2f), 0.7f, white (0.45f));
}

void drawSwitch (Canvas& c, const L::Rect& area, const char* legend, Colour lamp, bool on)
{
    // The area supplies just the centre. The bezel keeps its 86 by 56 size and sits 2 units
    // higher, so resizing the layout rectangle moves the switch but does not scale it.
    const auto r = toR (area);
    const R bezel = R (0.0f, 0.0f, 86.0f, 56.0f).withCentre (r.getCentre().translated (0.0f, -2.0f));
    const auto bz = roundRect (bezel, 9.0f);
    c.shadow (bz, black (0.45f), 6.0f, { 0.0f, 3.0f });
    c.fill (bz, ColourGradient (Colour (0xff3b3c3e), bezel.getTopLeft(), Colour (0xff161718), bezel.getBottomLeft(), false));
    c.innerEdge (bz, 0.0f, 1.5f, white (0.25f), 2);
    c.stroke (bz, 0.8f, black (0.8f));

    // Six units of bezel remain visible all round, leaving a 74 by 44 cap.
    const auto cap = bezel.reduced (6.0f);
    const auto cp = roundRect (cap, 5.0f);
    if (on)
    {
        // A radial gradient, brightest and palest at the centre and reaching the darker lamp
        // colour at the distance of the cap's corner, so the light seems to come from behind the
        // legend.
        c.fill (cp, ColourGradient (lamp.withMultipliedSaturation (0.6f).withMultipliedBrightness (1.3f), cap.getCentre(),
                                    lamp.withMultipliedBrightness (0.7f), cap.getTopLeft(), true));
        label (c, legend, Fonts::bold (15.0f), cap, Colour (0xfffdfff8), 0.08f);
        // The gloss follows the legend so that it lies over the lettering too. It runs diagonally
        // from the top left corner and has faded out by the centre.
        c.fill (cp, ColourGradient (white (0.35f), cap.getTopLeft(), white (0.0f), cap.getCentre(), false));
    }
    else
    {
        c.fill (cp, ColourGradient (Colour (0xff4a4c4a), cap.getTopLeft(), Colour (0xff2a2c2b), cap.getBottomLeft(), false));
        // A weak, darkened wash of the lamp colour lets the two unlit switches still differ in
        // tint.
        c.fill (cp, lamp.withMultipliedBrightness (0.35f).withAlpha (0.25f));
        label (c, legend, Fonts::bold (15.0f), cap, Colour (0xff8a8d8a), 0.08f);
        c.fill (cp, ColourGradient (white (0.18f), cap.getTopLeft(), white (0.0f), cap.getCentre(), false));
    }
    c.innerEdge (cp, 0.0f, -1.5f, black (0.35f), 2);
    c.stroke (cp, 0.7f, black (0.7f));

    if (on)
    {
        // The glow fades out inside the switch's rectangle (48 units from the centre, up and down).
        const float gr = 45.0f;
        // The glow is clear out to 0.62 of the radius, about 28 units, which is half the bezel
        // height, and peaks at 31.5. The bezel centre is 2 units above the area's centre, so the
        // top of the glow reaches 47 units, inside the 48 mentioned above. A larger radius would
        // break that margin.
        c.fill (circle (bezel.getCentre(), gr),
                radial (bezel.getCentre(), gr, { { 0.0f, lamp.withAlpha (0.0f) }, { 0.62f, lamp.withAlpha (0.0f) }, { 0.70f, lamp.withAlpha (0.24f) },
                                                 { 0.85f, lamp.withAlpha (0.07f) }, { 1.0f, lamp.withAlpha (0.0f) } }));
    }
}

void paintCab (Canvas& c, const CabState& s)
{
    // Dark ground for the cab controls, which the page draws itself.
    c.fillAll (paint (Rgb::hex (0xff161719), "cab.ground", 0.06f, 0.03f));
    // Starts 6 units below the panel and darkens towards the bottom of the page at 576.
    c.fill (rect ({ 0.0f, 384.0f, 992.0f, 192.0f }), ColourGradient (black (0.0f), { 0.0f, 384.0f }, black (0.35f), { 0.0f, 576.0f }, false));

    // The EQ panel.
    const auto p = roundRect (panel, 14.0f);
    // The shadow has to come before the panel fill, which covers the part of it under the panel.
    // Shading and edges follow the paint because they are translucent layers over it.
    c.shadow (p, black (0.85f), 12.0f, { 0.0f, 6.0f });
    c.fill (p, paint (Rgb::hex (0xffdad9d4), "cab.panel", 0.035f, 0.03f));
    c.fill (p, ColourGradient (white (0.18f), panel.getTopLeft(), black (0.08f), panel.getBottomLeft(), false));
    c.innerEdge (p, 0.0f, 2.5f, white (0.7f), 3);
    c.innerEdge (p, 0.0f, -3.0f, black (0.25f), 3);
    c.stroke (p, 1.0f, black (0.6f));

    // Section headers and the divider between the EQ and UNMUD.
    label (c, "CAB EQ", Fonts::bold (10.0f), { bandX (0), 17.0f, bandX (9) - bandX (0), 13.0f }, panelInk, 0.4f);
    label (c, "UNMUD", Fonts::bold (10.0f), { bandX (10) - 40.0f, 17.0f, 80.0f, 13.0f }, panelInk, 0.4f);
    for (float y : { 23.5f })
    {
        const float w = 96.0f;
        // The rules flank the header with an equal gap. Each starts or stops 56 units from the
        // middle of the span (half of 96, plus 8), and their outer ends meet the centres of bands
        // 0 and 9.
        c.fill (rect ({ bandX (0), y, (bandX (9) - bandX (0) - w) * 0.5f - 8.0f, 1.0f }), panelInk.withAlpha (0.5f));
        c.fill (rect ({ (bandX (0) + bandX (9) + w) * 0.5f + 8.0f, y, (bandX (9) - bandX (0) - w) * 0.5f - 8.0f, 1.0f }), panelInk.withAlpha (0.5f));
    }
    const float divider = (bandX (9) + bandX (10)) * 0.5f;
    // A dark line with a light one directly to its right reads as a groove cut into the panel. The
    // same pairing, turned on its side, separates the switch strip below.
    c.fill (rect ({ divider - 0.75f, 20.0f, 1.0f, 236.0f }), black (0.35f));
    c.fill (rect ({ divider + 0.25f, 20.0f, 1.0f, 236.0f }), white (0.6f));

    drawGrid (c, panelInk);
    for (int b = 0; b < CL::eqBandCount; ++b)
        drawTrack (c, bandX (b));

    // The switch strip.
    c.fill (rect ({ panel.getX() + 16.0f, 276.0f, panel.getWidth() - 32.0f, 1.0f }), black (0.25f));
    c.fill (rect ({ panel.getX() + 16.0f, 277.0f, panel.getWidth() - 32.0f, 1.0f }), white (0.6f));
    drawSwitch (c, CL::eqSwitch, "EQ", eqGreen, s.eqOn);
    drawSwitch (c, CL::unmudSwitch, "UNMUD", unmudRed, s.unmudOn);
    label (c, "POST-CAB EQUALISER", Fonts::bold (9.0f), { 40.0f, 318.0f, 240.0f, 12.0f }, panelInk, 0.25f, juce::Justification::centredLeft);
    // The separators are given as UTF-8 bytes, so the text must go through fromUTF8. The spaces
    // after them also end the hex escapes; a digit placed directly behind would be read as part of
    // the escape.
    label (c, juce::String::fromUTF8 ("HPF  \xc2\xb7  8 BANDS  \xc2\xb7  LPF"), Fonts::medium (8.5f), { 40.0f, 334.0f, 240.0f, 12.0f }, panelInk.withAlpha (0.75f), 0.2f, juce::Justification::centredLeft);
    // Ends at x = 952, which mirrors the left captions' start at 40 on the 992-unit page.
    label (c, "LOW-END DYNAMICS", Fonts::bold (9.0f), { 712.0f, 318.0f, 240.0f, 12.0f }, panelInk, 0.25f, juce::Justification::centredRight);
    label (c, "orvLAB", Fonts::bold (9.0f), { 712.0f, 334.0f, 240.0f, 12.0f }, panelInk.withAlpha (0.75f), 0.2f, juce::Justification::centredRight);
}

//==============================================================================
// A console fader cap seen from above, in cap units (the image spans 0..96).
void drawCap (Canvas& c, Colour lamp, bool lit)
{
    // Centred in the 96-unit square, the body covers x 27 to 69 and y 36 to 60. The free space
    // around it holds the shadow and the glow.
    const R body = R (0.0f, 0.0f, 42.0f, 24.0f).withCentre ({ 48.0f, 48.0f });
    const auto p = roundRect (body, 4.0f);
    c.shadow (p, black (0.75f), 5.0f, { 0.0f, 3.0f });
    if (! lit)
    {
        c.fill (p, ColourGradient (Colour (0xff3a3b3e), body.getTopLeft(), Colour (0xff0d0d0e), body.getBottomLeft(), false));
        for (int i = 1; i <= 3; ++i)
        {
            // Grip lines at 3, 6 and 9 units below the top edge stay in the upper half, clear of
            // the index line at the centre.
            const float y = body.getY() + 3.0f * (float) i;
            c.fill (rect ({ body.getX() + 3.0f, y, body.getWidth() - 6.0f, 0.8f }), black (0.5f));
            c.fill (rect ({ body.getX() + 3.0f, y + 0.8f, body.getWidth() - 6.0f, 0.6f }), white (0.10f));
        }
        c.fill (rect ({ body.getX() + 2.0f, body.getCentreY() - 1.0f, body.getWidth() - 4.0f, 2.0f }), Colour (0xfff2f2ee));
        c.innerEdge (p, 0.0f, 1.2f, white (0.25f), 2);
    }
    else
    {
        // Painted before the body, so the glow shows around the cap and not over it. Its radius of
        // 40 ends 8 units short of the image edge, which avoids a cut-off rim.
        c.fill (circle (body.getCentre(), 40.0f), radial (body.getCentre(), 40.0f, { { 0.0f, lamp.withAlpha (0.55f) }, { 0.45f, lamp.withAlpha (0.22f) },
                                                                                  { 0.75f, lamp.withAlpha (0.06f) }, { 1.0f, lamp.withAlpha (0.0f) } }));
        c.fill (p, ColourGradient (lamp.withMultipliedSaturation (0.7f).withMultipliedBrightness (1.25f), body.getCentre(),
                                   lamp.withMultipliedBrightness (0.55f), body.getTopLeft(), true));
        for (int i = 1; i <= 3; ++i)
            c.fill (rect ({ body.getX() + 3.0f, body.getY() + 3.0f * (float) i, body.getWidth() - 6.0f, 0.8f }), black (0.18f));
        c.fill (rect ({ body.getX() + 2.0f, body.getCentreY() - 1.0f, body.getWidth() - 4.0f, 2.0f }), Colour (0xfffbfff8));
        c.innerEdge (p, 0.0f, 1.2f, white (0.4f), 2);
    }
    c.stroke (p, 0.8f, black (0.85f));
}

Painter capImage (Colour lamp, bool lit)
{
    // Colour and state are captured by value because the painter runs after this function has
    // returned.
    return [lamp, lit] (int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        // Stretches the cap's unit square over the whole image whatever its pixel size. drawCap
        // centres itself on 48, so eqCapSize has to stay at 96 for the cap to sit in the middle.
        auto c = Canvas::forOverlay (img, { 0.0f, 0.0f, (float) CL::eqCapSize, (float) CL::eqCapSize });
        drawCap (c, lamp, lit);
        return img;
    };
}

// The member pointer chooses which flag the overlay switches, so one function serves both lamps.
Painter overlay (const L::Rect& r, bool CabState::* flag)
{
    return [r, flag] (int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        renderOverlay (img, toR (r), [flag] (Canvas& c, bool lit)
        {
            // Starts from a fresh state every time, so the other flag stays off. With lit false
            // the result is the background page itself, and the two renderings differ just by the
            // chosen flag.
            CabState s;
            s.*flag = lit;
            paintCab (c, s);
        });
        return img;
    };
}
} // namespace

void addCabArt (Registry& r)
{
    r["CAB_BG.png"] = [] (int w, int h)
    {
        juce::Image img (juce::Image::RGB, w, h, true);
        auto c = Canvas::forPage (img, L::artScale);
        paintCab (c, {});
        return img;
    };
    // Repeats the ticks and figures on a transparent image. Using the same page mapping and the
    // same drawGrid as the background makes them line up with the printed scale.
    r["VIX_CAB_GRID.png"] = [] (int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        auto c = Canvas::forPage (img, L::artScale);
        drawGrid (c, panelInk);
        return img;
    };
    // The rectangle and the flag must belong to the same switch; otherwise the area would show no
    // change between off and on.
    r["CAB_EQLED_ON.png"] = overlay (CL::eqSwitch, &CabState::eqOn);
    r["CAB_BRISKLED_ON.png"] = overlay (CL::unmudSwitch, &CabState::unmudOn);
    // The colour is ignored here, since drawCap uses the lamp just in its lit branch.
    r["VIX_CAB_SLIDER_BLACK.png"] = capImage (Colour (0xff000000), false);
    r["VIX_CAB_SLIDER_GREEN.png"] = capImage (eqGreen, true);
    r["VIX_CAB_SLIDER_RED.png"] = capImage (unmudRed, true);
}
} // namespace artgen
