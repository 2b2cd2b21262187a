// The input tests' fixture: SDL's event queue without a window, a fresh input
// state, and helpers that push events and run the built-ins.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"

namespace input {

// Runs input tests on SDL's real event queue, without a window. The event helpers only queue
// synthetic events; the input state sees them when Step pumps the queue and then starts a game
// step, so a test queues, steps and then reads. Call and Real run built-ins by name and need
// RegisterBuiltins first. The error flags, switches and run state are globals shared between
// tests, so SetUp and TearDown put them back.
class InputTest : public testing::Test {
protected:
    void SetUp() override {
        // The handler returns, so an error that exits through it does not end the test process.
        Error_SetExitHandler([](int) {});
        g_ErrorShown = g_ErrorOccurred = false;
        MemoryManager_Free(g_ErrorLast);
        // LastError reads this pointer, so it must not be left on the freed text.
        g_ErrorLast = nullptr;
        g_Switches.record = g_Switches.playback = false;
        g_Switches.recordFile.clear();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        g_RunState.running = true;
        IO_Init();
        // The first step takes what game code set beforehand over the live
        // state; the tests' events come after it.
        IO_StartStep();
    }
    void TearDown() override {
        IO_Shutdown();
        g_Switches = CommandLineSwitches();
        Code_Function_Free();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        g_RunState = RunState();
    }

public:
    // A failed assertion returns from this helper only; the test that called it goes on.
    // SDL_PushEvent gives 1 when the event was queued and 0 when a filter dropped it.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static void Key(SDL_Scancode scancode, bool down, bool repeat = false, SDL_Keycode sym = SDLK_UNKNOWN,
                    Uint16 mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        Push(e);
    }
    static void Text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // Text longer than the event's fixed array is cut to fit, terminator included.
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        Push(e);
    }
    static void Mouse(Uint8 button, bool down, int x = 0, int y = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    static void Move(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    static void Wheel(int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        Push(e);
    }
    // The pump, then the start of a game step.
    static void Step() {
        Main_ProcessMessages();
        IO_StartStep();
    }

    static void RegisterBuiltins() {
        // Emptying the table first keeps a repeated call from adding to an earlier registration.
        Code_Function_Free();
        InitTWLFunctions();
    }
    // Calls a built-in with real arguments and gives its result.
    static Value Call(const char* name, std::vector<double> args = {}) {
        int32_t id = -1;
        Value result;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // A negative id means an unknown name: the failure is recorded and an empty result
        // returned before the table is indexed.
        if (id < 0) return result;
        std::vector<Value> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) Value_SetReal(&values[i], args[i]);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
        return result;
    }
    static double Real(const char* name, std::vector<double> args = {}) {
        Value v = Call(name, std::move(args));
        // An untouched d fails the comparison, as no test expects -999.
        double d = -999;
        Value_GetNumber(&v, &d);
        Value_Free(&v);
        return d;
    }
    static std::string LastError() { return g_ErrorLast ? g_ErrorLast : ""; }
};

}  // namespace input
