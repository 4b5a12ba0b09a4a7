// The ballot box's message file MSG_1: loaded into the message table, then every message used
// as the format text it is on the display (a number, or a text, put in).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "URNE.h"
#include "VARIABLE.h"
#include "dosfile.h"
#include "fuzzsupport.h"
#include "video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::ResetDrives();
    fuzzsupport::Put('a', "MSG_1", std::string_view(reinterpret_cast<const char*>(data), size));
    Alloc_Mem();
    std::memset(pszMessage_Point, 0, kMessageSlots * kMessageSlotSize);
    Load_Message(1);
    char out[64];
    for (int n = -1; n <= kMessageCount; ++n) {
        Format_Message(out, sizeof out, n, -1234567L);
        Format_Message(out, 8, n, 42L);
        Format_Message_Text(out, sizeof out, n, "A:\\TABLE.URN");
        Format_Message_Text(out, 5, n, "diskette");
    }
    return 0;
}
