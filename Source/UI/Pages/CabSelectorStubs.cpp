// Until the editor's message card arrives.
#include "UI/Pages/CabSelector.h"

void CabSelector::showUserIrMessage (const juce::String&) {}
