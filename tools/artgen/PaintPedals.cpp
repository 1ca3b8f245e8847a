// The pedals page: the board with SNAPPER, ELEGANTE and MORSO, their knobs, LEDs and switches.
#include "ArtPainters.h"
#include "ArtParts.h"

namespace artgen
{
namespace
{
namespace PL = L::pedals;

// Paints the pedal board with its three pedals as one page and registers the background, the state
// overlays and the knob images. The page painter fills the board first and then draws the pedals
// on it, each reading its own flags for lamp, footswitch or mode. The background is the page with
// every flag off, and an overlay repaints the page with a single flag changed. Because the same
// scene is painted many times, its details must come out the same on each pass, which is why
// textures and screws take fixed seed names. Knobs are separate images, so the page carries just
// their scales and labels.
struct PedalsState
{
    // Lamp states are kept apart from the footswitch positions below, so a lamp can be lit while
    // its switch is drawn up.
    bool snapLed = false, eleganteLed = false, morsoLed = false;
    bool snapDown = false, eleganteDown = false, morsoDown = false;
    // Mode of the third pedal: false shows the toggle in the position coded -1, true in the one
    // coded 1.
    bool morsoOrv = false;
};

// One size for the three boxes: 264 wide and 508 high. They start 328 units apart, which leaves 64
// between neighbours and 36 at both ends of the 992-unit page.
constexpr float enclosureTop = 34.0f, enclosureBottom = 542.0f, enclosureWidth = 264.0f;
const R snapBox { 36.0f, enclosureTop, enclosureWidth, enclosureBottom - enclosureTop };
const R eleganteBox { 364.0f, enclosureTop, enclosureWidth, enclosureBottom - enclosureTop };
const R morsoBox { 692.0f, enclosureTop, enclosureWidth, enclosureBottom - enclosureTop };

void drawBoard (Canvas& c)
{
    // Covers the whole canvas, so it has to be the first thing painted.
    c.fillAll (carpet (Rgb::hex (0xff2a2b2e), "pedals.board"));
    // Rails of the board under the carpet: shallow grooves across the page.
    for (float y : { 118.0f, 262.0f, 406.0f })
    {
        // Each groove is darkest at its upper edge and lightens over 5 units. The thin pale line
        // under it is the lower lip catching light.
        c.fill (rect ({ 0.0f, y, 992.0f, 5.0f }), ColourGradient (Colour (0xb0000000), { 0.0f, y }, Colour (0x30000000), { 0.0f, y + 5.0f }, false));
        c.fill (rect ({ 0.0f, y + 5.0f, 992.0f, 1.2f }), Colour (0x18ffffff));
    }
    // Soft vignette.
    ColourGradient v (Colour (0x00000000), { 496.0f, 288.0f }, Colour (0x90000000), { 0.0f, -60.0f }, true);
    // The radius runs from the page centre to a point above the top left corner, about 606 units.
    // The darkening stays faint up to 0.55 of that, roughly 333 units, and then grows quickly. The
    // page corners are about 574 units out, so they stop a little short of the darkest value.
    v.addColour (0.55, Colour (0x10000000));
    c.fill (rect ({ 0.0f, 0.0f, 992.0f, 576.0f }), v);
}

// Shared shell of the three pedals; the face material and corner radius are the parts that vary.
// Callers draw it first, since its fill would hide lettering and controls painted before it.
void drawEnclosure (Canvas& c, R box, const Material& face, float corner)
{
    const auto body = roundRect (box, corner);
    // Two shadows are stacked under the body: a wide one shifted right and down for height above
    // the board, then a tight one that ties the box to the carpet.
    c.shadow (body, Colour (0xd0000000), 16.0f, { 3.0f, 12.0f });
    c.shadow (body, Colour (0x90000000), 4.0f, { 0.0f, 3.0f });
    c.fill (body, face);
    // Broad light from above, a rolled edge catching it, the underside turning away.
    c.fill (body, ColourGradient (Colour (0x22ffffff), box.getTopLeft(), Colour (0x30000000), box.getBottomLeft(), false));
    // Light edges use positive offsets and dark ones negative, in keeping with a light from the
    // upper left and with the shadow thrown to the lower right. The outline comes last to keep a
    // crisp border over these soft edges.
    c.innerEdge (body, 0.0f, 5.0f, Colour (0x40ffffff), 5);
    c.innerEdge (body, 3.0f, 0.0f, Colour (0x18ffffff), 3);
    c.innerEdge (body, 0.0f, -6.0f, Colour (0x60000000), 6);
    c.innerEdge (body, -3.0f, 0.0f, Colour (0x30000000), 3);
    c.stroke (body, 1.0f, Colour (0xc0000000));
}

void drawCornerScrews (Canvas& c, R box, const char* seed)
{
    const float inset = 12.0f;
    int i = 0;
    for (auto pt : { box.getTopLeft().translated (inset, inset), box.getTopRight().translated (-inset, inset),
                     box.getBottomLeft().translated (inset, -inset), box.getBottomRight().translated (-inset, -inset) })
    {
        // The angle is hashed from the pedal's seed text and the corner number, so the four slots
        // differ but repeat on each repaint. A varying angle would make the screws change between
        // the off and on pictures of an overlay.
        const float a = noise::hash01 (noise::seedFrom (seed), i++, 0) * 3.0f;
        drawScrew (c, pt, 4.2f, a);
    }
}

ScaleLook pedalScale (Colour colour)
{
    ScaleLook s;
    // Eleven ticks divide the travel into ten steps. With every fifth one major, ticks 0, 5 and 10
    // stand out: both ends and the middle.
    s.ticks = 11;
    s.majorEvery = 5;
    s.inner = 0.53f;
    s.outer = 0.575f;
    // Major ticks start at the same inner radius but reach further out, 0.07 long against 0.045.
    s.majorOuter = 0.60f;
    s.width = 1.3f;
    s.majorWidth = 1.9f;
    s.colour = colour;
    return s;
}

void knobLabel (Canvas& c, const L::Rect& knob, const char* text, float centreY, Colour colour, float size = 10.5f)
{
    // The box extends 20 units past the knob on both sides, so words wider than the knob stay
    // centred on it. The vertical position is passed in page units: centreY 80 gives a box from 72
    // to 88.
    label (c, text, Fonts::bold (size), R ((float) knob.x - 20.0f, centreY - 8.0f, (float) knob.w + 40.0f, 16.0f), colour, 0.12f);
}

//==============================================================================
void drawSnapper (Canvas& c, const PedalsState& s)
{
    drawEnclosure (c, snapBox, paint (Rgb::hex (0xff1d6278), "pedals.snapper.paint", 0.07f, 0.05f), 14.0f);
    // A printed band behind the name.
    const Colour ink (0xfff3efe4);
    // The band spans y 404 to 480 and holds both the name and the line under it. Its outline
    // repeats the same rectangle, so the two calls must be changed together.
    c.fill (roundRect ({ snapBox.getX() + 16.0f, 404.0f, snapBox.getWidth() - 32.0f, 76.0f }, 8.0f), Colour (0xff0f3543));
    c.stroke (roundRect ({ snapBox.getX() + 16.0f, 404.0f, snapBox.getWidth() - 32.0f, 76.0f }, 8.0f), 1.2f, ink.withAlpha (0.8f));
    label (c, "SNAPPER", Fonts::jost (38.0f), { snapBox.getX(), 410.0f, snapBox.getWidth(), 44.0f }, ink, 0.06f);
    label (c, "OPTICAL COMPRESSOR", Fonts::medium (9.5f), { snapBox.getX(), 456.0f, snapBox.getWidth(), 14.0f }, ink.withAlpha (0.85f), 0.32f);
    label (c, "orvLAB", Fonts::bold (10.0f), { snapBox.getX(), 504.0f, snapBox.getWidth(), 14.0f }, ink.withAlpha (0.7f), 0.2f);

    // Draws the fixed scales alone. The turning knobs are registered as images of their own in
    // addPedalsArt.
    for (auto* k : { &PL::snapSensitivityKnob, &PL::snapOutputKnob, &PL::snapSnapKnob })
        drawKnobScale (c, toR (*k), pedalScale (ink));
    knobLabel (c, PL::snapSensitivityKnob, "SQUASH", 80.0f, ink);
    knobLabel (c, PL::snapOutputKnob, "LEVEL", 80.0f, ink);
    knobLabel (c, PL::snapSnapKnob, "SNAP", 263.0f, ink);

    // The lamp and the footswitch take their centres from layout rectangles that addPedalsArt also
    // uses for the overlays, so moving a control there moves both.
    drawLed (c, toR (PL::snapLed).getCentre(), 5.5f, Colour (0xffff2a1a), s.snapLed, 26.0f);
    drawFootswitch (c, toR (PL::snapOnSwitch).getCentre(), 21.0f, s.snapDown);
    drawCornerScrews (c, snapBox, "pedals.snapper.screws");
}

void drawElegante (Canvas& c, const PedalsState& s)
{
    drawEnclosure (c, eleganteBox, paint (Rgb::hex (0xffe4dac2), "pedals.elegante.paint", 0.04f, 0.025f), 14.0f);
    const Colour ink (0xff2b2118), gold (0xffb08a3e);
    // Gold pinstripe frame.
    c.stroke (roundRect (eleganteBox.reduced (12.0f), 8.0f), 1.4f, gold);
    c.stroke (roundRect (eleganteBox.reduced (16.0f), 6.0f), 0.6f, gold.withAlpha (0.8f));

    for (auto* k : { &PL::eleganteDriveKnob, &PL::eleganteLevelKnob, &PL::eleganteToneKnob, &PL::eleganteBiteKnob })
        drawKnobScale (c, toR (*k), pedalScale (ink));
    knobLabel (c, PL::eleganteDriveKnob, "DRIVE", 80.0f, ink);
    knobLabel (c, PL::eleganteLevelKnob, "LEVEL", 80.0f, ink);
    knobLabel (c, PL::eleganteToneKnob, "TONE", 193.0f, ink);
    knobLabel (c, PL::eleganteBiteKnob, "BITE", 193.0f, ink);

    label (c, "Elegante", Fonts::light (34.0f), { eleganteBox.getX(), 458.0f, eleganteBox.getWidth(), 40.0f }, ink, 0.04f);
    // A 92-unit rule centred on the pedal, fitted between the name box, which ends at 498, and the
    // caption box, which starts at 503.
    c.fill (rect ({ eleganteBox.getCentreX() - 46.0f, 499.0f, 92.0f, 1.0f }), gold);
    label (c, "OVERDRIVE", Fonts::medium (9.0f), { eleganteBox.getX(), 503.0f, eleganteBox.getWidth(), 13.0f }, ink.withAlpha (0.85f), 0.45f);
    label (c, "orvLAB", Fonts::bold (8.5f), { eleganteBox.getX(), 66.0f - 16.0f, eleganteBox.getWidth(), 12.0f }, gold.darker (0.3f), 0.25f);

    drawLed (c, toR (PL::eleganteLed).getCentre(), 5.5f, Colour (0xffff3b1f), s.eleganteLed, 26.0f);
    drawFootswitch (c, toR (PL::eleganteOnSwitch).getCentre(), 21.0f, s.eleganteDown);
    // Screws come last because they sit on the corners of the gold frame: both are 12 units in
    // from the edges, so the heads must cover the lines there.
    drawCornerScrews (c, eleganteBox, "pedals.elegante.screws");
}

void drawMorso (Canvas& c, const PedalsState& s)
{
    // The textured finish is the main difference in the shell; size, corner radius and lighting
    // match the other two pedals.
    drawEnclosure (c, morsoBox, hammertone (Rgb::hex (0xff6e1a17), "pedals.morso.paint", 4.5f, 0.26f), 14.0f);
    const Colour ink (0xffe9e4da);

    for (auto* k : { &PL::morsoDriveKnob, &PL::morsoLevelKnob })
        drawKnobScale (c, toR (*k), pedalScale (ink));
    knobLabel (c, PL::morsoDriveKnob, "DRIVE", 96.0f, ink);
    knobLabel (c, PL::morsoLevelKnob, "LEVEL", 96.0f, ink);

    // Mode switch with its two legends.
    const auto sw = toR (PL::morsoTypeSwitch);
    // The legends are aligned towards the switch and keep a 4-unit gap on either side, so they
    // follow it if its rectangle moves or changes width.
    label (c, "UREI", Fonts::bold (10.0f), { sw.getX() - 44.0f, sw.getCentreY() - 7.0f, 40.0f, 14.0f }, ink, 0.12f, juce::Justification::centredRight);
    label (c, "ORV", Fonts::bold (10.0f), { sw.getRight() + 4.0f, sw.getCentreY() - 7.0f, 40.0f, 14.0f }, ink, 0.12f, juce::Justification::centredLeft);
    // The flag is turned into one of two end positions, so no middle position is drawn.
    drawMiniToggle (c, sw.getCentre(), 30.0f, false, s.morsoOrv ? 1 : -1, 1.3f);

    drawJewel (c, toR (PL::morsoLed).getCentre(), 10.0f, Colour (0xffffa21a), s.morsoLed, 26.0f);
    drawFootswitch (c, toR (PL::morsoOnSwitch).getCentre(), 21.0f, s.morsoDown);

    label (c, "MORSO", Fonts::jost (48.0f), { morsoBox.getX(), 404.0f, morsoBox.getWidth(), 56.0f }, ink, 0.04f);
    label (c, "HIGH GAIN DISTORTION", Fonts::medium (9.0f), { morsoBox.getX(), 462.0f, morsoBox.getWidth(), 13.0f }, ink.withAlpha (0.85f), 0.3f);
    label (c, "orvLAB", Fonts::bold (10.0f), { morsoBox.getX(), 504.0f, morsoBox.getWidth(), 14.0f }, ink.withAlpha (0.7f), 0.2f);
    drawCornerScrews (c, morsoBox, "pedals.morso.screws");
}

// Single entry point for the background and the overlays. Anything added to the page here appears
// in both, which keeps them matched.
void paintPedals (Canvas& c, const PedalsState& s)
{
    drawBoard (c);
    drawSnapper (c, s);
    drawElegante (c, s);
    drawMorso (c, s);
}

//==============================================================================
juce::Image background (int w, int h)
{
    // An image without alpha is enough, since the board fills the whole page.
    juce::Image img (juce::Image::RGB, w, h, true);
    auto c = Canvas::forPage (img, L::artScale);
    paintPedals (c, {});
    return img;
}

// Lamps, footswitches and the mode switch share this one painter, with the member pointer naming
// the flag that changes. The rectangle and pointer are captured by value because the painter runs
// later.
Painter overlay (const L::Rect& r, bool PedalsState::* flag)
{
    return [r, flag] (int w, int h)
    {
        juce::Image img (juce::Image::ARGB, w, h, true);
        renderOverlay (img, toR (r), [flag] (Canvas& c, bool lit)
        {
            // A fresh state per call leaves the other six flags off, so the picture for lit false
            // equals the background.
            PedalsState s;
            s.*flag = lit;
            paintPedals (c, s);
        });
        return img;
    };
}

} // namespace

void addPedalsArt (Registry& r)
{
    r["VIX_PEDALS_BG.png"] = background;
    r["VIX_SNAP_LED.png"] = overlay (PL::snapLed, &PedalsState::snapLed);
    r["VIX_ELE_LED.png"] = overlay (PL::eleganteLed, &PedalsState::eleganteLed);
    r["VIX_MORSO_LED.png"] = overlay (PL::morsoLed, &PedalsState::morsoLed);
    // These overlays show the footswitch pressed, not the pedal active; the lamp has its own entry
    // above.
    r["VIX_SNAP_TOGGLE.png"] = overlay (PL::snapOnSwitch, &PedalsState::snapDown);
    r["VIX_ELE_TOGGLE.png"] = overlay (PL::eleganteOnSwitch, &PedalsState::eleganteDown);
    r["VIX_MORSO_TOGGLE.png"] = overlay (PL::morsoOnSwitch, &PedalsState::morsoDown);
    // Here "lit" stands for the second mode position of the toggle, not for a light.
    r["VIX_MORSO_SWITCH.png"] = overlay (PL::morsoTypeSwitch, &PedalsState::morsoOrv);

    // Just the fields that set this knob apart are assigned; the others keep the defaults of
    // KnobLook. The same holds for the two looks below.
    KnobLook snap;
    snap.capRadius = 0.78f;
    snap.body = Rgb::hex (0xff1b1c1e);
    snap.topRadius = 0.56f;
    snap.top = Rgb::hex (0xffb9bcc1);
    // A near-black pointer is needed for contrast with the pale top, on which it is drawn.
    snap.pointerColour = Colour (0xff151515);
    snap.pointerOnTop = true;
    snap.pointerInner = 0.12f;
    snap.pointerOuter = 0.58f;
    // Each look has its own seed name, like the pedal paints and screws.
    snap.seed = "knob.snapper";
    r["VIX_SNAP_KNOB.png"] = knobPainter (snap);

    KnobLook ele;
    ele.capRadius = 0.80f;
    ele.body = Rgb::hex (0xff141210);
    ele.topRadius = 0.42f;
    ele.top = Rgb::hex (0xffc9a45a);
    ele.topRings = 0.14f;
    // The colours are the reverse of the first knob's: a pale pointer against a nearly black body.
    ele.pointerColour = Colour (0xfff1e8d2);
    ele.pointerInner = 0.45f;
    ele.seed = "knob.elegante";
    r["VIX_ELE_KNOB.png"] = knobPainter (ele);

    KnobLook morso;
    morso.capRadius = 0.80f;
    morso.body = Rgb::hex (0xff8d9096);
    // This knob alone sets an edge colour, a much darker one than its grey body.
    morso.bodyEdge = Rgb::hex (0xff2a2c2f);
    morso.topRadius = 0.86f;
    morso.top = Rgb::hex (0xffb5b8bd);
    morso.topRings = 0.16f;
    morso.topIsDish = true;
    morso.pointerColour = Colour (0xffc8231b);
    morso.pointerOnTop = true;
    morso.pointerInner = 0.30f;
    morso.pointerOuter = 0.82f;
    morso.pointerWidth = 0.09f;
    morso.seed = "knob.morso";
    r["VIX_MORSO_KNOB.png"] = knobPainter (morso);
}
} // namespace artgen
