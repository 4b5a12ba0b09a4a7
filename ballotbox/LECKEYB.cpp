// The operator's keys, the power watch of the ORVAN box and the vote counter display.
#include <cstdio>

#include "LECTEUR.h"
#include "LECWAIT.h"
#include "PCURNE.h"
#include "URNE.h"
#include "VARIABLE.h"
#include "VOTE.h"
#include "liburne.h"
#include "video.h"

namespace {

// A power failure older than this is no longer counted down.
constexpr unsigned long kPowerWatchTicks = 1200;
constexpr int kCountdownSeconds = 15;
// The program counts 19 ticks as one second.
constexpr unsigned long kTicksPerSecond = 19;

void Bell() {
    std::fputc(7, stdout);
    std::fflush(stdout);
}

bool ValidatorIdle() {
    return PORT_1_NEXT_COMMAND == 0;
}

// Shows one counter formatted into the plural or the singular message; false when its
// three copies disagree (message 120 then).
bool ShowCounter(const int16_t* a, const int16_t* b, const int16_t* c, int many, int few,
                 int line) {
    if (*a != *b || *b != *c) {
        Affiche_Message(line, 120);
        return false;
    }
    char text[32];
    Format_Message(text, sizeof text, *a > 1 ? many : few, *a);
    Affiche(line, text);
    return true;
}

// The category the validator writes next, and what the staff see of it.
void Category(char category, int message, int* cycle) {
    Type_Multi = category;
    Valide();
    Affiche(1, " ");
    Affiche_Message(1, message);
    Bell();
    *cycle = 1;
}

}  // namespace

void Handler_Keyb(char key, int* cycle) {
    if (key == 0) {
        return;
    }
    const bool orvan = Orvan();
    if (!orvan && (key == 13 || key == ' ')) {
        if (MULTI_ELEC == 'P' && ValidatorIdle()) {
            if (Type_Multi == 'N') {
                if (GLOBAL_STR) {
                    Type_Multi = 'S';
                }
            } else {
                Type_Multi = 'N';
            }
            Valide();
            Video_Affiche(15, Message(Type_Multi == 'S' ? 95 : 93));
            Bell();
        }
        return;
    }
    if (key == '2' || key == 'C' || key == 'S') {
        if (bRecount_Mode) {
            PORT_1_NEXT_COMMAND = 0;
        }
        if (PORT_1_NEXT_COMMAND == 0 && PORT_2_NEXT_COMMAND == 0) {
            DEMANDE_FERMETURE = 1;
        }
        return;
    }
    if (!orvan) {
        return;
    }
    switch (key) {
        case '1':
            Affiche(0, kVersionText);
            break;
        case '5':
            if (SUPPORT == 'N') {
                Affiche_Messages(60, 63);
            } else {
                Check_Vote_Counters();
                Display_Votes_Counters(cycle, 0);
            }
            loopwait::Ticks(5);
            break;
        case '6':
            if (MULTI_ELEC == 'P' && GLOBAL_STR && ValidatorIdle()) {
                Category('S', 95, cycle);
            }
            break;
        case '7':
            if (MULTI_ELEC == 'P' && ValidatorIdle()) {
                Category('N', 93, cycle);
            }
            break;
        case '8':
            Affiche_Message(0, 119);
            Affiche(1, JETON_ETENDU);
            *cycle = 1;
            break;
        default:
            break;
    }
}

void Secu_Stat() {
    static long shown = -1;
    const unsigned char state = static_cast<unsigned char>(ReadBatteryState());
    if ((state & 0x20) == 0) {
        if (SECU > 0) {
            Affiche_Messages(91, 92);
        }
        SECU = 0;
        shown = -1;
        return;
    }
    if (SECU == 0) {
        SECU_TIMER = static_cast<uint32_t>(CurrentTime());
        SECU = 1;
        shown = -1;
        return;
    }
    const unsigned long elapsed = loopwait::Since(SECU_TIMER);
    if (elapsed > kPowerWatchTicks) {
        SECU = 2;
        return;
    }
    Affiche_Message(0, 24);
    long remaining = kCountdownSeconds - static_cast<long>(elapsed / kTicksPerSecond);
    if (remaining <= 0) {
        remaining = 0;
        SECU = 2;
        if (PORT_1_NEXT_COMMAND == 0 && PORT_2_NEXT_COMMAND == 0) {
            // Every key scan writes the lamp byte to the box port, relay bit included: the
            // bit goes too, or the next scan would switch the relay on again.
            COLOR = static_cast<char>(COLOR & ~0x20);
            Battery_Off();
        }
    }
    char text[32];
    Format_Message(text, sizeof text, 89, remaining);
    Affiche(1, text);
    // One bell for each second counted, not one for each pass of the loop.
    if (remaining != shown) {
        Bell();
        shown = remaining;
    }
}

void Display_Votes_Counters(int* cycle, int line) {
    Affiche(0, " ");
    Affiche(1, " ");
    if (MULTI_ELEC != 'P') {
        ShowCounter(piNOMBRE_VOTES1, piNOMBRE_VOTES2, piNOMBRE_VOTES3, 88, 110, line);
        return;
    }
    if (!GLOBAL_STR) {
        return;
    }
    switch (*cycle) {
        case 1:
            if (ShowCounter(piNOMBRE_NATIO_VOTES1, piNOMBRE_NATIO_VOTES2, piNOMBRE_NATIO_VOTES3, 96,
                            111, line)) {
                *cycle = 2;
            }
            break;
        case 2:
            if (ShowCounter(piNOMBRE_STR_VOTES1, piNOMBRE_STR_VOTES2, piNOMBRE_STR_VOTES3, 98, 113,
                            line)) {
                *cycle = 3;
            }
            break;
        default:
            if (ShowCounter(piNOMBRE_VOTES1, piNOMBRE_VOTES2, piNOMBRE_VOTES3, 88, 110, line)) {
                *cycle = 1;
            }
            break;
    }
}
