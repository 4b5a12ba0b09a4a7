// Power-cut campaigns: an operation is run again and again from the same starting state, with
// the power cut at its first write point, then its second, and so on, until it runs through;
// after each cut the files are closed, the code starts again on what the media hold, and the
// test checks what it finds.
//
//   testsupport::PowerCutCampaign c;
//   c.prepare = [&] { ...the media before the operation... };
//   c.operation = [&] { Ram_Disk_Load(); };
//   c.restart = [&] { ...what switching the PC on again does... };
//   c.check = [&](const testsupport::CutPoint& at) { ...the state found... };
//   RunPowerCutCampaign(c);
//
// Two models of the disk: in order (every write is on the medium at once, in order; the write
// at the cut completes or is torn), and the disk that forgets (journal.h): at the cut the
// data and directory changes not yet synced may be lost, under each outcome of dos::Losses()
// in turn (each cut point is run again for each).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal.h"

namespace testsupport {

enum class DiskModel { InOrder, Forgetful };

struct CutPoint {
    long at = 0;        // the write point the power went at; 0 when the operation ran through
    bool torn = false;  // that write reached the medium only in part
    bool completed = false;
    // What the forgetting disk lost at the cut; none under the in-order model.
    std::optional<dos::Loss> loss;
};

// "cut at 12 torn", "cut at 3 (zeros)", for failure messages.
std::string Describe(const CutPoint& at);
// Whether the write the power went at is on the medium whole: in order and not torn, or on
// the forgetting disk under the outcome that keeps all data.
bool CutWriteKept(const CutPoint& at);

struct PowerCutCampaign {
    std::function<void()> prepare;    // the state before the operation, each time
    std::function<void()> operation;  // the operation under test
    std::function<void()> restart;    // after a cut (files already closed)
    std::function<void(const CutPoint&)> check;
    // In order, both kinds of cut are tried: a write that completes and one that is torn.
    bool tear = true;
    // The cut points to try: every one when empty, else these (1-based; others are skipped).
    std::vector<long> points;
    // The disk models to run under.
    std::vector<DiskModel> models = {DiskModel::InOrder, DiskModel::Forgetful};
};

// Runs the campaign; the number of write points of the uncut operation.
long RunPowerCutCampaign(const PowerCutCampaign& campaign);

// Evenly spread cut points over 1..count, with the first and last few, for operations with too
// many write points to try them all.
std::vector<long> SpreadPoints(long count, int samples);

// Runs the campaign's operation once uncut and sets its points to a spread of `samples` of the
// write points that run reached.
void SpreadCampaignPoints(PowerCutCampaign& campaign, int samples);

// Whether LOOP_CUT_FULL=1 asks the vote road's campaigns for every write point.
bool FullSweep();

// The files of a directory tree, to put back as they were.
class Snapshot {
  public:
    explicit Snapshot(const std::string& directory);
    // Makes the tree hold exactly the files taken (others are removed).
    void Restore() const;

  private:
    std::string directory_;
    std::map<std::string, std::string> files_;  // relative path -> bytes
};

}  // namespace testsupport
