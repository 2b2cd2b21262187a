// The keyboard and mouse input state, in two twins: the live state that window
// messages write as they arrive, and the per-step state that the game reads.
// Once per step the live state is copied into the per-step state.
#pragma once

#include <cstdint>

constexpr int IO_KEY_COUNT = 256;
constexpr int IO_MOUSE_DEVICES = 10;
constexpr int IO_MOUSE_BUTTONS = 3;  // 1 left, 2 right, 3 middle

void IO_Init();
// First thing of every game step: clears the per-step marks, then takes the live state.
void IO_StartStep();
void IO_Update();
void IO_Clear();
void IO_ClearKeys();
void IO_Shutdown();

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
int32_t IO_GetKeyboardKey();
int32_t IO_GetKeyboardLastKey();
uint16_t IO_GetKeyboardLastChar();
uint8_t IO_MouseButtonDown(int button, int device);
uint8_t IO_MouseButtonPressed(int button, int device);
uint8_t IO_MouseButtonReleased(int button, int device);
int32_t IO_GetMouseButton(int device);
int32_t IO_GetMouseLastButton(int device);
uint8_t IO_MouseWheelUp(int device);
uint8_t IO_MouseWheelDown(int device);
int32_t IO_GetMouseX(int device);
int32_t IO_GetMouseY(int device);

int32_t IO_GetKeyMap(int key);
void IO_SetKeyMap(int key, int mapped);
void IO_ResetKeyMap();
