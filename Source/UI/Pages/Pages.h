// The editor's four pages and the cab selector, in one include for the editor's own files.
#pragma once

#include "UI/Pages/AmpView.h"
#include "UI/Pages/CabSelector.h"
#include "UI/Pages/CabView.h"
#include "UI/Pages/PedalsView.h"
#include "UI/Pages/SFXView.h"
