// The hardware-description file c:\PcType.dat, read as every station program reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dosfile.h"
#include "fuzzsupport.h"
#include "typepc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::ResetDrives();
    fuzzsupport::Put('c', "PcType.dat",
                     std::string_view(reinterpret_cast<const char*>(data), size));
    const s_Definition d = LoadDefinitionFile();
    (void)d;
    CTypePc pc;
    pc.FromBytes(data, static_cast<long>(size));
    return 0;
}
