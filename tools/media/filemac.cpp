// filemac: writes or verifies the MAC file of one file. The MAC file and the error file lie
// beside the file, its extension replaced by .be and .err. Exit code 1 on success, 0 on any
// failure, which leaves one message in the error file (on standard error when the error file
// cannot be written).
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "crypto.h"
#include "dosfile.h"
#include "mediacommon.h"
#include "mediatools.h"

using media::Byte;

namespace {

constexpr char kUsage[] = "usage: filemac <file> <w|r> <MAC key>\n";

// The path without its extension (drive, directory and name) and the extension without its
// dot, as DOS splits a path.
void SplitExtension(const std::string& path, std::string& stem, std::string& extension) {
    const std::size_t nameStart = path.find_last_of("\\/:") + 1;  // npos + 1 == 0
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart) {
        stem = path;
        extension.clear();
    } else {
        stem = path.substr(0, dot);
        extension = path.substr(dot + 1);
    }
}

class FileMac {
  public:
    FileMac(const std::string& path, const std::string& stem)
        : path_(path), macPath_(stem + ".be"), log_(stem + ".err") {}
    ~FileMac() { secureZero(macKey_, sizeof macKey_); }

    int Run(bool write, const char* keyText);

  private:
    int Fatal(const std::string& message) {
        if (!log_.Append(message)) {
            media::ReportUnlogged("filemac", log_.path(), message);
        }
        return 0;
    }

    std::string path_;
    std::string macPath_;
    media::RunLog log_;
    Byte macKey_[17] = {};
};

int FileMac::Run(bool write, const char* keyText) {
    log_.Delete();
    // A key that is not 32 hexadecimal digits is refused; the error file never shows it.
    if (Hexa_To_Byte(keyText, macKey_) != 0) {
        return Fatal("invalid MAC key.\n");
    }

    const int in = dos::open(path_.c_str(), dos::RDONLY | dos::BINARY);
    if (in < 0) {
        return Fatal(media::Format("Erreur d'ouverture du fichier %s\n", path_.c_str()));
    }
    // The collection grows with the file; up to 3000 pieces it is the fixed buffer's.
    media::PieceMacs pieces(macKey_, false);
    pieces.AddFile(in);
    dos::close(in);
    Byte mac[9];
    pieces.Result(mac);
    const std::string text = media::HexText(mac, 8);

    if (write) {
        dos::unlink(macPath_.c_str());
        const int out =
            dos::open(macPath_.c_str(), dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
        if (out < 0) {
            return Fatal(media::Format("error opening %s", macPath_.c_str()));
        }
        const int written = dos::write(out, text.data(), static_cast<unsigned>(text.size()));
        const int closed = dos::close(out);
        if (written != static_cast<int>(text.size()) || closed != 0) {
            dos::unlink(macPath_.c_str());
            return Fatal(media::Format("error writing %s", macPath_.c_str()));
        }
        return 1;
    }

    const int stored = dos::open(macPath_.c_str(), dos::RDONLY | dos::BINARY);
    if (stored < 0) {
        return Fatal(media::Format("error opening %s", macPath_.c_str()));
    }
    char read[17] = {};
    const int got = dos::read(stored, read, 16);
    dos::close(stored);
    if (got != 16 || text != read) {
        return Fatal(media::Format("Bad macResult '%s'", macPath_.c_str()));
    }
    return 1;
}

}  // namespace

int filemac(int argc, char* argv[]) {
    if (argc < 4) {
        std::fputs(kUsage, stderr);
        return 0;
    }
    const std::string path = argv[1];
    std::string stem;
    std::string extension;
    SplitExtension(path, stem, extension);
    // The MAC file or the error file would be the input itself, which the run deletes.
    if (::strcasecmp(extension.c_str(), "be") == 0 || ::strcasecmp(extension.c_str(), "err") == 0) {
        std::fprintf(stderr, "filemac: %s would be its own MAC or error file.\n", path.c_str());
        return 0;
    }
    FileMac run(path, stem);
    return run.Run(argv[2][0] == 'w' || argv[2][0] == 'W', argv[3]);
}
