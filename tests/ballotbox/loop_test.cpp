// The polling loop on the emulated station: the road of cards through the validator and the
// urn, driven by a person's actions (cards, keys) while the loop runs. Each family has its
// own test program (the device objects are process-wide); LOOP_FAMILY names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CARTE.h"
#include "LECTEUR.h"
#include "STORE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "liburne.h"
#include "loopbox.h"
#include "orvan_station.h"
#include "powercut.h"
#include "scratch.h"
#include "script.h"

namespace boxtest {
namespace {

constexpr Family kFamily = Family::LOOP_FAMILY;
constexpr bool kOrvan = kFamily == Family::Orvan;

// The record with its card check computed again (positions 6..9).
std::string Rechecked(std::string record) {
    char check[5];
    EXPECT_EQ(CardCheck(check, record.c_str(), kCategoryPos, C_VOTE_MAX_BYTE, decryptedMacKeyMini),
              0);
    record.replace(kCardCheckPos, 4, check);
    return record;
}

std::string WithChar(std::string record, int pos, char c) {
    record[static_cast<size_t>(pos)] = c;
    return record;
}

// A character of the card code changed into another one of the code alphabet.
char Other(char c) {
    return c == 'A' ? 'B' : 'A';
}

bool ControlFileLeft(LoopBox& lb) {
    return testsupport::FileExists(lb.box().Diskette(1) + "/CTRLVOTE");
}

// How a day's run ended: "off" when its script switched the box off, else what stopped it.
std::string Ended(LoopBox& lb, const std::string& script) {
    try {
        lb.RunDay(script, 120'000);
        return "the loop ended";
    } catch (const power::Cut&) {
        return "off";
    } catch (const machine::ScriptFailure& failure) {
        return failure.what();
    } catch (const LoopTimeout&) {
        return "out of time";
    }
}

// The script steps of a card through one reader, up to the moment it has been dealt with:
// kept by the urn (the `kept`-th card in its box), or prepared and taken from the validator.
std::string Through(bool urn, const std::string& name, int kept) {
    if (urn) {
        return "insert urn cards/" + name + "\nuntil box urn " + std::to_string(kept) +
               " within 30000\n";
    }
    return "insert validator blank " + name +
           "\nuntil card validator inside within 30000\n"
           "until card validator mouth within 30000\ntake validator cards/\n";
}

// The commands a reader was sent that begin with the family's command text.
int Sent(const LoopBox& lb, bool urn, const char* orvan, const char* tessario) {
    int n = 0;
    for (const std::string& c : urn ? lb.UrnCommands() : lb.ValidatorCommands()) {
        n += c.rfind(kOrvan ? orvan : tessario, 0) == 0 ? 1 : 0;
    }
    return n;
}

int Writes(const LoopBox& lb) {
    return Sent(lb, false, "w", "C73");
}

TEST(Road, ABlankCardIsPreparedAndItsVoteIsKept) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    const std::string blank = lb.CardFile("v1", "");
    const std::string voted = lb.CardFile("v1-voted", lb.Voted('N', "1:0,1;1:0"));
    lb.Run(lb.Prepare(blank) + lb.Cast(voted) + lb.Close());
    EXPECT_EQ(lb.CardRecord("cards/v1"), lb.Blank('N'));
    EXPECT_EQ(lb.urn().Box().size(), 1u);
    EXPECT_EQ(lb.StoredVotes(), 1);
    EXPECT_FALSE(ControlFileLeft(lb));
}

// Each moment at which the loop is busy with other things than waiting for a card: its start,
// the steps that follow a card, and the closing dialogue that refuses to close (its waits, then
// the loop's start again). A card put into either reader at any time after it is found, and
// taken and counted once.
TEST(Road, ACardPutInAtAnyMomentIsFoundAndCountedOnce) {
    struct Moment {
        const char* name;
        std::string (*script)(const LoopBox& lb, bool urn);
        int cards;  // cards dealt with before it
    };
    const Moment moments[] = {
        {"the start of the loop", [](const LoopBox&, bool) { return std::string(); }, 0},
        {"the card before", [](const LoopBox&, bool urn) { return Through(urn, "a", 1); }, 1},
        {"a refused closing",
         [](const LoopBox& lb, bool) {
             std::string s = "wait 1500\n" + lb.Keys("2") + "until lcd M045 within 20000\n" +
                             lb.Keys("O") + "until lcd M028 within 20000\n";
             return kOrvan ? s : s + lb.Keys("0");  // the TESSARIO box waits for a key
         },
         0},
    };
    const int afterMs[] = {0,    50,   100,  150,  200,  250,  300,  400,  500, 750,
                           1000, 1500, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    for (const Moment& moment : moments) {
        for (bool urn : {true, false}) {
            for (int ms : afterMs) {
                SCOPED_TRACE(std::string(urn ? "urn, " : "validator, ") + std::to_string(ms) +
                             " ms after " + moment.name);
                LoopBox lb(kFamily);
                lb.InitReaders();
                lb.ShowScreen();
                lb.CardFile("a", lb.Voted('N', "1:0;blank"));
                lb.CardFile("b", lb.Voted('S', "2:0;1:0"));
                const int cards = moment.cards + 1;
                const std::string script = moment.script(lb, urn) + "wait " + std::to_string(ms) +
                                           "\n" + Through(urn, "b", cards) + "wait 3000\noff\n";
                const std::string end = Ended(lb, script);
                EXPECT_EQ(end, "off");
                if (end != "off") {
                    continue;
                }
                if (urn) {
                    EXPECT_EQ(lb.urn().Box().size(), static_cast<size_t>(cards));
                    EXPECT_EQ(lb.StoredVotes(), cards);
                } else {
                    EXPECT_EQ(lb.CardRecord("cards/b"), lb.Blank('N'));
                    EXPECT_EQ(Writes(lb), cards);
                }
            }
        }
    }
}

// A card either reader handed back lies in its mouth until it is taken: a minute later it is
// still there, read once.
TEST(Road, ACardLeftInAReadersMouthStaysThereUntilTaken) {
    for (bool urn : {true, false}) {
        SCOPED_TRACE(urn ? "a card the urn refused" : "a card the validator prepared");
        LoopBox lb(kFamily);
        lb.InitReaders();
        const std::string voted = lb.Voted('N', "1:0;blank");
        const std::string card = lb.CardFile("v", urn ? WithChar(voted, 0, Other(voted[0])) : "");
        const std::string reader = urn ? "urn" : "validator";
        const std::string script = "insert " + reader + " " + card + "\nuntil card " + reader +
                                   " inside within 30000\nuntil card " + reader +
                                   " mouth within 30000\nwait 60000\nuntil card " + reader +
                                   " mouth within 100\ntake " + reader + " cards/\noff\n";
        EXPECT_EQ(Ended(lb, script), "off");
        EXPECT_EQ(Sent(lb, urn, "r", "C63"), 1);
    }
}

TEST(Validator, DecidesWhatToWriteFromTheCardItReads) {
    struct Case {
        const char* name;
        std::string (*card)(const LoopBox&);
        bool rewritten;
        const char* line1;  // the validator's message, "" for none
    };
    const Case cases[] = {
        {"blank card", [](const LoopBox&) { return std::string(); }, true, ""},
        {"card of another election (code position 0)",
         [](const LoopBox& b) { return WithChar(b.Blank('N'), 0, Other(b.Blank('N')[0])); }, true,
         ""},
        {"card of another election (code position 4)",
         [](const LoopBox& b) { return WithChar(b.Blank('S'), 4, Other(b.Blank('S')[4])); }, true,
         ""},
        {"prepared for a national voter", [](const LoopBox& b) { return b.Blank('N'); }, false,
         "M102"},
        {"prepared for a foreign voter", [](const LoopBox& b) { return b.Blank('S'); }, false,
         "M104"},
        {"voted card of this election", [](const LoopBox& b) { return b.Voted('N', "1:0;blank"); },
         false, "M102"},
        {"code differs at positions 1 and 3",
         [](const LoopBox& b) {
             std::string r = b.Blank('N');
             return WithChar(WithChar(r, 1, Other(r[1])), 3, Other(r[3]));
         },
         false, "M106"},
        {"wrong card check",
         [](const LoopBox& b) {
             std::string r = b.Blank('N');
             return WithChar(r, kCardCheckPos, r[kCardCheckPos] == '0' ? '1' : '0');
         },
         false, "M106"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopBox lb(kFamily);
        lb.InitReaders();
        const std::string before = c.card(lb);
        const std::string card = lb.CardFile("v", before);
        lb.Run(lb.Prepare(card) + lb.Close());
        EXPECT_EQ(lb.CardRecord(card), c.rewritten ? lb.Blank('N') : before);
        if (*c.line1 != 0) {
            EXPECT_EQ(lb.box().Line(1), c.line1);
        }
        EXPECT_EQ(lb.StoredVotes(), 0);
    }
}

TEST(Urn, RefusesCardsItCannotCountAndGivesThemBack) {
    struct Case {
        const char* name;
        std::string (*card)(const LoopBox&);
        bool kept;
    };
    const Case cases[] = {
        {"valid vote", [](const LoopBox& b) { return b.Voted('S', "2:0;1:0"); }, true},
        {"voted flag not set, vote and check valid",
         [](const LoopBox& b) { return WithChar(b.Voted('N', "1:1;blank"), kVotedFlagPos, '0'); },
         true},
        {"card of another election",
         [](const LoopBox& b) {
             const std::string r = b.Voted('N', "1:0;blank");
             return WithChar(r, 0, Other(r[0]));
         },
         false},
        {"wrong card check",
         [](const LoopBox& b) {
             const std::string r = b.Voted('N', "1:0;blank");
             return WithChar(r, kCardCheckPos + 3, r[kCardCheckPos + 3] == '0' ? '1' : '0');
         },
         false},
        {"list code beyond the ballot's lists",
         [](const LoopBox& b) {
             std::string r = b.Voted('N', "1:0;blank");
             r.replace(kVoteStringPos, 2, " 7");
             return Rechecked(r);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopBox lb(kFamily);
        lb.InitReaders();
        const std::string card = lb.CardFile("v", c.card(lb));
        lb.Run(lb.Cast(card, !c.kept) + lb.Close());
        if (!c.kept) {
            EXPECT_EQ(lb.box().Line(0), "M083");
        }
        EXPECT_EQ(lb.urn().Box().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(lb.StoredVotes(), c.kept ? 1 : 0);
        EXPECT_FALSE(ControlFileLeft(lb));
    }
}

// A card whose record has a length that no card of this election has (blank, cut short, longer
// than a card holds) never stays in a reader: it comes back out, refused with its message (or,
// at the validator, prepared as a card of no election), and the next card is taken as usual.
TEST(Cards, OfAnyRecordLengthComeBackOutAndTheNextCardIsTaken) {
    LoopBox sample(kFamily);
    const std::string voted = sample.Voted('N', "1:0;blank");
    const int length = static_cast<int>(voted.size());  // 37 in this election
    // A record of n characters: this election's card cut, or carried on with digits.
    auto record = [&](int n) {
        return n <= length ? voted.substr(0, static_cast<size_t>(n))
                           : voted + std::string(static_cast<size_t>(n - length), '0');
    };
    struct Case {
        int length;
        const char* urn;        // the urn's message as it gives the card back ("": none)
        const char* validator;  // the validator's message, or "prepared"
    };
    // The ORVAN reader reads up to 125 characters and answers "x03" beyond; the TESSARIO
    // reader's answer for more than 52 does not pass as a reply.
    const Case cases[] = {
        {0, "M079", "prepared"},
        {1, "M083", "prepared"},
        {length - 1, "M083", "M106"},
        {length + 1, "M083", "M106"},
        {51, "M083", "M106"},
        {52, "M083", "M106"},
        {53, "M083", kOrvan ? "M106" : "prepared"},
        {74, "M083", kOrvan ? "M106" : "prepared"},
        {100, "M083", kOrvan ? "M106" : "prepared"},
        {130, kOrvan ? "" : "M083", kOrvan ? "M079" : "prepared"},
    };
    for (const Case& c : cases) {
        for (bool urn : {true, false}) {
            SCOPED_TRACE(std::string(urn ? "urn, " : "validator, ") + std::to_string(c.length) +
                         " characters");
            LoopBox lb(kFamily);
            lb.InitReaders();
            lb.ShowScreen();
            const std::string card = lb.CardFile("odd", record(c.length));
            const std::string before = lb.CardRecord(card);
            const char* message = urn ? c.urn : c.validator;
            const bool prepared = std::string(message) == "prepared";
            const std::string reader = urn ? "urn" : "validator";
            std::string script = "insert " + reader + " " + card + "\nuntil card " + reader +
                                 " inside within 30000\nuntil card " + reader +
                                 " mouth within 30000\n";
            if (*message != 0 && !prepared) {
                script += "until lcd " + std::string(message) + " within 5000\n";
            }
            script += "take " + reader + " cards/\n" + Through(urn, "next", 1) + "wait 3000\noff\n";
            if (urn) {
                lb.CardFile("next", lb.Voted('N', "2:0;1:0"));
            }
            const std::string end = Ended(lb, script);
            EXPECT_EQ(end, "off");
            if (end != "off") {
                continue;
            }
            if (urn) {
                EXPECT_EQ(lb.urn().Box(), std::vector<std::string>{"next"});
                EXPECT_EQ(lb.StoredVotes(), 1);
            } else {
                EXPECT_EQ(lb.CardRecord(card), prepared ? lb.Blank('N') : before);
                EXPECT_EQ(lb.CardRecord("cards/next"), lb.Blank('N'));
            }
        }
    }
}

TEST(Urn, AFullStoreRefusesTheNextVote) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    // Every slot holds a record: the store takes no 2001st vote.
    std::string image = lb.box().Ram();
    for (int slot = 0; slot < kSlots; ++slot) {
        image[static_cast<size_t>(Adresse_Vote(slot))] = 0x11;
    }
    lb.box().SetRam(image);
    if (kOrvan) {
        lb.box().SetEprom(image);
    } else {
        lb.box().SetDisk(image);
    }
    const std::string card = lb.CardFile("v", lb.Voted('N', "1:0;blank"));
    lb.Run(lb.Cast(card, true) + lb.Close());
    EXPECT_EQ(lb.box().Line(0), "M022");
    EXPECT_TRUE(lb.urn().Box().empty());
    EXPECT_EQ(lb.StoredVotes(), kSlots);
}

TEST(Categories, TheStaffChooseTheCategoryOfTheNextCardOnly) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    const std::string foreignKey = kOrvan ? "6" : "{Space}";
    const std::string a = lb.CardFile("a", "");
    const std::string b = lb.CardFile("b", "");
    const std::string c = lb.CardFile("c", "");
    std::string back = kOrvan ? "7" : "{Space}";
    lb.Run("wait 1000\n" + lb.Keys(foreignKey) + "wait 500\n" + lb.Prepare(a) + lb.Prepare(b) +
           lb.Keys(foreignKey) + "wait 500\n" + lb.Keys(back) + "wait 500\n" + lb.Prepare(c) +
           lb.Close());
    EXPECT_EQ(lb.CardRecord(a), lb.Blank('S'));
    EXPECT_EQ(lb.CardRecord(b), lb.Blank('N'));
    EXPECT_EQ(lb.CardRecord(c), lb.Blank('N'));
}

TEST(Categories, OneBallotHasNoForeignVoters) {
    LoopBox lb(kFamily, kOneBallot);
    lb.InitReaders();
    const std::string a = lb.CardFile("a", "");
    lb.Run("wait 1000\n" + lb.Keys(kOrvan ? "6" : "{Space}") + "wait 500\n" + lb.Prepare(a) +
           lb.Close());
    EXPECT_EQ(lb.CardRecord(a), lb.Blank('N'));
}

TEST(Closing, IsRefusedWhileTheUrnMovesACard) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    if (kOrvan) {
        lb.orvanUrn()->options().lateBy = 400'000;
    } else {
        lb.tessarioUrn()->options().replyDelay = 400'000;
    }
    const std::string card = lb.CardFile("v", lb.Voted('N', "1:0;blank"));
    // One closing key while the card is on its way: the loop goes on.
    EXPECT_THROW(lb.Run("insert urn " + card + "\nuntil card urn inside within 20000\n" +
                            lb.Keys("2") + "until card urn none within 20000\n",
                        60'000),
                 LoopTimeout);
    EXPECT_EQ(lb.urn().Box().size(), 1u);
}

TEST(Closing, InRecountModeTheValidatorOnlyEjects) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    bRecount_Mode = 1;
    const std::string card = lb.CardFile("v", "");
    // The card stays at the validator, which keeps ejecting it; closing still ends the loop.
    lb.Run("insert validator " + card + "\nwait 3000\n" + lb.Close(), 120'000);
    EXPECT_EQ(machine::CardSlots::ReadCard(lb.validator().SlotDir() + "/v"), std::string());
}

TEST(Counters, TheKeypadShowsEachCounterInTurn) {
    if (!kOrvan) {
        GTEST_SKIP() << "the counter key is the ORVAN keypad's";
    }
    LoopBox lb(kFamily);
    lb.InitReaders();
    const std::string a = lb.CardFile("a", lb.Voted('N', "1:0;blank"));
    const std::string b = lb.CardFile("b", lb.Voted('N', "2:0;1:0"));
    lb.Run(lb.Cast(a) +
           "keypad 5\nuntil lcd M111 1 within 3000\n"
           "keypad 5\nuntil lcd M113 0 within 3000\n"
           "keypad 5\nuntil lcd M110 1 within 3000\n" +
           lb.Cast(b) + "keypad 5\nuntil lcd M096 2 within 3000\n" + lb.Close());
}

TEST(Counters, OneBallotUsesTheSingularForOneVote) {
    if (!kOrvan) {
        GTEST_SKIP() << "the counter key is the ORVAN keypad's";
    }
    LoopBox lb(kFamily, kOneBallot);
    lb.InitReaders();
    const std::string a = lb.CardFile("a", lb.Voted('N', "1:0"));
    const std::string b = lb.CardFile("b", lb.Voted('N', "2:0"));
    lb.Run(lb.Cast(a) + "keypad 5\nuntil lcd M110 1 within 3000\n" + lb.Cast(b) +
           "keypad 5\nuntil lcd M088 2 within 3000\n" + lb.Close());
}

TEST(PowerWatch, CountsDownAndSwitchesTheRelayOffWhenIdle) {
    if (!kOrvan) {
        GTEST_SKIP() << "a TESSARIO box has no power-fail input";
    }
    LoopBox lb(kFamily);
    lb.InitReaders();
    Battery_On();
    COLOR = 0x30;
    machine::OrvanBoxPort* port = machine::OrvanStation::Of(lb.box().machine())->box();
    ASSERT_TRUE(port->relay());
    lb.Run(
        "power fail\n"
        "until lcd M024 within 3000\n"
        "until lcd M089 15 within 3000\n"
        "until lcd M089 10 within 8000\n"
        "until lcd M089 0 within 20000\n"
        "power restore\n"
        "until lcd M091 within 3000\n" +
        lb.Close());
    EXPECT_FALSE(port->relay());
    EXPECT_EQ(lb.box().Line(1), "M092");
}

TEST(Unblock, AfterFifteenTheAccessCodeIsAskedUntilGiven) {
    if (!kOrvan) {
        GTEST_SKIP() << "the emulated ORVAN reader jams on request";
    }
    LoopBox lb(kFamily);
    lb.InitReaders();
    // A reader that jams at every read and fails to give the card back after each of the
    // first 16 unblocks: the unblocks add up.
    lb.orvanUrn()->QueueJams(40);
    lb.AnswerUrnAfterEach("m", "x06", 16);
    const std::string card = lb.CardFile("v", lb.Voted('N', "1:0;blank"));
    // The 16th unblock asks for the code; refused, the 17th asks again; given, the card
    // comes back.
    lb.Run("insert urn " + card +
               "\nuntil lcd M020 within 60000\nkeypad N\nuntil lcd M087 within 5000\n"
               "until lcd M020 within 60000\nkeypad O\nuntil lcd M029 within 5000\nkeypad " +
               lb.election().accessCode +
               "\nuntil card urn mouth within 60000\ntake urn cards/\nwait 1000\n" + lb.Close(),
           600'000);
    EXPECT_EQ(lb.StoredVotes(), 0);
    EXPECT_TRUE(lb.urn().Box().empty());
}

TEST(Urn, AVoteWhoseCardIsHandedBackIsTakenBack) {
    if (kOrvan) {
        GTEST_SKIP() << "the ORVAN box stores a vote only once its card is in the box";
    }
    LoopBox lb(kFamily);
    lb.InitReaders();
    // The capture after the read is refused: the card comes back out to its voter.
    lb.AnswerUrnAfter("C63", "N3122");
    const std::string card = lb.CardFile("v", lb.Voted('N', "1:0;blank"));
    const std::string next = lb.CardFile("w", lb.Voted('S', "2:0;1:0"));
    lb.Run(lb.Cast(card, true) + lb.Cast(next) + lb.Close());
    EXPECT_FALSE(ControlFileLeft(lb));
    EXPECT_EQ(lb.urn().Box(), std::vector<std::string>{"w"});
    EXPECT_EQ(lb.StoredVotes(), 1);
    EXPECT_EQ(*piNOMBRE_STR_VOTES1, 1);
}

TEST(Urn, ACollectingStepNeverTakesAnEarlierCardForANewRead) {
    LoopBox lb(kFamily);
    lb.InitReaders();
    // The reply buffer still holds the last card's record while the reader has no answer
    // for this step: nothing is recorded from it.
    const std::string earlier = lb.Voted('N', "1:0;blank");
    std::snprintf(Command_R2, sizeof Command_R2, "%s", earlier.c_str());
    Recupere_Nb_Cartes();
    const int16_t code = Do_command(2, &PORT_2);
    // ORVAN: the reader has no answer yet (-1). TESSARIO: a collecting call without a read
    // does nothing and returns 0, and the emptied reply, no card of this election, is refused.
    EXPECT_EQ(code, kOrvan ? -1 : -5);
    EXPECT_EQ(lb.StoredVotes(), 0);
}

}  // namespace
}  // namespace boxtest
