// The keyboard and mouse input state.
#include "Files/IO/IO_Main.h"

#include <cstring>
#include <initializer_list>

namespace {

struct KeyState {
    uint8_t down[IO_KEY_COUNT];
    uint8_t pressed[IO_KEY_COUNT];
    uint8_t released[IO_KEY_COUNT];
};

struct MouseState {
    int32_t button[IO_MOUSE_DEVICES];
    int32_t lastButton[IO_MOUSE_DEVICES];
    uint8_t down[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t pressed[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t released[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t x[IO_MOUSE_DEVICES];
    int32_t y[IO_MOUSE_DEVICES];
};

struct Twin {
    uint16_t lastChar;
    int32_t lastKey;
    int32_t currentKey;
    KeyState keys;
    MouseState mouse;
};

Twin g_Live, g_Step;
int32_t g_RememberedKey = 0;
int32_t g_KeyMap[IO_KEY_COUNT];
bool g_FirstUpdate = true;

bool ValidButton(int button, int device) {
    return button >= 1 && button <= IO_MOUSE_BUTTONS && device >= 0 && device < IO_MOUSE_DEVICES;
}

void ClearStepMarks() {
    std::memset(g_Step.keys.pressed, 0, sizeof g_Step.keys.pressed);
    std::memset(g_Step.keys.released, 0, sizeof g_Step.keys.released);
    std::memset(g_Step.mouse.pressed, 0, sizeof g_Step.mouse.pressed);
    std::memset(g_Step.mouse.released, 0, sizeof g_Step.mouse.released);
    std::memset(g_Step.mouse.wheelUp, 0, sizeof g_Step.mouse.wheelUp);
    std::memset(g_Step.mouse.wheelDown, 0, sizeof g_Step.mouse.wheelDown);
}

}  // namespace

void IO_Init() {
    IO_Clear();
    IO_ResetKeyMap();
}

void IO_StartStep() {
    ClearStepMarks();
    IO_Update();
}

void IO_Update() {
    if (g_FirstUpdate) {
        // What game code set before the first step survives it.
        g_Live.lastChar = g_Step.lastChar;
        g_Live.lastKey = g_Step.lastKey;
        g_Live.currentKey = g_Step.currentKey;
        g_Live.keys = g_Step.keys;
        g_Live.mouse.button[0] = g_Step.mouse.button[0];
        g_Live.mouse.lastButton[0] = g_Step.mouse.lastButton[0];
        std::memcpy(g_Live.mouse.down[0], g_Step.mouse.down[0], IO_MOUSE_BUTTONS);
        g_FirstUpdate = false;
    }
    g_Step.mouse.x[0] = g_Live.mouse.x[0];
    g_Step.mouse.y[0] = g_Live.mouse.y[0];
    g_Step.lastChar = g_Live.lastChar;
    g_Step.currentKey = g_Live.currentKey;
    g_Step.lastKey = g_Live.lastKey;
    std::memcpy(g_Step.keys.down, g_Live.keys.down, sizeof g_Step.keys.down);
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
        if (g_Live.keys.pressed[k]) g_Step.keys.pressed[k] = 1;
        if (g_Live.keys.released[k]) g_Step.keys.released[k] = 1;
    }
    g_Step.mouse.button[0] = g_Live.mouse.button[0];
    g_Step.mouse.lastButton[0] = g_Live.mouse.lastButton[0];
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        g_Step.mouse.down[0][b] = g_Live.mouse.down[0][b];
        if (g_Live.mouse.pressed[0][b]) g_Step.mouse.pressed[0][b] = 1;
        if (g_Live.mouse.released[0][b]) g_Step.mouse.released[0][b] = 1;
    }
    g_Step.mouse.wheelUp[0] = g_Live.mouse.wheelUp[0];
    g_Step.mouse.wheelDown[0] = g_Live.mouse.wheelDown[0];
    std::memset(g_Live.keys.pressed, 0, sizeof g_Live.keys.pressed);
    std::memset(g_Live.keys.released, 0, sizeof g_Live.keys.released);
    std::memset(g_Live.mouse.pressed, 0, sizeof g_Live.mouse.pressed);
    std::memset(g_Live.mouse.released, 0, sizeof g_Live.mouse.released);
    g_Live.mouse.wheelUp[0] = g_Live.mouse.wheelDown[0] = 0;
}

void IO_ClearKeys() {
    for (Twin* t : {&g_Live, &g_Step}) {
        t->lastKey = t->currentKey = 0;
        t->lastChar = 0;
        std::memset(&t->keys, 0, sizeof t->keys);
    }
}

void IO_Clear() {
    IO_ClearKeys();
    for (Twin* t : {&g_Live, &g_Step}) {
        t->mouse.button[0] = t->mouse.lastButton[0] = 0;
        t->mouse.wheelUp[0] = t->mouse.wheelDown[0] = 0;
        std::memset(t->mouse.down[0], 0, IO_MOUSE_BUTTONS);
        std::memset(t->mouse.pressed[0], 0, IO_MOUSE_BUTTONS);
        std::memset(t->mouse.released[0], 0, IO_MOUSE_BUTTONS);
    }
}

void IO_Shutdown() {}

void IO_OnKeyDown(int key, bool repeat) {
    int k = IO_GetKeyMap(key);
    if (k < 0 || k >= IO_KEY_COUNT) return;
    if (g_Live.currentKey != g_RememberedKey) g_RememberedKey = g_Live.currentKey;
    g_Live.lastKey = g_Live.currentKey = k;
    if (!g_Live.keys.down[k] && !repeat) g_Live.keys.pressed[k] = 1;
    g_Live.keys.down[k] = 1;
}

void IO_OnKeyUp(int key) {
    int k = IO_GetKeyMap(key);
    if (k < 0 || k >= IO_KEY_COUNT) return;
    if (k == g_Live.currentKey) {
        bool rememberedDown = g_RememberedKey > 0 && g_RememberedKey < IO_KEY_COUNT && g_Live.keys.down[g_RememberedKey];
        g_Live.currentKey = rememberedDown && g_RememberedKey != k ? g_RememberedKey : 0;
    }
    g_Live.keys.down[k] = 0;
    g_Live.keys.released[k] = 1;
}

void IO_OnChar(uint16_t character) { g_Live.lastChar = character; }

void IO_OnMouseDown(int button, int x, int y) {
    if (!ValidButton(button, 0)) return;
    g_Live.mouse.button[0] = g_Live.mouse.lastButton[0] = button;
    if (!g_Live.mouse.down[0][button - 1]) g_Live.mouse.pressed[0][button - 1] = 1;
    g_Live.mouse.down[0][button - 1] = 1;
    IO_OnMouseMove(x, y);
}

void IO_OnMouseUp(int button, int x, int y) {
    if (!ValidButton(button, 0)) return;
    g_Live.mouse.button[0] = 0;
    g_Live.mouse.down[0][button - 1] = 0;
    g_Live.mouse.pressed[0][button - 1] = 0;  // a click between two steps shows as a release only
    g_Live.mouse.released[0][button - 1] = 1;
    IO_OnMouseMove(x, y);
}

void IO_OnMouseMove(int x, int y) {
    g_Live.mouse.x[0] = x;
    g_Live.mouse.y[0] = y;
}

void IO_OnWheelUp() { g_Live.mouse.wheelUp[0] = 1; }
void IO_OnWheelDown() { g_Live.mouse.wheelDown[0] = 1; }

uint8_t IO_KeyDown(int key) { return key >= 0 && key < IO_KEY_COUNT ? g_Step.keys.down[key] : 0; }
uint8_t IO_KeyPressed(int key) { return key >= 0 && key < IO_KEY_COUNT ? g_Step.keys.pressed[key] : 0; }
uint8_t IO_KeyReleased(int key) { return key >= 0 && key < IO_KEY_COUNT ? g_Step.keys.released[key] : 0; }
int32_t IO_GetKeyboardKey() { return g_Step.currentKey; }
int32_t IO_GetKeyboardLastKey() { return g_Step.lastKey; }
uint16_t IO_GetKeyboardLastChar() { return g_Step.lastChar; }

uint8_t IO_MouseButtonDown(int button, int device) {
    return ValidButton(button, device) ? g_Step.mouse.down[device][button - 1] : 0;
}
uint8_t IO_MouseButtonPressed(int button, int device) {
    return ValidButton(button, device) ? g_Step.mouse.pressed[device][button - 1] : 0;
}
uint8_t IO_MouseButtonReleased(int button, int device) {
    return ValidButton(button, device) ? g_Step.mouse.released[device][button - 1] : 0;
}
int32_t IO_GetMouseButton(int device) {
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Step.mouse.button[device] : 0;
}
int32_t IO_GetMouseLastButton(int device) {
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Step.mouse.lastButton[device] : 0;
}
uint8_t IO_MouseWheelUp(int device) { return device >= 0 && device < IO_MOUSE_DEVICES ? g_Step.mouse.wheelUp[device] : 0; }
uint8_t IO_MouseWheelDown(int device) {
    return device >= 0 && device < IO_MOUSE_DEVICES ? g_Step.mouse.wheelDown[device] : 0;
}
int32_t IO_GetMouseX(int device) { return device >= 0 && device < IO_MOUSE_DEVICES ? g_Step.mouse.x[device] : 0; }
int32_t IO_GetMouseY(int device) { return device >= 0 && device < IO_MOUSE_DEVICES ? g_Step.mouse.y[device] : 0; }

int32_t IO_GetKeyMap(int key) { return key >= 0 && key < IO_KEY_COUNT ? g_KeyMap[key] : key; }
void IO_SetKeyMap(int key, int mapped) {
    if (key >= 0 && key < IO_KEY_COUNT) g_KeyMap[key] = mapped;
}
void IO_ResetKeyMap() {
    for (int k = 0; k < IO_KEY_COUNT; ++k) g_KeyMap[k] = k;
}

namespace {
// The key map is the identity from the start, before IO_Init runs.
const bool g_KeyMapReady = (IO_ResetKeyMap(), true);
}  // namespace
