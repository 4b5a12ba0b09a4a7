// The Borland Graphics Interface subset the programs draw with, over a 640x480 frame buffer
// of 16 colours (VGA, mode VGAHI). Names, constants and behaviour follow the BGI, so the
// drawing code reads as BGI code does:
//
//   registerbgidriver(EGAVGA_driver);
//   registerbgifont(small_font);
//   int driver = VGA, mode = VGAHI;
//   initgraph(&driver, &mode, "");
//   setfillstyle(SOLID_FILL, WHITE);
//   bar(0, 0, 639, 479);
//   settextstyle(SMALL_FONT, HORIZ_DIR, 4);
//   settextjustify(CENTER_TEXT, CENTER_TEXT);
//   outtextxy(319, 239, "Urne");
//
// Texts are code page 437 bytes. Stroked fonts are Hershey vector fonts (strokefont.h).
// Coordinates are relative to the viewport and clipped to it when its clip flag is set.
// Drawing before initgraph (or after closegraph) does nothing and sets grNoInitGraph.
// The host side (text recorder, PNG export, window, keys, pen) is in graphics_host.h.
#pragma once

enum graphics_drivers {
    DETECT = 0,
    CGA = 1,
    MCGA = 2,
    EGA = 3,
    EGA64 = 4,
    EGAMONO = 5,
    IBM8514 = 6,
    HERCMONO = 7,
    ATT400 = 8,
    VGA = 9,
    PC3270 = 10,
    CURRENT_DRIVER = -1
};

enum graphics_modes { VGALO = 0, VGAMED = 1, VGAHI = 2 };

enum graphics_errors {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grNoLoadMem = -5,
    grNoScanMem = -6,
    grNoFloodMem = -7,
    grFontNotFound = -8,
    grNoFontMem = -9,
    grInvalidMode = -10,
    grError = -11,
    grIOerror = -12,
    grInvalidFont = -13,
    grInvalidFontNum = -14,
    grInvalidVersion = -18
};

enum COLORS {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE
};

enum line_styles { SOLID_LINE, DOTTED_LINE, CENTER_LINE, DASHED_LINE, USERBIT_LINE };
enum line_widths { NORM_WIDTH = 1, THICK_WIDTH = 3 };

enum fill_patterns {
    EMPTY_FILL,
    SOLID_FILL,
    LINE_FILL,
    LTSLASH_FILL,
    SLASH_FILL,
    BKSLASH_FILL,
    LTBKSLASH_FILL,
    HATCH_FILL,
    XHATCH_FILL,
    INTERLEAVE_FILL,
    WIDE_DOT_FILL,
    CLOSE_DOT_FILL,
    USER_FILL
};

enum putimage_ops { COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT };

enum font_names {
    DEFAULT_FONT,
    TRIPLEX_FONT,
    SMALL_FONT,
    SANS_SERIF_FONT,
    GOTHIC_FONT,
    SCRIPT_FONT,
    SIMPLEX_FONT,
    TRIPLEX_SCR_FONT,
    COMPLEX_FONT,
    EUROPEAN_FONT,
    BOLD_FONT
};

enum { HORIZ_DIR = 0, VERT_DIR = 1, USER_CHAR_SIZE = 0 };
enum text_just { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };

struct viewporttype {
    int left, top, right, bottom;
    int clip;
};
struct linesettingstype {
    int linestyle;
    unsigned upattern;
    int thickness;
};
struct fillsettingstype {
    int pattern;
    int color;
};
struct textsettingstype {
    int font;
    int direction;
    int charsize;
    int horiz;
    int vert;
};
struct arccoordstype {
    int x, y;
    int xstart, ystart, xend, yend;
};

// The driver and the fonts linked into the program; their addresses name them to
// registerbgidriver and registerbgifont.
void EGAVGA_driver();
void triplex_font();
void small_font();
void sansserif_font();
void gothic_font();

// Set-up.
int registerbgidriver(void (*driver)());  // driver number, or a negative error
int registerbgifont(void (*font)());      // font number, or a negative error
void detectgraph(int* graphdriver, int* graphmode);
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
void closegraph();
void restorecrtmode();
void setgraphmode(int mode);
int getgraphmode();
void graphdefaults();
int graphresult();  // the last error, then grOk again
const char* grapherrormsg(int errorcode);
int getmaxx();
int getmaxy();
int getmaxcolor();

// Settings.
void setcolor(int color);
int getcolor();
void setbkcolor(int color);  // the colour shown for pixel value 0
int getbkcolor();
void setfillstyle(int pattern, int color);
void setfillpattern(const char* upattern, int color);
void getfillsettings(fillsettingstype* info);
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype* info);
void setwritemode(int mode);  // COPY_PUT or XOR_PUT, for lines
void settextstyle(int font, int direction, int charsize);
void setusercharsize(int multx, int divx, int multy, int divy);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* info);
void setviewport(int left, int top, int right, int bottom, int clip);
void getviewsettings(viewporttype* info);

// Drawing.
void cleardevice();
void clearviewport();
void putpixel(int x, int y, int color);
unsigned getpixel(int x, int y);
void moveto(int x, int y);
void moverel(int dx, int dy);
int getx();
int gety();
void line(int x1, int y1, int x2, int y2);
void lineto(int x, int y);
void linerel(int dx, int dy);
void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void circle(int x, int y, int radius);
void arc(int x, int y, int stangle, int endangle, int radius);
void ellipse(int x, int y, int stangle, int endangle, int xradius, int yradius);
void fillellipse(int x, int y, int xradius, int yradius);
void pieslice(int x, int y, int stangle, int endangle, int radius);
void sector(int x, int y, int stangle, int endangle, int xradius, int yradius);
void getarccoords(arccoordstype* arccoords);
void floodfill(int x, int y, int border);

// Text.
void outtext(const char* textstring);
void outtextxy(int x, int y, const char* textstring);
int textwidth(const char* textstring);
int textheight(const char* textstring);
