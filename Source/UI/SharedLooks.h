// Every process-wide look of the editor in one include: the button looks and the dialog look,
// each built on first use and kept until exit. The looks with owners
// (OrvVixAmpAudioProcessorEditor::MasterKnobLookAndFeel and ::PresetBarLNF) live with the editor.
// Message thread only.
#pragma once

#include "UI/ButtonLooks.h"
#include "UI/DialogCard.h"
#include "UI/Palette.h"
