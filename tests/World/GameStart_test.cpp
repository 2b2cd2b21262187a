// Whole-process runs of the runner on games whose code is source text: every
// event and moment runs from its text, and a game that does not start ends
// the process with exit code 1 and its message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

testsupport::ProcessResult RunGame(Form f, const testsupport::TempDir& dir, bool headless = false) {
    EXPECT_TRUE(f.write((dir / "game.win").string())) << f.error();
    std::vector<std::string> args = {RUNNER_BINARY, "-game", "game.win"};
    if (headless) args.push_back("-headless");
    return testsupport::RunProcess(args, dir.path(), {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"},
                                   60);
}

// A game of source text: the object's create event starts the timeline, whose
// moment 2 ends the game when the script gives the right answer and divides
// by zero (a fatal error, another exit code) when it does not. An object
// without instances and a second timeline stay unused.
Form SourceGame(const std::string& script, const std::string& create, const std::string& moment,
                const std::string& roomCode) {
    Form f;
    f.addScript({.name = "scr_double", .source = script});
    f.addTimeline({.name = "tl_idle", .moments = {{.step = 1, .sources = {"x = 1;"}}}});
    f.addTimeline({.name = "tl_main", .moments = {{.step = 2, .sources = {moment}}}});
    int mover = f.addObject({.name = "o_mover", .events = {{ev_create, 0, {}, {create}}}});
    f.addObject({.name = "o_unused", .events = {{ev_step, 0, {}, {"y = 2;"}}}});
    Room room{.name = "room_first", .speed = 1000, .instances = {{.x = 0, .y = 0, .object = mover}}};
    if (!roomCode.empty()) room.source = roomCode;
    f.addRoom(room);
    return f;
}

const char* const kScript = "return argument0 * 2;";
const char* const kCreate = "timeline_index = 1; timeline_running = true; global.seen = 1;";
const char* const kMoment = "if (scr_double(21) == 42 && global.seen == 1) game_end(); else x = 1 div (x - x);";

TEST(GameStart, EventsAndMomentsRunFromSourceText) {
    testsupport::TempDir dir;
    auto r = RunGame(SourceGame(kScript, kCreate, kMoment, "global.room_ran = 1;"), dir);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

// Each way a start can fail: its message and exit code 1.
TEST(GameStart, AGameThatDoesNotStartExitsWithOne) {
    struct Case {
        const char* what;
        Form form;
        const char* message;
    };
    Form unknown = SourceGame(kScript, kCreate, kMoment, "");
    unknown.setChunk("ZZZZ", {1, 2, 3, 4});
    std::vector<Case> cases;
    cases.push_back({"unknown chunk", unknown, "Failed to load the game"});
    cases.push_back({"script", SourceGame("return (;", kCreate, kMoment, ""), "COMPILATION ERROR in Script: scr_double"});
    cases.push_back({"event", SourceGame(kScript, "x = ;", kMoment, ""), "COMPILATION ERROR in Object.o_mover.Create.0"});
    cases.push_back({"moment", SourceGame(kScript, kCreate, "if (", ""), "COMPILATION ERROR in Timeline.tl_main.2"});
    cases.push_back({"room", SourceGame(kScript, kCreate, kMoment, "global.a = = 1;"), "COMPILATION ERROR in room script"});
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        auto r = RunGame(c.form, dir);
        EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.what << "\n" << r.out << r.err;
    }
    testsupport::TempDir dir;
    auto r = RunGame(unknown, dir);
    EXPECT_NE(r.out.find("unknown Chunk ZZZZ"), std::string::npos) << r.out;
}

// A headless run has no display: what game code draws goes nowhere, and the
// process ends with 0 right after the first room's creation code, before that
// room's start event, whether the room has creation code or not.
TEST(GameStart, HeadlessEndsAfterTheFirstRoomsCreationCode) {
    struct Case {
        const char* what;
        std::string roomCode;
        const char* output;
    } cases[] = {
        {"a room without creation code", "", "create\n"},
        {"a room with creation code", "show_debug_message(\"room code\"); draw_circle(5, 5, 3, false);",
         "create\nroom code\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form f;
        int drawer =
            f.addObject({.name = "o_drawer",
                         .events = {{ev_create, 0, {}, {"show_debug_message(\"create\"); draw_text(0, 0, \"made\");"}},
                                    {ev_other, 4, {}, {"show_debug_message(\"room start\");"}},
                                    {ev_step, 0, {}, {"show_debug_message(\"step\");"}},
                                    {ev_draw, 0, {}, {"draw_rectangle(0, 0, 10, 10, false);"}}}});
        Room room{.name = "room_first", .speed = 1000, .instances = {{.x = 0, .y = 0, .object = drawer}}};
        if (!c.roomCode.empty()) room.source = c.roomCode;
        f.addRoom(room);
        testsupport::TempDir dir;
        ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
        auto r =
            testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win", "-headless", "-output", "out.txt"}, dir.path(),
                                    {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("Fatal"), std::string::npos) << r.err;
        EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), c.output);
    }
}

// The debug file beside the game is optional: a broken one is ignored.
TEST(GameStart, ABrokenDebugFileIsIgnored) {
    testsupport::TempDir dir;
    const unsigned char broken[] = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'D', 'B', 'G', 'I', 0, 0x10, 0, 0, 1, 2, 3, 4};
    {
        std::ofstream out(dir / "game.vvdebug", std::ios::binary);
        out.write(reinterpret_cast<const char*>(broken), sizeof broken);
    }
    auto r = RunGame(SourceGame(kScript, kCreate, kMoment, ""), dir);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("The debug file is broken and is ignored"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("The data file is corrupt"), std::string::npos) << r.out << r.err;
}

// Every way out of the process frees what the load made: under the leak
// checker (the sanitizer build) none of these runs reports a leak.
TEST(GameStart, EveryWayOutFreesTheLoad) {
    struct Case {
        const char* what;
        Form form;
        bool headless;
        int exitCode;
    };
    Form corrupt = SourceGame(kScript, kCreate, kMoment, "");
    corrupt.truncateChunk("TMLN", 12);
    std::vector<Case> cases;
    cases.push_back({"game end", SourceGame(kScript, kCreate, kMoment, ""), false, 0});
    cases.push_back({"headless end after the room code", SourceGame(kScript, kCreate, kMoment, "global.r = 1;"), true, 0});
    cases.push_back({"fatal error", SourceGame(kScript, kCreate, "x = 1 div (x - x);", ""), false, 255});
    cases.push_back({"corrupt file", corrupt, false, 1});
    for (Case& c : cases) {
        testsupport::TempDir dir;
        auto r = RunGame(c.form, dir, c.headless);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << c.what << "\n" << r.err;
    }
}

}  // namespace
