// Rooms to draw: a world fixture with the device layer started (the recording
// device, or the OpenGL one for pixel tests) and art written into the data file:
// one 64x16 texture page of four 16x16 colour squares, a sprite on the red one,
// a tile set on the green one and a layer background on the blue one.
#pragma once

#include <vector>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Room.h"
#include "WorldFixture.h"

namespace world {

// The page's colours as 0xAARRGGBB (page pixels) and as the frame reads them (0xAABBGGRR).
constexpr uint32_t PAGE_RED = 0xFFFF0000, PAGE_GREEN = 0xFF00FF00, PAGE_BLUE = 0xFF0000FF, PAGE_YELLOW = 0xFFFFFF00;
constexpr uint32_t RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLUE = 0xFFFF0000, YELLOW = 0xFF00FFFF;

struct RoomArt {
    int32_t sprite = -1, tiles = -1, layer = -1;
};

// Adds the page, its entries, the sprite (origin 0,0) and both backgrounds.
inline RoomArt AddRoomArt(fw::Form& form) {
    std::vector<uint32_t> pixels(64 * 16);
    const uint32_t colours[4] = {PAGE_RED, PAGE_GREEN, PAGE_BLUE, PAGE_YELLOW};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) pixels[static_cast<size_t>(y * 64 + x)] = colours[x / 16];
    form.addTexturePage({.width = 64, .height = 16, .pixels = pixels});
    auto entry = [&](int16_t x) {
        return form.addPageEntry({.sourceX = x, .sourceY = 0, .sourceWidth = 16, .sourceHeight = 16, .targetX = 0,
                                  .targetY = 0, .targetWidth = 16, .targetHeight = 16, .boundingWidth = 16,
                                  .boundingHeight = 16, .texture = 0});
    };
    RoomArt art;
    art.sprite = form.addSprite({.name = "s_red", .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15,
                                 .frames = {entry(0)}});
    art.tiles = form.addBackground({.name = "b_green", .page = entry(16)});
    art.layer = form.addBackground({.name = "b_blue", .page = entry(32)});
    return art;
}

// A world whose device layer runs on `factory` (null: OpenGL) with a back buffer
// of width x height.
class DrawRoomWorld : public WorldTest {
protected:
    void StartDevice(GpuDeviceFactory factory, int32_t width, int32_t height) {
        Window_ResetState();
        g_DisplayInfo = DisplayInfo();
        g_DisplayInfo.width = 1920;
        g_DisplayInfo.height = 1080;
        g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = width;
        g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = height;
        g_WindowState.shown = true;
        Surface_ResetAll();
        Draw_ResetState();
        GR_D3D_SetDeviceFactory(factory);
        ASSERT_TRUE(GR_D3D_Init(nullptr, width, height, 0));
        GR_D3D_SetInterpolation(false);
        form_.header().windowWidth = static_cast<uint32_t>(width);
        form_.header().windowHeight = static_cast<uint32_t>(height);
    }
    void StopDevice() {
        if (GR_D3D_InScene()) End_Frame(false);
        Room_FreeLiveRooms();
        Run_Room = nullptr;
        GR_D3D_Shutdown();
        GR_D3D_SetDeviceFactory(nullptr);
        Surface_ResetAll();
        Draw_ResetState();
        g_VertexBatch = VertexBatch();
        Window_ClearViewPorts();
        Window_ResetState();
    }
    // Loads the file and enters room 0 (its create and room-start events run).
    void Enter() {
        Load();
        Room_Start(0, false);
        ASSERT_NE(Run_Room, nullptr);
    }
    // One frame: begin the scene, draw the room, flush.
    void Frame() {
        Start_Frame();
        DrawRoom();
        GraphicsFlush();
    }
};

}  // namespace world
