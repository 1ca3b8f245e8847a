// The embedded resource table: its fixed order, the name rule, the hash lookup, the
// original-file-name lookup, and the fonts and images it carries.
#include <gtest/gtest.h>

#include "Platform/EmbeddedResources.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <set>

namespace
{
// Table order, written out independently of the build's list.
const char* const expectedFiles[] = {
    "AMBER I.wav", "AMBER II.wav", "AMBER III.wav", "BRONZE I.wav", "BRONZE II.wav", "CHROME I.wav",
    "CINDER I.wav", "CINDER II.wav", "GOLD I.wav", "GOLD II.wav", "IVORY I.wav", "IVORY II.wav",
    "ONYX II.wav", "ONYX III.wav", "PEARL I.wav", "PEARL II.wav", "PEARL III.wav", "SABLE I.wav",
    "SABLE II.wav", "SABLE III.wav", "SILVER II.wav", "SMOKE I.wav", "SMOKE II.wav", "VELVET I.wav",
    "VELVET II.wav", "VELVET III.wav",
    "80s Banger.orv", "Big Delay Boy.orv", "Boosted JayCeeEm 800.orv", "Bout To Explode.orv",
    "Clean Thick Chorus.orv", "Default.orv", "Expensive Ambiance.orv", "Fingerpicking.orv",
    "Good Ol RockNRoll.orv", "If These Cleans Could Talk.orv", "In Yo Face Solo.orv", "Pop Punk 00s.orv",
    "Push Dem Mids.orv", "Reverb N Delay.orv", "Rock Beast.orv", "Rockstar.orv", "Roomy Brit.orv",
    "Spanky Funky.orv", "The Warmest Clean.orv", "Thick Rhythm.orv", "Through A Telephone.orv",
    "Tight Metal.orv", "Who Said Rock Solo.orv", "Whole Lotta Beans.orv",
    "TQ Bethel Riff.orv", "TQ Bethel.orv", "TQ Cristaline Clean.orv", "TQ Crunch.orv", "TQ Hands.orv",
    "TQ HiGain Amb Vib.orv", "TQ HiGain.orv", "TQ Open chords.orv", "TQ Solo 1.orv", "TQ Solo 2.orv",
    "TQ Solo 80s.orv",
    "orvLAB_logo.png", "ORVVIX_ICON.png", "QEN_ICON_AMP_OFF.png", "QEN_ICON_AMP_ON.png",
    "QEN_ICON_CAB_OFF.png", "QEN_ICON_CAB_ON.png", "QEN_ICON_PED_OFF.png", "QEN_ICON_PED_ON.png",
    "QEN_ICON_SFX_OFF.png", "QEN_ICON_SFX_ON.png", "TUNER_ICON.png", "VIX_CH1_Icon.png", "VIX_CH2_Icon.png",
    "JostBlack.ttf", "MontserratBold.ttf", "MontserratLight.ttf", "MontserratMedium.ttf",
    "CAB_BG.png", "CAB_EQLED_ON.png", "CAB_BRISKLED_ON.png", "VIX_CAB_GRID.png", "VIX_CAB_SLIDER_BLACK.png",
    "VIX_CAB_SLIDER_GREEN.png", "VIX_CAB_SLIDER_RED.png", "VIX_AMP_RARU_BG.png", "VIX_AMP_RARU_KNOB.png",
    "VIX_AMP_RARU_LED.png", "VIX_AMP_RARU_SWITCH.png", "VIX_AMP_ZAVO_BG.png", "VIX_AMP_ZAVO_KNOB.png",
    "VIX_AMP_ZAVO_SWITCH.png", "VIX_ELE_KNOB.png", "VIX_ELE_LED.png", "VIX_ELE_TOGGLE.png",
    "VIX_MORSO_KNOB.png", "VIX_MORSO_LED.png", "VIX_MORSO_SWITCH.png", "VIX_MORSO_TOGGLE.png",
    "VIX_PEDALS_BG.png", "VIX_SNAP_KNOB.png", "VIX_SNAP_LED.png", "VIX_SNAP_TOGGLE.png", "QEN_RACK_BG.png",
    "QEN_RACK_DLY_KNOB.png", "LED_RACK_CHO_SWITCH_ON.png", "VIX_DLY_CHO.png", "VIX_DLY_MS.png",
    "VIX_DLY_SYNC.png", "VIX_RACK_BG.png", "VIX_RACK_CHO_KNOB.png", "VIX_RACK_CHO_LED_OFF.png",
    "VIX_RACK_CHO_LED_ON.png", "VIX_RACK_DLY_KNOB.png", "VIX_RACK_DLY_SWITCH_ON.png", "VIX_RACK_REV_KNOB.png",
    "VIX_RACK_REV_SWITCH_ON.png", "QEN_Z0_BG.png",
};

// Every character that is not an ASCII letter or digit becomes '_'; a leading digit gets
// a '_' in front.
std::string resourceNameFor (const std::string& file)
{
    // Works on bytes, so a character stored as several UTF-8 bytes gives one '_' for each of them.
    std::string name;
    // Bytes are taken as unsigned because std::isalnum is undefined for negative values other than
    // EOF. The c < 0x80 test then turns away bytes that a locale might count as letters.
    for (unsigned char c : file)
        name += (std::isalnum (c) != 0 && c < 0x80) ? (char) c : '_';
    // Runs after the replacement and looks only at the first character: "80s Banger.orv" is
    // "80s_Banger_orv" here and leaves as "_80s_Banger_orv". The emptiness test comes first so
    // that name[0] is read only when there is a character.
    if (! name.empty() && std::isdigit ((unsigned char) name[0]) != 0)
        name = "_" + name;
    return name;
}

// hash = hash * 31 + byte, the byte read as signed (0x80..0xFF negative), modulo 2^32.
uint32_t hashOf (const char* s)
{
    // Unsigned arithmetic makes the overflow wrap modulo 2^32, where a signed accumulator would be
    // undefined. Text with no bytes leaves h at 0.
    uint32_t h = 0;
    // The casts sign-extend the byte: 0xF3 becomes -13 and then 0xFFFFFFF3, so adding it takes 13
    // off the wrapped sum. For plain ASCII nothing changes: "AB" gives 31 * 65 + 66 = 2081.
    for (; *s != 0; ++s)
        h = 31u * h + (uint32_t) (int32_t) (int8_t) *s;
    return h;
}

// One lookup's pointer and size together, so that a test can check both results of a single call.
struct Lookup
{
    const char* data;
    int size;
};

Lookup lookup (const char* name)
{
    // The size starts at -1, which is neither a real size nor the 0 expected for an unknown name.
    // A lookup that left the size unwritten on a miss would therefore be noticed.
    Lookup l { nullptr, -1 };
    l.data = BinaryData::getNamedResource (name, l.size);
    return l;
}

juce::File sourceFile (const juce::String& relative)
{
    // ORV_SOURCE_DIR has to be an absolute path, as juce::File requires, and the source tree has
    // to be present when the tests run.
    return juce::File (ORV_SOURCE_DIR).getChildFile (relative);
}
} // namespace

TEST (EmbeddedResources, TableHoldsTheFilesInTheirFixedOrderUnderRuleNames)
{
    // Both counts are asserted before the loop, because the table's count also indexes
    // expectedFiles; a longer table would read past the end of the list.
    ASSERT_EQ (BinaryData::resourceCount, 118);
    ASSERT_EQ (std::size (expectedFiles), (size_t) 118);
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        SCOPED_TRACE (expectedFiles[i]);
        EXPECT_STREQ (BinaryData::resourceSourceFilenames[i], expectedFiles[i]);
        // The std::string makes the comparison one of characters, not of pointers.
        EXPECT_EQ (std::string (BinaryData::resourceNames[i]), resourceNameFor (expectedFiles[i]));
    }
    // The rule's own examples.
    EXPECT_EQ (resourceNameFor ("AMBER I.wav"), "AMBER_I_wav");
    EXPECT_EQ (resourceNameFor ("80s Banger.orv"), "_80s_Banger_orv");
    // Spot checks at group borders: 26 .wav files come first, so index 26 is the first preset.
    // After them and the 35 presets, index 61 is the first image and 63 the third.
    EXPECT_STREQ (BinaryData::resourceNames[26], "_80s_Banger_orv");
    EXPECT_STREQ (BinaryData::resourceNames[63], "QEN_ICON_AMP_OFF_png");
}

// Goes round from index to name to data and file name. The data need only be present and not empty
// here; the tests further down look at the contents of presets, fonts and images.
TEST (EmbeddedResources, EveryNameIsFoundWithItsBytesAndFileName)
{
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        const char* name = BinaryData::resourceNames[i];
        SCOPED_TRACE (name);
        const auto l = lookup (name);
        ASSERT_NE (l.data, nullptr);
        EXPECT_GT (l.size, 0);
        // Comparing with row i shows that the name leads back to its own row and not to another
        // one.
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (name), BinaryData::resourceSourceFilenames[i]);
    }
}

TEST (EmbeddedResources, HashesAreDistinctNonZeroAndFollowTheRule)
{
    // Fixed values pin hashOf itself first; otherwise the loop could find distinct hashes under a
    // rule the table does not use.
    EXPECT_EQ (hashOf ("AMBER_I_wav"), 0x198b2b7au);
    EXPECT_EQ (hashOf ("TQ_Crunch_orv"), 0xcc70fc83u);
    EXPECT_EQ (hashOf ("Default_orv"), 0x496353d5u);

    // The set drops repeats, so its final size is 118 only if no two names share a hash. The data
    // lookup goes by the hash alone, so two names with one hash could not be told apart.
    std::set<uint32_t> hashes;
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        const auto h = hashOf (BinaryData::resourceNames[i]);
        // Zero is what hashOf returns for text with no bytes, so no resource may have it.
        EXPECT_NE (h, 0u) << BinaryData::resourceNames[i];
        hashes.insert (h);
    }
    EXPECT_EQ (hashes.size(), (size_t) 118);
}

TEST (EmbeddedResources, LookupComparesTheSignedByteHashOnly)
{
    // "Default_orv" with '_' raised by 4 and 'o' lowered by 4 * 31 keeps the hash only when
    // bytes count as signed: 'o' - 124 is -13, the byte 0xF3.
    const char collider[] = "Defaultc\xF3rv";
    // Raising '_' by 4 adds 4 * 31 = 124 at the next byte's place, which the lower byte takes off
    // again. Read as unsigned, 0xF3 would count as 243 instead of -13 and the hashes would differ.
    // Asserted first, since the lookups below prove nothing unless the hashes agree.
    ASSERT_EQ (hashOf (collider), hashOf ("Default_orv"));

    const auto real = lookup ("Default_orv");
    const auto other = lookup (collider);
    // Compares the addresses: both names must reach the very same resource, not merely equal
    // bytes.
    EXPECT_EQ (other.data, real.data);
    EXPECT_EQ (other.size, real.size);
    // The file-name lookup compares the names themselves.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (collider), nullptr);
}

TEST (EmbeddedResources, NamesOutsideTheTableGiveNothing)
{
    // Near misses next to null and empty: a file name in place of a resource name, a wrong case,
    // and a trailing space. Null goes to the data lookup only; the file-name lookup is not called
    // with it here.
    struct Case
    {
        const char* name;
    } cases[] = { { nullptr }, { "" }, { "Default.orv" }, { "default_orv" }, { "AMBER_I_wav " } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "null" : c.name);
        const auto l = lookup (c.name);
        EXPECT_EQ (l.data, nullptr);
        // The size must be written as 0 on a miss, not left at the -1 that lookup() put there.
        EXPECT_EQ (l.size, 0);
    }

    // One hit first, so that the nulls below cannot come from a lookup that finds nothing at all.
    // The misses then differ in case, or give the file name itself.
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("TQ_Crunch_orv"), "TQ Crunch.orv");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("tq_crunch_orv"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("TQ Crunch.orv"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (""), nullptr);
}

TEST (EmbeddedResources, PresetsAndFontsAreTheCommittedFilesByteForByte)
{
    // Counts the files really compared. The loop skips other extensions, so without the count it
    // would also pass if it matched nothing.
    int checked = 0;
    for (int i = 0; i < BinaryData::resourceCount; ++i)
    {
        const juce::String file = BinaryData::resourceSourceFilenames[i];
        juce::String relative;
        // The folder follows from the name: "TQ Crunch.orv" is read from
        // Resources/Presets/Tavrenne, "Default.orv" from Resources/Presets/Factory. A new bank or
        // prefix needs a branch here.
        if (file.endsWith (".ttf"))
            relative = "Resources/Fonts/" + file;
        else if (file.endsWith (".orv"))
            relative = juce::String ("Resources/Presets/") + (file.startsWith ("TQ ") ? "Tavrenne/" : "Factory/") + file;
        else
            continue;

        SCOPED_TRACE (relative);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceFile (relative).loadFileAsData (onDisk));
        const auto l = lookup (BinaryData::resourceNames[i]);
        // Sizes are asserted before the bytes so that a difference reports both numbers; matches()
        // would only say false.
        ASSERT_EQ ((size_t) l.size, onDisk.getSize());
        EXPECT_TRUE (onDisk.matches (l.data, (size_t) l.size));
        ++checked;
    }
    // 24 Factory and 11 Tavrenne presets, and 4 fonts.
    EXPECT_EQ (checked, 35 + 4);

    const auto defaultPreset = lookup ("Default_orv");
    ASSERT_NE (defaultPreset.data, nullptr);
    // 38 is the length of the XML declaration without its terminator, so whatever follows it in
    // the preset does not matter.
    EXPECT_EQ (std::strncmp (defaultPreset.data, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 38), 0);
}

TEST (EmbeddedResources, FontsHaveTheirPublishedSizes)
{
    const struct
    {
        const char* name;
        int bytes;
    } fonts[] = { { "JostBlack_ttf", 61692 },
                  { "MontserratBold_ttf", 335788 },
                  { "MontserratLight_ttf", 330888 },
                  { "MontserratMedium_ttf", 330872 } };
    // The sizes are exact, so replacing a font file means updating its row as well.
    for (auto& f : fonts)
    {
        SCOPED_TRACE (f.name);
        const auto l = lookup (f.name);
        ASSERT_NE (l.data, nullptr);
        EXPECT_EQ (l.size, f.bytes);
        // A right byte count does not show that the data is a usable font, so a typeface is also
        // created from it.
        EXPECT_NE (juce::Typeface::createSystemTypefaceFor (l.data, (size_t) l.size), nullptr);
    }
}

TEST (EmbeddedResources, EveryImageDecodesAtItsPixelSize)
{
    const struct
    {
        // Rows use the file name; resourceNameFor turns it into the name that the lookup takes.
        const char* file;
        int width, height;
    } images[] = {
        { "orvLAB_logo.png", 189, 64 },           { "ORVVIX_ICON.png", 1024, 1024 },
        { "QEN_ICON_AMP_OFF.png", 96, 48 },       { "QEN_ICON_AMP_ON.png", 96, 48 },
        { "QEN_ICON_CAB_OFF.png", 72, 48 },       { "QEN_ICON_CAB_ON.png", 72, 48 },
        { "QEN_ICON_PED_OFF.png", 72, 48 },       { "QEN_ICON_PED_ON.png", 72, 48 },
        { "QEN_ICON_SFX_OFF.png", 96, 48 },       { "QEN_ICON_SFX_ON.png", 96, 48 },
        { "TUNER_ICON.png", 60, 60 },             { "VIX_CH1_Icon.png", 120, 60 },
        { "VIX_CH2_Icon.png", 120, 60 },          { "CAB_BG.png", 1488, 864 },
        { "CAB_EQLED_ON.png", 168, 144 },         { "CAB_BRISKLED_ON.png", 168, 144 },
        { "VIX_CAB_GRID.png", 1488, 864 },        { "VIX_CAB_SLIDER_BLACK.png", 144, 144 },
        { "VIX_CAB_SLIDER_GREEN.png", 144, 144 }, { "VIX_CAB_SLIDER_RED.png", 144, 144 },
        { "VIX_AMP_RARU_BG.png", 1984, 1152 },    { "VIX_AMP_RARU_KNOB.png", 72, 72 },
        { "VIX_AMP_RARU_LED.png", 72, 72 },       { "VIX_AMP_RARU_SWITCH.png", 168, 108 },
        { "VIX_AMP_ZAVO_BG.png", 1488, 864 },     { "VIX_AMP_ZAVO_KNOB.png", 72, 72 },
        { "VIX_AMP_ZAVO_SWITCH.png", 108, 192 },  { "VIX_ELE_KNOB.png", 120, 120 },
        { "VIX_ELE_LED.png", 96, 96 },            { "VIX_ELE_TOGGLE.png", 72, 72 },
        { "VIX_MORSO_KNOB.png", 120, 120 },       { "VIX_MORSO_LED.png", 120, 120 },
        { "VIX_MORSO_SWITCH.png", 72, 72 },       { "VIX_MORSO_TOGGLE.png", 72, 72 },
        { "VIX_PEDALS_BG.png", 1488, 864 },       { "VIX_SNAP_KNOB.png", 120, 120 },
        { "VIX_SNAP_LED.png", 96, 96 },           { "VIX_SNAP_TOGGLE.png", 72, 72 },
        { "QEN_RACK_BG.png", 1488, 864 },         { "QEN_RACK_DLY_KNOB.png", 96, 96 },
        { "LED_RACK_CHO_SWITCH_ON.png", 96, 96 }, { "VIX_DLY_CHO.png", 48, 96 },
        { "VIX_DLY_MS.png", 48, 96 },             { "VIX_DLY_SYNC.png", 120, 120 },
        { "VIX_RACK_BG.png", 1488, 864 },         { "VIX_RACK_CHO_KNOB.png", 96, 96 },
        { "VIX_RACK_CHO_LED_OFF.png", 96, 96 },   { "VIX_RACK_CHO_LED_ON.png", 96, 96 },
        { "VIX_RACK_DLY_KNOB.png", 96, 96 },      { "VIX_RACK_DLY_SWITCH_ON.png", 96, 96 },
        { "VIX_RACK_REV_KNOB.png", 96, 96 },      { "VIX_RACK_REV_SWITCH_ON.png", 144, 168 },
        { "QEN_Z0_BG.png", 1488, 1080 },
    };
    // 118 entries less 26 .wav files, 35 presets and 4 fonts leaves 53, so an image added to the
    // table needs a row here too.
    ASSERT_EQ (std::size (images), (size_t) 53);

    juce::PNGImageFormat png;
    for (auto& image : images)
    {
        SCOPED_TRACE (image.file);
        // Kept in a variable because c_str() is valid only as long as the string lives.
        const auto name = resourceNameFor (image.file);
        const auto l = lookup (name.c_str());
        ASSERT_NE (l.data, nullptr);
        // The false makes the stream read the embedded bytes in place instead of copying them.
        juce::MemoryInputStream stream (l.data, (size_t) l.size, false);
        ASSERT_TRUE (png.canUnderstand (stream));
        // canUnderstand has read the first bytes and moved the stream on; without the rewind,
        // decodeImage would start past the PNG signature.
        stream.setPosition (0);
        const auto decoded = png.decodeImage (stream);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), image.width);
        EXPECT_EQ (decoded.getHeight(), image.height);
    }
}
