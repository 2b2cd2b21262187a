// The hub of room_game: the watcher's first talk releases a seed that lights the station left of
// it, whose light opens the underworld portal on the nearest pad (camera shown, control back 45
// steps later); a portal moves the player once per touch under a four-step flash; a destination
// naming no instance does nothing; a reload with the hub's flags rebuilds it silently; and the
// unsealed watcher is itself a portal. Light halos and the lights' room-start rebuild are checked
// on the placed instances.
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr double kWatcherX = 7344, kWatcherY = 5064;
constexpr double kLeftStationX = 6688, kStationY = 5336;
constexpr double kPadX = 7048, kPadY = 5184;

class WorldHub : public HubTest {
protected:
    CInstance* Watcher() { return PlacedAt(o_dark_angel, kWatcherX, kWatcherY); }
    CInstance* Zone() { return PlacedAt(o_dark_angel_text, kWatcherX, kWatcherY); }
    CInstance* LeftStation() { return PlacedAt(o_power_station, kLeftStationX, kStationY); }
    static double CameraTarget() {
        CInstance* camera = First(o_viewer);
        return camera ? Var(camera, VAR_obj) : -1;
    }
    // The portal standing on the hub's pad (null when none).
    static CInstance* PadPortal() {
        for (CInstance* p : InstancesOf(o_portal))
            if (p->m_x == kPadX && p->m_y == kPadY) return p;
        return nullptr;
    }
};

TEST_F(WorldHub, TheFirstTalkOpensTheUnderworldPortalAndGivesControlBack) {
    EnterWith();
    ASSERT_NE(Watcher(), nullptr);
    ASSERT_NE(Zone(), nullptr);
    StandAt(kWatcherX, kWatcherY + 20);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(Zone(), VAR_act), 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    ASSERT_EQ(InstancesOf(o_dialogue).size(), 1u);
    EXPECT_EQ(Lines(InstancesOf(o_dialogue).front()), 11) << "12 lines, the first one shown";
    Frames(5);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 1u) << "the talk is not repeated while the player stands there";

    EndDialogues();
    Frames(1);
    ASSERT_EQ(InstancesOf(o_portal_init).size(), 1u);
    CInstance* seed = InstancesOf(o_portal_init).front();
    EXPECT_DOUBLE_EQ(CameraTarget(), seed->m_id) << "the camera follows the seed";
    EXPECT_TRUE(Playing(snd_portal_spawn));
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_portal_init).empty(); }, 600)) << "the seed arrives";
    ASSERT_EQ(InstancesOf(o_nowhere_light).size(), 1u);
    CInstance* light = InstancesOf(o_nowhere_light).front();
    EXPECT_DOUBLE_EQ(light->m_x, kLeftStationX) << "the station left of the watcher";
    EXPECT_DOUBLE_EQ(light->m_y, kStationY);
    EXPECT_FLOAT_EQ(LeftStation()->m_imageSpeed, 0.2f);
    EXPECT_EQ(InstancesOf(o_nowhere_energy).size(), 1u);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0) << "still held while the portal opens";

    ASSERT_TRUE(FramesUntil([] { return PadPortal() != nullptr; }, 46)) << "45 steps after the light";
    CInstance* portal = PadPortal();
    EXPECT_DOUBLE_EQ(Var(portal, VAR_destination), o_underworld_portal_point);
    EXPECT_DOUBLE_EQ(portal->m_imageBlend, game::c_red);
    EXPECT_DOUBLE_EQ(CameraTarget(), portal->m_id) << "the camera shows the new portal";
    EXPECT_TRUE(Playing(snd_portal_open));
    EXPECT_TRUE(Quest("otumn_portal"));
    // The light's second alarm is set in its first one, in the same alarm pass, which already
    // counts it down once: control comes back in the 44th frame after the opening.
    Frames(43);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1) << "control back 45 steps after the portal opened";
    EXPECT_NE(CameraTarget(), portal->m_id);
    EXPECT_EQ(InstancesOf(o_nowhere_light).size(), 1u) << "the light stays";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// Two stations at the same distance on either side of a new seed: it drifts left first, so the
// left one is lit.
TEST_F(WorldHub, ASeedBetweenTwoStationsAtEqualDistanceEndsAtTheLeftOne) {
    EnterWith();
    StandInTheCorner(player_, 400);
    CInstance* left = game::Make(o_power_station, kCornerX - 150, 1000);
    CInstance* right = game::Make(o_power_station, kCornerX + 150, 1000);
    CInstance* seed = game::Make(o_portal_init, kCornerX, 1000);
    game::SetDirection(seed, 180);
    game::SetSpeed(seed, 4);
    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_portal_init).empty(); }, 300));
    EXPECT_FLOAT_EQ(left->m_imageSpeed, 0.2f);
    EXPECT_FLOAT_EQ(right->m_imageSpeed, 0);
    ASSERT_FALSE(InstancesOf(o_nowhere_light).empty());
    EXPECT_DOUBLE_EQ(InstancesOf(o_nowhere_light).front()->m_x, left->m_x);
    EXPECT_TRUE(Playing(snd_powerstation_activate));
}

TEST_F(WorldHub, APortalMovesThePlayerOncePerTouchUnderItsFlash) {
    EnterWith();
    StandInTheCorner(player_, 1000);
    CInstance* mark = game::Make(o_nowhere_escape, kCornerX + 200, 600);
    CInstance* portal = game::Make(o_portal, player_->m_x, player_->m_y);
    game::SetV(portal, VAR_destination, mark->m_id);
    Frames(1);
    EXPECT_DOUBLE_EQ(player_->m_x, mark->m_x);
    ASSERT_EQ(InstancesOf(o_portal_flash).size(), 1u);
    EXPECT_TRUE(Playing(snd_teleport));
    CInstance* flash = InstancesOf(o_portal_flash).front();
    auto alive = [flash] {
        for (CInstance* f : InstancesOf(o_portal_flash)) {
            if (f == flash) return true;
        }
        return false;
    };
    // Back on the portal while the flash shows: it waits.
    StandInTheCorner(player_, 1000);
    bool shown = false, hidden = false;
    int flashSteps = 1;
    while (alive() && flashSteps < 10) {
        shown = shown || flash->m_visible;
        hidden = hidden || !flash->m_visible;
        EXPECT_DOUBLE_EQ(player_->m_x, kCornerX) << "no jump while the flash shows";
        Frames(1);
        if (alive()) ++flashSteps;
    }
    EXPECT_EQ(flashSteps, 4) << "the flash lasts 4 steps";
    EXPECT_TRUE(shown && hidden) << "drawn on alternate steps";
    // The flash gone, the player still on the portal jumps again in that step.
    EXPECT_DOUBLE_EQ(player_->m_x, mark->m_x);
    EXPECT_EQ(InstancesOf(o_portal_flash).size(), 1u) << "with a flash of its own";
}
// A portal whose destination names no instance (nobody, or an object with none left) does nothing.
TEST_F(WorldHub, APortalToNoInstanceDoesNothing) {
    EnterWith();
    StandInTheCorner(player_, 1000);
    for (CInstance* r : InstancesOf(o_RRR_entrance)) Command_InstanceDestroy(r);
    for (double destination : {static_cast<double>(game::noone), static_cast<double>(o_RRR_entrance), 1e12}) {
        CInstance* portal = game::Make(o_portal, player_->m_x, player_->m_y);
        game::SetV(portal, VAR_destination, destination);
        Frames(2);
        EXPECT_DOUBLE_EQ(player_->m_x, kCornerX) << destination;
        EXPECT_TRUE(InstancesOf(o_portal_flash).empty()) << destination;
        Command_InstanceDestroy(portal);
    }
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// The first talk's chain hands control back even when the room lacks what it leads to: a seed with
// no station to make for ends at once, a light with no pad opens nothing.
TEST_F(WorldHub, WithNoStationOrNoPadControlStillComesBack) {
    for (int missing : {o_power_station, o_teleporter}) {
        EnterWith();
        for (CInstance* i : InstancesOf(missing)) Command_InstanceDestroy(i);
        StandAt(kWatcherX, kWatcherY + 20);
        Frames(1);
        ASSERT_EQ(InstancesOf(o_dialogue).size(), 1u);
        EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
        EndDialogues();
        EXPECT_TRUE(FramesUntil([this] { return Var(player_, VAR_control) > 0.5; }, 300)) << missing;
        EXPECT_TRUE(InstancesOf(o_portal_init).empty()) << missing;
        EXPECT_TRUE(InstancesOf(o_portal).empty()) << missing;
        EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
        End();
        GameTest::SetUp();
    }
}

// A loaded game with the underworld portal opened before: the light is back on the left station
// and the portal reopens, with no sound, no camera move and the player's control untouched.
TEST_F(WorldHub, AReloadWithThePortalOpenRebuildsTheHubSilently) {
    EnterWith({"otumn_portal"});
    // The digital dimension's exit sounds its opening at every room start; the hub's portal must
    // not sound again.
    Builtin("audio_stop_sound", {snd_portal_open});
    EXPECT_DOUBLE_EQ(Var(Watcher(), VAR_act), 1);
    EXPECT_DOUBLE_EQ(Var(Zone(), VAR_act), 1);
    ASSERT_EQ(InstancesOf(o_nowhere_light).size(), 1u);
    EXPECT_DOUBLE_EQ(InstancesOf(o_nowhere_light).front()->m_x, kLeftStationX);
    const double camera = CameraTarget();
    const double control = Var(player_, VAR_control);
    ASSERT_TRUE(FramesUntil([] { return PadPortal() != nullptr; }, 46));
    EXPECT_DOUBLE_EQ(Var(PadPortal(), VAR_destination), o_underworld_portal_point);
    EXPECT_FALSE(Playing(snd_portal_open));
    EXPECT_DOUBLE_EQ(CameraTarget(), camera);
    Frames(60);
    EXPECT_DOUBLE_EQ(CameraTarget(), camera);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), control);

    // Touching the reopened portal lands the player on the underworld's pad.
    CInstance* point = First(o_underworld_portal_point);
    ASSERT_NE(point, nullptr);
    StandAt(kPadX, kPadY + 9);
    ASSERT_TRUE(FramesUntil([&] { return player_->m_x == point->m_x; }, 3));
    EXPECT_DOUBLE_EQ(player_->m_y, point->m_y);
}

// A loaded game past the seal: no talk zone, the crystal in its socket, lightning, and the
// watcher's portal puts the player 16 pixels below the entrance of the digital dimension.
TEST_F(WorldHub, AReloadPastTheSealMakesTheWatcherAPortal) {
    EnterWith({"otumn_portal", "rrr_portal"});
    CInstance* watcher = Watcher();
    ASSERT_NE(watcher, nullptr);
    EXPECT_EQ(Zone(), nullptr);
    EXPECT_DOUBLE_EQ(Var(watcher, VAR_act), 3);
    EXPECT_DOUBLE_EQ(Var(watcher, VAR_locked), 0);
    CInstance* socket = First(o_seal_unlocker);
    ASSERT_NE(socket, nullptr);
    for (CInstance* heart : InstancesOf(o_heat_heart)) {
        EXPECT_DOUBLE_EQ(Var(heart, VAR_act), 3);
        EXPECT_DOUBLE_EQ(Var(heart, VAR_obj), socket->m_id);
    }
    EXPECT_FLOAT_EQ(socket->m_imageSpeed, 0.5f);
    Frames(2);
    EXPECT_FALSE(InstancesOf(o_outumn_lighting).empty()) << "the lightning runs";

    CInstance* entrance = First(o_RRR_entrance);
    ASSERT_NE(entrance, nullptr);
    StandAt(watcher->m_x, watcher->m_y + 16 + 9);
    ASSERT_TRUE(FramesUntil([&] { return player_->m_x == entrance->m_x; }, 3));
    EXPECT_DOUBLE_EQ(player_->m_y, entrance->m_y + 16);
    EXPECT_EQ(InstancesOf(o_portal_flash).size(), 1u);
}

// The watcher drifts at most 24 pixels from its place and, with no drift chosen, stays still.
TEST_F(WorldHub, TheWatcherDriftsWithinTwentyFourPixels) {
    EnterWith();
    CInstance* watcher = Watcher();
    for (double ff : {1.0, -1.0}) {
        game::SetV(watcher, VAR_ff, ff);
        watcher->SetAlarm(0, 1000);
        Frames(100);
        EXPECT_DOUBLE_EQ(watcher->m_x, kWatcherX + 24 * ff);
    }
    game::SetV(watcher, VAR_ff, 0);
    const double x = watcher->m_x;
    Frames(10);
    EXPECT_DOUBLE_EQ(watcher->m_x, x);
}

// The station light's phase wraps only past 360: 360 stays for one step, then goes on at 5.
TEST_F(WorldHub, TheStationLightsPhaseWrapsPast360) {
    EnterWith();
    CInstance* light = game::Make(o_nowhere_light, kCornerX, 1000);
    game::SetV(light, VAR_dir, 355);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(light, VAR_dir), 360);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(light, VAR_dir), 5);
}

}  // namespace
