/*
 * Turns termination signals into a single callback on the message loop: the handler writes a byte
 * to a non-blocking pipe, and the callback on its reading end drains it and passes on the first
 * request.
 */
#include "Platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orv::platform
{
namespace
{
int quitPipe[2] = { -1, -1 };

extern "C" void writeQuitByte (int)
{
    const char byte = 'q';
    // Nothing else is safe inside a signal handler; a full pipe already holds a request.
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}
} // namespace

bool installQuitSignalHandlers (std::function<void()> onQuitRequest)
{
    if (quitPipe[0] < 0 && ::pipe2 (quitPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return false;

    // Shared because the callback is stored in a copyable std::function and an atomic cannot be
    // copied.
    auto requested = std::make_shared<std::atomic<bool>> (false);
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [requested, onQuitRequest] (int fd)
    {
        char buffer[16];
        // Empties the pipe, or poll would report it readable again at once; non-blocking mode ends
        // the loop.
        while (::read (fd, buffer, sizeof (buffer)) > 0) {}
        if (! requested->exchange (true) && onQuitRequest)
            onQuitRequest();
    }, POLLIN);

    struct sigaction action {};
    action.sa_handler = writeQuitByte;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool ok = true;
    // `&& ok` comes last so that one failure does not keep the other handlers from being
    // installed.
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ok = ::sigaction (signal, &action, nullptr) == 0 && ok;
    return ok;
}
} // namespace orv::platform
