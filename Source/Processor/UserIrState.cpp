/*
 * Writes and reads the element that lists user impulse-response files and the choices of two cab
 * slots, and decodes such files into mono buffers under limits of size, length, count and memory.
 * Slot indices are 1-based positions in the bank, and 0 stands for a built-in response. The
 * decoder leaves out files that fail, so positions can shift between its input and its result; a
 * lookup by path bridges the two. The selection text reduces the same element to one string that
 * can be compared for equality.
 */
#include "Processor/UserIrState.h"

#include "Platform/Platform.h"

#include <map>

namespace
{
// Has to stay equal to orv::state::userIrStateTag, under which StateDocument.cpp keeps or strips
// the same element.
const char* const userIrStateTag = "orvVIXUserIRState";

// JUCE's boolean attribute rule: the first non-blank character is 1, t, T, y or Y.
bool readBoolAttribute (const juce::XmlElement& e, const char* name)
{
    return e.getBoolAttribute (name, false);
}

// The file name without its last extension; a name whose only dot is its first character
// stays whole.
juce::String displayNameOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

bool decodeOne (juce::AudioFormatManager& formats, const juce::File& file, const UserIrDecodeLimits& limits,
                juce::int64 bytesLeft, AmpCore::UserIRBank::IR& out)
{
    // Tested before a reader is created, so an empty or oversized file is refused without being
    // parsed.
    const auto size = orv::platform::fileSize (file);
    if (size <= 0 || size > limits.maxFileBytes)
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1 || reader->lengthInSamples < 1)
        return false;

    // The rate is known to be positive here. Exactly maxSeconds still passes: 144000 samples at
    // 48000 Hz are 3.0 seconds.
    const double seconds = (double) reader->lengthInSamples / reader->sampleRate;
    if (seconds > limits.maxSeconds)
        return false;

    // AudioBuffer counts samples in int, hence the cap. The budget is tested before the buffers
    // are allocated and counts the mono result at 4 bytes a sample: 144000 samples take 576000
    // bytes, so 466 such files fit into the default 256 MiB.
    const auto length = (int) juce::jmin<juce::int64> (reader->lengthInSamples, std::numeric_limits<int>::max());
    if ((juce::int64) length * 4 > bytesLeft)
        return false;

    // Channels after the second are ignored.
    const int channels = juce::jmin (2, (int) reader->numChannels);
    juce::AudioBuffer<float> read (channels, length);
    if (! reader->read (&read, 0, length, 0, true, channels > 1))
        return false;

    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, read, 0, 0, length);
    if (channels > 1)
    {
        // Halving the sum keeps the level of a file with equal channels: 0.5 and 0.5 give 0.5.
        // Channels that cancel each other exactly become all zero and fail the silence test below.
        mono.addFrom (0, 0, read, 1, 0, length);
        mono.applyGain (0.5f);
    }

    const auto range = juce::FloatVectorOperations::findMinAndMax (mono.getReadPointer (0), length);
    if (range.getStart() == 0.0f && range.getEnd() == 0.0f)
        return false;

    // Filled only after every check has passed, so a failed call leaves out as it was.
    out.buffer = std::move (mono);
    out.sampleRate = reader->sampleRate;
    out.name = displayNameOf (file);
    out.path = file.getFullPathName();
    return true;
}
} // namespace

void writeUserIRState (juce::XmlElement& root, const juce::String& tagName, const juce::StringArray& bankPaths,
                       bool cab1UseUser, int cab1UserIndex, bool cab2UseUser, int cab2UserIndex)
{
    for (int i = root.getNumChildElements(); --i >= 0;)
        if (auto* c = root.getChildElement (i); c != nullptr && c->getTagName().equalsIgnoreCase (tagName))
            root.removeChildElement (c, true);

    auto* e = root.createNewChildElement (tagName);
    e->setAttribute ("schemaVersion", 1);

    // The attributes come out grouped by kind, not by slot, in the order in which
    // makeDefaultUserIRState sets its properties.
    const bool use[2] { cab1UseUser, cab2UseUser };
    const int index[2] { cab1UserIndex, cab2UserIndex };
    for (int slot = 0; slot < 2; ++slot)
        e->setAttribute ("cab" + juce::String (slot + 1) + "UseUser", use[slot] ? 1 : 0);
    // A built-in slot is written as 0 whatever index came in; a user slot is at least 1.
    for (int slot = 0; slot < 2; ++slot)
        e->setAttribute ("cab" + juce::String (slot + 1) + "UserIndex", use[slot] ? juce::jmax (1, index[slot]) : 0);
    for (int slot = 0; slot < 2; ++slot)
    {
        // An index past the bank keeps its number but gets an empty path: index 3 with two bank
        // paths writes UserIndex 3 and an empty UserPath.
        const int i = juce::jmax (1, index[slot]);
        const bool inBank = use[slot] && i <= bankPaths.size();
        e->setAttribute ("cab" + juce::String (slot + 1) + "UserPath", inBank ? bankPaths[i - 1] : juce::String());
    }

    for (auto& path : bankPaths)
        e->createNewChildElement ("ir")->setAttribute ("path", path);
}

UserIRStateInfo parseUserIRState (const juce::XmlElement& element, const juce::StringArray& tagNames)
{
    UserIRStateInfo info;
    for (auto* child : element.getChildIterator())
    {
        if (! tagNames.contains (child->getTagName(), true))
            continue;

        // Starting afresh at each match keeps the paths of an earlier element out of the result.
        info = {};
        info.found = true;
        for (int slot = 0; slot < 2; ++slot)
        {
            const auto prefix = "cab" + juce::String (slot + 1);
            info.useUser[slot] = readBoolAttribute (*child, (prefix + "UseUser").toRawUTF8());
            // Taken as read: a missing attribute gives 0 and a negative number stays negative, so
            // whoever uses the index has to clamp it, as userIrSelectionTextFromXml does.
            info.userIndex[slot] = child->getStringAttribute (prefix + "UserIndex").getIntValue();
            info.userPath[slot] = child->getStringAttribute (prefix + "UserPath");
        }
        for (auto* ir : child->getChildIterator())
        {
            if (! ir->getTagName().equalsIgnoreCase ("ir"))
                continue;
            const auto path = ir->getStringAttribute ("path").trim();
            if (path.isNotEmpty())
                info.irPaths.add (path);
        }
    }
    return info;
}

juce::ValueTree makeDefaultUserIRState()
{
    // Property names and schema version have to match what writeUserIRState writes, since
    // parseUserIRState looks the names up in either form.
    juce::ValueTree t (userIrStateTag);
    t.setProperty ("schemaVersion", 1, nullptr);
    t.setProperty ("cab1UseUser", false, nullptr);
    t.setProperty ("cab2UseUser", false, nullptr);
    t.setProperty ("cab1UserIndex", 0, nullptr);
    t.setProperty ("cab2UserIndex", 0, nullptr);
    t.setProperty ("cab1UserPath", juce::String(), nullptr);
    t.setProperty ("cab2UserPath", juce::String(), nullptr);
    return t;
}

bool isAcceptableUserIrPath (const juce::String& path)
{
    // Only full paths: a relative one would be resolved against whatever the working
    // directory happens to be. "~" is refused too; saved paths are always expanded.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return false;
    const auto ext = juce::File (path).getFileExtension();
    return ext.equalsIgnoreCase (".wav") || ext.equalsIgnoreCase (".aif") || ext.equalsIgnoreCase (".aiff");
}

RestoredUserIrs loadUserIrFilesForRestore (const juce::StringArray& paths, const UserIrDecodeLimits& limits)
{
    RestoredUserIrs result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Each distinct path is decoded once; -1 marks a path that failed.
    std::map<juce::String, int> decoded;
    juce::int64 totalBytes = 0;

    for (auto& raw : paths)
    {
        // Counts the entries in the result, not the listed paths, so files left out use up none of
        // the limit.
        if ((int) result.irs.size() >= limits.maxIrCount)
            break;

        const auto trimmed = raw.trim();
        if (! isAcceptableUserIrPath (trimmed))
            continue;
        const juce::File file (trimmed);
        const auto full = file.getFullPathName();

        auto known = decoded.find (full);
        if (known == decoded.end())
        {
            AmpCore::UserIRBank::IR ir;
            int position = -1;
            // The decoder gets what is left of the memory budget. A failure for lack of memory is
            // remembered like the others: totalBytes never shrinks, so a second try could not fit
            // either.
            if (orv::platform::isRegularFile (file) && decodeOne (formats, file, limits, limits.maxTotalBytes - totalBytes, ir))
            {
                position = (int) result.irs.size();
                totalBytes += (juce::int64) ir.buffer.getNumSamples() * 4;
                result.irs.push_back (std::move (ir));
                result.paths.add (full);
            }
            decoded.emplace (full, position);
            continue;
        }

        if (known->second < 0)
            continue;
        // push_back may move the vector's contents and end this reference, so all that is needed
        // is copied out first. For the same reason the map holds positions, not pointers.
        const auto& original = result.irs[(size_t) known->second];
        const auto bytes = (juce::int64) original.buffer.getNumSamples() * 4;
        // A repeat costs as much memory as the first entry. Skipping it, instead of ending the
        // loop, leaves room for a shorter file further down.
        if (totalBytes + bytes > limits.maxTotalBytes)
            continue;
        AmpCore::UserIRBank::IR copy;
        copy.buffer.makeCopyOf (original.buffer);
        copy.sampleRate = original.sampleRate;
        copy.name = original.name;
        copy.path = original.path;
        totalBytes += bytes;
        result.irs.push_back (std::move (copy));
        result.paths.add (full);
    }
    return result;
}

int indexOfUserIrPath (const juce::StringArray& fullPaths, const juce::String& path)
{
    const auto trimmed = path.trim();
    if (trimmed.isEmpty() || ! juce::File::isAbsolutePath (trimmed) || trimmed.startsWithChar ('~'))
        return 0;
    // Brought into the same full form that loadUserIrFilesForRestore stores in its paths, so the
    // two can be compared as text.
    const auto full = juce::File (trimmed).getFullPathName();
    // The first match wins, so a path listed twice gives its earlier position. Adding 1 keeps 0
    // free for "not found".
    for (int i = 0; i < fullPaths.size(); ++i)
        if (fullPaths[i].equalsIgnoreCase (full))
            return i + 1;
    return 0;
}

juce::String makeUserIrSelectionText (int cab1UserIndex, int cab2UserIndex, const juce::StringArray& bankPaths)
{
    juce::String text;
    text << "cab1=" << cab1UserIndex << "\n" << "cab2=" << cab2UserIndex << "\n";
    // Bank order is part of the text: the same files in another order compare as different.
    for (auto& p : bankPaths)
        text << "ir=" << p << "\n";
    return text;
}

juce::String userIrSelectionTextFromXml (const juce::XmlElement& document)
{
    const auto info = parseUserIRState (document, { userIrStateTag });
    // Equals the text for two built-in slots and an empty bank, so a document without the element
    // compares equal to one that carries the default.
    if (! info.found)
        return "cab1=0\ncab2=0\n";
    // Follows writeUserIRState: a user slot stored with index 0 reads as 1, and a built-in slot
    // reads as 0 even if an index was stored.
    return makeUserIrSelectionText (info.useUser[0] ? juce::jmax (1, info.userIndex[0]) : 0,
                                    info.useUser[1] ? juce::jmax (1, info.userIndex[1]) : 0, info.irPaths);
}
