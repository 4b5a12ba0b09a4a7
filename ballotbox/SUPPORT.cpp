#include "SUPPORT.h"

#include <cstring>
#include <string>

#include "EPROM.h"
#include "ERREUR.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"

namespace {

using store::Blank;
using store::Command;
using store::Lampe;
using store::Peek;
using store::Pulses;

constexpr store::ModuleLog kLog = store::kEpromLog;

// The election date of an identifier as one number, yymmdd (characters 13-14, 11-12, 9-10).
long DateNumber(const char* id) {
    const size_t n = std::strlen(id);
    const size_t order[6] = {13, 14, 11, 12, 9, 10};
    char digits[7] = {};
    for (int i = 0; i < 6; ++i) {
        digits[i] = order[i] < n ? id[order[i]] : 0;
    }
    return ReadDecimal(digits, 6);
}

// An image file as it is: its 130048 bytes, or nothing when it is missing or not whole.
std::string ImageFile(const char* path) {
    std::string image(static_cast<size_t>(kImageSize), '\xFF');
    const int h = dos::open(path, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return {};
    }
    const bool whole = dos::filelength(h) == kImageSize &&
                       dos::read(h, image.data(), kBlockSize * kBlocks) == kImageSize;
    dos::close(h);
    return whole ? image : std::string();
}

// The 15-character identifier an image holds; empty when a byte of it is erased or zero.
std::string Identifier(const std::string& image) {
    if (image.empty()) {
        return {};
    }
    const std::string id = image.substr(static_cast<size_t>(kAddrIdentifier), 15);
    return id.find_first_of(std::string("\0\xFF", 2)) == std::string::npos ? id : std::string();
}

// The closed flag an image holds (an erased byte as 0).
char ClosedFlag(const std::string& image) {
    const char flag = image[static_cast<size_t>(kAddrClosed)];
    return flag == '\xFF' ? 0 : flag;
}

// Whether an image holds this election: its identifier and its table text.
bool ThisElection(const std::string& image) {
    const size_t length = std::strlen(Buffer_Par);
    return Identifier(image) == std::string(JETON_ETENDU, 15) &&
           kAddrTable + static_cast<long>(length) <= kAddrCounter &&
           image.compare(static_cast<size_t>(kAddrTable), length, Buffer_Par) == 0;
}

// The erase steps of an ORVAN box that starts afresh.
void OrvanErase() {
    Affiche_Messages(8, 9);
    const int erased = Eprom_Flash();
    Wait_Time(2);
    if (erased != 0) {
        Eprom_Ram_Load();
        Encode_E_Var_String(kAddrFamily, store::kFamilyMarker, 5);
        if (bErrRead_Ram != 0 || bErrWrite_Ram != 0) {
            if (bErrWrite != 0 || bErrRead != 0) {
                Affiche_Message(0, 7);
                Boucle_Erreur();
            }
            Eprom_Ram_Load();
        }
        return;
    }
    Affiche_Messages(2, 10);
    choix = Attend_Oui_Non();
    Blank(0);
    Blank(1);
    if (choix == 'N') {
        Affiche_Message(0, 7);
        Boucle_Erreur();
    }
    SUPPORT = 'R';
    if (Check_DISK() == 0) {
        Init_Disk();
    }
    Disk_Ram_Load();
}

// The first address of the string an image byte belongs to (identifier, family marker, table
// text, card counter, a slot's vote record); the address itself for a flag or a byte outside
// the map.
long FirstByte(long address) {
    const long record = C_VOTE_MAX_BYTE + 5;
    if (address >= kAddrVotes && address < kAddrVotes + kSlots * record) {
        return address - (address - kAddrVotes) % record;
    }
    if (address >= kAddrIdentifier && address < kAddrIdentifier + 15) {
        return kAddrIdentifier;
    }
    if (address >= kAddrFamily && address < kAddrFamily + 5) {
        return kAddrFamily;
    }
    if (address >= kAddrTable && address < kAddrCounter) {
        return kAddrTable;
    }
    if (address >= kAddrCounter && address < kAddrCounter + 4) {
        return kAddrCounter;
    }
    return address;
}

}  // namespace

int Check_DISK() {
    const char* op = "Check_DISK";
    // An image that is not whole cannot be used; it is replaced without reading it.
    const int h = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        kLog.Opening(Chemin_D, op);
        return 0;
    }
    const long length = dos::filelength(h);
    dos::close(h);
    if (length != kImageSize) {
        kLog.Reading(Chemin_D, op);
        return 0;
    }

    char id[16] = {};
    Recupere_E_Var_String(kAddrIdentifier, id, 15, 0);
    const long stored = DateNumber(id);
    const long current = DateNumber(JETON_ETENDU);
    if (stored > 0 && stored < current) {
        return 0;
    }
    Recupere_E_Variable(kAddrClosed, &FERMETURE, 0);
    Recupere_E_Variable(kAddrOpened, &OUVERTURE, 0);
    if (std::strlen(id) == 15 && (FERMETURE != 0 || OUVERTURE != 0)) {
        Lampe(0x30);
        return 1;
    }

    const int file = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
    if (file < 0) {
        kLog.Opening(Chemin_D, op);
        return 0;
    }
    Affiche_Message(0, 12);
    Blank(1);
    unsigned char block[kBlockSize];
    for (int b = 0; b < kBlocks; ++b) {
        Lampe(0x28);
        if (dos::read(file, block, kBlockSize) != kBlockSize) {
            Lampe(0x20);
            kLog.Reading(Chemin_D, op);
            dos::close(file);
            return 0;
        }
        for (unsigned char v : block) {
            if (v != 0xFF) {
                Lampe(0x20);
                dos::close(file);
                return 0;
            }
        }
    }
    dos::close(file);
    Lampe(0x30);
    return 1;
}

int Check_RAM() {
    const std::string ram = ImageFile(Chemin_R);
    const std::string id = Identifier(ram);
    if (id.empty()) {
        return 0;
    }
    // An older election is given up, as it is in the EPROM and on the diskette.
    const long stored = DateNumber(id.c_str());
    if (stored > 0 && stored < DateNumber(JETON_ETENDU)) {
        return 0;
    }
    const char closed = ClosedFlag(ram);
    const bool votes =
        ram.find_first_not_of('\xFF', static_cast<size_t>(kAddrVotes)) != std::string::npos;
    if (closed == 0 && !votes) {
        return 0;
    }
    // A second copy that holds a store takes its part as usual: the EPROM when it carries the
    // family marker, the diskette image when it holds this store or one of this election.
    if (Orvan() && (store::EpromHasMarker() ||
                    ram.compare(static_cast<size_t>(kAddrFamily), 5, store::kFamilyMarker) != 0)) {
        return 0;
    }
    const std::string disk = Identifier(ImageFile(Chemin_D));
    if (!disk.empty() && (disk == id || disk == std::string(JETON_ETENDU, 15))) {
        return 0;
    }
    FERMETURE = closed;
    return ThisElection(ram) ? 1 : 2;
}

char Disk_Closed_Flag() {
    const std::string disk = ImageFile(Chemin_D);
    return disk.empty() ? 0 : ClosedFlag(disk);
}

int Ram_Fermee() {
    const std::string ram = ImageFile(Chemin_R);
    return !ram.empty() && ThisElection(ram) && ClosedFlag(ram) != 0 ? 1 : 0;
}

int Reprise_Eprom() {
    if (!Orvan()) {
        return 0;
    }
    const std::string ram = ImageFile(Chemin_R);
    if (ram.empty()) {
        return 0;
    }
    // Erased or being rebuilt: the working copy still holds the store.
    if (ram.compare(kAddrFamily, 5, store::kFamilyMarker) == 0 && !store::EpromHasMarker()) {
        Ram_Eprom_Load();
        return 1;
    }
    // A write cut after the working copy: the EPROM's bytes that differ can still be
    // programmed to the working copy's, and are, the highest address first (a string's first
    // byte last, as it is written). Only whole strings are copied: one whose first byte is
    // erased in the working copy was cut there, and its slot must stay free and erased on
    // the EPROM, where a byte cannot be written twice.
    auto copied = [&](long a) { return ram[static_cast<size_t>(FirstByte(a))] != '\xFF'; };
    Command(0x00);
    bool differs = false;
    for (long a = 0; a < kImageSize; ++a) {
        const unsigned char e = Peek(a);
        const unsigned char r = static_cast<unsigned char>(ram[static_cast<size_t>(a)]);
        if (e != r && copied(a)) {
            if ((e & r) != r) {
                return 0;
            }
            differs = true;
        }
    }
    if (!differs) {
        return 0;
    }
    for (long a = kImageSize - 1; a >= 0; --a) {
        const unsigned char r = static_cast<unsigned char>(ram[static_cast<size_t>(a)]);
        Command(0x00);
        if (Peek(a) != r && copied(a) && !Pulses(a, r, 99, timing)) {
            Command(0x00);
            return 0;
        }
    }
    Command(0x00);
    return 1;
}

void Switch_Support() {
    const bool D = DiskImageExists();
    const bool R = bRecount_Mode != 0;
    const bool O = Orvan();
    if (O && !D && !R) {
        Reprise_Eprom();  // the EPROM is about to become the working copy again
    }
    if (D && !R) {
        Affiche_Message(1, 13);
        if (!O) {
            if (Check_DISK() != 1) {
                Init_Disk();
            }
            Disk_Ram_Load();
            return;
        }
        if (FERMETURE != 0) {
            if (store::EpromHasMarker()) {
                Eprom_Ram_Load();
                return;
            }
            // The EPROM lost the closed store that the diskette image holds: it takes it back
            // through the working copy, and the image stays until it does.
            Disk_Ram_Load();
            if (SUPPORT == 'E') {
                Ram_Eprom_Load();
            }
            return;
        }
        const int16_t noSupport = bNoSupMode;
        SUPPORT = 'R';
        Recupere_E_Variable(kAddrClosed, &FERMETURE, 0);
        const bool read = SUPPORT == 'R';
        SUPPORT = 'E';
        bNoSupMode = noSupport;  // the EPROM is still there
        if (read && FERMETURE == 0) {
            if (Test_Ep() == 1) {
                Disk_Ram_Load();
                Ram_Eprom_Load();
            } else {
                OrvanErase();
            }
        }
        if (SUPPORT != 'R') {
            dos::unlink(Chemin_D);
        }
        return;
    }
    if (D) {
        dos::unlink(Chemin_D);
    }
    if (!O) {
        Init_Disk();
        Disk_Ram_Load();
    } else if (!R) {
        // Not when the EPROM failed its repair: the working copy is then all the store has.
        if (SUPPORT == 'E') {
            Eprom_Ram_Load();
        }
    } else {
        OrvanErase();
    }
}
