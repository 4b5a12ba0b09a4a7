/*
 * Ends fatal conditions in an endless wait with the battery relay off, and fills a pattern's two
 * places before passing the finished line to Erreur.
 */
#include "ERREUR.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dosfile.h"
#include "liburne.h"
#include "pc.h"

void (*Boucle_Erreur_Hook)() = nullptr;

void Boucle_Erreur() {
    Battery_Off();
    if (Boucle_Erreur_Hook != nullptr) {
        Boucle_Erreur_Hook();
    }
    for (;;) {
        dos::delay(1000);
    }
}

void Erreur_Fichier(const char* pattern, const char* path, const char* module) {
    // Only the program's own patterns come here; the path and the module are data.
    std::string line;
    const char* args[2] = {path, module};
    int next = 0;
    for (const char* p = pattern; *p != 0; ++p) {
        // Once both arguments are used, further %s pairs are copied literally, so args is not read
        // past its end.
        if (p[0] == '%' && p[1] == 's' && next < 2) {
            line += args[next++];
            ++p;
        } else {
            line += *p;
        }
    }
    Erreur(line.c_str());
}
