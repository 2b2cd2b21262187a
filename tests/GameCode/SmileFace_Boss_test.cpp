// The screen-face boss made in room_game at its zone's place, one object at a time: the fight's
// timeline (the room closed, the camera on the boss, the banner, the face's 80 steps, the seven
// charge alarms, the blast's 5 steps over the panel, the next round 90 steps on), the traps from 7
// and 4 hit points, the death with its jump pad, blinking and destroy (doors open, camera back,
// the flag, the list freed once), a weak point's burst, the panel's growing in and shrinking out,
// a trap's moves, and hit points below 0 set back to 0 on the next step.
#include <string>
#include <vector>

#include "GameCode/DrawnQuads.h"
#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr double kX = 7784, kY = 872;  // the zone's place

class SmileFaceBoss : public HubTest {
protected:
    CInstance* MakeBoss() {
        CInstance* boss = game::Make(o_smilescreen, kX, kY);
        EXPECT_NE(boss, nullptr);
        return boss;
    }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }
    static double CameraTarget() {
        CInstance* viewer = First(o_viewer);
        return viewer ? Var(viewer, VAR_obj) : -1;
    }
    // The frames run since the test began (now_), after running more until `done` holds.
    template <typename Done>
    int At(Done done) {
        while (!done() && now_ < kMostFrames) now_ += Frames(1);
        return now_;
    }
    static constexpr int kMostFrames = 2000;
    int now_ = 0;
    static bool ListExists(double id) { return g_DSLists.Get(static_cast<int32_t>(id)) != nullptr; }
    void NoError() { EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : ""); }
};

TEST_F(SmileFaceBoss, ARoundRunsFromTheFaceToTheBlastAndTheNext) {
    EnterWith({"vix_terminal", "RRR_powerup"});
    const int pads = static_cast<int>(Exactly(o_jump_amplify).size());
    CInstance* boss = MakeBoss();
    ASSERT_NE(boss, nullptr);
    const double id = boss->m_id;
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 14);
    EXPECT_DOUBLE_EQ(CameraTarget(), id) << "the camera stays on the boss";
    EXPECT_DOUBLE_EQ(Music(), -1) << "silence for the introduction";
    EXPECT_EQ(static_cast<int>(Exactly(o_jump_amplify).size()), pads - 1) << "the nearest pad is gone";
    EXPECT_TRUE(ListExists(Var(boss, VAR_attack_list)));
    EXPECT_DOUBLE_EQ(Var(boss, VAR_last_attack), -1);
    CInstance* flash = game::Find(Var(boss, VAR_flash));
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->m_objectIndex, o_seller_destroyer);
    EXPECT_DOUBLE_EQ(flash->m_imageBlend, MergeColour(game::c_lime, game::c_aqua, 0.75));
    for (CInstance* door : Exactly(o_RRR_closing_door)) EXPECT_DOUBLE_EQ(Var(door, VAR_act), 1) << "closing";

    // The steps from the boss's making to each stage, as the runner counts its alarms (an alarm
    // that a lower-numbered alarm sets in the same step is counted down in that step already).
    const int banner = At([] { return !InstancesOf(o_bossname).empty(); });
    EXPECT_EQ(banner, 30);
    const int round = At([&] { return boss->m_imageSpeed > 0.1f; });
    EXPECT_EQ(round - banner, 180);
    EXPECT_DOUBLE_EQ(Music(), mfx_battle);
    EXPECT_TRUE(InstancesOf(o_smilescreen_trap).empty()) << "no trap above 7 hit points";

    // The face plays its 16 frames at 0.2 a step (the runner's float sum reaches 16 on the 81st);
    // then the panel stands and the charge begins.
    const int panel = At([&] { return boss->m_spriteIndex == spr_smscreen_face_attack; });
    EXPECT_NEAR(panel - round, 80, 1);
    const int attack = static_cast<int>(Var(boss, VAR_last_attack));
    EXPECT_GE(attack, 0);
    EXPECT_LE(attack, 4) << "the first attack comes from 0 to 4";
    const auto weak = InstancesOf(o_smilescreen_weakpoint);
    ASSERT_EQ(weak.size(), attack == 3 ? 2u : 1u);
    for (CInstance* w : weak) EXPECT_DOUBLE_EQ(Var(w, VAR_owner), id);
    EXPECT_FALSE(InstancesOf(o_smilescreen_screen).empty());

    // Six charge steps 20 apart move the face about the panel; the seventh alarm is the blast.
    // (The animation's end comes before the step's alarms, which count the first charge alarm
    // down at once: the charge steps fall 19, 39, ... steps after the panel.)
    for (int k = 1; k <= 6; ++k) {
        const int step = At([&] { return boss->m_imageIndex > k - 0.5f; });
        EXPECT_EQ(step - panel, 20 * k - 1);
        EXPECT_NEAR(Var(boss, VAR_px), kX, 96);
        EXPECT_NEAR(Var(boss, VAR_py), kY - 16, 16);
    }
    const int blastAt = At([] { return !InstancesOf(o_smilescreen_damage).empty(); });
    EXPECT_EQ(blastAt - panel, 139) << "the blast seven charge alarms after the panel";
    const auto blast = InstancesOf(o_smilescreen_damage);
    ASSERT_EQ(blast.size(), 1u);
    EXPECT_EQ(boss->m_spriteIndex, spr_smscreen_face_normal);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_px), kX);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_py), kY - 16);
    // It covers the panel, 224 x 96, and nothing past it.
    CInstance* area = blast.front();
    auto covers = [area](double x, double y) {
        return game::Call(area, area, FUNC_collision_point, {x, y, o_smilescreen_damage, 0, 0}).Real() > 0;
    };
    EXPECT_TRUE(covers(kX - 111.5, kY - 47.5) && covers(kX + 111.5, kY + 47.5));
    EXPECT_FALSE(covers(kX - 112.5, kY) || covers(kX + 112.5, kY) || covers(kX, kY - 48.5) || covers(kX, kY + 48.5));
    EXPECT_EQ(At([] { return InstancesOf(o_smilescreen_damage).empty(); }) - blastAt, 5) << "for 5 steps";

    // The next round 90 steps after the blast closes the panel, which shrinks out from that step
    // on, 12 steps, and goes on the next.
    const int next = At([&] { return boss->m_imageSpeed > 0.1f; });
    EXPECT_EQ(next - blastAt, 90);
    for (CInstance* s : InstancesOf(o_smilescreen_screen)) EXPECT_DOUBLE_EQ(Var(s, VAR_dead), 1);
    EXPECT_EQ(At([] { return InstancesOf(o_smilescreen_screen).empty(); }) - next, 12);
    NoError();
}

TEST_F(SmileFaceBoss, WithoutItsTitleTheFirstRoundComesSixtyStepsAfterTheIntroduction) {
    EnterWith();
    Builtin("ds_map_delete", {GlobalReal(GLOBAL_BOSS_NAMES), "smileface"});
    CInstance* boss = MakeBoss();
    Frames(30);
    EXPECT_TRUE(InstancesOf(o_bossname).empty());
    EXPECT_EQ(boss->GetAlarm(1), 60);
    NoError();
}

// The banner's colour is the creation flash's, darkened by half; with that flash gone (its own
// events remove it) it is the colour the flash was given, and nothing reads a missing instance.
TEST_F(SmileFaceBoss, TheBannerTakesTheFlashsColourEvenWhenTheFlashIsGone) {
    for (bool gone : {false, true}) {
        EnterWith();
        CInstance* boss = MakeBoss();
        if (gone) Command_InstanceDestroy(game::Find(Var(boss, VAR_flash)));
        Frames(30);
        const auto banners = InstancesOf(o_bossname);
        ASSERT_EQ(banners.size(), 1u);
        const double darkened = MergeColour(MergeColour(game::c_lime, game::c_aqua, 0.75), game::c_black, 0.5);
        EXPECT_DOUBLE_EQ(banners.front()->m_imageBlend, darkened) << (gone ? "flash gone" : "flash there");
        EXPECT_EQ(boss->GetAlarm(1), 180);
        NoError();
        End();
    }
}

TEST_F(SmileFaceBoss, TrapsComeFromSevenHitPointsAndASecondFromFour) {
    EnterWith();
    CInstance* boss = MakeBoss();
    struct Case {
        double hp;
        size_t traps;
    };
    for (Case c : {Case{8, 0}, Case{7, 1}, Case{5, 1}, Case{4, 2}, Case{1, 2}}) {
        for (CInstance* t : InstancesOf(o_smilescreen_trap)) Command_InstanceDestroy(t);
        game::SetV(boss, VAR_hp, c.hp);
        game::SetAlarm(boss, 1, 1);
        Frames(1);
        const auto traps = InstancesOf(o_smilescreen_trap);
        ASSERT_EQ(traps.size(), c.traps) << "hp " << c.hp;
        for (CInstance* t : traps) {
            const bool upper = t->m_imageYscale < 0;
            EXPECT_DOUBLE_EQ(t->m_y, upper ? kY - 48 : kY + 48);
            EXPECT_DOUBLE_EQ(std::fabs(t->m_x - kX), 112);
            EXPECT_DOUBLE_EQ(Var(t, VAR_target_x), 2 * kX - t->m_x) << "to the other edge";
            EXPECT_DOUBLE_EQ(Var(t, VAR_hsp), 8);
        }
        if (traps.size() == 2) {
            EXPECT_DOUBLE_EQ(traps[0]->m_x, 2 * kX - traps[1]->m_x) << "from the two edges";
        }
    }
    NoError();
}

TEST_F(SmileFaceBoss, AtZeroItDiesLeavesAVisiblePadAndOpensTheRoom) {
    EnterWith({"vix_terminal", "RRR_powerup"});
    CInstance* boss = MakeBoss();
    const double id = boss->m_id;
    const double list = Var(boss, VAR_attack_list);
    Frames(2);
    // Two weak points hit in one step take it below 0; the next step sets it back to 0.
    game::SetV(boss, VAR_hp, -1);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 0);
    game::SetAlarm(boss, 1, 1);
    Frames(1);
    EXPECT_EQ(boss->m_spriteIndex, spr_smscreen_die);
    EXPECT_TRUE(InstancesOf(o_smilescreen_trap).empty()) << "a round start at 0 makes no trap";
    EXPECT_DOUBLE_EQ(Music(), mfx_RRR);
    // Frames 1 to 5 at 30, 45, ... 90 steps; the pad 15 steps later; 60 blinking steps (the
    // first and the last alarm, set by a lower-numbered alarm, are counted down in that step).
    const int dying = now_;
    const int second = At([&] { return boss->m_imageIndex > 0.5f; });
    EXPECT_EQ(second - dying, 29);
    const int last = At([&] { return boss->m_imageIndex > 4.5f; });
    EXPECT_EQ(last - second, 60);
    auto newPad = [] {
        for (CInstance* p : Exactly(o_jump_amplify))
            if (p->m_x == kX && p->m_y == kY) return p;
        return static_cast<CInstance*>(nullptr);
    };
    EXPECT_EQ(At([&] { return newPad() != nullptr; }) - last, 15);
    CInstance* pad = newPad();
    ASSERT_NE(pad, nullptr);
    EXPECT_TRUE(pad->m_visible);
    bool blinked = false;
    int left = 0;
    while (Alive(id) && left < 70) {
        Frames(1);
        ++left;
        if (Alive(id) && !boss->m_visible) blinked = true;
        if (Alive(id)) {
            EXPECT_FALSE(Quest("smileface_defeat")) << "set only when the boss goes";
        }
    }
    EXPECT_TRUE(blinked);
    EXPECT_EQ(left, 59);
    EXPECT_TRUE(Quest("smileface_defeat"));
    EXPECT_DOUBLE_EQ(CameraTarget(), o_player);
    for (CInstance* door : Exactly(o_RRR_closing_door)) EXPECT_DOUBLE_EQ(Var(door, VAR_act), 3) << "opening";
    EXPECT_FALSE(ListExists(list)) << "the list is freed";
    NoError();
    // The room's end after the destroy frees nothing a second time.
    Command_RoomGoto(menu_room);
    Frames(2);
    NoError();
}

TEST_F(SmileFaceBoss, LeavingTheRoomMidFightFreesTheList) {
    EnterWith();
    CInstance* boss = MakeBoss();
    const double list = Var(boss, VAR_attack_list);
    Frames(3);
    Command_RoomGoto(menu_room);
    Frames(2);
    EXPECT_FALSE(ListExists(list));
    NoError();
}

TEST_F(SmileFaceBoss, AWeakPointCostsItsBossOneHitPointAndBursts) {
    EnterWith();
    CInstance* boss = MakeBoss();
    CInstance* weak = game::Make(o_smilescreen_weakpoint, kX, kY);
    ASSERT_NE(weak, nullptr);
    game::SetV(weak, VAR_owner, boss->m_id);
    game::SetV(weak, VAR_dead, 1);  // shrinking out still counts
    const size_t fragments = InstancesOf(o_kill_eff_2).size();
    twl_Object_o_smilescreen_weakpoint_Collision_7(weak, player_);
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 13);
    EXPECT_FALSE(Alive(weak->m_id));
    const auto made = InstancesOf(o_kill_eff_2);
    ASSERT_EQ(made.size(), fragments + 36);
    int fast = 0, slow = 0;
    for (size_t k = fragments; k < made.size(); ++k) {
        const double dir = made[k]->m_direction;
        EXPECT_DOUBLE_EQ(made[k]->m_imageBlend, game::c_red);
        if (made[k]->m_speed > 1.5f) {
            ++fast;
            EXPECT_EQ(static_cast<int>(dir) % 20, 0);
        } else {
            ++slow;
            EXPECT_EQ(static_cast<int>(dir) % 20, 10);
        }
    }
    EXPECT_EQ(fast, 18);
    EXPECT_EQ(slow, 18);
    // A weak point whose boss is gone bursts without reading it.
    CInstance* orphan = game::Make(o_smilescreen_weakpoint, kX, kY);
    ASSERT_NE(orphan, nullptr);
    twl_Object_o_smilescreen_weakpoint_Collision_7(orphan, player_);
    EXPECT_FALSE(Alive(orphan->m_id));
    EXPECT_DOUBLE_EQ(Var(boss, VAR_hp), 13);
    const auto bursts = InstancesOf(o_helelvator_shoot_effect);
    ASSERT_FALSE(bursts.empty());
    EXPECT_EQ(bursts.back()->m_spriteIndex, spr_smscreen_weak_destroy);
    EXPECT_DOUBLE_EQ(Var(bursts.back(), VAR_depth), -55);
    NoError();
}

TEST_F(SmileFaceBoss, ScreensAndWeakPointsGrowInHoldAndShrinkOut) {
    EnterWith();
    for (int object : {o_smilescreen_screen, o_smilescreen_weakpoint}) {
        CInstance* cell = game::Make(object, kX, kY);
        ASSERT_NE(cell, nullptr);
        EXPECT_FLOAT_EQ(cell->m_imageIndex, 0);
        Frames(12);
        EXPECT_FLOAT_EQ(cell->m_imageIndex, 3) << "grown in over 12 steps";
        Frames(30);
        EXPECT_FLOAT_EQ(cell->m_imageIndex, 3) << "and held";
        EXPECT_DOUBLE_EQ(Var(cell, VAR_fade), 0) << "no glow without a soul";
        EXPECT_LT(cell->m_imageAlpha, 0.5f);
        const double id = cell->m_id;
        game::SetV(cell, VAR_dead, 1);
        Frames(12);
        EXPECT_TRUE(Alive(id));
        EXPECT_FLOAT_EQ(cell->m_imageIndex, 0);
        Frames(1);
        EXPECT_FALSE(Alive(id)) << "gone on the step after frame 0";
    }
    NoError();
}

// The bar along the panel's lower part: 14 cells left to right, cell k (from 1) green while the
// hit points are at least k, else dark grey, each at an alpha of 0.1 to 0.2.
TEST_F(SmileFaceBoss, TheHitPointBarShowsAFullCellForEachHitPointLeft) {
    EnterWith();
    CInstance* boss = MakeBoss();
    CInstance* camera = First(o_viewer);
    game::Call(camera, camera, FUNC_event_user, {0});
    for (double hp : {14.0, 9.0, 1.0, 0.0}) {
        game::SetV(boss, VAR_hp, hp);
        Device()->draws.clear();
        Frames(1);
        std::vector<gametest::DrawnQuad> cells;
        for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
            if (std::fabs(q.y - (kY + 24)) < 0.01 && q.x > kX - 113 && q.x < kX + 113) cells.push_back(q);
        ASSERT_EQ(cells.size(), 14u) << "hp " << hp;
        for (int k = 0; k < 14; ++k) {
            const gametest::DrawnQuad& q = cells[k];
            EXPECT_FLOAT_EQ(q.x, static_cast<float>(kX - 104 + 16 * k));
            const uint32_t rgb = q.argb & 0xFFFFFF, alpha = q.argb >> 24;
            EXPECT_EQ(rgb, k + 1 <= hp ? 0x00FF00u : 0x404040u) << "cell " << k + 1 << " at hp " << hp;
            EXPECT_GE(alpha, 25u);
            EXPECT_LE(alpha, 52u);
        }
    }
    NoError();
}

// A trap waits 30 steps, then moves by its speed until it is within half a step of its target.
TEST_F(SmileFaceBoss, ATrapWaitsThenSweepsToItsTarget) {
    EnterWith();
    struct Case {
        double from, to, hsp;
        int moves;
    };
    for (Case c : {Case{kX + 112, kX - 112, 8, 28}, Case{kX - 112, kX + 112, 8, 28}, Case{kX, kX, 8, 0},
                   Case{kX, kX + 100, 8, 12}}) {
        CInstance* trap = game::Make(o_smilescreen_trap, c.from, kY + 48);
        ASSERT_NE(trap, nullptr);
        EXPECT_DOUBLE_EQ(Var(trap, VAR_hsp), 4);
        EXPECT_DOUBLE_EQ(Var(trap, VAR_target_x), c.from);
        game::SetV(trap, VAR_hsp, c.hsp);
        game::SetV(trap, VAR_target_x, c.to);
        const double id = trap->m_id;
        Frames(29);
        EXPECT_DOUBLE_EQ(trap->m_x, c.from) << "still at its edge";
        EXPECT_DOUBLE_EQ(Var(trap, VAR_state), 0);
        int moves = 0;
        double last = trap->m_x;
        while (Alive(id) && moves < 60) {
            Frames(1);
            if (!Alive(id)) break;
            EXPECT_DOUBLE_EQ(std::fabs(trap->m_x - last), c.hsp);
            last = trap->m_x;
            ++moves;
        }
        EXPECT_EQ(moves, c.moves) << "from " << c.from << " to " << c.to;
        if (c.moves == 28) {
            EXPECT_DOUBLE_EQ(last, c.to) << "lands on its target, never past it";
        }
    }
    NoError();
}

}  // namespace
