// JUCE opens $DISPLAY, or ":0.0" when it is unset, as soon as anything asks the desktop.
// A headless run must not land on whatever X server happens to serve :0 (another test's
// private Xvfb, say, which takes the process down when it stops): unless a display was
// promised (ORV_REQUIRE_DISPLAY, set by with-xvfb.sh), DISPLAY names no server at all.
// Child processes (orvvix-cli) inherit it.
#pragma once

#include <cstdlib>

namespace testutil
{
inline void stayOffAnyXServerUnlessPromised()
{
    if (std::getenv ("ORV_REQUIRE_DISPLAY") == nullptr)
        setenv ("DISPLAY", "orvvix-headless", 1);
}
} // namespace testutil
