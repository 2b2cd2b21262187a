// The opening played from a new game with recorded input: the player walks left into the zone,
// the theft plays out, sixteen presses of the action control go through the friend's talk, and the
// player has control and the camera again.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Command.h"
#include "GameCode/GameFixture.h"
#include "GameCode/InputScript.h"
#include "GameCode/PlayerFixture.h"
#include "../../game/GameApi.h"

using namespace gametest;

namespace {

class OpeningPlay : public GameTest {
protected:

    // What a new game has when room_game starts, where the game's own start-up has not set it:
    // the globals before the room is entered (its room-start events read the quest flags), the
    // camera and the floor under the surface once it is.
    static void NewGameGlobals() {
        // The start-up room's loader has set up the game; it goes before it moves on to the menu.
        for (CInstance* loader : InstancesOf(o_loader)) Command_InstanceDestroy(loader);
        if (GlobalReal(GLOBAL_MIRROR_EDGE) <= 0) game::SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
        if (Builtin("ds_exists", {game::GlobalReal(GLOBAL_QUEST), 2}).Real() <= 0.5)
            playertest::MakeProgressStructures(First(o_ACS_control));
        if (GlobalReal(GLOBAL_MAX_IMMORTAL) <= 0) {
            game::SetGlobal(GLOBAL_MAX_IMMORTAL, 60);
            game::SetGlobal(GLOBAL_IMMORTAL, 60);
            game::SetGlobal(GLOBAL_SOUL_CONTROL, 1);
            game::SetGlobal(GLOBAL_JOY_ID, -1);
        }
    }
    static void NewGameRoom() {
        if (InstancesOf(o_viewer).empty()) {
            CInstance* camera = Command_InstanceCreate(o_viewer, 360, 2980);
            game::Set(camera, VAR_obj, o_player);
        }
        // The mirror band under the surface, as the game loader lays it, where it has not.
        if (InstancesOf(o_mirror_wall).empty()) {
            CInstance* band = Command_InstanceCreate(o_mirror_wall, 288, 3096);
            band->SetMaskIndex(mask_white16);
            band->SetImageXscale(300);
            band->SetImageYscale(1);
            band->SetPosition(288 + 8 * 300, 3096 + 8);
        }
    }
    static game::Val Builtin(const char* name, std::initializer_list<game::Val> args) {
        int32_t index = -1;
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
        Value* pointers[8];
        int n = 0;
        for (const game::Val& a : args) pointers[n++] = const_cast<Value*>(a.Raw());
        game::Val result;
        if (index >= 0) VM_CallBuiltin(nullptr, nullptr, result.Raw(), n, index, pointers);
        return result;
    }
};

TEST_F(OpeningPlay, ANewGameWalksIntoTheTheftAndTalksItThrough) {
    const std::string file = (SaveArea() / "opening.rec").string();
    std::string error;
    ASSERT_TRUE(WritePlayback(ReadInputScript("opening_intro.input"), file, &error)) << error;
    Start({"-playback", file});
    NewGameGlobals();
    Command_RoomGoto(room_game);
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 5));
    NewGameRoom();
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(game::Script(twl_Script_Q_check, player, player, {"intro"}).Real(), 0);

    // Into the zone: the player turns left and waits.
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_first_dialogue).empty(); }, 100)) << player->m_x;
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_control), 0);
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_side), -1);
    EXPECT_DOUBLE_EQ(game::Script(twl_Script_Q_check, player, player, {"intro"}).Real(), 1);

    // The theft, then the talk.
    ASSERT_TRUE(FramesUntil([] { return !InstancesOf(o_dialogue).empty(); }, 240));
    EXPECT_TRUE(InstancesOf(o_death_start).empty());
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_control), 0);
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_dialogue).empty(); }, 120));
    EXPECT_DOUBLE_EQ(game::Real(player, VAR_control), 1);
    for (CInstance* camera : InstancesOf(o_viewer)) EXPECT_DOUBLE_EQ(game::Real(camera, VAR_obj), o_player);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
