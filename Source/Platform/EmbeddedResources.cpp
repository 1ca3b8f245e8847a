#include "Platform/EmbeddedResources.h"

// The generated header of the resource table (build tree).
#include "BinaryData.h"

namespace BinaryData
{
static_assert (resourceCount == namedResourceListSize, "the resource table has a fixed size");

// Constant-initialised (addresses of the generated arrays), so safe to read during static
// initialisation of other files.
const char* const* const resourceNames = namedResourceList;
const char* const* const resourceSourceFilenames = originalFilenames;
} // namespace BinaryData
