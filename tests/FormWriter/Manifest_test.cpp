// The manifest reader and the mkform front end: a manifest gives the same file as the same game
// described in code, and a bad manifest is refused with its line.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FormReader.h"
#include "FormWriter.h"
#include "Manifest.h"

using namespace formwriter;

namespace {

// Must stay in step with GameInCode below, record by record. Sub-records such as event, instance
// and point belong to the record above them. Resources can be given by name or by number (object=1
// is o_player), and the order line names rooms that are declared only later. The number after var
// or func is the word of the code entry that the reference applies to.
const char* const kGame = R"(# A small game
header bytecodeVersion=14 name="Tarn Test" projectName=tarn displayName="Tarn" gameId=7 windowWidth=640 flags=0
options scale=50 flags=0x10 layout=new
constant VersionMajor 3
order room_game room_title

code twl_Object_o_player_Create_0
  words 0xC0050000 0xA0000000 0x9E000000
  var hp 0
code twl_Script_move
  words 0xDA020000 0 0x9E000000
  func show_message 0
variable unused

script move code=twl_Script_move
empty script

object o_wall solid=1
object o_player parent=o_wall depth=-5
  event create 0 twl_Object_o_player_Create_0
  event collision o_wall 1
  event 11 3 0
  shapePoint 1.5 2

room room_title caption="Title screen" speed=60
  background 0 visible=1 background=2 stretch=1
  view 1 visible=1 object=o_player
  instance x=32 y=48 object=o_player colour=0x80FFFFFF angle=90
  tile x=1 y=2 background=2 width=8 id=10000005
room room_game code=-1
  instance x=1 y=1 object=1 id=100200

path path_walk kind=1 closed=1
  point 0 0
  point 10 20 50
timeline tl_intro
  moment 10 twl_Script_move
chunk DAFL
chunk ZZZZ 01020304
)";

// Resources are added in the manifest's order, because their slot numbers go into the file: a swap
// of two calls would change the references to them. Fields set on one side only, such as
// layout=new, must equal the default of the other.
Form GameInCode() {
    Form f;
    Header& h = f.header();
    h.bytecodeVersion = 14;
    h.name = "Tarn Test";
    h.projectName = "tarn";
    h.displayName = "Tarn";
    h.gameId = 7;
    h.windowWidth = 640;
    h.flags = 0;
    // room_title takes slot 0 and room_game slot 1, so "room_game room_title" becomes 1, 0.
    h.roomOrder = std::vector<int32_t>{1, 0};
    f.setOptions({.flags = 0x10, .scale = 50, .constants = {{"VersionMajor", "3"}}});
    int create = f.addCode("twl_Object_o_player_Create_0", {0xC0050000, 0xA0000000, 0x9E000000},
                           {VariableRef("hp", 0)});
    int move = f.addCode("twl_Script_move", {0xDA020000, 0, 0x9E000000}, {FunctionRef("show_message", 0)});
    f.declareVariable("unused");
    f.addScript({.name = "move", .code = move});
    f.addEmptySlot("SCPT");
    int wall = f.addObject({.name = "o_wall", .solid = true});
    // The plain 1 and 0 in the last two events are code entry numbers, as in the manifest: 1 is
    // twl_Script_move and 0 the create code.
    int player = f.addObject({.name = "o_player",
                              .depth = -5,
                              .parent = wall,
                              .shapePoints = {{1.5f, 2}},
                              .events = {{ev_create, 0, {create}}, {ev_collision, wall, {1}}, {11, 3, {0}}}});
    // Built as a local first, since backgrounds and views are set by their slot number.
    Room title{.name = "room_title",
               .caption = "Title screen",
               .speed = 60,
               .instances = {{.x = 32, .y = 48, .object = player, .colour = 0x80FFFFFF, .angle = 90}},
               .tiles = {{.x = 1, .y = 2, .background = 2, .width = 8, .id = 10000005}}};
    title.backgrounds[0] = {.visible = true, .background = 2, .stretch = true};
    title.views[1] = {.visible = true, .object = player};
    f.addRoom(title);
    f.addRoom({.name = "room_game", .code = -1, .instances = {{.x = 1, .y = 1, .object = 1, .id = 100200}}});
    // The first point has no third number in the manifest and gets 100.
    f.addPath({.name = "path_walk", .kind = 1, .closed = true, .points = {{0, 0, 100}, {10, 20, 50}}});
    f.addTimeline({.name = "tl_intro", .moments = {{10, {move}}}});
    f.setChunk("DAFL", {});
    f.setChunk("ZZZZ", {1, 2, 3, 4});
    return f;
}

}  // namespace

TEST(Manifest, GivesTheSameFileAsTheGameInCode) {
    Form fromManifest;
    std::string error;
    ASSERT_TRUE(Manifest_Read(kGame, fromManifest, error)) << error;
    Image a = fromManifest.build();
    Form inCode = GameInCode();
    Image b = inCode.build();
    // Errors of the form are read after build, so that an equal but failed pair of images does not
    // pass for a match.
    ASSERT_EQ(inCode.error(), "");
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the manifest's file differs from the game in code";
    FormReader r(a);
    // A chunk with a tag of its own is written after the others.
    EXPECT_EQ(r.tags().back(), "ZZZZ");
}

// A native entry leaves CODE empty, but its name can still be used by the script on the next line.
// OPTN has 36 words here because no constants follow the fixed part.
TEST(Manifest, NativeCodeAndOldOptions) {
    Form f;
    std::string error;
    ASSERT_TRUE(Manifest_Read("code twl_Script_a native\nscript a code=twl_Script_a\noptions layout=old\n"
                              "frame MROF\nomit VARI\n",
                              f, error))
        << error;
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(r.frameTag(), "MROF");
    EXPECT_EQ(r.chunk("CODE").size, 0u);
    EXPECT_FALSE(r.has("VARI"));
    EXPECT_EQ(r.chunk("OPTN").size, 4u * 36);
}

// Each message is compared in full. Limits follow the field: 300 does not fit the 8-bit
// bytecodeVersion, and event kind 12 is refused while kGame uses 11. The operand error names the
// code entry and word instead of a line, and still comes from Manifest_Read, before any build.
TEST(Manifest, BadLinesAreRefusedWithTheirNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"header\nbogus x=1\n", "line 2: unknown record \"bogus\""},
        {"room r width=wide\n", "line 1: width: \"wide\" is not a number that fits"},
        {"room r colour\n", "line 1: \"colour\" is not key=value"},
        {"room r depth=1\n", "line 1: unknown key \"depth\""},
        {"object o\ninstance x=1\n", "line 2: instance outside a room record"},
        {"object o parent=nobody\n", "line 1: parent: no resource named \"nobody\""},
        {"object o\n  event explode 0\n", "line 2: unknown event kind \"explode\""},
        {"object o\n  event 12 0\n", "line 2: event kind 12 out of range"},
        {"room r caption=\"open\n", "line 1: unterminated string"},
        {"header bytecodeVersion=300\n", "line 1: bytecodeVersion: \"300\" is not a number that fits"},
        {"code c\n  words 0x03020000 0\n  var x 0\n", "code entry \"c\" word 0: instruction has no operand"},
        {"chunk TOOLONG\n", "line 1: chunk needs a four-character tag"},
        {"room r\n  view 8 visible=1\n", "line 2: view number must be 0 to 7"},
        {"empty code\n", "line 1: no empty slots of \"code\""},
    };
    for (auto [text, message] : cases) {
        Form f;
        std::string error;
        EXPECT_FALSE(Manifest_Read(text, f, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

// The number reader must take both forms: -1 sets all 32 bits of infoFlags, and 0x8000000000000001
// is above the signed 64-bit maximum but must keep its top bit.
TEST(Manifest, NumbersSetEveryBitOfUnsignedFields) {
    Form f;
    std::string error;
    ASSERT_TRUE(Manifest_Read("header GameFeatureMask=0x8000000000000001 infoFlags=-1 instanceIdStart=100300\n"
                              "room r colour=-1\n",
                              f, error))
        << error;
    EXPECT_EQ(f.header().GameFeatureMask, 0x8000000000000001ull);
    EXPECT_EQ(f.header().infoFlags, 0xFFFFFFFFu);
    Image image = f.build();
    FormReader r(image);
    // No instance exists, so without the given start this would be 100000.
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x0C), 100300u);
    EXPECT_EQ(r.word(r.table(r.at("ROOM"))[0], 6), 0xFFFFFFFFu);
}

TEST(Mkform, BuildsTheFileAndReportsErrors) {
    // The process id keeps test runs at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("mkform_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Returns the exit code of mkform, or -1 if it could not be started or did not exit normally,
    // so a crash is not taken for a refusal with code 1.
    auto run = [&](const std::string& manifest, const std::filesystem::path& out) {
        auto path = dir / "game.txt";
        // The temporary stream is closed at the end of this statement, so the manifest is fully
        // written before mkform opens it.
        std::ofstream(path) << manifest;
        // Named strings keep the buffers alive that argv points into.
        std::string a = path.string(), b = out.string();
        char* argv[] = {const_cast<char*>(MKFORM_BINARY), a.data(), b.data(), nullptr};
        pid_t pid;
        if (posix_spawn(&pid, MKFORM_BINARY, nullptr, nullptr, argv, environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto out = dir / "data.win";
    EXPECT_EQ(run(kGame, out), 0);
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses stop the line from being parsed as a function declaration.
    Image disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(disk == GameInCode().build());
    EXPECT_EQ(run("room r width=wide\n", dir / "bad.win"), 1);
    // A refused manifest must leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.win"));
    std::filesystem::remove_all(dir);
}
