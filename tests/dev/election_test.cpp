/*
 * Follows an election description from its text to the finished diskette: descriptions are parsed
 * or refused, and the tables, message files, key block and result table made from them are taken
 * apart at fixed offsets and widths. Sample supplies the shipped description both to tests that
 * parse it directly and to the DisketteTest fixture, which writes one diskette with seeded keys
 * for its tests to read back. Many expected literals therefore depend on samples/election.txt and
 * change with it. The closing tests run the command through the shell and judge it by exit status
 * and output files.
 */
#include "election.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto.h"
#include "diskette.h"
#include "scratch.h"
#include "testelection.h"

namespace {

using testsupport::ReadFile;

// The path comes from the build's URNE_SOURCE_DIR, so the working directory does not matter. A
// file that cannot be opened gives an empty string here, not an error.
std::string Sample() {
    std::ifstream in(std::string(URNE_SOURCE_DIR) + "/samples/election.txt");
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The ballot box's reading of an election table: bytes of 13 and less or 128 and more are
// dropped, then fixed-width decimal fields follow one another.
struct TableReader {
    // Filtering comes before any field is cut, so widths and `at` count the kept characters only.
    // Line ends and accented letters take no room: a CR LF in the file does not move the field
    // after it.
    explicit TableReader(const std::string& raw) {
        for (char c : raw) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 14 && u <= 127) {
                text += c;
            }
        }
    }
    // Moves on by the full width even when the text runs short, so a truncated table leaves `at`
    // beyond the end. Comparing `at` with the text's size after the last field finds missing and
    // surplus characters alike.
    std::string Take(std::size_t width) {
        const std::string field = text.substr(at, width);
        at += width;
        return field;
    }
    // atoi passes over leading blanks and gives 0 for a field without digits.
    int Number(std::size_t width) { return std::atoi(Take(width).c_str()); }
    std::string text;
    std::size_t at = 0;
};

TEST(Election, SampleDescription) {
    mkelection::Election e;
    std::string error;
    ASSERT_TRUE(mkelection::ParseElection(Sample(), e, error)) << error;
    EXPECT_EQ(mkelection::Identifier(e), "210004017131024");
    EXPECT_EQ(e.accessCode, "1234567896");
    EXPECT_EQ(e.languageCode, '6');
    ASSERT_EQ(e.ballots.size(), 2u);
    EXPECT_EQ(e.ballots[0].type, 1);
    EXPECT_EQ(e.ballots[0].lists[0].effective[1].lines[0], "MARTIN");
    EXPECT_EQ(e.ballots[0].lists[0].effective[1].lines[1], "Marie");
    EXPECT_EQ(e.ballots[0].lists[2].effective[0].lines[1], "H\x82l\x8Ane");  // code page 437
    // Each ballot takes two characters of list code and its digits: 2 + 8 for type 1 and 2 + 14
    // for type 6.
    EXPECT_EQ(mkelection::VoteLength(e), 10 + 16);
    EXPECT_EQ(mkelection::DisketteNumbers(e), (std::vector<int>{1, 2, 3, 4}));
}

TEST(Election, DescriptionsTheProgramsCannotCarryAreRefused) {
    // A date and a valid access code, so that a case built on this head fails for the fault it
    // adds and not for a missing line. Cases about the date line or the code itself write their
    // own head where needed.
    const std::string head = "date: 1.1.2024\naccess-code: 12345678\n";
    const std::string list = "list: L\neffective: A\n";
    // The lines of n effective candidates and one substitute.
    auto ListOf = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            s += "effective: C" + std::to_string(i) + "\n";
        }
        return s + "substitute: S\n";
    };
    struct Case {
        std::string text;
        const char* reason;  // a part of the message
    };
    // Neighbouring cases separate limits that could hide each other: four ballots of type 7 break
    // the count of three, while three ballots of type 2 keep to the count and break the limit of
    // 41 instead.
    const std::vector<Case> cases = {
        {head + "ballot: 7\n" + list + "ballot: 7\n" + list + "ballot: 7\n" + list + "ballot: 7\n" +
             list,
         "more than 3 ballots"},
        {head + "ballot: 2\n" + list + "ballot: 2\n" + list + "ballot: 2\n" + list,
         "the card readers carry 41"},
        {head + "ballot: 7\nlist: L\n" + ListOf(12), "exceed the 13 of ballot type 7"},
        {head + "ballot: 8\n" + list, "type 8"},
        {head + "ballot: 0\n" + list, "type 0"},
        {head, "no ballot"},
        {head + "ballot: 7\nlist: L\n", "no effective candidate"},
        {head + "ballot: 7\nlist: " + std::string(26, 'N') + "\neffective: A\n", "longer than 25"},
        {"date: 1.1.2024\naccess-code: 1234567800\nballot: 7\n" + list, "check digits"},
        {"date: 1.1.2024\nballot: 7\n" + list, "no access code"},
        {head + "language: nl\nballot: 7\n" + list, "Dutch alone"},
        {head + "date: 32.1.2024\n", "a date is"},
        {head + "colour: blue\n", "unknown key"},
        {head + "effective: A\n", "before any list"},
        {head + "message: bb fr 130 X\nballot: 7\n" + list, "out of range"},
        {head + "message: bb fr 3 ABCDEFGHIJKLMNOPQRSTU\nballot: 7\n" + list, "longer than 20"},
        {head + "ballot: 2\nscreen: 13\nlist: L\n" + ListOf(17), "candidate screen of field 13"},
        {head + "screen: 13\n", "a screen field before any ballot"},
        {head + "message: bb fr 96 VOTES BELGES\nballot: 7\n" + list, "needs one %d"},
        {head + "message: bb nl 88 %d %d KAARTEN\nballot: 7\n" + list, "needs one %d"},
        {head + "message: bb fr 34 ECHEC COPIE\nballot: 7\n" + list, "needs one %s"},
        {head + "message: vm fr 30 Carte %d\nballot: 7\n" + list, "no %d or %s"},
        {head + "ballot: 7\nscreen: 1x\n" + list, "two-digit N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        mkelection::Election e;
        std::string error;
        EXPECT_FALSE(mkelection::ParseElection(c.text, e, error));
        // A refusal alone is not enough, since a description can be turned down for another fault;
        // the message has to name the expected one.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A list with substitutes needs a screen of two columns or more; the field N - 1 says which.
TEST(Election, CandidateScreenField) {
    // Only the list sizes matter to these checks, so the candidates are left empty, and `screen`
    // keeps its default, which lets ScreenField choose.
    auto ballot = [](std::vector<std::pair<int, int>> lists) {
        mkelection::Ballot b;
        b.type = 4;
        for (auto [effective, substitutes] : lists) {
            mkelection::List l;
            l.effective.resize(static_cast<std::size_t>(effective));
            l.substitutes.resize(static_cast<std::size_t>(substitutes));
            b.lists.push_back(l);
        }
        return b;
    };
    // A column has 17 rows and the heading takes one. Sixteen candidates make 17 rows and fill a
    // single column; seventeen make 18 and need a second. The longest list decides for the ballot.
    // Substitutes stand in a column of their own, so 10 and 3 need two columns although 14 rows
    // would fit in one. A result of 0 means that no screen can hold the ballot.
    EXPECT_EQ(mkelection::ScreenField(ballot({{10, 0}})), 11);  // one column
    EXPECT_EQ(mkelection::ScreenField(ballot({{16, 0}, {3, 0}})), 17);
    EXPECT_EQ(mkelection::ScreenField(ballot({{10, 3}})), 18);  // two columns
    EXPECT_EQ(mkelection::ScreenField(ballot({{17, 0}})), 18);
    EXPECT_EQ(mkelection::ScreenField(ballot({{20, 10}})), 34);  // three columns
    EXPECT_EQ(mkelection::ScreenField(ballot({{50, 0}})), 51);   // three columns of 17
    EXPECT_EQ(mkelection::ScreenField(ballot({{35, 1}})), 0);    // 35 > 2 columns of 17
    EXPECT_EQ(mkelection::ScreenField(ballot({{10, 17}})), 0);   // heading + 17 rows
    // A field the description fixes stands when the voting machine can draw every list on it.
    auto fixed = [&](std::vector<std::pair<int, int>> lists, int field) {
        mkelection::Ballot b = ballot(std::move(lists));
        b.screen = field;
        return mkelection::ScreenField(b);
    };
    EXPECT_EQ(fixed({{5, 2}, {4, 3}, {6, 0}}, 13), 13);  // substitutes on the one-column screen
    EXPECT_EQ(fixed({{17, 1}}, 13), 0);                  // a row more than the screen has
    EXPECT_EQ(fixed({{5, 0}}, 53), 0);                   // no screen for N - 1 above 51
}

// Every message the ballot box or the voting machine shows has a text of its own in each
// language of the sample: not a placeholder, within its slot, and with a "%d" exactly where
// the ballot box puts a number (a "%s" in 34).
TEST(SampleElection, EveryMessageTheProgramsShowHasARealText) {
    // The ballot box's messages (display lines, screen zones, prompts) and the voting
    // machine's (its screens; 0 and 1 title the ballots of types 1 to 4 and 7, 12 and 13 of
    // type 5, 15 and 16 of type 6, 134 to 138 of types 8 and 9).
    const std::vector<int> box = {
        2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15, 16, 17, 18,  19,
        20,  21,  22,  24,  25,  27,  28,  29,  30,  31,  32,  33,  34,  35, 36, 37, 38,  39,
        40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53, 54, 55, 56,  58,
        59,  60,  62,  63,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75, 76, 77, 79,  82,
        83,  84,  85,  86,  87,  88,  89,  91,  92,  93,  94,  95,  96,  97, 98, 99, 101, 102,
        104, 106, 110, 111, 113, 114, 119, 120, 121, 122, 123, 124, 126, 128};
    const std::vector<int> machine = {
        0,  1,  12, 13, 15, 16, 17, 20, 26, 27, 29, 30,  31,  32,  33,  34,  35,  36,  37,  38,
        39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,  52,  53,  54,  55,  56,  57,  58,  59,
        65, 74, 75, 76, 87, 88, 89, 90, 91, 92, 94, 107, 108, 109, 110, 133, 134, 135, 137, 138};
    mkelection::Election e;
    std::string error;
    ASSERT_TRUE(mkelection::ParseElection(Sample(), e, error)) << error;
    ASSERT_EQ(e.languageCode, '6');  // French and Dutch
    // Splits a message file so that the index of a line is the number of its message.
    auto lines = [](const std::string& file) {
        std::vector<std::string> out;
        std::istringstream in(file);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    };
    // Counting "%" as well as "%d" and "%s" lets the checks find a stray percent sign that belongs
    // to neither format.
    auto count = [](const std::string& text, const char* what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    for (int language : {1, 2}) {
        SCOPED_TRACE(language == 1 ? "French" : "Dutch");
        const std::vector<std::string> boxFile = lines(mkelection::BallotBoxMessages(e, language));
        for (int n : box) {
            SCOPED_TRACE("ballot box message " + std::to_string(n));
            // Drops the three-digit number and the space after it, which leaves the text slot of
            // 20 characters.
            std::string text = boxFile.at(static_cast<std::size_t>(n)).substr(4);
            ASSERT_LE(text.size(), 20u);
            // For a slot of blanks only, find_last_not_of gives npos, and adding 1 wraps it to 0.
            // The whole text is then erased and the next check reports it.
            text.erase(text.find_last_not_of(' ') + 1);
            EXPECT_FALSE(text.empty());
            // rfind with position 0 looks at the start of the text only, so this refuses texts
            // that begin like the generated placeholder but allows the word further on.
            EXPECT_NE(text.rfind(language == 1 ? "MESSAGE" : "BERICHT", 0), 0u) << text;
            const bool number = mkelection::IsNumberFormat(n);
            // A message with a number has exactly one percent sign, and it belongs to "%d"; the
            // text format has one "%s"; the others have none.
            EXPECT_EQ(count(text, "%"), number || n == mkelection::kTextFormat ? 1 : 0) << text;
            EXPECT_EQ(count(text, "%d"), number ? 1 : 0) << text;
            EXPECT_EQ(count(text, "%s"), n == mkelection::kTextFormat ? 1 : 0) << text;
        }
        const std::vector<std::string> machineFile =
            lines(mkelection::VotingMachineMessages(e, language));
        for (int n : machine) {
            SCOPED_TRACE("voting machine message " + std::to_string(n));
            // Lines of this file carry no number in front, so the whole line is the text.
            const std::string& text = machineFile.at(static_cast<std::size_t>(n));
            EXPECT_FALSE(text.empty());
            EXPECT_LE(text.size(), 62u);
            EXPECT_NE(text.rfind(language == 1 ? "Message" : "Bericht", 0), 0u) << text;
            EXPECT_EQ(count(text, "%"), 0) << text;  // the machine formats none
        }
    }
}

// Without a text, a message of the ballot box that shows a number keeps its placeholder, so
// that the number is seen (the counters of the final display among them).
TEST(Election, PlaceholdersShowTheBallotBoxsNumbers) {
    const std::string file = mkelection::BallotBoxMessages(testsupport::TestElection(), 1);
    for (int n : {19, 88, 89, 96, 98, 110, 111, 113, 114, 123}) {
        char line[32];
        // The placeholder goes in as an argument, so its "%d" stays as two characters. A line is 3
        // digits, a space, 20 characters of text and a line feed, 25 in all, and message n starts
        // at 25 * n.
        std::snprintf(line, sizeof line, "%03d %-20s\n", n,
                      ("MESSAGE " + std::to_string(n) + " %d").c_str());
        EXPECT_EQ(file.substr(25u * static_cast<unsigned>(n), 25), line);
    }
    EXPECT_EQ(file.substr(25u * 34, 25), "034 MESSAGE 34 %s       \n");
    // Message 97 shows no number, so its placeholder has no format in it.
    EXPECT_EQ(file.substr(25u * 97, 25), "097 MESSAGE 97          \n");
}

class DisketteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(mkelection::ParseElection(Sample(), election, error)) << error;
        // The fixed seed gives the same keys in each run, and they are kept so that tests can
        // compare them with the files.
        keys = mkelection::MakeKeys(election, true, 99);
        ASSERT_TRUE(mkelection::WriteDiskette(election, keys, 3, dir.path(), error)) << error;
    }
    // Gives the file as it is on the disk, so the line ends count as CR LF in the offsets below.
    std::string File(const std::string& name) { return ReadFile(dir / name); }

    testsupport::ScratchDir dir;
    mkelection::Election election;
    mkelection::KeyMaterial keys;
};

TEST_F(DisketteTest, FilesOfTheDiskette) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order, so the names are sorted
    // before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"3.DSK", "BE.2", "FLOPPY.BE", "MACHVOTC.TBL",
                                               "MACHVOTL.TBL", "MACHVOTS.IND", "MACHVOTS.TBL",
                                               "MESSAGEA", "MESSAGEF", "MESSAGEN", "MSG_1", "MSG_2",
                                               "MSG_3", "URNE.IND", "URNE.TBL"}));
    // The file is empty; its name alone carries the number of the diskette, the 3 passed in SetUp.
    EXPECT_EQ(File("3.DSK"), "");
    EXPECT_EQ(File("BE.2").size(), 48u);
    // The IV is stored as text, two hex digits a byte, so its 16 bytes fill the first 32
    // characters.
    EXPECT_EQ(File("BE.2").substr(0, 32), testsupport::KeyText(keys.macIv));
}

TEST_F(DisketteTest, ElectionTableAsTheBallotBoxReadsIt) {
    const std::string raw = File("URNE.TBL");
    // The first 31 characters are the index file's: identifier, 15 characters, ballots.
    EXPECT_EQ(raw.substr(0, 31), File("URNE.IND").substr(0, 31));
    EXPECT_EQ(File("URNE.IND").substr(31), "\r\n");
    EXPECT_EQ(File("URNE.IND").substr(0, 30), "21000401713102499001 Brumevaux");

    TableReader t(raw);
    EXPECT_EQ(t.Take(15), "210004017131024");
    t.Take(15);
    // A wrong count would put every later field out of step, so the test stops here.
    ASSERT_EQ(t.Number(1), 2);
    for (const mkelection::Ballot& b : election.ballots) {
        EXPECT_EQ(t.Number(1), b.type);
        ASSERT_EQ(t.Number(2), static_cast<int>(b.lists.size()));
        for (const mkelection::List& l : b.lists) {
            // A list is five digits, three for the effective candidates and two for the
            // substitutes: three and one are written "00301".
            EXPECT_EQ(t.Number(3), static_cast<int>(l.effective.size()));
            EXPECT_EQ(t.Number(2), static_cast<int>(l.substitutes.size()));
        }
    }
    // The fields must use up the filtered text exactly, with nothing left over.
    EXPECT_EQ(t.at, t.text.size());
}

TEST_F(DisketteTest, VotingMachineTablesAsItReadsThem) {
    // Text mode: CR LF arrive as one line feed.
    auto text = [&](const std::string& name) {
        std::string s = File(name);
        s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
        return s;
    };
    const std::string tbl = text("MACHVOTS.TBL");
    EXPECT_EQ(tbl.substr(0, 16), "2100040171310246");  // identifier and language code
    std::vector<std::string> groups;
    // Each group is the line feed that ends the line before and seven digits, eight characters in
    // all. A remainder shorter than that, such as the last line end, is not taken as a group.
    for (std::size_t at = 16; at + 8 <= tbl.size(); at += 8) {
        groups.push_back(tbl.substr(at, 8));
    }
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], "\n1800104");  // a list with substitutes: 2 columns; type 1; 3 + blank
    // The 03 in front is the screen field: a heading and two candidates make three rows.
    EXPECT_EQ(groups[1], "\n0300603");  // one column

    // machvotl.tbl: one line per list entry, at most 35 characters with its line end.
    std::istringstream lists(text("MACHVOTL.TBL"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(lists, line)) {
        // getline removes the line feed, so 1 is added back; a full line has 34 characters of its
        // own.
        EXPECT_LE(line.size() + 1, 35u);
        lines.push_back(line);
    }
    // Each ballot has three and two lists, and one more entry for the blank vote.
    ASSERT_EQ(lines.size(), 4u + 3u);
    // The columns are ballot (2), list (2), name (25), effective candidates (3) and substitutes
    // (2), so the counts start at 29.
    EXPECT_EQ(lines[0], "0101LISTE DU BOURGMESTRE     00301");
    EXPECT_EQ(lines[3].substr(0, 4), "0104");  // the blank-vote entry
    EXPECT_EQ(lines[3].substr(29), "00000");
    EXPECT_EQ(lines[6].substr(2, 2), "03");

    // machvotc.tbl: 81 bytes a candidate on the disk, in list order.
    const std::string cand = File("MACHVOTC.TBL");
    // The numbers are the candidates of each list, effective and substitutes together: ten
    // records, or 810 bytes.
    ASSERT_EQ(cand.size(), 81u * (4 + 2 + 1 + 2 + 1));
    const std::string fourth = cand.substr(3 * 81, 81);
    // The fourth record is the first list's only substitute. Its number is 1 again, as substitutes
    // are counted apart from the three effective candidates before them.
    EXPECT_EQ(fourth.substr(0, 3), " 01");
    EXPECT_EQ(fourth.substr(3, 25), "LAMBERT                  ");
    EXPECT_EQ(fourth.substr(28, 25), "Anne                     ");
    // The number (3) and three fields of 25 fill 78 characters; then come the mark of a substitute
    // and the line end, which makes 81.
    EXPECT_EQ(fourth.substr(78), "S\r\n");
    EXPECT_EQ(cand.substr(4 * 81 + 3, 7), "PEETERS");  // the next list starts at (E + S) * 81

    EXPECT_EQ(text("MACHVOTS.IND").substr(16, 5), "99001");
}

TEST_F(DisketteTest, MessageFiles) {
    for (int language = 1; language <= 3; ++language) {
        SCOPED_TRACE(language);
        const std::string bb = File("MSG_" + std::to_string(language));
        // Each of the 130 messages takes 26 bytes, 24 of text and the CR LF, so message n can be
        // found at 26 * n without reading those before it.
        ASSERT_EQ(bb.size(), 130u * 26);
        for (int n = 0; n < 130; ++n) {
            EXPECT_EQ(bb.substr(26 * n + 24, 2), "\r\n");
        }
        // Format texts keep a placeholder for their number.
        EXPECT_NE(bb.substr(26 * 88, 24).find("%d"), std::string::npos);
        EXPECT_NE(bb.substr(26 * 34, 24).find("%s"), std::string::npos);
        // Languages count from 1, so the entry at 0 is only a filler.
        const char* vmName[] = {"", "MESSAGEF", "MESSAGEN", "MESSAGEA"};
        const std::string vm = File(vmName[language]);
        // Messages 0 to 140, one a line. These lines differ in length, so they are counted and
        // split, not reached by offset.
        EXPECT_EQ(std::count(vm.begin(), vm.end(), '\n'), 141);
    }
    EXPECT_EQ(File("MSG_1").substr(26 * 29, 24), "029 CODE D'ACCES        ");
    EXPECT_EQ(File("MSG_2").substr(26 * 23, 24), "023 BERICHT 23          ");  // no text given
    const std::string f = File("MESSAGEF");
    std::vector<std::string> lines;
    std::istringstream in(f);
    for (std::string l; std::getline(in, l);) {
        lines.push_back(l.substr(0, l.size() - 1));  // without the CR
    }
    EXPECT_EQ(lines[88], "Bienvenue");
    EXPECT_EQ(lines[2], "Message 2");
}

TEST_F(DisketteTest, KeyBlockUnwrapsWithTheAccessCode) {
    const std::string block = File("FLOPPY.BE");
    ASSERT_EQ(block.size(), 48u);
    // The block opens with its IV in clear, and the remaining 32 bytes are the two wrapped keys.
    EXPECT_EQ(block.substr(0, 16), std::string(keys.floppyIv.begin(), keys.floppyIv.end()));
    unsigned char passwordKey[16];
    unsigned char mac[16];
    unsigned char data[16];
    // The way back uses the crypto module's own calls: a key is derived from the access code, and
    // with it the block must give up both keys the generator started from.
    ASSERT_EQ(computeKeyFromPassword(passwordKey, election.accessCode.c_str()), 0);
    ASSERT_EQ(decryptKeys(mac, data, reinterpret_cast<const BYTE*>(block.data()), passwordKey), 0);
    EXPECT_EQ(std::memcmp(mac, keys.macKey.data(), 16), 0);
    EXPECT_EQ(std::memcmp(data, keys.dataKey.data(), 16), 0);
}

TEST(Keys, SeededFixedAndRandom) {
    mkelection::Election e = testsupport::TestElection();
    // With the flag set, the seed alone decides the keys; without it, two calls with the same
    // arguments must differ.
    const auto a = mkelection::MakeKeys(e, true, 5);
    EXPECT_EQ(mkelection::MakeKeys(e, true, 5).macKey, a.macKey);
    EXPECT_NE(mkelection::MakeKeys(e, true, 6).macKey, a.macKey);
    EXPECT_NE(mkelection::MakeKeys(e, false, 0).dataKey, mkelection::MakeKeys(e, false, 0).dataKey);
    EXPECT_NE(a.macKey, a.dataKey);
    mkelection::Election fixed;
    std::string error;
    ASSERT_TRUE(mkelection::ParseElection(
        std::string(testsupport::kTestElection) + "mac-key: 00112233445566778899aabbccddeeff\n",
        fixed, error))
        << error;
    // A key fixed in the description wins over a random one, and KeyText prints it in capitals
    // although it was given in small letters.
    EXPECT_EQ(testsupport::KeyText(mkelection::MakeKeys(fixed, false, 0).macKey),
              "00112233445566778899AABBCCDDEEFF");
}

// One ballot of type 2 with lists of (E, S) = (10, 3), (12, 4), (5, 2).
TEST(ResultTable, LayoutAndCheckField) {
    std::string text = "date: 31.12.1999\naccess-code: 12345678\nballot: 2\n";
    for (auto [e, s] : {std::pair{10, 3}, {12, 4}, {5, 2}}) {
        text += "list: L\n";
        for (int i = 0; i < e; ++i) {
            text += "effective: E\n";
        }
        for (int i = 0; i < s; ++i) {
            text += "substitute: S\n";
        }
    }
    const mkelection::Election e = testsupport::TestElection(text.c_str());
    mkelection::ResultCounts counts = mkelection::SampleCounts(e, 1);
    const std::string table = mkelection::ResultTable(e, counts);
    // A list takes 12 characters and an effective candidate 4, with 10 + 12 + 5 = 27 of them; the
    // nine substitutes add nothing. The whole comes to 17 + 144 + 16 + 26 = 203.
    EXPECT_EQ(table.size(), 15u + 2 + (3 * 12 + 27 * 4) + 8 + 8 + (4 + 4 + 4 + 8 + 1 + 5));
    // The date 31.12.1999 closes the 15-character identifier as 311299.
    EXPECT_EQ(table.substr(0, 17), "000000000311299\r\n");
    // Check field: Minicodage plus characters 0, 2, 4 and 6 of the access code ("1357").
    char check[16];
    // "%5d" fills up with blanks on the left, so the field keeps its five characters for a smaller
    // sum.
    std::snprintf(check, sizeof check, "%5d", std::atoi(sysconst::Minicodage()) + 1357);
    EXPECT_EQ(table.substr(table.size() - 5), check);
    long sum = 0;
    for (const auto& l : counts.ballots[0].lists) {
        sum += l.listVotes + l.headOnly + l.effectiveOnly;
        for (int c : l.candidates) {
            sum += c;
        }
    }
    // The table ends with the total (8), one character and the check field (5), so the total
    // starts 14 from the end. It must equal the sum of the votes of all lists and candidates.
    EXPECT_EQ(std::atol(table.substr(table.size() - 14, 8).c_str()), sum);
}

TEST(PcType, HardwareDescriptionRecord) {
    std::string record;
    ASSERT_TRUE(mkelection::PcTypeRecord(8, 0, 0, record));
    // Three 16-bit numbers, low byte first. The length 6 is given because the literal contains
    // zero bytes, at which the string would otherwise stop.
    EXPECT_EQ(record, std::string("\x08\0\0\0\0\0", 6));
    ASSERT_TRUE(mkelection::PcTypeRecord(3, 1, 2, record));
    EXPECT_EQ(record, std::string("\x03\0\x01\0\x02\0", 6));
    EXPECT_FALSE(mkelection::PcTypeRecord(10, 0, 0, record));  // a line feed in a text stream
    // The high byte here is 0x1A, which DOS takes as the end of a file read as text.
    EXPECT_FALSE(mkelection::PcTypeRecord(0x1A00, 0, 0, record));
}

// The command, as a person runs it.
TEST(Command, WritesEveryResultDiskette) {
    testsupport::ScratchDir out;
    const std::string command = std::string(MKELECTION) + " " + URNE_SOURCE_DIR +
                                "/samples/election.txt " + out.path() + " --seed 1 --keys " +
                                (out / "keys.txt") + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The sample has the four diskette numbers 1 to 4, and each gets a directory of its own.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(
            testsupport::FileExists(out / (std::to_string(n) + "/" + std::to_string(n) + ".DSK")));
        EXPECT_TRUE(testsupport::FileExists(out / (std::to_string(n) + "/BE.2")));
    }
    EXPECT_EQ(ReadFile(out / "keys.txt").substr(0, 24), "access-code: 1234567896\n");

    // A ballot type out of range makes the description invalid, and the command must then fail
    // without leaving an output directory behind.
    testsupport::WriteFile(out / "bad.txt", "date: 1.1.2024\nballot: 9\n");
    const std::string bad =
        std::string(MKELECTION) + " " + (out / "bad.txt") + " " + (out / "bad") + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    EXPECT_FALSE(testsupport::FileExists(out / "bad"));
}

TEST(Command, HardwareDescriptionAndCards) {
    testsupport::ScratchDir out;
    const std::string tool = std::string(MKELECTION) + " ";
    const std::string sample = std::string(URNE_SOURCE_DIR) + "/samples/election.txt ";
    ASSERT_EQ(std::system((tool + "--pctype 7 " + (out / "PcType.dat")).c_str()), 0);
    EXPECT_EQ(ReadFile(out / "PcType.dat"), std::string("\x07\0\0\0\0\0", 6));
    EXPECT_NE(std::system((tool + "--pctype 9 " + (out / "x") + " 2>/dev/null").c_str()), 0);

    ASSERT_EQ(std::system((tool + "--card " + sample + (out / "blank")).c_str()), 0);
    const std::string blank = ReadFile(out / "blank");
    EXPECT_EQ(blank.size(), 11u + 26);
    // The token (0 to 4) and the check (6 to 9) are left out, which leaves the flag, the category
    // and the empty vote.
    EXPECT_EQ(blank.substr(5, 1) + blank.substr(10), "0N" + std::string(26, ' '));
    // The vote is quoted because the shell would otherwise end the command at the semicolon.
    ASSERT_EQ(
        std::system((tool + "--card " + sample + (out / "voted") + " S \"none;2:0\"").c_str()), 0);
    const std::string voted = ReadFile(out / "voted");
    // The token is that of the blank card, and the flag has gone from 0 to 1 for a card that
    // carries a vote.
    EXPECT_EQ(voted.substr(0, 6), blank.substr(0, 5) + "1");
    // No vote on the first ballot gives 98 and eight zeros; position 0 of list 2 gives an 8, the
    // highest bit of the first of fourteen digits.
    EXPECT_EQ(voted.substr(10), "S98" + std::string(8, '0') + " 28" + std::string(13, '0'));
    // The first ballot has three lists; 4 is the number of its blank-vote entry in the table and
    // is refused as a choice.
    EXPECT_NE(std::system(
                  (tool + "--card " + sample + (out / "x") + " N \"4;blank\" 2>/dev/null").c_str()),
              0);
}

}  // namespace
