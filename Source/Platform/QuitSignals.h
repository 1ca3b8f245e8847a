// SIGINT, SIGTERM and SIGHUP as a quit request on the message thread. JUCE's own SIGINT
// handler quits without asking the application (its state would be lost) and SIGTERM has
// none; these handlers only write a byte to a pipe whose reading end the message loop
// watches. Install on the message thread, after JUCE's start-up.
#pragma once

#include <functional>

namespace orv::platform
{
// `onQuitRequest` runs on the message thread at the first of these signals; later ones do
// nothing more. Returns false when the pipe or the handlers could not be set up.
bool installQuitSignalHandlers (std::function<void()> onQuitRequest);
} // namespace orv::platform
