// The voting machine's keys and diskette check: the access code's key, the MAC file be.2, the
// key block Floppy.be unwrapped, and the MAC of the diskette's files compared with be.2.
// Input: Floppy.be, be.2, machvots.tbl, cut by kSplit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CLES.h"
#include "dosfile.h"
#include "fuzzkeys.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::Split(data, size, 3);
    fuzzsupport::ResetDrives();
    fuzzsupport::Put('a', "FLOPPY.BE", parts[0]);
    fuzzsupport::Put('a', "BE.2", parts[1]);
    fuzzsupport::Put('a', "MACHVOTS.TBL", parts[2]);
    std::memcpy(fullPassword, fuzzkeys::kAccessCode, sizeof fullPassword);
    if (Verifie_Password() == 1 && Initialise_Rijndael() == 1) {
        Verifie_Disquette();
    }
    return 0;
}
