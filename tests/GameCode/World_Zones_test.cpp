// The story-zone pattern on its two pure zones in room_game. The opening's zone acts once and is
// gone, and a loaded game with "intro" set starts without the opening's actors. The watcher's zone
// asks for the first talk on the first touch and for the second once the player has the reflexor
// power; every path gives the player's control back: the second talk asked for in the same room
// run as the first is answered (the underworld portal being open), and asked for in the same step
// as the first it is answered once the portal has opened.
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr double kWatcherX = 7344, kWatcherY = 5064;

class WorldZones : public HubTest {
protected:
    CInstance* Watcher() { return PlacedAt(o_dark_angel, kWatcherX, kWatcherY); }
    CInstance* Zone() { return PlacedAt(o_dark_angel_text, kWatcherX, kWatcherY); }
    void StandInZone() { StandAt(kWatcherX, kWatcherY + 20); }
    static int OpenLines() {
        auto boxes = InstancesOf(o_dialogue);
        return boxes.empty() ? -1 : Lines(boxes.front());
    }
    // Ends the first talk and runs the seed, the light and its portal until control is back.
    bool FirstTalkUntilControlBack() {
        EndDialogues();
        return FramesUntil([this] { return Var(player_, VAR_control) > 0.5; }, 800);
    }
    double Control() const { return Var(player_, VAR_control); }
};

TEST_F(WorldZones, TheOpeningsZoneActsOnceAndIsGone) {
    EnterWith();
    CInstance* zone = PlacedAt(o_first_dialogue, 552, 3032);
    ASSERT_NE(zone, nullptr);
    EXPECT_DOUBLE_EQ(Var(zone, VAR_act), 0);
    ASSERT_FALSE(InstancesOf(o_death_start).empty());
    StandAt(552, 3060);
    Frames(1);
    EXPECT_TRUE(InstancesOf(o_first_dialogue).empty());
    EXPECT_TRUE(Quest("intro"));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_side), -1);
    EXPECT_DOUBLE_EQ(Control(), 0);
}

TEST_F(WorldZones, ALoadedGameWithTheIntroSeenStartsWithoutTheOpening) {
    EnterWith({"intro"});
    EXPECT_TRUE(InstancesOf(o_first_dialogue).empty());
    EXPECT_TRUE(InstancesOf(o_death_start).empty());
    EXPECT_TRUE(InstancesOf(o_stolen_reflection).empty());
}

// The second talk asked for after the first in the same room run (the watcher still in its first
// stage, the portal open): answered, and its end gives control and camera back.
TEST_F(WorldZones, TheSecondTalkInTheSameRunAsTheFirstIsAnsweredAndGivesControlBack) {
    EnterWith();
    StandInZone();
    Frames(1);
    ASSERT_EQ(OpenLines(), 11) << "12 lines, the first one shown";
    ASSERT_TRUE(FirstTalkUntilControlBack()) << "control back after the first talk";
    EXPECT_DOUBLE_EQ(Var(Watcher(), VAR_act), 0) << "the room has not started again";
    Frames(5);
    EXPECT_TRUE(InstancesOf(o_dialogue).empty()) << "no second talk without the reflexor power";
    EXPECT_DOUBLE_EQ(Control(), 1);

    game::SetGlobal(GLOBAL_IS_REFLEXOR, 1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(Zone(), VAR_act), 2);
    EXPECT_EQ(OpenLines(), 3) << "the watcher answers";
    EXPECT_DOUBLE_EQ(Control(), 0);
    EndDialogues();
    Frames(1);
    EXPECT_DOUBLE_EQ(Control(), 1);
    CInstance* camera = First(o_viewer);
    ASSERT_NE(camera, nullptr);
    EXPECT_DOUBLE_EQ(Var(camera, VAR_obj), o_player);
    Frames(5);
    EXPECT_TRUE(InstancesOf(o_dialogue).empty()) << "the zone stays silent";
}

// The first touch with the reflexor power already held asks for both talks in one step; the
// second is answered as soon as the first talk's portal is open, and control comes back.
TEST_F(WorldZones, BothTalksAskedInOneStepEndWithControlBack) {
    EnterWith();
    game::SetGlobal(GLOBAL_IS_REFLEXOR, 1);
    StandInZone();
    Frames(1);
    EXPECT_EQ(InstancesOf(o_dialogue).size(), 1u) << "the first talk; the second waits";
    EXPECT_EQ(OpenLines(), 11);
    EndDialogues();
    ASSERT_TRUE(FramesUntil([] { return Quest("otumn_portal"); }, 800)) << "the portal opens";
    ASSERT_TRUE(FramesUntil([] { return OpenLines() == 3; }, 3)) << "the second talk follows";
    EndDialogues();
    ASSERT_TRUE(FramesUntil([this] { return Control() > 0.5; }, 60));
    EXPECT_DOUBLE_EQ(Var(Watcher(), VAR_act), 1);
    EXPECT_DOUBLE_EQ(Var(Zone(), VAR_act), 2);
    Frames(60);
    EXPECT_DOUBLE_EQ(Control(), 1) << "nothing takes it again";
    EXPECT_TRUE(InstancesOf(o_dialogue).empty());
}

// With the underworld portal opened before and no reflexor power, touching the zone does nothing.
TEST_F(WorldZones, WithThePortalOpenAndNoReflexorTheZoneDoesNothing) {
    EnterWith({"otumn_portal"});
    game::SetGlobal(GLOBAL_IS_REFLEXOR, 0);
    StandInZone();
    Frames(5);
    EXPECT_TRUE(InstancesOf(o_dialogue).empty());
    EXPECT_DOUBLE_EQ(Control(), 1);
    EXPECT_DOUBLE_EQ(Var(Zone(), VAR_act), 1);
    // A loaded game reaches the second talk through the watcher's own stage.
    game::SetGlobal(GLOBAL_IS_REFLEXOR, 1);
    Frames(1);
    EXPECT_EQ(OpenLines(), 3);
    EndDialogues();
    Frames(1);
    EXPECT_DOUBLE_EQ(Control(), 1);
}

}  // namespace
