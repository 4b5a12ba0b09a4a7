// The voting machine's languages and message files: the language code read from machvots.tbl,
// then its message files loaded (a missing file or an unknown code ends the program, seen here
// as an exception), and every message of both tables taken. Input: machvots.tbl, messagef,
// messagea, messagen, cut by kSplit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "ETATMACH.h"
#include "MESSAGES.h"
#include "dosfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::Split(data, size, 4);
    fuzzsupport::ResetDrives();
    static const bool ready = [] {
        std::filesystem::current_path(fuzzsupport::HostPath('c', ""));
        Init_Messages();
        PROGRAMME_ACTIF = true;
        return true;
    }();
    (void)ready;
    const char* names[] = {"machvots.tbl", "messagef", "messagea", "messagen"};
    for (int i = 0; i < 4; ++i) {
        if (!parts[i].empty()) {
            fuzzsupport::Put('c', names[i], parts[i]);
        }
    }
    try {
        Lit_Langue();
        std::size_t total = 0;
        for (int n = -1; n <= kMessages; ++n) {
            total +=
                std::strlen(Message(n)) + std::strlen(Message_P(n)) + std::strlen(Message_S(n));
        }
        (void)total;
        (void)Deux_Langues();
    } catch (const ProgramEnd&) {
    }
    return 0;
}
