/*
 * Builds the store modules' log lines, drives the lamp and defines the shared error flags. The
 * three ModuleLog methods differ only in their opening words and share one formatter. Lamp changes
 * made here go through Lampe, so GCOLOR holds the last state passed to Light_LED.
 */
#include "STORE.h"

#include <cstdio>

#include "ERREUR.h"
#include "URNE.h"
#include "liburne.h"

int16_t bErrRead_Ram;
int16_t bErrWrite_Ram;
int16_t bErrRead;
int16_t bErrWrite;
char GCOLOR;
char choix;

void Sans_Support() {
    SUPPORT = 'N';
    bNoSupMode = 1;
}

namespace store {

namespace {

constexpr const char* kOpening = "Error opening file";
constexpr const char* kReading = "Error reading from the file";
constexpr const char* kWriting = "Error writing to the file";

void Line(const char* module, const char* what, const char* path, const char* operation,
          bool colon) {
    char pattern[160];
    // Formatting takes two passes: %%s comes out here as %s, which leaves places in the pattern
    // for the path and then the module.
    std::snprintf(pattern, sizeof pattern, "%s %%s in %s function.\nFile source%s %%s\n", what,
                  operation, colon ? ":" : "");
    Erreur_Fichier(pattern, path, module);
}

}  // namespace

void ModuleLog::Opening(const char* path, const char* operation, bool colon) const {
    Line(module, kOpening, path, operation, colon);
}

void ModuleLog::Reading(const char* path, const char* operation, bool colon) const {
    Line(module, kReading, path, operation, colon);
}

void ModuleLog::Writing(const char* path, const char* operation, bool colon) const {
    Line(module, kWriting, path, operation, colon);
}

void Lampe(char state) {
    GCOLOR = state;
    Light_LED(GCOLOR);
}

// Any state other than 0x30, the failed 0x20 included, turns to 0x30.
void ToggleLamp() {
    Lampe(GCOLOR == 0x30 ? 0x28 : 0x30);
}

void Blank(int line) {
    Affiche(line, " ");
}

}  // namespace store
