// The shop-keeper's arena in room_game: the shop-keeper's ticket, the battle trigger with its walls
// and intro, the boss's hop cycle and move table from the arena's stand points, the thrown tickets
// and energy balls, the ray, the teleport flash, the reflectors and a knock-up; and a boss in a
// room with too few points or no link station.
#include <algorithm>
#include <set>

#include "GameCode/DrawnQuads.h"
#include "GameCode/SellerFixture.h"

using namespace sellertest;

namespace {

using SellerShop = SellerTest;

TEST_F(SellerShop, TheTicketComesOnlyOnceNoPaymentSparkIsInFlight) {
    EnterWith();
    CInstance* npc = PlacedAt(o_seller_npc, 3008, 5888);
    ASSERT_NE(npc, nullptr);
    ASSERT_EQ(Count(o_ticket), 0);
    CInstance* spark = game::Make(o_seller_spark_1, 9200, 300);  // no owner: it stays in flight
    game::SetAlarm(npc, 0, 1);
    game::Set(player_, VAR_control, 0);
    Frames(1);
    EXPECT_EQ(Count(o_ticket), 0) << "a spark is still on its way";
    EXPECT_EQ(npc->GetAlarm(0), 5);
    Frames(5);
    EXPECT_EQ(Count(o_ticket), 0) << "it tries again every 5 steps";
    Command_InstanceDestroy(spark);
    Frames(5);
    ASSERT_EQ(Count(o_ticket), 1);
    CInstance* ticket = First(o_ticket);
    EXPECT_DOUBLE_EQ(ticket->m_xstart, 3008);
    EXPECT_DOUBLE_EQ(ticket->m_ystart, 5888);
    EXPECT_DOUBLE_EQ(Var(ticket, VAR_type), 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    NoError();
}

using SellerArena = SellerTest;

TEST_F(SellerArena, TheTriggerWaitsWhileTheShopStands) {
    EnterWith();
    CInstance* trigger = PlacedAt(o_seller_battle, 3784, 5832);
    ASSERT_NE(trigger, nullptr);
    StandAt(3784, 5952);
    Frames(3);
    EXPECT_DOUBLE_EQ(Var(trigger, VAR_state), 0);
    EXPECT_EQ(Count(o_seller_wall), 0);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
}

TEST_F(SellerArena, TheTriggerClosesTheArenaOnceShowsTheBannerAndStartsTheBoss) {
    EnterFight();
    ASSERT_NE(boss_, nullptr);
    EXPECT_DOUBLE_EQ(boss_->m_x, 3928) << "at the stand point furthest from the shop";
    CInstance* trigger = PlacedAt(o_seller_battle, 3784, 5832);
    ASSERT_NE(trigger, nullptr);
    StandAt(3784, 5952);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(trigger, VAR_state), 1);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_obj), o_seller);
    EXPECT_DOUBLE_EQ(Music(), -1);
    EXPECT_EQ(trigger->GetAlarm(0), 180) << "the banner plays";
    EXPECT_FALSE(Builtin("ds_map_exists", {game::Global(GLOBAL_BOSS_NAMES), "seller"}).Real() > 0.5);
    Frames(1);
    std::vector<double> heights;
    for (CInstance* w : Exactly(o_seller_wall)) heights.push_back(Var(w, VAR_height));
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<double>{128, 224})) << "one wall per maker, with the maker's height";
    EXPECT_EQ(trigger->GetAlarm(0), 179) << "later touches do nothing";

    // The right wall is drawn as 8 tiles and its core strip (seen with the camera on it a while).
    CInstance* camera = First(o_viewer);
    CInstance* right = Exactly(o_seller_wall)[0]->m_x > 4000 ? Exactly(o_seller_wall)[0] : Exactly(o_seller_wall)[1];
    game::Set(camera, VAR_obj, right->m_id);
    Frames(100);
    const double wallTint = MergeColour(SellerColour(), 0, 0.2);
    const auto rgb = static_cast<uint32_t>(wallTint);
    const uint32_t argbTint = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    Device()->draws.clear();
    Frames(1);
    std::vector<float> tiles;
    int strips = 0;
    for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device())) {
        if (std::fabs(q.x - 4064) > 1 || (q.argb & 0xFFFFFF) != argbTint) continue;
        if ((q.argb >> 24) == 0xFF) tiles.push_back(q.y);
        else ++strips;
    }
    EXPECT_EQ(tiles, (std::vector<float>{5840, 5856, 5872, 5888, 5904, 5920, 5936, 5952}));
    EXPECT_EQ(strips, 1);
    game::Set(camera, VAR_obj, o_seller);

    Frames(77);
    EXPECT_EQ(Var(First(o_viewer), VAR_obj), o_seller);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_obj), o_player) << "the intro's end";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_DOUBLE_EQ(Music(), mfx_battle);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 0) << "hidden above the arena";
    EXPECT_DOUBLE_EQ(boss_->m_y, 5856 - 512);
    NoError();
}

TEST_F(SellerArena, WithoutTheBannerTheIntroLastsThirtySteps) {
    EnterFight();
    Builtin("ds_map_delete", {game::Global(GLOBAL_BOSS_NAMES), "seller"});
    CInstance* trigger = PlacedAt(o_seller_battle, 3784, 5832);
    StandAt(3784, 5952);
    Frames(1);
    EXPECT_EQ(trigger->GetAlarm(0), 30);
    EXPECT_EQ(Count(o_bossname_shopman), 0);
}

using SellerCycle = SellerTest;

// From the stated stand points: a near point from an outer one gives energy balls, a near point
// from an inner one a rise for the ray, a far point a line of tickets on the way.
TEST_F(SellerCycle, TheMoveFollowsFromTheStandPointAndTheNextPoint) {
    EnterFight();
    StandBossOn(0, 1);
    UserEvent(boss_, 2);
    const auto balls = TicketsOfMode(2);
    ASSERT_EQ(balls.size(), 2u) << "(3624, 5856) -> (3720, 5888): energy balls";
    for (CInstance* b : balls) {
        EXPECT_NE(Var(b, VAR_goal), Point(0)->m_id) << "never the point it stands on";
        EXPECT_TRUE(Alive(Var(b, VAR_goal)));
        EXPECT_EQ(b->m_spriteIndex, spr_seller_energyball);
    }
    EXPECT_EQ(boss_->GetAlarm(0), 1);
    for (CInstance* b : balls) Command_InstanceDestroy(b);

    StandBossOn(1, 0);
    UserEvent(boss_, 2);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 1) << "(3720, 5888) -> (3624, 5856): a rise for the ray";
    EXPECT_DOUBLE_EQ(boss_->m_vspeed, -8);
    ASSERT_EQ(Count(o_reflector_seller), 1);
    EXPECT_DOUBLE_EQ(Var(First(o_reflector_seller), VAR_owner), boss_->m_id);
    Command_InstanceDestroy(First(o_reflector_seller));

    StandBossOn(1, 3);
    boss_->SetVspeed(0);
    const int before = static_cast<int>(TicketsOfMode(0).size());
    UserEvent(boss_, 2);
    const auto line = TicketsOfMode(0);
    ASSERT_EQ(line.size() - before, 4u) << "(3720, 5888) -> (3928, 5856): four tickets on the way";
    const double d = std::hypot(208, 32);
    for (size_t k = 0; k < 4; ++k) {
        const double r = 24 + 48 * k;
        EXPECT_NEAR(line[before + k]->m_x, 3720 + 208 * r / d, 0.01) << k;
        EXPECT_NEAR(line[before + k]->m_y, 5888 - 32 * r / d, 0.01) << k;
    }
    EXPECT_DOUBLE_EQ(boss_->m_x, 3928);
    EXPECT_DOUBLE_EQ(boss_->m_y, 5856);
    EXPECT_EQ(boss_->GetAlarm(2), 30);
    NoError();
}

TEST_F(SellerCycle, TheFinalChargeNeedsNoHitPointsTheRageAndNoSparkOut) {
    struct Case {
        double hp, rage;
        bool spark, charge;
    };
    EnterFight();
    for (const Case c : {Case{0, 1, false, true}, Case{-2, 1, false, true}, Case{0, 0, false, false},
                         Case{0, 1, true, false}, Case{2, 1, false, false}}) {
        StandBossOn(0, 1);
        game::Set(boss_, VAR_hp, c.hp);
        game::Set(boss_, VAR_rage, c.rage);
        CInstance* spark = c.spark ? game::Make(o_death_seller_spark, 9200, 300) : nullptr;
        UserEvent(boss_, 2);
        EXPECT_EQ(Var(boss_, VAR_state) == 15, c.charge) << c.hp << " " << c.rage << " " << c.spark;
        if (c.charge) {
            EXPECT_DOUBLE_EQ(boss_->m_x, kStationX);
            EXPECT_DOUBLE_EQ(boss_->m_y, 5856 - 48);
            EXPECT_EQ(Count(o_reflector_seller), 1);
            for (int n : {0, 1, 2}) EXPECT_LT(boss_->GetAlarm(n), 0) << n;
        }
        for (int object : {o_reflector_seller, o_seller_ticket, o_death_seller_spark})
            for (CInstance* i : Exactly(object)) Command_InstanceDestroy(i);
        (void)spark;
        Frames(1);
    }
    NoError();
}

// After the start: hidden 512 pixels up, the first hop 90 steps later and one every 30, four in
// all with a ticket thrown from where the boss was, never twice on one point in a row.
TEST_F(SellerCycle, ASeriesHasExactlyFourHops) {
    EnterFight();
    UserEvent(boss_, 0);
    Frames(1);
    ASSERT_DOUBLE_EQ(Var(boss_, VAR_state), 0);
    std::set<double> seen;
    for (CInstance* t : Exactly(o_seller_ticket)) seen.insert(t->m_id);
    struct Hop {
        int step;
        double fromX, fromY, x, y;
    };
    std::vector<Hop> hops;
    double lastX = boss_->m_x, lastY = boss_->m_y;
    for (int step = 1; step <= 300 && Var(boss_, VAR_count) > 0; ++step) {
        const double count = Var(boss_, VAR_count);
        Frames(1);
        if (Var(boss_, VAR_count) != count) {
            hops.push_back({step, lastX, lastY, boss_->m_x, boss_->m_y});
            int thrown = 0;
            for (CInstance* t : Exactly(o_seller_ticket))
                if (seen.insert(t->m_id).second) ++thrown;
            EXPECT_EQ(thrown, 1) << "one ticket per hop";
        }
        lastX = boss_->m_x, lastY = boss_->m_y;
    }
    ASSERT_EQ(hops.size(), 4u);
    EXPECT_DOUBLE_EQ(hops[0].fromY, 5856 - 512) << "the first ticket comes from the hiding place";
    // Alarm 1 is set in alarm 0's event, in the same alarm pass that then counts it down: the
    // first hop comes 90 steps after the hiding step, counting that step.
    EXPECT_EQ(hops[0].step, 89);
    for (size_t k = 0; k < hops.size(); ++k) {
        if (k > 0) {
            EXPECT_EQ(hops[k].step - hops[k - 1].step, 30);
            EXPECT_FALSE(hops[k].x == hops[k - 1].x && hops[k].y == hops[k - 1].y) << "a new point each hop";
        }
        bool onPoint = false;
        for (const auto& p : kPoints) onPoint |= p[0] == hops[k].x && p[1] == hops[k].y;
        EXPECT_TRUE(onPoint) << k;
    }
    NoError();
}

TEST_F(SellerCycle, ASeriesWaitsWhileATicketOrAFirePillarIsLeft) {
    EnterFight();
    for (int object : {o_seller_ticket, o_hellevator_explosion}) {
        CInstance* left = game::Make(object, 9200, 200);
        left->m_gravity = 0;
        left->SetSpeed(0);
        game::SetAlarm(boss_, 0, 1);
        game::SetAlarm(boss_, 1, -1);
        Frames(1);
        EXPECT_EQ(boss_->GetAlarm(0), 5) << object;
        EXPECT_LT(boss_->GetAlarm(1), 0);
        Frames(5);
        EXPECT_EQ(boss_->GetAlarm(0), 5) << "tried again " << object;
        Command_InstanceDestroy(left);
        Frames(5);
        EXPECT_EQ(boss_->GetAlarm(1), 89) << object;  // set and counted in one alarm pass
        EXPECT_DOUBLE_EQ(Var(boss_, VAR_count), 4);
    }
}

using SellerProjectiles = SellerTest;

TEST_F(SellerProjectiles, AGoalBallJumpsEightPixelsAtATimeWithinFour) {
    EnterFight();
    struct Case {
        double goalX, goalY, endX, endY;
        int steps;
    };
    // A goal 5 pixels to the right: one jump, then 3 pixels past it; a goal 32 right and 100 up:
    // in line first, then up to 24 below it (within 4).
    for (const Case c : {Case{9205, 276, 9208, 300, 1}, Case{9232, 200, 9232, 228, 13}}) {
        CInstance* goal = game::Make(o_seller_point, c.goalX, c.goalY);
        CInstance* ball = game::Make(o_seller_ticket, 9200, 300);
        game::Set(ball, VAR_mode, 2);
        game::Set(ball, VAR_goal, goal->m_id);
        Frames(c.steps);
        EXPECT_DOUBLE_EQ(ball->m_x, c.endX);
        EXPECT_DOUBLE_EQ(ball->m_y, c.endY);
        Frames(3);
        EXPECT_DOUBLE_EQ(ball->m_x, c.endX) << "it stays";
        EXPECT_DOUBLE_EQ(ball->m_y, c.endY);
        Command_InstanceDestroy(goal);
        Frames(2);
        EXPECT_DOUBLE_EQ(ball->m_y, c.endY) << "without its goal it stops";
        Command_InstanceDestroy(ball);
    }
}

// room_game's stand floors lie where a ball seeking a stand point ends, 24 pixels below it: the
// ball bursts there, so that the boss's wait for a clear arena ends.
TEST_F(SellerProjectiles, ABallSeekingAStandPointBurstsOnTheFloorBelowIt) {
    EnterFight();
    for (int k = 0; k < 4; ++k) {
        CInstance* ball = game::Make(o_seller_ticket, kPoints[k][0] - 40, kPoints[k][1] - 40);
        game::Set(ball, VAR_mode, 2);
        game::Set(ball, VAR_goal, Point(k)->m_id);
        game::SetSprite(ball, spr_seller_energyball);  // as the boss throws it
        const double id = ball->m_id;
        int steps = 0;
        for (; steps < 40 && Alive(id); ++steps) Frames(1);
        EXPECT_FALSE(Alive(id)) << "point " << k;
        EXPECT_LT(steps, 40) << k;
    }
}

TEST_F(SellerProjectiles, ATicketBurstsIntoADarkVoidAndABallIntoABigExplosion) {
    EnterFight();
    for (double mode : {0.0, 2.0, 3.0}) {
        CInstance* t = game::Make(o_seller_ticket, 9200, 300);
        game::Set(t, VAR_mode, mode);
        Command_InstanceDestroy(t);
        CInstance* blast = Exactly(o_seller_explosion).back();
        EXPECT_EQ(blast->m_spriteIndex, mode == 0 ? spr_dark_void : spr_seller_big_explosion) << mode;
    }
}

TEST_F(SellerProjectiles, TheRayIsDrawnOnItsFirstTenStepsThenBlinksAndGoesOnTheTwentieth) {
    EnterFight();
    CInstance* ray = game::Make(o_seller_ray, 9200, 300);
    const double id = ray->m_id;
    std::vector<int> shown;
    for (int step = 1; step <= 20 && Alive(id); ++step) {
        Frames(1);
        if (Alive(id) && ray->m_visible) shown.push_back(step);
        if (step == 19) {
            EXPECT_TRUE(Alive(id));
        }
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18}));
    EXPECT_FALSE(Alive(id)) << "gone on step 20";
}

TEST_F(SellerProjectiles, TheTeleportFlashCarriesTheFightsColourInItsLowBits) {
    EnterFight();
    CInstance* flash = game::Make(o_seller_teleport, 9200, 300);
    EXPECT_EQ(flash->m_imageBlend & 0xFFFFFFu, static_cast<uint32_t>(SellerColour()));
}

using SellerReflectors = SellerTest;

TEST_F(SellerReflectors, AJumperMakesTwoGroundBlastsOnItsStandPoint) {
    EnterFight();
    CInstance* jumper = PlacedAt(o_reflector_jumper, 3624, 5880);
    ASSERT_NE(jumper, nullptr);
    UserEvent(jumper, 0);
    std::vector<std::pair<double, double>> at;
    for (CInstance* q : Exactly(o_hellevator_quake_effect)) at.emplace_back(q->m_x, q->m_y);
    EXPECT_EQ(at, (std::vector<std::pair<double, double>>{{3616, 5856}, {3632, 5856}}));
}

// From an inner point, 32 pixels below its start line: 8 a step until above the line, then
// slower by 1 a step, and at the top an energy ball dropped straight down and a 90-step pause.
TEST_F(SellerReflectors, AGroundBlastKnocksTheBossUpWithAReflectorOnIt) {
    EnterFight();
    StandBossOn(1, 0);
    CInstance* blast = game::Make(o_hellevator_quake_effect, 3720, 5888);
    Frames(1);
    Command_InstanceDestroy(blast);
    ASSERT_DOUBLE_EQ(Var(boss_, VAR_state), 5);
    std::vector<double> speeds;
    for (int step = 0; step < 20 && Var(boss_, VAR_state) == 5; ++step) {
        speeds.push_back(boss_->m_vspeed);
        Frames(1);
        CInstance* reflector = First(o_reflector_seller);
        ASSERT_NE(reflector, nullptr);
        EXPECT_EQ(reflector->m_y, boss_->m_y) << "it rides on the boss";
    }
    EXPECT_EQ(speeds, (std::vector<double>{-8, -8, -8, -8, -8, -8, -7, -6, -5, -4, -3, -2, -1, 0}));
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 2);
    EXPECT_EQ(boss_->GetAlarm(2), 90);
    const auto dropped = TicketsOfMode(3);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_GT(dropped[0]->m_y, boss_->m_y) << "dropped straight down";

    game::Set(boss_, VAR_rage, 1);
    game::Set(boss_, VAR_state, 0);
    game::Make(o_hellevator_quake_effect, boss_->m_x, boss_->m_y);
    Frames(1);
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 0) << "not in the rage phase";
}

TEST_F(SellerReflectors, ASwapWithTheBossesReflectorHitsIt) {
    EnterFight();
    StandBossOn(0, 1);
    CInstance* reflector = game::Make(o_reflector_seller, boss_->m_x, boss_->m_y);
    game::Set(reflector, VAR_owner, boss_->m_id);
    const double id = reflector->m_id;
    UserEvent(reflector, 0);
    EXPECT_FALSE(Alive(id));
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), 10);
    EXPECT_EQ(Count(o_death_seller_spark), 50);
    ASSERT_EQ(Count(o_seller_eater), 1);
    EXPECT_DOUBLE_EQ(First(o_seller_eater)->m_x, kStationX);
}

TEST_F(SellerReflectors, AReflectorWithoutItsBossStaysAndGoesHarmlessly) {
    EnterFight();
    CInstance* gone = game::Make(o_seller_point, 9100, 300);
    const double goneId = gone->m_id;
    Command_InstanceDestroy(gone);
    CInstance* reflector = game::Make(o_reflector_seller, 9200, 300);
    game::Set(reflector, VAR_owner, goneId);
    const double id = reflector->m_id;
    Frames(2);
    EXPECT_DOUBLE_EQ(reflector->m_x, 9200) << "it stays where it was";
    UserEvent(reflector, 0);
    EXPECT_FALSE(Alive(id));
    EXPECT_DOUBLE_EQ(Var(boss_, VAR_state), -1) << "nobody is hurt";
    EXPECT_EQ(Count(o_death_seller_spark), 0);
    NoError();
}

// A boss with two stand points and a station, then one with no point and no station, hops,
// moves and takes a hit without an error, and throws no energy ball without a goal.
TEST_F(SellerCycle, TooFewPointsOrNoStationPlayOnWithoutAFault) {
    EnterWith();
    StandInTheCorner(player_, kCornerTop);
    for (int points : {2, 0}) {
        auto placed = Exactly(o_seller_point);
        for (size_t k = points; k < placed.size(); ++k) Command_InstanceDestroy(placed[k]);
        if (points == 0)
            for (CInstance* s : Exactly(o_link_station)) Command_InstanceDestroy(s);
        CInstance* boss = game::Make(o_seller, 3928, 5856);
        UserEvent(boss, 0);
        for (int step = 0; step < 220; ++step) {  // through the series and its move
            Frames(1);
            for (CInstance* b : TicketsOfMode(2)) ASSERT_TRUE(Alive(Var(b, VAR_goal))) << points;
        }
        game::Set(boss, VAR_hp, 4);
        UserEvent(boss, 3);
        EXPECT_EQ(Count(o_death_seller_spark), 4) << points;
        Frames(20);
        EXPECT_TRUE(Alive(boss->m_id)) << points;
        NoError();
        for (int object : {o_seller, o_seller_ticket, o_death_seller_spark, o_seller_eater})
            for (CInstance* i : Exactly(object)) Command_InstanceDestroy(i);
        Frames(1);
    }
}

}  // namespace
