// Run-time sprites and backgrounds through their built-ins on the recording
// device: the registered names, loading from files in the game folder and the
// save area (and refusing names outside both), frames cut from strips, solid and
// gradient backgrounds, copies of data-file resources, the messages for bad
// indices and kinds, saving, and mutated image files through the loaders.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/BuiltinFixture.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/HttpTestServer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Graphics/GraphicsFixture.h"
#include "ImageFiles.h"
#include "Platform/MemoryManager.h"
#include "Sprite/VectorDataWriter.h"

// Calls the sprite and background built-ins by name and then examines what they left behind:
// results, error messages, log text, the resource tables, texture pixels and the draws kept by the
// recording device. ResourceTest sets up window state, device, function table and resource tables
// in that order and takes them down again, so indices start at 0 in each test and literal indices
// can be expected. Input files are written to the game folder or the save area before a call names
// them. Derived fixtures add a texture page or skeleton files; the last test runs asynchronous
// passes until its downloads are done.
void InitSpriteDrawFunctions();
void InitBackgroundDrawFunctions();
void InitSpriteResourceFunctions();
void InitBackgroundResourceFunctions();

namespace {

// RGBA bytes of a w x h image where pixel (x, y) is colour(x, y) (0xAARRGGBB).
template <typename F>
std::vector<uint8_t> Rgba(int w, int h, F colour) {
    std::vector<uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            // Splits 0xAARRGGBB into the byte order of PNG_FORMAT_RGBA: 0xFF20A040 becomes 20 A0
            // 40 FF.
            out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        }
    return out;
}

// A PNG of one colour, given as 0xAARRGGBB. With a single colour the expected pixel stays the same
// however the image is cut or scaled.
std::vector<uint8_t> Png(int w, int h, uint32_t argb) {
    return images::MakePng(w, h, PNG_FORMAT_RGBA, Rgba(w, h, [&](int, int) { return argb; }));
}

// Base of the tests that need a device. It replaces the real one by a recording device that keeps
// textures and draws in memory, and fills the function table with the four sprite and background
// registrars only.
class ResourceTest : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        // The capabilities must be in place before GR_D3D_Init, which creates the device. They are
        // reset first so that nothing set by an earlier test stays in them.
        gfx::NextCaps() = GpuCaps();
        gfx::NextCaps().maxTextureSize = caps_;
        Window_ResetState();
        g_WindowState.clientWidth = g_WindowState.windowWidth = g_WindowState.requestedWidth = 640;
        g_WindowState.clientHeight = g_WindowState.windowHeight = g_WindowState.requestedHeight = 480;
        // Has to precede GR_D3D_Init; it decides which device that call makes.
        GR_D3D_SetDeviceFactory(gfx::MakeRecordingDevice);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null dev.
        ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
        // The cast holds because the factory set above makes recording devices.
        dev = static_cast<RecordingDevice*>(g_GpuDevice);
        GR_D3D_SetViewArea(0, 0, 640, 480, 0);
        GR_D3D_InvalidateCullRect();
        // The count test below compares the table size exactly, so the table must hold nothing but
        // what the next four calls add.
        Code_Function_Free();
        InitSpriteDrawFunctions();
        InitBackgroundDrawFunctions();
        InitSpriteResourceFunctions();
        InitBackgroundResourceFunctions();
        Draw_Init();
        Sprite_Init();
        Background_Init();
    }
    // Sprites and backgrounds hold textures, so they are released while the device still exists.
    // The vertex batch is replaced afterwards so that vertices queued by one test cannot reach the
    // next.
    void TearDown() override {
        Sprite_Free();
        Background_Free();
        GR_D3D_Shutdown();
        GR_D3D_SetDeviceFactory(nullptr);
        g_VertexBatch = VertexBatch();
        Window_ResetState();
        Window_ClearViewPorts();
        BuiltinFixture::TearDown();
    }
    // Writes a file at a full path and creates the folders above it, replacing a file of that
    // name. The stream is a temporary that closes at the end of the statement, so the bytes are on
    // disk before the next built-in looks for them. Callers write game + "/name" but save +
    // "name".
    void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The pixels a texture id holds on the device, rows of its image width.
    std::vector<uint32_t> TexturePixels(int32_t id) {
        const TextureEntry* e = Texture_GetEntry(id);
        // An unknown id and an entry without a device texture both give an empty list, which the
        // callers test for by size.
        if (!e || !e->texture) return {};
        const auto& all = dev->textures[e->texture->gpu.id];
        std::vector<uint32_t> out;
        // The device texture may be wider than the image, so rows are stepped by the width of the
        // texture while only the width of the entry is copied.
        for (int y = 0; y < e->height; ++y)
            for (int x = 0; x < e->width; ++x) out.push_back(all[size_t(y) * e->texture->gpu.width + x]);
        return out;
    }
    // Vertices queued since the last call.
    std::vector<VertexTexColour> Drawn() {
        // Draw calls are collected in a batch; without the flush the latest ones would not be in
        // the device's list yet.
        GraphicsFlush();
        std::vector<VertexTexColour> out;
        for (const auto& d : dev->draws) {
            // Reads all draws as textured, coloured vertices. Vector sprites also queue vertices
            // without texture coordinates, so the tests that draw them look at dev->draws
            // themselves.
            const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
            out.insert(out.end(), v, v + d.bytes.size() / sizeof(VertexTexColour));
        }
        // Emptying the list is what separates the draws of one step from those of the next.
        dev->draws.clear();
        return out;
    }
    // As Call, for any number of arguments; the result starts undefined (-12345 when none is set).
    static Result CallAny(const char* name, const std::vector<Arg>& args) {
        int32_t id = -1;
        Result r;
        // Lets a test tell a routine that sets no result from one that sets 0.
        r.v.kind = VALUE_UNDEFINED;
        // Not fatal, since the function returns a value; the caller goes on with the undefined
        // result.
        if (!Code_Function_Find(name, &id) || id < 0) {
            ADD_FAILURE() << "no built-in " << name;
            return r;
        }
        std::vector<Value> values(args.size());
        // The routine gets copies, which are freed after the call, so args can be used again.
        for (size_t i = 0; i < args.size(); ++i) Value_Copy(&values[i], &args[i].v);
        // Calls the routine with whatever number of values it was given and without checking the
        // registered count, so a test can pass too many. Self and other are null, which is why
        // draw_self is called by another way.
        g_BuiltinFunctions[id].routine(&r.v, nullptr, nullptr, int(values.size()), values.data());
        for (Value& v : values) Value_Free(&v);
        return r;
    }
    // The device of the current SetUp, borrowed from g_GpuDevice; it is no longer valid after
    // GR_D3D_Shutdown.
    RecordingDevice* dev = nullptr;
    // Texture size limit of the next device. A new value takes effect only through another SetUp.
    int32_t caps_ = 4096;
};

// Checks names and counts one way through the map and the other way through the total, so a
// registered name that is missing from the map fails the test as well.
TEST_F(ResourceTest, RegisteredNamesAndArgumentCounts) {
    const std::map<std::string, int> expected = {
        {"draw_self", 0}, {"draw_sprite", 4}, {"draw_sprite_ext", 9}, {"draw_sprite_pos", 11}, {"draw_sprite_stretched", 6},
        {"draw_sprite_stretched_ext", 8}, {"draw_sprite_part", 8}, {"draw_sprite_part_ext", 12},
        {"draw_sprite_general", 16}, {"draw_sprite_tiled", 4}, {"draw_sprite_tiled_ext", 8},
        {"draw_background", 3}, {"draw_background_ext", 8}, {"draw_background_stretched", 5},
        {"draw_background_stretched_ext", 7}, {"draw_background_part", 7}, {"draw_background_part_ext", 11},
        {"draw_background_general", 15}, {"draw_background_tiled", 3}, {"draw_background_tiled_ext", 7},
        {"sprite_exists", 1}, {"sprite_get_name", 1}, {"sprite_name", 1}, {"sprite_get_number", 1},
        {"sprite_get_width", 1}, {"sprite_get_height", 1}, {"sprite_get_transparent", 1}, {"sprite_get_smooth", 1},
        {"sprite_get_preload", 1}, {"sprite_get_xoffset", 1}, {"sprite_get_yoffset", 1},
        {"sprite_get_bbox_mode", 1}, {"sprite_get_bbox_left", 1}, {"sprite_get_bbox_right", 1},
        {"sprite_get_bbox_top", 1}, {"sprite_get_bbox_bottom", 1}, {"sprite_get_precise", 1}, {"sprite_add", 6},
        {"sprite_replace", 7}, {"sprite_create_from_screen", 8}, {"sprite_add_from_screen", 7},
        {"sprite_create_from_surface", 9}, {"sprite_add_from_surface", 8},
        {"sprite_add_sprite", 1}, {"sprite_replace_sprite", 2}, {"sprite_delete", 1}, {"sprite_duplicate", 1},
        {"sprite_assign", 2}, {"sprite_merge", 2}, {"sprite_save", 3}, {"sprite_save_strip", 2},
        {"sprite_set_alpha_from_sprite", 2}, {"sprite_collision_mask", 9}, {"sprite_set_offset", 3}, {"sprite_set_bbox_mode", 2},
        {"sprite_set_bbox", 5}, {"sprite_set_precise", 2}, {"sprite_set_cache_size", 2},
        {"sprite_set_cache_size_ext", 3}, {"sprite_get_tpe", 2},
        {"background_exists", 1}, {"background_get_name", 1}, {"background_name", 1}, {"background_get_width", 1},
        {"background_get_height", 1}, {"background_get_transparent", 1}, {"background_get_smooth", 1},
        {"background_get_preload", 1}, {"background_set_alpha_from_background", 2}, {"background_create_color", 3},
        {"background_create_colour", 3}, {"background_create_gradient", 5}, {"background_create_from_screen", 6},
        {"background_create_from_surface", 7},
        {"background_add", 3}, {"background_replace", 4}, {"background_add_background", 1},
        {"background_replace_background", 2}, {"background_delete", 1}, {"background_duplicate", 1},
        {"background_assign", 2}, {"background_save", 2},
    };
    for (const auto& [name, count] : expected) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        EXPECT_EQ(Code_Function_GetArgCount(id), count) << name;
    }
    EXPECT_EQ(g_BuiltinFunctionCount, int32_t(expected.size()));
}

// The frame width is the strip width divided by the frame count, with the remainder dropped: 96 /
// 3 = 32, 96 / 5 = 19 with one column unused. A count of 0 is taken as 1 and gives the whole 96
// columns.
TEST_F(ResourceTest, StripsAreCutIntoEqualFrames) {
    PutBytes(game + "/strip.png", Png(96, 32, 0xFF00FF00));
    struct Case {
        // frames is the count asked for; count and width are what the sprite must report.
        int frames, count, width;
    } cases[] = {{3, 3, 32}, {5, 5, 19}, {0, 1, 96}};
    for (const Case& c : cases) {
        const double index = Call("sprite_add", {"strip.png", c.frames, 0, 0, 0, 0}).Real();
        ASSERT_GE(index, 0) << c.frames;
        EXPECT_EQ(Call("sprite_get_number", {index}).Real(), c.count) << c.frames;
        EXPECT_EQ(Call("sprite_get_width", {index}).Real(), c.width) << c.frames;
        EXPECT_EQ(Call("sprite_get_height", {index}).Real(), 32) << c.frames;
        // The automatic name is made from the index, so it differs for each of the three sprites.
        EXPECT_EQ(Call("sprite_get_name", {index}).Str(), "__newsprite" + std::to_string(int(index)));
        // Each frame has a texture of its own holding the file's pixels.
        const CSprite* s = Sprite_Get(int32_t(index));
        ASSERT_EQ(s->m_textureCount, c.count);
        // The last frame is the one that goes wrong first if offsets into the strip are
        // miscounted.
        const auto pixels = TexturePixels(s->m_pTextures[c.count - 1]);
        ASSERT_EQ(pixels.size(), size_t(c.width) * 32);
        EXPECT_EQ(pixels[0], 0xFF00FF00u);
    }
}

// A strip gives no more frames than it has columns, each one column wide; a
// duplicate has as many.
TEST_F(ResourceTest, AStripNarrowerThanItsFrameCountGivesAFramePerColumn) {
    PutBytes(game + "/thin.png", Png(2, 2, 0xFFFFFFFF));
    // The strip has two columns, so 2 / 5 would give a width of 0; the count is cut to 2 instead
    // and each frame is 1 wide. Two thousand million still fits a 32-bit integer, but allocating
    // that many frames would not work, so the cut must come before the allocation.
    for (double frames : {5.0, 2000000000.0}) {
        const double index = Call("sprite_add", {"thin.png", frames, 0, 0, 0, 0}).Real();
        ASSERT_GE(index, 0) << frames;
        EXPECT_EQ(Call("sprite_get_number", {index}).Real(), 2) << frames;
        EXPECT_EQ(Call("sprite_get_width", {index}).Real(), 1) << frames;
        // Checks the stored bitmaps as well as the reported number; the duplicate below is made
        // from this sprite.
        EXPECT_EQ(Sprite_Get(int32_t(index))->m_bitmapCount, 2) << frames;
        const double copy = CallAny("sprite_duplicate", {index}).Real();
        ASSERT_GE(copy, 0) << frames;
        EXPECT_EQ(Call("sprite_get_number", {copy}).Real(), 2) << frames;
        // Frame 3 wraps to frame 1: one column of the strip, drawn as one quad.
        CallAny("draw_sprite_ext", {copy, 3, 10, 10, 1, 1, 0, double(0xFFFFFF), 1});
        // One quad is two triangles, six vertices.
        EXPECT_EQ(Drawn().size(), 6u) << frames;
    }
}

// The same name exists in both folders with different sizes, 4 in the game folder and 6 in the
// save area, so the reported width tells which file was read.
TEST_F(ResourceTest, FilesComeFromTheSaveAreaFirstAndNeverFromOutside) {
    PutBytes(game + "/pic.png", Png(4, 4, 0xFF0000FF));
    PutBytes(save + "pic.png", Png(6, 6, 0xFFFF0000));
    // The file outside really exists and is a valid image, so its refusal below comes from its
    // place and not from its content or absence.
    PutBytes(root + "/other/outside.png", Png(4, 4, 0xFFFFFFFF));
    EXPECT_EQ(Call("sprite_add", {"pic.png", 1, 0, 0, 0, 0}).Real(), 0);
    EXPECT_EQ(Call("sprite_get_width", {0}).Real(), 6);
    EXPECT_EQ(Call("background_add", {"pic.png", 0, 0}).Real(), 0);
    EXPECT_EQ(Call("background_get_width", {0}).Real(), 6);
    // An absolute path, a path that climbs out of the game folder, a system file and a missing
    // file all look alike to the caller: -1 from an add and 0 from a replace.
    for (const std::string& name : {root + "/other/outside.png", std::string("../other/outside.png"),
                                    std::string("/etc/passwd"), std::string("missing.png")}) {
        EXPECT_EQ(Call("sprite_add", {name, 1, 0, 0, 0, 0}).Real(), -1) << name;
        EXPECT_EQ(Call("background_add", {name, 0, 0}).Real(), -1) << name;
        EXPECT_EQ(Call("sprite_replace", {0, name, 1, 0, 0, 0, 0}).Real(), 0) << name;
    }
    // A URL prefix in capitals is no URL: a local name that is missing.
    EXPECT_EQ(Call("sprite_add", {"HTTP://example.com/a.png", 1, 0, 0, 0, 0}).Real(), -1);
    EXPECT_EQ(Call("background_add", {"HTTPS://example.com/a.png", 0, 0}).Real(), -1);
    // Still the one sprite and one background added at the top: the refused names have left no
    // entries behind.
    EXPECT_EQ(Sprite_GetCount(), 1);
    EXPECT_EQ(Background_GetCount(), 1);
}

// A failed add must not use up an index, or later resources would be numbered differently from
// what a game expects.
TEST_F(ResourceTest, AFailedAddGivesItsIndexToTheNextOne) {
    // The first four bytes pass the format check, so the failure comes from the PNG decoder,
    // further in than an unknown format would get.
    PutBytes(game + "/bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    PutBytes(game + "/good.gif", images::MakeGif([] {
                 images::GifSpec g(2, 2);
                 g.palette = {{255, 0, 0}, {0, 0, 255}};
                 g.raster = {0, 1, 1, 0};
                 return g;
             }()));
    EXPECT_EQ(Call("sprite_add", {"bad.png", 1, 0, 0, 0, 0}).Real(), -1);
    EXPECT_EQ(Call("background_add", {"bad.png", 0, 0}).Real(), -1);
    EXPECT_NE(Log().find("Failed to decode background data in bad.png"), std::string::npos);
    // Index 0 is free again after the failed add above.
    EXPECT_EQ(Call("sprite_add", {"good.gif", 1, 0, 0, 0, 0}).Real(), 0);
    EXPECT_EQ(Call("background_add", {"good.gif", 0, 0}).Real(), 0);
    EXPECT_EQ(Call("background_get_width", {0}).Real(), 2);
    const auto pixels = TexturePixels(Background_Get(0)->GetTextureId());
    ASSERT_EQ(pixels.size(), 4u);
    // The raster starts 0, 1, so the first pixel is palette entry 0, red, and the second entry 1,
    // blue, both opaque.
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    EXPECT_EQ(pixels[1], 0xFF0000FFu);
}

// Each broken file differs from a good one in a single respect, so the reason in the log can be
// compared word for word. Both loaders must report the same reason behind their own prefix.
TEST_F(ResourceTest, ABrokenPngIsRefusedWithItsReasonInTheLog) {
    const std::vector<uint8_t> good = Png(4, 4, 0xFF102030);
    // The header chunk: its fields at 16 to 28, its check value at 29.
    auto withHeader = [&](int at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[size_t(at)] = value;
        // The check value covers the chunk type and its 13 data bytes, 17 bytes from offset 12,
        // and is stored with the high byte first. Computing it again makes the decoder reach the
        // altered field instead of stopping at the check value.
        const uLong crc = crc32(0L, b.data() + 12, 17);
        for (int i = 0; i < 4; ++i) b[size_t(29 + i)] = uint8_t(crc >> (24 - 8 * i));
        return b;
    };
    std::vector<uint8_t> badCrc = good, badSignature = good;
    // Inverting the byte changes it whatever its value was.
    badCrc[29] ^= 0xFF;
    // With a small p the signature matches no known format, so the message is the general one
    // about the image kinds.
    badSignature[1] = 'p';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // For the cut file, the signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes end
    // inside the 8-byte start of the next chunk and the decoder runs out of data there.
    const Case cases[] = {
        {"crc.png", badCrc, "IHDR: CRC error"},
        {"colour.png", withHeader(25, 1), "Invalid IHDR data"},  // colour type 1
        {"depth.png", withHeader(24, 3), "Invalid IHDR data"},   // bit depth 3
        {"cut.png", std::vector<uint8_t>(good.begin(), good.begin() + 40), "read past the end of the data"},
        {"sig.png", badSignature, "not a PNG, JPEG or GIF image"},
    };
    const int32_t sprites = Sprite_GetCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutBytes(game + "/" + c.name, c.bytes);
        // Emptied before each call, so that the line found below was written by this call and not
        // by an earlier case.
        Log().clear();
        EXPECT_EQ(Call("sprite_add", {c.name, 1, 0, 0, 0, 0}).Real(), -1);
        // The line break at the end of the searched text makes sure that nothing follows the
        // reason.
        EXPECT_NE(Log().find(std::string("Sprite_Add: ") + c.name + " refused: " + c.reason + "\n"), std::string::npos)
            << Log();
        Log().clear();
        EXPECT_EQ(Call("background_add", {c.name, 0, 0}).Real(), -1);
        EXPECT_NE(Log().find(std::string("Failed to decode background data in ") + c.name + ": " + c.reason + "\n"),
                  std::string::npos)
            << Log();
    }
    EXPECT_EQ(Sprite_GetCount(), sprites) << "no slot is kept for a refused file";
}

TEST_F(ResourceTest, ReplacingWithAnUndecodableFileLosesTheTexture) {
    PutBytes(game + "/good.png", Png(3, 3, 0xFF123456));
    // The three marker bytes are enough to be taken for a JPEG; what follows is no usable image.
    PutBytes(game + "/bad.jpg", {0xFF, 0xD8, 0xFF, 0, 0, 0});
    ASSERT_EQ(Call("background_add", {"good.png", 0, 0}).Real(), 0);
    ASSERT_GE(Background_Get(0)->GetTextureId(), 0);
    // The answer is 0, yet the background does not keep its old picture: the texture id goes from
    // a valid one to -1.
    EXPECT_EQ(Call("background_replace", {0, "bad.jpg", 0, 0}).Real(), 0);
    EXPECT_EQ(Background_Get(0)->GetTextureId(), -1);
}

// Backgrounds made without a file. Built-in colours have red in the low byte while texture pixels
// are 0xAARRGGBB, so the colour 0x0000FF must appear as 0xFFFF0000, opaque red.
TEST_F(ResourceTest, SolidAndGradientBackgrounds) {
    EXPECT_EQ(Call("background_create_colour", {4, 2, double(0x0000FF)}).Real(), 0);
    EXPECT_EQ(Call("background_get_width", {0}).Real(), 4);
    EXPECT_EQ(Call("background_get_height", {0}).Real(), 2);
    EXPECT_EQ(Call("background_get_preload", {0}).Real(), 1);  // three arguments: preloaded
    EXPECT_EQ(Call("background_get_name", {0}).Str(), "__newbackground0");
    for (uint32_t p : TexturePixels(Background_Get(0)->GetTextureId())) EXPECT_EQ(p, 0xFFFF0000u);
    // Horizontal gradient from black to white.
    EXPECT_EQ(Call("background_create_gradient", {8, 1, 0.0, double(0xFFFFFF), 0}).Real(), 1);
    const auto g = TexturePixels(Background_Get(1)->GetTextureId());
    // Fatal, because front() and back() need a pixel to look at.
    ASSERT_EQ(g.size(), 8u);
    // Bounds instead of exact values: the test fixes the direction, from below 32 on the left to
    // above 192 on the right, and leaves the exact steps open.
    EXPECT_LT(g.front() & 0xFF, 0x20u);
    EXPECT_GT(g.back() & 0xFF, 0xC0u);
    // Drawn whole, it lands at its place with its own texture.
    Call("draw_background", {0, 10, 20});
    const auto v = Drawn();
    // A single quad, whose first vertex is the top-left corner compared below.
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[0].y, 20);
}

TEST_F(ResourceTest, OversizeImagesBecomeBluePlaceholders) {
    // The texture limit is read when the device is made, so the fixture is taken down and set up
    // again with the new one. The framework's own TearDown then belongs to this second SetUp.
    TearDown();
    caps_ = 64;
    SetUp();
    PutBytes(game + "/wide.png", Png(100, 10, 0xFF00FF00));
    ASSERT_EQ(Call("background_add", {"wide.png", 0, 0}).Real(), 0);
    // Only the side over the limit is cut: 100 becomes 64, while the height of 10 stays.
    EXPECT_EQ(Call("background_get_width", {0}).Real(), 64);
    EXPECT_EQ(Call("background_get_height", {0}).Real(), 10);
    EXPECT_NE(Log().find("exceeds maximum texture size of 64"), std::string::npos);
    const auto pixels = TexturePixels(Background_Get(0)->GetTextureId());
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels[0], 0xFF0000FFu);  // opaque blue
}

// A data-file resource: a trimmed page entry (6 x 4 pixels at 2, 1 inside an
// 10 x 8 frame) on a page of its own.
class DataFileCopyTest : public ResourceTest {
protected:
    // The base must run first, since creating the page texture needs the device.
    void SetUp() override {
        ResourceTest::SetUp();
        std::vector<uint32_t> page(16 * 16, 0xFF00FF00);
        // The size is given in bytes, four for each of the 256 pixels.
        page_ = Texture_CreateFromData(16, 16, page.data(), page.size() * 4);
        // In order: the 6 x 4 source rectangle at 3, 3 on the page, the target 2, 1 with size 6 x
        // 4, the frame size 10 x 8, and the page's texture id, which this struct keeps in 16 bits.
        tpe_ = TexturePageEntry{3, 3, 6, 4, 2, 1, 6, 4, 10, 8, static_cast<int16_t>(page_)};
    }
    // Resources that point at tpe_ go first, then the page, and the device last, in the base. The
    // base frees the sprite and background tables once more, so freeing empty tables has to work.
    void TearDown() override {
        Sprite_Free();
        Background_Free();
        Texture_Free(page_);
        ResourceTest::TearDown();
    }
    // Texture id of the page; -1 until SetUp has created it.
    int32_t page_ = -1;
    // A member, so that its address stays valid for as long as the sprites and backgrounds of the
    // test point at it.
    TexturePageEntry tpe_{};
};

// Builds a background and a sprite by hand that draw from a texture page, as resources of a data
// file do, and duplicates them. The duplicates must be bitmaps of the full 10 x 8 frame, with the
// trimmed pixels put back at 2, 1.
TEST_F(DataFileCopyTest, DuplicatesReadThePagePixelsBackIntoTheirOwnBitmaps) {
    const int32_t b = Background_AddEmpty();
    CBackground* bg = Background_Get(b);
    // The background only points at the fixture's entry; it has no bitmap of its own to copy from,
    // so the duplicate has to read the page texture back.
    bg->m_pTPE = &tpe_;
    bg->m_width = 10, bg->m_height = 8;
    EXPECT_EQ(Call("background_duplicate", {b}).Real(), 1);
    const CBackground* copy = Background_Get(1);
    ASSERT_NE(copy->GetBitmap(), nullptr);
    // No page entry is left on the copy, so its pixels come from its own bitmap from now on.
    EXPECT_EQ(copy->GetTPE(), nullptr);
    EXPECT_EQ(copy->GetWidth(), 10);
    // Rows are 10 pixels wide, the frame width, so the index of a pixel is y * 10 + x. The index 1
    // * 10 + 2 is the first pixel of the target rectangle.
    const uint32_t* px = copy->GetBitmap()->Pixels();
    EXPECT_EQ(px[1 * 10 + 2], 0xFF00FF00u);  // the entry's pixels at its target place
    EXPECT_EQ(px[0], 0u);                    // transparent elsewhere
    EXPECT_EQ(px[7 * 10 + 9], 0u);

    const int32_t s = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(s);
    TexturePageEntry* frames[1] = {&tpe_};
    // Room for one pointer; frames serves here only to give the size.
    sprite->m_ppTPE = static_cast<TexturePageEntry**>(MemoryManager_Alloc(sizeof frames, __FILE__, __LINE__, true));
    sprite->m_ppTPE[0] = &tpe_;
    sprite->m_frameCount = 1;
    sprite->m_width = 10, sprite->m_height = 8;
    const double dup = Call("sprite_duplicate", {s}).Real();
    ASSERT_EQ(dup, 1);
    const CSprite* d = Sprite_Get(1);
    ASSERT_EQ(d->m_bitmapCount, 1);
    // The duplicate owns its page entries, unlike the source, whose single entry belongs to the
    // fixture.
    EXPECT_TRUE(d->m_ownsTPE);
    EXPECT_EQ(d->m_ppBitmaps[0]->Pixels()[1 * 10 + 2], 0xFF00FF00u);
    // An assigned copy shares the page entries; it still draws after the source goes.
    ASSERT_EQ(Call("sprite_assign", {1, s}).Real(), 0);
    EXPECT_EQ(TakeError(), "");
    ASSERT_EQ(Call("sprite_delete", {s}).Real(), 1);
    // Sprite 1 had page entries shared by the assignment, and the source is gone by now. Six
    // vertices show that its frame can still be drawn.
    Call("draw_sprite", {1, 0, 50, 50});
    EXPECT_EQ(Drawn().size(), 6u);
}

// Runs a table of calls that must fail, and checks the exact message and whether a result was set.
// Sprite 0 and background 0 are valid; the other two sprites are a vector and a skeleton sprite in
// kind only, and indices such as 5, 7 and 9 do not exist.
TEST_F(ResourceTest, BadIndicesAndKindsGiveTheirMessages) {
    ASSERT_EQ(Call("background_create_colour", {2, 2, 0}).Real(), 0);
    PutBytes(game + "/p.png", Png(2, 2, 0xFFFFFFFF));
    ASSERT_EQ(Call("sprite_add", {"p.png", 1, 0, 0, 0, 0}).Real(), 0);
    const int32_t vec = Sprite_AddEmpty();
    // The kind is set by hand and no vector data exists, so the built-ins have to refuse the
    // sprite by its kind before they touch its data. The same goes for the skeleton sprite below.
    Sprite_Get(vec)->m_kind = SPRITE_KIND_VECTOR;
    const int32_t skel = Sprite_AddEmpty();
    Sprite_Get(skel)->m_kind = SPRITE_KIND_SKELETON;
    struct Case {
        const char* name;
        std::vector<Arg> args;
        const char* message;
        double result;  // -12345: no result set
    };
    // What CallAny's undefined result reads as; a routine that sets 0 is thus kept apart from one
    // that sets nothing.
    const double none = -12345;
    // The order of the rows matters at the end: the last one succeeds and doubles the frames of
    // sprite 0, which the check after the loop relies on. The sprite_replace rows also pass a
    // count of 8 arguments and a number in place of the name.
    const std::vector<Case> cases = {
        {"draw_sprite", {7, 0, 0, 0}, "Trying to draw non-existing sprite.", none},
        {"draw_sprite_ext", {-1, 0, 0, 0, 1, 1, 0, 0, 1}, "Trying to draw non-existing sprite.", none},
        {"draw_sprite_pos", {7, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "Trying to draw non-existing sprite.", none},
        {"draw_sprite_pos", {vec, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, "draw_sprite_pos: not supported for vector sprites", none},
        {"draw_sprite_part", {skel, 0, 0, 0, 1, 1, 0, 0}, "draw_sprite_part: not supported for skeleton based sprites", none},
        {"draw_sprite_part_ext", {vec, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1},
         "draw_sprite_part_ext: not supported for vector sprites", none},
        {"draw_sprite_general", {vec, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
         "draw_sprite_general: not supported for vector sprites", none},
        {"draw_background", {3, 0, 0}, "Trying to draw non-existing background.", none},
        {"draw_background_tiled", {-1, 0, 0}, "Trying to draw non-existing background.", none},
        {"sprite_delete", {9}, "Trying to delete non-existing sprite.", 0},
        {"sprite_duplicate", {9}, "Trying to duplicate non-existing sprite.", 0},
        {"sprite_duplicate", {vec}, "sprite_duplicate: not supported for vector sprites", 0},
        {"sprite_duplicate", {skel}, "sprite_duplicate: not supported for skeleton based sprites", 0},
        {"sprite_assign", {9, 0}, "Cannot assign to non-existing sprite", 0},
        {"sprite_assign", {0, 9}, "Cannot assign from non-existing sprite", 0},
        {"sprite_assign", {0, vec}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
         0},
        {"sprite_merge", {skel, 0},
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite", none},
        {"sprite_merge", {9, 0}, "Trying to merge to non-existing sprite.", none},
        {"sprite_replace", {9, "p.png", 1, 0, 0, 0, 0}, "Trying to replace non-existing sprite.", 0},
        {"sprite_replace", {0, "p.png", 1, 0, 0, 0, 0, 0}, "sprite_replace: illegal argument count", 0},
        {"sprite_replace", {0, 5, 1, 0, 0, 0, 0}, "sprite_replace: illegal argument type", 0},
        {"sprite_add_from_surface", {9, 0, 0, 0, 1, 1, 0, 0}, "Trying to add to non-existing sprite.", none},
        {"sprite_add_from_screen", {9, 0, 0, 1, 1, 0, 0}, "Trying to add to non-existing sprite.", none},
        {"sprite_add_from_screen", {vec, 0, 0, 1, 1, 0, 0}, "sprite_add_from_screen: not supported with vector sprites",
         none},
        {"sprite_add_from_surface", {vec, 0, 0, 0, 1, 1, 0, 0},
         "sprite_add_from_surface: not supported with vector sprites", none},
        {"sprite_save", {9, 0, "a.png"}, "Trying to save non-existing sprite bitmap.", none},
        {"sprite_save", {0, 0, ""}, "Trying to save sprite bitmap to empty image file name.", none},
        {"background_delete", {5}, "Trying to delete non-existing background.", 0},
        {"background_duplicate", {5}, "Trying to duplicate non-existing background.", 0},
        {"background_replace", {5, "p.png", 0, 0}, "Trying to replace non-existing background.", 0},
        {"background_assign", {0, 5}, "Error assigning a background.", none},
        {"background_save", {5, "a.png"}, "Trying to save non-existing background bitmap.", none},
        {"sprite_merge", {0, 0}, "", none},  // a sprite merged into itself doubles its frames
    };
    for (const Case& c : cases) {
        Result r = CallAny(c.name, c.args);
        // Taken after each call, so a message cannot be counted for the following row; the last
        // row expects none.
        EXPECT_EQ(TakeError(), c.message) << c.name;
        EXPECT_EQ(r.Real(), c.result) << c.name;
    }
    // One frame before the merge into itself and two after it: the source frames must be counted
    // before the destination grows.
    EXPECT_EQ(Call("sprite_get_number", {0}).Real(), 2);
    // None of the refused draw calls queued a vertex.
    EXPECT_TRUE(Drawn().empty());
    // Getters of a deleted sprite.
    ASSERT_EQ(Call("sprite_delete", {0}).Real(), 1);
    // Getters of a missing sprite answer with -1 or a fixed text and raise no check here for a
    // message.
    EXPECT_EQ(Call("sprite_get_width", {0}).Real(), -1);
    EXPECT_EQ(Call("sprite_get_name", {0}).Str(), "<undefined>");
    EXPECT_EQ(Call("sprite_exists", {0}).Real(), 0);
}

// The destination has two 4 x 4 frames and the source one of 6 x 6. The source frame is appended
// as frame 2 and scaled to 4 x 4, so all frames of the sprite keep one size.
TEST_F(ResourceTest, MergeAddsTheSourceFramesScaledToTheDestination) {
    PutBytes(game + "/a.png", Png(8, 4, 0xFFFF0000));
    PutBytes(game + "/b.png", Png(6, 6, 0xFF0000FF));
    ASSERT_EQ(Call("sprite_add", {"a.png", 2, 0, 0, 0, 0}).Real(), 0);  // two 4 x 4 frames
    ASSERT_EQ(Call("sprite_add", {"b.png", 1, 0, 0, 0, 0}).Real(), 1);
    Call("sprite_merge", {0, 1});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Call("sprite_get_number", {0}).Real(), 3);
    const CSprite* s = Sprite_Get(0);
    ASSERT_EQ(s->m_bitmapCount, 3);
    EXPECT_EQ(s->m_ppBitmaps[2]->GetWidth(), 4);
    EXPECT_EQ(s->m_ppBitmaps[2]->GetHeight(), 4);
    // The source has one colour, so its first pixel stays blue under any kind of scaling.
    EXPECT_EQ(TexturePixels(s->m_pTextures[2])[0], 0xFF0000FFu);
    // The merged frame draws from its own texture.
    Call("draw_sprite", {0, 2, 100, 100});
    // Flushed by hand instead of through Drawn, which would empty the list and lose the texture of
    // the draw.
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    // Compares the address of the device texture, so an equal picture in another texture does not
    // pass.
    EXPECT_EQ(dev->draws[0].texture, &Texture_GetDeviceTexture(s->m_pTextures[2])->gpu);
}

// Writes through the saving built-ins and reads the files back with libpng alone. A mistake shared
// by the program's own writer and reader, such as swapped channels, would cancel out if its own
// loader were used.
TEST_F(ResourceTest, SavedFramesAndBackgroundsReadBackAsWritten) {
    // Half-transparent red: the alpha of 0x80 must reach the files unchanged and must not be
    // multiplied into the red, which stays 255.
    PutBytes(game + "/a.png", Png(4, 2, 0x80FF0000));
    ASSERT_EQ(Call("sprite_add", {"a.png", 2, 0, 0, 0, 0}).Real(), 0);
    Call("sprite_save", {0, 1, "frame.png"});
    Call("sprite_save_strip", {0, "strip.png"});
    ASSERT_EQ(Call("background_create_colour", {3, 2, double(0x00FF00)}).Real(), 0);
    Call("background_save", {0, "bg.png"});
    EXPECT_EQ(TakeError(), "");
    struct Expect {
        // The file, its expected size, and the bytes of its first pixel. Saving one frame of the 4
        // x 2 strip gives 2 x 2, and saving the strip joins both frames to 4 x 2 again.
        const char* file;
        int w, h;
        uint8_t r, g, b, a;
    } files[] = {{"frame.png", 2, 2, 255, 0, 0, 0x80}, {"strip.png", 4, 2, 255, 0, 0, 0x80}, {"bg.png", 3, 2, 0, 255, 0, 255}};
    for (const Expect& e : files) {
        // The files are looked for in the save area, which is where a plain name is written.
        std::ifstream in(save + e.file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        int w = 0, h = 0;
        const auto rgba = images::ReadPngRgba(bytes, w, h);
        // ReadPngRgba returns an empty list for a missing or broken file, so this also covers a
        // file that was never written.
        ASSERT_EQ(rgba.size(), size_t(e.w) * e.h * 4) << e.file;
        EXPECT_EQ(w, e.w);
        EXPECT_EQ(rgba[0], e.r) << e.file;
        EXPECT_EQ(rgba[1], e.g) << e.file;
        EXPECT_EQ(rgba[2], e.b) << e.file;
        EXPECT_EQ(rgba[3], e.a) << e.file;
    }
}

// Damages one PNG, one JPEG and one GIF in turn and passes the result to both loaders. There is no
// expected result for a single round; what loads is drawn and deleted, and the run has to get to
// its end.
TEST_F(ResourceTest, MutatedImageFilesNeverBreakTheLoaders) {
    const std::vector<std::vector<uint8_t>> seeds = {
        Png(5, 3, 0xFF336699),
        images::MakeJpeg(4, 4, 3, std::vector<uint8_t>(48, 0x80)),
        images::MakeGif([] {
            images::GifSpec g(3, 2);
            g.palette = {{1, 2, 3}, {4, 5, 6}};
            g.raster = {0, 1, 0, 1, 0, 1};
            g.transparent = 1;
            return g;
        }()),
    };
    // A fixed seed: the standard defines the generator's sequence, so a failing round comes back
    // in the next run.
    std::mt19937 rng(16);
    int loaded = 0;
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = seeds[round % seeds.size()];
        switch (rng() % 3) {
            case 0: bytes.resize(rng() % bytes.size()); break;  // truncated
            case 1:
                // Flips four single bits at random places; two of them may hit the same bit and
                // cancel.
                for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            // One byte after the first eight gets a random value. The PNG signature takes just
            // those eight bytes, so such a file always gets past the format check.
            default: bytes[8 + rng() % (bytes.size() - 8)] = uint8_t(rng()); break;
        }
        PutBytes(game + "/m.img", bytes);
        // One to three frames, which also cuts the damaged images into strips, with smoothing on.
        const double s = Call("sprite_add", {"m.img", 1 + int(rng() % 3), 0, 1, 0, 0}).Real();
        const double b = Call("background_add", {"m.img", 1, 1}).Real();
        if (s >= 0) {
            ++loaded;
            // Scaled and rotated, so that a loaded frame goes through the full transform and not
            // just a copy to its place.
            CallAny("draw_sprite_ext", {s, 0, 10, 10, 2, 2, 30, double(0xFFFFFF), 1});
            Call("sprite_delete", {s});
        }
        if (b >= 0) {
            Call("draw_background_tiled", {b, 0, 0});
            Call("background_delete", {b});
        }
        // Called to flush and empty the draw list; the vertices themselves are not looked at.
        Drawn();
    }
    EXPECT_GT(loaded, 0);  // some mutations still decode
}

TEST_F(ResourceTest, ACaptureThatCannotBeReadStillGivesAnEmptySprite) {
    const int32_t surface = Surface_Create(8, 8, -1);
    ASSERT_GE(surface, 0);
    // A rectangle wholly outside the surface reads nothing back.
    const double index = CallAny("sprite_create_from_surface", {surface, 9, 9, 4, 4, 0, 0, 0, 0}).Real();
    // Index 0 is a valid sprite, not a failure, although nothing was captured: it has a name and
    // no frames.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Call("sprite_get_number", {index}).Real(), 0);
    EXPECT_EQ(Call("sprite_get_name", {index}).Str(), "__newsprite0");
    EXPECT_EQ(CallAny("background_create_from_surface", {surface, 9, 9, 4, 4, 0, 0}).Real(), 0);
    // The background follows the same rule: it exists, and its width is 0.
    EXPECT_EQ(Call("background_get_width", {0}).Real(), 0);
    Surface_Free(surface, true);
}

// Captures of the screen read the current target (here a surface, which the
// recording device keeps pixels for) within the view area's box.
TEST_F(ResourceTest, ScreenCapturesReadTheTargetWithinTheViewArea) {
    const int32_t surface = Surface_Create(16, 8, -1);
    ASSERT_GE(surface, 0);
    std::vector<uint32_t> pixels(16 * 8, 0xFF00FF00);
    // Two marked pixels in a green field show by their places whether a capture is shifted,
    // flipped or has the wrong row length.
    pixels[0] = 0xFFFF0000;       // the top-left pixel red (0xAARRGGBB)
    pixels[16 + 15] = 0xFF0000FF;  // row 1, last column blue
    // Writes straight into the texture of the surface, so the pixels do not depend on any drawing.
    GR_Texture_WritePixels(pixels.data(), Texture_GetDeviceTexture(Surface_GetTexture(surface)), 0, 0, 16, 8);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    // Captures are limited to the view area, which the fixture left at 640 x 480; it is narrowed
    // to the size of the surface here.
    GR_D3D_SetViewArea(0, 0, 16, 8, 0);
    // A negative corner moves to 0 without shrinking the size; the size is cut to the area.
    const double s = CallAny("sprite_create_from_screen", {-10, -10, 20, 20, 0, 0, 0, 0}).Real();
    EXPECT_EQ(s, 0);
    EXPECT_EQ(Call("sprite_get_number", {s}).Real(), 1);
    // The corner moves from -10 to 0 and the width of 20 is then cut to 16. Had the size shrunk
    // with the corner, 10 columns would be left.
    EXPECT_EQ(Call("sprite_get_width", {s}).Real(), 16);
    EXPECT_EQ(Call("sprite_get_height", {s}).Real(), 8);
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->m_bitmapCount, 1);
    EXPECT_EQ(sprite->m_ppBitmaps[0]->Pixels()[0], 0xFFFF0000u);
    // Row 1, column 15 of a capture 16 wide, the same index as in the source, so rows were neither
    // flipped nor shifted.
    EXPECT_EQ(sprite->m_ppBitmaps[0]->Pixels()[16 + 15], 0xFF0000FFu);
    // A further frame from the screen.
    CallAny("sprite_add_from_screen", {s, 0, 0, 16, 8, 0, 0});
    EXPECT_EQ(Call("sprite_get_number", {s}).Real(), 2);
    EXPECT_EQ(TakeError(), "");
    // A background of a rectangle one pixel in.
    const double b = CallAny("background_create_from_screen", {12, 1, 8, 8, 0, 0}).Real();
    EXPECT_EQ(b, 0);
    // From x = 12 there are 16 - 12 = 4 columns left, and from y = 1 there are 8 - 1 = 7 rows.
    EXPECT_EQ(Call("background_get_width", {b}).Real(), 4);
    EXPECT_EQ(Call("background_get_height", {b}).Real(), 7);
    ASSERT_NE(Background_Get(0)->GetBitmap(), nullptr);
    // Column 3 of the first captured row is 12 + 3 = 15 in row 1 of the surface, the blue pixel.
    EXPECT_EQ(Background_Get(0)->GetBitmap()->Pixels()[3], 0xFF0000FFu);
    // Wholly outside the area: an empty sprite and background still get their index.
    const double empty = CallAny("sprite_create_from_screen", {16, 0, 4, 4, 0, 0, 0, 0}).Real();
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(Call("sprite_get_number", {empty}).Real(), 0);
    EXPECT_EQ(Call("sprite_get_name", {empty}).Str(), "__newsprite1");
    // Here y = 8 is the first row below the area, where the sprite above began at the first column
    // to its right.
    EXPECT_EQ(CallAny("background_create_from_screen", {0, 8, 4, 4, 0, 0}).Real(), 1);
    EXPECT_EQ(Call("background_get_width", {1}).Real(), 0);
    CallAny("sprite_add_from_screen", {s, 0, -5, 4, 5, 0, 0});  // read as 4 x 5 at (0, 0)
    EXPECT_EQ(Call("sprite_get_number", {s}).Real(), 3);
    CallAny("sprite_add_from_screen", {s, 20, 0, 4, 4, 0, 0});  // outside: nothing appended
    EXPECT_EQ(Call("sprite_get_number", {s}).Real(), 3);
    // The surface is taken off as the target before it is freed.
    ASSERT_TRUE(Surface_ResetTarget());
    Surface_Free(surface, true);
}

// Changing the origin of a sprite moves the boxes of the instances that show it, so their stored
// boxes must be marked for recalculation. The test builds a small room by hand with one instance
// in each situation.
TEST_F(ResourceTest, SettersMarkTheInstancesShowingTheSprite) {
    PutBytes(game + "/p.png", Png(4, 4, 0xFFFFFFFF));
    ASSERT_EQ(Call("sprite_add", {"p.png", 1, 0, 0, 0, 0}).Real(), 0);
    ASSERT_EQ(Call("sprite_add", {"p.png", 1, 0, 0, 0, 0}).Real(), 1);
    CRoom room;
    CInstance active(0, 0, 100001, -1, false), deactivated(0, 0, 100002, -1, false), other(0, 0, 100003, -1, false),
        masked(0, 0, 100004, -1, false);
    // Sprite 0, the one that is changed, is shown by one instance in the active list and by one in
    // the deactivated list.
    active.m_spriteIndex = deactivated.m_spriteIndex = 0;
    other.m_spriteIndex = 1;
    masked.m_spriteIndex = 1;
    masked.m_maskIndex = 0;  // uses sprite 0 only as its mask
    // The active list is linked by hand: active, then other, then masked. The deactivated instance
    // stands alone in the second list.
    active.m_pNext = &other;
    other.m_pNext = &masked;
    room.m_Active.m_pFirst = &active;
    room.m_Deactivated.m_pFirst = &deactivated;
    // Kept so that the global room can be put back; room is a local and must not be reachable
    // after the test.
    CRoom* before = Run_Room;
    Run_Room = &room;
    // Cleared by hand, so that a mark found afterwards can come only from the built-in call.
    for (CInstance* i : {&active, &deactivated, &other, &masked}) i->m_bboxDirty = false;
    Call("sprite_set_offset", {0, 2, 3});
    EXPECT_EQ(Call("sprite_get_xoffset", {0}).Real(), 2);
    EXPECT_EQ(Call("sprite_get_yoffset", {0}).Real(), 3);
    EXPECT_TRUE(active.m_bboxDirty);
    // Deactivated instances are marked too; otherwise they would come back with an old box.
    EXPECT_TRUE(deactivated.m_bboxDirty);
    EXPECT_FALSE(other.m_bboxDirty);
    // Only the sprite an instance shows counts, so one that merely uses it as its mask keeps its
    // flag.
    EXPECT_FALSE(masked.m_bboxDirty);
    Run_Room = before;
    // The instances were declared after room and are destroyed before it. Emptying the lists keeps
    // the room from holding pointers to them when its own turn comes.
    room.m_Active = InstanceList();
    room.m_Deactivated = InstanceList();
    active.m_pNext = other.m_pNext = nullptr;
}

// Builds the mask of one 6 x 6 sprite again and again with different shapes, tolerances and boxes,
// and samples single mask pixels that tell the shapes apart.
TEST_F(ResourceTest, CollisionMasksOfEachKind) {
    // 6 x 6: opaque except a transparent left column and a half-transparent top row.
    PutBytes(game + "/m.png", images::MakePng(6, 6, PNG_FORMAT_RGBA, Rgba(6, 6, [](int x, int y) {
                                                  return x == 0 ? 0u : y == 0 ? 0x40FFFFFFu : 0xFFFFFFFFu;
                                              })));
    ASSERT_EQ(Call("sprite_add", {"m.png", 1, 0, 0, 0, 0}).Real(), 0);
    const CSprite* s = Sprite_Get(0);
    // One byte per pixel in rows of 6. The mask array is looked up at each call, because the
    // built-in may have replaced it since the last case.
    auto mask = [&](int x, int y) { return s->m_pMasks[0].bytes[y * 6 + x]; };
    // Pixels that must be 1 and pixels that must be 0 for one shape. Kind 0 follows the image and
    // kind 1 fills the box. Kinds 2 and 3 both leave the corners empty, and kind 3 also leaves out
    // the pixels next to the top-left corner. In the tolerance row, the alpha of 0x40 stands as
    // 0x40000000, below 0x50000000 and therefore empty, while 0xFF000000 is above it.
    struct Case {
        int kind, tolerance, mode, left, top, right, bottom;
        std::vector<std::pair<int, int>> solid, empty;
    } cases[] = {
        {0, 0, 1, 0, 0, 0, 0, {{1, 0}, {3, 3}}, {{0, 3}}},
        {0, 0x50000000, 1, 0, 0, 0, 0, {{3, 3}}, {{1, 0}, {0, 3}}},  // the tolerance compares the alpha in place
        {1, 0, 2, 1, 1, 3, 4, {{1, 1}, {3, 4}}, {{0, 0}, {4, 4}}},
        {2, 0, 2, 0, 0, 4, 4, {{2, 2}, {2, 0}}, {{0, 0}, {4, 4}}},
        {3, 0, 2, 0, 0, 4, 4, {{2, 2}, {2, 0}}, {{1, 0}, {0, 1}}},
        {1, 0, 2, -5, -5, 99, 99, {{0, 0}, {5, 5}}, {}},  // the manual box clamped to the frame
    };
    for (const Case& c : cases) {
        CallAny("sprite_collision_mask", {0, 1, c.mode, c.left, c.top, c.right, c.bottom, c.kind, c.tolerance});
        EXPECT_EQ(TakeError(), "");
        ASSERT_TRUE(s->m_masksPresent);
        for (auto [x, y] : c.solid) EXPECT_EQ(mask(x, y), 1) << c.kind << " " << x << "," << y;
        for (auto [x, y] : c.empty) EXPECT_EQ(mask(x, y), 0) << c.kind << " " << x << "," << y;
    }
    // The last case asked for -5 to 99; the stored box ends at 5, the last column of the frame, so
    // the box itself is clamped and not just the mask.
    EXPECT_EQ(Call("sprite_get_bbox_right", {0}).Real(), 5);
    CallAny("sprite_collision_mask", {9, 1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(TakeError(), "Trying to save non-existing sprite bitmap.");
}

}  // namespace

// draw_self must come out exactly like draw_sprite_ext with the same values given by hand, so the
// test draws both ways and compares the vertices byte by byte.
TEST_F(ResourceTest, DrawSelfDrawsTheCallersSpriteFrameAndTransform) {
    PutBytes(game + "/strip.png", Png(4, 2, 0xFFFFFFFF));
    ASSERT_EQ(Call("sprite_add", {"strip.png", 2, 0, 0, 0, 0}).Real(), 0);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("draw_self", &id));
    CInstance self;
    self.m_spriteIndex = 0;
    self.m_imageIndex = 1.7f;  // frame 1
    self.m_x = 30, self.m_y = 40;
    self.m_imageXscale = 2, self.m_imageYscale = 3, self.m_imageAngle = 30;
    self.m_imageAlpha = 0.5f;
    self.m_imageBlend = 0xFF00FF;
    Value r{};
    // Called directly, because the fixture's helper passes no instance and this routine takes its
    // values from self.
    g_BuiltinFunctions[id].routine(&r, &self, &self, 0, nullptr);
    const auto own = Drawn();
    ASSERT_EQ(own.size(), 6u);
    // The fields of self as arguments, with the frame already truncated from 1.7 to 1. An alpha of
    // 0.5 is exact in both float and double, so it cannot cause a difference.
    CallAny("draw_sprite_ext", {0, 1, 30, 40, 2, 3, 30, double(0xFF00FF), 0.5});
    const auto ext = Drawn();
    ASSERT_EQ(ext.size(), own.size());
    // Covers position, colour and texture coordinates at once, including the rounding of the
    // rotated corners.
    EXPECT_EQ(std::memcmp(own.data(), ext.data(), own.size() * sizeof own[0]), 0);
    // No sprite 5 exists: the message is the one of the other draw calls, and nothing may be
    // queued.
    self.m_spriteIndex = 5;
    g_BuiltinFunctions[id].routine(&r, &self, &self, 0, nullptr);
    EXPECT_EQ(TakeError(), "Trying to draw non-existing sprite.");
    EXPECT_TRUE(Drawn().empty());
}

// ---- Boxes of run-time sprites from their own pixels ---------------------------------

namespace {

// A 64 x 24 strip of four 16 x 24 frames on a magenta key: each frame holds one
// opaque block; together they span 8..15 x 4..20.
struct Block {
    // Columns and rows inside one frame, right and bottom included: the first block, 8 to 11 by 4
    // to 10, is 4 pixels wide and 7 high.
    int left, top, right, bottom;
};
constexpr Block kBlocks[4] = {{8, 4, 11, 10}, {10, 6, 15, 12}, {9, 15, 12, 20}, {8, 4, 9, 5}};

// x / 16 selects the frame and x % 16 the column within it: x = 26 is column 10 of frame 1, the
// left edge of its block.
std::vector<uint8_t> KeyedStrip() {
    return images::MakePng(64, 24, PNG_FORMAT_RGBA, Rgba(64, 24, [](int x, int y) {
                               const Block& b = kBlocks[x / 16];
                               const int fx = x % 16;
                               return fx >= b.left && fx <= b.right && y >= b.top && y <= b.bottom ? 0xFF20A040u
                                                                                                   : 0xFFFF00FFu;
                           }));
}

}  // namespace

// When the background is removed, the magenta pixels must count as empty for the boxes and the
// masks. The test checks the box of the whole sprite, the box of each frame, and then collisions
// by box and by pixel.
TEST_F(ResourceTest, KeyedStripsTakeTheirBoxesFromTheirPixelsAndCollideByThem) {
    PutBytes(game + "/keyed.png", KeyedStrip());
    PutBytes(game + "/plain.png", Png(16, 24, 0xFF0000FF));
    // Takes index 0, so that the replace below has an existing sprite with a different box to
    // overwrite.
    ASSERT_EQ(Call("sprite_add", {"plain.png", 1, 0, 0, 0, 0}).Real(), 0);
    // Each creator that removes the background: the 6- and 8-argument adds, and a
    // replace (which keeps the index).
    struct Case {
        const char* name;
        std::vector<Arg> args;
        int32_t index;
    } cases[] = {
        {"sprite_add", {"keyed.png", 4, 1, 0, 0, 0}, 1},
        {"sprite_add", {"keyed.png", 4, 1, 1, 0, 0, 0, 0}, 2},
        {"sprite_replace", {0, "keyed.png", 4, 1, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const Result r = CallAny(c.name, c.args);
        ASSERT_EQ(TakeError(), "") << c.name;
        const int32_t index = c.index;
        // Only an add answers with the index of the sprite; the index of the replaced sprite is
        // known beforehand.
        if (std::string(c.name) == "sprite_add") {
            EXPECT_EQ(r.Real(), index);
        }
        EXPECT_EQ(Call("sprite_get_number", {index}).Real(), 4) << c.name;
        // The box of the sprite spans its frames: the smallest left and top, 8 and 4, and the
        // largest right and bottom, 15 and 20, although no single frame has all four.
        EXPECT_EQ(Call("sprite_get_bbox_left", {index}).Real(), 8) << c.name;
        EXPECT_EQ(Call("sprite_get_bbox_top", {index}).Real(), 4) << c.name;
        EXPECT_EQ(Call("sprite_get_bbox_right", {index}).Real(), 15) << c.name;
        EXPECT_EQ(Call("sprite_get_bbox_bottom", {index}).Real(), 20) << c.name;
        const CSprite* s = Sprite_Get(index);
        for (int f = 0; f < 4; ++f) {
            // Four values in the order left, top, right, bottom, in a block that the caller has to
            // free.
            int32_t* box = s->GetFrameBBox(f);
            EXPECT_EQ((std::vector<int32_t>{box[0], box[1], box[2], box[3]}),
                      (std::vector<int32_t>{kBlocks[f].left, kBlocks[f].top, kBlocks[f].right, kBlocks[f].bottom}))
                << c.name << " frame " << f;
            MemoryManager_Free(box);
        }
        // Frame 4 is one past the last. The box is then all zeros, but it is still an allocated
        // block that must be freed.
        int32_t* outside = s->GetFrameBBox(4);
        // The combined bits are zero only when each of the four values is.
        EXPECT_EQ(outside[0] | outside[1] | outside[2] | outside[3], 0);
        MemoryManager_Free(outside);
    }
    EXPECT_EQ(Call("sprite_get_name", {0}).Str(), "__newsprite0");
    // Two instances of sprite 1 meet where their boxes do (not at single pixels).
    CInstance a, b;
    // Both instances show sprite 1 from its first frame, whose block covers columns 8 to 11 and
    // rows 4 to 10.
    a.SetSprite(1);
    b.SetSprite(1);
    a.SetPosition(100, 100);
    // A position for b, with a fixed at 100, 100, and the expected answers by box and by pixel.
    // The box of a covers columns 108 to 115. With b at 104 its box starts at 112 and overlaps; at
    // 108 it starts at 116, just past the edge.
    struct Place {
        float x, y;
        bool boxes, pixels;
    } places[] = {
        {104, 100, true, false},  // boxes overlap in 12..15; frame 0's pixels (8..11) do not
        {103, 100, true, true},   // column 11 of both
        {108, 100, false, false},
        {100, 116, true, false},  // box rows 20 and 4 meet; frame 0 has rows 4..10 only
    };
    for (const Place& p : places) {
        b.SetPosition(p.x, p.y);
        // The last argument, false, asks for boxes alone; the second loop passes true, when the
        // masks have been made.
        EXPECT_EQ(Collision_Instance(&a, &b, false), p.boxes) << p.x << "," << p.y;
    }
    // With masks, the pixels of the frames decide.
    Call("sprite_set_precise", {1, 1});
    for (const Place& p : places) {
        b.SetPosition(p.x, p.y);
        EXPECT_EQ(Collision_Instance(&a, &b, true), p.pixels) << p.x << "," << p.y;
    }
}

// The automatic box must be worked out again when frames are added. The dot lies above and to the
// left of the blocks, so the merged box takes its left and top from one sprite and its right and
// bottom from the other.
TEST_F(ResourceTest, MergedFramesWidenTheAutomaticBox) {
    PutBytes(game + "/keyed.png", KeyedStrip());
    PutBytes(game + "/dot.png", images::MakePng(16, 24, PNG_FORMAT_RGBA, Rgba(16, 24, [](int x, int y) {
                                                    return x >= 2 && x <= 3 && y >= 2 && y <= 3 ? 0xFF000000u
                                                                                                : 0xFFFF00FFu;
                                                })));
    ASSERT_EQ(Call("sprite_add", {"dot.png", 1, 1, 0, 0, 0}).Real(), 0);
    // The dot covers 2 to 3 in both directions, so the box ends at 3 before the merge.
    EXPECT_EQ(Call("sprite_get_bbox_right", {0}).Real(), 3);
    ASSERT_EQ(Call("sprite_add", {"keyed.png", 4, 1, 0, 0, 0}).Real(), 1);
    Call("sprite_merge", {0, 1});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Call("sprite_get_number", {0}).Real(), 5);
    const double box[4] = {Call("sprite_get_bbox_left", {0}).Real(), Call("sprite_get_bbox_top", {0}).Real(),
                           Call("sprite_get_bbox_right", {0}).Real(), Call("sprite_get_bbox_bottom", {0}).Real()};
    // The union of 2..3 x 2..3 and 8..15 x 4..20. Both sprites have 16 x 24 frames, so no scaling
    // moves the edges.
    EXPECT_EQ(std::vector<double>(box, box + 4), (std::vector<double>{2, 2, 15, 20}));
    // A sprite whose background is kept is boxed whole.
    ASSERT_EQ(Call("sprite_add", {"keyed.png", 4, 0, 0, 0, 0}).Real(), 2);
    // Without removal the magenta is ordinary colour, and the box is the whole 16 x 24 frame, 0 to
    // 15 and 0 to 23.
    EXPECT_EQ(Call("sprite_get_bbox_left", {2}).Real(), 0);
    EXPECT_EQ(Call("sprite_get_bbox_right", {2}).Real(), 15);
    EXPECT_EQ(Call("sprite_get_bbox_bottom", {2}).Real(), 23);
}

// ---- Vector sprites from files ---------------------------------------------------------

namespace {

constexpr uint32_t kCmpEqual = 3, kCmpAlways = 8;  // device comparison values

// Frame 0: a clip square 0..10 px (depth 1, clipping to depth 3), a red square
// 0..20 px at depth 2 inside the clip, and a gradient square at depth 4 after
// it. Item 3 holds a radial gradient that no placement draws.
vecdata::Data ClippedScene() {
    using namespace vecdata;
    Data d;
    // Lengths in the file are 20 units to a pixel.
    const float side = 400;  // 20 px
    d.items.push_back(Shape(1, {Fill{.type = 1, .colour = 0xFFFF0000}}, {Rect(0, 0, side, side)}));
    // The matrix takes positions 0 to 400 to the gradient's range of -16384 to 16384: 400 * 32768
    // / 400 - 16384 = 16384. The gradient therefore runs once across the square.
    Fill linear{.type = 2, .gradientKind = 0, .matrix = {32768.0f / side, 0, -16384, 0, 32768.0f / side, -16384},
                .stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}}};
    d.items.push_back(Shape(2, {linear}, {Rect(0, 0, side, side)}));
    d.items.push_back(Shape(3, {Fill{.type = 1, .colour = 0xFF00FF00}}, {Rect(0, 0, side / 2, side / 2)}));
    // Shares the matrix of the linear fill, which puts the centre of the circle in the middle of
    // the square.
    Fill radial = linear;
    radial.gradientKind = 1;
    radial.stops = {{0, 0xFF0000FF}, {255, 0xFFFF0000}};
    d.items.push_back(Shape(4, {radial}, {Rect(0, 0, side, side)}));
    Frame f;
    // Placements name items by their position in the list, counted from 0, so item 2 is the green
    // half-size square. Its clip depth of 3 takes in the red square at depth 2 and leaves out the
    // one at depth 4.
    f.placements = {Placement{.item = 2, .depth = 1, .clipDepth = 3}, Placement{.item = 0, .depth = 2},
                    Placement{.item = 1, .depth = 4}};
    f.bounds = {0, side, 0, side};
    d.frames = {f};
    d.bounds = {0, side, 0, side};
    return d;
}

}  // namespace

// Loads the scene through sprite_add, checks the reported sizes and gradient textures, then draws
// it together with a bitmap sprite and compares the device states of the resulting draws one by
// one.
TEST_F(ResourceTest, VectorFilesDrawTheirFillsInsideTheirClips) {
    // The capital extension also shows that the file kind is recognised without regard to case.
    PutBytes(game + "/scene.VVS", vecdata::Build(ClippedScene()));
    PutBytes(game + "/p.png", Png(2, 2, 0xFFFFFFFF));
    const double index = Call("sprite_add", {"scene.VVS", 1, 0, 0, 0, 0}).Real();
    ASSERT_EQ(index, 0);
    const CSprite* s = Sprite_Get(0);
    ASSERT_EQ(s->m_kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(Call("sprite_get_number", {0}).Real(), 1);
    // 400 units in the file are 20 pixels here.
    EXPECT_EQ(Call("sprite_get_width", {0}).Real(), 20);
    EXPECT_EQ(Call("sprite_get_bbox_right", {0}).Real(), 20);
    EXPECT_EQ(Call("sprite_get_precise", {0}).Real(), 0);  // no masks in the file
    EXPECT_EQ(CallAny("sprite_duplicate", {0}).Real(), 0);
    EXPECT_EQ(TakeError(), "sprite_duplicate: not supported for vector sprites");
    // The lookups of the two gradients.
    const auto& fills = s->m_pVector->items;
    const auto linear = TexturePixels(fills[1].shapes[0].fills[0].texture);
    ASSERT_EQ(linear.size(), 256u);
    // Near the middle of black to white. Both stops are opaque, yet the alpha comes out as 0xFE,
    // so the blend between stops loses a little to integer arithmetic in each channel.
    EXPECT_EQ(linear[128], 0xFE7F7F7Fu);
    const auto radial = TexturePixels(fills[3].shapes[0].fills[0].texture);
    // A radial gradient needs a square lookup texture, where the linear one has a single row of
    // 256.
    ASSERT_EQ(radial.size(), 64u * 64u);
    EXPECT_EQ(radial[0], 0xFFFF0000u);         // a corner lies past the radius: the last stop
    EXPECT_EQ(radial[31 * 64 + 31], 0xFF0000FFu);  // the centre: the first stop

    CallAny("draw_sprite_ext", {0, 0, 100, 50, 2, 1, 0, double(0xFFFFFF), 1});
    ASSERT_EQ(Call("sprite_add", {"p.png", 1, 0, 0, 0, 0}).Real(), 1);
    Call("draw_sprite", {1, 0, 0, 0});
    // Flushed by hand: the draws have two vertex layouts here, and Drawn would read all of them as
    // the textured one.
    GraphicsFlush();
    // Clip into the stencil, the red square limited by it, the clip taken out
    // again, the gradient square unclipped, then the bitmap sprite with every
    // state as it was.
    ASSERT_EQ(dev->draws.size(), 5u);
    // Expected states of one draw. The clip shape is drawn twice with colour writes off, once
    // raising the stencil from 0 to 1 and once lowering it again. Between the two, the red square
    // passes only where the stencil equals 1. The function, operation and reference are compared
    // only while the stencil is on.
    struct Expect {
        uint32_t stencil, func, pass, ref, colourWrite;
        bool textured;
    } expect[] = {
        {1, kCmpAlways, D3DSTENCILOP_INCRSAT, 0, 0, false}, {1, kCmpEqual, D3DSTENCILOP_KEEP, 1, 15, false},
        {1, kCmpAlways, D3DSTENCILOP_DECRSAT, 1, 0, false}, {0, kCmpEqual, D3DSTENCILOP_KEEP, 0, 15, true},
        {0, kCmpAlways, D3DSTENCILOP_KEEP, 0, 15, true},
    };
    for (size_t i = 0; i < 5; ++i) {
        const auto& d = dev->draws[i];
        // A state that was not recorded reads as a value that no row expects, so it fails instead
        // of passing for 0.
        const auto state = [&](uint32_t st) { return d.renderStates.count(st) ? d.renderStates.at(st) : 0xDEADu; };
        EXPECT_EQ(state(D3DRS_STENCILENABLE), expect[i].stencil) << i;
        if (expect[i].stencil) {
            EXPECT_EQ(state(D3DRS_STENCILFUNC), expect[i].func) << i;
            EXPECT_EQ(state(D3DRS_STENCILPASS), expect[i].pass) << i;
            EXPECT_EQ(state(D3DRS_STENCILREF), expect[i].ref) << i;
        }
        EXPECT_EQ(state(D3DRS_COLORWRITEENABLE), expect[i].colourWrite) << i;
        EXPECT_EQ(d.texture != nullptr, expect[i].textured) << i;
    }
    // The red square: 20 px scaled by 2 across and 1 down from (100, 50), the red
    // fill times the white draw colour.
    const auto* red = reinterpret_cast<const VertexColour*>(dev->draws[1].bytes.data());
    // Checked before the vertices are read, since the cast above is right only for a 16-byte
    // layout.
    ASSERT_EQ(dev->draws[1].stride, 16u);
    ASSERT_EQ(dev->draws[1].vertices, 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 6; ++i) {
        minX = std::min(minX, red[i].x), maxX = std::max(maxX, red[i].x);
        minY = std::min(minY, red[i].y), maxY = std::max(maxY, red[i].y);
        // The fill 0xFFFF0000 times white gives 0xFE where 0xFF might be expected, as 255 * 255 /
        // 256 = 254 does.
        EXPECT_EQ(red[i].colour, 0xFEFE0000u);
    }
    EXPECT_FLOAT_EQ(minX, 100);
    // 100 + 20 * 2 across and 50 + 20 * 1 down: the two scales are not mixed up.
    EXPECT_FLOAT_EQ(maxX, 140);
    EXPECT_FLOAT_EQ(minY, 50);
    EXPECT_FLOAT_EQ(maxY, 70);
    // The gradient runs across the square: u from 0 to 1 with x.
    const auto* grad = reinterpret_cast<const VertexTexColour*>(dev->draws[3].bytes.data());
    ASSERT_EQ(dev->draws[3].stride, 24u);
    EXPECT_EQ(dev->draws[3].texture, &Texture_GetDeviceTexture(fills[1].shapes[0].fills[0].texture)->gpu);
    // Vertices lie only on the left or the right edge, so u must be exactly 0 or 1; the lookup is
    // stretched once over the square.
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(grad[i].u, grad[i].x == 100 ? 0.0f : 1.0f) << i;
    dev->draws.clear();

    // Tiled: nothing with a zero scale; copies on a grid otherwise.
    CallAny("draw_sprite_tiled_ext", {0, 0, 0, 0, 0, 1, double(0xFFFFFF), 1});
    GraphicsFlush();
    // A zero scale would give a tile size of 0, and no number of copies would fill the view.
    EXPECT_TRUE(dev->draws.empty());
    CallAny("draw_sprite_tiled_ext", {0, 0, 0, 0, 1, 1, double(0xFFFFFF), 1});
    GraphicsFlush();
    EXPECT_FALSE(dev->draws.empty());
}

TEST_F(ResourceTest, BrokenVectorFilesAreRefusedAndFreeTheirSlot) {
    const auto good = vecdata::Build(ClippedScene());
    // Fixed, so that the same 200 files are made in each run.
    std::mt19937 rng(54);
    int loaded = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = good;
        // Even rounds cut the file at a random length, down to no bytes at all; odd rounds keep
        // the length and flip four bits.
        if (round % 2 == 0)
            bytes.resize(rng() % bytes.size());
        else
            for (int k = 0; k < 4; ++k) bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
        PutBytes(game + "/m.vvs", bytes);
        const double s = Call("sprite_add", {"m.vvs", 1, 0, 0, 0, 0}).Real();
        // The table starts each round empty, so a loaded file must get index 0 and a refused one
        // -1.
        EXPECT_EQ(s, s >= 0 ? 0 : -1);  // a refused file gives its slot to the next
        if (s >= 0) {
            ++loaded;
            // Drawing matters here, because damage to shapes or placements may show only when they
            // are used.
            CallAny("draw_sprite_ext", {s, 0, 10, 10, 2, 2, 30, double(0xFFFFFF), 1});
            CallAny("draw_sprite_tiled", {s, 0, 0, 0});
            Call("sprite_delete", {s});
            // Not done through Drawn, which expects textured vertices; solid vector fills have a
            // shorter layout.
            GraphicsFlush();
            dev->draws.clear();
        }
        // The deleted slot stays: start each round from an empty table.
        Sprite_Init();
    }
    // If no file loaded at all, the drawing above would never have been reached.
    EXPECT_GT(loaded, 0);
}

// ---- skeleton files -----------------------------------------------------------

namespace {

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// The least that counts as a skeleton here: one bone and no slots.
const char* const kSkeletonJson = R"({"skeleton":{"spine":"3.8"},"bones":[{"name":"root"}],"slots":[]})";
// An atlas with one page and no regions; a skeleton without slots asks for none.
const char* const kSkeletonAtlas = "hero.png\nsize: 4,4\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";

// Adds a writer for skeleton files. The two files belong together by name: the atlas has the same
// base name with .atlas in place of the extension.
class SkeletonFileTest : public ResourceTest {
protected:
    // A skeleton's JSON file at base + extension, and its atlas beside it when asked.
    void PutSkeleton(const std::string& base, const char* extension, bool withAtlas) {
        PutBytes(base + extension, Text(kSkeletonJson));
        if (withAtlas) PutBytes(base + ".atlas", Text(kSkeletonAtlas));
    }
};

}  // namespace

// Loads skeletons directly through the sprite class, without a built-in. A file counts as valid
// only when both its JSON and the atlas beside it are found inside the game folder or the save
// area.
TEST_F(SkeletonFileTest, ASkeletonFileReadsItsJsonAndAtlasInsideTheGameFoldersOnly) {
    PutSkeleton(game + "/anim/hero", ".json", true);
    PutSkeleton(save + "lone", ".JSON", false);
    // Complete with its atlas, so only its place outside both folders can make it invalid.
    PutSkeleton(root + "/other/out", ".json", true);
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"anim/hero.json", true},     {"lone.JSON", false},  // from the save area, no atlas beside it
        {"../other/out.json", false}, {root + "/other/out.json", false},
        {"missing.json", false},      {".json", false},
        {"hero.jsn", false},  // not a skeleton file name: nothing is read
    };
    for (const Case& c : cases) {
        CSkeletonSprite* s = CSkeletonSprite::LoadFromFile(c.name.c_str());
        // A failed load still returns an object; IsValid tells the two cases apart, and the object
        // has to be released in both.
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->IsValid(), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(s->skeletonData->bones.size(), 1u);
        }
        // Releases atlas and skeleton data and clears both pointers, also on an object that never
        // loaded. The object itself is deleted separately.
        s->Free();
        EXPECT_EQ(s->atlas, nullptr);
        EXPECT_EQ(s->skeletonData, nullptr);
        delete s;
    }
    // The test goes by the ending alone and ignores case. The bare extension passes, while a
    // missing dot, a trailing space and a null name do not.
    EXPECT_TRUE(Sprite_IsSkeletonFile("a.JsOn"));
    EXPECT_TRUE(Sprite_IsSkeletonFile(".json"));
    EXPECT_FALSE(Sprite_IsSkeletonFile("json"));
    EXPECT_FALSE(Sprite_IsSkeletonFile("a.json "));
    EXPECT_FALSE(Sprite_IsSkeletonFile(nullptr));
}

// A .json name does not settle what the file is. It is first tried as a skeleton; if that fails,
// it is loaded as an image; if that fails too, nothing may remain of the attempt. The cases cover
// the three outcomes.
TEST_F(SkeletonFileTest, JsonNamesAreTriedAsSkeletonsThenLoadedAsImages) {
    PutSkeleton(game + "/hero", ".json", true);
    PutSkeleton(game + "/lone", ".JSON", false);
    PutSkeleton(save + "saved", ".Json", true);
    // Images under skeleton names, one with an atlas beside it.
    PutBytes(game + "/pic.json", Png(8, 4, 0xFF00FF00));
    // With an atlas present, the load can fail as a skeleton only because of the file's own
    // content.
    PutBytes(game + "/pic.atlas", Text(kSkeletonAtlas));
    PutBytes(game + "/anim.JSON", images::MakeGif([] {
                 images::GifSpec g(6, 2);
                 g.palette = {{255, 0, 0}, {0, 0, 255}};
                 g.raster = std::vector<uint8_t>(12, 1);
                 return g;
             }()));
    PutBytes(game + "/.json", Png(2, 3, 0xFFFFFFFF));
    // Sprite 0, 5 pixels wide, is the one that the failing replaces must leave alone.
    PutBytes(game + "/keep.png", Png(5, 5, 0xFF0000FF));
    ASSERT_EQ(Call("sprite_add", {"keep.png", 1, 0, 0, 0, 0}).Real(), 0);
    struct Case {
        const char* name;
        int32_t width;  // -1: a failed load; 0: a skeleton sprite
    };
    const Case cases[] = {
        {"lone.JSON", -1}, {"missing.json", -1}, {"hero.json", 0}, {"HERO.JSON", 0},
        {"saved.Json", 0}, {"pic.json", 4},      {"anim.JSON", 3}, {".json", 1},
    };
    // The first failure may keep its slot's name block for the next addition.
    EXPECT_EQ(Call("sprite_add", {"lone.JSON", 1, 0, 0, 0, 0}).Real(), -1);
    for (const Case& c : cases) {
        const int32_t count = Sprite_GetCount();
        // Taken before each add. For a failed load the total must be the same afterwards, which
        // shows that neither the skeleton attempt nor the image attempt kept memory.
        const int64_t memory = MemoryManager_GetTotal();
        const double index = Call("sprite_add", {c.name, 2, 0, 0, 0, 0}).Real();
        EXPECT_EQ(TakeError(), "") << c.name;
        if (c.width < 0) {
            EXPECT_EQ(index, -1) << c.name;
            EXPECT_EQ(Sprite_GetCount(), count) << c.name;
            EXPECT_EQ(MemoryManager_GetTotal(), memory) << c.name;  // nothing kept
            // A replace with it fails and leaves the sprite as it was.
            EXPECT_EQ(Call("sprite_replace", {0, c.name, 1, 0, 0, 0, 0}).Real(), 0) << c.name;
            EXPECT_EQ(Call("sprite_get_width", {0}).Real(), 5) << c.name;
            EXPECT_EQ(Sprite_Get(0)->m_kind, SPRITE_KIND_BITMAP) << c.name;
            continue;
        }
        // A new sprite takes the next index at the end of the table, since no failed load has left
        // a gap.
        ASSERT_EQ(index, count) << c.name;
        const CSprite* s = Sprite_Get(count);
        if (c.width == 0) {  // a whole skeleton: a skeleton sprite
            EXPECT_EQ(s->m_kind, SPRITE_KIND_SKELETON) << c.name;
            EXPECT_TRUE(s->m_pSkeleton && s->m_pSkeleton->IsValid()) << c.name;
            continue;
        }
        EXPECT_EQ(s->m_kind, SPRITE_KIND_BITMAP) << c.name;
        // Nothing of the skeleton attempt may stay on a sprite that became a bitmap.
        EXPECT_EQ(s->m_pSkeleton, nullptr) << c.name;
        EXPECT_EQ(Call("sprite_get_number", {index}).Real(), 2) << c.name;
        EXPECT_EQ(Call("sprite_get_width", {index}).Real(), c.width) << c.name;
    }
    // An image under a skeleton name replaces like any image, keeping the index.
    const int32_t count = Sprite_GetCount();
    EXPECT_EQ(Call("sprite_replace", {0, "pic.json", 1, 0, 0, 0, 0}).Real(), 1);
    EXPECT_EQ(Sprite_GetCount(), count);
    // With one frame asked for, the picture keeps its full width of 8, where the add above cut it
    // to 4.
    EXPECT_EQ(Call("sprite_get_width", {0}).Real(), 8);
    EXPECT_EQ(Call("sprite_get_name", {0}).Str(), "__newsprite0");
}

namespace {

// The image-loaded events seen: "filename", "id", "http_status", "status".
struct ImageEvent {
    std::string filename;
    // The start values are none that the test expects from an event: status is -1 for a failure
    // and 0 for success, so -2 shows that the key was absent.
    double id = -1, httpStatus = -1, status = -2;
};
// The list outlives a single test, so the download test empties it before each case.
std::vector<ImageEvent>& ImageEvents() {
    static std::vector<ImageEvent> events;
    return events;
}
void ObserveImage(int32_t kind, int32_t map) {
    // Other kinds of events pass through the same observer and are ignored.
    if (kind != 60) return;
    ImageEvent e;
    CDS_Map* m = DS_GetMap(map);
    // With no map the loop does not run, and the event is still recorded with its start values,
    // which makes the comparison fail visibly.
    for (DSMapEntry* x = m ? m->FindFirst() : nullptr; x; x = m->Next(x)) {
        // Keys and values may have no string, for example when they are numbers; a null is read as
        // an empty text.
        const std::string key = x->key.str ? x->key.str : "";
        if (key == "filename") e.filename = x->value.str ? x->value.str : "";
        else if (key == "id") e.id = x->value.real;
        else if (key == "http_status") e.httpStatus = x->value.real;
        else if (key == "status") e.status = x->value.real;
    }
    ImageEvents().push_back(e);
}

// Runs asynchronous passes until no request is pending (a failure after a minute).
bool PumpUntilDone() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_pHttpHead && std::chrono::steady_clock::now() < limit) {
        Async_ProcessEvents();
        // Gives the downloads time to go on instead of spinning on the list.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // False when the limit ended the loop with requests still in the list.
    return g_pHttpHead == nullptr;
}

}  // namespace

// An add from a URL returns an index at once and fills the resource later, when its event is
// handled. The test serves files locally and checks the state before the download, the event, and
// the state after it, for an image and for three kinds of failure.
TEST_F(ResourceTest, UrlsAreDownloadedAndDecodedByTheImageLoadedEvent) {
    HttpTestServer server;
    const std::vector<uint8_t> png = Png(6, 4, 0xFF00FF00);
    server.Route("/pic.png", std::string(png.begin(), png.end()));
    // Arrives with status 200, so the failure can come only from decoding. The address /missing
    // gets no route, and the server answers it with 404.
    server.Route("/junk.png", "not an image");
    server.Route("/cut.png", std::string(png.begin(), png.begin() + 40));
    ImageEvents().clear();
    Async_SetEventObserver(ObserveImage);
    // httpStatus and status are reported separately: a transfer can succeed with 200 while the
    // image fails with -1. A null log means that the log is not checked.
    struct Case {
        const char* target;
        double httpStatus, status;
        int width;  // once the event has come
        const char* log;
    };
    const Case cases[] = {
        {"/pic.png", 200, 0, 6, nullptr},
        // A body came back, but no image: the sprite stays empty and the event says it failed.
        {"/missing", 404, -1, 0, nullptr},
        {"/junk.png", 200, -1, 0, "Failed to decode data in Sprite_Add "},
        {"/cut.png", 200, -1, 0, "Failed to decode data in Sprite_Add "},  // a PNG cut at 40 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string url = server.Url(c.target);
        // Emptied for each case, so that exactly the two events of this case are counted below.
        ImageEvents().clear();
        Log().clear();
        const double sprite = Call("sprite_add", {url, 1, 0, 0, 0, 0}).Real();
        const double background = Call("background_add", {url, 0, 0}).Real();
        ASSERT_GE(sprite, 0);
        ASSERT_GE(background, 0);
        // The resources exist at once, empty until their downloads are handled.
        EXPECT_EQ(Call("sprite_get_number", {sprite}).Real(), 0);
        EXPECT_EQ(Call("background_get_width", {background}).Real(), 0);
        ASSERT_TRUE(PumpUntilDone());
        // One event for the sprite and one for the background, though both name the same address;
        // requests are not joined.
        ASSERT_EQ(ImageEvents().size(), 2u);
        for (const ImageEvent& e : ImageEvents()) {
            // The event carries the address as the caller gave it, not the path of a local copy.
            EXPECT_EQ(e.filename, url);
            EXPECT_EQ(e.httpStatus, c.httpStatus);
            EXPECT_EQ(e.status, c.status);
        }
        // The list runs newest first: the background's event comes first.
        EXPECT_EQ(ImageEvents()[0].id, background);
        EXPECT_EQ(ImageEvents()[1].id, sprite);
        // A failed download leaves the sprite without frames and the background 0 wide.
        EXPECT_EQ(Call("sprite_get_number", {sprite}).Real(), c.width ? 1 : 0);
        if (c.width) {
            EXPECT_EQ(Call("sprite_get_width", {sprite}).Real(), c.width);
        }
        EXPECT_EQ(Call("background_get_width", {background}).Real(), c.width);
        if (c.log) {
            EXPECT_NE(Log().find(std::string(c.log) + url), std::string::npos) << Log();
        }
    }

    // Replacing from a URL answers false at once and replaces when the event comes.
    const double target = Call("sprite_add", {server.Url("/missing"), 1, 0, 0, 0, 0}).Real();
    // The first download has to be finished before the replace; the sprite exists by then and has
    // no frames.
    ASSERT_TRUE(PumpUntilDone());
    EXPECT_EQ(Call("sprite_replace", {target, server.Url("/pic.png"), 1, 0, 0, 0, 0}).Real(), 0);
    EXPECT_EQ(Call("background_replace", {0, server.Url("/pic.png"), 0, 0}).Real(), 0);
    ASSERT_TRUE(PumpUntilDone());
    // The sprite left empty by the failed download now has the 6-pixel picture, under the same
    // index.
    EXPECT_EQ(Call("sprite_get_width", {target}).Real(), 6);
    EXPECT_EQ(Call("background_get_width", {0}).Real(), 6);
    // Removed at the end, so that later tests do not add to the list.
    Async_SetEventObserver(nullptr);
}
