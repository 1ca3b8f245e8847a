/*
 * Follows a user's choice of IR files through the stages of a load: chosen items become folders,
 * folders a capped list of files, accepted files mono records, and the sorted records a bank with
 * a selected index and a message. The earlier tests call each stage directly on files written to a
 * temporary folder. The last ones run the whole loader against a fake client; there decoding
 * happens on worker threads and the results arrive while the test pumps the JUCE message loop, so
 * most checks must wait for that.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"

#include "CabTestSupport.h"
#include "DSP/UserIrLists.h"
#include "DSP/UserIrLoader.h"

#include <filesystem>
#include <sys/stat.h>

namespace
{
// A folder of test files, removed afterwards.
struct TempFolder
{
    TempFolder()
    {
        folder = testutil::makeUniqueTempFolder ("orv-user-irs");
    }
    // The loader tests declare this folder before their client, so the client is destroyed first
    // and joins the threads it was given before the files go.
    ~TempFolder() { folder.deleteRecursively(); }

    // Creates the parent directory first, so a name such as "one/a.wav" works even without an
    // earlier call to sub.
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        auto f = folder.getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithData (bytes.getData(), bytes.getSize());
        return f;
    }
    // Unlike the byte version, this one doesn't create the parent directory: callers make "My IRs"
    // or "docs" with sub before writing text into it.
    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    }
    juce::File sub (const juce::String& name) const
    {
        auto f = folder.getChildFile (name);
        f.createDirectory();
        return f;
    }

    juce::File folder;
};

// A decaying sine whose envelope falls from 1 to about 1/e over n samples. n must be at least 1,
// because the first element is written unconditionally.
std::vector<float> ramp (int n, float scale = 0.5f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = scale * std::sin (0.05f * (float) i) * std::exp (-(float) i / (float) n);
    // sin (0) would make the first sample zero; this gives the response a clear onset at full
    // scale instead.
    v[0] = scale;
    return v;
}

// A canonical 44-byte-header WAV written by hand, so headers can lie.
juce::MemoryBlock handWav (int channels, uint32_t rate, int bits, int formatTag, uint32_t claimedDataBytes,
                           const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    // Bytes per frame: two channels of 16 bits give 2 * 16 / 8 = 4.
    const int blockAlign = channels * bits / 8;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows its own field, hence 44 - 8 = 36 header bytes plus the
    // payload. It stays true to the payload even when the data chunk's size doesn't.
    out.writeInt ((int) (36 + payload.getSize()));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort ((short) formatTag);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    // Multiplied as uint32_t so that an absurd rate wraps instead of overflowing a signed int:
    // 4000000000 Hz at 2 bytes a frame becomes 3705032704.
    out.writeInt ((int) (rate * (uint32_t) blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    // This is where the header can lie: the claimed size is written as given, independent of the
    // payload that follows.
    out.writeInt ((int) claimedDataBytes);
    out.write (payload.getData(), payload.getSize());
    return out.getMemoryBlock();
}

// The first sample has the given value and the others half of it, 1000 and then 500 by default, so
// the data isn't taken for silence. 100 mono frames make 200 bytes.
juce::MemoryBlock pcm16 (int frames, int channels, int16_t value = 1000)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames * channels; ++i)
        out.writeShort ((short) (i == 0 ? value : value / 2));
    return out.getMemoryBlock();
}

struct Decoded
{
    UserIrFileOutcome outcome;
    UserIrLoadStats stats;
    AmpCore::UserIRBank::IR record;
};

// Each call starts from fresh stats, so a count of 1 in a test belongs to this one file.
Decoded decode (const juce::File& file, const UserIrLimits& limits = {})
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    Decoded d;
    d.outcome = decodeUserIrFile (formats, file, limits, d.stats, nullptr, d.record);
    return d;
}

// Reduces paths to file names and sorts them without regard to case, so comparisons don't depend
// on the order in which the file system lists a folder.
juce::StringArray namesOf (const juce::StringArray& paths)
{
    juce::StringArray names;
    for (auto& p : paths)
        names.add (juce::File (p).getFileName());
    names.sort (true);
    return names;
}

// The cab selector as the loader sees it.
struct FakeClient : UserIrLoadClient
{
    // Destroying a std::thread that is still joinable terminates the program, so workers handed
    // over through addPendingTask are joined here.
    ~FakeClient() override
    {
        for (auto& t : tasks)
            if (t->joinable())
                t->join();
    }

    // Counts calls separately from the bank's contents, which lets a test tell that no store took
    // place from a bank that merely looks the same.
    void storeUserIrBank (AmpCore::UserIRBank::List&& records) override
    {
        ++stores;
        bank.store (std::move (records));
    }
    void showLoadedUserIrs (int index) override { shownIndex = index; }
    void showUserIrLoadProgress (int fileNumber, int fileCount) override
    {
        lastProgress = fileNumber;
        progressCount = fileCount;
    }
    void userIrLoadEnded() override { ++ended; }
    void showUserIrMessage (const juce::String& text) override { messages.add (text); }
    // The token must already be set when a worker is handed over; otherwise the join in the
    // destructor could wait for a whole load to finish.
    void addPendingTask (std::unique_ptr<std::thread> thread, UserIrCancelToken token) override
    {
        EXPECT_TRUE (token->load());
        tasks.push_back (std::move (thread));
    }
    juce::String getProductName() const override { return "orvVIX"; }

    AmpCore::UserIRBank bank;
    // Plain ints without a lock: the tests read them on the thread that pumps the message loop, so
    // the loader has to call back on that thread too.
    int stores = 0, shownIndex = 0, ended = 0, lastProgress = 0, progressCount = 0;
    juce::StringArray messages;
    std::vector<std::unique_ptr<std::thread>> tasks;
};

// Dispatches messages in slices of 5 ms until the condition holds or the time is up. The condition
// is asked once more at the end, so one that came true in the last slice still counts. A condition
// that never holds turns this into a timed pump.
template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs = 10000)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}
} // namespace

// ---- Lists --------------------------------------------------------------------------------

TEST (UserIrLists, SortIgnoresCaseAndPutsPrefixesFirst)
{
    AmpCore::UserIRBank::List list;
    for (auto* name : { "b", "A", "ir 2", "Z", "a", "IR" })
        list.push_back (cabtest::makeIr ({ 1.0f, 0.5f }, 44100.0, name));
    sortUserIrs (list);

    juce::StringArray order;
    for (auto& ir : list)
        order.add (ir.name);
    // A and a may come in either order.
    EXPECT_TRUE (order[0].equalsIgnoreCase ("a") && order[1].equalsIgnoreCase ("a")) << order.joinIntoString (",");
    // A plain character comparison would put "Z" before "b", since capitals have the lower codes.
    EXPECT_EQ (order[2], "b");
    // Without case, "IR" is a prefix of "ir 2", and the shorter name goes first.
    EXPECT_EQ (order[3], "IR");
    EXPECT_EQ (order[4], "ir 2");
    EXPECT_EQ (order[5], "Z");
}

TEST (UserIrLists, DisplayAndFileNames)
{
    EXPECT_EQ (displayNameOfPath ("/home/u/IRs/cab.wav"), "cab.wav");
    // Nothing, or only blanks, follows the last slash, so there is no name to show and the whole
    // path comes back unchanged.
    EXPECT_EQ (displayNameOfPath ("/home/u/IRs/"), "/home/u/IRs/");
    EXPECT_EQ (displayNameOfPath ("/home/u/  "), "/home/u/  ");
    EXPECT_EQ (displayNameOfPath ("plain"), "plain");

    // Only the last extension is dropped; the earlier dot belongs to the name.
    EXPECT_EQ (userIrNameOfFile (juce::File ("/x/My Cab.v2.wav")), "My Cab.v2");
    EXPECT_EQ (userIrNameOfFile (juce::File ("/x/noext")), "noext");
}

TEST (UserIrLists, IndexFollowsTheFileAcrossABankChange)
{
    const juce::StringArray before { "/irs/a.wav", "/irs/b.wav", "/irs/c.wav" };
    const juce::StringArray after { "/irs/c.wav", "/other/x.wav", "/irs/b.wav" };
    // Indices count from 1 and 0 means no selection. Index 2 is b.wav in the old bank, which is
    // third in the new one, so the result is 3.
    EXPECT_EQ (userIrIndexAfterBankChange (before, after, 2), 3);
    EXPECT_EQ (userIrIndexAfterBankChange (before, after, 3), 1);
    EXPECT_EQ (userIrIndexAfterBankChange (before, after, 1), 0); // a.wav is gone
    EXPECT_EQ (userIrIndexAfterBankChange (before, after, 0), 0);
    // An index past the end of the old bank names no file and falls back to 0, as no selection
    // does.
    EXPECT_EQ (userIrIndexAfterBankChange (before, after, 4), 0);
}

TEST (UserIrLists, ChooserIsCreatedWithoutLaunching)
{
    // The second argument is false so that no dialog opens during a test run; the chooser exists
    // but has no results.
    auto chooser = showUserIrChooser ({}, false);
    ASSERT_NE (chooser, nullptr);
    EXPECT_TRUE (chooser->getResults().isEmpty());
    EXPECT_STREQ (userIrChooserTitle, "Select IR files or a folder (.wav/.aif/.aiff)");
    EXPECT_STREQ (userIrChooserPatterns, "*.wav;*.aif;*.aiff");
    // Tests single bits, so further flags may be set without breaking this.
    EXPECT_NE (userIrChooserFlags() & juce::FileBrowserComponent::canSelectDirectories, 0);
    EXPECT_NE (userIrChooserFlags() & juce::FileBrowserComponent::canSelectMultipleItems, 0);
}

// ---- Targets and filters ------------------------------------------------------------------

TEST (UserIrTargets, ChosenItemsLeadToFolders)
{
    TempFolder tmp;
    const auto one = tmp.sub ("one");
    const auto two = tmp.sub ("two");
    const auto a = tmp.write ("one/a.wav", cabtest::encodeWav ({ ramp (64) }));
    const auto b = tmp.write ("two/b.wav", cabtest::encodeWav ({ ramp (64) }));

    struct Case
    {
        const char* what;
        juce::Array<juce::File> chosen;
        juce::Array<juce::File> folders;
        juce::String singleFile, sourceLabel;
    };
    // A folder appears once however many chosen items lead to it, and the label is the first
    // folder's path. singleFile is filled when the choice is one file, even a vanished one: its
    // parent is still scanned if that exists, and if not, the folders and the label stay empty.
    const Case cases[] = {
        { "one file", { a }, { one }, a.getFullPathName(), one.getFullPathName() },
        { "files from two folders", { a, b }, { one, two }, {}, one.getFullPathName() },
        { "folder and a file in it", { one, a }, { one }, {}, one.getFullPathName() },
        { "one folder", { two }, { two }, {}, two.getFullPathName() },
        { "a file that is gone", { one.getChildFile ("gone.wav") }, { one }, one.getChildFile ("gone.wav").getFullPathName(), one.getFullPathName() },
        { "nothing", {}, {}, {}, {} },
        { "no existing folder", { juce::File ("/no/such/dir/x.wav") }, {}, "/no/such/dir/x.wav", {} },
    };
    for (const auto& c : cases)
    {
        const auto t = gatherUserIrTargets (c.chosen);
        EXPECT_EQ (t.folders, c.folders) << c.what;
        EXPECT_EQ (t.singleFile, c.singleFile) << c.what;
        EXPECT_EQ (t.sourceLabel, c.sourceLabel) << c.what;
    }
}

TEST (UserIrTargets, ExtensionsHiddenFilesAndFolders)
{
    TempFolder tmp;
    const juce::MemoryBlock some ("x", 1);
    // Two separate filters are at work: the scan drops the hidden file but keeps any extension,
    // and acceptUserIrFiles then goes by the extension, ignoring case. "ir.wav.bak" and the bare
    // "wav" pass the first and fail the second.
    for (auto* name : { "IR.WAV", "ir.Aiff", "c.aif", "ir.wav.bak", ".hidden.wav", "notes.txt", "wav" })
        tmp.write (name, some);
    // A directory with an audio extension must not be listed as a file.
    tmp.sub ("folder.wav");

    const auto scan = scanUserIrFolders ({ tmp.folder }, 1000);
    EXPECT_EQ (namesOf (scan.files), (juce::StringArray { "c.aif", "ir.Aiff", "IR.WAV", "ir.wav.bak", "notes.txt", "wav" }));
    EXPECT_EQ (namesOf (acceptUserIrFiles (scan.files)), (juce::StringArray { "c.aif", "ir.Aiff", "IR.WAV" }));
    EXPECT_TRUE (scan.inaccessibleFolders.isEmpty());
}

TEST (UserIrTargets, ScanStopsAt1000Files)
{
    TempFolder tmp;
    const auto big = tmp.sub ("big");
    const auto later = tmp.sub ("later");
    const juce::MemoryBlock some ("x", 1);
    // 1200 files exceed the cap of 1000 within the first folder, so the scan must end before it
    // takes anything from the second.
    for (int i = 0; i < 1200; ++i)
        big.getChildFile ("f" + juce::String (i) + ".wav").replaceWithData (some.getData(), 1);
    later.getChildFile ("never.wav").replaceWithData (some.getData(), 1);

    const auto scan = scanUserIrFolders ({ big, later }, 1000);
    EXPECT_EQ (scan.files.size(), 1000);
    EXPECT_FALSE (scan.files.contains (later.getChildFile ("never.wav").getFullPathName()));
}

TEST (UserIrTargets, FolderGoneSinceChosenIsInaccessible)
{
    TempFolder tmp;
    const auto gone = tmp.folder.getChildFile ("gone");
    const auto kept = tmp.sub ("kept");
    tmp.write ("kept/a.wav", cabtest::encodeWav ({ ramp (64) }));

    // The missing folder is given twice but reported once, and it doesn't keep the existing one
    // from being scanned.
    const auto scan = scanUserIrFolders ({ gone, kept, gone }, 1000);
    EXPECT_EQ (scan.inaccessibleFolders, juce::StringArray { gone.getFullPathName() });
    EXPECT_EQ (scan.files.size(), 1);
    // The message shows just the last part of the path.
    EXPECT_EQ (userIrPermissionMessage ("orvVIX", gone.getFullPathName()), "orvVIX doesn't have permission to access gone.");
}

// ---- Decoding one file --------------------------------------------------------------------

TEST (UserIrDecode, MixesDownToMono)
{
    TempFolder tmp;
    const auto left = ramp (300, 0.5f);
    // A constant unlike the left channel, so a mix is distinguishable from the left alone: the
    // first sample becomes (0.5 - 0.25) / 2 = 0.125.
    std::vector<float> right (300, -0.25f);
    // Goes into channels three and four. If they were mixed in, the first sample would be (0.5 -
    // 0.25 + 0.9 + 0.9) / 4 = 0.5125 instead of 0.125.
    std::vector<float> loud (300, 0.9f);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* name;
        std::function<float (size_t)> expected;
    };
    const Case cases[] = {
        { "mono wav", cabtest::encodeWav ({ left }, 48000.0, 24), "m.wav", [&] (size_t i) { return left[i]; } },
        { "stereo wav", cabtest::encodeWav ({ left, right }, 48000.0, 24), "s.wav", [&] (size_t i) { return (left[i] + right[i]) * 0.5f; } },
        { "four channels: first two only", cabtest::encodeWav ({ left, right, loud, loud }, 48000.0, 24), "q.wav",
          [&] (size_t i) { return (left[i] + right[i]) * 0.5f; } },
        { "mono aiff", cabtest::encodeAiff ({ left }, 48000.0, 24), "m.aiff", [&] (size_t i) { return left[i]; } },
        { "stereo aif", cabtest::encodeAiff ({ left, right }, 48000.0, 16), "s.aif", [&] (size_t i) { return (left[i] + right[i]) * 0.5f; } },
        { "float wav", cabtest::encodeWav ({ left }, 48000.0, 32), "f.wav", [&] (size_t i) { return left[i]; } },
    };
    for (const auto& c : cases)
    {
        const auto file = tmp.write (c.name, c.bytes);
        const auto d = decode (file);
        ASSERT_EQ (d.outcome, UserIrFileOutcome::loaded) << c.what;
        EXPECT_EQ (d.stats.loaded, 1) << c.what;
        // Memory is counted after the mix, as one 4-byte float per frame, so the stereo and
        // four-channel files also come to 1200.
        EXPECT_EQ (d.stats.totalBytes, 4 * 300) << c.what;
        ASSERT_EQ (d.record.buffer.getNumChannels(), 1) << c.what;
        ASSERT_EQ (d.record.buffer.getNumSamples(), 300) << c.what;
        EXPECT_EQ (d.record.sampleRate, 48000.0) << c.what;
        EXPECT_EQ (d.record.path, file.getFullPathName()) << c.what;
        EXPECT_EQ (d.record.name, userIrNameOfFile (file)) << c.what;
        // The tolerance leaves room for the 16-bit case, whose step is 1 / 32768, about 3.1e-5.
        for (size_t i = 0; i < 300; ++i)
            ASSERT_NEAR (d.record.buffer.getSample (0, (int) i), c.expected (i), 1e-4f) << c.what << " sample " << i;
    }
}

TEST (UserIrDecode, BadInputIsSkippedAndCounted)
{
    TempFolder tmp;
    const auto fifo = tmp.folder.getChildFile ("pipe.wav");
    // Opening a FIFO for reading normally blocks until a writer appears, so the decoder has to
    // reject it by its file type rather than by trying to read it.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    tmp.sub ("dir.wav");

    // A sparse 64 MiB file: rejected by its size before it is opened.
    const auto huge = tmp.folder.getChildFile ("huge.wav");
    huge.create();
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 64u << 20);

    auto validWav = cabtest::encodeWav ({ ramp (200) }, 44100.0, 24);
    // At 24 bits a mono sample takes 3 bytes, so losing 300 bytes removes 100 of the 200 samples
    // while the header still announces them all.
    juce::MemoryBlock truncatedWav (validWav.getData(), validWav.getSize() - 300);
    auto validAiff = cabtest::encodeAiff ({ ramp (200) }, 44100.0, 24);
    juce::MemoryBlock truncatedAiff (validAiff.getData(), validAiff.getSize() - 300);
    juce::MemoryBlock nanWav;
    {
        auto samples = ramp (100);
        samples[50] = std::numeric_limits<float>::quiet_NaN();
        // Written as 32-bit float because integer samples can't hold a NaN.
        nanWav = cabtest::encodeWav ({ samples }, 44100.0, 32);
    }

    struct Case
    {
        const char* what;
        juce::File file;
        UserIrFileOutcome outcome;
    };
    // Unreadable stands for things turned down as files, such as a missing one, a directory or one
    // that is too large; invalid for files whose contents are no use. The 1 Hz file holds two
    // frames, or 2 s, which is within the three-second limit, so its rate is the reason it fails.
    const Case cases[] = {
        { "missing", tmp.folder.getChildFile ("missing.wav"), UserIrFileOutcome::unreadable },
        { "empty", tmp.write ("empty.wav", juce::MemoryBlock()), UserIrFileOutcome::unreadable },
        { "fifo", fifo, UserIrFileOutcome::unreadable },
        { "directory", tmp.folder.getChildFile ("dir.wav"), UserIrFileOutcome::unreadable },
        { "huge", huge, UserIrFileOutcome::unreadable },
        { "text", tmp.write ("text.wav", juce::String ("this is not audio at all, just words")), UserIrFileOutcome::invalid },
        { "truncated wav", tmp.write ("trunc.wav", truncatedWav), UserIrFileOutcome::invalid },
        { "truncated aiff", tmp.write ("trunc.aiff", truncatedAiff), UserIrFileOutcome::invalid },
        { "header claims 2 GiB", tmp.write ("claims.wav", handWav (1, 44100, 16, 1, 0x7ffffff0u, pcm16 (100, 1))), UserIrFileOutcome::invalid },
        { "one sample", tmp.write ("one.wav", cabtest::encodeWav ({ { 0.5f } })), UserIrFileOutcome::invalid },
        { "silent", tmp.write ("zero.wav", cabtest::encodeWav ({ std::vector<float> (500, 0.0f) })), UserIrFileOutcome::invalid },
        { "not finite", tmp.write ("nan.wav", nanWav), UserIrFileOutcome::invalid },
        { "unknown format tag", tmp.write ("adpcm.wav", handWav (1, 44100, 16, 2, 200, pcm16 (100, 1))), UserIrFileOutcome::invalid },
        { "rate 1 Hz", tmp.write ("slow.wav", handWav (1, 1, 16, 1, 4, pcm16 (2, 1))), UserIrFileOutcome::invalid },
        { "rate 4 GHz", tmp.write ("fast.wav", handWav (1, 4000000000u, 16, 1, 200, pcm16 (100, 1))), UserIrFileOutcome::invalid },
        { "fine", tmp.write ("fine.wav", handWav (1, 44100, 16, 1, 200, pcm16 (100, 1))), UserIrFileOutcome::loaded },
    };
    for (const auto& c : cases)
    {
        const auto started = juce::Time::getMillisecondCounter();
        const auto d = decode (c.file);
        EXPECT_EQ (d.outcome, c.outcome) << c.what;
        // A rejected file is counted exactly once, in a single category.
        EXPECT_EQ (d.stats.failures(), c.outcome == UserIrFileOutcome::loaded ? 0 : 1) << c.what;
        // Guards against a decoder that works through the size a header claims instead of what the
        // file holds.
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2000u) << c.what;
        if (c.outcome == UserIrFileOutcome::unreadable)
        {
            EXPECT_EQ (d.stats.unreadable, 1) << c.what;
        }
        if (c.outcome == UserIrFileOutcome::invalid)
        {
            EXPECT_EQ (d.stats.invalid, 1) << c.what;
        }
    }
}

TEST (UserIrDecode, SizeAndLengthLimitsAreInclusive)
{
    TempFolder tmp;
    // 16-bit stereo at 384 kHz: 786421 frames make a file of exactly 3 MiB in 2.05 s.
    const auto exact = tmp.write ("exact.wav", handWav (2, 384000, 16, 1, 786421u * 4, pcm16 (786421, 2)));
    // 44 header bytes + 786421 * 4 = 3145728, exactly 3 * 1024 * 1024.
    ASSERT_EQ (exact.getSize(), 3145728);
    // One frame more adds 4 bytes and crosses the size limit, while the length stays far below
    // three seconds.
    const auto over = tmp.write ("over.wav", handWav (2, 384000, 16, 1, 786422u * 4, pcm16 (786422, 2)));

    // 24000 samples at 8000 Hz last exactly 3 s. These files are small, so here the length alone
    // decides.
    const auto threeSeconds = tmp.write ("3s.wav", cabtest::encodeWav ({ ramp (24000) }, 8000.0, 16));
    const auto longer = tmp.write ("3s+1.wav", cabtest::encodeWav ({ ramp (24001) }, 8000.0, 16));

    EXPECT_EQ (decode (exact).outcome, UserIrFileOutcome::loaded);
    EXPECT_EQ (decode (over).outcome, UserIrFileOutcome::unreadable);
    EXPECT_EQ (decode (threeSeconds).outcome, UserIrFileOutcome::loaded);
    const auto d = decode (longer);
    EXPECT_EQ (d.outcome, UserIrFileOutcome::tooLong);
    EXPECT_EQ (d.stats.tooLong, 1);
}

// ---- Decoding a load ----------------------------------------------------------------------

TEST (UserIrDecode, CountAndMemoryLimitsOfOneLoad)
{
    TempFolder tmp;
    UserIrLoadRequest request;
    for (int i = 0; i < 4; ++i)
        request.files.add (tmp.write ("ir" + juce::String (i) + ".wav", cabtest::encodeWav ({ ramp (100) })).getFullPathName());

    request.limits.maxIrCount = 3;
    // The three places are filled and the fourth file is counted as over the limit, not as a
    // failure to decode.
    auto byCount = decodeUserIrFiles (request, {});
    EXPECT_EQ (byCount.records.size(), 3u);
    EXPECT_EQ (byCount.stats.overLimit, 1);

    // Back to the defaults, so that the count limit of 3 doesn't play a part in the memory check.
    request.limits = {};
    request.limits.maxTotalBytes = 4 * 250; // room for two of 100 samples
    auto byBytes = decodeUserIrFiles (request, {});
    EXPECT_EQ (byBytes.records.size(), 2u);
    // Each record needs 400 bytes: two make 800, and a third would make 1200, above the 1000
    // allowed. Both remaining files are counted.
    EXPECT_EQ (byBytes.stats.overLimit, 2);
    EXPECT_EQ (byBytes.stats.totalBytes, 800);
}

TEST (UserIrDecode, SortsAndSelectsTheChosenFile)
{
    TempFolder tmp;
    UserIrLoadRequest request;
    for (auto* name : { "b.wav", "C.aif", "a.wav" })
        request.files.add (tmp.write (name, juce::String (name).endsWith (".aif") ? cabtest::encodeAiff ({ ramp (80) })
                                                                                     : cabtest::encodeWav ({ ramp (80) }))
                               .getFullPathName());

    std::vector<std::pair<int, int>> progress;
    request.singleFile = tmp.folder.getChildFile ("b.wav").getFullPathName();
    auto result = decodeUserIrFiles (request, [&] (int i, int n) { progress.emplace_back (i, n); });
    ASSERT_EQ (result.records.size(), 3u);
    EXPECT_EQ (result.records[0].name, "a");
    EXPECT_EQ (result.records[1].name, "b");
    EXPECT_EQ (result.records[2].name, "C");
    // Counted from 1 in sorted order, a, b, C, and not in the order the files were requested.
    EXPECT_EQ (result.selectedIndex, 2);
    // Progress numbers count from 0, and the total is the number of requested files.
    EXPECT_EQ (progress, (std::vector<std::pair<int, int>> { { 0, 3 }, { 1, 3 }, { 2, 3 } }));

    // Chosen file gone by now: matched by name.
    request.singleFile = tmp.folder.getChildFile ("sub/c.wav").getFullPathName();
    // The comparison ignores folder, extension and case: the vanished "sub/c.wav" finds the record
    // "C", which came from C.aif and is third.
    EXPECT_EQ (decodeUserIrFiles (request, {}).selectedIndex, 3);
    request.singleFile = {};
    // With no chosen file the first record is selected.
    EXPECT_EQ (decodeUserIrFiles (request, {}).selectedIndex, 1);
}

TEST (UserIrDecode, CancellationStopsBeforeTheNextFile)
{
    TempFolder tmp;
    UserIrLoadRequest request;
    request.cancelToken = std::make_shared<std::atomic<bool>> (false);
    for (int i = 0; i < 5; ++i)
        request.files.add (tmp.write ("ir" + juce::String (i) + ".wav", cabtest::encodeWav ({ ramp (100) })).getFullPathName());

    // Progress is reported before a file is decoded, so setting the token at i == 2 leaves the
    // records of files 0 and 1.
    auto result = decodeUserIrFiles (request, [&] (int i, int) { if (i == 2) request.cancelToken->store (true); });
    EXPECT_EQ (result.records.size(), 2u); // the third stopped once its reader was open
    // A file abandoned through cancellation isn't counted as a failure.
    EXPECT_EQ (result.stats.failures(), 0);
}

TEST (UserIrDecode, Messages)
{
    UserIrLoadResult r;
    r.sourceLabel = "/home/u/My IRs";
    EXPECT_EQ (userIrLoadMessage (r, "orvVIX"), "No valid cabs could be loaded from My IRs.");
    r.records.push_back (cabtest::makeIr ({ 1.0f, 0.5f }));
    // An empty text means there is nothing to tell the user.
    EXPECT_EQ (userIrLoadMessage (r, "orvVIX"), "");
    r.stats.invalid = 1;
    EXPECT_EQ (userIrLoadMessage (r, "orvVIX"), "1 cabs couldn't be loaded.");
    // The record and the invalid count from above are still set, so this shows that the permission
    // message takes precedence over the failure count.
    r.inaccessibleFolder = "/mnt/locked";
    EXPECT_EQ (userIrLoadMessage (r, "orvVIX"), "orvVIX doesn't have permission to access locked.");
}

// ---- The loader with its client -----------------------------------------------------------

TEST (UserIrLoader, OneFailureAmongTenReplacesTheBank)
{
    TempFolder tmp;
    for (int i = 0; i < 9; ++i)
        tmp.write ("cab " + juce::String (i) + ".wav", cabtest::encodeWav ({ ramp (120) }));
    const auto broken = tmp.write ("broken.wav", juce::String ("garbage"));

    FakeClient client;
    UserIrLoader loader (client);
    // One file is chosen, yet its whole folder is loaded: nine good files and the broken one. The
    // chosen file only decides the selection.
    loader.start ({ tmp.folder.getChildFile ("cab 4.wav") });
    // Nothing has been pumped yet, so the load must count as running as soon as start returns.
    EXPECT_TRUE (loader.isLoading());
    ASSERT_TRUE (pumpUntil ([&] { return client.ended > 0; }));

    EXPECT_EQ (client.stores, 1);
    EXPECT_EQ (client.bank.getNames().size(), 9);
    EXPECT_EQ (client.shownIndex, 5); // "cab 4" after cab 0..3
    EXPECT_EQ (client.messages, juce::StringArray { "1 cabs couldn't be loaded." });
    // The total includes the file that fails to decode.
    EXPECT_EQ (client.progressCount, 10);
    EXPECT_FALSE (loader.isLoading());
    EXPECT_EQ (loader.runningWorkers(), 0); // joined when its result arrived
    EXPECT_TRUE (client.tasks.empty());
    (void) broken;
}

TEST (UserIrLoader, NothingUsableLeavesTheBankAsItWas)
{
    TempFolder tmp;
    const auto folder = tmp.sub ("My IRs");
    tmp.write ("My IRs/silent.wav", cabtest::encodeWav ({ std::vector<float> (100, 0.0f) }));
    tmp.write ("My IRs/text.aif", juce::String ("no"));
    const auto onlyText = tmp.sub ("docs");
    tmp.write ("docs/readme.txt", juce::String ("no"));

    FakeClient client;
    UserIrLoader loader (client);

    loader.start ({ folder });
    ASSERT_TRUE (pumpUntil ([&] { return client.ended == 1; }));
    EXPECT_EQ (client.stores, 0);
    EXPECT_EQ (client.messages, juce::StringArray { "No valid cabs could be loaded from My IRs." });

    loader.start ({ onlyText }); // no qualifying file: answered at once, no worker
    // Checked without pumping, so the callback has to come from within start itself.
    EXPECT_EQ (client.ended, 2);
    EXPECT_EQ (client.messages[1], "No valid cabs could be loaded from docs.");
    EXPECT_EQ (loader.runningWorkers(), 0);

    loader.start ({}); // chooser cancelled: nothing to say
    // Even an empty choice ends with userIrLoadEnded, though the number of messages stays at two.
    EXPECT_EQ (client.ended, 3);
    EXPECT_EQ (client.messages.size(), 2);
    EXPECT_EQ (client.stores, 0);
}

TEST (UserIrLoader, NewerLoadDropsTheOlderResult)
{
    TempFolder tmp;
    const auto first = tmp.sub ("first");
    const auto second = tmp.sub ("second");
    for (int i = 0; i < 30; ++i)
        tmp.write ("first/f" + juce::String (i) + ".wav", cabtest::encodeWav ({ ramp (2000) }));
    tmp.write ("second/only.wav", cabtest::encodeWav ({ ramp (100) }));

    FakeClient client;
    UserIrLoader loader (client);
    loader.start ({ first });
    // No messages are dispatched between the two calls, so the first load's result can't have been
    // delivered yet, even if its worker has already finished.
    loader.start ({ second });
    // Waiting for the end alone isn't enough: the second load may end while the first worker still
    // has to be joined.
    ASSERT_TRUE (pumpUntil ([&] { return client.ended > 0 && loader.runningWorkers() == 0; }));
    EXPECT_EQ (client.stores, 1);
    EXPECT_EQ (client.bank.getNames(), juce::StringArray { "only" });
    EXPECT_TRUE (client.tasks.empty()); // the cancelled worker was joined when its result came
}

TEST (UserIrLoader, CancelAndDestroyFreeEverything)
{
    TempFolder tmp;
    for (int i = 0; i < 40; ++i)
        tmp.write ("f" + juce::String (i) + ".wav", cabtest::encodeWav ({ ramp (3000) }));

    FakeClient client;
    // Put straight into the bank, past storeUserIrBank, so client.stores stays 0 and counts the
    // loader's calls alone.
    client.bank.store ({ cabtest::makeIr ({ 1.0f, 0.5f }, 44100.0, "kept") });
    {
        UserIrLoader loader (client);
        loader.start ({ tmp.folder });
        loader.cancelPendingLoad();
        // A cancelled worker is still counted until it is joined, which takes pumping. Waiting
        // here leaves the second load as the only one with a worker when the loader is destroyed.
        ASSERT_TRUE (pumpUntil ([&] { return loader.runningWorkers() == 0; }));

        loader.start ({ tmp.folder });
        // Destroyed mid-load: a running worker goes to the client to be joined later.
    }
    pumpUntil ([] { return false; }, 200); // its result arrives and is dropped
    EXPECT_EQ (client.stores, 0);
    EXPECT_EQ (client.bank.getNames(), juce::StringArray { "kept" });
    // Neither the cancelled load nor the one cut short by destruction reports an end to the
    // client.
    EXPECT_EQ (client.ended, 0);
    // None or one: it depends on whether the second worker was still running when the loader went
    // away.
    EXPECT_LE (client.tasks.size(), 1u);
}
