// artgen: draws the editor's 53 PNG images into a folder (usage: artgen <output-dir>).
// Deterministic: one thread, no clocks, noise seeded from fixed names, so two runs write
// identical bytes. Needs no display: JUCE's software renderer draws into memory.
#include "ArtManifest.h"
#include "ArtPainters.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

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
    for (auto& [name, painter] : painters)
        if (artgen::findEntry (name.c_str()) == nullptr)
        {
            std::cerr << "artgen: " << name << " is not in the manifest\n";
            ++failures;
        }

    for (const auto& entry : artgen::manifest)
    {
        const auto it = painters.find (entry.fileName);
        if (it == painters.end())
        {
            std::cerr << "artgen: no painter for " << entry.fileName << "\n";
            ++failures;
            continue;
        }

        const auto image = it->second (entry.width, entry.height);
        if (image.getWidth() != entry.width || image.getHeight() != entry.height)
        {
            std::cerr << "artgen: " << entry.fileName << " came out " << image.getWidth() << "x" << image.getHeight()
                      << ", expected " << entry.width << "x" << entry.height << "\n";
            ++failures;
            continue;
        }

        if (! writePng (image, outDir.getChildFile (entry.fileName)))
        {
            std::cerr << "artgen: cannot write " << entry.fileName << "\n";
            ++failures;
        }
    }

    return failures == 0 ? 0 : 1;
}
