// Pieces shared by the counting-station tools tableopen, dirmac and filemac: paths, the
// hexadecimal MAC files, the key texts, the run log and the piece MACs of a file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace media {

using Byte = unsigned char;

// A directory argument, a backslash and a name, as the tools join them.
std::string Join(const std::string& directory, const std::string& name);

// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads up to 64 characters of a MAC file and converts them into `out` (32 bytes) as every
// program reads a MAC file (macTextToBytes). The file is only read. The number of bytes from
// the first written in upper-case hexadecimal (a MAC file verifies only with kMacFileBytes of
// them), or -1 when the file cannot be opened.
int ReadMacFile(const std::string& path, Byte out[32]);

// Upper-case hexadecimal text of bytes, two digits per byte.
std::string HexText(const Byte* bytes, std::size_t count);

// Exit code of tableopen and dirmac when a failure's line could not be written to LOG.ERR:
// the counting station sees no log, so the exit code tells the failure.
inline constexpr int kUnloggedFailure = 1;

// Writes a failure's line that the log at `logPath` could not take on standard error, after
// the tool's name and the log's path.
void ReportUnlogged(const char* tool, const std::string& logPath, const std::string& line);

// The failure log of a run: each message is appended to the file (text mode) as it comes.
class RunLog {
  public:
    explicit RunLog(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    void Delete() const;
    // Appends the text; false when it could not be written.
    bool Append(const std::string& text) const;

  private:
    std::string path_;
};

// MACs of the 1024-byte pieces of a file, collected in order, 8 bytes each.
class PieceMacs {
  public:
    // With `fold`, the collection is replaced by its own MAC whenever one more piece MAC
    // would bring it to 32000 bytes or more (dirmac's buffer).
    PieceMacs(const Byte* macKey16, bool fold) : key_(macKey16), fold_(fold) {}

    // Reads the open file to its end (a read that returns no byte or fails ends it) and
    // appends the MAC of every piece.
    void AddFile(int handle);
    // The 8-byte MAC of the collection into `mac` (9 bytes: the MAC and a zero byte).
    void Result(Byte mac[9]) const;
    std::size_t size() const { return collection_.size(); }

  private:
    const Byte* key_;
    bool fold_;
    std::vector<Byte> collection_;
};

}  // namespace media
