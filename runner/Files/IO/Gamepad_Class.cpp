// The gamepad record, the pad table and the mapping of the game's button and
// axis constants to slots.
#include "Files/IO/Gamepad_Class.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

// Holds the button and axis values of the pads for the current and the previous step and answers
// questions about them. Gamepad_Init fills the table and then scans; each Update shifts the
// current values into the previous ones, and presses and releases are found by comparing the two.
// Game constants are turned into slot numbers by the mapping functions, and these numbers may
// carry flag bits that the reading methods decode. Connection changes go out through one
// registered handler.
GamepadDevice** g_Gamepads = nullptr;
int g_GamepadCount = 0;

namespace {

GamepadEventHandler g_EventHandler = nullptr;

float* NewValues(int count) {
    return static_cast<float*>(MemoryManager_Alloc(sizeof(float) * static_cast<size_t>(count), __FILE__, __LINE__, true));
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The game's button constants gp_face1 (32769) .. gp_axisrv (32788) to slots.
constexpr int32_t GP_FIRST = 32769;
// Indexed by constant minus GP_FIRST, so the order of the rows matters: gp_select is 32777, index
// 8, and gives slot 5. The 16 entries end at 32784, just before the axis constants.
constexpr int32_t BUTTON_SLOTS[] = {
    12, 13, 14, 15,  // gp_face1 .. gp_face4
    8, 9, 10, 11,    // gp_shoulderl, gp_shoulderr, gp_shoulderlb, gp_shoulderrb
    5, 4,            // gp_select, gp_start
    6, 7,            // gp_stickl, gp_stickr
    0, 1, 2, 3,      // gp_padu, gp_padd, gp_padl, gp_padr
};
constexpr int32_t GP_AXISLH = 32785, GP_AXISLV = 32786, GP_AXISRH = 32787, GP_AXISRV = 32788;

}  // namespace

GamepadDevice::GamepadDevice(int buttonCount, int axisCount)
    : m_buttonCount(buttonCount),
      m_axisCount(axisCount),
      m_previousButtons(NewValues(buttonCount)),
      m_buttons(NewValues(buttonCount)),
      m_axes(NewValues(axisCount)),
      m_previousAxes(NewValues(axisCount)) {
    LogConsole.Output("GAMEPAD: %d axis values (last) at 0x%x\n", axisCount,
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes)));
}

GamepadDevice::~GamepadDevice() {
    MemoryManager_Free(m_previousButtons);
    MemoryManager_Free(m_buttons);
    MemoryManager_Free(m_axes);
    MemoryManager_Free(m_previousAxes);
}

void GamepadDevice::ClearValues() {
    std::memset(m_previousButtons, 0, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memset(m_buttons, 0, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memset(m_axes, 0, sizeof(float) * static_cast<size_t>(m_axisCount));
    std::memset(m_previousAxes, 0, sizeof(float) * static_cast<size_t>(m_axisCount));
}

// The event is posted only on a change, but a pad that is still disconnected has its values
// cleared again on each call.
void GamepadDevice::SetConnected(bool connected) {
    if (connected == m_connected) {
        if (!connected) ClearValues();
        return;
    }
    // The new state is set before the event, so a handler already sees it. The values are cleared
    // only after the event. The index stays -1 for a pad that is not in the table.
    m_connected = connected;
    int index = -1;
    for (int i = 0; i < g_GamepadCount; ++i)
        if (g_Gamepads[i] == this) index = i;
    Gamepad_PostEvent(connected ? "gamepad discovered" : "gamepad lost", index);
    if (!connected) ClearValues();
}

void GamepadDevice::SetDescription(const char* text) {
    if (!text) text = "";
    if (std::strncmp(text, m_description, sizeof m_description) == 0) return;
    // Copies at most 511 bytes and sets the last one to zero by hand, since strncpy adds no
    // terminator to a text that fills its limit.
    std::strncpy(m_description, text, sizeof m_description - 1);
    m_description[sizeof m_description - 1] = 0;
}

void GamepadDevice::Update(const float* buttons, const float* axes) {
    // The current values must be saved before they are overwritten, or no press or release would
    // ever show. The caller's arrays must hold at least m_buttonCount and m_axisCount floats.
    std::memcpy(m_previousButtons, m_buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memcpy(m_buttons, buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memcpy(m_previousAxes, m_axes, sizeof(float) * static_cast<size_t>(m_axisCount));
    std::memcpy(m_axes, axes, sizeof(float) * static_cast<size_t>(m_axisCount));
}

void GamepadDevice::SetVibration(float left, float right) {
    m_leftMotor = Clamp01(left);
    m_rightMotor = Clamp01(right);
}

bool GamepadDevice::ButtonSample(int32_t index, bool previous, float* out) const {
    if (index < 0) return false;
    if (index & GAMEPAD_INDEX_OTHER_KIND) {
        // The flag bits are stripped to leave the axis slot. Index 0x3001 is axis 1 counted on its
        // negative side: with a dead zone of 0.2, a value of -0.8 reads as 0.8 and -0.1 as 0.
        const int32_t axis = index & ~(GAMEPAD_INDEX_OTHER_KIND | GAMEPAD_INDEX_AXIS_NEGATIVE | GAMEPAD_INDEX_AXIS_SPARE);
        if (axis >= m_axisCount) return false;
        const float a = (previous ? m_previousAxes : m_axes)[axis];
        if (index & GAMEPAD_INDEX_AXIS_NEGATIVE)
            *out = a < -m_axisDeadZone ? std::fabs(a) : 0.0f;
        else
            *out = a > -m_axisDeadZone ? a : 0.0f;
        return true;
    }
    if (index >= m_buttonCount) return false;
    *out = (previous ? m_previousButtons : m_buttons)[index];
    return true;
}

bool GamepadDevice::ButtonDown(int32_t index) const {
    float now = 0;
    return ButtonSample(index, false, &now) && now >= m_buttonThreshold;
}

bool GamepadDevice::ButtonPressed(int32_t index) const {
    float now = 0, before = 0;
    // True only for the step that crosses the threshold: with 0.5, going from 0.3 to 0.6 is a
    // press, and staying at 0.6 is not.
    return ButtonSample(index, false, &now) && ButtonSample(index, true, &before) && now >= m_buttonThreshold &&
           before < m_buttonThreshold;
}

bool GamepadDevice::ButtonReleased(int32_t index) const {
    float now = 0, before = 0;
    return ButtonSample(index, false, &now) && ButtonSample(index, true, &before) && now < m_buttonThreshold &&
           before >= m_buttonThreshold;
}

float GamepadDevice::ButtonValue(int32_t index) const {
    float now = 0;
    return ButtonSample(index, false, &now) ? now : 0.0f;
}

float GamepadDevice::AxisValue(int32_t index) const {
    if (index < 0) return 0.0f;
    if (index & GAMEPAD_INDEX_OTHER_KIND) {
        // A button read as an axis is returned raw, with no dead zone and no sign change.
        const int32_t slot = index & ~GAMEPAD_INDEX_OTHER_KIND;
        return slot < m_buttonCount ? m_buttons[slot] : 0.0f;
    }
    const bool invert = index & GAMEPAD_INDEX_AXIS_INVERT;
    const int32_t slot = index & ~GAMEPAD_INDEX_AXIS_INVERT;
    if (slot >= m_axisCount) return 0.0f;
    const float a = invert ? -m_axes[slot] : m_axes[slot];
    const float d = m_axisDeadZone;
    if (!(d > 0.0f)) return a;
    if (std::fabs(a) < d) return 0.0f;
    // Rescales what lies beyond the dead zone so that the value grows from 0 at its edge instead
    // of jumping. With d = 0.2, an axis at -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, returned as -0.5.
    const float magnitude = (std::fabs(a) - d) / (1.0f - d);
    return a < 0 ? -magnitude : magnitude;
}

void Gamepad_SetDeviceCount(int count) {
    if (count < 0) count = 0;
    for (int i = count; i < g_GamepadCount; ++i) delete g_Gamepads[i];
    GamepadDevice** table = count ? new GamepadDevice*[count] : nullptr;
    // Pads below the new count keep their objects, and added places are null until Gamepad_Init
    // fills them.
    for (int i = 0; i < count; ++i) table[i] = i < g_GamepadCount ? g_Gamepads[i] : nullptr;
    delete[] g_Gamepads;
    g_Gamepads = table;
    g_GamepadCount = count;
}

GamepadDevice* Gamepad_Get(int pad) { return pad >= 0 && pad < g_GamepadCount ? g_Gamepads[pad] : nullptr; }

void Gamepad_Init() {
    Gamepad_LoadXInput();
    Gamepad_SetDeviceCount(GAMEPAD_DEVICE_COUNT);
    // Only empty places get a new pad, so a repeated call keeps the existing ones. The scan comes
    // last because the table is complete by then.
    for (int i = 0; i < g_GamepadCount; ++i)
        if (!g_Gamepads[i]) g_Gamepads[i] = new GamepadDevice(GAMEPAD_BUTTONS, GAMEPAD_AXES);
    Gamepad_Scan();
}

void Gamepad_Shutdown() {
    Gamepad_SetDeviceCount(0);
    Gamepad_UnloadXInput();
}

int32_t Gamepad_MapButton(int, int32_t constant) {
    // Plain slot numbers pass unchanged, flag bits included, and so do negative ones, which the
    // pad's methods reject. A constant from 32768 up that is not in the table becomes slot 0.
    if (constant < 32768) return constant;
    if (constant >= GP_FIRST && constant < GP_FIRST + static_cast<int32_t>(sizeof BUTTON_SLOTS / sizeof BUTTON_SLOTS[0]))
        return BUTTON_SLOTS[constant - GP_FIRST];
    return 0;
}

int32_t Gamepad_MapAxis(int, int32_t constant) {
    switch (constant) {
        case GP_AXISLH: return 0;
        // The vertical axes carry the invert bit, so AxisValue returns them with the opposite
        // sign.
        case GP_AXISLV: return 1 | GAMEPAD_INDEX_AXIS_INVERT;
        case GP_AXISRH: return 2;
        case GP_AXISRV: return 3 | GAMEPAD_INDEX_AXIS_INVERT;
        default: return constant < 32768 ? constant : 0;
    }
}

void Gamepad_SetEventHandler(GamepadEventHandler handler) { g_EventHandler = handler; }

void Gamepad_PostEvent(const char* eventType, int padIndex) {
    if (g_EventHandler) g_EventHandler(eventType, padIndex);
}
