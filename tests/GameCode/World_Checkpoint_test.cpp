// Checkpoints: the area each one registers, the player placed at the saved one when the room
// starts, the glow of the active one, and the floating label.
#include "GameCode/WorldFixture.h"

using namespace gametest;
using game::Val;

namespace {

// Events and scripts are mostly called by hand on instances the test makes, so each check sees the
// effect of one call. Only the label test lets whole frames run.
class CheckpointTest : public WorldTest {
protected:
    // A checkpoint as room_game places one: created, then its creation code names it.
    static CInstance* Checkpoint(int32_t object, double x, double y, const char* name, double yscale = 1) {
        CInstance* c = Make(object, x, y);
        game::Set(c, VAR_image_yscale, yscale);
        // Naming a checkpoint also registers its area, so each one made here leaves an
        // o_location_control zone for "surf" behind it.
        Run(twl_Script_set_checkpoint, {name, "surf"}, c);
        return c;
    }
    // The room-start event as the room runs it (the family's handler is the parent's).
    static void RoomStart(CInstance* i) { Builtin("event_perform", {7, 4}, i); }
};

// A code is matched exactly: an unknown one, one in capitals and an empty one all give -1 for both
// area and music. The zone is still created in those cases.
TEST_F(CheckpointTest, AreaCodesGiveTheAreaIndexAndItsMusic) {
    struct Case {
        const char* code;
        int location, music;
    };
    const Case cases[] = {
        {"surf", 0, mfx_surface},       {"cstl", 1, mfx_castle},  {"undr", 2, mfx_underground},
        {"grvy", 3, mfx_graveyard},     {"botm", 4, mfx_bottom},  {"clck", 5, mfx_clocktower},
        {"autm", 6, mfx_autumn},        {"rrrd", 7, mfx_RRR},     {"hevn", 8, mfx_heaven},
        {"slrd", 9, mfx_soulyard},      {"sfld", 10, mfx_starfields}, {"xxxx", -1, -1},
        {"SURF", -1, -1},               {"", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The zones of the case before are removed first; otherwise the count of exactly one below
        // would fail from the second code on.
        for (CInstance* z : InstancesOf(o_location_control)) Command_InstanceDestroy(z);
        CInstance* checkpoint = Make(o_checkpoint_holy, 120, 48);
        Run(twl_Script_set_checkpoint, {"n_surface_intro", c.code}, checkpoint);
        EXPECT_EQ(Text(checkpoint, VAR_name), "n_surface_intro");
        const auto zones = InstancesOf(o_location_control);
        ASSERT_EQ(zones.size(), 1u);
        EXPECT_DOUBLE_EQ(Var(zones[0], VAR_location), c.location);
        EXPECT_DOUBLE_EQ(Var(zones[0], VAR_music_id), c.music);
        // The zone points back to its checkpoint by instance id and, as the next two checks show,
        // lies at the same spot.
        EXPECT_DOUBLE_EQ(Var(zones[0], VAR_parent), Id(checkpoint));
        EXPECT_FLOAT_EQ(zones[0]->m_x, 120);
        EXPECT_FLOAT_EQ(zones[0]->m_y, 48);
    }
}

TEST_F(CheckpointTest, TheSavedCheckpointPlacesThePlayerAtRoomStart) {
    struct Case {
        int32_t object;
        double yscale;
        // The player is put 2 pixels off the checkpoint's y, on the side its yscale gives: at y
        // 100 that is 98 upright and 102 upside down.
        double playerY;
    };
    for (const Case& c : {Case{o_checkpoint_holy, 1, 98}, {o_checkpoint_holy, -1, 102}, {o_checkpoint_grave, 1, 98}}) {
        SCOPED_TRACE(c.yscale);
        CInstance* player = Make(o_player, 10, 10);
        CInstance* camera = Make(o_viewer);
        // The camera starts with no target (-4 is noone), so finding o_player there afterwards
        // proves that the room start set it.
        game::Set(camera, VAR_obj, -4);
        CInstance* other = Checkpoint(c.object, 40, 60, "r_surface_intro");
        CInstance* saved = Checkpoint(c.object, 200, 100, "n_surface_intro", c.yscale);
        game::SetGlobal(GLOBAL_CHECKPOINT, "n_surface_intro");
        // The checkpoint that doesn't match runs its event too, and must stay inactive.
        RoomStart(other);
        RoomStart(saved);
        EXPECT_DOUBLE_EQ(Var(saved, VAR_active), 1);
        EXPECT_DOUBLE_EQ(Var(other, VAR_active), 0);
        EXPECT_DOUBLE_EQ(Var(player, VAR_x), 200);
        EXPECT_DOUBLE_EQ(Var(player, VAR_y), c.playerY);
        EXPECT_DOUBLE_EQ(Var(player, VAR_last_checkpoint), Id(saved));
        EXPECT_DOUBLE_EQ(Var(camera, VAR_obj), o_player);
        // The next case runs in the same room, so this one's player, camera and checkpoints must
        // not be left to take part in it.
        for (CInstance* i : {player, camera, other, saved}) Command_InstanceDestroy(i);
    }
}

TEST_F(CheckpointTest, NoCheckpointMatchesANewGameOrANameOfAnotherKind) {
    CInstance* player = Make(o_player, 10, 12);
    CInstance* checkpoint = Checkpoint(o_checkpoint_holy, 200, 100, "bottom_hall");
    // The three values are a new game's empty name, a name differing only in its capital, and a
    // real number instead of a string.
    for (const Val& saved : {Val(""), Val("Bottom_hall"), Val(0)}) {
        game::SetGlobal(GLOBAL_CHECKPOINT, saved);
        RoomStart(checkpoint);
        EXPECT_DOUBLE_EQ(Var(checkpoint, VAR_active), 0);
        EXPECT_DOUBLE_EQ(Var(player, VAR_x), 10);
        EXPECT_DOUBLE_EQ(Var(player, VAR_y), 12);
    }
    // A checkpoint whose creation code never ran has the empty name: neither a real 0 nor a new
    // game's empty name places the player there.
    CInstance* unnamed = Make(o_checkpoint_grave, 50, 50);
    EXPECT_EQ(Text(unnamed, VAR_name), "");
    EXPECT_DOUBLE_EQ(Var(unnamed, VAR_work), 1);
    for (const Val& saved : {Val(""), Val(0)}) {
        game::SetGlobal(GLOBAL_CHECKPOINT, saved);
        RoomStart(unnamed);
        EXPECT_DOUBLE_EQ(Var(unnamed, VAR_active), 0);
        EXPECT_DOUBLE_EQ(Var(player, VAR_x), 10);
    }
}

TEST_F(CheckpointTest, TheGlowFadesInAndOutOverTenSteps) {
    for (int32_t object : {o_checkpoint_holy, o_checkpoint_grave}) {
        SCOPED_TRACE(object);
        CInstance* c = Make(object);
        // Both tints blend the object's colour toward 0, by half at rest and by a fifth when lit,
        // so the lit one keeps more of the colour.
        const double base = Builtin("merge_colour", {object == o_checkpoint_holy ? 16776960 : 255, 0, 0.5}).Real();
        const double lit = Builtin("merge_colour", {object == o_checkpoint_holy ? 16776960 : 255, 0, 0.2}).Real();
        EXPECT_DOUBLE_EQ(Var(c, VAR_image_blend), base);
        EXPECT_DOUBLE_EQ(Var(c, VAR_image_speed), 0);
        game::Set(c, VAR_active, 1);
        std::vector<double> glow;
        for (int step = 0; step < 11; ++step) {
            // Event 3, 0 is the normal step event. Calling it directly advances the glow one step
            // without running a frame.
            Builtin("event_perform", {3, 0}, c);
            glow.push_back(Var(c, VAR_alpha));
        }
        // Alpha rises by 0.1 a step: the ninth step gives 0.9, the tenth 1.0, and the eleventh
        // shows that it stops there.
        EXPECT_NEAR(glow[8], 0.9, 1e-9);
        EXPECT_NEAR(glow[9], 1.0, 1e-9);
        EXPECT_NEAR(glow[10], 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(Var(c, VAR_image_speed), 0.5);
        EXPECT_DOUBLE_EQ(Var(c, VAR_image_blend), lit);
        game::Set(c, VAR_active, 0);
        // Fading out takes the same ten steps, after which the animation stands still and the
        // resting tint is back.
        for (int step = 0; step < 10; ++step) Builtin("event_perform", {3, 0}, c);
        EXPECT_NEAR(Var(c, VAR_alpha), 0, 1e-9);
        EXPECT_DOUBLE_EQ(Var(c, VAR_image_speed), 0);
        EXPECT_DOUBLE_EQ(Var(c, VAR_image_blend), base);
        // Upside down on the reflected side it flickers like a reflection.
        game::Set(c, VAR_image_yscale, -1);
        // The alpha varies from step to step, so twenty steps are sampled against the range. The
        // checkpoint is inactive by now, so the flicker doesn't depend on the glow.
        for (int step = 0; step < 20; ++step) {
            Builtin("event_perform", {3, 0}, c);
            EXPECT_GE(Var(c, VAR_image_alpha), 0.3 - 1e-6);
            EXPECT_LT(Var(c, VAR_image_alpha), 0.75);
        }
    }
}

TEST_F(CheckpointTest, TheLabelRisesBlinksAndGoes) {
    Run(twl_Script_add_text, {100, 100, "DUST"});
    CInstance* label = First(o_checkpoint_text);
    ASSERT_NE(label, nullptr);
    // The id is kept because the label destroys itself later, and the pointer may be used only
    // while Alive(id) holds.
    const double id = Id(label);
    EXPECT_EQ(Text(label, VAR_text), "DUST");
    EXPECT_DOUBLE_EQ(Var(label, VAR_friction), 0.5);
    // The label's timer sets die on the 45th frame, so 44 frames stop just short of it.
    Frames(44);
    ASSERT_TRUE(Alive(id));
    EXPECT_DOUBLE_EQ(Var(label, VAR_die), 0);
    EXPECT_DOUBLE_EQ(Var(label, VAR_vspeed), 0);  // the rise has stopped
    // y grows downward, so a smaller y means the label has risen.
    EXPECT_LT(Var(label, VAR_y), 100);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(label, VAR_die), 1);
    int toggles = 0;
    bool visible = label->m_visible;
    while (Alive(id) && toggles < 100) {
        Frames(1);
        // The frame just run may have destroyed the label, so Alive is asked before the pointer is
        // read.
        if (Alive(id) && label->m_visible != visible) {
            ++toggles;
            visible = label->m_visible;
        }
    }
    EXPECT_FALSE(Alive(id));
    // Each change of visibility counts once, so 28 to 30 changes are 14 to 15 full blinks before
    // the label goes.
    EXPECT_GE(toggles, 28);
    EXPECT_LE(toggles, 30);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

}  // namespace
