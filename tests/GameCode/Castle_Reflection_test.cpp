// The castle vampire's effects and the breaking of the player's reflection: the burst's 18 sparks
// one per 20-degree sector, the sparks' and the bite column's lives; the 88 pieces under the
// player breaking off two steps apart, the red screen and the beep's gain rising together, the
// red's last steps, and the end (the player a vampire with the flag set and the words shown, the
// beep stopped); a breaking with no player to break, and one that waits for an earlier one's
// pieces.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "GameCode/CastleFixture.h"
#include "GameCode/DrawnQuads.h"

using namespace castletest;

namespace {

constexpr double kX = 4900;  // a place on the castle's mirror line

class CastleReflection : public CastleTest {
protected:
    void Enter() {
        EnterRoom();
        Stand(kX);
        Frames(1);
    }
    static double Alpha(CInstance* d) { return Var(d, VAR_alpha); }
    static double Gain(CInstance* d) { return Builtin("audio_sound_get_gain", {game::Get(d, VAR_mysnd)}).Real(); }
    static bool Playing(CInstance* d) { return Builtin("audio_is_playing", {game::Get(d, VAR_mysnd)}).Real() > 0.5; }
};

TEST_F(CastleReflection, TheBurstSparksAndTheBiteColumn) {
    Enter();
    CInstance* burst = game::Make(o_vampire_flash, kX, 3000);
    std::vector<CInstance*> sparks;
    for (CInstance* s : InstancesOf(o_vampire_flash_part))
        if (s->m_x == kX && s->m_y == 3000) sparks.push_back(s);
    ASSERT_EQ(sparks.size(), 18u);
    std::vector<int> sectors;
    for (CInstance* s : sparks) {
        const double d = s->m_direction;
        const int sector = static_cast<int>(std::lround(d / 20)) % 18;
        sectors.push_back(sector);
        EXPECT_LE(std::fabs(std::remainder(d - 20.0 * sector, 360)), 5.0) << d;
        EXPECT_EQ(s->m_speed, std::floor(s->m_speed));
        EXPECT_GE(s->m_speed, 3);
        EXPECT_LE(s->m_speed, 8);
        EXPECT_EQ(s->m_imageBlend, static_cast<uint32_t>(game::c_red));
        EXPECT_GE(s->m_alarm[0], 5);
        EXPECT_LE(s->m_alarm[0], 10);
    }
    std::sort(sectors.begin(), sectors.end());
    for (int k = 0; k < 18; ++k) EXPECT_EQ(sectors[k], k);
    EXPECT_EQ(burst->m_imageBlend, static_cast<uint32_t>(game::c_red));
    const bool shown = sparks[0]->m_visible;
    const int32_t first = sparks[0]->m_id, burstId = burst->m_id;
    Frames(1);
    EXPECT_NE(sparks[0]->m_visible, shown) << "a spark blinks every step";
    Frames(6);
    EXPECT_FALSE(game::Exists(burstId)) << "the burst plays its 7 frames once";
    Frames(3);
    EXPECT_FALSE(game::Exists(first)) << "sparks live 5 to 9 steps";

    CInstance* column = game::Make(o_vampire_effect, kX, kStandY);
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_shake), 2);
    EXPECT_EQ(column->m_imageBlend, static_cast<uint32_t>(game::c_red));
    const int32_t columnId = column->m_id;
    Frames(17);
    EXPECT_TRUE(game::Exists(columnId));
    Frames(1);
    EXPECT_FALSE(game::Exists(columnId)) << "9 frames at half a frame a step";
}

TEST_F(CastleReflection, TheReflectionBreaksAndThePlayerBecomesAVampire) {
    Enter();
    game::SetV(player_, VAR_side, -1);
    const double px = player_->m_x, py = player_->m_y;
    CInstance* destruct = game::Make(o_reflection_destruct, 0, 0);
    EXPECT_DOUBLE_EQ(Var(player_, VAR_is_vampire), 1);
    std::vector<CInstance*> pieces = Exactly(o_reflection_pixel);
    ASSERT_EQ(pieces.size(), 88u);
    std::sort(pieces.begin(), pieces.end(), [](CInstance* a, CInstance* b) { return a->m_id < b->m_id; });
    for (int i = 0; i < 88; ++i) {
        CInstance* p = pieces[i];
        EXPECT_DOUBLE_EQ(p->m_imageIndex, i);
        EXPECT_TRUE(p->m_alarm[0] == 2 * i + 1 || p->m_alarm[0] == 2 * i + 2) << i << " " << p->m_alarm[0];
        EXPECT_DOUBLE_EQ(p->m_imageXscale, -1);
        EXPECT_DOUBLE_EQ(p->m_imageYscale, -1);
        EXPECT_DOUBLE_EQ(p->m_x, px);
        EXPECT_DOUBLE_EQ(p->m_y, py + 16);
    }
    EXPECT_DOUBLE_EQ(Alpha(destruct), 0);
    EXPECT_TRUE(Playing(destruct));
    EXPECT_DOUBLE_EQ(Gain(destruct), 0) << "the beep starts silent";

    // While pieces remain the red grows by 1/350 a step, the beep's gain with it; a waiting piece
    // shows at half, a falling one reddens and is gone 50 steps after it broke off.
    const int32_t firstPiece = pieces[0]->m_id;
    Frames(1);
    EXPECT_NEAR(Alpha(destruct), 1.0 / 350, 1e-9);
    EXPECT_NEAR(Gain(destruct), Alpha(destruct), 1e-6);
    EXPECT_FLOAT_EQ(pieces[87]->m_imageAlpha, 0.5f);
    ASSERT_TRUE(FramesUntil([&] { return Var(pieces[0], VAR_die) == 1; }, 3));
    EXPECT_GE(pieces[0]->m_gravity, 0.02f);
    EXPECT_LT(pieces[0]->m_gravity, 0.04f);
    int life = 0;
    while (game::Exists(firstPiece) && life < 80) {
        Frames(1);
        ++life;
    }
    EXPECT_EQ(life, 50) << "turned once in the step it broke off, 50 turns of 3 degrees to 180, then gone";
    // The red covers the whole view, at the controller's alpha, in front of everything.
    Device()->draws.clear();
    Frames(1);
    const game::ViewArea view = game::View0(destruct);
    const uint32_t alphaByte = static_cast<uint32_t>(std::lround(Alpha(destruct) * 255));
    bool covered = false;
    for (const gametest::DrawnQuad& q : gametest::DrawnQuads(*Device()))
        covered |= (q.argb & 0xFFFFFFu) == 0xFF0000u &&
                   std::abs(static_cast<int>(q.argb >> 24) - static_cast<int>(alphaByte)) <= 1 &&
                   std::fabs(q.x - (view.x + view.w / 2)) < 1 && std::fabs(q.y - (view.y + view.h / 2 - 5)) < 1;
    EXPECT_TRUE(covered) << "a red rectangle over the view";
    int steps = 0;
    std::set<uint32_t> tints;
    while (!Exactly(o_reflection_pixel).empty() && steps < 400) {
        Frames(1);
        ++steps;
        tints.insert(player_->m_imageBlend);
        ASSERT_NEAR(Gain(destruct), Alpha(destruct), 1e-6);
    }
    EXPECT_EQ(tints, (std::set<uint32_t>{static_cast<uint32_t>(game::c_red), static_cast<uint32_t>(game::c_white)}));
    const double red = Alpha(destruct);
    EXPECT_GT(red, 0.62);
    EXPECT_LT(red, 0.68);
    // Then 0.05 a step until it is full, and the end.
    const int32_t id = destruct->m_id;
    const double beep = Var(destruct, VAR_mysnd);
    int last = 0;
    while (game::Exists(id) && last < 30) {
        Frames(1);
        ++last;
    }
    EXPECT_EQ(last, static_cast<int>(std::ceil((1 - red) / 0.05)) + 1);
    EXPECT_DOUBLE_EQ(game::GlobalReal(GLOBAL_IS_VAMPIRE), 1);
    EXPECT_TRUE(game::Flag(game::Script(twl_Script_Q_check, player_, player_, {"vampire_defeat"})));
    bool words = false;
    for (CInstance* t : InstancesOf(o_checkpoint_text))
        words |= Text(t, VAR_text) == "YOU BECOME VAMPIRE!" && std::fabs(t->m_y - (player_->m_y - 8)) < 8;
    EXPECT_TRUE(words) << "the words above the player";
    EXPECT_FALSE(Builtin("audio_is_playing", {beep}).Real() > 0.5) << "the beep stopped";
    EXPECT_DOUBLE_EQ(Var(First(o_viewer), VAR_shake), 5);
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(CastleReflection, WithNoPlayerNothingBreaksAndTheRedStillEnds) {
    Enter();
    game::Destroy(player_);
    Frames(1);
    CInstance* destruct = game::Make(o_reflection_destruct, 0, 0);
    EXPECT_TRUE(Exactly(o_reflection_pixel).empty());
    const int32_t id = destruct->m_id;
    int steps = 0;
    while (game::Exists(id) && steps < 40) {
        Frames(1);
        ++steps;
    }
    EXPECT_EQ(steps, 21) << "20 steps of 0.05, then the end";
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(CastleReflection, ALaterBreakingWaitsForTheEarlierOnesPiecesToo) {
    Enter();
    CInstance* earlier = game::Make(o_reflection_destruct, 0, 0);
    Frames(100);
    CInstance* later = game::Make(o_reflection_destruct, 0, 0);
    const int32_t a = earlier->m_id, b = later->m_id;
    ASSERT_TRUE(FramesUntil([] { return Exactly(o_reflection_pixel).empty(); }, 400));
    EXPECT_TRUE(game::Exists(a)) << "the earlier one waited for the later one's pieces";
    EXPECT_NEAR(Alpha(earlier) - Alpha(later), 100.0 / 350, 1e-6);
    ASSERT_TRUE(FramesUntil([&] { return !game::Exists(a) && !game::Exists(b); }, 40));
}

}  // namespace
