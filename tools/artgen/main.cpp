// artgen (placeholder): writes the 53 embedded images as plain tiles with their final
// names and pixel sizes. Usage: artgen <output-dir>. The real artwork generator replaces
// this file; until then every page shows flat colour.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{
struct Image
{
    const char* file;
    int width, height;
};

// Table order of the images (the fonts sit between the two runs in the resource table).
const Image images[] = {
    { "orvLAB_logo.png", 189, 64 },
    { "ORVVIX_ICON.png", 1024, 1024 },
    { "QEN_ICON_AMP_OFF.png", 96, 48 },
    { "QEN_ICON_AMP_ON.png", 96, 48 },
    { "QEN_ICON_CAB_OFF.png", 72, 48 },
    { "QEN_ICON_CAB_ON.png", 72, 48 },
    { "QEN_ICON_PED_OFF.png", 72, 48 },
    { "QEN_ICON_PED_ON.png", 72, 48 },
    { "QEN_ICON_SFX_OFF.png", 96, 48 },
    { "QEN_ICON_SFX_ON.png", 96, 48 },
    { "TUNER_ICON.png", 60, 60 },
    { "VIX_CH1_Icon.png", 120, 60 },
    { "VIX_CH2_Icon.png", 120, 60 },
    { "CAB_BG.png", 1488, 864 },
    { "CAB_EQLED_ON.png", 168, 144 },
    { "CAB_BRISKLED_ON.png", 168, 144 },
    { "VIX_CAB_GRID.png", 1488, 864 },
    { "VIX_CAB_SLIDER_BLACK.png", 144, 144 },
    { "VIX_CAB_SLIDER_GREEN.png", 144, 144 },
    { "VIX_CAB_SLIDER_RED.png", 144, 144 },
    { "VIX_AMP_RARU_BG.png", 1984, 1152 },
    { "VIX_AMP_RARU_KNOB.png", 72, 72 },
    { "VIX_AMP_RARU_LED.png", 72, 72 },
    { "VIX_AMP_RARU_SWITCH.png", 168, 108 },
    { "VIX_AMP_ZAVO_BG.png", 1488, 864 },
    { "VIX_AMP_ZAVO_KNOB.png", 72, 72 },
    { "VIX_AMP_ZAVO_SWITCH.png", 108, 192 },
    { "VIX_ELE_KNOB.png", 120, 120 },
    { "VIX_ELE_LED.png", 96, 96 },
    { "VIX_ELE_TOGGLE.png", 72, 72 },
    { "VIX_MORSO_KNOB.png", 120, 120 },
    { "VIX_MORSO_LED.png", 120, 120 },
    { "VIX_MORSO_SWITCH.png", 72, 72 },
    { "VIX_MORSO_TOGGLE.png", 72, 72 },
    { "VIX_PEDALS_BG.png", 1488, 864 },
    { "VIX_SNAP_KNOB.png", 120, 120 },
    { "VIX_SNAP_LED.png", 96, 96 },
    { "VIX_SNAP_TOGGLE.png", 72, 72 },
    { "QEN_RACK_BG.png", 1488, 864 },
    { "QEN_RACK_DLY_KNOB.png", 96, 96 },
    { "LED_RACK_CHO_SWITCH_ON.png", 96, 96 },
    { "VIX_DLY_CHO.png", 48, 96 },
    { "VIX_DLY_MS.png", 48, 96 },
    { "VIX_DLY_SYNC.png", 120, 120 },
    { "VIX_RACK_BG.png", 1488, 864 },
    { "VIX_RACK_CHO_KNOB.png", 96, 96 },
    { "VIX_RACK_CHO_LED_OFF.png", 96, 96 },
    { "VIX_RACK_CHO_LED_ON.png", 96, 96 },
    { "VIX_RACK_DLY_KNOB.png", 96, 96 },
    { "VIX_RACK_DLY_SWITCH_ON.png", 96, 96 },
    { "VIX_RACK_REV_KNOB.png", 96, 96 },
    { "VIX_RACK_REV_SWITCH_ON.png", 144, 168 },
    { "QEN_Z0_BG.png", 1488, 1080 },
};

void put32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((uint8_t) (v >> shift));
}

void putChunk (std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    put32 (out, (uint32_t) body.size());
    const size_t start = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), body.begin(), body.end());
    put32 (out, (uint32_t) crc32 (0, out.data() + start, (uInt) (out.size() - start)));
}

// An 8-bit RGBA PNG: a flat tile in a colour taken from the name, with a darker frame.
bool encodePng (const Image& image, std::vector<uint8_t>& out)
{
    uint32_t h = 2166136261u;
    for (const char* p = image.file; *p != 0; ++p)
        h = (h ^ (uint8_t) *p) * 16777619u;
    const uint8_t r = (uint8_t) (60 + (h & 0x7f)), g = (uint8_t) (60 + ((h >> 8) & 0x7f)),
                  b = (uint8_t) (60 + ((h >> 16) & 0x7f));

    std::vector<uint8_t> raw;
    raw.reserve ((size_t) image.height * ((size_t) image.width * 4 + 1));
    for (int y = 0; y < image.height; ++y)
    {
        raw.push_back (0); // filter: none
        for (int x = 0; x < image.width; ++x)
        {
            const bool frame = x < 2 || y < 2 || x >= image.width - 2 || y >= image.height - 2;
            raw.push_back (frame ? (uint8_t) (r / 2) : r);
            raw.push_back (frame ? (uint8_t) (g / 2) : g);
            raw.push_back (frame ? (uint8_t) (b / 2) : b);
            raw.push_back (255);
        }
    }

    uLongf packedSize = compressBound ((uLong) raw.size());
    std::vector<uint8_t> packed (packedSize);
    if (compress2 (packed.data(), &packedSize, raw.data(), (uLong) raw.size(), 9) != Z_OK)
        return false;
    packed.resize (packedSize);

    static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.assign (signature, signature + sizeof (signature));
    std::vector<uint8_t> header;
    put32 (header, (uint32_t) image.width);
    put32 (header, (uint32_t) image.height);
    header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8 bits, RGBA, deflate, no filter set, no interlace
    putChunk (out, "IHDR", header);
    putChunk (out, "IDAT", packed);
    putChunk (out, "IEND", {});
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: artgen <output-dir>\n";
        return 2;
    }
    for (const auto& image : images)
    {
        std::vector<uint8_t> png;
        const std::string path = std::string (argv[1]) + "/" + image.file;
        if (! encodePng (image, png))
        {
            std::cerr << "artgen: cannot encode " << image.file << "\n";
            return 1;
        }
        std::ofstream f (path, std::ios::binary | std::ios::trunc);
        f.write (reinterpret_cast<const char*> (png.data()), (std::streamsize) png.size());
        if (! f)
        {
            std::cerr << "artgen: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
