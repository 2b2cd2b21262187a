// The room drawing on the recording device: the depth merge of instances, tiles
// and particle systems, views with their ports and following, draw events in
// place of the sprite, the unbalanced-stack message with the GUI skipped, and
// the application surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DrawRoomFixture.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IniFile.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Variable/Variable_Main.h"

namespace {

using namespace world;

GpuDevice* MakeRecording(SDL_Window*, int32_t, int32_t, bool, bool) { return new RecordingDevice(); }

class DrawRoomTest : public DrawRoomWorld {
protected:
    void SetUp() override {
        DrawRoomWorld::SetUp();
        StartDevice(MakeRecording, 640, 480);
        dev = static_cast<RecordingDevice*>(g_GpuDevice);
        art = AddRoomArt(form_);
    }
    void TearDown() override {
        Particle_Free();
        Room_End(false);
        StopDevice();
        Instance_FreePersistentCopies();
        DrawRoomWorld::TearDown();
    }
    void Clear() {
        dev->draws.clear();
        dev->viewports.clear();
        dev->clears.clear();
    }
    // The left edge of every quad drawn, in order (six vertices a quad).
    std::vector<int> QuadLefts() const {
        std::vector<int> out;
        for (const auto& d : dev->draws)
            for (size_t q = 0; q + 6 * 24 <= d.bytes.size(); q += 6 * 24) {
                float left = 1e9f;
                for (size_t v = 0; v < 6; ++v) {
                    VertexTexColour vertex;
                    std::memcpy(&vertex, d.bytes.data() + q + v * 24, sizeof vertex);
                    left = std::min(left, vertex.x);
                }
                out.push_back(static_cast<int>(left));
            }
        return out;
    }
    int Quads() const { return static_cast<int>(QuadLefts().size()); }
    bool HasViewport(std::vector<int32_t> port) const {
        for (const auto& v : dev->viewports)
            if (v == port) return true;
        return false;
    }
    int32_t Object(int32_t depth, std::vector<fw::Event> events = {}, bool visible = true) {
        return form_.addObject({.name = "o" + std::to_string(objects_++), .sprite = art.sprite, .visible = visible,
                                .depth = depth, .events = std::move(events)});
    }

    RecordingDevice* dev = nullptr;
    RoomArt art;
    int objects_ = 0;
};

// A particle system at the depth with one square particle 16 wide whose left
// edge is at x = 1000 + the depth.
void ParticleSystemAt(float depth) {
    size_t bytes = 0;
    const BuiltinImageTable* table = Graphics_BuiltinImageTable(&bytes);
    GR_Texture_SetBuiltinTable(table, bytes);
    Particle_CreateTextures();
    const int32_t type = Particle_TypeCreate();
    Particle_TypeShape(type, 2);
    Particle_TypeSize(type, 0.25f, 0.25f, 0, 0);
    const int32_t system = Particle_SystemCreate();
    Particle_SystemDepth(system, depth);
    Particle_ParticlesCreate(system, 1008 + depth, 0, type, 1);
}

TEST_F(DrawRoomTest, InstancesTilesAndParticlesMergeByDepthWithEqualDepthsStable) {
    const int32_t deep = Object(10), flat = Object(0), front = Object(-5);
    fw::Room room{.name = "r"};
    room.instances = {{.x = 100, .y = 100, .object = flat}, {.x = 110, .y = 100, .object = deep},
                      {.x = 120, .y = 100, .object = flat}, {.x = 130, .y = 100, .object = front}};
    room.tiles = {{.x = 300, .y = 100, .background = art.tiles, .depth = 0},
                  {.x = 310, .y = 100, .background = art.tiles, .depth = 20},
                  {.x = 320, .y = 100, .background = art.tiles, .depth = 0},
                  {.x = 330, .y = 100, .background = art.tiles, .depth = 5}};
    form_.addRoom(room);
    Enter();
    ParticleSystemAt(0);
    ParticleSystemAt(7);
    Draw_SetApplicationSurfaceEnable(false);
    Clear();
    Frame();
    // Depth 20: a tile; 10: an instance; 7: particles; 5: a tile; 0: both instances
    // (the later one first, walking from the deep end), the particles, the tiles in
    // their order; -5: the front instance.
    EXPECT_EQ(QuadLefts(), (std::vector<int>{310, 110, 1007, 330, 120, 100, 1000, 300, 320, 130}));
}

// Drawing before any device exists (game code drawing in a run without one) leaves batch
// buffers that no device holds; the next device must not draw from them.
TEST_F(DrawRoomTest, VerticesBatchedWithoutADeviceDoNotHideTheNextDevicesDrawing) {
    StopDevice();
    void* early = GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 6);
    ASSERT_NE(early, nullptr);
    GraphicsFlush();
    g_ErrorOccurred = false;  // the batch reports that it has no device to hold its buffer
    g_ErrorShown = false;
    StartDevice(MakeRecording, 640, 480);
    dev = static_cast<RecordingDevice*>(g_GpuDevice);
    fw::Room room{.name = "r"};
    room.instances = {{.x = 100, .y = 100, .object = Object(0)}};
    form_.addRoom(room);
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Clear();
    Frame();
    EXPECT_EQ(QuadLefts(), (std::vector<int>{100}));
}

TEST_F(DrawRoomTest, AnInstanceAboveTheDepthCapStillDrawsBeforeLowerOnes) {
    const int32_t high = Object(20000), low = Object(0);
    form_.addRoom({.name = "r", .instances = {{.x = 100, .y = 100, .object = low}, {.x = 200, .y = 100, .object = high}}});
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Clear();
    Frame();
    EXPECT_EQ(QuadLefts(), (std::vector<int>{200, 100}));
}

TEST_F(DrawRoomTest, TilesOutsideTheViewAreCulledAndHiddenOnesSkipped) {
    fw::Room room{.name = "r", .width = 4000, .height = 480};
    for (int x = 0; x < 4000; x += 16) room.tiles.push_back({.x = x, .y = 0, .background = art.tiles});
    form_.addRoom(room);
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Run_Room->HideTileLayer(0);
    Run_Room->m_pTiles[3].visible = true;
    Clear();
    Frame();
    EXPECT_EQ(QuadLefts(), (std::vector<int>{48}));
    Run_Room->ShowTileLayer(0);
    Clear();
    Frame();
    // The room is drawn whole (views off) into the window: 4000 / 16 tiles.
    EXPECT_EQ(Quads(), 250);
    // Through a 640-wide view at 1000 only the tiles that touch it (edges included).
    Run_Room->m_enableViews = true;
    Run_Room->m_pViews[0]->visible = true;
    Run_Room->m_pViews[0]->xview = 1000;
    Clear();
    Frame();
    const auto lefts = QuadLefts();
    ASSERT_FALSE(lefts.empty());
    EXPECT_EQ(lefts.front(), 992);
    EXPECT_EQ(lefts.back(), 1632);
    EXPECT_EQ(lefts.size(), 41u);
}

TEST_F(DrawRoomTest, DrawEventReplacesTheSpriteAndInvisibleInstancesAreNotDrawn) {
    const int32_t plain = Object(0), evented = Object(0, {{fw::ev_draw, 0, {0}}}),
                  hidden = Object(0, {{fw::ev_draw, 0, {1}}}, false);
    form_.addRoom({.name = "r",
                   .instances = {{.x = 100, .y = 100, .object = plain},
                                 {.x = 200, .y = 100, .object = evented},
                                 {.x = 300, .y = 100, .object = hidden}}});
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Clear();
    Calls().clear();
    Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"h0"}));
    EXPECT_EQ(QuadLefts(), (std::vector<int>{100}));
    // A hidden instance with a sprite but no event draws nothing either.
    Run_Room->m_Active.m_pFirst->m_visible = false;
    Clear();
    Frame();
    EXPECT_EQ(Quads(), 0);
}

TEST_F(DrawRoomTest, TransformedInstanceDrawsWithItsScaleAndFrame) {
    const int32_t o = Object(0);
    form_.addRoom({.name = "r", .instances = {{.x = 100, .y = 100, .object = o, .xscale = 2}}});
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Clear();
    Frame();
    ASSERT_EQ(dev->draws.size(), 1u);
    VertexTexColour v[6];
    std::memcpy(v, dev->draws[0].bytes.data(), sizeof v);
    float right = 0;
    for (const auto& p : v) right = std::max(right, p.x);
    EXPECT_FLOAT_EQ(right, 132.0f);  // 16 pixels at scale 2
}

TEST_F(DrawRoomTest, ViewsDrawInOrderIntoScaledPortsWithTheirAreas) {
    std::vector<std::string> seen;
    On(0, [&](CInstance*, CInstance*) {
        const CullRect& c = GR_D3D_GetCullRect();
        seen.push_back(std::to_string(g_RunState.viewCurrent) + ":" + std::to_string(c.left) + "," +
                       std::to_string(c.top) + "," + std::to_string(c.right) + "," + std::to_string(c.bottom));
    });
    const int32_t o = Object(0, {{fw::ev_draw, 72, {0}}});
    fw::Room room{.name = "r", .width = 2000, .height = 2000, .flags = fw::RoomFlag::ViewsEnabled};
    room.views[0] = {.visible = true, .xview = 100, .yview = 50, .wview = 320, .hview = 240, .xport = 0, .yport = 0,
                     .wport = 320, .hport = 240};
    room.views[2] = {.visible = true, .xview = 500, .yview = 600, .wview = 160, .hview = 120, .xport = 320,
                     .yport = 240, .wport = 320, .hport = 240};
    room.instances = {{.x = 0, .y = 0, .object = o}};
    form_.addRoom(room);
    Enter();
    Clear();
    Frame();
    // The box of the ports is 640x480, the application surface 640x480: scale 1.
    EXPECT_TRUE(HasViewport({0, 0, 320, 240}));
    EXPECT_TRUE(HasViewport({320, 240, 320, 240}));
    EXPECT_EQ(seen, (std::vector<std::string>{"0:99,49,420,290", "2:499,599,660,720"}));
    EXPECT_EQ(g_RunState.viewCurrent, 0);  // only while a view draws

    // Ports in a box of 320x240 are scaled by 2 into the 640x480 surface.
    Run_Room->m_pViews[2]->visible = false;
    Run_Room->m_pViews[0]->xport = 10;
    Run_Room->m_pViews[0]->yport = 20;
    Run_Room->m_pViews[0]->wport = 160;
    Run_Room->m_pViews[0]->hport = 120;
    Clear();
    Frame();
    EXPECT_TRUE(HasViewport({40, 80, 640, 480}));
    float sx = 0, sy = 0;
    Draw_GetViewScale(sx, sy);
    EXPECT_FLOAT_EQ(sx, 4.0f);
    EXPECT_FLOAT_EQ(sy, 4.0f);
}

TEST_F(DrawRoomTest, ViewsOnWithNoVisiblePortKeepAScaleOfOne) {
    form_.addRoom({.name = "r", .flags = fw::RoomFlag::ViewsEnabled});
    Enter();
    Frame();
    float sx = 0, sy = 0;
    Draw_GetViewScale(sx, sy);
    EXPECT_FLOAT_EQ(sx, 1.0f);  // not 640 / (-999999 - 999999)
    EXPECT_FLOAT_EQ(sy, 1.0f);
}

TEST_F(DrawRoomTest, ViewsFollowTheirInstanceWithBordersSpeedAndRoomEdges) {
    const int32_t o = Object(0);
    fw::Room room{.name = "r", .width = 2000, .height = 1000, .flags = fw::RoomFlag::ViewsEnabled};
    room.views[0] = {.visible = true, .hborder = 32, .vborder = 32, .object = o};
    room.instances = {{.x = 1000, .y = 500, .object = o}};
    form_.addRoom(room);
    Enter();
    RoomView& view = *Run_Room->m_pViews[0];
    CInstance* i = Run_Room->m_Active.m_pFirst;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 1000 + 32 - 640);
    EXPECT_FLOAT_EQ(view.yview, 500 + 32 - 480);
    // Moving left past the border pulls the view along at once (speed -1).
    i->m_x = 300.7f;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 300 - 32);
    // The room's edges hold the view.
    i->m_x = 1990;
    i->m_y = 10;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 2000 - 640);
    EXPECT_FLOAT_EQ(view.yview, 0);
    // A border of half the view or more keeps the instance centred; speed 2 moves
    // the view 2 pixels a frame at most.
    view.hborder = 320;
    view.hspeed = 2;
    i->m_x = 1000;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 2000 - 640 - 2);
    view.hspeed = -1;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 1000 - 320);
    // Following an instance by id; a destroyed one is not followed.
    view.object = i->m_id;
    i->m_x = 1200;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 1200 - 320);
    i->m_marked = true;
    i->m_x = 400;
    Frame();
    EXPECT_FLOAT_EQ(view.xview, 1200 - 320);
}

TEST_F(DrawRoomTest, TargetLeftSetReportsTheUnbalancedStackAndSkipsTheGui) {
    int32_t surface = -1;
    bool leaveSet = true;
    On(0, [&](CInstance*, CInstance*) {
        if (surface < 0) surface = Surface_Create(32, 32, -1);
        Surface_SetTarget(0, surface);
        if (!leaveSet) Surface_ResetTarget();
    });
    const int32_t o = Object(0, {{fw::ev_draw, 0, {0}}, {fw::ev_draw, 64, {1}}, {fw::ev_draw, 77, {2}}});
    form_.addRoom({.name = "r", .instances = {{.x = 0, .y = 0, .object = o}}});
    Enter();
    Calls().clear();
    Frame();
    EXPECT_EQ(LastError(), "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"h0"}));  // no post-draw, no GUI
    while (GR_Target_Depth() > 0) Surface_ResetTarget();
    End_Frame(false);

    leaveSet = false;
    MemoryManager_Free(g_ErrorLast);
    g_ErrorLast = nullptr;
    Calls().clear();
    Frame();
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"h0", "h2", "h1"}));
    EXPECT_EQ(GR_Target_Depth(), 0);
}

// Two targets left set in one frame: that frame reports the unbalanced stack,
// and the frame unwinds what was left, so the next frame draws whole again.
TEST_F(DrawRoomTest, TargetsLeftSetAreUnwoundForTheNextFrame) {
    int32_t surface = -1;
    int sets = 2;
    On(0, [&](CInstance*, CInstance*) {
        if (surface < 0) surface = Surface_Create(32, 32, -1);
        const int32_t second = Surface_Create(16, 16, -1);
        for (int k = 0; k < sets; ++k) Surface_SetTarget(0, k == 0 ? surface : second);
        sets = 0;
    });
    const int32_t o = Object(0, {{fw::ev_draw, 0, {0}}, {fw::ev_draw, 64, {1}}, {fw::ev_draw, 77, {2}}});
    form_.addRoom({.name = "r", .instances = {{.x = 0, .y = 0, .object = o}}});
    Enter();
    Calls().clear();
    Frame();
    EXPECT_EQ(LastError(), "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    EXPECT_EQ(GR_Target_Depth(), 0);
    EXPECT_EQ(Surface_StackWords(), 0);
    End_Frame(false);

    for (int frame = 0; frame < 2; ++frame) {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        Calls().clear();
        Frame();
        EXPECT_EQ(LastError(), "") << frame;
        EXPECT_EQ(Calls(), (std::vector<std::string>{"h0", "h2", "h1"})) << frame;
        EXPECT_EQ(GR_Target_Depth(), 0) << frame;
        End_Frame(false);
    }
}

TEST_F(DrawRoomTest, GuiPassRunsInWindowSpaceWithItsBounds) {
    Draw_SetGuiSize(320, 240);
    std::vector<float> view;
    On(0, [&](CInstance*, CInstance*) {
        EXPECT_TRUE(Draw_IsDrawingGui());
        float m[16];
        GR_D3D_GetMatrix(MATRIX_VIEW, m);
        view.assign(m, m + 16);
    });
    const int32_t o = Object(0, {{fw::ev_draw, 64, {0}}});
    form_.addRoom({.name = "r", .instances = {{.x = 0, .y = 0, .object = o}}});
    Enter();
    Frame();
    EXPECT_FALSE(Draw_IsDrawingGui());
    ASSERT_EQ(view.size(), 16u);
    // GUI units are two window pixels; GUI (0, 0) is the window's top-left corner.
    EXPECT_FLOAT_EQ(view[0], 2.0f);
    EXPECT_FLOAT_EQ(view[5], 2.0f);
    EXPECT_FLOAT_EQ(view[12], -320.0f);
    EXPECT_FLOAT_EQ(view[13], -240.0f);
    int32_t l, t, r, b;
    Draw_GetGuiBounds(l, t, r, b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 320);
    EXPECT_EQ(b, 240);
}

// The frame hands the inverse GUI transform to the virtual keys: a contact at
// window pixel (210, 210) is GUI (105, 105) when GUI units are two pixels, and
// presses the key placed there in GUI units.
TEST_F(DrawRoomTest, VirtualKeysAreTestedInGuiUnits) {
    Draw_SetGuiSize(320, 240);
    form_.addRoom({.name = "r"});
    Enter();
    Frame();
    End_Frame(false);
    IniFile ini;
    ini.LoadFromText("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=1\n[IO_BUTTON_0]\nX=100\nY=100\nW=20\nH=20\nKEY=Q\n");
    IO_LoadVirtualKeysIni(&ini);
    g_StepPointers[0].x = g_StepPointers[0].y = 210;
    g_StepPointers[0].state = 0x80000000u;
    IO_UpdateVirtualKeys();
    EXPECT_EQ(IO_KeyPressed('Q'), 1);
    IO_ClearVirtualKeys();
    IO_Clear();
    const float identity[6] = {1, 0, 0, 1, 0, 0};
    IO_SetInverseGuiTransform(identity);
}

// Shown virtual keys are drawn over the frame as white rectangles, carried from
// GUI units into window pixels; keys in use but not shown draw nothing.
TEST_F(DrawRoomTest, ShownVirtualKeysAreDrawnInWindowPixels) {
    Draw_SetGuiSize(320, 240);
    form_.addRoom({.name = "r"});
    Enter();
    IniFile ini;
    ini.LoadFromText("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\n[IO_BUTTON_0]\nX=100\nY=50\nW=20\nH=10\nKEY=Q\n"
                     "[IO_BUTTON_1]\nX=0\nY=0\nW=5\nH=5\nKEY=W\n");
    IO_LoadVirtualKeysIni(&ini);
    Frame();
    Clear();
    IO_DrawVirtualKeys();
    GraphicsFlush();
    EXPECT_TRUE(dev->draws.empty());  // none shown yet

    IO_GetVirtualKey(0)->flags |= VIRTUAL_KEY_SHOWN;
    IO_DrawVirtualKeys();
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    const auto& d = dev->draws[0];
    ASSERT_EQ(d.bytes.size(), 6u * 24u);
    EXPECT_EQ(d.texture, nullptr);
    const float want[6][2] = {{200, 100}, {240, 100}, {240, 120}, {240, 120}, {200, 120}, {200, 100}};
    for (size_t i = 0; i < 6; ++i) {
        VertexTexColour v;
        std::memcpy(&v, d.bytes.data() + i * 24, sizeof v);
        EXPECT_FLOAT_EQ(v.x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(v.z, 0.5f) << i;
        EXPECT_EQ(v.colour, 0xFFFFFFFFu) << i;
    }
    End_Frame(false);
    IO_ClearVirtualKeys();
}

TEST_F(DrawRoomTest, ApplicationSurfaceIsMadeAtTheWindowSizeAndDrawnToTheWindow) {
    form_.addRoom({.name = "r", .colour = 0x00FF00});
    Enter();
    Clear();
    Frame();
    const int32_t app = Surface_GetApplicationId();
    ASSERT_TRUE(Surface_Exists(app));
    EXPECT_EQ(Surface_GetWidth(app), 640);
    EXPECT_EQ(Surface_GetHeight(app), 480);
    // The room colour went to the surface; the last draw is the surface on the window.
    ASSERT_FALSE(dev->draws.empty());
    EXPECT_EQ(dev->draws.back().texture, &Texture_GetDeviceTexture(Surface_GetTexture(app))->gpu);
    EXPECT_EQ(dev->targets[0], nullptr);
    // The built-in variable answers the surface's id.
    Variable_InitBuiltIns();
    CInstance self;
    Value v;
    ASSERT_TRUE(Variable_GetValue(&self, Variable_FindBuiltIn("application_surface"), ARRAY_INDEX_NONE, &v));
    EXPECT_EQ(v.real, app);

    // A pending resize takes effect at the next frame; disabling frees the surface.
    Draw_RequestApplicationSurfaceResize(320, 200);
    Frame();
    EXPECT_EQ(Surface_GetWidth(app), 320);
    End_Frame(false);
    Draw_SetApplicationSurfaceEnable(false);
    Clear();
    Frame();
    EXPECT_FALSE(Surface_Exists(app));
    EXPECT_EQ(Surface_GetApplicationId(), SURFACE_NO_APPLICATION);
    EXPECT_TRUE(dev->draws.empty());  // nothing to draw but the clear
    EXPECT_FALSE(dev->clears.empty());
}

TEST_F(DrawRoomTest, KeepAspectLetterboxesTheApplicationSurfaceInTheWindow) {
    form_.addRoom({.name = "r"});
    Enter();
    g_WindowState.keepAspect = true;
    Draw_RequestApplicationSurfaceResize(320, 120);
    Frame();
    End_Frame(false);
    Clear();
    Frame();
    ASSERT_FALSE(dev->draws.empty());
    const auto& last = dev->draws.back();
    ASSERT_EQ(last.bytes.size(), 6u * 24);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (int v = 0; v < 6; ++v) {
        VertexTexColour p;
        std::memcpy(&p, last.bytes.data() + v * 24, sizeof p);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // 320x120 into 640x480: the full width, 240 high, centred.
    EXPECT_FLOAT_EQ(x0, 0);
    EXPECT_FLOAT_EQ(x1, 640);
    EXPECT_FLOAT_EQ(y0, 120);
    EXPECT_FLOAT_EQ(y1, 360);
    // Blending was off for it and is back on afterwards.
    const uint32_t blend = GR_DeviceRenderState(RS_ALPHABLEND);
    ASSERT_EQ(last.renderStates.count(blend), 1u);
    EXPECT_EQ(last.renderStates.at(blend), 0u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ALPHABLEND), 1u);
}

TEST_F(DrawRoomTest, CursorSpriteIsDrawnLastAtTheMouseWithCullingOff) {
    form_.addRoom({.name = "r"});
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    g_RunState.cursorSprite = art.sprite;
    IO_OnMouseMove(5000, 50);  // far outside the room: the cursor is never culled
    IO_StartStep();
    Clear();
    Frame();
    EXPECT_EQ(QuadLefts(), (std::vector<int>{5000}));
    EXPECT_FALSE(GR_D3D_CullingOff());
    // Its view puts window pixels on the centred projection, in front of everything.
    EXPECT_FLOAT_EQ(dev->transforms[D3DTS_VIEW][12], -320.0f);
    EXPECT_FLOAT_EQ(dev->transforms[D3DTS_VIEW][14], 16000.0f);
    g_RunState.cursorSprite = -1;
    IO_OnMouseMove(0, 0);
    IO_StartStep();
}

TEST_F(DrawRoomTest, ScreenSizeFollowsTheRoomOrItsVisiblePorts) {
    fw::Room views{.name = "views", .flags = fw::RoomFlag::ViewsEnabled};
    views.views[0] = {.visible = true, .xport = 100, .yport = 0, .wport = 300, .hport = 200};
    views.views[1] = {.visible = false, .xport = 0, .yport = 0, .wport = 900, .hport = 900};
    form_.addRoom(views);
    form_.addRoom({.name = "plain", .width = 5000, .height = 300});
    Enter();
    int32_t w = 0, h = 0;
    GR_D3D_GetScreenSize(w, h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    Room_End(false);
    Room_Start(1, false);
    GR_D3D_GetScreenSize(w, h);
    EXPECT_EQ(w, 1920);  // capped at the display
    EXPECT_EQ(h, 300);
}

TEST_F(DrawRoomTest, ScreenSaveWithoutANameReportsIt) {
    form_.addRoom({.name = "r"});
    Enter();
    Command_ScreenSave("");
    EXPECT_EQ(LastError().find("Trying to save screen to empty image file name.") != std::string::npos, true);
}

}  // namespace
