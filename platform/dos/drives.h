// The station's drives: which host directory stands for each DOS drive letter.
//
// Settings (read when first needed, or again after ResetDrives):
//   STATION_DIR   the station directory; drive X: is its subdirectory "x" (default "station")
//   DRIVE_A, DRIVE_C, ...   a host directory for one drive, in place of STATION_DIR/x
//   DOS_SYNC      "0" turns off flushing written files to the disk (on by default)
#pragma once

#include <functional>
#include <string>

namespace dos {

// Host directory of a drive letter ('a'..'z', either case).
std::string DriveDirectory(char drive);

// Points a drive at a host directory for this run (tests, tools); its current directory
// becomes the root.
void SetDriveDirectory(char drive, const std::string& hostDir);

// Forgets every override and current directory and reads the settings again.
void ResetDrives();

// What DOS_SYNC asks for: flushing to the disk, unless it is "0". The one reading of the
// setting, for the drives, the flash EPROM's backing file and the card files.
bool SyncSetting();

// Whether files written and closed, creates, renames and deletes are flushed to the disk.
bool Durable();
void SetDurable(bool on);

// Makes what was written so far reach the host's files, and the disk where it should: the
// runs of file writes still being put together, then the syncs a medium put off (the flash
// image's). The machine calls it when the program waits idle, before it hands the station's
// clock over, and before the process ends at once. A file made durable first makes the syncs
// put off, so the disk keeps what was written in the order it was written.
void Settle();
// A medium's sync put off until the next Settle or the next file made durable; a second call
// for the same owner replaces the first, Forget drops it (the medium is gone).
void PutOffSync(const void* owner, std::function<void()> sync);
void ForgetPutOffSync(const void* owner);

// The end of the program, as switching the PC off: what was written settles, the power-off
// hooks run (power::AtPowerOff: a machine tells the station's clock it leaves), and the
// process ends at once with `code`.
[[noreturn]] void End(int code);

// Free space of a drive, in place of the host's (bytes; negative: the host's). The space is
// then also used up: a write that would grow files beyond it writes only what fits (a full
// diskette), and deleting or cutting files gives their bytes back.
void SetFreeSpace(char drive, long long bytes);

}  // namespace dos
