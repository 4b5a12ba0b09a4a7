// DOS file services over host files.
//
// Paths are DOS paths ("a:\be.2", "c:urne.tbl", "a:fe_dsk") or host paths ("/tmp/x",
// "out\TABLE.URN"). A drive letter maps to a host directory chosen by setting; each drive has
// its own current directory, so "c:be.3" is relative to it and "c:\be.3" to the drive's root.
// A path without a drive letter is a host path, with '\' read as a separator. Every existing
// component is found without regard to case; a new file is created with the name as given.
// A name two host entries share without regard to case (below a drive's root, or the last
// component of a host path) is never resolved: operations on it and searches that would list
// it fail, with a line on standard error naming both entries.
//
// Text mode (the default, as on DOS) writes CR LF for LF; on reading it drops CR and ends the
// data at Ctrl-Z. Binary mode passes bytes unchanged.
//
// "PRN" (and "LPT1".."LPT3") is the printer: it opens the printer's spool file for appending
// (printer.h), whatever the mode asked.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Open flags, as the DOS C library names them.
inline constexpr int RDONLY = 0x0001;
inline constexpr int WRONLY = 0x0002;
inline constexpr int RDWR = 0x0004;
inline constexpr int APPEND = 0x0008;
inline constexpr int CREAT = 0x0100;
inline constexpr int TRUNC = 0x0200;
inline constexpr int EXCL = 0x0400;
inline constexpr int TEXT = 0x4000;
inline constexpr int BINARY = 0x8000;

// Host path of a DOS or host path; existing components are matched without regard to case.
std::string HostPath(std::string_view path);

// Handle level. Results: a handle (>= 5), a byte count, 0, or -1 on failure.
int open(const char* path, int flags);
int read(int handle, void* buf, unsigned count);
int write(int handle, const void* buf, unsigned count);
long lseek(int handle, long offset, int whence);  // whence: SEEK_SET, SEEK_CUR, SEEK_END
long filelength(int handle);
int close(int handle);

// Deletes a file; a missing file is no error (0). -1 when it exists and cannot be removed.
int unlink(const char* path);
// Renames a file or a directory (DOS rename: fails when the target exists). 0 or -1, with
// errno ENOENT when `from` does not exist, EACCES when `to` exists, else the host's reason.
int rename(const char* from, const char* to);
// Renames a file over its target in one step: afterwards the target is either the old file or
// the new one, whatever happens (a whole file rewritten through a temporary one). 0 or -1.
int replace(const char* from, const char* to);
// Sets the current directory of the path's drive (DOS chdir). 0 or -1.
int chdir(const char* path);

// Stream level, like the DOS C library's FILE. Modes "r", "w", "a", "r+", "w+", "a+", each
// with an optional 't' or 'b'; text mode unless 'b' is given.
struct File;
File* fopen(const char* path, const char* mode);
int fclose(File* f);
size_t fread(void* buf, size_t size, size_t count, File* f);
size_t fwrite(const void* buf, size_t size, size_t count, File* f);
int fgetc(File* f);
char* fgets(char* buf, int size, File* f);
int fputs(const char* text, File* f);
int fprintf(File* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(File* f, const char* format, va_list args);
int fseek(File* f, long offset, int whence);
long ftell(File* f);
int feof(File* f);
int ferror(File* f);
int fflush(File* f);

// Directory search, like findfirst/findnext: normal files only (no directories, links or
// hidden entries), names as DOS shows them (upper case 8.3; other host names are not seen),
// in name order. Results 0 (found) or -1 (no more files).
inline constexpr unsigned char FA_NORMAL = 0x00;
inline constexpr unsigned char FA_RDONLY = 0x01;
inline constexpr unsigned char FA_ARCH = 0x20;
struct ffblk {
    char ff_name[13];
    unsigned char ff_attrib;
    long ff_fsize;
    std::vector<std::string> found_;  // search state
    std::vector<long> sizes_;
    std::size_t next_ = 0;
};
int findfirst(const char* pattern, ffblk* block, int attrib);
int findnext(ffblk* block);

// The current drive (0 = A:, 2 = C:, C: at start): the drive that drive number 0 names to
// getdfree. Paths without a drive letter stay host paths. setdisk returns the number of drives.
int getdisk();
int setdisk(int drive);

// Free space of a drive (0 = the current drive, 1 = A:, 3 = C:).
struct dfree {
    unsigned df_avail;  // free clusters
    unsigned df_total;  // all clusters
    unsigned df_bsec;   // bytes per sector
    unsigned df_sclus;  // sectors per cluster, 0xFFFF when the drive is invalid
};
void getdfree(unsigned char drive, dfree* out);

// True when the name is a DOS 8.3 file name (no path, no wildcard).
bool IsDosName(std::string_view name);

}  // namespace dos
