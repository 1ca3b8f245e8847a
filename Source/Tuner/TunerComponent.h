// The tuner overlay: a 608 x 400 card over the editor that polls the latest reading every
// 16 ms and shows the note, the frequency, a 51-segment cents bar that settles, the cents,
// the "A: N Hz" reference the user drags, fast mode on the title, MUTE and close. It knows
// nothing of the processor: the editor wires its hooks. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>

class OrvVixAmpAudioProcessor;

class TunerComponent : public juce::Component, private juce::Timer, private juce::Button::Listener
{
public:
    struct Reading
    {
        float frequency = 0.0f;
        float cents = 0.0f;
        juce::String name; // with octave, "A4"
        float confidence = 0.0f;
        float level = 0.0f;
        bool valid = false;
        int32_t note = 0;
        double timeSeconds = 0.0;
    };

    // The field in the header that shows and edits the reference pitch of A4 (390..470 Hz):
    // dragged 1 Hz per 8 pixels, stepped by the wheel, 440 on a double click.
    class ReferenceControl : public juce::Component
    {
    public:
        ReferenceControl();
        ~ReferenceControl() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

        std::function<float()> getter;
        std::function<void (float)> setter;

        float getValue() const noexcept { return value; }
        bool isDragging() const noexcept { return dragging; }
        bool isHovered() const noexcept { return hovered; }
        // "A: 440 Hz" for the current value.
        juce::String getText() const;

    private:
        void setValue (float hz);

        bool dragging = false;
        int dragStartY = 0;
        float dragStartValue = 440.0f;
        float value = 440.0f;
        bool hovered = false;
    };

    // The look of "MUTE": grey when off, red when on, blended towards its hover colour by
    // "orv_muteHoverMix" and flashed grey by "orv_muteClickFlashMix".
    struct MuteLNF : public juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                   bool isOver, bool isDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isOver, bool isDown) override;
    };

    // A value moving from one level to another along a smoothstep, or resting.
    struct SmoothFade
    {
        float value = 0.0f, from = 0.0f, to = 0.0f;
        double start = 0.0, duration = 0.15;
        bool running = false;

        void startTowards (float target, double seconds, double now);
        // The value at `now`; `resting` while no fade runs.
        float advance (double now, float resting);
    };

    // A hover fade: starts towards 1 or 0 whenever the hover state changes.
    struct HoverFade
    {
        SmoothFade fade;
        bool lastHover = false;

        float update (bool hovered, double now);
    };

    // Where everything sits for a panel of w x h pixels.
    struct Layout
    {
        juce::Rectangle<int> title, reference, mute, close, note, frequency, cents;
        juce::Rectangle<float> bar;
        int header = 0, noteRow = 0, frequencyRow = 0, barArea = 0, centsRow = 0;
    };
    static Layout layoutFor (int width, int height);

    static constexpr int panelWidth = 608;
    static constexpr int panelHeight = 400;
    static constexpr int numSegments = 51;
    static constexpr int centreSegment = 25;

    // Centre x of bar segment i (0..50) inside the bar rectangle.
    static float segmentCentreX (juce::Rectangle<float> bar, int segment);

    TunerComponent (std::function<Reading()> getReading, std::function<void()> onClose);
    ~TunerComponent() override;

    void setFastModeAccess (std::function<bool()> getFastMode, std::function<void (bool)> setFastMode);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One tick, as the 16 ms timer runs it (tests call it directly).
    void timerCallback() override;

    std::function<void (bool)> onMuteChanged;
    std::function<Reading()> getReading;
    std::function<void()> onClose;
    std::function<float()> getReference;
    std::function<void (float)> onReferenceChanged;

    juce::TextButton& getMuteButton() noexcept { return muteButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    ReferenceControl& getReferenceControl() noexcept { return referenceControl; }
    const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
    const juce::Label& getNoteLabel() const noexcept { return noteLabel; }
    const juce::Label& getFrequencyLabel() const noexcept { return frequencyLabel; }
    const juce::Label& getCentsLabel() const noexcept { return centsLabel; }
    const Reading& getCurrentReading() const noexcept { return reading; }
    bool isFastMode() const noexcept { return fastMode; }
    bool isIdle() const noexcept { return idle; }
    float getDisplayCents() const noexcept { return displayCents; }
    float getSmoothedCents() const noexcept { return smoothedCents; }
    float getActiveMix() const noexcept { return activeMix.value; }
    float getPresence() const noexcept { return presence; }

private:
    struct ModeSettings
    {
        float smallRate, bigRate;
        double textFade, hold, idleFade;
    };
    const ModeSettings& settings() const noexcept;

    void buttonClicked (juce::Button* button) override;
    void requestClose();
    void refreshTitle();
    void followFastMode();
    void updateFades (double now);
    void fetchReading (double now);
    void updateCents (double now);
    void updateActiveMix (double now);
    void updateNoteText (bool signal, double now);
    void updateLabels (bool signal, double now);
    void paintIdleBar (juce::Graphics& g, juce::Rectangle<float> bar) const;
    void paintActiveBar (juce::Graphics& g, juce::Rectangle<float> bar) const;

    Reading reading;
    juce::Label titleLabel, noteLabel, frequencyLabel, centsLabel;
    juce::TextButton closeButton { "x" }, muteButton { "MUTE" };
    std::function<bool()> getFastMode;
    std::function<void (bool)> setFastMode;
    bool fastMode = false;
    ReferenceControl referenceControl;
    MuteLNF muteLook;
    HoverFade muteHover, referenceHover;
    SmoothFade muteFlash;

    float displayCents = 0.0f;
    double lastSignalTime = -std::numeric_limits<double>::infinity(); // idle from the start
    bool inTune = false;
    double inTuneSince = -1.0;
    float smoothedCents = 0.0f;
    float presence = 0.0f;
    bool idle = true, wasIdle = true;
    double idleStart = 0.0;
    float idleStartPresence = 1.0f;
    SmoothFade activeMix;

    // Note text cross-fade: 0 shown, 1 fading out, 2 fading in.
    juce::String displayedText, pendingText;
    float textFade = 1.0f, displayedAlpha = 0.35f, pendingAlpha = 0.35f;
    int textState = 0;
    double textStart = 0.0;

    JUCE_DECLARE_NON_COPYABLE (TunerComponent)
};

// The body of the editor's reading hook: a copy of the processor's latest record taken under
// its reading lock, with the note's name and octave ("A4" for MIDI 69).
TunerComponent::Reading readTunerReading (const OrvVixAmpAudioProcessor& processor);
