// Replacing the user bank keeps each cab slot on the file it played.
#include <gtest/gtest.h>

#include "TestHelpers.h"

namespace
{
// Builds a one-channel unit impulse of 64 samples in memory. Nothing is read from disk, so the
// paths used here need not exist.
AmpCore::UserIRBank::IR ir (const juce::String& path)
{
    AmpCore::UserIRBank::IR r;
    r.buffer.setSize (1, 64);
    // Resizing leaves the contents undefined, and the impulse needs zeros after its first sample.
    r.buffer.clear();
    r.buffer.setSample (0, 0, 1.0f);
    r.sampleRate = 48000.0;
    r.path = path;
    r.name = juce::File (path).getFileNameWithoutExtension();
    return r;
}

// Keeps the order of the paths, which fixes each file's index: counting starts at 1, and 0 stands
// for no user IR.
std::vector<AmpCore::UserIRBank::IR> bank (std::initializer_list<const char*> paths)
{
    std::vector<AmpCore::UserIRBank::IR> v;
    for (auto* p : paths)
        v.push_back (ir (p));
    return v;
}
} // namespace

TEST (UserIrSelection, ABankReplacementFollowsEachSlotsFile)
{
    struct Case
    {
        const char* what;
        std::initializer_list<const char*> newBank;
        int expectedSlot2;
    } cases[] = {
        { "file moved to another index", { "/irs/z.wav", "/irs/a.wav", "/irs/b.wav" }, 3 },
        { "file kept at its index", { "/irs/a.wav", "/irs/b.wav" }, 2 },
        { "file gone", { "/irs/x.wav", "/irs/y.wav" }, 0 },
        { "empty bank", {}, 0 },
    };
    // Each case gets a new processor, so no selection carries over. In the first case z.wav goes
    // in front, b.wav moves from 2 to 3 and slot 2 must follow.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OrvVixAmpAudioProcessor p;
        p.setUserIRBank (bank ({ "/irs/a.wav", "/irs/b.wav" }));
        p.selectUserCabIr (2, 2); // slot 2 plays b.wav
        ASSERT_EQ (p.getUserCabIrIndex (2), 2);

        p.setUserIRBank (bank (c.newBank));
        EXPECT_EQ (p.getUserCabIrIndex (2), c.expectedSlot2);
        EXPECT_EQ (p.getChain (1).getCabUserIndex (2), c.expectedSlot2); // both chains alike
        EXPECT_EQ (p.getUserCabIrIndex (1), 0);                         // untouched
    }
}
