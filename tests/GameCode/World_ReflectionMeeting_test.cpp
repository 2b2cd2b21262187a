// The reflection's meeting under the mirror line in room_game as its manifest builds it, played
// with recorded input from the underground_ability checkpoint: the walk left off the friend
// soul's top rung onto the ledge below, the jump up to the rungs in the hole of the meeting's
// floor, the climb and the step onto that floor, and the walk left into the talk zone, whose
// first talk opens and is dismissed line by line; the same end on a second run. And the fake
// reflection's reward: from the fight started as its talk starts it, the pickup taken in the
// arena puts the player at the dark television beside the zone, where it lands on the floor,
// clear of every wall and out of the arena, and walks off into the hole and down onto the ledge
// below; a game loaded after that fight puts the player there too, unless a checkpoint places it.
#include <cstdio>

#include "GameCode/CheckpointStart.h"

using namespace checkpointtest;

namespace {

constexpr double kMeetingTop = 4344;         // the meeting's floor: the reflection stands on it
constexpr double kStandY = kMeetingTop - 9;  // a player standing there
constexpr double kTvX = 872, kTvY = 4304;    // the dark television, its foot on the floor
constexpr double kLedgeBelowY = 4608 - 9;    // standing on the ledge under the hole
constexpr double kArenaX0 = 112, kArenaY0 = 96, kArenaX1 = 464, kArenaY1 = 304;

class ReflectionMeeting : public CheckpointStartTest {
protected:
    void Again() {
        End();
        GameTest::SetUp();
    }
    bool InAWall(double x, double y) { return Builtin("place_meeting", {x, y, o_wall}, player_).Real() > 0.5; }
    bool InTheArena() const {
        return player_->m_x > kArenaX0 && player_->m_x < kArenaX1 && player_->m_y > kArenaY0 && player_->m_y < kArenaY1;
    }
    bool Standing() const { return Var(player_, VAR_air) == 0; }
    // Steps until `done` holds (at most `limit`), counted on in steps_ (room_game's steps).
    template <class Done>
    bool Until(Done done, int limit) {
        for (int n = 0; n < limit; ++n) {
            if (done()) return true;
            steps_ += Frames(1);
        }
        return done();
    }
    int steps_ = 0;
};

// The steps, counted from room_game's first step, at which the walk first reached each stage;
// -1 for one it did not reach.
struct Walk {
    int ledge = -1, rung = -1, floor = -1, talk = -1, back = -1;
    double x = 0, y = 0;
};

TEST_F(ReflectionMeeting, TheWalkFromTheAbilityCheckpointMeetsTheReflection) {
    auto play = [this] {
        Walk w;
        StartAtCheckpoint("underground_ability", "reflection_meeting.input", {"vampire_defeat"});
        if (HasFatalFailure()) return w;
        CInstance* zone = Placed(o_final_text);
        EXPECT_NE(zone, nullptr);
        if (!zone) return w;
        for (int step = 0; step < 700 && w.back < 0; ++step) {
            Frames(1);
            if (Var(player_, VAR_die) != 0) break;
            const bool stands = Standing();
            if (w.ledge < 0 && stands && player_->m_y == kLedgeBelowY) w.ledge = step;
            if (w.rung < 0 && stands && player_->m_y == 4568 - 9) w.rung = step;
            if (w.floor < 0 && stands && player_->m_y == kStandY) w.floor = step;
            if (w.talk < 0 && Box()) {
                w.talk = step;
                EXPECT_EQ(Texts(Box()).size(), 12u);
                EXPECT_GE(player_->m_x, zone->m_x) << "met from its x or right of it";
                EXPECT_DOUBLE_EQ(player_->m_y, kStandY);
                EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
                EXPECT_DOUBLE_EQ(Var(player_, VAR_side), -1);
            }
            if (w.talk >= 0 && !Box() && Var(player_, VAR_control) == 1) w.back = step;
        }
        w.x = player_->m_x;
        w.y = player_->m_y;
        return w;
    };
    const Walk first = play();
    std::printf("[ meeting  ] ledge %d, rung %d, floor %d, talk %d, back %d, at (%g, %g)\n", first.ledge, first.rung,
                first.floor, first.talk, first.back, first.x, first.y);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    ASSERT_GE(first.ledge, 0) << "down onto the ledge below the hole";
    ASSERT_GT(first.rung, first.ledge) << "up onto the lowest rung";
    ASSERT_GT(first.floor, first.rung) << "up the rungs onto the meeting's floor";
    ASSERT_GT(first.talk, first.floor) << "the walk left meets the zone";
    ASSERT_GT(first.back, first.talk) << "control back once the 12 lines are dismissed";
    EXPECT_TRUE(Quest("refake_talk"));
    EXPECT_DOUBLE_EQ(Var(Placed(o_final_text), VAR_act), 2);
    EXPECT_DOUBLE_EQ(first.y, kStandY);
    NoError();

    Again();
    const Walk second = play();
    EXPECT_EQ(second.ledge, first.ledge);
    EXPECT_EQ(second.rung, first.rung);
    EXPECT_EQ(second.floor, first.floor);
    EXPECT_EQ(second.talk, first.talk);
    EXPECT_EQ(second.back, first.back);
    EXPECT_DOUBLE_EQ(second.x, first.x);
    EXPECT_DOUBLE_EQ(second.y, first.y);
}

// After the fake reflection's fight: the pickup taken in the arena (the fight started as the
// second talk's end starts it) puts the player at the television; it lands on the meeting's
// floor, and the recording's keys walk it right into the hole and left off the rung it lands on,
// down onto the ledge below.
TEST_F(ReflectionMeeting, TheRewardPutsThePlayerOnTheFloorByTheTelevision) {
    StartAtCheckpoint("underground_ability", "reflection_reward.input",
                      {"vampire_defeat", "refake_talk", "hellevator_defeat", "immortal_got"});
    ASSERT_FALSE(HasFatalFailure());
    CInstance* zone = Placed(o_final_text);
    ASSERT_NE(zone, nullptr);
    game::Set(zone, VAR_act, 3);
    Builtin("event_user", {0}, zone);
    ASSERT_TRUE(Until([&] { return Standing() && InTheArena(); }, 60)) << "the fight's start moves the player";
    CInstance* tv = Placed(o_refake_tv_decor);
    ASSERT_NE(tv, nullptr);
    EXPECT_DOUBLE_EQ(tv->m_x, kTvX);
    EXPECT_DOUBLE_EQ(tv->m_y, kTvY);

    // The won fight leaves the pickup; the player takes it where it stands.
    game::Make(o_lumivor_grab, player_->m_x, player_->m_y);
    ASSERT_TRUE(Until([&] { return Quest("refake_defeat"); }, 5)) << "the pickup is taken";
    EXPECT_DOUBLE_EQ(player_->m_x, kTvX) << "at the television";
    EXPECT_FALSE(InAWall(player_->m_x, player_->m_y)) << "put in no wall";
    EXPECT_TRUE(Exactly(o_final_text).empty());
    ASSERT_TRUE(Until([&] { return Standing(); }, 30)) << "it lands";
    std::printf("[ reward   ] landed by the television at step %d\n", steps_);
    EXPECT_DOUBLE_EQ(player_->m_x, kTvX);
    EXPECT_DOUBLE_EQ(player_->m_y, kStandY) << "on the meeting's floor";
    EXPECT_FALSE(InTheArena());
    EXPECT_FALSE(InAWall(player_->m_x, player_->m_y));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);

    // The way out: right into the hole, left off the rung, down onto the ledge.
    ASSERT_TRUE(Until([&] { return Standing() && player_->m_y == kLedgeBelowY; }, 240))
        << "the player is at (" << player_->m_x << ", " << player_->m_y << ")";
    EXPECT_LE(player_->m_x, 1008) << "under the hole, on the ledge's end";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();
}

// A game loaded after the fight: the zone's room start hands the power over again and puts the
// player at the television, where, entered with no checkpoint, it lands on the floor; a game
// saved at a checkpoint has the checkpoint place the player after that.
TEST_F(ReflectionMeeting, AGameLoadedAfterTheFightStartsByTheTelevisionOrAtItsCheckpoint) {
    EnterWith({"vampire_defeat", "refake_talk", "refake_defeat"});
    EXPECT_TRUE(Exactly(o_final_text).empty());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_REFLEXOR), 1) << "the power handed over again";
    ASSERT_TRUE(Until([&] { return Standing() && player_->m_y == kStandY; }, 30))
        << "the player is at (" << player_->m_x << ", " << player_->m_y << ")";
    EXPECT_DOUBLE_EQ(player_->m_x, kTvX);
    EXPECT_FALSE(InAWall(player_->m_x, player_->m_y));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0);
    NoError();
    End();

    GameTest::SetUp();
    StartAtCheckpoint("underground_ability", nullptr, {"vampire_defeat", "refake_talk", "refake_defeat"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_REFLEXOR), 1);
    EXPECT_TRUE(Until([&] { return Standing() && player_->m_y == 4480 - 9; }, 30))
        << "the player is at (" << player_->m_x << ", " << player_->m_y << ")";
    EXPECT_DOUBLE_EQ(player_->m_x, 1296) << "on the checkpoint's rung";
    NoError();
}

}  // namespace
