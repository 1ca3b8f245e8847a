// Feeds arbitrary bytes to parsePresetDocument, as a damaged or foreign ".orv" file would.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = fuzz::processor();
    juce::ValueTree tree;
    if (p.parsePresetDocument (data, (int) size, tree))
        (void) p.buildPresetDocument (tree.createCopy()); // an accepted document builds again
    return 0;
}
