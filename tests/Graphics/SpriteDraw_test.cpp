// Sprite drawing on the recording device: culling by the cull radius.
#include <gtest/gtest.h>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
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

}  // namespace
