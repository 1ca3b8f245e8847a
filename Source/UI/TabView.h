// TabView: the base of the four pages, painting its optional background art stretched over
// the page (black without art). TabButton: one tab of the editor's tab bar, with its off and
// on icons, a hover highlight and three hooks (click, right- or Ctrl-click, double-click).
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TabView : public juce::Component
{
public:
    // Embedded image data of the background art; null or 0 bytes for none.
    TabView (const void* imageData = nullptr, int imageBytes = 0);
    ~TabView() override;

    void paint (juce::Graphics& g) override;

    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }

protected:
    juce::Image backgroundImage;
};

class TabButton : public juce::Component, private juce::Timer
{
public:
    explicit TabButton (const juce::String& name);
    ~TabButton() override;

    void setIcons (const juce::Image& off, const juce::Image& on);
    void setSelected (bool shouldBeSelected);
    void setBypassed (bool shouldBeBypassed);
    bool isSelected() const noexcept { return selected; }
    bool isBypassed() const noexcept { return bypassed; }
    const juce::String& getTabName() const noexcept { return tabName; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void()> onRightClick;

    // JUCE 7 counts only the right button as a popup-menu click off macOS; the tabs take a
    // Ctrl-click the same way.
    static bool isBypassClick (const juce::ModifierKeys& mods) noexcept
    {
        return mods.isRightButtonDown() || mods.isCtrlDown();
    }

private:
    void timerCallback() override;

    juce::String tabName;
    bool selected = false;
    bool bypassed = false;
    juce::Image offIcon, onIcon;

    JUCE_DECLARE_NON_COPYABLE (TabButton)
};
