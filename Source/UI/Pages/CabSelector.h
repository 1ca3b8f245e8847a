// CabSelector: the impulse-response chooser of one cab slot on the cabs page. A combo box
// between "<" and ">" shows the slot's built-in cab (bound to "cab1Index"/"cab2Index") or,
// in user mode, "User: " and the name of a user IR selected directly on the processor. A
// click on the box opens the shared menu with "Select User IRs", "Reload Factory IRs" and
// the list; the selector owns its slot's user IR loader. Message thread only.
#pragma once

#include "DSP/UserIrLoader.h"
#include "Presets/CabSlotSelector.h"
#include "Presets/SharedMenu.h"
#include "Processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CabSelector : public juce::Component, public orvLAB::presets::CabSlotSelector, private UserIrLoadClient
{
public:
    class CabComboBox;
    class CabSelectorLookAndFeel;

    CabSelector (OrvVixAmpAudioProcessor& processor, const juce::String& parameterId, const juce::String& title);
    ~CabSelector() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    // ---- Choices (the page and the preset library call these) ----
    void selectFactoryCab (int n) override;
    void showUserIr (int n) override;
    void setUserMode (bool on);
    // The user index (at least 1) in user mode, else the box's built-in id in 1..max(N, 1).
    // Both this and isInUserMode answer what plays even before the display has caught up
    // with a change made elsewhere.
    int getSelectedIndex() const override;
    bool isInUserMode() const override;
    int getUserIndex() const noexcept { return userIndex; }
    int getSlot() const noexcept { return slot; }
    const juce::String& getTitle() const noexcept { return title; }

    // Puts mode, index and text back from the processor when the slot's user selection or
    // the user bank changed behind the selector's back (a host restore, the other slot's
    // load). Cheap when nothing changed.
    void refreshIfSlotChanged();

    void stepBack();
    void stepForward();

    // ---- Highlight flash: 50 ms up, 300 ms down, peak alpha 0.4 ----
    void flashHighlight();
    bool isFlashing (juce::uint32 nowMs) const noexcept;
    juce::uint32 getFlashStart() const noexcept { return flashStart; }

    // ---- The cab menu ----
    void showCabMenu();
    bool isMenuOpen() const noexcept { return menuOpen; }
    // The menu's rows: the two actions, a separator and the current mode's list (one tick).
    std::vector<orvLAB::presets::SharedMenuItem> cabMenuItems();
    // The row the menu scrolls to when it opens (0, 1 and 2 are the actions and the separator).
    int menuScrollRow() const;
    // The menu's target: the selector in its top-level component, moved 22 px right on the
    // window's left half or 24 px left on its right half.
    juce::Rectangle<int> menuTargetArea() const;

    // ---- User IRs ----
    void chooseUserIrs();
    void cancelPendingLoad();
    bool isLoading() const noexcept { return loadingFileCount > 0; }
    // "Loading 3/40" while a load decodes its third file of 40; empty otherwise.
    juce::String loadingText() const;
    int getLoadingFileNumber() const noexcept { return loadingFileNumber; }
    int getLoadingFileCount() const noexcept { return loadingFileCount; }
    // The loading state the look shows: a load decodes file fileNumber (from 1) of fileCount.
    void setLoadingState (int fileNumber, int fileCount);
    void clearLoadingState();
    const UserIrLoader& getLoader() const noexcept { return *loader; }
    juce::FileChooser* getChooser() const noexcept { return chooser.get(); }

    // Tests put a seam in place of the file dialog: it receives the function that hands the
    // chosen items over (an empty list for a cancelled dialog).
    using ChooserSeam = std::function<void (std::function<void (const juce::Array<juce::File>&)> deliver)>;
    static void setChooserSeamForTest (ChooserSeam seam);

    juce::ComboBox& getComboBox() noexcept;
    juce::TextButton& getPrevButton() noexcept { return prevButton; }
    juce::TextButton& getNextButton() noexcept { return nextButton; }

    // "User: " and a name with every run of blanks (no-break ones too) made one space.
    static juce::String collapseBlanks (const juce::String& text);
    // The built-in list's size, at least 1 (a single "Orv Cab 1" without a catalogue).
    static int builtInCount();
    // Built-in cab id's name ("Orv Cab 1" without a catalogue); empty outside the list.
    static juce::String builtInName (int id);
    // The built-in cab a slot starts on: the stored index when it is in the list, else 1 for
    // slot 1 and 7 (or the last cab) for slot 2.
    static int startingBuiltInCab (int slot, int stored);

private:
    // UserIrLoadClient
    void storeUserIrBank (AmpCore::UserIRBank::List&& records) override;
    void showLoadedUserIrs (int selectedIndex) override;
    void showUserIrLoadProgress (int fileNumber, int fileCount) override;
    void userIrLoadEnded() override;
    void showUserIrMessage (const juce::String& text) override;
    void addPendingTask (std::unique_ptr<std::thread> thread, UserIrCancelToken cancelToken) override;
    juce::String getProductName() const override;

    struct SlotChoice
    {
        bool user;
        int index;
    };
    SlotChoice choiceFromProcessor() const;
    bool slotChangedElsewhere() const;
    void fillBuiltInItems();
    void syncFromProcessor();
    void rememberSlotState();
    void showUserText();
    void comboChanged();
    void startUserIrLoad (const juce::Array<juce::File>& chosen);
    void setMenuHover (bool hovered);
    void closeCabMenu();

    OrvVixAmpAudioProcessor& processor;
    juce::String paramId;
    juce::uint32 flashStart = 0;
    juce::TextButton prevButton { "<" }, nextButton { ">" };
    std::unique_ptr<CabComboBox> combo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
    std::unique_ptr<CabSelectorLookAndFeel> look;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<UserIrLoader> loader;
    juce::String title;
    int slot = 1;
    bool userMode = false;
    int userIndex = 1;
    bool menuOpen = false;

    // What the processor said after the selector's own last change: a difference means
    // someone else moved the slot.
    int seenUserIndex = 0;
    juce::uint32 seenBankVersion = 0;
    bool syncing = false;

    int loadingFileNumber = 0, loadingFileCount = 0;

    JUCE_DECLARE_NON_COPYABLE (CabSelector)
};

class CabSelector::CabComboBox : public juce::ComboBox
{
public:
    explicit CabComboBox (CabSelector& owner);
    // Flashes and opens the cab menu; the box's own popup never opens.
    void mouseDown (const juce::MouseEvent& event) override;

private:
    CabSelector& selector;
};

// One dark pill out of the three children: "<" rounded on the left, the box square, ">"
// rounded on the right; hover fades, the hover colour held while the cab menu is open.
class CabSelector::CabSelectorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CabSelectorLookAndFeel (const juce::String& title, CabSelector* owner);

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    static const juce::Colour idle, hover, pressed, offText, thumb;
    static constexpr float buttonFontHeight = 21.0f;
    static constexpr float comboFontHeight = 18.0f;
    static constexpr float cornerSize = 12.0f;

private:
    bool ownerMenuOpen() const;
    juce::Colour background (juce::Component& c, bool hovered) const;

    juce::String title;
    juce::Component::SafePointer<CabSelector> owner;
};
