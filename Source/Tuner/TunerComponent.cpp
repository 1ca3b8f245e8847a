/*
 * Turns polled tuner readings into smoothed, fading display state on a timer, and paints that
 * state as a card with a segmented cents bar. One tick fetches the reading, decides whether it
 * counts as a signal or the panel is idle, and then updates the cents, the bar mix, the note text
 * and the labels. Later steps read what earlier ones stored, so their order matters. User actions
 * travel the other way, through hooks that are tested before they are called. Hover and flash
 * amounts reach the drawing code as component properties. Closing may delete the panel, so code
 * that closes it must touch no member afterwards.
 */
#include "Tuner/TunerComponent.h"

#include "Platform/Platform.h"
#include "Processor/PluginProcessor.h"
#include "UI/CardStyle.h"
#include "UI/Fonts.h"

#include <cmath>

namespace
{
const juce::Colour titleColour (0xFFE6E7E8), fastTitleColour (0xFF669CBD);
const juce::Colour noteColour (0xFFE6E7E8), readoutColour (0xFF669BBC);
const juce::Colour barColour (0xFF3399FF), inTuneColour (0xFF00E676), idleMarkerColour (0xFFFF4040);
const juce::Colour idleSegmentColour (0xFFBABCBE);
const juce::Colour referenceAccent (0xFF669CBD);
const juce::Colour muteOn (0xFFC1131F), muteOnHover (0xFFD6361F), muteOff (0xFF383838), muteOffHover (0xFF484848);
const juce::Colour muteFlashColour (0xFF7A7A7A);

// Keys under which updateFades() stores the current mixes on the button and the reference field;
// their paint code reads them back through propertyOr(). Writer and reader must use the same key,
// or the reader silently takes its fallback.
const juce::Identifier muteHoverMixId ("orv_muteHoverMix"), muteFlashMixId ("orv_muteClickFlashMix");
const juce::Identifier referenceHoverMixId ("orv_refHoverMix");

constexpr float minReferenceHz = 390.0f, maxReferenceHz = 470.0f, defaultReferenceHz = 440.0f;
constexpr double hoverSeconds = 0.15, flashSeconds = 0.15, inTuneFlashSeconds = 0.15;
// A reading older than this stops counting as a signal, even if it is still marked valid.
constexpr double staleSeconds = 0.35;
constexpr double toIdleSeconds = 0.3, toActiveSeconds = 0.1;
constexpr float segmentHalfWidth = 3.0f, markerHalfWidth = 3.6f;
// Factor per tick, not per second: after ten ticks about 48 % of the deviation is left, so
// changing the timer interval changes the speed of the return to centre.
constexpr float idleSmoothing = 0.93f;
// Mixes at or below this are not drawn at all, which saves the segment loops and fills.
constexpr float visibleAlpha = 0.0005f;

const char* const noteNames[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };

// Keeps the note usable as an index: -1 % 12 is -1 in C++ and would read before noteNames.
int clampNote (int midiNote) { return juce::jlimit (0, 127, midiNote); }

float smoothstep (double t)
{
    // The clamp lets callers pass any elapsed/duration ratio: before the start gives 0, after the
    // end gives 1. A quarter of the way gives 0.0625 * 2.5 = 0.156.
    const auto x = (float) juce::jlimit (0.0, 1.0, t);
    return x * x * (3.0f - 2.0f * x);
}

float clampUnit (float x) { return juce::jlimit (0.0f, 1.0f, x); }

double nowSeconds() { return orv::platform::nowMsHiRes() * 0.001; }

// Whole numbers round halves away from zero (juce::roundToInt rounds them to even).
juce::String roundedText (double x)
{
    // The limit comes before the cast because converting a double outside the int64 range is
    // undefined.
    return juce::String ((juce::int64) std::round (juce::jlimit (-1.0e12, 1.0e12, x)));
}

float propertyOr (const juce::Component& c, const juce::Identifier& id, float fallback)
{
    // The property is missing until the first tick has written it, so a paint before that uses the
    // fallback.
    const auto* v = c.getProperties().getVarPointer (id);
    return v != nullptr ? (float) *v : fallback;
}

// Beyond +-45 cents the deviation is compressed so that it approaches 50.
float compressCents (float c)
{
    const float a = std::abs (c);
    if (a <= 45.0f)
        return c;
    const float e = a - 45.0f;
    // The curve joins the straight part at 45 with the same slope, so the bar shows no kink there.
    // 50 cents gives e = 5 and 45 + 5 * 5 / 10 = 47.5; copysign restores the side.
    return std::copysign (45.0f + 5.0f * e / (e + 5.0f), c);
}

// The standard card, a little tighter: shadows less low, a fainter edge and sheen, corner 16.
const CardStyle& tunerCardStyle()
{
    // Built on the first call and then shared, so a paint does not assemble the style again.
    static const CardStyle style = []
    {
        auto s = makeCardStyle();
        s.shadow1OffsetY = 15.0f;
        s.shadow2OffsetY = 4.0f;
        s.border = juce::Colours::white.withAlpha (0.18f);
        s.topHighlight = juce::Colours::white.withAlpha (0.08f);
        s.cornerRadius = 16.0f;
        return s;
    }();
    return style;
}

void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour)
{
    label.setJustificationType (juce::Justification::centred);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    // Clicks pass through to the panel, whose mouseUp() tests the title's bounds; an intercepting
    // title label would stop the fast mode toggle from working.
    label.setInterceptsMouseClicks (false, false);
}

// The bar's segment row inside its rectangle.
struct SegmentRow
{
    explicit SegmentRow (juce::Rectangle<float> bar)
        : left (bar.getX() + 20.0f), right (bar.getRight() - 20.0f), top (bar.getY() + 6.0f),
          bottom (bar.getBottom() - 6.0f)
    {
    }

    void draw (juce::Graphics& g, int segment, juce::Colour colour, float halfWidth) const
    {
        const float w = juce::jmax (1.0f, 2.0f * halfWidth), h = juce::jmax (1.0f, bottom - top);
        // segmentCentreX() repeats this rounding, so change both together or its result no longer
        // matches what is drawn.
        const float cx = std::floor (left + (float) segment * spacing()) + 0.5f;
        g.setColour (colour);
        g.fillRoundedRectangle (cx - 0.5f * w, top, w, h, juce::jmin (w, h) * 0.5f);
    }

    // 51 segments have 50 gaps. At the panel's 608 pixels the bar is 552 wide and the row 512,
    // which gives 10.24 pixels per segment and puts segment 25 at x = 304.5.
    float spacing() const { return juce::jmax (1.0f, right - left) / 50.0f; }

    float left, right, top, bottom;
};
} // namespace

//==============================================================================
TunerComponent::Reading readTunerReading (const OrvVixAmpAudioProcessor& processor)
{
    const auto record = processor.readTunerRecord();
    const int n = clampNote (record.note);
    TunerComponent::Reading r;
    r.frequency = record.frequency;
    r.cents = record.cents;
    // Octaves follow the convention that MIDI 60 is C4: 60 / 12 - 1 = 4, and note 0 becomes "C-1".
    // The clamped n serves only the name; the record's own note is passed on unchanged below, so
    // its users have to clamp it themselves.
    r.name = juce::String (noteNames[n % 12]) + juce::String (n / 12 - 1);
    r.confidence = record.confidence;
    r.level = record.level;
    r.valid = record.valid;
    r.note = record.note;
    r.timeSeconds = record.timeSeconds;
    return r;
}

//==============================================================================
void TunerComponent::SmoothFade::startTowards (float target, double seconds, double now)
{
    // Starting from the current value lets a fade be reversed halfway without a jump.
    from = value;
    to = target;
    start = now;
    duration = seconds;
    running = true;
}

float TunerComponent::SmoothFade::advance (double now, float resting)
{
    // A finished fade snaps to the resting value on the next call, so callers pass the level they
    // last faded to; a different one would show as a step.
    if (! running)
        return value = resting;
    // A duration of zero or less completes at once instead of dividing by zero.
    const double t = duration > 0.0 ? (now - start) / duration : 1.0;
    value = from + (to - from) * smoothstep (t);
    if (t >= 1.0)
        running = false;
    return value;
}

float TunerComponent::HoverFade::update (bool hovered, double now)
{
    // Only a change of state starts a fade. Restarting on every tick would reset the start time
    // and the value would hardly move.
    if (hovered != lastHover)
    {
        lastHover = hovered;
        fade.startTowards (hovered ? 1.0f : 0.0f, hoverSeconds, now);
    }
    return fade.advance (now, hovered ? 1.0f : 0.0f);
}

//==============================================================================
TunerComponent::Layout TunerComponent::layoutFor (int w, int h)
{
    Layout l;
    const int innerW = juce::jmax (0, w - 16), innerH = juce::jmax (0, h - 16);
    int rest = innerH;
    // Hands out height from the top down, so a low panel starves the last rows first. At 400
    // pixels, 384 are available and 382 used; at 300, the bar area gets 54 of its 128 and the
    // cents row nothing.
    auto take = [&rest] (int wanted) { const int got = juce::jmin (wanted, rest); rest -= got; return got; };
    l.header = take (40);
    l.noteRow = take (160);
    l.frequencyRow = take (30);
    l.barArea = take (128);
    l.centsRow = take (24);

    l.title = { 18, 40, 192, 40 };
    l.reference = { (w - 96) / 2, 40, 96, 40 };
    l.mute = { w - 128, 40, 96, 40 };
    l.close = { w - 36, 8, 28, 28 };
    // The frequency row is pulled 16 pixels up into the note row: at full size the note starts at
    // y = 48 and the frequency at 192, not 208.
    const int noteY = 8 + l.header, frequencyY = noteY + l.noteRow - 16;
    l.note = { 8, noteY, innerW, l.noteRow };
    l.frequency = { 8, frequencyY, innerW, l.frequencyRow };
    l.cents = { 8, frequencyY + l.frequencyRow + l.barArea, innerW, l.centsRow };
    // At full size the bar runs from y = 228 to 344 and the cents row starts at 350, so the two do
    // not touch.
    l.bar = { 28.0f, (float) (noteY + l.noteRow + l.frequencyRow - 10), (float) juce::jmax (0, innerW - 40),
              (float) juce::jmax (0, l.barArea - 12) };
    return l;
}

float TunerComponent::segmentCentreX (juce::Rectangle<float> bar, int segment)
{
    const SegmentRow row (bar);
    return std::floor (row.left + (float) segment * row.spacing()) + 0.5f;
}

//==============================================================================
TunerComponent::TunerComponent (std::function<Reading()> readingFunction, std::function<void()> closeFunction)
    : getReading (std::move (readingFunction)), onClose (std::move (closeFunction))
{
    setOpaque (false);

    titleLabel.setText ("TUNER", juce::dontSendNotification);
    styleLabel (titleLabel, getMontserratMediumFont (50.0f), titleColour);
    addAndMakeVisible (titleLabel);

    // The hooks are looked up at each call, so the owner may assign getReference and
    // onReferenceChanged after construction. Until then the field shows the default and edits go
    // nowhere.
    referenceControl.getter = [this] { return getReference ? getReference() : defaultReferenceHz; };
    referenceControl.setter = [this] (float hz)
    {
        if (onReferenceChanged)
            onReferenceChanged (hz);
    };
    addAndMakeVisible (referenceControl);

    styleLabel (noteLabel, getMontserratBoldFont (96.0f), noteColour.withAlpha ((juce::uint8) 102));
    addAndMakeVisible (noteLabel);
    for (auto* l : { &frequencyLabel, &centsLabel })
    {
        styleLabel (*l, getMontserratMediumFont (20.0f), readoutColour);
        addAndMakeVisible (*l);
    }

    // Only the listener closes: the editor's close function deletes the panel, and a second
    // call from the button's own click action would reopen it when it does not.
    closeButton.setWantsKeyboardFocus (false);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    muteButton.setWantsKeyboardFocus (false);
    muteButton.setLookAndFeel (&muteLook);
    muteButton.setClickingTogglesState (true);
    // Shown as muted from the start, but without notification: onMuteChanged is not called for
    // this initial state, so the owner has to bring the audio in line itself.
    muteButton.setToggleState (true, juce::dontSendNotification);
    muteButton.addListener (this);
    addAndMakeVisible (muteButton);

    // Calls resized() and thereby lays out the children.
    setSize (panelWidth, panelHeight);
    refreshTitle();
    startTimer (16);
}

TunerComponent::~TunerComponent()
{
    // First of all, so that no tick touches the panel while it is being taken apart.
    stopTimer();
    closeButton.removeListener (this);
    muteButton.removeListener (this);
    muteButton.setLookAndFeel (nullptr); // the look goes before the button
}

void TunerComponent::setFastModeAccess (std::function<bool()> getter, std::function<void (bool)> setter)
{
    getFastMode = std::move (getter);
    setFastMode = std::move (setter);
    // Takes over the owner's state at once, so the title does not show the wrong colour until the
    // next tick.
    if (getFastMode)
        fastMode = getFastMode();
    refreshTitle();
}

void TunerComponent::refreshTitle()
{
    titleLabel.setColour (juce::Label::textColourId, fastMode ? fastTitleColour : titleColour);
}

const TunerComponent::ModeSettings& TunerComponent::settings() const noexcept
{
    // In field order: two smoothing rates per tick, then text fade, hold and idle fade in seconds.
    // Fast mode follows the pitch and swaps the text sooner, yet holds and fades out longer.
    static const ModeSettings normal { 0.07f, 0.12f, 0.13, 0.25, 0.3 };
    static const ModeSettings fast { 0.1f, 0.18f, 0.1, 0.32, 0.38 };
    return fastMode ? fast : normal;
}

//==============================================================================
void TunerComponent::timerCallback()
{
    const double now = nowSeconds();
    followFastMode();
    updateFades (now);
    fetchReading (now);

    // timeSeconds must come from the same clock as nowSeconds(), since the age is their
    // difference. The finite checks keep a bad reading from counting as a signal.
    const bool signal = reading.valid && std::isfinite (reading.frequency) && std::isfinite (reading.cents)
                        && now - reading.timeSeconds <= staleSeconds;
    if (signal)
        lastSignalTime = now;
    // Short dropouts are bridged by the hold. In normal mode, if readings stop while the last
    // stays valid, it counts for 0.35 s and is held for another 0.25 s, so the panel goes idle
    // after about 0.6 s.
    idle = ! signal && now - lastSignalTime >= settings().hold;

    updateCents (now);
    updateActiveMix (now);
    // Must follow updateCents() and updateActiveMix(): both compare idle with wasIdle to catch the
    // tick on which the state changes.
    wasIdle = idle;
    updateNoteText (signal, now);
    updateLabels (signal, now);
    repaint();
}

void TunerComponent::followFastMode()
{
    if (! getFastMode)
        return;
    // The owner's state wins: a toggle made in mouseUp() that the getter does not confirm is
    // undone on the next tick.
    const bool fast = getFastMode();
    if (fast != fastMode)
    {
        fastMode = fast;
        refreshTitle();
    }
}

void TunerComponent::updateFades (double now)
{
    muteButton.getProperties().set (muteHoverMixId, muteHover.update (muteButton.isOver(), now));
    muteButton.getProperties().set (muteFlashMixId, muteFlash.advance (now, 0.0f));
    referenceControl.getProperties().set (referenceHoverMixId,
                                          referenceHover.update (referenceControl.isHovered(), now));
}

void TunerComponent::fetchReading (double now)
{
    if (! getReading)
        return;
    reading = getReading();
    // A reading without a time stamp is taken as current, so it cannot go stale and only its valid
    // flag or a non-finite value ends the signal.
    if (reading.timeSeconds <= 0.0)
        reading.timeSeconds = now;
}

void TunerComponent::updateCents (double now)
{
    const auto& s = settings();
    if (idle)
    {
        // The needle drifts back to the centre while it fades, so the next signal starts from near
        // zero.
        smoothedCents *= idleSmoothing;
        displayCents = smoothedCents;
        // On the tick that enters idle, note the time and the presence to fade from; a later tick
        // must not move either, or the fade would never finish.
        if (! wasIdle)
        {
            idleStart = now;
            idleStartPresence = presence > 0.0f ? presence : 1.0f;
        }
        presence = (1.0f - smoothstep ((now - idleStart) / s.idleFade)) * idleStartPresence;
    }
    else
    {
        // While holding, the reading may be stale or invalid: a non-finite one moves nothing.
        const float c = compressCents (std::isfinite (reading.cents) ? reading.cents : smoothedCents);
        // The rate depends on the target, not on the distance to it: near pitch the needle settles
        // more calmly. In normal mode a jump from 0 to 20 cents moves to 2.4 on the first tick and
        // 4.5 on the second.
        const float rate = std::abs (c) >= 4.0f ? s.bigRate : s.smallRate;
        smoothedCents += (c - smoothedCents) * rate;
        displayCents = juce::jlimit (-50.0f, 50.0f, smoothedCents);
        presence = 1.0f;
    }

    // A NaN would feed itself through the smoothing for good, so both values are forced back to
    // finite ones here, before labels and painting use them.
    if (! std::isfinite (displayCents))
        displayCents = 0.0f;
    if (! std::isfinite (smoothedCents))
        smoothedCents = displayCents;
}

void TunerComponent::updateActiveMix (double now)
{
    // Becoming active takes 0.1 s and going idle 0.3 s, each starting from whatever mix is
    // reached.
    if (idle != wasIdle)
        activeMix.startTowards (idle ? 0.0f : 1.0f, idle ? toIdleSeconds : toActiveSeconds, now);
    activeMix.advance (now, idle ? 0.0f : 1.0f);
}

void TunerComponent::updateNoteText (bool signal, double now)
{
    // Between signal and idle neither branch runs, so the last note stays up during the hold.
    if (signal)
    {
        const char* name = noteNames[clampNote (reading.note) % 12];
        if (pendingText != name) // no new text on every tick
            pendingText = name;
        pendingAlpha = 1.0f;
    }
    else if (idle)
    {
        pendingText = {};
        pendingAlpha = 0.4f;
    }

    const double t = (now - textStart) / settings().textFade;
    if (textState == 0)
    {
        textFade = 1.0f;
        // A new fade begins only from the resting state. A change during the fade-in waits for its
        // end, while one during the fade-out just replaces the pending text, so A, Bb, B in quick
        // succession can go straight from A to B.
        if (pendingText != displayedText || pendingAlpha != displayedAlpha)
        {
            textState = 1;
            textStart = now;
        }
    }
    else if (textState == 1)
    {
        textFade = 1.0f - smoothstep (t);
        if (t >= 1.0)
        {
            // Text and alpha are swapped while textFade is 0, so the change itself is not seen. A
            // full change takes two fades, about 0.26 s in normal mode.
            displayedText = pendingText;
            displayedAlpha = pendingAlpha;
            textState = 2;
            textStart = now;
        }
    }
    else
    {
        textFade = smoothstep (t);
        if (t >= 1.0)
        {
            textFade = 1.0f;
            textState = 0;
        }
    }

    const float alpha = displayedAlpha * textFade;
    // Outside 0..1 the byte is pinned, since a plain cast would wrap. The idle alpha of 0.4 gives
    // 102.
    const auto alphaByte = alpha <= 0.0f ? 0 : alpha >= 1.0f ? 255 : (int) std::round (alpha * 255.0f);
    noteLabel.setText (displayedText, juce::dontSendNotification);
    noteLabel.setColour (juce::Label::textColourId, noteColour.withAlpha ((juce::uint8) alphaByte));
}

void TunerComponent::updateLabels (bool signal, double now)
{
    // Judged on the smoothed value, so the needle has to settle within one cent; a single reading
    // passing through zero is not enough.
    if (signal && std::abs (smoothedCents) <= 1.0f)
    {
        // Set only on entry, so the green flash lasts 0.15 s and then ends even if the note stays
        // in tune.
        if (! inTune)
            inTuneSince = now;
        inTune = true;
    }
    else
    {
        inTune = false;
    }

    if (signal)
    {
        // inTuneSince starts at -1, and the first test keeps that from counting as a moment in
        // tune.
        const auto colour = inTuneSince > 0.0 && now - inTuneSince <= inTuneFlashSeconds ? inTuneColour : readoutColour;
        const auto cents = (juce::int64) std::round (displayCents);
        frequencyLabel.setColour (juce::Label::textColourId, colour);
        frequencyLabel.setText (reading.frequency > 0.0f ? roundedText (reading.frequency) + " Hz" : juce::String(),
                                juce::dontSendNotification);
        centsLabel.setColour (juce::Label::textColourId, colour);
        // The sign is chosen after rounding: -0.4 becomes 0 and reads "+0 Cents", while negative
        // numbers bring their own minus.
        centsLabel.setText ((cents >= 0 ? "+" : "") + juce::String (cents) + " Cents", juce::dontSendNotification);
    }
    else if (idle)
    {
        for (auto* l : { &frequencyLabel, &centsLabel })
        {
            l->setColour (juce::Label::textColourId, readoutColour);
            l->setText ({}, juce::dontSendNotification);
        }
    }
}

//==============================================================================
void TunerComponent::paint (juce::Graphics& g)
{
    paintCardWithShadow (g, getLocalBounds().toFloat(), tunerCardStyle());
    const auto bar = layoutFor (getWidth(), getHeight()).bar;
    paintIdleBar (g, bar);
    paintActiveBar (g, bar);
}

void TunerComponent::paintIdleBar (juce::Graphics& g, juce::Rectangle<float> bar) const
{
    // The complement of the active mix, so the two bars cross-fade.
    const float m = 1.0f - clampUnit (activeMix.value);
    if (m <= visibleAlpha)
        return;
    const SegmentRow row (bar);
    for (int i = 0; i < numSegments; ++i)
        row.draw (g, i, idleSegmentColour.withAlpha (m * 0.3f), segmentHalfWidth);
    row.draw (g, centreSegment, idleMarkerColour.withAlpha (m), markerHalfWidth);
}

void TunerComponent::paintActiveBar (juce::Graphics& g, juce::Rectangle<float> bar) const
{
    float a = clampUnit (activeMix.value);
    // A floor while not idle, so the needle is visible on the first tick with a signal instead of
    // growing from nothing.
    if (! idle)
        a = juce::jmax (a, 0.18f);
    if (a <= visibleAlpha)
        return;

    const SegmentRow row (bar);
    for (int i = 0; i < numSegments; ++i)
        row.draw (g, i, barColour.withAlpha (a * 0.05f), segmentHalfWidth);
    row.draw (g, centreSegment, inTuneColour.withAlpha (a * 0.05f), segmentHalfWidth);

    // When idle the needle fades with the mix and with presence together, so it vanishes sooner
    // than the faint row behind it.
    const float p = idle ? a * presence : a;
    const float v = std::isfinite (smoothedCents) ? smoothedCents : 0.0f;
    // Two cents per segment: -50 maps to segment 0, 0 to 25, and +10 to 30.
    const float pos = juce::jlimit (0.0f, 50.0f, (v + 50.0f) * 0.5f);
    const int k = juce::jlimit (0, 50, (int) std::floor (pos + 0.5f));
    // How green the needle may get: 1 at zero cents, 0.5 at two, none from four upwards.
    const float q = smoothstep (juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (v) * 0.25f));

    for (int i = 0; i < numSegments; ++i)
    {
        const float d = ((float) i - pos) / 0.65f;
        const float gauss = std::exp (-0.5f * d * d);
        // With the needle exactly on segment 30, its neighbours reach 0.31, halved to 0.15 below,
        // and those two away reach 0.009 and are skipped, so three segments light up.
        if (gauss < 0.01f)
            continue;
        const float alpha = gauss * p * (i == k - 1 || i == k + 1 ? 0.5f : 1.0f);
        const auto colour = barColour.interpolatedWith (inTuneColour, clampUnit (gauss * 1.25f * q));
        row.draw (g, i, colour.withAlpha (alpha), segmentHalfWidth * (1.0f + 0.3f * gauss));
    }

    // Within three cents the centre marker is laid over the needle in green. This applies in idle
    // too, where v decays to zero, but p then fades the marker out.
    if (std::abs (v) <= 3.0f)
        for (int i = centreSegment - 1; i <= centreSegment + 1; ++i)
            row.draw (g, i, inTuneColour.withAlpha (i == centreSegment ? p : p * 0.25f), markerHalfWidth);
}

void TunerComponent::resized()
{
    const auto l = layoutFor (getWidth(), getHeight());
    titleLabel.setBounds (l.title);
    referenceControl.setBounds (l.reference);
    muteButton.setBounds (l.mute);
    closeButton.setBounds (l.close);
    noteLabel.setBounds (l.note);
    frequencyLabel.setBounds (l.frequency);
    centsLabel.setBounds (l.cents);
}

//==============================================================================
void TunerComponent::mouseDown (const juce::MouseEvent& e)
{
    // The position is converted to panel coordinates, so an event that began on another component
    // compares correctly. Nothing may follow requestClose() here.
    if (! getLocalBounds().toFloat().contains (e.getEventRelativeTo (this).position))
        requestClose();
}

void TunerComponent::mouseUp (const juce::MouseEvent& e)
{
    if (! titleLabel.getBounds().toFloat().contains (e.getEventRelativeTo (this).position))
        return;
    // Flipped locally first, so the title answers at once even without a setter.
    fastMode = ! fastMode;
    if (setFastMode)
        setFastMode (fastMode);
    refreshTitle();
    repaint (titleLabel.getBounds());
}

void TunerComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        requestClose();
        return; // the panel may be gone
    }
    if (button == &muteButton)
    {
        // The button has already toggled when its listeners run, so this is the new state.
        if (onMuteChanged)
            onMuteChanged (muteButton.getToggleState());
        // Must precede startTowards(), which takes its starting level from value.
        muteFlash.value = 1.0f;
        muteFlash.startTowards (0.0f, flashSeconds, nowSeconds());
        repaint();
    }
}

void TunerComponent::requestClose()
{
    // The close function usually deletes this panel: call a copy, and touch nothing after.
    if (auto close = onClose)
        close();
}

//==============================================================================
namespace
{
float clampReference (float hz, float fallback)
{
    // A non-finite value would pass through the limits, so the caller's fallback, here the current
    // value, stands in.
    return std::isfinite (hz) ? juce::jlimit (minReferenceHz, maxReferenceHz, hz) : fallback;
}
} // namespace

TunerComponent::ReferenceControl::ReferenceControl() = default;

TunerComponent::ReferenceControl::~ReferenceControl() = default;

void TunerComponent::ReferenceControl::setValue (float hz)
{
    // Drag, wheel and double click all come through here, so the setter gets a value within
    // 390..470.
    value = clampReference (hz, value);
    if (setter)
        setter (value);
    repaint();
}

void TunerComponent::ReferenceControl::mouseDown (const juce::MouseEvent& e)
{
    // Picks up the owner's latest value, so the drag starts from what is really in force.
    if (getter)
        value = clampReference (getter(), value);
    dragging = true;
    dragStartY = e.getPosition().y;
    dragStartValue = value;
    repaint();
}

void TunerComponent::ReferenceControl::mouseDrag (const juce::MouseEvent& e)
{
    // 1 Hz per 8 pixels upwards, whole hertz relative to where the drag began.
    const auto steps = std::round (-(double) (e.getPosition().y - dragStartY) * 0.125);
    // Counted from the start of the drag, so rounding does not add up: 20 pixels up from 440 is
    // 2.5 steps, rounded to 443. Dragging past a limit has to be undone before the value moves
    // again.
    setValue (dragStartValue + (float) steps);
}

void TunerComponent::ReferenceControl::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    // Sends the final value once more, even after a click without a drag.
    setValue (value);
}

void TunerComponent::ReferenceControl::mouseDoubleClick (const juce::MouseEvent&)
{
    setValue (defaultReferenceHz);
}

void TunerComponent::ReferenceControl::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One hertz per wheel event, whatever the size of the movement.
    if (wheel.deltaY > 0.0f)
        setValue (value + 1.0f);
    else if (wheel.deltaY < 0.0f)
        setValue (value - 1.0f);
}

bool TunerComponent::ReferenceControl::hitTest (int x, int y)
{
    // The whole rectangle reacts, including the corners that the rounded fill leaves out.
    return x >= 0 && y >= 0 && x < getWidth() && y < getHeight();
}

void TunerComponent::ReferenceControl::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TunerComponent::ReferenceControl::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

juce::String TunerComponent::ReferenceControl::getText() const
{
    return "A: " + roundedText (value) + " Hz";
}

void TunerComponent::ReferenceControl::paint (juce::Graphics& g)
{
    // Outside a drag the owner's value is read on each paint, so changes made elsewhere appear;
    // during a drag it must not overwrite the value being edited.
    if (! dragging && getter)
        value = clampReference (getter(), value);

    const float hover = propertyOr (*this, referenceHoverMixId, hovered ? 1.0f : 0.0f);
    const auto area = getLocalBounds().toFloat();
    juce::Colour text = referenceAccent;
    // The drag look replaces the hover look altogether, so the hover mix does not tint it.
    if (dragging)
    {
        g.setColour (referenceAccent);
        g.fillRoundedRectangle (area, 12.0f);
        text = juce::Colours::white;
    }
    else if (hover > visibleAlpha)
    {
        g.setColour (referenceAccent.withAlpha (clampUnit (hover) * 0.5f));
        g.fillRoundedRectangle (area, 12.0f);
    }

    g.setColour (text);
    g.setFont (getMontserratMediumFont (18.0f));
    g.drawText (getText(), juce::Rectangle<int> (10, 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 20)),
                juce::Justification::centred, true);
}

//==============================================================================
void TunerComponent::MuteLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                    bool isOver, bool isDown)
{
    const bool on = button.getToggleState();
    const auto base = on ? muteOn : muteOff, hoverColour = on ? muteOnHover : muteOffHover;
    // Before the first tick has stored a mix, the plain hover state decides.
    const float hover = propertyOr (button, muteHoverMixId, isOver ? 1.0f : 0.0f);
    const auto area = button.getLocalBounds().toFloat();

    g.setColour (base.interpolatedWith (hoverColour, clampUnit (hover)));
    g.fillRoundedRectangle (area, 12.0f);

    // Full while the button is held, then the fading value after the click; the larger wins, so
    // the release shows no gap. Even at full flash the overlay is only 30 % opaque, and the on/off
    // colour stays readable.
    const float flash = juce::jmax (isDown ? 1.0f : 0.0f, propertyOr (button, muteFlashMixId, 0.0f));
    if (flash > visibleAlpha)
    {
        g.setColour (muteFlashColour.withAlpha (clampUnit (flash * 0.3f)));
        g.fillRoundedRectangle (area, 12.0f);
    }
}

void TunerComponent::MuteLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (juce::Colours::white);
    g.setFont (getMontserratMediumFont (18.0f));
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (10, 10, juce::jmax (0, button.getWidth() - 20), juce::jmax (0, button.getHeight() - 20)),
                juce::Justification::centred, true);
}
