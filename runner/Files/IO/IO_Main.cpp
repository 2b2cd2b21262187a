// The keyboard and mouse input state: the live twin written by the window's
// messages, the per-step twin the game reads, and the copy between them.
#include "Files/IO/IO_Main.h"

#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/Joystick.h"

// Collects keyboard and mouse messages in g_IOLive as they arrive and hands them to the game as
// one picture per step in g_IOStep. The IO_On functions write the live twin; IO_StartStep clears
// the one-step marks, then lets IO_Update copy the live twin across or takes the step from the
// playback file. Apart from the few live getters, the query functions read the step twin, so
// messages arriving during a step do not change their answers. A setter whose value must outlast
// the next IO_Update has to write both twins, because the copy overwrites the keyboard fields and
// device 0's buttons.
IO_StepState g_IOStep;
IO_LiveState g_IOLive;
PointerRecord g_LivePointers[IO_POINTER_COUNT];
PointerRecord g_StepPointers[IO_POINTER_COUNT];

namespace {

// Indexed by the incoming key code. The stored targets are not range-checked, so the key handlers
// test the result after the lookup.
int32_t g_KeyMap[IO_KEY_COUNT];
bool g_FirstUpdate = true;
std::string g_StringText;  // what IO_GetKeyboardString hands out

bool ValidKey(int key) { return key >= 0 && key < IO_KEY_COUNT; }
bool ValidDevice(int device) { return device >= 0 && device < IO_MOUSE_DEVICES; }
// Buttons count from 1 but their arrays from 0, which is why callers index with button - 1 after
// this check.
bool ValidButton(int button, int device) { return button >= 1 && button <= IO_MOUSE_BUTTONS && ValidDevice(device); }

// Clears the marks of all ten devices but leaves the down states and the last key alone. IO_Update
// adds key and button marks without removing old ones, so without this call a press would show in
// every later step.
void ClearStepMarks() {
    IO_StepState& s = g_IOStep;
    std::memset(s.keyPressed, 0, sizeof s.keyPressed);
    std::memset(s.keyReleased, 0, sizeof s.keyReleased);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    std::memset(s.wheelUp, 0, sizeof s.wheelUp);
    std::memset(s.wheelDown, 0, sizeof s.wheelDown);
}

// 0 for key 0 (none down), 1 for key 1 (any down), the entry for 2..255.
uint8_t CheckArray(const uint8_t* array, int key) {
    // The scan covers entries 0 and 1 too and stops at the first key that is set. With just key 65
    // set, key 1 gives 1 and key 0 gives 0.
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < IO_KEY_COUNT && !any; ++k) any = array[k] != 0;
        return key == 0 ? !any : any;
    }
    return key >= 2 && key < IO_KEY_COUNT ? (array[key] ? 1 : 0) : 0;
}

uint8_t CheckButtons(const uint8_t (*array)[IO_MOUSE_BUTTONS], int button, int device) {
    // A device out of range gives 0 even for button 0, so "none down" is not reported for it. For
    // a valid device with b = {0, 1, 0}, button -1 gives 1, 0 gives 0 and 2 gives 1.
    if (!ValidDevice(device)) return 0;
    const uint8_t* b = array[device];
    bool any = b[0] || b[1] || b[2];
    if (button == -1) return any;
    if (button == 0) return !any;
    return button >= 1 && button <= IO_MOUSE_BUTTONS ? (b[button - 1] ? 1 : 0) : 0;
}

}  // namespace

void IO_Init() {
    std::memset(g_StepPointers, 0, sizeof g_StepPointers);
    g_FirstUpdate = true;  // each run of the game keeps what it set before its first step
    // Empties both twins first, so the reversed copy in the first IO_Update carries over what is
    // set from here on.
    IO_Clear();
    IO_ResetKeyMap();
    IO_OpenRecordFile();
    IO_CreateVirtualKeys();
}

// The order matters. IO_Update overwrites the key and device 0 button down states, so the virtual
// keys must add theirs after it, and the recording comes last so that it holds their marks as
// well. Playback skips the virtual keys because the recorded step already contains what they did.
void IO_StartStep() {
    ClearStepMarks();
    if (IO_IsPlayingBack()) {
        IO_PlaybackReadStep();
    } else {
        IO_Update();
        Gamepad_Poll();
        // Follows IO_Update, which puts the current mouse position into live record 0.
        // IO_UpdateVirtualKeys clears the state of the step copies; the live record stays down
        // until the button is released, so a held contact counts again in the next step.
        std::memcpy(g_StepPointers, g_LivePointers, sizeof g_StepPointers);
        IO_UpdateVirtualKeys();
    }
    if (IO_IsRecording()) IO_RecordWriteStep();
}

void IO_Update() {
    IO_StepState& s = g_IOStep;
    IO_LiveState& l = g_IOLive;
    // On the first call the copy runs backwards, from step to live, before the normal copy below.
    // Without it the still empty live twin would wipe those values.
    if (g_FirstUpdate) {
        // What game code set before the first step survives it.
        std::memcpy(l.string, s.string, sizeof l.string);
        // The step twin stores no length, so it is counted up to the terminator, at most 1,024
        // units.
        l.length = 0;
        while (l.length < IO_STRING_UNITS - 1 && l.string[l.length]) ++l.length;
        l.lastKey = s.lastKey;
        l.lastChar = s.lastChar;
        l.currentKey = s.key;
        std::memcpy(l.keyDown, s.keyDown, sizeof l.keyDown);
        std::memcpy(l.keyPressed, s.keyPressed, sizeof l.keyPressed);
        std::memcpy(l.keyReleased, s.keyReleased, sizeof l.keyReleased);
        l.button = s.mouseButton[0];
        l.lastButton = s.mouseLastButton[0];
        std::memcpy(l.buttonDown, s.buttonDown[0], IO_MOUSE_BUTTONS);
        std::memcpy(l.buttonPressed, s.buttonPressed[0], IO_MOUSE_BUTTONS);
        std::memcpy(l.buttonReleased, s.buttonReleased[0], IO_MOUSE_BUTTONS);
        l.wheelUp = s.wheelUp[0];
        l.wheelDown = s.wheelDown[0];
        g_FirstUpdate = false;
    }
    IO_GetScreenCursor(&s.cursorX, &s.cursorY);
    // One position feeds the device 0 query, the recorded mouseX and pointer record 0. Mouse moves
    // reach the pointer record here, so a contact follows a drag once per step.
    s.deviceX[0] = s.mouseX = g_LivePointers[0].x = l.mouseX;
    s.deviceY[0] = s.mouseY = g_LivePointers[0].y = l.mouseY;
    g_LivePointers[0].word4 = 0;

    s.lastChar = l.lastChar;
    std::memcpy(s.string, l.string, sizeof s.string);
    s.key = l.currentKey;
    s.lastKey = l.lastKey;
    std::memcpy(s.keyDown, l.keyDown, sizeof s.keyDown);
    // Marks are added rather than copied, so a further IO_Update in the same step keeps the key
    // and button marks that the earlier one delivered.
    for (int k = 0; k < IO_KEY_COUNT; ++k) {
        if (l.keyPressed[k]) s.keyPressed[k] = 1;
        if (l.keyReleased[k]) s.keyReleased[k] = 1;
    }
    s.mouseButton[0] = l.button;
    s.mouseLastButton[0] = l.lastButton;
    for (int b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        s.buttonDown[0][b] = l.buttonDown[b];
        if (l.buttonPressed[b]) s.buttonPressed[0][b] = 1;
        if (l.buttonReleased[b]) s.buttonReleased[0][b] = 1;
    }
    s.wheelUp[0] = l.wheelUp;
    s.wheelDown[0] = l.wheelDown;

    // The marks have been handed over, so each shows up in one step. The down states stay until a
    // release message or a clear.
    std::memset(l.keyPressed, 0, sizeof l.keyPressed);
    std::memset(l.keyReleased, 0, sizeof l.keyReleased);
    std::memset(l.buttonPressed, 0, sizeof l.buttonPressed);
    std::memset(l.buttonReleased, 0, sizeof l.buttonReleased);
    l.wheelUp = l.wheelDown = 0;
}

// Both twins are cleared, or the next IO_Update would bring the old keys back. rememberedKey may
// keep its value: IO_OnKeyUp uses it just while its keyDown entry is set, and those entries are
// zeroed here.
void IO_ClearKeys() {
    IO_StepState& s = g_IOStep;
    IO_LiveState& l = g_IOLive;
    s.lastKey = s.key = l.lastKey = l.currentKey = 0;
    s.lastChar = l.lastChar = 0;
    std::memset(s.keyDown, 0, sizeof s.keyDown);
    std::memset(s.keyPressed, 0, sizeof s.keyPressed);
    std::memset(s.keyReleased, 0, sizeof s.keyReleased);
    std::memset(l.keyDown, 0, sizeof l.keyDown);
    std::memset(l.keyPressed, 0, sizeof l.keyPressed);
    std::memset(l.keyReleased, 0, sizeof l.keyReleased);
}

void IO_Clear() {
    IO_StepState& s = g_IOStep;
    IO_LiveState& l = g_IOLive;
    // A zero in the first unit is enough to empty the string, because its readers stop at the
    // terminator. The length must go to 0 with it, or IO_OnChar would append behind that
    // terminator.
    s.string[0] = l.string[0] = 0;
    l.length = 0;
    IO_ClearKeys();
    // Covers device 0, the one device the live twin knows; the step state of devices 1 to 9 and
    // the mouse position are left as they are.
    s.mouseButton[0] = s.mouseLastButton[0] = l.button = l.lastButton = 0;
    s.wheelUp[0] = s.wheelDown[0] = l.wheelUp = l.wheelDown = 0;
    std::memset(s.buttonDown[0], 0, IO_MOUSE_BUTTONS);
    std::memset(s.buttonPressed[0], 0, IO_MOUSE_BUTTONS);
    std::memset(s.buttonReleased[0], 0, IO_MOUSE_BUTTONS);
    std::memset(l.buttonDown, 0, sizeof l.buttonDown);
    std::memset(l.buttonPressed, 0, sizeof l.buttonPressed);
    std::memset(l.buttonReleased, 0, sizeof l.buttonReleased);
}

void IO_Shutdown() {
    Joystick_Close();
    Gamepad_Shutdown();
    IO_CloseRecordFile();
    IO_FreeVirtualKeys();
}

void IO_OnKeyDown(int key, bool repeat) {
    int k = IO_GetKeyMap(key);
    if (!ValidKey(k)) return;
    IO_LiveState& l = g_IOLive;
    // Saves the key being replaced, so that IO_OnKeyUp can fall back to it.
    if (l.currentKey != l.rememberedKey) l.rememberedKey = l.currentKey;
    l.lastKey = l.currentKey = k;
    // A repeat message sets the down state but no press mark. If IO_ClearKeys runs while a key is
    // held, later repeats make it read as down again without a new press.
    if (!l.keyDown[k] && !repeat) l.keyPressed[k] = 1;
    l.keyDown[k] = 1;
}

void IO_OnKeyUp(int key) {
    int k = IO_GetKeyMap(key);
    if (!ValidKey(k)) return;
    IO_LiveState& l = g_IOLive;
    if (k == l.currentKey) {
        // Falls back to the earlier key if it is still held. Press 65, then 66, then release 66
        // with no repeat in between: the current key returns to 65. keyDown[k] is still set at
        // this point, hence the separate test against k.
        bool rememberedDown = ValidKey(l.rememberedKey) && l.keyDown[l.rememberedKey];
        l.currentKey = rememberedDown && l.rememberedKey != k ? l.rememberedKey : 0;
    }
    l.keyDown[k] = 0;
    // The press mark is left standing, so a key tapped between two steps shows as pressed and
    // released in the next step, but not as down.
    l.keyReleased[k] = 1;
}

void IO_OnChar(uint16_t character) {
    IO_LiveState& l = g_IOLive;
    l.lastChar = character;
    // Backspace removes the last unit and does nothing to an empty string. Other codes below 32
    // change lastChar but add no text.
    if (character == 8) {
        if (l.length > 0) l.string[--l.length] = 0;
        return;
    }
    if (character < 32) {
        l.string[l.length] = 0;
        return;
    }
    // A full string drops its oldest unit, so what is typed stays visible.
    if (l.length >= IO_STRING_UNITS - 2) {
        // At 1,023 units drop is 1: 1,022 units move down and the new one makes 1,023 again. After
        // IO_SetKeyboardString has stored the full 1,024, drop is 2. Either way there is room for
        // the unit and its terminator.
        int drop = l.length - (IO_STRING_UNITS - 3);
        std::memmove(l.string, l.string + drop, static_cast<size_t>(l.length - drop) * sizeof l.string[0]);
        l.length -= drop;
    }
    l.string[l.length++] = character;
    l.string[l.length] = 0;
}

void IO_OnMouseDown(int button, int x, int y) {
    if (!ValidButton(button, 0)) return;
    IO_LiveState& l = g_IOLive;
    l.button = l.lastButton = button;
    // A second down message without a release in between gives no second press mark.
    if (!l.buttonDown[button - 1]) l.buttonPressed[button - 1] = 1;
    l.buttonDown[button - 1] = 1;
    if (button == 1) g_LivePointers[0] = PointerRecord{POINTER_DOWN, x, y, g_LivePointers[0].reserved, 0};
}

void IO_OnMouseUp(int button, int x, int y) {
    if (!ValidButton(button, 0)) return;
    IO_LiveState& l = g_IOLive;
    // Any release sets the current button to 0, even while another button is held; lastButton
    // keeps its value.
    l.button = 0;
    l.buttonDown[button - 1] = 0;
    l.buttonPressed[button - 1] = 0;  // a click between two steps shows as a release only
    l.buttonReleased[button - 1] = 1;
    if (button == 1) g_LivePointers[0] = PointerRecord{0, x, y, g_LivePointers[0].reserved, 0};
}

void IO_OnMouseMove(int x, int y) {
    g_IOLive.mouseX = x;
    g_IOLive.mouseY = y;
}

// A flag, not a count: three notches between two steps read as one.
void IO_OnWheelUp() { g_IOLive.wheelUp = 1; }
void IO_OnWheelDown() { g_IOLive.wheelDown = 1; }

uint8_t IO_KeyDown(int key) { return ValidKey(key) ? g_IOStep.keyDown[key] : 0; }
uint8_t IO_KeyPressed(int key) { return ValidKey(key) ? g_IOStep.keyPressed[key] : 0; }
uint8_t IO_KeyReleased(int key) { return ValidKey(key) ? g_IOStep.keyReleased[key] : 0; }
int IO_NextKeyWithState(int from) {
    const IO_StepState& s = g_IOStep;
    for (int k = from < 0 ? 0 : from; k < IO_KEY_COUNT;) {
        // Eight keys at a time while none of them has a state.
        if (k % 8 == 0 && k + 8 <= IO_KEY_COUNT) {
            // memcpy loads the eight bytes without needing an aligned address. From 13 with just
            // key 40 set, keys 13 to 15 are tested singly, the blocks at 16, 24 and 32 are
            // skipped, and the block at 40 ends the search.
            uint64_t down, pressed, released;
            std::memcpy(&down, s.keyDown + k, 8);
            std::memcpy(&pressed, s.keyPressed + k, 8);
            std::memcpy(&released, s.keyReleased + k, 8);
            if ((down | pressed | released) == 0) {
                k += 8;
                continue;
            }
        }
        if (s.keyDown[k] | s.keyPressed[k] | s.keyReleased[k]) return k;
        ++k;
    }
    return IO_KEY_COUNT;
}
int32_t IO_GetKeyboardKey() { return g_IOStep.key; }
int32_t IO_GetKeyboardLastKey() { return g_IOStep.lastKey; }
uint16_t IO_GetKeyboardLastChar() { return g_IOStep.lastChar; }

void IO_SetKeyboardKey(int key) {
    // Writes the step twin alone, so once the first update has passed, the next IO_Update replaces
    // the value with the live current key.
    if (ValidKey(key)) g_IOStep.key = key;
}

void IO_SetKeyboardLastKey(int key) {
    // Both twins take the value, so it survives the next IO_Update. With the live current key set
    // to 0, the step's key becomes 0 there unless a new key message arrives first.
    g_IOStep.lastKey = g_IOLive.lastKey = key;
    g_IOLive.currentKey = 0;
}

void IO_SetKeyboardLastChar(char character) {
    // Sign-extends the byte: 65 stays 65, while 0xE9 becomes 0xFFE9.
    uint16_t unit = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(character)));
    g_IOStep.lastChar = g_IOLive.lastChar = unit;
}

const char* IO_GetKeyboardString() {
    g_StringText.clear();
    char bytes[4];
    for (int i = 0; i < IO_STRING_UNITS && g_IOStep.string[i]; ++i) {
        char* p = bytes;
        // Moves p past the bytes it wrote. A 16-bit unit needs at most three bytes in UTF-8, so
        // the buffer of four holds it.
        String_EncodeUtf8Char(&p, g_IOStep.string[i]);
        g_StringText.append(bytes, static_cast<size_t>(p - bytes));
    }
    return g_StringText.c_str();
}

void IO_SetKeyboardString(const char* text) {
    int n = 0;
    if (text) {
        const char* p = text;
        // Stops at 1,024 units to leave room for the terminator; longer text is cut. Null or empty
        // text gives an empty string.
        while (n < IO_STRING_UNITS - 1 && *p) {
            uint16_t c = String_DecodeUtf8Char(&p);
            if (!c) break;
            g_IOStep.string[n++] = c;
        }
    }
    g_IOStep.string[n] = 0;
    // Typing continues behind the new text, and the copy to the live twin keeps the next IO_Update
    // from undoing it.
    g_IOLive.length = n;
    std::memcpy(g_IOLive.string, g_IOStep.string, sizeof g_IOLive.string);
}

int32_t IO_GetLiveLastKey() { return g_IOLive.lastKey; }
int32_t IO_GetLiveLastButton() { return g_IOLive.lastButton; }
bool IO_LiveLeftButtonDown() { return g_IOLive.buttonDown[0] != 0; }
void IO_GetLiveMouse(int32_t* x, int32_t* y) {
    *x = g_IOLive.mouseX;
    *y = g_IOLive.mouseY;
}
// Takes any value, 0 included, unlike IO_SetMouseLastButton, which ignores numbers outside 1 to 3.
void IO_SetMouseLastButtonBoth(int button) { g_IOStep.mouseLastButton[0] = g_IOLive.lastButton = button; }

uint8_t IO_KeyboardCheck(int key) { return CheckArray(g_IOStep.keyDown, key); }
uint8_t IO_KeyboardCheckPressed(int key) { return CheckArray(g_IOStep.keyPressed, key); }
uint8_t IO_KeyboardCheckReleased(int key) { return CheckArray(g_IOStep.keyReleased, key); }
uint8_t IO_CheckMouseButton(int button, int device) { return CheckButtons(g_IOStep.buttonDown, button, device); }
uint8_t IO_CheckMouseButtonPressed(int button, int device) { return CheckButtons(g_IOStep.buttonPressed, button, device); }
uint8_t IO_CheckMouseButtonReleased(int button, int device) { return CheckButtons(g_IOStep.buttonReleased, button, device); }

uint8_t IO_MouseButtonDown(int button, int device) {
    return ValidButton(button, device) ? g_IOStep.buttonDown[device][button - 1] : 0;
}
uint8_t IO_MouseButtonPressed(int button, int device) {
    return ValidButton(button, device) ? g_IOStep.buttonPressed[device][button - 1] : 0;
}
uint8_t IO_MouseButtonReleased(int button, int device) {
    return ValidButton(button, device) ? g_IOStep.buttonReleased[device][button - 1] : 0;
}
int32_t IO_GetMouseButton(int device) { return ValidDevice(device) ? g_IOStep.mouseButton[device] : 0; }
int32_t IO_GetMouseLastButton(int device) { return ValidDevice(device) ? g_IOStep.mouseLastButton[device] : 0; }
void IO_SetMouseButton(int button, int device) {
    // IO_Update replaces device 0's value from the live twin; it does not touch devices 1 to 9.
    if (ValidButton(button, device)) g_IOStep.mouseButton[device] = button;
}
void IO_SetMouseLastButton(int button, int device) {
    if (ValidButton(button, device)) g_IOStep.mouseLastButton[device] = button;
}
uint8_t IO_MouseWheelUp(int device) { return ValidDevice(device) ? g_IOStep.wheelUp[device] : 0; }
uint8_t IO_MouseWheelDown(int device) { return ValidDevice(device) ? g_IOStep.wheelDown[device] : 0; }
int32_t IO_GetMouseX(int device) { return ValidDevice(device) ? g_IOStep.deviceX[device] : 0; }
int32_t IO_GetMouseY(int device) { return ValidDevice(device) ? g_IOStep.deviceY[device] : 0; }

void IO_ClearKey(int key) {
    if (!ValidKey(key)) return;
    // Clears the marks and down state in both twins, but not the current or last key.
    g_IOStep.keyDown[key] = g_IOStep.keyPressed[key] = g_IOStep.keyReleased[key] = 0;
    g_IOLive.keyDown[key] = g_IOLive.keyPressed[key] = g_IOLive.keyReleased[key] = 0;
}

void IO_ClearMouseButton(int button, int device) {
    if (!ValidButton(button, device)) return;
    const int b = button - 1;
    g_IOStep.buttonDown[device][b] = g_IOStep.buttonPressed[device][b] = g_IOStep.buttonReleased[device][b] = 0;
    // The live twin holds device 0 alone. A button still held then reads as up until its next down
    // message.
    if (device == 0) g_IOLive.buttonDown[b] = g_IOLive.buttonPressed[b] = g_IOLive.buttonReleased[b] = 0;
}

// A key outside the table comes back unchanged, so the handlers' range check still rejects it. The
// lookup goes one level deep: with 65 mapped to 66 and 66 to 67, key 65 gives 66.
int32_t IO_GetKeyMap(int key) { return ValidKey(key) ? g_KeyMap[key] : key; }
void IO_SetKeyMap(int key, int mapped) {
    if (ValidKey(key)) g_KeyMap[key] = mapped;
}
void IO_ResetKeyMap() {
    for (int k = 0; k < IO_KEY_COUNT; ++k) g_KeyMap[k] = k;
}

namespace {
// The key map is the identity from the start, before IO_Init runs.
const bool g_KeyMapReady = (IO_ResetKeyMap(), true);
}  // namespace
