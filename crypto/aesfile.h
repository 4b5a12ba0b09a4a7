// The chunked file cipher: AES-128-CBC with padding over a whole file, read and written one
// chunk at a time. The aesfile tool and the ballot box's enciphered vote-store backup share
// it; the ballot box calls `aesfile` in-process with an argument vector.
//
// All file access goes through the DOS file layer, so the paths are DOS paths ("a:fe_dsk")
// or host paths.
#pragma once

#include <string>

#include "alg-fst.h"

// The election's data key and MAC key, filled by the ballot box's key chain. The in-process
// entry enciphers with the data key and uses the MAC key as IV.
extern BYTE decryptedEncKey[16];
extern BYTE decryptedMacKey[16];

// Argument fields. Each holds one character more than the argument may have, so that a longer
// argument shows as such instead of being cut to a valid-looking value.
inline constexpr int AESFILE_FILE_LEN = 255;
inline constexpr int AESFILE_HEX_LEN = 32;
inline constexpr int AESFILE_MODE_SIZE = 2;
inline constexpr int AESFILE_FILE_SIZE = AESFILE_FILE_LEN + 2;
inline constexpr int AESFILE_HEX_SIZE = AESFILE_HEX_LEN + 2;

// File handles of the procedure, -1 when closed.
extern int handel_Read;
extern int handel_Write;
// Closes the input and output files of the file procedure when open and marks them closed.
void aesfileCloseFiles();

// The in-process entry: argv[1] is the mode ('C', 'E', 'c', 'e' encipher to the input's name
// with ".crp"; 'D', 'd' decipher to the name without extension; anything else does nothing),
// argv[2] the input file. 1 on success or when nothing is to be done, -1 on failure after one
// line in a:\LOG.ERR.
int aesfile(int argc, char* argv[]);

// Encipher or decipher one file; 1, or -1 after the failure's line in a:\LOG.ERR.
int Encrypt_File(const char* in, const char* out, const BYTE* key16, const BYTE* iv16);
int Decrypt_File(const char* in, const char* out, const BYTE* key16, const BYTE* iv16);

// Copies arguments 1 to 4, when present, into the mode (AESFILE_MODE_SIZE: the first
// character), file (AESFILE_FILE_SIZE) and key and IV text (AESFILE_HEX_SIZE) fields; absent
// arguments leave empty fields. Returns the number of arguments copied.
int Read_Param(int argc, char* argv[], char* mode, char* file, char* keyText, char* ivText);

// Appends msg to a:\LOG.ERR and closes the files of the procedure.
void Erreur2(const char* msg);

// 32 hexadecimal digits (either case) to 16 bytes, followed by a zero byte: out17 holds 17
// bytes. 0, or -1 when the text is not exactly 32 hexadecimal digits (out17 is then zero).
int Hexa_To_Byte(const char* text, BYTE* out17);

// The first n bytes of a file, zero-filled when the file is shorter; 0, or -1 when it cannot
// be opened.
int Get_IV_From_File(const char* file, BYTE* iv, int n);

// The procedure itself. `skip` bytes at the start of the input are left out (the tool takes
// its IV from them). On failure `fail` receives the formatted message, the files are closed
// and the result is -1; otherwise 1.
using AesfileFailure = void (*)(const char* msg);
int Cipher_File(BYTE direction, const char* in, const char* out, const BYTE* key16,
                const BYTE* iv16, long skip, AesfileFailure fail);

// Chunk size of the procedure: 16384 at start; a file longer than it that is an exact multiple
// of it raises it by 16 (for the rest of the run) until it no longer is, so the last chunk is
// never empty and always gets its padding.
long aesfileChunkSize();
void aesfileResetChunkSize();

// Path helpers: the drive and directory of a path ("a:", "a:\d\", "/tmp/d/"); the path with
// its extension replaced (ext "" drops it); whether two paths name the same host file
// (resolved, without regard to case).
std::string aesfileDirectory(const char* path);
std::string aesfileReplaceExtension(const char* path, const char* ext);
bool aesfileSameFile(const char* a, const char* b);
