/*
 * Computes or checks a MAC over a set of election files, kept as text in a be.<type> file.
 * Crc_Rijndael drives the run: it stores the type and directories in the shared CrcRun, Remplit
 * fills the file list, type 2 sorts it, and CalculMac leaves its result in macResult. A write run
 * enciphers the result table first for type 3 and saves the MAC with Wmac; a verify run copies the
 * election table to c: and compares macResult with the bytes Rfile read. This state is global, so
 * one run has to end before the next begins.
 */
#include "URNBE.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dosfile.h"
#include "sysconst.h"

BYTE iv[16];
BYTE ivtmp[16];
BYTE macResult[9];
keyInstance encKeyInst;
cipherInstance encCipherInst;

namespace {

constexpr char kModule[] = "URNBE";

// Settings and file list of the current run. The list holds bare names; CalculMac joins them to
// the destination for type 3 and to the source otherwise.
struct CrcRun {
    std::string type;
    std::string source;
    std::string destination;
    std::vector<std::string> files;
};

CrcRun& Run() {
    static CrcRun run;
    return run;
}

// The decoded be file: bytes 0 to 15 are the IV and 16 to 23 the MAC, so the 48 characters Wmac
// writes fill 24 of the 32 bytes.
BYTE g_macFile[32];
int g_macFileWhole = 0;  // bytes of g_macFile written in upper-case hexadecimal only
void (*g_lamp)(unsigned char) = nullptr;

// Formats a log line of this module: the first %s the file, the second the module.
void Log(const char* format, const std::string& file) {
    char line[300];
    std::snprintf(line, sizeof line, format, file.c_str(), kModule);
    Erreur(line);
}

void LogModule(const char* format) {
    char line[200];
    std::snprintf(line, sizeof line, format, kModule);
    Erreur(line);
}

std::string Join(const std::string& directory, const std::string& name) {
    return directory + "\\" + name;
}

// Keeps the be files out of the set, since a MAC cannot cover the file that stores it. Any other
// name starting with these two letters is left out too.
bool BeginsWithBe(const char* name) {
    return (name[0] == 'B' || name[0] == 'b') && (name[1] == 'E' || name[1] == 'e');
}

// Names the ballot box keeps on a diskette beside the election's files.
bool KeptOutOfSet2(const char* name) {
    // LOG.ERR grows whenever Erreur adds a line, so with it in the set a logged message would
    // change the MAC.
    static const char* const kNames[] = {"TABLE.URN",  "FE_DSK.BK", "FE_DSK",
                                         "FE_DSK.CRP", "LOG.ERR",   "CTRLVOTE"};
    for (const char* kept : kNames) {
        if (std::strcmp(name, kept) == 0) {
            return true;
        }
    }
    return false;
}

// Reads a whole file; false on an open or read failure (`opened` tells which).
bool ReadWhole(const std::string& path, std::vector<BYTE>& data, bool& opened) {
    data.clear();
    const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
    opened = handle >= 0;
    if (!opened) {
        return false;
    }
    BYTE chunk[1024];
    int got;
    while ((got = dos::read(handle, chunk, sizeof chunk)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
    }
    dos::close(handle);
    // Zero means end of file and a negative count a read error, after which data may hold the part
    // read so far. An empty file succeeds with no bytes.
    return got == 0;
}

// Deletes and creates a file, writes the bytes and closes it: 0, -1 when it cannot be
// created, -2 when it was not written whole.
int WriteNew(const std::string& path, const void* data, std::size_t size, int createFlags) {
    dos::unlink(path.c_str());
    const int handle = dos::open(path.c_str(), dos::WRONLY | dos::BINARY | createFlags);
    if (handle < 0) {
        return -1;
    }
    const int written = size == 0 ? 0 : dos::write(handle, data, static_cast<unsigned>(size));
    // The result of the close counts too, as a late write failure may only show there. After -2
    // the file stays in place, perhaps incomplete.
    const int closed = dos::close(handle);
    return written == static_cast<int>(size) && closed == 0 ? 0 : -2;
}

}  // namespace

// The log is opened and closed for each text, so no line waits in an open file for the next one.
// When the log cannot be opened, the text is dropped and the caller carries on.
void Erreur(const char* text) {
    dos::File* log = dos::fopen("a:\\LOG.ERR", "a");
    if (log == nullptr) {
        return;
    }
    dos::fputs(text, log);
    dos::fclose(log);
}

int Rfile(const char* path) {
    const int handle = dos::open(path, dos::RDONLY | dos::BINARY);
    if (handle < 0) {
        Log("Error opening file %s in Rfile.\nFile source %s\n", path);
        return -1;
    }
    char text[64];
    const int got = dos::read(handle, text, sizeof text);
    dos::close(handle);
    if (got < 0) {
        Log("Error reading from the file %s in Rfile function.\nFile source: %s\n", path);
        return -1;
    }
    // Bytes a short file does not give stay zero, never those of an earlier file.
    g_macFileWhole = macTextToBytes(g_macFile, text, got);
    return 1;
}

int Remplit() {
    CrcRun& run = Run();
    run.files.clear();
    if (run.type == "3") {
        run.files.push_back("TABLE.URN");
        return 1;
    }
    const std::string pattern = Join(run.source, "*.*");
    dos::ffblk found;
    if (dos::findfirst(pattern.c_str(), &found, dos::FA_NORMAL) != 0) {
        LogModule("Files not found in Remplit function.\nFile source %s\n");
        return -1;
    }
    do {
        if (BeginsWithBe(found.ff_name) || (run.type == "2" && KeptOutOfSet2(found.ff_name))) {
            // In a do-while loop, continue jumps to the condition, so findnext still moves to the
            // next entry.
            continue;
        }
        run.files.push_back(found.ff_name);
    } while (dos::findnext(&found) == 0);
    return 1;
}

// The MAC depends on the order of the files, and a directory search promises none. Byte order
// gives the same sequence for the same names; A10.DAT, for example, comes before A2.DAT.
void SortFiles() {
    std::vector<std::string>& files = Run().files;
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
}

// Works on two levels: each piece of up to 1024 bytes gets an 8-byte MAC, and macResult is the MAC
// of those MACs joined in file order. A file of 2500 bytes is read as 1024, 1024 and 452 bytes and
// adds 24 bytes to the collection; an empty file adds none. Another piece size would give another
// result, and be files already written would no longer match.
int CalculMac() {
    CrcRun& run = Run();
    // For type 3 the MAC covers the enciphered table that Encrypte wrote to the destination, not
    // the plain one in the source.
    const std::string& directory = run.type == "3" ? run.destination : run.source;
    std::vector<BYTE> collection;
    unsigned char lamp = 0x30;
    for (const std::string& name : run.files) {
        const std::string path = Join(directory, name);
        const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
        if (handle < 0) {
            Log("Error opening file %s in CalculMac function.\nFile source: %s\n", path);
            return -1;
        }
        BYTE piece[1024];
        int got;
        while ((got = dos::read(handle, piece, sizeof piece)) > 0) {
            lamp = lamp == 0x30 ? 0x28 : 0x30;
            if (g_lamp != nullptr) {
                g_lamp(lamp);
            }
            BYTE mac[9];
            computeMac(mac, 8, piece, got, decryptedMacKey);
            collection.insert(collection.end(), mac, mac + 8);
        }
        dos::close(handle);
    }
    computeMac(macResult, 8, collection.data(), static_cast<int>(collection.size()),
               decryptedMacKey);
    return 1;
}

int Wmac() {
    const CrcRun& run = Run();
    const std::string path = run.destination + "\\be." + run.type;
    // Holds 32 digits of IV, 16 of MAC and a final zero. The last snprintf starts at 46 and puts
    // its zero at 48, which is not written to the file.
    char text[49];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(text + 2 * i, 3, "%02X", ivtmp[i]);
    }
    for (int i = 0; i < 8; ++i) {
        std::snprintf(text + 32 + 2 * i, 3, "%02X", macResult[i]);
    }
    const int result = WriteNew(path, text, 48, dos::CREAT | dos::TRUNC);
    if (result == -1) {
        Log("Error opening file %s in Wmac function.\nFile source: %s\n", path);
        return -1;
    }
    if (result != 0) {
        Log("Error writing to the file %s in Wmac function.\nFile source: %s\n", path);
        return -1;
    }
    return 1;
}

// Copies the whole election table (a table longer than one 1024-byte read included).
int MoveTbl() {
    std::vector<BYTE> table;
    bool opened;
    if (!ReadWhole("a:urne.tbl", table, opened)) {
        LogModule(opened ? "Error reading from the file A:urne.tbl in MoveTbl function.\nFile "
                           "source %s\n"
                         : "Error opening file A:urne.tbl in MoveTbl function.\nFile source %s\n");
        return -1;
    }
    const int result = WriteNew("c:urne.tbl", table.data(), table.size(), dos::CREAT | dos::TRUNC);
    if (result == -1) {
        LogModule("Error opening file C:urne.tbl in MoveTbl function.\nFile source %s\n");
        return -1;
    }
    if (result != 0) {
        LogModule("Error writing to the file C:urne.tbl in MoveTbl function.\nFile source: %s\n");
        return -1;
    }
    return 1;
}

// Enciphers the whole result table with the data key under the working IV.
int Encrypte() {
    const CrcRun& run = Run();
    const std::string in = Join(run.source, "TABLE.URN");
    const std::string out = Join(run.destination, "TABLE.URN");
    std::vector<BYTE> plain;
    bool opened;
    if (!ReadWhole(in, plain, opened)) {
        Log(opened ? "Error reading from the file %s in Encrypte function.\nFile source %s\n"
                   : "Error opening file %s in Encrypte function.\nFile source %s\n",
            in);
        return -1;
    }
    // Leaves one 16-byte cipher block for the output to outgrow the plain text. The returned
    // length, not the buffer size, decides how much is written.
    std::vector<BYTE> cipher(plain.size() + 16);
    const int length = encryptData(cipher.data(), &encCipherInst, &encKeyInst, plain.data(),
                                   static_cast<int>(plain.size()));
    if (length < 0) {
        Log("Error writing to the file %s in Encrypte function.\nFile source %s\n", out);
        return -1;
    }
    // EXCL makes the creation fail if the deletion in WriteNew left an old file in place.
    const int result =
        WriteNew(out, cipher.data(), static_cast<std::size_t>(length), dos::CREAT | dos::EXCL);
    if (result == -1) {
        Log("Error opening file %s in Encrypte function.\nFile source %s\n", out);
        return -1;
    }
    if (result != 0) {
        Log("Error writing to the file %s in Encrypte function.\nFile source %s\n", out);
        return -1;
    }
    return 1;
}

// Returns 1 on success and -1 on any failure. Only the first letter of mode counts: W or w writes,
// anything else verifies. The MAC key must be ready before either kind of run; a write run also
// needs ivtmp, and for type 3 iv and the data key, since no step of the run fills them.
int Crc_Rijndael(const char* mode, const char* type, const char* source, const char* destination) {
    CrcRun& run = Run();
    run.type = type;
    run.source = source;
    run.destination = destination;
    const bool write = mode[0] == 'W' || mode[0] == 'w';

    if (Remplit() != 1) {
        return -1;
    }
    if (run.type == "2") {
        SortFiles();
    }

    if (!write) {
        if (MoveTbl() != 1 || CalculMac() != 1) {
            return -1;
        }
        // Verifying reads the be file from the source, whereas Wmac writes it to the destination.
        const std::string path = run.source + "\\be." + run.type;
        if (Rfile(path.c_str()) != 1) {
            return -1;
        }
        // A MAC file not written whole in upper-case hexadecimal never verifies.
        return g_macFileWhole >= kMacFileBytes && std::memcmp(g_macFile + 16, macResult, 8) == 0
                   ? 1
                   : -1;
    }

    if (run.type == "3") {
        // The table is enciphered under the IV of be.2 with four bytes replaced; be.3 keeps
        // the IV of be.2 as it was read.
        const char* mini = sysconst::Minicodage();
        // Replaces bytes 0, 2, 4 and 6 of the global iv, which stays changed after the run. Wmac
        // writes ivtmp, which this loop leaves alone.
        for (int i = 0; i < 4; ++i) {
            iv[2 * i] = static_cast<BYTE>(mini[i]);
        }
        // The key and IV have to be set before Encrypte uses them, and Encrypte has to finish
        // before CalculMac reads its output.
        makeKeyBinary(&encKeyInst, DIR_ENCRYPT, decryptedEncKey);
        cipherInitBinary(&encCipherInst, iv);
        if (Encrypte() != 1) {
            return -1;
        }
    }
    if (CalculMac() != 1) {
        return -1;
    }
    return Wmac();
}

namespace urnbe {

// Refers to the live list, which the next Remplit clears and refills.
const std::vector<std::string>& FileSet() {
    return Run().files;
}

const BYTE* MacFileBytes() {
    return g_macFile;
}

void SetLamp(void (*lamp)(unsigned char code)) {
    g_lamp = lamp;
}

}  // namespace urnbe
