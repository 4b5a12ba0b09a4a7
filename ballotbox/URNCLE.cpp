// The ballot box's keys at opening (access code, key block, card-check key) and the
// enciphered backup of the vote store (module URNBE).
#include <cstdio>
#include <cstring>

#include "ERREUR.h"
#include "STORE.h"
#include "URNBE.h"
#include "URNE.h"
#include "VOTE.h"
#include "crypto.h"
#include "dosfile.h"

BYTE derivedKey[16];
BYTE szDataFloppy[kKeyFileRead];
int iDataFloppy;

namespace {

constexpr char kModule[] = "URNBE";
constexpr char kFloppy[] = "a:Floppy.be";
constexpr char kBe2[] = "a:\\be.2";
constexpr char kImage[] = "a:fe_dsk";
constexpr char kCiphered[] = "a:fe_dsk.crp";
// The temporary file of the diskette image, outside every file set the diskette MAC covers.
constexpr char kTemporary[] = "a:FE_DSK.BK";

// The byte count of a file, -1 when it cannot be opened.
long FileSize(const char* path) {
    const int h = dos::open(path, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return -1;
    }
    const long size = dos::filelength(h);
    dos::close(h);
    return size;
}

void BackupDisplay() {
    Affiche_Message(0, 12);
    Affiche(1, " ");
}

void BlankDisplay() {
    Affiche(0, " ");
    Affiche(1, " ");
}

}  // namespace

int Verifie_Password() {
    if (validatePassword(fullPassword) != 0) {
        return 0;
    }
    if (computeKeyFromPassword(derivedKey, fullPassword) != 0) {
        return 0;
    }
    if (Rfile(kBe2) != 1) {
        return -1;
    }
    std::memcpy(iv, urnbe::MacFileBytes(), 16);
    std::memcpy(ivtmp, urnbe::MacFileBytes(), 16);
    return 1;
}

int Rfloppy(BYTE* buffer) {
    const int h = dos::open(kFloppy, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        Erreur_Fichier("Error opening file %s in Rfloppy.\nFile source %s\n", kFloppy, kModule);
        return -1;
    }
    const int got = dos::read(h, buffer, kKeyFileRead);
    dos::close(h);
    if (got < 0) {
        Erreur_Fichier("Error reading from the file %s in Rfloppy function.\nFile source: %s\n",
                       kFloppy, kModule);
        return -1;
    }
    iDataFloppy = got;
    return 1;
}

int Initialise_Rijndael() {
    BYTE block[kKeyFileRead] = {};
    iDataFloppy = 0;
    if (Rfloppy(block) != 1) {
        return -1;
    }
    std::memcpy(szDataFloppy, block, sizeof block);
    const int r = decryptKeys(decryptedMacKey, decryptedEncKey, block, derivedKey);
    secureZero(block, sizeof block);
    if (r < 0) {
        char line[120];
        std::snprintf(line, sizeof line,
                      "Error during decryption in Initialise_Rijndael function.\nFile source: %s\n",
                      kModule);
        Erreur(line);
        return -1;
    }
    return 1;
}

void Initialise_RijndaelMini() {
    char extended[11] = {};
    extendPassword(extended, CMinipassword);
    computeKeyFromPassword(decryptedMacKeyMini, extended);
    secureZero(extended, sizeof extended);
}

int Encrypte_Fe_Dsk() {
    BackupDisplay();
    // The cipher takes the data key as key and the MAC key as IV.
    int r = Encrypt_File(kImage, kTemporary, decryptedEncKey, decryptedMacKey);
    if (r == 1 && dos::replace(kTemporary, kCiphered) != 0) {
        Erreur_Fichier(
            "Error writing to the file %s in Encrypte_Fe_Dsk function.\nFile source: %s\n",
            kCiphered, kModule);
        r = -1;
    }
    if (r == 1) {
        dos::unlink(kImage);
    } else {
        // The plain image stays; an older enciphered copy would not hold the latest votes.
        dos::unlink(kTemporary);
        dos::unlink(kCiphered);
        r = -1;
    }
    BlankDisplay();
    return r;
}

int Decrypte_Fe_Dsk() {
    BackupDisplay();
    int r = Decrypt_File(kCiphered, kTemporary, decryptedEncKey, decryptedMacKey);
    // A torn file or one of another key does not give a whole image.
    if (r == 1 && FileSize(kTemporary) != kImageSize) {
        r = -1;
    }
    if (r == 1 && dos::replace(kTemporary, kImage) != 0) {
        r = -1;
    }
    if (r == 1) {
        dos::unlink(kCiphered);
    } else {
        dos::unlink(kTemporary);
        if (FileSize(kImage) == kImageSize) {
            Erreur_Fichier(
                "The file %s does not decipher into a whole image in Decrypte_Fe_Dsk "
                "function; a:fe_dsk is kept.\nFile source: %s\n",
                kCiphered, kModule);
            r = 1;
        } else {
            r = -1;
        }
    }
    BlankDisplay();
    return r;
}
