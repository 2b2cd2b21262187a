// The digital dimension's devices in room_game as the game builds it: link stations that come
// online by touch only once the power is on (one text and one sound per station, ever) and come
// back silently from the saved keys; the power switch's sequence at its steps and its silent
// restore; the bubbles emptied only right of the switch; locked doors and shutters with their
// invisible walls (never built on the player); the exit to the escape marker; a bubble's blinks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr const char* kOnline = "LINK STATION IS ONLINE";
constexpr double kSwitchX = 7784, kSwitchY = 496;
constexpr double kRrrStationX = 7784, kRrrStationY = 992;
constexpr double kUpperStationX = 2768, kUpperStationY = 2944;

class WorldDigital : public HubTest {
protected:
    // Sounds on OpenAL's loopback device: they advance only as far as the test mixes them.
    void SetUp() override {
        HubTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    // Mixes a second of what plays, so that the short effect tones end.
    static void Drain() {
        std::vector<float> out(2 * AUDIO_LOOPBACK_RATE);
        AudioDevice_Render(out.data(), AUDIO_LOOPBACK_RATE);
    }
    static int OnlineTexts() {
        int n = 0;
        for (CInstance* t : InstancesOf(o_checkpoint_text)) n += Text(t, VAR_text) == kOnline;
        return n;
    }
    static bool KeyOnline(const char* key) {
        return Builtin("ds_map_exists", {game::Global(GLOBAL_PORTALS_ACTIVE_DS), key}).Real() > 0.5;
    }
    static CInstance* StationNamed(const char* key) {
        for (CInstance* s : InstancesOf(o_link_station))
            if (Text(s, VAR_name) == key) return s;
        return nullptr;
    }
    static double CameraTarget() {
        CInstance* camera = First(o_viewer);
        return camera ? Var(camera, VAR_obj) : -1;
    }
    // The player falling onto whatever lies below (x, y), as after a jump.
    void DropAt(double x, double y) {
        game::MoveTo(player_, x, y);
        game::SetVspeed(player_, 1);
        game::SetGravity(player_, 0.5);
        game::Set(player_, VAR_air, 1);
    }
    static bool Alive(double id) { return game::Exists(id); }
    static void UserEvent(CInstance* i, int n) { game::Call(i, i, FUNC_event_user, {n}); }
    CInstance* Switch() { return PlacedAt(o_RRR_activate_power, kSwitchX, kSwitchY); }
};

TEST_F(WorldDigital, AStationIgnoresATouchBeforeThePowerAndComesOnlineOnceAfterIt) {
    EnterWith();
    CInstance* station = PlacedAt(o_link_station, kUpperStationX, kUpperStationY);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(Text(station, VAR_name), "surface_up");
    StandAt(kUpperStationX, kUpperStationY + 24);
    Frames(5);
    EXPECT_FLOAT_EQ(station->m_imageSpeed, 0);
    EXPECT_DOUBLE_EQ(Var(station, VAR_work), 0);
    EXPECT_FALSE(KeyOnline("surface_up"));
    EXPECT_EQ(OnlineTexts(), 0);
    EXPECT_FALSE(Playing(snd_link_station_activate));

    SetQuest("RRR_powerup");
    Frames(1);
    EXPECT_FLOAT_EQ(station->m_imageSpeed, 0.2f);
    EXPECT_DOUBLE_EQ(Var(station, VAR_work), 1);
    EXPECT_TRUE(KeyOnline("surface_up"));
    EXPECT_EQ(OnlineTexts(), 1);
    EXPECT_TRUE(Playing(snd_link_station_activate));
    // Still touching it: no second text, and the short sound is not started again.
    Drain();
    ASSERT_FALSE(Playing(snd_link_station_activate));
    Frames(30);
    EXPECT_EQ(OnlineTexts(), 1);
    EXPECT_FALSE(Playing(snd_link_station_activate));
    // Asked to come online again (as the power switch's sequence asks its station): nothing.
    UserEvent(station, 0);
    EXPECT_EQ(OnlineTexts(), 1);
    EXPECT_FALSE(Playing(snd_link_station_activate));
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// A key online since before the room started: the station turns at once, with no text or sound,
// even when touched.
TEST_F(WorldDigital, AStationOnlineBeforeTheRoomStartsShowsNoText) {
    EnterGame({}, [] {
        game::Script(twl_Script_Q_set, nullptr, nullptr, {"RRR_powerup"});
        Builtin("ds_map_add", {game::Global(GLOBAL_PORTALS_ACTIVE_DS), "castle_up", 1});
    });
    player_ = First(o_player);
    CInstance* station = StationNamed("castle_up");
    ASSERT_NE(station, nullptr);
    EXPECT_FLOAT_EQ(station->m_imageSpeed, 0.2f);
    EXPECT_DOUBLE_EQ(Var(station, VAR_work), 1);
    StandAt(station->m_x, station->m_y + 24);
    Frames(3);
    EXPECT_EQ(OnlineTexts(), 0);
    EXPECT_FALSE(Playing(snd_link_station_activate));
    for (CInstance* other : InstancesOf(o_link_station)) {
        if (other != station) {
            EXPECT_FLOAT_EQ(other->m_imageSpeed, 0) << Text(other, VAR_name);
        }
    }
}

// The press: landing on the switch's band. Then the doors at about 56 steps, the camera at 60, the
// station online at 120 and control back at 210.
TEST_F(WorldDigital, ThePowerSwitchRunsItsSequenceOnce) {
    EnterWith();
    // The figures float 3 pixels each way at a random phase, and the two nearest the switch's right
    // lie only 5 pixels apart in distance: in step with each other, the nearer stays the nearer
    // whatever the random numbers drawn before.
    for (CInstance* figure : Exactly(o_RRR_ressuracted_decor)) game::Set(figure, VAR_dir, 0);
    CInstance* power = Switch();
    ASSERT_NE(power, nullptr);
    CInstance* rrr = PlacedAt(o_link_station, kRrrStationX, kRrrStationY);
    CInstance* heaven = StationNamed("heaven");
    ASSERT_NE(rrr, nullptr);
    ASSERT_NE(heaven, nullptr);
    const auto doors = Exactly(o_RRR_door);
    ASSERT_EQ(doors.size(), 19u);
    DropAt(kSwitchX, kSwitchY - 20);
    ASSERT_TRUE(FramesUntil([&] { return power->m_imageIndex == 1; }, 20)) << "the switch was not pressed";
    EXPECT_TRUE(Quest("RRR_powerup"));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_TRUE(Playing(snd_button_push));
    EXPECT_TRUE(Playing(snd_rrr_power_on));
    EXPECT_TRUE(InstancesOf(o_RRR_server_portal).empty());
    for (CInstance* frame : InstancesOf(o_RRR_server_portal_border)) {
        EXPECT_FLOAT_EQ(frame->m_imageIndex, 0);
        EXPECT_FLOAT_EQ(frame->m_imageSpeed, 0);
    }
    // The heaven station turns and its key is online, without a text.
    EXPECT_FLOAT_EQ(heaven->m_imageSpeed, 0.2f);
    EXPECT_TRUE(KeyOnline("heaven"));
    EXPECT_EQ(OnlineTexts(), 0);
    EXPECT_DOUBLE_EQ(Var(power, VAR_link), rrr->m_id);
    // The figure, chamber and capsule nearest the switch's right are emptied.
    EXPECT_EQ(PlacedAt(o_RRR_ressuracted_decor, 7896, 1184), nullptr);
    EXPECT_NE(PlacedAt(o_RRR_ressuracted_decor, 7672, 1184), nullptr);
    EXPECT_FLOAT_EQ(PlacedAt(o_RRR_ressuracted_capsule, 7896, 1184)->m_imageSpeed, 0);
    EXPECT_FLOAT_EQ(PlacedAt(o_RRR_ressuracted_capsule, 7672, 1184)->m_imageSpeed, 0.5f);
    EXPECT_DOUBLE_EQ(Var(PlacedAt(o_RRR_capsule, 8120, 1656), VAR_empty), 1);
    EXPECT_DOUBLE_EQ(Var(PlacedAt(o_RRR_capsule, 7448, 1656), VAR_empty), 0);

    // Standing on the pressed switch: the press does not come again.
    const double alarm = game::VAt(power, VAR_alarm, 0);
    UserEvent(power, 0);
    EXPECT_DOUBLE_EQ(game::VAt(power, VAR_alarm, 0), alarm);

    int step = 0;
    auto until = [&](auto done, int limit) {
        for (; step < limit && !done(); ++step) Frames(1);
        return step;
    };
    const int doorsOpen = until([&] { return Var(doors[0], VAR_act) > 0.5; }, 400);
    EXPECT_GE(doorsOpen, 54);
    EXPECT_LE(doorsOpen, 58);
    EXPECT_TRUE(Playing(snd_rrr_door_open));
    for (CInstance* door : doors) EXPECT_FALSE(Alive(Var(door, VAR_wall)));
    const int camera = until([&] { return CameraTarget() == rrr->m_id; }, 400);
    EXPECT_NEAR(camera, 60, 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    const int online = until([&] { return OnlineTexts() > 0; }, 400);
    EXPECT_NEAR(online, 120, 1);
    EXPECT_EQ(OnlineTexts(), 1) << "one text in the whole sequence";
    EXPECT_TRUE(KeyOnline("RRR"));
    EXPECT_FLOAT_EQ(rrr->m_imageSpeed, 0.2f);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    // An alarm set by another alarm in the runner's alarm pass is counted down once in that same
    // pass: the 60 and 90 steps after the camera alarm end a step early each.
    const int control = until([&] { return Var(player_, VAR_control) > 0.5; }, 400);
    EXPECT_GE(control, 208);
    EXPECT_LE(control, 210);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    CInstance* unlocker = First(o_RRR_unlocker);
    ASSERT_NE(unlocker, nullptr);
    EXPECT_FLOAT_EQ(unlocker->m_imageSpeed, 0.25f);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// With no link station in the room the sequence still ends: the camera stays on the player and
// control comes back.
TEST_F(WorldDigital, WithoutAStationThePowerSequenceStillGivesControlBack) {
    EnterWith();
    for (CInstance* s : InstancesOf(o_link_station)) Command_InstanceDestroy(s);
    Frames(1);
    DropAt(kSwitchX, kSwitchY - 20);
    ASSERT_TRUE(FramesUntil([&] { return Quest("RRR_powerup"); }, 20));
    EXPECT_DOUBLE_EQ(Var(Switch(), VAR_link), game::noone);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    for (int k = 0; k < 230; ++k) {
        Frames(1);
        ASSERT_DOUBLE_EQ(CameraTarget(), player_->m_id) << "step " << k;
    }
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// At an online station the map opens in the step "action" is pressed, and never a second one
// while it exists, however long the key is held.
TEST_F(WorldDigital, HoldingActionAtAnOnlineStationOpensOneMap) {
    EnterGame({}, [] { Builtin("ds_map_add", {game::Global(GLOBAL_PORTALS_ACTIVE_DS), "surface_up", 1}); });
    player_ = First(o_player);
    CInstance* station = StationNamed("surface_up");
    ASSERT_NE(station, nullptr);
    StandAt(station->m_x, station->m_y + 24);
    Frames(2);
    EXPECT_TRUE(InstancesOf(o_link_control).empty());
    KeyDown('X');
    Frames(1);
    ASSERT_EQ(InstancesOf(o_link_control).size(), 1u);
    CInstance* map = InstancesOf(o_link_control).front();
    EXPECT_DOUBLE_EQ(map->m_x, station->m_x);
    EXPECT_DOUBLE_EQ(map->m_y, station->m_y);
    for (int k = 0; k < 20; ++k) {
        Frames(1);
        EXPECT_EQ(InstancesOf(o_link_control).size(), 1u) << "step " << k;
    }
    KeyUp('X');
    Frames(1);
    EXPECT_EQ(InstancesOf(o_link_control).size(), 1u);
}

// Pads keep no destination but the one the creation code gives; amplifiers stay hidden at a
// quarter alpha, tinted cyan, until the super jump is gained.
TEST_F(WorldDigital, PadsAndAmplifiersAsPlaced) {
    EnterWith();
    const auto pads = Exactly(o_teleporter);
    ASSERT_EQ(pads.size(), 4u);
    for (CInstance* pad : pads) {
        const bool coded = pad->m_xstart == 7048 && pad->m_ystart == 5184;
        EXPECT_DOUBLE_EQ(Var(pad, VAR_destination), coded ? o_underworld_portal_point : game::noone) << pad->m_xstart;
        EXPECT_FLOAT_EQ(pad->m_imageSpeed, 0);
    }
    const auto amplifiers = Exactly(o_jump_amplify);
    ASSERT_EQ(amplifiers.size(), 20u);
    for (CInstance* a : amplifiers) {
        EXPECT_FALSE(a->m_visible);
        EXPECT_FLOAT_EQ(a->m_imageAlpha, 0.25f);
        EXPECT_EQ(a->m_imageBlend, static_cast<uint32_t>(game::c_aqua));
    }
}

// The bubbles right of the switch's x are emptied, those left of it kept; at the press and at a
// powered room start alike.
TEST_F(WorldDigital, BubblesEitherSideOfTheSwitchAreEmptiedOrKept) {
    for (bool restored : {false, true}) {
        if (restored) {
            EnterWith({"RRR_powerup"});
        } else {
            EnterWith();
            DropAt(kSwitchX, kSwitchY - 20);
            ASSERT_TRUE(FramesUntil([&] { return Quest("RRR_powerup"); }, 20));
        }
        struct Case {
            double x;
            double empty;
        };
        for (Case c : {Case{7232, 0}, {7280, 0}, {7328, 0}, {8240, 1}, {8288, 1}, {8336, 1}}) {
            CInstance* bubble = PlacedAt(o_RRR_drainer, c.x, 1368);
            ASSERT_NE(bubble, nullptr) << c.x;
            EXPECT_DOUBLE_EQ(Var(bubble, VAR_empty), c.empty) << c.x << (restored ? " restored" : " pressed");
        }
        End();
        GameTest::SetUp();
    }
}

// A loaded game with the power on: the dimension as the sequence left it, without a sound, with
// the player's control and the camera untouched.
TEST_F(WorldDigital, APoweredRoomStartRestoresTheDimensionSilently) {
    EnterWith({"RRR_powerup"});
    Frames(1);
    EXPECT_FLOAT_EQ(Switch()->m_imageIndex, 1);
    EXPECT_TRUE(InstancesOf(o_RRR_server_portal).empty());
    for (CInstance* door : Exactly(o_RRR_door)) {
        EXPECT_DOUBLE_EQ(Var(door, VAR_act), 2);
        EXPECT_FLOAT_EQ(door->m_imageIndex, 12);
        EXPECT_FALSE(Alive(Var(door, VAR_wall)));
    }
    CInstance* unlocker = First(o_RRR_unlocker);
    ASSERT_NE(unlocker, nullptr);
    EXPECT_FLOAT_EQ(unlocker->m_imageSpeed, 0.25f);
    EXPECT_GE(unlocker->m_imageIndex, 24);
    EXPECT_EQ(PlacedAt(o_RRR_ressuracted_decor, 7896, 1184), nullptr);
    EXPECT_FALSE(Playing(snd_rrr_door_open));
    EXPECT_FALSE(Playing(snd_rrr_power_on));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(CameraTarget(), player_->m_id);
    EXPECT_EQ(OnlineTexts(), 0);
    EXPECT_FALSE(KeyOnline("heaven")) << "the stations restore themselves from the saved keys only";
}

TEST_F(WorldDigital, ALockedDoorsPassageIsFreeInTheStepItOpens) {
    EnterWith();
    CInstance* door = Exactly(o_RRR_door).front();
    CInstance* wall = game::Find(Var(door, VAR_wall));
    ASSERT_NE(wall, nullptr);
    EXPECT_FALSE(wall->m_visible);
    EXPECT_DOUBLE_EQ(Var(wall, VAR_width), 16);
    EXPECT_DOUBLE_EQ(Var(wall, VAR_height), 32);
    EXPECT_FLOAT_EQ(wall->m_imageYscale, 2);
    const double wallId = wall->m_id;
    UserEvent(door, 0);
    EXPECT_FALSE(Alive(wallId));
    EXPECT_FLOAT_EQ(door->m_imageIndex, 0);
    Frames(23);
    EXPECT_DOUBLE_EQ(Var(door, VAR_act), 1);
    Frames(2);
    EXPECT_DOUBLE_EQ(Var(door, VAR_act), 2);
    EXPECT_FLOAT_EQ(door->m_imageIndex, 12);
    UserEvent(door, 0);  // a second time: no wall, and straight back to open
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(door, VAR_act), 2);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// A shutter closing with the player in its doorway never builds its wall; closed with the player
// clear, it gets its wall in the first step (32 x 16 when turned), and keeps it while it opens.
TEST_F(WorldDigital, AShutterNeverBuildsItsWallOnThePlayer) {
    EnterWith();
    CInstance* upright = PlacedAt(o_RRR_closing_door, 7608, 944);
    CInstance* turned = PlacedAt(o_RRR_closing_door, 7784, 760);
    ASSERT_NE(upright, nullptr);
    ASSERT_NE(turned, nullptr);
    EXPECT_FLOAT_EQ(upright->m_imageIndex, 12);
    EXPECT_FALSE(Alive(Var(upright, VAR_wall)));

    StandAt(7608, 960);  // in the upright shutter's doorway
    UserEvent(upright, 1);
    for (int k = 0; k < 30; ++k) {
        Frames(1);
        ASSERT_FALSE(Alive(Var(upright, VAR_wall))) << "a wall on the player at step " << k;
    }
    EXPECT_DOUBLE_EQ(Var(upright, VAR_act), 2);
    EXPECT_FLOAT_EQ(upright->m_imageIndex, 0);

    StandInTheCorner(player_, 1000);
    struct Case {
        CInstance* door;
        double width, height;
    };
    for (Case c : {Case{turned, 32, 16}, Case{PlacedAt(o_RRR_closing_door, 7960, 944), 16, 32}}) {
        ASSERT_NE(c.door, nullptr);
        UserEvent(c.door, 1);
        Frames(1);
        CInstance* wall = game::Find(Var(c.door, VAR_wall));
        ASSERT_NE(wall, nullptr) << c.width;
        EXPECT_DOUBLE_EQ(Var(c.door, VAR_act), 1) << "long before the picture is shut";
        EXPECT_DOUBLE_EQ(Var(wall, VAR_width), c.width);
        EXPECT_DOUBLE_EQ(Var(wall, VAR_height), c.height);
        EXPECT_FLOAT_EQ(wall->m_imageXscale, c.width / 16);
        EXPECT_FLOAT_EQ(wall->m_imageYscale, c.height / 16);
        Frames(30);
        EXPECT_DOUBLE_EQ(Var(c.door, VAR_act), 2);
        game::Set(c.door, VAR_act, 3);
        const double wallId = wall->m_id;
        Frames(23);
        EXPECT_TRUE(Alive(wallId)) << "blocking until the last frame";
        Frames(3);
        EXPECT_FALSE(Alive(wallId));
        EXPECT_DOUBLE_EQ(Var(c.door, VAR_act), 0);
    }
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// The exit moves the player to the escape marker in the step of the touch, the view with it, once
// per flash; with the marker gone it takes nobody anywhere.
TEST_F(WorldDigital, TheExitMovesThePlayerToTheEscapeMarker) {
    EnterWith();
    CInstance* exit = PlacedAt(o_RRR_exit, 7784, 2360);
    ASSERT_NE(exit, nullptr);
    EXPECT_TRUE(Playing(snd_portal_open)) << "the exit sounds its opening at the room's start";
    EXPECT_DOUBLE_EQ(Var(exit, VAR_destination), First(o_nowhere_escape)->m_id);
    StandAt(7784, 2370);
    Frames(1);
    EXPECT_DOUBLE_EQ(player_->m_x, 7344);
    EXPECT_DOUBLE_EQ(player_->m_y, 5160);
    EXPECT_EQ(InstancesOf(o_portal_flash).size(), 1u);
    const game::ViewArea view = game::View0(player_);
    EXPECT_LE(view.x, 7344);
    EXPECT_GE(view.x + view.w, 7344);
    EXPECT_LE(view.y, 5160);
    EXPECT_GE(view.y + view.h, 5160);
    StandAt(7784, 2370);
    Frames(1);
    EXPECT_DOUBLE_EQ(player_->m_x, 7784) << "no second jump while the flash shows";

    ASSERT_TRUE(FramesUntil([] { return InstancesOf(o_portal_flash).empty(); }, 10));
    for (CInstance* marker : InstancesOf(o_nowhere_escape)) Command_InstanceDestroy(marker);
    Frames(1);
    StandAt(7784, 2370);
    Frames(3);
    EXPECT_DOUBLE_EQ(player_->m_x, 7784);
    EXPECT_TRUE(InstancesOf(o_portal_flash).empty());
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// A bubble's hero blinks violet 30 steps after its creation for 5 steps, then stays grey 35 to 50.
TEST_F(WorldDigital, ABubbleBlinksOnItsTimes) {
    EnterWith();
    CInstance* bubble = game::Make(o_RRR_drainer, kCornerX, 600);
    ASSERT_NE(bubble, nullptr);
    int step = 0;
    auto run = [&](double act) {
        int n = 0;
        while (Var(bubble, VAR_act) == act && n < 100) {
            Frames(1);
            ++n;
        }
        return n;
    };
    step = run(0);
    EXPECT_NEAR(step, 30, 1);
    EXPECT_EQ(run(1), 5);
    for (int k = 0; k < 4; ++k) {
        const int grey = run(0);
        EXPECT_GE(grey, 35);
        EXPECT_LE(grey, 50);
        EXPECT_EQ(run(1), 5);
    }
}

}  // namespace

namespace {

// The whole play: Continue Journey at the checkpoint under the power switch, the switch pressed by
// the player, the checkpoint's save; the game restarted from its menu; the dimension's station,
// online again from the save, opens the map, and the map travels to the heaven station the switch
// put online.
class WorldDigitalPlay : public leveltest::LevelTest {
protected:
    // A save as the game writes it (empty lists, no station online) naming `checkpoint`.
    void WriteSave(const char* checkpoint) {
        const game::Val list = Builtin("ds_list_create"), map = Builtin("ds_map_create");
        const game::Val listText = Builtin("ds_list_write", {list}), mapText = Builtin("ds_map_write", {map});
        Builtin("ds_list_add", {list, "vampire_defeat"});
        const game::Val questText = Builtin("ds_list_write", {list});
        std::filesystem::create_directories(SaveFolder());
        std::ofstream out(SaveFolder() + "save.data", std::ios::binary);
        out << listText.Text() << "\n"
            << listText.Text() << "\n"
            << listText.Text() << "\n"
            << mapText.Text() << "\n"
            << checkpoint << "\n0\n";
        Builtin("ds_list_destroy", {list});
        Builtin("ds_map_destroy", {map});
    }
    static bool Quest(const char* flag) {
        return game::Script(twl_Script_Q_check, nullptr, nullptr, {flag}).Real() > 0.5;
    }
    // The dimension's checkpoints are graves, which save the vampire form only. A game loaded past
    // the castle's boss has that form back from the boss's after-state at room start, which is not
    // built yet: the player's own grant stands in for it (with "vampire_defeat" in the save it
    // starts no timer of its own).
    static void VampireForm(CInstance* player) { twl_Object_o_player_Other_12(player, player); }
    static bool KeyOnline(const char* key) {
        return Builtin("ds_map_exists", {game::Global(GLOBAL_PORTALS_ACTIVE_DS), key}).Real() > 0.5;
    }
    static int OnlineTexts() {
        int n = 0;
        for (CInstance* t : InstancesOf(o_checkpoint_text)) n += Text(t, VAR_text) == kOnline;
        return n;
    }
    // Runs `n` frames, printing the player's place each step when WORLD_TRACE is set.
    void Play(int n) {
        const bool trace = std::getenv("WORLD_TRACE") != nullptr;
        for (int k = 0; k < n && Running(); ++k) {
            Frames(1);
            if (!trace) continue;
            if (CInstance* p = First(o_player))
                std::printf("%d: %.1f %.1f air %.0f control %.0f\n", step_, p->m_x, p->m_y, Var(p, VAR_air),
                            Var(p, VAR_control));
            ++step_;
        }
    }
    int step_ = 0;
};

TEST_F(WorldDigitalPlay, ThePowerSavedWithTheCheckpointThenAfterARestartTheMapTravelsToHeaven) {
    StartRecorded("rrr_power_save.input", "power.rec");
    WriteSave("rrr_roof");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "Continue Journey";
    CInstance* player = First(o_player);
    ASSERT_NE(player, nullptr);
    EXPECT_DOUBLE_EQ(player->m_x, 7784);
    EXPECT_NEAR(player->m_y, 686, 2);
    VampireForm(player);
    CInstance* power = PlacedAt(o_RRR_activate_power, kSwitchX, kSwitchY);
    CInstance* rrr = PlacedAt(o_link_station, kRrrStationX, kRrrStationY);
    ASSERT_NE(power, nullptr);
    ASSERT_NE(rrr, nullptr);
    Play(600);
    EXPECT_TRUE(Quest("RRR_powerup")) << "the switch was pressed";
    EXPECT_FLOAT_EQ(power->m_imageIndex, 1);
    EXPECT_FLOAT_EQ(rrr->m_imageSpeed, 0.2f);
    EXPECT_TRUE(KeyOnline("RRR"));
    EXPECT_TRUE(KeyOnline("heaven"));
    EXPECT_DOUBLE_EQ(Var(player, VAR_control), 1);
    EXPECT_STREQ(game::Val(*Code_GlobalSlot(GLOBAL_CHECKPOINT)).Text(), "rrr_roof");
    const double savedSize = Builtin("ds_map_size", {game::Global(GLOBAL_PORTALS_ACTIVE)}).Real();  // the saved twin
    EXPECT_DOUBLE_EQ(savedSize, 2) << "the checkpoint saved the two online keys";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");

    // The game restarted: Continue Journey, down to the station, the map, to heaven.
    End();
    StartRecorded("rrr_map_travel.input", "travel.rec");
    ASSERT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "Continue Journey";
    player = First(o_player);
    ASSERT_NE(player, nullptr);
    VampireForm(player);
    rrr = PlacedAt(o_link_station, kRrrStationX, kRrrStationY);
    ASSERT_NE(rrr, nullptr);
    EXPECT_FLOAT_EQ(rrr->m_imageSpeed, 0.2f) << "online again from the save";
    EXPECT_TRUE(Quest("RRR_powerup"));
    step_ = 0;
    bool mapOpened = false;
    CInstance* heaven = nullptr;
    for (CInstance* s : InstancesOf(o_link_station))
        if (Text(s, VAR_name) == "heaven") heaven = s;
    ASSERT_NE(heaven, nullptr);
    const double heavenX = heaven->m_x, heavenY = heaven->m_y;
    // Where the map put the player, seen in the step it closed (heaven's hazards may kill the
    // player afterwards, and the room start again).
    double arrivedX = -1, arrivedY = -1;
    for (int k = 0; k < 480 && Running(); ++k) {
        const bool open = !InstancesOf(o_link_control).empty();
        Play(1);
        mapOpened = mapOpened || !InstancesOf(o_link_control).empty();
        CInstance* now = First(o_player);
        if (open && InstancesOf(o_link_control).empty() && arrivedX < 0 && now) {
            arrivedX = now->m_x;
            arrivedY = now->m_y;
        }
        EXPECT_EQ(OnlineTexts(), 0) << "the restored station shows no text";
    }
    EXPECT_TRUE(mapOpened);
    EXPECT_DOUBLE_EQ(arrivedX, heavenX);
    EXPECT_NEAR(arrivedY, heavenY, 24);
    EXPECT_TRUE(InstancesOf(o_link_control).empty());
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
