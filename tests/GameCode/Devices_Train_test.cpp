// The train in room_game: held at its barrier without a ticket, braking into the stations with
// one, the 175-step trip and 150-step stop, the passenger carried hidden and let out at the far
// station with control back, the single ticket spent by a ride (a pass kept), boarding refused
// while it is under way or still holds a delivered passenger, the signs' pictures, and its sounds
// heard only near the view. Sounds are checked on OpenAL Soft's loopback device.
#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/LevelFixture.h"

using namespace leveltest;

namespace {

constexpr double kBarrier = 6320, kLeft = 5304, kRight = 7280, kTrack = 5944;

class DevicesTrain : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
        EnterGame();
        train_ = PlacedAt(o_train, kBarrier, kTrack);
        player_ = First(o_player);
        ASSERT_NE(train_, nullptr);
        ASSERT_NE(player_, nullptr);
    }
    static void Ticket(double kind) { game::SetGlobal(GLOBAL_HAVE_TICKET, kind); }
    double Act() const { return Var(train_, VAR_act); }
    double Hsp() const { return Var(train_, VAR_hsp); }
    double Passenger() const { return Var(train_, VAR_pick_player); }
    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).Real() > 0.5; }
    // The camera looks at the train from now on (or back at the player).
    void Watch(CInstance* target) {
        CInstance* camera = First(o_viewer);
        ASSERT_NE(camera, nullptr);
        game::Set(camera, VAR_obj, target->m_id);
        game::Call(camera, camera, FUNC_event_user, {0});  // snapped there
    }
    // Runs until the train stands in a station; whether it did within `limit` frames.
    bool UntilStanding(int limit = 400) {
        return FramesUntil([this] { return game::Eq(Act(), 0); }, limit);
    }
    // The player stands in the door of the standing train's car on the side of `dx`, with
    // control, and the step's collisions take it aboard.
    void WalkIntoTheDoor(double dx) {
        game::MoveTo(player_, train_->m_x + dx, kTrack);
        player_->SetVspeed(0);
        player_->m_gravity = 0;
        game::Set(player_, VAR_control, 1);
        Frames(1);
    }
    CInstance* train_ = nullptr;
    CInstance* player_ = nullptr;
};

TEST_F(DevicesTrain, WithoutATicketItWaitsAtTheBarrierAtFullSpeed) {
    ASSERT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 0);
    Frames(200);
    EXPECT_DOUBLE_EQ(train_->m_x, kBarrier);
    EXPECT_DOUBLE_EQ(Hsp(), 16);
    EXPECT_DOUBLE_EQ(Var(train_, VAR_img), 0);
    EXPECT_DOUBLE_EQ(Act(), 1);
    EXPECT_DOUBLE_EQ(Var(train_, VAR_side), -1);
    // Both signs show "no ticket", 20 steps lit and 20 dark.
    const auto signs = Exactly(o_train_info);
    ASSERT_EQ(signs.size(), 2u);
    for (CInstance* sign : signs) EXPECT_DOUBLE_EQ(Var(sign, VAR_index), 1);
    const double lit = Var(signs[0], VAR_vis);
    int changes = 0;
    for (int k = 0; k < 80; ++k) {
        const double before = Var(signs[0], VAR_vis);
        Frames(1);
        changes += Var(signs[0], VAR_vis) != before;
    }
    EXPECT_EQ(changes, 4);
    EXPECT_DOUBLE_EQ(Var(signs[0], VAR_vis), lit);
    EXPECT_EQ(PlacedAt(o_train_info, 5504, 5904)->m_imageBlend, 0x004000u);
    EXPECT_EQ(PlacedAt(o_train_info, 7189, 5808)->m_imageBlend, 0x000080u);
}

TEST_F(DevicesTrain, ATicketLetsItBrakeIntoTheLeftStationAndTheSignsFollow) {
    Frames(40);  // up to full speed at the barrier
    ASSERT_DOUBLE_EQ(Hsp(), 16);
    Ticket(1);
    double firstBrake = 0;
    ASSERT_TRUE(FramesUntil(
        [&] {
            if (firstBrake == 0 && Hsp() < 16) firstBrake = train_->m_x;
            return game::Eq(Act(), 0);
        },
        200));
    // It brakes inside the last 128 pixels, crawls at 1 and stops exactly at the station.
    EXPECT_LE(firstBrake, kLeft + 128);
    EXPECT_GT(firstBrake, kLeft + 128 - 16);
    EXPECT_DOUBLE_EQ(train_->m_x, kLeft);
    EXPECT_DOUBLE_EQ(Hsp(), 0);
    EXPECT_DOUBLE_EQ(Var(train_, VAR_img), 5);
    EXPECT_DOUBLE_EQ(Var(train_, VAR_side), -1);
    for (CInstance* sign : Exactly(o_train_info)) EXPECT_DOUBLE_EQ(Var(sign, VAR_index), 2);
    // Stands 150 steps, then turns back towards the right.
    Frames(149);
    EXPECT_DOUBLE_EQ(Act(), 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Act(), 1);
    EXPECT_DOUBLE_EQ(Var(train_, VAR_side), 1);
    for (CInstance* sign : Exactly(o_train_info)) EXPECT_DOUBLE_EQ(Var(sign, VAR_index), 5);
}

// The trip from the left station: doors close, speed builds, the first braking step at x 7152
// (step 142), arrival with the doors open at step 175.
TEST_F(DevicesTrain, ATripTakes175StepsFromTheAlarmAndTheBrakesSoundOnTheFirstBrakingStep) {
    Ticket(2);
    ASSERT_TRUE(UntilStanding());
    ASSERT_DOUBLE_EQ(train_->m_x, kLeft);
    Watch(train_);
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    EXPECT_TRUE(Playing(snd_train_start));
    int steps = 1;  // the alarm's frame is the trip's first step
    int brakeStep = 0;
    double brakeX = 0;
    bool brakeHeard = false;
    while (!game::Eq(Act(), 0) && steps < 400) {
        CInstance* camera = First(o_viewer);
        game::Call(camera, camera, FUNC_event_user, {0});  // the view keeps up with the train
        const double before = Hsp();
        Frames(1);
        ++steps;
        if (brakeStep == 0 && before == 16 && Hsp() < 16) {
            brakeStep = steps;
            brakeX = train_->m_x;
            brakeHeard = Playing(snd_train_break);
        }
    }
    EXPECT_EQ(steps, 175);
    EXPECT_DOUBLE_EQ(train_->m_x, kRight);
    EXPECT_EQ(brakeStep, 142);
    EXPECT_DOUBLE_EQ(brakeX, 7152);
    EXPECT_TRUE(brakeHeard);
    EXPECT_TRUE(Playing(snd_train_stop));
    for (CInstance* sign : Exactly(o_train_info)) EXPECT_DOUBLE_EQ(Var(sign, VAR_index), 4);
}

TEST_F(DevicesTrain, FarFromTheViewItIsSilent) {
    Ticket(1);
    bool heard = false;
    for (int k = 0; k < 500; ++k) {
        Frames(1);
        heard = heard || Playing(snd_train_break) || Playing(snd_train_stop) || Playing(snd_train_start);
    }
    EXPECT_FALSE(heard);
    EXPECT_GE(Var(train_, VAR_side), 1) << "it made a stop and left again";
}

// A ride from the left station: the player vanishes into the door, rides at the front car and is
// let out at the right station at x 7328 visible, with control and counted as standing; the
// single ticket is spent on arrival, not at boarding.
TEST_F(DevicesTrain, APassengerIsDeliveredAtTheFarStationAndTheTicketIsSpent) {
    Ticket(1);
    ASSERT_TRUE(UntilStanding());
    WalkIntoTheDoor(-48);
    ASSERT_DOUBLE_EQ(Passenger(), 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_FALSE(player_->m_visible);
    EXPECT_DOUBLE_EQ(player_->m_x, kLeft - 48) << "the front car heading left";
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 1);
    EXPECT_EQ(Exactly(o_ticket_use).size(), 1u);
    EXPECT_DOUBLE_EQ(game::Script(twl_Script_Q_check, player_, player_, {"ride_train"}).Real(), 1);
    // Keys do nothing aboard; the player follows the train every step.
    KeyDown(game::vk_left);
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    for (int k = 0; k < 60; ++k) {
        Frames(1);
        ASSERT_DOUBLE_EQ(player_->m_x, train_->m_x + 48) << k;
        ASSERT_DOUBLE_EQ(player_->m_y, kTrack);
        ASSERT_FALSE(player_->m_visible);
    }
    KeyUp(game::vk_left);
    ASSERT_TRUE(UntilStanding());
    EXPECT_DOUBLE_EQ(train_->m_x, kRight);
    EXPECT_DOUBLE_EQ(player_->m_x, kRight + 48);
    EXPECT_DOUBLE_EQ(player_->m_y, kTrack);
    EXPECT_TRUE(player_->m_visible);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_air), 0);
    EXPECT_DOUBLE_EQ(player_->m_depth, 0);
    EXPECT_DOUBLE_EQ(Passenger(), 2);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 0);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(DevicesTrain, APassIsKeptAfterTheRide) {
    Ticket(2);
    ASSERT_TRUE(UntilStanding());
    WalkIntoTheDoor(48);
    ASSERT_DOUBLE_EQ(Passenger(), 1);
    EXPECT_TRUE(Exactly(o_ticket_use).empty()) << "a pass is not punched";
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    ASSERT_TRUE(UntilStanding());
    EXPECT_DOUBLE_EQ(player_->m_x, kRight + 48);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 2);
    // The next departure forgets the delivered passenger; with the pass it shuttles on.
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    EXPECT_DOUBLE_EQ(Passenger(), 0);
    ASSERT_TRUE(UntilStanding());
    EXPECT_DOUBLE_EQ(train_->m_x, kLeft);
}

// A single ticket held while the train shuttles without the player is not spent; it is spent by
// the ride, after which the train stops at the barrier again.
TEST_F(DevicesTrain, TripsWithoutThePlayerSpendNothingAndAfterTheRideTheBarrierHoldsAgain) {
    Ticket(1);
    ASSERT_TRUE(UntilStanding());  // left
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    ASSERT_TRUE(UntilStanding());  // right
    EXPECT_DOUBLE_EQ(train_->m_x, kRight);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 1);
    WalkIntoTheDoor(48);
    ASSERT_DOUBLE_EQ(Passenger(), 1);
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    ASSERT_TRUE(UntilStanding());
    EXPECT_DOUBLE_EQ(train_->m_x, kLeft);
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_HAVE_TICKET), 0);
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    Frames(150);
    EXPECT_DOUBLE_EQ(train_->m_x, kBarrier);
    EXPECT_DOUBLE_EQ(Hsp(), 16);
}

// Not taken aboard: without a ticket, while under way, while the delivered passenger's stop
// lasts, and without control.
TEST_F(DevicesTrain, BoardingIsRefusedUnderWayWithoutATicketOrControlAndAfterADelivery) {
    WalkIntoTheDoor(48);  // under way, held at the barrier
    EXPECT_DOUBLE_EQ(Passenger(), 0);
    Ticket(1);
    ASSERT_TRUE(UntilStanding());
    Ticket(0);
    WalkIntoTheDoor(48);
    EXPECT_DOUBLE_EQ(Passenger(), 0);
    Ticket(1);
    game::MoveTo(player_, train_->m_x + 48, kTrack);
    game::Set(player_, VAR_control, 0);
    Frames(1);
    EXPECT_DOUBLE_EQ(Passenger(), 0);
    EXPECT_TRUE(player_->m_visible);
    WalkIntoTheDoor(48);
    ASSERT_DOUBLE_EQ(Passenger(), 1);
    ASSERT_TRUE(FramesUntil([this] { return game::Eq(Act(), 1); }, 200));
    ASSERT_TRUE(UntilStanding());
    ASSERT_DOUBLE_EQ(Passenger(), 2);
    Ticket(2);
    WalkIntoTheDoor(48);
    EXPECT_DOUBLE_EQ(Passenger(), 2) << "the stop of a delivery takes nobody";
    EXPECT_TRUE(player_->m_visible);
}

}  // namespace
