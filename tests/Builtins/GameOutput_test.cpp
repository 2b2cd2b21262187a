// A game written as source text prints what it computes: show_debug_message
// reaches the process's standard output and the "-output" file.
#include <gtest/gtest.h>

#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// The runner is started as a separate process on a game file made by FormWriter, so the room's
// text runs through the whole program.
TEST(BuiltinsGame, SourceTextGamePrintsToStdoutAndOutputFile) {
    testsupport::TempDir dir;
    Form f;
    Room room{.name = "room_first"};
    // The script must end with game_end, since the test waits for an exit code of 0. "aa" is
    // counted 3 times in "aaaa", so matches may overlap, and string_copy counts characters: 2, 3
    // takes the two-byte \xC3\xA9 and "ll".
    room.source =
        "show_debug_message(string_format(3.14159, 4, 2));"
        "show_debug_message(0.5);"
        "show_debug_message(point_direction(0, 0, 0, 10));"
        "show_debug_message(string_copy(\"h\xC3\xA9llo\", 2, 3) + \"|\" + string(string_count(\"aa\", \"aaaa\")));"
        "random_set_seed(7); a = irandom(100); random_set_seed(7);"
        "show_debug_message(a == irandom(100));"
        "show_debug_message(max(round(2.5), round(-2.5), 1));"
        "game_end();";
    f.addRoom(room);
    ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();

    auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win", "-output", "out.txt"}, dir.path(),
                                     {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string expected = "  3.14\n0.50\n270\n\xC3\xA9ll|3\n1\n2\n";
    // Standard output may hold other lines as well, but the file must hold the messages alone.
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), expected);
}

}  // namespace
