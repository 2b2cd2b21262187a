// Whole-process runs of a writer-made game whose events are native handlers
// (tests/Programs/handler_game.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// The handler program's code table, in its order.
void AddHandlerCode(Form& f) {
    // The position of each call is the index by which the game data names the code: WriteGame's
    // events use 0, 1 and 2 and the room's creation code uses 3, so reordering these calls rebinds
    // the handlers.
    f.addNativeCode("twl_Object_o_counter_Create_0");
    f.addNativeCode("twl_Object_o_counter_Step_0");
    f.addNativeCode("twl_Object_o_counter_Other_4");
    f.addNativeCode("twl_RoomCC_room_first_Create");
}

// Each test writes game.win into its own temporary directory, runs the handler program on it as a
// child process, and judges the run by its exit code and what it printed or logged.
class GameProcess : public testing::Test {
protected:
    void WriteGame(bool roomCode) {
        Form f;
        AddHandlerCode(f);
        int counter = f.addObject({.name = "o_counter",
                                   .events = {{ev_create, 0, {0}}, {ev_step, 0, {1}}, {ev_other, 4, {2}}}});
        // A speed of 1000 steps per second keeps the stepping tests short: five steps need about 5
        // ms.
        Room room{.name = "room_first", .speed = 1000, .instances = {{.x = 0, .y = 0, .object = counter}}};
        if (roomCode) room.code = 3;
        f.addRoom(room);
        ASSERT_TRUE(f.write((dir_ / "game.win").string())) << f.error();
    }
    // The game and log names in args are relative, so they resolve against dir_, which the child
    // is given as its directory.
    testsupport::ProcessResult Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), std::string(TEST_PROGRAM_DIR) + "/handler_game");
        env.push_back("CI=1");
        // SDL's offscreen driver lets the run open its window on a machine without a display.
        env.push_back("SDL_VIDEODRIVER=offscreen");
        return testsupport::RunProcess(args, dir_.path(), env);
    }
    testsupport::TempDir dir_;
};

TEST_F(GameProcess, EndsItselfAfterExactlyTheGivenSteps) {
    WriteGame(false);
    auto r = Run({"-game", "game.win"}, {"GAME_STEPS=5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only step needs a check against npos: a missing create or start line gives npos, the largest
    // size_t, and fails its EXPECT_LT.
    size_t create = r.out.find("create\n"), start = r.out.find("room start\n"), step = r.out.find("step 1\n");
    ASSERT_NE(step, std::string::npos) << r.out;
    EXPECT_LT(create, start);
    EXPECT_LT(start, step);
    EXPECT_NE(r.out.find("step 5\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("step 6"), std::string::npos) << r.out;
}

TEST_F(GameProcess, HeadlessEndsAfterTheFirstRoomCreationCode) {
    WriteGame(true);
    auto r = Run({"-headless", "-game", "game.win"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "create\nroom code\n");  // no room start, no steps
}

TEST_F(GameProcess, StartUpLogsItsPhasesInOrder) {
    WriteGame(false);
    auto r = Run({"-game", "game.win", "-debugoutput", "log.txt"}, {"GAME_STEPS=1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string log = testsupport::ReadWholeFile(dir_ / "log.txt");
    const char* phases[] = {"Vovo Games Runner", "Get Resolution", "Create Window", "Init Graphics", "IO Init",
                            "Process Messages", "Splash!", "Start Frame", "Part Create Textures",
                            "Debug Init Remote Interface", "VM Init", "Create Score Form", "Create Load Form",
                            "Create Error Form", "Do The Work", "LoadGameData()", "PrepareGame()",
                            "Extension_Prepare()", "Code_Constant_Prepare()", "Script_Prepare()",
                            "TimeLine_Prepare()", "Object_Prepare()", "Room_Prepare()", "Sound_Prepare()",
                            "Finished PrepareGame()", "Run_Start", "StartGame()", "StartGame() - DONE",
                            "Entering main loop."};
    size_t at = 0;
    for (const char* phase : phases) {
        size_t found = log.find(phase, at);
        ASSERT_NE(found, std::string::npos) << phase << " missing after offset " << at << "\n" << log;
        // The next search starts at this match, not after it, so other log lines may stand between
        // phases, but a phase logged too early is not found.
        at = found;
    }
}

}  // namespace
