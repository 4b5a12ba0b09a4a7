// Drive state shared by the file layer's own sources.
#pragma once

#include <string>

namespace dos::internal {

// Current directory of a drive: components joined by '/', empty for the root.
std::string& CurrentDirectory(char drive);

// Free space set by SetFreeSpace, or -1.
long long FreeSpaceOverride(char drive);

}  // namespace dos::internal
