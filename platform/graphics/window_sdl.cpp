// The window for a person, over SDL2: shows the screen, sends keys and the pen back.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp437.h"
#include "graphics_host.h"
#include "screenstate.h"

namespace graphics::detail {

namespace {

// WindowStart creates these three in this order, each from the one before. A non-null window means
// open; a non-null texture means that a frame can be shown.
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int pendingScan = 0;  // scan code of a key press whose character comes as text input

// The speaker: SDL's audio thread plays a square wave at toneHz.
constexpr int kSampleRate = 22050;
// Opened by the first audible tone and then kept; 0 means not open. WindowStop leaves it alone.
SDL_AudioDeviceID audio = 0;
bool audioFailed = false;
// Written by WindowTone and read on the audio thread, hence atomic.
std::atomic<int> toneHz{0};
double tonePhase = 0;  // the audio thread's own

// The phase counts in periods from 0 to 1. At 441 Hz each sample adds 0.02, so a period is 50
// samples, 25 high and 25 low. The phase carries over between blocks, so the wave has no jump
// where one block meets the next. The pitch is read once per block.
void SquareWave(void*, Uint8* stream, int len) {
    auto* out = reinterpret_cast<Sint16*>(stream);
    const int n = len / static_cast<int>(sizeof(Sint16));
    const int hz = toneHz.load();
    for (int i = 0; i < n; ++i) {
        if (hz <= 0) {
            out[i] = 0;
            continue;
        }
        tonePhase += static_cast<double>(hz) / kSampleRate;
        // Drops the whole periods and keeps the fraction.
        tonePhase -= static_cast<int>(tonePhase);
        out[i] = tonePhase < 0.5 ? 2500 : -2500;
    }
}

// Ctrl-C and SIGTERM stay the program's (the machine's power switch): SDL would turn them
// into a quit event, which nothing sees while the program is busy.
void KeepSignals() {
    // The hint works only if it is set before SDL starts, and either the window or the sound may
    // come first, so both call this.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Opens the speaker once and reports whether it can be used. After a failure, later calls return
// false without trying again.
bool OpenAudio() {
    if (audio != 0) {
        return true;
    }
    if (audioFailed) {
        return false;
    }
    // Assumed failed until the device is open, so every early return below leaves the flag set.
    audioFailed = true;  // tried once: a host without sound stays silent
    KeepSignals();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = SquareWave;
    SDL_AudioSpec have;
    // With no changes allowed, SDL converts for the hardware itself, and the callback can rely on
    // 16-bit mono at the rate asked for. The device starts paused; WindowTone sets it going.
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio == 0) {
        // Balances the successful start of the audio subsystem above.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    audioFailed = false;
    return true;
}

// Searches the upper half of the code page for the character; ASCII maps to itself. -1 means that
// the code page lacks it.
int Cp437Of(std::uint32_t codepoint) {
    if (codepoint < 128) {
        return static_cast<int>(codepoint);
    }
    for (int i = 0; i < 128; ++i) {
        if (Cp437Unicode(static_cast<unsigned char>(128 + i)) == codepoint) {
            return 128 + i;
        }
    }
    return -1;
}

// PC/AT make code of an SDL scan code; 0 when the PC keyboard has no such key.
int MakeCode(SDL_Scancode sc) {
    static const unsigned char kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                               0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                               0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    static const unsigned char kKeypad[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                              0x4D, 0x47, 0x48, 0x49, 0x52};
    int n = static_cast<int>(sc);
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        return kLetters[n - SDL_SCANCODE_A];
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) {
        return 0x02 + (n - SDL_SCANCODE_1);
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) {
        return 0x3B + (n - SDL_SCANCODE_F1);
    }
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
        return kKeypad[n - SDL_SCANCODE_KP_1];
    }
    // Keys that differ only by a prefix on a PC share a code here: Home and keypad 7 both give
    // 0x47, and left and right Ctrl both give 0x1D.
    switch (sc) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE:
            return 0x35;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_PRINTSCREEN:
        case SDL_SCANCODE_KP_MULTIPLY:
            return 0x37;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_INSERT:
            return 0x52;
        case SDL_SCANCODE_HOME:
            return 0x47;
        case SDL_SCANCODE_PAGEUP:
            return 0x49;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        case SDL_SCANCODE_END:
            return 0x4F;
        case SDL_SCANCODE_PAGEDOWN:
            return 0x51;
        case SDL_SCANCODE_RIGHT:
            return 0x4D;
        case SDL_SCANCODE_LEFT:
            return 0x4B;
        case SDL_SCANCODE_DOWN:
            return 0x50;
        case SDL_SCANCODE_UP:
            return 0x48;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return 0x38;
        default:
            return 0;
    }
}

// Passes on a key word, scan code in the high byte and character in the low byte. Without a
// handler the key is lost.
void Key(int word) {
    ScreenState& s = State();
    if (s.keyHandler) {
        s.keyHandler(word);
    }
}

// A press can report twice: its make code goes to the scan handler at once, and a key word follows
// from here or, for printable keys, from TextInput. Auto-repeat goes the same way.
void KeyDown(const SDL_KeyboardEvent& e) {
    ScreenState& s = State();
    int make = MakeCode(e.keysym.scancode);
    if (make != 0 && s.scanHandler) {
        s.scanHandler(make);
    }
    // F12 takes a snapshot and gives no key word, though the scan handler has already had its make
    // code. Holding the key down takes just one.
    if (e.keysym.scancode == SDL_SCANCODE_F12) {
        if (e.repeat == 0) {
            Snapshot();
        }
        return;
    }
    SDL_Keycode k = e.keysym.sym;
    bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    int ascii = -1;
    // These keys have a fixed character and bring no text input, so their codes are set here.
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            ascii = 13;
            break;
        case SDLK_BACKSPACE:
            ascii = 8;
            break;
        case SDLK_TAB:
            ascii = 9;
            break;
        case SDLK_ESCAPE:
            ascii = 27;
            break;
        default:
            break;
    }
    // Ctrl with a letter gives 1 to 26: Ctrl-C is 3, with its scan code the word 0x2E03.
    if (ascii < 0 && ctrl && k >= 'a' && k <= 'z') {
        ascii = static_cast<int>(k - 'a' + 1);
    }
    if (ascii < 0 && !ctrl && !alt &&
        ((k >= 32 && k < 127) || (k >= SDLK_KP_DIVIDE && k <= SDLK_KP_PERIOD))) {
        // The character follows as text input, in the keyboard's own layout.
        pendingScan = make;
        return;
    }
    // No PC code and no character leaves nothing to report.
    if (make == 0 && ascii < 0) {
        return;
    }
    // F11 goes into the key word as 0x85, while the scan handler has received 0x57.
    int scan = make == 0x57 ? 0x85 : make == 0x58 ? 0x86 : make;
    Key((scan << 8) | (ascii < 0 ? 0 : ascii));
}

// Decodes UTF-8 and sends one key word per character. For é, C3 A9 gives 3, then (3 << 6) | 0x29 =
// 0xE9, which is 130 in the code page.
void TextInput(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
        std::uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        // The test for a continuation byte also stops at the terminating zero, so a sequence cut
        // short does not read past the end.
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) {
            cp = (cp << 6) | (*p & 0x3F);
        }
        int c = Cp437Of(cp);
        // Characters missing from the code page are dropped without a word.
        if (c > 0) {
            Key((pendingScan << 8) | c);
        }
        // The scan code belongs to the first character alone; further ones in the same text carry
        // 0. It is cleared even when the character was dropped, so it cannot stick to a later one.
        pendingScan = 0;
    }
}

}  // namespace

bool WindowWanted() {
    const char* v = std::getenv("SCREEN_WINDOW");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// Builds the window, renderer and texture, or returns false with everything released again. Bad
// scale or position settings do not stop it: the defaults are used instead.
bool WindowStart() {
    KeepSignals();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "screen window: %s\n", SDL_GetError());
        return false;
    }
    int scale = 1;
    if (const char* v = std::getenv("SCREEN_SCALE"); v != nullptr) {
        // Text that is not a number gives 0 and so falls back to 1.
        scale = std::atoi(v);
        if (scale < 1 || scale > 4) {
            scale = 1;
        }
    }
    // SCREEN_POSITION=X,Y places the window's corner, so that a station's windows stand side by
    // side; otherwise the window manager places it.
    int x = SDL_WINDOWPOS_UNDEFINED;
    int y = SDL_WINDOWPOS_UNDEFINED;
    if (const char* v = std::getenv("SCREEN_POSITION"); v != nullptr && *v != '\0') {
        int px = 0;
        int py = 0;
        char end = 0;
        // The extra %c catches trailing characters: "10,20" converts two items and is accepted,
        // "10,20x" converts three and is refused. Negative values are refused too.
        if (std::sscanf(v, "%d,%d%c", &px, &py, &end) == 2 && px >= 0 && py >= 0) {
            x = px;
            y = py;
        } else {
            std::fprintf(stderr, "screen window: SCREEN_POSITION must be X,Y (pixels): %s\n", v);
        }
    }
    // The qualified name is needed because the WindowTitle of this namespace, which takes a
    // string, hides the outer one.
    window = SDL_CreateWindow(graphics::WindowTitle().c_str(), x, y, kWidth * scale,
                              kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window != nullptr) {
        renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        // SDL scales the frame to the window whatever its size, and maps mouse positions back, so
        // the pen gets frame coordinates without further arithmetic.
        SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kWidth, kHeight);
    }
    // A failure in any earlier step leaves the texture null, so one test covers all three. The
    // message is printed before WindowStop, whose SDL calls could replace it.
    if (texture == nullptr) {
        std::fprintf(stderr, "screen window: %s\n", SDL_GetError());
        WindowStop();
        return false;
    }
    SDL_StartTextInput();
    return true;
}

// Does nothing without a texture. `pixels` must hold a whole frame, as its size is not checked.
void WindowShow(const std::vector<std::uint8_t>& pixels, const std::array<std::uint32_t, 16>& rgb) {
    if (texture == nullptr) {
        return;
    }
    static std::vector<std::uint32_t> argb(static_cast<std::size_t>(kWidth * kHeight));
    for (std::size_t i = 0; i < argb.size(); ++i) {
        // Adds full opacity to the colour; the mask keeps the index within the 16 entries.
        argb[i] = 0xFF000000u | rgb[pixels[i] & 0x0F];
    }
    SDL_UpdateTexture(texture, nullptr, argb.data(), kWidth * 4);
    // Clearing covers the margins left when the window's shape differs from the frame's.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void WindowEvents() {
    SDL_Event e;
    // The window is tested on every round because a quit event handled below may close it in
    // mid-loop.
    while (window != nullptr && SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT:
                // With a handler, the program decides what closing means and the window stays for
                // now. Otherwise it closes here, and the flag records that a person did it.
                if (State().quitHandler) {
                    State().quitHandler();
                } else {
                    State().windowClosed = true;
                    WindowStop();
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // Only marks the screen for redrawing; nothing is painted from inside the
                    // event loop.
                    State().dirty = true;
                }
                break;
            case SDL_KEYDOWN:
                KeyDown(e.key);
                break;
            case SDL_KEYUP: {
                int make = MakeCode(e.key.keysym.scancode);
                if (make != 0 && State().scanHandler) {
                    // The release code is the make code with bit 7 set: 0x1E becomes 0x9E.
                    State().scanHandler(make | 0x80);
                }
                break;
            }
            case SDL_TEXTINPUT:
                TextInput(e.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN:
                SetPen(e.button.x, e.button.y, true);
                break;
            case SDL_MOUSEMOTION:
                // Movement counts only while the pen is down, so plain hovering sends nothing.
                if (State().pen.down) {
                    SetPen(e.motion.x, e.motion.y, true);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                SetPen(e.button.x, e.button.y, false);
                break;
            default:
                break;
        }
    }
}

void WindowTone(int hz) {
    // Stored before the device is released, so the first block already has the new pitch.
    toneHz.store(hz);
    if (hz > 0 && OpenAudio()) {
        SDL_PauseAudioDevice(audio, 0);
    } else if (audio != 0) {
        SDL_PauseAudioDevice(audio, 1);
    }
}

void WindowTitle(const std::string& title) {
    if (window != nullptr) {
        SDL_SetWindowTitle(window, title.c_str());
    }
}

bool WindowIsOpen() {
    return window != nullptr;
}

// Releases in the reverse order of creation. The null tests let it clean up after a start that got
// only part of the way, and the cleared pointers turn later WindowShow and WindowEvents calls into
// no-ops. Only video is shut down, so an open audio device is kept.
void WindowStop() {
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace graphics::detail
