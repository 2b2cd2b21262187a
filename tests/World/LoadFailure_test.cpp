// A game that cannot start: a data file whose chunk walk fails, a game without a room, a
// compile error in its source text. The process ends with exit code 1 and stderr says why, with
// the log on or off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Without a room the game would show an empty window for ever.
TEST(LoadFailure, AGameWithoutARoomEndsWithAMessage) {
    for (bool headless : {false, true}) {
        Form f;
        f.addObject({.name = "o_a"});
        testsupport::TempDir dir;
        ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
        std::vector<std::string> args = {RUNNER_BINARY, "-game", "game.win"};
        if (headless) args.push_back("-headless");
        auto r = testsupport::RunProcess(args, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_FALSE(r.timedOut) << "headless " << headless;
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("The game has no room to start in"), std::string::npos) << "headless " << headless << "\n"
                                                                                     << r.err;
    }
}

// A compile error in an event's source text is printed once, on stderr, and names the file mkform
// read the text from and the line there; an inline text names its event alone.
TEST(LoadFailure, ACompileErrorIsPrintedOnceWithItsFileAndLine) {
    testsupport::TempDir dir;
    std::ofstream(dir / "game.manifest") << "object o_a\n"
                                            "  event create 0 file=code/create.twk\n"
                                            "room r\n"
                                            "  instance x=0 y=0 object=o_a\n";
    std::filesystem::create_directories(dir / "code");
    std::ofstream(dir / "code/create.twk") << "a = 1;\nb = 2 +;\nc = 3;\n";
    std::ofstream(dir / "inline.manifest") << "object o_a\n"
                                              "  event create 0 source=\"b = 2 +;\"\n"
                                              "room r\n"
                                              "  instance x=0 y=0 object=o_a\n";
    struct Case {
        const char* manifest;
        std::string report;
    };
    for (const Case& c :
         {Case{"game.manifest",
               "COMPILATION ERROR in Object.o_a.Create.0 (code/create.twk, line 2)\n"
               "Error in code at line 2:\n"},
          Case{"inline.manifest", "COMPILATION ERROR in Object.o_a.Create.0\nError in code at line 1:\n"}}) {
        auto made = testsupport::RunProcess({MKFORM_BINARY, c.manifest, "game.win"}, dir.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::string err = r.err;
        std::erase(err, '\r');
        EXPECT_EQ(Count(err, "COMPILATION ERROR"), 1u) << err;
        EXPECT_EQ(Count(r.out, "COMPILATION ERROR"), 0u) << r.out;
        EXPECT_NE(err.find(c.report), std::string::npos) << err;
    }
}

}  // namespace

// A run-time error in an event read from a file names that file and the line of the event's
// text it stands on, as a compile error does; inline text names its line alone.
TEST(RunFailure, ARunTimeErrorNamesTheFileAndLineOfTheEventsText) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "code");
    std::ofstream(dir / "code/create.twk") << "a = 1;\nb = \"text\" + a;\nc = 3;\n";
    std::ofstream(dir / "game.manifest") << "object o_a\n"
                                            "  event create 0 file=code/create.twk\n"
                                            "room r\n"
                                            "  instance x=0 y=0 object=o_a\n";
    std::ofstream(dir / "inline.manifest") << "object o_a\n"
                                              "  event create 0 source=\"a = 1; b = \\\"text\\\" + a;\"\n"
                                              "room r\n"
                                              "  instance x=0 y=0 object=o_a\n";
    struct Case {
        const char* manifest;
        const char* at;
    };
    for (const Case& c : {Case{"game.manifest", "code/create.twk, line 2) - b = \"text\" + a;"},
                          Case{"inline.manifest", "(line 1) - a = 1; b = \"text\" + a;"}}) {
        SCOPED_TRACE(c.manifest);
        auto made = testsupport::RunProcess({MKFORM_BINARY, c.manifest, "game.win"}, dir.path());
        ASSERT_EQ(made.exitCode, 0) << made.err;
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 255) << r.err;
        std::string err = r.err;
        std::erase(err, '\r');
        EXPECT_NE(err.find("Execution Error"), std::string::npos) << err;
        EXPECT_NE(err.find(c.at), std::string::npos) << err;
        EXPECT_EQ(err.find("<unknown source line>"), std::string::npos) << err;
    }
}
