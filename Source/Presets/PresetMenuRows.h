// The rows of the preset popup built from the scanned lists: a Factory section with
// "Factory/Default" first, one section per other bank, the User section, then the action
// rows. Labels get their folder in front only where two presets share a name.
#pragma once

#include "Presets/PresetList.h"

#include <cstdint>

namespace orvLAB::presets
{
enum class PopupRowKind : int32_t
{
    header = 0,
    preset = 1,
    separator = 2,
    saveAction = 3,
    deleteAction = 4,
    selectUserIrsAction = 5,
    reloadDefaultIrsAction = 6
};

struct PopupRow
{
    PopupRowKind kind = PopupRowKind::separator;
    juce::String id;    // a header's folding key, a preset's id
    juce::String label; // a header's caption, a preset's label
    bool isCurrent = false;
};

struct PresetMenuOptions
{
    juce::String separator { "/" };
    bool withSelectUserIrs = false;
    bool withReloadDefaultIrs = false;
};

std::vector<PopupRow> buildPresetMenuRows (const PresetLists& lists, const juce::String& currentId,
                                           const PresetMenuOptions& options);

// The part of the id after its last separator; the whole id without one.
juce::String menuBaseLabel (const juce::String& id, const juce::String& separator);
} // namespace orvLAB::presets
