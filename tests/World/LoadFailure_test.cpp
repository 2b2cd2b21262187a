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
        auto r = testsupport::RunProcess(args, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("Failed to load the game (chunk ZZZZ)"), std::string::npos)
            << "headless " << headless << "\n"
            << r.err;
    }
}

// The source origins' chunk is checked as every other: a count past its end, or a text reference
// outside the file, ends the load naming the chunk.
TEST(LoadFailure, ABrokenSourceOriginChunkIsRefusedByName) {
    for (const std::vector<uint8_t>& content :
         {std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x0F},
          std::vector<uint8_t>{1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1, 0, 0, 0}}) {
        Form f;
        f.addRoom({.name = "room_only"});
        f.setChunk("SRCL", content);
        testsupport::TempDir dir;
        ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("SRCL"), std::string::npos) << r.err;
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

// A compile error in source text is printed once, on stderr, and names where the text was written:
// the file mkform read it from and the line there, or the manifest's file and the line that holds
// it (an inline event, a script, a room's or an instance's creation code, a timeline moment).
TEST(LoadFailure, ACompileErrorIsPrintedOnceWithItsFileAndLine) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "code");
    std::ofstream(dir / "code/create.twk") << "a = 1;\nb = 2 +;\nc = 3;\n";
    std::ofstream(dir / "code/scr_bad.twk") << "// scr_bad\nreturn (;\n";
    const std::string object = "object o_a\n  event create 0 source=\"a = 1;\"\n";
    const std::string room = "room r\n  instance x=0 y=0 object=o_a\n";
    struct Case {
        const char* manifest;
        std::string text;
        std::string report;
    };
    for (const Case& c : {
             Case{"file.manifest", "object o_a\n  event create 0 file=code/create.twk\n" + room,
                  "COMPILATION ERROR in Object.o_a.Create.0 (code/create.twk, line 2)\nError in code at line 2:\n"},
             Case{"inline.manifest", "object o_a\n  event create 0 source=\"b = 2 +;\"\n" + room,
                  "COMPILATION ERROR in Object.o_a.Create.0 (inline.manifest, line 2)\nError in code at line 1:\n"},
             Case{"script.manifest", "script scr_bad source=\"return (;\"\n" + object + room,
                  "COMPILATION ERROR in Script: scr_bad (script.manifest, line 1)\n"},
             Case{"scriptfile.manifest", "# the script\nscript scr_bad file=code/scr_bad.twk\n" + object + room,
                  "COMPILATION ERROR in Script: scr_bad (code/scr_bad.twk, line 2)\n"},
             Case{"room.manifest", object + "room r source=\"x = ;\"\n  instance x=0 y=0 object=o_a\n",
                  "COMPILATION ERROR in room script of r (room.manifest, line 3)\n"},
             Case{"instance.manifest",
                  object + "room r\n  instance x=0 y=0 object=o_a\n"
                           "  instance x=0 y=0 object=o_a source=\"y = ;\"\n",
                  "COMPILATION ERROR in room script of r, instance 1 (instance.manifest, line 5)\n"},
             Case{"moment.manifest", object + "timeline tl_a\n  moment 2 source=\"if (\"\n" + room,
                  "COMPILATION ERROR in Timeline.tl_a.2 (moment.manifest, line 4)\n"},
             // Setting a room's name is refused with the name.
             Case{"roomname.manifest", "object o_a\n  event create 0 source=\"r = 2;\"\n" + room,
                  "COMPILATION ERROR in Object.o_a.Create.0 (roomname.manifest, line 2)\nError in code at line 1:\n"},
         }) {
        std::ofstream(dir / c.manifest) << c.text;
        auto made = testsupport::RunProcess({MKFORM_BINARY, c.manifest, "game.win"}, dir.path());
        ASSERT_EQ(made.exitCode, 0) << c.manifest << ": " << made.err;
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 1) << c.manifest << ": " << r.err;
        std::string err = r.err;
        std::erase(err, '\r');
        EXPECT_EQ(Count(err, "COMPILATION ERROR"), 1u) << c.manifest << ": " << err;
        EXPECT_EQ(Count(r.out, "COMPILATION ERROR"), 0u) << c.manifest << ": " << r.out;
        EXPECT_NE(err.find(c.report), std::string::npos) << c.manifest << ": " << err;
        if (std::string(c.manifest) == "roomname.manifest") {
            EXPECT_NE(err.find("\"r\" is the name of a resource or constant"), std::string::npos) << err;
        }
    }
}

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

// A run-time error names the file and line its text was written at, as a compile error does: the
// file mkform read the event from and the line there, or the manifest and the line of the inline
// text.
TEST(RunFailure, ARunTimeErrorNamesTheFileAndLineOfTheEventsText) {
    CreateEventGames games("a = 1;\nb = \"text\" + a;\nc = 3;\n", "a = 1; b = \\\"text\\\" + a;");
    struct Case {
        const char* manifest;
        const char* at;
    };
    for (const Case& c : {Case{"game.manifest", "code/create.twk, line 2) - b = \"text\" + a;"},
                          Case{"inline.manifest", "(inline.manifest, line 2) - a = 1; b = \"text\" + a;"}}) {
        SCOPED_TRACE(c.manifest);
        auto r = games.Run(c.manifest);
        EXPECT_EQ(r.exitCode, 255) << r.err;
        EXPECT_NE(r.err.find("Execution Error"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.at), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("<unknown source line>"), std::string::npos) << r.err;
    }
}

}  // namespace
