// The window for a person, over SDL2: shows the screen, sends keys and the pen back.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screenstate.h"

namespace graphics::detail {

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
int pendingScan = 0;  // scan code of a key press whose character comes as text input

// Unicode of the upper half of code page 437.
constexpr std::uint16_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

int Cp437Of(std::uint32_t codepoint) {
    if (codepoint < 128) {
        return static_cast<int>(codepoint);
    }
    for (int i = 0; i < 128; ++i) {
        if (kCp437[i] == codepoint) {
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

void Key(int word) {
    ScreenState& s = State();
    if (s.keyHandler) {
        s.keyHandler(word);
    }
}

void KeyDown(const SDL_KeyboardEvent& e) {
    ScreenState& s = State();
    int make = MakeCode(e.keysym.scancode);
    if (make != 0 && s.scanHandler) {
        s.scanHandler(make);
    }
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
    if (ascii < 0 && ctrl && k >= 'a' && k <= 'z') {
        ascii = static_cast<int>(k - 'a' + 1);
    }
    if (ascii < 0 && !ctrl && !alt &&
        ((k >= 32 && k < 127) || (k >= SDLK_KP_DIVIDE && k <= SDLK_KP_PERIOD))) {
        // The character follows as text input, in the keyboard's own layout.
        pendingScan = make;
        return;
    }
    if (make == 0 && ascii < 0) {
        return;
    }
    int scan = make == 0x57 ? 0x85 : make == 0x58 ? 0x86 : make;
    Key((scan << 8) | (ascii < 0 ? 0 : ascii));
}

void TextInput(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p != 0) {
        std::uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) {
            cp = (cp << 6) | (*p & 0x3F);
        }
        int c = Cp437Of(cp);
        if (c > 0) {
            Key((pendingScan << 8) | c);
        }
        pendingScan = 0;
    }
}

}  // namespace

bool WindowWanted() {
    const char* v = std::getenv("SCREEN_WINDOW");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

bool WindowStart() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "screen window: %s\n", SDL_GetError());
        return false;
    }
    int scale = 1;
    if (const char* v = std::getenv("SCREEN_SCALE"); v != nullptr) {
        scale = std::atoi(v);
        if (scale < 1 || scale > 4) {
            scale = 1;
        }
    }
    window =
        SDL_CreateWindow(State().title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window != nullptr) {
        renderer = SDL_CreateRenderer(window, -1, 0);
    }
    if (renderer != nullptr) {
        SDL_RenderSetLogicalSize(renderer, kWidth, kHeight);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kWidth, kHeight);
    }
    if (texture == nullptr) {
        std::fprintf(stderr, "screen window: %s\n", SDL_GetError());
        WindowStop();
        return false;
    }
    SDL_StartTextInput();
    return true;
}

void WindowShow(const std::vector<std::uint8_t>& pixels, const std::array<std::uint32_t, 16>& rgb) {
    if (texture == nullptr) {
        return;
    }
    static std::vector<std::uint32_t> argb(static_cast<std::size_t>(kWidth * kHeight));
    for (std::size_t i = 0; i < argb.size(); ++i) {
        argb[i] = 0xFF000000u | rgb[pixels[i] & 0x0F];
    }
    SDL_UpdateTexture(texture, nullptr, argb.data(), kWidth * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

void WindowEvents() {
    SDL_Event e;
    while (window != nullptr && SDL_PollEvent(&e) != 0) {
        switch (e.type) {
            case SDL_QUIT:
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
                    State().dirty = true;
                }
                break;
            case SDL_KEYDOWN:
                KeyDown(e.key);
                break;
            case SDL_KEYUP: {
                int make = MakeCode(e.key.keysym.scancode);
                if (make != 0 && State().scanHandler) {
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

void WindowTitle(const std::string& title) {
    if (window != nullptr) {
        SDL_SetWindowTitle(window, title.c_str());
    }
}

bool WindowIsOpen() {
    return window != nullptr;
}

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
