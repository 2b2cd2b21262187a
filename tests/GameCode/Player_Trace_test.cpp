// A golden trace: recorded input from a new journey drives the player over the surface of the real
// room_game (its floor, a thin platform, a step) for 300 steps, and its x, y, vspeed and sprite
// after each step match the fixture recordings/player_course.csv exactly, in two turns of the game
// in one process.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameCode/PlayerFixture.h"

using namespace playertest;

namespace {

class PlayerTrace : public PlayerTest {
protected:
    std::string RunCourse() {
        const std::string file = (SaveArea() / "course.rec").string();
        std::string error;
        EXPECT_TRUE(gametest::WritePlayback(gametest::ReadInputScript("player_course.input"), file, &error)) << error;
        Start({"-playback", file});
        EXPECT_TRUE(FramesUntil([] { return RoomIndex() == room_game; }, 400)) << "the new journey";
        std::ostringstream trace;
        trace << "step,x,y,vspeed,sprite\n";
        for (int step = 0; step < 300; ++step) {
            Frames(1);
            CInstance* p = First(o_player);
            if (!p) break;
            trace << step << ',' << p->m_x << ',' << p->m_y << ',' << p->m_vspeed << ',' << p->m_spriteIndex << '\n';
        }
        // The course passes a checkpoint; the next turn starts without its save, as this one did.
        const std::string save = SaveFolder() + "save.data";
        End();
        std::filesystem::remove(save);
        return trace.str();
    }
};

TEST_F(PlayerTrace, ThreeHundredStepsMatchTheGoldenTraceTwice) {
    const std::string first = RunCourse();
    const std::string second = RunCourse();
    EXPECT_EQ(first, second) << "the two turns differ";
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/GameCode/recordings/player_course.csv");
    std::stringstream golden;
    golden << in.rdbuf();
    if (golden.str() != first) {
        const std::string actual = std::string(TEST_PROGRAM_DIR) + "/player_course.actual.csv";
        std::ofstream(actual) << first;
        ADD_FAILURE() << "the trace differs from the golden one; this run's trace is in " << actual;
    }
}

}  // namespace
