// A recorded crossing on a course made in a quiet corner of room_game: two ledges with a gap of
// 200 pixels that no jump clears, a silk spider in the gap's row and a cannon at the far end. The
// spider crosses and its thread spans the gap; the player jumps from the left ledge onto the
// thread, which signals and gives way 10 steps later, jumps on from it before it does onto the
// right ledge, and there the cannon's arrow kills it. A second turn with the same recording ends
// the same way.
#include <sstream>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

constexpr double kLedgeTop = 3192;                     // the two ledges' tops
constexpr double kLeftEdge = 8950, kRightEdge = 9150;  // the gap between them
constexpr double kRow = kLedgeTop + 9;                 // the spider's row, inside the ledges' top rows
constexpr double kCannonX = 9440;
constexpr int kFirstShot = 300;  // steps after the course is laid out

struct Crossing {
    bool onThread = false;  // the player stood on the thread over the gap
    bool threadBroke = false;
    bool reachedRight = false;  // and then on the right ledge
    int deathStep = -1;
    double deathX = 0, deathY = 0;
    std::string trace;
};

class LevelSpiderGapPlay : public PlayerTest {
protected:
    Crossing Play() {
        Crossing out;
        const std::string file = (SaveArea() / "spider_gap.rec").string();
        std::string error;
        EXPECT_TRUE(gametest::WritePlayback(gametest::ReadInputScript("spider_gap_arrow.input"), file, &error))
            << error;
        EnterCourse(8900, kLedgeTop - 9, {"-playback", file});
        Wall((8750 + kLeftEdge) / 2, kLedgeTop + 16, kLeftEdge - 8750, 32);
        Wall((kRightEdge + 9450) / 2, kLedgeTop + 16, 9450 - kRightEdge, 32);
        CInstance* spider = Command_InstanceCreate(o_silkspider, (kLeftEdge + kRightEdge) / 2, kRow);
        game::Set(spider, VAR_side, 1);  // it crosses rightwards first
        game::SetXscale(spider, 1);
        CInstance* cannon = Command_InstanceCreate(o_canon_left, kCannonX, kLedgeTop - 9);
        game::SetAlarm(cannon, 0, kFirstShot);
        std::ostringstream trace;
        CInstance* player = Player();
        double lastX = player->m_x, lastY = player->m_y;  // where the player stood before it died
        for (int step = 0; step < 420 && out.deathStep < 0; ++step) {
            Frames(1);
            CInstance* thread = game::Find(game::Real(spider, VAR_silk));
            const double x = player->m_x, y = player->m_y;
            trace << step << ' ' << x << ' ' << y << ' ' << game::Real(player, VAR_air) << ' ' << spider->m_x
                  << (thread ? " thread" : "") << '\n';
            if (thread && Flag(game::Real(thread, VAR_die))) out.threadBroke = true;
            if (thread && x > kLeftEdge + 5 && x < kRightEdge - 5 && Eq(y, kRow - 1 - 9) &&
                Eq(game::Real(player, VAR_air), 0))
                out.onThread = true;
            if (out.onThread && x > kRightEdge + 5 && Eq(y, kLedgeTop - 9)) out.reachedRight = true;
            if (Flag(game::Real(player, VAR_die))) {
                out.deathStep = step;
                out.deathX = lastX;
                out.deathY = lastY;
            }
            lastX = x;
            lastY = y;
        }
        out.trace = trace.str();
        EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
        End();
        return out;
    }
    static bool Flag(double v) { return v > 0.5; }
    static bool Eq(double a, double b) { return a > b - 0.01 && a < b + 0.01; }
};

TEST_F(LevelSpiderGapPlay, CrossesOnTheSilkThreadAndIsKilledByAnArrow) {
    const Crossing first = Play();
    EXPECT_TRUE(first.onThread) << first.trace;
    EXPECT_TRUE(first.threadBroke);
    EXPECT_TRUE(first.reachedRight) << first.trace;
    ASSERT_GE(first.deathStep, kFirstShot) << "killed before the cannon fired\n" << first.trace;
    EXPECT_GT(first.deathX, kRightEdge);
    EXPECT_DOUBLE_EQ(first.deathY, kLedgeTop - 9) << "standing on the right ledge\n" << first.trace;
    const Crossing second = Play();
    EXPECT_EQ(second.deathStep, first.deathStep);
    EXPECT_DOUBLE_EQ(second.deathX, first.deathX);
    EXPECT_EQ(second.trace, first.trace) << "the two turns differ";
}

}  // namespace
