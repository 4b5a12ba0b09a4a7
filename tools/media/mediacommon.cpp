/*
 * Builds the paths, messages and MACs that the media tools work with. PieceMacs gathers 8-byte
 * piece MACs across the files it is given, in call order, and Result takes the MAC of that
 * collection; HexText gives its text for writing, ReadMacFile the stored bytes to compare.
 * RunLog::Append reports failure by its result, and ReportUnlogged then carries the line to
 * standard error.
 */
#include "mediacommon.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "crypto.h"
#include "dosfile.h"

namespace media {

std::string Join(const std::string& directory, const std::string& name) {
    return directory + "\\" + name;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, on a copy, because a va_list that vsnprintf has consumed
    // cannot serve the second pass. A failure or an empty result leaves `out` empty.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) {
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

int ReadMacFile(const std::string& path, Byte out[32]) {
    const int handle = dos::open(path.c_str(), dos::RDONLY | dos::BINARY);
    if (handle < 0) {
        return -1;
    }
    char text[64];
    const int got = dos::read(handle, text, sizeof text);
    dos::close(handle);
    // A failed read counts as zero characters, so -1 still means only that the file did not open.
    return macTextToBytes(out, text, got < 0 ? 0 : got);
}

std::string HexText(const Byte* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

void ReportUnlogged(const char* tool, const std::string& logPath, const std::string& line) {
    std::string text = std::string(tool) + ": " + logPath + " cannot be written; the run failed: ";
    text += line;
    if (text.back() != '\n') {
        text += '\n';
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void RunLog::Delete() const {
    dos::unlink(path_.c_str());
}

bool RunLog::Append(const std::string& text) const {
    dos::File* f = dos::fopen(path_.c_str(), "a");
    if (f == nullptr) {
        return false;
    }
    const bool written = text.empty() || dos::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing comes first in the expression so that a failed write still closes the file; its
    // result counts because buffered text may fail only then.
    return dos::fclose(f) == 0 && written;
}

void PieceMacs::AddFile(int handle) {
    Byte piece[1024];
    for (;;) {
        const int got = dos::read(handle, piece, sizeof piece);
        if (got <= 0) {
            return;
        }
        // 3999 MACs take 31992 bytes and the next would make 32000, so they fold to 8 bytes first
        // and the collection goes on at 16.
        if (fold_ && collection_.size() + 8 >= 32000) {
            Byte folded[9];
            computeMac(folded, 8, collection_.data(), static_cast<int>(collection_.size()), key_);
            collection_.assign(folded, folded + 8);
        }
        Byte mac[9];
        computeMac(mac, 8, piece, got, key_);
        collection_.insert(collection_.end(), mac, mac + 8);
    }
}

void PieceMacs::Result(Byte mac[9]) const {
    computeMac(mac, 8, collection_.data(), static_cast<int>(collection_.size()), key_);
}

}  // namespace media
