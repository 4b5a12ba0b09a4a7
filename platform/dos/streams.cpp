// Streams: the DOS C library's FILE over handles, with its read-ahead buffer.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "dosfile.h"
#include "fileinternal.h"

namespace dos {

namespace {
constexpr char kCtrlZ = 0x1A;
}  // namespace

// The host descriptor runs ahead of the reader: bytes from pos to the end of buffer are already
// read from the host but not yet handed out. The stream's true position is therefore the host
// position minus Unread(), and whatever moves or writes must settle that difference first.
struct File {
    int handle = -1;
    bool text = true;
    bool readable = false;
    bool writable = false;
    bool eof = false;
    bool error = false;
    std::vector<char> buffer;  // raw bytes read ahead
    size_t pos = 0;

    size_t Unread() const { return buffer.size() - pos; }

    // Moves the host position back over the bytes read ahead, so writes and seeks land where
    // the reader is.
    void DropReadAhead() {
        // After a read of 4096 bytes of which 10 were taken, this seeks back by 4086. The buffer
        // must still be intact here, since Unread() is computed from it.
        if (Unread() > 0) {
            ::lseek(internal::HandleFd(handle), -static_cast<off_t>(Unread()), SEEK_CUR);
        }
        buffer.clear();
        pos = 0;
    }

    // Next raw byte, or -1 at the end of the file or the data.
    int RawByte() {
        if (pos == buffer.size()) {
            buffer.resize(4096);
            pos = 0;
            const ssize_t r = ::read(internal::HandleFd(handle), buffer.data(), buffer.size());
            // End of file and a failed read both set eof, which stops Byte() from asking again; a
            // failure sets error as well. The buffer is emptied so that Unread() is 0 and the
            // position stays right.
            if (r <= 0) {
                buffer.clear();
                if (r < 0) {
                    error = true;
                }
                eof = true;
                return -1;
            }
            buffer.resize(static_cast<size_t>(r));
        }
        // The cast keeps a byte of 0xFF at 255, distinct from the -1 that marks the end.
        return static_cast<unsigned char>(buffer[pos++]);
    }

    // Next byte in the stream's mode, or -1.
    int Byte() {
        if (!readable || eof) {
            return -1;
        }
        for (;;) {
            const int c = RawByte();
            if (c < 0) {
                return -1;
            }
            if (text && c == kCtrlZ) {
                eof = true;
                // With the position on the mark, ftell reports the end of the text, and a later
                // write replaces the Ctrl-Z instead of landing behind it.
                --pos;  // stay on the Ctrl-Z
                return -1;
            }
            // Carriage returns are dropped wherever they stand, so "a\r\nb" is read as "a\nb".
            if (text && c == '\r') {
                continue;
            }
            return c;
        }
    }
};

File* fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
        case 'r':
            flags = plus ? RDWR : RDONLY;
            break;
        case 'w':
            flags = (plus ? RDWR : WRONLY) | CREAT | TRUNC;
            break;
        case 'a':
            flags = (plus ? RDWR : WRONLY) | CREAT | APPEND;
            break;
        default:
            return nullptr;
    }
    const bool binary = std::strchr(mode, 'b') != nullptr;
    flags |= binary ? BINARY : TEXT;
    const int handle = open(path, flags);
    if (handle < 0) {
        return nullptr;
    }
    auto* f = new File;
    f->handle = handle;
    f->text = !binary;
    // Mode 'r' reads, 'w' and 'a' write, and a plus adds the other direction.
    f->readable = mode[0] == 'r' || plus;
    f->writable = mode[0] != 'r' || plus;
    return f;
}

int fclose(File* f) {
    if (f == nullptr) {
        return -1;
    }
    const int r = close(f->handle);
    delete f;
    return r == 0 ? 0 : -1;
}

size_t fread(void* buf, size_t size, size_t count, File* f) {
    if (f == nullptr || buf == nullptr || size == 0) {
        return 0;
    }
    char* out = static_cast<char*>(buf);
    const size_t want = size * count;
    size_t got = 0;
    while (got < want) {
        const int c = f->Byte();
        if (c < 0) {
            break;
        }
        out[got++] = static_cast<char>(c);
    }
    // Whole items are counted: 10 bytes read with a size of 4 give 2, though the last 2 bytes are
    // in the buffer and have been consumed.
    return got / size;
}

size_t fwrite(const void* buf, size_t size, size_t count, File* f) {
    if (f == nullptr || buf == nullptr || size == 0 || !f->writable) {
        return 0;
    }
    // Without this the bytes would land where the read-ahead stopped, up to 4096 bytes beyond the
    // reader.
    f->DropReadAhead();
    const int w = internal::WriteHandle(f->handle, buf, static_cast<unsigned>(size * count));
    if (w < 0) {
        f->error = true;
        return 0;
    }
    if (static_cast<size_t>(w) < size * count) {
        f->error = true;  // the disk is full
    }
    return static_cast<size_t>(w) / size;
}

int fgetc(File* f) {
    return f == nullptr ? -1 : f->Byte();
}

char* fgets(char* buf, int size, File* f) {
    if (f == nullptr || buf == nullptr || size <= 0) {
        return nullptr;
    }
    int n = 0;
    // One place is kept for the closing NUL. A line that does not fit is continued by the next
    // call, and the newline is stored when it is reached.
    while (n < size - 1) {
        const int c = f->Byte();
        if (c < 0) {
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buf[n] = 0;
    return n == 0 ? nullptr : buf;
}

int fputs(const char* text, File* f) {
    if (text == nullptr) {
        return -1;
    }
    if (f == nullptr) {
        return -1;
    }
    const size_t n = std::strlen(text);
    return n == 0 || fwrite(text, 1, n, f) == n ? 0 : -1;
}

int vfprintf(File* f, const char* format, va_list args) {
    if (f == nullptr || format == nullptr) {
        return -1;
    }
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // leaves args for the real formatting.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        return -1;
    }
    // The extra character holds the NUL that vsnprintf writes; it is cut off again before the text
    // goes to the file.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    if (n > 0 && fwrite(text.data(), 1, text.size(), f) != text.size()) {
        return -1;
    }
    return n;
}

int fprintf(File* f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vfprintf(f, format, args);
    va_end(args);
    return n;
}

int fseek(File* f, long offset, int whence) {
    if (f == nullptr) {
        return -1;
    }
    // Must come before the seek: an offset relative to the current position would otherwise count
    // from the end of the read-ahead.
    f->DropReadAhead();
    // Moving away from the end, or from a Ctrl-Z, lets Byte() read again.
    f->eof = false;
    return lseek(f->handle, offset, whence) < 0 ? -1 : 0;
}

long ftell(File* f) {
    if (f == nullptr) {
        return -1;
    }
    const off_t at = ::lseek(internal::HandleFd(f->handle), 0, SEEK_CUR);
    // With the host at 4096 and 4086 bytes unread, the answer is 10. The buffer is left as it is.
    return at < 0 ? -1 : static_cast<long>(at - static_cast<off_t>(f->Unread()));
}

int feof(File* f) {
    return f != nullptr && f->eof ? 1 : 0;
}

int ferror(File* f) {
    return f != nullptr && f->error ? 1 : 0;
}

// Nothing is held back for writing, as fwrite passes its bytes on at once, so there is nothing to
// flush.
int fflush(File* f) {
    return f == nullptr ? -1 : 0;
}

}  // namespace dos
