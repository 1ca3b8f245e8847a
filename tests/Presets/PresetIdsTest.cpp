// Preset ids and the files they name.
#include <gtest/gtest.h>

#include "Presets/PresetIds.h"

using namespace orvLAB::presets;

// Checks how preset ids become file paths, and how ids and files are sorted into factory and user
// ones. A refused id comes back as a default-constructed juce::File, so a lookup ends either in a
// file below the root or in that empty value. The tests only build and compare paths; they create
// nothing on disk.
TEST (PresetIds, IdsMapToFilesUnderTheRoot)
{
    const juce::File root ("/data/orvLAB/orvVIX/Presets");
    struct Case
    {
        const char* id;
        const char* file; // relative to root; nullptr: refused
    } cases[] = {
        { "Factory/Default", "Factory/Default.orv" },
        { "  Factory\\Default.ORV ", "Factory/Default.orv" },
        { "Factory//Default", "Factory/Default.orv" },
        { "My Tone", "User/My Tone.orv" },
        { "My Tone.orv", "User/My Tone.orv" },
        { "User/Live/Set 1", "User/Live/Set 1.orv" },
        { "", nullptr },
        { "/", nullptr },
        { "/User/x", nullptr },
        { "User/x/", nullptr },
        { "User/../x", nullptr },
        { "User/a..b", nullptr }, // any "..", even one that stays inside the root
        { "..", nullptr },
        { "C:/Windows/x", nullptr },
        { "User/a:b", nullptr },
        { "/etc/passwd", nullptr },
        { ".orv", nullptr },
    };
    for (auto& c : cases)
    {
        // Accepted ids are normalised first: "  Factory\Default.ORV " loses its outer spaces, the
        // backslash becomes a slash and the ending is written as ".orv". An id without a folder
        // goes under "User", so "My Tone" gives "User/My Tone.orv".
        const auto f = presetFileForId (root, c.id);
        if (c.file == nullptr)
            EXPECT_EQ (f, juce::File()) << c.id;
        else
            EXPECT_EQ (f, root.getChildFile (c.file)) << c.id;
    }
    EXPECT_EQ (presetFileForId (juce::File(), "User/x"), juce::File()) << "no root: never a relative or top-level path";
}

TEST (PresetIds, FactoryPresets)
{
    struct Case
    {
        // The folder "User" matches in any case, and an id without a folder counts as a user
        // preset, in line with where its file goes. With a leading slash the id no longer starts
        // with "User", so "/User/Mine" counts as factory here although the file lookup refuses ids
        // of that form.
        const char* id;
        bool factory;
    } cases[] = {
        { "Factory/Default", true }, { "Tavrenne/TQ Crunch", true }, { "User/Mine", false }, { "user/Mine", false },
        { "USER/Mine", false },      { "Mine", false },              { "", false },          { "/User/Mine", true },
        { "User//x", false },        { " User\\x", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (isFactoryPreset (c.id), c.factory) << c.id;
}

TEST (PresetIds, InsideTheUserFolder)
{
    const juce::File root ("/data/Presets");
    EXPECT_TRUE (isInsideUserFolder (root, root.getChildFile ("User/a.orv")));
    EXPECT_TRUE (isInsideUserFolder (root, root.getChildFile ("User/Live/Set/a.orv")));
    // The folder is not inside itself: only paths below it count.
    EXPECT_FALSE (isInsideUserFolder (root, root.getChildFile ("User")));
    EXPECT_FALSE (isInsideUserFolder (root, root.getChildFile ("Factory/a.orv")));
    EXPECT_FALSE (isInsideUserFolder (root, juce::File()));
    EXPECT_FALSE (isInsideUserFolder (juce::File(), juce::File ("/User/a.orv")));
}
