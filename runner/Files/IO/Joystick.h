// The two legacy joysticks: queried directly at each call, and turned into the
// game's joystick events (sub-kinds of the mouse event) once per step.
#pragma once

#include <cstdint>
#include <string>

constexpr int JOYSTICK_COUNT = 2;
// Most events one step can raise: four directions and eight buttons per stick.
constexpr int JOYSTICK_MAX_EVENTS = JOYSTICK_COUNT * 12;

// Axes in the order of the position built-ins: x, y, z, r, u, v.
enum JoystickAxis { JOY_AXIS_X, JOY_AXIS_Y, JOY_AXIS_Z, JOY_AXIS_R, JOY_AXIS_U, JOY_AXIS_V };

// Joystick 0 is the game's joystick 1, joystick 1 its joystick 2.
void Joystick_TestPresence();
// Asks for a presence test at the next step (a device came or went).
void Joystick_RequestPresenceTest();
uint32_t Joystick_GetPresence();
bool Joystick_Exists(int id);
std::string Joystick_Name(int id);
int Joystick_Axes(int id);
int Joystick_Buttons(int id);
bool Joystick_HasPov(int id);
// Buttons 1 to 32.
bool Joystick_CheckButton(int id, int button);
// The axis as position / 32767 - 1 for positions 0..65535; 0 when it fails.
double Joystick_AxisPosition(int id, JoystickAxis axis);
// Degrees, -1 when centred or when it fails.
double Joystick_Pov(int id);
// vk_numpad1 .. vk_numpad9 by the stick's position; vk_numpad5 when it fails.
int32_t Joystick_Direction(int id);
// The joystick events of this step, in the order they are raised; returns the count.
int Joystick_StepEvents(int32_t out[JOYSTICK_MAX_EVENTS]);
void Joystick_Close();
