// What the window tests share. They need a display of their own: they run through
// run_under_xvfb.sh (which sets ORV_REQUIRE_DISPLAY) and skip elsewhere.
#pragma once

#include <gtest/gtest.h>

#include "StandaloneTestRig.h"

#include "Standalone/StandaloneMessageDialog.h"
#include "Standalone/StandaloneWindow.h"

#include <dlfcn.h>

namespace standalonetest
{
// A JUCE application installs an X error handler that logs and goes on; a test binary has
// none, and Xlib's default ends the process at the first harmless error (JUCE sets window
// properties whose atoms a bare Xvfb without a window manager never made).
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    static const bool done = []
    {
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) done;
}

// Only under run_under_xvfb.sh: with DISPLAY unset JUCE tries ":0", which may be any other
// X server on the machine.
inline bool displayAvailable()
{
    if (std::getenv ("ORV_REQUIRE_DISPLAY") == nullptr)
        return false;
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        ADD_FAILURE() << "no display although one is required";
        return false;
    }
    ignoreXErrors(); // JUCE has loaded Xlib by now
    return true;
}

#define REQUIRE_DISPLAY() \
    if (! standalonetest::displayAvailable()) GTEST_SKIP() << "needs a display of its own (run_under_xvfb.sh)"

// A window around a rig's holder; the rig keeps the settings and the recordings folder.
struct WindowRig
{
    explicit WindowRig (std::function<void (juce::PropertySet&)> seed = {}, bool live = true)
        : rig ({ fakeaudio::TypeSpec() }, live)
    {
        if (seed)
            seed (rig.settings);
        rig.lent = rig.holder.get();
        window = std::make_unique<juce::orvvix_standalone::OrvStandaloneWindow> ("orvVIX", juce::Colours::black, std::move (rig.holder));
        window->setVisible (true);
        testutil::pumpMessages (50);
    }
    ~WindowRig()
    {
        window = nullptr;
        testutil::pumpMessages (20);
    }
    Holder& holder() { return *window->pluginHolder; }
    juce::orvvix_standalone::StandaloneContent& content() { return *window->getContent(); }
    juce::String cardMessage()
    {
        auto* card = content().getMessageDialog();
        return card != nullptr ? card->message : juce::String();
    }

    Rig rig;
    std::unique_ptr<juce::orvvix_standalone::OrvStandaloneWindow> window;
};
} // namespace standalonetest
