// The transport coffin in room_game: its shaft measured down to the handle, the ride's timeline
// (boarding, 50 steps of charge, 60 of shaking, the drop through the graveyard floor with one
// burst of ground, the landing at y 5696, 50 steps of discharge, the empty rise home), the
// map-end barriers out for the whole ride, the death lights, the bottom beam and its flag on the
// first arrival only, the beam restored at room start without its sound, the rails drawn only
// during a ride, and a coffin with no handle below it that never takes the player.
#include <set>

#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/DrawnQuads.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

constexpr double kHomeX = 544, kHomeY = 3856, kLanding = 5696;

class DevicesCoffin : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    void Enter(const std::function<void()>& beforeRoom = {}) {
        EnterGame({}, beforeRoom);
        coffin_ = PlacedAt(o_transport_coffin, kHomeX, kHomeY);
        player_ = First(o_player);
        ASSERT_NE(coffin_, nullptr);
        ASSERT_NE(player_, nullptr);
    }
    double Act() const { return Var(coffin_, VAR_act); }
    double Focus() const { return Var(coffin_, VAR_focus); }
    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).Real() > 0.5; }
    static double QuestSize() { return Builtin("ds_list_size", {game::GlobalReal(GLOBAL_QUEST)}).Real(); }
    bool Lit() const { return game::Flag(game::Script(twl_Script_Q_check, player_, player_, {"coffin_light"})); }
    // The player steps into the waiting coffin.
    void StepIn() {
        game::MoveTo(player_, coffin_->m_x, coffin_->m_y);
        player_->SetVspeed(0);
        Frames(1);
    }
    // Sprites drawn in one frame in the rails' colour, the camera looking at the shaft's middle.
    int RailsDrawn() {
        if (!shaft_) shaft_ = game::Make(o_underworld_portal_point, kHomeX, 4300);
        game::SetVisible(shaft_, false);  // only a point to look at
        Device()->draws.clear();
        CInstance* camera = First(o_viewer);
        game::Set(camera, VAR_obj, shaft_->m_id);
        game::Call(camera, camera, FUNC_event_user, {0});
        Frames(1);
        int rails = 0;
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if ((q.argb & 0xFFFFFFu) == kRailColour) ++rails;
        return rails;
    }
    static constexpr uint32_t kRailColour = 0x990099;  // fuchsia merged 0.4 towards black
    CInstance* shaft_ = nullptr;
    CInstance* coffin_ = nullptr;
    CInstance* player_ = nullptr;
};

TEST_F(DevicesCoffin, TheShaftReachesTheHandleAndTheCoffinWaitsBobbing) {
    Enter();
    EXPECT_DOUBLE_EQ(Var(coffin_, VAR_len), 864);
    EXPECT_EQ(coffin_->m_imageBlend, static_cast<uint32_t>(game::c_maroon));
    EXPECT_EQ(Exactly(o_death_light).size(), 6u);
    for (CInstance* light : Exactly(o_death_light)) EXPECT_FALSE(light->m_visible);
    double low = kHomeY, high = kHomeY;
    for (int k = 0; k < 180; ++k) {
        Frames(1);
        low = std::min<double>(low, coffin_->m_y);
        high = std::max<double>(high, coffin_->m_y);
        ASSERT_DOUBLE_EQ(Act(), 0);
    }
    EXPECT_DOUBLE_EQ(high, kHomeY + 4);
    EXPECT_DOUBLE_EQ(low, kHomeY - 4);
}

TEST_F(DevicesCoffin, ARideFromTheGraveyardToTheBottomAndBack) {
    Enter();
    ASSERT_EQ(Exactly(o_end_map).size(), 2u);
    // The ground's pieces made at the handle, each counted once (they fall and vanish in under
    // two seconds).
    std::set<int> burst;
    auto countBurst = [&burst] {
        for (CInstance* p : Exactly(o_death_ground))
            if (p->m_ystart == 4744 - 24) burst.insert(p->m_id);
    };
    StepIn();
    // Boarded in that step: charging already, the player held inside, the barriers out.
    EXPECT_DOUBLE_EQ(Act(), 1);
    EXPECT_NEAR(Focus(), 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(player_->m_x, coffin_->m_x);
    EXPECT_DOUBLE_EQ(player_->m_y, coffin_->m_y);
    EXPECT_TRUE(Exactly(o_end_map).empty());
    EXPECT_DOUBLE_EQ(game::GlobalReal(GLOBAL_MUSIC), -1);
    EXPECT_TRUE(Playing(snd_coffin_activate));
    // 49 more steps of charge, then charged: the death lights start to blink.
    Frames(49);
    EXPECT_DOUBLE_EQ(Act(), 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(), 2);
    EXPECT_TRUE(Playing(snd_death_free));
    for (CInstance* light : Exactly(o_death_light)) EXPECT_DOUBLE_EQ(Var(light, VAR_die), 0);
    Frames(59);
    EXPECT_DOUBLE_EQ(Act(), 2);
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(), 3);
    EXPECT_TRUE(Playing(snd_coffin_fly));
    for (CInstance* light : Exactly(o_death_light)) {
        EXPECT_TRUE(light->m_visible);
        EXPECT_DOUBLE_EQ(Var(light, VAR_die), 1);
    }
    // The fall: capped at 8 pixels a step in the step (the motion then adds one step's gravity), one
    // burst of ground at the handle, no death on the way.
    int falling = 0;
    while (game::Eq(Act(), 3) && falling < 400) {
        Frames(1);
        ++falling;
        countBurst();
        ASSERT_LE(coffin_->m_vspeed, 8.2f + 1e-5f);
        ASSERT_LT(Var(player_, VAR_die), 0.5) << "at y " << coffin_->m_y;
        ASSERT_TRUE(Exactly(o_end_map).empty());
    }
    EXPECT_GT(falling, 230);
    EXPECT_LT(falling, 270);
    EXPECT_DOUBLE_EQ(Act(), 4);
    EXPECT_DOUBLE_EQ(coffin_->m_y, kLanding);
    EXPECT_DOUBLE_EQ(Var(coffin_, VAR_y_land), kLanding);
    EXPECT_DOUBLE_EQ(Var(coffin_, VAR_is_grounded), 1);
    EXPECT_EQ(burst.size(), 20u);
    // 50 steps of discharge, then the player is out, the beam lit and the flag set.
    Frames(49);
    EXPECT_FALSE(Playing(snd_coffin_fly)) << "the flight's loop ends with the landing";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_FALSE(Lit());
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(), 5);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(player_->m_x, kHomeX);
    EXPECT_DOUBLE_EQ(player_->m_y, kLanding);
    EXPECT_TRUE(Lit());
    CInstance* beam = PlacedAt(o_bottom_light, 544, 5720);
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(beam->m_visible);
    EXPECT_TRUE(Playing(snd_coffin_light));
    // The empty coffin rises; the player stays where it was let out.
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 0); }, 200));
    EXPECT_DOUBLE_EQ(coffin_->m_y, kHomeY);
    EXPECT_DOUBLE_EQ(Var(coffin_, VAR_is_grounded), 0);
    EXPECT_EQ(Exactly(o_end_map).size(), 2u);
    for (CInstance* light : Exactly(o_death_light)) EXPECT_FALSE(light->m_visible);
    EXPECT_NEAR(player_->m_x, kHomeX, 0.01);
    EXPECT_GT(player_->m_y, 5690);
    EXPECT_LT(Var(player_, VAR_die), 0.5);

    // A second ride neither performs the beam's event again nor sets the flag twice, and makes
    // one more burst.
    const double flags = QuestSize();
    StepIn();
    ASSERT_DOUBLE_EQ(Act(), 1);
    ASSERT_TRUE(FramesUntil(
        [this, &countBurst] {
            countBurst();
            return game::Eq(Act(), 5);
        },
        600));
    EXPECT_DOUBLE_EQ(QuestSize(), flags);
    EXPECT_EQ(burst.size(), 40u);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

// While it rises empty it cannot be boarded; at home it can at once.
TEST_F(DevicesCoffin, NoBoardingUntilItIsHome) {
    Enter();
    StepIn();
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 5); }, 600));
    Frames(2);
    game::MoveTo(player_, coffin_->m_x, coffin_->m_y);
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(), 5);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
}

TEST_F(DevicesCoffin, TheRailsShowOnlyDuringARide) {
    Enter();
    EXPECT_EQ(RailsDrawn(), 0);
    StepIn();
    // 48 rails from y 3952 to 4704, whichever of them the view shows.
    const int during = RailsDrawn();
    EXPECT_GT(during, 0);
    EXPECT_LE(during, 48);
}

// A continued game that already reached the bottom: the beam is on at full strength at once,
// without the switching-on sound.
TEST_F(DevicesCoffin, TheRoomStartRestoresTheBeamSilently) {
    Enter([] {
        CInstance* loader = First(o_menu_control);
        game::Script(twl_Script_Q_set, loader, loader, {"coffin_light"});
    });
    CInstance* beam = PlacedAt(o_bottom_light, 544, 5720);
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(beam->m_visible);
    EXPECT_FLOAT_EQ(beam->m_imageAlpha, 1);
    EXPECT_FALSE(Playing(snd_coffin_light));
}

// Without a handle below there is no shaft: the coffin stays inert and never takes the player.
TEST_F(DevicesCoffin, ACoffinWithNoHandleBelowStaysInert) {
    Enter();
    CInstance* lost = game::Make(o_transport_coffin, kCornerX, 1000);
    ASSERT_NE(lost, nullptr);
    Builtin("event_perform", {game::ev_other, game::ev_room_start}, lost);
    ASSERT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
    EXPECT_DOUBLE_EQ(Var(lost, VAR_len), 0);
    for (int k = 0; k < 30; ++k) {
        game::MoveTo(player_, lost->m_x, lost->m_y);
        player_->SetVspeed(0);
        Frames(1);
        ASSERT_DOUBLE_EQ(Var(lost, VAR_act), 0) << k;
    }
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_EQ(Exactly(o_end_map).size(), 2u);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
