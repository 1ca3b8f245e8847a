/*
 * Filters the embedded resources down to usable WAV files and sorts them into a catalogue that is
 * cached for the life of the process. The first call to builtInCabIrs lists the resource table and
 * hands it to buildBuiltInCabIrs, which checks each file's chunks and derives its sort key from
 * its name. Entries point at the resource bytes without copying them, so those bytes must outlive
 * the catalogue. Callers address entries by position, so a change to the filter or the order
 * renumbers them.
 */
#include "DSP/BuiltInCabIrs.h"

#include "Platform/EmbeddedResources.h"

#include <algorithm>
#include <cstring>

namespace
{
// Assembling single bytes works at any alignment and host byte order: 44 AC 00 00 (hex) reads as
// 44100. The casts come before the shifts so that a high top byte never lands in a signed int's
// sign bit.
uint32_t readLE32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t readLE16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// The largest int, so that names without a number sort after the numbered ones.
constexpr int noOrvCabNumber = 2147483647;
} // namespace

bool isUsableCabWav (const void* data, size_t size)
{
    if (data == nullptr || size < 44)
        return false;
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0)
        return false;

    bool sawFmt = false, sawData = false;
    size_t pos = 12;
    while (pos + 8 <= size)
    {
        const uint8_t* header = bytes + pos;
        // Held in 64 bits so that adding a length near 4 GB to the body offset cannot wrap past
        // the bounds check.
        const uint64_t length = readLE32 (header + 4);
        const size_t body = pos + 8;
        if (body + length > size)
            return false;

        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            // The bit depth sits at bytes 14 and 15 of the body, so 16 bytes must be there before
            // the reads below.
            if (length < 16)
                return false;
            const uint8_t* f = bytes + body;
            const auto tag = readLE16 (f);
            const auto channels = readLE16 (f + 2);
            const auto rate = readLE32 (f + 4);
            const auto bits = readLE16 (f + 14);
            if ((tag != 1 && tag != 3) || (channels != 1 && channels != 2) || rate < 8000 || rate > 384000
                || (bits != 16 && bits != 24 && bits != 32))
                return false;
            sawFmt = true;
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            if (length == 0)
                return false;
            sawData = true;
        }

        // Chunks are padded to an even length: one at 12 with length 5 has its body at 20 and the
        // next header at 26.
        pos = body + (size_t) length + (length & 1u);
    }
    return sawFmt && sawData;
}

int parseOrvCabNumber (const juce::String& fileName)
{
    if (! fileName.startsWith ("Orv Cab ") || ! fileName.endsWithIgnoreCase (".wav"))
        return noOrvCabNumber;

    auto rest = fileName.fromFirstOccurrenceOf ("Orv Cab ", false, false);
    const int cut = rest.lastIndexOf (".wav");
    if (cut >= 0)
        rest = rest.substring (0, cut);
    rest = rest.trim();

    if (! rest.containsOnly ("0123456789"))
        return noOrvCabNumber;
    // Digit runs too long for an int keep the largest key rather than wrapping (more than
    // 18 significant digits would overflow even the 64-bit reader).
    rest = rest.trimCharactersAtStart ("0");
    if (rest.length() > 10)
        return noOrvCabNumber;
    const auto value = rest.isEmpty() ? (juce::int64) 0 : rest.getLargeIntValue();
    // Number 0 becomes 1, and a ten-digit number such as 3000000000 is capped at the largest key.
    return (int) juce::jlimit ((juce::int64) 1, (juce::int64) noOrvCabNumber, value);
}

std::vector<BuiltInCabIr> buildBuiltInCabIrs (const std::vector<CabIrResource>& resources)
{
    std::vector<BuiltInCabIr> catalogue;
    catalogue.reserve (resources.size());

    for (auto& r : resources)
    {
        if (r.originalFilename == nullptr)
            continue;
        const juce::String fileName (juce::CharPointer_UTF8 (r.originalFilename));
        if (! fileName.endsWithIgnoreCase (".wav"))
            continue;
        // The size must be known to be positive before the cast below, which would turn a negative
        // one into a huge length.
        if (r.data == nullptr || r.size < 1)
            continue;
        if (! isUsableCabWav (r.data, (size_t) r.size))
            continue;

        BuiltInCabIr entry;
        entry.data = r.data;
        entry.size = (size_t) r.size;
        const int dot = fileName.lastIndexOfChar ('.');
        entry.name = (dot < 0 ? fileName : fileName.substring (0, dot)).trim();
        entry.sortKey = parseOrvCabNumber (fileName);
        catalogue.push_back (std::move (entry));
    }

    std::sort (catalogue.begin(), catalogue.end(), [] (const BuiltInCabIr& a, const BuiltInCabIr& b)
    {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        // Natural order compares digit runs as numbers, so "Room 2" comes before "Room 10". It
        // also settles equal keys, such as those of "Orv Cab 7" and "Orv Cab 07".
        return a.name.compareNatural (b.name) < 0;
    });
    return catalogue;
}

const std::vector<BuiltInCabIr>& builtInCabIrs()
{
    static const std::vector<BuiltInCabIr> catalogue = []
    {
        std::vector<CabIrResource> resources;
        resources.reserve ((size_t) BinaryData::resourceCount);
        for (int i = 0; i < BinaryData::resourceCount; ++i)
        {
            CabIrResource r;
            r.resourceName = BinaryData::resourceNames[i];
            r.originalFilename = BinaryData::getNamedResourceOriginalFilename (r.resourceName);
            // This lookup also fills in r.size, through its second argument.
            r.data = BinaryData::getNamedResource (r.resourceName, r.size);
            resources.push_back (r);
        }
        return buildBuiltInCabIrs (resources);
    }();
    return catalogue;
}
