/*
 * Enciphers or deciphers a whole file in chunks through one buffer that is worked on in place.
 * aesfile picks the direction from the mode, derives the output name and copies the global keys;
 * Cipher_File then does the work and deletes the old output only after the key, the IV and the
 * input have been accepted. The two handles, the chunk size and the message text are globals, so
 * one call has to end before the next begins. CallState closes the handles, resets the padding
 * stream and wipes the key material however a call ends, while Fail turns an error into a message
 * for the callback and -1.
 */
#include "aesfile.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "api-fst.h"
#include "dosfile.h"
#include "securezero.h"

BYTE decryptedEncKey[16];
BYTE decryptedMacKey[16];

int handel_Read = -1;
int handel_Write = -1;

namespace {

constexpr long kFirstChunkSize = 16384;
// Outlives a call: Cipher_File only raises it, and aesfileResetChunkSize puts the first value
// back.
long g_chunkSize = kFirstChunkSize;

// Text of the last failure.
char errmsg[AESFILE_FILE_SIZE + 64];

const char kLogPath[] = "a:\\LOG.ERR";
// "Erreur d'écriture du fichier %s\n", the é in code page 850.
const char kWriteError[] =
    "Erreur d'\x82"
    "criture du fichier %s\n";

// Formats the failure, hands it to `fail` and closes the files: the result of a failing call.
int Fail(AesfileFailure fail, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text goes into the shared errmsg, so the pointer handed to the callback holds this message
// only until the next failure. Closing again after a callback such as Erreur2, which closes too,
// does nothing because the handles are already -1.
int Fail(AesfileFailure fail, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(errmsg, sizeof errmsg, format, args);
    va_end(args);
    if (fail != nullptr) {
        fail(errmsg);
    }
    aesfileCloseFiles();
    return -1;
}

// Reads exactly count bytes; false on an error or a short read.
bool ReadFull(int handle, BYTE* buf, long count) {
    long got = 0;
    while (got < count) {
        // A read may deliver less than asked, so the loop asks for the remainder until count is
        // reached. A count of 0 succeeds without reading.
        const int r = dos::read(handle, buf + got, static_cast<unsigned>(count - got));
        if (r <= 0) {
            return false;
        }
        got += r;
    }
    return true;
}

size_t CopyField(char* field, size_t size, const char* arg) {
    if (field == nullptr || size == 0) {
        return 0;
    }
    // Cuts the argument to size - 1 characters, which leaves room for the terminator; a null
    // argument gives an empty field.
    const size_t n = arg == nullptr ? 0 : strnlen(arg, size - 1);
    std::memcpy(field, arg == nullptr ? "" : arg, n);
    field[n] = 0;
    return n;
}

// Offset of the base name: just after the last separator or the drive's colon.
size_t BaseStart(const std::string& p) {
    // "a:fe_dsk" gives 2, "a:\d\x" gives 5, and a bare name gives 0.
    size_t start = 0;
    if (p.size() >= 2 && p[1] == ':') {
        start = 2;
    }
    const size_t sep = p.find_last_of("\\/");
    if (sep != std::string::npos && sep + 1 > start) {
        start = sep + 1;
    }
    return start;
}

}  // namespace

void aesfileCloseFiles() {
    // Setting each handle to -1 after closing makes repeated calls harmless, which the failure
    // path and the CallState destructor rely on.
    if (handel_Read != -1) {
        dos::close(handel_Read);
        handel_Read = -1;
    }
    if (handel_Write != -1) {
        dos::close(handel_Write);
        handel_Write = -1;
    }
}

long aesfileChunkSize() {
    return g_chunkSize;
}

void aesfileResetChunkSize() {
    g_chunkSize = kFirstChunkSize;
}

std::string aesfileDirectory(const char* path) {
    const std::string p = path == nullptr ? "" : path;
    return p.substr(0, BaseStart(p));
}

std::string aesfileReplaceExtension(const char* path, const char* ext) {
    const std::string p = path == nullptr ? "" : path;
    const size_t base = BaseStart(p);
    const size_t dot = p.find_last_of('.');
    // The dot counts only after the first character of the base name. In "a:\d.x\file" the dot at
    // 4 lies before the base at 7, so the path stays whole, and a name such as ".abc" keeps its
    // dot.
    const std::string stem = dot != std::string::npos && dot > base ? p.substr(0, dot) : p;
    return stem + (ext == nullptr ? "" : ext);
}

bool aesfileSameFile(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // Both names are resolved to host paths first, so a DOS path and a host path of the same file
    // compare equal.
    return strcasecmp(dos::HostPath(a).c_str(), dos::HostPath(b).c_str()) == 0;
}

namespace {

// What one call of the procedure holds; released when the call ends, also when a power cut
// unwinds through it.
struct CallState {
    BYTE direction;
    keyInstance key;
    cipherInstance cipher;
    std::unique_ptr<BYTE[]> buffer;
    long bufferSize = 0;

    explicit CallState(BYTE dir) : direction(dir) {
        // Handles left open by a call that never returned, and a stream of this direction
        // left unfinished by an earlier failure, must not carry into this file.
        aesfileCloseFiles();
        padStreamReset(direction);
    }
    ~CallState() {
        aesfileCloseFiles();
        padStreamReset(direction);
        // This body runs before the members are destroyed, so the buffer is wiped while it is
        // still allocated.
        if (buffer != nullptr) {
            secureZero(buffer.get(), static_cast<size_t>(bufferSize));
        }
        secureZero(&key, sizeof key);
        secureZero(&cipher, sizeof cipher);
    }
    // A copy would close the handles and reset the stream a second time, in the middle of a call.
    CallState(const CallState&) = delete;
    CallState& operator=(const CallState&) = delete;
};

}  // namespace

int Cipher_File(BYTE direction, const char* in, const char* out, const BYTE* key16,
                const BYTE* iv16, long skip, AesfileFailure fail) {
    const bool encrypt = direction == DIR_ENCRYPT;
    const char* inName = in == nullptr ? "" : in;
    const char* outName = out == nullptr ? "" : out;
    CallState st(direction);

    // The key and IV come first, so that a bad one fails before any file is touched.
    if (makeKeyBinary(&st.key, direction, key16) < 0) {
        return Fail(fail, "Fichier %s\n\tErreur makeKeyBinary\n", inName);
    }
    if (cipherInitBinary(&st.cipher, iv16) < 0) {
        return Fail(fail, "Fichier %s\n\tErreur cipherInitBinary\n", inName);
    }
    // The input is only read.
    handel_Read = dos::open(inName, dos::RDONLY | dos::BINARY);
    if (handel_Read < 0) {
        // aesfileCloseFiles takes everything but -1 for an open handle, so any negative result is
        // brought to -1.
        handel_Read = -1;
        return Fail(fail, "Erreur d'ouverture du fichier %s\n", inName);
    }
    const long total = dos::filelength(handel_Read);
    if (total < 0) {
        return Fail(fail, "Erreur de lecture du fichier %s\n", inName);
    }
    // Clamps skip to 0..total: skipping 16 bytes of a 10-byte file starts at 10 and leaves a
    // length of 0.
    const long start = skip < 0 ? 0 : (skip < total ? skip : total);
    if (start > 0 && dos::lseek(handel_Read, start, SEEK_SET) != start) {
        return Fail(fail, "Erreur de lecture du fichier %s\n", inName);
    }
    const long length = total - start;
    // A length of 32768 is twice 16384, so the size becomes 16400 and the file splits into 16400
    // and 16368 bytes. Steps of 16 keep every chunk but the last a whole number of AES blocks.
    while (length > g_chunkSize && length % g_chunkSize == 0) {
        g_chunkSize += 16;
    }
    const long chunk = g_chunkSize;
    // With chunks of 16384, a length of 40000 gives 40000 / 16384 + 1 = 3 chunks, the last of 7232
    // bytes. The rounding up by one is right only because the loop above has ruled out exact
    // multiples.
    const long chunks = length <= chunk ? 1 : length / chunk + 1;

    // The output is deleted and created anew; it must not be the input itself.
    if (aesfileSameFile(inName, outName) || dos::unlink(outName) != 0) {
        return Fail(fail, "Erreur d'ouverture du fichier %s\n", outName);
    }
    handel_Write = dos::open(outName, dos::WRONLY | dos::CREAT | dos::APPEND | dos::BINARY);
    if (handel_Write < 0) {
        handel_Write = -1;
        return Fail(fail, "Erreur d'ouverture du fichier %s\n", outName);
    }

    // The extra 16 bytes leave room for the padding, which can lengthen the last chunk by up to
    // one block in place.
    st.bufferSize = (chunks == 1 ? length : chunk) + 16;
    st.buffer.reset(new (std::nothrow) BYTE[static_cast<size_t>(st.bufferSize)]);
    BYTE* buf = st.buffer.get();
    if (buf == nullptr) {
        return Fail(fail, "Erreur de lecture du fichier %s\n", inName);
    }
    for (long i = 0; i < chunks; ++i) {
        const int last = i == chunks - 1 ? 1 : 0;
        const long count = last ? length - i * chunk : chunk;
        if (!ReadFull(handel_Read, buf, count)) {
            return Fail(fail, "Erreur de lecture du fichier %s\n", inName);
        }
        const int r = encrypt ? encryptData2(buf, &st.cipher, &st.key, buf, count, last)
                              : decryptData2(buf, &st.cipher, &st.key, buf, count, last);
        if (r < 0) {
            return Fail(fail,
                        encrypt ? "encryption routine returns error code <%i>\n"
                                : "decryption routine returns error code <%i>\n",
                        r);
        }
        // Only the last chunk changes length through padding, so its size comes from the cipher's
        // result; the others are written at their full size.
        const long size = last ? r : count;
        if (size > 0 && dos::write(handel_Write, buf, static_cast<unsigned>(size)) != size) {
            return Fail(fail, kWriteError, outName);
        }
    }
    dos::close(handel_Read);
    handel_Read = -1;
    // Closing makes the output durable; a failure there is a failed write.
    const int closed = dos::close(handel_Write);
    // Marked closed before the result is tested, so that Fail does not close the same handle
    // twice.
    handel_Write = -1;
    if (closed != 0) {
        return Fail(fail, kWriteError, outName);
    }
    return 1;
}

void Erreur2(const char* msg) {
    // When the log cannot be opened the message is dropped, but the files are still closed.
    if (dos::File* log = dos::fopen(kLogPath, "a")) {
        dos::fputs(msg == nullptr ? "" : msg, log);
        dos::fclose(log);
    }
    aesfileCloseFiles();
}

int Encrypt_File(const char* in, const char* out, const BYTE* key16, const BYTE* iv16) {
    return Cipher_File(DIR_ENCRYPT, in, out, key16, iv16, 0, Erreur2);
}

int Decrypt_File(const char* in, const char* out, const BYTE* key16, const BYTE* iv16) {
    return Cipher_File(DIR_DECRYPT, in, out, key16, iv16, 0, Erreur2);
}

int Read_Param(int argc, char* argv[], char* mode, char* file, char* keyText, char* ivText) {
    char* fields[4] = {mode, file, keyText, ivText};
    const size_t sizes[4] = {AESFILE_MODE_SIZE, AESFILE_FILE_SIZE, AESFILE_HEX_SIZE,
                             AESFILE_HEX_SIZE};
    int copied = 0;
    for (int i = 0; i < 4; ++i) {
        // argv[0] is skipped: field i takes argument i + 1, so mode comes from argv[1].
        const bool present = argv != nullptr && argc > i + 1;
        CopyField(fields[i], sizes[i], present ? argv[i + 1] : nullptr);
        copied += present ? 1 : 0;
    }
    return copied;
}

int Hexa_To_Byte(const char* text, BYTE* out17) {
    if (out17 == nullptr) {
        return -1;
    }
    // Cleared before any check, and filled only after all 32 digits have passed, so a rejected
    // text leaves zeroes and no partial key.
    std::memset(out17, 0, 17);
    // Looking one character past 32 is enough to tell a longer text from a valid one without
    // scanning it to its end.
    if (text == nullptr || strnlen(text, AESFILE_HEX_LEN + 1) != AESFILE_HEX_LEN) {
        return -1;
    }
    BYTE value[AESFILE_HEX_LEN];
    for (int i = 0; i < AESFILE_HEX_LEN; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            value[i] = static_cast<BYTE>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            value[i] = static_cast<BYTE>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            value[i] = static_cast<BYTE>(c - 'a' + 10);
        } else {
            secureZero(value, sizeof value);
            return -1;
        }
    }
    for (int i = 0; i < 16; ++i) {
        // Two digits make a byte, the high one first: "3F" gives (3 << 4) | 15 = 0x3F.
        out17[i] = static_cast<BYTE>((value[2 * i] << 4) | value[2 * i + 1]);
    }
    secureZero(value, sizeof value);
    return 0;
}

int Get_IV_From_File(const char* file, BYTE* iv, int n) {
    if (iv == nullptr || n < 0) {
        return -1;
    }
    // Bytes that the file does not supply keep this zero.
    std::memset(iv, 0, static_cast<size_t>(n));
    const int h = dos::open(file, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return -1;
    }
    int got = 0;
    while (got < n) {
        const int r = dos::read(h, iv + got, static_cast<unsigned>(n - got));
        if (r <= 0) {
            break;
        }
        got += r;
    }
    dos::close(h);
    return 0;
}

int aesfile(int argc, char* argv[]) {
    char mode[AESFILE_MODE_SIZE];
    char file[AESFILE_FILE_SIZE];
    char keyText[AESFILE_HEX_SIZE];
    char ivText[AESFILE_HEX_SIZE];
    Read_Param(argc, argv, mode, file, keyText, ivText);
    // The key and IV texts are not used here, since the keys come from the globals; the copies are
    // wiped at once.
    secureZero(keyText, sizeof keyText);
    secureZero(ivText, sizeof ivText);

    // strchr also finds the terminating zero of its string, so an empty mode has to be excluded
    // separately.
    const bool encrypt = std::strchr("CEce", mode[0]) != nullptr && mode[0] != 0;
    const bool decrypt = mode[0] == 'D' || mode[0] == 'd';
    if (!encrypt && !decrypt) {
        return 1;
    }
    // The log is not to be enciphered or deciphered: a failure line would change the input.
    if (aesfileSameFile(file, kLogPath)) {
        return -1;
    }
    // The field can hold 256 characters, so an argument that is too long still measures more than
    // 255 after the cut.
    if (std::strlen(file) > AESFILE_FILE_LEN) {
        return Fail(Erreur2, "Erreur d'ouverture du fichier %s\n", file);
    }
    BYTE key[16];
    BYTE iv[16];
    std::memcpy(key, decryptedEncKey, 16);
    std::memcpy(iv, decryptedMacKey, 16);
    int r;
    if (encrypt) {
        const std::string out = aesfileReplaceExtension(file, ".crp");
        r = Encrypt_File(file, out.c_str(), key, iv);
    } else {
        // A name without an extension maps to itself, as does a ".crp" input when enciphering;
        // Cipher_File then refuses it because input and output are the same file.
        const std::string out = aesfileReplaceExtension(file, "");
        r = Decrypt_File(file, out.c_str(), key, iv);
    }
    secureZero(key, sizeof key);
    secureZero(iv, sizeof iv);
    return r == -1 ? -1 : 1;
}
