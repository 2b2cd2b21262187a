// The runner with a game: the window and the device open at start-up, every frame
// is cleared to the room's colour, and a headless run opens neither.
#include <gtest/gtest.h>

#include "Core/BytecodeAssembler.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Room.h"
#include "Files/Value/Code_Function.h"
#include "GraphicsFixture.h"
#include "TestProcess.h"
#include "World/WorldFixture.h"

namespace {

// Runs a room inside the test process, with the recording device in place of a real one. TearDown
// has to undo the global state that SetUp and the test leave behind.
class RoomFrames : public world::WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
        Window_ResetState();
        // Window, client and requested sizes agree with the 320 by 240 passed to GR_D3D_Init
        // below.
        g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = 320;
        g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = 240;
        // The factory must be set before GR_D3D_Init, which creates its device through it.
        GR_D3D_SetDeviceFactory(gfx::MakeRecordingDevice);
        // A fatal failure here makes GoogleTest skip the test body, so the body can use
        // g_GpuDevice without a null check; TearDown still runs.
        ASSERT_TRUE(GR_D3D_Init(nullptr, 320, 240, 0));
    }
    void TearDown() override {
        // The room is ended and its instances are freed while the device still exists; the base
        // class, set up first, is torn down last.
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        GR_D3D_Shutdown();
        GR_D3D_SetDeviceFactory(nullptr);
        g_VertexBatch = VertexBatch();
        Draw_ResetState();
        WorldTest::TearDown();
    }
};

TEST_F(RoomFrames, EveryFrameIsClearedToTheRoomColourAndPresented) {
    int ender = form_.addObject({.name = "o_ender", .events = {{ev_step, 0, {0}}}});
    // The room colour is 0xBBGGRR: blue FF, green 80, red 40. As opaque ARGB this is the
    // 0xFF4080FF searched for below.
    fw::Room room{.name = "room_a", .speed = 1000, .colour = 0x00FF8040, .instances = {{.object = ender}}};
    form_.addRoom(room);
    // Index 0 is the code that the step event above names. The end is requested when the step
    // counter reads 2, which falls in the third frame.
    On(0, [](CInstance*, CInstance*) {
        if (g_RunState.stepCounter == 2) Main_RequestGameEnd();
    });
    Load();
    // The cast holds because SetUp installed the factory that makes a RecordingDevice.
    auto* dev = static_cast<RecordingDevice*>(g_GpuDevice);
    g_RunState.wait = false;
    Run_Start();
    // The limit of three keeps a game that fails to end from looping for ever; running would then
    // still be true and the next check would fail.
    for (int i = 0; i < 3 && g_RunState.running; ++i) Main_Frame();
    EXPECT_FALSE(g_RunState.running);  // the game ended itself
    // The step that ends the game stops before the drawing: two frames drew the
    // room, three presented. The room's clear covers colour, depth and stencil.
    int roomClears = 0;
    // Clears of other colours are passed over, so the count is that of the room's own clears.
    for (const auto& c : dev->clears)
        if (c.argb == 0xFF4080FFu) {  // 0xBBGGRR room colour as ARGB
            ++roomClears;
            EXPECT_EQ(c.flags, 7u);
        }
    EXPECT_EQ(roomClears, 2);
    EXPECT_EQ(dev->presents, 3);
}

// Starts the real runner as a child process on a small game file, and judges it by its exit code
// and its log.
class GameWindowProcess : public testing::Test {
protected:
    // A game whose object counts its steps and ends the game at the fifth.
    void WriteGame() {
        fw::Form f;
        BytecodeAssembler a;
        // The assembler asks for string indices through this callback, which takes them from the
        // form being built, so code and string table agree.
        a.stringIndex = [&f](const std::string& s) { return static_cast<uint32_t>(f.stringIndex(s)); };
        // Assembles one piece of code, turns its references into the form's own kind and returns
        // the code index that the events below need. It returns a value, so it can use EXPECT but
        // not ASSERT.
        auto add = [&](const std::string& name, const std::string& text) {
            std::vector<uint32_t> words = a.Assemble(text);
            EXPECT_EQ(a.error, "") << name;
            std::vector<fw::CodeRef> refs;
            for (const auto& r : a.refs)
                refs.push_back(r.function ? fw::FunctionRef(r.name, r.word) : fw::VariableRef(r.name, r.word));
            return f.addCode(name, words, refs);
        };
        int create = add("twl_Object_o_counter_Create_0", "push.e 0\npop.v.i self.n\nexit\n");
        // Adds 1 to n, then branches to the end while n is below 5. Create set n to 0, so the
        // steps give 1, 2, 3, 4 and 5, and the fifth falls through to game_end, whose result popz
        // drops.
        int step = add("twl_Object_o_counter_Step_0",
                       "push.v self.n\npush.e 1\nadd.i.v\npop.v.v self.n\n"
                       "push.v self.n\npush.e 5\nsge.i.v\nbf end\ncall.i @game_end 0\npopz.v\nend:\nexit\n");
        int counter = f.addObject({.name = "o_counter", .events = {{ev_create, 0, {create}}, {ev_step, 0, {step}}}});
        f.addRoom(fw::Room{.name = "room_first", .speed = 1000, .colour = 0x0000FF, .instances = {{.object = counter}}});
        // A failure here leaves WriteGame only; the calling test carries on.
        ASSERT_TRUE(f.write((dir_ / "game.win").string())) << f.error();
    }
    testsupport::ProcessResult Run(std::vector<std::string> args) {
        // The program's path goes in front of the arguments. The vector is taken by value, so the
        // caller's list is unchanged.
        args.insert(args.begin(), RUNNER_BINARY);
        // The child works in the temporary directory, which is why the tests can give bare names
        // for the game and the log. The SDL drivers chosen need neither a display nor a sound
        // card.
        return testsupport::RunProcess(args, dir_.path(), {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    }
    // GoogleTest builds a new fixture object for each test, so the two tests do not share a game
    // file or a log.
    testsupport::TempDir dir_;
};

TEST_F(GameWindowProcess, TheRunnerOpensTheWindowAndTheDeviceAndEndsByItself) {
    WriteGame();
    auto r = Run({"-game", "game.win", "-debugoutput", "log.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string log = testsupport::ReadWholeFile(dir_ / "log.txt");
    // Each message must appear somewhere in the log; their order is not checked.
    for (const char* line : {"CreateWindowEx", "GR_D3D_Init()", "Graphics initialisation end...", "Entering main loop."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(log.find("Failed to create mainwindow"), std::string::npos) << log;
}

TEST_F(GameWindowProcess, AHeadlessRunOpensNoWindow) {
    WriteGame();
    auto r = Run({"-headless", "-game", "game.win", "-debugoutput", "log.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string log = testsupport::ReadWholeFile(dir_ / "log.txt");
    // This text, with its space, differs from "CreateWindowEx" and is expected even without a
    // window. Finding it shows that the log was written, so the two absences below mean something.
    EXPECT_NE(log.find("Create Window"), std::string::npos) << log;
    EXPECT_EQ(log.find("GR_D3D_Init()"), std::string::npos) << log;
    EXPECT_EQ(log.find("CreateWindowEx"), std::string::npos) << log;
}

}  // namespace
