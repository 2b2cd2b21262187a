// The elevator shaft's story zones in room_game: the quake holds the player while ten cabins drop
// 160 pixels above the shaft's reference point, alternately left and right of it, the first one
// step after the touch and the next every 15 to 25 steps, the single cabin told to fall with the
// eighth; the player moves again one alarm after the tenth. A game loaded after the quake finds
// the two columns of five rebuilt and the single cabin 176 pixels down. The lair summons the
// elevator boss whenever the player is in it and none exists.
#include <set>

#include "GameCode/HubFixture.h"

using namespace hubtest;

namespace {

constexpr double kQuakeX = 4336, kQuakeY = 5904;
constexpr double kBaseX = 4552, kBaseY = 5912;  // o_hellevator_camera_control
constexpr double kLairX = 4552, kLairY = 5832;
constexpr double kSingleX = 4232, kSingleY = 5744;

class StoryQuake : public HubTest {
protected:
    static double Id(CInstance* i) { return i->m_id; }
    static bool Alive(double id) { return Instance_Exists(nullptr, nullptr, static_cast<int32_t>(id)); }
    static std::set<double> Ids(int object) {
        std::set<double> out;
        for (CInstance* i : Exactly(object)) out.insert(i->m_id);
        return out;
    }
};

TEST_F(StoryQuake, TenCabinsDropAlternatelyAndThePlayerMovesAgainAfterTheTenth) {
    EnterWith();
    CInstance* quake = PlacedAt(o_hellevator_quake, kQuakeX, kQuakeY);
    ASSERT_NE(quake, nullptr);
    CInstance* single = PlacedAt(o_cabine_nothing, kSingleX, kSingleY);
    ASSERT_NE(single, nullptr);
    const std::set<double> placed = Ids(o_cabine_swap);
    const double quakeId = Id(quake);
    StandAt(kQuakeX, kQuakeY + 20);
    Frames(1);
    EXPECT_TRUE(Quest("earthquake")) << "set at the touch";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0);

    struct Drop {
        int step;
        double x, y, left;
    };
    std::vector<Drop> drops;
    std::set<double> seen = placed;
    int end = -1;
    for (int step = 1; step < 400 && end < 0; ++step) {
        Frames(1);
        for (CInstance* c : Exactly(o_cabine_swap))
            if (seen.insert(c->m_id).second) drops.push_back({step, c->m_x, c->m_y, Var(quake, VAR_count)});
        if (!Alive(quakeId)) end = step;
        else EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 0) << "held for the whole quake, step " << step;
    }
    ASSERT_EQ(drops.size(), 10u);
    EXPECT_EQ(drops[0].step, 1) << "the first drops one step after the touch";
    for (size_t k = 0; k < drops.size(); ++k) {
        EXPECT_DOUBLE_EQ(drops[k].x, kBaseX + (k % 2 ? 160 : -160)) << "left first, then right, drop " << k;
        EXPECT_NEAR(drops[k].y, kBaseY - 160, 1) << k;  // made there, and falling one step since
        EXPECT_DOUBLE_EQ(drops[k].left, 9.0 - k) << k;
        if (k > 0) {
            EXPECT_GE(drops[k].step - drops[k - 1].step, 15) << k;
            EXPECT_LE(drops[k].step - drops[k - 1].step, 25) << k;
        }
    }
    EXPECT_GE(end - drops[9].step, 15) << "the end comes one alarm after the tenth";
    EXPECT_LE(end - drops[9].step, 25);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(StoryQuake, ALoadedGameFindsTheFallenCabinsInTheirColumns) {
    EnterWith({"earthquake"});
    EXPECT_TRUE(Exactly(o_hellevator_quake).empty());
    CInstance* single = First(o_cabine_nothing);
    ASSERT_NE(single, nullptr);
    EXPECT_DOUBLE_EQ(single->m_y, kSingleY + 176);
    EXPECT_DOUBLE_EQ(Var(single, VAR_act), 2);
    std::multiset<std::pair<double, double>> rebuilt;
    for (CInstance* c : Exactly(o_cabine_swap))
        if (c->m_y <= 6000 && Var(c, VAR_act) == 2) rebuilt.insert({c->m_x, c->m_y});
    std::multiset<std::pair<double, double>> expected;
    for (double y : {6000, 5952, 5904, 5856, 5808})
        for (double x : {kBaseX + 160, kBaseX - 160}) expected.insert({x, y});
    EXPECT_EQ(rebuilt, expected) << "two columns of five at y 6000 up to 5808";
    EXPECT_DOUBLE_EQ(Var(player_, VAR_control), 1);
}

TEST_F(StoryQuake, TheLairSummonsTheBossWheneverNoneExists) {
    EnterWith();
    ASSERT_TRUE(Exactly(o_hellevator).empty());
    StandAt(kLairX, kLairY + 20);
    Frames(1);
    auto bosses = Exactly(o_hellevator);
    ASSERT_EQ(bosses.size(), 1u);
    EXPECT_DOUBLE_EQ(bosses[0]->m_x, kLairX);
    EXPECT_DOUBLE_EQ(bosses[0]->m_y, kLairY - 256);
    Frames(5);
    EXPECT_EQ(Exactly(o_hellevator).size(), 1u) << "none while one exists";
    Command_InstanceDestroy(bosses[0]);
    Frames(2);
    EXPECT_EQ(Exactly(o_hellevator).size(), 1u) << "summoned again at once";
}

TEST_F(StoryQuake, ALoadedGameAfterTheBossGivesTheReflectorPowerAgain) {
    EnterWith({"hellevator_defeat"});
    EXPECT_TRUE(Exactly(o_hellevator_lair).empty());
    EXPECT_DOUBLE_EQ(GlobalReal(GLOBAL_IS_REFLECTOR), 1);
}

}  // namespace
