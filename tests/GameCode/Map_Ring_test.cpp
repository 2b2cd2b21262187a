// The fast-travel map: the ring of switched-on stations (never the one it opens at), turning,
// the opening steps that take no input, confirming (the player moved in the same step, the
// flash at the old station) and cancelling, closing, and the icons' place, depth and shade.
#include <map>

#include "GameCode/MenuFixture.h"

using namespace gametest;

namespace {

class MapTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        player_ = MakePlayer(400, 300);
        // Stations 2, 4 and 9 in the room, all three switched on.
        for (int n : {2, 4, 9}) {
            CInstance* s = Make(o_link_station, 100 * n, 500 + n);
            SetVar(s, "name", game::Val(KeyOf(n).c_str()));
            stations_[n] = s;
            SwitchOn(n);
        }
    }
    static std::string KeyOf(int n) {
        game::Val v;
        Value_GetIndexed(v.Raw(), Code_GlobalSlot(GLOBAL_PORTALS), n);
        return v.Text() ? v.Text() : "";
    }
    void SwitchOn(int n) {
        game::Call(player_, player_, FUNC_ds_map_set,
                   {game::Val(*Code_GlobalSlot(GLOBAL_PORTALS_ACTIVE_DS)), KeyOf(n).c_str(), 1});
    }
    // The map as station n makes it, and its five opening steps.
    CInstance* OpenAt(int n, bool open = true) {
        CInstance* map = Make(o_link_control, stations_[n]->m_x, stations_[n]->m_y);
        if (open) Frames(5);
        return map;
    }
    std::vector<double> Options(CInstance* map) {
        std::vector<double> out;
        for (int i = 0; i < VarReal(map, "count"); ++i) out.push_back(VarReal(map, "options", i));
        return out;
    }
    CInstance* player_ = nullptr;
    std::map<int, CInstance*> stations_;
};

}  // namespace

TEST_F(MapTest, TheRingHoldsTheOtherSwitchedOnStationsAndCancel) {
    CInstance* map = OpenAt(4, false);
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 0);
    EXPECT_EQ(Options(map), (std::vector<double>{11, 2, 9})) << "station 4 is not in its own ring";
    EXPECT_DOUBLE_EQ(VarReal(map, "seg"), 120);
    EXPECT_EQ(InstancesOf(o_link_icon).size(), 3u);
    EXPECT_DOUBLE_EQ(VarReal(map, "cy"), map->m_y - 8);
}

TEST_F(MapTest, TurningSelectsAndWraps) {
    CInstance* map = OpenAt(4);
    ASSERT_DOUBLE_EQ(VarReal(map, "dist"), 40);
    struct Turn {
        int key;
        double select, angTo;
    };
    for (const Turn& t : {Turn{39, 1, -120}, Turn{39, 2, -240}, Turn{39, 0, -360}, Turn{37, 2, -240}}) {
        Press(t.key);
        EXPECT_DOUBLE_EQ(VarReal(map, "select"), t.select);
        EXPECT_DOUBLE_EQ(VarReal(map, "ang_to"), t.angTo);
    }
    Press(37);
    Press(37);
    EXPECT_DOUBLE_EQ(VarReal(map, "select"), 0);
    Press(37);  // left from cancel: the last option
    EXPECT_DOUBLE_EQ(VarReal(map, "select"), 2);
    Press(39);
    Press(39);
    ClearDraws();
    Frames(1);
    EXPECT_DOUBLE_EQ(VarReal(map, "select"), 1);
    // The ring eases towards its target and settles on it.
    ASSERT_TRUE(FramesUntil([&] { return VarReal(map, "angle") == VarReal(map, "ang_to"); }, 40));
}

TEST_F(MapTest, ActionWhileOpeningIsIgnored) {
    CInstance* map = OpenAt(4, false);
    Frames(1);
    Tap('X');  // steps 2 and 3 of the five opening steps
    EXPECT_DOUBLE_EQ(VarReal(map, "die"), 0);
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 0);
}

TEST_F(MapTest, ConfirmingMovesThePlayerAndTheRingCloses) {
    CInstance* map = OpenAt(4);
    const int32_t id = map->m_id;
    Press(39);
    Press(39);  // station 9
    ASSERT_DOUBLE_EQ(VarReal(map, "options", static_cast<int32_t>(VarReal(map, "select"))), 9);
    KeyDown('X');
    Frames(1);
    EXPECT_FLOAT_EQ(player_->m_x, stations_[9]->m_x) << "moved in the step of the confirmation";
    // (the player's own motion may already have moved it down a little: no floor here)
    EXPECT_GE(player_->m_y, stations_[9]->m_y);
    EXPECT_LT(player_->m_y, stations_[9]->m_y + 16);
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 1);
    ASSERT_EQ(InstancesOf(o_portal_flash).size(), 1u);
    EXPECT_FLOAT_EQ(First(o_portal_flash)->m_x, stations_[4]->m_x) << "the flash shows at the old station";
    EXPECT_DOUBLE_EQ(VarReal(map, "die"), 1);
    KeyUp('X');
    // dist 40 -> 32, 24, 16, 8, 0 in five steps, destroyed with its icons in the sixth.
    for (int k = 1; k <= 5; ++k) {
        Frames(1);
        EXPECT_DOUBLE_EQ(VarReal(map, "dist"), 40 - 8 * k);
    }
    Frames(1);
    EXPECT_FALSE(Alive(id));
    EXPECT_TRUE(InstancesOf(o_link_icon).empty());
}

TEST_F(MapTest, CancelGivesControlBackWhereThePlayerIs) {
    CInstance* map = OpenAt(4);
    Press('X');
    EXPECT_DOUBLE_EQ(VarReal(map, "die"), 1);
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 1);
    EXPECT_FLOAT_EQ(player_->m_x, 400);
    EXPECT_TRUE(InstancesOf(o_portal_flash).empty());
}

TEST_F(MapTest, WithNoOtherStationOnlyCancelIsOffered) {
    game::Call(player_, player_, FUNC_ds_map_clear, {game::Val(*Code_GlobalSlot(GLOBAL_PORTALS_ACTIVE_DS))});
    SwitchOn(4);
    CInstance* map = OpenAt(4);
    EXPECT_EQ(Options(map), std::vector<double>{11});
    EXPECT_DOUBLE_EQ(VarReal(map, "seg"), 360);
    Press(39);
    EXPECT_DOUBLE_EQ(VarReal(map, "select"), 0);
    EXPECT_DOUBLE_EQ(VarReal(map, "ang_to"), -360) << "a whole turn";
    Press('X');
    EXPECT_DOUBLE_EQ(VarReal(player_, "control"), 1);
    EXPECT_FLOAT_EQ(player_->m_x, 400) << "cancelled";
}

TEST_F(MapTest, AStationWithNoInstanceTakesThePlayerToTheMapItself) {
    SwitchOn(7);  // on, but placed nowhere
    CInstance* map = OpenAt(4);
    EXPECT_EQ(Options(map), (std::vector<double>{11, 2, 7, 9}));
    Press(39);
    Press(39);
    Press('X');
    EXPECT_FLOAT_EQ(player_->m_x, map->m_x);
    EXPECT_GE(player_->m_y, map->m_y);
    EXPECT_LT(player_->m_y, map->m_y + 16);
}

TEST_F(MapTest, IconsStandOnTheRingByDepthAndShade) {
    CInstance* map = OpenAt(4);
    Frames(1);
    for (CInstance* icon : InstancesOf(o_link_icon)) {
        const double index = VarReal(icon, "index");
        const double a = (VarReal(map, "angle") + index * VarReal(map, "seg")) * M_PI / 180;
        EXPECT_NEAR(icon->m_x, map->m_x + std::sin(a) * 40, 1e-3);
        EXPECT_NEAR(icon->m_y, map->m_y - 8 + 8 - 8 - 4 * std::cos(a), 1e-3);
        EXPECT_GE(icon->m_depth, 50);
        EXPECT_LE(icon->m_depth, 70);
        EXPECT_FLOAT_EQ(icon->m_depth, 60 - std::nearbyint(std::cos(a) * 10));
        const double c = std::trunc(index == 0 ? std::cos(a) * 100 + 155 : std::cos(a) * 50 + 100);
        EXPECT_EQ(icon->m_imageBlend, static_cast<uint32_t>(c) * 0x010101u) << "index " << index;
        EXPECT_FLOAT_EQ(icon->m_imageAlpha, 1);
        EXPECT_FLOAT_EQ(icon->m_imageIndex, VarReal(icon, "img"));
    }
}

TEST_F(MapTest, AJourneySnapsTheCameraOntoThePlayer) {
    auto view = [](const char* name) {
        game::Val v;
        Variable_GetValue(nullptr, Variable_FindBuiltIn(name), 0, v.Raw());
        return v.Real();
    };
    // The camera on the player at (400, 300): view 0 centred on it, the player 12 pixels low.
    CInstance* camera = Make(o_viewer);
    SetVar(camera, "obj", player_->m_id);
    game::Call(camera, camera, FUNC_event_user, {0});
    const double w = view("view_wview"), h = view("view_hview");
    ASSERT_GT(w, 0);
    ASSERT_DOUBLE_EQ(view("view_xview"), std::round(400 - w / 2));
    OpenAt(4);
    Press(39);
    Press(39);  // station 9, 500 pixels to the right
    KeyDown('X');
    Frames(1);
    KeyUp('X');
    ASSERT_FLOAT_EQ(player_->m_x, stations_[9]->m_x);
    // In the step of the journey the view is on the player's new place at once (easing would
    // have gone a fifth of the way). The player's own motion may take it a few pixels lower
    // after the snap; the camera follows that from the next step.
    EXPECT_DOUBLE_EQ(VarReal(camera, "vx"), stations_[9]->m_x);
    EXPECT_DOUBLE_EQ(view("view_xview"), std::round(stations_[9]->m_x - w / 2));
    EXPECT_NEAR(VarReal(camera, "vy"), stations_[9]->m_y, 2);
    EXPECT_NEAR(view("view_yview"), std::round(stations_[9]->m_y - h / 2 - 12), 2);
}
