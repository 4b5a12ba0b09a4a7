// The disk that forgets, for crash tests.
//
// A real disk keeps at a power cut only what was synced: data written since a file's last sync
// may be lost in whole or in part, or read back as zeros past the old end, and a create,
// rename or delete since its directory's last sync may be undone. The file layer syncs a file
// when it is closed after a write, and a directory after a create (at the file's close), a
// rename or a delete in it, whatever DOS_SYNC says (it models the disk the programs run on).
//
// While the journal runs, the layer notes every write, create, rename and delete and every
// sync. After a cut (files closed with CloseAllFiles), Losses() tells which of the outcomes
// below differ from the in-order one, where every write reached the disk, and Forget() puts
// the host files as the disk left them under one outcome. Only files the layer changed while
// the journal ran are touched; each counts as synced as it was when first changed.
#pragma once

#include <vector>

namespace dos {

enum class Loss {
    Unsynced,  // only what was synced is there: no unsynced data, no unsynced directory change
    Data,      // the data written since each file's last sync is lost; directory changes kept
    Zeros,     // files keep the size written, but read zeros past their synced end
    Half,      // the first half of each file's unsynced bytes reached the disk
    Entries,   // the data is there; creates, renames and deletes since the last sync undone
};

inline constexpr Loss kLosses[] = {Loss::Unsynced, Loss::Data, Loss::Zeros, Loss::Half,
                                   Loss::Entries};

const char* LossName(Loss loss);

// Starts the journal afresh (the files as they are count as synced), or stops it.
void StartJournal();
void StopJournal();

// The outcomes of the cut just made that leave the files otherwise than the in-order model
// and than each other, in the order of kLosses.
std::vector<Loss> Losses();
// Rewrites the files changed under the journal as the disk left them, and stops the journal.
void Forget(Loss loss);

}  // namespace dos
