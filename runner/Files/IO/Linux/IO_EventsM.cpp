// The input side of the window procedure on SDL: key, text, mouse and device
// events become the live input state. Keys are carried into the Windows
// virtual-key codes the game uses, with the left and right Shift, Ctrl and Alt
// keys both as their shared code and as their own.
#include <SDL.h>

#include "Files/Base/Game_State.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/Joystick.h"
#include "Files/Option/Option_Main.h"
#include "Platform/Process.h"

namespace {

constexpr int VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18, VK_F4 = 115;
constexpr int VK_LSHIFT = 160, VK_RSHIFT = 161, VK_LCONTROL = 162, VK_RCONTROL = 163, VK_LMENU = 164, VK_RMENU = 165;

// One row ties a physical key to a game key code. Codes may repeat: the main Return and the keypad
// Enter both carry 13, and the order of such rows decides which key the reverse lookup returns.
struct KeyPair {
    SDL_Scancode scancode;
    int key;
};

// Keys whose code does not follow from the layout's letter or digit.
constexpr KeyPair KEY_TABLE[] = {
    {SDL_SCANCODE_BACKSPACE, 8}, {SDL_SCANCODE_TAB, 9}, {SDL_SCANCODE_CLEAR, 12}, {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_PAUSE, 19}, {SDL_SCANCODE_CAPSLOCK, 20}, {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_SPACE, 32}, {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 34}, {SDL_SCANCODE_END, 35},
    {SDL_SCANCODE_HOME, 36}, {SDL_SCANCODE_LEFT, 37}, {SDL_SCANCODE_UP, 38}, {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40}, {SDL_SCANCODE_SELECT, 41}, {SDL_SCANCODE_EXECUTE, 43}, {SDL_SCANCODE_PRINTSCREEN, 44},
    {SDL_SCANCODE_INSERT, 45}, {SDL_SCANCODE_DELETE, 46}, {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_0, 48}, {SDL_SCANCODE_1, 49}, {SDL_SCANCODE_2, 50}, {SDL_SCANCODE_3, 51}, {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53}, {SDL_SCANCODE_6, 54}, {SDL_SCANCODE_7, 55}, {SDL_SCANCODE_8, 56}, {SDL_SCANCODE_9, 57},
    {SDL_SCANCODE_A, 65}, {SDL_SCANCODE_B, 66}, {SDL_SCANCODE_C, 67}, {SDL_SCANCODE_D, 68}, {SDL_SCANCODE_E, 69},
    {SDL_SCANCODE_F, 70}, {SDL_SCANCODE_G, 71}, {SDL_SCANCODE_H, 72}, {SDL_SCANCODE_I, 73}, {SDL_SCANCODE_J, 74},
    {SDL_SCANCODE_K, 75}, {SDL_SCANCODE_L, 76}, {SDL_SCANCODE_M, 77}, {SDL_SCANCODE_N, 78}, {SDL_SCANCODE_O, 79},
    {SDL_SCANCODE_P, 80}, {SDL_SCANCODE_Q, 81}, {SDL_SCANCODE_R, 82}, {SDL_SCANCODE_S, 83}, {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_U, 85}, {SDL_SCANCODE_V, 86}, {SDL_SCANCODE_W, 87}, {SDL_SCANCODE_X, 88}, {SDL_SCANCODE_Y, 89},
    {SDL_SCANCODE_Z, 90}, {SDL_SCANCODE_LGUI, 91}, {SDL_SCANCODE_RGUI, 92}, {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_SLEEP, 95},
    {SDL_SCANCODE_KP_0, 96}, {SDL_SCANCODE_KP_1, 97}, {SDL_SCANCODE_KP_2, 98}, {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100}, {SDL_SCANCODE_KP_5, 101}, {SDL_SCANCODE_KP_6, 102}, {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104}, {SDL_SCANCODE_KP_9, 105}, {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_COMMA, 108}, {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112}, {SDL_SCANCODE_F2, 113}, {SDL_SCANCODE_F3, 114}, {SDL_SCANCODE_F4, 115},
    {SDL_SCANCODE_F5, 116}, {SDL_SCANCODE_F6, 117}, {SDL_SCANCODE_F7, 118}, {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120}, {SDL_SCANCODE_F10, 121}, {SDL_SCANCODE_F11, 122}, {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_F13, 124}, {SDL_SCANCODE_F14, 125}, {SDL_SCANCODE_F15, 126}, {SDL_SCANCODE_F16, 127},
    {SDL_SCANCODE_F17, 128}, {SDL_SCANCODE_F18, 129}, {SDL_SCANCODE_F19, 130}, {SDL_SCANCODE_F20, 131},
    {SDL_SCANCODE_F21, 132}, {SDL_SCANCODE_F22, 133}, {SDL_SCANCODE_F23, 134}, {SDL_SCANCODE_F24, 135},
    {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT}, {SDL_SCANCODE_RSHIFT, VK_RSHIFT}, {SDL_SCANCODE_LCTRL, VK_LCONTROL},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL}, {SDL_SCANCODE_LALT, VK_LMENU}, {SDL_SCANCODE_RALT, VK_RMENU},
    {SDL_SCANCODE_AUDIOMUTE, 173}, {SDL_SCANCODE_VOLUMEDOWN, 174}, {SDL_SCANCODE_VOLUMEUP, 175},
    {SDL_SCANCODE_AUDIONEXT, 176}, {SDL_SCANCODE_AUDIOPREV, 177}, {SDL_SCANCODE_AUDIOSTOP, 178},
    {SDL_SCANCODE_AUDIOPLAY, 179},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187}, {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189}, {SDL_SCANCODE_PERIOD, 190}, {SDL_SCANCODE_SLASH, 191}, {SDL_SCANCODE_GRAVE, 192},
    {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// Both directions of KEY_TABLE, indexed directly so that a lookup needs no search. Slots without a
// row stay 0, which callers read as "no such key". A byte is enough for keyOf because the highest
// code in the table is 226.
struct Tables {
    uint8_t keyOf[SDL_NUM_SCANCODES] = {};
    uint16_t scancodeOf[IO_KEY_COUNT] = {};
    Tables() {
        for (const KeyPair& p : KEY_TABLE) {
            keyOf[p.scancode] = static_cast<uint8_t>(p.key);
            // The first row for a code wins. For 13 that keeps the main Return, since the keypad
            // Enter comes later, while keyOf still turns both keys into 13.
            if (!scancodeOf[p.key]) scancodeOf[p.key] = static_cast<uint16_t>(p.scancode);
        }
        // The shared codes have no row of their own, so the reverse direction picks the left key.
        // Injecting 16 therefore sends the left Shift.
        scancodeOf[VK_SHIFT] = SDL_SCANCODE_LSHIFT;
        scancodeOf[VK_CONTROL] = SDL_SCANCODE_LCTRL;
        scancodeOf[VK_MENU] = SDL_SCANCODE_LALT;
    }
};
const Tables g_Tables;

// Counts the mouse buttons now held, so that capture starts with the first press and ends with the
// last release.
int g_CaptureCount = 0;
// The Enter of an Alt+Enter that switched the screen mode is held back from
// the game until it is released: its press, its repeats and its release.
bool g_EnterTakenBySwitch = false;

// SDL numbers the middle button 2 and the right one 3; the game side has them the other way round.
// 0 marks a button that is ignored.
int ButtonOf(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// The pair code (16, 17 or 18) of a left or right modifier, else 0.
int SharedCode(int key) {
    switch (key) {
        case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU: case VK_RMENU: return VK_MENU;
        default: return 0;
    }
}

// The character a key sends besides its text: backspace, tab, return, escape.
uint16_t ControlCharacter(int key) {
    switch (key) {
        case 8: case 9: case 13: case 27: return static_cast<uint16_t>(key);
        default: return 0;
    }
}

void KeyDown(const SDL_KeyboardEvent& e) {
    const int key = IO_KeyFromSDL(e.keysym.scancode, e.keysym.sym);
    if (!key) return;
    const bool repeat = e.repeat != 0;
    // A modifier is reported twice, the shared code first: a left Shift press gives 16, then 160.
    if (int shared = SharedCode(key)) IO_OnKeyDown(shared, repeat);
    // The end is requested only while an exit file is set. There is no return here, so the F4
    // press still goes on to the input state.
    if (key == VK_F4 && (e.keysym.mod & KMOD_ALT) && !Main_GetExitFile().empty()) Main_RequestGameEnd();
    // Alt+Enter switches between the window and full screen when the game allows
    // it; that Enter is the switch's, not the game's (on a title screen it
    // would choose the menu entry under the cursor).
    if (key == VK_RETURN && g_EnterTakenBySwitch) {
        // While the Enter of the switch stays down, its repeats end here and neither a key press
        // nor character 13 gets through.
        if (repeat) return;
        g_EnterTakenBySwitch = false;  // a new press: its release was lost (focus went away)
    }
    // Excluding repeats stops a held Enter from flipping the mode again and again. The keypad
    // Enter also maps to 13, so it switches as well.
    if (key == VK_RETURN && (e.keysym.mod & KMOD_ALT) && !repeat && g_GameOptions.altEnterFullScreen) {
        Window_SetFullscreen(!Window_GetFullscreen());
        g_EnterTakenBySwitch = true;
        return;
    }
    IO_OnKeyDown(key, repeat);
    // SDL's text events don't carry these control characters, so they are sent from the key press.
    // Repeats pass through too, which lets a held backspace go on deleting.
    if (uint16_t c = ControlCharacter(key)) IO_OnChar(c);
}

void KeyUp(const SDL_KeyboardEvent& e) {
    const int key = IO_KeyFromSDL(e.keysym.scancode, e.keysym.sym);
    if (!key) return;
    if (key == VK_RETURN && g_EnterTakenBySwitch) {
        // Clearing the flag here ends the hold, so the next Enter is an ordinary key again. The
        // release is dropped because the game never saw the matching press.
        g_EnterTakenBySwitch = false;
        return;
    }
    if (int shared = SharedCode(key)) IO_OnKeyUp(shared);
    IO_OnKeyUp(key);
}

// UTF-8 text into UTF-16 units; characters beyond 16 bits become surrogate pairs.
void Text(const char* text) {
    // Unsigned bytes matter: with a signed char, every byte from 0x80 up would be negative and
    // fail the range tests below.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes follow, and the mask below strips its
        // length bits. For E2 82 AC, more is 2 and c starts as 2; the loop makes it 0x82, then
        // 0x20AC.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && !more) continue;  // a stray continuation byte
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        bool bad = false;
        for (int i = 0; i < more; ++i) {
            // The terminating zero also fails this test, so a sequence cut short cannot run past
            // the end of the string. The failing byte is not consumed and is read next as a new
            // start.
            if ((*p & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        if (bad || c > 0x10FFFF) continue;
        if (c >= 0x10000) {
            // A surrogate pair carries 20 bits, ten in each half. For 0x1F600 the remainder is
            // 0xF600, which gives 0xD83D and then 0xDE00.
            c -= 0x10000;
            IO_OnChar(static_cast<uint16_t>(0xD800 + (c >> 10)));
            IO_OnChar(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            IO_OnChar(static_cast<uint16_t>(c));
        }
    }
}

void MouseButton(const SDL_MouseButtonEvent& e) {
    const int button = ButtonOf(e.button);
    // Ignored buttons leave before the count changes, on press and release alike, so they cannot
    // upset the capture.
    if (!button) return;
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        // Capture keeps motion and the release coming while a drag runs outside the window.
        if (++g_CaptureCount == 1) SDL_CaptureMouse(SDL_TRUE);
        IO_OnMouseDown(button, e.x, e.y);
    } else {
        // A release whose press was never counted would take the count to -1. Resetting it to 0
        // lets the next press reach 1 and capture again.
        if (--g_CaptureCount < 1) {
            g_CaptureCount = 0;
            SDL_CaptureMouse(SDL_FALSE);
        }
        IO_OnMouseUp(button, e.x, e.y);
    }
}

}  // namespace

// The layout's character is tried first, the physical position second. On a French keyboard the
// key at the Q position yields 'a' and so 65, not 81. Keypad digits have keycodes outside '0' to
// '9', so keypad 1 falls through to the table and stays 97.
int IO_KeyFromSDL(int scancode, int keycode) {
    // Letters and digits follow the keyboard layout, as the game's key codes do.
    if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
    if (keycode >= '0' && keycode <= '9') return keycode;
    return scancode > 0 && scancode < SDL_NUM_SCANCODES ? g_Tables.keyOf[scancode] : 0;
}

int IO_ScancodeFromKey(int key) { return key >= 0 && key < IO_KEY_COUNT ? g_Tables.scancodeOf[key] : 0; }

void IO_HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: KeyDown(event.key); break;
        case SDL_KEYUP: KeyUp(event.key); break;
        case SDL_TEXTINPUT: Text(event.text.text); break;
        case SDL_MOUSEMOTION: IO_OnMouseMove(event.motion.x, event.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: MouseButton(event.button); break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports reversed signs, which are turned back here. One event makes
            // at most one call, whatever its amount, and a purely horizontal scroll makes none.
            int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (y > 0) IO_OnWheelUp();
            if (y < 0) IO_OnWheelDown();
            break;
        }
        // A game controller can raise both the joystick and the controller event, so both calls
        // may run twice for one device.
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            Joystick_RequestPresenceTest();
            Gamepad_Scan();
            break;
        default: break;
    }
}

// Desktop coordinates, unlike the window-relative ones in mouse events. Without video the result
// is 0, 0. Both pointers must be valid.
void IO_GetScreenCursor(int32_t* x, int32_t* y) {
    int gx = 0, gy = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&gx, &gy);
    *x = gx;
    *y = gy;
}

bool IO_DirectKeyDown(int key) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    // Refreshes the state read below without removing events from the queue, so IO_HandleEvent can
    // still receive them. SDL allows pumping only on the thread that set up video.
    SDL_PumpEvents();
    const Uint32 mouse = SDL_GetMouseState(nullptr, nullptr);
    // Mouse buttons use key codes here, with 4 for the middle one, not the 3 that ButtonOf gives.
    switch (key) {
        case 1: return mouse & SDL_BUTTON_LMASK;
        case 2: return mouse & SDL_BUTTON_RMASK;
        case 4: return mouse & SDL_BUTTON_MMASK;
        default: break;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    auto down = [state, count](int scancode) { return scancode > 0 && scancode < count && state[scancode]; };
    switch (key) {
        // Both sides are tested because the reverse table knows only the left key for a shared
        // code.
        case VK_SHIFT: return down(SDL_SCANCODE_LSHIFT) || down(SDL_SCANCODE_RSHIFT);
        case VK_CONTROL: return down(SDL_SCANCODE_LCTRL) || down(SDL_SCANCODE_RCTRL);
        case VK_MENU: return down(SDL_SCANCODE_LALT) || down(SDL_SCANCODE_RALT);
        default: return down(IO_ScancodeFromKey(key));
    }
}

// Queues a key event that takes effect once it is handled like a real one. Pushing it does not
// change SDL's own keyboard state, so IO_DirectKeyDown won't see it. The modifier field stays 0,
// so the Alt combinations in KeyDown don't trigger.
void IO_InjectKey(int key, bool down) {
    const int scancode = IO_ScancodeFromKey(key);
    if (!scancode || !SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    // With an unknown keycode, IO_KeyFromSDL falls back to the scancode table, so the event still
    // finds its key.
    e.key.keysym.sym = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyFromScancode(e.key.keysym.scancode) : SDLK_UNKNOWN;
    SDL_PushEvent(&e);
}

bool IO_GetNumLock() { return (SDL_GetModState() & KMOD_NUM) != 0; }

// Changes only the modifier flags SDL reports, not the keyboard's real lock or its light. The
// other modifier bits are kept.
void IO_SetNumLock(bool on) {
    const SDL_Keymod mod = SDL_GetModState();
    SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}
