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
// Two games of one object, o_a, whose create event is the text of code/create.twk
// (game.manifest) or an inline text (inline.manifest), made by mkform and run.
class CreateEventGames {
public:
    CreateEventGames(const std::string& fileText, const std::string& inlineSource) {
        std::ofstream(dir_ / "game.manifest") << "object o_a\n"
                                                 "  event create 0 file=code/create.twk\n"
                                                 "room r\n"
                                                 "  instance x=0 y=0 object=o_a\n";
        std::filesystem::create_directories(dir_ / "code");
        std::ofstream(dir_ / "code/create.twk") << fileText;
        std::ofstream(dir_ / "inline.manifest") << "object o_a\n"
                                                   "  event create 0 source=\"" +
                                                       inlineSource +
                                                       "\"\n"
                                                       "room r\n"
                                                       "  instance x=0 y=0 object=o_a\n";
    }
    // The run of the game of `manifest`, its stderr without carriage returns.
    testsupport::ProcessResult Run(const char* manifest) {
        auto made = testsupport::RunProcess({MKFORM_BINARY, manifest, "game.win"}, dir_.path());
        EXPECT_EQ(made.exitCode, 0) << made.err;
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir_.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        std::erase(r.err, '\r');
        return r;
    }

private:
    testsupport::TempDir dir_;
};

TEST(LoadFailure, ACompileErrorIsPrintedOnceWithItsFileAndLine) {
    CreateEventGames games("a = 1;\nb = 2 +;\nc = 3;\n", "b = 2 +;");
    struct Case {
        const char* manifest;
        std::string report;
    };
    for (const Case& c :
         {Case{"game.manifest",
               "COMPILATION ERROR in Object.o_a.Create.0 (code/create.twk, line 2)\n"
               "Error in code at line 2:\n"},
          Case{"inline.manifest", "COMPILATION ERROR in Object.o_a.Create.0\nError in code at line 1:\n"}}) {
        auto r = games.Run(c.manifest);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(Count(r.err, "COMPILATION ERROR"), 1u) << r.err;
        EXPECT_EQ(Count(r.out, "COMPILATION ERROR"), 0u) << r.out;
        EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
    }
}

// A run-time error in an event read from a file names that file and the line of the event's
// text it stands on, as a compile error does; inline text names its line alone.
TEST(RunFailure, ARunTimeErrorNamesTheFileAndLineOfTheEventsText) {
    CreateEventGames games("a = 1;\nb = \"text\" + a;\nc = 3;\n", "a = 1; b = \\\"text\\\" + a;");
    struct Case {
        const char* manifest;
        const char* at;
    };
    for (const Case& c : {Case{"game.manifest", "code/create.twk, line 2) - b = \"text\" + a;"},
                          Case{"inline.manifest", "(line 1) - a = 1; b = \"text\" + a;"}}) {
        SCOPED_TRACE(c.manifest);
        auto r = games.Run(c.manifest);
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_NE(r.err.find("Execution Error"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.at), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("<unknown source line>"), std::string::npos) << r.err;
    }
}

}  // namespace
