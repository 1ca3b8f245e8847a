// Host state save and restore: byte-exact round trips, the strict validation table, what a
// restore applies, and that a refused state changes nothing.
#include <gtest/gtest.h>

#include "Platform/Platform.h"
#include "Processor/UserIrState.h"
#include "StateTestSupport.h"

#include <thread>

using namespace statetest;

namespace
{
// Byte for byte, and as text for a readable failure.
void expectSameState (const juce::MemoryBlock& a, const juce::MemoryBlock& b, const juce::String& what)
{
    // The comparison of the blobs is the real check and does not stop the helper, so a mismatch
    // still goes on to print both documents as text. The assertion on decoding guards the two
    // dereferences after it; when it fails it leaves this helper only, and the calling test
    // carries on.
    EXPECT_TRUE (a == b) << what;
    auto xa = decode (a), xb = decode (b);
    ASSERT_TRUE (xa != nullptr && xb != nullptr) << what;
    EXPECT_EQ (xa->toString(), xb->toString()) << what;
}

// True when the state was accepted. The validation tests rely on this verdict, because the host
// entry point setStateInformation used by the stress test returns nothing.
bool restore (OrvVixAmpAudioProcessor& p, const juce::MemoryBlock& m)
{
    return p.restoreState (m.getData(), (int) m.getSize());
}

// What a refused state must leave alone.
struct Observed
{
    explicit Observed (OrvVixAmpAudioProcessor& p)
        : state (save (p)), preset (p.getCurrentPresetPath()), tab (p.getLastTab()), fast (p.isTunerFastMode()),
          restored (p.wasHostStateRestored()), modified (p.isPresetModified()), bank (p.getUserIRBank()),
          cab1 (p.getUserCabIrIndex (1)), cab2 (p.getUserCabIrIndex (2))
    {
    }
    // Blobs are compared byte for byte, which only works because saving an unchanged processor
    // twice gives identical bytes, as the fresh round trip checks. Any parameter written by a
    // half-applied restore therefore shows up in the saved state. The getters are compared as
    // well, so a change is also seen where the live value and the saved text could part.
    bool operator== (const Observed& o) const
    {
        return state == o.state && preset == o.preset && tab == o.tab && fast == o.fast && restored == o.restored
               && modified == o.modified && bank == o.bank && cab1 == o.cab1 && cab2 == o.cab2;
    }
    juce::MemoryBlock state;
    juce::String preset;
    int tab;
    bool fast, restored, modified;
    juce::StringArray bank;
    int cab1, cab2;
};

// A processor moved away from every default: parameters, a committed preset with later
// edits, user IRs in the bank and on both slots, tab and tuner mode.
void makeBusy (OrvVixAmpAudioProcessor& p, IrFolder& irs, int tab, bool fast)
{
    // The seed depends on the tab alone, so a given tab gives the same parameter values on each
    // run, while the four tabs of the round-trip test start from different ones.
    juce::Random rng (7 + tab);
    for (auto* raw : p.getParameters())
        raw->setValueNotifyingHost (rng.nextFloat());
    auto loaded = loadUserIrFilesForRestore ({ irs.wav ("A.wav").getFullPathName(), irs.wav ("B.wav", 2).getFullPathName(),
                                               irs.wav ("C.aiff.wav").getFullPathName() });
    p.setUserIRBank (std::move (loaded.irs));
    // The two slots take different bank entries, 2 and 3 of the three loaded, so a restore that
    // swapped the slots or gave both the same entry would be noticed.
    p.selectUserCabIr (1, 2);
    p.selectUserCabIr (2, 3);
    // The commit has to sit between the two random passes: it fixes the clean snapshot, and the
    // edits that follow, on about half of the parameters, make the preset count as modified. With
    // the commit last, the modified flag would be false and the round trip could not show that it
    // survives.
    p.commitCurrentPreset ("User/Busy One");
    for (auto* raw : p.getParameters())
        if (rng.nextBool())
            raw->setValueNotifyingHost (rng.nextFloat());
    p.setLastTab (tab);
    p.setTunerFastMode (fast);
}
} // namespace

TEST (HostState, FreshProcessorRoundTripIsByteExact)
{
    OrvVixAmpAudioProcessor fresh;
    const auto first = save (fresh);
    EXPECT_TRUE (first == save (fresh)) << "saving twice without changes";

    OrvVixAmpAudioProcessor second;
    ASSERT_TRUE (restore (second, first));
    const auto again = save (second);
    expectSameState (first, again, "fresh -> restore -> save");
    // Saves the restored processor once more: taking a state must not itself alter what the next
    // one contains.
    EXPECT_TRUE (again == save (second));
}

TEST (HostState, BusyProcessorRoundTripIsByteExactAtEveryTab)
{
    IrFolder irs;
    for (int tab = 0; tab < 4; ++tab)
    {
        OrvVixAmpAudioProcessor p;
        // Fast tuner mode is on for tabs 1 and 3 and off for 0 and 2, so each mode is carried
        // through the round trip with two different tabs.
        makeBusy (p, irs, tab, tab % 2 == 1);
        ASSERT_TRUE (p.isPresetModified());
        const auto first = save (p);
        EXPECT_TRUE (first == save (p));

        OrvVixAmpAudioProcessor q;
        ASSERT_TRUE (restore (q, first)) << tab;
        const auto second = save (q);
        expectSameState (first, second, "tab " + juce::String (tab));

        // A second generation starts from a state written by a restored processor. It would catch
        // rounding or reordering that creeps in with each save and load, as happens when a project
        // is reopened again and again.
        OrvVixAmpAudioProcessor r;
        ASSERT_TRUE (restore (r, second));
        expectSameState (second, save (r), "second generation, tab " + juce::String (tab));

        // What a restore of one's own state keeps.
        EXPECT_EQ (plainValues (q), plainValues (p));
        EXPECT_EQ (q.getUserIRBank(), p.getUserIRBank());
        EXPECT_EQ (q.getUserCabIrIndex (1), 2);
        EXPECT_EQ (q.getUserCabIrIndex (2), 3);
        EXPECT_EQ (q.getCurrentPresetPath(), "User/Busy One");
        EXPECT_EQ (q.getLastTab(), tab);
        EXPECT_EQ (q.isTunerFastMode(), tab % 2 == 1);
        EXPECT_TRUE (q.isPresetModified());
        EXPECT_TRUE (q.wasHostStateRestored());
    }
}

TEST (HostState, DocumentLayout)
{
    OrvVixAmpAudioProcessor p;
    p.setLastTab (2);
    auto xml = decode (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "OrvVixAmpParameters");
    // The two session attributes are read by position from the end, since attribute order is part
    // of the bytes that the round trips compare. Adding another attribute after them shifts both
    // indices.
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 2), "uiLastTab");
    EXPECT_EQ (xml->getAttributeValue (xml->getNumAttributes() - 2), "2");
    EXPECT_EQ (xml->getAttributeName (xml->getNumAttributes() - 1), "tunerFastModeSession");

    // 104 children: the parameters at 0 to 101, the user IR state at 102 and the preset document
    // at 103. Adding a parameter moves all the fixed indices in this test.
    ASSERT_EQ (xml->getNumChildElements(), 104);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "ampCh1Bass");
    EXPECT_EQ (xml->getChildElement (101)->getStringAttribute ("id"), "unmudThresh");
    juce::StringArray ids;
    for (int i = 0; i < 102; ++i)
        ids.add (xml->getChildElement (i)->getStringAttribute ("id"));
    // Eight ids are joined starting at eq1k, which pins the sequence of the bands and not just
    // their presence. If eq1k were absent, indexOf would give -1, the join would start at the
    // first id and the comparison would fail.
    const int eq = ids.indexOf ("eq1k");
    EXPECT_EQ (ids.joinIntoString (",", eq, 8), "eq1k,eq2k,eq4k,eq8k,eq60,eq125,eq250,eq500")
        << "a fresh processor saves in the order a restored one has";
    EXPECT_EQ (xml->getChildElement (102)->getTagName(), "orvVIXUserIRState");
    auto* doc = xml->getChildElement (103);
    EXPECT_EQ (doc->getTagName(), "orvVIXPresetDocument");
    EXPECT_EQ (doc->getStringAttribute ("currentPresetPath"), "Factory/Default");
    EXPECT_EQ (doc->getStringAttribute ("cleanSnapshotValid"), "1");
    // The snapshot is a whole document stored as text inside its element, so it needs a parse of
    // its own. It has one child fewer than the outer state because the preset document is left
    // out; otherwise each snapshot would contain the one before and the state would grow with
    // every commit.
    auto snapshot = juce::parseXML (doc->getChildByName ("cleanSnapshot")->getAllSubText());
    ASSERT_NE (snapshot, nullptr);
    EXPECT_EQ (snapshot->getNumChildElements(), 103); // 102 PARAMs and the user IR state
    EXPECT_EQ (snapshot->getChildElement (102)->getTagName(), "orvVIXUserIRState");
    EXPECT_EQ (snapshot->getChildByName ("orvVIXPresetDocument"), nullptr);
}

// ---- Validation -----------------------------------------------------------------------------

namespace
{
// Applies `edit` to the decoded fresh state and restores the result into a busy processor.
struct Case
{
    const char* what;
    std::function<void (juce::XmlElement&)> edit;
    bool accepted;
};

// Gives the first child with that id, or nullptr. The table's edits dereference the result
// directly, so they may only name ids that a fresh state contains. With duplicates the one in
// front wins, which is why an edit of the existing element has to come before a second one is
// prepended.
juce::XmlElement* param (juce::XmlElement& root, const char* id)
{
    for (auto* c : root.getChildIterator())
        if (c->getStringAttribute ("id") == id)
            return c;
    return nullptr;
}
} // namespace

TEST (HostState, StrictValidationTable)
{
    // The returned edit copies the two pointers, not the characters. That is enough here because
    // the table passes string literals, which outlive the lambda.
    auto setValue = [] (const char* id, const char* v) { return [=] (juce::XmlElement& r) { param (r, id)->setAttribute ("value", v); }; };
    auto addChild = [] (const char* xmlText)
    {
        // Parses anew on each call and hands the element over to the root, which deletes it.
        // Prepending places the new child ahead of the regular parameters.
        return [=] (juce::XmlElement& r) { r.prependChildElement (juce::parseXML (xmlText).release()); };
    };

    // In a fresh state eq60 is 0.0, so a second eq60 of 0 only repeats it while 1.5 contradicts
    // it. Rows that test the shape of an element, such as the lower-case tag or the PARAM with a
    // child, use the harmless value 0, so that the shape alone is the reason for refusal.
    const Case cases[] = {
        { "unchanged", [] (juce::XmlElement&) {}, true },
        { "same id twice, equal values", addChild ("<PARAM id=\"eq60\" value=\"0.0\"/>"), true },
        { "same id twice, equal numbers in other notation", [] (juce::XmlElement& r) {
              // 0.50 and .5 differ as text but are the same number, so duplicates are compared
              // after parsing.
              param (r, "eq60")->setAttribute ("value", "0.50");
              r.prependChildElement (juce::parseXML ("<PARAM id=\"eq60\" value=\".5\"/>").release()); }, true },
        { "blanks around a value", setValue ("eq60", " 3 "), true },
        { "signed exponent", setValue ("eq60", "+2.5e-1"), true },
        { "value out of range", setValue ("eq60", "99"), true },
        { "extra attribute on PARAM", [] (juce::XmlElement& r) { param (r, "eq60")->setAttribute ("note", "x"); }, true },
        { "no preset document", [] (juce::XmlElement& r) { r.deleteAllChildElementsWithTagName ("orvVIXPresetDocument"); }, true },
        { "no PARAM at all", [] (juce::XmlElement& r) { r.deleteAllChildElementsWithTagName ("PARAM"); }, true },

        { "root tag in other letter case", [] (juce::XmlElement& r) { r.setTagName ("orvvixampparameters"); }, false },
        { "foreign root", [] (juce::XmlElement& r) { r.setTagName ("Other"); }, false },
        { "unknown id", addChild ("<PARAM id=\"ampCh3Bass\" value=\"1\"/>"), false },
        { "PARAM without value", addChild ("<PARAM id=\"eq60\"/>"), false },
        { "PARAM without id", addChild ("<PARAM value=\"1\"/>"), false },
        { "empty id", addChild ("<PARAM id=\"\" value=\"1\"/>"), false },
        { "decimal comma", setValue ("eq60", "0,5"), false },
        { "nan", setValue ("eq60", "nan"), false },
        { "inf", setValue ("eq60", "inf"), false },
        { "exponent without digits", setValue ("eq60", "1e"), false },
        { "not finite", setValue ("eq60", "1e999"), false },
        { "hexadecimal", setValue ("eq60", "0x10"), false },
        { "unit after the number", setValue ("eq60", "5 dB"), false },
        { "lone point", setValue ("eq60", "."), false },
        { "empty value", setValue ("eq60", ""), false },
        { "conflicting duplicate", addChild ("<PARAM id=\"eq60\" value=\"1.5\"/>"), false },
        { "lower-case param", addChild ("<param id=\"eq60\" value=\"0\"/>"), false },
        { "STATE child", addChild ("<STATE><PARAM id=\"eq60\" value=\"0\"/></STATE>"), false },
        { "unknown child", addChild ("<extra/>"), false },
        { "preset document in other letter case", addChild ("<orvvixpresetdocument/>"), false },
        { "PARAM with a child element", addChild ("<PARAM id=\"eq60\" value=\"0\"><x/></PARAM>"), false },
        { "text between children", [] (juce::XmlElement& r) { r.prependChildElement (juce::XmlElement::createTextElement ("stray")); }, false },
    };

    OrvVixAmpAudioProcessor source;
    const auto base = decode (save (source));
    IrFolder irs;

    for (auto& c : cases)
    {
        // Each case edits its own copy; otherwise one row's damage would carry over into the rows
        // after it.
        juce::XmlElement doc (*base);
        c.edit (doc);
        const auto blob = encode (doc);

        // A new busy target per case, since an accepted row changes it. Being away from the
        // defaults matters: on a fresh processor, a refused restore that had reset everything to
        // defaults would look like no change.
        OrvVixAmpAudioProcessor target;
        makeBusy (target, irs, 2, true);
        const Observed before (target);
        const bool ok = restore (target, blob);
        EXPECT_EQ (ok, c.accepted) << c.what;
        if (! ok)
        {
            EXPECT_TRUE (Observed (target) == before) << c.what << ": a refused state changed something";
        }
    }
}

TEST (HostState, DuplicateIdsAndOutOfRangeValuesResolve)
{
    OrvVixAmpAudioProcessor source;
    auto doc = decode (save (source));
    param (*doc, "eq60")->setAttribute ("value", "99");
    param (*doc, "delayRackTime")->setAttribute ("value", "250.4");
    // Without a preset document the restore has no id and no clean snapshot to take over. The
    // processor then reports Factory/Default and counts as unmodified, although its id was
    // User/Before and eq60 is not at its default.
    doc->deleteAllChildElementsWithTagName ("orvVIXPresetDocument");
    for (auto* c : doc->getChildIterator())
        if (c->getStringAttribute ("id") == "eq125")
        {
            // The element is deleted here, so the loop must end at once: advancing the iterator
            // would read the freed element.
            doc->removeChildElement (c, true);
            break;
        }

    OrvVixAmpAudioProcessor p;
    // 6 differs from the default of 0, so the check further down can tell a parameter that was
    // reset from one that kept its value.
    testutil::setPlain (p, "eq125", 6.0f);
    p.commitCurrentPreset ("User/Before");
    ASSERT_TRUE (restore (p, encode (*doc)));
    const auto v = plainValues (p);
    EXPECT_FLOAT_EQ (v.at ("eq60"), 12.0f);          // clamped to the range's end
    EXPECT_FLOAT_EQ (v.at ("delayRackTime"), 250.0f); // snapped to its 1 ms steps
    EXPECT_FLOAT_EQ (v.at ("eq125"), 0.0f);          // missing: its default, not its previous value
    EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
    EXPECT_FALSE (p.isPresetModified());
}

TEST (HostState, TabAndTunerModeAttributes)
{
    // A tab outside 0 to 3 is clamped, so 7 gives 3 and -2 gives 0, and text without a number
    // reads as 0. The two attributes differ when absent: the tab falls back to 1, whereas the
    // tuner mode keeps what the processor had before.
    struct AttrCase
    {
        const char* tab;      // nullptr: attribute absent
        int expectedTab;
        const char* fast;     // nullptr: attribute absent
        bool fastBefore, expectedFast;
    } cases[] = {
        { "7", 3, "1", false, true },      { "-2", 0, "true", true, false }, { nullptr, 1, nullptr, true, true },
        { "2", 2, "0", true, false },      { "abc", 0, nullptr, false, false },
    };

    OrvVixAmpAudioProcessor source;
    const auto base = decode (save (source));
    for (auto& c : cases)
    {
        juce::XmlElement doc (*base);
        // The saved state carries both attributes, so they are taken out first; a nullptr in the
        // table then really means absent.
        doc.removeAttribute ("uiLastTab");
        doc.removeAttribute ("tunerFastModeSession");
        if (c.tab != nullptr)
            doc.setAttribute ("uiLastTab", c.tab);
        if (c.fast != nullptr)
            doc.setAttribute ("tunerFastModeSession", c.fast);

        OrvVixAmpAudioProcessor p;
        p.setTunerFastMode (c.fastBefore);
        // Starting from tab 0 makes the absent case meaningful: the expected 1 can only come from
        // the restore, not from a value left alone.
        p.setLastTab (0);
        ASSERT_TRUE (restore (p, encode (doc)));
        EXPECT_EQ (p.getLastTab(), c.expectedTab) << (c.tab ? c.tab : "(none)");
        EXPECT_EQ (p.isTunerFastMode(), c.expectedFast) << (c.fast ? c.fast : "(none)");
    }
}

TEST (HostState, CleanSnapshotDecidesTheModifiedFlag)
{
    OrvVixAmpAudioProcessor source;
    source.commitCurrentPreset ("User/Lead");
    // Both states share the preset id and the clean snapshot taken at the commit; they differ in
    // the live eq1k, 4 in one and back at 0 in the other. The modified flag therefore has to come
    // from comparing values with the snapshot.
    testutil::setPlain (source, "eq1k", 4.0f);
    const auto modifiedState = save (source);
    testutil::setPlain (source, "eq1k", 0.0f);
    const auto cleanState = save (source);

    OrvVixAmpAudioProcessor p;
    ASSERT_TRUE (restore (p, modifiedState));
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Lead");
    EXPECT_TRUE (p.isPresetModified());
    testutil::setPlain (p, "eq1k", 0.0f); // back to the clean value
    EXPECT_FALSE (p.isPresetModified());

    ASSERT_TRUE (restore (p, cleanState));
    EXPECT_FALSE (p.isPresetModified());

    // A snapshot that cannot be used does not fail the restore: the state becomes its own
    // clean snapshot under the saved id.
    auto doc = decode (modifiedState);
    auto* snapshot = doc->getChildByName ("orvVIXPresetDocument")->getChildByName ("cleanSnapshot");
    snapshot->deleteAllTextElements();
    snapshot->addTextElement ("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><OrvVixAmpParameters/>");
    OrvVixAmpAudioProcessor q;
    ASSERT_TRUE (restore (q, encode (*doc)));
    EXPECT_EQ (q.getCurrentPresetPath(), "User/Lead");
    // The same state gave a modified preset above. With its snapshot unusable, the restored
    // values, the edit of eq1k included, become the clean ones, so nothing differs from them.
    EXPECT_FALSE (q.isPresetModified());
}

TEST (HostState, PresetIdIsKeptAsRestored)
{
    // The id passes through commit, save and restore as plain text: parent steps, absolute paths
    // and backslashes come back unaltered. Whether such an id leads to a file is not decided here.
    for (const char* id : { "../../etc/passwd", "/etc/passwd", "C:\\Windows\\evil", "User/ok" })
    {
        OrvVixAmpAudioProcessor source;
        source.commitCurrentPreset (id);
        OrvVixAmpAudioProcessor p;
        ASSERT_TRUE (restore (p, save (source)));
        EXPECT_EQ (p.getCurrentPresetPath(), juce::String (id));
    }
}

// ---- Bad input -----------------------------------------------------------------------------

TEST (HostState, DamagedBlobsAreRefusedWithoutChanges)
{
    IrFolder irs;
    OrvVixAmpAudioProcessor source;
    makeBusy (source, irs, 3, false);
    const auto good = save (source);

    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq2k", -3.0f);
    p.commitCurrentPreset ("User/Keep");
    const Observed before (p);

    // Length is checked apart from the pointer: null with 0, valid data with 0 and valid data with
    // a negative length are each refused.
    EXPECT_FALSE (p.restoreState (nullptr, 0));
    EXPECT_FALSE (p.restoreState (good.getData(), 0));
    EXPECT_FALSE (p.restoreState (good.getData(), -5));

    // Truncated at many lengths.
    for (size_t n = 1; n < good.getSize() - 1; n += 61)
        EXPECT_FALSE (p.restoreState (good.getData(), (int) n)) << "truncated to " << n;

    // Random bytes, and random bytes behind a valid header.
    juce::Random rng (99);
    // Lengths run from 1 to 2999 bytes. Blobs at even i that are longer than 8 bytes get a valid
    // marker in front, which takes them past the first check and on to the length and text behind
    // it, still random.
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock junk ((size_t) rng.nextInt ({ 1, 3000 }));
        rng.fillBitsRandomly (junk.getData(), junk.getSize());
        if (i % 2 == 0 && junk.getSize() > 8)
        {
            *static_cast<juce::uint32*> (junk.getData()) = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
        }
        EXPECT_FALSE (p.restoreState (junk.getData(), (int) junk.getSize()));
    }
    // One comparison covers all the blobs so far, because p is never reset between them and a
    // change made by any one of them would most likely still be visible.
    EXPECT_TRUE (Observed (p) == before);

    // Single bit flips: a flip may still give a valid document (a digit that changed);
    // every refused one must leave everything as it was.
    int refused = 0;
    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock flipped (good);
        // Picks a bit of the whole blob, header included. Bit 19, for example, is in byte 19 / 8 =
        // 2 with the mask 1 << 3 = 8.
        const auto bit = (size_t) rng.nextInt ((int) flipped.getSize() * 8);
        static_cast<juce::uint8*> (flipped.getData())[bit / 8] ^= (juce::uint8) (1u << (bit % 8));

        OrvVixAmpAudioProcessor target;
        testutil::setPlain (target, "eq2k", -3.0f);
        const Observed start (target);
        if (! restore (target, flipped))
        {
            ++refused;
            EXPECT_TRUE (Observed (target) == start) << "bit " << bit;
        }
    }
    // Makes sure the check inside the loop ran at least once; had every flip been accepted, the
    // loop would have proved nothing.
    EXPECT_GT (refused, 0);
}

TEST (HostState, SizeLimitIsAppliedBeforeDecoding)
{
    OrvVixAmpAudioProcessor source;
    const auto text = decode (save (source))->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    // A valid document padded with blanks after its root element to an exact blob size.
    auto blobOfSize = [&] (size_t total)
    {
        // Layout: a four-byte marker, a four-byte little-endian length of total - 8, then the text
        // and its padding. The blanks are written first and the document copied over their start,
        // so the total must be at least 8 bytes more than the text.
        juce::MemoryBlock m (total, true);
        auto* bytes = static_cast<char*> (m.getData());
        const auto utf8 = text.toStdString();
        std::memset (bytes + 8, ' ', total - 8);
        std::memcpy (bytes + 8, utf8.data(), utf8.size());
        *reinterpret_cast<juce::uint32*> (bytes) = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
        *reinterpret_cast<juce::uint32*> (bytes + 4) = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (total - 8));
        return m;
    };

    OrvVixAmpAudioProcessor p;
    // The limit counts the whole blob and is inclusive: 4 194 304 bytes pass and one more is
    // refused. Both blobs hold the same document, so size is the only difference.
    EXPECT_TRUE (restore (p, blobOfSize (4 * 1024 * 1024)));
    OrvVixAmpAudioProcessor q;
    EXPECT_FALSE (restore (q, blobOfSize (4 * 1024 * 1024 + 1)));
    EXPECT_FALSE (q.wasHostStateRestored());
}

TEST (HostState, DoctypeEntitiesAndDeepNestingAreRefused)
{
    OrvVixAmpAudioProcessor source;
    // The XML header is left out because the cases below put a DOCTYPE or entity declaration in
    // front of the root, and a header is only allowed at the very start.
    const auto text = decode (save (source))->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    auto blob = [] (const juce::String& xmlText)
    {
        const auto utf8 = xmlText.toStdString();
        juce::MemoryBlock m;
        m.append ("VC2!", 4);
        const auto len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) utf8.size());
        m.append (&len, 4);
        m.append (utf8.data(), utf8.size());
        return m;
    };

    const juce::String withEntity = text.replace ("id=\"eq60\" value=\"0.0\"", "id=\"eq60\" value=\"&v;\"");
    // Guards the replacement: if the saved notation of eq60 changed, nothing would be replaced and
    // the entity case would quietly lose its entity.
    ASSERT_NE (withEntity, text);
    juce::String deep;
    // Only opening tags are added, so a parser that recurses per element would be 20 000 levels
    // deep before it could notice that they are never closed.
    for (int i = 0; i < 20000; ++i)
        deep << "<orvVIXUserIRState>";
    const juce::String nested = text.replace ("</OrvVixAmpParameters>", deep + "</OrvVixAmpParameters>");

    // The entity stands for 1, a valid value for eq60, so a parser that expanded it would let the
    // state through. The plain DOCTYPE and ENTITY rows wrap the unmodified text, which leaves the
    // declaration as the only ground for refusal.
    const juce::String refused[] = {
        "<!DOCTYPE OrvVixAmpParameters [<!ENTITY v \"1\">]>" + withEntity,
        "<!doctype OrvVixAmpParameters>" + text,
        "<!DOCTYPE OrvVixAmpParameters SYSTEM \"/etc/passwd\">" + text,
        "<!ENTITY v \"1\">" + text,
        nested,
        text.replace ("</OrvVixAmpParameters>", "<?x?>text</OrvVixAmpParameters>"), // hung JUCE's parser
    };
    OrvVixAmpAudioProcessor p;
    const Observed before (p);
    for (auto& r : refused)
        EXPECT_FALSE (restore (p, blob (r))) << r.substring (0, 60);
    EXPECT_TRUE (Observed (p) == before);
    // The control: it shows that the blob helper builds states that load, so the refusals come
    // from the text. It has to follow the comparison, since this restore does change p.
    EXPECT_TRUE (restore (p, blob (text))) << "the unmodified text is accepted";
}

// ---- Restore versus the first timer tick -----------------------------------------------------
// The first tick installs the shipped presets, so "Factory/Default" is the shipped one: its
// "reverbRackPredelay" is 20 (the layout's default is 22).

TEST (HostState, RestoreBeforeTheFirstTickIsNotReplacedByTheDefaultPreset)
{
    testutil::ScopedAppDataFolder appData;
    OrvVixAmpAudioProcessor source;
    // 50 is neither the shipped 20 nor the layout's 22, so the value read later tells which source
    // won.
    testutil::setPlain (source, "reverbRackPredelay", 50.0f);
    const auto state = save (source);

    {
        OrvVixAmpAudioProcessor p;
        ASSERT_TRUE (restore (p, state));
        ASSERT_TRUE (testutil::waitForFirstTick (p));
        EXPECT_FLOAT_EQ (plainValues (p).at ("reverbRackPredelay"), 50.0f);
    }
    {
        OrvVixAmpAudioProcessor p;
        // Without a restore the tick loads the default preset, which proves that the block above
        // had something to hold off.
        ASSERT_TRUE (testutil::waitForFirstTick (p));
        EXPECT_FLOAT_EQ (plainValues (p).at ("reverbRackPredelay"), 20.0f) << "no restore: the default preset loads";
        EXPECT_EQ (p.getCurrentPresetPath(), "Factory/Default");
        EXPECT_FALSE (p.isPresetModified());
        ASSERT_TRUE (restore (p, state));
        EXPECT_FLOAT_EQ (plainValues (p).at ("reverbRackPredelay"), 50.0f) << "a later restore replaces the default preset";
    }
}

TEST (HostState, MissingDefaultPresetChangesNothing)
{
    testutil::ScopedAppDataFolder appData;
    // A folder where Default.orv belongs: the installer cannot write it, the load finds no file.
    const auto blocker = orv::platform::presetRootFolder().getChildFile ("Factory/Default.orv");
    ASSERT_TRUE (blocker.createDirectory());
    // A file inside keeps the folder from being removed by a plain delete, which would succeed on
    // an empty one and free the path.
    ASSERT_TRUE (blocker.getChildFile ("keep").create());

    OrvVixAmpAudioProcessor p;
    testutil::setPlain (p, "eq500", 2.0f);
    p.commitCurrentPreset ("User/Mine");
    const auto before = save (p);
    ASSERT_TRUE (testutil::waitForFirstTick (p));
    expectSameState (before, save (p), "first tick without a readable Default.orv");
    EXPECT_EQ (p.getCurrentPresetPath(), "User/Mine");
}

// Restores from a second thread while the message thread runs the timers, the poller and
// the first-tick default preset load. Run under ThreadSanitizer in CI.
TEST (HostState, RestoreFromAnotherThreadStress)
{
    testutil::ScopedAppDataFolder appData;
    IrFolder irs;

    OrvVixAmpAudioProcessor a, b;
    makeBusy (a, irs, 1, true);
    // Set after makeBusy, which randomises every parameter. The values -5 and 3 tell the two
    // states apart once the threads are done.
    testutil::setPlain (a, "eq500", -5.0f);
    testutil::setPlain (b, "eq500", 3.0f);
    const auto stateA = save (a), stateB = save (b);

    for (int round = 0; round < 4; ++round)
    {
        // A new processor each round, so that its first tick is still to come when the restores
        // begin.
        OrvVixAmpAudioProcessor p;
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            // Even turns restore B and odd ones A, so the twelfth, i = 11, leaves A standing.
            for (int i = 0; i < 12; ++i)
            {
                const auto& s = i % 2 == 0 ? stateB : stateA;
                p.setStateInformation (s.getData(), (int) s.getSize());
            }
            done = true;
        });
        while (! done.load())
        {
            testutil::pumpMessages (5);
            juce::MemoryBlock m;
            // The reads exist to overlap with the restores. Their results are dropped because
            // either state may be current at that moment.
            p.getStateInformation (m);
            (void) p.getCurrentPresetPath();
            (void) p.isPresetModified();
            (void) p.getUserIRBankEntries();
        }
        // The thread uses p and done by reference, so it must have ended before the final checks
        // and before either goes out of scope.
        host.join();
        ASSERT_TRUE (testutil::waitForFirstTick (p)); // the first tick, if it had not come yet

        // The last restore (state A) stands: never the default preset.
        EXPECT_FLOAT_EQ (plainValues (p).at ("eq500"), -5.0f) << round;
        EXPECT_EQ (p.getUserIRBank(), a.getUserIRBank());
        EXPECT_EQ (p.getCurrentPresetPath(), "User/Busy One");
    }
}
