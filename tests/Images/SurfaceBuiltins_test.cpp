// The surface built-ins and the rest of the graphics table on the recording
// device: messages for bad ids and arguments, the target stack through
// surface_set_target, pixel reads and copies of surface contents, primitives,
// paths, texture blending and the display and window switches.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../Graphics/GraphicsFixture.h"
#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Display.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Run/Run_State.h"
#include "ImageFiles.h"

// These are declared by hand, so a change to one of their signatures has to be repeated here or
// the link fails.
void InitDisplayFunctions();
void InitWindowFunctions();
void InitGraphicsFunctions();
void InitSurfaceFunctions();

namespace {

constexpr const char* NO_SURFACE = "Trying to use non-existing surface.";

// Base for the tests below: SetUp registers the display, window, graphics and surface built-ins
// and starts a 640 by 480 recording device, and the tests then call built-ins by name and inspect
// what the device recorded in dev. The helpers turn surface ids into textures, pixels and
// vertices. Much of the state is global, so SetUp and TearDown both put it back to known values.
class SurfaceBuiltins : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        Code_Function_Free();
        InitDisplayFunctions();
        InitWindowFunctions();
        InitGraphicsFunctions();
        InitSurfaceFunctions();
        Window_ResetState();
        g_DisplayInfo = DisplayInfo();
        // All six sizes agree with the 640 by 480 given to GR_D3D_Init below, and the target stack
        // test relies on finding that width again once it has unwound.
        g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = 640;
        g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = 480;
        // The capabilities and the factory have to be in place before GR_D3D_Init, which creates
        // the device from them.
        gfx::NextCaps() = GpuCaps();
        GR_D3D_SetDeviceFactory(gfx::MakeRecordingDevice);
        Surface_ResetAll();
        ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
        // The downcast holds because the factory set above is MakeRecordingDevice. A different
        // factory would make this cast undefined behaviour.
        dev = static_cast<RecordingDevice*>(g_GpuDevice);
        Draw_Init();
        g_CornerIdEnabled = false;
        // Flushing pushes out whatever Draw_Init left in the batch, and clearing then drops it, so
        // a test that expects no draws starts from an empty list.
        GraphicsFlush();
        dev->draws.clear();
    }
    // Surfaces are released while the device still exists, since their textures belong to it. The
    // factory and the global batch, window and drawing flags follow, so the next test does not
    // inherit them.
    void TearDown() override {
        Surface_ReleaseAll();
        Surface_ResetAll();
        GR_D3D_Shutdown();
        GR_D3D_SetDeviceFactory(nullptr);
        g_VertexBatch = VertexBatch();
        Window_ResetState();
        g_CornerIdEnabled = false;
        g_RunState.drawing = true;
        BuiltinFixture::TearDown();
    }
    static DeviceTexture* TextureOf(int32_t surface) { return Texture_GetDeviceTexture(Surface_GetTexture(surface)); }
    // Fills a surface with pixels (0xAARRGGBB) through the write-back path.
    static void Fill(int32_t surface, int32_t w, int32_t h, uint32_t (*pixel)(int32_t x, int32_t y)) {
        // The buffer is row by row from the top: in a 4 by 3 surface, pixel (1, 2) sits at index 2
        // * 4 + 1 = 9. The width and height should be those of the surface, because the write
        // starts at (0, 0) and covers them in full.
        std::vector<uint32_t> p(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = pixel(x, y);
        GR_Texture_WritePixels(p.data(), TextureOf(surface), 0, 0, w, h);
    }
    static uint32_t Ext(int32_t surface, int32_t x, int32_t y) {
        // The built-in answers with a real. A double holds all 32-bit values exactly, so the cast
        // back loses no bits of the colour.
        return uint32_t(Call("surface_getpixel_ext", {surface, x, y}).Real());
    }
    // Vertices of the last draw.
    std::vector<VertexTexColour> LastVertices() {
        // Vertices may still be waiting in the batch, so the flush has to come before the list is
        // looked at. The result is empty if nothing has been drawn; otherwise it is the newest
        // draw, which can be an older one if the call under test drew nothing.
        GraphicsFlush();
        std::vector<VertexTexColour> v;
        if (dev->draws.empty()) return v;
        const auto& bytes = dev->draws.back().bytes;
        v.resize(bytes.size() / sizeof(VertexTexColour));
        // The draw is recorded as raw bytes, so they are copied into typed vertices instead of
        // being read through a cast pointer.
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(VertexTexColour));
        return v;
    }

    RecordingDevice* dev = nullptr;
};

TEST_F(SurfaceBuiltins, EveryRoutineTakingAMissingSurfaceReportsIt) {
    // A live surface is needed for the copy cases: with one valid id and one missing id, the
    // message can only come from the missing side.
    const int32_t s = int32_t(Call("surface_create", {8, 8}).Real());
    ASSERT_GE(s, 0);
    const double missing = 77;
    struct Case {
        const char* name;
        std::vector<Arg> args;
    };
    const std::vector<Case> cases = {
        {"draw_surface", {missing, 0, 0}},
        {"draw_surface_ext", {missing, 0, 0, 1, 1, 0, 0xFFFFFF, 1}},
        {"draw_surface_stretched", {missing, 0, 0, 10, 10}},
        {"draw_surface_stretched_ext", {missing, 0, 0, 10, 10, 0xFFFFFF, 1}},
        {"draw_surface_part", {missing, 0, 0, 4, 4, 0, 0}},
        {"draw_surface_part_ext", {missing, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1}},
        {"draw_surface_general", {missing, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1}},
        {"draw_surface_tiled", {missing, 0, 0}},
        {"draw_surface_tiled_ext", {missing, 0, 0, 1, 1, 0xFFFFFF, 1}},
        {"surface_save", {missing, "a.png"}},
        {"surface_save_part", {missing, "a.png", 0, 0, 4, 4}},
        {"surface_getpixel", {missing, 0, 0}},
        {"surface_getpixel_ext", {missing, 0, 0}},
        {"surface_copy", {missing, 0, 0, double(s)}},  // destination missing
        {"surface_copy", {double(s), 0, 0, missing}},  // source missing
        {"surface_copy_part", {double(s), 0, 0, missing, 0, 0, 4, 4}},
    };
    // The routines are called straight from the table, so the test controls the exact argument
    // count and the starting value of the result.
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id)) << c.name;
        std::vector<Value> args(c.args.size());
        for (size_t i = 0; i < args.size(); ++i) args[i] = c.args[i].v;
        Value r;
        // The result starts as real 0 and must still be real 0 afterwards, so a routine that
        // reports the error but also writes some other answer fails the test.
        Value_SetReal(&r, 0);
        g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_EQ(TakeError(), NO_SURFACE) << c.name;
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.real, 0) << c.name;
    }
    // Without this flush, a quad queued by one of the refused draws would stay in the batch and go
    // unnoticed by the next check.
    GraphicsFlush();
    EXPECT_TRUE(dev->draws.empty());
    EXPECT_FALSE(std::filesystem::exists(save + "a.png"));
    // The getters, surface_free and the target functions answer without a message.
    EXPECT_EQ(Call("surface_exists", {missing}).Real(), 0);
    // The width getter answers -1 for a missing id, while surface_exists and surface_set_target
    // answer 0.
    EXPECT_EQ(Call("surface_get_width", {missing}).Real(), -1);
    Call("surface_free", {missing});
    EXPECT_EQ(Call("surface_set_target", {missing}).Real(), 0);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SurfaceBuiltins, CreationAndResizeCheckTheirArguments) {
    Call("surface_create", {0, 10});
    EXPECT_EQ(TakeError(), "Invalid surface dimensions");
    EXPECT_EQ(Call("surface_create", {0, 10}).Real(), 0);  // no result: as handed in
    TakeError();
    // The height of 8.6 is rounded to the nearest whole number, giving 9; truncation would give 8.
    const int32_t s = int32_t(Call("surface_create", {16, 8.6}).Real());
    EXPECT_EQ(Call("surface_get_height", {s}).Real(), 9);
    EXPECT_EQ(Call("surface_create_ext", {"x", 4, 4}).Real(), -1);
    EXPECT_EQ(TakeError(), "surface_create_ext() not supported");

    struct Case {
        std::vector<Arg> args;
        const char* message;
    };
    // Covers a zero, a negative and an oversized dimension, a wrong type, an unknown id and a
    // short argument list, each with its own message.
    const std::vector<Case> refused = {
        {{double(s), 0, 10}, "Invalid surface dimensions"},
        {{double(s), 10, -1}, "Invalid surface dimensions"},
        {{double(s), 8193, 10}, "Invalid surface dimensions"},
        {{"a", 10, 10}, "Invalid arguments"},
        {{77, 10, 10}, "Surface does not exist"},
        {{double(s), 10}, "Invalid argument count"},  // too few: nothing past them is read
    };
    for (const Case& c : refused) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find("surface_resize", &id));
        // The vector has exactly as many elements as the case lists, so for the two-argument case
        // a third one does not exist to be read.
        std::vector<Value> args(c.args.size());
        for (size_t i = 0; i < args.size(); ++i) args[i] = c.args[i].v;
        Value r;
        Value_SetReal(&r, 0);
        g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_EQ(TakeError(), c.message);
        EXPECT_EQ(r.real, 0);
        // A refused resize must leave the surface as it was created, 16 wide, even when just one
        // of the two dimensions is bad.
        EXPECT_EQ(Surface_GetWidth(s), 16);
    }
    EXPECT_EQ(Call("surface_resize", {s, 32, 24}).Real(), 1);
    EXPECT_EQ(Surface_GetWidth(s), 32);
    // Looks at the device texture as well as the stored size, since a resize that updated the
    // record alone would pass the width check above.
    EXPECT_EQ(TextureOf(s)->gpu.height, 24);

    // The application surface takes its new size at the next frame.
    Surface_SetApplicationId(s);
    EXPECT_EQ(Call("surface_resize", {s, 1280, 720}).Real(), 1);
    EXPECT_EQ(Surface_Get(s)->width, 32);
    // Takes the application role away again, so that resizing this id is no longer put off to a
    // later frame.
    Surface_SetApplicationId(SURFACE_NO_APPLICATION);
}

// The eight targets are 8 to 15 pixels wide, which lets the viewport width tell which level of the
// stack is bound.
TEST_F(SurfaceBuiltins, NinthNestedTargetIsRefusedAndTheStackUnwinds) {
    for (int i = 0; i < 8; ++i) {
        const double s = Call("surface_create", {8 + i, 8}).Real();
        ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1) << i;
    }
    // This one is 8 wide. The first check of the unwinding loop expects 15, the width of the
    // eighth target, so it also shows that the refused call did not bind the ninth.
    const double ninth = Call("surface_create", {8, 8}).Real();
    EXPECT_EQ(Call("surface_set_target", {ninth}).Real(), 0);
    EXPECT_EQ(TakeError(),
              "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    for (int i = 7; i >= 0; --i) {
        // The width is checked before the reset, so the sequence seen is 15, 14 and so on down to
        // 8.
        EXPECT_EQ(GR_D3D_GetViewPort().width, 8 + i);
        EXPECT_EQ(Call("surface_reset_target").Real(), 1);
    }
    // With the stack empty a further reset answers 0 and changes nothing: no target is bound and
    // the viewport is back to the 640 set up at the start.
    EXPECT_EQ(Call("surface_reset_target").Real(), 0);
    EXPECT_EQ(dev->targets[0], nullptr);
    EXPECT_EQ(GR_D3D_GetViewPort().width, 640);
}

TEST_F(SurfaceBuiltins, PixelReadsGiveBothFormsAndNothingOutside) {
    const int32_t s = int32_t(Call("surface_create", {4, 3}).Real());
    // One opaque red pixel at (1, 2) stands in a half-transparent field whose colour bytes all
    // differ, so swapped channels or swapped coordinates show up in the values read.
    Fill(s, 4, 3, [](int32_t x, int32_t y) { return x == 1 && y == 2 ? 0xFFFF0000u : 0x80102030u; });
    // The plain form drops alpha and has red in the low byte, so opaque red reads as 0x0000FF,
    // which is 255.
    EXPECT_EQ(Call("surface_getpixel", {s, 1, 2}).Real(), 255);
    EXPECT_EQ(Ext(s, 1, 2), 0xFF0000FFu);
    EXPECT_EQ(Ext(s, 0.6, 1.7), 0x80302010u);  // rounded, 0xAABBGGRR
    EXPECT_EQ(Ext(s, 4, 0), 0u);                // past the width
    EXPECT_EQ(Ext(s, -1, 0), 0x80302010u);      // a negative x reads column 0
    // draw_getpixel reads the surface while it is the target.
    ASSERT_EQ(Call("surface_set_target", {s}).Real(), 1);
    // The bound target must give the same values as the surface read above, so both routes have to
    // agree on orientation and channel order.
    EXPECT_EQ(Call("draw_getpixel_ext", {1, 2}).Real(), double(0xFF0000FFu));
    EXPECT_EQ(Call("draw_getpixel", {1, 2}).Real(), 255);
    Call("surface_reset_target");
}

TEST_F(SurfaceBuiltins, CopiesKeepOrientationAndNegativeSourceMovesTheDestination) {
    const int32_t src = int32_t(Call("surface_create", {20, 10}).Real());
    const int32_t dst = int32_t(Call("surface_create", {40, 12}).Real());
    // Each pixel carries its own position, x in blue and y in green, so any pixel read from a copy
    // names the source pixel it came from.
    Fill(src, 20, 10, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); });
    Call("surface_copy", {dst, 3, 2, src});
    EXPECT_EQ(Ext(dst, 3, 2), 0xFF000000u);             // the source's top-left
    EXPECT_EQ(Ext(dst, 3 + 19, 2 + 9), 0xFF130900u);  // bottom-right: x 19, y 9 (0xAABBGGRR)
    EXPECT_EQ(Ext(dst, 2, 2), 0u);
    // Row 11 of the destination is 11 - 2 = 9 in the source, hence 9 in the green byte. A copy
    // flipped vertically would give 0 there.
    EXPECT_EQ(Ext(dst, 3, 12 - 1), 0xFF000900u);        // the rows run downwards

    const int32_t other = int32_t(Call("surface_create", {40, 12}).Real());
    // The source range -10..9 is cut to 0..9, the destination start moves from 5 to 5 + 10 = 15,
    // and the width shrinks from 20 to 10. The copy therefore covers columns 15 to 24, and both
    // edges are checked from inside and outside.
    Call("surface_copy_part", {other, 5, 0, src, -10, 0, 20, 10});
    // Source x 0..9 lands 10 pixels further right; the 10 columns left of it stay clear.
    EXPECT_EQ(Ext(other, 14, 0), 0u);
    EXPECT_EQ(Ext(other, 15, 0), 0xFF000000u);
    EXPECT_EQ(Ext(other, 24, 3), 0xFF090300u);
    EXPECT_EQ(Ext(other, 25, 3), 0u);
    // A rectangle that misses either texture copies nothing and reads nothing outside.
    Call("surface_copy_part", {other, 100, 0, src, 0, 0, 20, 10});
    // The start (30, 30) is already past the 20 by 10 source, so the huge size must not be trusted
    // for a read. The call before it misses the 40 wide destination instead.
    Call("surface_copy_part", {other, 0, 0, src, 30, 30, 1000000, 1000000});
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SurfaceBuiltins, CopyToBitmapTakesTheRectangleRowByRow) {
    const int32_t s = int32_t(Call("surface_create", {6, 5}).Real());
    Fill(s, 6, 5, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); });
    TBitmap* b = Surface_CopyToBitmap(s, 2, 1, 3, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 3);
    EXPECT_EQ(b->GetHeight(), 4);
    EXPECT_EQ(b->GetFormat(), BITMAP_FORMAT_32);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    // Lock hands back the address of the requested row, here the last of the four, along with the
    // pitch.
    b->Lock(3, &row, &pitch);
    ASSERT_NE(row, nullptr);
    uint32_t p = 0;
    std::memcpy(&p, row + 4, 4);  // x 1 of row 3: the surface's (3, 4)
    // The bitmap keeps the 0xAARRGGBB order that Fill wrote, unlike surface_getpixel_ext, which
    // swaps red and blue.
    EXPECT_EQ(p, 0xFF000403u);
    // The returned bitmap belongs to the caller.
    delete b;
    EXPECT_EQ(Surface_CopyToBitmap(77, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(Surface_CopyToBitmap(s, 6, 0, 1, 1), nullptr);  // nothing of it on the surface
}

TEST_F(SurfaceBuiltins, SurfaceSaveWritesThePixelsWithTheirAlpha) {
    const int32_t s = int32_t(Call("surface_create", {6, 5}).Real());
    // Alpha runs from 0 at x 0 to 5 * 40 = 200 at x 5, which fits a byte. Red is constant and blue
    // holds y, so the file shows whether colour survives under low or zero alpha.
    Fill(s, 6, 5, [](int32_t x, int32_t y) { return uint32_t(x * 40) << 24 | 0x00FF0000u | uint32_t(y); });
    Call("surface_save", {s, "whole.png"});
    Call("surface_save_part", {s, "part.png", 2, 1, 3, 2});
    Call("surface_save", {s, ""});
    EXPECT_EQ(TakeError(), "Trying to save surface to empty image file name.");
    const std::string whole = Get(save + "whole.png"), part = Get(save + "part.png");
    int w = 0, h = 0;
    auto rgba = images::ReadPngRgba(std::vector<uint8_t>(whole.begin(), whole.end()), w, h);
    ASSERT_EQ(w, 6);
    ASSERT_EQ(h, 5);
    // The decoded file has four bytes per pixel in the order red, green, blue, alpha, so the last
    // pixel starts at byte (4 * 6 + 5) * 4 = 116.
    const size_t at = (size_t(4) * 6 + 5) * 4;  // x 5, y 4
    EXPECT_EQ(rgba[at + 0], 255);
    EXPECT_EQ(rgba[at + 1], 0);
    EXPECT_EQ(rgba[at + 2], 4);
    EXPECT_EQ(rgba[at + 3], 200);
    rgba = images::ReadPngRgba(std::vector<uint8_t>(part.begin(), part.end()), w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // The part starts at (2, 1), so its first pixel has alpha 2 * 40 = 80 and blue 1.
    EXPECT_EQ(rgba[3], 80);  // x 2 of the surface
    EXPECT_EQ(rgba[2], 1);   // y 1
    // A part larger than any picture may be is refused before anything is read.
    Call("surface_save_part", {s, "huge.png", 0, 0, 100000, 100000});
    EXPECT_FALSE(std::filesystem::exists(save + "huge.png"));
}

TEST_F(SurfaceBuiltins, PrimitivesEmitTheirVerticesWithTexture) {
    Call("draw_primitive_begin", {4});  // triangle list
    Call("draw_vertex", {1, 2});
    Call("draw_vertex_colour", {3, 4, 0x0000FF, 0.5});
    Call("draw_vertex_color", {5, 6, 0x00FF00, 1});
    Call("draw_vertex", {7, 8});  // a spare vertex: no whole triangle
    Call("draw_primitive_end");
    auto v = LastVertices();
    // Four vertices went in, and a triangle list uses them in threes, so the fourth is dropped
    // when the primitive ends.
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(dev->draws.back().type, 4u);
    EXPECT_EQ(v[0].x, 1);
    EXPECT_EQ(v[0].y, 2);
    // Script colours have red in the low byte, so 0x0000FF becomes 0xFF0000 in the vertex. Alpha
    // is cut, not rounded: 0.5 * 255 = 127.5 gives 0x7F.
    EXPECT_EQ(v[1].colour, 0x7FFF0000u);  // red at alpha 0.5, ARGB
    EXPECT_EQ(v[2].colour, 0xFF00FF00u);
    EXPECT_EQ(dev->draws.back().texture, nullptr);

    const int32_t s = int32_t(Call("surface_create", {8, 8}).Real());
    Result texture = Call("surface_get_texture", {s});
    // The texture travels as a pointer value, not a number, so the value itself is handed on to
    // draw_primitive_begin_texture below.
    ASSERT_EQ(texture.v.Kind(), VALUE_PTR);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("draw_primitive_begin_texture", &id));
    Value args[2];
    Value_SetReal(&args[0], 5);  // triangle strip
    args[1] = texture.v;
    Value r;
    Value_SetReal(&r, 0);
    g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, 2, args);
    Call("draw_vertex_texture", {0, 0, 0, 0});
    Call("draw_vertex_texture", {8, 0, 1, 0});
    Call("draw_vertex_texture_colour", {0, 8, 0, 1, 0xFF0000, 0.25});
    Call("draw_primitive_end");
    v = LastVertices();
    ASSERT_EQ(v.size(), 3u);
    // The earlier triangle list also had three vertices, so the bound texture is what proves that
    // this is the new draw.
    EXPECT_EQ(dev->draws.back().texture, &TextureOf(s)->gpu);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    // Again cut, not rounded: 0.25 * 255 = 63.75 gives 63, or 0x3F.
    EXPECT_EQ(v[2].colour >> 24, 0x3Fu);
}

TEST_F(SurfaceBuiltins, PathsDrawAsLineStripsFromWhereTheyAreAsked) {
    Path_Init();
    const int32_t p = Path_Add();
    // An open path ends at its last point. Closed, it would run back to the start, and the vertex
    // count and the end position below would differ.
    Path_Get(p)->SetClosed(false);
    Path_Get(p)->AddPoint(10, 10, 100);
    Path_Get(p)->AddPoint(50, 10, 100);  // 40 pixels: 10 segments
    Call("draw_path", {p, 100, 50, 0});
    auto v = LastVertices();
    // Ten segments of 4 pixels need eleven vertices, one more than the segments.
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(dev->draws.back().type, 3u);
    EXPECT_EQ(v.front().x, 100);
    EXPECT_EQ(v.front().y, 50);
    // The path is moved so that its start lies at x 100, and its end follows at 100 + (50 - 10) =
    // 140.
    EXPECT_EQ(v.back().x, 140);
    // Both draws have eleven vertices, so the list is cleared to keep the second check from
    // passing on the first draw.
    dev->draws.clear();
    Call("draw_path", {p, 100, 50, 1});  // absolute: where the path is
    v = LastVertices();
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v.front().x, 10);
    EXPECT_EQ(v.back().x, 50);
    // A path longer than the builder holds is drawn whole, with longer segments.
    const int32_t longPath = Path_Add();
    Path_Get(longPath)->SetClosed(false);
    Path_Get(longPath)->AddPoint(0, 0, 100);
    Path_Get(longPath)->AddPoint(8000, 0, 100);
    dev->draws.clear();
    Call("draw_path", {longPath, 0, 0, 1});
    v = LastVertices();
    // At 4 pixels a segment, 8000 pixels would take 2001 vertices. The count stops at the
    // builder's limit, and the last vertex must still land on the end of the path.
    ASSERT_EQ(v.size(), size_t(DRAW_MAX_PRIMITIVE_VERTICES));
    EXPECT_EQ(v.back().x, 8000);
    Call("draw_path", {99, 0, 0, 1});
    EXPECT_EQ(TakeError(), "Trying to drawn non-existing path.");
    Path_Free();
}

TEST_F(SurfaceBuiltins, TextureBlendingAndCornerIdSwitches) {
    Call("texture_set_blending", {0});
    EXPECT_FALSE(dev->modulate);
    Call("texture_set_blending", {1});
    EXPECT_TRUE(dev->modulate);

    // The answer is -1 although the switch takes effect, so the global flag is what shows the
    // outcome.
    EXPECT_EQ(Call("shader_enable_corner_id", {1}).Real(), -1);
    EXPECT_TRUE(g_CornerIdEnabled);
    Call("shader_enable_corner_id", {"yes"});
    EXPECT_EQ(TakeError(), "draw_enable_corner_id: Illegal argument type");
    EXPECT_TRUE(g_CornerIdEnabled);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("shader_enable_corner_id", &id));
    Value r;
    Value_SetReal(&r, 0);
    // With a count of 0 the argument pointer is null, so the routine has to check the count before
    // it looks at an argument.
    g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(TakeError(), "draw_enable_corner_id: Illegal argument count");
    // Exactly 0.5 still counts as off.
    Call("shader_enable_corner_id", {0.5});
    EXPECT_FALSE(g_CornerIdEnabled);
}

TEST_F(SurfaceBuiltins, DisplayAndWindowSwitches) {
    Call("draw_set_swf_aa_level", {2});
    // The level is held between 0 and 1: 2 reads back as 1, and -1 below is stored as 0.
    EXPECT_EQ(Call("draw_get_swf_aa_level").Real(), 1);
    Call("draw_set_swf_aa_level", {-1});
    EXPECT_EQ(g_VectorAntiAliasLevel, 0.0f);
    Call("draw_enable_drawevent", {0.49});
    EXPECT_FALSE(g_RunState.drawing);
    // A string is refused and the flag stays false from the call before, so the refusal is seen
    // not to switch drawing back on.
    Call("draw_enable_drawevent", {"on"});
    EXPECT_EQ(TakeError(), "Illegal argument type");
    EXPECT_FALSE(g_RunState.drawing);
    Call("draw_enable_drawevent", {1});
    EXPECT_TRUE(g_RunState.drawing);

    // The unknown level does not stop the reset from being requested.
    Call("display_reset", {3, 1});  // 3 is no multisampling level
    EXPECT_TRUE(g_WindowState.displayResetRequest);
    g_WindowState.displayResetRequest = false;

    // The stored mode answers: fields of 0 are left out of the change.
    g_DisplayInfo = DisplayInfo{1920, 1080, 32, 60};
    EXPECT_EQ(Call("display_get_frequency").Real(), 60);
    // With SDL video closed, the answers below have to come from g_DisplayInfo and do not depend
    // on the monitor of the machine running the test.
    ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));  // the recording device opens no video
    {
        EXPECT_EQ(Call("display_test_all", {1920, 1080, 60, 32}).Real(), 1);
        EXPECT_EQ(Call("display_test_all", {1234, 1080, 60, 32}).Real(), 0);
        // Both fields are 0, so nothing is asked to change and the stored mode matches. A width of
        // 1234 differs from it and is refused, leaving the width at 1920.
        EXPECT_EQ(Call("display_set_size", {0, 0}).Real(), 1);
        EXPECT_EQ(Call("display_set_size", {1234, 0}).Real(), 0);
        EXPECT_EQ(Call("display_get_width").Real(), 1920);
    }

    Call("window_set_colour", {255});
    EXPECT_EQ(Call("window_get_colour").Real(), 255);
    Call("window_set_caption", {12});
    EXPECT_EQ(TakeError(), "Illegal argument type, expected a string");
    Call("window_set_caption", {"Title"});
    EXPECT_EQ(Call("window_get_caption").Str(), "Title");
    EXPECT_EQ(Call("window_get_visible").Real(), 1);
    EXPECT_EQ(Call("window_get_stayontop").Real(), 0);

    // A rectangle on no monitor: per monitor four zeros, then its work area.
    Result rects = Call("window_get_visible_rects", {-50000, -50000, -40000, -40000});
    ASSERT_EQ(rects.v.Kind(), VALUE_ARRAY);
    const ValueArrayRow& row = rects.v.arr->rows[0];
    // This has to be an ASSERT, because the checks after it index up to element 6.
    ASSERT_GE(row.length, 8);
    EXPECT_EQ(row.length % 8, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row.elements[i].real, 0) << i;
    EXPECT_GT(row.elements[6].real, row.elements[4].real);  // right > left
}

// Mutated PNG, JPEG and GIF files decoded, written into a surface and taken
// back out through surface_getpixel_ext and surface_save_part with random
// rectangles: whatever decodes must come back out unchanged, and nothing may
// read or write outside a buffer. Bounded in time per format.
using Decoder = uint32_t* (*)(const void*, size_t, int32_t*, int32_t*);
// Gives PNG the same contract as the other decoders: the caller gets a block it releases with
// MemoryManager_Free, or null on failure. The loader's own pixels are released by PNG_FreeImage,
// so they must be copied out first.
uint32_t* DecodePng(const void* data, size_t size, int32_t* w, int32_t* h) {
    const uint8_t* p = PNG_LoadImage(data, size, w, h);
    if (!p) return nullptr;
    const size_t bytes = size_t(*w) * size_t(*h) * 4;
    auto* copy = static_cast<uint32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    std::memcpy(copy, p, bytes);
    PNG_FreeImage();
    return copy;
}

// Adds the mutation loop to the surface fixture, so the decoded pictures go through the same
// built-ins and recording device as the tests above.
class SurfaceImageFuzz : public SurfaceBuiltins {
protected:
    // The base file must not be empty, since positions are taken modulo its size. A fixed seed
    // repeats the same mutations on each run, though the deadline can end a slow run earlier in
    // the sequence.
    void Run(const std::vector<uint8_t>& base, Decoder decode, uint32_t seed) {
        std::mt19937 rng(seed);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        int roundTrips = 0;
        for (int i = 0; i < 400 && std::chrono::steady_clock::now() < deadline; ++i) {
            std::vector<uint8_t> f = base;
            // Makes one to four changes, each either a single flipped bit or a whole byte
            // replaced.
            for (int k = 1 + int(rng() % 4); k > 0; --k) {
                const size_t at = rng() % f.size();
                if (rng() % 2) f[at] ^= uint8_t(1u << (rng() % 8));
                else f[at] = uint8_t(rng());
            }
            // About one file in five is also cut short, to a length from 1 up to its current size,
            // so it never becomes empty.
            if (rng() % 5 == 0) f.resize(1 + rng() % f.size());
            int32_t w = 0, h = 0;
            uint32_t* pixels = decode(f.data(), f.size(), &w, &h);
            // A decoder may reject a damaged file. That is a valid outcome, and there is no block
            // to free.
            if (!pixels) continue;
            const double s = Call("surface_create", {w, h}).Real();
            if (s < 0) {
                MemoryManager_Free(pixels);
                continue;
            }
            DeviceTexture* texture = TextureOf(int32_t(s));
            // A surface can exist without a device texture behind it. Reads must then give 0 and
            // saving must write no file.
            if (!texture || !texture->gpu.id) {
                // Larger than the device takes: the surface has no pixels to give.
                EXPECT_EQ(Ext(int32_t(s), 0, 0), 0u);
                Call("surface_save", {s, "none.png"});
                EXPECT_FALSE(std::filesystem::exists(save + "none.png"));
                Call("surface_free", {s});
                MemoryManager_Free(pixels);
                continue;
            }
            GR_Texture_WritePixels(pixels, texture, 0, 0, w, h);
            // Pixels come back in both directions; points outside answer 0.
            for (int k = 0; k < 4; ++k) {
                // Points run from -2 to w + 1 and from -2 to h + 1, so both edges are crossed by
                // up to two pixels.
                const int32_t x = int32_t(rng() % uint32_t(w + 4)) - 2, y = int32_t(rng() % uint32_t(h + 4)) - 2;
                const uint32_t p = Ext(int32_t(s), x, y);
                // Only the far edges count as outside here; negative coordinates read column or
                // row 0, as the clamping below expects.
                if (x >= w || y >= h) {
                    EXPECT_EQ(p, 0u);
                } else {
                    const uint32_t q = pixels[size_t(std::max(y, 0)) * size_t(w) + size_t(std::max(x, 0))];
                    // Swaps red and blue and keeps alpha and green: 0xFF112233 must come back as
                    // 0xFF332211.
                    EXPECT_EQ(p, (q & 0xFF00FF00u) | ((q & 0xFF) << 16) | ((q >> 16) & 0xFF));
                }
            }
            // The start runs from -1 to one past the last pixel, and the size from 1 to two more
            // than the surface's, so rectangles can hang over any edge or miss the surface.
            const int32_t x = int32_t(rng() % uint32_t(w + 2)) - 1, y = int32_t(rng() % uint32_t(h + 2)) - 1;
            const int32_t pw = 1 + int32_t(rng() % uint32_t(w + 2)), ph = 1 + int32_t(rng() % uint32_t(h + 2));
            Call("surface_save_part", {s, "fuzz.png", x, y, pw, ph});
            const std::string file = Get(save + "fuzz.png");
            int fw = 0, fh = 0;
            const auto rgba = images::ReadPngRgba(std::vector<uint8_t>(file.begin(), file.end()), fw, fh);
            // A rectangle starting on the surface is saved at the size asked for,
            // its first pixel the surface's (max(x, 0), max(y, 0)); one starting
            // past it saves nothing.
            const bool starts = std::max(x, 0) < w && std::max(y, 0) < h;
            EXPECT_EQ(fw, starts ? pw : 0);
            EXPECT_EQ(fh, starts ? ph : 0);
            // An empty result has no first pixel to compare; the size checks above have already
            // reported it if one was due.
            if (starts && !rgba.empty()) {
                const uint32_t q = pixels[size_t(std::max(y, 0)) * size_t(w) + size_t(std::max(x, 0))];
                EXPECT_EQ(rgba[0], (q >> 16) & 0xFF);
                EXPECT_EQ(rgba[3], q >> 24);
            }
            // The next round uses the same name, so a file left behind would be read as the output
            // of a rectangle that saved nothing.
            std::filesystem::remove(save + "fuzz.png");
            Call("surface_free", {s});
            MemoryManager_Free(pixels);
            ++roundTrips;
        }
        // Without this, the test would pass even if every mutated file were rejected and no
        // picture was ever compared.
        EXPECT_GT(roundTrips, 0);
    }
};

TEST_F(SurfaceImageFuzz, MutatedPngs) {
    std::vector<uint8_t> rgba;
    // The products wrap at 256, so all four channels vary, alpha included.
    for (int i = 0; i < 12 * 10 * 4; ++i) rgba.push_back(uint8_t(i * 13));
    Run(images::MakePng(12, 10, PNG_FORMAT_RGBA, rgba), DecodePng, 11);
    // Four palette entries of red, green, blue and alpha, with opaque, fully transparent and
    // partly transparent ones among them. The indices below stay within 0 to 3.
    const std::vector<uint8_t> map = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 100, 10, 11, 12, 255};
    std::vector<uint8_t> index;
    for (int i = 0; i < 12 * 10; ++i) index.push_back(uint8_t(i % 4));
    Run(images::MakePng(12, 10, PNG_FORMAT_RGBA_COLORMAP, index, map, 4), DecodePng, 12);
}

TEST_F(SurfaceImageFuzz, MutatedJpegs) {
    std::vector<uint8_t> samples;
    for (int i = 0; i < 24 * 16 * 3; ++i) samples.push_back(uint8_t(i * 7));
    Run(images::MakeJpeg(24, 16, 3, samples), JPEG_Decode, 13);
    // The same samples go through a second encoding, which differs in the last argument, under a
    // different seed.
    Run(images::MakeJpeg(24, 16, 3, samples, true), JPEG_Decode, 14);
}

TEST_F(SurfaceImageFuzz, MutatedGifs) {
    images::GifSpec g{20, 12};
    // Six entries, matched by the raster's i % 6, so the unmodified file has no index beyond the
    // palette; such indices can arise only through mutation.
    g.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int i = 0; i < 20 * 12; ++i) g.raster.push_back(uint8_t(i % 6));
    g.transparent = 2;
    Run(images::MakeGif(g), GIF_Decode, 15);
    // Everything but the row order stays the same, so the second run takes the decoder through its
    // interlaced path.
    g.interlace = true;
    Run(images::MakeGif(g), GIF_Decode, 16);
}

}  // namespace
