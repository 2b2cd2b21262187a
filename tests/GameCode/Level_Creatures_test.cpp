// Creatures, noise, plants and light buttons in room_game: the gluttony's 15 steps of appearing,
// its lunge (10 steps at aspeed 18) and 15 steps of holding before it eats its prey in the 16th,
// its leaving after 16 lunge steps when the prey vanished (eaten in name only at aspeed 18,
// silently at 3); a row of noise walls burning one cell every 3 steps and coming back in the order
// it burned, diagonal walls passing nothing on, and a returning wall killing the player in its
// cell; the two coded apple tracks; a jellyfish's first burst, its period and the one sound of
// each burst; a fish turning in six still steps at its own marker and passing the other kind's;
// a firefly lit 60 steps of each 120 to 140; the plants' copies by place and kind and the blue
// tufts' colour; a held light button's cycle of 60 steps of beam and 30 dark.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "GameCode/WalkerFixture.h"

using namespace walkertest;

namespace {

class LevelCreatures : public WalkerTest {
protected:
    static double Act(CInstance* i) { return Var(i, VAR_act); }
    // Steps until `done` holds, at most `limit`; -1 when it never did.
    int StepsUntil(const std::function<bool()>& done, int limit) {
        for (int k = 1; k <= limit; ++k) {
            Frames(1);
            if (done()) return k;
        }
        return -1;
    }
};

// ---- The gluttony ----------------------------------------------------------------------------

// A soul dying deep down is eaten: the gluttony flickers 15 steps, lunges 10 and stands on the
// soul, holds it (its action forced to 11) 15 steps and eats it in the 16th, once, with the sound,
// then flickers 15 steps and is gone.
TEST_F(LevelCreatures, TheGluttonyEatsASoulOnItsTimeline) {
    game::SetGlobal(GLOBAL_IS_IMMORTAL, 1);
    CInstance* soul = Command_InstanceCreate(o_kill, 1000, 5300);
    ASSERT_EQ(Var(soul, VAR_action), 11);
    const auto gluttons = Exactly(o_gluttony);
    ASSERT_EQ(gluttons.size(), 1u);
    CInstance* glutton = gluttons[0];
    const int32_t id = glutton->m_id;
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_kill), soul->m_id);
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_aspeed), 18);
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_count), 15);
    EXPECT_DOUBLE_EQ(glutton->m_imageBlend, game::c_dkgray);
    EXPECT_FALSE(IsChildOf(o_gluttony, o_enemy)) << "it cannot touch the living player";

    const int appeared = StepsUntil([&] { return game::Eq(Act(glutton), 1); }, 20);
    EXPECT_EQ(appeared, 15);
    EXPECT_TRUE(glutton->m_visible);
    Frames(9);  // the 10th lunge step ends the lunge on the soul
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_dd), 180);
    EXPECT_NEAR(glutton->m_x, soul->m_x, 1e-3);
    EXPECT_NEAR(glutton->m_y, soul->m_y, 1e-3);
    for (int k = 1; k <= 15; ++k) {
        Frames(1);
        EXPECT_DOUBLE_EQ(Var(soul, VAR_action), 11) << "held, step " << k;
        EXPECT_DOUBLE_EQ(Act(glutton), 1) << "held, step " << k;
    }
    const double before = SoundMark();
    Frames(1);
    EXPECT_DOUBLE_EQ(SoundMark() - before - 1, 2) << "the eating sound and the ended soul's, once each";
    EXPECT_DOUBLE_EQ(Act(glutton), 3);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_action), 0) << "the soul's user event 0 ended it";
    EXPECT_DOUBLE_EQ(Alarm(soul, 0), 20);
    EXPECT_EQ(Toggles(glutton, 14), 14) << "it flickers while leaving";
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
}

struct VanishCase {
    double aspeed;
    int leavesAfter;  // lunge steps until it leaves
    double sounds;    // the eating sound, in name only
    const char* name;
};
class GluttonyVanished : public LevelCreatures, public testing::WithParamInterface<VanishCase> {};

// The prey gone before the lunge starts, with no soul abroad: the creature stands while its phase
// runs on, every step uses up `count`, and it leaves in the 16th lunge step.
TEST_P(GluttonyVanished, LeavesAfterSixteenLungeSteps) {
    const VanishCase c = GetParam();
    CInstance* prey = game::Make(o_marker, kCornerX + 100, 1000);
    CInstance* glutton = game::Make(o_gluttony, kCornerX, 1000);
    game::Set(glutton, VAR_kill, prey->m_id);
    game::Set(glutton, VAR_aspeed, c.aspeed);
    Frames(5);
    game::Destroy(prey);
    const int appeared = StepsUntil([&] { return game::Eq(Act(glutton), 1); }, 20);
    ASSERT_GT(appeared, 0);
    const double before = SoundMark();
    const int left = StepsUntil([&] { return game::Eq(Act(glutton), 3); }, 40);
    EXPECT_EQ(left + 1, c.leavesAfter) << "counting the lunge's first step";
    EXPECT_DOUBLE_EQ(SoundMark() - before - 1, c.sounds);
    EXPECT_DOUBLE_EQ(glutton->m_x, kCornerX) << "it never moved";
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_dd), std::min(180.0, c.aspeed * (c.aspeed > 10 ? 10 : 16)));
}

INSTANTIATE_TEST_SUITE_P(Speeds, GluttonyVanished,
                         testing::Values(VanishCase{18, 16, 1, "AtTheDefaultSpeedEatenInNameOnly"},
                                         VanishCase{3, 16, 0, "AtTheBosssSpeedSilently"}),
                         [](const testing::TestParamInfo<VanishCase>& info) { return info.param.name; });

// Made with no prey named, it reads none: it leaves after its lunge and is gone, without an error.
TEST_F(LevelCreatures, AGluttonyMadeWithoutAPreyLeavesWithoutAnError) {
    CInstance* glutton = game::Make(o_gluttony, kCornerX, 1000);
    const int32_t id = glutton->m_id;
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_kill), game::noone);
    EXPECT_GT(StepsUntil([&] { return !game::Exists(id); }, 60), 0);
    EXPECT_TRUE(NoError());
}

// A prey gone before the creature is in view, while a soul is abroad: every soul is its prey.
TEST_F(LevelCreatures, TheGluttonyTurnsToAnySoulWhenItsPreyIsGone) {
    CInstance* prey = game::Make(o_marker, kCornerX + 100, 1000);
    CInstance* glutton = game::Make(o_gluttony, kCornerX, 1000);
    game::Set(glutton, VAR_kill, prey->m_id);
    game::Destroy(prey);
    game::SetGlobal(GLOBAL_IS_IMMORTAL, 1);
    CInstance* soul = Command_InstanceCreate(o_kill, kCornerX + 60, 1040);
    ASSERT_NE(soul, nullptr);
    ASSERT_GT(StepsUntil([&] { return game::Eq(Act(glutton), 1); }, 20), 0);
    EXPECT_DOUBLE_EQ(Var(glutton, VAR_kill), o_kill);
    Frames(9);
    EXPECT_NEAR(glutton->m_x, soul->m_x, 1e-3);
    EXPECT_NEAR(glutton->m_y, soul->m_y, 1e-3);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_action), 10) << "not yet held";
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(soul, VAR_action), 11);
}

// ---- Noise walls and noise blocks ------------------------------------------------------------

class NoiseWalls : public LevelCreatures {
protected:
    static void Light(CInstance* wall) { game::Call(wall, wall, FUNC_event_user, {0}); }
    static bool Out(CInstance* wall) { return wall->m_y < 0; }
};

// A row of 10 lit at either end: one wall burns out every 3 steps, all are gone 30 steps after the
// first was lit, and each comes back 150 steps after it went, in the same order. The fire runs
// with the runner's order of the walls (lit at the first placed) and against it.
TEST_F(NoiseWalls, ARowBurnsAsAFloodFillAndReturnsInOrder) {
    for (const bool fromTheFirst : {true, false}) {
        SCOPED_TRACE(fromTheFirst ? "lit at the wall placed first" : "lit at the wall placed last");
        std::vector<CInstance*> row;
        for (int i = 0; i < 10; ++i)
            row.push_back(game::Make(o_noise_wall, kCornerX + 16 * i, fromTheFirst ? 1000 : 1100));
        Light(fromTheFirst ? row.front() : row.back());
        std::vector<int> gone(row.size(), -1), back(row.size(), -1);
        for (int step = 1; step <= 200; ++step) {
            Frames(1);
            for (size_t i = 0; i < row.size(); ++i) {
                if (gone[i] < 0 && Out(row[i])) gone[i] = step;
                if (gone[i] >= 0 && back[i] < 0 && !Out(row[i])) back[i] = step;
            }
        }
        for (size_t i = 0; i < row.size(); ++i) {
            const int order = static_cast<int>(fromTheFirst ? i : row.size() - 1 - i);  // from the lit end
            EXPECT_EQ(gone[i], 3 * (order + 1)) << "wall " << i;
            EXPECT_EQ(back[i], gone[i] + 150) << "wall " << i;
            EXPECT_DOUBLE_EQ(row[i]->m_y, row[i]->m_ystart);
            EXPECT_DOUBLE_EQ(Var(row[i], VAR_die), 0);
        }
        EXPECT_EQ(*std::max_element(gone.begin(), gone.end()), 30);
    }
}

// Walls touching only at a corner pass nothing on; a wall lit again while burning keeps its time.
TEST_F(NoiseWalls, DiagonalWallsDoNotSpread) {
    CInstance* lit = game::Make(o_noise_wall, kCornerX, 1000);
    CInstance* diagonal = game::Make(o_noise_wall, kCornerX + 16, 1016);
    Light(lit);
    Frames(2);
    Light(lit);
    Frames(1);
    EXPECT_TRUE(Out(lit)) << "3 steps after the first lighting";
    Frames(20);
    EXPECT_FALSE(Out(diagonal));
    EXPECT_DOUBLE_EQ(Var(diagonal, VAR_die), 0);
}

// A light still on a wall when it returns sets it burning again at once.
TEST_F(NoiseWalls, ALightKeepsAWallBurningAgainAfterItsReturn) {
    CInstance* wall = game::Make(o_noise_wall, kCornerX, 1000);
    CInstance* light = game::Make(o_light_round, kCornerX, 1000);
    ASSERT_NE(light, nullptr);
    const int first = StepsUntil([&] { return Out(wall); }, 10);
    EXPECT_EQ(first, 4) << "lit in the first step's collisions, out 3 steps later";
    const int returned = StepsUntil([&] { return !Out(wall); }, 200);
    EXPECT_EQ(returned, 150);
    EXPECT_EQ(StepsUntil([&] { return Out(wall); }, 10), 3) << "lit again in the step of its return";
}

// The player standing where a burnt-out wall was dies when it returns.
TEST_F(NoiseWalls, AReturningWallKillsThePlayerInItsCell) {
    const double top = 1000;
    CInstance* wall = game::Make(o_noise_wall, kCornerX, top - 9);
    Light(wall);
    Frames(3);
    ASSERT_TRUE(Out(wall));
    StandInTheCorner(player_, top);
    Frames(100);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 0) << "nothing there while it is out";
    EXPECT_EQ(game::Count(o_kill), 0);
    Frames(60);
    EXPECT_FALSE(Out(wall));
    EXPECT_DOUBLE_EQ(Var(player_, VAR_die), 1);
    EXPECT_EQ(game::Count(o_kill), 1);
}

// A noise block: steady until its 10th step, blinking 5, gone in the 15th; lit, it shows yellow and stays deadly.
TEST_F(NoiseWalls, ANoiseBlockLivesFifteenStepsAndShowsLight) {
    CInstance* block = game::Make(o_noise, kCornerX, 1000);
    CInstance* lit = game::Make(o_noise, kCornerX + 200, 1000);
    game::Make(o_light_round, kCornerX + 200, 1000);
    const int32_t id = block->m_id;
    EXPECT_TRUE(IsChildOf(o_noise, o_enemy));
    EXPECT_EQ(Toggles(block, 9), 0);
    EXPECT_EQ(lit->m_spriteIndex, spr_noise_active);
    EXPECT_DOUBLE_EQ(lit->m_imageBlend, game::c_yellow);
    EXPECT_EQ(Toggles(block, 5), 5) << "from its 10th step";
    Frames(1);
    EXPECT_FALSE(game::Exists(id));
}

// ---- Apples ----------------------------------------------------------------------------------

// The apples of codes 1290 and 1291 as room_game places them: each circles its rectangle (put back
// on a side after overshooting it by at most 4 pixels), turning by side x 90 degrees; 1291 always
// clockwise on screen (-90).
TEST_F(LevelCreatures, TheCodedApplesCircleTheirTracks) {
    struct Case {
        double x, y, half;
        double turn;  // 0: the side its Create chose
    };
    for (const Case& c : {Case{2968, 4464, 24, 0}, Case{2192, 4632, 32, -90}}) {
        CInstance* apple = PlacedAt(o_apple, c.x, c.y);
        ASSERT_NE(apple, nullptr) << c.x;
        EXPECT_DOUBLE_EQ(Var(apple, VAR_width) * 8, c.half);
        EXPECT_DOUBLE_EQ(Var(apple, VAR_height) * 8, c.half);
    }
    std::vector<CInstance*> apples = {PlacedAt(o_apple, 2968, 4464), PlacedAt(o_apple, 2192, 4632)};
    const double halves[] = {24, 32};
    std::vector<double> minX(2, 1e9), maxX(2, -1e9), minY(2, 1e9), maxY(2, -1e9), dir(2);
    std::vector<std::vector<double>> turns(2);
    for (int i = 0; i < 2; ++i) dir[i] = apples[i]->m_direction;
    for (int step = 0; step < 300; ++step) {
        Frames(1);
        for (int i = 0; i < 2; ++i) {
            CInstance* a = apples[i];
            const double dx = double(a->m_x) - a->m_xstart, dy = double(a->m_y) - a->m_ystart;
            minX[i] = std::min(minX[i], dx), maxX[i] = std::max(maxX[i], dx);
            minY[i] = std::min(minY[i], dy), maxY[i] = std::max(maxY[i], dy);
            if (a->m_direction != dir[i]) {
                turns[i].push_back(std::remainder(a->m_direction - dir[i], 360));
                dir[i] = a->m_direction;
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(maxX[i], halves[i] + 4);
        EXPECT_DOUBLE_EQ(minX[i], -halves[i] - 4);
        EXPECT_DOUBLE_EQ(maxY[i], halves[i] + 4);
        EXPECT_DOUBLE_EQ(minY[i], -halves[i] - 4);
        ASSERT_GE(turns[i].size(), 8u);
        const double side = Var(apples[i], VAR_side);
        for (double t : turns[i]) EXPECT_DOUBLE_EQ(t, side * 90);
    }
    EXPECT_DOUBLE_EQ(Var(apples[1], VAR_side), -1) << "code 1291 turns clockwise on screen";
}

// ---- Jellyfish and bursts --------------------------------------------------------------------

// The first burst 1 to 91 steps after creation, then every 90 steps, at the jellyfish's place of
// that moment, with a deadly copy.
TEST_F(LevelCreatures, AJellyfishBurstsFirstWithinNinetyOneStepsThenEveryNinety) {
    std::vector<CInstance*> jellies;
    for (int i = 0; i < 12; ++i) jellies.push_back(game::Make(o_medusa, kCornerX - 200 + 40 * i, 3400));
    for (CInstance* j : jellies) {
        EXPECT_GE(Alarm(j, 0), 1);
        EXPECT_LT(Alarm(j, 0), 92);
        EXPECT_DOUBLE_EQ(j->m_imageBlend, game::c_aqua);
        CInstance* copy = game::Find(Var(j, VAR__reflection));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_objectIndex, o_enemy);
        EXPECT_DOUBLE_EQ(copy->m_y, 2 * 3096 - 3400);
    }
    CInstance* j = jellies[0];
    const int32_t mark = IdMark();
    std::vector<int32_t> seen;
    const auto bursts = [&] {
        for (CInstance* e : Exactly(o_electro))
            if (e->m_id > mark && std::fabs(e->m_x - j->m_x) < 0.5 &&
                std::find(seen.begin(), seen.end(), e->m_id) == seen.end())
                seen.push_back(e->m_id);
        return static_cast<int>(seen.size());
    };
    const int first = StepsUntil([&] { return bursts() == 1; }, 95);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 91);
    CInstance* burst = nullptr;
    for (CInstance* e : Exactly(o_electro))
        if (e->m_id > mark && std::fabs(e->m_x - j->m_x) < 0.5) burst = e;
    ASSERT_NE(burst, nullptr);
    EXPECT_NEAR(burst->m_y, j->m_y, 5.0);
    EXPECT_GE(j->m_y, 3395);
    EXPECT_LE(j->m_y, 3405);
    CInstance* burstCopy = game::Find(Var(burst, VAR__reflection));
    ASSERT_NE(burstCopy, nullptr);
    EXPECT_EQ(burstCopy->m_objectIndex, o_enemy);
    EXPECT_EQ(StepsUntil([&] { return bursts() == 2; }, 100), 90);
}

// A burst is heard once: from itself in view, else from its copy in view, else not at all.
TEST_F(LevelCreatures, ABurstIsHeardOnce) {
    // The view is put far above the line for the calls: 900 to 1080.
    const auto view = [this] {
        game::SetVAt(player_, VAR_view_yview, 0, 900);
        return game::View0(player_);
    };
    struct Case {
        double y;
        double sounds;
        const char* what;
    };
    const double inView = view().y + 90;
    for (const Case& c : {Case{inView, 1, "in view"}, Case{2 * 3096 - inView, 1, "out of view, its copy in view"},
                          Case{5000, 0, "both out of view"}}) {
        SCOPED_TRACE(c.what);
        const double mark = SoundMark();
        const game::ViewArea v = view();
        CInstance* burst = game::Make(o_electro, v.x + v.w / 2, c.y);
        EXPECT_DOUBLE_EQ(SoundMark() - mark - 1, c.sounds);
        const int32_t id = burst->m_id;
        EXPECT_EQ(StepsUntil([&] { return !game::Exists(id); }, 12), 9) << "one step a frame";
    }
}

// ---- Fish ------------------------------------------------------------------------------------

class LevelFish : public LevelCreatures {
protected:
    // A fish in the corner swimming `side`, its bobbing and bubbles left to run.
    static CInstance* Fish(int object, double x, double side) {
        CInstance* fish = game::Make(object, x, 1000);
        game::Set(fish, VAR_side, side);
        game::SetFrame(fish, side > 0 ? 0 : fish->GetImageNumber() - 1);
        return fish;
    }
};

// Blocked at its marker, the fish stands still in that step and the next 5 (frames 1 to 5), and
// in the 6th after shows the end frame and swims back.
TEST_F(LevelFish, AFishTurnsAtItsMarkerInSixStillSteps) {
    CInstance* fish = Fish(o_fish, kCornerX, 1);
    game::Make(o_marker, kCornerX + 40, 1000);
    std::vector<double> xs, frames;
    for (int k = 0; k < 20; ++k) {
        Frames(1);
        xs.push_back(fish->m_x);
        frames.push_back(fish->m_imageIndex);
    }
    // 24 wide, 3 a step: the look-ahead of the step at kCornerX + 6 meets the marker at + 36.
    size_t blocked = 1;  // the first step in which it did not move
    while (blocked < xs.size() && xs[blocked] != xs[blocked - 1]) ++blocked;
    ASSERT_LT(blocked + 6, xs.size());
    EXPECT_DOUBLE_EQ(frames[blocked], 0);
    for (size_t k = blocked + 1; k <= blocked + 5; ++k) {
        EXPECT_DOUBLE_EQ(xs[k], xs[blocked]) << k;
        EXPECT_DOUBLE_EQ(frames[k], static_cast<double>(k - blocked)) << k;
    }
    EXPECT_DOUBLE_EQ(frames[blocked + 6], 6);
    EXPECT_DOUBLE_EQ(xs[blocked + 6], xs[blocked] - 3) << "swimming back";
    EXPECT_DOUBLE_EQ(Var(fish, VAR_side), -1);
}

// Each kind turns at its own markers and at walls only; both bob through whole pixels.
TEST_F(LevelFish, EachKindTurnsAtItsOwnMarkersAndAtWalls) {
    struct Case {
        int fish, obstacle;
        bool turns;
        const char* what;
    };
    for (const Case& c :
         {Case{o_moonfish, o_marker, false, "moon fish, o_marker"},
          Case{o_moonfish, o_marker_l, true, "moon fish, o_marker_l"},
          Case{o_fish, o_marker_l, false, "fish, o_marker_l"}, Case{o_moonfish, o_wall_1, true, "moon fish, a wall"}}) {
        SCOPED_TRACE(c.what);
        CInstance* fish = Fish(c.fish, kCornerX - 300, 1);
        CInstance* obstacle =
            c.obstacle == o_wall_1 ? Wall(kCornerX - 260, 1000, 16, 64) : game::Make(c.obstacle, kCornerX - 260, 1000);
        double lowest = 1e9, highest = -1e9;
        for (int k = 0; k < 40; ++k) {
            Frames(1);
            EXPECT_DOUBLE_EQ(fish->m_y, std::floor(fish->m_y));
            const double dy = fish->m_y - 1000.0;
            lowest = std::min(lowest, dy), highest = std::max(highest, dy);
        }
        EXPECT_EQ(Var(fish, VAR_side) < 0, c.turns);
        EXPECT_EQ(fish->m_x > kCornerX - 260, !c.turns);
        const double amplitude = c.fish == o_fish ? 3 : 12;
        EXPECT_GE(lowest, -amplitude);
        EXPECT_LE(highest, amplitude);
        game::Destroy(fish);
        game::Destroy(obstacle);
        Frames(1);
    }
}

// ---- Fireflies -------------------------------------------------------------------------------

// The first flare 10 to 40 steps after creation; then lit 60 steps of each cycle of 120 to 140,
// the lit sprite exactly while its light exists, the light on the firefly.
TEST_F(LevelCreatures, AFireflyIsLitSixtyStepsOfEachCycle) {
    CInstance* fly = game::Make(o_firefly, kCornerX, 1000);
    EXPECT_GE(Alarm(fly, 0), 10);
    EXPECT_LT(Alarm(fly, 0), 40);
    std::vector<bool> lit;
    for (int k = 0; k < 600; ++k) {
        Frames(1);
        const bool on = fly->m_spriteIndex == spr_firefly_on;
        CInstance* light = game::Find(Var(fly, VAR_light));
        EXPECT_EQ(on, light != nullptr) << "step " << k;
        if (light) {
            EXPECT_DOUBLE_EQ(light->m_x, fly->m_x);
            EXPECT_DOUBLE_EQ(light->m_y, fly->m_y);
        }
        EXPECT_NEAR(std::hypot(fly->m_x - kCornerX, fly->m_y - 1000), 4, 1e-3);
        lit.push_back(on);
    }
    // Runs of lit and dark steps after the first flare.
    std::vector<int> onRuns, cycles;
    int start = -1;
    for (size_t k = 1; k < lit.size(); ++k) {
        if (lit[k] && !lit[k - 1]) {
            if (start >= 0) cycles.push_back(static_cast<int>(k) - start);
            start = static_cast<int>(k);
        }
        if (!lit[k] && lit[k - 1]) onRuns.push_back(static_cast<int>(k) - start);
    }
    ASSERT_GE(onRuns.size(), 3u);
    for (int run : onRuns) EXPECT_EQ(run, 60);
    for (int cycle : cycles) {
        EXPECT_GE(cycle, 120);
        EXPECT_LE(cycle, 140);
    }
}

// ---- Swaying plants --------------------------------------------------------------------------

TEST_F(LevelCreatures, PlantsKeepCopiesByPlaceAndKind) {
    struct Case {
        int plant;
        double x;
        int copy;  // -1: none
        double blend;
    };
    const double blueCyan = MergeColour(game::c_blue, game::c_aqua, 0.6);
    const double warm = MergeColour(game::c_orange, game::c_red, 0.5);
    const Case cases[] = {
        {o_grass_blue, 5999, o_visuals, blueCyan},
        {o_grass_blue, 6000, -1, blueCyan},
        {o_grass_blue, 6500, -1, blueCyan},
        {o_grass_blue, 6501, -1, warm},
        {o_grass_green, 5999, o_visuals, game::c_lime},
        {o_grass_green, 6000, -1, game::c_lime},
        {o_grass_water, 7000, o_visuals, game::c_green},
        {o_bush, 7000, o_visuals, game::c_green},
        {o_anemona_bottom, 7000, o_enemy, game::c_red},
        {o_anemona_top, 7000, o_enemy, game::c_red},
        {o_grass_orange, 100, -1, game::c_orange},
        {o_grass_holy, 100, -1, Rgb(150, 40, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plant << " at x " << c.x);
        CInstance* plant = game::Make(c.plant, c.x, 1000);
        EXPECT_DOUBLE_EQ(plant->m_imageBlend, c.blend);
        EXPECT_DOUBLE_EQ(plant->m_imageIndex, std::floor(plant->m_imageIndex)) << "a whole frame";
        const double copyId = Var(plant, VAR__reflection);
        CInstance* copy = copyId >= game::kFirstInstanceId ? game::Find(copyId) : nullptr;
        if (c.copy < 0) {
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_objectIndex, c.copy);
        Frames(1);
        EXPECT_DOUBLE_EQ(copy->m_imageIndex, plant->m_imageIndex) << "in step with the plant";
    }
    CInstance* bush = game::Make(o_bush, 7100, 1000);
    EXPECT_FLOAT_EQ(bush->m_imageAlpha, 0.35f);
    EXPECT_FLOAT_EQ(bush->m_imageSpeed, 0);
}

// ---- Light buttons ---------------------------------------------------------------------------

class LightButtons : public LevelCreatures {
protected:
    // A side lamp shining right at a wall, and a button 40 pixels from it on the floor (top) the
    // player stands on; both after their room start.
    void Course(double top, bool withLamp = true) {
        Wall(kCornerX + 300, top - 40, 32, 64);
        if (withLamp) {
            lamp_ = game::Make(o_lamp_side, kCornerX - 40, top - 8);
            twl_Object_o_lamp_proto_Other_4(lamp_, lamp_);
        }
        button_ = game::Make(o_light_button_1, kCornerX, top - 8);
        twl_Object_o_light_button_1_Other_4(button_, button_);
    }
    bool Beam() const { return lamp_ && game::Exists(Var(lamp_, VAR_mylight)); }
    CInstance* lamp_ = nullptr;
    CInstance* button_ = nullptr;
};

// Held down: 60 steps of beam and 30 dark, a press each 90 steps (none while it shows pressed).
TEST_F(LightButtons, AHeldButtonGivesSixtyStepsOfBeamAndThirtyDark) {
    const double top = 1000;
    Course(top);
    EXPECT_DOUBLE_EQ(Var(button_, VAR_my_lamp), lamp_->m_id);
    EXPECT_DOUBLE_EQ(button_->m_imageBlend, game::c_gray);
    Frames(70);  // the lamp's own first alarm has run
    ASSERT_FALSE(Beam());
    StandInTheCorner(player_, top);
    std::vector<bool> beam;
    int presses = 0;
    for (int k = 0; k < 270; ++k) {
        Frames(1);
        beam.push_back(Beam());
        presses += Alarm(button_, 0) == 90;  // set by a press in this step
    }
    const int first = static_cast<int>(std::find(beam.begin(), beam.end(), true) - beam.begin());
    ASSERT_LT(first, 3);
    for (int k = first; k + 90 <= static_cast<int>(beam.size()); k += 90) {
        for (int s = 0; s < 60; ++s) EXPECT_TRUE(beam[k + s]) << "lit, step " << k + s;
        for (int s = 60; s < 90; ++s) EXPECT_FALSE(beam[k + s]) << "dark, step " << k + s;
    }
    EXPECT_EQ(presses, 3) << "one press each 90 steps";
}

// With its lamp gone a press still clicks and shows pressed (orange, second frame) for 90 steps.
TEST_F(LightButtons, APressWithoutItsLampClicksAndShows) {
    const double top = 1000;
    Course(top);
    game::Destroy(lamp_);
    lamp_ = nullptr;
    Frames(1);
    StandInTheCorner(player_, top);
    const double mark = SoundMark();
    Frames(1);
    EXPECT_DOUBLE_EQ(SoundMark() - mark - 1, 1);
    EXPECT_DOUBLE_EQ(Var(button_, VAR_on), 1);
    EXPECT_DOUBLE_EQ(button_->m_imageBlend, game::c_orange);
    EXPECT_DOUBLE_EQ(button_->m_imageIndex, 1);
    EXPECT_DOUBLE_EQ(Alarm(button_, 0), 90);
    EXPECT_TRUE(NoError());
}

}  // namespace
