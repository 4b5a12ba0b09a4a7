// A manual check in real time: an ORVAN ballot box driven through the device facade.
//
//   MACHINE_ORVAN=box MACHINE_LINK=orvan:urn MACHINE_COM1=orvan:validator
//   STATION_DIR=/tmp/station build/tests/bin/orvan_manual   (all on one line)
//
// The display shows the keys pressed on the box's keypad (the digits, 'o' and 'n' typed on
// the terminal) and what the readers do. A card put into the validator's slot is read, a
// blank one is given the text "CARD n", and it is ejected; a card put into the urn's slot is
// read and kept. 'p' cuts and restores the mains: the lamp shows the power state, and with
// the mains gone the relay holds the box on its battery ('b' takes the battery out, and the
// box goes off). Key '0' ends the check. Not run by ctest.
#include <cstdio>
#include <cstring>

#include "liburne.h"
#include "pc.h"

namespace {

unsigned char PORT_1 = 1;
unsigned char PORT_2 = 2;

// One reader's steps: wait for a card, read it, write a blank one, eject or keep it.
struct Road {
    unsigned char* port;
    int step = 0;
    int cards = 0;
    char reply[100] = {};
};

void Show(int line, const char* text) {
    Lcd_Affiche(line, 0, text);
}

void Advance(Road& r) {
    bool validator = r.port == &PORT_1;
    int got = -1;
    switch (r.step) {
        case 0:
            if (LecteurStatusFeed(r.port) == 97) {
                LecteurRead(r.port);
                r.step = 1;
            }
            return;
        case 1:
            got = validator ? LecteurValide(r.port, r.reply) : LecteurEnregistre(r.port, r.reply);
            if (got != 0)
                return;
            r.reply[std::strcspn(r.reply, "\r")] = '\0';
            Show(1, r.reply);
            if (validator && std::strcmp(r.reply, "x02") == 0) {
                char text[20];
                std::snprintf(text, sizeof text, "CARD %d", ++r.cards);
                LecteurWrite(r.port, text);
                r.step = 2;
                return;
            }
            LecteurEject(r.port, validator ? 0 : 1);
            r.step = 3;
            return;
        case 2:
            if (LecteurStatusWrite(r.port, r.reply) != 0)
                return;
            Lecteur_Set_Led(r.port, 0);
            LecteurEject(r.port, 0);
            r.step = 3;
            return;
        default:
            if (LecteurStatusEject(r.port, r.reply) == 0) {
                Show(0, validator ? "VALIDATOR: EJECTED" : "URN: CARD KEPT");
                r.step = 0;
            }
            return;
    }
}

int OrvanManual() {
    if (InitLibrary(PC_ORVAN_URNE_1) != 0)
        return 1;
    Lcd_Init();
    s_Parameters validator{0, 0, 0, 9, 10, 1, 1, 0};
    s_Parameters urn{1000, 5, 0, 0, 0, 0, 0, 0};
    if (LecteurInit(&PORT_1, &validator) != 0 || LecteurInit(&PORT_2, &urn) != 0) {
        Show(0, "READER INIT ERROR");
        return 1;
    }
    char reply[100];
    LecteurPutTempo(&PORT_2, reply);
    Show(0, "ORVAN BOX READY");
    Show(1, "0 ENDS");
    Battery_On();
    Road roads[2] = {{&PORT_1}, {&PORT_2}};
    char led = 0x20;
    bool failed = false;
    for (;;) {
        bool now = ReadBatteryState() & 0x20;
        if (now != failed) {
            failed = now;
            led = static_cast<char>(failed ? 0x38 : 0x20);
            Show(0, failed ? "MAINS FAILED" : "MAINS BACK");
        }
        CheckQueue(&PORT_2);
        for (Road& r : roads)
            Advance(r);
        int key = Kbhit(led, 0);
        if (key > 32) {
            char text[] = "KEY ?";
            text[4] = static_cast<char>(key);
            Show(1, text);
            if (key == '0')
                break;
            while (Kbhit(led, 0) > 32) {
            }
        }
        Light_LED(led);
    }
    Show(0, "BYE");
    Battery_Off();
    return 0;
}

}  // namespace

int main() {
    return OrvanManual();
}
