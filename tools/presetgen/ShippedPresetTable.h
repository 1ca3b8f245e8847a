// The shipped presets as values that differ from the parameter defaults. Read by presetgen.
#pragma once

#include <vector>

namespace presetgen
{
struct ParameterValue
{
    const char* id;
    double value; // plain value in the parameter's own units
};

struct ShippedPreset
{
    const char* bank; // "Factory" or "Tavrenne"
    const char* name; // file name without ".orv"
    std::vector<ParameterValue> values;
};

// Every shipped preset starts from the defaults with these values (the limiter on, the
// delay following the host tempo, a 20 ms reverb predelay), then takes its own.
const std::vector<ParameterValue>& houseValues();

// The 35 presets in resource-table order.
const std::vector<ShippedPreset>& shippedPresets();

// "Default.orv" writes the EQ low-pass as this literal (loading snaps it to 9000).
constexpr const char* defaultPresetName = "Default";
constexpr const char* defaultLowPassText = "9000.001";
} // namespace presetgen
