// The file layer's pieces shared by its own sources: paths, critical errors, handles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos::internal {

// ---- Paths (paths.cpp)
// The components of a path, split at '/' and '\\'.
std::vector<std::string> Split(std::string_view path);
bool HasDrive(std::string_view path);
// The path's drive letter in lower case, 0 for a host path.
char DriveOf(std::string_view path);
// The components of a path with a drive letter below the drive's root.
std::vector<std::string> DriveComponents(std::string_view path);
// The host path of a DOS or host path (each existing component matched without regard to
// case), with the host entries that share the DOS name of one
// of its components when there are two or more ("URNE.TBL, urne.tbl"; empty otherwise).
struct HostName {
    std::string path;
    std::string twins;
};
HostName ResolveName(std::string_view path);
// True when the path has twins: it is refused, with a line on standard error (once per path
// and run) naming them; `what` says what fails ("refused", "the search fails").
bool Refused(std::string_view path, const HostName& name, const char* what);
std::string Join(const std::string& dir, const std::string& name);
std::string ParentDirectory(const std::string& host);
bool Exists(const std::string& host);

// ---- Critical errors (harderr.cpp)
// Checks a drive before an operation; false when the operation fails.
bool DriveCheck(char drive, bool writing);

// ---- Handles (handles.cpp)
// The host descriptor of an open handle, or -1.
int HandleFd(int handle);
// Writes through a handle in its mode: the count of source bytes written, or -1.
int WriteHandle(int handle, const void* buf, unsigned count);

// ---- The forgetting disk's journal (journal.cpp); each does nothing while it does not run.
namespace journal {
bool Running();
// Counts the journal's starts: a handle's file is looked up again after a new start.
unsigned Epoch();
// Before a change of a path: its state as it is now counts as synced when first seen.
void Touch(const std::string& host);
// The file a path names now (-1 for none), the path touched first.
int NodeOf(const std::string& host);
// A new, empty file under a touched path.
int Created(const std::string& host);
void Truncated(int node, long long size);
void Wrote(int node, long long offset, const char* data, std::size_t n);
// A touched path deleted, or renamed over another touched path.
void Removed(const std::string& host);
void Renamed(const std::string& from, const std::string& to);
// A file's data, or a directory's entries, reached the disk.
void SyncFile(int node);
void SyncDirectory(const std::string& dir);
}  // namespace journal

}  // namespace dos::internal
