// The player's tests: the game in process, entered in room_game with everything but the player
// put to sleep, and a small course of walls, platforms, an amplifier and a reflector placed at
// run time in an empty corner of the room (x 8800 to 9500). Keys are the game's default bindings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "GameCode/GameFixture.h"
#include "GameCode/InputScript.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Support/Support_Data_Structures.h"

namespace playertest {

// The progress globals as the game's start-up leaves them: a list or map in each live and saved
// slot (made here, since a test enters room_game directly), the counters and the checkpoint name.
inline void MakeProgressStructures(CInstance* self) {
    for (int slot : {GLOBAL_QUEST, GLOBAL_PROGRESS, GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_SHARD_DS,
                     GLOBAL_MIRROR_SHARDS})
        game::SetGlobal(slot, game::Call(self, self, FUNC_ds_list_create));
    for (int slot : {GLOBAL_PORTALS_ACTIVE_DS, GLOBAL_PORTALS_ACTIVE})
        game::SetGlobal(slot, game::Call(self, self, FUNC_ds_map_create));
    game::SetGlobal(GLOBAL_DEATH_SPARK, 0);
    game::SetGlobal(GLOBAL_DEATH_SPARK_SV, 0);
    game::SetGlobal(GLOBAL_CHECKPOINT, "");
}

inline game::Val GlobalValue(int slot) {
    const Value* v = Code_GlobalSlot(slot);
    return v ? game::Val(*v) : game::Val();
}
inline void ListAdd(CInstance* self, int slot, const char* text) {
    game::Call(self, self, FUNC_ds_list_add, {GlobalValue(slot), text});
}
// The texts of a list global, in order.
inline std::vector<std::string> ListTexts(CInstance* self, int slot) {
    std::vector<std::string> out;
    const int n = static_cast<int>(game::Call(self, self, FUNC_ds_list_size, {GlobalValue(slot)}).Real());
    for (int k = 0; k < n; ++k) {
        const game::Val v = game::Call(self, self, FUNC_ds_list_find_value, {GlobalValue(slot), k});
        out.push_back(v.IsString() ? v.Text() : std::to_string(v.Real()));
    }
    return out;
}

}  // namespace playertest

namespace playertest {

using game::Val;

constexpr int kJump = 'Z';
constexpr int kAction = 'X';
constexpr int kLeft = 37;
constexpr int kRight = 39;

class PlayerTest : public gametest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Main_ClearSaveAreaPath();  // this test's save area, not the folder an earlier test named
    }
    void TearDown() override {
        End();
        // The game's data structures outlive its end in the runner: freed so that the next test
        // starts without them.
        DS_FreeAll();
        GameTest::TearDown();
        Main_ClearSaveAreaPath();
    }

    // Starts the game, enters room_game and puts every instance but the player to sleep; the
    // player is made afresh (its creation event run again) at (x, y).
    void EnterCourse(double x, double y, std::vector<std::string> arguments = {}) {
        Start(std::move(arguments));
        // The start-up room's loader goes (it would move on to the menu); what it sets up for
        // room_game is set here.
        for (CInstance* loader : InstancesOf(o_loader)) Command_InstanceDestroy(loader);
        CInstance* any = First(o_ACS_control);
        MakeProgressStructures(any);
        game::SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
        game::SetGlobal(GLOBAL_MAX_IMMORTAL, 60);
        game::SetGlobal(GLOBAL_IMMORTAL, 60);
        game::SetGlobal(GLOBAL_SOUL_CONTROL, 1);
        game::SetGlobal(GLOBAL_JOY_ID, -1);
        game::SetGlobal(GLOBAL_BOSS_NAMES, game::Call(any, any, FUNC_ds_map_create));
        // The game's global slots keep their values from an earlier turn of the process.
        for (int slot : {GLOBAL_FORCE_SAVE, GLOBAL_IS_VAMPIRE, GLOBAL_IS_IMMORTAL, GLOBAL_IS_REFLECTOR, GLOBAL_IS_REFLEXOR,
                         GLOBAL_IS_SUPERJUMP, GLOBAL_HAVE_TICKET, GLOBAL_MIRROR_SHARD_TOTAL})
            game::SetGlobal(slot, 0);
        Command_RoomGoto(room_game);
        ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 5)) << "room_game was not entered";
        ASSERT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
        Command_DeactivateAll(player_, true);
        Instance_ClearPendingActivations();
        player_->SetPosition(static_cast<float>(x), static_cast<float>(y));
        player_->SetVspeed(0);
        player_->m_gravity = 0;
        player_->m_visible = true;
        twl_Object_o_player_Create_0(player_, player_);
    }

    // A wall (an o_wall with the 16-pixel mask stretched over w by h) centred on (x, y).
    CInstance* Wall(double x, double y, double w, double h) { return Block(o_wall, mask_white16, 16, 16, x, y, w, h); }
    // A platform that is not a wall (w by 2, jumped through from below).
    CInstance* Platform(double x, double y, double w) { return Block(o_platform, spr_platfrom, 16, 2, x, y, w, 2); }

    CInstance* Block(int object, int mask, double mw, double mh, double x, double y, double w, double h) {
        CInstance* i = Command_InstanceCreate(object, static_cast<float>(x), static_cast<float>(y));
        if (!i) return nullptr;
        i->SetMaskIndex(mask);
        i->SetImageXscale(static_cast<float>(w / mw));
        i->SetImageYscale(static_cast<float>(h / mh));
        game::Set(i, VAR_width, w);
        game::Set(i, VAR_height, h);
        return i;
    }

    CInstance* Player() const { return player_; }
    double Var(int row) const { return game::Real(player_, row); }
    void SetVar(int row, double v) { game::Set(player_, row, v); }
    static void SetGlobalReal(int slot, double v) { game::SetGlobal(slot, v); }
    // Steps with a key held.
    void Hold(int key, int steps) {
        KeyDown(key);
        Frames(steps);
        KeyUp(key);
    }

private:
    CInstance* player_ = nullptr;
};

}  // namespace playertest

