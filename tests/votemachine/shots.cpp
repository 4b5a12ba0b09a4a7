// votemachine_shots OUTDIR: runs the voting machine (TESSARIO) on the sample election
// (samples/election.txt) with a scripted voter and saves pictures of its screens into OUTDIR,
// for docs/votemachine.md. Not a test: the pictures are made by the program itself, through
// its pen and card reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "LAYOUT.h"
#include "cards.h"
#include "election.h"
#include "station.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The voting machine's message of the sample in French, as its message file has it.
std::string French(const mkelection::Election& e, int number) {
    for (const mkelection::MessageText& m : e.messages)
        if (m.program == 'v' && m.language == 1 && m.number == number)
            return m.text;
    return "Message " + std::to_string(number);
}

std::string TouchIn(const layout::Rect& r) {
    return vmtest::Touch((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: votemachine_shots OUTDIR\n", stderr);
        return 2;
    }
    const std::string out = std::string(argv[1]) + "/";
    using namespace vmtest;
    Station s(Family::Tessario, ReadAll(SAMPLE_ELECTION));
    const mkelection::Election& e = s.election();
    const std::string card = s.BlankCard('N', "voter");
    auto shot = [&](const char* name) {
        return "snapshot " + out + "votemachine-" + name + ".png\n";
    };
    auto until = [&](int message) {
        return "until screen " + French(e, message) + " within 60000\n";
    };
    // Ballot 1: the first list, its second candidate and its substitute; ballot 2: blank.
    const mkelection::Ballot& first = e.ballots[0];
    layout::CandidateGeometry g{};
    layout::CandidateGeometryFor(mkelection::ScreenField(first) - 1, g);
    const std::vector<layout::Rect> boxes =
        layout::PlanCandidates(g, static_cast<int>(first.lists[0].effective.size()),
                               static_cast<int>(first.lists[0].substitutes.size()))
            .boxes;
    auto mark = [&](const layout::Rect& r) {
        return Touch((r.left + layout::kCandidateHitFrom + r.right - 7) / 2,
                     (r.top + r.bottom) / 2);
    };
    const std::string script =
        until(89) + KeypadEntry("1234") + shot("keypad") + KeypadEntry("567896") + until(30) +
        shot("waiting") + "insert vm " + card + "\n" + until(52) + shot("language") +
        Touch(195, 245) + until(65) + Touch(195, 245) + until(54) + shot("lists") +
        TouchIn(layout::ListBoxes(static_cast<int>(first.lists.size()) + 1)[0]) +
        "until screen DUPONT within 20000\n" + mark(boxes[2]) + mark(boxes.back()) + "wait 500\n" +
        shot("candidates") + Touch(160, 465) + until(15) +
        TouchIn(layout::ListBoxes(static_cast<int>(e.ballots[1].lists.size()) + 1).back()) +
        until(55) + shot("blank") + Touch(170, 245) + until(40) + shot("recorded") + "off\n";
    const int code = s.Run(script);
    std::fputs(s.output().c_str(), stdout);
    return code == kSwitchedOff ? 0 : 1;
}
