// A data file whose chunk walk fails: the process ends with exit code 1 and
// stderr names the chunk, with the log on or off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

TEST(LoadFailure, StderrNamesTheChunkThatFailed) {
    for (bool headless : {false, true}) {
        Form f;
        f.addRoom({.name = "room_only"});
        f.setChunk("ZZZZ", {1, 2, 3, 4});
        testsupport::TempDir dir;
        ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
        std::vector<std::string> args = {RUNNER_BINARY, "-game", "game.win"};
        if (headless) args.push_back("-headless");
        auto r = testsupport::RunProcess(args, dir.path(), {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"},
                                         60);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Failed to load the game (chunk ZZZZ)"), std::string::npos)
            << "headless " << headless << "\n" << r.err;
    }
}

}  // namespace
