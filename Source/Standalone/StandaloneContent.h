// The main window's content: the 49-pixel banner (MUTED/LIVE, REC/STOP with its blinking
// dot, SETTINGS and a notice line) over the processor's editor, the "Audio Settings" overlay
// over both and the message card over everything. It turns the banner's clicks into calls on the plug-in holder, the take recorder and
// the window. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Standalone/StandaloneLooks.h"

#include <functional>
#include <memory>

namespace orvStandaloneStartup
{
class BrandedOkDialog;
}

namespace juce::orvvix_standalone
{
class OrvStandaloneWindow;
class StandaloneSettingsHost;

class StandaloneContent : public juce::Component,
                          private juce::ComponentListener
{
public:
    static constexpr int bannerHeight = 49;

    class Banner : public juce::Component,
                   private juce::Value::Listener,
                   private juce::Timer
    {
    public:
        Banner (juce::Value& shouldMuteInputValue, juce::Value& recordingValue);
        ~Banner() override;

        void showTakeSaved (int takeNumber);

        std::function<void()> onSettingsClicked;
        std::function<void()> onRecordClicked;
        std::function<void (bool)> onMuteChanged;

        juce::TextButton muteButton;
        juce::TextButton recordButton;
        juce::TextButton settingsButton;
        juce::Label noticeLabel;

        static constexpr int blinkIntervalMs = 500;
        static constexpr int fadeMs = 250;
        static constexpr int noticeHoldMs = 1500;

    private:
        void parentHierarchyChanged() override;
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;
        void valueChanged (juce::Value&) override;
        void timerCallback() override;

        void refreshMuteState();
        void refreshRecordState();
        void refreshNotice();
        void updateTimerState();
        bool stepNotice (juce::uint32 now);

        juce::Value& shouldMuteInput;
        juce::Value& recording;
        ButtonLookAndFeel buttonLookAndFeel;
        juce::String noticeText;
        juce::uint32 noticePhase = 0; // 0 idle, 1 fading in, 2 holding, 3 fading out
        float noticeAlpha = 0;
        juce::uint32 noticePhaseStart = 0;
        juce::uint32 lastBlinkTime = 0;
        bool recordDotLit = false;
        float dangerAlpha = 1, dangerFrom = 1, dangerTo = 1;
        juce::uint32 dangerFadeStart = 0;
        bool dangerFadeActive = false;
    };

    explicit StandaloneContent (OrvStandaloneWindow& window);
    ~StandaloneContent() override;

    void showMessageDialog (const juce::String& title, const juce::String& message);
    void showSettingsOverlay();
    // Closes the overlay at once (the window's destruction); its own dismissal waits a turn.
    void closeSettingsOverlay();
    juce::Rectangle<int> getSizeToContainEditor() const;
    void handleMovedOrResized();
    void startRecordingInChosenFolder (bool chosen);

    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
    orvStandaloneStartup::BrandedOkDialog* getMessageDialog() const noexcept { return messageDialog.get(); }
    StandaloneSettingsHost* getSettingsHost() const noexcept { return settingsHost.get(); }

    OrvStandaloneWindow& window;
    Banner banner;

private:
    void resized() override;
    void componentMovedOrResized (juce::Component&, bool, bool) override { handleMovedOrResized(); }
    void sizeToEditor();
    int processorOutputChannels() const;
    bool keepCardInFront();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<StandaloneSettingsHost> settingsHost;
    std::unique_ptr<orvStandaloneStartup::BrandedOkDialog> messageDialog;
    bool preventResizingEditor = false;
};
} // namespace juce::orvvix_standalone
