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

namespace playertest {

using game::Val;

constexpr int kJump = 'Z';
constexpr int kAction = 'X';
constexpr int kLeft = 37;
constexpr int kRight = 39;

class PlayerTest : public gametest::GameTest {
protected:
    // Starts the game, enters room_game and puts every instance but the player to sleep; the
    // player is made afresh (its creation event run again) at (x, y).
    void EnterCourse(double x, double y, std::vector<std::string> arguments = {}) {
        Start(std::move(arguments));
        Command_RoomGoto(room_game);
        ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 5)) << "room_game was not entered";
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
        Command_DeactivateAll(player_, true);
        Instance_ClearPendingActivations();
        player_->SetPosition(static_cast<float>(x), static_cast<float>(y));
        player_->SetVspeed(0);
        player_->m_gravity = 0;
        // The meter's full value, as the game's loader sets it.
        if (!(GlobalReal(GLOBAL_MAX_IMMORTAL) > 0)) SetGlobalReal(GLOBAL_MAX_IMMORTAL, 60);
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
