/*
 * Runs the ballot box from power-up to the final counters. BallotBox sets the hardware up, opens
 * the election with the access code, has the diskette's MAC checked, settles which copy of the
 * vote store counts, then alternates between reading cards and the closing dialog until the
 * closing is accepted. After that the result files go to the diskettes and the counters stay on
 * display for good. SUPPORT steers nearly every step: 'E' and 'R' choose how the store is copied
 * and compared, and 'N' skips the store work. The key steps depend on their order, because each
 * derives its key from what the one before left in the shared state.
 */
#include "URNEMAIN.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "EPROM.h"
#include "ERREUR.h"
#include "LECTEUR.h"
#include "PCURNE.h"
#include "URNBE.h"
#include "URNE.h"
#include "URNINT.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "dosfile.h"
#include "harderr.h"
#include "liburne.h"
#include "pc.h"
#include "video.h"

namespace {

constexpr char kModule[] = "URNE";
// The closing fills this table before Crc_Rijndael enciphers the result table from "c:" to a
// diskette, so the transfer has to come first.
constexpr char kTable[] = "C:TABLE.URN";

bool Tessario() {
    return !Orvan();
}

// A file counts as present only if it opens for reading, so one that is there but cannot be opened
// is reported as missing.
bool Exists(const char* path) {
    const int h = dos::open(path, dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return false;
    }
    dos::close(h);
    return true;
}

bool Yes(char key) {
    return key == 'O' || key == 'J';
}

// The yes/no line of the family.
int YesNoLine() {
    return Orvan() ? 21 : 94;
}

// Relies on Boucle_Erreur not coming back; callers therefore put no return after it and may treat
// the failed condition as excluded from there on.
[[noreturn]] void Fatal(int a, int b) {
    Affiche_Messages(a, b);
    Boucle_Erreur();
}

// Takes literal texts because BallotBox needs it before Load_Message has run, when Message would
// give only "".
[[noreturn]] void FatalText(const char* a, const char* b) {
    Affiche(0, a);
    Affiche(1, b);
    Boucle_Erreur();
}

// The pattern must hold exactly one %s, which receives the module name; the finished line is cut
// to 119 characters.
[[noreturn]] void FatalLog(const char* pattern) {
    char line[120];
    std::snprintf(line, sizeof line, pattern, kModule);
    Erreur(line);
    Boucle_Erreur();
}

// A diskette-directed wait: in real time a person brings the file, so the poll rests between
// looks.
void Rest() {
    dos::delay(200);
}

// Asks for diskette n until it is in drive A:.
void WaitForDiskette(int n) {
    // The number is read from the drive again after every prompt, so a wrong diskette simply
    // brings the question back. There is no limit on the tries.
    while (Disk_Num() != n) {
        char text[64];
        Format_Message(text, sizeof text, 114, n);
        Change_Disque(text, 1);
    }
}

// ORVAN: empties the flash EPROM and marks it as the family's.
void Efface_Eprom() {
    if (Eprom_Flash() == 0) {
        Affiche_Message(0, 44);
        Affiche(1, "");
        Boucle_Erreur();
    }
    Eprom_Ram_Load();
    // The marker goes in after the flash. Test_Eprom looks for it at the start and empties the
    // EPROM again when it is absent.
    Encode_E_Var_String(kAddrFamily, store::kFamilyMarker, 5);
    Check_Read_Write();
}

// Empties the store as the operator asked, after a verified identity.
void Vide_Urne() {
    Affiche_Messages(43, 40);
    if (Orvan()) {
        Efface_Eprom();
    } else {
        // Init_Disk writes to whatever diskette is in the drive, so the box's own one has to be
        // there first.
        WaitForDiskette(iDiskId);
        Init_Disk();
        Disk_Ram_Load();
    }
}

// The identity check of a restart question; TESSARIO shows the start-up layout again.
int Identite() {
    const int r = Controle_Identite();
    if (Tessario()) {
        Video_Screen(0);
    }
    return r;
}

// The question whether the box goes on without a vote store: true when decided (SUPPORT is
// then 'N'), false to ask the restart question again.
bool Sans_Urne() {
    // Only a verified identity changes SUPPORT. A "no" or an aborted entry returns false without
    // touching anything, and a refused identity stops the box.
    Affiche_Message(0, 124);
    Affiche_Message(1, YesNoLine());
    if (!Yes(Attend_Oui_Non())) {
        return false;
    }
    const int r = Identite();
    if (r == kIdentityVerified) {
        SUPPORT = 'N';
        bNoSupMode = 1;
        return true;
    }
    if (r == kIdentityRefused) {
        Affiche_Message(0, 54);
        Boucle_Erreur();
    }
    return false;
}

// The lamp the diskette MAC check alternates with every piece it reads.
void Lampe_Mac(unsigned char code) {
    Light_LED(static_cast<char>(code));
}

// What Check_RAM found in the working copy.
constexpr int kThisElection = 1;
constexpr int kOtherElection = 2;

// The store's backup on the diskette in the drive, a:FE_DSK.CRP, enciphered from a:FE_Dsk
// written from the EPROM or from the working copy; `own` for the box's own diskette on support
// 'R', whose a:FE_Dsk is the store's second copy already.
void Sauve_Fe_Dsk(bool own) {
    // Encrypte_Fe_Dsk removes a:fe_dsk once it is enciphered, so the plain image serves for one
    // backup only. That is why `own` suits just the first backup of the box's own diskette; later
    // calls must have the image written anew.
    if (SUPPORT == 'E') {
        Backup_Eprom_Disk(Chemin_D);
    } else if (!own) {
        Backup_Ram_Disk(Chemin_D);
    }
    Encrypte_Fe_Dsk();
}

// Message 67, the box is closed.
void Affiche_Fermee() {
    if (Orvan()) {
        Affiche_Message(0, 67);
    } else {
        Video_Affiche(19, Message(67));
    }
}

// The state of a run's start (tests run the program more than once in one process).
void Etat_Initial() {
    bEncodeV = bNoSupMode = bRecount_Mode = bReading_Loop = bWriteData_Ram = 0;
    SAUVE_TO_EPROM = DEMANDE_FERMETURE = Additionne = 0;
    FERMETURE = OUVERTURE = 0;
    COLOR = 0;
    bStart = 1;
    // 'N' holds only until BallotBox knows the family and sets 'E' or 'R'.
    SUPPORT = 'N';
    std::strcpy(Chemin_R, "c:FE_Ram");
    std::strcpy(Chemin_D, "a:FE_Dsk");
    std::memset(fullPassword, 0, sizeof fullPassword);
    std::memset(CLEF_URNE, 0, sizeof CLEF_URNE);
    std::memset(CMinipassword, 0, sizeof CMinipassword);
}

}  // namespace

// ---------------------------------------------------------------- start-up

int Nb_Scrut_From_IND() {
    // The character at index 30 gives the result: '3' yields 3, and anything but a digit yields 0.
    // A file that cannot be opened or has fewer than 31 bytes gives -1, on which BallotBox stops.
    const int h = dos::open("a:\\URNE.IND", dos::RDONLY | dos::BINARY);
    if (h < 0) {
        return -1;
    }
    char head[31];
    int got = 0;
    // A read may deliver fewer bytes than asked, so the loop collects until 31 are there; end of
    // file or an error ends it early.
    while (got < 31) {
        const int r = dos::read(h, head + got, static_cast<unsigned>(31 - got));
        if (r <= 0) {
            break;
        }
        got += r;
    }
    dos::close(h);
    if (got < 31) {
        return -1;
    }
    return head[30] >= '0' && head[30] <= '9' ? head[30] - '0' : 0;
}

// Needs derivedKey from Verifie_Password and CMinipassword from computeMinipassword to be set
// already. The result 0 makes BallotBox poll again; 1 says that a:Floppy.be was there and the key
// set-up was run, while an unwrapping failure is logged by Initialise_Rijndael.
int Demande_Mac() {
    if (!Exists("a:Floppy.be")) {
        return 0;
    }
    Initialise_Rijndael();
    Initialise_RijndaelMini();
    return 1;
}

// Starts both readers, then picks the flash settings that must be in place before Eprom_Init. Each
// failure here stops the box, so the only value returned is 1.
int Init_Systeme(s_Parameters* validator, s_Parameters* urn, const s_Definition* definition) {
    if (Lecteur_1_Init(validator) == 0 || Lecteur_2_Init(urn) == 0) {
        Fatal(30, 7);
    }
    const e_PcType type = definition->ePcType;
    if (type == PC_ORVAN_URNE_1 || type == PC_ORVAN_URNE_2) {
        struct Board {
            unsigned segment, offset;
            const char* text;
            uint16_t window, timing;
        };
        // Each row says where a BIOS version keeps its text and which flash window and programming
        // parameter go with it. The first row is read at 0xFE9D:0x0022, physical address 0xFE9D0 +
        // 0x22 = 0xFE9F2; if the 13 characters "Version 1.0.1" stand there, the window is 0xC000
        // and the parameter 2000.
        static const Board kBoards[] = {{0xFE9D, 0x0022, "Version 1.0.1", 0xC000, 2000},
                                        {0xC7FC, 0x0019, "Version 2.0.0", 0xD000, 3000}};
        const Board* found = nullptr;
        // The 13 bytes compared are exactly the length of each version text. A new row needs a
        // text of that length, or the bound has to change with it.
        for (const Board& b : kBoards) {
            bool same = true;
            for (unsigned i = 0; i < 13 && same; ++i) {
                same = dos::peekb(b.segment, b.offset + i) == static_cast<unsigned char>(b.text[i]);
            }
            if (same) {
                found = &b;
                break;
            }
        }
        // Without a known version there is no window address to use, so the box stops rather than
        // go on to Eprom_Init.
        if (found == nullptr) {
            Affiche_Message(0, 66);
            Boucle_Erreur();
        }
        EPROM_SEG = found->window;
        timing = found->timing;
        Lcd_Affiche(1, 0, "V:");
        Lcd_Affiche(1, 4, found->text);
        Wait_Time(4);
    } else {
        timing = 2000;
    }
    if (Eprom_Init() == 0) {
        Fatal(2, 7);
    }
    Lcd_Init();
    return 1;
}

void Battery_Ok() {
    // Any state other than this one leaves the decision to the operator: a yes goes on, a no stops
    // the box. Battery_Off is called on both paths, and before the wait for the answer.
    if (static_cast<unsigned char>(ReadBatteryState()) == 0x1F) {
        Affiche_Message(0, 68);
        Affiche(1, " ");
        Battery_Off();
        return;
    }
    Affiche_Messages(69, 35);
    Battery_Off();
    if (!Yes(Attend_Oui_Non())) {
        Fatal(70, 71);
    }
}

// The caller's buffer needs 6 bytes. It is made an empty string first, so a missing file or a
// short line leaves "" to display.
void Get_INSCODE(char* code) {
    code[0] = 0;
    dos::File* f = dos::fopen("a:machvots.ind", "rt");
    if (f == nullptr) {
        char line[120];
        std::snprintf(
            line, sizeof line,
            "Error opening file a:machvots.ind in Get_INSCODE function.\nFile source %s\n",
            kModule);
        Erreur(line);
        return;
    }
    char line[25] = {};
    // The code is characters 16 to 20 of the first line: "0123456789ABCDEFGHIJKLMN" gives "GHIJK".
    // The length test keeps the copy within what was read.
    if (dos::fgets(line, sizeof line, f) != nullptr && std::strlen(line) >= 21) {
        std::memcpy(code, line + 16, 5);
        code[5] = 0;
    }
    dos::fclose(f);
}

void Display_Screen_Info() {
    Video_Affiche(2, JETON_ETENDU);
    char code[6];
    Get_INSCODE(code);
    Video_Affiche(3, code);
    // The identifier is cut by position: 6 to 8 here, then two characters each for day, month and
    // year from 9 on. With "070624" at 9 to 14 the date shown is 07/06/2024.
    char station[4] = {JETON_ETENDU[6], JETON_ETENDU[7], JETON_ETENDU[8], 0};
    Video_Affiche(4, station);
    char day[3] = {JETON_ETENDU[9], JETON_ETENDU[10], 0};
    char month[3] = {JETON_ETENDU[11], JETON_ETENDU[12], 0};
    char year[3] = {JETON_ETENDU[13], JETON_ETENDU[14], 0};
    char date[16];
    std::snprintf(date, sizeof date, "%s/%s/20%s", day, month, year);
    Video_Affiche(5, date);
}

namespace {

// The election date of an identifier as yymmdd (characters 13-14, 11-12, 9-10).
long DateNumber(const char* id) {
    // Putting the year first makes the numbers compare as dates. "311223" becomes 231231 and
    // "070624" becomes 240607, so the December 2023 date is the smaller one; in day-first order it
    // would be the larger.
    const int order[6] = {13, 14, 11, 12, 9, 10};
    char digits[7] = {};
    for (int i = 0; i < 6; ++i) {
        digits[i] = id[order[i]];
    }
    return ReadDecimal(digits, 6);
}

// Adds no terminator, so callers that treat the result as a string pass a zeroed buffer at least
// one byte longer. Each byte is cleared before its read, so a read that stores nothing leaves 0.
void EpromBytes(long address, char* out, int length) {
    for (int i = 0; i < length; ++i) {
        out[i] = 0;
        Eprom_Read(&out[i], address + i);
    }
}

}  // namespace

// Decides at the start whether the EPROM content is kept. It is emptied when the family marker is
// missing, when its election date lies before the present one, or when the store is incomplete and
// Check_EPROM gives 0. Content with the same or a later date is left for BallotBox, which compares
// identifier and table and asks the operator.
void Test_Eprom() {
    char marker[6] = {};
    EpromBytes(kAddrFamily, marker, 5);
    if (std::memcmp(marker, store::kFamilyMarker, 5) != 0) {
        Affiche_Messages(8, 9);
        Efface_Eprom();
        return;
    }
    char id[16] = {};
    EpromBytes(kAddrIdentifier, id, 15);
    const long stored = DateNumber(id);
    // A stored date of 0 is not taken for an earlier election; such content goes on to the checks
    // below.
    if (stored > 0 && stored < DateNumber(JETON_ETENDU)) {
        Efface_Eprom();
        return;
    }
    char closed = 0;
    char opened = 0;
    EpromBytes(kAddrClosed, &closed, 1);
    EpromBytes(kAddrOpened, &opened, 1);
    // A length of 15 means that none of the identifier's bytes is zero. With a closed or opened
    // flag as well, the store is in use and is kept without calling Check_EPROM.
    if (std::strlen(id) == 15 && (closed != 0 || opened != 0)) {
        return;
    }
    if (Check_EPROM() == 0) {
        Efface_Eprom();
    }
}

// Marks the store as opened and ties it to this election, which the next start checks before it
// accepts the votes. Test_Contenu_Urne passes 0 to leave out the announcement, as the operator has
// just had the store emptied.
void Ouverture_Urne(int announce) {
    if (announce != 0) {
        Affiche_Messages(37, 38);
        Wait_Time(1);
    }
    Encode_E_Variable(kAddrOpened, 1);
    Check_Read_Write();
    OUVERTURE = 1;
    if (SUPPORT != 'N') {
        Encode_E_Var_String(kAddrIdentifier, JETON_ETENDU, 15);
        Check_Read_Write();
        // The text is stored without its terminator. BallotBox reads back and compares the same
        // strlen(Buffer_Par) bytes, so the two lengths must stay in step.
        Encode_E_Var_String(kAddrTable, Buffer_Par, static_cast<int>(std::strlen(Buffer_Par)));
        Check_Read_Write();
    }
}

// Asks what to do with votes already in a store of this election. A first yes keeps them; a no
// leads to emptying the store or going on without one, and an answer that settles neither returns
// to the first question.
void Test_Contenu_Urne() {
    if (*piNOMBRE_VOTES1 <= 0) {
        return;
    }
    for (;;) {
        char text[64];
        if (*piNOMBRE_VOTES1 > 1) {
            Format_Message(text, sizeof text, 88, *piNOMBRE_VOTES1);
        } else {
            Format_Message(text, sizeof text, 110, *piNOMBRE_VOTES1);
        }
        Affiche(0, text);
        Affiche_Message(1, Orvan() ? 41 : 97);
        if (Yes(Attend_Oui_Non())) {
            Affiche_Messages(39, 40);
            Wait_Time(2);
            return;
        }
        // Vide_Urne goes by the family, not by SUPPORT: on ORVAN it would flash the EPROM although
        // the store is then in files. The box stops here instead.
        if (Orvan() && SUPPORT == 'R') {
            Affiche_Message(1, 7);
            Boucle_Erreur();
        }
        Affiche_Message(0, 42);
        Affiche_Message(1, YesNoLine());
        if (Yes(Attend_Oui_Non())) {
            const int r = Identite();
            if (r == kIdentityVerified) {
                Vide_Urne();
                // The emptied store has lost its opened flag, identifier and table, so they are
                // written again at once.
                Ouverture_Urne(0);
                return;
            }
            if (r == kIdentityRefused) {
                Affiche_Message(0, 54);
                Boucle_Erreur();
            }
            continue;
        }
        if (Sans_Urne()) {
            return;
        }
    }
}

// Handles a store in use whose identifier or table differs from this election's. Unlike in
// Test_Contenu_Urne, a yes to the first question leads towards emptying. It returns only with the
// store emptied or with SUPPORT set to 'N'.
void Test_Contenu_Urne2() {
    for (;;) {
        if (Orvan()) {
            Affiche_Messages(55, 56);
            Wait_Time(2);
            Affiche_Message(0, 41);
            Affiche(1, " ");
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "%s%s", Message(55), Message(56));
            Affiche(0, text);
            Affiche_Message(1, 97);
        }
        if (Yes(Attend_Oui_Non())) {
            if (Orvan() && SUPPORT == 'R') {
                Affiche_Message(1, 7);
                Boucle_Erreur();
            }
            Affiche_Message(0, 42);
            Affiche_Message(1, YesNoLine());
            if (!Yes(Attend_Oui_Non())) {
                continue;
            }
            const int r = Identite();
            if (r == kIdentityVerified) {
                Vide_Urne();
                // The store is not opened here: BallotBox reads the flags again afterwards and
                // calls Ouverture_Urne when the opened flag is 0.
                return;
            }
            if (r == kIdentityRefused) {
                Affiche_Message(0, 54);
                Boucle_Erreur();
            }
            continue;
        }
        if (Sans_Urne()) {
            return;
        }
    }
}

// ---------------------------------------------------------------- closing

int Fermeture_Urne() {
    // Returns 1 only after a yes and a verified identity, and 0 to send BallotBox back to reading
    // cards. With a store, more than 10 votes are also required, and the copies must agree before
    // the closed flag is set.
    bReading_Loop = 0;
    if (Tessario()) {
        Video_Screen(3);
    }
    Affiche_Message(0, 45);
    Affiche_Message(1, YesNoLine());
    char key = static_cast<char>(Getch(COLOR));
    // Only the very first key is tested for '8'; in the loop below it is ignored like any other
    // unexpected key.
    if (Orvan() && key == '8') {
        Battery_Off();
        Fatal(46, 47);
    }
    while (key != 'O' && key != 'J' && key != 'N') {
        key = static_cast<char>(Getch(COLOR));
    }
    auto identity = [] {
        const int r = Controle_Identite();
        if (Tessario()) {
            Video_Screen(3);
        }
        // A refusal here is shown and waits for a key, but does not stop the box as it does in the
        // start-up dialogs.
        if (r == kIdentityRefused) {
            Affiche_Messages(59, 14);
            Getch(COLOR);
        }
        return r;
    };
    // Without a store there is no count to require and no flag or table to write, so the identity
    // alone decides.
    if (SUPPORT == 'N') {
        if (Yes(key) && identity() == kIdentityVerified) {
            return 1;
        }
    } else if (Yes(key) && *piNOMBRE_VOTES1 > 10) {
        COLOR = 0x20;
        Light_LED(0x20);
        if (identity() == kIdentityVerified) {
            if (Orvan()) {
                char marker[6] = {};
                Recupere_E_Var_String(kAddrFamily, marker, 5, 0);
                if (std::memcmp(marker, store::kFamilyMarker, 5) != 0) {
                    Ram_Eprom_Load();
                }
            }
            if (SUPPORT != 'N') {
                bool right = false;
                int found = 0;
                // After three tries the closing goes on with whatever diskette is there. `found`
                // is then still 1 to 4, because Change_Disque supplies a number when Disk_Num
                // gives 0.
                for (int tries = 0; tries < 3 && !right; ++tries) {
                    char text[64];
                    Format_Message(text, sizeof text, 114, iDiskId);
                    Affiche(0, text);
                    Affiche_Message(1, 62);
                    Getch(COLOR);
                    found = Disk_Num();
                    if (found == 0) {
                        found = Change_Disque(Message(122), 0);
                        if (Orvan()) {
                            Affiche(0, " ");
                            Affiche(1, " ");
                        }
                    }
                    right = found == iDiskId;
                }
                // Write_Data_Disk starts from this number, so it must name the diskette really in
                // the drive, not the one asked for.
                iDiskId = static_cast<int16_t>(found);
                bool differ = false;
                if (SUPPORT == 'E') {
                    differ = Compare_Ram_Eprom() != 0;
                } else if (SUPPORT == 'R') {
                    // Only the right diskette with an image on it can be compared with the working
                    // copy. In the other cases the image is written from the working copy, so
                    // there is nothing to differ.
                    if (DiskImageExists() && right) {
                        differ = Compare_Ram_Disk() != 0;
                    } else {
                        Ram_Disk_Load();
                    }
                }
                Affiche_Messages(48, 49);
                // Stopping before the closed flag is written keeps two disagreeing copies from
                // being recorded as a finished election.
                if (differ) {
                    Fatal(63, 7);
                }
                // The flag is written before the table is made: if the run is cut after this, the
                // next start finds the box closed and takes no more cards.
                Encode_E_Variable(kAddrClosed, 1);
                Check_Read_Write();
                Recupere_Nb_Cartes();
                Transfert_Table_PCC(kTable);
            }
            // Tells Ecriture_force that the result table has been made, so a forced rewrite writes
            // it out and does not transfer the votes into it again.
            Additionne = 1;
            COLOR = 0;
            return 1;
        }
    } else if (Yes(key)) {
        char text[64];
        // The message names 11, the smallest count that passes the "more than 10" test; with
        // exactly 10 votes the closing is declined.
        Format_Message(text, sizeof text, 19, 11);
        if (Orvan()) {
            Affiche(0, text);
            Affiche_Message(1, 28);
            Wait_Time(4);
        } else {
            char line[96];
            std::snprintf(line, sizeof line, "%s %s", text, Message(28));
            Affiche(0, line);
            Affiche_Message(1, 14);
            Getch(COLOR);
        }
    }
    bStart = 0;
    return 0;
}

namespace {

// The result files on the diskette in the drive; `own` for the box's own diskette on support
// 'R', which holds the store's second copy already.
void Write_Result_Files(bool own) {
    // A failure here is shown to the operator, but the vote store's backup is still written
    // afterwards.
    if (Crc_Rijndael("W", "3", "c:", "a:") == -1) {
        Affiche_Messages(27, 14);
        Getch(COLOR);
    }
    Sauve_Fe_Dsk(own);
}

// Asks for diskette n, at most three times: the number accepted (n, or a higher one the
// operator took instead when `offer`), or 0 when none was.
int Demande_Disquette(int n, bool offer) {
    // A diskette that is missing or has a lower number uses up a try, and so does declining the
    // higher number offered.
    for (int tries = 0; tries < 3; ++tries) {
        char text[64];
        Format_Message(text, sizeof text, 114, n);
        Affiche(0, text);
        Affiche_Message(1, 62);
        Getch(COLOR);
        const int m = Disk_Num();
        if (m == n) {
            return n;
        }
        if (offer && m > n && m <= iMAXDISK) {
            Format_Message(text, sizeof text, 123, m);
            Affiche(0, text);
            Affiche_Message(1, 35);
            if (Yes(Attend_Oui_Non())) {
                return m;
            }
        }
    }
    return 0;
}

}  // namespace

// Writes the diskette in the drive first, then asks for the higher numbers, then for the lower
// ones. With d = 2 and iMAXDISK = 4 the order is 2, 3, 4, 1. With d = 0 the current diskette
// counts as number 1 and the second round is empty.
void Write_Data_Disk(int d) {
    Affiche_Message(0, 12);
    Affiche(1, " ");
    const int start = d > 0 ? d : 1;
    const int end = d > 0 ? d - 1 : 0;
    Write_Result_Files(d > 0);
    for (int n = start + 1; n <= iMAXDISK; ++n) {
        const int m = Demande_Disquette(n, true);
        if (m != 0) {
            Write_Result_Files(false);
            // Continuing from the number accepted skips those between: if 2 was asked for and 4
            // taken, 3 is not asked for any more.
            n = m;
        }
    }
    for (int n = 1; n <= end; ++n) {
        const int m = Demande_Disquette(n, n < end);
        if (m != 0) {
            Write_Result_Files(false);
            n = m;
        }
    }
}

// Puts back the key block exactly as Rfloppy read it at opening, still enciphered. A failure is
// logged and the caller goes on.
void Load_Floppy() {
    const char* path = "a:Floppy.be";
    const int h = dos::open(path, dos::WRONLY | dos::CREAT | dos::TRUNC | dos::BINARY);
    if (h < 0) {
        Erreur_Fichier("Error opening file %s in Load_Floppy function.\nFile source: %s\n", path,
                       kModule);
        return;
    }
    const int written = iDataFloppy > 0 ? dos::write(h, szDataFloppy, iDataFloppy) : 0;
    // The result of close counts too, as buffered data may fail to reach the diskette only then.
    if (dos::close(h) != 0 || written != iDataFloppy) {
        Erreur_Fichier("Error writing to the file %s in Load_Floppy function.\nFile source: %s\n",
                       path, kModule);
    }
}

void Ecriture_force() {
    Affiche_Message(0, 58);
    Affiche_Message(1, YesNoLine());
    if (Attend_Oui_Non() == 'N') {
        return;
    }
    Affiche_Messages(12, 13);
    // The old files go first, so a rewrite that fails halfway does not leave them looking like the
    // new result.
    dos::unlink("a:TABLE.URN");
    dos::unlink("a:URNE.IND");
    Down_Load_Ind();
    Load_Floppy();
    // In a run that did the closing the table exists already and is only written out, with a retry
    // after each key press. After a restart of a closed box Additionne is still 0, so the first
    // rewrite makes the table and later ones reuse it.
    if (Additionne != 0) {
        while (Ecrit_Table_PCC(kTable) != 0) {
            Affiche_Messages(36, 14);
            Getch(COLOR);
        }
        Affiche(0, "");
        Affiche(1, " ");
    } else {
        Transfert_Table_PCC(kTable);
        Additionne = 1;
    }
    if (Crc_Rijndael("W", "3", "c:", "a:") == -1) {
        Affiche_Messages(27, 14);
        Getch(COLOR);
        return;
    }
    // Passes false because Encrypte_Fe_Dsk removes the plain image after each backup, so it has to
    // be written again for this one.
    Sauve_Fe_Dsk(false);
    Affiche_Messages(82, 14);
    Getch(COLOR);
}

namespace {

// Each counter stays 3 seconds on the display. The keypad is watched all that time, not
// sampled once at its end: a key is only seen while it is down, and a short press between
// two samples would be lost. '2' is taken when it goes down, so a key still held from an
// earlier press or prompt does not start the rewrite again. `held` is the key seen last.
bool WatchForRewriteKey(char* held) {
    // The clock counts whole seconds, so a start late in a second shortens the watch to little
    // more than two seconds.
    const long start = dos::time(nullptr);
    while (dos::time(nullptr) - start < 3) {
        const char key = static_cast<char>(Kbhit(COLOR, 2000));
        // Compares with the previous sample, which is kept by the caller from one watch to the
        // next. The sequence '2', '2' counts once; another '2' counts only after a different value
        // was seen in between.
        const bool pressed = key == '2' && *held != '2';
        *held = key;
        if (pressed) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Never returns, so whatever BallotBox must finish has to be done before the call. Without a store
// it only idles: no counters are shown and no rewrite is offered.
void Affichage_Final() {
    int page = 1;
    char held = 0;
    for (;;) {
        if (SUPPORT == 'N') {
            dos::delay(1000);
            continue;
        }
        Display_Votes_Counters(&page, 1);
        if (Orvan()) {
            Affiche_Message(0, 67);
        }
        if (WatchForRewriteKey(&held)) {
            Ecriture_force();
            // The key that closed the rewrite's last message may still be down.
            held = '2';
        }
    }
}

// ---------------------------------------------------------------- the program

int BallotBox(int, char*[]) {
    // Has to precede everything else, since the set-up below overwrites several of these values,
    // SUPPORT among them.
    Etat_Initial();
    urnbe::SetLamp(Lampe_Mac);
    // Installed before the first file access below, so that a drive error reaches the operator
    // prompt of the handler.
    dos::harderr(handler);
    Init_Graph();

    s_Definition definition = LoadDefinitionFile();
    if (definition.iStatus == -1) {
        FatalLog("INIT. ERROR CODE -1 in Main function.\nFile source %s\n");
    }
    if (InitLibrary(definition.ePcType) != 0) {
        FatalLog("INIT. ERROR CODE -3 in Main function.\nFile source %s\n");
    }

    s_Parameters validator{};
    gsParamMgnCdUrne = s_Parameters{};
    if (definition.ePcType == PC_ORVAN_URNE_1 || definition.ePcType == PC_ORVAN_URNE_2) {
        // Sets bit 3 and writes the port's other bits back as they were read.
        dos::outportb(0x61, static_cast<unsigned char>(dos::inportb(0x61) | 0x08));
        std::strcpy(System_Used, "ORVAN");
        SUPPORT = 'E';
        validator.iComPort = 0;
        validator.iComParam = 9;
        validator.iBaudRate = 10;
        validator.iDtr = 1;
        validator.iRts = 1;
        validator.iHandshake = 0;
        gsParamMgnCdUrne.iAddress = 1000;
        gsParamMgnCdUrne.iIrq = 5;
    } else {
        Control_Keyboard();
        SUPPORT = 'R';
        std::strcpy(System_Used, "TESSARIO");
        validator.iComPort = 1;
        validator.iComParam = 0xFA;
        gsParamMgnCdUrne.iComPort = 0;
        gsParamMgnCdUrne.iComParam = 0xFA;
    }

    const int language = Language_ID();
    const int ballots = Nb_Scrut_From_IND();
    if (ballots == -1) {
        FatalText("INIT. ERROR CODE -4", "PREVENT ASSISTANCE");
    }
    Video_Init(language, ballots);
    Video_Screen(0);
    if (Tessario()) {
        Video_Affiche(0, kVersionText);
        Video_Affiche(1, "TESSARIO");
    }
    if (Alloc_Mem() == 0) {
        FatalText("NOT ENOUGH MEMORY", "PREVENT ASSISTANCE");
    }
    Load_Message(language);
    while (Lit_Fichier_ARR("A:URNE.TBL") != 0) {
        Affiche_Messages(25, 14);
        Getch(COLOR);
    }

    // The access code, at most three attempts.
    bool opened = false;
    // A wrong code or a failed MAC check uses up an attempt. Waiting for a file on the diskette
    // does not.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        Demande_Identite(fullPassword, 1);
        if (Tessario()) {
            Video_Screen(0);
        }
        if (Verifie_Password() == 0) {
            continue;
        }
        // From here on Controle_Identite compares with this copy. The short password must also be
        // made before Demande_Mac, which derives the card-check key from it.
        std::memcpy(CLEF_URNE, fullPassword, sizeof CLEF_URNE);
        computeMinipassword(CMinipassword, fullPassword);
        while (Demande_Mac() == 0) {
            Rest();
        }
        while (!Exists("a:urne.tbl")) {
            Affiche_Message(0, 12);
            Affiche(1, "");
            Rest();
        }
        Affiche_Message(0, 12);
        Affiche(1, "");
        // This check also copies the election table to the hard disk. The box then reads its
        // election from that copy, so it works from the table that was checked.
        opened = Crc_Rijndael("r", "2", "a:", "a:") != -1;
    }
    if (!opened) {
        Affiche_Message(0, 54);
        Boucle_Erreur();
    }

    while (Lit_Fichier_PCC("C:URNE.TBL") != 0) {
        Affiche_Messages(3, 7);
        Getch(COLOR);
    }
    if (Tessario()) {
        Display_Screen_Info();
    }
    Affiche_Message(0, 53);
    Affiche(1, "");
    Calcul_Jeton(JETON_ETENDU, JETON);
    Init_Systeme(&validator, &gsParamMgnCdUrne, &definition);
    if (Orvan()) {
        Battery_Ok();
    }
    // Deciphering comes before anything looks for a:FE_Dsk, because the tests below decide from
    // that plain image which copy holds the store.
    if (Exists("a:FE_DSK.CRP") && Decrypte_Fe_Dsk() == -1) {
        Fatal(11, 7);
    }
    // The closed flag, from the copy the store is taken from.
    FERMETURE = 0;
    const int kept = Check_RAM();
    if (kept != 0) {
        // The working copy is the store: a diskette image that holds neither it nor this
        // election is not read, so it cannot replace it.
        dos::unlink(Chemin_D);
    } else if (Orvan() && !store::EpromHasMarker() && DiskImageExists()) {
        // The EPROM lost its store (it failed, or a rebuild was cut): the diskette image
        // holds it.
        FERMETURE = Disk_Closed_Flag();
    } else if (SUPPORT == 'E' || (SUPPORT == 'R' && Exists(Chemin_D))) {
        Recupere_E_Variable(kAddrClosed, &FERMETURE, 0);
    }
    iDiskId = static_cast<int16_t>(Disk_Num());
    if (iDiskId == 0) {
        Fatal(122, 7);
    }
    if (kept == kThisElection && Tessario()) {
        // The diskette copy is written again from the working copy, as the closing does.
        Ram_Disk_Load();
    }

    // A closed box skips the choice of mode. Mode '1' is taken at once, while '9' needs a yes and
    // a verified identity; any other outcome shows the choice again.
    if (FERMETURE == 0) {
        char mode = 0;
        while (mode == 0) {
            Affiche_Messages(51, 52);
            char key;
            do {
                key = static_cast<char>(Getch(COLOR));
            } while (key != '1' && key != '9');
            if (key == '1') {
                mode = '1';
                break;
            }
            Affiche_Message(0, 128);
            Affiche_Message(1, YesNoLine());
            if (!Yes(Attend_Oui_Non())) {
                continue;
            }
            const int r = Controle_Identite();
            if (Tessario()) {
                Video_Screen(0);
            }
            if (r == kIdentityVerified) {
                mode = '9';
                bRecount_Mode = 1;
            }
        }
        // The diskette may have been changed during the dialog, and the steps below can write a
        // blank image to it.
        WaitForDiskette(iDiskId);
        if (SUPPORT != 'N') {
            Init_CheckVote(mode);
        }
    }

    Lecteur_Put_Tempo();
    if (SUPPORT != 'N') {
        if (kept == kOtherElection && Tessario() && bRecount_Mode == 0) {
            // The diskette gets a blank image; the other election's store stays in the working
            // copy until the operator decides on it.
            Init_Disk();
        } else {
            Switch_Support();
        }
        if (Orvan() && SUPPORT == 'E') {
            Test_Eprom();
        }
    }

    if (SUPPORT != 'N') {
        char id[16] = {};
        Recupere_E_Var_String(kAddrIdentifier, id, 15, 1);
        Recupere_E_Variable(kAddrClosed, &FERMETURE, 1);
        Recupere_E_Variable(kAddrOpened, &OUVERTURE, 1);
        Recupere_Nb_Cartes();
        const size_t length = std::strlen(Buffer_Par);
        // One spare zeroed byte keeps the table text terminated. The nothrow form turns a lack of
        // memory into a null pointer, reported with message 121.
        std::unique_ptr<char[]> stored(new (std::nothrow) char[length + 1]());
        if (!stored) {
            Fatal(121, 7);
        }
        Recupere_E_Var_String(kAddrTable, stored.get(), static_cast<int>(length), 1);
        // A store with neither flag set is unused, so its identifier and table do not matter; it
        // is opened for this election further down.
        if ((FERMETURE != 0 || OUVERTURE != 0) &&
            (std::memcmp(id, JETON_ETENDU, 15) != 0 ||
             std::memcmp(stored.get(), Buffer_Par, length) != 0)) {
            Test_Contenu_Urne2();
        }
        stored.reset();
        // A box that goes on without a store reads no flag: the closed flag of the other
        // election's store must not close this one.
        if (SUPPORT == 'N') {
            FERMETURE = 0;
        }
        // Read again because Test_Contenu_Urne2 may have emptied the store, which makes the flags
        // and counts read before it out of date.
        Recupere_E_Variable(kAddrClosed, &FERMETURE, 1);
        Recupere_Nb_Cartes();
        if (FERMETURE != 0) {
            // The diskette's backup, as the closing writes it.
            Sauve_Fe_Dsk(SUPPORT == 'R' && DiskImageExists());
            Affiche_Fermee();
            Affichage_Final();
        }
        Recupere_E_Variable(kAddrOpened, &OUVERTURE, 1);
        if (OUVERTURE == 0) {
            Ouverture_Urne(1);
        } else {
            Test_Contenu_Urne();
        }
    } else if (FERMETURE != 0 && Ram_Fermee() != 0) {
        // A closed box that lost its second copy on the way takes no card all the same.
        Affiche_Fermee();
        Affichage_Final();
    }

    if (Orvan()) {
        Battery_On();
        COLOR = 0x30;
    }
    // Boucle_Lecteur comes back when a closing is to be considered. A declined closing returns 0,
    // and the screen for the current mode is drawn again before more cards are read.
    do {
        if (bRecount_Mode != 0) {
            Affiche(0, "");
            Affiche(1, "");
            if (Tessario()) {
                Video_Screen(5);
            }
        } else if (Tessario()) {
            Video_Screen(1);
        }
        Boucle_Lecteur(&definition);
    } while (Fermeture_Urne() == 0);

    if (Tessario()) {
        Video_Screen(3);
        if (MULTI_ELEC == 'P') {
            Video_Affiche(13, " ");
            Video_Affiche(14, " ");
        }
    }
    if (SUPPORT != 'N') {
        // Uses the number that Fermeture_Urne set to the diskette found in the drive, so the first
        // files go there without another prompt.
        Write_Data_Disk(iDiskId);
    }
    if (Orvan()) {
        Battery_Off();
        Affiche_Message(0, 67);
        Affiche(1, " ");
    } else {
        Affiche(0, " ");
        Affiche(1, " ");
        Video_Affiche(19, Message(67));
    }
    Affichage_Final();
}
