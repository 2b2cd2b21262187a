// The two twins of the input state, shared by the files of the input module
// (the state, the record and playback file, the virtual keys).
#pragma once

#include <cstdint>

#include "Files/IO/IO_Main.h"

// What the game reads during a step, in the order a step record stores it.
struct IO_StepState {
    uint16_t lastChar;
    uint16_t string[IO_STRING_UNITS];
    int32_t lastKey;
    int32_t key;
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    int32_t mouseLastButton[IO_MOUSE_DEVICES];
    int32_t mouseButton[IO_MOUSE_DEVICES];
    uint8_t buttonDown[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t buttonReleased[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t buttonPressed[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t cursorX, cursorY;  // screen position, recorded, read by nothing
    int32_t mouseX, mouseY;    // device 0 in client pixels, recorded
    // Not recorded: each device's client position.
    int32_t deviceX[IO_MOUSE_DEVICES];
    int32_t deviceY[IO_MOUSE_DEVICES];
};

// What the window's messages write.
struct IO_LiveState {
    uint16_t lastChar;
    uint16_t string[IO_STRING_UNITS];
    int32_t length;
    int32_t currentKey;
    int32_t lastKey;
    int32_t rememberedKey;  // the key current when the current key went down
    uint8_t keyDown[IO_KEY_COUNT];
    uint8_t keyPressed[IO_KEY_COUNT];
    uint8_t keyReleased[IO_KEY_COUNT];
    // Device 0 only.
    int32_t button;
    int32_t lastButton;
    uint8_t buttonDown[IO_MOUSE_BUTTONS];
    uint8_t buttonPressed[IO_MOUSE_BUTTONS];
    uint8_t buttonReleased[IO_MOUSE_BUTTONS];
    uint8_t wheelUp, wheelDown;
    int32_t mouseX, mouseY;
};

extern IO_StepState g_IOStep;
extern IO_LiveState g_IOLive;

// Opens the record or playback file named on the command line; closes it.
void IO_OpenRecordFile();
void IO_CloseRecordFile();
// Creates the virtual-key table when it does not exist yet; frees it.
void IO_CreateVirtualKeys();
void IO_FreeVirtualKeys();
// The cursor's position on the screen (0, 0 without a display).
void IO_GetScreenCursor(int32_t* x, int32_t* y);
