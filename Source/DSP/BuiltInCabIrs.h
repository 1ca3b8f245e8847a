// The built-in cabinet impulse responses: every embedded ".wav" resource that passes the
// WAV check, sorted. Built once on first use (thread-safe), read-only afterwards.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

struct BuiltInCabIr
{
    const void* data = nullptr; // owned by the resource table
    size_t size = 0;
    juce::String name;          // file name without extension
    int sortKey = 2147483647;
};

// The process-wide catalogue; entry i (1-based) is element i - 1.
const std::vector<BuiltInCabIr>& builtInCabIrs();

// One resource as the catalogue sees it.
struct CabIrResource
{
    const char* resourceName = nullptr;
    const char* originalFilename = nullptr;
    const void* data = nullptr;
    int size = 0;
};

// Builds a catalogue from any list of resources (the embedded table, or test fixtures).
std::vector<BuiltInCabIr> buildBuiltInCabIrs (const std::vector<CabIrResource>& resources);

// The header walk: RIFF/WAVE with a usable "fmt " (PCM or float, 1-2 channels,
// 8..384 kHz, 16/24/32 bits) and a non-empty "data" chunk.
bool isUsableCabWav (const void* data, size_t size);

// Sort key of an "Orv Cab <n>.wav" file name, else 2147483647.
int parseOrvCabNumber (const juce::String& fileName);
