#include "URNE.h"

#include <graphics.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dosfile.h"
#include "harderr.h"
#include "liburne.h"
#include "pc.h"
#include "video.h"

char System_Used[9];
char SUPPORT;
char COLOR;
char fullPassword[11];
char CLEF_URNE[11];
char CMinipassword[12];
int16_t iDiskId;
char FERMETURE;
char OUVERTURE;
int16_t DEMANDE_FERMETURE;
int16_t bRecount_Mode;
int16_t bStart = 1;
int16_t bNoSupMode;
int16_t bReading_Loop;
int16_t bWriteData_Ram;
int16_t bEncodeV;
int16_t SAUVE_TO_EPROM;
int16_t Additionne;
// Neither path has a backslash after the colon, so DOS resolves it against the current directory
// of that drive.
char Chemin_R[25] = "c:FE_Ram";
char Chemin_D[25] = "a:FE_Dsk";
uint16_t EPROM_SEG;
uint16_t timing;
s_Parameters gsParamMgnCdUrne;

// Anything but an exact match counts as the other family, so System_Used must be filled before the
// first display or dialog call.
bool Orvan() {
    return std::strcmp(System_Used, "ORVAN") == 0;
}

// ---------------------------------------------------------------- messages and display

namespace {

constexpr int kLineBuffer = 64;

// Copies the message text into out with its first placeholder of the wanted kind ('%', the
// flags '-' and '0', a width of at most two digits, 'l' or 'h', then d, i, u or s) replaced by
// `number` or `text`; every other '%' stays as it is.
void Substitute(char* out, int size, const char* tpl, bool wantsText, long number,
                const char* text) {
    // Guards the cast to size_t below, where a negative size would become a huge one.
    if (size <= 0) {
        return;
    }
    std::string result;
    bool done = false;
    for (const char* p = tpl; *p != 0; ++p) {
        if (*p != '%' || done) {
            result += *p;
            continue;
        }
        // A conversion: flags, a width of at most two digits, a length letter, the kind.
        const char* q = p + 1;
        std::string conversion = "%";
        while (*q == '-' || *q == '0') {
            conversion += *q++;
        }
        for (int digits = 0; digits < 2 && *q >= '0' && *q <= '9'; ++digits) {
            conversion += *q++;
        }
        if (*q == 'l' || *q == 'h') {
            ++q;
        }
        const bool isNumber = *q == 'd' || *q == 'i' || *q == 'u';
        const bool isText = *q == 's';
        // Only the percent sign is copied and p stays on it, so scanning resumes right behind it:
        // "%%d" with 7 gives "%7".
        if ((wantsText && !isText) || (!wantsText && !isNumber)) {
            result += '%';
            continue;
        }
        // Holds 47 characters, so a longer text is cut here before the limit of out applies.
        char piece[48];
        if (wantsText) {
            conversion += 's';
            std::snprintf(piece, sizeof piece, conversion.c_str(), text);
        } else {
            // The length letter of the message was skipped because number is a long whatever the
            // text says: "%05d" with 42 is formatted as "%05ld" and gives 00042.
            conversion += *q == 'u' ? "lu" : "ld";
            std::snprintf(piece, sizeof piece, conversion.c_str(), number);
        }
        result += piece;
        done = true;
        // Leaves p on the kind letter, which the loop's own increment then steps over.
        p = q;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", result.c_str());
}

}  // namespace

const char* Message(int n) {
    return MessageText(n);
}

void Format_Message(char* out, int size, int n, long value) {
    Substitute(out, size, Message(n), false, value, nullptr);
}

void Format_Message_Text(char* out, int size, int n, const char* text) {
    Substitute(out, size, Message(n), true, 0, text);
}

void Affiche(int line, const char* text) {
    char buffer[kLineBuffer];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    Lcd_Affiche(line, 0, buffer);
}

void Affiche_Message(int line, int n) {
    Affiche(line, Message(n));
}

void Affiche_Messages(int a, int b) {
    Affiche_Message(0, a);
    Affiche_Message(1, b);
}

// Both 'O' and 'J' stand for yes, so a caller such as Test_Ep tests for 'N'.
char Attend_Oui_Non() {
    for (;;) {
        const int key = Getch(COLOR);
        if (key == 'O' || key == 'J' || key == 'N') {
            return static_cast<char>(key);
        }
    }
}

// ---------------------------------------------------------------- languages and message files

int Select_Language_ID(char code) {
    const char* first = "1 -> FRANCAIS";
    const char* second = "3 -> DEUTSCH ";
    char other = '3';
    // Codes '5' and '8' offer the same two languages in opposite order, while '6' swaps German for
    // Dutch. Only the two keys on offer end the loop below.
    if (code == '6') {
        first = "1 -> FRANCAIS  ";
        second = "2 -> NEDERLANDS";
        other = '2';
    } else if (code == '8') {
        first = "3 -> DEUTSCH ";
        second = "1 -> FRANCAIS";
    }
    if (Orvan()) {
        Affiche(0, first);
        Affiche(1, second);
    } else {
        setfillstyle(SOLID_FILL, WHITE);
        bar(0, 0, 639, 479);
        setcolor(BLACK);
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        settextjustify(CENTER_TEXT, CENTER_TEXT);
        outtextxy(320, 235, first);
        outtextxy(320, 245, second);
    }
    for (;;) {
        const int key = Getch(COLOR);
        if (key == '1' || key == other) {
            return key == '2' ? 2 : key == '3' ? 3 : 1;
        }
    }
}

int Language_ID() {
    dos::File* f = dos::fopen("a:machvots.Tbl", "rt");
    if (f == nullptr) {
        return 1;
    }
    char line[32] = {};
    const bool read = dos::fgets(line, sizeof line, f) != nullptr;
    dos::fclose(f);
    // The language code is the 16th character. A line of 15 characters plus its line end also
    // passes this test, but line[15] is then the line end and the default case gives 1.
    if (!read || std::strlen(line) < 16) {
        return 1;
    }
    switch (line[15]) {
        case '0':
        case '2':
        case '4':
            return 2;
        case '3':
            return 3;
        case '5':
        case '6':
        case '8':
            return Select_Language_ID(line[15]);
        default:
            return 1;
    }
}

void Load_Message(int language) {
    static const char* const kFiles[] = {"a:MSG_1", "a:MSG_2", "a:MSG_3"};
    if (language >= 1 && language <= 3) {
        Read_File(kFiles[language - 1], language);
    }
}

void Read_File(const char* path, int kind) {
    (void)kind;
    dos::File* f;
    // The only way out is a successful open. The prompts are literals because the table filled
    // below may still be empty.
    while ((f = dos::fopen(path, "rt")) == nullptr) {
        Affiche(0, "MESSAGE ERROR OTHER");
        Affiche(1, "DISK AND PRESS KEY");
        Getch(COLOR);
        Affiche(0, " A MOMENT PLEASE");
        Affiche(1, " ");
    }
    // Alloc_Mem has to create the table first; without it the file is opened and closed and
    // nothing is kept.
    if (pszMessage_Point != nullptr) {
        for (int n = 0; n < kMessageCount; ++n) {
            // The whole line is read, so a long line never spills into the next message.
            std::string text;
            int c;
            bool any = false;
            while ((c = dos::fgetc(f)) >= 0) {
                any = true;
                if (c == '\n') {
                    break;
                }
                text += static_cast<char>(c);
            }
            // An empty line still sets any through its line end, so it takes up a message number.
            // Only the end of the file stops here, and the remaining slots keep what they held.
            if (!any) {
                break;
            }
            // Cut at 24 characters; what a short line lacks counts as control bytes, so it
            // is blanked with the control and non-ASCII bytes that end the text.
            char line[25] = {};
            std::memcpy(line, text.data(), std::min<size_t>(text.size(), 24));
            // Works backwards to the last printable byte. The line "001 OUI" has zeros from index
            // 7 on, so 17 blanks follow the three letters and the message is 20 characters wide.
            for (int i = 23; i >= 5; --i) {
                const unsigned char u = static_cast<unsigned char>(line[i]);
                if (u >= 0x20 && u < 0x80) {
                    break;
                }
                line[i] = ' ';
            }
            // The loop above stops at index 5, so a line of four characters or fewer would
            // otherwise give an empty message instead of a blank one.
            if (line[4] == 0) {
                line[4] = ' ';
            }
            std::memcpy(pszMessage_Point[n], line + 4, 21);
        }
    }
    dos::fclose(f);
}

// ---------------------------------------------------------------- dialogs

int Demande_Identite(char* code, int mandatory) {
    char empty[1] = {0};
    Lcd_Affiche(0, 0, empty);
    Lcd_Affiche(1, 0, empty);
    char field[16] = "..........     ";
    const int line = Orvan() ? 1 : 0;
    if (Orvan()) {
        Affiche_Message(0, 29);
    } else {
        Video_Screen(2);
    }
    Lcd_Affiche(line, 5, field);
    int count = 0;
    // The tenth digit ends the entry at once, without a confirming key, so it can no longer be
    // erased. The display shows only asterisks while code holds the digits.
    while (count < 10) {
        const int key = Getch(COLOR);
        if (key >= '0' && key <= '9') {
            code[count] = static_cast<char>(key);
            field[count] = '*';
            ++count;
            Lcd_Affiche(line, 5, field);
        } else if (key == 8 && count > 0) {
            --count;
            code[count] = ' ';
            field[count] = '.';
            Lcd_Affiche(line, 5, field);
        } else if (mandatory == 0 && ((Orvan() && key == 'N') || (!Orvan() && key == 27))) {
            // On an abort code keeps the digits typed so far and gets no terminator here;
            // Controle_Identite passes a zeroed buffer.
            return 0;
        }
    }
    code[10] = 0;
    return 1;
}

int Verifie_Urne(const char* code) {
    return std::strcmp(code, CLEF_URNE) == 0 ? 1 : 0;
}

int Controle_Identite() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        char code[11] = {};
        if (Demande_Identite(code, 0) == 0) {
            // An abort ends the check at any attempt and is reported apart from three wrong codes.
            return kIdentityAborted;
        }
        if (Verifie_Urne(code) == 1) {
            return kIdentityVerified;
        }
    }
    return kIdentityRefused;
}

// The lowest number wins if several marker files exist. A failed open counts as absent, so 0 also
// covers a diskette that cannot be read.
int Disk_Num() {
    for (int n = 1; n <= 4; ++n) {
        char path[16];
        std::snprintf(path, sizeof path, "a:%d.DSK", n);
        const int h = dos::open(path, dos::RDONLY | dos::BINARY);
        if (h >= 0) {
            dos::close(h);
            return n;
        }
    }
    return 0;
}

int Test_Ep() {
    Affiche_Messages(32, 33);
    return Attend_Oui_Non() == 'N' ? 0 : 1;
}

// ---------------------------------------------------------------- prompts and signals

void Wait_Time(int seconds) {
    // Busy wait on whole seconds: started at 10.9 with 4 seconds, it counts from 10 and ends at
    // 14.0, after 3.1 seconds.
    const long start = dos::time(nullptr);
    while (dos::time(nullptr) - start < seconds) {
    }
}

namespace {

void Zone19(const char* a, const char* b, const char* c) {
    char text[kLineBuffer];
    std::snprintf(text, sizeof text, "%s - %s %s", a, b, c);
    Video_Affiche(19, text);
}

}  // namespace

// Any numbered diskette ends the prompt. The number is not compared with iDiskId, so the caller
// has to check the result.
int Change_Disque(const char* text, int mode) {
    if (mode == 0) {
        if (Orvan()) {
            Affiche(0, text);
            Affiche(1, " ");
            // Two lines cannot hold the text and both messages, so the text stands alone for four
            // seconds before they replace it.
            Wait_Time(4);
            Affiche_Messages(126, 14);
        } else {
            Zone19(text, Message(126), Message(14));
        }
    } else {
        if (Orvan()) {
            Affiche(0, text);
            Affiche_Message(1, 14);
        } else {
            char zone[kLineBuffer];
            std::snprintf(zone, sizeof zone, "%s %s", text, Message(14));
            Video_Affiche(19, zone);
        }
    }
    for (;;) {
        Getch(COLOR);
        const int n = Disk_Num();
        if (n != 0) {
            if (Orvan()) {
                Affiche_Messages(15, 16);
            } else {
                Video_Affiche(19, " ");
            }
            return n;
        }
        if (Orvan()) {
            Affiche_Message(0, 122);
            Affiche(1, " ");
            Wait_Time(4);
            Affiche_Messages(126, 14);
        } else {
            Zone19(Message(122), Message(126), Message(14));
        }
    }
}

// Only a write-protected or absent diskette can be put right by the operator; other errors fail at
// once without a prompt. If the fault persists after the retry, DOS calls the handler again, so
// the prompt can recur without limit.
int error_win(int errorCode) {
    int prompt;
    if (errorCode == dos::kErrWriteProtect) {
        prompt = 17;
    } else if (errorCode == dos::kErrNotReady) {
        prompt = 18;
    } else {
        return dos::kFail;
    }
    if (Orvan()) {
        Affiche_Messages(prompt, 14);
        Getch(COLOR);
        Affiche_Messages(15, 16);
    } else {
        char zone[kLineBuffer];
        std::snprintf(zone, sizeof zone, "%s %s", Message(prompt), Message(14));
        Video_Affiche(19, zone);
        Getch(COLOR);
        Video_Affiche(19, "");
    }
    return dos::kRetry;
}

int handler(int errval, int ax, int bp, int si) {
    (void)bp;
    (void)si;
    // The high bit of ax is DOS's mark for a fault that is not an ordinary disk error, where a
    // diskette prompt would not help.
    if (ax & 0x8000) {
        dos::hardretn(2);
        return 2;
    }
    const int answer = error_win(errval & 0xFF);
    dos::hardresume(answer);
    return answer;
}

void Make_Noise(int kind) {
    if (kind == 1 && Orvan()) {
        std::fputc(7, stdout);
        std::fflush(stdout);
    } else {
        // The tone runs until nosound, so the delay sets its length, three seconds for kind 0 and
        // two otherwise, and the program stands still meanwhile.
        dos::sound(2000);
        dos::delay(kind == 0 ? 3000 : 2000);
    }
    dos::nosound();
}
