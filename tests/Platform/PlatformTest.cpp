/*
 * Checks how the platform layer chooses the data folder and the preset root below it, tells
 * regular files from other entries, and answers for time and keys through overrides. A guard
 * object swaps environment variables and puts the old values back at the end of its scope. The
 * override setters change state that outlives a single call, so each test that sets one also
 * clears it with an empty value.
 */
#include <gtest/gtest.h>

#include "Platform/Platform.h"

#include <cstdlib>
#include <sys/stat.h>

namespace
{
struct ScopedEnv
{
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        // The old value is copied into a string, because the pointer from getenv may not survive
        // the setenv or unsetenv below.
        if (const char* old = std::getenv (n))
            previous = old, hadPrevious = true;
        if (value != nullptr)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }
    ~ScopedEnv()
    {
        if (hadPrevious)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }
    // Only the pointer is kept, so the name must outlive the guard; the callers pass literals.
    const char* name;
    std::string previous;
    // Tells a variable that was unset from one set to empty text, so that the destructor restores
    // the right one of the two.
    bool hadPrevious = false;
};
} // namespace

TEST (Platform, AppDataFolderFollowsTheXdgRule)
{
    struct Case
    {
        // Null unsets the variable, while "" sets it to empty text; both must fall back to HOME.
        const char* xdg;
        const char* home;
        const char* expected; // empty: no folder
    } cases[] = {
        { "/tmp/xdg-config", "/home/someone", "/tmp/xdg-config" },
        { "relative/config", "/home/someone", "/home/someone/.config" },
        { nullptr, "/home/someone", "/home/someone/.config" },
        { "", "/home/someone", "/home/someone/.config" },
        { nullptr, nullptr, "" },
        { nullptr, "relative-home", "" },
    };
    for (auto& c : cases)
    {
        // Both guards live for one pass of the loop, so every case starts from the original
        // environment.
        ScopedEnv xdg ("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home ("HOME", c.home);
        const auto folder = orv::platform::appDataFolder();
        EXPECT_EQ (folder.getFullPathName(), juce::String (c.expected))
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
        const auto root = orv::platform::presetRootFolder();
        if (*c.expected == 0)
            EXPECT_EQ (root, juce::File()) << "no data folder must mean no preset root, never a relative one";
        else
            EXPECT_EQ (root.getFullPathName(), juce::String (c.expected) + "/orvLAB/orvVIX/Presets");
    }
}

TEST (Platform, TestsCanOverrideTheDataFolder)
{
    const auto tmp = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orv-platform-test");
    orv::platform::setAppDataFolderOverride (tmp);
    EXPECT_EQ (orv::platform::appDataFolder(), tmp);
    EXPECT_EQ (orv::platform::presetRootFolder(), tmp.getChildFile ("orvLAB/orvVIX/Presets"));
    orv::platform::setAppDataFolderOverride ({});
    EXPECT_NE (orv::platform::appDataFolder(), tmp);
}

TEST (Platform, RegularFileTestRefusesFoldersAndSpecialFiles)
{
    // createTempFile only picks an unused name; the folder itself is made on the next line.
    const auto dir = juce::File::createTempFile ("orv-reg");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("a.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto fifo = dir.getChildFile ("pipe.wav");
    // A named pipe, because opening one to read can block until a writer appears.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (orv::platform::isRegularFile (file));
    EXPECT_FALSE (orv::platform::isRegularFile (dir));
    EXPECT_FALSE (orv::platform::isRegularFile (fifo));
    EXPECT_TRUE (fifo.existsAsFile()); // why the plain JUCE test is not enough
    EXPECT_FALSE (orv::platform::isRegularFile (dir.getChildFile ("missing.wav")));
    EXPECT_FALSE (orv::platform::isRegularFile (juce::File()));
    dir.deleteRecursively();
}

TEST (Platform, ClockAndKeyOverrides)
{
    orv::platform::setClockOverride ([] { return 1234u; }, [] { return 5.5; });
    EXPECT_EQ (orv::platform::nowMs(), 1234u);
    EXPECT_EQ (orv::platform::nowMsHiRes(), 5.5);
    orv::platform::setClockOverride ({}, {});
    EXPECT_NE (orv::platform::nowMs(), 1234u);

    orv::platform::setKeyStateOverride ([] (orv::platform::Key k) { return k == orv::platform::Key::leftSuper; });
    EXPECT_TRUE (orv::platform::isKeyDown (orv::platform::Key::leftSuper));
    // The override is asked about the key in question, so one key held does not make another look
    // held.
    EXPECT_FALSE (orv::platform::isKeyDown (orv::platform::Key::shift));
    orv::platform::setKeyStateOverride ({});
}
