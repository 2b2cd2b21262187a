// A golden trace: recorded input drives the player over a small course for 300 steps, and its
// x, y, vspeed and sprite after each step match the fixture recordings/player_course.csv exactly,
// in two turns of the game in one process.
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
        EnterCourse(8900, 3183, {"-playback", file});
        SetGlobalReal(GLOBAL_IS_SUPERJUMP, 1);
        SetGlobalReal(GLOBAL_IS_REFLECTOR, 1);
        Wall(9030, 3200, 540, 16);                                        // the floor, x 8760 to 9300
        Wall(9150, 3176, 16, 32);                                         // a step wall
        Platform(9060, 3150, 48);                                         // a thin platform
        Block(o_jump_amplify, spr_jump_amplify, 24, 24, 9130, 3183, 24, 24);  // an amplifier
        Block(o_reflector, spr_reflect_zone_std, 8, 16, 8850, 3183, 8, 16);   // a reflector
        Block(o_wall, mask_white16, 16, 16, 8900, 2960, 600, 16);             // a ceiling for the super jump
        std::ostringstream trace;
        trace << "step,x,y,vspeed,sprite\n";
        for (int step = 0; step < 300; ++step) {
            Frames(1);
            CInstance* p = Player();
            trace << step << ',' << p->m_x << ',' << p->m_y << ',' << p->m_vspeed << ',' << p->m_spriteIndex << '\n';
        }
        End();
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
