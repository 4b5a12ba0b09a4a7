// The election table URNE.TBL: parsing, the election date, the vote check and the tables the
// box refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PCURNE.h"
#include "URNE.h"
#include "VOTE.h"
#include "box.h"
#include "pc.h"
#include "scratch.h"

namespace {

using boxtest::Box;
using boxtest::Family;
using boxtest::FatalStop;
using boxtest::Table;

// The last six of the fifteen characters are the election date as day, month and two-digit year,
// here 15 June 1999.
constexpr const char* kId = "001002003150699";

TEST(ElectionTable, LineEndsTabsAndAccentsBetweenFieldsAreDropped) {
    Box box(Family::Tessario);
    // After the identifier come fifteen characters of name and one digit for the number of
    // ballots. A ballot is a type digit and a two-digit list count, a list three digits of
    // candidates and two of substitutes: 602 is type 6 with two lists, 01203 is 12 candidates and
    // 3 substitutes.
    const std::string plain =
        std::string(kId) + "Commune        2" + "602" + "01203" + "00000" + "701" + "00900";
    // The literal is cut after \xe9 because a hexadecimal escape takes in the hex digits that
    // follow it: joined to "03" it would no longer be one byte.
    const std::string noisy = std::string(kId) + "\r\n\tCommune        \x82\r\n2\r\n602\t\r\n" +
                              "012\xe9" + "03\r\n00000\r\n701\r\n00900\r\n\x1a";
    for (const std::string& text : {plain, noisy}) {
        SCOPED_TRACE(&text == &plain ? "plain" : "with line ends, tabs and accents");
        box.Election(text);
        EXPECT_EQ(NOMBRE_SCRUTIN, 2);
        EXPECT_EQ(TYPE_SCRUTIN[0], 6);
        EXPECT_EQ(TYPE_SCRUTIN[1], 7);
        ASSERT_EQ(scrutin[0].NbListes, 2);
        EXPECT_EQ(scrutin[0].Listes[0].Effectifs, 12);
        EXPECT_EQ(scrutin[0].Listes[0].Suppleants, 3);
        EXPECT_EQ(scrutin[0].Listes[1].Effectifs, 0);
        ASSERT_EQ(scrutin[1].NbListes, 1);
        EXPECT_EQ(scrutin[1].Listes[0].Effectifs, 9);
        // A ballot takes two characters of list code plus the digits of its type: 2 + 14 for type
        // 6, 2 + 4 for type 7.
        EXPECT_EQ(C_VOTE_MAX_BYTE, 16 + 6);
        EXPECT_EQ(MULTI_ELEC, 'P');
        EXPECT_EQ(GLOBAL_STR, 1);
        EXPECT_EQ(iMAXDISK, 4);
        EXPECT_STREQ(JETON_ETENDU, kId);
    }
    // The bytes as read are kept (text mode drops the carriage returns and stops at Ctrl-Z).
    std::string kept = noisy.substr(0, noisy.size() - 1);
    for (std::size_t p; (p = kept.find('\r')) != std::string::npos;) {
        kept.erase(p, 1);
    }
    // Line feeds, tabs and accents are still in Buffer_Par, so they are dropped while the fields
    // are parsed, not while the file is read.
    EXPECT_EQ(std::string(Buffer_Par), kept);
}

TEST(ElectionTable, OneBallotWithoutForeignVoters) {
    Box box(Family::Tessario);
    box.Election(Table(kId, 6, {{20, 5}, {3, 0}}));
    EXPECT_EQ(MULTI_ELEC, 'N');
    EXPECT_EQ(GLOBAL_STR, 0);
    EXPECT_EQ(iMAXDISK, 3);
    EXPECT_EQ(C_VOTE_MAX_BYTE, 16);
}

TEST(ElectionTable, TheElectionDateSetsTheProgramsClock) {
    Box box(Family::Tessario);
    struct Case {
        const char* id;
        int year;
    };
    // The two-digit year turns at 80, the first year of the DOS calendar: 79 is read as 2079, 80
    // as 1980 and 00 as 2000.
    for (const Case& c : {Case{"001002003311279", 2079}, Case{"001002003311280", 1980},
                          Case{"001002003010100", 2000}}) {
        SCOPED_TRACE(c.id);
        box.Election(Table(c.id, 7, {{5, 2}}));
        dos::dosdate_t date;
        dos::getdate(&date);
        dos::dostime_t time;
        dos::gettime(&time);
        EXPECT_EQ(date.year, c.year) << c.id;
        EXPECT_EQ(date.month, std::string(c.id).substr(11, 2) == "12" ? 12 : 1);
        EXPECT_EQ(time.hour, 8);
        EXPECT_EQ(time.minute, 0);
    }
}

TEST(ElectionTable, ListCodesOfAVote) {
    Box box(Family::Tessario);
    // Two ballots: 51 lists of type 7 (4 digits), then 3 lists of type 9 (3 digits).
    std::vector<std::pair<int, int>> lists(51, {5, 2});
    std::string table = Table(kId, 7, lists);
    // Offset 30, after the identifier and the name, holds the number of ballots. It must become 2
    // before the second ballot is appended, or the table would still announce one.
    table[30] = '2';
    table += "903\r\n00500\r\n00500\r\n00500\r\n";
    box.Election(table);
    ASSERT_EQ(C_VOTE_MAX_BYTE, 6 + 5);
    struct Case {
        const char* codes;  // the two ballots' list codes
        int invalid;
    };
    // A code is accepted from 0, also written as two spaces, up to the ballot's number of lists,
    // and 98 and 99 are accepted whatever that number. Each ballot is judged by itself: in "99 4"
    // the first code is good, but 4 exceeds the three lists of the second.
    for (const Case& c : {Case{"51 3", 0}, Case{"52 3", 1}, Case{"51 4", 1}, Case{"99 4", 1},
                          Case{"9899", 0}, Case{"  98", 0}, Case{" 1 0", 0}}) {
        std::memset(szVoteContent, 0, sizeof szVoteContent);
        // Four check characters and the category come before the first list code. ABCD is no
        // computed check, so the outcome turns on the list codes.
        std::string vote = std::string("ABCDN") + std::string(c.codes, 2) + "0000" +
                           std::string(c.codes + 2, 2) + "000";
        std::strcpy(szVoteContent, vote.c_str());
        EXPECT_EQ(Verifie_E_Vote(), c.invalid) << c.codes;
    }
}

TEST(ElectionTable, TablesTheBoxCannotCarryAreRefused) {
    const std::string id = kId;
    const std::string head = id + "Commune        ";
    struct Case {
        std::string table;
        const char* reason;
    };
    // The head of a list takes a position of its own: 13 candidates of type 7 make 14 positions
    // where 13 fit, and for type 4 88 candidates and 1 substitute make 90 where 89 fit. Two type-4
    // ballots need 25 + 25 vote characters, over the 39 accepted below.
    const std::vector<Case> cases = {
        {head + "6" + std::string(6, '7') + "", "too many ballots"},
        {head + "1" + "001" + "00500", "undefined ballot type"},
        {head + "1" + "x01" + "00500", "undefined ballot type"},
        {head + "1" + "701" + "01300", "too many candidates in a list"},
        {head + "1" + "401" + "08801" + "", "too many candidates in a list"},
        {head + "2" + "401" + "00500" + "401" + "00500", "vote string too long"},
        {head + "1" + "702" + "00500" + "004", "table too short"},
        {head + "1", "table too short"},
        {head + "1" + "701" + "00500" + std::string(1000, ' '), "table too long"},
        {head + "0", "no ballots"},
        {head + "0" + "701" + "00500", "no ballots"},
        {head + "x" + "701" + "00500", "no ballots"},
        {head + " " + "701" + "00500", "no ballots"},
        {"001002003999999Commune        1701" + std::string("00500"), "impossible date"},
        {"001002003300200Commune        1701" + std::string("00500"), "impossible date"},
        {"001002003001299Commune        1701" + std::string("00500"), "impossible date"},
        {"001002003011399Commune        1701" + std::string("00500"), "impossible date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reason) + ": " + c.table.substr(0, 40));
        Box box(Family::Tessario);
        // Loading a table sets the clock to 8:00, so 10:30 shows whether a refused table touched
        // it.
        dos::dostime_t before{10, 30, 0, 0};
        ASSERT_EQ(dos::settime(&before), 0);
        dos::dosdate_t today;
        dos::getdate(&today);
        testsupport::WriteFile(box.drives().c("URNE.TBL"), c.table);
        EXPECT_THROW(Lit_Fichier_PCC("c:URNE.TBL"), FatalStop) << c.reason;
        EXPECT_EQ(box.Log(), std::string("Election table c:URNE.TBL refused (") + c.reason +
                                 ") in Lit_Fichier_PCC function.\nFile source: PCURNE\n");
        EXPECT_EQ(box.Line(0), "M003");
        EXPECT_EQ(box.Line(1), "M007");
        // The clock is left as it was.
        dos::dostime_t time;
        dos::gettime(&time);
        dos::dosdate_t date;
        dos::getdate(&date);
        EXPECT_EQ(time.hour, 10);
        EXPECT_EQ(time.minute, 30);
        EXPECT_EQ(date.year, today.year);
        EXPECT_EQ(date.day, today.day);
    }
    // At the limits.
    Box box(Family::Tessario);
    box.Election(head + "1" + "701" + "01200");                      // 13 positions of type 7
    box.Election(head + "1" + "401" + "08800");                      // 89 of type 4
    box.Election(head + "5" + "700700700700900");                    // 5 ballots, no lists
    box.Election(head + "2" + "400" + "200");                        // V = 25 + 14 = 39
    // The identifier, the name, the ballot count and "700" make 34 characters; the spaces fill the
    // table to exactly 1024.
    box.Election(head + "1" + "700" + std::string(1024 - 34, ' '));  // 1024 bytes
    box.Election("001002003290200Commune        1700");              // 29 February 2000
}

TEST(ElectionTable, ReadingTheIdentifier) {
    Box box(Family::Tessario);
    EXPECT_EQ(Lit_Fichier_ARR("A:URNE.TBL"), 6);
    // One character short of an identifier: 9 means the file was opened but too short, 6 that it
    // could not be opened.
    testsupport::WriteFile(box.Diskette(1) + "/URNE.TBL", "00100200315069");
    EXPECT_EQ(Lit_Fichier_ARR("A:URNE.TBL"), 9);
    testsupport::WriteFile(box.Diskette(1) + "/URNE.TBL", "987654321010203rest\r\n");
    EXPECT_EQ(Lit_Fichier_ARR("A:URNE.TBL"), 0);
    EXPECT_STREQ(JETON_ETENDU, "987654321010203");
    EXPECT_EQ(Lit_Fichier_PCC("C:URNE.TBL"), 6);
    // An empty table returns 9 to the caller, whereas one that breaks off after the identifier
    // stops the box.
    testsupport::WriteFile(box.drives().c("URNE.TBL"), "");
    EXPECT_EQ(Lit_Fichier_PCC("C:URNE.TBL"), 9);
}

}  // namespace
