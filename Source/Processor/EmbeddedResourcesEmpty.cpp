// Stand-in for the generated resource table until the asset generators are part of the
// build: no resources.
#include "Processor/EmbeddedResources.h"

namespace BinaryData
{
const char* namedResourceList[] = { nullptr };
const char* originalFilenames[] = { nullptr };
const int namedResourceListSize = 0;

const char* getNamedResource (const char*, int& dataSizeInBytes)
{
    dataSizeInBytes = 0;
    return nullptr;
}

const char* getNamedResourceOriginalFilename (const char*) { return nullptr; }
} // namespace BinaryData
