// The process-wide looks of the editor's flat text buttons and invisible hit areas. They keep
// no state: everything per button comes from the button (text, toggle and enabled state,
// colours, the component properties below) and from the hover, flash and transition
// registries. Each look is built on first use (JUCE's own static colours must exist before a
// LookAndFeel is constructed) and lives until exit; a component that installs one clears it
// before it is destroyed. Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvLAB::ui
{
// Component properties the looks read.
namespace lookProperties
{
    // AdvancedAmpToggleButtonLookAndFeel: white text also while the toggle is off.
    inline const juce::Identifier forceWhiteOffText { "forceWhiteOffText" };
    // PresetSelectorButtonLookAndFeel: which corners are rounded (each true when absent).
    inline const juce::Identifier roundTL { "roundTL" };
    inline const juce::Identifier roundTR { "roundTR" };
    inline const juce::Identifier roundBL { "roundBL" };
    inline const juce::Identifier roundBR { "roundBR" };
    // PresetSelectorButtonLookAndFeel: no white overlay while the toggle is on.
    inline const juce::Identifier suppressToggleOverlay { "suppressToggleOverlay" };
    // InfoCardButtonLookAndFeel: the button's on colours.
    inline const juce::Identifier infoButtonOn { "infoButtonOn" };
} // namespace lookProperties

// Text toggles of the amp page's advanced card: grey text off, white on, eased by a colour
// transition when the toggle changes.
juce::LookAndFeel_V4& getAdvancedAmpToggleButtonLookAndFeel();

// Dark rounded selector keys: the TUNER and mono/stereo buttons, the advanced-panel button.
juce::LookAndFeel_V4& getPresetSelectorButtonLookAndFeel();

// The cab page's random-cab button: a background only under the pointer.
juce::LookAndFeel_V4& getRandoButtonLookAndFeel();

// Draws nothing: invisible buttons and linear sliders over artwork that still take clicks.
juce::LookAndFeel_V4& getNoDrawLookAndFeel();

// The info card's MANUAL, WEBSITE and SHORTCUTS buttons, with their click flash.
juce::LookAndFeel_V4& getInfoCardButtonLookAndFeel();
} // namespace orvLAB::ui
