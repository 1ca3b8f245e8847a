/*
 * Converts between a parameter tree and preset XML text, and installs the shipped presets. Saving
 * and loading share one path: preparePresetTree brings the tree into canonical child order with a
 * user impulse-response child, then stampPresetVersion writes the version properties.
 * buildPresetDocument goes on to rewrite the PARAM values as short decimal text in the XML.
 * parsePresetDocument works the other way round, checking the raw bytes and the XML structure
 * before a tree is built from them.
 */
#include "Processor/PresetDocument.h"

#include "Platform/Platform.h"
#include "Presets/PresetValidation.h"
#include "Presets/ShippedPresets.h"
#include "Processor/PluginProcessor.h"
#include "Processor/StateDocument.h"
#include "Processor/UserIrState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const presetSchemaVersionKey = "presetSchemaVersion";
const char* const productVersionKey = "productVersion";
const char* const productVersion = "1.5.0";

// Picks the number of printed decimals from the step size: 0.5 gives 1, 0.01 gives 2. A step of 0,
// meaning a continuous range, falls through to 4.
int decimalsForInterval (float interval)
{
    if (interval >= 1.0f) return 0;
    if (interval >= 0.1f) return 1;
    if (interval >= 0.01f) return 2;
    if (interval >= 0.001f) return 3;
    return 4;
}

// ValueTree replaces a same-named property in place and appends a new one last.
void stampPresetVersion (juce::ValueTree& tree)
{
    tree.setProperty (presetSchemaVersionKey, 2, nullptr);
    tree.setProperty (productVersionKey, productVersion, nullptr);
}
} // namespace

void sortParamChildrenById (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    // These hold handles to the same child nodes, not copies, so indexOf can find them later.
    // Collecting first also keeps the moves out of the iteration over the tree.
    std::vector<juce::ValueTree> withId, without;
    for (auto child : tree)
        (child.hasProperty ("id") ? withId : without).push_back (child);

    // Natural order puts "Band2" before "Band10". The stable sort keeps children with equal ids in
    // their earlier order.
    std::stable_sort (withId.begin(), withId.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        return a.getProperty ("id").toString().compareNatural (b.getProperty ("id").toString(), false) < 0;
    });

    // Positions below target are already final. For C, A, B: A moves from 1 to 0, giving A, C, B;
    // B moves from 2 to 1; C is then in place. Children already in position are not moved, so a
    // sorted tree changes nothing.
    int target = 0;
    for (auto* group : { &withId, &without })
        for (auto& child : *group)
        {
            const int current = tree.indexOf (child);
            if (current != target)
                tree.moveChild (current, target, nullptr);
            ++target;
        }
}

juce::String formatPresetParamValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    const float snapped = range.snapToLegalValue (value);
    // Going through 0..1 and back yields the value a parameter would report after storing the
    // normalised number. The clamp catches a conversion that lands slightly outside that span.
    const float normalised = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (snapped));
    const float plain = range.snapToLegalValue (range.convertFrom0to1 (normalised));

    const int decimals = decimalsForInterval (range.interval > 0.0f ? range.interval : 0.0f);
    juce::String text;
    if (decimals == 0)
    {
        text = juce::String ((double) plain, 0);
    }
    else
    {
        // Half away from zero (the stream JUCE prints through rounds exact ties to even).
        const double scale = std::pow (10.0, decimals);
        // With 2 decimals, 0.125 scales to 12.5, rounds to 13 and prints as 0.13.
        const double rounded = std::round ((double) plain * scale) / scale;
        text = juce::String (rounded, decimals);
    }

    // Only text with a decimal point is trimmed, so "100" keeps its zeros while "2.50" becomes
    // "2.5" and "3.00" becomes "3".
    if (text.containsChar ('.'))
    {
        while (text.isNotEmpty() && text.getLastCharacter() == '0')
            text = text.dropLastCharacters (1);
        if (text.getLastCharacter() == '.')
            text = text.dropLastCharacters (1);
    }
    // A tiny negative such as -0.00004 rounds to "-0.0000" and is trimmed to "-0", which is
    // replaced here.
    if (text.isEmpty() || text == "-0")
        text = "0";
    return text;
}

void preparePresetTree (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor,
                        juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    // Copied before normalising, so the selection survives whatever that step does to the child.
    // There is no break in the loop, so the last match wins.
    juce::ValueTree kept;
    for (auto child : tree)
        if (child.getType().toString().equalsIgnoreCase (orv::state::userIrStateTag))
            kept = child.createCopy();

    orv::state::normaliseStateTree (parameters, processor, tree);

    if (! kept.isValid())
        kept = makeDefaultUserIRState();
    // Appended before the sort: a child without an "id" goes to the trailing group, and the stable
    // order leaves it last there.
    tree.appendChild (kept, nullptr);
    sortParamChildrenById (tree);
}

// The whole file name has to match a list entry; a partial match counts as "Factory".
juce::String shippedPresetBankForFileName (const juce::String& fileName)
{
    for (auto& name : orvLAB::presets::artistBankFileNames())
        if (fileName.equalsIgnoreCase (name))
            return "Tavrenne";
    return "Factory";
}

// ---- Processor operations -----------------------------------------------------------------

juce::String OrvVixAmpAudioProcessor::buildPresetDocument (juce::ValueTree tree)
{
    // A ValueTree is a handle to shared data, so the edits below can reach the caller's tree even
    // though it is passed by value. Pass a copy if the original must stay unchanged.
    if (! tree.isValid())
        return {};

    preparePresetTree (parameterTree, *this, tree);
    stampPresetVersion (tree);

    auto xml = tree.createXml();
    if (xml == nullptr)
        return {};

    for (auto* e : xml->getChildIterator())
    {
        if (! e->getTagName().equalsIgnoreCase ("PARAM"))
            continue;
        auto* parameter = parameterTree.getParameter (e->getStringAttribute ("id"));
        if (parameter == nullptr)
            continue;
        const auto text = e->getStringAttribute ("value").trim();
        // Missing, empty or non-numeric text counts as 0 and is then snapped, so a plain 1 to 10
        // range writes "1".
        const float v = text.isEmpty() ? 0.0f : (float) text.getDoubleValue();
        e->setAttribute ("value", formatPresetParamValue (*parameter, v));
    }

    return xml->toString();
}

bool OrvVixAmpAudioProcessor::parsePresetDocument (const void* data, int sizeInBytes, juce::ValueTree& result,
                                                   juce::String* reason)
{
    // Cleared first and assigned only after the last check, so a refused document leaves an
    // invalid tree.
    result = {};
    auto refuse = [reason] (const juce::String& why)
    {
        if (reason != nullptr)
            *reason = why;
        return false;
    };

    if (data == nullptr || sizeInBytes < 1)
        return refuse ("empty document");

    auto xml = orvLAB::presets::parseBinaryXmlSafely (data, (size_t) sizeInBytes);
    if (xml == nullptr)
    {
        // Text form: up to the first NUL, and only when it is valid UTF-8.
        const auto* bytes = static_cast<const char*> (data);
        int length = sizeInBytes;
        if (const void* nul = std::memchr (bytes, 0, (size_t) sizeInBytes))
            length = (int) (static_cast<const char*> (nul) - bytes);
        // A NUL in the first byte makes the length 0 and is refused here as well.
        if (length < 1 || ! juce::CharPointer_UTF8::isValidString (bytes, length))
            return refuse ("not UTF-8 text");
        xml = orvLAB::presets::parseXmlTextSafely (juce::String::fromUTF8 (bytes, length));
    }
    if (xml == nullptr)
        return refuse ("not an XML document (or one with a DOCTYPE, entities or too deep nesting)");

    // The validator receives reason itself, so its failure returns without going through refuse.
    if (! orvLAB::presets::validatePresetXml (*xml, parameterTree, {}, {}, { orv::state::userIrStateTag }, reason))
        return false;

    // preparePresetTree would silently keep the last of several such elements, so duplicates are
    // refused before that. An element with no children is accepted.
    juce::XmlElement* userIrState = nullptr;
    for (auto* c : xml->getChildIterator())
    {
        if (! c->getTagName().equalsIgnoreCase (orv::state::userIrStateTag))
            continue;
        if (userIrState != nullptr)
            return refuse ("more than one orvVIXUserIRState");
        userIrState = c;
        for (auto* ir : c->getChildIterator())
            if (! ir->getTagName().equalsIgnoreCase ("ir") || ir->getNumChildElements() > 0)
                return refuse ("unexpected content in orvVIXUserIRState");
    }

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! orvLAB::presets::mergePresetParams (tree, parameterTree, {}))
        return refuse ("the parameters could not be merged");

    preparePresetTree (parameterTree, *this, tree);
    stampPresetVersion (tree);
    result = tree;
    return true;
}

juce::File OrvVixAmpAudioProcessor::getPresetRootFolder() const
{
    return orv::platform::presetRootFolder();
}

juce::String OrvVixAmpAudioProcessor::getShippedPresetBank (const juce::String& fileName)
{
    return shippedPresetBankForFileName (fileName);
}

void OrvVixAmpAudioProcessor::installShippedPresetsNow()
{
    // No application-data folder, no installation: never fall back to a relative path.
    const auto root = getPresetRootFolder();
    if (root == juce::File())
        return;
    // The same type string goes to the list builder and the installer, so the two must stay in
    // step.
    const auto type = juce::String (orv::state::parameterTreeType);
    const auto list = orvLAB::presets::buildShippedPresetList (type);
    orvLAB::presets::installShippedPresets (root, type, list);
}
