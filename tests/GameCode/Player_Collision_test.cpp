// The player's collision events: deaths and their conditions, the train's four boarding
// conditions, tickets, attack crosses and the checkpoints of each form.
#include <filesystem>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

// Two tests put real instances on the player and let a frame find the contact; the others call the
// collision event directly, so that only the values they set decide the outcome.
class PlayerCollision : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        EnterCourse(8900, 3183);
        // The wall is given by its centre: 16 high around y 3200 puts its top at 3192, 9 pixels
        // below the player's y of 3183.
        Wall(8900, 3200, 300, 16);
    }
    size_t Deaths() { return InstancesOf(o_kill).size(); }
    // The game's own check script answers, run with the player as both self and other; a result
    // above 0.5 counts as true.
    bool Flag(const char* name) { return game::Script(twl_Script_Q_check, Player(), Player(), {name}).Real() > 0.5; }
};

TEST_F(PlayerCollision, TwoHazardsInOneStepGiveOneDeath) {
    // The two hazards are 16 pixels wide with centres 2 pixels apart, so both overlap the player
    // in the same step and the second contact meets a player whose death has begun.
    Block(o_enemy, mask_white16, 16, 16, 8900, 3183, 16, 16);
    Block(o_enemy, mask_white16, 16, 16, 8902, 3183, 16, 16);
    Frames(1);
    EXPECT_EQ(Deaths(), 1u);
    EXPECT_EQ(Var(VAR_die), 1);
    EXPECT_FALSE(Player()->m_visible);
    Frames(3);
    EXPECT_EQ(Deaths(), 1u) << "a dying player cannot die again";
}

TEST_F(PlayerCollision, TheDeadlyContactsAndTheirConditions) {
    struct Case {
        const char* what;
        int object;
        double vampireForm;
        double rise;    // refake: pixels above its start
        double action;  // vampire boss: its state code
        bool dies;
    };
    const Case cases[] = {
        {"light, human form", o_light, 0, 0, 0, false},
        {"light, vampire form", o_light, 1, 0, 0, true},
        {"refake at its start", o_refake, 0, 0, 0, false},
        {"refake below its start", o_refake, 0, -2, 0, false},
        {"refake risen", o_refake, 0, 1, 0, true},
        {"vampire boss in state 102", o_vampire, 0, 0, 102, true},
        {"vampire boss in state 103", o_vampire, 0, 0, 103, false},
        {"an enemy", o_enemy, 0, 0, 0, true},
    };
    // Paired by index with the objects below: handlers[k] takes the contact with objects[k]. A new
    // kind needs an entry at the same place in both and a higher loop bound, or its row calls no
    // event at all.
    const NativeEventHandler handlers[] = {twl_Object_o_player_Collision_352, twl_Object_o_player_Collision_231,
                                           twl_Object_o_player_Collision_148, twl_Object_o_player_Collision_346};
    const int objects[] = {o_light, o_refake, o_vampire, o_enemy};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts the course again, so a death from the row before cannot be counted. No
        // frame runs in the loop, so the player needs no floor.
        End();
        EnterCourse(8900, 3183);
        SetVar(VAR_is_vampire, c.vampireForm);
        CInstance* other = Command_InstanceCreate(c.object, 8700, 3000);
        ASSERT_NE(other, nullptr);
        other->m_ystart = 3000;
        // y grows downwards, so a rise of 1 gives 2999, above the start of 3000, and a rise of -2
        // gives 3002, below it.
        other->SetPosition(8700, static_cast<float>(3000 - c.rise));
        game::Set(other, VAR_action, c.action);
        for (int k = 0; k < 4; ++k)
            if (objects[k] == c.object) handlers[k](Player(), other);
        EXPECT_EQ(Deaths(), c.dies ? 1u : 0u);
        EXPECT_EQ(Var(VAR_die), c.dies ? 1 : 0);
    }
}

TEST_F(PlayerCollision, TheTrainIsBoardedOnlyWhenAllFourConditionsHold) {
    struct Case {
        const char* what;
        double act, picked, control, ticket;
        bool boards, spendsTicket;
    };
    // The first row meets all four conditions. The last four rows each change one value of it, so
    // a wrong result points to one condition. A ticket value of 2 also boards, but without an
    // o_ticket_use.
    const Case cases[] = {
        {"single ticket", 0, 0, 1, 1, true, true},
        {"train pass", 0, 0, 1, 2, true, false},
        {"the train moving", 1, 0, 1, 1, false, false},
        {"already boarded", 0, 1, 1, 1, false, false},
        {"during a scene", 0, 0, 0, 1, false, false},
        {"without a ticket", 0, 0, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        End();
        EnterCourse(8900, 3183);
        CInstance* train = Command_InstanceCreate(o_train, 8948, 3183);  // its left door at the player
        ASSERT_NE(train, nullptr);
        game::Set(train, VAR_act, c.act);
        game::Set(train, VAR_pick_player, c.picked);
        SetVar(VAR_control, c.control);
        SetGlobalReal(GLOBAL_HAVE_TICKET, c.ticket);
        const size_t spent = InstancesOf(o_ticket_use).size();
        twl_Object_o_player_Collision_66(Player(), train);
        // A refused boarding must leave the field as it was, so the already boarded row still
        // expects 1.
        EXPECT_EQ(game::Real(train, VAR_pick_player), c.boards ? 1 : c.picked);
        EXPECT_EQ(Flag("ride_train"), c.boards);
        EXPECT_EQ(InstancesOf(o_ticket_use).size(), spent + (c.spendsTicket ? 1 : 0));
        if (c.boards) {
            EXPECT_EQ(Var(VAR_control), 0);
            EXPECT_EQ(Player()->m_depth, 100);
            // The player's offset from the train at boarding: 8900 - 8948 = -48.
            EXPECT_EQ(game::Real(train, VAR_deltax), -48);
        }
    }
    // Away from both doors nothing happens.
    CInstance* far = Command_InstanceCreate(o_train, 8700, 3183);
    // The last row left the ticket at 0, so the conditions are all met again here; only the
    // distance of 200 pixels can then keep the player off.
    SetVar(VAR_control, 1);
    SetGlobalReal(GLOBAL_HAVE_TICKET, 1);
    game::Set(far, VAR_act, 0);
    game::Set(far, VAR_pick_player, 0);
    twl_Object_o_player_Collision_66(Player(), far);
    EXPECT_EQ(game::Real(far, VAR_pick_player), 0);
}

TEST_F(PlayerCollision, ATicketGivesItsKindAndOnlyAPassSetsTheFlag) {
    for (double type : {1.0, 2.0}) {
        SCOPED_TRACE(type);
        End();
        EnterCourse(8900, 3183);
        CInstance* ticket = Command_InstanceCreate(o_ticket, 8900, 3183);
        game::Set(ticket, VAR_type, type);
        twl_Object_o_player_Collision_18(Player(), ticket);
        EXPECT_EQ(GlobalReal(GLOBAL_HAVE_TICKET), type);
        EXPECT_EQ(GlobalReal(GLOBAL_FORCE_SAVE), 1);
        EXPECT_EQ(Flag("train_pass"), type == 2);
        EXPECT_TRUE(InstancesOf(o_ticket).empty());
    }
}

TEST_F(PlayerCollision, AnAttackCrossGivesOneChargeAndBursts) {
    CInstance* cross = Block(o_attack_cross, spr_attack_cross, 1, 1, 8900, 3183, 16, 16);
    cross->SetImageXscale(1);
    cross->SetImageYscale(1);
    const size_t bursts = InstancesOf(o_eff_void).size();
    Frames(1);
    EXPECT_EQ(Var(VAR_charge), 1);
    EXPECT_TRUE(InstancesOf(o_attack_cross).empty());
    EXPECT_GT(InstancesOf(o_eff_void).size(), bursts);
}

TEST_F(PlayerCollision, EachFormSavesOnlyAtItsOwnCheckpoints) {
    struct Case {
        const char* what;
        int checkpoint;
        NativeEventHandler event;
        double vampire;
        bool saves;
    };
    const Case cases[] = {
        {"human at a holy checkpoint", o_checkpoint_h, twl_Object_o_player_Collision_5, 0, true},
        {"vampire at a holy checkpoint", o_checkpoint_h, twl_Object_o_player_Collision_5, 1, false},
        {"human at a grave checkpoint", o_checkpoint_g, twl_Object_o_player_Collision_4, 0, false},
        {"vampire at a grave checkpoint", o_checkpoint_g, twl_Object_o_player_Collision_4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        End();
        EnterCourse(8900, 3183);
        // The first row saves and the second must not, so a file left behind would fail the
        // second. Removing a file that is not there is no error.
        std::filesystem::remove(SaveFolder() + "save.data");
        CInstance* checkpoint = Command_InstanceCreate(c.checkpoint, 8900, 3183);
        game::Set(checkpoint, VAR_name, "cp");
        SetVar(VAR_is_vampire, c.vampire);
        c.event(Player(), checkpoint);
        EXPECT_EQ(std::filesystem::exists(SaveFolder() + "save.data"), c.saves);
        EXPECT_EQ(std::string(GlobalValue(GLOBAL_CHECKPOINT).Text()), c.saves ? "cp" : "");
    }
}

}  // namespace
