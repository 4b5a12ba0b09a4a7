// The end of every fatal condition and the error log.
#pragma once

// Switches the battery relay off and stays here until the PC is switched off; the texts shown
// before stay on the display and no key is read. Never returns.
[[noreturn]] void Boucle_Erreur();

// Tests set this to see a fatal stop: it is called once the relay is off and must not return
// (a test throws from it). Null in the program.
extern void (*Boucle_Erreur_Hook)();

// Appends the text, as it is, to the error log a:\LOG.ERR; when the log cannot be opened
// nothing is written and nothing is reported (the log writer of module URNBE).
void Erreur(const char* text);

// A log line: `pattern` with the path of the file concerned for its first %s and the module
// name for its second (the patterns are the program's own).
void Erreur_Fichier(const char* pattern, const char* path, const char* module);
