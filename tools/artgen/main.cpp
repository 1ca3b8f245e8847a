// artgen: draws the editor's 53 PNG images into a folder (usage: artgen <output-dir>).
// Deterministic: the images are painted one after another on the main thread, with no clocks
// and with noise seeded from fixed names, so two runs write identical bytes. Encoding a
// finished image is a pure function of its pixels, so a few worker threads write the PNG
// files while the next image is painted. Needs no display: JUCE's software renderer draws
// into memory.
#include "ArtCanvas.h"
#include "ArtManifest.h"
#include "ArtPainters.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, out))
        return false;
    out.flush();
    return out.getStatus().wasOk();
}

// PNG writers: the main thread produces finished images, the workers consume and write them.
class PngWriters
{
public:
    explicit PngWriters (int count)
    {
        for (int i = 0; i < count; ++i)
            workers.emplace_back ([this] { run(); });
    }

    ~PngWriters() { finish(); }

    void add (juce::Image image, juce::File file)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            jobs.push_back ({ std::move (image), std::move (file) });
        }
        wake.notify_one();
    }

    // Waits for every file; returns the number that could not be written.
    int finish()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            closed = true;
        }
        wake.notify_all();
        for (auto& w : workers)
            if (w.joinable())
                w.join();
        return failures.load();
    }

private:
    struct Job
    {
        juce::Image image;
        juce::File file;
    };

    void run()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [this] { return closed || ! jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move (jobs.front());
                jobs.pop_front();
            }
            if (! writePng (job.image, job.file))
            {
                std::lock_guard<std::mutex> lock (mutex);
                std::cerr << "artgen: cannot write " << job.file.getFullPathName() << "\n";
                ++failures;
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool closed = false;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> workers;
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: artgen <output-dir>\n";
        return 2;
    }

    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! outDir.createDirectory())
    {
        std::cerr << "artgen: cannot create " << outDir.getFullPathName() << "\n";
        return 1;
    }

    artgen::Registry painters;
    artgen::addEditorArt (painters);
    artgen::addPedalsArt (painters);
    artgen::addRackArt (painters);
    artgen::addCabArt (painters);
    artgen::addAmpArt (painters);

    int failures = 0;
    for (auto& entry : painters)
        if (artgen::findEntry (entry.first.c_str()) == nullptr)
        {
            std::cerr << "artgen: " << entry.first << " is not in the manifest\n";
            ++failures;
        }

    PngWriters writers (3);
    for (const auto& entry : artgen::manifest)
    {
        const auto it = painters.find (entry.fileName);
        if (it == painters.end())
        {
            std::cerr << "artgen: no painter for " << entry.fileName << "\n";
            ++failures;
            continue;
        }

        auto image = it->second (entry.width, entry.height);
        if (image.getWidth() != entry.width || image.getHeight() != entry.height)
        {
            std::cerr << "artgen: " << entry.fileName << " came out " << image.getWidth() << "x" << image.getHeight()
                      << ", expected " << entry.width << "x" << entry.height << "\n";
            ++failures;
            continue;
        }

        writers.add (std::move (image), outDir.getChildFile (entry.fileName));
    }

    failures += writers.finish();

    // JUCE's font singletons outlive main() unless they are deleted here.
    artgen::Fonts::release();
    juce::DeletedAtShutdown::deleteAll();
    return failures == 0 ? 0 : 1;
}
