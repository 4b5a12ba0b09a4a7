// tableopen: checks a result diskette's MAC file be.3 over the enciphered result table and
// deciphers the table into the output directory. The counting station judges the run by
// LOG.ERR in the output directory, which holds one message after a failure; a failure that
// LOG.ERR cannot take goes to standard error with exit code 1. After a failure the output
// directory holds no result table from an earlier run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "crypto.h"
#include "dosfile.h"
#include "mediacommon.h"
#include "mediatools.h"
#include "sysconst.h"

using media::Byte;

namespace {

constexpr char kUsage[] =
    "usage: tableopen <source directory> <output directory> <MAC key> <data key>\n";

// One run; every failure appends its message to LOG.ERR and ends the run with exit code 0
// (1 when LOG.ERR cannot be written).
class TableOpen {
  public:
    TableOpen(const char* source, const char* output)
        : source_(source), output_(output), log_(media::Join(output_, "LOG.ERR")) {}
    ~TableOpen() {
        secureZero(macKey_, sizeof macKey_);
        secureZero(dataKey_, sizeof dataKey_);
        secureZero(&key_, sizeof key_);
        secureZero(&cipher_, sizeof cipher_);
    }

    int Run(const char* macKeyText, const char* dataKeyText);

  private:
    int Fatal(const std::string& message) {
        if (log_.Append(message)) {
            return 0;
        }
        media::ReportUnlogged("tableopen", log_.path(), message);
        return media::kUnloggedFailure;
    }
    int Decrypte();
    bool OutputIsSourceTable() const;

    std::string source_;
    std::string output_;
    media::RunLog log_;
    Byte macKey_[17] = {};
    Byte dataKey_[17] = {};
    keyInstance key_{};
    cipherInstance cipher_{};
};

// True when the output directory's TABLE.URN is the source's own file (both directories the
// same): that is this diskette's enciphered table, which a failure must not cost.
bool TableOpen::OutputIsSourceTable() const {
    std::error_code ec;
    return std::filesystem::equivalent(dos::HostPath(media::Join(source_, "TABLE.URN")),
                                       dos::HostPath(media::Join(output_, "TABLE.URN")), ec);
}

int TableOpen::Run(const char* macKeyText, const char* dataKeyText) {
    log_.Delete();
    // A table left by an earlier run goes first, so whatever fails below, none is found beside
    // this run's LOG.ERR and taken for this diskette's result.
    if (!OutputIsSourceTable()) {
        dos::unlink(media::Join(output_, "TABLE.URN").c_str());
    }

    // The file set of a result table is the one file TABLE.URN.
    const std::string bePath = media::Join(source_, "be.3");
    Byte be[32] = {};
    if (media::ReadMacFile(bePath, be) < 0) {
        return Fatal(media::Format("error opening %s", bePath.c_str()));
    }
    // The ballot box enciphered the table under the IV of be.3 with four bytes replaced.
    Byte iv[16];
    std::memcpy(iv, be, sizeof iv);
    const char* mini = sysconst::Minicodage();
    for (int i = 0; i < 4; ++i) {
        iv[2 * i] = static_cast<Byte>(mini[i]);
    }

    // A key that is not 32 hexadecimal digits is refused; the log never shows it.
    if (Hexa_To_Byte(macKeyText, macKey_) != 0) {
        return Fatal("invalid MAC key.\n");
    }
    if (Hexa_To_Byte(dataKeyText, dataKey_) != 0) {
        return Fatal("invalid data key.\n");
    }
    makeKeyBinary(&key_, DIR_DECRYPT, dataKey_);
    cipherInitBinary(&cipher_, iv);

    const std::string tablePath = media::Join(source_, "TABLE.URN");
    const int handle = dos::open(tablePath.c_str(), dos::RDONLY | dos::BINARY);
    if (handle < 0) {
        return Fatal(media::Format("Erreur d'ouverture du fichier %s -Mac\n", tablePath.c_str()));
    }
    media::PieceMacs pieces(macKey_, false);
    pieces.AddFile(handle);
    dos::close(handle);
    Byte mac[9];
    pieces.Result(mac);

    const int whole = media::ReadMacFile(bePath, be);
    if (whole < 0) {
        return Fatal(media::Format("error opening %s", bePath.c_str()));
    }
    if (whole < kMacFileBytes || std::memcmp(be + 16, mac, 8) != 0) {
        return Fatal("problem CRC.\n");
    }
    return Decrypte();
}

// Deciphers the whole table in memory, writes it to a temporary file of the output directory
// and only then puts it in place of the output table in one step, so that neither a wrong
// data key nor a failed write ever costs the enciphered table, even when both directories are
// the same. A wrong data key leaves an empty output table (the enciphered one when it is the
// source's own).
int TableOpen::Decrypte() {
    const std::string sourcePath = media::Join(source_, "TABLE.URN");
    const std::string outputPath = media::Join(output_, "TABLE.URN");
    const std::string tempPath = media::Join(output_, "TABLE.TMP");

    const int in = dos::open(sourcePath.c_str(), dos::RDONLY | dos::BINARY);
    if (in < 0) {
        return Fatal(media::Format("Erreur d'ouverture du fichier %s\n", sourcePath.c_str()));
    }
    std::vector<Byte> data;
    Byte chunk[4096];
    int got;
    while ((got = dos::read(in, chunk, sizeof chunk)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
    }
    dos::close(in);
    if (got < 0) {
        return Fatal(media::Format("Erreur de lecture du fichier %s\n", sourcePath.c_str()));
    }

    std::vector<Byte> plain(data.size() + 16);
    const int length =
        decryptData(plain.data(), &cipher_, &key_, data.data(), static_cast<int>(data.size()));
    if (length < 0) {
        if (!OutputIsSourceTable()) {
            const int empty =
                dos::open(outputPath.c_str(), dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
            if (empty >= 0) {
                dos::close(empty);
            }
        }
        return Fatal(media::Format("Erreur de decryptage du fichier %s\n", outputPath.c_str()));
    }

    const int out =
        dos::open(tempPath.c_str(), dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (out < 0) {
        secureZero(plain.data(), plain.size());
        return Fatal(media::Format("Erreur d'ouverture du fichier %s\n", outputPath.c_str()));
    }
    const int written = length == 0 ? 0 : dos::write(out, plain.data(), length);
    const int closed = dos::close(out);
    secureZero(plain.data(), plain.size());
    if (written != length || closed != 0 ||
        dos::replace(tempPath.c_str(), outputPath.c_str()) != 0) {
        dos::unlink(tempPath.c_str());
        return Fatal(
            media::Format("Erreur d'\x82"
                          "criture du fichier %s\n",
                          outputPath.c_str()));
    }
    return 0;
}

}  // namespace

int tableopen(int argc, char* argv[]) {
    if (argc < 5) {
        std::fputs(kUsage, stderr);
        if (argc < 3) {
            return media::kUnloggedFailure;  // no output directory for LOG.ERR
        }
        const media::RunLog log(media::Join(argv[2], "LOG.ERR"));
        log.Delete();
        return log.Append("missing arguments.\n") ? 0 : media::kUnloggedFailure;
    }
    TableOpen run(argv[1], argv[2]);
    return run.Run(argv[3], argv[4]);
}
