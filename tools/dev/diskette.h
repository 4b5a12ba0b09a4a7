// The election material the programs read, made from an election: the election diskettes
// (tables, messages, key block, diskette marker and MAC file be.2), result tables, the
// hardware-description file and card records. Test material: the keys are the caller's.
#pragma once

#include <string>
#include <vector>

#include "election.h"

namespace mkelection {

// The two keys of the election and the two IVs of its diskettes.
struct KeyMaterial {
    Key macKey{};
    Key dataKey{};
    Key floppyIv{};  // IV of the key wrapping in Floppy.be
    Key macIv{};     // IV written into be.2
};

// Key material: what the election fixes, the rest random, or drawn from `seed` when
// `seeded`, so that runs can be repeated.
KeyMaterial MakeKeys(const Election& election, bool seeded, unsigned long long seed);

// The contents of the diskette's files as the programs read them (text files with "\n"
// line ends; they are written in DOS text mode, CR LF on the diskette).
std::string UrneTbl(const Election& election);
std::string UrneInd(const Election& election);
std::string MachvotsTbl(const Election& election);
std::string MachvotsInd(const Election& election);
std::string MachvotlTbl(const Election& election);
std::string MachvotcTbl(const Election& election);
// Ballot-box message file MSG_<language> (1 French, 2 Dutch, 3 German): 130 lines.
std::string BallotBoxMessages(const Election& election, int language);
// Voting-machine message file (messagef 1, messagen 2, messagea 3): 141 lines.
std::string VotingMachineMessages(const Election& election, int language);
// Floppy.be: the IV, then the MAC key and the data key wrapped under the access code's key.
std::string FloppyBe(const Election& election, const KeyMaterial& keys);

// The file-set MAC text of a directory for be.2: 32 hexadecimal digits of `iv`, then 16 of
// the MAC of its type "2" file set (every normal file but BE*, TABLE.URN, FE_DSK.BK, FE_DSK,
// FE_DSK.CRP, LOG.ERR and CTRLVOTE, by byte order of the upper-case names).
bool DirectoryMac(const std::string& directory, const Key& macKey, const Key& iv, std::string& text,
                  std::string& error);

// Writes election diskette `number` into `directory` (created when missing); be.2 last.
bool WriteDiskette(const Election& election, const KeyMaterial& keys, int number,
                   const std::string& directory, std::string& error);
// Writes every result diskette of the election into <directory>/<number>.
bool WriteDiskettes(const Election& election, const KeyMaterial& keys, const std::string& directory,
                    std::string& error);

// Counts of a result table, in the order of the election table.
struct ListCounts {
    int listVotes = 0;
    int headOnly = 0;
    int effectiveOnly = 0;
    std::vector<int> candidates;  // effective candidates 1 to E
};
struct BallotCounts {
    std::vector<ListCounts> lists;
    int blank = 0;
    int noChoice = 0;
};
struct ResultCounts {
    std::vector<BallotCounts> ballots;
    int national = 0;
    int foreign = 0;
    int all = 0;
};

// Counts of the right shape for the election, with values drawn from `seed`.
ResultCounts SampleCounts(const Election& election, unsigned seed);
// The result table TABLE.URN as the ballot box writes it (bytes as on the disk, CR LF after
// the identifier, no final line end); the check field uses the election's access code.
std::string ResultTable(const Election& election, const ResultCounts& counts);

// The 6-byte hardware-description file: PC type, light-pen type, card-reader type, each
// 16-bit little-endian. False when a value would put a line end or end-of-file byte in it.
bool PcTypeRecord(int pcType, int lightPen, int cardReader, std::string& record);

}  // namespace mkelection
