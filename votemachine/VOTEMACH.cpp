/*
 * Starts the voting machine, then runs its state loop until a ProgramEnd exception brings the exit
 * code. VoteMachine resets the shared globals, reads the options, sets up the terminal, the
 * messages and the ballot data, and then keeps calling the function ETAT_COURANT points to. A
 * state chooses its successor by changing that pointer.
 */
#include "VOTEMACH.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "ALARMBOX.h"
#include "CLES.h"
#include "ETATMACH.h"
#include "GRAPHVM.h"
#include "LECTEUR.h"
#include "MACHVOTS.h"
#include "MESSAGES.h"
#include "TERMINAL.h"
#include "typepc.h"

namespace {

// The program's state as at the start of a run (tests run the program more than once).
void Etat_Initial() {
    // Must be given a state before the loop in VoteMachine calls through it.
    ETAT_COURANT = nullptr;
    CODE_MESSAGE = 0;
    MODE_DEMO = 0;
    CURSEUR_CRAYON = 0;
    std::memset(CARTE, 0, sizeof CARTE);
    SCRUTIN_COURANT = LISTE_COURANTE = 0;
    REVUE_VOTE = 0;
    VOTE_ACTIF = 0;
    ECHECS_LECTURE = 0;
    CRAYON_RELACHE = 1;
    TYPE_PC = 0;
    Init_Votes();
}

// The devices the run made, released however it ends.
struct Devices {
    // Built before the try block, so the release also follows a fatal stop during start-up.
    Devices() { PROGRAMME_ACTIF = true; }
    ~Devices() {
        PROGRAMME_ACTIF = false;
        DestroyLibCardReader();
        FreeAlarmBox();
    }
};

}  // namespace

void Init_Terminal() {
    const s_Definition definition = LoadDefinitionFile();
    if (definition.iStatus == -1) {
        std::printf("\r\nError status\r\n");
        EndProgram(255);
    }
    Check_Terminal(definition.ePcType);
    InitLibCardReader(definition.ePcType);
    // Stored only once Check_Terminal has accepted the type; Check_AlarmBox reads it, so it must
    // run after Init_Terminal.
    TYPE_PC = static_cast<unsigned char>(definition.ePcType & 0xFF);
    // Lecteur_Init gets a local copy, so s_ParametersMachine itself is not handed out for changes.
    s_Parameters params = s_ParametersMachine;
    const int r = Lecteur_Init(&params);
    // A failed set-up is reported and followed by a pause, but start-up goes on.
    if (r != 0) {
        std::printf("Initialization of the Card Reader...\n");
        std::printf("\tLecteur_Init returns %d \n", r);
        std::fflush(stdout);
        Attente_Crayon(10);
    }
}

int VoteMachine(int argc, char* argv[]) {
    Etat_Initial();
    Devices devices;
    try {
        Init_Ecran();
        Init_Messages();
        // Options are read before the diskette check, which -NOCARD skips; unknown arguments are
        // ignored.
        for (int i = 1; i < argc; ++i) {
            if (strcasecmp(argv[i], "-NOCARD") == 0)
                MODE_DEMO = kModeDemo;
            if (strcasecmp(argv[i], "-LPCURSOR") == 0)
                Set_Curseur(1);
        }
        Init_Terminal();
        if (!Check_AlarmBox())
            Erreur_Fatale("no Alarm box connected");
        Lit_Langue();
        Initialise_Cles();
        Ecran_Bienvenue();
        if (MODE_DEMO != kModeDemo && Verifie_Disquette() == 0) {
            // A refused diskette never reaches the voting states; only an exception leaves this
            // loop.
            for (;;)
                Ecran_Erreur_Disquette();
        }
        const char* fatal = nullptr;
        if (Lit_Fichier_Machvots(&fatal) < 0)
            Erreur_Fatale(fatal);
        if (CardReaderTempo() > 0)
            Erreur_Fatale("Technical problem");
        CardReaderEject(0);
        ETAT_COURANT = Etat_Attente_Carte;
        for (;;)
            ETAT_COURANT();
    } catch (const ProgramEnd& end) {
        return end.code;
    }
}
