/*
 * Reads, writes and tests single bytes of the two image files through the shared handles FEram and
 * FEdsk. The Ram_ and Disk_ functions differ only in the handle and path they pass to common
 * helpers, and they neither open nor close a handle.
 */
#include "IMGFILE.h"

#include <cstdio>

#include "URNE.h"
#include "dosfile.h"

int FEram = -1;
int FEdsk = -1;

namespace {

constexpr store::ModuleLog kLog = store::kEpromLog;

int ReadByte(int handle, char* out, long address) {
    if (dos::lseek(handle, address, SEEK_SET) < 0) {
        return -1;
    }
    unsigned char b = 0;
    const int r = dos::read(handle, &b, 1);
    // On a count of 0 or an error the output byte is cleared as well, but a failed seek leaves it
    // as it was.
    if (r <= 0) {
        *out = 0;
        return r < 0 ? -1 : 0;
    }
    *out = b == 0xFF ? 0 : static_cast<char>(b);
    return 1;
}

int Writed(int handle, long address, const char* path, const char* operation) {
    // Preset to 0xFF, so a read past the end of the file, which returns 0 and stores nothing,
    // counts as not written.
    unsigned char b = 0xFF;
    if (dos::lseek(handle, address, SEEK_SET) < 0 || dos::read(handle, &b, 1) < 0) {
        kLog.Reading(path, operation);
        Sans_Support();
        return 0;
    }
    return b != 0xFF ? 1 : 0;
}

}  // namespace

namespace store {

int WriteByte(int handle, char value, long address) {
    if (dos::lseek(handle, address, SEEK_SET) < 0) {
        return -1;
    }
    return dos::write(handle, &value, 1);
}

}  // namespace store

int Ram_Read(char* out, long address) {
    return ReadByte(FEram, out, address);
}

int Disk_Read(char* out, long address) {
    return ReadByte(FEdsk, out, address);
}

int Ram_Write(char value, long address) {
    return store::WriteByte(FEram, value, address);
}

int Disk_Write(char value, long address) {
    return store::WriteByte(FEdsk, value, address);
}

int Ram_Writed(long address) {
    return Writed(FEram, address, Chemin_R, "Ram_Writed");
}

int Disk_Writed(long address) {
    return Writed(FEdsk, address, Chemin_D, "Disk_Writed");
}

// Whether the diskette copy of the vote store is there to be opened.
bool DiskImageExists() {
    const int h = dos::open(Chemin_D, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return false;
    }
    dos::close(h);
    return true;
}
