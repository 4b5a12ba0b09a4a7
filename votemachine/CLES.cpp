/*
 * Turns the access code into keys and checks the election diskette against its stored MAC.
 * Initialise_Cles repeats the code entry until Verifie_Password accepts it, then fills the key
 * globals. Verifie_Disquette lists, sorts and MACs the files with decryptedMacKey, so
 * Initialise_Cles must have run before it. The steps pass their results through globals: Rfile
 * fills be2Bytes and be2Whole, Remplit fills stru_fichier, and CalculMac fills macResult.
 */
#include "CLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "MESSAGES.h"
#include "dosfile.h"
#include "graphics.h"
#include "sysconst.h"

char fullPassword[11];
char Minicodage[5];
char CMinipassword[9];
BYTE passwordKey[16];
BYTE be2Bytes[32];
BYTE macResult[9];
layout::Rect CODE_KEYS[layout::kKeypadKeys];
std::vector<std::string> stru_fichier;

namespace {

constexpr int kDigits = 10;
constexpr int kPiece = 1024;
constexpr int kKeyBlockRead = 80;
constexpr char kBe2[] = "A:be.2";
constexpr char kFloppy[] = "a:Floppy.be";

// Bytes of be2Bytes written in upper-case hexadecimal only.
int be2Whole = 0;

// The default access code: the setting, or none.
void CodeParDefaut(char* out) {
    out[0] = 0;
    const char* setting = std::getenv("VOTEMACHINE_ACCESS_CODE");
    // Only a setting of exactly ten characters is copied, together with its NUL; otherwise out
    // stays empty.
    if (setting != nullptr && std::strlen(setting) == kDigits)
        std::memcpy(out, setting, kDigits + 1);
}

bool Existe(const char* path) {
    const int handle = dos::open(path, dos::RDONLY | dos::BINARY);
    if (handle < 0)
        return false;
    dos::close(handle);
    return true;
}

bool BeginsWithBe(const char* name) {
    // Only the first two letters count, in either case. This leaves out be.2, which holds the MAC
    // and so cannot be covered by it.
    return (name[0] == 'B' || name[0] == 'b') && (name[1] == 'E' || name[1] == 'e');
}

bool NotCovered(const char* name) {
    static const char* const kNames[] = {"TABLE.URN",  "FE_DSK.BK", "FE_DSK",
                                         "FE_DSK.CRP", "CTRLVOTE",  "LOG.ERR"};
    for (const char* kept : kNames)
        if (std::strcmp(name, kept) == 0)
            return true;
    return BeginsWithBe(name);
}

// The entry line above the keypad with one masking character per digit held.
void Ligne_Saisie(int digits) {
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 95, 639, 120);
    if (digits == 0)
        return;
    char mask[kDigits + 1];
    std::memset(mask, '*', static_cast<std::size_t>(digits));
    mask[digits] = 0;
    setcolor(WHITE);
    Style_Texte(7, LEFT_TEXT, BOTTOM_TEXT);
    outtextxy(265, 110, mask);
}

}  // namespace

int Rfile(const char* path) {
    // Read-only: a write-protected diskette or a read-only be.2 is still read.
    const int handle = dos::open(path, dos::RDONLY | dos::BINARY);
    if (handle < 0)
        return 0;
    char text[64];
    const int got = dos::read(handle, text, sizeof text);
    dos::close(handle);
    if (got < 0)
        return 0;
    // Two hexadecimal characters make one byte, so the 64 characters read at most match the 32
    // bytes of be2Bytes. The count is kept because Verifie_Disquette needs it to tell a complete
    // file from a damaged one.
    be2Whole = macTextToBytes(be2Bytes, text, got);
    return 1;
}

int Rfloppy(BYTE* buffer) {
    const int handle = dos::open(kFloppy, dos::RDONLY | dos::BINARY);
    if (handle < 0)
        return 0;
    dos::read(handle, buffer, kKeyBlockRead);
    dos::close(handle);
    return 1;
}

int Verifie_Password() {
    // The form is checked first, so a malformed code reaches neither the key computation nor the
    // diskette. On success passwordKey stays filled for Initialise_Rijndael.
    if (validatePassword(fullPassword) != 0)
        return 0;
    if (computeKeyFromPassword(passwordKey, fullPassword) != 0)
        return 0;
    return Rfile(kBe2) == 1 ? 1 : 0;
}

int Saisie_Code() {
    Ligne_Saisie(0);
    // Zeroing all eleven bytes also supplies the NUL after the tenth digit.
    std::memset(fullPassword, 0, sizeof fullPassword);
    int digits = 0;
    Curseur_Crayon(1);
    while (digits < kDigits) {
        int x = 0, y = 0;
        const int r = Lit_Crayon(x, y);
        // Initialise_Cles ignores this 0: its loop lets Verifie_Password judge whatever was
        // entered so far.
        if (r == -1)
            return 0;
        if (r != 1)
            continue;
        int key = -1;
        for (int k = 0; k < layout::kKeypadKeys && key < 0; ++k)
            if (layout::Inside(CODE_KEYS[k], x, y, 2))
                key = k;
        if (key < 0)
            continue;
        // Key 10 clears the entry; keys 0 to 8 give '1' to '9' and key 9 gives '0', so key 4
        // enters '5'.
        if (key == 10) {
            std::memset(fullPassword, 0, sizeof fullPassword);
            digits = 0;
        } else {
            fullPassword[digits++] = key == 9 ? '0' : static_cast<char>('1' + key);
        }
        Ligne_Saisie(digits);
    }
    Curseur_Crayon(0);
    setfillstyle(SOLID_FILL, BLACK);
    bar(0, 0, 639, 479);
    return 1;
}

int Initialise_Rijndael() {
    // Starts at zero, so that a file shorter than 80 bytes leaves defined contents in the rest of
    // the block.
    BYTE block[kKeyBlockRead] = {};
    Rfloppy(block);
    const int r = decryptKeys(decryptedMacKey, decryptedEncKey, block, passwordKey);
    secureZero(block, sizeof block);
    return r < 0 ? 0 : 1;
}

void Initialise_RijndaelMini() {
    char extended[11] = {};
    // The short password is stretched into the same 11-byte form as the access code, so that the
    // same key computation serves both.
    extendPassword(extended, CMinipassword);
    computeKeyFromPassword(decryptedMacKeyMini, extended);
    secureZero(extended, sizeof extended);
}

void Initialise_Cles() {
    std::memcpy(Minicodage, sysconst::Minicodage(), 4);
    Minicodage[4] = 0;
    CodeParDefaut(fullPassword);
    while (Verifie_Password() == 0) {
        Ecran_Code_Acces();
        Saisie_Code();
    }
    CMinipassword[0] = fullPassword[0];
    CMinipassword[1] = fullPassword[2];
    CMinipassword[2] = fullPassword[4];
    CMinipassword[3] = fullPassword[6];
    // The code 0123456789 gives 0246; five bytes are copied after it, the four characters of
    // Minicodage and their NUL, which fills the nine bytes.
    std::memcpy(CMinipassword + 4, Minicodage, 5);
    // This test comes before Initialise_Rijndael, which does not look at whether Rfloppy could
    // open the file, so a missing file ends with its own message.
    if (!Existe(kFloppy))
        Erreur_Fatale("a:Floppy.be FILE ERROR");
    if (Initialise_Rijndael() == 0)
        Erreur_Fatale("Initialise_Rijndael FILE ERROR");
    Initialise_RijndaelMini();
    if (!Existe("Machvots.tbl"))
        Erreur_Fatale("Machvots.tbl FILE ERROR");
}

int Remplit() {
    stru_fichier.clear();
    dos::ffblk found;
    // Only an empty search gives 0; a diskette holding nothing but excluded files gives 1 with an
    // empty list.
    if (dos::findfirst("a:*.*", &found, dos::FA_NORMAL) != 0)
        return 0;
    do {
        if (!NotCovered(found.ff_name))
            stru_fichier.emplace_back(found.ff_name);
    } while (dos::findnext(&found) == 0);
    return 1;
}

void SortFiles() {
    // The MAC depends on the order of the files, and the directory order depends on how the
    // diskette was written; sorting makes the result depend on names and contents alone.
    std::sort(stru_fichier.begin(), stru_fichier.end(),
              [](const std::string& a, const std::string& b) {
                  return std::strcmp(a.c_str(), b.c_str()) < 0;
              });
}

// The list of piece MACs grows with the diskette: no file or piece count overflows it.
int CalculMac() {
    std::vector<BYTE> macs;
    for (const std::string& name : stru_fichier) {
        const std::string path = "a:" + name;
        const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
        if (handle < 0)
            return 0;
        BYTE piece[kPiece];
        int got;
        // Pieces never span two files: a file of 2500 bytes gives pieces of 1024, 1024 and 452
        // bytes and adds 24 bytes to the list, while an empty file adds nothing.
        while ((got = dos::read(handle, piece, sizeof piece)) > 0) {
            BYTE mac[9];
            computeMac(mac, 8, piece, got, decryptedMacKey);
            macs.insert(macs.end(), mac, mac + 8);
        }
        dos::close(handle);
    }
    static const BYTE kNothing = 0;
    // An empty list still passes a valid pointer, with length 0.
    const int r = computeMac(macResult, 8, macs.empty() ? &kNothing : macs.data(),
                             static_cast<int>(macs.size()), decryptedMacKey);
    return r == 0 ? 1 : 0;
}

int Verifie_Disquette() {
    if (Remplit() == 0)
        return 0;
    SortFiles();
    if (CalculMac() == 0)
        return 0;
    // be.2 is read again here, so the comparison uses the file now on the diskette and not the
    // bytes kept from the code entry.
    if (Rfile(kBe2) == 0)
        return 0;
    // A be.2 not written whole in upper-case hexadecimal never verifies.
    return be2Whole >= kMacFileBytes && std::memcmp(macResult, be2Bytes + 16, 8) == 0 ? 1 : 0;
}
