// The runner as a process shows the room in its window: a game saves its screen
// from a step event (the picture of the frame before) and ends; the PNG holds
// the room colour and the sprite instance where the room put them. A screen that
// cannot be saved is said in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/BytecodeAssembler.h"
#include "GraphicsGpu/PngFile.h"
#include "TestProcess.h"
#include "World/DrawRoomFixture.h"

namespace {

// A game that saves its screen from its third step event ("shot.png", in the save area under
// dir/xdg) and ends; the runner's run of it.
testsupport::ProcessResult RunScreenGame(const testsupport::TempDir& dir) {
    fw::Form f;
    f.header().windowWidth = 64;
    f.header().windowHeight = 48;
    const world::RoomArt art = world::AddRoomArt(f);
    BytecodeAssembler a;
    a.stringIndex = [&f](const std::string& s) { return static_cast<uint32_t>(f.stringIndex(s)); };
    auto add = [&](const std::string& name, const std::string& text) {
        std::vector<uint32_t> words = a.Assemble(text);
        EXPECT_EQ(a.error, "") << name;
        std::vector<fw::CodeRef> refs;
        for (const auto& r : a.refs)
            refs.push_back(r.function ? fw::FunctionRef(r.name, r.word) : fw::VariableRef(r.name, r.word));
        return f.addCode(name, words, refs);
    };
    const int create = add("twl_Object_o_box_Create_0", "push.e 0\npop.v.i self.n\nexit\n");
    const int step = add("twl_Object_o_box_Step_0",
                         "push.v self.n\npush.e 1\nadd.i.v\npop.v.v self.n\n"
                         "push.v self.n\npush.e 3\nsge.i.v\nbf end\n"
                         "push.s \"shot.png\"\nconv.s.v\ncall.i @screen_save 1\npopz.v\n"
                         "call.i @game_end 0\npopz.v\nend:\nexit\n");
    const int box = f.addObject(
        {.name = "o_box", .sprite = art.sprite, .events = {{fw::ev_create, 0, {create}}, {fw::ev_step, 0, {step}}}});
    f.addRoom(fw::Room{.name = "room_first",
                       .width = 64,
                       .height = 48,
                       .speed = 1000,
                       .colour = 0xFF0000,
                       .instances = {{.x = 8, .y = 8, .object = box}}});
    EXPECT_TRUE(f.write((dir.path() / "game.win").string())) << f.error();
    return testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win"}, dir.path(),
                                   {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                    "XDG_DATA_HOME=" + (dir.path() / "xdg").string()});
}

TEST(RunnerWindow, TheRoomIsDrawnInTheWindow) {
    testsupport::TempDir dir;
    auto r = RunScreenGame(dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::filesystem::path shot;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        if (e.path().filename() == "shot.png") shot = e.path();
    // The runner's log says why a screen it could not save is missing.
    ASSERT_FALSE(shot.empty()) << r.out << r.err;

    const testsupport::RgbPicture picture = testsupport::ReadPng(shot);
    ASSERT_FALSE(picture.rgba.empty()) << shot;
    ASSERT_EQ(picture.width, 64u);
    ASSERT_EQ(picture.height, 48u);
    auto at = [&](int x, int y) { return picture.at(x, y); };
    EXPECT_EQ(at(12, 12), 0xFF0000u) << "the red sprite at (8, 8)";
    EXPECT_EQ(at(22, 22), 0xFF0000u);
    EXPECT_EQ(at(30, 12), 0x0000FFu) << "the room's colour (blue)";
    EXPECT_EQ(at(12, 30), 0x0000FFu);
}

// A screen that cannot be saved (the save area's folder is taken by a file) is said in the log,
// and the game goes on to its end.
TEST(RunnerWindow, AScreenThatCannotBeSavedIsSaidInTheLog) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "xdg");
    std::ofstream(dir / "xdg" / "game") << "a file where the save folder would be";
    auto r = RunScreenGame(dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("The screen could not be saved to shot.png: the file could not be written"), std::string::npos)
        << r.out;
}

}  // namespace
