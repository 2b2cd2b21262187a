// Drawing text on the recording device: where the glyph quads of the four forms
// land (alignment offsets, line steps, separation, scale, rotation), their
// texture coordinates and the gradient colours; sprite fonts draw frames.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Function/Function_Interaction.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Score.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "FontFixture.h"
#include "Graphics/GraphicsFixture.h"

void InitActionFunctions();

using namespace fonttest;

namespace {

// One drawn quad: its box, texture box and corner colours (by position).
struct GlyphQuad {
    float left, top, right, bottom;
    float u0, v0, u1, v1;
    uint32_t tl, tr, br, bl;
    std::vector<VertexTexColour> corners;  // the six vertices as drawn
};

class TextDrawTest : public gfx::DeviceTest {
protected:
    // A 64x32 page; the font's sheet is its part at (8, 4), 48x24. Glyphs: the
    // space (3 wide), "A" (7 wide, shift 7) and "B" (5 wide, shift 6, offset 1),
    // all 12 high: line height 12. Sprite 0: two 10x14 frames on the page.
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        Form_SetCorruptHandler(ThrowCorrupt);
        Form_FreeResources();
        Text_Shutdown();
        form_.addTexturePage({.width = 64, .height = 32, .pixels = std::vector<uint32_t>(64 * 32, 0xFFFFFFFF)});
        const int32_t sheet = form_.addPageEntry({.sourceX = 8, .sourceY = 4, .sourceWidth = 48, .sourceHeight = 24,
                                                  .targetWidth = 48, .targetHeight = 24, .boundingWidth = 48,
                                                  .boundingHeight = 24, .texture = 0});
        std::vector<int32_t> frames;
        for (int16_t i = 0; i < 2; ++i)
            frames.push_back(form_.addPageEntry({.sourceX = int16_t(10 * i), .sourceY = 16, .sourceWidth = 10,
                                                 .sourceHeight = 14, .targetWidth = 10, .targetHeight = 14,
                                                 .boundingWidth = 10, .boundingHeight = 14, .texture = 0}));
        form_.addSprite({.name = "s", .width = 10, .height = 14, .frames = frames});
        std::vector<std::optional<fw::Glyph>> glyphs;
        glyphs.push_back(fw::Glyph{.character = ' ', .x = 0, .y = 0, .width = 3, .height = 12, .shift = 3});
        glyphs.push_back(fw::Glyph{.character = 'A', .x = 10, .y = 2, .width = 7, .height = 12, .shift = 7});
        glyphs.push_back(fw::Glyph{.character = 'B', .x = 20, .y = 2, .width = 5, .height = 12, .shift = 6,
                                   .offset = 1});
        glyphs.push_back(fw::Glyph{.character = 'C', .x = 30, .y = 2, .width = 4, .height = 12, .shift = 0});
        form_.addFont({.name = "f", .first = 32, .last = 67, .page = sheet, .glyphs = glyphs});
        image_ = form_.build();
        ASSERT_FALSE(image_.empty()) << form_.error();
        Form_ProcessChunks(image_.data(), image_.size());
        ASSERT_TRUE(Font_Exists(0));
        Text_ResetDrawState();
        Text_SetFont(0);
        Draw_SetColour(0xFFFFFF);
        ClearRecords();
    }
    void TearDown() override {
        Text_Shutdown();
        Form_FreeResources();
        Texture_FreeAll();
        Form_SetCorruptHandler(nullptr);
        gfx::DeviceTest::TearDown();
    }
    // The quads drawn since the last call.
    std::vector<GlyphQuad> Quads() {
        GraphicsFlush();
        std::vector<GlyphQuad> quads;
        for (const auto& d : dev->draws) {
            const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
            for (uint32_t i = 0; i + 6 <= d.vertices; i += 6) {
                GlyphQuad q{v[i].x, v[i].y, v[i].x, v[i].y, v[i].u, v[i].v, v[i].u, v[i].v, 0, 0, 0, 0, {}};
                for (uint32_t k = i; k < i + 6; ++k) {
                    q.left = std::min(q.left, v[k].x), q.right = std::max(q.right, v[k].x);
                    q.top = std::min(q.top, v[k].y), q.bottom = std::max(q.bottom, v[k].y);
                    q.u0 = std::min(q.u0, v[k].u), q.u1 = std::max(q.u1, v[k].u);
                    q.v0 = std::min(q.v0, v[k].v), q.v1 = std::max(q.v1, v[k].v);
                    q.corners.push_back(v[k]);
                }
                for (const VertexTexColour& c : q.corners) {
                    const bool left = c.x == q.left, top = c.y == q.top;
                    (top ? (left ? q.tl : q.tr) : (left ? q.bl : q.br)) = c.colour;
                }
                quads.push_back(q);
            }
        }
        ClearRecords();
        return quads;
    }
    fw::Form form_;
    fw::Image image_;
};
using gfx_text_draw = TextDrawTest;

enum Form { kPlain, kTransformed, kColour, kTransformedColour };

void DrawIn(Form form, float x, float y, const char* text, int32_t separation, int32_t width) {
    switch (form) {
        case kPlain: Text_Draw(x, y, text, separation, width); break;
        case kTransformed: Text_DrawTransformed(x, y, text, separation, width, 1, 1, 0); break;
        case kColour: Text_DrawColour(x, y, text, separation, width, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1); break;
        case kTransformedColour:
            Text_DrawTransformedColour(x, y, text, separation, width, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                       0xFFFFFF, 1);
            break;
    }
}

// Where each glyph's pixels start: the plain and transformed forms put the
// texel inset (0.5) around the box; the coloured ones draw the box itself.
TEST_F(gfx_text_draw, AlignmentOffsetsAndLineSteps) {
    struct Case {
        const char* what;
        Form form;
        int32_t halign, valign;
        const char* text;
        int32_t separation, width;
        std::vector<std::pair<float, float>> origins;  // each quad's left and top, less the inset
    } const cases[] = {
        {"left, top", kPlain, 0, 0, "A", -1, -1, {{100, 50}}},
        {"a line 7 wide centred: -3", kPlain, 1, 0, "A", -1, -1, {{97, 50}}},
        {"right: -7", kPlain, 2, 0, "A", -1, -1, {{93, 50}}},
        {"centred in floating point: -3.5", kTransformed, 1, 0, "A", -1, -1, {{96.5f, 50}}},
        {"each line centred on its own", kPlain, 1, 0, "AB#A", -1, -1, {{94, 50}, {102, 50}, {97, 62}}},
        {"3 lines of separation 10, middle: -15", kPlain, 0, 1, "A#A#A", 10, -1, {{100, 35}, {100, 45}, {100, 55}}},
        {"bottom: -30", kPlain, 0, 2, "A#A#A", 10, -1, {{100, 20}, {100, 30}, {100, 40}}},
        {"separation -1 is the line height 12", kPlain, 0, 1, "A#A#A", -1, -1, {{100, 32}, {100, 44}, {100, 56}}},
        {"middle halves in integers: 15 / 2 = 7", kPlain, 0, 1, "A#A#A", 5, -1, {{100, 43}, {100, 48}, {100, 53}}},
        {"transformed halves in floating point", kTransformed, 0, 1, "A#A#A", 5, -1,
         {{100, 42.5f}, {100, 47.5f}, {100, 52.5f}}},
        {"transformed middle of separation 10: -15", kTransformed, 0, 1, "A#A#A", 10, -1,
         {{100, 35}, {100, 45}, {100, 55}}},
        {"an empty line keeps its place", kPlain, 0, 0, "A##A", 10, -1, {{100, 50}, {100, 70}}},
        {"a glyph's offset moves its pixels, not the pen", kPlain, 0, 0, "BA", -1, -1, {{101, 50}, {106, 50}}},
        {"a data font draws its space glyph", kPlain, 0, 0, "A A", -1, -1, {{100, 50}, {107, 50}, {110, 50}}},
        {"a missing glyph neither draws nor moves", kPlain, 0, 0, "AzA", -1, -1, {{100, 50}, {107, 50}}},
        {"wrapped at a space", kPlain, 0, 0, "AB AB", 12, 14, {{100, 50}, {108, 50}, {100, 62}, {108, 62}}},
        {"wrapped inside a word", kPlain, 0, 0, "AAA", 12, 14, {{100, 50}, {107, 50}, {100, 62}}},
        {"colour form: centred -3, no inset", kColour, 1, 1, "A#A", 10, -1, {{97, 40}, {97, 50}}},
        {"transformed colour form: -3.5", kTransformedColour, 1, 0, "A", -1, -1, {{96.5f, 50}}},
    };
    for (const Case& c : cases) {
        Text_SetHAlign(c.halign);
        Text_SetVAlign(c.valign);
        DrawIn(c.form, 100, 50, c.text, c.separation, c.width);
        const float inset = c.form == kPlain || c.form == kTransformed ? 0.5f : 0.0f;
        const auto quads = Quads();
        ASSERT_EQ(quads.size(), c.origins.size()) << c.what;
        for (size_t i = 0; i < quads.size(); ++i) {
            EXPECT_FLOAT_EQ(quads[i].left + inset, c.origins[i].first) << c.what << ", quad " << i;
            EXPECT_FLOAT_EQ(quads[i].top + inset, c.origins[i].second) << c.what << ", quad " << i;
            EXPECT_FLOAT_EQ(quads[i].bottom - quads[i].top, 12 + 2 * inset) << c.what;
        }
    }
}

// A left- and top-aligned transformed text with angle 0 and scale 1 lands on
// the plain form's vertices; the glyph's texture box is its sheet rectangle
// with the inset.
TEST_F(gfx_text_draw, TransformedAtAngleZeroMatchesThePlainForm) {
    Text_Draw(20, 30, "AB A#BA", -1, -1);
    const auto plain = Quads();
    Text_DrawTransformed(20, 30, "AB A#BA", -1, -1, 1, 1, 0);
    const auto turned = Quads();
    ASSERT_EQ(plain.size(), 6u);
    ASSERT_EQ(turned.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(turned[i].corners[k].x, plain[i].corners[k].x);
            EXPECT_FLOAT_EQ(turned[i].corners[k].y, plain[i].corners[k].y);
        }
    // "A" at sheet (10, 2) of the entry at page (8, 4): texels 17.5 .. 25.5 and 5.5 .. 18.5 of 64 x 32.
    EXPECT_FLOAT_EQ(plain[0].u0 * 64, 17.5f);
    EXPECT_FLOAT_EQ(plain[0].u1 * 64, 25.5f);
    EXPECT_FLOAT_EQ(plain[0].v0 * 32, 5.5f);
    EXPECT_FLOAT_EQ(plain[0].v1 * 32, 18.5f);
    EXPECT_FLOAT_EQ(plain[0].right - plain[0].left, 8.0f);
}

TEST_F(gfx_text_draw, ScaleAndRotationMoveThePenAlongTheLine) {
    Text_DrawTransformed(100, 50, "AA", -1, -1, 2, 3, 0);
    auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].left - quads[0].left, 14.0f);       // shift 7 x 2
    EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 14.0f + 1);  // width 7 x 2, and the inset
    EXPECT_FLOAT_EQ(quads[0].bottom - quads[0].top, 36.0f + 1);  // height 12 x 3
    // Turned by 90 degrees the pen walks up: the second glyph starts 7 higher.
    Text_DrawTransformed(100, 50, "AA", -1, -1, 1, 1, 90);
    quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    const VertexTexColour& first = quads[0].corners[0];  // top-left as written
    const VertexTexColour& second = quads[1].corners[0];
    EXPECT_NEAR(first.x, 99.5f, 1e-4);
    EXPECT_NEAR(first.y, 49.5f, 1e-4);
    EXPECT_NEAR(second.x, 99.5f, 1e-4);
    EXPECT_NEAR(second.y, 42.5f, 1e-4);
    // Its top-right corner lies up the line, its bottom-left to the right.
    EXPECT_NEAR(quads[0].corners[1].y, 50.0f - 7 - 0.5f, 1e-4);
    EXPECT_NEAR(quads[0].corners[4].x, 100.0f + 12 - 0.5f, 1e-4);
    // The block of two lines steps to the right (down the turned page).
    Text_DrawTransformed(100, 50, "A#A", 10, -1, 1, 1, 90);
    quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_NEAR(quads[1].corners[0].x - quads[0].corners[0].x, 10.0f, 1e-4);
    EXPECT_NEAR(quads[1].corners[0].y - quads[0].corners[0].y, 0.0f, 1e-4);
}

TEST_F(gfx_text_draw, GradientColoursSpreadOverEachLine) {
    const uint32_t red = 0x0000FF, blue = 0xFF0000, green = 0x00FF00, white = 0xFFFFFF;  // 0xBBGGRR
    const auto argb = [](int32_t c) { return Colour_ToARGBByte(c, 255); };
    const uint32_t topMiddle = argb(Colour_Merge(red, blue, 0.5f)), bottomMiddle = argb(Colour_Merge(white, green, 0.5f));
    for (const bool transformed : {false, true}) {
        if (transformed)
            Text_DrawTransformedColour(10, 10, "AA#A", -1, -1, 1, 1, 0, red, blue, green, white, 1);
        else
            Text_DrawColour(10, 10, "AA#A", -1, -1, red, blue, green, white, 1);
        const auto quads = Quads();
        ASSERT_EQ(quads.size(), 3u);
        // Two glyphs of shift 7 on a line 14 wide: they meet at the middle colour.
        EXPECT_EQ(quads[0].tl, argb(red));
        EXPECT_EQ(quads[0].tr, topMiddle);
        EXPECT_EQ(quads[0].br, bottomMiddle);
        EXPECT_EQ(quads[0].bl, argb(white));
        EXPECT_EQ(quads[1].tl, topMiddle);
        EXPECT_EQ(quads[1].tr, argb(blue));
        EXPECT_EQ(quads[1].br, argb(green));
        // A line of one glyph spans the whole gradient.
        EXPECT_EQ(quads[2].tl, argb(red));
        EXPECT_EQ(quads[2].tr, argb(blue));
    }
    // A line whose glyphs advance 0 has width 0: its glyphs take the left colours.
    Text_DrawColour(10, 10, "C", -1, -1, red, blue, green, white, 1);
    const auto flat = Quads();
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].tl, argb(red));
    EXPECT_EQ(flat[0].tr, argb(red));
    EXPECT_EQ(flat[0].br, argb(white));
    // The plain form's alpha byte is truncated: 0.5 gives 127.
    Draw_SetColour(red);
    Draw_SetAlpha(0.5f);
    Text_Draw(0, 0, "A", -1, -1);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].tl, 0x7FFF0000u);
}

TEST_F(gfx_text_draw, SpriteFontsDrawFramesAndSkipSpaces) {
    const int32_t font = Font_AddSpriteExt(0, "AB", false, 2);
    Text_SetFont(font);
    for (const Form form : {kPlain, kTransformed, kColour, kTransformedColour}) {
        DrawIn(form, 100, 50, "A BA", -1, -1);
        const auto quads = Quads();
        // Frames of 10 + separation 2; the added space takes the widest shift, 12.
        ASSERT_EQ(quads.size(), 3u) << form;
        EXPECT_FLOAT_EQ(quads[0].left, 100) << form;
        EXPECT_FLOAT_EQ(quads[1].left, 124) << form;
        EXPECT_FLOAT_EQ(quads[2].left, 136) << form;
        EXPECT_FLOAT_EQ(quads[0].bottom - quads[0].top, 14) << form;
        // Frame 1 ("B") is the page's second frame.
        EXPECT_FLOAT_EQ(quads[1].u0 * 64, 10) << form;
        EXPECT_FLOAT_EQ(quads[0].u0 * 64, 0) << form;
    }
}

// A deleted current font draws in the built-in font: its sheet, line height 15.
TEST_F(gfx_text_draw, ADeletedFontDrawsInTheBuiltInFont) {
    ASSERT_TRUE(Font_Delete(0));
    Text_Draw(100, 50, "A#A", -1, -1);
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[1].top - quads[0].top, 15.0f);
    GraphicsFlush();
    Text_Draw(100, 50, "A", -1, -1);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].texture, &Texture_GetDeviceTexture(Text_BuiltinSheetTexture())->gpu);
    // "A" is the built-in table's row {14, 32, 11, 13}: 11 wide plus the inset.
    EXPECT_FLOAT_EQ(quads[0].right - quads[0].left, 12.0f);
}

// The high-score table drawn by the action: in a 640 x 480 room, ten rows in
// the square from (220, 140) to (420, 340), a tenth of its height apart; and
// by draw_highscore between its corners. (The font has no digits, so only the
// names draw.)
TEST_F(gfx_text_draw, HighscoreRowsFillTheirSquare) {
    Code_Function_Free();
    InitActionFunctions();
    InitInteractionFunctions();
    for (int32_t row = 1; row <= HIGHSCORE_ROWS; ++row) Highscore_SetEntry(row, row % 2 ? "A" : "AB", row);
    CRoom room;
    room.m_width = 640;
    room.m_height = 480;
    CRoom* const saved = Run_Room;
    Run_Room = &room;
    auto run = [](const char* name, std::vector<double> args) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<Value> values(args.size());
        for (size_t k = 0; k < args.size(); ++k) Value_SetReal(&values[k], args[k]);
        Value result;
        g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, int(values.size()), values.data());
    };
    run("action_highscore_show", std::vector<double>(11, 0.0));
    auto quads = Quads();
    ASSERT_EQ(quads.size(), 15u);  // five rows of one glyph, five of two
    size_t q = 0;
    for (int32_t row = 1; row <= HIGHSCORE_ROWS; ++row) {
        EXPECT_FLOAT_EQ(quads[q].left + 0.5f, 220) << row;
        EXPECT_FLOAT_EQ(quads[q].top + 0.5f, 140 + 20 * (row - 1)) << row;
        q += row % 2 ? 1 : 2;
    }
    EXPECT_LE(quads.back().bottom, 340.0f);
    // draw_highscore: rows a tenth of the height apart from the first corner.
    run("draw_highscore", {10, 20, 110, 70});
    quads = Quads();
    ASSERT_EQ(quads.size(), 15u);
    EXPECT_FLOAT_EQ(quads[0].left + 0.5f, 10);
    EXPECT_FLOAT_EQ(quads[14].top + 0.5f, 20 + 9 * 5);
    Run_Room = saved;
    Highscore_Clear();
    Code_Function_Free();
}

}  // namespace
