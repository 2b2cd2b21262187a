// What a game's end leaves to the next game: a restart (EndGame, StartGame)
// and the end of a turn of the restart loop (Run_FreeGlobals) start the next
// game from the start-up state; the action library's initialisation texts run
// at every game start; and the start-up registers the built-in image table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Files/Function/Function_Action.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_File.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "TestProcess.h"
#include "WorldFixture.h"

using namespace world;

namespace {

class GameEndTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Free();
        InitTWLFunctions();
        Variable_InitBuiltIns();  // source text names built-in variables (score)
    }
    void TearDown() override {
        Async_ClearRequests();
        ActionLibrary_FreeInitCode();
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        VertexFormat_Reset();
        Text_Shutdown();  // the built-in font that Text_SetFont made, and its sheet
        Texture_FreeAll();
        Code_Function_Free();
        WorldTest::TearDown();
    }
    // The real result of a built-in called with no arguments.
    static double Call(const char* name) {
        int32_t id = -1;
        if (!Code_Function_Find(name, &id)) {
            ADD_FAILURE() << "no built-in " << name;
            return -1;
        }
        Value result;
        Value_SetReal(&result, -1);
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, 0, nullptr);
        const double r = result.Kind() == VALUE_REAL ? result.real : -1;
        Value_Free(&result);
        return r;
    }
    static double NewFormat() {
        Call("vertex_format_begin");
        Call("vertex_format_add_position");
        return Call("vertex_format_end");
    }
    void StartOneRoomGame() {
        form_.addRoom({.name = "room_a"});
        Load();
        StartGame();
    }
};

// A restart starts from the default text drawing state and with no vertex
// formats: the next format gets the first handle again.
TEST_F(GameEndTest, ARestartStartsFromTheDefaultTextStateAndNoVertexFormats) {
    StartOneRoomGame();
    const double first = NewFormat();
    ASSERT_GE(first, double(VERTEX_FORMAT_HANDLE_BIT));
    EXPECT_EQ(NewFormat(), first + 1);
    Draw_SetColour(0x123456);
    Draw_SetAlpha(0.25f);
    Text_SetFont(3);
    Text_SetHAlign(1);
    Text_SetVAlign(2);
    EndGame();
    StartGame();
    EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0);  // black
    EXPECT_FLOAT_EQ(Draw_GetAlpha(), 1.0f);
    EXPECT_EQ(Text_GetFont(), -1);
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetVAlign(), 0);
    EXPECT_EQ(VertexFormat_Get(static_cast<uint32_t>(first)), nullptr);
    EXPECT_EQ(NewFormat(), first);
}

// An event posted and not delivered before the game ended is not delivered
// to the next game (which may hold a map of the same index by then): the
// pending list is empty and the posted map destroyed.
TEST_F(GameEndTest, PendingAsyncEventsEndWithTheirGame) {
    int listener = form_.addObject({.name = "o_listener", .events = {{ev_other, 72, {0}}}});
    form_.addRoom({.name = "room_a", .instances = {{.object = listener}}});
    Load();
    StartGame();
    const int32_t map = DS_CreateMap();
    DS_MapAddReal(map, "id", 1);
    Async_PostEvent(map, 72);
    EndGame();
    EXPECT_EQ(g_pHttpHead, nullptr);
    EXPECT_EQ(DS_GetMap(map), nullptr);
    StartGame();
    Calls().clear();
    DoAStep();
    EXPECT_TRUE(Calls().empty());
    DS_FreeAll();
}

// The end of a turn puts back what a start-up begins from: the captions, the
// header's game id and state, the application surface's handle, switches
// and resize request.
TEST_F(GameEndTest, TheEndOfATurnResetsTheRunGlobals) {
    StartOneRoomGame();
    g_RunState.captionScore = "Points: ";
    g_RunState.captionLives = "Lives: ";
    g_RunState.captionHealth = "HP: ";
    g_GameHeader.gameId = 77;
    g_GameHeader.opaque16[5] = 9;
    Surface_SetApplicationId(4);
    Draw_SetApplicationSurfaceEnable(false);
    Draw_SetApplicationSurfaceDrawEnable(false);
    Draw_RequestApplicationSurfaceResize(10, 20);
    EndGame();
    Run_FreeGlobals();
    const RunState initial;
    EXPECT_EQ(g_RunState.captionScore, initial.captionScore);
    EXPECT_EQ(g_RunState.captionLives, initial.captionLives);
    EXPECT_EQ(g_RunState.captionHealth, initial.captionHealth);
    EXPECT_EQ(g_GameHeader.gameId, 0u);
    for (uint8_t b : g_GameHeader.opaque16) EXPECT_EQ(b, 0);
    EXPECT_EQ(Surface_GetApplicationId(), SURFACE_NO_APPLICATION);
    EXPECT_TRUE(Draw_GetApplicationSurfaceEnable());
    EXPECT_TRUE(Draw_GetApplicationSurfaceDrawEnable());
}

// The action library's initialisation texts run at each game start, after
// the score is reset, each once, with a scratch instance; an empty table runs
// nothing, and a text that does not compile is a fatal error.
TEST_F(GameEndTest, TheActionLibrarysInitialisationTextsRunAtEveryGameStart) {
    form_.addRoom({.name = "room_a"});
    Load();
    EXPECT_FALSE(ActionLibrary_RunInitCode());
    ActionLibrary_AddInitCode("score += 40; x = 5;");
    ActionLibrary_AddInitCode("");
    ActionLibrary_AddInitCode("score += 2;");
    StartGame();
    EXPECT_EQ(g_RunState.score, 42);
    EXPECT_EQ(LastError(), "");
    EndGame();
    StartGame();
    EXPECT_EQ(g_RunState.score, 42);  // again from 0
    EndGame();

    static int exitCode = 0;
    Error_SetExitHandler([](int code) { exitCode = code; });
    ActionLibrary_AddInitCode("score = ;");
    StartGame();
    EXPECT_NE(LastError().find("COMPILATION ERROR in library initialization code"), std::string::npos) << LastError();
    EXPECT_EQ(exitCode & 0xFF, 255);
    EndGame();
    Error_SetExitHandler([](int) {});
    g_ErrorShown = false;

    ActionLibrary_FreeInitCode();
    ActionLibrary_Finish();
    EXPECT_FALSE(ActionLibrary_RunInitCode());
}

// The start-up registers the runner's built-in image table.
TEST(GameStartUp, TheBuiltinImageTableIsRegistered) {
    testsupport::TempDir tmp;
    setenv("TMPDIR", tmp.path().c_str(), 1);
    GR_Texture_SetBuiltinTable(nullptr, 0);
    ASSERT_TRUE(Main_InitSubsystems());
    DeviceTexture* font = GR_Texture_CreateBuiltin(BUILTIN_IMAGE_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Width(), 256);
    EXPECT_EQ(font->Height(), 128);
    GR_Texture_Free(font);
    for (int32_t shape = 1; shape <= BUILTIN_IMAGE_SHAPES; ++shape) {
        DeviceTexture* t = GR_Texture_CreateBuiltin(shape);
        ASSERT_NE(t, nullptr) << shape;
        EXPECT_EQ(t->Width(), BUILTIN_IMAGE_SHAPE_SIZE) << shape;
        GR_Texture_Free(t);
    }
    File_DeleteTempDirectory();
    unsetenv("TMPDIR");
}

}  // namespace
