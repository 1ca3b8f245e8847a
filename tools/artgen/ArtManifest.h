// The 53 images artgen writes, in resource-table order, with their fixed pixel sizes.
// Plain constexpr data, read by artgen's single thread; artgen refuses to write any other size.
#pragma once

#include <array>
#include <cstring>

namespace artgen
{
// One expected output: the file name serves as the lookup key, and the size is in pixels.
struct ArtEntry
{
    // Points at a string literal, so nothing has to free it and it stays valid for the whole run.
    const char* fileName;
    int width;
    int height;
};

// The array length is written out by hand. An extra entry fails to compile, but a missing one
// would leave a trailing entry with a null name, which strcmp in findEntry must not receive;
// change the number together with the list.
inline constexpr std::array<ArtEntry, 53> manifest { {
    { "orvLAB_logo.png", 189, 64 },
    { "ORVVIX_ICON.png", 1024, 1024 },
    { "QEN_ICON_AMP_OFF.png", 96, 48 },
    { "QEN_ICON_AMP_ON.png", 96, 48 },
    { "QEN_ICON_CAB_OFF.png", 72, 48 },
    { "QEN_ICON_CAB_ON.png", 72, 48 },
    { "QEN_ICON_PED_OFF.png", 72, 48 },
    { "QEN_ICON_PED_ON.png", 72, 48 },
    { "QEN_ICON_SFX_OFF.png", 96, 48 },
    { "QEN_ICON_SFX_ON.png", 96, 48 },
    { "TUNER_ICON.png", 60, 60 },
    { "VIX_CH1_Icon.png", 120, 60 },
    { "VIX_CH2_Icon.png", 120, 60 },
    { "CAB_BG.png", 1488, 864 },
    { "CAB_EQLED_ON.png", 168, 144 },
    { "CAB_BRISKLED_ON.png", 168, 144 },
    { "VIX_CAB_GRID.png", 1488, 864 },
    { "VIX_CAB_SLIDER_BLACK.png", 144, 144 },
    { "VIX_CAB_SLIDER_GREEN.png", 144, 144 },
    { "VIX_CAB_SLIDER_RED.png", 144, 144 },
    { "VIX_AMP_RARU_BG.png", 1984, 1152 },
    { "VIX_AMP_RARU_KNOB.png", 72, 72 },
    { "VIX_AMP_RARU_LED.png", 72, 72 },
    { "VIX_AMP_RARU_SWITCH.png", 168, 108 },
    { "VIX_AMP_ZAVO_BG.png", 1488, 864 },
    { "VIX_AMP_ZAVO_KNOB.png", 72, 72 },
    { "VIX_AMP_ZAVO_SWITCH.png", 108, 192 },
    { "VIX_ELE_KNOB.png", 120, 120 },
    { "VIX_ELE_LED.png", 96, 96 },
    { "VIX_ELE_TOGGLE.png", 72, 72 },
    { "VIX_MORSO_KNOB.png", 120, 120 },
    { "VIX_MORSO_LED.png", 120, 120 },
    { "VIX_MORSO_SWITCH.png", 72, 72 },
    { "VIX_MORSO_TOGGLE.png", 72, 72 },
    { "VIX_PEDALS_BG.png", 1488, 864 },
    { "VIX_SNAP_KNOB.png", 120, 120 },
    { "VIX_SNAP_LED.png", 96, 96 },
    { "VIX_SNAP_TOGGLE.png", 72, 72 },
    { "QEN_RACK_BG.png", 1488, 864 },
    { "QEN_RACK_DLY_KNOB.png", 96, 96 },
    { "LED_RACK_CHO_SWITCH_ON.png", 96, 96 },
    { "VIX_DLY_CHO.png", 48, 96 },
    { "VIX_DLY_MS.png", 48, 96 },
    { "VIX_DLY_SYNC.png", 120, 120 },
    { "VIX_RACK_BG.png", 1488, 864 },
    { "VIX_RACK_CHO_KNOB.png", 96, 96 },
    { "VIX_RACK_CHO_LED_OFF.png", 96, 96 },
    { "VIX_RACK_CHO_LED_ON.png", 96, 96 },
    { "VIX_RACK_DLY_KNOB.png", 96, 96 },
    { "VIX_RACK_DLY_SWITCH_ON.png", 96, 96 },
    { "VIX_RACK_REV_KNOB.png", 96, 96 },
    { "VIX_RACK_REV_SWITCH_ON.png", 144, 168 },
    { "QEN_Z0_BG.png", 1488, 1080 },
} };

// Looks an image up by its exact name and returns a pointer into the table, valid for the whole
// run. "CAB_BG.png" yields 1488 x 864.
inline const ArtEntry* findEntry (const char* fileName) noexcept
{
    // The comparison is case-sensitive, which matters for mixed names such as "VIX_CH1_Icon.png".
    // A linear scan is enough for a table this small.
    for (auto& e : manifest)
        if (std::strcmp (e.fileName, fileName) == 0)
            return &e;
    // An unknown name is reported as null, so callers have to check before reading the size.
    return nullptr;
}
} // namespace artgen
