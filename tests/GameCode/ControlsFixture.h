// The controls tests' fixture: the game in process with virtual gamepads (SDL's virtual
// joysticks, attached before the game starts so that the control owner finds them), the game's
// scripts and the runner's built-ins called by name, and the debug output caught.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "Files/Base/Console.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/GameFixture.h"

namespace gametest {

// Everything the consoles print, caught through the debugger's sink.
inline std::string& CaughtOutput() {
    static std::string text;
    return text;
}
inline void CatchOutput(const char* text, size_t length) { CaughtOutput().append(text, length); }

class ControlsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        CaughtOutput().clear();
        Console_SetDebuggerSink(CatchOutput);
        AudioDevice_SetMode(AudioDeviceMode::Null);  // sound is mixed and played nowhere
    }
    void TearDown() override {
        Console_SetDebuggerSink(nullptr);
        End();
        while (!joysticks_.empty()) Detach(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        GameTest::TearDown();
        AudioDevice_SetMode(AudioDeviceMode::Default);
    }

    // A virtual game controller with every standard button and axis; the index of its handle.
    size_t AttachPad() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = 15;
        d.button_mask = (1u << 15) - 1;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.name = "test pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        joysticks_.push_back(SDL_JoystickOpen(index));
        return joysticks_.size() - 1;
    }
    void Detach(size_t n) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(joysticks_[n]);
        SDL_JoystickClose(joysticks_[n]);
        for (int j = 0; j < SDL_NumJoysticks(); ++j)
            if (SDL_JoystickGetDeviceInstanceID(j) == id) SDL_JoystickDetachVirtual(j);
        joysticks_.erase(joysticks_.begin() + static_cast<long>(n));
    }
    // Raw SDL values: sticks -32768..32767 (y grows downwards), buttons 0 or 1.
    void Axis(size_t pad, SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(joysticks_[pad], axis, static_cast<Sint16>(value));
    }
    void Button(size_t pad, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joysticks_[pad], button, down ? 1 : 0);
    }

    // A step's worth of the control owner by hand, for questions asked inside a step: the keys
    // and pads are read by the step's own input update, `ask` runs as the step's events would,
    // and the end step's update follows.
    template <typename Ask>
    void Step(Ask ask) {
        IO_StartStep();
        ask();
        Script(twl_Script_ACS_update);
    }

public:
    // A script of the game, called by the control owner.
    static game::Val Script(NativeScript script, std::initializer_list<game::Val> args = {}) {
        return game::Script(script, First(o_ACS_control), nullptr, args);
    }
    // ACS_init again, as the game never does: the maps of the first are freed first (the script
    // itself overwrites their ids).
    static game::Val Reinit(std::initializer_list<game::Val> args = {}) {
        Script(twl_Script_ACS_free);
        return Script(twl_Script_ACS_init, args);
    }
    static double Ask(NativeScript script, const char* action) { return Script(script, {action}).Real(); }
    // A runner built-in by name.
    static game::Val Builtin(const char* name, std::initializer_list<game::Val> args = {}) {
        int32_t id = -1;
        game::Val result;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        if (id < 0) return result;
        std::vector<Value> values(args.size());
        size_t k = 0;
        for (const game::Val& a : args) Value_Copy(&values[k++], a.Raw());
        g_BuiltinFunctions[id].routine(result.Raw(), nullptr, nullptr, static_cast<int>(values.size()), values.data());
        for (Value& v : values) Value_Free(&v);
        return result;
    }
    // A binding map's value for an action (undefined when it has none).
    static game::Val Bound(int slot, const char* action) {
        return Builtin("ds_map_find_value", {game::Val(*Code_GlobalSlot(slot)), action});
    }
    static bool HasBinding(int slot, const char* action) {
        return Builtin("ds_map_exists", {game::Val(*Code_GlobalSlot(slot)), action}).Real() > 0.5;
    }

protected:
    // A file of the save area ("settings"), written before or read after a run.
    void WriteSaveFile(const std::string& name, const std::string& text) {
        const std::filesystem::path folder = SaveArea().path() / "tarnwick";  // the game's project name
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary) << text;
    }
    std::string ReadSaveFile(const std::string& name) const {
        std::ifstream in(std::filesystem::path(SaveFolder()) / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::vector<SDL_Joystick*> joysticks_;
};

}  // namespace gametest
