// `assets`: the embedded resource table, as a listing or as one contact sheet of every image.
#include "CliCommon.h"

#include "Platform/EmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace cli
{
namespace
{
// One row of the embedded table. The data pointer refers to the program's built-in bytes and is
// not owned, so copies are cheap.
struct Resource
{
    int index = 0; // 1-based table position
    juce::String name, file, kind;
    const char* data = nullptr;
    int size = 0;
};

// Takes a 0-based position, which must be below resourceCount, and stores it 1-based for display:
// position 0 becomes index 1.
Resource resourceAt (int i)
{
    Resource r;
    r.index = i + 1;
    r.name = BinaryData::resourceNames[i];
    r.file = juce::CharPointer_UTF8 (BinaryData::resourceSourceFilenames[i]);
    // "Logo.PNG" gives "png", so later comparisons need only the lower-case form. A name without a
    // dot gives the whole name.
    r.kind = r.file.fromLastOccurrenceOf (".", false, false).toLowerCase();
    // The call also fills in r.size through its reference parameter.
    r.data = BinaryData::getNamedResource (BinaryData::resourceNames[i], r.size);
    return r;
}

// Width and height from a PNG's IHDR chunk (big-endian, right after the signature).
juce::Point<int> pngSize (const Resource& r)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // The 24 bytes are 8 of signature, 4 of chunk length, 4 of chunk type and 4 each for width and
    // height. The size is tested first so that the comparisons and reads stay inside the data; a
    // mismatch returns 0 by 0.
    if (r.data == nullptr || r.size < 24 || std::memcmp (r.data, signature, sizeof (signature)) != 0
        || std::memcmp (r.data + 12, "IHDR", 4) != 0)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*> (r.data) + 16;
    // The bytes 00 00 01 90 give 256 + 144 = 400.
    const auto be32 = [] (const unsigned char* b) { return (int) ((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]); };
    return { be32 (p), be32 (p + 4) };
}

// Prints one tab-separated row per resource in the order of the heading. Resources that are not
// PNG files show 0 for width and height.
int list()
{
    std::cout << "index\tresource\tfile\tkind\tbytes\twidth\theight\n";
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        const auto r = resourceAt (i);
        const auto size = r.kind == "png" ? pngSize (r) : juce::Point<int>();
        std::cout << r.index << '\t' << r.name << '\t' << r.file << '\t' << r.kind << '\t' << r.size << '\t'
                  << size.x << '\t' << size.y << '\n';
    }
    return ok;
}

// Uses the embedded typeface, and falls back to the default font when the resource is absent or
// cannot be turned into a typeface.
juce::Font labelFont (float height)
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource ("MontserratMedium_ttf", size))
        if (auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size))
            return juce::Font (face).withHeight (height);
    return juce::Font (height);
}

// Every image scaled into a cell of its own, over a checkerboard so that transparency
// shows, labelled with its table index, file name and pixel size.
int contactSheet (const juce::File& out)
{
    constexpr int columns = 6, cell = 240, thumb = 200, labelHeight = 34, margin = 12;
    std::vector<Resource> images;
    for (int i = 0; i < BinaryData::resourceCount; ++i)
        if (auto r = resourceAt (i); r.kind == "png")
            images.push_back (r);

    // Rounds up so that a partly filled last row still gets its space: 13 images give (13 + 5) / 6
    // = 3 rows.
    const int rows = ((int) images.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cell + 2 * margin, rows * (cell + labelHeight) + 2 * margin, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202124));
    const auto font = labelFont (13.0f);

    for (size_t n = 0; n < images.size(); ++n)
    {
        const auto& r = images[n];
        // Image n = 8 falls in column 2, row 1, so x = 12 + 2 * 240 = 492 and y = 12 + 274 = 286.
        // Its picture box then starts at 512, 294.
        const int x = margin + (int) (n % columns) * cell, y = margin + (int) (n / columns) * (cell + labelHeight);
        const juce::Rectangle<int> box (x + (cell - thumb) / 2, y + 8, thumb, thumb);

        // The squares are 10 pixels wide and thumb is a multiple of 10, so they fill the box
        // exactly without running over its edge.
        for (int cy = 0; cy < thumb; cy += 10)
            for (int cx = 0; cx < thumb; cx += 10)
            {
                g.setColour (((cx + cy) / 10) % 2 == 0 ? juce::Colour (0xff3c3c3c) : juce::Colour (0xff5a5a5a));
                g.fillRect (box.getX() + cx, box.getY() + cy, 10, 10);
            }

        const auto image = juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
        g.setFont (font);
        if (image.isValid())
        {
            // Large images shrink to fit with their proportions kept, while small ones stay at
            // their own size in the middle of the box.
            g.drawImageWithin (image, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                               juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        }
        else
        {
            g.setColour (juce::Colours::red);
            g.drawText ("cannot decode", box, juce::Justification::centred);
        }

        g.setColour (juce::Colours::white);
        // The box ends at y + 208, so the two 16-pixel caption lines at y + 212 and y + 228 lie
        // below it and end before the next row at y + 274. An image that could not be decoded is
        // captioned 0 x 0.
        g.drawText (juce::String (r.index) + "  " + r.file, x, y + thumb + 12, cell, 16, juce::Justification::centred);
        g.setColour (juce::Colour (0xffb0b0b0));
        g.drawText (juce::String (image.getWidth()) + " x " + juce::String (image.getHeight()), x, y + thumb + 28, cell, 16,
                    juce::Justification::centred);
    }

    // A FileOutputStream on an existing file starts writing at its end, so an old sheet has to go
    // first or the new one would be appended to it.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (sheet, stream))
        fail (refused, "cannot write the contact sheet to " + out.getFullPathName());
    return ok;
}
} // namespace

// Accepts exactly one of the two forms. "--list" followed by anything else falls through to the
// final usage failure, which does not return.
int runAssets (Args& args)
{
    const auto option = args.next ("--list or --contact-sheet FILE.png");
    if (option == "--list" && args.empty())
        return list();
    if (option == "--contact-sheet")
    {
        const auto path = args.next ("the contact sheet's file name");
        if (! args.empty())
            fail (usage, "assets --contact-sheet takes one file name");
        return contactSheet (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    }
    fail (usage, "assets expects --list or --contact-sheet FILE.png");
}
} // namespace cli
