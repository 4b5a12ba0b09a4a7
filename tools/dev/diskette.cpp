/*
 * Turns an Election into the files of its diskettes. Separate functions build the text of each
 * table, message file and key block in memory; WriteDiskette puts them into a directory through
 * the DOS layer and then has DirectoryMac read them back to make BE.2. The tables depend on each
 * other: ballots, lists and candidates must appear in the same order and with the same counts in
 * all of them. The last functions make sample results, the result table computed from them, and
 * the binary PC type record.
 */
#include "diskette.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "crypto.h"
#include "dosfile.h"
#include "sysconst.h"

namespace mkelection {

namespace {

// Gives exactly width characters, cutting a longer text and filling a shorter one with blanks, as
// the fixed columns require.
std::string Pad(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

// The format must take exactly one int. A width in it is only a minimum: "%02d" turns 100 into
// three characters and shifts the columns behind it, so callers have to keep counts within their
// column.
std::string Printf(const char* format, int value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Two upper-case digits per byte without separators, so 16 bytes become 32 characters.
std::string Hex(const unsigned char* bytes, std::size_t n) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        out += two;
    }
    return out;
}

// The given text of a message, or null.
const std::string* Given(const Election& e, char program, int language, int number) {
    // The first match wins. The pointer refers to a text inside the election and is good only
    // while its message list stays unchanged.
    for (const MessageText& m : e.messages) {
        if (m.program == program && m.language == language && m.number == number) {
            return &m.text;
        }
    }
    return nullptr;
}

// Writes a file through the DOS layer; false when it was not written whole and closed.
bool Put(const std::string& path, const std::string& bytes, bool text, std::string& error) {
    // The tables go out in text mode; the key block and the MAC file use binary mode so that their
    // bytes are not translated.
    dos::File* f = dos::fopen(path.c_str(), text ? "wt" : "wb");
    if (f == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    // Empty content counts as written without a call to fwrite; the diskette's number file is such
    // a file.
    const bool written =
        bytes.empty() || dos::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the condition, so the file is closed even after a short write. Its
    // result counts too, since buffered bytes may fail to reach the disk only then.
    if (dos::fclose(f) != 0 || !written) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Names the ballot box keeps on a diskette beside the election's files.
bool OutsideSet2(const std::string& name) {
    // These names must match exactly, while the BE prefix below is taken in either case. The
    // prefix also covers BE.2, which cannot be part of the MAC it holds itself. FLOPPY.BE does not
    // begin with BE and so is included.
    static const char* const kNames[] = {"TABLE.URN",  "FE_DSK.BK", "FE_DSK",
                                         "FE_DSK.CRP", "LOG.ERR",   "CTRLVOTE"};
    if (name.size() >= 2 && (name[0] == 'B' || name[0] == 'b') &&
        (name[1] == 'E' || name[1] == 'e')) {
        return true;
    }
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return name == n; });
}

}  // namespace

// All four values are drawn before those given in the election replace theirs. With a seed, giving
// only a MAC key therefore leaves the drawn data key and both IVs the same as without it.
KeyMaterial MakeKeys(const Election& e, bool seeded, unsigned long long seed) {
    KeyMaterial k;
    std::random_device device;
    std::mt19937_64 drawn(seeded ? seed
                                 : (static_cast<unsigned long long>(device()) << 32) ^ device());
    for (Key* key : {&k.macKey, &k.dataKey, &k.floppyIv, &k.macIv}) {
        for (unsigned char& b : *key) {
            // One draw per byte, of which the low 8 bits are kept. Without a seed the bytes come
            // from the random device itself.
            b = static_cast<unsigned char>(seeded ? drawn() : device());
        }
    }
    if (e.macKey) {
        k.macKey = *e.macKey;
    }
    if (e.dataKey) {
        k.dataKey = *e.dataKey;
    }
    if (e.floppyIv) {
        k.floppyIv = *e.floppyIv;
    }
    if (e.macIv) {
        k.macIv = *e.macIv;
    }
    return k;
}

// Identifier, 15 further characters (the municipality) and the number of ballots: the first
// 31 characters, which urne.Ind repeats; then one line per ballot (type, lists) and per list
// (effective candidates, substitutes).
std::string UrneTbl(const Election& e) {
    // UrneInd already ends its line, so the ballot lines can follow at once. A ballot of type 1
    // with two lists gives "102", and a list of 5 effective candidates and 2 substitutes gives
    // "00502". The blank vote is not counted here, unlike in MACHVOTS.TBL.
    std::string out = UrneInd(e);
    for (const Ballot& b : e.ballots) {
        out += Printf("%d", b.type) + Printf("%02d", static_cast<int>(b.lists.size())) + "\n";
        for (const List& l : b.lists) {
            out += Printf("%03d", static_cast<int>(l.effective.size())) +
                   Printf("%02d", static_cast<int>(l.substitutes.size())) + "\n";
        }
    }
    return out;
}

std::string UrneInd(const Election& e) {
    // The table reader drops bytes of 128 and above, so the name is kept to plain ASCII.
    std::string name;
    for (char c : e.municipalityName) {
        // Replaces byte by byte, so a letter stored in two bytes becomes two underscores. This
        // works whether char is signed or not: bytes from 128 up are then either negative or above
        // the range.
        name += (c >= 0x20 && c < 0x7F) ? c : '_';
    }
    // Code, blank and name share the 15 characters: a code of 5 leaves 9 for the name. The number
    // of ballots must be a single digit to keep the line at its length.
    return Identifier(e) + Pad(e.municipalityCode + " " + name, 15) +
           Printf("%d", static_cast<int>(e.ballots.size())) + "\n";
}

// Identifier and language code, then per ballot: screen size field N, two kept characters,
// the type and the number of list entries (the blank vote included).
std::string MachvotsTbl(const Election& e) {
    std::string out = Identifier(e) + e.languageCode;
    for (const Ballot& b : e.ballots) {
        // The line end goes in front of each ballot because the reader takes it as the first of
        // the group's 8 characters. Screen field 20, type 7 and three lists give "2000704" behind
        // it, the 04 being three lists and the blank vote.
        out += '\n';
        out += Printf("%02d", ScreenField(b)) + "00" + Printf("%d", b.type) +
               Printf("%02d", static_cast<int>(b.lists.size()) + 1);
    }
    return out + "\n";
}

// Code and name are written whole here, without the padding, cutting and replacing that UrneInd
// does.
std::string MachvotsInd(const Election& e) {
    return Identifier(e) + " " + e.municipalityCode + " " + e.municipalityName + "\n";
}

// Per list entry: ballot number, list number, name, E, S; the blank vote last.
std::string MachvotlTbl(const Election& e) {
    // Each line has 2 + 2 + 25 + 3 + 2 = 34 characters. A ballot gets one line more than it has
    // lists, which must agree with the entry count in MachvotsTbl.
    std::string out;
    for (std::size_t b = 0; b < e.ballots.size(); ++b) {
        const Ballot& ballot = e.ballots[b];
        const std::string number = Printf("%02d", static_cast<int>(b) + 1);
        for (std::size_t l = 0; l < ballot.lists.size(); ++l) {
            const List& list = ballot.lists[l];
            out += number + Printf("%02d", static_cast<int>(l) + 1) + Pad(list.name, 25) +
                   Printf("%03d", static_cast<int>(list.effective.size())) +
                   Printf("%02d", static_cast<int>(list.substitutes.size())) + "\n";
        }
        // The blank vote takes the number after the last list, 04 behind three lists. Its counts
        // are zero because it has no lines in the candidate file.
        out += number + Printf("%02d", static_cast<int>(ballot.lists.size()) + 1) +
               Pad("BLANK", 25) + "00000\n";
    }
    return out;
}

// 79 characters per candidate: kept blank, number, three name lines, kind ('E' effective,
// 'S' substitute).
std::string MachvotcTbl(const Election& e) {
    // The candidate file has no index. A list is found by adding up the counts of the lists before
    // it, so the order here must be that of MachvotlTbl, with effective candidates before
    // substitutes.
    std::string out;
    for (const Ballot& b : e.ballots) {
        for (const List& l : b.lists) {
            for (const auto* group : {&l.effective, &l.substitutes}) {
                const char kind = group == &l.effective ? 'E' : 'S';
                for (std::size_t i = 0; i < group->size(); ++i) {
                    const Candidate& c = (*group)[i];
                    out += ' ';
                    // Numbers start again at 01 for the substitutes, so the kind at the end of the
                    // line is what tells the first substitute from the first effective candidate.
                    out += Printf("%02d", static_cast<int>(i) + 1) + Pad(c.lines[0], 25) +
                           Pad(c.lines[1], 25) + Pad(c.lines[2], 25) + kind + "\n";
                }
            }
        }
    }
    return out;
}

// Writes messages 0 to 129, each as a three-digit number, a blank and 20 characters of text. The
// language must be 1, 2 or 3, since it indexes kWord. A given text longer than 20 characters is
// cut.
std::string BallotBoxMessages(const Election& e, int language) {
    static const char* const kWord[] = {"", "MESSAGE", "BERICHT", "MELDUNG"};
    std::string out;
    for (int n = 0; n < 130; ++n) {
        std::string text;
        if (const std::string* given = Given(e, 'b', language, n)) {
            text = *given;
        } else {
            text = std::string(kWord[language]) + " " + std::to_string(n);
            // Format texts keep their placeholder, so the numbers they show are seen.
            if (IsNumberFormat(n)) {
                // Message numbers for which IsNumberFormat holds get this placeholder only in the
                // made-up text; a text given by the election is used as it stands and has to bring
                // its own.
                text += " %d";
            } else if (n == 34) {
                text += " %s";
            }
        }
        out += Printf("%03d ", n) + Pad(text, 20) + "\n";
    }
    return out;
}

// These lines carry no number, so a message is identified by its position alone: 141 lines for 0
// to 140. A line end inside a given text would move all later messages down by one.
std::string VotingMachineMessages(const Election& e, int language) {
    static const char* const kWord[] = {"", "Message", "Bericht", "Meldung"};
    std::string out;
    for (int n = 0; n <= 140; ++n) {
        const std::string* given = Given(e, 'v', language, n);
        out +=
            (given != nullptr ? *given : std::string(kWord[language]) + " " + std::to_string(n)) +
            "\n";
    }
    return out;
}

// Derives a key from the access code and encrypts the MAC key and the data key under it, so the
// block can be opened only with a key derived from the same code.
std::string FloppyBe(const Election& e, const KeyMaterial& k) {
    unsigned char passwordKey[16];
    unsigned char block[48];
    computeKeyFromPassword(passwordKey, e.accessCode.c_str());
    encryptKeys(block, passwordKey, k.floppyIv.data(), k.macKey.data(), k.dataKey.data());
    // The derived key has served its one purpose, so it is overwritten before the function
    // returns.
    std::memset(passwordKey, 0, sizeof passwordKey);
    // The length is passed because encrypted bytes may include zeros, at which a plain C string
    // would end.
    return std::string(reinterpret_cast<const char*>(block), sizeof block);
}

// Works in two levels: each file is read in pieces and every piece gives an 8-byte MAC; the MAC
// over all of these in a row is the result. The text is the IV in 32 hex digits followed by the
// MAC in 16, which makes 48 characters.
bool DirectoryMac(const std::string& directory, const Key& macKey, const Key& iv, std::string& text,
                  std::string& error) {
    std::vector<std::string> names;
    dos::ffblk found;
    const std::string pattern = directory + "/*.*";
    for (int r = dos::findfirst(pattern.c_str(), &found, dos::FA_NORMAL); r == 0;
         r = dos::findnext(&found)) {
        if (!OutsideSet2(found.ff_name)) {
            names.push_back(found.ff_name);
        }
    }
    // The second MAC depends on the order of the first ones, and the order in which the directory
    // lists its files is not a fixed one.
    std::sort(names.begin(), names.end());  // byte order
    std::vector<unsigned char> collection;
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
        if (handle < 0) {
            error = "cannot read " + path;
            return false;
        }
        // The piece size is part of the result, so another size would give another MAC for the
        // same files. A file of 2500 bytes is taken as 1024, 1024 and 452 and adds 3 * 8 = 24
        // bytes to the collection.
        unsigned char piece[1024];
        int got;
        while ((got = dos::read(handle, piece, sizeof piece)) > 0) {
            unsigned char mac[9];
            computeMac(mac, 8, piece, got, macKey.data());
            collection.insert(collection.end(), mac, mac + 8);
        }
        dos::close(handle);
    }
    unsigned char mac[9];
    computeMac(mac, 8, collection.data(), static_cast<int>(collection.size()), macKey.data());
    text = Hex(iv.data(), 16) + Hex(mac, 8);
    return true;
}

bool WriteDiskette(const Election& e, const KeyMaterial& k, int number,
                   const std::string& directory, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        error = "cannot create " + directory;
        return false;
    }
    auto path = [&](const std::string& name) { return directory + "/" + name; };
    // A diskette carries one number and its MAC file is made last.
    for (int n = 1; n <= 4; ++n) {
        // Number files of an earlier run are removed, so writing number 2 over a former number 1
        // does not leave both behind.
        dos::unlink(path(std::to_string(n) + ".DSK").c_str());
    }
    // The old MAC file goes before any new file is written; if a later step fails, no BE.2 remains
    // that belongs to the former contents.
    dos::unlink(path("BE.2").c_str());

    struct Entry {
        const char* name;
        std::string bytes;
        bool text;
    };
    // The entry without a name stands for the number file, which is empty and gets its name from
    // the number in the loop below.
    const std::vector<Entry> files = {
        {"URNE.TBL", UrneTbl(e), true},
        {"URNE.IND", UrneInd(e), true},
        {"MSG_1", BallotBoxMessages(e, 1), true},
        {"MSG_2", BallotBoxMessages(e, 2), true},
        {"MSG_3", BallotBoxMessages(e, 3), true},
        {"MACHVOTS.TBL", MachvotsTbl(e), true},
        {"MACHVOTS.IND", MachvotsInd(e), true},
        {"MACHVOTL.TBL", MachvotlTbl(e), true},
        {"MACHVOTC.TBL", MachvotcTbl(e), true},
        {"MESSAGEF", VotingMachineMessages(e, 1), true},
        {"MESSAGEN", VotingMachineMessages(e, 2), true},
        {"MESSAGEA", VotingMachineMessages(e, 3), true},
        {"FLOPPY.BE", FloppyBe(e, k), false},
        {nullptr, "", false},
    };
    for (const Entry& f : files) {
        const std::string name = f.name != nullptr ? f.name : std::to_string(number) + ".DSK";
        if (!Put(path(name), f.bytes, f.text, error)) {
            return false;
        }
    }
    std::string mac;
    // The MAC covers what is found on disk, not the texts above, so all files must be written by
    // now. Other files already in the directory are included too unless OutsideSet2 names them.
    // BE.2 is not written when the MAC fails.
    return DirectoryMac(directory, k.macKey, k.macIv, mac, error) &&
           Put(path("BE.2"), mac, false, error);
}

bool WriteDiskettes(const Election& e, const KeyMaterial& k, const std::string& directory,
                    std::string& error) {
    // All diskettes share the same keys, each in a subdirectory named after its number. The first
    // failure ends the loop and leaves the directories finished before it.
    for (int n : DisketteNumbers(e)) {
        if (!WriteDiskette(e, k, n, directory + "/" + std::to_string(n), error)) {
            return false;
        }
    }
    return true;
}

// The same seed and election give the same counts. Each figure is the next draw in turn, so adding
// or moving a draw changes those that follow it.
ResultCounts SampleCounts(const Election& e, unsigned seed) {
    std::mt19937 drawn(seed);
    auto count = [&](int top) {
        // Gives 0 to top inclusive; top must not be negative. The voters therefore number 20 to
        // 220, of whom at most a quarter are foreign.
        return static_cast<int>(drawn() % static_cast<unsigned>(top + 1));
    };
    ResultCounts r;
    r.all = 20 + count(200);
    r.foreign = count(r.all / 4);
    r.national = r.all - r.foreign;
    for (const Ballot& b : e.ballots) {
        BallotCounts bc;
        bc.blank = count(10);
        bc.noChoice = count(3);
        for (const List& l : b.lists) {
            ListCounts lc;
            lc.listVotes = count(r.all);
            lc.headOnly = count(lc.listVotes);
            // Computed, not drawn, so that head-only and effective-only votes always add up to the
            // list's votes. No candidate gets more votes than the list either.
            lc.effectiveOnly = lc.listVotes - lc.headOnly;
            for (std::size_t i = 0; i < l.effective.size(); ++i) {
                lc.candidates.push_back(count(lc.listVotes));
            }
            bc.lists.push_back(lc);
        }
        r.ballots.push_back(bc);
    }
    return r;
}

// After the identifier's line everything runs on without line ends, so a reader can find a figure
// only by its column.
std::string ResultTable(const Election& e, const ResultCounts& r) {
    std::string out = Identifier(e) + "\r\n";
    long sum = 0;
    auto field = [&](int value, bool summed) {
        // A number beyond four digits loses its last ones to keep the column, 12345 becoming
        // "1234", while the sum still takes the full value.
        out += Printf("%4d", value).substr(0, 4);
        if (summed) {
            sum += value;
        }
    };
    for (const BallotCounts& b : r.ballots) {
        for (const ListCounts& l : b.lists) {
            field(l.listVotes, true);
            field(l.headOnly, true);
            field(l.effectiveOnly, true);
            for (int c : l.candidates) {
                field(c, true);
            }
        }
        out += "--------";
        // Blank votes, ballots without a choice and the voter totals below stay out of the control
        // sum, which covers only list and candidate figures.
        field(b.blank, false);
        field(b.noChoice, false);
    }
    // With more than one ballot the first total is the national voters alone; with a single ballot
    // it is all voters.
    field(r.ballots.size() > 1 ? r.national : r.all, false);
    field(r.foreign, false);
    field(r.all, false);
    char tail[32];
    std::snprintf(tail, sizeof tail, "%8ld", sum);
    out += std::string(tail).substr(0, 8) + " ";
    const std::string& code = e.accessCode;
    // Takes the 1st, 3rd, 5th and 7th characters, so the access code needs at least seven:
    // "1234567" would give 1357. That number is added to the program's own constant and printed in
    // five columns.
    const std::string four = {code[0], code[2], code[4], code[6]};
    out += Printf("%5d", std::atoi(sysconst::Minicodage()) + std::atoi(four.c_str())).substr(0, 5);
    return out;
}

// Stores three 16-bit values, low byte first, in 6 bytes: 258 becomes 02 01. On failure the record
// may hold the bytes added so far, so callers must use it only after true.
bool PcTypeRecord(int pcType, int lightPen, int cardReader, std::string& record) {
    record.clear();
    for (int value : {pcType, lightPen, cardReader}) {
        if (value < 0 || value > 0xFFFF) {
            return false;
        }
        for (unsigned char b :
             {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)}) {
            // The file is read as a text stream.
            if (b == 0x0A || b == 0x0D || b == 0x1A) {
                // In a text stream these bytes act as line ends or as the end of the file and
                // would not come back as data. Either half of a value can hold one: both 10 (0A
                // 00) and 2560 (00 0A) are refused.
                return false;
            }
            record += static_cast<char>(b);
        }
    }
    return true;
}

}  // namespace mkelection
