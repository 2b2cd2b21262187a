// choose in a game after random_set_seed: each call takes the generator's next
// output modulo its argument count (one draw; irandom takes two).
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/Random.h"
#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// Plays a generated script in the real runner and compares its output with the same draws made in
// this process.
TEST(BuiltinsGame, ChooseTakesTheNextOutputModuloTheCount) {
    struct {
        uint32_t seed;
        int count;
    } cases[] = {{0, 1}, {5, 2}, {5, 10}, {7, 3}, {123456, 16}};
    std::string source, expected;
    for (const auto& c : cases) {
        std::string args;
        for (int k = 0; k < c.count; ++k) args += (k ? "," : "") + std::to_string(k);
        // The irandom between the two choose calls makes the second one reveal how many outputs
        // were consumed before it.
        source += "random_set_seed(" + std::to_string(c.seed) + "); show_debug_message(choose(" + args +
                  ")); show_debug_message(irandom(9)); show_debug_message(choose(" + args + "));";
        // These draws must follow the script's order exactly, since one extra or missing call
        // shifts all later ones. irandom(9) includes 9, hence a bound of 10.
        Random_SetSeed(c.seed);
        const uint32_t first = Random_Next();
        const int64_t drawn = Random_Int64Below(10);
        const uint32_t next = Random_Next();
        // The arguments are 0, 1, 2 and so on, so the chosen value equals its index.
        expected += std::to_string(first % c.count) + "\n" + std::to_string(drawn) + "\n" +
                    std::to_string(next % c.count) + "\n";
    }
    testsupport::TempDir dir;
    Form f;
    Room room{.name = "room_first"};
    // Without game_end the runner would not exit by itself.
    room.source = source + "game_end();";
    f.addRoom(room);
    ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
    auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win", "-output", "out.txt"}, dir.path(),
                                     {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), expected);
}

}  // namespace
