/*
 * Finds out how many write points an operation has by running it uncut, then repeats it with the
 * power cut at each chosen point, first with whole writes and then with torn ones. RunOnce takes
 * one run from prepare to restart, and the caller's check follows it. Snapshot can serve as the
 * prepare step by putting a directory tree back.
 */
#include "campaign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "harderr.h"
#include "powercut.h"
#include "scratch.h"

namespace testsupport {

namespace {

// One run cut at `at` (0: uncut); whether it completed and how many write points it had.
bool RunOnce(const PowerCutCampaign& c, long at, bool tear, long* points) {
    c.prepare();
    // Armed after prepare, so that the writes made there are neither counted nor cut.
    power::Arm(at, tear);
    bool completed = false;
    try {
        c.operation();
        completed = true;
    } catch (const power::Cut&) {
    }
    *points = power::Count();
    // The power is back before restart runs, so its own writes go through.
    power::Disarm();
    dos::CloseAllFiles();
    if (!completed && c.restart) {
        c.restart();
    }
    return completed;
}

}  // namespace

long RunPowerCutCampaign(const PowerCutCampaign& c) {
    long total = 0;
    RunOnce(c, 0, false, &total);
    if (c.check) {
        c.check(CutPoint{0, false, true});
    }
    std::vector<long> points = c.points;
    if (points.empty()) {
        for (long n = 1; n <= total; ++n) {
            points.push_back(n);
        }
    }
    for (bool tear : {false, true}) {
        if (tear && !c.tear) {
            continue;
        }
        for (long n : points) {
            if (n < 1 || n > total) {
                continue;
            }
            long seen = 0;
            const bool completed = RunOnce(c, n, tear, &seen);
            EXPECT_FALSE(completed) << "the operation had no write point " << n;
            if (c.check) {
                c.check(CutPoint{n, tear, completed});
            }
            // A fatal assertion inside check only leaves check itself, so the campaign has to stop
            // here.
            if (::testing::Test::HasFatalFailure()) {
                return total;
            }
        }
    }
    return total;
}

// The set drops duplicates and sorts. For count 10 and samples 4 the ends give 1, 2, 3, 8, 9, 10
// and the spread gives 3, 5, 7, so the result is 1, 2, 3, 5, 7, 8, 9, 10.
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

Snapshot::Snapshot(const std::string& directory) : directory_(directory) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files_[fs::relative(entry.path(), directory).string()] =
                ReadFile(entry.path().string());
        }
    }
}

void Snapshot::Restore() const {
    namespace fs = std::filesystem;
    // Collected first, so that nothing is removed while the directory is being walked.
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
