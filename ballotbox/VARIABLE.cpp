/*
 * Keeps the vote store in two places: the working copy Chemin_R and a second copy chosen by
 * SUPPORT, 'E' for the EPROM, 'R' for the diskette file Chemin_D, 'N' for none. The Encode_E_
 * functions clear four shared error flags, write the working copy and then the second one;
 * Check_Read_Write turns those flags into a rebuild or the loss of support. Reads use the EPROM
 * under 'E', and under 'R' the working copy with the diskette as fallback. A slot scan rebuilds
 * Table and the tripled counters from the stored records; Alloc_Mem must have run before votes are
 * counted.
 */
#include "VARIABLE.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "EPROM.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "liburne.h"
#include "video.h"

int16_t* piNOMBRE_VOTES1;
int16_t* piNOMBRE_VOTES2;
int16_t* piNOMBRE_VOTES3;
int16_t* piNOMBRE_NATIO_VOTES1;
int16_t* piNOMBRE_NATIO_VOTES2;
int16_t* piNOMBRE_NATIO_VOTES3;
int16_t* piNOMBRE_STR_VOTES1;
int16_t* piNOMBRE_STR_VOTES2;
int16_t* piNOMBRE_STR_VOTES3;
int16_t* piERROR_COUNT_VOTE;
char* pszplainData;
char* pszcipherData;
int16_t Table[2000];

namespace {

// For an address other than these two, Encode_E_Variable and Recupere_E_Variable return at once,
// leaving the store, the error flags and the caller's output as they were.
bool IsFlag(long address) {
    return address == kAddrClosed || address == kAddrOpened;
}

constexpr store::ModuleLog kLog = store::kVariableLog;
using store::WriteOrder;

void LogEprom(const char* operation) {
    char pattern[120];
    // The doubled %%s comes out of snprintf as %s, so the pattern handed to Erreur_Fichier still
    // has a place for the module name.
    std::snprintf(pattern, sizeof pattern,
                  "Error writing to the EPROM in %s function.\nFile source: %%s\n", operation);
    Erreur_Fichier(pattern, kLog.module, "");
}

void NoSupportWarning() {
    // While bReading_Loop is set, neither the message nor the wait for a key takes place, so the
    // caller is not held up.
    if (SUPPORT == 'N' && bReading_Loop == 0) {
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

// Reads `length` bytes of the working copy; false when it cannot be opened or read (logged).
bool ReadRam(long address, char* out, int length, const char* operation) {
    // FEram is shared, so the caller's handle is put back on every way out. After a failure, out
    // may already hold the bytes read before it.
    const int saved = FEram;
    FEram = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
    if (FEram < 0) {
        FEram = saved;
        kLog.Opening(Chemin_R, operation);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < length && ok; ++i) {
        if (Ram_Read(&out[i], address + i) != 1) {
            kLog.Reading(Chemin_R, operation);
            ok = false;
        }
    }
    dos::close(FEram);
    FEram = saved;
    return ok;
}

// Reads `length` bytes of the diskette copy; a failure is logged and leaves no second copy.
bool ReadDisk(long address, char* out, int length, const char* operation, bool log = true) {
    // Recupere_Nb_Cartes keeps FEdsk open during its whole scan and can reach this function
    // through Est_Valide_E_Vote; without the save and restore, its scan would go on with a closed
    // handle.
    const int saved = FEdsk;
    FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
    if (FEdsk < 0) {
        FEdsk = saved;
        // Read_Counter passes log as false when the working copy is its source: an unreadable
        // diskette copy is then simply rewritten.
        if (log) {
            kLog.Opening(Chemin_D, operation);
        }
        return false;
    }
    bool ok = true;
    for (int i = 0; i < length && ok; ++i) {
        if (Disk_Read(&out[i], address + i) != 1) {
            if (log) {
                kLog.Reading(Chemin_D, operation);
            }
            ok = false;
        }
    }
    dos::close(FEdsk);
    FEdsk = saved;
    return ok;
}

// The diskette copy has been read: the working copy is rebuilt from it, or the box has lost
// its second copy.
void AfterDiskRead() {
    if (SUPPORT == 'R') {
        Disk_Ram_Load();
    } else if (SUPPORT == 'N' && bReading_Loop == 0) {
        Affiche_Messages(60, 14);
        Getch(COLOR);
    }
}

// Reads a value of `length` bytes from the support; the count read.
int ReadValue(long address, char* out, int length, int fromRam, const char* operation) {
    // The EPROM may give a short count, as reading stops at the first failing byte. Under 'R' the
    // result is all or nothing: length or 0.
    if (SUPPORT == 'E') {
        int n = 0;
        while (n < length && Eprom_Read(&out[n], address + n) == 1) {
            ++n;
        }
        return n;
    }
    if (SUPPORT != 'R') {
        return 0;
    }
    // A working copy that cannot be read is not the end: control falls through to the diskette
    // copy, and AfterDiskRead then rebuilds the working copy. With fromRam 0 the diskette is read
    // directly, and the same rebuild follows.
    if (fromRam != 0 && ReadRam(address, out, length, operation)) {
        return length;
    }
    const bool ok = ReadDisk(address, out, length, operation);
    // Support is given up before AfterDiskRead runs, because that function chooses between
    // rebuilding and warning by the value SUPPORT has by then.
    if (!ok) {
        Sans_Support();
    }
    AfterDiskRead();
    return ok ? length : 0;
}

// Two equal copies outvote the third: 7, 7, 9 becomes 7, 7, 7. With 7, 8, 9 nothing is changed,
// the disagreement is counted and bad is set. bad is never cleared here, so one flag can collect
// the outcome of several calls.
void Majority(int16_t* a, int16_t* b, int16_t* c, bool* bad) {
    if (*a == *b && *b == *c) {
        return;
    }
    if (*a == *b) {
        *c = *a;
    } else if (*a == *c) {
        *b = *a;
    } else if (*b == *c) {
        *a = *b;
    } else {
        ++*piERROR_COUNT_VOTE;
        *bad = true;
    }
}

void AddVote(int16_t* a, int16_t* b, int16_t* c) {
    ++*a;
    ++*b;
    ++*c;
}

}  // namespace

// With V = 20 a record takes 25 bytes, so slot 3 starts at 5100 + 75 = 5175. Changing
// C_VOTE_MAX_BYTE moves every slot but the first, so it must be set before votes are accessed and
// stay fixed while the store is in use. The slot is not range-checked.
long Adresse_Vote(int slot) {
    return kAddrVotes + static_cast<long>(slot) * (C_VOTE_MAX_BYTE + 5);
}

// ---------------------------------------------------------------- writes

void Encode_E_Variable(long address, char value) {
    if (!IsFlag(address)) {
        return;
    }
    // The flags describe the latest write only. Check_Read_Write has to run before the next write
    // clears them.
    bErrWrite = bErrRead = bErrRead_Ram = bErrWrite_Ram = 0;
    const char* op = "Encode_E_Variable";
    FEram = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
    if (FEram < 0) {
        kLog.Opening(Chemin_R, op, false);
        bErrRead_Ram = 1;
    } else {
        if (Ram_Write(value, address) != 1) {
            kLog.Writing(Chemin_R, op, false);
            bErrWrite_Ram = 1;
        }
        dos::close(FEram);
    }
    if (SUPPORT == 'E') {
        if (Eprom_Write(value, address) != 1) {
            LogEprom(op);
        }
    } else if (SUPPORT == 'R') {
        FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
        if (FEdsk < 0) {
            kLog.Opening(Chemin_D, op, false);
            bErrRead = 1;
            return;
        }
        if (Disk_Write(value, address) != 1) {
            kLog.Writing(Chemin_D, op);
            bErrWrite = 1;
        }
        dos::close(FEdsk);
    }
}

void Encode_E_Var_String(long address, const char* data, int length) {
    const char* op = "Encode_E_Var_String";
    bErrWrite = bErrRead = bErrRead_Ram = bErrWrite_Ram = 0;
    if (length < 0) {
        length = 0;
    }
    // Zero-filled, so a record shorter than the control record is followed by zeros.
    unsigned char control[kControlRecordSize] = {};
    // bEncodeV is a one-time request set by Encode_E_Vote and cleared at the end of this function,
    // so later writes of other strings do not touch the control file.
    const bool withControl = bEncodeV != 0;
    if (withControl) {
        const uint32_t a = static_cast<uint32_t>(address);
        // The address goes in low byte first: 5100, which is 0x13EC, is stored as EC 13 00 00. The
        // data follows from byte 4, as much of it as fits.
        for (int i = 0; i < 4; ++i) {
            control[i] = static_cast<unsigned char>(a >> (8 * i));
        }
        std::memcpy(control + 4, data,
                    static_cast<size_t>(std::min(length, kControlRecordSize - 4)));
    }

    FEram = dos::open(Chemin_R, dos::RDWR | dos::BINARY);
    if (FEram < 0) {
        kLog.Opening(Chemin_R, op, false);
        bErrRead_Ram = 1;
    } else {
        for (int i = 0; i < length; ++i) {
            const int k = WriteOrder(i, length);
            if (Ram_Write(data[k], address + k) != 1) {
                kLog.Writing(Chemin_R, op, false);
                bErrWrite_Ram = 1;
                // Stopping at the first failure matters: WriteOrder leaves byte 0 for last, so a
                // record broken off here does not get the byte that marks its slot as used.
                break;
            }
        }
        dos::close(FEram);
    }

    if (SUPPORT == 'E') {
        for (int i = 0; i < length; ++i) {
            const int k = WriteOrder(i, length);
            if (Eprom_Write(data[k], address + k) != 1) {
                LogEprom(op);
                break;
            }
        }
    } else if (SUPPORT == 'R') {
        FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
        if (FEdsk < 0) {
            kLog.Opening(Chemin_D, op);
            bErrRead = 1;
        } else {
            // The control file is complete and closed before the first vote byte changes on the
            // diskette, so address and content are already on record if the write below is cut
            // short.
            if (withControl) {
                // Created anew and written in one block ("wb").
                const int ctrl = dos::open(store::kControlFile,
                                           dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
                if (ctrl < 0) {
                    kLog.Opening(store::kControlFile, op);
                } else if (dos::write(ctrl, control, sizeof control) != sizeof control) {
                    kLog.Writing(store::kControlFile, op);
                    dos::close(ctrl);
                    // A partly written control file is removed, so that it cannot be taken for a
                    // complete one. The vote itself is still written.
                    dos::unlink(store::kControlFile);
                } else {
                    dos::close(ctrl);
                }
            }
            for (int i = 0; i < length; ++i) {
                const int k = WriteOrder(i, length);
                if (Disk_Write(data[k], address + k) != 1) {
                    kLog.Writing(Chemin_D, op);
                    bErrWrite = 1;
                    break;
                }
            }
            dos::close(FEdsk);
        }
    }
    bEncodeV = 0;
}

// Expects the record as it is to be stored; no enciphering happens here. Table is not updated
// either, so until the caller marks the slot, Place_Libre can offer it again.
void Encode_E_Vote(int slot, const char* record, int length) {
    if (SUPPORT == 'R') {
        bEncodeV = 1;
    }
    Encode_E_Var_String(Adresse_Vote(slot), record, length);
    Check_Read_Write();
}

void Write_Counter(const char* text, int length) {
    Encode_E_Var_String(kAddrCounter, text, length);
    Check_Read_Write();
}

void Encode_Data_Disk(int index, const char* data, int length, char kind) {
    const char* op = "Encode_Data_Disk";
    // For kind 'V' index is a slot number; for any other kind it is a byte offset from the
    // counter's address. Only the diskette file is written, not the working copy.
    const long address = kind == 'V' ? Adresse_Vote(index) : kAddrCounter + index;
    if (SUPPORT != 'N') {
        FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
        if (FEdsk < 0) {
            kLog.Opening(Chemin_D, op);
            Sans_Support();
        } else {
            for (int i = 0; i < length; ++i) {
                const int k = WriteOrder(i, length);
                if (Disk_Write(data[k], address + k) != 1) {
                    kLog.Writing(Chemin_D, op);
                    Sans_Support();
                    break;
                }
            }
            dos::close(FEdsk);
        }
    }
    NoSupportWarning();
}

// Here a stands for a failed working copy and b for a failed second copy. If one failed, it is
// reloaded from the other; if both did, no good source remains and support is given up.
void Check_Read_Write() {
    const bool a = bErrRead_Ram != 0 || bErrWrite_Ram != 0;
    const bool b = bErrRead != 0 || bErrWrite != 0;
    if (SUPPORT == 'E') {
        if (a && b) {
            Sans_Support();
            Affiche_Messages(60, 14);
            Getch(COLOR);
        } else if (a) {
            Eprom_Ram_Load();
        } else if (b) {
            Ram_Eprom_Load();
        }
    }
    if (SUPPORT == 'R') {
        if (a && b) {
            Sans_Support();
            NoSupportWarning();
        } else if (a) {
            Disk_Ram_Load();
        } else if (b) {
            Ram_Disk_Load();
        }
    }
}

// ---------------------------------------------------------------- reads

void Recupere_E_Variable(long address, char* out, int fromRam) {
    if (!IsFlag(address)) {
        return;
    }
    // Read into a local first, so that on failure the caller's variable keeps its earlier value.
    char value = 0;
    if (ReadValue(address, &value, 1, fromRam, "Recupere_E_Variable") == 1) {
        *out = value;
    }
}

void Recupere_E_Var_String(long address, char* out, int length, int fromRam) {
    if (length < 0) {
        length = 0;
    }
    const int n = ReadValue(address, out, length, fromRam, "Recupere_E_Var_String");
    // out needs length + 1 bytes. A failed read, or no support, gives an empty string; a short
    // EPROM read gives the bytes obtained.
    out[n] = 0;
}

void Recupere_E_Vote(int slot, char* out, int length) {
    Recupere_E_Var_String(Adresse_Vote(slot), out, length, 1);
}

// Returns -1 when the requested source cannot be read. With fromRam set the working copy prevails:
// if it says 12 and the diskette 11, the diskette is rewritten and 12 returned.
int Read_Counter(int fromRam) {
    const char* op = "Read_Counter";
    char ram[5] = {};
    if (fromRam != 0 && !ReadRam(kAddrCounter, ram, 4, op)) {
        Sans_Support();
        return -1;
    }
    char disk[5] = {};
    const bool onDisk = ReadDisk(kAddrCounter, disk, 4, op, fromRam == 0);
    const int ramValue = ReadDecimal(ram, 4);
    const int diskValue = ReadDecimal(disk, 4);
    if (fromRam == 0) {
        return onDisk ? diskValue : -1;
    }
    if (!onDisk || diskValue != ramValue) {
        Ram_Disk_Load();
    }
    return ramValue;
}

// ---------------------------------------------------------------- slots and counters

int Est_Libre_E_Position(int slot) {
    const long address = Adresse_Vote(slot);
    if (SUPPORT == 'E') {
        return Eprom_Writed(address) ? 0 : 1;
    }
    if (SUPPORT == 'R') {
        return Disk_Writed(address) ? 0 : 1;
    }
    return 1;
}

// Returns the deciphered category character, which follows the four check characters at offset 4,
// or 0 when there is none to read. The card check itself is not verified here.
int Est_Valide_E_Vote(int slot) {
    const int length = C_VOTE_MAX_BYTE + 5;
    const long address = Adresse_Vote(slot);
    char category = 0;
    if (SUPPORT == 'E') {
        Eprom_Read(&category, address + 4);
    } else if (SUPPORT == 'R') {
        if (!ReadRam(address + 4, &category, 1, "Est_Valide_E_Vote")) {
            Sans_Support();
            return 0;
        }
    } else {
        return 0;
    }
    if (category == 0) {
        return 0;
    }
    char record[kVoteContentSize + 1] = {};
    Recupere_E_Vote(slot, record, length);
    char key[16];
    // The key depends on the record's own address, so a record deciphers only with the key of the
    // slot it was written for.
    Generate_Password(key, address, 0);
    Encrypt_Decrypt(record, key, static_cast<unsigned>(length));
    return static_cast<unsigned char>(record[4]);
}

void Init_Vote_Counters() {
    for (int16_t* p : {piNOMBRE_VOTES1, piNOMBRE_VOTES2, piNOMBRE_VOTES3, piNOMBRE_NATIO_VOTES1,
                       piNOMBRE_NATIO_VOTES2, piNOMBRE_NATIO_VOTES3, piNOMBRE_STR_VOTES1,
                       piNOMBRE_STR_VOTES2, piNOMBRE_STR_VOTES3}) {
        // Unallocated counters are skipped, so this may run before Alloc_Mem. piERROR_COUNT_VOTE
        // is left alone and keeps its total across rebuilds.
        if (p != nullptr) {
            *p = 0;
        }
    }
}

void Check_Vote_Counters() {
    bool bad = false;
    Majority(piNOMBRE_VOTES1, piNOMBRE_VOTES2, piNOMBRE_VOTES3, &bad);
    if (MULTI_ELEC == 'P') {
        Majority(piNOMBRE_NATIO_VOTES1, piNOMBRE_NATIO_VOTES2, piNOMBRE_NATIO_VOTES3, &bad);
        Majority(piNOMBRE_STR_VOTES1, piNOMBRE_STR_VOTES2, piNOMBRE_STR_VOTES3, &bad);
        // In a 'P' election each vote is expected in one of the two categories: 3 and 2 against a
        // total of 6 is an error even if all copies agree.
        if (*piNOMBRE_NATIO_VOTES1 + *piNOMBRE_STR_VOTES1 != *piNOMBRE_VOTES1) {
            ++*piERROR_COUNT_VOTE;
            bad = true;
        }
    }
    if (!bad) {
        return;
    }
    Affiche_Message(0, 12);
    Affiche(1, " ");
    // The counters can be recomputed only from a readable store; otherwise they stay as they are.
    if ((SUPPORT == 'R' && DiskImageExists()) || SUPPORT == 'E') {
        Recupere_Nb_Cartes();
    }
}

void Recupere_Nb_Cartes() {
    Init_Vote_Counters();
    // Cleared before the no-support exit below, so no old marks survive a failed open.
    std::memset(Table, 0, sizeof Table);
    if (SUPPORT == 'R') {
        FEdsk = dos::open(Chemin_D, dos::RDWR | dos::BINARY);
        if (FEdsk < 0) {
            kLog.Opening(Chemin_D, "Recupere_Nb_Cartes");
            Sans_Support();
        }
    }
    if (SUPPORT == 'N') {
        return;
    }
    const bool onDisk = SUPPORT == 'R';
    Affiche_Message(0, 12);
    Affiche(1, " ");
    for (int slot = 0; slot < kSlots; ++slot) {
        // SUPPORT is tested again for every slot because Est_Valide_E_Vote can give up support in
        // the middle of the scan.
        if (Est_Libre_E_Position(slot) != 0 || SUPPORT == 'N') {
            continue;
        }
        // A used slot counts towards the total whatever its category; only 'N' and 'S' also raise
        // a category counter.
        AddVote(piNOMBRE_VOTES1, piNOMBRE_VOTES2, piNOMBRE_VOTES3);
        Table[slot] = 1;
        if (MULTI_ELEC == 'P') {
            const int category = Est_Valide_E_Vote(slot);
            if (category == 'N') {
                AddVote(piNOMBRE_NATIO_VOTES1, piNOMBRE_NATIO_VOTES2, piNOMBRE_NATIO_VOTES3);
            } else if (category == 'S') {
                AddVote(piNOMBRE_STR_VOTES1, piNOMBRE_STR_VOTES2, piNOMBRE_STR_VOTES3);
            }
        }
    }
    // onDisk holds the mode from before the scan, so the file is still closed if SUPPORT changed
    // meanwhile.
    if (onDisk) {
        dos::close(FEdsk);
    }
    Affiche(0, " ");
}

int Place_Libre(int from) {
    if (SUPPORT == 'N') {
        return -1;
    }
    // A start outside the table is replaced by slot 0. The loop makes kSlots steps at most, so a
    // full table ends in -1.
    int slot = from >= 0 && from < kSlots ? from : 0;
    for (int n = 0; n < kSlots; ++n) {
        if (Table[slot] == 0) {
            return slot;
        }
        slot = slot == kSlots - 1 ? 0 : slot + 1;
    }
    return -1;
}

// ---------------------------------------------------------------- record keys

void Generate_Password(char* key, long value, int isSlot) {
    const long address = isSlot != 0 ? Adresse_Vote(static_cast<int>(value)) : value;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%07ld", address % 10000000L);
    // Password characters and address digits alternate, the password first.
    for (int i = 0; i < 15; ++i) {
        // Eight password characters and seven digits make the 15. Address 5175 gives 0005175, so
        // the key reads p0 0 p1 0 p2 0 p3 5 p4 1 p5 7 p6 5 p7.
        key[i] = i % 2 == 0 ? CMinipassword[i / 2] : digits[i / 2];
    }
    key[15] = 0;
}

unsigned Encrypt_Decrypt(char* buffer, const char* key, unsigned length) {
    const size_t k = std::strlen(key);
    // An empty key would make i % k a division by zero; the buffer is then left unchanged apart
    // from the final NUL.
    if (k > 0) {
        for (unsigned i = 0; i < length; ++i) {
            buffer[i] = static_cast<char>(buffer[i] ^ key[i % k]);
        }
    }
    buffer[length] = 0;
    return length;
}

// ---------------------------------------------------------------- buffers

int Alloc_Mem() {
    int16_t** counters[] = {&piNOMBRE_VOTES1,       &piNOMBRE_VOTES2,       &piNOMBRE_VOTES3,
                            &piNOMBRE_NATIO_VOTES1, &piNOMBRE_NATIO_VOTES2, &piNOMBRE_NATIO_VOTES3,
                            &piNOMBRE_STR_VOTES1,   &piNOMBRE_STR_VOTES2,   &piNOMBRE_STR_VOTES3,
                            &piERROR_COUNT_VOTE};
    for (int16_t** p : counters) {
        // Only missing buffers are allocated, so a repeated call keeps existing counters and
        // contents, except the error count, which restarts at 0. On failure, what was already
        // obtained stays allocated until Free_Mem.
        if (*p == nullptr && (*p = new (std::nothrow) int16_t(0)) == nullptr) {
            return 0;
        }
    }
    *piERROR_COUNT_VOTE = 0;
    if (pszplainData == nullptr &&
        (pszplainData = new (std::nothrow) char[kResultBufferSize]()) == nullptr) {
        return 0;
    }
    if (pszcipherData == nullptr &&
        (pszcipherData = new (std::nothrow) char[kResultBufferSize]()) == nullptr) {
        return 0;
    }
    if (pszMessage_Point == nullptr) {
        pszMessage_Point = new (std::nothrow) char[kMessageSlots][kMessageSlotSize]();
        if (pszMessage_Point == nullptr) {
            return 0;
        }
    }
    return 1;
}

void Free_Mem() {
    for (int16_t** p :
         {&piNOMBRE_VOTES1, &piNOMBRE_VOTES2, &piNOMBRE_VOTES3, &piNOMBRE_NATIO_VOTES1,
          &piNOMBRE_NATIO_VOTES2, &piNOMBRE_NATIO_VOTES3, &piNOMBRE_STR_VOTES1,
          &piNOMBRE_STR_VOTES2, &piNOMBRE_STR_VOTES3, &piERROR_COUNT_VOTE}) {
        // Deleting a null pointer does nothing, so this also works after a partial Alloc_Mem or
        // when called twice; the nulls let Alloc_Mem allocate afresh.
        delete *p;
        *p = nullptr;
    }
    delete[] pszplainData;
    pszplainData = nullptr;
    delete[] pszcipherData;
    pszcipherData = nullptr;
    delete[] pszMessage_Point;
    pszMessage_Point = nullptr;
}
