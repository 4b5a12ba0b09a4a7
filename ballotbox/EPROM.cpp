/*
 * Reads, programs, erases and checks the ballot box's flash EPROM by writing command codes and
 * data bytes to its memory window. Eprom_Init must run first, because it sets the two far pointers
 * and the size the other functions rely on. Programming and erasing go in short pulses, each
 * followed by a read-back, until the byte is right or the tries run out. Plain reads need
 * Command(0x00) beforehand, so the functions that pulse the chip send it again before they return.
 */
#include "EPROM.h"

#include "URNE.h"
#include "dosfile.h"
#include "pc.h"

FarPtr EPROM;
FarPtr EPROM_CONTROL;
long EPROM_TAILLE;

namespace {

using store::Blank;
using store::Command;
using store::Lampe;
using store::Peek;
using store::Pulses;
using store::ToggleLamp;

// Busy waits of the programming algorithms, counted in loop passes of about a microsecond
// each; the machine is given the time in whole milliseconds.
unsigned long g_pendingPasses = 0;

// Passes add up across calls, and only whole milliseconds are waited. Three waits of 400 make
// 1200: the third delays 1 ms and leaves 200 for later calls.
void Attente(unsigned passes) {
    g_pendingPasses += passes;
    if (g_pendingPasses >= 1000) {
        dos::delay(static_cast<unsigned>(g_pendingPasses / 1000));
        g_pendingPasses %= 1000;
    }
}

// Normalised (huge) pointers reach beyond 64 KiB.
void Poke(long address, unsigned char value) {
    // Each 16 bytes of address move the segment by one, so the offset stays small. Address 70001
    // becomes segment + 4375 and offset + 1.
    dos::pokeb(EPROM.segment + static_cast<unsigned>(address / 16),
               EPROM.offset + static_cast<unsigned>(address % 16), value);
}

}  // namespace

// ---------------------------------------------------------------- bus cycles

namespace store {

void Command(unsigned char code) {
    dos::pokeb(EPROM_CONTROL.segment, EPROM_CONTROL.offset, code);
}

unsigned char Peek(long address) {
    return dos::peekb(EPROM.segment + static_cast<unsigned>(address / 16),
                      EPROM.offset + static_cast<unsigned>(address % 16));
}

// Program pulses until the byte reads back the value, at most `pulses` of them.
bool Pulses(long address, unsigned char value, int pulses, unsigned wait) {
    // Stops at the first pulse that reads back right. The chip is left in the state set by 0xC0,
    // so the caller has to send 0x00 before a plain read.
    for (int p = 0; p < pulses; ++p) {
        Command(0x40);
        Poke(address, value);
        Attente(wait);
        Command(0xC0);
        Attente(wait);
        if (Peek(address) == value) {
            return true;
        }
    }
    return false;
}

bool EpromHasMarker() {
    Command(0x00);
    for (int i = 0; i < 5; ++i) {
        if (Peek(kAddrFamily + i) != static_cast<unsigned char>(store::kFamilyMarker[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace store

// ---------------------------------------------------------------- flash EPROM

int Eprom_Init() {
    EPROM_TAILLE = kImageSize;
    EPROM = FarPtr{EPROM_SEG, 0};
    EPROM_CONTROL = FarPtr{EPROM_SEG, 0};
    return 1;
}

// An erased byte (0xFF) is delivered as 0, so unwritten space reads as an end of text. Only
// Eprom_Writed tells it from a stored 0. Outside the EPROM, out is left alone.
int Eprom_Read(char* out, long address) {
    if (address < 0 || address >= EPROM_TAILLE) {
        return 0;
    }
    Command(0x00);
    const unsigned char b = Peek(address);
    *out = b == 0xFF ? 0 : static_cast<char>(b);
    return 1;
}

int Eprom_Writed(long address) {
    Command(0x00);
    return Peek(address) != 0xFF ? 1 : 0;
}

int Eprom_Write(char value, long address) {
    bool ok = false;
    if (address >= 0 && address < EPROM_TAILLE) {
        bool erased = false;
        // Only a byte that reads as erased is programmed; it gets up to 19 looks, with a wait
        // before each.
        for (int i = 0; i < 19 && !erased; ++i) {
            Attente(timing / 10);
            erased = Eprom_Writed(address) == 0;
        }
        ok = erased && Pulses(address, static_cast<unsigned char>(value), 99, timing);
        Command(0x00);
    }
    if (ok) {
        return 1;
    }
    Affiche_Messages(2, 5);
    Wait_Time(2);
    // With a RAM error already flagged, the reload is not tried and bErrWrite is set instead. The
    // result is 0 even when Ram_Eprom_Load succeeds, since this byte was not confirmed.
    if (bErrRead_Ram != 0 || bErrWrite_Ram != 0) {
        bErrWrite = 1;
        Blank(0);
        Blank(1);
        return 0;
    }
    if (Ram_Eprom_Load() == 1) {
        Affiche_Message(0, 6);
    }
    Blank(1);
    return 0;
}

int Eprom_Flash() {
    const unsigned shortWait = timing / 80;
    const unsigned eraseWait = timing / 10;
    // The family marker goes first, so an EPROM the power cut while it was being erased no
    // longer carries it (Reprise_Eprom).
    for (long a = kAddrFamily; a < kAddrFamily + 5; ++a) {
        if (!Pulses(a, 0x00, 999, shortWait)) {
            Command(0x00);
            return 0;
        }
    }
    // Flash cells are all programmed to 0 before erasing so that they start from the same level.
    // The marker bytes already are.
    for (long a = 0; a < EPROM_TAILLE; ++a) {
        if (a % 400 == 0) {
            ToggleLamp();
        }
        if (a >= kAddrFamily && a < kAddrFamily + 5) {
            continue;
        }
        if (!Pulses(a, 0x00, 999, shortWait)) {
            Command(0x00);
            return 0;
        }
    }
    // Kept across pulses: if address 500 is not yet 0xFF, the next pulse resumes checking at 500.
    // The 3999 pulses are thus a budget for the whole chip, not for each byte.
    long a = 0;
    bool erased = false;
    for (int pulse = 0; pulse < 3999 && !erased; ++pulse) {
        Command(0x20);
        Attente(eraseWait);
        Command(0x20);
        Attente(eraseWait);
        for (;;) {
            Command(0xA0);
            Attente(shortWait);
            if (Peek(a) != 0xFF) {
                break;
            }
            ++a;
            if (a % 600 == 0) {
                ToggleLamp();
            }
            // Tested right after the increment, so no byte past the end is read.
            if (a >= EPROM_TAILLE) {
                erased = true;
                break;
            }
        }
    }
    Command(0x00);
    return erased ? 1 : 0;
}

// Passes only when the five marker bytes are in place and all others are 0xFF. Straight after
// Eprom_Flash it therefore fails until the marker has been written again.
int Check_EPROM() {
    Affiche_Message(0, 12);
    Blank(1);
    for (int b = 0; b < kBlocks; ++b) {
        Lampe(0x28);
        for (int i = 0; i < kBlockSize; ++i) {
            // Widened before the multiplication, so the product is computed as a long.
            const long a = static_cast<long>(b) * kBlockSize + i;
            Command(0x00);
            const unsigned char v = Peek(a);
            const bool marker = a >= kAddrFamily && a < kAddrFamily + 5;
            const unsigned char want =
                marker ? static_cast<unsigned char>(store::kFamilyMarker[a - kAddrFamily]) : 0xFF;
            if (v != want) {
                Lampe(0x20);
                return 0;
            }
        }
    }
    Lampe(0x30);
    return 1;
}
