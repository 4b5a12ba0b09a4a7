// What the two previewers share: reading their fixed-column text files, their texts on the
// screen, keys, and the PCX pictures of the screen.
#pragma once

#include <string>

namespace dos {
struct File;
}

namespace preview {

// Reads the next line with a limit of 80 characters including its line end, without the line
// end; false at the end of the file. A longer line goes on as the next one.
bool LitLigne(dos::File* file, std::string& line);
// Columns first..last of a line (fewer when the line is shorter).
std::string Colonnes(const std::string& line, std::size_t first, std::size_t last);
// The text without its trailing blanks.
std::string SansBlancs(std::string text);
// The decimal number of columns first..last; 0 when they hold none.
int Nombre(const std::string& line, std::size_t first, std::size_t last);
// A two-character list number as the screens show it: a leading '0' becomes a blank.
std::string NumeroListe(const std::string& number);

// A picture name taken from file columns, made safe to create in the current directory: a
// character that could name a directory or a drive (path separators, ':') or that is no
// text (control characters) becomes '_'. The pattern and its length stay.
std::string NomFichierSur(const std::string& name);

// Screen texts in the small stroked font. A bold text is drawn again one pixel to the side
// (dx = 1 right, -1 left); a heavy one four times, at (0,0), (dx,0), (0,1) and (dx,1).
enum class Trait { Simple, Gras, Epais };
void Style(int size, int horizontal, int colour);
void Ecrit(int x, int y, const std::string& text, Trait trait = Trait::Simple, int dx = 1);

// Graphics on: the linked-in EGA/VGA driver, the small and the sans-serif stroked fonts, VGA
// 640x480 in 16 colours. 0, or the BGI error.
int Init_Graphique();
// The picture kit's start with its work buffer and display type (VGA 640x480, 16 colours).
int Init_GX();
// Graphics off.
void Ferme_Graphique();

// Waits for a key and takes it; an extended key's second byte is taken too (the result is
// then 0).
int Attend_Touche();

// The printer's status byte (BIOS printer service, printer 0): 0x90 when it is selected and
// not busy.
int Etat_Imprimante();
// Prints the screen (print-screen service), then ends the page with a form feed on "PRN".
void Imprime_Ecran();

// Saves the whole screen of display page 0 as a PCX picture under the name; 0 or negative.
int Sauve_PCX(const std::string& name);

}  // namespace preview
