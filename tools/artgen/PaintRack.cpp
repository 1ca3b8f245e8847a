// The rack page: delay "ECO", reverb "WLV" and chorus "DD" in a 19-inch rack, and the rack
// knobs. A second colour scheme of the same rack gives the spare background and knob.
#include "ArtPainters.h"
#include "ArtParts.h"

namespace artgen
{
namespace
{
namespace RL = L::rack;

// The defaults describe the rack with everything off, which is what the backgrounds show. Each
// overlay changes one field from there, so a new field needs a default that matches the
// background.
struct RackState
{
    bool delayOn = false, sync = false, chorusMode = false, stereo = false;
    bool reverbOn = false, chorusOn = false;
    int prePost = 0; // 0: neither lamp (the background), 1: PRE, 2: POST
};

// The face fills the panel. The ink colours lettering and knob scales, and the accent colours the
// small bar under the name, the SYNC lamp and the PRE and POST lamps.
struct UnitTheme
{
    Material face;
    Colour ink, accent;
};

// The theme functions fill this by position, so reordering the units here would swap their looks
// without a compile error.
struct RackTheme
{
    UnitTheme eco, wlv, dd;
    Rgb interior;
};

// The first background and all the switch overlays use this theme, so a colour changed here
// changes in both and they keep matching.
RackTheme standardTheme()
{
    return { { brushedMetal (Rgb::hex (0xff2b2d31), "rack.eco.face", 0.10f, 0.03f), Colour (0xffeee6d2), Colour (0xffe3a13a) },
             { brushedMetal (Rgb::hex (0xffb9bcc1), "rack.wlv.face", 0.06f, 0.025f), Colour (0xff1a1c20), Colour (0xff2c6fb6) },
             { paint (Rgb::hex (0xff2f3f63), "rack.dd.face", 0.05f, 0.04f), Colour (0xfff1f1ee), Colour (0xff7fd0ff) },
             Rgb::hex (0xff0b0b0c) };
}

RackTheme spareTheme()
{
    return { { brushedMetal (Rgb::hex (0xff6d1f1c), "rack.spare.eco.face", 0.08f, 0.03f), Colour (0xfff3eadb), Colour (0xffffc04a) },
             { brushedMetal (Rgb::hex (0xff2a2c30), "rack.spare.wlv.face", 0.10f, 0.03f), Colour (0xffe8e8e8), Colour (0xff59b6ff) },
             { brushedMetal (Rgb::hex (0xffc4c6ca), "rack.spare.dd.face", 0.06f, 0.025f), Colour (0xff1a1c20), Colour (0xff2fae8e) },
             Rgb::hex (0xff0d0d0f) };
}

// The faces span x 12 to 980, and y 46 to 196, 210 to 354 and 370 to 530. They are set by hand,
// while the controls take their places from the layout. Moving a unit means changing its face, its
// name area and its capY here as well as the layout.
const R ecoFace { 12.0f, 46.0f, 968.0f, 150.0f };
const R wlvFace { 12.0f, 210.0f, 968.0f, 144.0f };
const R ddFace { 12.0f, 370.0f, 968.0f, 160.0f };

void drawRails (Canvas& c, const RackTheme& t)
{
    // This covers the whole page, so the rails have to come before the units.
    c.fillAll (t.interior.toColour());
    for (float x : { 10.0f, 946.0f })
    {
        const R rail { x, 0.0f, 36.0f, 576.0f };
        c.fill (rect (rail), brushedMetal (Rgb::hex (0xff8b8e93), "rack.rail", 0.05f, 0.04f));
        // Both gradient points lie on the top edge, so the shading runs across the rail, light on
        // the left and dark on the right.
        c.fill (rect (rail), ColourGradient (white (0.18f), rail.getTopLeft(), black (0.35f), rail.getTopRight(), false));
        // Square cage-nut holes every third of a rack unit.
        for (float y = 4.0f; y < 576.0f; y += 14.8f)
        {
            // A 12-wide hole placed 12 in is centred on the 36-wide rail. The steps from 4 by 14.8
            // give 39 holes; the last starts at 566.4 and ends at 575.4, just inside the 576
            // height.
            const R hole { x + 12.0f, y, 12.0f, 9.0f };
            c.fill (roundRect (hole, 1.5f), Colour (0xff070707));
            c.fill (rect ({ hole.getX(), hole.getBottom() - 1.0f, hole.getWidth(), 1.0f }), white (0.15f));
        }
    }
}

// The layers build up in order: shadow, material, top-to-bottom shading, bevel edges, then the
// outline. The shadow goes first so that the face hides the part beneath it.
void drawUnit (Canvas& c, R face, const UnitTheme& t)
{
    const auto p = roundRect (face, 3.0f);
    c.shadow (p, black (0.9f), 10.0f, { 0.0f, 6.0f });
    c.fill (p, t.face);
    c.fill (p, ColourGradient (white (0.10f), face.getTopLeft(), black (0.18f), face.getBottomLeft(), false));
    c.innerEdge (p, 0.0f, 2.0f, white (0.35f), 2);
    c.innerEdge (p, 0.0f, -2.5f, black (0.55f), 2);
    c.stroke (p, 0.8f, black (0.9f));

    // Ears: an engraved line where the ear meets the front panel, and two screws in slots.
    for (float ex : { face.getX() + 30.0f, face.getRight() - 30.0f })
    {
        // The dark line ends at ex + 0.5, exactly where the light one starts, and the touching
        // pair reads as a groove.
        c.fill (rect ({ ex - 0.5f, face.getY() + 4.0f, 1.0f, face.getHeight() - 8.0f }), black (0.45f));
        c.fill (rect ({ ex + 0.5f, face.getY() + 4.0f, 1.0f, face.getHeight() - 8.0f }), white (0.10f));
        // The side of the panel centre that ex lies on picks the ear. For ECO, ex is 42 or 950 and
        // sx becomes 27 or 965, the middle of each 30-wide ear.
        const float sx = ex < face.getCentreX() ? face.getX() + 15.0f : face.getRight() - 15.0f;
        for (float sy : { face.getY() + 18.0f, face.getBottom() - 18.0f })
        {
            c.fill (roundRect ({ sx - 7.0f, sy - 4.5f, 14.0f, 9.0f }, 4.5f), black (0.75f));
            // The fourth argument depends only on height, so left and right screws match while top
            // and bottom differ: on ECO 0.35 + 0.18 = 0.53 at the top and 0.35 + 1.32 = 1.67 at
            // the bottom. Being computed, not random, it repeats on each run.
            drawScrew (c, { sx, sy }, 5.2f, 0.35f + (sy - face.getY()) * 0.01f, true, Rgb::hex (0xffa8abb0));
        }
    }
}

ScaleLook rackScale (Colour colour, bool delayTime = false)
{
    ScaleLook s;
    // Only the delay time knob takes its sweep from the layout constants; the other scales keep
    // the angles ScaleLook starts with.
    if (delayTime)
    {
        s.startAngle = L::delayTimeStartAngle;
        s.endAngle = L::delayTimeEndAngle;
    }
    // Eleven ticks mark ten equal steps, and a major one at each fifth step falls on both ends and
    // the middle.
    s.ticks = 11;
    s.majorEvery = 5;
    s.inner = 0.54f;
    s.outer = 0.585f;
    s.majorOuter = 0.61f;
    s.width = 1.1f;
    s.majorWidth = 1.5f;
    s.colour = colour;
    s.endDots = false;
    return s;
}

// The box reaches 24 beyond the control on both sides, so a word can be wider than a narrow
// switch. The height is passed in separately because controls of different sizes share one caption
// line.
void knobCaption (Canvas& c, const L::Rect& k, const char* text, Colour ink, float y)
{
    label (c, text, Fonts::bold (9.5f), { (float) k.x - 24.0f, y, (float) k.w + 48.0f, 12.0f }, ink, 0.14f);
}

// Everything is stacked down from the top of the area by nameSize; the area's own height is not
// used. With size 46 the name takes 50.6, the kind starts at 52.6 and the bar at 68.6.
void unitName (Canvas& c, R area, const char* name, const char* kind, const UnitTheme& t, float nameSize)
{
    label (c, name, Fonts::jost (nameSize), area.withHeight (nameSize * 1.1f), t.ink, 0.05f, juce::Justification::centredLeft);
    label (c, kind, Fonts::medium (9.0f), { area.getX() + 1.0f, area.getY() + nameSize * 1.1f + 2.0f, area.getWidth(), 12.0f },
           t.ink.withAlpha (0.85f), 0.32f, juce::Justification::centredLeft);
    c.fill (rect ({ area.getX() + 1.0f, area.getY() + nameSize * 1.1f + 18.0f, 28.0f, 2.0f }), t.accent);
    // The offset of 13.5 centres this 11-high text on the 2-high bar beside it: 13.5 + 5.5 and 18
    // + 1 both give 19.
    label (c, "orvLAB", Fonts::bold (8.5f), { area.getX() + 36.0f, area.getY() + nameSize * 1.1f + 13.5f, 80.0f, 11.0f },
           t.ink.withAlpha (0.6f), 0.2f, juce::Justification::centredLeft);
}

//==============================================================================
void drawEco (Canvas& c, const RackTheme& th, const RackState& s)
{
    const auto& t = th.eco;
    drawUnit (c, ecoFace, t);
    unitName (c, { 62.0f, 78.0f, 220.0f, 80.0f }, "ECO", "STEREO DELAY", t, 46.0f);

    const float capY = 166.0f;
    // TIME is drawn apart from the loop below because its scale has its own sweep.
    drawKnobScale (c, toR (RL::delayTimeKnob), rackScale (t.ink, true));
    for (auto* k : { &RL::delayFeedbackKnob, &RL::delayModDepthKnob, &RL::delayMixKnob, &RL::delayLevelKnob })
        drawKnobScale (c, toR (*k), rackScale (t.ink));
    knobCaption (c, RL::delayTimeKnob, "TIME", t.ink, capY);
    knobCaption (c, RL::delayFeedbackKnob, "FEEDBACK", t.ink, capY);
    knobCaption (c, RL::delayModDepthKnob, "MOD", t.ink, capY);
    knobCaption (c, RL::delayMixKnob, "MIX", t.ink, capY);
    knobCaption (c, RL::delayLevelKnob, "LEVEL", t.ink, capY);

    // Modulation type and mono/stereo: vertical toggles, the upper legend above, the lower below.
    for (auto [sw, up, down, flag] : { std::tuple { &RL::delayModTypeSwitch, "CHO", "VIB", s.chorusMode },
                                       std::tuple { &RL::delayStereoSwitch, "ST", "MONO", s.stereo } })
    {
        const auto r = toR (*sw);
        // The caption box is 12 high, so starting 12 above the switch makes it end exactly at the
        // switch's top edge.
        knobCaption (c, *sw, up, t.ink, r.getY() - 12.0f);
        knobCaption (c, *sw, down, t.ink, capY);
        // A true flag passes 1 and belongs to the upper legend, CHO or ST; false passes -1 and
        // belongs to VIB or MONO. The background therefore shows VIB and MONO.
        drawMiniToggle (c, r.getCentre(), 36.0f, true, flag ? 1 : -1);
    }

    const auto sync = toR (RL::delaySyncSwitch);
    drawLampButton (c, sync.getCentre(), 19.0f, t.accent, s.sync, false);
    knobCaption (c, RL::delaySyncSwitch, "SYNC", t.ink, capY);

    const auto power = toR (RL::delayPowerSwitch);
    // The power lamp has a fixed red instead of the theme's accent, so it is the same in both
    // colour schemes.
    drawLampButton (c, power.getCentre(), 18.0f, Colour (0xffff2414), s.delayOn);
    knobCaption (c, RL::delayPowerSwitch, "POWER", t.ink, capY);
}

void drawWlv (Canvas& c, const RackTheme& th, const RackState& s)
{
    const auto& t = th.wlv;
    drawUnit (c, wlvFace, t);
    unitName (c, { 62.0f, 242.0f, 200.0f, 80.0f }, "WLV", "PLATE REVERB", t, 46.0f);

    const float capY = 328.0f;
    const std::pair<const L::Rect*, const char*> knobs[] = { { &RL::reverbPredelayKnob, "PREDELAY" }, { &RL::reverbDecayKnob, "DECAY" },
                                                             { &RL::reverbTailKnob, "TAIL" }, { &RL::reverbHpfKnob, "HPF" },
                                                             { &RL::reverbLpfKnob, "LPF" }, { &RL::reverbMixKnob, "MIX" } };
    for (auto& [k, name] : knobs)
    {
        drawKnobScale (c, toR (*k), rackScale (t.ink));
        knobCaption (c, *k, name, t.ink, capY);
    }

    const auto power = toR (RL::reverbPowerSwitch);
    // The rocker has its own 38 by 62 size and takes only its centre from the layout, raised by 6
    // towards the top, away from the caption below.
    drawRocker (c, R (0.0f, 0.0f, 38.0f, 62.0f).withCentre (power.getCentre().translated (0.0f, -6.0f)), Colour (0xffff4030), s.reverbOn);
    label (c, "POWER", Fonts::bold (9.5f), { power.getX(), capY, power.getWidth(), 12.0f }, t.ink, 0.14f);
}

void drawDd (Canvas& c, const RackTheme& th, const RackState& s)
{
    const auto& t = th.dd;
    drawUnit (c, ddFace, t);
    unitName (c, { 62.0f, 412.0f, 260.0f, 80.0f }, "DD", "DIMENSION CHORUS", t, 46.0f);

    const float capY = 488.0f;
    const std::pair<const L::Rect*, const char*> knobs[] = { { &RL::chorusRateKnob, "RATE" }, { &RL::chorusDepthKnob, "DEPTH" },
                                                             { &RL::chorusMixKnob, "MIX" } };
    for (auto& [k, name] : knobs)
    {
        drawKnobScale (c, toR (*k), rackScale (t.ink));
        knobCaption (c, *k, name, t.ink, capY);
    }

    // Position: two lamps, PRE and POST, above their legends.
    const auto pp = toR (RL::chorusPrePostButton);
    // The plate is inset by 6 at the sides and 10 at top and bottom, so it stays inside the
    // button's rectangle.
    const auto plate = roundRect (pp.reduced (6.0f, 10.0f), 5.0f);
    c.fill (plate, black (0.35f));
    c.innerEdge (plate, 0.0f, 1.5f, black (0.5f), 2);
    c.innerEdge (plate, 0.0f, -1.0f, white (0.12f), 1);
    const float ly = pp.getY() + 26.0f;
    // The lamps compare against 1 and 2, so at most one is lit and 0 leaves both dark. They sit 19
    // in from either side, over the middle of their 28-wide legends: 5 + 14 = 19 on the left, 33 -
    // 14 = 19 on the right.
    drawLed (c, { pp.getX() + 19.0f, ly }, 4.2f, t.accent, s.prePost == 1, 11.0f);
    drawLed (c, { pp.getRight() - 19.0f, ly }, 4.2f, t.accent, s.prePost == 2, 11.0f);
    label (c, "PRE", Fonts::bold (8.0f), { pp.getX() + 5.0f, ly + 10.0f, 28.0f, 10.0f }, t.ink, 0.1f);
    label (c, "POST", Fonts::bold (8.0f), { pp.getRight() - 33.0f, ly + 10.0f, 28.0f, 10.0f }, t.ink, 0.1f);
    knobCaption (c, RL::chorusPrePostButton, "POSITION", t.ink, capY);

    const auto power = toR (RL::chorusPowerSwitch);
    drawLampButton (c, power.getCentre(), 18.0f, Colour (0xffff2414), s.chorusOn);
    knobCaption (c, RL::chorusPowerSwitch, "POWER", t.ink, capY);
}

// The rails clear the page and so come first. The units follow from top to bottom, because each
// shadow is shifted downwards and the next face then covers what reaches it.
void paintRack (Canvas& c, const RackTheme& t, const RackState& s)
{
    drawRails (c, t);
    drawEco (c, t, s);
    drawWlv (c, t, s);
    drawDd (c, t, s);
}

//==============================================================================
Painter background (RackTheme (*theme)())
{
    // Nothing is painted at registration. The theme function is kept by pointer and called when
    // main asks for the image with the size from the manifest.
    return [theme] (int w, int h)
    {
        // An image without alpha is enough here, since drawRails fills the whole page.
        juce::Image img (juce::Image::RGB, w, h, true);
        auto c = Canvas::forPage (img, L::artScale);
        paintRack (c, theme(), {});
        return img;
    };
}

Painter overlay (const L::Rect& r, std::function<void (RackState&, bool)> set)
{
    // The rectangle and the setter are captured by value because the painter runs long after this
    // call has returned.
    return [r, set] (int w, int h)
    {
        const auto theme = standardTheme();
        // The image starts fully transparent, unlike the background's.
        juce::Image img (juce::Image::ARGB, w, h, true);
        renderOverlay (img, toR (r), [&] (Canvas& c, bool lit)
        {
            // Each pass starts from a fresh default state, so nothing carries over from one to the
            // next. With lit false the setters leave it equal to the background's state. The whole
            // rack is then painted by the same code as the background, which keeps the overlay
            // aligned with it.
            RackState s;
            set (s, lit);
            paintRack (c, theme, s);
        });
        return img;
    };
}

} // namespace

// The keys must agree with the manifest in both directions: main counts a painter without an
// entry, or an entry without a painter, as a failure and exits with 1.
void addRackArt (Registry& r)
{
    r["VIX_RACK_BG.png"] = background (standardTheme);
    r["QEN_RACK_BG.png"] = background (spareTheme);
    r["VIX_RACK_DLY_SWITCH_ON.png"] = overlay (RL::delayPowerSwitch, [] (RackState& s, bool on) { s.delayOn = on; });
    r["VIX_DLY_SYNC.png"] = overlay (RL::delaySyncSwitch, [] (RackState& s, bool on) { s.sync = on; });
    r["VIX_DLY_CHO.png"] = overlay (RL::delayModTypeSwitch, [] (RackState& s, bool on) { s.chorusMode = on; });
    r["VIX_DLY_MS.png"] = overlay (RL::delayStereoSwitch, [] (RackState& s, bool on) { s.stereo = on; });
    r["VIX_RACK_REV_SWITCH_ON.png"] = overlay (RL::reverbPowerSwitch, [] (RackState& s, bool on) { s.reverbOn = on; });
    r["LED_RACK_CHO_SWITCH_ON.png"] = overlay (RL::chorusPowerSwitch, [] (RackState& s, bool on) { s.chorusOn = on; });
    // Despite the OFF in its name, this image lights a lamp: PRE. The next one lights POST over
    // the same rectangle, and both start from the background with neither lit.
    r["VIX_RACK_CHO_LED_OFF.png"] = overlay (RL::chorusPrePostButton, [] (RackState& s, bool on) { s.prePost = on ? 1 : 0; });
    r["VIX_RACK_CHO_LED_ON.png"] = overlay (RL::chorusPrePostButton, [] (RackState& s, bool on) { s.prePost = on ? 2 : 0; });

    // The top is almost as wide as the cap, 0.78 against 0.80, so the line from 0.35 to 0.80 lies
    // nearly all over it and has to be drawn on top.
    KnobLook dly; // machined aluminium with a black line
    dly.capRadius = 0.80f;
    dly.body = Rgb::hex (0xff6e7176);
    dly.bodyEdge = Rgb::hex (0xff26282b);
    dly.topRadius = 0.78f;
    dly.top = Rgb::hex (0xffb4b7bc);
    dly.topRings = 0.18f;
    dly.pointerColour = Colour (0xff16171a);
    dly.pointerOnTop = true;
    dly.pointerInner = 0.35f;
    dly.pointerOuter = 0.80f;
    dly.pointerWidth = 0.08f;
    dly.seed = "knob.rack.delay";
    r["VIX_RACK_DLY_KNOB.png"] = knobPainter (dly);

    // The copy must be taken after the delay look is complete. Only colours and the seed change
    // below, so later changes to the delay knob's shape carry over to this one.
    KnobLook spare = dly; // the same knob in black with an amber line
    spare.body = Rgb::hex (0xff222326);
    spare.bodyEdge = Rgb::hex (0xff050505);
    spare.top = Rgb::hex (0xff3a3c40);
    spare.pointerColour = Colour (0xffffb23e);
    spare.seed = "knob.rack.spare";
    r["QEN_RACK_DLY_KNOB.png"] = knobPainter (spare);

    // The line starts at 0.42, outside the small top of radius 0.34, so the two don't overlap and
    // pointerOnTop can keep its default.
    KnobLook rev; // black bakelite with a white line and a small aluminium cap
    rev.capRadius = 0.80f;
    rev.body = Rgb::hex (0xff1c1d20);
    rev.topRadius = 0.34f;
    rev.top = Rgb::hex (0xffb7babe);
    rev.pointerColour = Colour (0xfff2f2f2);
    rev.pointerInner = 0.42f;
    rev.pointerOuter = 0.90f;
    rev.seed = "knob.rack.reverb";
    r["VIX_RACK_REV_KNOB.png"] = knobPainter (rev);

    // The dot sits over the wide top, which reaches 0.70, and so needs pointerOnTop as the delay
    // knob does. No inner pointer radius is set for it.
    KnobLook cho; // soft-touch dark blue with a bright dot
    cho.capRadius = 0.78f;
    cho.body = Rgb::hex (0xff1f2536);
    cho.bodyEdge = Rgb::hex (0xff07080c);
    cho.topRadius = 0.70f;
    cho.top = Rgb::hex (0xff2a3146);
    cho.topRings = 0.05f;
    cho.topIsDish = true;
    cho.pointer = KnobLook::Pointer::dot;
    cho.pointerColour = Colour (0xff8fd8ff);
    cho.pointerOuter = 0.80f;
    cho.pointerWidth = 0.10f;
    cho.pointerOnTop = true;
    cho.seed = "knob.rack.chorus";
    r["VIX_RACK_CHO_KNOB.png"] = knobPainter (cho);
}
} // namespace artgen
