// The game in process: the game's compiled code and its data file, as the game program holds
// them, started the way the program starts a turn, with the recording graphics device in place
// of the window's, the save area in a temporary folder and no frame pacing. Frames run one by
// one; input comes from key presses made here or from a playback file written from a small
// input script (InputScript.h).
//
// Whole-play tests (the game played through its rooms by recorded input, its frames checked as a
// player would see them) run the game as the program does: room_game as its manifest builds it,
// no instance deactivated, destroyed, made or moved by the test, and no wall size, mirror band or
// other part of the world set by the test. What such a test finds broken is broken in the game
// program. Fixtures that lay out a course of their own or put the room to sleep around one object
// (PlayerFixture.h's corner course with the rest of room_game deactivated) are for table tests of that
// object's code, never for whole play; this fixture offers nothing that sizes the world.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "Files/Base/Random.h"
#include "Files/Code/Code_VM.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "GameCode/GameTurn.h"
#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"
#include "TestProcess.h"
#include "game_index.h"

namespace gametest {

inline GpuDevice* MakeGameRecordingDevice(SDL_Window*, int32_t, int32_t, bool, bool) {
    return new RecordingDevice(GpuCaps());
}

class GameTest : public testing::Test {
protected:
    // A built-in function by its name, called with `self` (none: no instance), with any number
    // of arguments.
    static game::Val Builtin(const char* name, std::initializer_list<game::Val> args = {}, CInstance* self = nullptr) {
        int32_t index = -1;
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
        std::vector<Value*> pointers;
        pointers.reserve(args.size());
        for (const game::Val& a : args) pointers.push_back(const_cast<Value*>(a.Raw()));
        game::Val result;
        if (index >= 0)
            VM_CallBuiltin(self, self, result.Raw(), static_cast<int>(pointers.size()), index, pointers.data());
        return result;
    }

    void SetUp() override {
        // The save area ("settings", "save.data", the ini) is a fresh folder of this test's.
        setenv("XDG_DATA_HOME", save_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", save_.path().c_str(), 1);
        Main_ClearSaveAreaPath();  // not the folder an earlier test's game named
        // No window: the recording device draws without one (a GL window's driver would stay
        // loaded for the rest of the process). The GL device draws on a hidden window of SDL's
        // offscreen driver.
        setenv("SDL_VIDEODRIVER", glDevice_ ? "offscreen" : "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The game's sound plays on OpenAL's null back end unless the environment names the
        // drivers (or the test mixes on the loopback device): a sound card's driver threads are
        // not what these tests are about, and they trip the leak checker at the process's end.
        // OpenAL reads this once, when its first device opens.
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("CI", "1", 0);
        Error_SetExitHandler([](int) {});
        // Every test draws the random sequence from where a fresh program starts it, as when it
        // runs alone: what it draws does not hang on the tests run before it in the process.
        Random_SetSeed(0);
        g_ErrorShown = false;
        g_ErrorOccurred = false;
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
    }
    void TearDown() override { End(); }

    // Starts the game as the program does, with `arguments` after the program's name (for
    // example {"-playback", file}). Files the test wants in the save area before the start
    // go into SaveArea() first.
    void Start(std::vector<std::string> arguments = {}) {
        ASSERT_FALSE(started_) << "the game is already running";
        started_ = true;
        ASSERT_TRUE(gameturn::Start(std::move(arguments), glDevice_ ? nullptr : MakeGameRecordingDevice))
            << "the game did not start";
    }
    // Runs up to `n` frames (fewer when the game ends); the number run.
    int Frames(int n) {
        int k = 0;
        for (; k < n && g_RunState.running; ++k) Main_Frame();
        return k;
    }
    // Runs frames until `done` holds or `limit` frames have run; whether it came to hold.
    template <typename Done>
    bool FramesUntil(Done done, int limit) {
        for (int k = 0; k < limit && g_RunState.running; ++k) {
            if (done()) return true;
            Main_Frame();
        }
        return done();
    }
    // The game's turn ends as the program ends it; a second call does nothing.
    void End() {
        if (!started_) return;
        started_ = false;
        gameturn::End();
    }

    // A key goes down or up as the window's messages report it; the next frame's step sees it.
    static void KeyDown(int vk) { IO_OnKeyDown(vk, false); }
    static void KeyUp(int vk) { IO_OnKeyUp(vk); }
    // Down in the next frame, up in the one after.
    void Tap(int vk) {
        KeyDown(vk);
        Frames(1);
        KeyUp(vk);
        Frames(1);
    }

    bool Running() const { return g_RunState.running; }
    static int32_t RoomIndex() { return g_RunState.room; }
    static RecordingDevice* Device() { return dynamic_cast<RecordingDevice*>(g_GpuDevice); }
    // The game draws on the OpenGL device instead of the recording one (the gpu tests); called
    // from the test's constructor, before SetUp.
    void UseGlDevice() { glDevice_ = true; }

    // The live instances of an object (with its children), in the room's order.
    static std::vector<CInstance*> InstancesOf(int32_t object) {
        std::vector<CInstance*> out;
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            if (!i->m_marked && (i->m_objectIndex == object || IsChildOf(i->m_objectIndex, object))) out.push_back(i);
        return out;
    }
    static CInstance* First(int32_t object) {
        auto all = InstancesOf(object);
        return all.empty() ? nullptr : all.front();
    }
    // An instance slot of the compiled code (the manifest's slot constants), or a real 0 when
    // the instance keeps no such slot.
    static double Real(CInstance* i, int32_t slot) {
        Value* v = Code_InstanceSlot(i, slot);
        return v ? Value_ToReal(v) : 0.0;
    }
    static double GlobalReal(int32_t slot) {
        Value* v = Code_GlobalSlot(slot);
        return v ? Value_ToReal(v) : 0.0;
    }

    static bool IsChildOf(int32_t object, int32_t ancestor) {
        CObject* o = Object_Lookup(object);
        return o && o->HasAncestor(ancestor);
    }

    const testsupport::TempDir& SaveArea() const { return save_; }
    // The save area's folder for this game (where "settings" and "save.data" live), made on
    // demand. Valid once the game has started (the header names it).
    std::string SaveFolder() const { return Main_GetSaveAreaPath(); }

private:
    testsupport::TempDir save_;
    bool started_ = false;
    bool glDevice_ = false;
};

}  // namespace gametest
