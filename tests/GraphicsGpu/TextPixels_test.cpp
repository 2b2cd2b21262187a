// Text on the OpenGL device: a data font whose glyph sheet is a PNG page with
// known solid blocks puts exactly those blocks at the pen positions.
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "FormWriter.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"
#include "GraphicsGpu/GlTestDevice.h"

namespace fw = formwriter;

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t RED = 0xFF0000FF, GREEN = 0xFF00FF00, BLACK = 0xFF000000;  // 0xAABBGGRR as read back

struct Block {
    int x, y, w, h;
    uint32_t colour;
};

class TextPixels : public testing::Test {
protected:
    // The sheet: a 32x16 page, transparent black but for "A", a red 4x6 block at
    // (2, 2), and "B", a green 3x6 block at (10, 2). "A" advances 6; "B" advances
    // 5 and is drawn 1 right of the pen; the space is a clear part of the sheet.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GlTest_StartDevice(W, H));

        std::vector<uint32_t> sheet(32 * 16, 0x00000000);
        for (int y = 2; y < 8; ++y) {
            for (int x = 2; x < 6; ++x) sheet[size_t(y) * 32 + x] = 0xFFFF0000;   // 0xAARRGGBB
            for (int x = 10; x < 13; ++x) sheet[size_t(y) * 32 + x] = 0xFF00FF00;
        }
        form_.addTexturePage({.width = 32, .height = 16, .pixels = sheet});
        const int32_t entry = form_.addPageEntry({.sourceWidth = 32, .sourceHeight = 16, .targetWidth = 32,
                                                  .targetHeight = 16, .boundingWidth = 32, .boundingHeight = 16,
                                                  .texture = 0});
        std::vector<std::optional<fw::Glyph>> glyphs;
        glyphs.push_back(fw::Glyph{.character = ' ', .x = 20, .y = 2, .width = 2, .height = 6, .shift = 2});
        glyphs.push_back(fw::Glyph{.character = 'A', .x = 2, .y = 2, .width = 4, .height = 6, .shift = 6});
        glyphs.push_back(fw::Glyph{.character = 'B', .x = 10, .y = 2, .width = 3, .height = 6, .shift = 5,
                                   .offset = 1});
        form_.addFont({.name = "blocks", .first = 32, .last = 66, .page = entry, .glyphs = glyphs});
        image_ = form_.build();
        ASSERT_FALSE(image_.empty()) << form_.error();
        Form_ProcessChunks(image_.data(), image_.size());
        ASSERT_TRUE(Font_Exists(0));
        Text_ResetDrawState();
        Text_SetFont(0);
        Draw_SetColour(0xFFFFFF);
        GR_D3D_SetInterpolation(false);
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    }
    void TearDown() override {
        Text_Shutdown();
        Form_FreeResources();
        if (GR_D3D_InScene()) End_Frame(false);
        GR_D3D_Shutdown();
        Texture_FreeAll();
        g_VertexBatch = VertexBatch();
        Window_ResetState();
    }
    std::vector<uint32_t> Frame() { return GlTest_ReadFrameABGR(W, H); }
    // Exactly the blocks are lit, each in its colour; the rest stays black.
    void ExpectBlocks(const std::vector<Block>& blocks) {
        const auto f = Frame();
        std::vector<uint32_t> expected(W * H, BLACK);
        for (const Block& b : blocks)
            for (int y = b.y; y < b.y + b.h; ++y)
                for (int x = b.x; x < b.x + b.w; ++x) expected[size_t(y) * W + x] = b.colour;
        int wrong = 0;
        for (int i = 0; i < W * H; ++i)
            if (f[i] != expected[i] && wrong++ < 8)
                ADD_FAILURE() << "pixel (" << i % W << ", " << i / W << ") is " << std::hex << f[i] << ", not "
                              << expected[i];
        EXPECT_EQ(wrong, 0);
    }
    fw::Form form_;
    fw::Image image_;
};
using gfx_text_pixels = TextPixels;

TEST_F(gfx_text_pixels, GlyphBlocksLandAtThePenPositions) {
    // Pen at 10: "A" 10..13, "B" at pen 16 drawn from 17, the space moves the pen
    // from 21 to 23, "A" 23..26.
    Text_Draw(10, 20, "AB A", -1, -1);
    ExpectBlocks({{10, 20, 4, 6, RED}, {17, 20, 3, 6, GREEN}, {23, 20, 4, 6, RED}});
}

TEST_F(gfx_text_pixels, LinesStepByTheLineHeightAndCentreInWholePixels) {
    // Line height 6 (the tallest glyph); "AB" is 11 wide: centred at 30 it starts at 25.
    Text_SetHAlign(1);
    Text_Draw(30, 10, "AB#A", -1, -1);
    ExpectBlocks({{25, 10, 4, 6, RED}, {32, 10, 3, 6, GREEN}, {27, 16, 4, 6, RED}});
}

TEST_F(gfx_text_pixels, TheTransformedFormAtAngleZeroDrawsTheSamePixels) {
    Text_DrawTransformed(10, 20, "AB A", -1, -1, 1, 1, 0);
    ExpectBlocks({{10, 20, 4, 6, RED}, {17, 20, 3, 6, GREEN}, {23, 20, 4, 6, RED}});
}

TEST_F(gfx_text_pixels, TheColourFormTintsTheGlyphPixels) {
    // White corners keep the sheet's colours; a blue tint leaves nothing of red.
    Text_DrawColour(10, 20, "A", -1, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    Text_DrawColour(10, 30, "A", -1, -1, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 1);
    ExpectBlocks({{10, 20, 4, 6, RED}});
}

}  // namespace
