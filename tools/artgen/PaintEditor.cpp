#include "ArtPainters.h"
#include "ArtParts.h"
#include "ArtManifest.h"

namespace artgen
{
void addEditorArt (Registry&) {}
void addRackArt (Registry&) {}
void addCabArt (Registry&) {}
void addAmpArt (Registry&) {}
}
