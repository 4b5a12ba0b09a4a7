/*
 * Writes small machvots.tbl, machvotl.tbl and machvotc.tbl files and checks what the table readers
 * make of them. The helpers at the top print lines in fixed columns, and the fixture makes a
 * scratch directory current, because the readers are given no path. Lit_Fichier_Machvots must
 * succeed first: it fills the global ballot and list tables, including the place in the candidate
 * file where each list starts. Lit_Candidats then reads the list that SCRUTIN_COURANT and
 * LISTE_COURANTE select. Those globals outlive a test, so the tests load their own tables before
 * looking at them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MACHVOTS.h"
#include "scratch.h"

namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;

// Lines of the three tables, in their fixed columns.
std::string BallotLine(char type, int entries, const char* layout = "12") {
    // Seven characters: two of screen field, two blanks, the type and two digits of list entries,
    // so type 7 with 4 entries and layout 20 gives "20  704". The entries include the blank vote.
    // The type is a char so that a test can also pass something that is not a digit.
    char line[16];
    std::snprintf(line, sizeof line, "%.2s  %c%02d", layout, type, entries);
    return line;
}

// 34 characters: "00", the list number, the name in 25 columns, then E in three and S in two.
// Names are cut or padded to their column, but a number wider than its column would push the rest
// of the line to the right.
std::string ListLine(const char* number, const char* name, int e, int s) {
    char line[64];
    std::snprintf(line, sizeof line, "00%.2s%-25.25s%3d%2d", number, name, e, s);
    return line;
}

// The number is padded with a blank, not a zero, so candidate 2 is written as " 2" after the
// leading blank. The third name line is the same for every candidate; tests vary the first two and
// the kind.
std::string CandidateLine(int number, const char* name1, const char* name2, char kind) {
    char line[96];
    std::snprintf(line, sizeof line, " %2d%-25.25s%-25.25s%-25.25s%c", number, name1, name2,
                  "third line", kind);
    return line;
}

// Ends lines with the DOS pair, which is written out here and counts in file offsets: a candidate
// line of 79 characters takes 81 bytes. With lastLineEnd false only the final pair is left out,
// and an empty list of lines gives an empty file.
std::string Lines(const std::vector<std::string>& lines, bool lastLineEnd = true) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || lastLineEnd) {
            out += "\r\n";
        }
    }
    return out;
}

const char* kHeader = "ABC1234563112997";  // identifier, language code '7'

// Runs each test in a scratch directory, the voting machine's current directory.
class TablesTest : public ::testing::Test {
  protected:
    // The current directory belongs to the whole process, not to the test, so the old one is kept
    // here for TearDown.
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    // Runs before the members are destroyed, so the process has already left the scratch directory
    // when dir_ goes away.
    void TearDown() override { std::filesystem::current_path(saved_); }

    void Write(const char* name, const std::string& bytes) { WriteFile(dir_ / name, bytes); }

    // A table of the given ballots, each with its list lines (the blank entry last).
    void WriteTables(const std::vector<std::string>& ballots,
                     const std::vector<std::string>& lists) {
        // The header goes in front of the ballot lines here, so callers pass only ballots. The
        // list lines must follow the ballots' order, as many for each ballot as its line
        // announces.
        std::vector<std::string> s = {kHeader};
        s.insert(s.end(), ballots.begin(), ballots.end());
        Write("machvots.tbl", Lines(s));
        Write("machvotl.tbl", Lines(lists));
    }

    // Clears the fatal text first, so a text left by an earlier load cannot satisfy a check on
    // this one.
    int Load() {
        fatal_ = "";
        return Lit_Fichier_Machvots(&fatal_);
    }

    ScratchDir dir_;
    std::filesystem::path saved_;
    const char* fatal_ = "";
};

TEST_F(TablesTest, ReadsBallotsListsAndCandidateOffsets) {
    // Names on disk in another case: found all the same.
    Write("MACHVOTS.TBL", Lines({kHeader, BallotLine('7', 4, "20"), BallotLine('1', 3, "40")}));
    // List lines carry no usable ballot number here; the entry counts 4 and 3 of the ballot lines
    // alone decide that the first four belong to ballot 0 and the next three to ballot 1.
    Write("MachVotL.tbl", Lines({
                              ListLine("01", "FIRST LIST", 10, 2),
                              ListLine("05", "  SECOND  ", 3, 0),
                              ListLine("10", "                         ", 0, 1),
                              ListLine("00", "BLANK", 7, 7),
                              ListLine("01", "OTHER", 20, 8),
                              ListLine("02", "LAST", 1, 0),
                              ListLine("00", "", 0, 0),
                          }));
    ASSERT_EQ(Load(), 0);
    EXPECT_STREQ(JETON_ETENDU, "ABC123456311299");
    EXPECT_STREQ(JETON, "4Z2C7");
    EXPECT_EQ(NB_SCRUTINS, 2);
    // Type 7 takes 6 characters of the vote string and type 1 takes 10. The card adds 11
    // characters of its own to these 16, which makes 27.
    EXPECT_EQ(LONGUEUR_VOTE, 6 + 10);
    EXPECT_EQ(LONGUEUR_CARTE, 27);

    EXPECT_EQ(SCRUTINS[0].type, 7);
    EXPECT_EQ(SCRUTINS[0].typeChar, '7');
    EXPECT_STREQ(SCRUTINS[0].layout, "20");
    EXPECT_STREQ(SCRUTINS[0].entries, "04");
    // A ballot record begins with the line end that precedes it, so one group is 1 + 7 = 8
    // characters and the last group needs no line end of its own.
    EXPECT_EQ(SCRUTINS[0].lead, '\n');
    EXPECT_EQ(NB_LISTES[0], 4);
    EXPECT_EQ(NB_LISTES[1], 3);

    struct Expected {
        int ballot, list;
        const char* number;
        const char* name;
        int e, s;
        const char* offset;
    };
    // An offset is the number of candidates in all earlier lists times 81, running on across
    // ballots. Numbers lose their leading zero to a blank ("01" becomes " 1"), and names lose
    // trailing blanks but keep leading ones. The blank entry of ballot 0 claims 7 and 7 candidates
    // on purpose: the counts are stored, yet the next list still starts at 1296.
    const std::vector<Expected> expected = {
        {0, 0, " 1", "FIRST LIST", 10, 2, "0"}, {0, 1, " 5", "  SECOND", 3, 0, "972"},  // 12 * 81
        {0, 2, "10", "", 0, 1, "1215"},                                                 // + 3 * 81
        {0, 3, " 0", "BLANK", 7, 7, "1296"},                                            // + 1 * 81
        {1, 0, " 1", "OTHER", 20, 8, "1296"},  // the blank entry adds nothing
        {1, 1, " 2", "LAST", 1, 0, "3564"},    // + 28 * 81
    };
    for (const Expected& x : expected) {
        const ListRecord& list = LISTES[x.ballot][x.list];
        SCOPED_TRACE(std::to_string(x.ballot) + "/" + std::to_string(x.list));
        EXPECT_STREQ(list.number, x.number);
        EXPECT_STREQ(list.name, x.name);
        EXPECT_EQ(NB_EFFECTIFS[x.ballot][x.list], x.e);
        EXPECT_EQ(NB_SUPPLEANTS[x.ballot][x.list], x.s);
        EXPECT_STREQ(list.offset, x.offset);
        EXPECT_EQ(std::memcmp(list.lead, "00", 2), 0);
    }
    // The count columns are also kept as text with their padding, beside the numbers checked
    // above.
    EXPECT_STREQ(LISTES[0][0].effective, " 10");
    EXPECT_STREQ(LISTES[0][0].substitutes, " 2");
}

TEST_F(TablesTest, HeaderWithoutBallotsGivesAnElevenCharacterCard) {
    Write("machvots.tbl", std::string(kHeader) + "\r\n");
    Write("machvotl.tbl", "");
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(NB_SCRUTINS, 0);
    EXPECT_EQ(LONGUEUR_VOTE, 0);
    EXPECT_EQ(LONGUEUR_CARTE, 11);
}

TEST_F(TablesTest, LastGroupCountsOnlyWhenComplete) {
    // List lines for two ballots of two entries each. They stay in place for the second load,
    // where only one ballot is left, so list lines beyond those announced are no error.
    Write("machvotl.tbl", Lines({ListLine("01", "A", 1, 0), ListLine("00", "", 0, 0),
                                 ListLine("01", "B", 1, 0), ListLine("00", "", 0, 0)}));
    // No line end after the last ballot line: the group is still 8 characters.
    Write("machvots.tbl", Lines({kHeader, BallotLine('7', 2), BallotLine('7', 2)}, false));
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(NB_SCRUTINS, 2);
    // A last group cut short is ignored.
    Write("machvots.tbl", Lines({kHeader, BallotLine('7', 2), "12  70"}, false));
    // Behind its line end the cut group has 7 of its 8 characters. The load still succeeds with
    // the first ballot alone, and the card is 11 + 6 = 17 characters long.
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(NB_SCRUTINS, 1);
    EXPECT_EQ(LONGUEUR_CARTE, 17);
}

TEST_F(TablesTest, TypeEightAddsOnlyTheListCode) {
    // The type 8 ballot has a single entry, the blank vote, which is the last of the three list
    // lines.
    WriteTables({BallotLine('7', 2), BallotLine('8', 1)},
                {ListLine("01", "A", 1, 0), ListLine("00", "", 0, 0), ListLine("00", "", 0, 0)});
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(LONGUEUR_VOTE, 6 + 2);
}

TEST_F(TablesTest, TablesTheMachineCannotCarryAreRefused) {
    // Three lists and the blank vote: the four entries that the ballot line b7 below announces.
    // Repeating it serves several such ballots.
    const std::string lists4 = Lines({ListLine("01", "A", 1, 0), ListLine("02", "B", 1, 0),
                                      ListLine("03", "C", 1, 0), ListLine("00", "", 0, 0)});
    // Gives n lines in all: n - 1 lists of one candidate and the blank vote, so many(42) holds 41
    // lists.
    auto many = [](int n) {
        std::vector<std::string> lines;
        for (int i = 1; i < n; ++i) {
            lines.push_back(ListLine("01", "L", 1, 0));
        }
        lines.push_back(ListLine("00", "", 0, 0));
        return Lines(lines);
    };
    // In the names of the cases, positions means the list head plus E plus S: 10 + 2 + 1 = 13
    // still fits type 7, while 10 + 3 + 1 = 14 does not.
    struct Case {
        const char* what;
        std::string ballots;  // machvots.tbl
        std::string lists;    // machvotl.tbl
        int result;
    };
    const std::string h = std::string(kHeader) + "\r\n";
    const std::string b7 = BallotLine('7', 4) + "\r\n";
    // The result tells which file is blamed. A list too large for its ballot type is an error of
    // the list table, but one that its screen field cannot show is an error of the ballot table,
    // where that field stands. Four ballots of type 7 would need only 4 * 6 = 24 vote characters,
    // well under the 41 accepted further down, so in that case the number of ballots alone causes
    // the refusal.
    const std::vector<Case> cases = {
        {"header cut short", "ABC12345631129", lists4, kMachvotsError},
        {"four ballots", h + b7 + b7 + b7 + b7, lists4 + lists4 + lists4 + lists4, kMachvotsError},
        {"three ballots", h + b7 + b7 + b7, lists4 + lists4 + lists4, 0},
        {"type not a digit", h + BallotLine('X', 4) + "\r\n", lists4, kMachvotsError},
        {"no list entry", h + BallotLine('7', 0) + "\r\n", "", kMachvotsError},
        {"list entries not a number", h + "12  7xx\r\n", lists4, kMachvotsError},
        {"42 list entries", h + BallotLine('7', 42) + "\r\n", many(42), 0},
        {"43 list entries", h + BallotLine('7', 43) + "\r\n", many(43), kMachvotsError},
        {"vote string of 41", h + BallotLine('4', 2) + "\r\n" + BallotLine('6', 2) + "\r\n",
         many(2) + many(2), 0},
        {"vote string of 45",
         h + BallotLine('4', 2) + "\r\n" + BallotLine('2', 2) + "\r\n" + BallotLine('7', 2) +
             "\r\n",
         many(2) + many(2) + many(2), kMachvotsError},
        {"13 positions in type 7", h + BallotLine('7', 2, "20") + "\r\n",
         Lines({ListLine("01", "A", 10, 2), ListLine("00", "", 0, 0)}), 0},
        {"14 positions in type 7", h + BallotLine('7', 2, "20") + "\r\n",
         Lines({ListLine("01", "A", 10, 3), ListLine("00", "", 0, 0)}), kMachvotlError},
        {"89 positions fit type 4 but not the candidate screen",
         h + BallotLine('4', 2, "52") + "\r\n",
         Lines({ListLine("01", "A", 80, 8), ListLine("00", "", 0, 0)}), kMachvotsError},
        {"screen field chooses no geometry", h + BallotLine('7', 2, "53") + "\r\n", many(2),
         kMachvotsError},
        {"substitutes on a one-column screen", h + BallotLine('7', 2, "17") + "\r\n",
         Lines({ListLine("01", "A", 3, 1), ListLine("00", "", 0, 0)}), 0},
        {"lists with and without substitutes on the screen of field 13",
         h + BallotLine('1', 4, "13") + "\r\n",
         Lines({ListLine("01", "A", 5, 2), ListLine("02", "B", 4, 3), ListLine("03", "C", 6, 0),
                ListLine("00", "", 0, 0)}),
         0},
        {"substitutes on a two-column screen", h + BallotLine('7', 2, "18") + "\r\n",
         Lines({ListLine("01", "A", 3, 1), ListLine("00", "", 0, 0)}), 0},
        {"17 candidates on a one-column screen", h + BallotLine('2', 2, "17") + "\r\n",
         Lines({ListLine("01", "A", 17, 0), ListLine("00", "", 0, 0)}), kMachvotsError},
        {"51 candidates on the widest screen", h + BallotLine('4', 2, "52") + "\r\n",
         Lines({ListLine("01", "A", 51, 0), ListLine("00", "", 0, 0)}), 0},
        {"15 substitutes under their heading", h + BallotLine('4', 2, "49") + "\r\n",
         Lines({ListLine("01", "A", 32, 15), ListLine("00", "", 0, 0)}), 0},
        {"16 substitutes: one row more than the screen has", h + BallotLine('4', 2, "49") + "\r\n",
         Lines({ListLine("01", "A", 32, 16), ListLine("00", "", 0, 0)}), kMachvotsError},
        {"16 substitutes on the 17-row screen", h + BallotLine('4', 2, "50") + "\r\n",
         Lines({ListLine("01", "A", 32, 16), ListLine("00", "", 0, 0)}), 0},
        {"999 candidates in type 4", h + BallotLine('4', 2) + "\r\n",
         Lines({ListLine("01", "A", 999, 0), ListLine("00", "", 0, 0)}), kMachvotlError},
        {"a list in type 8", h + BallotLine('8', 2) + "\r\n", many(2), kMachvotlError},
        {"list lines missing", h + b7, Lines({ListLine("01", "A", 1, 0)}), kMachvotlError},
        {"list line too long", h + b7, ListLine("01", "A", 1, 0) + "X\r\n" + lists4,
         kMachvotlError},
    };
    // The cases run one after the other on the same globals, so a refused table also has to wipe
    // what the accepted case before it loaded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("machvots.tbl", c.ballots);
        Write("machvotl.tbl", c.lists);
        EXPECT_EQ(Load(), c.result);
        if (c.result == kMachvotsError) {
            EXPECT_STREQ(fatal_, "Machvots.tbl FILE ERROR");
        } else if (c.result == kMachvotlError) {
            EXPECT_STREQ(fatal_, "Machvotl.tbl FILE ERROR");
        }
        // After a refusal no ballot is left and the card is back to its 11 fixed characters, with
        // nothing remaining of a table that was read in part.
        if (c.result < 0) {
            EXPECT_EQ(NB_SCRUTINS, 0);
            EXPECT_EQ(LONGUEUR_CARTE, 11);
        }
    }
}

// A ballot the candidate screen cannot draw stops the start-up; the console names it.
TEST_F(TablesTest, WhatTheCandidateScreenCannotDrawIsNamed) {
    // The first case puts a ballot that fits in front of the bad one, and a list that fits before
    // the bad list. The message must therefore count both from 1 and skip what is in order: ballot
    // 2, list 2.
    const std::string h = std::string(kHeader) + "\r\n";
    const std::string fits = BallotLine('1', 2, "13") + "\r\n";
    const std::string fitsLists = Lines({ListLine("01", "A", 5, 2), ListLine("00", "", 0, 0)});
    struct Case {
        const char* what;
        std::string ballots, lists, console;
    };
    const std::vector<Case> cases = {
        {"17 candidates and a substitute on the screen of field 13",
         h + fits + BallotLine('1', 3, "13") + "\r\n",
         fitsLists + Lines({ListLine("01", "AVENIR", 5, 2), ListLine("02", "DEMAIN", 17, 1),
                            ListLine("00", "", 0, 0)}),
         "Ballot 2, list 2 \"DEMAIN\": 17 candidates and 1 substitutes do not fit the candidate "
         "screen of field 13\n"},
        {"a field that chooses no screen", h + BallotLine('1', 2, "53") + "\r\n", fitsLists,
         "Ballot 1: its screen field 53 chooses no candidate screen\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("machvots.tbl", c.ballots);
        Write("machvotl.tbl", c.lists);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(Load(), kMachvotsError);
        // Text may still wait in the C library's buffer; it has to be written out before the
        // capture is read.
        std::fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
        EXPECT_STREQ(fatal_, "Machvots.tbl FILE ERROR");
    }
}

// Adds the files one at a time to show the order of the checks: with both missing the ballot table
// is reported, and the list table only once the ballot table can be read. An empty list table is
// enough when the header announces no ballots.
TEST_F(TablesTest, MissingTablesGiveTheirFatalTexts) {
    EXPECT_EQ(Load(), kMachvotsError);
    EXPECT_STREQ(fatal_, "Machvots.tbl FILE ERROR");
    Write("machvots.tbl", Lines({kHeader}));
    EXPECT_EQ(Load(), kMachvotlError);
    EXPECT_STREQ(fatal_, "Machvotl.tbl FILE ERROR");
    Write("machvotl.tbl", "");
    ASSERT_EQ(Load(), 0);
    // The selection may still hold values from another test, so it is set even though no ballot
    // exists for it to select.
    SCRUTIN_COURANT = 0;
    LISTE_COURANTE = 0;
    EXPECT_EQ(Lit_Candidats(&fatal_), kMachvotcError);  // no ballot at all
    EXPECT_STREQ(fatal_, "MACHVOTC FILE ERROR");
}

// Adds a candidate file to the loaded tables: lists A (2 + 1 candidates) and B (1 + 1) on ballot
// 0, list C (2 + 0) on ballot 1. The seven lines follow that order, so A starts at byte 0, B at 3
// * 81 = 243 and C at 5 * 81 = 405.
class CandidatesTest : public TablesTest {
  protected:
    void SetUp() override {
        TablesTest::SetUp();
        WriteTables({BallotLine('7', 3, "20"), BallotLine('1', 2)},
                    {ListLine("01", "A", 2, 1), ListLine("02", "B", 1, 1), ListLine("00", "", 0, 0),
                     ListLine("01", "C", 2, 0), ListLine("00", "", 0, 0)});
        ASSERT_EQ(Load(), 0);
        std::vector<std::string> lines;
        const char* owners[] = {"A", "A", "A", "B", "B", "C", "C"};
        // Each name holds its owner and its place in the file, so a wrong offset shows up as a
        // wrong name. The kinds run from 'a' to 'g' for the same reason.
        for (int i = 0; i < 7; ++i) {
            const std::string name = std::string(owners[i]) + " NAME " + std::to_string(i);
            lines.push_back(CandidateLine(i + 1, name.c_str(), i == 1 ? "SECOND LINE" : "",
                                          static_cast<char>('a' + i)));
        }
        candidates_ = Lines(lines);
        Write("machvotc.tbl", candidates_);
    }
    std::string candidates_;
};

TEST_F(CandidatesTest, ReadsTheLinesOfTheChosenList) {
    // Checks the helper itself: 1 + 2 + 3 * 25 + 1 = 79. The offsets expected in these tests rest
    // on that length plus the two bytes of the line end.
    EXPECT_EQ(CandidateLine(1, "x", "y", 'k').size(), 79u);
    struct Case {
        int ballot, list;
        std::vector<const char*> names;
    };
    const std::vector<Case> cases = {
        {0, 0, {"A NAME 0", "A NAME 1", "A NAME 2"}},
        {0, 1, {"B NAME 3", "B NAME 4"}},
        {1, 0, {"C NAME 5", "C NAME 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ballot " + std::to_string(c.ballot) + ", list " + std::to_string(c.list));
        SCRUTIN_COURANT = static_cast<int16_t>(c.ballot);
        LISTE_COURANTE = static_cast<int16_t>(c.list);
        // The count returned is E + S from the list table. It is asserted, not just expected,
        // because the loop below indexes CANDIDATS up to it.
        ASSERT_EQ(Lit_Candidats(&fatal_), static_cast<int>(c.names.size()));
        EXPECT_EQ(NB_CANDIDATS, static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_STREQ(CANDIDATS[i].name1, c.names[i]);
        }
    }
    // The loop ended on list C, and CANDIDATS holds one list at a time, so list A is read again
    // before its fields are checked.
    SCRUTIN_COURANT = 0;
    LISTE_COURANTE = 0;
    ASSERT_EQ(Lit_Candidats(&fatal_), 3);
    const CandidateRecord& second = CANDIDATS[1];
    EXPECT_EQ(second.lead, ' ');
    EXPECT_STREQ(second.number, " 2");
    EXPECT_STREQ(second.name2, "SECOND LINE");
    EXPECT_STREQ(CANDIDATS[0].name2, "");
    EXPECT_STREQ(second.name3, "third line");
    EXPECT_EQ(second.kind, 'b');
}

TEST_F(CandidatesTest, ShortOrDamagedCandidateFileIsRefused) {
    // Selects list C, the last one in the file, so that cutting off the end of the file hits the
    // list being read.
    SCRUTIN_COURANT = 1;
    LISTE_COURANTE = 0;
    // The last line is missing.
    Write("machvotc.tbl", candidates_.substr(0, candidates_.size() - 81));
    EXPECT_EQ(Lit_Candidats(&fatal_), kMachvotcError);
    EXPECT_STREQ(fatal_, "MACHVOTC FILE ERROR");
    // One of the two candidates of list C could still be read, but a list is taken whole or not at
    // all.
    EXPECT_EQ(NB_CANDIDATS, 0);
    // A line longer than 79 characters.
    std::string longer = candidates_;
    // Byte 415 lies in the first line of list C, the selected one, which grows to 80 characters.
    longer.insert(5 * 81 + 10, "X");
    Write("machvotc.tbl", longer);
    EXPECT_EQ(Lit_Candidats(&fatal_), kMachvotcError);
    std::filesystem::remove(dir_ / "machvotc.tbl");
    EXPECT_EQ(Lit_Candidats(&fatal_), kMachvotcError);
    EXPECT_STREQ(fatal_, "MACHVOTC FILE ERROR");
}

}  // namespace
