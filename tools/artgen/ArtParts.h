// The drawing routines of artgen's controls: knobs, scales, LEDs and jewels, footswitches,
// toggles, lamp buttons, screws and enclosures. Each control has one routine that draws any
// of its states, so the unlit look in a background and the lit or pressed look in an overlay
// come from the same code at the same place. Single-threaded tool.
#pragma once

#include <functional>

#include "ArtCanvas.h"

namespace artgen
{
//==============================================================================
// Knob images: pointer straight up, everything else radially symmetric.
struct KnobLook
{
    enum class Pointer { line, dot, wedge };

    float capRadius = 0.80f;      // knob top, as a fraction of the half size
    float shadowRadius = 0.98f;   // contact shadow reaches this far
    float shadowAlpha = 0.55f;
    Rgb body = Rgb::hex (0xff1a1a1a);
    Rgb bodyEdge = Rgb::hex (0xff050505);
    float chamfer = 0.08f;        // width of the lit chamfer ring, fraction of the cap radius
    float chamferLight = 0.18f;
    float topRadius = 0.0f;       // metal insert radius (fraction of the cap), 0 for none
    Rgb top = Rgb::hex (0xffc8c8c8);
    float topRings = 0.10f;       // spun-finish strength of the insert
    bool topIsDish = false;       // a dished insert (dark centre) instead of a dome
    Pointer pointer = Pointer::line;
    Colour pointerColour = Colour (0xfff4f1e8);
    float pointerInner = 0.25f;   // line start, fraction of the cap radius
    float pointerOuter = 0.92f;
    float pointerWidth = 0.07f;   // fraction of the cap radius
    bool pointerOnTop = false;    // drawn over the insert (else the insert covers its inner part)
    const char* seed = "knob";
};

// Draws a whole knob image (the image is the knob's square).
void drawKnobImage (juce::Image& image, const KnobLook& look);

// A painter for a knob image of any size in the given look.
std::function<juce::Image (int, int)> knobPainter (KnobLook look);

//==============================================================================
// Static scale printed around a knob: ticks, optional numbers and end dots.
struct ScaleLook
{
    float startAngle = L::knobStartAngle;
    float endAngle = L::knobEndAngle;
    int ticks = 11;
    int majorEvery = 5;           // 0: all ticks alike
    float inner = 0.53f;          // radii as fractions of the knob's width
    float outer = 0.60f;
    float majorOuter = 0.64f;
    float width = 1.4f;           // page units
    float majorWidth = 1.8f;
    Colour colour = Colour (0xffe8e4da);
    bool numbers = false;         // 0..10 (or 1..10 with numbersFromOne)
    bool numbersFromOne = false;
    float numberRadius = 0.74f;
    float numberSize = 7.0f;
    bool endDots = false;
    bool arc = false;             // a thin arc along the inner radius
};

void drawKnobScale (Canvas& c, R knob, const ScaleLook& look);

// The angle of a knob position p (0..1) with the default travel.
float knobAngle (float p, float start = L::knobStartAngle, float end = L::knobEndAngle);
P polar (P centre, float radius, float angle); // angle 0 at twelve o'clock, clockwise

//==============================================================================
// Fixtures.
void drawScrew (Canvas& c, P centre, float radius, float slotAngle, bool phillips = true, Rgb metal = Rgb::hex (0xffb9bcc0));
void drawHexNut (Canvas& c, P centre, float radius, Rgb metal = Rgb::hex (0xffc4c7cc));

// A small LED in a chrome bezel. Lit: bright lens and a glow reaching `glowRadius`.
void drawLed (Canvas& c, P centre, float lensRadius, Colour lens, bool lit, float glowRadius);
// A faceted jewel pilot lamp in a chrome bezel.
void drawJewel (Canvas& c, P centre, float radius, Colour glass, bool lit, float glowRadius);

// A stomp footswitch seen from above: hex nut and chrome cap; pressed sits lower and darker.
void drawFootswitch (Canvas& c, P centre, float radius, bool pressed);

// A bat-handle mini toggle seen from the front. `position` is -1 (down or left), +1 (up or right).
// `nutScale` enlarges the mounting nut without lengthening the handle.
void drawMiniToggle (Canvas& c, P centre, float size, bool vertical, int position, float nutScale = 1.0f);

// A round illuminated push button with a lamp ring (rack power and sync switches).
void drawLampButton (Canvas& c, P centre, float radius, Colour lamp, bool lit, bool powerSymbol = true);

// An illuminated rocker switch in a bezel; on rocks the upper half in and lights it.
void drawRocker (Canvas& c, R bounds, Colour lamp, bool on);

//==============================================================================
// Labels.
void label (Canvas& c, const juce::String& text, const juce::Font& font, R box, Colour colour,
            float tracking = 0.08f, juce::Justification just = juce::Justification::centred);
// Engraved or embossed text: the text plus a one-unit highlight (or shadow) offset below.
void engraved (Canvas& c, const juce::String& text, const juce::Font& font, R box, Colour ink,
               Colour edge, float tracking = 0.08f, juce::Justification just = juce::Justification::centred);

// A jack socket: nut, sleeve and the dark hole.
void drawJack (Canvas& c, P centre, float radius);

//==============================================================================
// Renders `scene` (page coordinates) so that `source` fills the image, centred and uniformly
// scaled, supersampled `factor` times and box-filtered down: for miniatures of a page.
juce::Image renderMiniature (int width, int height, R source, const std::function<void (Canvas&)>& scene, int factor = 4);

// Renders an overlay: the same scene drawn lit and unlit through the overlay's transform; the
// image keeps the lit pixels where the two differ and is transparent everywhere else.
void renderOverlay (juce::Image& image, R pageRect, const std::function<void (Canvas&, bool lit)>& scene);
} // namespace artgen
