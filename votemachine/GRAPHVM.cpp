/*
 * Wraps the BGI graphics, the mouse and light-pen interrupts and the tick timer for the voting
 * screens. Lit_Crayon is the centre: besides the touch it refreshes VOTE_ACTIF and serves the card
 * reader's queue after a press, so loops that wait for the voter must keep calling it.
 * CRAYON_RELACHE and g_cursorShown carry pen and cursor state from one call to the next.
 */
#include "GRAPHVM.h"

#include <cstdio>

#include "ALARMBOX.h"
#include "ETATMACH.h"
#include "LAYOUT.h"
#include "LECTEUR.h"
#include "MESSAGES.h"
#include "TERMINAL.h"
#include "ctimer.h"
#include "graphics.h"
#include "pc.h"

int16_t CRAYON_RELACHE = 1;

namespace {

constexpr std::uint32_t kTicksPerSecond = 19;
int16_t g_cursorShown = 0;

int Mouse(int function, int bx, dos::REGS& out) {
    dos::REGS in{};
    in.x.ax = static_cast<unsigned short>(function);
    in.x.bx = static_cast<unsigned short>(bx);
    return dos::int86(0x33, &in, &out);
}

// The BIOS light-pen position: true with x and y when it reports a valid one (AH not 0).
bool PenPosition(int& x, int& y) {
    dos::REGS in{}, out{};
    in.x.ax = 0x0400;
    dos::int86(0x10, &in, &out);
    if (out.h.ah == 0)
        return false;
    x = out.x.bx;
    y = out.x.cx;
    return true;
}

}  // namespace

void Init_Ecran() {
    // Driver and fonts must be registered before initgraph, which then needs no files and can take
    // an empty path.
    registerbgidriver(EGAVGA_driver);
    registerbgifont(small_font);
    registerbgifont(sansserif_font);
    int driver = VGA;
    int mode = VGAHI;
    initgraph(&driver, &mode, "");
    const int error = graphresult();
    if (error != grOk) {
        std::printf("Graphics error: %s\n", grapherrormsg(error));
        std::printf("Press any key to halt:");
        std::fflush(stdout);
        dos::getch();
        EndProgram(1);
    }
}

void Dessine_Bouton(int x1, int y1, int x2, int y2) {
    const layout::ButtonShape b = layout::ButtonShapeOf(x1, y1, x2, y2);
    setcolor(WHITE);
    pieslice(b.lx, b.cy, 90, 270, b.r);
    // The right end is drawn as two quarters because its half circle crosses the 0 degree mark.
    pieslice(b.rx, b.cy, 270, 360, b.r);
    pieslice(b.rx, b.cy, 0, 90, b.r);
    bar(b.lx, y1, b.rx, y2);
    setcolor(BLACK);
    arc(b.lx, b.cy, 90, 270, b.r);
    arc(b.rx, b.cy, 270, 360, b.r);
    arc(b.rx, b.cy, 0, 90, b.r);
    line(b.lx, y1, b.rx, y1);
    line(b.lx, y2, b.rx, y2);
}

int Lit_Crayon(int& x, int& y) {
    // On a lost pen the call holds the program until the driver answers again, then returns -1
    // without refreshing VOTE_ACTIF.
    if (!Check_LightPen()) {
        Ecran_Crayon(0);
        Set_Alarm(kAlarmBoth, 1);
        while (!Check_LightPen()) {
        }
        Set_Alarm(kAlarmOff, 0);
        return -1;
    }
    int result = 0;
    dos::REGS out{};
    if (Orvan_Terminal()) {
        // Function 5 returns the presses since its last call and clears the count, so two quick
        // presses between polls make one touch.
        Mouse(5, 0, out);
        if (out.x.bx != 0) {
            if (PenPosition(x, y))
                result = 1;
            CardReaderCheckQueue();
        }
    } else {
        Mouse(3, 0, out);
        if ((out.x.bx & 7) == 0) {
            CRAYON_RELACHE = 1;
        } else {
            // The driver's press count tells a pen still held since the last touch from one
            // lifted and pressed again while no poll looked (a screen being drawn, a pause).
            dos::REGS presses{};
            Mouse(5, 0, presses);
            // A new press finds CRAYON_RELACHE 1 and is a touch; on the next poll a pen still held
            // finds 0 there and a press count of 0, so it is not counted twice.
            if (CRAYON_RELACHE == 1 || presses.x.bx != 0) {
                CRAYON_RELACHE = 0;
                if (PenPosition(x, y))
                    result = 1;
                CardReaderCheckQueue();
            }
        }
    }
    VOTE_ACTIF = static_cast<int16_t>(Alarm_WaitInput(0));
    return result;
}

void Montre_Curseur() {
    // The mouse driver counts hide calls, so a second hide would need a second show; the flag
    // keeps the calls paired.
    if (g_cursorShown == 0) {
        dos::REGS out{};
        Mouse(1, 0, out);
        g_cursorShown = 1;
    }
}

void Cache_Curseur() {
    if (g_cursorShown == 1) {
        dos::REGS out{};
        Mouse(2, 0, out);
        g_cursorShown = 0;
    }
}

void Place_Curseur(int x, int y) {
    dos::REGS in{}, out{};
    in.x.ax = 4;
    in.x.cx = static_cast<unsigned short>(x);
    in.x.dx = static_cast<unsigned short>(y);
    dos::int86(0x33, &in, &out);
}

void Curseur_Crayon(int mode) {
    if (CURSEUR_CRAYON != 1)
        return;
    switch (mode) {
        case 0:
            Cache_Curseur();
            break;
        case 1:
            Montre_Curseur();
            break;
        case 2:
            Place_Curseur(640, 480);
            break;
        default:
            break;
    }
}

void Set_Curseur(int value) {
    CURSEUR_CRAYON = static_cast<uint16_t>(value);
}

// CTimer counts across midnight: a wait that spans it lasts its time.
void Attente(int n) {
    // Attente(2) waits 38 ticks, a little over two seconds. The pen is not read meanwhile, so
    // VOTE_ACTIF keeps its old value.
    CTimer timer;
    timer.SetTimer();
    while (timer.TimerCompare(kTicksPerSecond * static_cast<std::uint32_t>(n))) {
    }
}

int Attente_Crayon(int n) {
    CTimer timer;
    timer.SetTimer();
    int result = 0;
    while (timer.TimerCompare(kTicksPerSecond * static_cast<std::uint32_t>(n))) {
        int x = 0, y = 0;
        result = Lit_Crayon(x, y);
        // A result of 0 can mean time up or voting disabled; VOTE_ACTIF tells which. The touch
        // position is not passed on.
        if (result != 0 || VOTE_ACTIF == 0)
            break;
    }
    return result;
}

void Remplace_Couleur(int x0, int x1, int y0, int y1, int from, int to) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (static_cast<int>(getpixel(x, y)) == from)
                putpixel(x, y, to);
}
