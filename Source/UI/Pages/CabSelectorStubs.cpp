// Until the shared menu and the editor's message card arrive.
#include "UI/Pages/CabSelector.h"

void CabSelector::showCabMenu() {}
void CabSelector::closeCabMenu() {}
int CabSelector::menuScrollRow() const { return 0; }
juce::Rectangle<int> CabSelector::menuTargetArea() const { return {}; }
void CabSelector::setMenuHover (bool) {}
void CabSelector::showUserIrMessage (const juce::String&) {}
