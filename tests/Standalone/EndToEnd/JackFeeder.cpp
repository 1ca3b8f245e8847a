// A JACK client with one output port "out" for the standalone's end-to-end test. It sends
// silence until it gets SIGUSR1, then plays a file of raw 32-bit float samples once and
// goes back to silence. It prints "ready" once active and, after each play,
// "done xruns=N" (the server's xruns counted while it played). SIGTERM ends it.
//
//     orvvix-jack-feeder CLIENT_NAME SAMPLES.f32
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace
{
// Filled before the client is activated and only read after that, so the audio thread needs no
// lock.
std::vector<float> samples;
// These atomics carry everything that the signal handler, the JACK thread and the main loop tell
// each other.
std::atomic<size_t> position { 0 };
std::atomic<bool> playing { false };
std::atomic<bool> playRequested { false };
std::atomic<bool> quitRequested { false };
std::atomic<int> xruns { 0 };
jack_port_t* port = nullptr;

// Runs on JACK's realtime thread, so it neither allocates nor blocks. Each frame is written, since
// silence has to be put into the buffer explicitly. With 1000 samples and 256 frames, three
// periods are full and the fourth holds 232 samples and 24 zeros.
int process (jack_nframes_t frames, void*)
{
    auto* out = static_cast<float*> (jack_port_get_buffer (port, frames));
    // Takes and clears the request in one step. A signal during playback starts the file again
    // from the beginning.
    if (playRequested.exchange (false))
    {
        position = 0;
        playing = true;
    }
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const size_t p = position.load (std::memory_order_relaxed);
        if (playing.load (std::memory_order_relaxed) && p < samples.size())
        {
            out[i] = samples[p];
            position.store (p + 1, std::memory_order_relaxed);
        }
        else
        {
            out[i] = 0.0f;
        }
    }
    if (playing.load() && position.load() >= samples.size())
        playing = false;
    return 0;
}

int onXrun (void*)
{
    xruns.fetch_add (1);
    return 0;
}

// A handler may do very little, so it only sets flags for the other threads. SIGINT ends the
// program just as SIGTERM does.
void onSignal (int signal)
{
    if (signal == SIGUSR1)
        playRequested = true;
    else
        quitRequested = true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: orvvix-jack-feeder CLIENT_NAME SAMPLES.f32\n");
        return 2;
    }
    std::ifstream in (argv[2], std::ios::binary);
    in.clear();
    in.seekg (0, std::ios::end);
    const auto bytes = (size_t) in.tellg();
    in.seekg (0);
    samples.assign (bytes / sizeof (float), 0.0f);
    in.read (reinterpret_cast<char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    if (! in || samples.empty())
    {
        std::fprintf (stderr, "orvvix-jack-feeder: cannot read %s\n", argv[2]);
        return 2;
    }

    jack_status_t status;
    // Fails when no server is running and does not start one.
    jack_client_t* client = jack_client_open (argv[1], JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "orvvix-jack-feeder: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }
    port = jack_port_register (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    // JACK accepts callbacks only while the client is inactive, so they are set before activation.
    jack_set_process_callback (client, process, nullptr);
    jack_set_xrun_callback (client, onXrun, nullptr);
    std::signal (SIGUSR1, onSignal);
    std::signal (SIGTERM, onSignal);
    std::signal (SIGINT, onSignal);
    if (port == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "orvvix-jack-feeder: cannot activate\n");
        return 1;
    }
    std::printf ("ready\n");
    // Output to a pipe is buffered, and a reader waiting for this line would not get it without
    // the flush.
    std::fflush (stdout);

    bool wasPlaying = false;
    int xrunsAtStart = 0;
    while (! quitRequested.load())
    {
        // A request that is still pending counts as playing, so the xrun base can be taken before
        // the first sample goes out.
        const bool now = playing.load() || playRequested.load();
        if (now && ! wasPlaying)
            xrunsAtStart = xruns.load();
        if (! now && wasPlaying)
        {
            // The counter runs on for the whole session: 3 at the start and 5 at the end print as
            // 2.
            std::printf ("done xruns=%d\n", xruns.load() - xrunsAtStart);
            std::fflush (stdout);
        }
        wasPlaying = now;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    jack_client_close (client);
    return 0;
}
