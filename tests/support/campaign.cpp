/*
 * Cuts an operation short at chosen write points, restarts it and lets the campaign check what the
 * disk holds. RunPowerCutCampaign counts the points in an uncut run, then goes through prepare,
 * cut, restart and check for every disk model and point. SpreadCampaignPoints can choose a sample
 * beforehand, and Snapshot can put a directory's files back. The runs share one write counter and
 * one journal, so they must follow one another.
 */
#include "campaign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "harderr.h"
#include "journal.h"
#include "powercut.h"
#include "scratch.h"

namespace testsupport {

namespace {

// One run cut at `at` (0: uncut), the forgetting disk's journal running when asked; whether
// it completed and how many write points it had. The files are closed afterwards.
bool RunToCut(const PowerCutCampaign& c, long at, bool tear, bool journal, long* points) {
    c.prepare();
    if (journal) {
        dos::StartJournal();
    }
    // Armed after prepare(), so that a cut cannot fall into the preparation.
    power::Arm(at, tear);
    bool completed = false;
    // Only a power cut is caught; another exception ends the campaign.
    try {
        c.operation();
        completed = true;
    } catch (const power::Cut&) {
    }
    *points = power::Count();
    power::Disarm();
    dos::CloseAllFiles();
    return completed;
}

// A completed run has nothing to recover, and the restart step is optional.
void Restart(const PowerCutCampaign& c, bool completed) {
    if (!completed && c.restart) {
        c.restart();
    }
}

}  // namespace

// Gives texts such as "cut at 5 torn" for the failure trace.
std::string Describe(const CutPoint& at) {
    if (at.completed) {
        return "uncut";
    }
    std::string text = "cut at " + std::to_string(at.at);
    if (at.torn) {
        text += " torn";
    }
    if (at.loss) {
        text += std::string(" (") + dos::LossName(*at.loss) + ")";
    }
    return text;
}

// True if the write at the cut reached the disk whole: it was not torn, and at most directory
// entries were lost.
bool CutWriteKept(const CutPoint& at) {
    return !at.torn && (!at.loss || *at.loss == dos::Loss::Entries);
}

long RunPowerCutCampaign(const PowerCutCampaign& c) {
    long total = 0;
    Restart(c, RunToCut(c, 0, false, false, &total));
    if (c.check) {
        c.check(CutPoint{0, false, true, std::nullopt});
    }
    // No points given means every one from 1 to total.
    std::vector<long> points = c.points;
    if (points.empty()) {
        for (long n = 1; n <= total; ++n) {
            points.push_back(n);
        }
    }
    // Returns false after a fatal failure, which stops the campaign; after a mere EXPECT failure
    // the next cut still runs.
    auto checked = [&](const CutPoint& at) {
        EXPECT_FALSE(at.completed) << "the operation had no write point " << at.at;
        if (c.check) {
            SCOPED_TRACE(Describe(at));
            c.check(at);
        }
        return !::testing::Test::HasFatalFailure();
    };
    for (DiskModel model : c.models) {
        for (bool tear : {false, true}) {
            if (tear && (!c.tear || model == DiskModel::Forgetful)) {
                continue;
            }
            for (long n : points) {
                // Points beyond the uncut run's count are skipped without a failure.
                if (n < 1 || n > total) {
                    continue;
                }
                long seen = 0;
                if (model == DiskModel::InOrder) {
                    const bool completed = RunToCut(c, n, tear, false, &seen);
                    Restart(c, completed);
                    if (!checked(CutPoint{n, tear, completed, std::nullopt})) {
                        return total;
                    }
                    continue;
                }
                // The forgetting disk: the cut once to learn its outcomes, then once for each.
                bool completed = RunToCut(c, n, false, true, &seen);
                const std::vector<dos::Loss> losses = dos::Losses();
                dos::StopJournal();
                // Forget() alters the disk, so each further outcome needs a fresh run to the same
                // cut. Three losses make three runs and three checks; the first reuses the run
                // that found them.
                for (std::size_t i = 0; i < losses.size(); ++i) {
                    if (i > 0) {
                        completed = RunToCut(c, n, false, true, &seen);
                    }
                    dos::Forget(losses[i]);
                    Restart(c, completed);
                    if (!checked(CutPoint{n, false, completed, losses[i]})) {
                        return total;
                    }
                }
            }
        }
    }
    return total;
}

// The first and last three points plus samples - 1 between them: 100 points with 4 samples give 1,
// 2, 3, 25, 50, 75, 98, 99, 100. The set sorts them and drops duplicates when count is small.
std::vector<long> SpreadPoints(long count, int samples) {
    std::set<long> points;
    for (long n = 1; n <= std::min(count, 3L); ++n) {
        points.insert(n);
        points.insert(count + 1 - n);
    }
    for (int i = 1; i < samples; ++i) {
        points.insert(1 + (count - 1) * i / samples);
    }
    return std::vector<long>(points.begin(), points.end());
}

void SpreadCampaignPoints(PowerCutCampaign& campaign, int samples) {
    campaign.prepare();
    power::Disarm();
    campaign.operation();
    // Counted before the files are closed, as in RunToCut, so both number the same writes.
    campaign.points = SpreadPoints(power::Count(), samples);
    dos::CloseAllFiles();
}

bool FullSweep() {
    const char* full = std::getenv("LOOP_CUT_FULL");
    return full != nullptr && std::string(full) == "1";
}

Snapshot::Snapshot(const std::string& directory) : directory_(directory) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files_[fs::relative(entry.path(), directory).string()] =
                ReadFile(entry.path().string());
        }
    }
}

// Brings back contents and missing directories and removes newer files; directories created since
// then stay.
void Snapshot::Restore() const {
    namespace fs = std::filesystem;
    // Collected first, so that nothing is deleted while the iterator walks the tree.
    std::vector<fs::path> extra;
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
        if (entry.is_regular_file() &&
            files_.count(fs::relative(entry.path(), directory_).string()) == 0) {
            extra.push_back(entry.path());
        }
    }
    for (const fs::path& p : extra) {
        fs::remove(p);
    }
    for (const auto& [name, bytes] : files_) {
        const fs::path p = fs::path(directory_) / name;
        fs::create_directories(p.parent_path());
        WriteFile(p.string(), bytes);
    }
}

}  // namespace testsupport
