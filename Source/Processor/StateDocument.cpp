/*
 * Checks host-state and snapshot documents and brings them into a form that can be loaded or
 * compared. Trees are edited in place, so the caller sees each change in its own tree, while the
 * snapshot path takes text and hands back new text. The tree path strips volatile keys and
 * embedded documents first, then repairs the parameter entries, adds the missing ones and sorts
 * last. The live parameters only supply ids, ranges and defaults; their values are not written
 * here.
 */
#include "Processor/StateDocument.h"

#include "Presets/PresetValidation.h"
#include "Processor/PresetDocument.h"

#include <cmath>

namespace orv::state
{
namespace
{
bool isDocumentChildType (const juce::Identifier& type)
{
    // Identifiers compare with letter case, so the test goes through their text.
    const auto t = type.toString();
    return t.equalsIgnoreCase (presetDocumentTag) || t.equalsIgnoreCase (userIrStateTag);
}

void stripDocumentChildren (juce::ValueTree& tree)
{
    // Counting down keeps the indices still to visit valid when a child is removed. A removed
    // child takes its subtree along; the others are searched in turn.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (isDocumentChildType (child.getType()))
            tree.removeChild (i, nullptr);
        else
            stripDocumentChildren (child);
    }
}

void removeElementsNamed (juce::XmlElement& e, const juce::StringArray& names)
{
    for (int i = e.getNumChildElements(); --i >= 0;)
    {
        // The flag passed to removeChildElement deletes the element, so c must not be used after
        // that call.
        auto* c = e.getChildElement (i);
        if (names.contains (c->getTagName(), true))
            e.removeChildElement (c, true);
        else
            removeElementsNamed (*c, names);
    }
}
} // namespace

bool isValidStateXml (const juce::XmlElement& document, juce::AudioProcessorValueTreeState& parameters,
                      juce::String* reason)
{
    return orvLAB::presets::validatePresetXml (document, parameters, {}, {}, { presetDocumentTag, userIrStateTag },
                                               reason);
}

void stripVolatileStateKeys (juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    // Keep this list equal to the one in makeComparableState, or a key dropped from trees would
    // still count as a difference in snapshot text.
    for (const char* key : { "tunerFastModeSession", "uiLastTab", "uiShortcutsEnabled" })
        tree.removeProperty (key, nullptr);
    stripDocumentChildren (tree);
}

void normaliseStateTree (juce::AudioProcessorValueTreeState& parameters, juce::AudioProcessor& processor,
                         juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    stripVolatileStateKeys (tree);

    juce::StringArray accepted;
    // Walking from the end lets the last of repeated ids win: of gain=1 followed by gain=5, the 5
    // stays. An entry without a value is removed before its id is accepted, so an earlier complete
    // one can still be used.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (! child.hasProperty ("id"))
            continue;
        if (! child.hasProperty ("value"))
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        const auto id = child.getProperty ("id").toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr || accepted.contains (id))
        {
            tree.removeChild (i, nullptr);
            continue;
        }

        const float fallback = orvLAB::presets::defaultPlainValue (*parameter);
        const auto text = child.getProperty ("value").toString().trim();
        // Empty text takes the default, but text that is no number reads as 0 and is then clamped
        // into the range.
        double v = text.isEmpty() ? (double) fallback : text.getDoubleValue();
        if (! std::isfinite (v))
            v = fallback;

        // Normalising and converting back clamps into the range and snaps to its steps.
        const float repaired = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) v));
        if (std::isfinite (repaired))
            child.setProperty ("value", (double) repaired, nullptr);
        accepted.add (id);
    }

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || accepted.contains (ranged->getParameterID()))
            continue;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", ranged->getParameterID(), nullptr);
        child.setProperty ("value", (double) orvLAB::presets::defaultPlainValue (*ranged), nullptr);
        tree.appendChild (child, nullptr);
    }

    sortParamChildrenById (tree);
}

juce::String makeComparableState (const juce::String& snapshotText, const juce::String& stateType)
{
    const auto text = snapshotText.trim();
    if (text.isEmpty())
        return {};

    auto xml = orvLAB::presets::parseXmlTextSafely (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return {};

    for (const char* key : { "tunerFastModeSession", "uiLastTab", "uiShortcutsEnabled" })
        xml->removeAttribute (key);

    // Copied before the removal below deletes the original. Each match replaces the one before, so
    // the last direct child is kept, as in parseUserIRState.
    std::unique_ptr<juce::XmlElement> kept;
    for (auto* c : xml->getChildIterator())
        if (c->getTagName().equalsIgnoreCase (userIrStateTag))
            kept = std::make_unique<juce::XmlElement> (*c);

    removeElementsNamed (*xml, { presetDocumentTag, cleanSnapshotTag, userIrStateTag });
    // The root takes ownership of the copy. Going in last, wherever it stood before, it cannot
    // make equal states differ by position.
    if (kept != nullptr)
        xml->addChildElement (kept.release());

    return xml->toString();
}

void resetTreeCabIndex (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                        const juce::String& parameterId)
{
    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;
    // A ValueTree is a handle to shared data, so setting a property on this copy changes the
    // caller's tree.
    for (auto child : tree)
    {
        if (child.hasType ("PARAM") && child.getProperty ("id").toString().equalsIgnoreCase (parameterId))
        {
            // In a range that starts at 2, the snap gives 2 instead of 1.
            child.setProperty ("value", (double) parameter->getNormalisableRange().snapToLegalValue (1.0f), nullptr);
            return;
        }
    }
}
} // namespace orv::state
