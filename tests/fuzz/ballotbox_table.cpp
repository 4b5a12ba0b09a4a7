// The ballot box's election table URNE.TBL: the identifier read, the whole table parsed into
// the election state (a table the box cannot carry is a fatal stop, seen here as an exception).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ERREUR.h"
#include "PCURNE.h"
#include "VARIABLE.h"
#include "dosfile.h"
#include "fuzzsupport.h"

namespace {
struct FatalStop {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::Station station;
    fuzzsupport::ResetDrives();
    fuzzsupport::Put('c', "URNE.TBL", std::string_view(reinterpret_cast<const char*>(data), size));
    Boucle_Erreur_Hook = [] { throw FatalStop{}; };
    Free_Mem();
    Alloc_Mem();
    Lit_Fichier_ARR("c:URNE.TBL");
    try {
        Lit_Fichier_PCC("c:URNE.TBL");
    } catch (const FatalStop&) {
    }
    return 0;
}
