// candview: one list's candidate screen of the voting machine, drawn off line from a
// candidate file.
//
// Candidate file (text, lines of at most 80 characters with their line end; columns from 0):
//   line 1   20-21 list number, 22-46 list name, 47-48 M (the ballot's largest number of
//            candidates on a list), 51-52 P (candidates per column), 59-64 PCX base name
//   line 2   the prompt; with "%d" in it, M, the layout's range and "VOLLEDIGE" or
//            "ONVOLLEDIGE" are put in
//   line 3   the title; line 4 the substitutes' heading
//   line 5.. one line per candidate (at most 100): 3-27, 28-52, 53-77 name parts 1 to 3,
//            78 "E" for an effective candidate, else a substitute
#pragma once

#include <string>
#include <vector>

namespace candidats {

inline constexpr int kMaxCandidats = 100;

struct s_Candidat {
    char szNom1[26];
    char szNom2[26];
    char szNom3[26];
    char cType;
};

struct s_FichierCDT {
    std::string numero;  // list number, as shown (a leading '0' as a blank)
    std::string nom;     // list name
    int M = 0;           // the ballot's largest number of candidates on one list
    int P = 0;           // candidates per column
    std::string nomPCX;  // base name of the PCX picture, 6 characters
    std::string invite;  // prompt
    std::string titre;
    std::string entete;  // heading of the substitutes' column
    std::vector<s_Candidat> candidats;
    int E = 0;  // effective candidates
    int S = 0;  // substitutes
};

// 0; -1 when the file cannot be opened; -2 when it holds more candidates than the table.
int Lit_Fichier_CDT(const char* name, s_FichierCDT& file);

// Display types: where the candidate number stands and whether a box has a mark circle.
inline constexpr int kTypeNumMarque = 0;  // num[nom]O
inline constexpr int kTypeMarque = 1;     // [nom]O
inline constexpr int kTypeNum = 2;        // num[nom]
inline constexpr int kTypeCase = 3;       // [num nom]

struct s_Disposition {
    int colonnes;      // the layout's columns
    int x0;            // left margin
    int y0;            // first row
    int hauteur;       // row height
    int ecart;         // row gap
    int ecartColonne;  // column gap
    int bas, haut;     // range of M
    int largeur;       // name-box width W of the display type
};

s_Disposition Calcul_Disposition(int M, int type);

struct s_Case {
    int x, y;  // top left of the row
};

// Where each candidate goes: positions 1 to E + S (index 0 is position 1), and the row of
// the substitutes' heading.
struct s_Plan {
    std::vector<int> colonnes;  // effective candidates per column
    std::vector<s_Case> cases;
    bool entete = false;
    s_Case caseEntete = {0, 0};
};

// The column plan: the voting machine's column counts (layout::ColumnCounts, with P as the
// rows per column) placed at this layout's pixels. Substitutes stand in one column, the
// mirror of the first, under their heading; from 70 effective candidates on they go on below
// the last column.
s_Plan Plan_Candidats(const s_Disposition& layout, int P, int E, int S);

// The prompt with "%d" filled in (M, the range low and high, then the word): each "%d"
// takes the next number and "%s" the word when it is next, "%%" is "%", and any other "%" is
// text. A prompt without "%d" is shown as it is.
std::string Formate_Invite(const std::string& prompt, const s_Disposition& layout, int M);

}  // namespace candidats
