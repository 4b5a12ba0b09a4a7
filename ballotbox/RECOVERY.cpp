/*
 * Uses the control file, which holds one vote's enciphered record and its address, to find, erase
 * or rewrite that record in the RAM and diskette images. Each operation starts with ReadControl,
 * which yields a record only for a vote slot's address; Holds then tells whether an image has it
 * whole, cut or not at all, and Delete_Vote erases it. The images are reached through the shared
 * handles FEram and FEdsk, opened and closed within each call. Down_Load_Ind stands apart and
 * writes the start of the stored election table to a diskette file.
 */
#include "RECOVERY.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EPROM.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"

namespace {

using store::Command;
using store::Peek;

constexpr store::ModuleLog kLog = store::kEpromLog;

// The file holds the address in four bytes, lowest first, then the record. The record stays
// enciphered here, as it is in the images.
struct ControlRecord {
    long address = 0;
    int length = 0;  // V + 5
    unsigned char record[kControlRecordSize] = {};
};

// Whether an address is that of a vote slot's record (slot 0 to 1999).
bool IsSlotAddress(long address) {
    // With C_VOTE_MAX_BYTE at 20 a record takes 25 bytes: kAddrVotes + 50 is slot 2, while
    // kAddrVotes + 60 falls inside a record and is refused. This depends on the loaded election,
    // so the table has to be read first.
    const long record = C_VOTE_MAX_BYTE + 5;
    return address >= kAddrVotes && (address - kAddrVotes) % record == 0 &&
           (address - kAddrVotes) / record < kSlots;
}

// 1 read whole, 0 torn (deleted) or not at a vote slot's address (logged, kept), -1 cannot be
// opened or read (logged). The file lies outside every MAC: an address elsewhere in the image
// would let its bytes be erased or written as a vote.
int ReadControl(ControlRecord* c, const char* operation) {
    const int h = dos::open(store::kControlFile, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        kLog.Opening(store::kControlFile, operation, false);
        return -1;
    }
    unsigned char bytes[kControlRecordSize];
    const int got = dos::read(h, bytes, sizeof bytes);
    dos::close(h);
    if (got < 0) {
        kLog.Reading(store::kControlFile, operation, false);
        return -1;
    }
    // Leaves room for the four address bytes, so the copy below stays inside bytes.
    c->length = std::min(C_VOTE_MAX_BYTE + 5, kControlRecordSize - 4);
    if (got < 4 + c->length) {
        // Cut before its one write was done, so before the diskette record was started.
        dos::unlink(store::kControlFile);
        return 0;
    }
    // Bytes 10 27 00 00 (hex) give 10000. The top byte is widened to unsigned long so that its
    // shift does not run into the sign of an int.
    c->address = static_cast<long>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                   (static_cast<unsigned long>(bytes[3]) << 24));
    if (!IsSlotAddress(c->address)) {
        char pattern[160];
        // The doubled %%s leave snprintf as %s, for Erreur_Fichier to fill with the file and
        // module names.
        std::snprintf(pattern, sizeof pattern,
                      "Control file %%s refused (address %ld is no vote slot) in %s function.\n"
                      "File source %%s\n",
                      c->address, operation);
        Erreur_Fichier(pattern, store::kControlFile, kLog.module);
        return 0;
    }
    std::memcpy(c->record, bytes + 4, static_cast<size_t>(c->length));
    return 1;
}

// What an image file holds at the control record's address: 2 the record, 1 the record cut
// while it was written (some of its bytes, the others erased), 0 anything else, -1 a read
// error. Raw bytes are compared, since a single-byte read gives 0x00 and 0xFF alike.
int Holds(int handle, const ControlRecord& c) {
    unsigned char raw[kControlRecordSize];
    // A read that comes up short, as at the end of an image, counts as an error and not as an
    // absent record.
    if (dos::lseek(handle, c.address, SEEK_SET) < 0 ||
        dos::read(handle, raw, static_cast<unsigned>(c.length)) != c.length) {
        return -1;
    }
    bool whole = true;
    bool some = false;
    for (int i = 0; i < c.length; ++i) {
        // The match is tested before 0xFF, so a record byte that is itself 0xFF counts as present.
        // For a record 41 42 43, the bytes 41 FF 43 give 1, FF FF FF gives 0, and 41 00 43 gives 0
        // because 00 is neither.
        if (raw[i] == c.record[i]) {
            some = true;
        } else if (raw[i] == 0xFF) {
            whole = false;
        } else {
            return 0;
        }
    }
    return whole ? 2 : some ? 1 : 0;
}

}  // namespace

// Opens the file once on its own first, because ReadControl would log a missing file as an error
// and here that is an ordinary answer. A torn file is deleted along the way.
int Test_CtrlVote() {
    const int h = dos::open(store::kControlFile, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return 0;
    }
    dos::close(h);
    ControlRecord c;
    return ReadControl(&c, "Test_CtrlVote") == 1 ? 1 : 0;
}

int Read_Vote(char* out) {
    const char* op = "Read_Vote";
    ControlRecord c;
    const int r = ReadControl(&c, op);
    // Leaves an empty text for the early returns. Once the record has been read, out holds the
    // deciphered vote even if the answer is 0 or -1, so only the result tells whether the diskette
    // has it. The caller must provide room for C_VOTE_MAX_BYTE + 5 bytes.
    out[0] = 0;
    if (r < 0) {
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    char key[16];
    // The key comes from the slot's address, so a record can be deciphered only together with the
    // address it was stored under.
    Generate_Password(key, c.address, 0);
    std::memcpy(out, c.record, static_cast<size_t>(c.length));
    Encrypt_Decrypt(out, key, static_cast<unsigned>(c.length));
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        kLog.Opening(Chemin_D, op);
        return -1;
    }
    const int held = Holds(FEdsk, c);
    dos::close(FEdsk);
    if (held < 0) {
        kLog.Reading(Chemin_D, op);
        return -1;
    }
    // A record that was cut on the diskette answers 0, like an absent one.
    return held == 2 ? 1 : 0;
}

// Erases the vote from the RAM image, then from the diskette. The result is 0 when neither held
// it, 1 when only RAM did, 2 when it was erased from the diskette, whether or not RAM held it too;
// -1 is a failure up to and including RAM, -2 one on the diskette.
int Check_vote() {
    const char* op = "Check_vote";
    ControlRecord c;
    const int r = ReadControl(&c, op);
    if (r < 0) {
        return -1;
    }
    if (r == 0) {
        return 0;
    }
    FEram = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
    if (FEram < 0) {
        kLog.Opening(Chemin_R, op);
        return -1;
    }
    int result = 0;
    const int inRam = Holds(FEram, c);
    if (inRam < 0) {
        kLog.Reading(Chemin_R, op);
        // Any positive answer of Holds leads to the erasure, so a record cut halfway is removed
        // like a whole one.
        result = -1;
    } else if (inRam > 0) {
        result = Delete_Vote(c.address, c.length, FEram, Chemin_R) == 1 ? 1 : -1;
    }
    dos::close(FEram);
    // A failure in RAM ends here, before the diskette image is touched.
    if (result == -1) {
        return -1;
    }
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        kLog.Opening(Chemin_D, op);
        return -2;
    }
    const int onDisk = Holds(FEdsk, c);
    if (onDisk < 0) {
        kLog.Reading(Chemin_D, op);
        result = -2;
    } else if (onDisk > 0) {
        result = Delete_Vote(c.address, c.length, FEdsk, Chemin_D) == 1 ? 2 : -2;
    }
    dos::close(FEdsk);
    return result;
}

// Touches the diskette image only. The answer 1 means that the vote is not there afterwards, which
// includes the case where nothing had to be erased; 0 is a failure.
int Cancel_Vote() {
    const char* op = "Cancel_Vote";
    ControlRecord c;
    const int r = ReadControl(&c, op);
    if (r < 0) {
        return 0;
    }
    if (r == 0) {
        // Without a usable control record there is nothing to cancel, so this counts as done.
        return 1;
    }
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        kLog.Opening(Chemin_D, op);
        return 0;
    }
    int result = 1;
    const int held = Holds(FEdsk, c);
    if (held < 0) {
        kLog.Reading(Chemin_D, op);
        result = 0;
    } else if (held > 0) {
        result = Delete_Vote(c.address, c.length, FEdsk, Chemin_D);
    }
    dos::close(FEdsk);
    return result;
}

int Restore_Vote(const char* vote) {
    const char* op = "Restore_Vote";
    ControlRecord c;
    if (ReadControl(&c, op) != 1) {
        return -1;
    }
    char plain[kControlRecordSize + 1];
    char key[16];
    Generate_Password(key, c.address, 0);
    std::memcpy(plain, c.record, static_cast<size_t>(c.length));
    Encrypt_Decrypt(plain, key, static_cast<unsigned>(c.length));
    // The record is written back only if it deciphers to the caller's vote; otherwise the answer
    // is 0 and the diskette is left alone.
    if (std::strncmp(plain, vote, static_cast<size_t>(c.length)) != 0) {
        return 0;
    }
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        kLog.Opening(Chemin_D, op);
        return -1;
    }
    int result = 1;
    for (int i = 0; i < c.length; ++i) {
        const int k = store::WriteOrder(i, c.length);
        // Writes the enciphered bytes, not plain, so that Holds finds them equal afterwards.
        // WriteOrder sets the sequence, and k serves both as index and as offset, so each byte
        // lands in its own place.
        if (Disk_Write(static_cast<char>(c.record[k]), c.address + k) != 1) {
            kLog.Writing(Chemin_D, op);
            result = -1;
            break;
        }
    }
    dos::close(FEdsk);
    return result;
}

// Erased means 0xFF, the value Holds looks for. The first failing byte ends the work; what remains
// of the record is then seen by Holds as cut, so a later call can finish it. The handle stays open
// for the caller.
int Delete_Vote(long address, int count, int handle, const char* name) {
    count = std::min(count, kControlRecordSize - 4);
    for (int i = 0; i < count; ++i) {
        if (store::WriteByte(handle, static_cast<char>(0xFF), address + i) != 1) {
            kLog.Writing(name, "Delete_Vote");
            return 0;
        }
    }
    return 1;
}

void Down_Load_Ind() {
    const char* op = "Down_Load_Ind";
    const char* path = "a:urne.Ind";
    for (;;) {
        // Created anew in text mode ("wt"); the handle level leaves no stream behind when the
        // power goes.
        int f;
        // Keeps trying until the file can be created, with a message and a log line for each
        // failure.
        while ((f = dos::open(path, dos::WRONLY | dos::CREAT | dos::TRUNC | dos::TEXT)) < 0) {
            Affiche_Messages(4, 7);
            Erreur_Fichier("Error opening file %s in Down_Load_Ind function\n", path, "");
        }
        // At most 31 characters are taken, up to the first 0xFF, which marks the end of the
        // written bytes. With SUPPORT neither 'E' nor 'R', n stays 0 and only the line end is
        // written.
        char text[32] = {};
        int n = 0;
        bool readFailed = false;
        if (SUPPORT == 'E') {
            Command(0x00);
            while (n < 31) {
                const unsigned char b = Peek(kAddrTable + n);
                if (b == 0xFF) {
                    break;
                }
                text[n++] = static_cast<char>(b);
            }
        } else if (SUPPORT == 'R') {
            const int h = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
            if (h < 0) {
                Affiche_Messages(3, 7);
                kLog.Opening(Chemin_R, op);
                readFailed = true;
            } else {
                while (n < 31) {
                    unsigned char b = 0xFF;
                    if (dos::lseek(h, kAddrTable + n, SEEK_SET) < 0 || dos::read(h, &b, 1) < 0) {
                        Affiche_Messages(3, 7);
                        kLog.Reading(Chemin_R, op);
                        readFailed = true;
                        // Drops the characters already read, so no partial text reaches the file.
                        n = 0;
                        break;
                    }
                    if (b == 0xFF) {
                        break;
                    }
                    text[n++] = static_cast<char>(b);
                }
                dos::close(h);
            }
        }
        if (n > 0 && dos::write(f, text, static_cast<unsigned>(n)) != n) {
            Affiche_Messages(4, 7);
            Erreur_Fichier("Error writing to the file %s in Down_Load_Ind function\n", path, "");
            dos::close(f);
            // Starts over from the open, whose TRUNC flag discards the part already written.
            continue;
        }
        if (dos::write(f, "\n", 1) != 1 && !readFailed) {
            Affiche_Messages(4, 7);
            Erreur_Fichier("Error writing to the file %s in Down_Load_Ind function\n", path, "");
        }
        dos::close(f);
        return;
    }
}
