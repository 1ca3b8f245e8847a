// Host state save and restore. Both run on whatever thread the host calls them from, never
// the audio thread; the audio thread only sees the atomics raised at the end of a restore.
#include "Processor/PluginProcessor.h"

#include "Presets/PresetValidation.h"
#include "Processor/StateDocument.h"
#include "Processor/UserIrState.h"

namespace
{
// Stands in when a restored document has no preset path or an empty one.
const juce::String defaultPresetId ("Factory/Default");

// The defaults describe a slot on the built-in IR. fellBack separates a user IR that was wanted
// but lost from a slot that never asked for one, since only the former needs its cab index reset.
struct SlotResolution
{
    int userIndex = 0;      // 1-based into the restored bank, 0 for the built-in IR
    bool fellBack = false;  // used a user IR that could not be found: built-in IR 1
};

// Matches by path first. slot counts from 0 here, while the processor's cab slots count from 1.
SlotResolution resolveSlot (const UserIRStateInfo& info, int slot, const juce::StringArray& decodedPaths)
{
    SlotResolution r;
    if (! info.found || ! info.useUser[slot])
        return r;

    int index = indexOfUserIrPath (decodedPaths, info.userPath[slot]);
    // The saved index is trusted only when no path was saved and it lies inside the bank. A path
    // that is present but not found does not use it, as the index might then point to a different
    // IR.
    if (index == 0 && info.userPath[slot].trim().isEmpty() && info.userIndex[slot] >= 1
        && info.userIndex[slot] <= decodedPaths.size())
        index = info.userIndex[slot];

    if (index >= 1)
        r.userIndex = index;
    else
        r.fellBack = true;
    return r;
}
} // namespace

void OrvVixAmpAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A save never sees a restore half applied (tree swapped, bank or slots not yet).
    const juce::ScopedLock apply (stateApplyLock);
    auto state = parameterTree.copyState();
    // The keys are stripped from a copy, so the live parameter tree keeps them.
    orv::state::stripVolatileStateKeys (state);
    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    const int cab1 = getUserCabIrIndex (1), cab2 = getUserCabIrIndex (2);
    writeUserIRState (*xml, orv::state::userIrStateTag, getUserIRBank(), cab1 > 0, cab1, cab2 > 0, cab2);

    juce::String presetId, snapshot;
    bool snapshotValid = false;
    {
        // This lock is held just long enough to copy the three fields together. It is taken inside
        // stateApplyLock, as in restoreState; the opposite order elsewhere could deadlock.
        const juce::ScopedLock sl (stateLock);
        presetId = currentPresetPath;
        snapshot = cleanSnapshot;
        snapshotValid = cleanSnapshotValid;
    }
    const auto comparable = orv::state::makeComparableState (snapshot, juce::String (orv::state::parameterTreeType));

    auto* document = xml->createNewChildElement (orv::state::presetDocumentTag);
    document->setAttribute ("currentPresetPath", presetId);
    // The baseline is marked valid only if its comparable form is not empty, so a restore does not
    // rely on a flag without text.
    document->setAttribute ("cleanSnapshotValid", snapshotValid && comparable.isNotEmpty() ? "1" : "0");
    document->createNewChildElement (orv::state::cleanSnapshotTag)->addTextElement (comparable);

    xml->setAttribute ("uiLastTab", lastTab.load());
    xml->setAttribute ("tunerFastModeSession", tunerFastMode.load() ? "1" : "0");

    copyXmlToBinary (*xml, destData);
}

// The host gets no result from this call, so a refused state shows only in that the current one
// stays.
void OrvVixAmpAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

// Works in two phases: first the document is parsed, checked and completed in local variables,
// then the result is applied under stateApplyLock. False means refused; true means the state was
// applied, even if a user IR or the clean baseline had to be replaced by a fallback.
bool OrvVixAmpAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    // Everything up to the tree swap only reads the document; a refusal changes nothing.
    if (data == nullptr || sizeInBytes <= 0 || sizeInBytes > orv::state::maxStateBytes)
        return false;

    const auto stateType = juce::String (orv::state::parameterTreeType);
    auto xml = orvLAB::presets::parseBinaryXmlSafely (data, (size_t) sizeInBytes);
    if (xml == nullptr || xml->getTagName() != stateType)
        return false;
    if (! orv::state::isValidStateXml (*xml, parameterTree))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    // The saved parameters are merged with the live tree before use, and a failed merge refuses
    // the whole state.
    if (! orvLAB::presets::mergePresetParams (tree, parameterTree, {}))
        return false;

    // Preset bookkeeping (the last preset document counts).
    juce::String presetId = defaultPresetId, snapshotText;
    bool snapshotValid = false;
    juce::XmlElement* document = nullptr;
    for (auto* c : xml->getChildIterator())
        if (c->getTagName().equalsIgnoreCase (orv::state::presetDocumentTag))
            document = c;
    if (document != nullptr)
    {
        presetId = document->hasAttribute ("currentPresetPath") ? document->getStringAttribute ("currentPresetPath").trim()
                                                                 : defaultPresetId;
        snapshotValid = document->getBoolAttribute ("cleanSnapshotValid", false);
        for (auto* c : document->getChildIterator())
            if (c->getTagName().equalsIgnoreCase (orv::state::cleanSnapshotTag))
            {
                snapshotText = c->getAllSubText().trim();
                break;
            }
    }

    snapshotText = orv::state::makeComparableState (snapshotText, stateType);
    if (snapshotValid && snapshotText.isNotEmpty())
    {
        // The flag is dropped first and set again only after parsing, validation, merging and
        // writing back have all succeeded. A bad baseline therefore does not refuse the state, it
        // only leads to commitCurrentPreset further down.
        snapshotValid = false;
        if (auto snapshotXml = orvLAB::presets::parseXmlTextSafely (snapshotText))
        {
            if (orv::state::isValidStateXml (*snapshotXml, parameterTree))
            {
                auto snapshotTree = juce::ValueTree::fromXml (*snapshotXml);
                if (orvLAB::presets::mergePresetParams (snapshotTree, parameterTree, {}))
                    if (auto merged = snapshotTree.createXml())
                    {
                        snapshotText = merged->toString();
                        snapshotValid = true;
                    }
            }
        }
    }
    else
    {
        snapshotValid = false;
    }

    orv::state::normaliseStateTree (parameterTree, *this, tree);

    // User impulse responses: decoded here, on the calling thread, before anything changes.
    const auto userIrs = parseUserIRState (*xml, { orv::state::userIrStateTag });
    auto restored = loadUserIrFilesForRestore (userIrs.irPaths);
    const SlotResolution slots[2] { resolveSlot (userIrs, 0, restored.paths), resolveSlot (userIrs, 1, restored.paths) };
    // A lost user IR also changes the tree that is about to be applied, so the cab parameter
    // agrees with the built-in IR the slot falls back to.
    if (slots[0].fellBack)
        orv::state::resetTreeCabIndex (parameterTree, tree, "cab1Index");
    if (slots[1].fellBack)
        orv::state::resetTreeCabIndex (parameterTree, tree, "cab2Index");

    int tab = 1;
    // A missing tab gives 1, and a stored one is held to 0 to 3, so 9 becomes 3.
    if (xml->hasAttribute ("uiLastTab"))
        tab = juce::jlimit (0, 3, xml->getIntAttribute ("uiLastTab"));
    const bool hasFastMode = xml->hasAttribute ("tunerFastModeSession");
    const bool fastMode = xml->getIntAttribute ("tunerFastModeSession") != 0;

    // From here on the state is applied as a whole; the first-tick default preset load
    // takes the same lock and gives way once hostStateRestored is set.
    const juce::ScopedLock apply (stateApplyLock);
    hostStateRestored.store (true);
    lastTab.store (tab);

    // Replacing the tree changes parameters, which must not count as edits by the user. The
    // earlier value is kept and put back, so a caller that had already suppressed tracking is not
    // overruled.
    const bool wasSuppressed = suppressModifiedTracking.exchange (true);
    parameterTree.replaceState (tree);
    // The bank goes in before the slots are selected, because their indices count into the
    // restored bank.
    userIrBank.store (std::move (restored.irs));
    for (int slot = 1; slot <= 2; ++slot)
    {
        const auto& r = slots[slot - 1];
        if (r.userIndex >= 1)
            selectUserCabIr (slot, r.userIndex);
        else
            clearUserCabIr (slot);
    }
    suppressModifiedTracking.store (wasSuppressed);

    // Older or foreign documents without this attribute leave the tuner's mode as it is.
    if (hasFastMode)
        setTunerFastMode (fastMode);

    bool baselineLoaded = false;
    if (snapshotValid && snapshotText.isNotEmpty())
    {
        {
            const juce::ScopedLock sl (stateLock);
            currentPresetPath = presetId.isEmpty() ? defaultPresetId : presetId;
            cleanSnapshot = snapshotText;
            cleanSnapshotValid = true;
        }
        baselineLoaded = loadCleanBaseline (snapshotText);
    }
    // With a loaded baseline the restored parameters are compared against it, so unsaved edits
    // still show. Without one the restored state itself is committed as the preset's current form.
    if (baselineLoaded)
        recomputeDifferenceMask();
    else
        commitCurrentPreset (presetId);

    // Raised after tree, bank and slots are all in place, so the audio thread's next refresh reads
    // the finished state.
    raiseAllRebuildFlags();
    armRebuildCountdown();
    poller.trigger();
    return true;
}
