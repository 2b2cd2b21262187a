// Gamepads over SDL's game controller API: the four pads are the first four
// controllers found, read with the conventions the game expects (stick y up
// positive, triggers in 256 steps, motor speeds 0..65535).
#include <SDL.h>

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Base/Form_State.h"
#include "Files/IO/Gamepad_Class.h"

namespace {

// True while this code holds SDL's game controller subsystem; Gamepad_UnloadXInput gives it back
// once.
bool g_Loaded = false;
bool g_Warned = false;
// Indexed by pad number; null marks a free pad. Each handle is owned here and closed by Lose or
// Gamepad_UnloadXInput.
SDL_GameController* g_Controllers[GAMEPAD_DEVICE_COUNT] = {};

constexpr uint64_t FEATURE_GAMEPADS = 4;  // game feature bit that lets the pads be polled
constexpr Uint32 RUMBLE_MS = 250;         // long enough to last until the next step's refresh

// Both conditions are checked at every scan and poll, so without the feature bit the pads are left
// alone even when SDL is loaded.
bool Polling() { return g_Loaded && (g_GameHeader.featureMask & FEATURE_GAMEPADS); }

// The text follows the joystick type SDL reports, not the device's own name.
const char* DescriptionOf(SDL_GameController* c) {
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(c))) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
        case SDL_JOYSTICK_TYPE_WHEEL: return "Xbox 360 Controller (XInput WHEEL)";
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: return "Xbox 360 Controller (XInput ARCADE STICK)";
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: return "Xbox 360 Controller (XInput FLIGHT STICK)";
        case SDL_JOYSTICK_TYPE_DANCE_PAD: return "Xbox 360 Controller (XInput DANCE PAD)";
        case SDL_JOYSTICK_TYPE_GUITAR: return "Xbox 360 Controller (XInput GUITAR)";
        case SDL_JOYSTICK_TYPE_DRUM_KIT: return "Xbox 360 Controller (XInput DRUM KIT)";
        default: return nullptr;  // the description stays as it is
    }
}

// Compares instance ids, which stay with a controller while it is plugged in, whereas device
// indexes shift as others come and go. Without this test Gamepad_Scan would give one controller to
// a second pad.
bool InUse(SDL_JoystickID id) {
    for (SDL_GameController* c : g_Controllers)
        if (c && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
    return false;
}

// Frees the pad for another controller. The handle is closed here, so a caller must not use its
// own copy afterwards.
void Lose(int pad) {
    if (g_Controllers[pad]) SDL_GameControllerClose(g_Controllers[pad]);
    g_Controllers[pad] = nullptr;
    if (GamepadDevice* d = Gamepad_Get(pad)) {
        // Asked before SetConnected(false), which would hide that the pad had been in use.
        if (d->IsConnected()) d->SetDescription("");
        d->SetConnected(false);
    }
}

// Stick axes: SDL's y grows downwards, the pads' y upwards.
float Stick(SDL_GameController* c, SDL_GameControllerAxis axis, bool vertical) {
    int v = SDL_GameControllerGetAxis(c, axis);
    // Negating -32768 would give 32768, one past the axis range and a result of exactly 1. It
    // becomes 32767 instead, so results stay from -1 up to just below 1.
    if (vertical) v = v == -32768 ? 32767 : -v;
    return static_cast<float>(v) / 32768.0f;
}

// Triggers: 0..32767 in 256 steps (rounded, so half way is 128), divided by 256.
float Trigger(SDL_GameController* c, SDL_GameControllerAxis axis) {
    int v = SDL_GameControllerGetAxis(c, axis);
    if (v < 0) v = 0;
    // Adding half a step rounds to the nearest: 63 gives 0 and 64 gives 1. A full pull of 32767
    // comes to 256, which the next line brings down to 255, or about 0.996.
    int byte = (v + 64) / 128;
    if (byte > 255) byte = 255;
    return static_cast<float>(byte) / 256.0f;
}

}  // namespace

// May be called again: SDL counts initialisations, and the flag keeps this to one, matching the
// single quit on unload. After a failure the next call tries again.
bool Gamepad_LoadXInput() {
    if (!g_Loaded) g_Loaded = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return g_Loaded;
}

// Controllers are closed while the subsystem is still up, and the handles are cleared so a later
// load starts with free pads.
void Gamepad_UnloadXInput() {
    for (int i = 0; i < GAMEPAD_DEVICE_COUNT; ++i) {
        if (g_Controllers[i]) SDL_GameControllerClose(g_Controllers[i]);
        g_Controllers[i] = nullptr;
    }
    if (g_Loaded) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    g_Loaded = false;
}

bool Gamepad_IsSupported() { return g_Loaded; }

// Logs at most once, however often it is called.
void Gamepad_WarnUnsupported() {
    if (g_Loaded || g_Warned) return;
    g_Warned = true;
    LogConsole.Output("!!!!! xinput1_3.dll not found. Gamepad support disabled");
}

// Departed controllers are dropped first, so their pads can be refilled in the same scan.
// Controllers that stay keep their pad number: if pad 0 is unplugged while pad 1 is held, the next
// new controller becomes pad 0.
void Gamepad_Scan() {
    if (!Polling()) return;
    // Pads whose controller went away are lost; free pads take new controllers.
    for (int i = 0; i < GAMEPAD_DEVICE_COUNT; ++i)
        if (g_Controllers[i] && !SDL_GameControllerGetAttached(g_Controllers[i])) Lose(i);
    // Negative when SDL fails, in which case the loop does not run.
    const int count = SDL_NumJoysticks();
    for (int j = 0; j < count; ++j) {
        if (!SDL_IsGameController(j) || InUse(SDL_JoystickGetDeviceInstanceID(j))) continue;
        // The lowest free pad is taken; when none is free, further controllers are left unopened.
        int pad = 0;
        while (pad < GAMEPAD_DEVICE_COUNT && g_Controllers[pad]) ++pad;
        if (pad == GAMEPAD_DEVICE_COUNT) break;
        GamepadDevice* d = Gamepad_Get(pad);
        if (!d) break;
        SDL_GameController* c = SDL_GameControllerOpen(j);
        // The pad is still free here, so the next controller found can have it.
        if (!c) continue;
        g_Controllers[pad] = c;
        d->SetConnected(true);
        if (const char* text = DescriptionOf(c)) d->SetDescription(text);
    }
    // Also covers pads that never had a controller, which Lose was not called for.
    for (int i = 0; i < g_GamepadCount && i < GAMEPAD_DEVICE_COUNT; ++i)
        if (!g_Controllers[i] && g_Gamepads[i]) g_Gamepads[i]->SetConnected(false);
}

void Gamepad_Poll() {
    if (!Polling()) return;
    // The button and axis reads below return the state as of this update, so it has to come first.
    SDL_GameControllerUpdate();
    for (int i = 0; i < GAMEPAD_DEVICE_COUNT; ++i) {
        SDL_GameController* c = g_Controllers[i];
        GamepadDevice* d = Gamepad_Get(i);
        if (!c || !d || !d->IsConnected()) continue;
        // A controller can go between two scans. Lose closes `c`, so the rest of this round must
        // be skipped.
        if (!SDL_GameControllerGetAttached(c)) {
            Lose(i);
            continue;
        }
        auto button = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) ? 1.0f : 0.0f; };
        // The position in this array is the button's index in Update. Slots 10 and 11 are the
        // triggers, which carry fractions where the others are 0 or 1.
        const float buttons[GAMEPAD_BUTTONS] = {
            button(SDL_CONTROLLER_BUTTON_DPAD_UP),       button(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
            button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),     button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
            button(SDL_CONTROLLER_BUTTON_START),         button(SDL_CONTROLLER_BUTTON_BACK),
            button(SDL_CONTROLLER_BUTTON_LEFTSTICK),     button(SDL_CONTROLLER_BUTTON_RIGHTSTICK),
            button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),  button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
            Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT), Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
            button(SDL_CONTROLLER_BUTTON_A),             button(SDL_CONTROLLER_BUTTON_B),
            button(SDL_CONTROLLER_BUTTON_X),             button(SDL_CONTROLLER_BUTTON_Y),
        };
        // Left x, left y, right x, right y; only the vertical ones are flipped.
        const float axes[GAMEPAD_AXES] = {
            Stick(c, SDL_CONTROLLER_AXIS_LEFTX, false), Stick(c, SDL_CONTROLLER_AXIS_LEFTY, true),
            Stick(c, SDL_CONTROLLER_AXIS_RIGHTX, false), Stick(c, SDL_CONTROLLER_AXIS_RIGHTY, true)};
        d->Update(buttons, axes);
        // Each call replaces the previous rumble and its time limit, so repeated polls keep the
        // motors going and they stop by themselves soon after polling ends. Motor values must lie
        // in 0..1 to fit 16 bits; 0.5 becomes 32767.
        SDL_GameControllerRumble(c, static_cast<Uint16>(d->GetLeftMotor() * 65535.0f),
                                 static_cast<Uint16>(d->GetRightMotor() * 65535.0f), RUMBLE_MS);
    }
}
