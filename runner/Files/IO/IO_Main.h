// The keyboard and mouse input state, in two twins: the live state that window
// messages write as they arrive, and the per-step state that the game reads.
// Once per step the live state is copied into the per-step state, or read from
// a playback file; a recording writes each step's state to a file.
#pragma once

#include <cstdint>

union SDL_Event;
class IBuffer;
class IniFile;

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;  // 1 left, 2 right, 3 middle
constexpr int IO_STRING_UNITS = 1025;  // up to 1,024 UTF-16 units and a terminator
constexpr int IO_POINTER_COUNT = 128;
// One step of a record or playback file.
constexpr int IO_RECORD_SIZE = 3034;

// One touch or pointer contact; only record 0 is fed, by the left mouse button.
struct PointerRecord {
    uint32_t state;  // bit 31 while the contact is down (the low bits then hold 3)
    int32_t x, y;
    uint32_t reserved, word4;  // word4 is cleared whenever x and y are written
};
constexpr uint32_t POINTER_DOWN = 0x80000003u;

extern PointerRecord g_LivePointers[IO_POINTER_COUNT];
extern PointerRecord g_StepPointers[IO_POINTER_COUNT];

void IO_Init();
// First thing of every game step: clears the per-step marks, then takes the live
// state (or the playback's next step), polls the gamepads, updates the virtual
// keys and writes the step when recording.
void IO_StartStep();
void IO_Update();
void IO_Clear();
void IO_ClearKeys();
void IO_Shutdown();

// The input side of the window procedure: keyboard, text, mouse, gamepad and
// joystick events of the message pump. Events of no interest are ignored.
void IO_HandleEvent(const SDL_Event& event);
// Windows virtual-key code of an SDL key, 0 when it has none.
int IO_KeyFromSDL(int scancode, int keycode);
// An SDL scancode for a virtual-key code (the left one of a pair), 0 when none.
int IO_ScancodeFromKey(int key);
// The key's state on the keyboard right now, not the step's picture.
bool IO_DirectKeyDown(int key);
// Sends a key-down or key-up to this program's own event queue; it comes back
// through the message pump like a real key.
void IO_InjectKey(int key, bool down);
// Num Lock as this program sees it (the keyboard's light is not changed).
bool IO_GetNumLock();
void IO_SetNumLock(bool on);

// From the window's messages (live state).
void IO_OnKeyDown(int key, bool repeat);
void IO_OnKeyUp(int key);
void IO_OnChar(uint16_t character);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseMove(int x, int y);
void IO_OnWheelUp();
void IO_OnWheelDown();

// The per-step state.
uint8_t IO_KeyDown(int key);
uint8_t IO_KeyPressed(int key);
uint8_t IO_KeyReleased(int key);
// The first key from `from` on that is down, pressed or released this step; IO_KEY_COUNT when none.
int IO_NextKeyWithState(int from);
int32_t IO_GetKeyboardKey();
int32_t IO_GetKeyboardLastKey();
uint16_t IO_GetKeyboardLastChar();
void IO_SetKeyboardKey(int key);
void IO_SetKeyboardLastKey(int key);
void IO_SetKeyboardLastChar(char character);
// The per-step string as UTF-8, valid until the next call.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
// The live last key and last button: the wait built-ins watch them.
int32_t IO_GetLiveLastKey();
int32_t IO_GetLiveLastButton();
// Device 0's left button and client position as the window's messages left them,
// between steps too (the debugger's pick reads them while the game is held).
bool IO_LiveLeftButtonDown();
void IO_GetLiveMouse(int32_t* x, int32_t* y);
void IO_SetMouseLastButtonBoth(int button);

// keyboard_check and its pressed and released forms: 0 no key, 1 any key.
uint8_t IO_KeyboardCheck(int key);
uint8_t IO_KeyboardCheckPressed(int key);
uint8_t IO_KeyboardCheckReleased(int key);
// mouse_check_button and its forms: -1 any button, 0 none.
uint8_t IO_CheckMouseButton(int button, int device);
uint8_t IO_CheckMouseButtonPressed(int button, int device);
uint8_t IO_CheckMouseButtonReleased(int button, int device);

uint8_t IO_MouseButtonDown(int button, int device);
uint8_t IO_MouseButtonPressed(int button, int device);
uint8_t IO_MouseButtonReleased(int button, int device);
int32_t IO_GetMouseButton(int device);
int32_t IO_GetMouseLastButton(int device);
void IO_SetMouseButton(int button, int device);
void IO_SetMouseLastButton(int button, int device);
uint8_t IO_MouseWheelUp(int device);
uint8_t IO_MouseWheelDown(int device);
// A device's position in window client pixels (per-step state).
int32_t IO_GetMouseX(int device);
int32_t IO_GetMouseY(int device);

void IO_ClearKey(int key);
void IO_ClearMouseButton(int button, int device);

int32_t IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int mapped);
void IO_ResetKeyMap();

// Record and playback: the file name and mode come from the command line.
void IO_RecordWriteStep();
void IO_PlaybackReadStep();
bool IO_IsRecording();
bool IO_IsPlayingBack();
// The per-step state as one step record, and back; false for a record whose
// string has no terminator.
void IO_EncodeStep(uint8_t out[IO_RECORD_SIZE]);
bool IO_DecodeStep(const uint8_t in[IO_RECORD_SIZE]);

// Virtual keys: rectangles in GUI space that act as keys or mouse buttons while
// the pointer contact is inside them.
constexpr int IO_VIRTUAL_KEY_COUNT = 128;
constexpr uint16_t VIRTUAL_KEY_IN_USE = 1;
constexpr uint16_t VIRTUAL_KEY_SHOWN = 2;
struct VirtualKey {
    uint16_t flags;
    uint16_t index;
    int32_t left, top, right, bottom;
    int32_t width, height;
    int32_t u, v;
    int32_t key;     // 0 when it drives a mouse button
    int32_t button;  // 1 to 3
};
VirtualKey* IO_FindFreeVirtualKey();
VirtualKey* IO_GetVirtualKey(int index);  // null outside the table
void IO_DeleteVirtualKey(int index);
void IO_ClearVirtualKeys();
void IO_LoadVirtualKeysIni(IniFile* ini);
void IO_UpdateVirtualKeys();
// The number of virtual keys that would be drawn (the shown ones).
int IO_CountShownVirtualKeys();
void IO_SaveVirtualKeys(IBuffer* buffer);
bool IO_LoadVirtualKeys(IBuffer* buffer);
// The inverse GUI transform the virtual keys carry pointer positions through
// (m00, m01, m10, m11, m30, m31); the identity until the room drawing sets it.
void IO_SetInverseGuiTransform(const float m[6]);
