// Whole rooms drawn on the OpenGL device from data files the writer makes,
// probed by pixel: the room colour, a background layer, a sprite instance, a tile
// above it by depth, a view offset moving all of them, and a view drawn into a
// surface that is drawn back the right way up; the application surface reaches
// the window pixel for pixel, and a transform game code sets still moves it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "World/DrawRoomFixture.h"

namespace {

using namespace world;

constexpr int W = 64, H = 48;
constexpr uint32_t ROOM = 0xFF404040;

class GlDrawRoom : public DrawRoomWorld {
protected:
    void SetUp() override {
        DrawRoomWorld::SetUp();
        StartDevice(nullptr, W, H);
        art = AddRoomArt(form_);
    }
    void TearDown() override {
        if (HasFailure()) SaveFrame();
        Room_End(false);
        StopDevice();
        Instance_FreePersistentCopies();
        DrawRoomWorld::TearDown();
    }
    // The room of every case: colour 0x404040, the blue layer at (40, 0), a red
    // sprite instance at (8, 24) and a green tile at (16, 24) in front of it.
    fw::Room Room() {
        const int32_t o = form_.addObject({.name = "o_red", .sprite = art.sprite, .depth = 0});
        fw::Room room{.name = "r", .width = W, .height = H, .colour = 0x404040};
        room.backgrounds[0] = {.visible = true, .background = art.layer, .x = 40, .y = 0, .tileH = false, .tileV = false};
        room.instances = {{.x = 8, .y = 24, .object = o}};
        room.tiles = {{.x = 16, .y = 24, .background = art.tiles, .depth = -10}};
        return room;
    }
    uint32_t At(int x, int y) { return GR_D3D_GetScreenPixel(x, y); }
    void SaveFrame() {
        std::vector<uint32_t> pixels(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t p = At(x, y);  // 0xAABBGGRR to 0xAARRGGBB
                pixels[static_cast<size_t>(y * W + x)] = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
            }
        const auto png = fw::EncodePNG(W, H, pixels);
        const std::string name = std::string(TEST_PROGRAM_DIR) + "/" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    // The same picture moved by (-dx, -dy).
    void ExpectRoom(int dx, int dy) {
        EXPECT_EQ(At(60 - dx, 44 - dy), ROOM) << "room colour";
        EXPECT_EQ(At(48 - dx, 8 - dy), BLUE) << "background layer";
        EXPECT_EQ(At(12 - dx, 30 - dy), RED) << "sprite instance";
        EXPECT_EQ(At(20 - dx, 30 - dy), GREEN) << "tile in front of the instance";
        EXPECT_EQ(At(28 - dx, 30 - dy), GREEN) << "tile";
        EXPECT_EQ(At(12 - dx, 20 - dy), ROOM) << "above the instance";
    }
    // One frame of the room with one more instance whose draw event of sub-kind
    // `sub` runs code entry 0.
    void DrawRoomWithDrawEvent(int32_t sub) {
        fw::Room room = Room();
        const int32_t o = form_.addObject({.name = "o_drawer", .events = {{fw::ev_draw, sub, {0}}}});
        room.instances.push_back({.x = 0, .y = 0, .object = o});
        form_.addRoom(room);
        Enter();
        Frame();
    }
    RoomArt art;
};

TEST_F(GlDrawRoom, ColourLayerInstanceAndTileThroughTheApplicationSurface) {
    form_.addRoom(Room());
    Enter();
    Frame();
    ASSERT_TRUE(Surface_Exists(Surface_GetApplicationId()));
    ExpectRoom(0, 0);
    // Exactly the instance's 16x16 square less the tile's overlap is red.
    int red = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) red += At(x, y) == RED;
    EXPECT_EQ(red, 8 * 16);
}

TEST_F(GlDrawRoom, WithoutTheApplicationSurfaceTheRoomDrawsStraightToTheWindow) {
    form_.addRoom(Room());
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Frame();
    EXPECT_FALSE(Surface_Exists(Surface_GetApplicationId()));
    ExpectRoom(0, 0);
}

TEST_F(GlDrawRoom, AViewOffsetMovesEverything) {
    fw::Room room = Room();
    room.flags = fw::RoomFlag::ViewsEnabled;
    room.width = 200;
    room.views[0] = {.visible = true, .xview = 8, .yview = 4, .wview = W, .hview = H, .xport = 0, .yport = 0,
                     .wport = W, .hport = H};
    form_.addRoom(room);
    Enter();
    Frame();
    ExpectRoom(8, 4);
}

TEST_F(GlDrawRoom, AViewDrawnIntoASurfaceIsDrawnBackTheRightWayUp) {
    int32_t surface = -1;
    On(0, [&](CInstance*, CInstance*) { Surface_DrawExt(surface, 0, 0, 0.5f, 0.5f, 0, 0xFFFFFF, 1); });
    fw::Room room = Room();
    room.flags = fw::RoomFlag::ViewsEnabled;
    room.views[0] = {.visible = true, .wview = W, .hview = H, .wport = W, .hport = H};
    const int32_t gui = form_.addObject({.name = "o_gui", .events = {{fw::ev_draw, 64, {0}}}});
    room.instances.push_back({.x = 0, .y = 0, .object = gui});
    form_.addRoom(room);
    Enter();
    surface = Surface_Create(W, H, -1);
    ASSERT_GE(surface, 0);
    Run_Room->m_pViews[0]->surfaceId = surface;
    Frame();
    // The GUI event drew the view's surface at half size in the top-left corner.
    EXPECT_EQ(At(24, 2), BLUE);
    EXPECT_EQ(At(6, 16), RED);
    EXPECT_EQ(At(14, 16), GREEN);
    EXPECT_EQ(At(2, 2), ROOM);
}

// The application surface's pixels and the window's, both rows top first.
struct SurfaceAndWindow {
    std::vector<uint32_t> surface, window;
};

SurfaceAndWindow ReadBoth() {
    SurfaceAndWindow r{std::vector<uint32_t>(W * H), std::vector<uint32_t>(W * H)};
    const DeviceTexture* t = Texture_GetDeviceTexture(Surface_GetTexture(Surface_GetApplicationId()));
    EXPECT_NE(t, nullptr);
    if (!t) return r;
    EXPECT_TRUE(g_GpuDevice->ReadTexturePixels(t->gpu, 0, 0, W, H, r.surface.data()));
    EXPECT_TRUE(g_GpuDevice->ReadPixels(0, 0, W, H, r.window.data()));
    return r;
}

TEST_F(GlDrawRoom, TheApplicationSurfaceReachesTheWindowPixelForPixel) {
    // Half-transparent sprites at the end of the room's drawing leave pixels of
    // every alpha in the surface; the window holds each of them unchanged,
    // alpha included, the right way up.
    On(0, [&](CInstance*, CInstance*) {
        SpriteDraw(Sprite_Get(art.sprite), 0, 30, 2, 1, 1, 0, 0xFFFFFF, 0.5f);
        SpriteDraw(Sprite_Get(art.sprite), 0, 0, 0, 1.5f, 1, 0, 0x00FF00, 0.25f);
    });
    DrawRoomWithDrawEvent(73);
    ExpectRoom(0, 0);
    const SurfaceAndWindow p = ReadBoth();
    int mismatches = 0, translucent = 0;
    for (size_t i = 0; i < p.surface.size(); ++i) {
        mismatches += p.surface[i] != p.window[i];
        translucent += (p.surface[i] >> 24) != 0xFF;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(translucent, 16 * 16);
}

TEST_F(GlDrawRoom, ATransformSetInThePostDrawStillMovesTheApplicationSurface) {
    // The post-draw event leaves a world transform of (+5, +3): the surface is
    // drawn through it, as any texture would be.
    On(0, [&](CInstance*, CInstance*) {
        float m[16];
        Matrix_Identity(m);
        m[12] = 5;
        m[13] = 3;
        GR_D3D_SetMatrix(MATRIX_WORLD, m);
    });
    DrawRoomWithDrawEvent(77);
    float identity[16];
    Matrix_Identity(identity);
    GR_D3D_SetMatrix(MATRIX_WORLD, identity);
    const SurfaceAndWindow p = ReadBoth();
    int mismatches = 0;
    for (int y = 0; y + 3 < H; ++y)
        for (int x = 0; x + 5 < W; ++x)
            mismatches += p.surface[static_cast<size_t>(y * W + x)] != p.window[static_cast<size_t>((y + 3) * W + x + 5)];
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(At(17, 33), RED) << "the instance's corner, moved";
    EXPECT_NE(At(14, 26), RED) << "above the moved instance, where it stood before";
}

// The window's clear is left to the application surface's copy only where that
// copy replaces every pixel: whatever the window held before the frame (magenta
// here) never shows through, whether the surface covers the window, is
// letterboxed in it, or is not drawn at all.
TEST_F(GlDrawRoom, NoPixelOfTheWindowOutlivesTheFrameWhereTheRoomDoesNotCoverIt) {
    constexpr uint32_t STALE = 0xFFFF00FF, WINDOW = 0xFF123456;
    struct Case {
        const char* name;
        bool keepAspect, drawSurface;
        int32_t surfaceW, surfaceH;
        int barRows;  // rows above and below the letterboxed surface
    } cases[] = {
        {"covering copy", false, true, W, H, 0},
        {"letterboxed", true, true, 32, 12, 12},
        {"surface not drawn", false, false, W, H, H / 2},
    };
    form_.addRoom(Room());
    Enter();
    Window_SetColour(WINDOW & 0xFFFFFF);
    for (const Case& c : cases) {
        g_WindowState.keepAspect = c.keepAspect;
        Draw_SetApplicationSurfaceDrawEnable(c.drawSurface);
        Draw_RequestApplicationSurfaceResize(c.surfaceW, c.surfaceH);
        for (int frame = 0; frame < 2; ++frame) {
            Start_Frame();
            GR_D3D_Clear(STALE, 1.0f, 0, 1);  // the window as an earlier frame left it
            DrawRoom();
            GraphicsFlush();
            int stale = 0, bars = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    stale += At(x, y) == STALE;
                    if (y < c.barRows || y >= H - c.barRows) bars += At(x, y) == WINDOW;
                }
            EXPECT_EQ(stale, 0) << c.name << ", frame " << frame;
            EXPECT_EQ(bars, 2 * c.barRows * W) << c.name << ", frame " << frame;
            if (c.barRows == 0) ExpectRoom(0, 0);
            End_Frame(false);
        }
    }
    g_WindowState.keepAspect = false;
    Draw_SetApplicationSurfaceDrawEnable(true);
}

}  // namespace
