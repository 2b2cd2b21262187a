// The game's boot: the start-up tables and the control owner in load_room, the hand-over to
// menu_room, room_game's loader (mirror line, camera, fade-in, Escape), the camera's easing,
// lift, shake and snap, and the screen fade's single call of its parent.
#include <cmath>
#include <cstring>

#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Run/Run_Command.h"
#include "GameCode/ControlsFixture.h"
#include "GameCode/InputScript.h"

using namespace gametest;

namespace {

class BootTest : public ControlsTest {
protected:
    static game::Val Element(int slot, int index) {
        game::Val out;
        Value_GetIndexed(out.Raw(), Code_GlobalSlot(slot), index);
        return out;
    }
    // Into room_game, as the menu sends the player there: its instances are created, no step of
    // it has run yet.
    void EnterRoomGame() {
        Start();
        Frames(2);
        Builtin("room_goto", {room_game});
        Frames(1);
        ASSERT_EQ(RoomIndex(), room_game);
    }
    struct Box {
        float left = 1e30f, top = 1e30f, right = -1e30f, bottom = -1e30f;
        int vertices = 0;
    };
    // The vertices drawn black with an opacity byte in [alphaLow, alphaHigh] in the recorded draws.
    static Box Drawn(uint32_t alphaLow, uint32_t alphaHigh) {
        Box b;
        for (const RecordingDevice::Draw& d : Device()->draws) {
            if (d.stride != sizeof(VertexTexColour)) continue;
            for (size_t at = 0; at + sizeof(VertexTexColour) <= d.bytes.size(); at += sizeof(VertexTexColour)) {
                VertexTexColour v;
                std::memcpy(&v, d.bytes.data() + at, sizeof v);
                if ((v.colour & 0xFFFFFF) != 0 || v.colour >> 24 < alphaLow || v.colour >> 24 > alphaHigh) continue;
                ++b.vertices;
                b.left = std::min(b.left, v.x);
                b.right = std::max(b.right, v.x);
                b.top = std::min(b.top, v.y);
                b.bottom = std::max(b.bottom, v.y);
            }
        }
        return b;
    }
    static double ViewValue(const char* name) {
        game::Val out;
        Variable_GetValue(First(o_ACS_control), Variable_FindBuiltIn(name), 0, out.Raw());
        return out.Real();
    }
};

}  // namespace

TEST_F(BootTest, TheLoaderSetsTheTablesAndTheMenuFollowsInTheNextStep) {
    Start();  // load_room's instances are created: the tables are there before the first step
    EXPECT_EQ(RoomIndex(), load_room);
    const std::pair<int, double> reals[] = {
        {GLOBAL_MUSIC, -1},       {GLOBAL_MIRROR_EDGE, 3096}, {GLOBAL_MAX_IMMORTAL, 60},  {GLOBAL_IMMORTAL, 60},
        {GLOBAL_SOUL_CONTROL, 1}, {GLOBAL_IS_VAMPIRE, 0},     {GLOBAL_HAVE_TICKET, 0},     {GLOBAL_JOY_ID, -1},
        {GLOBAL_FORCE_SAVE, 0},   {GLOBAL_CURRENT_LOCATION, -1}, {GLOBAL_DEATH_SPARK, 0}, {GLOBAL_DEATH_SPARK_SV, 0},
    };
    for (const auto& [slot, value] : reals) EXPECT_EQ(GlobalReal(slot), value) << "slot " << slot;
    ASSERT_EQ(Code_GlobalSlot(GLOBAL_CHECKPOINT)->Kind(), VALUE_STRING);
    EXPECT_STREQ(game::Val(*Code_GlobalSlot(GLOBAL_CHECKPOINT)).Text(), "");

    const game::Val bosses(*Code_GlobalSlot(GLOBAL_BOSS_NAMES));
    EXPECT_EQ(Builtin("ds_map_size", {bosses}).Real(), 7);
    EXPECT_STREQ(Builtin("ds_map_find_value", {bosses, "helevator"}).Text(), "HELLEVATOR");
    EXPECT_STREQ(Builtin("ds_map_find_value", {bosses, "smileface"}).Text(), "E8ALN1K");
    EXPECT_EQ(Builtin("ds_map_exists", {bosses, "hellevator"}).Real(), 0);

    const double colours[] = {0x008000, 0x000080, 0x800080, 0xFF2896, 0x008080, 0x007830,
                              0x3078BF, 0x99CC00, 0xFF6600, 0xFFFFCC, 0x00FFFF};
    for (int a = 0; a < 11; ++a) EXPECT_EQ(Element(GLOBAL_LOCATION_COLOR, a).Real(), colours[a]) << "area " << a;
    EXPECT_STREQ(Element(GLOBAL_LOCATION_TXT, 5).Text(), "CLOCKTOWER STATION");
    EXPECT_EQ(Element(GLOBAL_LOCATION_BORDSPR, 5).Real(), spr_loc_border_clocktower);
    EXPECT_STREQ(Element(GLOBAL_LOCATION_TXT, 6).Text(), "THE AUTUMN");
    EXPECT_EQ(Element(GLOBAL_LOCATION_BORDSPR, 6).Real(), spr_loc_border_autumn);
    EXPECT_STREQ(Element(GLOBAL_LOCATION_TXT, 10).Text(), "STARFIELDS");
    EXPECT_STREQ(Element(GLOBAL_PORTALS, 0).Text(), "surface_up");
    EXPECT_STREQ(Element(GLOBAL_PORTALS, 10).Text(), "RRR");
    EXPECT_STREQ(Element(GLOBAL_PORTALS_NAMES, 9).Text(), "STARFIELD");
    EXPECT_STREQ(Element(GLOBAL_PORTALS_NAMES, 11).Text(), "CANCEL");
    EXPECT_EQ(Builtin("array_length_1d", {game::Val(*Code_GlobalSlot(GLOBAL_PORTALS))}).Real(), 11);
    for (int slot : {GLOBAL_QUEST, GLOBAL_PROGRESS, GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_SHARD_DS,
                     GLOBAL_MIRROR_SHARDS})
        EXPECT_EQ(Builtin("ds_list_size", {game::Val(*Code_GlobalSlot(slot))}).Real(), 0) << slot;
    EXPECT_EQ(Builtin("ds_map_size", {game::Val(*Code_GlobalSlot(GLOBAL_PORTALS_ACTIVE_DS))}).Real(), 0);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 90);

    Frames(1);  // the loader's alarm goes off in the first step
    EXPECT_EQ(RoomIndex(), menu_room);
    EXPECT_EQ(InstancesOf(o_loader).size(), 0u);
    EXPECT_EQ(InstancesOf(o_music_player).size(), 1u);
    EXPECT_EQ(InstancesOf(o_ACS_control).size(), 1u);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(BootTest, TheSavedMappingReplacesTheDefaultAtStartAndABrokenOneDoesNot) {
    WriteSaveFile("settings", "[DISPLAY]\r\nfull=0.000000\r\n[ACS_CONTROLS]\r\n"
                              "keyboard=\"1:6A756D70:4050400000000000,1:6C656674:404280\"\r\n"
                              "gamepad=\"1:6A756D70:40E00020\"\r\njoyconf=\"1:6A756D70:3FF0\"\r\n");
    Start();
    Frames(2);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 65);
    EXPECT_FALSE(HasBinding(GLOBAL_ACS_KEYBOARD, "right"));
    End();
    // The same file cut inside its gamepad text.
    WriteSaveFile("settings", "[ACS_CONTROLS]\r\nkeyboard=\"1:6A756D70:4050400000000000\"\r\n"
                              "gamepad=\"1:6A756D70:40E0\x01\"\r\njoyconf=\"1:6A756D70:3FF0\"\r\n");
    Start();
    Frames(2);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "jump").Real(), 90);
    EXPECT_EQ(Bound(GLOBAL_ACS_KEYBOARD, "right").Real(), 39);
    EXPECT_EQ(RoomIndex(), menu_room);
}

TEST_F(BootTest, ARecordedStartReachesTheMenu) {
    const std::string file = (SaveArea() / "boot.rec").string();
    std::string error;
    ASSERT_TRUE(WritePlayback(ReadInputScript("boot_start.input"), file, &error)) << error;
    Start({"-playback", file});
    EXPECT_TRUE(FramesUntil([] { return RoomIndex() == menu_room; }, 10));
    Frames(3);
    EXPECT_EQ(RoomIndex(), menu_room);
    EXPECT_EQ(InstancesOf(o_ACS_control).size(), 1u);
}

TEST_F(BootTest, RoomGameGetsItsMirrorLineCameraAndFade) {
    EnterRoomGame();
    int pieces = 0, misplaced = 0;
    for (CInstance* e : InstancesOf(o_mirror_edge)) {
        ++pieces;
        const bool onLine = e->m_y == 3096 && std::fmod(e->m_x - 8, 16) == 0 && e->m_x >= 8 && e->m_x <= 9592;
        misplaced += onLine ? 0 : 1;
    }
    EXPECT_EQ(pieces, 600);
    EXPECT_EQ(misplaced, 0);
    int walls = 0;
    for (CInstance* w : InstancesOf(o_mirror_wall)) walls += w->m_x == 4800 && w->m_y == 3104;
    EXPECT_EQ(walls, 1);
    ASSERT_EQ(InstancesOf(o_viewer).size(), 1u);
    // The loader points the camera at the object o_player; the player's own Create, which runs
    // after the loader's, points it at the player's id.
    const double followed = game::Real(First(o_viewer), VAR_obj);
    EXPECT_TRUE(followed == o_player || (First(o_player) && followed == First(o_player)->m_id)) << followed;
    EXPECT_EQ(GlobalReal(GLOBAL_MIRROR_SHARD_TOTAL), static_cast<double>(InstancesOf(o_mirror_shard).size()));

    // The cover in the first step: black at 0.95 over the view with 10 pixels to spare.
    CInstance* loader = First(o_game_loader);
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(game::Real(loader, VAR_alpha), 1);
    Device()->draws.clear();
    Frames(1);
    EXPECT_NEAR(game::Real(loader, VAR_alpha), 0.95, 1e-9);
    const Box cover = Drawn(0xF2, 0xF3);  // 0.95 of 255
    ASSERT_GT(cover.vertices, 0);
    EXPECT_EQ(cover.left, ViewValue("view_xview") - 10);
    EXPECT_EQ(cover.top, ViewValue("view_yview") - 10);
    // A filled rectangle covers its last column and row too.
    EXPECT_EQ(cover.right, ViewValue("view_xview") + ViewValue("view_wview") + 10 + 1);
    EXPECT_EQ(cover.bottom, ViewValue("view_yview") + ViewValue("view_hview") + 10 + 1);
    Frames(19);  // step 20: alpha has come down to 0
    EXPECT_TRUE(loader->m_visible);
    Frames(1);  // step 21
    EXPECT_FALSE(loader->m_visible);
    Device()->draws.clear();
    Frames(1);
    EXPECT_EQ(Drawn(0, 0x10).vertices, 0) << "no cover once invisible";
}

TEST_F(BootTest, EscapeEndsTheGameAfterTheFade) {
    EnterRoomGame();
    Frames(99);
    ASSERT_TRUE(Running());
    KeyDown(27);
    Frames(1);
    EXPECT_FALSE(Running());
}

TEST_F(BootTest, TheCameraEasesLiftsShakesAndSnaps) {
    EnterRoomGame();
    CInstance* camera = First(o_viewer);
    CInstance* target = Command_InstanceCreate(o_underworld_portal_point, 2000, 3000);
    ASSERT_NE(target, nullptr);
    game::Set(camera, VAR_obj, target->m_id);
    game::Set(camera, VAR_vx, 1000);
    game::Set(camera, VAR_vy, 2000);
    Frames(1);
    // A fifth of the way per step.
    EXPECT_NEAR(game::Real(camera, VAR_vx), 1200, 1e-9);
    EXPECT_NEAR(game::Real(camera, VAR_vy), 2200, 1e-9);
    Frames(1);
    EXPECT_NEAR(game::Real(camera, VAR_vx), 1360, 1e-9);
    const double w = ViewValue("view_wview"), h = ViewValue("view_hview");
    EXPECT_EQ(ViewValue("view_xview"), std::round(1360 - w / 2));

    // The lift of each offset, with the view snapped onto the target.
    const std::pair<double, double> lifts[] = {{12, 12}, {0.25, 45}, {1, 0}, {-1, 0}, {0, 0}, {-20, -20}};
    for (const auto& [offset, lift] : lifts) {
        game::Set(camera, VAR_offset, offset);
        game::Call(camera, camera, FUNC_event_user, {0});
        EXPECT_EQ(ViewValue("view_xview"), 2000 - w / 2) << offset;
        EXPECT_EQ(ViewValue("view_yview"), 3000 - h / 2 - lift) << offset;
        EXPECT_EQ(game::Real(camera, VAR_vx), 2000);
    }
    game::Set(camera, VAR_offset, 12);

    // A shake of 3: the view moves right and down by up to 3, a whole pixel each time, for 30 steps.
    twl_Script_Shake(camera, nullptr, game::Val().Raw(), 1, std::vector<Value*>{game::Val(3).Raw()}.data());
    EXPECT_EQ(game::Real(camera, VAR_shake), 3);
    for (int s = 1; s <= 30; ++s) {
        Frames(1);
        const double dx = ViewValue("view_xview") - (2000 - w / 2), dy = ViewValue("view_yview") - (3000 - h / 2 - 12);
        EXPECT_GE(dx, 0) << s;
        EXPECT_LE(dx, 3) << s;
        EXPECT_GE(dy, 0) << s;
        EXPECT_LE(dy, 3) << s;
        EXPECT_EQ(ViewValue("view_xview"), std::round(ViewValue("view_xview")));
    }
    EXPECT_LT(std::fabs(game::Real(camera, VAR_shake)), 1e-9);
    Frames(1);
    EXPECT_EQ(game::Real(camera, VAR_shake), 0);

    // Without a target the camera stays where it is.
    Command_InstanceDestroy(target);
    const double x = ViewValue("view_xview");
    Frames(3);
    EXPECT_EQ(ViewValue("view_xview"), x);
}

TEST_F(BootTest, TheFadeCallsItsParentOnceInItsTwentyFirstStep) {
    Start();
    Frames(2);
    // The parent: a camera that never eases, whose user event 0 jumps onto its target.
    CInstance* parent = Command_InstanceCreate(o_viewer, 0, 0);
    CInstance* target = Command_InstanceCreate(o_underworld_portal_point, 500, 400);
    game::Set(parent, VAR_obj, target->m_id);
    game::Set(parent, VAR_coeff, 0);
    const double start = game::Real(parent, VAR_vx);
    CInstance* fade = Command_InstanceCreate(o_dark_screen, 0, 0);
    CInstance* orphan = Command_InstanceCreate(o_dark_screen, 0, 0);
    game::Set(fade, VAR_parent, parent->m_id);
    std::vector<int> calls;
    for (int s = 1; s <= 40; ++s) {
        Frames(1);
        if (game::Real(parent, VAR_vx) != start) {
            calls.push_back(s);
            game::Set(parent, VAR_vx, start);
        }
    }
    EXPECT_EQ(calls, std::vector<int>{21});
    EXPECT_EQ(game::Real(fade, VAR_dead), 1);
    EXPECT_EQ(game::Real(orphan, VAR_dead), 1);  // nobody to tell, and black all the same
    EXPECT_NEAR(game::Real(orphan, VAR_alpha), 1, 1e-9);
}
