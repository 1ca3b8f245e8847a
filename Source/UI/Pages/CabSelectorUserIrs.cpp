// The selector's side of a user IR load: the file chooser, the loader's client and the
// loading state the look shows ("Loading 3/40").
#include "UI/Pages/CabSelector.h"

#include "DSP/UserIrLists.h"
#include "UI/PluginEditor.h"

namespace
{
CabSelector::ChooserSeam& chooserSeam()
{
    static CabSelector::ChooserSeam seam;
    return seam;
}
} // namespace

void CabSelector::setChooserSeamForTest (ChooserSeam seam)
{
    chooserSeam() = std::move (seam);
}

void CabSelector::chooseUserIrs()
{
    cancelPendingLoad();
    chooser = showUserIrChooser ({}, true);

    const juce::Component::SafePointer<CabSelector> weak (this);
    auto deliver = [weak] (const juce::Array<juce::File>& chosen)
    {
        if (auto* s = weak.getComponent())
            s->startUserIrLoad (chosen);
    };
    if (chooserSeam())
        chooserSeam() (deliver);
    else
        chooser->launchAsync (userIrChooserFlags(), [deliver] (const juce::FileChooser& fc) { deliver (fc.getResults()); });
}

void CabSelector::cancelPendingLoad()
{
    if (loader != nullptr)
        loader->cancelPendingLoad();
    // A cancelled load never reports its end.
    clearLoadingState();
}

void CabSelector::startUserIrLoad (const juce::Array<juce::File>& chosen)
{
    // An empty list (a cancelled dialog) or nothing that leads to a folder ends the load at
    // once, and the chooser goes with it.
    loader->start (chosen);
}

juce::String CabSelector::loadingText() const
{
    if (! isLoading())
        return {};
    return "Loading " + juce::String (loadingFileNumber) + "/" + juce::String (loadingFileCount);
}

void CabSelector::setLoadingState (int fileNumber, int fileCount)
{
    loadingFileNumber = fileNumber;
    loadingFileCount = fileCount;
    combo->repaint();
}

void CabSelector::clearLoadingState()
{
    setLoadingState (0, 0);
}

//==============================================================================
void CabSelector::storeUserIrBank (AmpCore::UserIRBank::List&& records)
{
    processor.setUserIRBank (std::move (records));
}

void CabSelector::showLoadedUserIrs (int selectedIndex)
{
    userIndex = selectedIndex;
    setUserMode (true);
}

void CabSelector::showUserIrLoadProgress (int fileNumber, int fileCount)
{
    setLoadingState (fileNumber, fileCount);
}

void CabSelector::userIrLoadEnded()
{
    clearLoadingState();
    // Called from inside the chooser's own callback: JUCE touches the chooser no more once
    // that returns, and its callback is a copy on the stack.
    chooser.reset();
}


void CabSelector::showUserIrMessage (const juce::String& text)
{
    if (auto* editor = OrvVixAmpAudioProcessorEditor::findParentEditor (*this))
        editor->showMessage ("User IRs", text, {});
}

void CabSelector::addPendingTask (std::unique_ptr<std::thread> thread, UserIrCancelToken cancelToken)
{
    processor.addPendingTask (std::move (thread), std::move (cancelToken));
}

juce::String CabSelector::getProductName() const
{
    return processor.getName();
}
