// Loading, saving and deleting preset files without an editor.
#include <gtest/gtest.h>

#include "Presets/PresetFiles.h"
#include "Presets/PresetIds.h"
#include "Processor/PresetDocument.h"
#include "Processor/UserIrState.h"
#include "../Processor/StateTestSupport.h"

#include <sys/stat.h>

using namespace orvLAB::presets;
using namespace statetest;

namespace
{
// Well-formed XML with a known id, eq60, ahead of the unknown one. A loader that applied values
// while reading would already have changed eq60 when it met ampCh9Bass.
juce::String documentTextWithUnknownId()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvVixAmpParameters>\n"
           "  <PARAM id=\"eq60\" value=\"1\"/>\n  <PARAM id=\"ampCh9Bass\" value=\"1\"/>\n</OrvVixAmpParameters>\n";
}

// A preset root that exists for one test. createTempFile only picks an unused name, so the
// constructor has to make the folder itself.
struct PresetRoot
{
    PresetRoot() : root (juce::File::createTempFile ("orv-presets")) { root.createDirectory(); }
    ~PresetRoot() { root.deleteRecursively(); }
    juce::File root;
};
} // namespace

TEST (PresetFiles, SaveWritesLineFeedsIntoUserAndCommits)
{
    PresetRoot r;
    IrFolder irs;
    OrvVixAmpAudioProcessor p;
    // Two IRs go into the bank but no cab slot is set to use them, which is the case checked in
    // the saved document below.
    p.setUserIRBank (std::move (loadUserIrFilesForRestore ({ irs.wav ("a.wav").getFullPathName(),
                                                             irs.wav ("b.wav").getFullPathName() }).irs));
    // Set explicitly, so that its absence from the saved text shows that it was left out on
    // purpose and not merely unset.
    p.getValueTreeState().state.setProperty ("uiShortcutsEnabled", false, nullptr);
    testutil::setPlain (p, "eq60", 4.5f);
    ASSERT_TRUE (p.isPresetModified());

    // An id without a folder is written below User, yet the processor keeps the id as it was
    // passed: the file is User/Crunchy.orv and the current path stays "Crunchy".
    ASSERT_TRUE (savePreset (p, r.root, "Crunchy", false, userIrSlotsFromProcessor (p)));
    const auto file = r.root.getChildFile ("User/Crunchy.orv");
    ASSERT_TRUE (file.existsAsFile()) << "the User folder is created";
    EXPECT_EQ (p.getCurrentPresetPath(), "Crunchy");
    EXPECT_FALSE (p.isPresetModified());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_NE ((juce::uint8) text[0], 0xef) << "no byte-order mark";
    // Interface settings belong to the session and not to the preset. If they were written,
    // loading a preset could switch the user's tab or shortcuts.
    EXPECT_FALSE (text.contains ("uiShortcutsEnabled"));
    EXPECT_FALSE (text.contains ("uiLastTab"));
    EXPECT_EQ (text.upToFirstOccurrenceOf ("\n", false, false), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

    auto xml = juce::parseXML (text);
    auto* irState = xml->getChildByName ("orvVIXUserIRState");
    ASSERT_NE (irState, nullptr);
    EXPECT_EQ (irState->getNumChildElements(), 2) << "one ir per bank entry even with no slot using one";
    EXPECT_EQ (irState->getStringAttribute ("cab1UseUser"), "0");

    // Loading it back into another processor gives the same parameters.
    OrvVixAmpAudioProcessor q;
    // Both settings are given values of their own before the load, the shortcut switch being the
    // opposite of the one in p, so a load that overwrote it would show.
    q.setLastTab (3);
    q.getValueTreeState().state.setProperty ("uiShortcutsEnabled", true, nullptr);
    // The third argument becomes the current id, which is why q ends with "User/Crunchy" although
    // p holds "Crunchy" for the same file.
    ASSERT_TRUE (loadPresetFile (q, file, "User/Crunchy"));
    EXPECT_EQ (plainValues (q), plainValues (p));
    EXPECT_EQ (q.getLastTab(), 3) << "a load keeps the tab";
    EXPECT_TRUE ((bool) q.getValueTreeState().state.getProperty ("uiShortcutsEnabled")) << "and the shortcut switch";
    EXPECT_EQ (q.getUserIRBank(), p.getUserIRBank());
    EXPECT_EQ (q.getCurrentPresetPath(), "User/Crunchy");
    EXPECT_FALSE (q.isPresetModified());
}

TEST (PresetFiles, OverwriteNeedsTheFlag)
{
    PresetRoot r;
    OrvVixAmpAudioProcessor p;
    ASSERT_TRUE (savePreset (p, r.root, "User/Same", false, {}));
    const auto file = r.root.getChildFile ("User/Same.orv");
    const auto before = file.loadFileAsString();

    // A changed value makes the next document differ from the first, so the text comparisons below
    // tell a refused save from one that wrote.
    testutil::setPlain (p, "eq60", 2.0f);
    EXPECT_FALSE (savePreset (p, r.root, "User/Same", false, {}));
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (savePreset (p, r.root, "User/Same", true, {}));
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.orv").size() == 1)
        << "no temporary file is left behind";
}

TEST (PresetFiles, BadIdsAreRefusedEverywhereTheyWouldReachAFile)
{
    PresetRoot r;
    // A sibling of the root, so that an id climbing out with "../" has a real file to hit.
    const auto outside = r.root.getSiblingFile (r.root.getFileName() + "-outside");
    outside.createDirectory();
    outside.getChildFile ("victim.orv").replaceWithText ("keep me");
    r.root.getChildFile ("Factory").createDirectory();
    r.root.getChildFile ("Factory/Default.orv").replaceWithText ("shipped");

    // An id restored from a host state is kept as it was; it must never reach a file.
    OrvVixAmpAudioProcessor source;
    // The climbing id is committed in one processor and carried to another through the saved host
    // state. The ASSERT on restoredId makes sure it arrives unchanged; if it were cleaned on the
    // way, the loop below would test a harmless id.
    source.commitCurrentPreset ("../" + outside.getFileName() + "/victim");
    OrvVixAmpAudioProcessor p;
    const auto state = save (source);
    ASSERT_TRUE (p.restoreState (state.getData(), (int) state.getSize()));
    const auto restoredId = p.getCurrentPresetPath();
    ASSERT_EQ (restoredId, "../" + outside.getFileName() + "/victim");

    // These cover a climb out of the root, a climb hidden behind a User/ prefix, an absolute path,
    // a drive path, a colon, two folders other than User, and the empty id. In the second, the
    // first ".." leads from User to the root and the next one to the folder above it, where the
    // outside folder lies.
    const juce::String bad[] = { restoredId,
                                 "User/../../" + outside.getFileName() + "/victim",
                                 outside.getChildFile ("victim").getFullPathName(),
                                 "C:\\Users\\victim",
                                 "User/a:b",
                                 "Factory/Default",
                                 "Tavrenne/TQ Crunch",
                                 "" };
    // Each id is tried with and without the overwrite flag, because the flag may only lift the
    // refusal of a taken name, not the check of the id.
    for (auto& id : bad)
    {
        EXPECT_FALSE (savePreset (p, r.root, id, false, {})) << id;
        EXPECT_FALSE (savePreset (p, r.root, id, true, {})) << "overwrite " << id;
        EXPECT_FALSE (deletePreset (r.root, id)) << id;
    }
    EXPECT_EQ (outside.getChildFile ("victim.orv").loadFileAsString(), "keep me");
    EXPECT_EQ (r.root.getChildFile ("Factory/Default.orv").loadFileAsString(), "shipped");
    // An empty User folder is accepted here; only a file inside it would mean that a refused save
    // had written something.
    EXPECT_FALSE (r.root.getChildFile ("User").exists() && r.root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFiles) > 0);
    outside.deleteRecursively();
}

TEST (PresetFiles, DeleteOnlyUserFiles)
{
    PresetRoot r;
    OrvVixAmpAudioProcessor p;
    ASSERT_TRUE (savePreset (p, r.root, "User/Gone", false, {}));
    // A folder whose name looks like a preset file. The id leads to it, but it must not be
    // removed.
    r.root.getChildFile ("User/Folder.orv").createDirectory();

    EXPECT_FALSE (deletePreset (r.root, "User/Missing"));
    EXPECT_FALSE (deletePreset (r.root, "User/Folder"));
    EXPECT_TRUE (deletePreset (r.root, "User/Gone"));
    EXPECT_FALSE (r.root.getChildFile ("User/Gone.orv").exists());
    // deletePreset is not given the processor, so it cannot reset the id; choosing another preset
    // afterwards is up to the caller.
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Gone") << "deleting the current preset leaves the id";
}

TEST (PresetFiles, SaveRefusesWhatIsNotARegularFile)
{
    PresetRoot r;
    OrvVixAmpAudioProcessor p;
    // This also creates the User folder, which mkfifo below needs because it makes no parent
    // folders.
    r.root.getChildFile ("User/Dir.orv").createDirectory();
    const auto fifo = r.root.getChildFile ("User/Pipe.orv");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The overwrite flag is set, so these refusals come from the kind of entry and not from the
    // name being taken.
    EXPECT_FALSE (savePreset (p, r.root, "User/Dir", true, {}));
    EXPECT_FALSE (savePreset (p, r.root, "User/Pipe", true, {}));
    EXPECT_TRUE (r.root.getChildFile ("User/Dir.orv").isDirectory());
}

TEST (PresetFiles, ReadingIsLimitedToSmallRegularFiles)
{
    PresetRoot r;
    OrvVixAmpAudioProcessor p;
    const auto valid = withLineFeedsOnly (p.buildPresetDocument (p.getValueTreeState().copyState()));

    // A valid document padded with blanks to an exact size.
    auto fileOfSize = [&] (const char* name, juce::int64 size)
    {
        auto f = r.root.getChildFile (name);
        auto text = valid.toStdString();
        // resize fills up with blanks here but would cut a longer text, so this relies on the
        // document being shorter than the limit. XML allows white space after the root element, so
        // the padded file still parses.
        text.resize ((size_t) size, ' ');
        f.replaceWithData (text.data(), text.size());
        return f;
    };

    juce::MemoryBlock bytes;
    // The limit is inclusive: a file of exactly maxPresetFileBytes is read in full, and one byte
    // more is refused. The two loadPresetFile calls show that loading keeps the same limit.
    EXPECT_TRUE (readPresetFile (fileOfSize ("exact.orv", maxPresetFileBytes), bytes));
    EXPECT_EQ (bytes.getSize(), (size_t) maxPresetFileBytes);
    EXPECT_FALSE (readPresetFile (fileOfSize ("big.orv", maxPresetFileBytes + 1), bytes));
    EXPECT_FALSE (loadPresetFile (p, r.root.getChildFile ("big.orv"), "x"));
    EXPECT_TRUE (loadPresetFile (p, r.root.getChildFile ("exact.orv"), "x"));

    const auto fifo = r.root.getChildFile ("pipe.orv");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readPresetFile (fifo, bytes)) << "a pipe is never opened (it would block)";
    EXPECT_FALSE (readPresetFile (r.root, bytes));
    EXPECT_FALSE (readPresetFile (r.root.getChildFile ("missing.orv"), bytes));
    // An empty file is a regular file within the size limit, yet reading it counts as a failure.
    r.root.getChildFile ("empty.orv").create();
    EXPECT_FALSE (readPresetFile (r.root.getChildFile ("empty.orv"), bytes));
}

TEST (PresetFiles, FailedLoadChangesNothing)
{
    PresetRoot r;
    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq60", 3.0f);
    p.commitCurrentPreset ("User/Now");
    // The whole saved state is kept for comparison, so a change to a parameter or to the current
    // id would show. The bad file sets eq60 to 1 while the processor holds 3, so a partly applied
    // load cannot go unnoticed.
    const auto before = save (p);

    const auto bad = r.root.getChildFile ("bad.orv");
    bad.replaceWithText (documentTextWithUnknownId());
    juce::String reason;
    EXPECT_FALSE (applyPresetFile (p, bad, &reason));
    EXPECT_TRUE (reason.contains ("ampCh9Bass")) << reason;
    EXPECT_TRUE (save (p) == before);
    EXPECT_FALSE (p.wasHostStateRestored());
}
