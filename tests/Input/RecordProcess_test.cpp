// "-record" and "-playback" on the command line of a whole game run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "FormWriter.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// Writes a small game file with one room and one counter object, then runs the game program on it
// as a child process, first recording and then playing back. The temporary folder is the child's
// working directory, so the relative file names resolve there. Playback needs the file that the
// recording run leaves behind.
class RecordProcess : public testing::Test {
protected:
    void SetUp() override {
        Form f;
        // Order matters: the events below name their code by position, 0, 1 and 2.
        f.addNativeCode("twl_Object_o_counter_Create_0");
        f.addNativeCode("twl_Object_o_counter_Step_0");
        f.addNativeCode("twl_Object_o_counter_Other_4");
        f.addNativeCode("twl_RoomCC_room_first_Create");
        int counter = f.addObject(
            {.name = "o_counter",
             .events = {
                 {formwriter::ev_create, 0, {0}}, {formwriter::ev_step, 0, {1}}, {formwriter::ev_other, 4, {2}}}});
        f.addRoom({.name = "room_first", .speed = 1000, .instances = {{.object = counter}}});
        ASSERT_TRUE(f.write((dir_ / "game.win").string())) << f.error();
    }
    testsupport::ProcessResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), std::string(TEST_PROGRAM_DIR) + "/handler_game");
        // The offscreen driver needs no display. GAME_STEPS must match the six steps and six
        // records that the test expects.
        return testsupport::RunProcess(args, dir_.path(), {"CI=1", "SDL_VIDEODRIVER=offscreen", "GAME_STEPS=6"});
    }
    testsupport::TempDir dir_;
};

TEST_F(RecordProcess, EveryStepIsRecordedAndPlaysBack) {
    auto r = Run({"-game", "game.win", "-record", "input.rec"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_NE(r.out.find("step 6\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(dir_ / "input.rec"), 6u * IO_RECORD_SIZE);

    r = Run({"-game", "game.win", "-playback", "input.rec"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("step 6\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::filesystem::file_size(dir_ / "input.rec"), 6u * IO_RECORD_SIZE);  // read, not written
}

}  // namespace
