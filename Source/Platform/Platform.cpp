/*
 * Answers folder, file, key and clock queries through JUCE, the environment and the standard
 * library. Overrides for the application-data folder, the keys and the clocks live in one
 * process-wide struct; setters and queries access its folder and functions under a mutex. Key and
 * clock functions are copied out and called after the lock is released, so they may use this layer
 * themselves without deadlock.
 */
#include "Platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace orv::platform
{
namespace
{
struct Overrides
{
    std::mutex lock;
    juce::File appData;
    std::function<bool (Key)> keyQuery;
    std::function<uint32_t()> clockMs;
    std::function<double()> clockMsHiRes;
    // The tuner's engine thread reads the clock every analysis step: without an override
    // it must not take the lock.
    std::atomic<bool> clockOverridden { false };
};

Overrides& overrides()
{
    static Overrides o;
    return o;
}

juce::File folderFromEnvironment (const char* name)
{
    // A relative value counts as unset, so the result cannot depend on the working directory.
    if (const char* value = std::getenv (name); value != nullptr && juce::File::isAbsolutePath (value))
        return juce::File (value);
    return {};
}
} // namespace

juce::File appDataFolder()
{
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> g (o.lock);
        if (o.appData != juce::File())
            return o.appData;
    }

   #if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #else
    if (auto xdg = folderFromEnvironment ("XDG_CONFIG_HOME"); xdg != juce::File())
        return xdg;
    if (auto home = folderFromEnvironment ("HOME"); home != juce::File())
        return home.getChildFile (".config");
    return {};
   #endif
}

void setAppDataFolderOverride (const juce::File& folder)
{
    auto& o = overrides();
    std::lock_guard<std::mutex> g (o.lock);
    o.appData = folder;
}

juce::File presetRootFolder()
{
    auto base = appDataFolder();
    // The empty result is passed on before any child name is appended, so callers can test for it.
    if (base == juce::File())
        return {};
    return base.getChildFile ("orvLAB").getChildFile ("orvVIX").getChildFile ("Presets");
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

bool fileExists (const juce::File& f) { return f != juce::File() && f.exists(); }
bool isDirectory (const juce::File& f) { return f != juce::File() && f.isDirectory(); }
bool isHidden (const juce::File& f) { return f.isHidden() || f.getFileName().startsWithChar ('.'); }
int64_t fileSize (const juce::File& f) { return f.getSize(); }

bool isRegularFile (const juce::File& f)
{
    if (f == juce::File())
        return false;
    // With an error code the test does not throw: a missing or unreadable path gives false. Links
    // are followed, so a link to a regular file passes.
    std::error_code ec;
    return std::filesystem::is_regular_file (std::filesystem::path (f.getFullPathName().toStdString()), ec);
}

bool isKeyDown (Key key)
{
    std::function<bool (Key)> query;
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> g (o.lock);
        query = o.keyQuery;
    }
    if (query)
        return query (key);

    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    switch (key)
    {
        case Key::leftMouse:   return mods.isLeftButtonDown();
        case Key::rightMouse:  return mods.isRightButtonDown();
        case Key::middleMouse: return mods.isMiddleButtonDown();
        case Key::shift:       return mods.isShiftDown();
        case Key::control:     return mods.isCtrlDown();
        case Key::alt:         return mods.isAltDown();
        case Key::leftSuper:
        case Key::rightSuper:  return false; // JUCE tracks no Super key on Linux
    }
    return false;
}

void setKeyStateOverride (std::function<bool (Key)> query)
{
    auto& o = overrides();
    std::lock_guard<std::mutex> g (o.lock);
    o.keyQuery = std::move (query);
}

uint32_t nowMs()
{
    // The acquire load pairs with the release store in setClockOverride; while no clock is
    // overridden the call returns here without the mutex.
    if (! overrides().clockOverridden.load (std::memory_order_acquire))
        return juce::Time::getMillisecondCounter();

    std::function<uint32_t()> f;
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> g (o.lock);
        f = o.clockMs;
    }
    // The flag covers both clocks, so this one may have no function of its own: with only msHiRes
    // set, nowMs takes the lock, finds f empty and reads the JUCE counter.
    return f ? f() : juce::Time::getMillisecondCounter();
}

double nowMsHiRes()
{
    if (! overrides().clockOverridden.load (std::memory_order_acquire))
        return juce::Time::getMillisecondCounterHiRes();

    std::function<double()> f;
    {
        auto& o = overrides();
        std::lock_guard<std::mutex> g (o.lock);
        f = o.clockMsHiRes;
    }
    return f ? f() : juce::Time::getMillisecondCounterHiRes();
}

void setClockOverride (std::function<uint32_t()> ms, std::function<double()> msHiRes)
{
    auto& o = overrides();
    std::lock_guard<std::mutex> g (o.lock);
    // The flag is raised before the functions are stored, but under the lock: a reader that sees
    // it early waits at the mutex and then copies the new functions. Passing two empty functions
    // lowers it again.
    o.clockOverridden.store (ms != nullptr || msHiRes != nullptr, std::memory_order_release);
    o.clockMs = std::move (ms);
    o.clockMsHiRes = std::move (msHiRes);
}
} // namespace orv::platform
