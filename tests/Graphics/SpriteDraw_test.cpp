// Sprite drawing on the recording device: culling by the cull radius, and the
// corners, texture coordinates and colours of every draw form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "GraphicsFixture.h"

namespace {

class SpriteDrawTest : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        const uint32_t pixels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        page_ = Texture_CreateFromData(2, 2, pixels, sizeof pixels);
        tpe_ = TexturePageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page_)};
        frames_[0] = frames_[1] = &tpe_;
        sprite_.m_frameCount = 2;
        sprite_.m_ppTPE = frames_;
        sprite_.m_cullRadius = 20;
        GR_D3D_SetViewArea(0, 0, 640, 480, 0);
        GR_D3D_InvalidateCullRect();
    }
    void TearDown() override {
        sprite_.m_ppTPE = nullptr;
        sprite_.m_frameCount = 0;
        Texture_Free(page_);
        gfx::DeviceTest::TearDown();
    }
    // Vertices queued by one draw.
    size_t Drawn(void (*draw)(CSprite*, float, float), float x, float y) {
        ClearRecords();
        draw(&sprite_, x, y);
        GraphicsFlush();
        size_t n = 0;
        for (const auto& d : dev->draws) n += d.vertices;
        return n;
    }
    int32_t page_ = -1;
    TexturePageEntry tpe_{};
    TexturePageEntry* frames_[2] = {};
    CSprite sprite_;
};

void Plain(CSprite* s, float x, float y) { SpriteDrawSimple(s, 0, x, y); }
void Ext(CSprite* s, float x, float y) { SpriteDraw(s, 0, x, y, 1, 1, 0, 0xFFFFFF, 1); }
void Wide(CSprite* s, float x, float y) { SpriteDraw(s, 0, x, y, 3, 1, 0, 0xFFFFFF, 1); }

TEST_F(SpriteDrawTest, CullRadiusEdgeIsDrawnAndHalfAPixelPastIsSkipped) {
    const int32_t left = GR_D3D_GetCullRect().left;
    for (auto draw : {Plain, Ext}) {
        EXPECT_EQ(Drawn(draw, left - 20.0f, 100), 6u);
        EXPECT_EQ(Drawn(draw, left - 20.5f, 100), 0u);
    }
    // xscale 3 culls with three times the radius, on both axes.
    EXPECT_EQ(Drawn(Wide, left - 59.0f, 100), 6u);
    EXPECT_EQ(Drawn(Wide, 100, GR_D3D_GetCullRect().top - 59.0f), 6u);
    EXPECT_EQ(Drawn(Wide, left - 61.0f, 100), 0u);
}

TEST_F(SpriteDrawTest, InThreeDModeTheTransformedDrawNeverCulls) {
    D3D_SetMode(true);
    EXPECT_EQ(Drawn(Ext, -5000, -5000), 6u);
    EXPECT_EQ(Drawn(Plain, -5000, -5000), 0u);
    D3D_SetMode(false);
}

// ---- the draw forms ----------------------------------------------------------

// A 2-frame 8 x 8 sprite with origin (4, 4) on a 16 x 8 page: frame 0 is the left
// half, frame 1 the right half.
class SpriteFormsTest : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        std::vector<uint32_t> pixels(16 * 8, 0xFFFFFFFF);
        page_ = Texture_CreateFromData(16, 8, pixels.data(), pixels.size() * 4);
        const int16_t t = static_cast<int16_t>(page_);
        tpe_[0] = TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, t};
        tpe_[1] = TexturePageEntry{8, 0, 8, 8, 0, 0, 8, 8, 8, 8, t};
        frames_[0] = &tpe_[0];
        frames_[1] = &tpe_[1];
        sprite_.m_frameCount = 2;
        sprite_.m_width = sprite_.m_height = 8;
        sprite_.m_xOrigin = sprite_.m_yOrigin = 4;
        sprite_.m_ppTPE = frames_;
        sprite_.ComputeCullRadius();
        GR_D3D_SetViewArea(0, 0, 640, 480, 0);
        GR_D3D_InvalidateCullRect();
    }
    void TearDown() override {
        sprite_.m_ppTPE = nullptr;
        sprite_.m_frameCount = 0;
        Texture_Free(page_);
        gfx::DeviceTest::TearDown();
    }
    std::vector<VertexTexColour> Run(const std::function<void(CSprite&)>& draw) {
        ClearRecords();
        draw(sprite_);
        GraphicsFlush();
        std::vector<VertexTexColour> out;
        for (const auto& d : dev->draws) {
            const auto* v = reinterpret_cast<const VertexTexColour*>(d.bytes.data());
            out.insert(out.end(), v, v + d.bytes.size() / sizeof(VertexTexColour));
        }
        return out;
    }
    int32_t page_ = -1;
    TexturePageEntry tpe_[2]{};
    TexturePageEntry* frames_[2] = {};
    CSprite sprite_;
};

// The vertex nearest a point (the emitters order their corners differently).
const VertexTexColour& At(const std::vector<VertexTexColour>& v, float x, float y) {
    return *std::min_element(v.begin(), v.end(), [&](const VertexTexColour& a, const VertexTexColour& b) {
        return std::abs(a.x - x) + std::abs(a.y - y) < std::abs(b.x - x) + std::abs(b.y - y);
    });
}

struct FormCase {
    const char* name;
    std::function<void(CSprite&)> draw;
    float x0, y0, x1, y1;  // top-left and bottom-right corners on screen
    float u0, v0, u1, v1;  // texture coordinates there
    uint32_t tl, tr, br, bl;  // ARGB corner colours
};

TEST_F(SpriteFormsTest, EachFormPlacesItsCornersUVsAndColours) {
    const uint32_t white = 0xFFFFFFFF, halfRed = 0x7FFF0000;
    const std::vector<FormCase> cases = {
        // Stretched: the origin is ignored; frame -1 of two is frame 1.
        {"stretched", [](CSprite& s) { s.DrawStretched(-1, 10, 20, 16, 4, 0xFFFFFF, 1); }, 10, 20, 26, 24, 0.5f, 0,
         1, 1, white, white, white, white},
        // Part of frame 0 scaled by 2 across; frame 2 wraps to frame 0.
        {"part", [](CSprite& s) { s.DrawPart(2, 2, 1, 4, 3, 50, 60, 2, 1, 0x0000FF, 0.5f); }, 50, 60, 58, 63,
         2 / 16.f, 1 / 8.f, 6 / 16.f, 4 / 8.f, halfRed, halfRed, halfRed, halfRed},
        // General: a colour per corner (top-left, top-right, bottom-right, bottom-left).
        {"general",
         [](CSprite& s) { s.DrawGeneral(1, 0, 0, 8, 8, 100, 100, 1, 1, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1); },
         100, 100, 108, 108, 0.5f, 0, 1, 1, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, white},
        // Four corners as given.
        {"pos", [](CSprite& s) { s.DrawPos(0, 30, 40, 70, 40, 70, 90, 30, 90, -1, 1); }, 30, 40, 70, 90, 0, 0, 0.5f,
         1, white, white, white, white},
        // Tiled with neither flag: one copy about the origin.
        {"tiled once",
         [](CSprite& s) { s.DrawTiled(0, 200, 200, 1, 1, false, false, 0, 0, 640, 480, 0xFFFFFF, 1); }, 196, 196,
         204, 204, 0, 0, 0.5f, 1, white, white, white, white},
    };
    for (const FormCase& c : cases) {
        const auto v = Run(c.draw);
        ASSERT_EQ(v.size(), 6u) << c.name;
        const VertexTexColour& tl = At(v, c.x0, c.y0);
        const VertexTexColour& tr = At(v, c.x1, c.y0);
        const VertexTexColour& br = At(v, c.x1, c.y1);
        const VertexTexColour& bl = At(v, c.x0, c.y1);
        EXPECT_NEAR(tl.x, c.x0, 1e-3) << c.name;
        EXPECT_NEAR(tl.y, c.y0, 1e-3) << c.name;
        EXPECT_NEAR(br.x, c.x1, 1e-3) << c.name;
        EXPECT_NEAR(br.y, c.y1, 1e-3) << c.name;
        EXPECT_FLOAT_EQ(tl.u, c.u0) << c.name;
        EXPECT_FLOAT_EQ(tl.v, c.v0) << c.name;
        EXPECT_FLOAT_EQ(br.u, c.u1) << c.name;
        EXPECT_FLOAT_EQ(br.v, c.v1) << c.name;
        EXPECT_EQ(tl.colour, c.tl) << c.name;
        EXPECT_EQ(tr.colour, c.tr) << c.name;
        EXPECT_EQ(br.colour, c.br) << c.name;
        EXPECT_EQ(bl.colour, c.bl) << c.name;
    }
}

TEST_F(SpriteFormsTest, StretchedWithNoSizeAndFormsOfOtherKindsDrawNothing) {
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawStretched(0, 0, 0, 0, 10, 0xFFFFFF, 1); }).empty());
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawStretched(0, 0, 0, 10, -1, 0xFFFFFF, 1); }).empty());
    sprite_.m_kind = SPRITE_KIND_SKELETON;
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawStretched(0, 0, 0, 10, 10, 0xFFFFFF, 1); }).empty());
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawTiled(0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); }).empty());
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawPart(0, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1); }).empty());
    sprite_.m_kind = SPRITE_KIND_BITMAP;
    // A sprite without page entries and without textures of its own: DrawPos draws nothing.
    sprite_.m_ppTPE = nullptr;
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, -1, 1); }).empty());
}

TEST_F(SpriteFormsTest, GeneralCullsEachAxisByItsOwnScale) {
    const CullRect& c = GR_D3D_GetCullRect();
    const float r = static_cast<float>(sprite_.m_cullRadius);
    auto general = [](float x, float y) {
        return [x, y](CSprite& s) { s.DrawGeneral(0, 0, 0, 8, 8, x, y, 3, 1, 0, -1, -1, -1, -1, 1); };
    };
    EXPECT_EQ(Run(general(c.left - 3 * r, 100)).size(), 6u);      // 3 x the radius across
    EXPECT_TRUE(Run(general(c.left - 3 * r - 1, 100)).empty());
    EXPECT_EQ(Run(general(100, c.top - r)).size(), 6u);            // 1 x the radius down
    EXPECT_TRUE(Run(general(100, c.top - r - 1)).empty());
}

TEST_F(SpriteFormsTest, PartsCroppedAtTheFrameEdges) {
    // A part that starts left of the frame is cut to the frame and moved right.
    auto v = Run([](CSprite& s) { s.DrawPart(0, -2, 0, 6, 8, 10, 10, 1, 1, 0xFFFFFF, 1); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(At(v, 12, 10).x, 12, 1e-3);
    EXPECT_FLOAT_EQ(At(v, 12, 10).u, 0);
    EXPECT_NEAR(At(v, 16, 18).x, 16, 1e-3);
    EXPECT_FLOAT_EQ(At(v, 16, 18).u, 4 / 16.f);
    // One that runs past the right edge stops at the frame (never into frame 1).
    v = Run([](CSprite& s) { s.DrawPart(0, 6, 0, 8, 8, 10, 10, 1, 1, 0xFFFFFF, 1); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(At(v, 12, 18).u, 8 / 16.f);
    // One wholly outside the frame draws nothing.
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawPart(0, 9, 0, 4, 4, 10, 10, 1, 1, 0xFFFFFF, 1); }).empty());
}

TEST_F(SpriteFormsTest, TiledCoversTheViewWithWholeCopies) {
    auto v = Run([](CSprite& s) { s.DrawTiled(0, 3, 5, 1, 1, true, true, 0, 0, 640, 480, 0xFFFFFF, 1); });
    ASSERT_FALSE(v.empty());
    ASSERT_EQ(v.size() % 6, 0u);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const auto& p : v) {
        minX = std::min(minX, p.x), minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
    }
    const CullRect& c = GR_D3D_GetCullRect();
    EXPECT_LE(minX, float(c.left));
    EXPECT_LE(minY, float(c.top));
    EXPECT_GE(maxX, float(c.right));
    EXPECT_GE(maxY, float(c.bottom));
    // Every copy sits on the 8-pixel grid through (3, 5).
    for (size_t i = 0; i < v.size(); ++i) {
        const float gx = std::fmod(v[i].x - 3 + 800, 8.0f), gy = std::fmod(v[i].y - 5 + 800, 8.0f);
        EXPECT_NEAR(gx, 0, 1e-3) << i;
        EXPECT_NEAR(gy, 0, 1e-3) << i;
    }
}

TEST_F(SpriteFormsTest, FramesWithoutPageEntriesDrawFromTheirTextureIds) {
    int32_t textures[2] = {page_, -1};
    sprite_.m_ppTPE = nullptr;
    sprite_.m_pTextures = textures;
    sprite_.m_textureCount = 2;
    const GpuTexture* gpu = &Texture_GetDeviceTexture(page_)->gpu;
    auto v = Run([](CSprite& s) { s.DrawStretched(0, 10, 10, 32, 16, 0xFFFFFF, 1); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(dev->draws[0].texture, gpu);
    // Scales 32 / 8 and 16 / 8 of the sprite size, applied to the whole 16 x 8 texture.
    EXPECT_NEAR(At(v, 74, 26).x, 74, 1e-3);
    EXPECT_NEAR(At(v, 74, 26).y, 26, 1e-3);
    v = Run([](CSprite& s) { SpriteDrawSimple(&s, 0, 100, 100); });
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(At(v, 96, 96).x, 96, 1e-3);  // the origin subtracted
    // A frame whose texture was released draws nothing and says so.
    EXPECT_TRUE(Run([](CSprite& s) { s.DrawPart(1, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1); }).empty());
    sprite_.m_pTextures = nullptr;
    sprite_.m_textureCount = 0;
}

}  // namespace
