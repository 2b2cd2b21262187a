// Area tracking in room_game: the first zone after start-up shows its area's banner; a zone of
// the current area only re-sends its music; the banner opens, holds, blinks and closes in about
// 136 steps, and a new area's banner pushes the old one out within 15; a station that is not
// working yet gives its area but not its music; a dying player changes nothing; the smash drop
// and the giant jelly's arena choose their own music; and the marker zones name every area.
#include <map>

#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

class WorldAreas : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        EnterWith();
        StandInTheCorner(player_, kTop);
    }
    // A marker zone of `object` made over the player (or `dx` pixels beside it).
    CInstance* ZoneAtPlayer(int object, double dx = 0) { return game::Make(object, kCornerX + dx, kTop - 9); }
    static std::vector<CInstance*> Banners() { return InstancesOf(o_location_text); }
    static constexpr double kTop = 1000;
};

TEST_F(WorldAreas, TheFirstZoneShowsItsBannerAndChoosesItsMusic) {
    EXPECT_DOUBLE_EQ(Location(), -1) << "no zone touched yet";
    ZoneAtPlayer(o_castle_player);
    Frames(1);
    EXPECT_DOUBLE_EQ(Location(), 1);
    EXPECT_DOUBLE_EQ(Music(), mfx_castle);
    ASSERT_EQ(Banners().size(), 1u);
    CInstance* banner = Banners().front();
    EXPECT_EQ(Text(banner, VAR_text), "BLOOD CASTLE");
    EXPECT_DOUBLE_EQ(Var(banner, VAR_border_sprite), spr_loc_border_castle);
    EXPECT_DOUBLE_EQ(Var(banner, VAR_border_color), game::c_maroon);
}

// Every marker object names its area and music, as the area table has them.
TEST_F(WorldAreas, EveryMarkerNamesItsAreaAndMusic) {
    const std::map<int, std::pair<int, int>> markers = {
        {o_surface_player, {0, mfx_surface}},         {o_castle_player, {1, mfx_castle}},
        {o_underground_player, {2, mfx_underground}}, {o_graveyard_player, {3, mfx_graveyard}},
        {o_bottom_player, {4, mfx_bottom}},           {o_clocktower_player, {5, mfx_clocktower}},
        {o_autumn_player, {6, mfx_autumn}},           {o_RRR_player, {7, mfx_RRR}},
        {o_heaven_player, {8, mfx_heaven}},           {o_soulyard_player, {9, mfx_soulyard}},
        {o_starfields_player, {10, mfx_starfields}},
    };
    for (const auto& [object, want] : markers) {
        CInstance* zone = ZoneAtPlayer(object);
        EXPECT_DOUBLE_EQ(Var(zone, VAR_location), want.first) << object;
        EXPECT_DOUBLE_EQ(Var(zone, VAR_music_id), want.second) << object;
        EXPECT_DOUBLE_EQ(Var(zone, VAR_parent), game::noone) << object;
        Frames(1);
        EXPECT_DOUBLE_EQ(Location(), want.first) << object;
        EXPECT_DOUBLE_EQ(Music(), want.second) << object;
        EXPECT_EQ(Text(Banners().back(), VAR_text), game::GlobalAt(GLOBAL_LOCATION_TXT, want.first).Text()) << object;
        Command_InstanceDestroy(zone);
    }
    // Every area has its marker zones placed in room_game, except those whose zones come from
    // their checkpoints and stations (the surface) or that are reached only through a portal.
    for (const auto& [object, want] : markers)
        if (object != o_surface_player && object != o_RRR_player) {
            int placed = 0;
            for (CInstance* z : Exactly(object)) placed += z->m_x != kCornerX;
            EXPECT_GE(placed, 1) << "marker " << object;
        }
}

TEST_F(WorldAreas, AZoneOfTheCurrentAreaShowsNoBannerButResendsItsMusicEveryStep) {
    ZoneAtPlayer(o_heaven_player);
    Frames(1);
    ASSERT_EQ(Banners().size(), 1u);
    for (int step = 0; step < 3; ++step) {
        game::SetGlobal(GLOBAL_MUSIC, -1);
        Frames(1);
        EXPECT_DOUBLE_EQ(Music(), mfx_heaven) << step;
    }
    // A second zone of the same area, touched at once, opens nothing either.
    ZoneAtPlayer(o_heaven_player, 4);
    Frames(2);
    EXPECT_EQ(Banners().size(), 1u);
}

// The banner's phases at and just past each threshold: 5 steps of fade, 30 of opening, a step to
// hold, then 60 held, 10 blinking and 30 closing.
TEST_F(WorldAreas, TheBannerOpensHoldsBlinksAndClosesInAbout136Steps) {
    CInstance* banner = game::Make(o_location_text, 0, 0);
    std::map<int, int> firstStep;  // act -> the step it was first seen at
    int steps = 0;
    bool blinked = false, heldVisible = true;
    double lenAtHold = 0;
    while (!InstancesOf(o_location_text).empty() && steps < 400) {
        Frames(1);
        ++steps;
        if (InstancesOf(o_location_text).empty()) break;
        const int act = static_cast<int>(Var(banner, VAR_act));
        if (!firstStep.count(act)) firstStep[act] = steps;
        if (act == 1) {
            heldVisible = heldVisible && banner->m_visible;
            lenAtHold = Var(banner, VAR_len);
        }
        if (act >= 2 && !banner->m_visible) blinked = true;
        if (steps == 5) {
            EXPECT_NEAR(Var(banner, VAR_alpha), 1, 1e-9) << "faded in after 5 steps";
        }
        if (steps == 5) {
            EXPECT_DOUBLE_EQ(Var(banner, VAR_len), 0);
        }
        if (steps == 6) {
            EXPECT_NEAR(Var(banner, VAR_len), 0.4, 1e-9);
        }
    }
    EXPECT_NEAR(steps, 136, 1) << "the whole life";
    EXPECT_EQ(firstStep[1], 36) << "held once the rows are open";
    EXPECT_NEAR(firstStep[2] - firstStep[1], 60, 1);
    EXPECT_NEAR(firstStep[3] - firstStep[2], 10, 1);
    EXPECT_NEAR(lenAtHold, 12, 1e-6);
    EXPECT_TRUE(heldVisible) << "no blinking while held";
    EXPECT_TRUE(blinked);
}

TEST_F(WorldAreas, ANewAreaPushesTheOldBannerOutWithinFifteenSteps) {
    ZoneAtPlayer(o_castle_player);
    Frames(50);  // the castle's banner is held
    ASSERT_EQ(Banners().size(), 1u);
    CInstance* old = Banners().front();
    ASSERT_DOUBLE_EQ(Var(old, VAR_act), 1);
    for (CInstance* z : Exactly(o_castle_player))
        if (z->m_x == kCornerX) Command_InstanceDestroy(z);
    ZoneAtPlayer(o_graveyard_player);
    Frames(1);
    ASSERT_EQ(Banners().size(), 2u);
    EXPECT_DOUBLE_EQ(Var(old, VAR_act), 3);
    EXPECT_EQ(Text(Banners().back(), VAR_text), "GRAVEYARD");
    EXPECT_DOUBLE_EQ(Var(Banners().back(), VAR_act), 0);
    Frames(14);
    EXPECT_EQ(Banners().size(), 2u) << "the old banner still closing";
    Frames(1);
    ASSERT_EQ(Banners().size(), 1u) << "the old banner is gone 15 steps after the push";
    EXPECT_EQ(Text(Banners().front(), VAR_text), "GRAVEYARD");
}

// A zone a station made (through set_checkpoint) gives the station's area at once, its music only
// once the station works.
TEST_F(WorldAreas, AZoneOfAStationNotWorkingYetGivesTheAreaButNotTheMusic) {
    CInstance* station = game::Make(o_checkpoint, kCornerX, kTop - 9);
    game::Script(twl_Script_set_checkpoint, station, station, {"test_station", "botm"});
    game::SetV(station, VAR_work, 0);
    game::SetGlobal(GLOBAL_MUSIC, mfx_surface);
    Frames(1);
    EXPECT_DOUBLE_EQ(Location(), 4);
    EXPECT_EQ(Banners().size(), 1u);
    EXPECT_DOUBLE_EQ(Music(), mfx_surface);
    game::SetV(station, VAR_work, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Music(), mfx_bottom);
    EXPECT_EQ(Banners().size(), 1u);
}

TEST_F(WorldAreas, ADyingPlayerChangesNothing) {
    game::SetV(player_, VAR_die, 1);
    game::SetGlobal(GLOBAL_MUSIC, mfx_surface);
    ZoneAtPlayer(o_autumn_player);
    Frames(1);
    EXPECT_DOUBLE_EQ(Location(), -1);
    EXPECT_DOUBLE_EQ(Music(), mfx_surface);
    EXPECT_TRUE(Banners().empty());
}

TEST_F(WorldAreas, TheSmashDropSilencesTheMusicAndStartsTheSmash) {
    game::SetGlobal(GLOBAL_MUSIC, mfx_underground);
    game::Make(o_underground_player_smash, kCornerX, kTop - 9);
    Frames(1);
    EXPECT_DOUBLE_EQ(Music(), -1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_canrun), 0);
    EXPECT_DOUBLE_EQ(Location(), -1) << "no area change";
    EXPECT_TRUE(Banners().empty());
}

// In the giant jelly's arena: battle music once the boss's state is 3 or more, nothing below, the
// ability theme with no boss.
TEST_F(WorldAreas, TheJellyArenaChoosesItsMusicByTheBoss) {
    struct Case {
        double state;
        double music;
    };
    CInstance* zone = game::Make(o_jelly_player, kCornerX, kTop - 9);
    ASSERT_FALSE(InstancesOf(o_jiant_jelly).empty()) << "room_game places the boss";
    for (const Case& c : {Case{2, mfx_surface}, Case{2.9, mfx_surface}, Case{3, mfx_battle}, Case{4, mfx_battle}}) {
        for (CInstance* boss : InstancesOf(o_jiant_jelly)) game::SetV(boss, VAR_state, c.state);
        game::SetGlobal(GLOBAL_MUSIC, mfx_surface);
        Frames(1);
        EXPECT_DOUBLE_EQ(Music(), c.music) << "boss state " << c.state;
    }
    for (CInstance* boss : InstancesOf(o_jiant_jelly)) Command_InstanceDestroy(boss);
    Frames(1);
    EXPECT_DOUBLE_EQ(Music(), mfx_ability);
    EXPECT_NE(zone, nullptr);
}

}  // namespace
