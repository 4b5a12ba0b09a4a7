// One reading of the election diskette's MAC file be.2 for every program: the voting machine
// at its start-up, the ballot box at its opening and dirmac on its command line give the same
// verdict on the same kinds of be.2.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "graphics_host.h"
#include "program.h"
#include "scratch.h"
#include "station.h"

namespace {

using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The voting machine: the keypad does not show (the default access code is the election's);
// the diskette passes when the waiting screen comes, and fails on the diskette-error screen.
bool VotingMachineAccepts(const std::function<std::string(const std::string&)>& variant) {
    ::setenv("VOTEMACHINE_ACCESS_CODE", vmtest::kAccessCode, 1);
    vmtest::Station s(vmtest::Family::Tessario);
    const std::string be2 = s.diskette() + "/BE.2";
    WriteFile(be2, variant(ReadFile(be2)));
    auto shown = [](const std::string& text) {
        for (const graphics::TextRecord& t : graphics::Texts()) {
            if (t.text == text) {
                return true;
            }
        }
        return false;
    };
    EXPECT_EQ(s.Run("wait 60000\noff\n"), vmtest::kSwitchedOff);
    ::unsetenv("VOTEMACHINE_ACCESS_CODE");
    const bool ready = shown("Message 30");
    EXPECT_NE(ready, shown("Message 87")) << "neither the waiting nor the diskette-error screen";
    return ready;
}

// The ballot box: the access code typed at the opening; the diskette passes when the mode
// menu comes, and a diskette that fails costs each of the three attempts.
bool BallotBoxAccepts(programtest::Station& station) {
    if (station.Run(station.Code() + "until lcd MODE 1 OU 9 within 60000\noff\n") == 0) {
        return true;
    }
    const std::string code = station.Code();
    EXPECT_EQ(station.Run(code + code + code + "until lcd ACCES REFUSE within 60000\noff\n"), 0)
        << station.errors();
    return false;
}

// dirmac verifying be.2 over the diskette, the key block on it.
bool DirmacAccepts(const std::string& diskette) {
    testsupport::ScratchDir out;
    const std::string command = std::string("DOS_SYNC=0 ") + DIRMAC + " r 2 " +
                                programtest::kAccessCode + " '" + diskette + "' '" + out.path() +
                                "' '" + diskette + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return !FileExists(out / "LOG.ERR");
}

std::string Lower(std::string text, std::size_t from = 0, std::size_t step = 1) {
    for (std::size_t i = from; i < text.size(); i += step) {
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return text;
}

TEST(Be2, OneVerdictInEveryProgram) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> variant;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"as made", [](const std::string& t) { return t; }, true},
        {"followed by a line end", [](const std::string& t) { return t + "\r\n"; }, true},
        {"in lower case", [](const std::string& t) { return Lower(t); }, false},
        {"the MAC in lower case", [](const std::string& t) { return Lower(t, 32); }, false},
        {"the IV in lower case",
         [](const std::string& t) { return Lower(t.substr(0, 32)) + t.substr(32); }, false},
        // Where a letter is the high half of a byte, its lower case gives the same value.
        {"the first digit of every pair in lower case",
         [](const std::string& t) { return Lower(t, 0, 2); }, false},
        {"cut to 47 characters", [](const std::string& t) { return t.substr(0, 47); }, false},
        {"a blank for a digit of the IV",
         [](const std::string& t) { return t.substr(0, 5) + " " + t.substr(6); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        programtest::Station box(programtest::Family::Tessario, programtest::kOneBallot);
        const std::string be2 = box.Diskette(1, "BE.2");
        const std::string made = ReadFile(be2);
        ASSERT_EQ(made.size(), 48u);
        if (c.accepted) {
            ASSERT_EQ(c.variant(made).substr(0, 48), made);
        } else {
            ASSERT_NE(c.variant(made), made) << "the variant changes nothing here";
        }
        WriteFile(be2, c.variant(made));
        EXPECT_EQ(DirmacAccepts(box.Diskette(1)), c.accepted) << "dirmac";
        EXPECT_EQ(BallotBoxAccepts(box), c.accepted) << "the ballot box";
        EXPECT_EQ(VotingMachineAccepts(c.variant), c.accepted) << "the voting machine";
    }
}

}  // namespace
