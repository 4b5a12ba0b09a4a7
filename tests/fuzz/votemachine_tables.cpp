// The voting machine's election tables: machvots.tbl and machvotl.tbl loaded, then the
// candidates of every list of every ballot read from machvotc.tbl. Input: the three files cut
// by kSplit.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "MACHVOTS.h"
#include "dosfile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::Split(data, size, 3);
    fuzzsupport::ResetDrives();
    // The voting machine reads its tables from the current directory.
    static const bool moved = [] {
        std::filesystem::current_path(fuzzsupport::HostPath('c', ""));
        return true;
    }();
    (void)moved;
    fuzzsupport::Put('c', "machvots.tbl", parts[0]);
    fuzzsupport::Put('c', "machvotl.tbl", parts[1]);
    fuzzsupport::Put('c', "machvotc.tbl", parts[2]);
    const char* fatal = nullptr;
    if (Lit_Fichier_Machvots(&fatal) == 0) {
        for (int b = 0; b < NB_SCRUTINS; ++b) {
            for (int l = 0; l < NB_LISTES[b]; ++l) {
                SCRUTIN_COURANT = static_cast<int16_t>(b);
                LISTE_COURANTE = static_cast<int16_t>(l);
                Lit_Candidats(&fatal);
            }
        }
    }
    return 0;
}
