// The audio settings panel's look (dark rounded combo boxes with a chevron, rounded channel
// check boxes, flat rounded menus, a thin accent scroll bar, Montserrat labels, a segmented
// level meter, the banner's look for text buttons) and the input level meter of its "Input"
// row. Message thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "Standalone/StandaloneLooks.h"
#include "UI/Fonts.h"

namespace juce::orvvix_standalone
{
class SettingsLookAndFeel : public orvLAB::presets::OrvGlobalLNF
{
public:
    SettingsLookAndFeel();
    ~SettingsLookAndFeel() override = default;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool enabled, bool highlighted, bool down) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool separator, bool active,
                            bool highlighted, bool ticked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool separator, int standardHeight, int& idealWidth,
                                    int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    void preparePopupMenuWindow (juce::Component& menuWindow) override;
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    // Declared by JUCE 7 in LookAndFeel::AudioDeviceSelectorComponentMethods.
    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    // How many of the meter's seven segments a level lights (0..7).
    static int litSegments (float level);

    ButtonLookAndFeel buttonLookAndFeel;
};

// Polls the device manager's input level every 50 ms and draws it with the look's level
// meter; it repaints only when the level moved and only while it is showing.
class StandaloneInputLevelMeter : public juce::Component,
                                  private juce::Timer
{
public:
    explicit StandaloneInputLevelMeter (juce::AudioDeviceManager& deviceManager);
    ~StandaloneInputLevelMeter() override;

    void paint (juce::Graphics&) override;

    // The value the look draws for a level: its cube root, never below about 0.0215.
    static float displayedValue (float level);
    float getLastLevel() const noexcept { return lastLevel; }

    static constexpr int pollIntervalMs = 50;
    static constexpr float repaintThreshold = 0.005f;

private:
    void timerCallback() override;

    juce::AudioDeviceManager::LevelMeter::Ptr levelGetter;
    float lastLevel = 0;
};
} // namespace juce::orvvix_standalone
