// The ballot box's check of the election diskette: its key block Floppy.be unwrapped with the
// access code's key (first input byte odd; else the election's own keys are used), then the
// MAC file be.2 read and compared with the MAC of the diskette's files, the election table
// copied to the hard disk. Input: Floppy.be, be.2, URNE.TBL, MACHVOTS.TBL, cut by kSplit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "URNBE.h"
#include "aesfile.h"
#include "dosfile.h"
#include "enckeys.h"
#include "fuzzkeys.h"
#include "fuzzsupport.h"
#include "psswd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool unwrap = (data[0] & 1) != 0;
    const auto parts = fuzzsupport::Split(data + 1, size - 1, 4);
    fuzzsupport::ResetDrives();
    fuzzsupport::Put('a', "FLOPPY.BE", parts[0]);
    fuzzsupport::Put('a', "BE.2", parts[1]);
    fuzzsupport::Put('a', "URNE.TBL", parts[2]);
    fuzzsupport::Put('a', "MACHVOTS.TBL", parts[3]);
    fuzzsupport::Put('a', "1.DSK", "");
    if (unwrap) {
        BYTE key[16];
        BYTE block[80] = {};
        const int handle = dos::open("a:\\FLOPPY.BE", dos::RDONLY | dos::BINARY);
        if (handle < 0 || computeKeyFromPassword(key, fuzzkeys::kAccessCode) != 0) {
            return 0;
        }
        dos::read(handle, block, sizeof block);
        dos::close(handle);
        decryptKeys(decryptedMacKey, decryptedEncKey, block, key);
    } else {
        BYTE key[17];
        Hexa_To_Byte(fuzzkeys::kMacKey, key);
        std::memcpy(decryptedMacKey, key, 16);
        Hexa_To_Byte(fuzzkeys::kDataKey, key);
        std::memcpy(decryptedEncKey, key, 16);
    }
    Rfile("a:\\BE.2");
    Crc_Rijndael("r", "2", "a:", "a:");
    return 0;
}
