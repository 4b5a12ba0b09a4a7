// The ballot box's screen: framed panels with numbered text places (zones 0 to 20), the
// layouts that draw them, and the bars the zones are written into.
//
// Zones: 0..5 header values; 6, 7 urn and validator state; 8, 9 urn and validator output
// lines; 10, 11, 12 total, national (or all) and foreign counters; 13, 14 national and
// foreign mark boxes; 15, 16 next and last validation; 17, 18 password lines; 19 general
// output; 20 message box.
#pragma once

// Buffer sizes of the remembered texts (terminator included).
inline constexpr int kCaptionSize = 32;
inline constexpr int kZoneTextSize = 41;
inline constexpr int kOutputTextSize = 61;
inline constexpr int kLineSize = 128;

// Captions for the language and the arrangement for the number of ballots.
void Init_Msg(int language, int elections);
// Draws a layout (0, 1, 2, 3 or 5) and makes it current; other numbers only become current.
void ScreenU_Select(int layout);
int ScreenU_Current();
// Writes a text into a zone.
void ScreenU_WriteText(int zone, const char* text);

// Layout pieces.
void ScreenU();
void ScreenU_Top();
void ScreenU_Output_General();
void ScreenU_Base();
void ScreenU_Clear_Middle();
void ScreenU_Clear_Validator();
void ScreenU_Urne();
void ScreenU_Validator();
int ScreenU_Validator_Top(int reader, int y);  // reader 0 urn, 1 validator; returns the end y
void ScreenU_Tot_Cards(int column, int y);
void ScreenU_Validation(int y);
void ScreenU_Pwd();

// Drawing helpers.
void Draw_Rect(int left, int right, int top, int bottom, int colour);
void Print_String(int x, int y, const char* text, int colour, int hjustify);
// Copies src into dst (kLineSize bytes, cleared first) without leading and trailing blanks.
void Remove_Blanks(const char* src, char* dst);

// The bars. Called with corners they remember them and draw; called with a zero left edge
// they draw again from the remembered corners.
void Bar_CT(int x1, int y1, int x2, int y2);
void Bar_CN(int x1, int y1, int x2, int y2);
void Bar_CE(int x1, int y1, int x2, int y2);
void Bar_CNX(int x1, int y1, int x2, int y2);
void Bar_CEX(int x1, int y1, int x2, int y2);
void Bar_OU(int x1, int y1, int x2, int y2);
void Bar_SU(int x1, int y1, int x2, int y2);
void Bar_OV(int x1, int y1, int x2, int y2);
void Bar_SV(int x1, int y1, int x2, int y2);
void Bar_VP(int x1, int y1, int x2, int y2);
void Bar_VD(int x1, int y1, int x2, int y2);
void Bar_PWD(int x1, int y1, int x2, int y2);
void Bar_PWD2(int x1, int y1, int x2, int y2);
void Bar_OG(int x1, int y1, int x2, int y2);
void Bar_OB(int x1, int y1, int x2, int y2);

// Bar updates: the bar drawn again and the text centred in white at its anchor.
void Upd_CT(const char* text);
void Upd_CN(const char* text);
void Upd_CE(const char* text);
void Upd_CNX(const char* text);
void Upd_CEX(const char* text);
void Upd_OU(const char* text);
void Upd_SU(const char* text);
void Upd_OV(const char* text);
void Upd_SV(const char* text);
void Upd_VP(const char* text);
void Upd_VD(const char* text);
void Upd_PWD(const char* text);
void Upd_OG(const char* text);
void Upd_OB(const char* text);

// Back to the state at program start (no captions, empty zones, layout 0). For tests.
void ScreenU_Reset();
