// The game's world as the program plays it: the game starts, its loader sets up the globals and
// hands over to the menu, and room_game is entered from there with every placed instance, its
// creation code and its room start as the manifest builds them. Nothing of the world is made or
// sized by the test. Helpers find placed instances by their object and placed position and call
// built-ins by name.
#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "Files/Code/Code_VM.h"
#include "Files/Run/Run_Command.h"
#include "Files/Value/Code_Function.h"
#include "GameCode/GameFixture.h"
#include "GameCode/InputScript.h"

namespace leveltest {

class LevelTest : public gametest::GameTest {
protected:
    // Starts the game, lets the loader run into the menu and goes on to room_game from there (as
    // the menu's New Journey does, without its fade).
    // `beforeRoom` runs in the menu, just before room_game is entered.
    void EnterGame(std::vector<std::string> arguments = {}, const std::function<void()>& beforeRoom = {}) {
        Start(std::move(arguments));
        ASSERT_TRUE(FramesUntil([] { return RoomIndex() == menu_room; }, 10)) << "the loader hands over to the menu";
        if (beforeRoom) beforeRoom();
        Command_RoomGoto(room_game);
        ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 5)) << "room_game was not entered";
        ASSERT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    }

    // Starts the game with a recording made from an input script of tests/GameCode/recordings.
    void StartRecorded(const char* script, const char* name) {
        const std::string file = (SaveArea() / name).string();
        std::string error;
        ASSERT_TRUE(gametest::WritePlayback(gametest::ReadInputScript(script), file, &error)) << error;
        Start({"-playback", file});
    }

    // The live instances of exactly this object (not its children).
    static std::vector<CInstance*> Exactly(int32_t object) {
        std::vector<CInstance*> out;
        for (CInstance* i : InstancesOf(object))
            if (i->m_objectIndex == object) out.push_back(i);
        return out;
    }
    // The live instance of `object` placed at (x, y) (its start position), or null.
    static CInstance* PlacedAt(int32_t object, double x, double y) {
        for (CInstance* i : Exactly(object))
            if (std::fabs(i->m_xstart - x) < 0.01 && std::fabs(i->m_ystart - y) < 0.01) return i;
        return nullptr;
    }

    static double Var(CInstance* i, int row) { return game::Real(i, row); }
    static std::string Text(CInstance* i, int row) {
        const game::Val v = game::Get(i, row);
        return v.IsString() ? v.Text() : "<not a string>";
    }

    static double MergeColour(double a, double b, double amount) {
        return Builtin("merge_colour", {a, b, amount}).Real();
    }
    static double Rgb(double r, double g, double b) { return Builtin("make_colour_rgb", {r, g, b}).Real(); }

    // The player moved to a quiet corner of the room (x 9200, outside every area), standing on a
    // thin platform whose top is `top`; the platform is returned.
    CInstance* StandInTheCorner(CInstance* player, double top) {
        CInstance* platform = game::Make(o_platform_1, kCornerX, top);  // its top lies on `top`
        player->SetPosition(static_cast<float>(kCornerX), static_cast<float>(top - 9));
        player->SetVspeed(0);
        player->m_gravity = 0;
        game::Set(player, VAR_air, 0);
        return platform;
    }
    static constexpr double kCornerX = 9200;
};

}  // namespace leveltest
