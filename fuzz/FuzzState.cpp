// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged session would.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzz::processor();
    p.setStateInformation (data, (int) size);

    // Whatever was accepted must save again.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return 0;
}
