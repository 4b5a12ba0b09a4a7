/*
 * Runs the validator (port 1) and the urn reader (port 2) as two polled sequences of steps. Each
 * pass of Boucle_Lecteur gives each reader at most one step from its table, so neither holds up
 * the other while it waits for an answer. The code a step returns picks the next one: 0 goes on,
 * -1 stays, other negative values jump or go on as LoopValidator and LoopUrne decide. Do_command
 * sets PORT_ACTIVE before each step, because steps shared by both tables use it to tell the
 * readers apart. A timer per reader restarts a sequence that hangs.
 */
#include "LECTEUR.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "EPROM.h"
#include "ERREUR.h"
#include "LECWAIT.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "liburne.h"
#include "video.h"

unsigned char PORT_1 = 1;
unsigned char PORT_2 = 2;
// The order is part of the logic: going on means index plus one, and the loops jump by number,
// such as 1 to read and 5 to eject. Moving an entry means changing those numbers.
Step PORT_1_COMMAND[kValidatorSteps] = {
    Lecteur_Status_Feed,  Lecteur_Read,  Lecteur_Valide,       Lecteur_Write,
    Lecteur_Status_Write, Lecteur_Eject, Lecteur_Status_Eject, Fin,
};
// Here 3 ejects, 6 asks the position and 8 ends the sequence. Fin returns -1, so the unblock pair
// at 9 and 10 is not reached by going on; LoopUrne jumps to it on code -10.
Step PORT_2_COMMAND[kUrnSteps] = {
    Lecteur_Status_Feed,  Lecteur_Read,           Lecteur_Enregistre,
    Lecteur_Eject,        Lecteur_Status_Eject,   Lecteur_Valide_Vote,
    Lecteur_Get_Position, Lecteur_Vide,           Fin,
    Lecteur_Deblock,      Lecteur_Status_Deblock,
};
int16_t PORT_1_NEXT_COMMAND;
int16_t PORT_2_NEXT_COMMAND;
int16_t PORT_1_DO_NEXT_SEND;
int16_t PORT_2_DO_NEXT_SEND;
int16_t PORT_ACTIVE;
// Direction of the urn's eject: 2 makes Lecteur_Eject pass side 1, any other value side 0.
int16_t SENS_2;
// Unblocks counted since the last good eject or accepted access code.
int16_t VAR_DEB;
int16_t First;
char etat;
char Command_R1[kCommandSize];
char Command_R2[kCommandSize];
char Command_W1[kCommandSize];
char CARTE_VALID[kCommandSize];
char Type_Multi = 'N';
int16_t POSITION_VOTE;
// While set, Lecteur_Status_Feed takes the vote back with Remove_Vote after a reader fault, then
// clears it so this happens once.
int16_t bRecCard;
// Runs from 0 to kSlots - 1 and moves on by one in each pass of the loop that has a support.
int16_t Cmpt_Gen;
// Power watch: 0 while power is normal, 1 during the countdown, 2 once it has run out.
int16_t SECU;
uint32_t SECU_TIMER;
const char kVersionText[] = "V. 9.06";

namespace {

// A reader that does not finish its sequence within this many ticks is reset.
constexpr unsigned long kWatchdogTicks = 200;
// Unblocks after which the operator must confirm with the access code.
constexpr int kUnblocksBeforeCode = 15;

bool Tessario(char family) {
    return family == 1;
}

// Messages a and b joined by "%s%s" on display line 0 (TESSARIO's one-line form).
void Joined(int a, int b, const char* format = "%s%s") {
    char text[64];
    std::snprintf(text, sizeof text, format, Message(a), Message(b));
    Affiche(0, text);
}

// The urn reader's connection closed and opened again.
int ReconnectUrn() {
    CloseConnection(&PORT_2);
    return Lecteur_2_Init(&gsParamMgnCdUrne);
}

void ShowCounterZones() {
    char text[16];
    // Padded to four digits, so a count of 7 is shown as "0007".
    std::snprintf(text, sizeof text, "%04d", *piNOMBRE_VOTES1);
    Video_Affiche(10, text);
    if (MULTI_ELEC == 'P') {
        std::snprintf(text, sizeof text, "%04d", *piNOMBRE_NATIO_VOTES1);
        Video_Affiche(11, text);
        std::snprintf(text, sizeof text, "%04d", *piNOMBRE_STR_VOTES1);
        Video_Affiche(12, text);
    }
}

// The store has just fallen to no support: its counters read 0 and the operator is told.
void NoSupportShown() {
    Init_Vote_Counters();
    if (Orvan()) {
        Affiche_Messages(60, 63);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s - %s", Message(60), Message(63));
    Video_Affiche(19, text);
    for (int zone : {10, 11, 12}) {
        Video_Affiche(zone, "0000");
    }
    Video_Affiche(13, " ");
    Video_Affiche(14, " ");
}

// Loop set-up: the tables' first steps, the expected diskette, the counters, the greeting.
void StartLoop(char family) {
    Type_Multi = 'N';
    Valide();
    // Both sequences start in the middle: the validator ejects first, and the urn reader asks its
    // position and then runs Lecteur_Vide, before either waits for a new card.
    PORT_1_NEXT_COMMAND = 5;
    PORT_2_NEXT_COMMAND = 6;
    PORT_1_DO_NEXT_SEND = 1;
    PORT_2_DO_NEXT_SEND = 1;
    SENS_2 = 1;
    First = 0;
    DEMANDE_FERMETURE = 0;
    bReading_Loop = 1;
    SECU = 0;
    SECU_TIMER = 0;

    if (SUPPORT != 'N') {
        if (SUPPORT == 'R' && bStart) {
            while (Disk_Num() != iDiskId) {
                char text[32];
                Format_Message(text, sizeof text, 114, iDiskId);
                Change_Disque(text, 1);
            }
        }
        if (bStart) {
            Recupere_Nb_Cartes();
        }
        // Must follow Recupere_Nb_Cartes, which brings the counters up to date at a start. The
        // remainder keeps the value inside the slots: a count equal to kSlots gives 0.
        Cmpt_Gen = static_cast<int16_t>(*piNOMBRE_VOTES1 % kSlots);
        if (Tessario(family)) {
            ShowCounterZones();
        }
    }

    if (bStart) {
        Affiche_Message(0, 91);
    } else {
        if (Orvan()) {
            Affiche_Messages(15, 16);
        } else {
            Joined(15, 16, "%s %s");
        }
        Wait_Time(3);
        Affiche(0, " ");
        Affiche(1, " ");
    }

    if (!bRecount_Mode && MULTI_ELEC == 'P') {
        if (Tessario(family)) {
            Video_Affiche(15, Message(93));
        } else {
            Affiche_Message(1, 93);
        }
    }
    std::fputc(7, stdout);
    std::fflush(stdout);
    // Started last, so the diskette prompts and waits above do not use up the watchdog time.
    SetTimer(1);
    SetTimer(2);
}

}  // namespace

// ---------------------------------------------------------------- the loop

void Boucle_Lecteur(const s_Definition* definition) {
    // Without a definition the type is unknown, which gives family 2, the one that is not
    // TESSARIO.
    const e_PcType type = definition ? definition->ePcType : PC_UNKNOWN;
    const char family = type == PC_TESSARIO_URNE || type == PC_TESSARIO_URNE_2 ? 1 : 2;
    StartLoop(family);
    int cycle = 1;
    while (!DEMANDE_FERMETURE) {
        Secu_Stat();
        if (SUPPORT != 'N') {
            Cmpt_Gen = static_cast<int16_t>(Cmpt_Gen >= kSlots - 1 ? 0 : Cmpt_Gen + 1);
        } else if (bNoSupMode) {
            NoSupportShown();
            // Cleared after one showing, so the message is not repeated in each pass.
            bNoSupMode = 0;
        }
        LoopUrne(family);
        LoopValidator(family, bRecount_Mode);
        const int key = Kbhit(COLOR, 0);
        Handler_Keyb(static_cast<char>(key > 0 ? key : 0), &cycle);
    }
}

int16_t Do_command(int index, unsigned char* port) {
    // The choice rests on the value of the port byte; a null port or any other value takes the
    // validator's table. An index outside the table returns -1, which leaves the sequence where it
    // is.
    if (port != nullptr && *port == PORT_2) {
        if (index < 0 || index >= kUrnSteps) {
            return -1;
        }
        PORT_ACTIVE = 2;
        return PORT_2_COMMAND[index](port);
    }
    if (index < 0 || index >= kValidatorSteps) {
        return -1;
    }
    PORT_ACTIVE = 1;
    const int16_t code = PORT_1_COMMAND[index](port);
    loopwait::Ticks(1);
    return code;
}

void LoopValidator(char family, int recountMode) {
    (void)family;
    if (PORT_1_DO_NEXT_SEND) {
        const int16_t code = Do_command(PORT_1_NEXT_COMMAND, &PORT_1);
        // In recount mode the step's code is ignored and the next step is again the eject.
        if (recountMode) {
            Lecteur_Set_Led(&PORT_1, 2);
            PORT_1_NEXT_COMMAND = 5;
            PORT_1_DO_NEXT_SEND = 1;
        } else {
            switch (code) {
                case -10:
                case -9:
                    PORT_1_NEXT_COMMAND = 1;
                    break;
                case -8:
                    PORT_1_NEXT_COMMAND = 0;
                    break;
                case -5:
                    Affiche_Message(1, 79);
                    Make_Noise(1);
                    Lecteur_Set_Led(&PORT_1, 2);
                    PORT_1_NEXT_COMMAND = 5;
                    break;
                case -1:
                    break;
                // Besides 0, codes such as -13 and -7 end up here. After the eject status at index
                // 6 they lead to 7, Fin, so the sequence still closes.
                default:
                    PORT_1_NEXT_COMMAND = static_cast<int16_t>(PORT_1_NEXT_COMMAND + 1);
                    PORT_1_DO_NEXT_SEND = 1;
                    break;
            }
        }
    }
    // Step 0 is exempt, because waiting for a card may last as long as it likes; any later step
    // must finish within the time.
    if (!TimerCompare(1, kWatchdogTicks) && PORT_1_NEXT_COMMAND > 0) {
        Lecteur_Set_Led(&PORT_1, 3);
        PORT_1_NEXT_COMMAND = 5;
        PORT_1_DO_NEXT_SEND = 1;
        SetTimer(1);
    }
}

void LoopUrne(char family) {
    CheckQueue(&PORT_2);
    if (PORT_2_DO_NEXT_SEND) {
        const int16_t code = Do_command(PORT_2_NEXT_COMMAND, &PORT_2);
        switch (code) {
            case -14:
            case -13:
                PORT_2_NEXT_COMMAND = 0;
                SetTimer(2);
                break;
            case -12:
                // Lecteur_Vide returns -12 at index 7. TESSARIO goes to Fin, the other family
                // reads the card again.
                PORT_2_NEXT_COMMAND = Tessario(family) ? 8 : 1;
                break;
            case -11:
                PORT_2_NEXT_COMMAND = 3;
                SENS_2 = 2;
                VAR_DEB = 0;
                break;
            case -10:
                PORT_2_NEXT_COMMAND = 9;
                SENS_2 = 1;
                break;
            case -9:
                PORT_2_NEXT_COMMAND = 1;
                SENS_2 = 1;
                break;
            case -8:
                PORT_2_NEXT_COMMAND = 8;
                SENS_2 = 1;
                break;
            case -5:
            case -3:
                PORT_2_NEXT_COMMAND = 3;
                SENS_2 = 1;
                break;
            // The index is left as the step set it: Fin has already put 0 there and Lecteur_Vide
            // may have put 6.
            case -1:
                break;
            default:
                PORT_2_NEXT_COMMAND = static_cast<int16_t>(PORT_2_NEXT_COMMAND + 1);
                break;
        }
        if (code != -1) {
            PORT_2_DO_NEXT_SEND = 1;
        }
    }
    if (!TimerCompare(2, kWatchdogTicks) && PORT_2_NEXT_COMMAND > 0) {
        const int ok = ReconnectUrn();
        // The other family goes on to the read step whether or not the connection came back.
        // TESSARIO ejects first when it did, and otherwise returns to step 0, where
        // Lecteur_Status_Feed deals with a reader fault.
        if (!Tessario(family)) {
            loopwait::Ticks(1);
            PORT_2_NEXT_COMMAND = 1;
        } else if (ok) {
            LecteurEject(&PORT_2, 0);
            PORT_2_NEXT_COMMAND = 1;
        } else {
            Joined(74, 75);
            Make_Noise(0);
            PORT_2_NEXT_COMMAND = 0;
        }
        PORT_2_DO_NEXT_SEND = 1;
        SetTimer(2);
    }
}

// Turns a reply into a step code: "x00" gives 0, "x06" gives -10 and "x0d" gives -13. A reply that
// does not begin with 'x' gives -7, one whose second character is not '0' gives -9, and both leave
// `etat` unchanged.
int16_t Test_Retour(const char* reply) {
    if (reply[0] != 'x') {
        return -7;
    }
    if (reply[1] != '0') {
        return -9;
    }
    etat = reply[2];
    int16_t code;
    switch (etat) {
        case '0':
            code = 0;
            break;
        case '1':
        case '7':
            code = -9;
            break;
        case '6':
        case 'b':
        case 'c':
            code = -10;
            break;
        case '8':
            code = -8;
            break;
        case 'a':
            code = -6;
            break;
        case 'd':
            code = -13;
            break;
        case 'e':
            code = -14;
            break;
        default:
            code = -5;
            break;
    }
    // For these two states the urn reader is reconnected as a side effect, so the caller gets the
    // code on a connection that has just been reopened.
    if ((etat == '1' || etat == 'b') && PORT_ACTIVE == 2) {
        ReconnectUrn();
        if (!Orvan()) {
            LecteurEject(&PORT_2, 0);
        } else if (etat == '1') {
            loopwait::Ticks(1);
        }
    }
    return code;
}

// ---------------------------------------------------------------- reader set-up

int Lecteur_1_Init(s_Parameters* p) {
    if (LecteurInit(&PORT_1, p) < 0) {
        return 0;
    }
    // A reader that opened counts as ready even when this eject fails.
    if (LecteurEject(&PORT_1, 0) >= 0) {
        // The answer is collected here, so that no stale eject answer waits for the loop.
        char reply[kCommandSize];
        loopwait::Collect([&] { return LecteurStatusEject(&PORT_1, reply) != 0 ? -1 : 0; },
                          &PORT_1);
    }
    return 1;
}

int Lecteur_2_Init(s_Parameters* p) {
    return LecteurInit(&PORT_2, p) >= 0 ? 1 : 0;
}

void Lecteur_Put_Tempo() {
    // Cleared first, so that a call which leaves the buffer alone fails the test below instead of
    // passing on an old answer.
    Command_R1[0] = 0;
    LecteurPutTempo(&PORT_1, Command_R1);
    if (Command_R1[0] != 'x' || Command_R1[2] != '0') {
        Affiche_Messages(73, 75);
        Boucle_Erreur();
    }
    Command_R2[0] = 0;
    LecteurPutTempo(&PORT_2, Command_R2);
    if (Command_R2[0] != 'x' || Command_R2[2] != '0') {
        Affiche_Messages(74, 75);
        Boucle_Erreur();
    }
}

// ---------------------------------------------------------------- the generic steps

int16_t Lecteur_Status_Feed(unsigned char* port) {
    const int status = LecteurStatusFeed(port);
    if (PORT_ACTIVE == 2) {
        // Status 97 is the one that lets either sequence go on to the read step; the urn's
        // watchdog starts again from here.
        if (status == 97) {
            SetTimer(2);
            COLOR = 0x28;
            return 0;
        }
        if (Orvan() || status == 1 || status == 200) {
            return -1;
        }
        // A TESSARIO urn reader fault: it is brought back before anything else goes on.
        Joined(74, 75);
        Make_Noise(0);
        CloseConnection(port);
        // Nothing else runs until the urn reader is back, not even the validator's sequence.
        while (!Lecteur_2_Init(&gsParamMgnCdUrne)) {
            Joined(74, 75);
            Make_Noise(0);
            SetTimer(2);
        }
        Affiche(0, " ");
        if (bRecCard) {
            Remove_Vote();
            bRecCard = 0;
        }
        SetTimer(2);
        return -5;
    }
    if (!Orvan()) {
        Video_Affiche(7, Message(31));
    }
    if (status == 97) {
        if (!Orvan()) {
            Video_Affiche(7, Message(50));
        }
        SetTimer(1);
        return 0;
    }
    return -1;
}

int16_t Lecteur_Read(unsigned char* port) {
    // Nothing is tested here; the step only issues the command and the sequence goes on.
    LecteurRead(port);
    return 0;
}

int16_t Lecteur_Eject(unsigned char* port) {
    const unsigned char side = PORT_ACTIVE == 2 && SENS_2 == 2 ? 1 : 0;
    LecteurEject(port, side);
    return 0;
}

int16_t Lecteur_Status_Eject(unsigned char* port) {
    const bool urn = PORT_ACTIVE == 2;
    char* reply = urn ? Command_R2 : Command_R1;
    reply[0] = 0;
    // No answer yet: -1 makes the loop call this step again in its next pass, without sending a
    // new eject.
    if (LecteurStatusEject(port, reply) != 0) {
        return -1;
    }
    const int16_t code = Test_Retour(reply);
    switch (code) {
        case 0:
            if (urn) {
                VAR_DEB = 0;
            }
            return 0;
        case -14:
        case -13:
            return -13;
        case -10:
            if (urn) {
                Affiche_Message(0, 87);
                // On the urn this becomes -9, so LoopUrne reads the card again instead of jumping
                // to the unblock steps as -10 would.
                return -9;
            }
            return -10;
        case -9:
            // On the urn, -11 ejects again in the same direction, since SENS_2 stays 2, while -5
            // ejects on side 0.
            return SENS_2 == 2 ? -11 : -5;
        case -7:
            return urn ? -9 : -7;
        case -6:
            if (urn) {
                Affiche_Message(0, 87);
            } else {
                Affiche_Message(1, 87);
                Make_Noise(1);
            }
            return -5;
        default:
            // The first such answer after the start leaves the LED alone. Later ones set it to 2
            // while the watchdog time is still running and to 3 after it.
            if (!urn && First) {
                Lecteur_Set_Led(port, TimerCompare(1, kWatchdogTicks) ? 2 : 3);
            }
            First = 1;
            return code;
    }
}

int16_t Lecteur_Get_Position(unsigned char* port) {
    LecteurGetPosition(port);
    return 0;
}

int16_t Lecteur_Vide(unsigned char* port) {
    Command_R2[0] = 0;
    if (LecteurVide(port, Command_R2) != 0) {
        return -1;
    }
    if (Command_R2[1] == '8') {
        // A second character '8' followed by '4' or '0' goes on to Fin; any other third character
        // gives -12.
        if (Command_R2[2] == '4' || Command_R2[2] == '0') {
            return 0;
        }
        SetTimer(2);
        PORT_2_NEXT_COMMAND = 0;
        return -12;
    }
    const int ok = ReconnectUrn();
    if (Orvan()) {
        PORT_2_NEXT_COMMAND = 6;
        // With -1 the loop keeps the index 6 set just above, so the position is asked again on the
        // new connection.
        return -1;
    }
    if (ok) {
        LecteurEject(port, 0);
        PORT_2_NEXT_COMMAND = 6;
        return -1;
    }
    return -13;
}

int16_t Fin(unsigned char*) {
    if (PORT_ACTIVE == 2) {
        COLOR = 0x30;
        PORT_2_NEXT_COMMAND = 0;
        PORT_2_DO_NEXT_SEND = 1;
        std::fputc(7, stdout);
        std::fflush(stdout);
    } else {
        PORT_1_NEXT_COMMAND = 0;
        PORT_1_DO_NEXT_SEND = 1;
    }
    // Any code that goes on would add one to the index just set to 0 and skip the wait for a card.
    return -1;
}

int16_t Lecteur_Deblock(unsigned char* port) {
    loopwait::Ticks(5);
    COLOR = static_cast<char>(COLOR | 0x20);
    LecteurDeblock(port);
    return 0;
}

int16_t Lecteur_Status_Deblock(unsigned char* port) {
    Command_R2[0] = 0;
    if (LecteurStatusDeblock(port, Command_R2) != 0) {
        return -1;
    }
    // Fifteen unblocks only raise the counter, from 0 to 15; the sixteenth, if its answer is good,
    // finds 15 and asks the question. A good eject in between sets the count back to 0.
    if (Test_Retour(Command_R2) == 0 && VAR_DEB >= kUnblocksBeforeCode) {
        if (Orvan()) {
            Affiche_Messages(20, 21);
        } else {
            Joined(20, 94);
        }
        COLOR = 0x18;
        const char answer = Attend_Oui_Non();
        Affiche(0, " ");
        Affiche(1, " ");
        loopwait::Ticks(5);
        bool matched = false;
        if (answer == 'O' || answer == 'J') {
            // Up to three codes may be tried; a 0 from Demande_Identite ends the attempts early
            // and counts as refused.
            for (int attempt = 0; attempt < 3 && !matched; ++attempt) {
                char code[11] = {};
                if (Demande_Identite(code, 0) == 0) {
                    break;
                }
                matched = Verifie_Urne(code) == 1;
            }
            Affiche(0, " ");
            Affiche(1, " ");
            if (!Orvan()) {
                Video_Screen(1);
            }
            // The dialogue can outlast the watchdog time, so the urn's timer starts again before
            // the loop looks at it.
            SetTimer(2);
            if (matched) {
                VAR_DEB = 0;
                if (Orvan() && SUPPORT == 'E') {
                    SAUVE_TO_EPROM = 0;
                }
                SENS_2 = 1;
                return -5;
            }
        }
        Affiche_Message(0, 87);
        Affiche(1, " ");
        loopwait::Ticks(5);
        // Refused: the question stays pending, so the next unblock asks again.
        VAR_DEB = kUnblocksBeforeCode;
        SENS_2 = 1;
        return -5;
    }
    // Answers other than 0 are counted as well. The -5 sends LoopUrne to the eject step, on side
    // 0.
    VAR_DEB = static_cast<int16_t>(VAR_DEB + 1);
    SENS_2 = 1;
    return -5;
}
