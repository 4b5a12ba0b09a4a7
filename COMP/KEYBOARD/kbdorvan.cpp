#include "kbdorvan.h"

#include "pc.h"

namespace {

constexpr unsigned kBoxPort = 0x3E0;
constexpr char kKeys[3][4] = {{'1', '4', '7', 'O'}, {'2', '5', '8', '0'}, {'3', '6', '9', 'N'}};

// The settling wait between selecting a row and reading its columns: `passes` empty loop
// passes of the box's processor, about a microsecond each. The machine is given that time
// in whole milliseconds, the rest carried to the next wait.
void Pause(int passes) {
    static unsigned pending = 0;
    pending += static_cast<unsigned>(passes > 0 ? passes : 0);
    if (pending >= 1000) {
        dos::delay(pending / 1000);
        pending %= 1000;
    }
}

}  // namespace

CKeyboard* CKeyboardOrvan::Instance() {
    // The pointer belongs to the base class, so a keypad of another family created earlier is
    // returned instead.
    if (!m_pcInst)
        m_pcInst = new CKeyboardOrvan;
    return m_pcInst;
}

int CKeyboardOrvan::Kbhit(char ledState, int delay) {
    unsigned char led = static_cast<unsigned char>(ledState);
    for (int row = 0; row < 3; ++row) {
        dos::outportb(kBoxPort, static_cast<unsigned char>(led | (1 << row)));
        Pause(delay);
        // With the second column pulled low the nibble reads 13, and 15 - 13 = 2; no key reads 15
        // and gives 0.
        int columns = 15 - (dos::inportb(kBoxPort) & 0x0F);
        if (columns)
            return TraitTc(static_cast<char>(columns), static_cast<char>(row), led);
    }
    return 0;
}

int CKeyboardOrvan::TraitTc(char columns, char row, int ledState) {
    char key = 'x';
    int r = row >= 0 && row < 3 ? row : 0;
    switch (columns) {
        case 1:
            key = kKeys[r][0];
            break;
        case 2:
            key = kKeys[r][1];
            break;
        case 4:
            key = kKeys[r][2];
            break;
        case 8:
            key = kKeys[r][3];
            break;
        default:
            break;
    }
    dos::outportb(kBoxPort, static_cast<unsigned char>(ledState));
    return key;
}

int CKeyboardOrvan::Getch(char ledState) {
    int key;
    // Key characters, 'x' included, lie above 32 and no key is 0, so this loop waits for release
    // and the next for a press.
    do
        key = Kbhit(ledState, 2000);
    while (key > 32);
    do
        key = Kbhit(ledState, 2000);
    while (key <= 32);
    return key;
}
