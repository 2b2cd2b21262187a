// The opening: the zone that starts it and clears it away once seen, the thief's wait, rise and
// descent with the stolen reflection, the friend's talk that follows, and the reflection figures.
#include "GameCode/DialogueFixture.h"

using namespace gametest;
using game::Val;

namespace {

// The opening's cast is placed by hand, and each test drives it by calling an event directly or by
// running frames. The member pointers are not cleared when an instance is destroyed, so a test
// that expects a destruction takes the instance's Id beforehand and asks Alive with that number.
class OpeningTest : public DialogueTest {
protected:
    void SetUp() override {
        DialogueTest::SetUp();
        // As room_game places them.
        player_ = Make(o_player, 680, 3087);
        // Control 1 and side 1 are the opposite of what the zone must leave behind (0 and -1), so
        // the checks after the collision cannot pass on untouched values.
        game::Set(player_, VAR_control, 1);
        game::Set(player_, VAR_side, 1);
        camera_ = Make(o_viewer);
        reflection_ = Make(o_stolen_reflection, 512, 3121);
        friend_ = Make(o_freind, 512, 3071);
        // The thief starts 159 pixels below the reflection. Moving 2 pixels a step he never lands
        // on 3121 exactly: he goes from 3122 to 3120, and the heights expected below rest on that.
        thief_ = Make(o_death_start, 504, 3280);
        zone_ = Make(o_first_dialogue, 552, 3032);
    }
    CInstance* player_ = nullptr;
    CInstance* camera_ = nullptr;
    CInstance* reflection_ = nullptr;
    CInstance* friend_ = nullptr;
    CInstance* thief_ = nullptr;
    CInstance* zone_ = nullptr;
};

TEST_F(OpeningTest, TouchingTheZoneStartsTheTheftOnce) {
    // Taken before the collision, which destroys the zone.
    const double zone = Id(zone_);
    twl_Object_o_first_dialogue_Collision_0(zone_, player_);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_side), -1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(Run(twl_Script_Q_check, {"intro"}).Real(), 1);
    EXPECT_FALSE(Alive(zone));
    EXPECT_EQ(thief_->GetAlarm(0), 60);
}

TEST_F(OpeningTest, OnceSeenTheRoomStartClearsTheActorsAway) {
    const double thief = Id(thief_), reflection = Id(reflection_), zone = Id(zone_);
    // Event 7, 4 is Other: Room Start. It runs once with "intro" unset as the control, then again
    // with it set, so the flag alone accounts for the clearing.
    Builtin("event_perform", {7, 4}, zone_);
    EXPECT_TRUE(Alive(thief) && Alive(reflection) && Alive(zone));
    Run(twl_Script_Q_set, {"intro"});
    Builtin("event_perform", {7, 4}, zone_);
    EXPECT_FALSE(Alive(thief));
    EXPECT_FALSE(Alive(reflection));
    EXPECT_FALSE(Alive(zone));
    EXPECT_TRUE(Alive(Id(friend_)));
}

TEST_F(OpeningTest, TheThiefWaitsRisesToTheReflectionAndSinksWithIt) {
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_image_blend), Builtin("make_colour_rgb", {150, 40, 255}).Real());
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_sword_blend), Var(thief_, VAR_image_blend));
    twl_Object_o_first_dialogue_Collision_0(zone_, player_);
    const double thief = Id(thief_);
    // Two seconds' wait: the alarm runs in the 60th step, before that step's own motion.
    Frames(59);
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_act), 0);
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_y), 3280);
    // Counts the steps that end with the thief still rising. The limit of 200 keeps a thief who
    // never turns from hanging the test.
    int rising = 0;
    double topY = 3280;
    while (Alive(thief) && rising < 200) {
        // Read before the step, so when the loop breaks topY holds the peak and the thief's own y
        // is already one step down.
        topY = Var(thief_, VAR_y);
        Frames(1);
        // The turning step leaves before the count and the upward check, since it moves down: 3120
        // to 3122.
        if (Var(thief_, VAR_act) > 1.5) break;
        EXPECT_DOUBLE_EQ(Var(thief_, VAR_y), topY - 2);
        ++rising;
    }
    // 80 steps up 2 pixels each, to 3120, one above the reflection; the next step turns and sinks.
    EXPECT_EQ(rising, 80);
    EXPECT_DOUBLE_EQ(topY, 3120);
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_y), 3122);
    EXPECT_DOUBLE_EQ(Var(reflection_, VAR_y), 3122);
    EXPECT_EQ(reflection_->m_spriteIndex, spr_hero_jump_r);
    EXPECT_FLOAT_EQ(Var(reflection_, VAR_image_speed), 0.2f);
    // Starts at 1 because the turning step already sank 2 pixels. From 3122, 79 more steps reach
    // 3280 at a count of 80, and step 81 ends the thief.
    int sinking = 1;
    double lastY = Var(thief_, VAR_y);
    while (Alive(thief) && sinking < 200) {
        // The thief can't be read once he is gone, so his last height is kept from before each
        // step; the final 2 pixels are added in the check below.
        lastY = Var(thief_, VAR_y);
        Frames(1);
        ++sinking;
    }
    EXPECT_EQ(sinking, 81);
    EXPECT_DOUBLE_EQ(lastY + 2, 3282);
    EXPECT_DOUBLE_EQ(Var(reflection_, VAR_y), 3282);

    // The friend's talk has begun: the first of its 16 lines, the player's, is showing.
    const auto boxes = InstancesOf(o_dialogue);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(Var(boxes[0], VAR_parent), Id(friend_));
    EXPECT_EQ(Text(boxes[0], VAR_curtext), "Damn!");
    EXPECT_DOUBLE_EQ(Var(boxes[0], VAR_curobj), Id(player_));
    EXPECT_DOUBLE_EQ(Var(camera_, VAR_obj), Id(player_));
    const Val texts = game::Get(boxes[0], VAR_texts);
    const Val objs = game::Get(boxes[0], VAR_objs);
    std::vector<std::string> rest;
    std::vector<int> speakers;
    // Text and speaker sit in two parallel queues and must be taken in pairs to stay matched.
    // Reading empties them, so the dialogue can't be played on afterwards. The line already
    // showing has left the queue, hence 15 of 16.
    while (Builtin("ds_queue_size", {texts}).Real() > 0) {
        rest.push_back(Builtin("ds_queue_dequeue", {texts}).Text());
        speakers.push_back(static_cast<int>(Builtin("ds_queue_dequeue", {objs}).Real()));
    }
    ASSERT_EQ(rest.size(), 15u);
    EXPECT_EQ(rest.front(), "Someone stole#your Reflection!");
    EXPECT_EQ(rest[8], "I'll become a vampire...");
    EXPECT_EQ(rest.back(), "Trust me and stay here.");
    // The queue holds object indices, while curobj above is compared with an instance id.
    EXPECT_EQ(speakers, (std::vector<int>{o_player, o_freind, o_freind, o_freind, o_player, o_player, o_freind,
                                          o_freind, o_player, o_freind, o_player, o_player, o_freind, o_player,
                                          o_player}));
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(OpeningTest, WithoutTheReflectionTheThiefOnlyBobs) {
    Command_InstanceDestroy(reflection_);
    twl_Object_o_first_dialogue_Collision_0(zone_, player_);
    // Well past the 220 steps the whole theft takes with a reflection: 59 waiting, 80 rising and
    // 81 sinking.
    Frames(400);
    EXPECT_TRUE(Alive(Id(thief_)));
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_act), 1);
    EXPECT_DOUBLE_EQ(Var(thief_, VAR_y), 3280);
    EXPECT_EQ(Count(o_dialogue), 0);
}

TEST_F(OpeningTest, ReflectionFiguresFlickerAndTheMirrorOneShedsNoiseWithTheReflector) {
    CInstance* mine = Make(o_my_reflection, 840, 4335);
    struct Case {
        double reflector;
        bool refake;
        int noise;  // particles after 11 steps
    };
    // Noise needs the reflector on and no o_refake present; the first two cases each break one of
    // these conditions.
    for (const Case& c : {Case{0, false, 0}, {1, true, 0}, {1, false, 2}}) {
        SCOPED_TRACE(c.noise);
        // Leftovers of the previous case would spoil the count or block the noise.
        for (CInstance* n : InstancesOf(o_refake_noise)) Command_InstanceDestroy(n);
        for (CInstance* r : InstancesOf(o_refake)) Command_InstanceDestroy(r);
        game::SetGlobal(GLOBAL_IS_REFLECTOR, c.reflector);
        if (c.refake) Make(o_refake, 0, 0);
        // Restarted so that each case has the same phase: the alarm fires in steps 5 and 10, which
        // gives two particles, and has counted once more by step 11, leaving 4. The particle from
        // step 5 must still be alive at the count.
        mine->SetAlarm(0, 5);
        for (int step = 0; step < 11; ++step) {
            Frames(1);
            for (CInstance* figure : {mine, reflection_}) {
                EXPECT_GE(Var(figure, VAR_image_alpha), 0.5 - 1e-6);
                EXPECT_LE(Var(figure, VAR_image_alpha), 1.0 + 1e-6);
            }
        }
        EXPECT_EQ(Count(o_refake_noise), c.noise);
        EXPECT_EQ(mine->GetAlarm(0), 5 - (11 % 5));  // the alarm keeps running either way
    }
    // A particle as it is made: up-left to down-left, slow, drifting up, behind the figure.
    game::SetGlobal(GLOBAL_IS_REFLECTOR, 1);
    for (CInstance* r : InstancesOf(o_refake)) Command_InstanceDestroy(r);
    // Direction and speed are checked as ranges, so the particle is made 20 times over. The old
    // one is destroyed first to leave exactly one to find.
    for (int k = 0; k < 20; ++k) {
        for (CInstance* n : InstancesOf(o_refake_noise)) Command_InstanceDestroy(n);
        // Called directly with no frame after it, so the particle still has its starting position
        // and speed, and the alarm reads the full 5 it was just set to.
        twl_Object_o_my_reflection_Alarm_0(mine, mine);
        const auto noise = InstancesOf(o_refake_noise);
        ASSERT_EQ(noise.size(), 1u);
        CInstance* n = noise[0];
        EXPECT_FLOAT_EQ(n->m_x, 840);
        EXPECT_GE(Var(n, VAR_direction), 150 - 1e-4);
        EXPECT_LT(Var(n, VAR_direction), 210);
        EXPECT_GE(Var(n, VAR_speed), 1 - 1e-6);
        EXPECT_LT(Var(n, VAR_speed), 2);
        EXPECT_DOUBLE_EQ(Var(n, VAR_gravity_direction), 90);
        EXPECT_NEAR(Var(n, VAR_gravity), 0.025, 1e-6);
        EXPECT_DOUBLE_EQ(Var(n, VAR_depth), Var(mine, VAR_depth) + 5);
        EXPECT_EQ(mine->GetAlarm(0), 5);
    }
}

}  // namespace
