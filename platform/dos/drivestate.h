// Drive state shared by the file layer's own sources.
#pragma once

#include <string>

namespace dos::internal {

// Current directory of a drive: components joined by '/', empty for the root.
std::string& CurrentDirectory(char drive);

// Whether a drive holds a diskette (its directory exists and it was not removed).
bool DriveReady(char drive);
// Whether the drive's diskette is write-protected.
bool WriteProtected(char drive);

// Free space set by SetFreeSpace, or -1.
long long FreeSpaceOverride(char drive);
// A drive with a set free space: files that grow take it, deleted or cut files give it back.
void TakeSpace(char drive, long long bytes);
void GiveBackSpace(char drive, long long bytes);

// Makes the syncs media put off (PutOffSync).
void RunPutOffSyncs();

}  // namespace dos::internal
