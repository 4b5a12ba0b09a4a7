// The counting station's tools on a diskette: tableopen on be.3 and TABLE.URN (first input
// byte bit 1: be.3 is made to match the table under the election's MAC key, so that the
// deciphering is reached), dirmac verifying be.<n> with the MAC key unwrapped from Floppy.be,
// filemac verifying a file's MAC file. The first byte's low bits choose the tool. Input after
// it: the MAC file, the data file, Floppy.be, cut by kSplit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "aesfile.h"
#include "dosfile.h"
#include "fuzzkeys.h"
#include "fuzzsupport.h"
#include "mediacommon.h"
#include "mediatools.h"

namespace {

int Run(int (*tool)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return tool(static_cast<int>(args.size()), argv.data());
}

// be.3 for the table as the ballot box writes it: the IV (the input's first 16 bytes) and the
// table's MAC, in hexadecimal.
std::string MatchingBe3(std::string_view input, const std::string& table) {
    media::Byte key[17];
    Hexa_To_Byte(fuzzkeys::kMacKey, key);
    media::PieceMacs pieces(key, false);
    const int handle = dos::open(table.c_str(), dos::RDONLY | dos::BINARY);
    if (handle >= 0) {
        pieces.AddFile(handle);
        dos::close(handle);
    }
    media::Byte mac[9];
    pieces.Result(mac);
    media::Byte iv[16] = {};
    std::memcpy(iv, input.data(), std::min<std::size_t>(input.size(), sizeof iv));
    return media::HexText(iv, sizeof iv) + media::HexText(mac, 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const int mode = data[0];
    const auto parts = fuzzsupport::Split(data + 1, size - 1, 3);
    fuzzsupport::ResetDrives();
    const std::string a = fuzzsupport::HostPath('a', "");
    const std::string c = fuzzsupport::HostPath('c', "");
    switch (mode % 3) {
        case 0:
            fuzzsupport::Put('a', "TABLE.URN", parts[1]);
            fuzzsupport::Put(
                'a', "be.3",
                (mode & 4) != 0 ? MatchingBe3(parts[0], a + "TABLE.URN") : std::string(parts[0]));
            Run(tableopen, {"tableopen", a, c, fuzzkeys::kMacKey, fuzzkeys::kDataKey});
            break;
        case 1:
            fuzzsupport::Put('a', "be.2", parts[0]);
            fuzzsupport::Put('a', "URNE.TBL", parts[1]);
            fuzzsupport::Put('a', "Floppy.be", parts[2]);
            Run(dirmac, {"dirmac", "r", "2", fuzzkeys::kAccessCode, a, c, a});
            break;
        default:
            fuzzsupport::Put('a', "TABLE.be", parts[0]);
            fuzzsupport::Put('a', "TABLE.URN", parts[1]);
            Run(filemac, {"filemac", a + "TABLE.URN", "r", fuzzkeys::kMacKey});
            break;
    }
    return 0;
}
