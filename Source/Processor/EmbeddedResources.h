// Lookup of the resources compiled into every deliverable (artwork, fonts, impulse
// responses, factory presets), by resource name or by original file name.
#pragma once

namespace BinaryData
{
// Generated tables (JUCE's binary-data tool).
extern const char* namedResourceList[];
extern const char* originalFilenames[];
extern const int namedResourceListSize;

const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);
} // namespace BinaryData
