// listview: the list screen of one ballot of the voting machine, drawn off line from a list
// file.
//
// List file (text, lines of at most 80 characters with their line end; columns from 0):
//   line 1     0-5 PCX picture name, 6 its extension's first character (and the closing
//              box's letter), 7 L: the selection letter and the extension's second character
//   line 2     25-26 N: the number of list lines
//   lines 3-5  title (0-59), subtitle and prompt (0-69); lines 6 to 10 are not shown
//   N lines    0 the list's letter, 1-2 its number, 3-27 its name (at least 23 characters
//              with the line end)
//   last line  a blank, then 1-25 the closing box's text
// Only the lists whose letter is L are drawn, in three columns, the closing box last.
#pragma once

#include <string>
#include <vector>

#include "LAYOUT.h"

namespace listes {

inline constexpr int kMaxEnregistrements = 99;             // the lists and the closing record
inline constexpr int kMaxCases = layout::kListMaxEntries;  // 3 columns of 14

struct s_Liste {
    char cLettre;
    char szNumero[3];  // "--" for the closing record
    char szNom[26];
};

struct s_FichierListes {
    std::string nomPCX;  // "%c%s.%c%cl" of line 1, made safe for the current directory
    char L = ' ';
    int N = 0;
    std::string titre;
    std::string sousTitre;
    std::string invite;
    std::vector<s_Liste> listes;  // the N lists, then the closing record
};

// 0; -1 when the file cannot be opened; -2 when a line is missing or too short, or there
// are more lists than the table holds.
int Lit_Fichier_Listes(const char* name, s_FichierListes& file);

// The layout of `cases` boxes (1 to kMaxCases): the voting machine's list screen grid (three
// columns of 208-pixel boxes, their height and first row by the rows r); false for another
// count.
bool Calcul_Colonnes(int cases, layout::ListGrid& grid);

// Where the boxes go, column by column from x = 4: the last row of the second column stays
// empty unless the count is 3r or 3r - 1, as on the voting machine. Empty for a count the
// layout refuses.
std::vector<layout::Rect> Place_Cases(int cases);

}  // namespace listes
