// The disk that forgets: what each outcome leaves of writes and directory changes not yet
// synced, and a campaign that finds a missing sync the in-order model cannot see.
#include "journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "campaign.h"
#include "dosfile.h"
#include "harderr.h"
#include "powercut.h"
#include "scratch.h"

namespace {

using dos::Loss;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::ScratchDrives;
using testsupport::WriteFile;

// An absent file gives nullopt and an empty one gives "", so the cases below can tell a creation
// that was lost from a file that exists without its data.
std::optional<std::string> Content(const std::string& path) {
    return FileExists(path) ? std::optional<std::string>(ReadFile(path)) : std::nullopt;
}

// Runs `operation` under the journal with the power cut at write point `at`.
void CutAt(long at, const std::function<void()>& operation) {
    // The journal has to be running before the first write of the operation, or Forget would have
    // no record of what to take back.
    dos::StartJournal();
    power::Arm(at);
    // An operation that ends before write point `at` throws nothing and fails here, so a wrong
    // count in a case is noticed.
    EXPECT_THROW(operation(), power::Cut);
    // The cut leaves the operation by an exception, which skips its own dos::close calls. The
    // handles still open are closed here, after disarming, so that no cut is armed meanwhile.
    power::Disarm();
    dos::CloseAllFiles();
}

// Takes two write points, the creating or truncating open and the write. The close is no point of
// its own, but it syncs the file.
void Put(const char* path, const std::string& bytes) {
    const int h = dos::open(path, dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    dos::write(h, bytes.data(), static_cast<unsigned>(bytes.size()));
    dos::close(h);
}

TEST(ForgettingDisk, EachOutcomeOfUnsyncedWrites) {
    using Files = std::map<std::string, std::optional<std::string>>;
    struct Case {
        const char* what;
        std::function<void()> operation;
        long cut;
        std::map<Loss, Files> outcomes;  // the outcomes that differ from the in-order one
    };
    // The two writes make the file 8 bytes long. Where only the new length survives, "old" keeps
    // its 3 bytes and the other 5 read as zeros.
    const std::string zeros5(5, '\0');
    const std::vector<Case> cases = {
        {"two writes into a synced file",
         [] {
             // Opening an existing file without TRUNC is no write point, so point 2 is the second
             // write. Half of the 8 new bytes is "NEW!".
             const int h = dos::open("c:\\f", dos::RDWR | dos::BINARY);
             dos::write(h, "NEW!", 4);
             dos::write(h, "tail", 4);
             dos::close(h);
         },
         2,
         {{Loss::Unsynced, {{"f", "old"}}},
          {Loss::Zeros, {{"f", "old" + zeros5}}},
          {Loss::Half, {{"f", "NEW!"}}}}},
        {"a new file",
         [] {
             // Creating the file is point 1 and the write is point 2. The outcomes range from no
             // file at all, through an empty one, to 3 / 2 = 1 byte of "abc".
             const int h = dos::open("c:\\n", dos::WRONLY | dos::CREAT | dos::BINARY);
             dos::write(h, "abc", 3);
             dos::close(h);
         },
         2,
         {{Loss::Unsynced, {{"n", std::nullopt}}},
          {Loss::Data, {{"n", ""}}},
          {Loss::Zeros, {{"n", std::string(3, '\0')}}},
          {Loss::Half, {{"n", "a"}}}}},
        {"a whole file renamed over another",
         [] {
             // Put uses points 1 and 2 and its close syncs tmp, so the rename at point 3 is all
             // that can be lost: both names return with whole contents.
             Put("c:\\tmp", "image");
             dos::replace("c:\\tmp", "c:\\f");
         },
         3,
         {{Loss::Unsynced, {{"f", "old"}, {"tmp", "image"}}}}},
        {"a delete", [] { dos::unlink("c:\\f"); }, 1, {{Loss::Unsynced, {{"f", "old"}}}}},
        {"a file cut to nothing, then written",
         [] {
             // The truncation is point 1. With the new length of 2 kept but not the data, the old
             // bytes show through as "ol".
             const int h = dos::open("c:\\f", dos::WRONLY | dos::TRUNC | dos::BINARY);
             dos::write(h, "xy", 2);
         },
         2,
         {{Loss::Unsynced, {{"f", "old"}}},
          {Loss::Zeros, {{"f", "ol"}}},
          {Loss::Half, {{"f", "x"}}}}},
        {"a file cut to nothing and closed",
         [] {
             // Closing syncs the truncation, so forgetting brings back only the deleted file and f
             // stays empty.
             dos::close(dos::open("c:\\f", dos::WRONLY | dos::TRUNC | dos::BINARY));
             dos::unlink("c:\\gone");
         },
         2,
         {{Loss::Unsynced, {{"f", ""}, {"gone", "g"}}}}},
        {"a file synced before the cut",
         [] {
             Put("c:\\f", "new");
             dos::unlink("c:\\gone");
         },
         3,
         {{Loss::Unsynced, {{"f", "new"}, {"gone", "g"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDrives drives;
        // Runs before every cut, since the cut operation and Forget both change the files. The
        // results of std::remove are ignored because the files may not exist yet.
        auto prepare = [&] {
            std::remove(drives.c("n").c_str());
            std::remove(drives.c("tmp").c_str());
            WriteFile(drives.c("f"), "old");
            WriteFile(drives.c("gone"), "g");
        };
        prepare();
        CutAt(c.cut, c.operation);
        std::vector<Loss> expected;
        for (const auto& [loss, files] : c.outcomes) {
            expected.push_back(loss);
        }
        // The map hands out its keys in the order of Loss, so Losses must report the same outcomes
        // in that order, with none extra.
        EXPECT_EQ(dos::Losses(), expected);
        for (const auto& [loss, files] : c.outcomes) {
            SCOPED_TRACE(dos::LossName(loss));
            // Forget alters the files on the disk, so each outcome starts again from fresh files
            // and a fresh cut.
            prepare();
            CutAt(c.cut, c.operation);
            dos::Forget(loss);
            for (const auto& [name, content] : files) {
                EXPECT_EQ(Content(drives.c(name)), content) << name;
            }
        }
    }
}

// An operation that writes its data and then a file saying the data is done: the data must
// be synced (its file closed) before the mark is written.
void WriteThenMark(bool syncFirst) {
    const int data = dos::open("c:\\data", dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    dos::write(data, "payload", 7);
    if (syncFirst) {
        dos::close(data);
    }
    Put("c:\\mark", "done");
    // Adds write points that come after mark is closed and therefore synced. Cut there, a data
    // file still open can lose its payload while the mark stays.
    Put("c:\\log", "marked");
    if (!syncFirst) {
        dos::close(data);
    }
}

TEST(ForgettingDisk, ACampaignFindsAMissingSync) {
    for (bool syncFirst : {false, true}) {
        SCOPED_TRACE(syncFirst ? "synced first" : "sync missing");
        ScratchDrives drives;
        std::map<testsupport::DiskModel, int> broken;
        for (testsupport::DiskModel model :
             {testsupport::DiskModel::InOrder, testsupport::DiskModel::Forgetful}) {
            testsupport::PowerCutCampaign c;
            c.models = {model};
            c.prepare = [&] {
                for (const char* name : {"data", "mark", "log"}) {
                    std::remove(drives.c(name).c_str());
                }
            };
            c.operation = [&] { WriteThenMark(syncFirst); };
            c.check = [&](const testsupport::CutPoint& at) {
                // A missing data file is nullopt, which also differs from "payload", so it counts
                // as broken too.
                if (Content(drives.c("mark")) == "done" && Content(drives.c("data")) != "payload") {
                    ++broken[model];
                }
                (void)at;
            };
            // Three files with one creating open and one write each make 6 write points, whether
            // data is closed early or late.
            EXPECT_EQ(testsupport::RunPowerCutCampaign(c), 6);
        }
        EXPECT_EQ(broken[testsupport::DiskModel::InOrder], 0);
        // The in-order model keeps the payload whenever the later mark exists, so it finds nothing
        // in either variant. The forgetful one must find a broken state exactly when the early
        // close is left out.
        EXPECT_EQ(broken[testsupport::DiskModel::Forgetful] > 0, !syncFirst);
    }
}

}  // namespace
