/*
 * Sets up the chooser for user IRs and keeps the shared rules for naming and sorting them and for
 * finding a selected one again after the list changes.
 */
#include "DSP/UserIrLists.h"

#include <algorithm>

const char* const userIrChooserTitle = "Select IR files or a folder (.wav/.aif/.aiff)";
const char* const userIrChooserPatterns = "*.wav;*.aif;*.aiff";

std::unique_ptr<juce::FileChooser> showUserIrChooser (const juce::File& initialFolder, bool useNativeDialog)
{
    return std::make_unique<juce::FileChooser> (userIrChooserTitle, initialFolder, userIrChooserPatterns,
                                                useNativeDialog, false, nullptr);
}

int userIrChooserFlags()
{
    return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
         | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;
}

bool compareIrNames (const AmpCore::UserIRBank::IR& a, const AmpCore::UserIRBank::IR& b)
{
    return a.name.compareIgnoreCase (b.name) < 0;
}

void sortUserIrs (AmpCore::UserIRBank::List& records)
{
    // Sorting changes positions, so an index into the list has to be worked out afterwards.
    std::sort (records.begin(), records.end(), compareIrNames);
}

juce::String displayNameOfPath (const juce::String& path)
{
    // A path that ends in a separator has an empty last component and is returned whole.
    const auto last = path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
    return last.trim().isEmpty() ? path : last;
}

juce::String userIrNameOfFile (const juce::File& file)
{
    const auto fileName = file.getFileName();
    // Only the last dot counts: "cab.v2.wav" becomes "cab.v2".
    const int dot = fileName.lastIndexOfChar ('.');
    return dot < 0 ? fileName : fileName.substring (0, dot);
}

int userIrIndexAfterBankChange (const juce::StringArray& oldPaths, const juce::StringArray& newPaths, int oldIndex)
{
    // Index 0 stands for no user IR, and index 3 refers to oldPaths[2]. An index outside the old
    // list also gives 0.
    if (oldIndex < 1 || oldIndex > oldPaths.size())
        return 0;
    const juce::File file (oldPaths[oldIndex - 1]);
    for (int i = 0; i < newPaths.size(); ++i)
        if (juce::File (newPaths[i]) == file)
            return i + 1;
    return 0;
}
