// The player's user events: the return to play during and after a death, and the five ability
// grants, whose quest flag and one-time effects come only with the first grant.
#include <algorithm>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

// The events are called directly and no test here runs a frame, so the course has no floor under
// the player.
class PlayerEvents : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, 3183);
    }
    // Counts the entries instead of asking whether the flag is there, since a flag added twice
    // would pass such a check.
    size_t FlagCount(const char* name) {
        const auto texts = ListTexts(Player(), GLOBAL_QUEST);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), name));
    }
};

TEST_F(PlayerEvents, EachGrantSetsItsPowerAndItsFlagOnce) {
    struct Case {
        NativeEventHandler grant;
        int global;
        const char* flag;
    };
    const Case cases[] = {
        {twl_Object_o_player_Other_12, GLOBAL_IS_VAMPIRE, "vampire_defeat"},
        {twl_Object_o_player_Other_13, GLOBAL_IS_IMMORTAL, "immortal_got"},
        {twl_Object_o_player_Other_14, GLOBAL_IS_REFLECTOR, "hellevator_defeat"},
        {twl_Object_o_player_Other_15, GLOBAL_IS_REFLEXOR, "refake_defeat"},
        {twl_Object_o_player_Other_16, GLOBAL_IS_SUPERJUMP, "superjump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        // The second call stands for the grant that comes again at each room start: the power
        // stays at 1 and the quest list gets no second entry.
        c.grant(Player(), Player());
        c.grant(Player(), Player());
        EXPECT_EQ(GlobalReal(c.global), 1);
        EXPECT_EQ(FlagCount(c.flag), 1u);
    }
}

// The first grant is the castle boss's reward: it asks for the progress to be kept (FORCE_SAVE), so
// that a quit right after the fight keeps it; the grant again at each room start asks nothing.
TEST_F(PlayerEvents, TheVampireFormSetsItsAlarmAndAsksForTheSaveOnlyOnTheFirstGrant) {
    SetGlobalReal(GLOBAL_FORCE_SAVE, 0);
    twl_Object_o_player_Other_12(Player(), Player());
    EXPECT_EQ(Player()->GetAlarm(0), 30);
    EXPECT_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
    // Cleared again so that the check after the second grant can tell a new request from this one.
    SetGlobalReal(GLOBAL_FORCE_SAVE, 0);
    EXPECT_EQ(Var(VAR_max_jump), 2);
    EXPECT_EQ(Player()->m_imageBlend, 8421504u);
    EXPECT_EQ(game::Get(Player(), VAR_spr_jump, 1).Real(), spr_vamp_jump_r);
    // Alarm 0 is switched off, so a second grant that set it would show as 30 in place of -1.
    Player()->SetAlarm(0, -1);
    twl_Object_o_player_Other_12(Player(), Player());
    EXPECT_EQ(Player()->GetAlarm(0), -1);
    EXPECT_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 0);
}

TEST_F(PlayerEvents, OnlyTheFirstImmortalityGrantEmptiesTheMeter) {
    twl_Object_o_player_Other_13(Player(), Player());
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), 0);
    // 40 is neither 0 nor the maximum, so a second grant that emptied or filled the meter would
    // show.
    SetGlobalReal(GLOBAL_IMMORTAL, 40);
    twl_Object_o_player_Other_13(Player(), Player());
    EXPECT_EQ(GlobalReal(GLOBAL_IMMORTAL), 40);
    EXPECT_EQ(Var(VAR_im_ready), 0);
}

TEST_F(PlayerEvents, TheReturnToPlayWaitsForANormalDeathToEnd) {
    struct Case {
        double killAction;  // -1: no o_kill
        bool returns;
    };
    // Actions 0, 1 and 2 hold the player back; 10 lets the return happen with the o_kill still
    // there, and -1 is tried without one.
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{10, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.killAction);
        for (CInstance* k : InstancesOf(o_kill)) Command_InstanceDestroy(k);
        // No frame runs between the rows to clear away destroyed instances, so it is done here,
        // before the next o_kill is made.
        Run_Room->RemoveMarked();
        if (c.killAction >= 0) {
            CInstance* kill = Command_InstanceCreate(o_kill, 8700, 2000);
            game::Set(kill, VAR_action, c.killAction);
        }
        // A row that returns leaves control and visibility on, so the dying state is set again for
        // each row.
        SetVar(VAR_control, 0);
        SetVar(VAR_die, 1);
        Player()->m_visible = false;
        twl_Object_o_player_Other_11(Player(), Player());
        EXPECT_EQ(Var(VAR_control), c.returns ? 1 : 0);
        EXPECT_EQ(Player()->m_visible, c.returns);
    }
}

TEST_F(PlayerEvents, WithoutATelevisionTheReflexorGrantLeavesThePlayerInPlace) {
    twl_Object_o_player_Other_15(Player(), Player());
    EXPECT_EQ(Player()->m_x, 8900);
    EXPECT_EQ(Player()->m_y, 3183);
}

TEST_F(PlayerEvents, TheSuperJumpGrantShowsTheAmplifiers) {
    CInstance* amplifier = Command_InstanceCreate(o_jump_amplify, 8800, 3000);
    // Hidden first, so that only the grant can make it visible.
    amplifier->m_visible = false;
    twl_Object_o_player_Other_16(Player(), Player());
    EXPECT_TRUE(amplifier->m_visible);
}

}  // namespace
