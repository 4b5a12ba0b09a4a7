#include "aesfile_tool.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "crypto.h"
#include "dosfile.h"

namespace {

std::string g_logPath;
// A failure's line that log.err could not take; the run then ends with exit code 1.
bool g_unlogged = false;

// Format texts of the failures this front end adds to the file procedure's.
const char kOpenError[] = "Erreur d'ouverture du fichier %s\n";
const char kIvFileError[] = "error opening %s";
const char kKeyError[] = "Erreur de format de la cle\n";
const char kIvError[] = "Erreur de format de l'IV\n";

// Appends the message to the run's log.err and closes the files of the run. When log.err
// cannot be written, the message goes to standard error.
void Erreur_Fatale(const char* msg) {
    const std::string text = msg == nullptr ? "" : msg;
    bool logged = false;
    if (dos::File* log = dos::fopen(g_logPath.c_str(), "a")) {
        logged = dos::fputs(text.c_str(), log) >= 0;
        logged = dos::fclose(log) == 0 && logged;
    }
    if (!logged) {
        std::fprintf(stderr, "aesfile: %s cannot be written; the run failed: %s%s",
                     g_logPath.c_str(), text.c_str(),
                     !text.empty() && text.back() == '\n' ? "" : "\n");
        g_unlogged = true;
    }
    aesfileCloseFiles();
}

void Fatal(const char* format, const char* name) {
    char msg[AESFILE_FILE_SIZE + 64];
    std::snprintf(msg, sizeof msg, format, name);
    Erreur_Fatale(msg);
}

struct Secrets {
    char keyText[AESFILE_HEX_SIZE];
    char ivText[AESFILE_HEX_SIZE];
    BYTE key[17];
    BYTE iv[17];
    ~Secrets() { secureZero(this, sizeof *this); }
};

// The run itself; false when it failed (the log then stays behind).
bool Run(const char* mode, const char* file, Secrets& s) {
    const bool encrypt = mode[0] != 0 && std::strchr("CEce", mode[0]) != nullptr;
    const bool decrypt = mode[0] == 'D' || mode[0] == 'd';
    if (!encrypt && !decrypt) {
        return true;
    }
    if (std::strlen(file) > AESFILE_FILE_LEN) {
        Fatal(kOpenError, file);
        return false;
    }
    // Key and IV texts that are not 32 hexadecimal digits are refused, and never repeated.
    if (Hexa_To_Byte(s.keyText, s.key) != 0) {
        Erreur_Fatale(kKeyError);
        return false;
    }
    if (s.ivText[0] != 0 && Hexa_To_Byte(s.ivText, s.iv) != 0) {
        Erreur_Fatale(kIvError);
        return false;
    }
    long skip = 0;
    if (encrypt && s.ivText[0] == 0) {
        if (Get_IV_From_File(file, s.iv, 16) != 0) {
            Fatal(kIvFileError, file);
            return false;
        }
        skip = 16;
    }
    const std::string out = aesfileReplaceExtension(file, encrypt ? ".bin" : ".zip");
    return Cipher_File(encrypt ? DIR_ENCRYPT : DIR_DECRYPT, file, out.c_str(), s.key, s.iv, skip,
                       Erreur_Fatale) == 1;
}

}  // namespace

int aesfile_main(int argc, char** argv) {
    char mode[AESFILE_MODE_SIZE];
    char file[AESFILE_FILE_SIZE];
    Secrets s{};
    Read_Param(argc, argv, mode, file, s.keyText, s.ivText);

    g_logPath = aesfileDirectory(file) + "log.err";
    g_unlogged = false;
    // The log is deleted at start: it must not be the input itself. The log that stays
    // behind (the input) shows that nothing was done.
    if (file[0] != 0 && aesfileSameFile(file, g_logPath.c_str())) {
        return 0;
    }
    dos::unlink(g_logPath.c_str());
    if (dos::File* log = dos::fopen(g_logPath.c_str(), "a")) {
        dos::fputs("Problem with aesfile\n", log);
        dos::fclose(log);
    }
    if (Run(mode, file, s)) {
        dos::unlink(g_logPath.c_str());
    }
    return g_unlogged ? 1 : 0;
}
