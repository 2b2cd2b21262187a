// The legacy joysticks over SDL's joystick API. Axis positions are carried into
// the 0..65535 range (centre about 32767) and hats into degrees.
#include <SDL.h>

#include "Files/IO/Joystick.h"

namespace {

// Polls SDL joysticks on demand and turns their state into axis values, hat degrees, numpad key
// codes and event numbers. Queries go through Device, which opens a device on first use, keeps its
// handle in g_Open and refreshes SDL's state before handing it out. g_Presence holds one bit per
// device found, plus a due flag at bit 16 that makes the next Joystick_StepEvents rescan before it
// reports anything.
constexpr uint32_t PRESENCE_TEST_DUE = 1u << 16;
uint32_t g_Presence = PRESENCE_TEST_DUE;
SDL_Joystick* g_Open[JOYSTICK_COUNT] = {};

// The device at index id, opened and brought up to date; null when there is none.
SDL_Joystick* Device(int id) {
    if (id < 0 || id >= JOYSTICK_COUNT || !SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
    if (id >= SDL_NumJoysticks()) {
        if (g_Open[id]) SDL_JoystickClose(g_Open[id]);
        g_Open[id] = nullptr;
        return nullptr;
    }
    SDL_JoystickID wanted = SDL_JoystickGetDeviceInstanceID(id);
    // SDL can give an index to another device after an unplug, so the instance id, which belongs
    // to one connection, decides whether the cached handle still fits.
    if (g_Open[id] && (!SDL_JoystickGetAttached(g_Open[id]) || SDL_JoystickInstanceID(g_Open[id]) != wanted)) {
        SDL_JoystickClose(g_Open[id]);
        g_Open[id] = nullptr;
    }
    if (!g_Open[id]) g_Open[id] = SDL_JoystickOpen(id);
    // Pulls in current axis, button and hat values, so callers need no event loop to have run
    // first.
    if (g_Open[id]) SDL_JoystickUpdate();
    return g_Open[id];
}

int32_t Position(SDL_Joystick* j, int axis) {
    if (axis >= SDL_JoystickNumAxes(j)) return 32767;  // an axis the device lacks rests in the centre
    // SDL reports -32768..32767; the shift gives 0..65535, with 0 becoming 32768.
    return static_cast<int32_t>(SDL_JoystickGetAxis(j, axis)) + 32768;
}

}  // namespace

void Joystick_TestPresence() {
    // Clears bits 0 and 1 only, so a pending due flag at bit 16 survives the scan.
    g_Presence &= ~3u;
    for (int id = 0; id < JOYSTICK_COUNT; ++id)
        if (Device(id)) g_Presence |= 1u << id;
}

void Joystick_RequestPresenceTest() { g_Presence |= PRESENCE_TEST_DUE; }
uint32_t Joystick_GetPresence() { return g_Presence; }

bool Joystick_Exists(int id) { return Device(id) != nullptr; }

std::string Joystick_Name(int id) {
    SDL_Joystick* j = Device(id);
    const char* name = j ? SDL_JoystickName(j) : nullptr;
    return name ? name : "";
}

int Joystick_Axes(int id) {
    SDL_Joystick* j = Device(id);
    return j ? SDL_JoystickNumAxes(j) : 0;
}

int Joystick_Buttons(int id) {
    SDL_Joystick* j = Device(id);
    return j ? SDL_JoystickNumButtons(j) : 0;
}

bool Joystick_HasPov(int id) {
    SDL_Joystick* j = Device(id);
    return j && (SDL_JoystickNumHats(j) > 0 || SDL_JoystickNumAxes(j) > 2);
}

bool Joystick_CheckButton(int id, int button) {
    // Buttons count from 1 here and from 0 in SDL; the lower bound keeps button - 1 from going
    // negative.
    if (button < 1 || button > 32) return false;
    SDL_Joystick* j = Device(id);
    return j && button <= SDL_JoystickNumButtons(j) && SDL_JoystickGetButton(j, button - 1);
}

double Joystick_AxisPosition(int id, JoystickAxis axis) {
    SDL_Joystick* j = Device(id);
    if (!j) return 0.0;
    // 0 maps to -1.0, and the 32767 of a lacking axis to exactly 0.0.
    return Position(j, axis) / 32767.0 - 1.0;
}

double Joystick_Pov(int id) {
    SDL_Joystick* j = Device(id);
    if (!j || SDL_JoystickNumHats(j) < 1) return -1.0;
    switch (SDL_JoystickGetHat(j, 0)) {
        case SDL_HAT_UP: return 0.0;
        case SDL_HAT_RIGHTUP: return 45.0;
        case SDL_HAT_RIGHT: return 90.0;
        case SDL_HAT_RIGHTDOWN: return 135.0;
        case SDL_HAT_DOWN: return 180.0;
        case SDL_HAT_LEFTDOWN: return 225.0;
        case SDL_HAT_LEFT: return 270.0;
        case SDL_HAT_LEFTUP: return 315.0;
        default: return -1.0;
    }
}

int32_t Joystick_Direction(int id) {
    SDL_Joystick* j = Device(id);
    if (!j) return 101;  // vk_numpad5
    const int32_t x = Position(j, 0), y = Position(j, 1);
    // Small y is up, the top numpad row. With x and y both 0 the result is 97 + 6 = 103 (numpad
    // 7); centred axes give 98 + 3 = 101.
    const int32_t row = y < 20000 ? 6 : (y <= 44000 ? 3 : 0);
    const int32_t column = x < 20000 ? 97 : (x <= 44000 ? 98 : 99);
    return column + row;
}

int Joystick_StepEvents(int32_t out[JOYSTICK_MAX_EVENTS]) {
    if (g_Presence & PRESENCE_TEST_DUE) {
        // Joystick_TestPresence leaves this flag alone, so without clearing it here every step
        // would rescan.
        g_Presence &= ~PRESENCE_TEST_DUE;
        Joystick_TestPresence();
    }
    int n = 0;
    for (int id = 0; id < JOYSTICK_COUNT; ++id) {
        if (!(g_Presence & (1u << id))) continue;
        SDL_Joystick* j = Device(id);
        if (!j) continue;
        // Buttons 1 to 8 land on base + 5 to base + 12: 21..28 for device 0, 36..43 for the next.
        // Opposite directions exclude each other, so a device adds at most 2 + 8 = 10 entries to
        // out.
        const int32_t base = id == 0 ? 16 : 31;
        const int32_t x = Position(j, 0), y = Position(j, 1);
        if (x < 20000) out[n++] = base;
        if (x > 44000) out[n++] = base + 1;
        if (y < 20000) out[n++] = base + 2;
        if (y > 44000) out[n++] = base + 3;
        const int buttons = SDL_JoystickNumButtons(j);
        for (int k = 1; k <= 8 && k <= buttons; ++k)
            if (SDL_JoystickGetButton(j, k - 1)) out[n++] = base + 4 + k;
    }
    return n;
}

void Joystick_Close() {
    for (SDL_Joystick*& j : g_Open) {
        // Once the joystick subsystem is shut down the handles can no longer be closed, only
        // forgotten.
        if (j && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickClose(j);
        j = nullptr;
    }
    g_Presence = PRESENCE_TEST_DUE;
}
