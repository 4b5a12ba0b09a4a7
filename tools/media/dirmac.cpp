// dirmac: writes or verifies the MAC file be.<n> of a directory, with the election's MAC key
// unwrapped from Floppy.be by the president's access code. LOG.ERR in the output directory
// carries the marker "dirmac" while the run lasts and, after a failure, one message behind it;
// a failure that LOG.ERR cannot take goes to standard error with exit code 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "crypto.h"
#include "dosfile.h"
#include "mediacommon.h"
#include "mediatools.h"

using media::Byte;

namespace {

constexpr char kUsage[] =
    "usage: dirmac <w|r> <file-set number> <access code> <data directory> <output directory> "
    "<key directory>\n";

// Whether a name is in dirmac's file set: every name but the MAC files and the run's log.
bool Covered(const char* name) {
    const bool be = (name[0] == 'B' || name[0] == 'b') && (name[1] == 'E' || name[1] == 'e');
    return !be && std::strcmp(name, "LOG.ERR") != 0;
}

class DirMac {
  public:
    explicit DirMac(char** argv)
        : write_(argv[1][0] == 'w' || argv[1][0] == 'W'),
          macName_(std::string("be.") + std::string(argv[2], argv[2][0] != 0 ? 1 : 0)),
          code_(argv[3]),
          data_(argv[4]),
          output_(argv[5]),
          keys_(argv[6]),
          log_(media::Join(output_, "LOG.ERR")) {}
    ~DirMac() {
        secureZero(passwordKey_, sizeof passwordKey_);
        secureZero(macKey_, sizeof macKey_);
        secureZero(dataKey_, sizeof dataKey_);
        secureZero(block_, sizeof block_);
    }

    int Run();

  private:
    // Logs a failure; the run ends with it.
    int Fatal(const std::string& message) {
        if (!log_.Append(message)) {
            media::ReportUnlogged("dirmac", log_.path(), message);
            unlogged_ = true;
        }
        return -1;
    }
    bool UnwrapKeys(std::string& failure);
    bool CalculMac(const std::string& files, Byte mac[9], std::string& failure);
    int Write();
    int Verify();

    bool write_;
    std::string macName_;
    const char* code_;
    std::string data_;
    std::string output_;
    std::string keys_;
    media::RunLog log_;
    bool unlogged_ = false;  // a failure LOG.ERR could not take
    Byte passwordKey_[16] = {};
    Byte macKey_[16] = {};
    Byte dataKey_[16] = {};
    Byte block_[80] = {};
};

// LOG.ERR tells a failure and the exit code is 0, unless LOG.ERR could not take it.
int DirMac::Run() {
    log_.Delete();
    log_.Append("dirmac");
    if (validatePassword(code_) != 0) {
        Fatal("invalid access code.\n");
    } else if (const int derived = computeKeyFromPassword(passwordKey_, code_); derived != 0) {
        Fatal(media::Format("cipherKey derivation fails with error <%i>\n", derived));
    } else if ((write_ ? Write() : Verify()) == 0) {
        log_.Delete();
    }
    return unlogged_ ? media::kUnloggedFailure : 0;
}

// Reads up to 80 bytes of Floppy.be and unwraps the MAC key and the data key.
bool DirMac::UnwrapKeys(std::string& failure) {
    const std::string path = media::Join(keys_, "Floppy.be");
    const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
    if (handle < 0) {
        failure = "error opening Floppy.be";
        return false;
    }
    dos::read(handle, block_, sizeof block_);
    dos::close(handle);
    const int unwrapped = decryptKeys(macKey_, dataKey_, block_, passwordKey_);
    if (unwrapped < 0) {
        failure = media::Format("problem during decryptKeys: <%i>.\n", unwrapped);
        return false;
    }
    return true;
}

// The file-set MAC: names as the data directory's search returns them, files opened in
// `files`; the piece collection folds before it reaches 32000 bytes.
bool DirMac::CalculMac(const std::string& files, Byte mac[9], std::string& failure) {
    media::PieceMacs pieces(macKey_, true);
    dos::ffblk found;
    const std::string pattern = media::Join(data_, "*.*");
    if (dos::findfirst(pattern.c_str(), &found, dos::FA_NORMAL) != 0) {
        failure = "Aucun fichier \x85 traiter\n";
        return false;
    }
    do {
        if (!Covered(found.ff_name)) {
            continue;
        }
        const std::string path = media::Join(files, found.ff_name);
        const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
        if (handle < 0) {
            failure = media::Format("Erreur d'ouverture du fichier %s\n", path.c_str());
            return false;
        }
        pieces.AddFile(handle);
        dos::close(handle);
    } while (dos::findnext(&found) == 0);
    pieces.Result(mac);
    return true;
}

int DirMac::Write() {
    const std::string ivPath = media::Join(keys_, "ivmac.be");
    Byte ivText[32] = {};
    if (media::ReadMacFile(ivPath, ivText) < 0) {
        return Fatal(media::Format("error opening %s", ivPath.c_str()));
    }
    std::string failure;
    Byte mac[9];
    if (!UnwrapKeys(failure) || !CalculMac(output_, mac, failure)) {
        return Fatal(failure);
    }

    // The MAC file's name is appended to the output argument as it stands.
    const std::string macPath = output_ + macName_;
    const std::string text = media::HexText(ivText, 16) + media::HexText(mac, 8);
    dos::unlink(macPath.c_str());
    const int handle =
        dos::open(macPath.c_str(), dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (handle < 0) {
        return Fatal("error opening mac.be");
    }
    const int written = dos::write(handle, text.data(), static_cast<unsigned>(text.size()));
    const int closed = dos::close(handle);
    if (written != static_cast<int>(text.size()) || closed != 0) {
        dos::unlink(macPath.c_str());
        return Fatal("error writing mac.be");
    }
    return 0;
}

int DirMac::Verify() {
    const std::string macPath = media::Join(data_, macName_);
    Byte be[32] = {};
    if (media::ReadMacFile(macPath, be) < 0) {
        return Fatal(media::Format("error opening %s", macPath.c_str()));
    }
    std::string failure;
    Byte mac[9];
    if (!UnwrapKeys(failure) || !CalculMac(data_, mac, failure)) {
        return Fatal(failure);
    }
    const int whole = media::ReadMacFile(macPath, be);
    if (whole < 0) {
        return Fatal(media::Format("error opening %s", macPath.c_str()));
    }
    if (whole < kMacFileBytes || std::memcmp(be + 16, mac, 8) != 0) {
        return Fatal("problem CRC.\n");
    }
    return 0;
}

}  // namespace

int dirmac(int argc, char* argv[]) {
    if (argc < 7) {
        std::fputs(kUsage, stderr);
        if (argc < 6) {
            return media::kUnloggedFailure;  // no output directory for LOG.ERR
        }
        const media::RunLog log(media::Join(argv[5], "LOG.ERR"));
        log.Delete();
        log.Append("dirmac");
        return log.Append("missing arguments.\n") ? 0 : media::kUnloggedFailure;
    }
    DirMac run(argv);
    return run.Run();
}
