/*
 * Draws the screen from bars, captions and numbered text zones. ScreenU_Select runs a layout,
 * whose pieces store bar corners and text anchors in the static state here. ScreenU_WriteText then
 * reaches Write_Zone, which looks those up, repaints the bar where the zone has one, and prints
 * the text. Init_Msg has to come before the layouts, which read the captions and
 * Several_Elections, and a layout before writes to its zones. Zone_Text keeps values so that a
 * panel drawn again can show them.
 */
#include "scr_urne.h"

#include <graphics.h>

#include <cstring>
#include <initializer_list>

namespace {

// Captions by language (code page 437), numbered 1 to 16.
// clang-format off
const char* const kCaptions[3][16] = {
    {"Version:  ", "Hardware:  ", "Id:  ", "Commune:  ", "Bureau:  ", "Date:  ",
     "Carte(s) enregistr\x82" "e(s)", "Total", "Belge", "Etranger", "Prochaine Validation",
     "Derni\x8A" "re Validation", "Urne", "Valideuse", "Mot de passe", "Mode Recomptage"},
    {"Versie:  ", "Hardware:  ", "Id:  ", "Gemeente:  ", "Bureau:  ", "Datum:  ",
     "Aantal kaarten in de stembus", "Totaal", "Belg", "Niet-Belg", "Volgende validering",
     "Vorige validering", "Stembus", "Validering", "Geef uw code in", "Hertellen"},
    {"Version:  ", "Hardware:  ", "Id:  ", "Gemeinde:  ", "B\x81" "ro:  ", "Datum:  ",
     "Karte(n) gespeichert", "Total", "Belgier", "Ausl\x84" "nder", "N\x84" "chtse Validierung",
     "Letzte Validierung", "Urne", "Validierer", "Kennwort", "NACHZ\x8E" "HLMODUS"},
};
// clang-format on

struct Point {
    int x;
    int y;
};

// One remembered rectangle; set stays false until corners have been given, so a redraw before that
// draws nothing.
struct SBar {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    int fill = 0;
    bool set = false;
};

char Caption[17][kCaptionSize];
bool Several_Elections = true;
// The anchor of zones 0 to 16 sits at index zone + 1; zones 19 and 20 use their own number.
Point point[21];
int Top_Validator = 246;
// Covers zones 0 to 16. Password lines and message box texts are not kept, and zone 19 has
// Output_Text.
char Zone_Text[17][kZoneTextSize];
char Output_Text[kOutputTextSize];
int Current_Layout = 0;
// Set by layouts 0, 3 and 5; layouts 1 and 2 leave it alone, so it can differ from the layout
// shown just before.
int Last_Layout = 0;
const int Pwd_X = 319;
int Pwd_Y = 239;

SBar bCT, bCN, bCE, bCNX, bCEX, bOU, bSU, bOV, bSV, bVP, bVD, bPWD, bPWD2, bOG, bOB;

// Copies at most size - 1 characters and terminates.
void Copy_Bounded(char* dst, int size, const char* src) {
    std::size_t n = std::strlen(src);
    if (n > static_cast<std::size_t>(size - 1)) {
        n = static_cast<std::size_t>(size - 1);
    }
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

// Equal when the text is the remembered one in full (a text too long to be remembered never
// counts as unchanged).
bool Same_Text(const char* remembered, int size, const char* text) {
    return std::strlen(text) < static_cast<std::size_t>(size) && std::strcmp(remembered, text) == 0;
}

void Font_Size(int size) {
    settextstyle(SMALL_FONT, HORIZ_DIR, size);
}

// A caption in size 4.
void Print_Caption(int x, int y, int number, int colour, int hjustify) {
    Font_Size(4);
    Print_String(x, y, Caption[number], colour, hjustify);
}

void White_Fill(int x1, int y1, int x2, int y2) {
    setfillstyle(SOLID_FILL, WHITE);
    bar(x1, y1, x2, y2);
}

// A zero x1 means redraw from memory, and the fill passed with it is then ignored in favour of the
// remembered one. A bar therefore cannot be placed at column 0.
void Draw_Bar(SBar& b, int x1, int y1, int x2, int y2, int fill) {
    if (x1 != 0) {
        b = {x1, y1, x2, y2, fill, true};
    } else if (!b.set) {
        return;
    }
    setfillstyle(SOLID_FILL, b.fill);
    bar(b.x1, b.y1, b.x2, b.y2);
    if (b.fill == DARKGRAY || b.fill == BLACK) {
        // Sunken border: dark top and left edges, lighter right and bottom edges.
        setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
        setcolor(BLACK);
        line(b.x1, b.y1, b.x2, b.y1);
        line(b.x1, b.y1, b.x1, b.y2);
        setcolor(b.fill == DARKGRAY ? LIGHTGRAY : DARKGRAY);
        line(b.x2, b.y1, b.x2, b.y2);
        line(b.x1, b.y2, b.x2, b.y2);
    }
}

// Painting the bar first erases the old text. The font is whatever was set last, so Write_Zone
// picks it beforehand.
void Update(SBar& b, const Point& anchor, const char* text) {
    Draw_Bar(b, 0, 0, 0, 0, 0);
    Print_String(anchor.x, anchor.y, text, WHITE, CENTER_TEXT);
}

// Remembers a zone's text, truncated to its buffer.
void Remember(int zone, const char* text) {
    char copy[kZoneTextSize];
    Copy_Bounded(copy, kZoneTextSize, text);
    std::memcpy(Zone_Text[zone], copy, sizeof copy);
}

// Draws a zone's text (steps 2 and 3 of a zone write). The layouts call it directly to show
// remembered texts again.
void Write_Zone(int zone, const char* text) {
    // Size 6 goes to the state texts, counters and mark boxes. Zone 18 sets no size and takes over
    // the one in force.
    if (zone == 6 || zone == 7 || (zone >= 10 && zone <= 14)) {
        Font_Size(6);
    } else if (zone != 18) {
        Font_Size(4);
    }
    switch (zone) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            // Blanks as long as the caption, then the value, over what is there.
            char shown[kCaptionSize];
            std::size_t blanks = std::strlen(Caption[zone + 1]);
            if (blanks > kCaptionSize - 1) {
                blanks = kCaptionSize - 1;
            }
            std::memset(shown, ' ', blanks);
            // The caption "Date:  " gives 7 blanks, so 25 bytes remain: 24 characters of the value
            // and the terminator.
            Copy_Bounded(shown + blanks, kCaptionSize - static_cast<int>(blanks), text);
            // The value is kept without the blanks, which depend on the caption and are added
            // again at each rewrite.
            Remember(zone, text);
            Print_String(point[zone + 1].x, point[zone + 1].y, shown, LIGHTGRAY, LEFT_TEXT);
            break;
        }
        case 6:
        case 7: {
            if (Same_Text(Zone_Text[zone], kZoneTextSize, text)) {
                break;
            }
            if (zone == 6) {
                Bar_SU(0, 0, 0, 0);
            } else {
                Bar_SV(0, 0, 0, 0);
            }
            Print_String(point[zone + 1].x, point[zone + 1].y, text, BLACK, LEFT_TEXT);
            Remember(zone, text);
            break;
        }
        case 8:
        case 9: {
            char trimmed[kLineSize];
            Remove_Blanks(text, trimmed);
            if (zone == 8) {
                Upd_OU(trimmed);
            } else {
                Upd_OV(trimmed);
            }
            Remember(zone, trimmed);
            break;
        }
        case 10:
            Upd_CT(text);
            Remember(zone, text);
            break;
        case 11:
            Upd_CN(text);
            Remember(zone, text);
            break;
        case 12:
            Upd_CE(text);
            Remember(zone, text);
            break;
        case 13:
            Upd_CNX(text);
            Remember(zone, text);
            break;
        case 14:
            Upd_CEX(text);
            Remember(zone, text);
            break;
        case 15:
            Upd_VP(text);
            Remember(zone, text);
            break;
        case 16:
            Upd_VD(text);
            Remember(zone, text);
            break;
        case 17:
            // The password lines are drawn without being remembered, so no rewrite can bring them
            // back.
            Bar_PWD(0, 0, 0, 0);
            Print_String(Pwd_X, Pwd_Y, text, BLACK, CENTER_TEXT);
            break;
        case 18:
            Bar_PWD2(0, 0, 0, 0);
            Print_String(Pwd_X, Pwd_Y + 30, text, BLACK, CENTER_TEXT);
            break;
        case 19:
            if (Same_Text(Output_Text, kOutputTextSize, text)) {
                break;
            }
            Copy_Bounded(Output_Text, kOutputTextSize, text);
            Upd_OG(text);
            break;
        case 20: {
            int y;
            // Layout 0 has the middle of the screen free and starts at 239; layout 3 keeps the urn
            // panel and uses the area below it.
            if (Current_Layout == 0) {
                Bar_OB(0, 0, 0, 0);
                y = 239;
            } else if (Current_Layout == 3) {
                ScreenU_Clear_Validator();
                y = 318;
            } else {
                break;  // no message box on the other layouts
            }
            // One centred line per line feed, 15 pixels apart.
            const char* p = text;
            for (int i = 0;; ++i) {
                // On layout 3 the text "A\nB" puts A at 318 and B at 333; a final line feed adds
                // an empty line.
                const char* end = std::strchr(p, '\n');
                std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
                char shown[kLineSize];
                std::size_t kept = n < kLineSize - 1 ? n : kLineSize - 1;
                std::memcpy(shown, p, kept);
                shown[kept] = '\0';
                Print_String(point[20].x, y + 15 * i, shown, BLACK, CENTER_TEXT);
                if (end == nullptr) {
                    break;
                }
                p = end + 1;
            }
            break;
        }
        default:
            break;
    }
}

// Shows a zone's remembered text again.
void Rewrite_Zone(int zone) {
    // Write_Zone stores the text back into this same entry, so it works from a copy.
    char copy[kZoneTextSize];
    std::memcpy(copy, Zone_Text[zone], sizeof copy);
    Write_Zone(zone, copy);
}

}  // namespace

// Sets the captions for languages 1 to 3; any other number leaves them empty. Nothing is drawn, so
// a layout has to run before a change shows.
void Init_Msg(int language, int elections) {
    for (int i = 1; i <= 16; ++i) {
        const char* text = language >= 1 && language <= 3 ? kCaptions[language - 1][i - 1] : "";
        Copy_Bounded(Caption[i], kCaptionSize, text);
    }
    Several_Elections = elections != 1;
}

void ScreenU_Select(int layout) {
    Current_Layout = layout;
    switch (layout) {
        case 0:
            ScreenU();
            break;
        case 1:
            ScreenU_Clear_Middle();
            ScreenU_Urne();
            ScreenU_Validator();
            break;
        case 2:
            // Layout 1 does not change Last_Layout, so going 0, 1, 2 still clears the whole
            // middle. After 3 or 5 the lower part is cleared and the urn panel stays.
            if (Last_Layout == 0) {
                ScreenU_Clear_Middle();
            } else if (Last_Layout == 3 || Last_Layout == 5) {
                ScreenU_Clear_Validator();
            }
            ScreenU_Pwd();
            break;
        case 3:
            ScreenU_Clear_Validator();
            ScreenU_Urne();
            Last_Layout = 3;
            break;
        case 5:
            ScreenU_Clear_Validator();
            Font_Size(6);
            Print_String(319, 318, Caption[16], BLACK, CENTER_TEXT);
            ScreenU_Urne();
            Last_Layout = 5;
            break;
        default:
            break;
    }
}

int ScreenU_Current() {
    return Current_Layout;
}

void ScreenU_WriteText(int zone, const char* text) {
    // With one election the total takes the middle counter: a write to zone 10 lands in zone 11,
    // while direct writes to zones 11 to 16 are dropped.
    if (!Several_Elections) {
        if (zone == 10) {
            zone = 11;
        } else if (zone >= 11 && zone <= 16) {
            return;
        }
    }
    if (zone < 0 || zone > 20) {
        return;
    }
    Write_Zone(zone, text);
}

void ScreenU() {
    Top_Validator = 246;
    White_Fill(0, 0, 639, 479);
    ScreenU_Top();
    ScreenU_Output_General();
    ScreenU_Base();
    // Runs after ScreenU_Base, whose bar matters for the corners and anchor it stores; this fill
    // covers the same area and more in white.
    ScreenU_Clear_Middle();
    Last_Layout = 0;
}

void ScreenU_Top() {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    Draw_Rect(2, 637, 2, 60, BLACK);
    setcolor(BLACK);
    line(211, 2, 211, 32);
    line(422, 2, 422, 32);
    line(2, 32, 637, 32);
    static const Point kAnchors[6] = {{6, 17}, {215, 17}, {426, 17}, {6, 47}, {215, 47}, {426, 47}};
    for (int k = 0; k < 6; ++k) {
        point[k + 1] = {kAnchors[k].x, kAnchors[k].y};
        Print_Caption(kAnchors[k].x, kAnchors[k].y, k + 1, BLACK, LEFT_TEXT);
    }
    for (int k = 0; k < 6; ++k) {
        Rewrite_Zone(k);
    }
}

void ScreenU_Output_General() {
    // With Top_Validator at 246 the panel ends at 426; half of the remaining 53 pixels is 26, so y
    // is 453 and the bar spans 443 to 463, below the area ScreenU_Clear_Middle wipes.
    int y = 479 - (479 - (Top_Validator + 180)) / 2;
    point[19] = {319, y};
    Bar_OG(20, y - 10, 619, y + 10);
    // The bar is empty now, so no text counts as already shown.
    Output_Text[0] = '\0';
}

void ScreenU_Base() {
    point[20] = {319, 239};
    Bar_OB(4, 229, 635, 433);
}

void ScreenU_Clear_Middle() {
    White_Fill(0, 62, 639, 441);
}

// Starts one pixel below the urn panel's frame, which ends at 244, so that panel survives.
void ScreenU_Clear_Validator() {
    White_Fill(0, 245, 639, 425);
}

void ScreenU_Urne() {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    Draw_Rect(2, 637, 64, 244, BLACK);
    // From 66 the title sits at 91 and the output line at 131; the counters are placed from the
    // returned 171.
    int y = ScreenU_Validator_Top(0, 66);
    if (Several_Elections) {
        ScreenU_Tot_Cards(1, y);
        ScreenU_Tot_Cards(2, y);
        ScreenU_Tot_Cards(3, y);
    } else {
        ScreenU_Tot_Cards(2, y);
    }
}

void ScreenU_Validator() {
    White_Fill(2, 246, 637, 426);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    Draw_Rect(2, 637, 246, 426, BLACK);
    // One election has no validation rows, so the heading moves 35 pixels down.
    int y = ScreenU_Validator_Top(1, Several_Elections ? 248 : 283);
    if (Several_Elections) {
        ScreenU_Validation(y);
    }
}

// Draws the part both panels share: title, state bar and output bar. The state anchor and bar are
// stored before the zone is written, since Write_Zone draws from them. The output line comes up
// empty, unlike the counters.
int ScreenU_Validator_Top(int reader, int y) {
    int t = y + 25;
    int state = reader == 0 ? 6 : 7;
    int output = reader == 0 ? 8 : 9;
    Print_Caption(319, t, reader == 0 ? 13 : 14, BLACK, CENTER_TEXT);
    Draw_Rect(199, 439, t - 10, t + 10, BLACK);
    point[state + 1] = {459, t};
    if (reader == 0) {
        Bar_SU(449, t - 10, 619, t + 10);
    } else {
        Bar_SV(449, t - 10, 619, t + 10);
    }
    // Empties the remembered state. Otherwise the next write of the same text would be skipped as
    // unchanged and the new bar would stay blank.
    Write_Zone(state, "");
    point[output + 1] = {319, t + 40};
    if (reader == 0) {
        Bar_OU(20, t + 30, 619, t + 50);
    } else {
        Bar_OV(20, t + 30, 619, t + 50);
    }
    return t + 80;
}

// Draws one counter column. Anchor and bar have to be in place before Rewrite_Zone, which draws
// the last value into them; it calls Write_Zone directly, so the zone changes of ScreenU_WriteText
// do not apply.
void ScreenU_Tot_Cards(int column, int y) {
    switch (column) {
        case 1:
            Print_Caption(159, y + 10, 8, BLACK, CENTER_TEXT);
            point[11] = {159, y + 40};
            Bar_CT(109, y + 25, 209, y + 55);
            Rewrite_Zone(10);
            break;
        case 2:
            if (Several_Elections) {
                Print_Caption(318, y - 10, 7, BLACK, CENTER_TEXT);
                Print_Caption(318, y + 10, 9, BLACK, CENTER_TEXT);
            } else {
                Print_Caption(318, y, 7, BLACK, CENTER_TEXT);
            }
            point[12] = {318, y + 40};
            Bar_CN(268, y + 25, 368, y + 55);
            if (Several_Elections) {
                point[14] = {388, y + 43};
                Bar_CNX(378, y + 35, 398, y + 55);
            }
            Rewrite_Zone(11);
            if (Several_Elections) {
                Rewrite_Zone(13);
            }
            break;
        case 3:
            Print_Caption(477, y + 10, 10, BLACK, CENTER_TEXT);
            point[13] = {477, y + 40};
            Bar_CE(427, y + 25, 527, y + 55);
            point[15] = {547, y + 43};
            Bar_CEX(537, y + 35, 557, y + 55);
            Rewrite_Zone(12);
            Rewrite_Zone(14);
            break;
        default:
            break;
    }
}

void ScreenU_Validation(int y) {
    Print_Caption(100, y, 11, BLACK, LEFT_TEXT);
    point[16] = {477, y};
    Bar_VP(319, y - 10, 619, y + 10);
    Rewrite_Zone(15);
    Print_Caption(100, y + 40, 12, BLACK, LEFT_TEXT);
    point[17] = {477, y + 40};
    Bar_VD(319, y + 30, 619, y + 50);
    Rewrite_Zone(16);
}

void ScreenU_Pwd() {
    // Centres the box in the free area: the whole middle after layout 0, else the part under the
    // urn panel.
    int y = Last_Layout == 0 ? 239 : 318;
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(BLACK);
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar3d(Pwd_X - 100, y - 10, Pwd_X + 100, y + 10, 25, 1);
    Print_Caption(Pwd_X, y, 15, WHITE, CENTER_TEXT);
    y += 40;
    // After layout 0 this is 279, so zone 17 prints there and zone 18 at 309, inside the bar from
    // 289 to 329.
    Pwd_Y = y;
    Bar_PWD(4, y - 10, 635, y + 5);
    Bar_PWD2(4, y + 10, 635, y + 50);
}

// Takes left, right, top, bottom, while rectangle wants left, top, right, bottom. The line style
// is the caller's to set.
void Draw_Rect(int left, int right, int top, int bottom, int colour) {
    setcolor(colour);
    rectangle(left, top, right, bottom);
}

// y is the vertical middle of the text, not its top; hjustify decides what x means.
void Print_String(int x, int y, const char* text, int colour, int hjustify) {
    setcolor(colour);
    settextjustify(hjustify, CENTER_TEXT);
    outtextxy(x, y, text);
}

// A text of blanks gives an empty result. Clearing all of dst first supplies the terminator, as at
// most 127 of its 128 bytes are filled.
void Remove_Blanks(const char* src, char* dst) {
    std::memset(dst, 0, kLineSize);
    while (*src == ' ') {
        ++src;
    }
    std::size_t n = std::strlen(src);
    while (n > 0 && src[n - 1] == ' ') {
        --n;
    }
    if (n > kLineSize - 1) {
        n = kLineSize - 1;
    }
    std::memcpy(dst, src, n);
}

void Bar_CT(int x1, int y1, int x2, int y2) {
    Draw_Bar(bCT, x1, y1, x2, y2, DARKGRAY);
}
void Bar_CN(int x1, int y1, int x2, int y2) {
    Draw_Bar(bCN, x1, y1, x2, y2, DARKGRAY);
}
void Bar_CE(int x1, int y1, int x2, int y2) {
    Draw_Bar(bCE, x1, y1, x2, y2, DARKGRAY);
}
void Bar_CNX(int x1, int y1, int x2, int y2) {
    Draw_Bar(bCNX, x1, y1, x2, y2, DARKGRAY);
}
void Bar_CEX(int x1, int y1, int x2, int y2) {
    Draw_Bar(bCEX, x1, y1, x2, y2, DARKGRAY);
}
void Bar_OU(int x1, int y1, int x2, int y2) {
    Draw_Bar(bOU, x1, y1, x2, y2, DARKGRAY);
}
// White bars have no border, so a redraw just wipes the old state text, which Write_Zone prints in
// black.
void Bar_SU(int x1, int y1, int x2, int y2) {
    Draw_Bar(bSU, x1, y1, x2, y2, WHITE);
}
void Bar_OV(int x1, int y1, int x2, int y2) {
    Draw_Bar(bOV, x1, y1, x2, y2, DARKGRAY);
}
void Bar_SV(int x1, int y1, int x2, int y2) {
    Draw_Bar(bSV, x1, y1, x2, y2, WHITE);
}
void Bar_VP(int x1, int y1, int x2, int y2) {
    Draw_Bar(bVP, x1, y1, x2, y2, DARKGRAY);
}
void Bar_VD(int x1, int y1, int x2, int y2) {
    Draw_Bar(bVD, x1, y1, x2, y2, DARKGRAY);
}
void Bar_PWD(int x1, int y1, int x2, int y2) {
    Draw_Bar(bPWD, x1, y1, x2, y2, WHITE);
}
void Bar_PWD2(int x1, int y1, int x2, int y2) {
    Draw_Bar(bPWD2, x1, y1, x2, y2, WHITE);
}
void Bar_OG(int x1, int y1, int x2, int y2) {
    Draw_Bar(bOG, x1, y1, x2, y2, DARKGRAY);
}
void Bar_OB(int x1, int y1, int x2, int y2) {
    Draw_Bar(bOB, x1, y1, x2, y2, WHITE);
}

// Nothing is remembered here: Write_Zone does the storing, so text sent straight to this function
// does not reach Zone_Text and a redrawn panel will not show it.
void Upd_CT(const char* text) {
    Update(bCT, point[11], text);
}
void Upd_CN(const char* text) {
    Update(bCN, point[12], text);
}
void Upd_CE(const char* text) {
    Update(bCE, point[13], text);
}
void Upd_CNX(const char* text) {
    Update(bCNX, point[14], text);
}
void Upd_CEX(const char* text) {
    Update(bCEX, point[15], text);
}
void Upd_OU(const char* text) {
    Update(bOU, point[9], text);
}
void Upd_SU(const char* text) {
    Update(bSU, point[7], text);
}
void Upd_OV(const char* text) {
    Update(bOV, point[10], text);
}
void Upd_SV(const char* text) {
    Update(bSV, point[8], text);
}
void Upd_VP(const char* text) {
    Update(bVP, point[16], text);
}
void Upd_VD(const char* text) {
    Update(bVD, point[17], text);
}
void Upd_PWD(const char* text) {
    // The anchor is built at each call because ScreenU_Pwd moves Pwd_Y.
    Update(bPWD, {Pwd_X, Pwd_Y}, text);
}
void Upd_OG(const char* text) {
    Update(bOG, point[19], text);
}
void Upd_OB(const char* text) {
    Update(bOB, point[20], text);
}

// Resets the variables and leaves the pixels alone.
void ScreenU_Reset() {
    std::memset(Caption, 0, sizeof Caption);
    Several_Elections = true;
    for (Point& p : point) {
        p = {0, 0};
    }
    Top_Validator = 246;
    std::memset(Zone_Text, 0, sizeof Zone_Text);
    std::memset(Output_Text, 0, sizeof Output_Text);
    Current_Layout = 0;
    Last_Layout = 0;
    Pwd_Y = 239;
    // With set false again, bars called with zeros draw nothing until a layout gives them corners.
    for (SBar* b : {&bCT, &bCN, &bCE, &bCNX, &bCEX, &bOU, &bSU, &bOV, &bSV, &bVP, &bVD, &bPWD,
                    &bPWD2, &bOG, &bOB}) {
        *b = SBar{};
    }
}
