/*
 * Takes preset and state documents through three stages. Raw text is scanned byte by byte, and
 * JUCE's recursive parser sees only text that passed; binary blobs are unwrapped first and then
 * join the same path. validatePresetXml walks the parsed elements and refuses the whole document
 * at the first thing it does not expect. mergePresetParams works later, on a ValueTree, and brings
 * it to one entry per parameter. Both read numbers through parseStrictNumber, so they agree on
 * what a value is. No state is kept between calls.
 */
#include "Presets/PresetValidation.h"

#include "Processor/StateDocument.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace orvLAB::presets
{
namespace
{
bool startsWith (const char* s, size_t n, size_t i, const char* prefix, bool ignoreCase = false)
{
    const auto len = std::strlen (prefix);
    // Checked before any byte is read: a prefix cut off by the end of the text is no match, and
    // the loop stays below n.
    if (i + len > n)
        return false;
    for (size_t k = 0; k < len; ++k)
    {
        char a = s[i + k], b = prefix[k];
        if (ignoreCase)
        {
            a = (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) a);
            b = (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) b);
        }
        if (a != b)
            return false;
    }
    return true;
}

// Index of the first match at or after `from` that ends by n, else npos. Callers pass the end of a
// range as n to confine the search, so a match straddling that end is not found.
size_t find (const char* s, size_t n, size_t from, const char* needle)
{
    const auto len = std::strlen (needle);
    for (size_t i = from; i + len <= n; ++i)
        if (std::memcmp (s + i, needle, len) == 0)
            return i;
    return std::string::npos;
}

// Carried through the recursion of one validatePresetXml call. It refers to the caller's arguments
// and so must not outlive that call.
struct ValidationContext
{
    juce::AudioProcessorValueTreeState& parameters;
    const juce::StringArray& extraIds;
    const juce::StringArray& skippedTags;
    bool rootAllowed = false;
    // Shared by all nesting levels, so an id repeated inside a nested STATE is compared with its
    // first occurrence outside.
    std::vector<std::pair<juce::String, double>> seen;
    juce::String* reason = nullptr;

    // The result is always false, which lets a check record its reason and fail in a single return
    // statement.
    bool refuse (const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    }
};

// Stops at the first refusal. `depth` counts the STATE wrappers already entered, and the seen list
// in the context grows as entries are accepted.
bool validatePresetChildren (ValidationContext& context, const juce::XmlElement& element, int depth)
{
    for (auto* child : element.getChildIterator())
    {
        const auto tag = child->getTagName();

        // Comes before every other check, so a skipped element's whole subtree goes unexamined.
        if (context.skippedTags.contains (tag)) // StringArray::contains compares exactly
            continue;

        if (tag != "PARAM")
        {
            // STATE wrappers are open only to documents whose root is in the alternative list.
            // With depth starting at 0, one may sit under the root and another inside it; a third,
            // met at depth 2, is refused.
            if (context.rootAllowed && depth < 2 && tag.equalsIgnoreCase ("STATE"))
            {
                if (! validatePresetChildren (context, *child, depth + 1))
                    return false;
                continue;
            }
            if (child->isTextElement())
                return context.refuse ("text between elements");
            return context.refuse ("unexpected element <" + tag + ">");
        }

        // Text inside a PARAM is a child element to JUCE too, so it is refused here as well.
        if (child->getNumChildElements() > 0)
            return context.refuse ("PARAM with child elements");
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            return context.refuse ("PARAM without id or value");

        const auto id = child->getStringAttribute ("id");
        if (id.isEmpty())
            return context.refuse ("PARAM with an empty id");
        // extraIds admits ids that the parameter tree does not know.
        if (context.parameters.getParameter (id) == nullptr && ! context.extraIds.contains (id))
            return context.refuse ("unknown parameter id \"" + id + "\"");

        double value = 0.0;
        const auto valueText = child->getStringAttribute ("value");
        if (! parseStrictNumber (valueText, value))
            return context.refuse ("value \"" + valueText + "\" of " + id + " is not a finite decimal number");

        bool known = false;
        for (auto& [seenId, seenValue] : context.seen)
        {
            if (seenId == id)
            {
                // Compared as numbers, not as text: "1" and "1.0" for the same id pass as a
                // harmless repeat, while "1" and "2" refuse the document.
                if (seenValue != value)
                    return context.refuse ("conflicting values for " + id);
                known = true;
                break;
            }
        }
        if (! known)
            context.seen.emplace_back (id, value);
    }
    return true;
}
} // namespace

namespace
{
// The checks of isXmlTextAcceptable, and the text that goes to JUCE's parser. Past the
// start of the root element a "<?" is refused in element content (a processing
// instruction: JUCE's parser never returns from one followed by text) and inside tags
// (after an attribute error JUCE's parser resumes in the middle of a tag and reads the rest
// as content). Inside a comment or a CDATA section it is no processing instruction and is
// accepted; the parsed copy defuses it all the same ("<?" becomes "< ?" in a comment, a
// CDATA section is split between the two characters), so that no parser position can meet one.
struct XmlScan
{
    // Stays true for an unterminated comment, section or tag; such text is left for the parser to
    // reject.
    bool acceptable = true;
    std::string parsed; // the text to parse, when it differs from the input
};

// Copies s[from, to) into out with every "<?" replaced.
void defuse (const char* s, size_t from, size_t to, const char* replacement, std::string& out)
{
    for (size_t k = from; k < to; ++k)
    {
        // The mark must lie wholly inside the range. The extra increment below steps over the "?",
        // so "a<?b" with the replacement "< ?" gives "a< ?b".
        if (s[k] == '<' && k + 1 < to && s[k + 1] == '?')
        {
            out += replacement;
            ++k;
        }
        else
        {
            out += s[k];
        }
    }
}

// One pass in which i jumps from construct to construct. Start tags raise the depth and end tags
// lower it. A refusal returns at once with no parsed copy.
XmlScan scanXmlText (const char* s, size_t n)
{
    XmlScan scan;
    std::string out;
    size_t copied = 0; // s[0, copied) is in out
    auto refuse = [&scan] { scan.acceptable = false; return scan; };
    auto hasMark = [s] (size_t from, size_t to) { return find (s, to, from, "<?") != std::string::npos; };
    // Replaces the marks in s[from, to), a comment or CDATA body, in the parsed copy.
    auto defuseBody = [&] (size_t from, size_t to, const char* replacement) {
        // A body without a mark leaves `copied` where it is and is carried over by a later append.
        // In "<a><!--<?--></a>" the body is [7, 9): the first seven bytes are copied, "< ?"
        // follows, and the final append adds "--></a>".
        if (! hasMark (from, to))
            return;
        out.append (s + copied, from - copied);
        defuse (s, from, to, replacement, out);
        copied = to;
    };
    int depth = 0;
    bool elementSeen = false;

    for (size_t i = 0; i < n;)
    {
        // Text content matters only up to the next "<". Bytes of multi-byte UTF-8 characters never
        // equal it, so stepping bytewise is enough.
        if (s[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (s, n, i, "<!--"))
        {
            // The search starts past the opener, so the dashes of "<!-->" are not taken for a
            // closing mark as well.
            const auto end = find (s, n, i + 4, "-->");
            if (end == std::string::npos)
                break; // unterminated: the parser refuses it without nesting further
            if (elementSeen)
                defuseBody (i + 4, end, "< ?");
            i = end + 3;
            continue;
        }
        if (startsWith (s, n, i, "<![CDATA["))
        {
            const auto end = find (s, n, i + 9, "]]>");
            if (end == std::string::npos)
                break;
            // The replacement ends the section after "<" and opens a new one before "?", so the
            // same characters survive, spread over two sections.
            if (elementSeen)
                defuseBody (i + 9, end, "<]]><![CDATA[?");
            i = end + 3;
            continue;
        }
        if (startsWith (s, n, i, "<?"))
        {
            // Only the XML declaration and other instructions before the root.
            if (elementSeen)
                return refuse();
            const auto end = find (s, n, i + 2, "?>");
            if (end == std::string::npos)
                break;
            i = end + 2;
            continue;
        }
        // Must follow the comment and CDATA tests, because both of those also begin with "<!".
        if (startsWith (s, n, i, "<!"))
            return refuse(); // DOCTYPE, ENTITY or any other declaration

        if (startsWith (s, n, i, "</"))
        {
            // Held at 0 so that surplus end tags cannot push the depth negative and buy extra
            // nesting for later start tags.
            depth = juce::jmax (0, depth - 1);
            const auto end = find (s, n, i + 2, ">");
            if (end == std::string::npos)
                break;
            if (hasMark (i + 2, end))
                return refuse();
            i = end + 1;
            continue;
        }

        // A start tag: find its end, honouring quoted attribute values.
        elementSeen = true;
        size_t j = i + 1;
        char quote = 0;
        for (; j < n; ++j)
        {
            const char c = s[j];
            // Tested before the quote handling, so a mark inside an attribute value is refused
            // too.
            if (c == '<' && j + 1 < n && s[j + 1] == '?')
                return refuse();
            // Within quotes only the same quote character ends the value; a ">" there does not
            // close the tag, as in <a b=">">.
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
        }
        if (j >= n)
            break;

        // j is at least i + 1, so this byte always exists. A self-closing tag leaves the depth
        // alone; otherwise sixteen open elements pass and the seventeenth is refused.
        const bool selfClosing = s[j - 1] == '/';
        if (! selfClosing && ++depth > maxXmlNestingDepth)
            return refuse();
        i = j + 1;
    }

    // `copied` moves only when a mark was replaced. Otherwise `parsed` stays empty, which tells
    // the caller to parse its own text.
    if (copied > 0)
        scan.parsed = out.append (s + copied, n - copied);
    return scan;
}
} // namespace

bool isXmlTextAcceptable (const juce::String& text)
{
    return scanXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8()).acceptable;
}

std::unique_ptr<juce::XmlElement> parseXmlTextSafely (const juce::String& text)
{
    if (text.isEmpty())
        return {};
    // The length is in bytes, not characters, since the scan indexes the UTF-8 form.
    const auto scan = scanXmlText (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (! scan.acceptable)
        return {};
    juce::XmlDocument document (scan.parsed.empty() ? text : juce::String::fromUTF8 (scan.parsed.data(), (int) scan.parsed.size()));
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseBinaryXmlSafely (const void* data, size_t sizeInBytes)
{
    // Same layout as juce::AudioProcessor::copyXmlToBinary writes.
    constexpr juce::uint32 magic = 0x21324356;
    // The size test comes before the magic is read, and it also keeps the subtraction of 8 further
    // down from wrapping.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    // A declared length beyond the bytes present means the blob was cut short; JUCE's own
    // reader parses what is left, which can silently pass for a whole document.
    const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // With 100 bytes after the header, a declared 120 is refused, while 90 is accepted and the
    // last ten bytes are ignored. A length above the signed 32-bit range turns negative and fails
    // the first test.
    if (declared <= 0 || (size_t) declared > sizeInBytes - 8)
        return {};

    const char* text = static_cast<const char*> (data) + 8;
    auto length = (size_t) declared;
    // A zero byte inside the declared length ends the text early.
    if (const void* nul = std::memchr (text, 0, length))
        length = (size_t) (static_cast<const char*> (nul) - text);
    // The encoding is checked before the String is built, because fromUTF8 expects well-formed
    // input.
    if (length == 0 || length > (size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    return parseXmlTextSafely (juce::String::fromUTF8 (text, (int) length));
}

// Checks the spelling of the entire trimmed text by hand, then lets JUCE convert it. ".5", "5."
// and "+1e3" pass; ".", "1e" and "nan" do not. `result` is written only on success.
bool parseStrictNumber (const juce::String& text, double& result)
{
    const auto t = text.trim();
    const auto s = t.toStdString();
    size_t i = 0;
    const size_t n = s.size();

    auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Counts digits on both sides of the point, so either side may be empty but not both.
    int digits = 0;
    while (i < n && isDigit (s[i]))
        ++i, ++digits;
    if (i < n && s[i] == '.')
    {
        ++i;
        while (i < n && isDigit (s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        int exponentDigits = 0;
        while (i < n && isDigit (s[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // Anything left over refuses the text: "1,5" stops at the comma with i = 1 and n = 3.
    if (i != n)
        return false;

    // JUCE's reader is locale-independent, so a host's decimal comma changes nothing.
    const double v = t.getDoubleValue();
    // Correct spelling does not bound the size; an exponent of 999 is beyond a double's range.
    if (! std::isfinite (v))
        return false;
    result = v;
    return true;
}

bool validatePresetXml (const juce::XmlElement& document,
                        juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& extraIds,
                        const juce::StringArray& alternativeRootTags,
                        const juce::StringArray& skippedTags,
                        juce::String* reason)
{
    ValidationContext context { parameters, extraIds, skippedTags, false, {}, reason };
    // Does double duty: it admits the root here and later permits nested STATE elements among the
    // children.
    context.rootAllowed = alternativeRootTags.contains (document.getTagName());

    // The tree's type is a constant: reading the live tree's handle here would race a host
    // restoring its state on another thread.
    const juce::String expectedRoot (orv::state::parameterTreeType);
    if (! document.getTagName().equalsIgnoreCase (expectedRoot) && ! context.rootAllowed)
        return context.refuse ("root element <" + document.getTagName() + "> is not <" + expectedRoot + ">");

    return validatePresetChildren (context, document, 0);
}

float defaultPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // convertFrom0to1 expects a proportion, hence the clamp. For a linear range 0..10 in steps of
    // 1, a default of 0.25 converts to 2.5 and snaps to 3.
    const float normalised = juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue());
    return range.snapToLegalValue (range.convertFrom0to1 (normalised));
}

void setParamChild (juce::ValueTree& tree, const juce::String& id, double value)
{
    auto child = tree.getChildWithProperty ("id", id);
    if (! child.isValid())
    {
        child = juce::ValueTree ("PARAM");
        child.setProperty ("id", id, nullptr);
        tree.appendChild (child, nullptr);
    }
    // `child` is a handle to the node in the tree, so setting the value after appending still
    // reaches the tree.
    child.setProperty ("value", value, nullptr);
}

bool mergePresetParams (juce::ValueTree& tree,
                        juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& excludedIds)
{
    if (! tree.isValid() || tree.getType() != juce::Identifier (orv::state::parameterTreeType))
        return false;

    // All edits go to a deep copy, so a failure halfway leaves the caller's tree as it was.
    auto copy = tree.createCopy();
    juce::StringArray seen;

    // The index advances only past children that stay; a removal moves the next child into
    // position i.
    for (int i = 0; i < copy.getNumChildren();)
    {
        auto child = copy.getChild (i);
        if (! child.hasType ("PARAM"))
        {
            ++i;
            continue;
        }

        const auto id = child.getProperty ("id").toString();
        auto* parameter = parameters.getParameter (id);
        // The first entry for an id wins. Dropping comes before the number is read, so an
        // unreadable value in a dropped entry does not fail the merge.
        if (parameter == nullptr || excludedIds.contains (id) || seen.contains (id))
        {
            copy.removeChild (i, nullptr);
            continue;
        }

        double value = 0.0;
        // A missing value property reads as empty text, which has no digits and so fails the
        // merge.
        if (! parseStrictNumber (child.getProperty ("value").toString(), value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        // For a range 0..10 in steps of 1, 12.7 is clamped to 10 and 3.4 snaps to 3.
        const float clamped = juce::jlimit (range.start, range.end, (float) value);
        child.setProperty ("value", (double) range.snapToLegalValue (clamped), nullptr);
        seen.add (id);
        ++i;
    }

    for (auto* p : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        // Excluded ids were removed above and are not put back, so the result carries no entry for
        // them.
        if (excludedIds.contains (id) || seen.contains (id))
            continue;
        setParamChild (copy, id, (double) defaultPlainValue (*ranged));
    }

    // Rebinds the caller's handle to the new tree; other handles to the old node keep the old
    // content.
    tree = copy;
    return true;
}
} // namespace orvLAB::presets
