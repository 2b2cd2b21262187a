// Gamepads: four pads of 16 button values and 4 axis values each, with their
// values of the previous step, read once per step from the platform's game
// controllers, and reported to the game through the gamepad built-ins.
#pragma once

#include <cstdint>

constexpr int GAMEPAD_DEVICE_COUNT = 4;
constexpr int GAMEPAD_BUTTONS = 16;
constexpr int GAMEPAD_AXES = 4;
constexpr int GAMEPAD_DESCRIPTION_SIZE = 512;

// Extended index bits of the button and axis numbers.
constexpr int32_t GAMEPAD_INDEX_AXIS_INVERT = 0x8000;   // axis: the slot read with its sign inverted
constexpr int32_t GAMEPAD_INDEX_OTHER_KIND = 0x1000;    // axis: a button slot; button: an axis slot
constexpr int32_t GAMEPAD_INDEX_AXIS_NEGATIVE = 0x2000; // button from axis: counts below minus the dead zone
constexpr int32_t GAMEPAD_INDEX_AXIS_SPARE = 0x4000;

class GamepadDevice {
public:
    GamepadDevice(int buttonCount, int axisCount);
    ~GamepadDevice();
    GamepadDevice(const GamepadDevice&) = delete;
    GamepadDevice& operator=(const GamepadDevice&) = delete;

    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected; }
    void ClearValues();
    void SetDescription(const char* text);
    const char* GetDescription() const { return m_description; }
    // Previous values := current values; current := the new ones.
    void Update(const float* buttons, const float* axes);
    void SetVibration(float left, float right);
    float GetLeftMotor() const { return m_leftMotor; }
    float GetRightMotor() const { return m_rightMotor; }
    void SetColour(uint32_t) {}
    int GetButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int GetAxisCount() const { return m_connected ? m_axisCount : 0; }

    float m_buttonThreshold = 0.5f;
    float m_axisDeadZone = 0.0f;

    bool ButtonDown(int32_t index) const;
    bool ButtonPressed(int32_t index) const;
    bool ButtonReleased(int32_t index) const;
    float ButtonValue(int32_t index) const;
    float AxisValue(int32_t index) const;

private:
    // A button's current or previous value; an axis read as a button for an
    // index with GAMEPAD_INDEX_OTHER_KIND. False for an index outside the pad.
    bool ButtonSample(int32_t index, bool previous, float* out) const;

    bool m_connected = false;
    int m_buttonCount, m_axisCount;
    float* m_previousButtons;
    float* m_buttons;
    float* m_axes;
    float* m_previousAxes;
    float m_leftMotor = 0.0f, m_rightMotor = 0.0f;
    char m_description[GAMEPAD_DESCRIPTION_SIZE] = {};
};

// The pad table.
extern GamepadDevice** g_Gamepads;
extern int g_GamepadCount;

void Gamepad_Init();
void Gamepad_Shutdown();
void Gamepad_SetDeviceCount(int count);
GamepadDevice* Gamepad_Get(int pad);  // null outside the table
// The game's constants (gp_face1 ...) or plain slot numbers to slots.
int32_t Gamepad_MapButton(int pad, int32_t constant);
int32_t Gamepad_MapAxis(int pad, int32_t constant);

// Connection changes are reported as system events ("gamepad discovered",
// "gamepad lost" with the pad's index) through this handler; none by default.
using GamepadEventHandler = void (*)(const char* eventType, int padIndex);
void Gamepad_SetEventHandler(GamepadEventHandler handler);
void Gamepad_PostEvent(const char* eventType, int padIndex);

// The platform side (SDL game controllers).
bool Gamepad_LoadXInput();
bool Gamepad_IsSupported();
void Gamepad_WarnUnsupported();
void Gamepad_Scan();
void Gamepad_Poll();
void Gamepad_UnloadXInput();
