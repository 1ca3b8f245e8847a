// The user impulse-response element, the decoding of the files a state lists (with the
// loader's limits and the path checks), and how a restore re-selects the cab slots.
#include <gtest/gtest.h>

#include "Processor/UserIrState.h"
#include "StateTestSupport.h"

#include <sys/stat.h>

using namespace statetest;

// Writing replaces what was there: both elements whose tag matches without regard to case go, and
// the new one is appended. Of four children two are removed and one is added, which leaves three,
// with the new element last at index 2.
TEST (UserIrState, WriteDescribesBankAndSlots)
{
    juce::XmlElement root ("OrvVixAmpParameters");
    root.createNewChildElement ("orvVIXUserIRState");
    root.createNewChildElement ("orvvixuseririrstate"); // not the tag: stays
    root.createNewChildElement ("ORVVIXUSERIRSTATE");
    root.createNewChildElement ("PARAM");

    writeUserIRState (root, "orvVIXUserIRState", { "/a/1.wav", "/a/2.wav", "/a/3.wav" }, false, 0, true, 3);
    ASSERT_EQ (root.getNumChildElements(), 3);
    auto* e = root.getChildElement (2);
    EXPECT_EQ (e->getTagName(), "orvVIXUserIRState");
    EXPECT_EQ (root.getChildElement (0)->getTagName(), "orvvixuseririrstate");

    // The attributes are compared by position, so their order counts as well as their values.
    // Indices start at 1: index 3 gives the third path, while index 0 selects nothing and gives an
    // empty path.
    const char* expected[][2] = { { "schemaVersion", "1" }, { "cab1UseUser", "0" }, { "cab2UseUser", "1" },
                                  { "cab1UserIndex", "0" }, { "cab2UserIndex", "3" }, { "cab1UserPath", "" },
                                  { "cab2UserPath", "/a/3.wav" } };
    ASSERT_EQ (e->getNumAttributes(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (e->getAttributeName (i), expected[i][0]);
        EXPECT_EQ (e->getAttributeValue (i), expected[i][1]);
    }
    ASSERT_EQ (e->getNumChildElements(), 3);
    EXPECT_EQ (e->getChildElement (2)->getStringAttribute ("path"), "/a/3.wav");

    // An index beyond the bank writes an empty path; an empty bank writes no "ir".
    juce::XmlElement other ("R");
    writeUserIRState (other, "orvVIXUserIRState", {}, true, 5, false, 0);
    // The index is written as given, even though no bank entry stands behind it.
    EXPECT_EQ (other.getChildElement (0)->getStringAttribute ("cab1UserIndex"), "5");
    EXPECT_EQ (other.getChildElement (0)->getStringAttribute ("cab1UserPath"), "");
    EXPECT_EQ (other.getChildElement (0)->getNumChildElements(), 0);
}

// The last matching element wins as a whole. Nothing from the first one, such as its index 2 or
// /x.wav, is merged into the result, and tags match in any letter case.
TEST (UserIrState, ParseTakesTheLastElementAndReadsLeniently)
{
    auto xml = juce::parseXML (R"(<R>
        <orvVIXUserIRState cab1UseUser="1" cab1UserIndex="2"><ir path="/x.wav"/></orvVIXUserIRState>
        <ORVVIXUSERIRSTATE cab1UseUser=" yes" cab2UseUser="2" cab1UserIndex="abc" cab2UserIndex="4"
                           cab2UserPath="/b.wav">
          <ir path="  /b.wav "/><IR path="   "/><other path="/c.wav"/><Ir path="/b.wav"/>
        </ORVVIXUSERIRSTATE></R>)");
    const auto info = parseUserIRState (*xml, { "orvVIXUserIRState" });
    EXPECT_TRUE (info.found);
    EXPECT_TRUE (info.useUser[0]);
    EXPECT_FALSE (info.useUser[1]); // "2" is not a true text
    // Text that is no number reads as 0, the index for no user IR.
    EXPECT_EQ (info.userIndex[0], 0);
    EXPECT_EQ (info.userIndex[1], 4);
    EXPECT_EQ (info.userPath[1], "/b.wav");
    // Paths are trimmed, a blank one is dropped and the element named "other" is skipped. The
    // repeated path stays, because removing it would shift the indices of the entries after it.
    EXPECT_EQ (info.irPaths, juce::StringArray ("/b.wav", "/b.wav"));

    for (const char* text : { "t", "T", "y", "Y", " 1" })
    {
        juce::XmlElement r ("R");
        r.createNewChildElement ("orvVIXUserIRState")->setAttribute ("cab2UseUser", text);
        EXPECT_TRUE (parseUserIRState (r, { "orvVIXUserIRState" }).useUser[1]) << text;
    }
    EXPECT_FALSE (parseUserIRState (juce::XmlElement ("R"), { "orvVIXUserIRState" }).found);
}

// The text holds the use flag of each cab, not its index: cab2UserIndex is 3 here and still gives
// cab2=0. A document without the element gives the same two lines as one with both cabs off.
TEST (UserIrState, SelectionTextFromDocuments)
{
    EXPECT_EQ (userIrSelectionTextFromXml (juce::XmlElement ("R")), "cab1=0\ncab2=0\n");
    auto xml = juce::parseXML (R"(<R><orvVIXUserIRState cab1UseUser="1" cab1UserIndex="0" cab2UseUser="0"
                                  cab2UserIndex="3"><ir path="/a.wav"/><ir path="/b.wav"/></orvVIXUserIRState></R>)");
    EXPECT_EQ (userIrSelectionTextFromXml (*xml), "cab1=1\ncab2=0\nir=/a.wav\nir=/b.wav\n");
}

// Each channel of a test file has its own level, so the mixed value shows which channels took
// part. Stereo gives (0.25 + 0.5) / 2 = 0.375. The four-channel file gives (0.1 + 0.2) / 2 = 0.15,
// where a mean over all four would be 0.25.
TEST (UserIrState, DecodingMixesDownAndKeepsTheFileRate)
{
    IrFolder irs;
    const auto stereo = irs.wav ("Stereo Cab.wav", 2, 100, 44100.0, 0.25f);                 // 0.25 and 0.5
    const auto quad = irs.wav ("Quad.wav", 4, 100, 96000.0, 0.1f);                          // 0.1 .. 0.4
    const auto mono = irs.wav ("mono.aiff.wav", 1, 100, 48000.0, 0.3f);
    const auto hidden = irs.wav (".wav", 1, 10);

    auto r = loadUserIrFilesForRestore ({ stereo.getFullPathName(), quad.getFullPathName(), mono.getFullPathName(),
                                          hidden.getFullPathName() });
    ASSERT_EQ (r.irs.size(), 4u);
    EXPECT_EQ (r.paths[0], stereo.getFullPathName());
    EXPECT_NEAR (r.irs[0].buffer.getSample (0, 10), 0.375f, 1.0e-6f);
    EXPECT_NEAR (r.irs[1].buffer.getSample (0, 10), 0.15f, 1.0e-6f); // only the first two channels
    EXPECT_NEAR (r.irs[2].buffer.getSample (0, 10), 0.3f, 1.0e-6f);
    for (auto& ir : r.irs)
        EXPECT_EQ (ir.buffer.getNumChannels(), 1);
    // The rates come back as stored in the files, so loading does not resample and a user of the
    // buffer has to take the rate into account.
    EXPECT_EQ (r.irs[0].sampleRate, 44100.0);
    EXPECT_EQ (r.irs[1].sampleRate, 96000.0);
    EXPECT_EQ (r.irs[0].name, "Stereo Cab");
    // Only the last extension is cut off, so mono.aiff.wav keeps its inner one.
    EXPECT_EQ (r.irs[2].name, "mono.aiff");
    EXPECT_EQ (r.irs[3].name, ".wav"); // a name whose only dot comes first stays whole
}

// Each refused path is loaded ahead of a good file. One surviving entry therefore shows two
// things: the bad path was dropped, and it did not stop the loader from going on to the next.
TEST (UserIrState, UnusableFilesAreLeftOut)
{
    IrFolder irs;
    const auto good = irs.wav ("good.wav");
    const auto fifo = irs.dir.getChildFile ("pipe.wav");
    // Opening a FIFO for reading blocks until a writer appears, and there is none here. The loader
    // has to turn it down without such an open, or this test would hang.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    irs.dir.getChildFile ("folder.wav").createDirectory();
    // The .flac file is a byte copy of a WAV file, so valid WAV content under another extension is
    // not enough to be accepted.
    const auto flacNamed = irs.wav ("audio.wav").getSiblingFile ("audio.flac");
    irs.dir.getChildFile ("audio.wav").copyFileTo (flacNamed);
    // Relative to the working directory: must never be resolved against it.
    const auto relative = irs.dir.getRelativePathFrom (juce::File::getCurrentWorkingDirectory()) + "/good.wav";

    // The limits are approached from just outside. At 8000 Hz three seconds are 24000 samples, so
    // 24001 is refused while the 24000 checked at the end passes. The huge file lasts only 2 s, so
    // its refusal does not come from the length rule.
    const juce::StringArray refused {
        irs.wav ("silent.wav", 1, 64, 48000.0, 0.0f).getFullPathName(),
        irs.dir.getChildFile ("missing.wav").getFullPathName(),
        irs.dir.getChildFile ("folder.wav").getFullPathName(),
        irs.text ("text.wav").getFullPathName(),
        irs.text ("empty.wav", "").getFullPathName(),
        fifo.getFullPathName(),
        flacNamed.getFullPathName(),
        relative,
        "good.wav",
        "~/good.wav",
        irs.wav ("long.wav", 1, 8000 * 3 + 1, 8000.0).getFullPathName(),              // just over 3 s
        irs.wav ("huge.wav", 2, 384000 * 2, 384000.0).getFullPathName(),              // 6 MB, 2 s
        "",
    };
    for (auto& path : refused)
    {
        auto r = loadUserIrFilesForRestore ({ path, good.getFullPathName() });
        ASSERT_EQ (r.irs.size(), 1u) << path;
        EXPECT_EQ (r.paths[0], good.getFullPathName()) << path;
    }

    // Exactly three seconds is accepted.
    EXPECT_EQ (loadUserIrFilesForRestore ({ irs.wav ("three.wav", 1, 8000 * 3, 8000.0).getFullPathName() }).irs.size(), 1u);
}

TEST (UserIrState, CountAndMemoryLimitsAndDuplicates)
{
    IrFolder irs;
    const auto a = irs.wav ("a.wav", 1, 1000).getFullPathName();
    const auto b = irs.wav ("b.wav", 1, 1000).getFullPathName();

    // A path listed twice is decoded once but stands twice.
    auto twice = loadUserIrFilesForRestore ({ a, b, a });
    ASSERT_EQ (twice.irs.size(), 3u);
    EXPECT_EQ (twice.paths, juce::StringArray (a, b, a));
    EXPECT_EQ (twice.irs[2].buffer.getSample (0, 5), twice.irs[0].buffer.getSample (0, 5));

    // The 600 entries name just two files, so the cap of 512 applies to list entries and not to
    // distinct files. The surplus is cut off and the load still succeeds.
    juce::StringArray many;
    for (int i = 0; i < 600; ++i)
        many.add (i % 2 == 0 ? a : b);
    EXPECT_EQ (loadUserIrFilesForRestore (many).irs.size(), 512u);

    UserIrDecodeLimits small;
    // A mono file of 1000 floats takes 4000 bytes. Two make 8000 of the 10000 allowed, and a third
    // would reach 12000. The third entry repeats the first, so a repeat counts towards the limit
    // although it is decoded only once.
    small.maxTotalBytes = 4 * 2500; // room for two of the 1000-sample files
    EXPECT_EQ (loadUserIrFilesForRestore ({ a, b, a, b }, small).irs.size(), 2u);
}

// The result counts from 1, and 0 means not found. The first lookup fits entries 1 and 3 and gives
// the earlier one. Blanks around a path are ignored, but a bare file name does not match the entry
// that ends in it.
TEST (UserIrState, IndexOfPathIgnoresCaseAndRefusesRelativePaths)
{
    const juce::StringArray bank { "/irs/One.wav", "/irs/Two.wav", "/irs/One.wav" };
    EXPECT_EQ (indexOfUserIrPath (bank, "/IRS/one.WAV"), 1);
    EXPECT_EQ (indexOfUserIrPath (bank, " /irs/Two.wav "), 2);
    EXPECT_EQ (indexOfUserIrPath (bank, "/irs/Three.wav"), 0);
    EXPECT_EQ (indexOfUserIrPath (bank, "One.wav"), 0);
    EXPECT_EQ (indexOfUserIrPath (bank, "  "), 0);
}

// ---- Restores --------------------------------------------------------------------------------

namespace
{
// Starts from a state that a real processor saved, so everything but the user IR element is
// genuine. An empty argument yields a state with no such element at all.
juce::MemoryBlock stateWithUserIrs (const juce::String& irStateXml)
{
    OrvVixAmpAudioProcessor source;
    auto doc = decode (save (source));
    doc->deleteAllChildElementsWithTagName ("orvVIXUserIRState");
    // The document takes ownership of its children, hence the release from the unique_ptr.
    if (irStateXml.isNotEmpty())
        doc->prependChildElement (juce::parseXML (irStateXml).release());
    return encode (*doc);
}

// Takes the attributes as raw XML text so that a case can leave some of them out. Values in that
// text must already be escaped, while the paths go through setAttribute, which handles escaping on
// output.
juce::String irState (const juce::String& attributes, const juce::StringArray& paths)
{
    juce::XmlElement e ("orvVIXUserIRState");
    // A throwaway element lets the XML parser split the text into names and values.
    auto attrs = juce::parseXML ("<x " + attributes + "/>");
    for (int i = 0; i < attrs->getNumAttributes(); ++i)
        e.setAttribute (attrs->getAttributeName (i), attrs->getAttributeValue (i));
    for (auto& p : paths)
        e.createNewChildElement ("ir")->setAttribute ("path", p);
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

// The use flag comes first, then the path, and the index counts only if the path is empty. A path
// that matches nothing ends in 0 even when the saved index would have fitted.
TEST (UserIrState, RestoreReselectsSlotsByPathThenIndex)
{
    IrFolder irs;
    const auto one = irs.wav ("One.wav").getFullPathName();
    const auto two = irs.wav ("Two.wav", 2).getFullPathName();
    const auto gone = irs.dir.getChildFile ("Gone.wav").getFullPathName();

    // Expected values are positions in the bank as loaded, not in the saved list. In the deleted
    // file case the list is one, gone, two; gone drops out, so two is found at 2 instead of 3 and
    // the bank size is 2.
    struct Case
    {
        const char* what;
        juce::String attributes;
        juce::StringArray paths;
        int expected1, expected2;
        int bankSize;
    } cases[] = {
        { "both by path", "cab1UseUser=\"1\" cab1UserPath=\"" + two + "\" cab2UseUser=\"1\" cab2UserPath=\"" + one + "\"",
          { one, two }, 2, 1, 2 },
        { "path differing in letter case", "cab1UseUser=\"1\" cab1UserPath=\"" + one.toUpperCase() + "\"", { one, two }, 1, 0, 2 },
        { "deleted file: that slot falls back, the other keeps its IR",
          "cab1UseUser=\"1\" cab1UserPath=\"" + gone + "\" cab2UseUser=\"1\" cab2UserPath=\"" + two + "\"",
          { one, gone, two }, 0, 2, 2 },
        { "empty path: saved index used", "cab1UseUser=\"1\" cab1UserIndex=\"2\" cab1UserPath=\"\"", { one, two }, 2, 0, 2 },
        { "empty path, index beyond the bank", "cab1UseUser=\"1\" cab1UserIndex=\"5\"", { one, two }, 0, 0, 2 },
        { "unknown path is not replaced by the index",
          "cab1UseUser=\"1\" cab1UserIndex=\"1\" cab1UserPath=\"/elsewhere/x.wav\"", { one }, 0, 0, 1 },
        { "not in use: index ignored", "cab1UseUser=\"0\" cab1UserIndex=\"1\" cab1UserPath=\"" + one + "\"", { one }, 0, 0, 1 },
        { "listed twice: matches the first", "cab2UseUser=\"1\" cab2UserPath=\"" + two + "\"", { one, two, two }, 0, 2, 3 },
    };

    for (auto& c : cases)
    {
        OrvVixAmpAudioProcessor p;
        // No case expects 4, so a slot that the restore failed to set could not pass by chance.
        p.selectUserCabIr (1, 4);
        p.selectUserCabIr (2, 4);
        const auto blob = stateWithUserIrs (irState (c.attributes, c.paths));
        ASSERT_TRUE (p.restoreState (blob.getData(), (int) blob.getSize())) << c.what;
        EXPECT_EQ (p.getUserCabIrIndex (1), c.expected1) << c.what;
        EXPECT_EQ (p.getUserCabIrIndex (2), c.expected2) << c.what;
        EXPECT_EQ (p.getUserIRBank().size(), c.bankSize) << c.what;
    }
}

// A state without the element means an empty bank, not "leave the bank alone". The slot that used
// the old bank goes back to 0, and clearing it must not mark the preset as modified.
TEST (UserIrState, StateWithoutTheElementEmptiesTheBank)
{
    IrFolder irs;
    OrvVixAmpAudioProcessor p;
    p.setUserIRBank (std::move (loadUserIrFilesForRestore ({ irs.wav ("x.wav").getFullPathName() }).irs));
    p.selectUserCabIr (2, 1);
    ASSERT_EQ (p.getUserIRBank().size(), 1);

    const auto blob = stateWithUserIrs ({});
    ASSERT_TRUE (p.restoreState (blob.getData(), (int) blob.getSize()));
    EXPECT_TRUE (p.getUserIRBank().isEmpty());
    EXPECT_EQ (p.getUserCabIrIndex (2), 0);
    EXPECT_FALSE (p.isPresetModified());
}

// Both cabs are saved with index 5, so the outcome separates them: cab 1 asked for a user file
// that is gone and drops to 1, while cab 2 asked for none and keeps its 5.
TEST (UserIrState, FallbackResetsTheCabIndexToTheFirstBuiltInIr)
{
    OrvVixAmpAudioProcessor source;
    testutil::setPlain (source, "cab1Index", 5.0f);
    testutil::setPlain (source, "cab2Index", 5.0f);
    auto doc = decode (save (source));
    doc->deleteAllChildElementsWithTagName ("orvVIXUserIRState");
    doc->prependChildElement (juce::parseXML (irState ("cab1UseUser=\"1\" cab1UserPath=\"/gone/x.wav\"", { "/gone/x.wav" })).release());
    OrvVixAmpAudioProcessor p;
    const auto blob = encode (*doc);
    ASSERT_TRUE (p.restoreState (blob.getData(), (int) blob.getSize()));
    EXPECT_FLOAT_EQ (plainValues (p).at ("cab1Index"), 1.0f);
    EXPECT_FLOAT_EQ (plainValues (p).at ("cab2Index"), 5.0f);
}
