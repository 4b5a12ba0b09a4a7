// Module URNBE of the ballot box: the MAC files be.<n> of the diskettes, the file-set MAC,
// the check of the election diskette against its be.2 and the enciphered result table with
// its be.3, and the ballot box's error log.
//
// MAC file be.<n>: 48 upper-case hexadecimal characters, no line end: a 16-byte IV, then the
// 8-byte file-set MAC. File-set MAC: the MAC of the concatenated 8-byte MACs of every
// 1024-byte piece of every file of the set, in order, all under the election's MAC key.
#pragma once

#include <string>
#include <vector>

#include "crypto.h"

// Key material of the election, set at opening (access code, Floppy.be, be.2); the MAC key
// decryptedMacKey and the data key decryptedEncKey are the cryptography's (aesfile.h).
extern BYTE iv[16];     // the working IV
extern BYTE ivtmp[16];  // the IV of be.2 as read
extern BYTE macResult[9];
extern keyInstance encKeyInst;
extern cipherInstance encCipherInst;

// Checks (mode "r") or writes (mode "W" or "w") a directory's MAC file be.<type>; 1 success,
// -1 failure (logged). ("r", "2", "a:", "a:") checks the election diskette and copies its
// election table to the hard disk; ("W", "3", "c:", "a:") enciphers the result table onto a
// result diskette and writes its be.3.
int Crc_Rijndael(const char* mode, const char* type, const char* source, const char* destination);

// The steps of Crc_Rijndael, on the set-up it made; each 1 or -1.
int Remplit();     // the file set of the current type and directory
void SortFiles();  // sorts it by byte value of the names
int CalculMac();   // the file-set MAC into macResult
int Wmac();        // writes <destination>\be.<type>
int MoveTbl();     // copies a:urne.tbl to c:urne.tbl
int Encrypte();    // enciphers <source>\TABLE.URN to <destination>\TABLE.URN
// Reads a MAC file into the module's buffer (urnbe::MacFileBytes).
int Rfile(const char* path);

// Appends a line to the ballot box's error log a:\LOG.ERR.
void Erreur(const char* text);

// ---------------------------------------------------------------- keys and the store backup
// (module URNBE's part in the ballot box's core, which holds the access code it works on)

// The password key of the access code, the key block as read from a:Floppy.be (at most 80
// bytes) and its byte count, kept for the key file copy of the forced rewrite.
extern BYTE derivedKey[16];
inline constexpr int kKeyFileRead = 80;
extern BYTE szDataFloppy[kKeyFileRead];
extern int iDataFloppy;

// Checks the access code in fullPassword, derives its key and takes the IV of a:\be.2 into iv
// and ivtmp: 1, 0 a wrong access code, -1 be.2 unreadable.
int Verifie_Password();
// Unwraps the MAC key and the data key from a:Floppy.be: 1, or -1 (logged).
int Initialise_Rijndael();
// Derives the card-check key from CMinipassword.
void Initialise_RijndaelMini();
// Reads at most 80 bytes of a:Floppy.be into buffer and their count into iDataFloppy: 1 or -1
// (logged).
int Rfloppy(BYTE* buffer);
// Enciphers a:fe_dsk into a:fe_dsk.crp and removes a:fe_dsk: 1, or -1 (logged) with a:fe_dsk
// kept and no a:fe_dsk.crp left. The cipher writes a temporary file that replaces
// a:fe_dsk.crp only once whole.
int Encrypte_Fe_Dsk();
// Deciphers a:fe_dsk.crp into a:fe_dsk and removes a:fe_dsk.crp: 1. A file that does not
// decipher into a whole image never replaces a:fe_dsk: when a:fe_dsk holds a whole image the
// box goes on from it (1, with a log line); without one the result is -1.
int Decrypte_Fe_Dsk();

namespace urnbe {

// The file set that Remplit built.
const std::vector<std::string>& FileSet();
// Up to 32 bytes decoded from the last MAC file read: the IV, then the MAC at byte 16.
const BYTE* MacFileBytes();
// The lamp shown while pieces are read (the ballot box sets its Light_LED); none by default.
void SetLamp(void (*lamp)(unsigned char code));

}  // namespace urnbe
