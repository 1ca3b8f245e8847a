// The built-in cab impulse-response catalogue: the shipped entries and their file formats,
// the WAV chunk check, the sort keys and the order.
#include <gtest/gtest.h>

#include "DSP/BuiltInCabIrs.h"

#include <climits>
#include <cstring>

namespace
{
// Compares the embedded cab responses and the functions that select and order them with
// hand-written expectations. One test reads each shipped entry's header bytes through the
// little-endian helpers and matches them to the table of expected formats. The others build small
// WAV images in memory, pass them to the chunk check or to the catalogue builder, and compare the
// verdicts, names, keys and order. File names go to the key parser on their own. Catalogue entries
// point into the fixture bytes, so a fixture must outlive the catalogue built from it.
uint32_t le32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }
// Both bytes promote to int and the shift by 8 stays well inside it, so no widening cast is needed
// before the shift, unlike the shift by 24 in le32.
uint16_t le16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// A small RIFF/WAVE builder for fixtures: chunks are appended in the order given.
struct WavBuilder
{
    std::vector<uint8_t> bytes;

    // Leaves 12 bytes, so the first chunk appended starts at offset 12.
    WavBuilder()
    {
        tag ("RIFF");
        u32 (0); // length is ignored by the check
        tag ("WAVE");
    }
    // Reads exactly four characters, so a shorter id needs its own padding, as in "fmt " with the
    // trailing space.
    WavBuilder& tag (const char* t)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) t[i]);
        return *this;
    }
    // Keeps only the low 16 bits of v, low byte first; the casts drop the rest.
    WavBuilder& u16 (uint32_t v)
    {
        bytes.push_back ((uint8_t) v);
        bytes.push_back ((uint8_t) (v >> 8));
        return *this;
    }
    // Low half first keeps the whole value little-endian: 48000 is 0xBB80 and comes out as 80 BB
    // 00 00.
    WavBuilder& u32 (uint32_t v) { return u16 (v & 0xffff).u16 (v >> 16); }
    // The byte rate and frame size are derived from the other arguments: 48000 Hz mono at 24 bits
    // gives 3 bytes a frame and 144000 bytes a second. The 16 fixed bytes are written whatever the
    // length says, so a shorter chunk has to be put together by hand from tag, u32 and raw.
    WavBuilder& fmt (int formatTag, int channels, uint32_t rate, int bits, uint32_t length = 16)
    {
        tag ("fmt ").u32 (length).u16 ((uint32_t) formatTag).u16 ((uint32_t) channels).u32 (rate);
        u32 (rate * (uint32_t) (channels * bits / 8)).u16 ((uint32_t) (channels * bits / 8)).u16 ((uint32_t) bits);
        // A length of 18 adds two zero bytes, which read as a cbSize of 0.
        for (uint32_t i = 16; i < length; ++i)
            bytes.push_back (0);
        return *this;
    }
    WavBuilder& chunk (const char* id, uint32_t length, bool pad = true)
    {
        tag (id).u32 (length);
        // The pad byte is not counted in the length field: a length of 3 appends four filler
        // bytes, which puts the next chunk on an even offset.
        bytes.insert (bytes.end(), length + (pad ? (length & 1u) : 0u), 0x11);
        return *this;
    }
    WavBuilder& data (uint32_t length) { return chunk ("data", length); }
    WavBuilder& raw (size_t n)
    {
        bytes.insert (bytes.end(), n, 0);
        return *this;
    }
};

bool accepts (const WavBuilder& w) { return isUsableCabWav (w.bytes.data(), w.bytes.size()); }

struct ShippedEntry
{
    const char* name;
    int rate, bits;
    // The header is 12 bytes of RIFF and WAVE, 8 + 16 of "fmt " and 8 of the data chunk's id and
    // length, 44 in all; an 18-byte "fmt " makes it 46.
    size_t bytes, headerBytes;
};

const ShippedEntry shipped[] = {
    { "AMBER I", 44100, 24, 34428, 44 },   { "AMBER II", 48000, 24, 15182, 44 },  { "AMBER III", 48000, 24, 15182, 44 },
    { "BRONZE I", 48000, 24, 15182, 44 },  { "BRONZE II", 48000, 24, 15182, 44 }, { "CHROME I", 44100, 16, 44176, 44 },
    { "CINDER I", 48000, 24, 15182, 44 },  { "CINDER II", 48000, 24, 15182, 44 }, { "GOLD I", 44100, 16, 44176, 44 },
    { "GOLD II", 48000, 24, 6646, 46 },    { "IVORY I", 48000, 24, 31576, 46 },   { "IVORY II", 44100, 16, 44180, 44 },
    { "ONYX II", 44100, 16, 32994, 44 },   { "ONYX III", 44100, 24, 26540, 44 },  { "PEARL I", 48000, 24, 15182, 44 },
    { "PEARL II", 48000, 24, 15182, 44 },  { "PEARL III", 48000, 24, 15182, 44 }, { "SABLE I", 48000, 24, 15182, 44 },
    { "SABLE II", 48000, 24, 15182, 44 },  { "SABLE III", 48000, 24, 15182, 44 }, { "SILVER II", 44100, 16, 44180, 44 },
    { "SMOKE I", 48000, 24, 15182, 44 },   { "SMOKE II", 48000, 24, 15182, 44 },  { "VELVET I", 48000, 24, 15182, 44 },
    { "VELVET II", 48000, 24, 15182, 44 }, { "VELVET III", 48000, 24, 15182, 44 },
};
} // namespace

TEST (BuiltInCabIrs, ShippedCatalogueHasTheTwentySixEntriesInOrder)
{
    const auto& catalogue = builtInCabIrs();
    // Fatal on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ (catalogue.size(), std::size (shipped));
    EXPECT_EQ (&catalogue, &builtInCabIrs()); // built once

    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& e = catalogue[i];
        const auto& x = shipped[i];
        SCOPED_TRACE (x.name);
        EXPECT_EQ (e.name, x.name);
        // None of the shipped names carries an Orv Cab number, so they share the largest key and
        // their order comes from the names.
        EXPECT_EQ (e.sortKey, INT_MAX);
        // Stops before the fixed-offset reads below if the entry has another size than expected.
        ASSERT_EQ (e.size, x.bytes);

        // Plain mono integer PCM with only "fmt " and "data": the file size follows from the
        // header and the sample count.
        const auto* b = static_cast<const uint8_t*> (e.data);
        EXPECT_EQ (std::memcmp (b, "RIFF", 4), 0);
        // The RIFF length leaves out its own tag and length field, 8 bytes.
        EXPECT_EQ (le32 (b + 4), e.size - 8);
        EXPECT_EQ (std::memcmp (b + 8, "WAVE", 4), 0);
        EXPECT_EQ (std::memcmp (b + 12, "fmt ", 4), 0);
        const auto fmtLength = le32 (b + 16);
        EXPECT_EQ (fmtLength, x.headerBytes == 46 ? 18u : 16u);
        EXPECT_EQ (le16 (b + 20), 1);  // integer PCM, no extensible header
        EXPECT_EQ (le16 (b + 22), 1);  // mono
        EXPECT_EQ ((int) le32 (b + 24), x.rate);
        EXPECT_EQ (le32 (b + 28), (uint32_t) (x.rate * x.bits / 8));
        EXPECT_EQ (le16 (b + 32), x.bits / 8);
        EXPECT_EQ (le16 (b + 34), x.bits);
        if (fmtLength == 18)
        {
            EXPECT_EQ (le16 (b + 36), 0); // cbSize
        }
        // 12 bytes of RIFF header and 8 of chunk header come before the fmt contents, so the data
        // chunk starts at 36 or 38.
        const auto* dataChunk = b + 20 + fmtLength;
        EXPECT_EQ (std::memcmp (dataChunk, "data", 4), 0);
        const auto dataLength = le32 (dataChunk + 4);
        EXPECT_EQ (x.headerBytes + dataLength + (dataLength & 1u), e.size);
    }
}

TEST (BuiltInCabIrs, ChunkCheckAcceptsAndRejects)
{
    struct Case
    {
        const char* what;
        WavBuilder wav;
        bool accepted;
    };
    // The chained calls return a reference to this temporary; plain auto and the by-value wav
    // member copy it before it is destroyed.
    auto base = [] { return WavBuilder(); };
    auto notRiff = base().fmt (1, 1, 48000, 24).data (6);
    notRiff.bytes[0] = 'X';
    auto notWave = base().fmt (1, 1, 48000, 24).data (6);
    notWave.bytes[11] = 'X';
    auto tooShort = base().fmt (1, 1, 48000, 16).chunk ("data", 2);
    // Cuts the 46-byte image inside the data chunk's length field.
    tooShort.bytes.resize (43);

    // The extra zero bytes in some rejected cases keep the file longer than the 43-byte one, so
    // that size alone does not explain the result: the 14-byte fmt case has 54 bytes and the empty
    // data case 52. Without the pad skip after the 3-byte LIST, the next chunk header would be
    // read one byte early. Seven trailing bytes cannot hold another 8-byte chunk header.
    Case cases[] = {
        { "16-bit mono", base().fmt (1, 1, 44100, 16).data (4), true },
        { "24-bit mono, fmt of 18", base().fmt (1, 1, 48000, 24, 18).data (6), true },
        { "32-bit float stereo", base().fmt (3, 2, 96000, 32).data (16), true },
        { "rates at both limits", base().fmt (1, 1, 8000, 16).fmt (1, 1, 384000, 16).data (4), true },
        { "data before fmt", base().data (4).fmt (1, 1, 48000, 16), true },
        { "odd chunk with its pad byte skipped", base().chunk ("LIST", 3).fmt (1, 1, 48000, 16).data (4), true },
        { "fewer than 8 trailing bytes", base().fmt (1, 1, 48000, 16).data (4).raw (7), true },
        { "8-bit samples", base().fmt (1, 1, 48000, 8).data (4), false },
        { "3 channels", base().fmt (1, 3, 48000, 16).data (6), false },
        { "sample rate 7999", base().fmt (1, 1, 7999, 16).data (4), false },
        { "sample rate 384001", base().fmt (1, 1, 384001, 16).data (4), false },
        { "fmt of 14 bytes", base().tag ("fmt ").u32 (14).raw (14).data (4).raw (8), false },
        { "empty data", base().fmt (1, 1, 48000, 16).data (0).raw (8), false },
        { "chunk running past the end", base().fmt (1, 1, 48000, 16).tag ("data").u32 (100).raw (10), false },
        { "extensible format tag", base().fmt (0xfffe, 1, 48000, 24, 40).data (6), false },
        { "ADPCM format tag", base().fmt (2, 1, 48000, 16).data (4), false },
        { "no fmt", base().chunk ("LIST", 20).data (12), false },
        { "no data", base().fmt (1, 1, 48000, 16).chunk ("LIST", 20), false },
        { "not RIFF", notRiff, false },
        { "not WAVE", notWave, false },
        { "43 bytes", tooShort, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (accepts (c.wav), c.accepted) << c.what;

    // The length is non-zero here, so the null pointer itself has to be caught.
    EXPECT_FALSE (isUsableCabWav (nullptr, 100));
}

TEST (BuiltInCabIrs, SortKeysOfOrvCabNames)
{
    struct Case
    {
        const char* file;
        int key;
    } cases[] = {
        { "Orv Cab 12.wav", 12 },
        { "Orv Cab 0.wav", 1 },
        { "Orv Cab .wav", 1 },
        { "Orv Cab  7 .wav", 7 },
        { "Orv Cab 3.WAV", INT_MAX },  // the ending test ignores case, the cut does not
        { "orv cab 3.wav", INT_MAX },  // the prefix keeps its case
        { "Orv Cab 3b.wav", INT_MAX },
        { "Orv Cab -3.wav", INT_MAX },
        { "Orv Cab 3.wav.txt", INT_MAX },
        { "AMBER I.wav", INT_MAX },
        { "Orv Cab 2147483647.wav", INT_MAX },
        { "Orv Cab 2147483648.wav", INT_MAX },
        { "Orv Cab 99999999999999999999999999.wav", INT_MAX }, // too long for any integer
        { "Orv Cab 000000000000000000042.wav", 42 },
    };
    // Numbers below 1 and a missing number give 1, while anything that does not parse gives
    // INT_MAX and sorts after the numbered names. The number 2147483647 equals that fallback key
    // where int has 32 bits. Leading zeros do not count as overflow: 21 digits ending in 42 still
    // give 42.
    for (auto& c : cases)
        EXPECT_EQ (parseOrvCabNumber (c.file), c.key) << c.file;
}

TEST (BuiltInCabIrs, CatalogueSkipsUnusableResourcesAndSortsTheRest)
{
    const auto good = WavBuilder().fmt (1, 1, 48000, 24).data (6);
    // Differs from the good image in its sample width and the fields derived from it; both are 50
    // bytes long.
    const auto bad = WavBuilder().fmt (1, 1, 48000, 8).data (6);
    const auto* g = good.bytes.data();
    const int gs = (int) good.bytes.size();

    // Nine of the fourteen resources should survive. They are listed out of order, so the expected
    // sequence can come only from sorting.
    const std::vector<CabIrResource> resources {
        { "GOLD_10_wav", "GOLD 10.wav", g, gs },
        { "AMBER_III_wav", "AMBER III.wav", g, gs },
        { "Orv_Cab_12_wav", "Orv Cab 12.wav", g, gs },
        { "GOLD_9_wav", "GOLD 9.wav", g, gs },
        { "AMBER_I_wav", "AMBER I.wav", g, gs },
        { "Orv_Cab_2_WAV", "Orv Cab 2.WAV", g, gs },        // ".WAV" passes; its key does not parse
        { "AMBER_II_wav", "AMBER II.wav", g, gs },
        { "Spaced_wav", "  Spaced  .wav", g, gs },            // name trimmed
        { "_wav", ".wav", g, gs },                            // empty name
        { "no_file", nullptr, g, gs },                        // no file name
        { "notes_txt", "notes.txt", g, gs },                  // not a WAV name
        { "missing_wav", "missing.wav", nullptr, 0 },         // no data
        { "empty_wav", "empty.wav", g, 0 },                   // size below 1
        { "eight_bit_wav", "eight bit.wav", bad.bytes.data(), (int) bad.bytes.size() },
    };

    const auto catalogue = buildBuiltInCabIrs (resources);
    juce::StringArray names;
    for (auto& e : catalogue)
        names.add (e.name);
    // Key 12 goes first and the rest tie on INT_MAX, falling back to the name. The double bar is
    // the empty name, which sorts ahead of the others. GOLD 9 precedes GOLD 10, so digits compare
    // as numbers, where a plain character comparison would put 10 first.
    EXPECT_EQ (names.joinIntoString ("|"), "Orv Cab 12||AMBER I|AMBER II|AMBER III|GOLD 9|GOLD 10|Orv Cab 2|Spaced");

    ASSERT_EQ (catalogue.size(), (size_t) 9);
    EXPECT_EQ (catalogue[0].sortKey, 12);
    EXPECT_EQ (catalogue[1].sortKey, INT_MAX);
    // The entry holds the resource's own pointer, not a copy of the bytes.
    EXPECT_EQ (catalogue[0].data, g);
    EXPECT_EQ (catalogue[0].size, good.bytes.size());
}

TEST (BuiltInCabIrs, EmptyResourceListGivesAnEmptyCatalogue)
{
    EXPECT_TRUE (buildBuiltInCabIrs ({}).empty());
}
