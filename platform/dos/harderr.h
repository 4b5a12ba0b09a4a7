// DOS critical errors: an empty drive or a write-protected diskette stops a file operation
// and asks the program's critical-error handler what to do, as INT 24h did.
//
// The handler is called with the DOS arguments: the low byte of `errval` is the error code
// (0 write-protected, 2 drive not ready), the low byte of `ax` the drive (0 = A:), bit 8 of
// `ax` set for a write; bit 15 of `ax` is clear (the failing device is a disk). It answers
// with hardresume (retry, fail, ignore or abort the operation) or hardretn (return to the
// program at once with an error code). Without a handler the operation fails.
#pragma once

namespace dos {

inline constexpr int kErrWriteProtect = 0;
inline constexpr int kErrNotReady = 2;

inline constexpr int kIgnore = 0;
inline constexpr int kRetry = 1;
inline constexpr int kAbort = 2;
inline constexpr int kFail = 3;

using CriticalHandler = int (*)(int errval, int ax, int bp, int si);

void harderr(CriticalHandler handler);
// Answers of the handler.
void hardresume(int answer);
void hardretn(int code);

// A write-protected diskette in a drive (also set by a file ".write-protect" in the drive's
// directory, for a person).
void SetWriteProtected(char drive, bool on);
// Takes the diskette out of a drive, which then reports "not ready" until a diskette is put in
// with SetDriveDirectory (or, for a person, until the drive's directory exists again).
void RemoveDiskette(char drive);

// Closes every file the program left open, as switching the PC off and on does.
void CloseAllFiles();

}  // namespace dos
