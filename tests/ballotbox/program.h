// The ballot box program (build/bin/ballotbox) on a station directory of either family, run as
// a process in virtual time with a script of a person's actions: keys, cards moved in and out of
// the two readers, diskettes swapped in drive A:. The station holds the election's numbered
// diskettes (diskettes/<n>, diskette 1 in the drive at start), c\PcType.dat, and for ORVAN the
// flash EPROM's backing file; cards are files under cards/.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskette.h"
#include "election.h"
#include "scratch.h"

namespace programtest {

enum class Family { Orvan, Tessario };

// Message texts the scripts wait for, set in every election of these tests.
inline constexpr char kMessages[] = R"(
message: bb fr 12 PATIENCE
message: bb fr 19 AU MOINS %d CARTES
message: bb fr 29 CODE D'ACCES
message: bb fr 37 OUVERTURE
message: bb fr 45 FERMER L'URNE ?
message: bb fr 51 MODE 1 OU 9
message: bb fr 54 ACCES REFUSE
message: bb fr 55 AUTRE ELECTION
message: bb fr 59 CODE REFUSE
message: bb fr 67 URNE FERMEE
message: bb fr 88 %d CARTES EN URNE
message: bb fr 91 URNE PRETE
message: bb fr 110 %d CARTE EN URNE
message: bb fr 114 DISQUETTE NO %d
message: bb fr 122 PAS DE DISQUETTE
message: bb fr 123 DISQUETTE %d TROUVEE
message: bb fr 124 SANS URNE ?
)";

// One ballot of type 1, French only; two ballots (types 1 and 6), French only.
extern const char kOneBallot[];
extern const char kTwoBallots[];
inline constexpr char kAccessCode[] = "1234567896";

class Station {
  public:
    Station(Family family, const std::string& election);

    Family family() const { return family_; }
    const mkelection::Election& election() const { return election_; }
    const mkelection::KeyMaterial& keys() const { return keys_; }
    std::string dir() const { return dir_.path(); }
    // Host path of a file of diskette n (its directory for an empty name), of drive C:.
    std::string Diskette(int n, const std::string& name = "") const;
    std::string C(const std::string& name) const { return dir_ / ("c/" + name); }

    // The diskettes of another election in place of this one's; the hard disk, the EPROM and
    // the cards stay. With `keepStore` each diskette keeps the store's diskette copy it holds.
    void NewElection(const std::string& election, bool keepStore);

    // Runs the program with the script until it is switched off (`off`) or the script stops
    // it; its exit code (0 switched off). Standard error is kept in errors().
    int Run(const std::string& script, const std::vector<std::string>& settings = {});
    const std::string& errors() const { return errors_; }
    // The error log of diskette n.
    std::string Log(int n = 1) const;

    // Script lines of a person. Keys on the family's keypad or keyboard; the access code at
    // start-up or for an identity check; the start-up up to the polling loop in normal mode.
    std::string Keys(const std::string& keys) const;
    std::string Code(const std::string& code = kAccessCode) const;
    std::string Opening() const;
    // A voter: a blank card prepared at the validator and taken, then the voted card cast at
    // the urn and kept. Votes as mkelection's --card items ("1:0,2;blank").
    std::string Voter(char category, const std::string& vote);
    // The closing key until the closing question shows, the confirmation and the access code,
    // the own diskette confirmed with a key.
    std::string Closing() const;
    // Diskette n into the drive (0: the drive emptied).
    std::string Insert(int n) const;

    // Cards: a voted card file under cards/ (relative path), and the record a card file holds.
    std::string VotedCard(char category, const std::string& vote);
    std::string CardRecord(const std::string& path) const;

  private:
    Family family_;
    testsupport::ScratchDir dir_;
    mkelection::Election election_;
    mkelection::KeyMaterial keys_;
    std::string errors_;
    int cards_ = 0;
};

// Voters of the one-ballot election kOneBallot, category 'N', each vote of kVotes in turn from
// the first-th; the result table `count` of them give (lists A (2, 1) and B (1, 0)).
inline constexpr const char* kVotes[] = {"1:0,1", "2:1", "blank"};
std::string Voters(Station& station, int count, int first = 0);
std::string ExpectedTable(const Station& station, int count);
// The closing's request for diskette n answered with diskette `inserted` (n when not given).
std::string Answer(const Station& station, int n, int inserted);
inline std::string Answer(const Station& station, int n) {
    return Answer(station, n, n);
}

// The result table a result diskette carries, deciphered by tableopen with the election's
// keys (empty when tableopen fails), and whether dirmac verifies its be.3.
std::string OpenedTable(const Station& station, int diskette);
bool DirmacVerifies(const Station& station, int diskette);
// Whether the election diskette n still passes the ballot box's diskette check.
bool DisketteChecks(const Station& station, int n);
// The store image that the backup a:FE_DSK.CRP of diskette n deciphers into with aesfile (the
// election's data key as key, its MAC key as IV); "" when there is none or it fails.
std::string BackupImage(const Station& station, int n);

}  // namespace programtest
