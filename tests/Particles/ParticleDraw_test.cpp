// Particle drawing on the recording device: shape quads at truncated positions
// and sprites at exact ones, the rotation threshold, the colour word, additive
// blending switched only where it changes, the drawing order, a life of 0
// stopping the system's drawing, and the depth queries of the room drawing.
#include <cmath>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "ParticleFixture.h"

namespace {

using namespace particles;

// Starts from infinity, so any real coordinate replaces it and a count of 0 returns infinity. The
// caller must make sure that first + count stays within the vector; nothing is checked here.
float MinX(const std::vector<VertexTexColour>& v, size_t first, size_t count) {
    float m = INFINITY;
    for (size_t i = first; i < first + count; ++i) m = std::fmin(m, v[i].x);
    return m;
}

// The four corners of the quad arrive as six vertices, two triangles in the order top-left,
// top-right, bottom-right, then bottom-right, bottom-left, top-left. The expected arrays below
// follow that order.
TEST_F(ParticleDrawTest, ShapeParticlesDrawAsQuadsAroundTheirTruncatedPosition) {
    int32_t t = -1;
    const int32_t s = ShapeParticle(10.7f, -5.6f, &t);
    Particle_TypeSize(t, 0.5f, 0.5f, 0, 0);
    Particle_TypeScale(t, 2, 1);
    // The particle already exists when the type's size is changed, and a size is only drawn at
    // creation, so the particle's own size is set by hand.
    Particle_SystemGet(s)->particles[0].size = 0.5f;
    // The system's position is added before truncation: 10.7 + 100 = 110.7 gives 110 and -5.6 +
    // 0.9 = -4.7 gives -4. Rounding down would give -5, so the negative y tells the two apart.
    Particle_SystemPosition(s, 100, 0.9f);
    Particle_SystemDraw(s);
    const auto v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // x: trunc(110.7) = 110, half width 32 * 2 * 0.5; y: trunc(-4.7) = -4, half height 16.
    const float xs[6] = {78, 142, 142, 142, 78, 78}, ys[6] = {-20, -20, 12, 12, 12, -20};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
        EXPECT_EQ(v[i].u, us[i]);
        EXPECT_EQ(v[i].v, vs[i]);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_NE(dev->draws[0].texture, nullptr);
}

// A one-frame sprite is put together by hand around a 2 x 2 white texture. The page entry and the
// frame array live on this function's stack, so the sprite may refer to them only until the test
// ends.
TEST_F(ParticleDrawTest, SpriteParticlesDrawAtTheirExactPosition) {
    const uint32_t pixels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const int32_t page = Texture_CreateFromData(2, 2, pixels, sizeof pixels);
    TexturePageEntry tpe{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page)};
    TexturePageEntry* frames[1] = {&tpe};
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    ASSERT_NE(sprite, nullptr);
    sprite->m_frameCount = 1;
    sprite->m_ppTPE = frames;
    sprite->m_cullRadius = 1000;
    GR_D3D_SetViewArea(0, 0, 640, 480, 0);
    GR_D3D_InvalidateCullRect();
    int32_t t = -1;
    const int32_t s = ShapeParticle(10.7f, 20.25f, &t);
    Particle_TypeSprite(t, index, true, false, false);
    Particle_SystemDraw(s);
    // Vertices() flushes the pending drawing, so it has to run before the texture and the sprite
    // are taken away.
    const auto v = Vertices();
    // The sprite lets go of the stack frames before it is deleted. All cleanup comes before the
    // size assertion, because a failed ASSERT returns at once and would leave the sprite and
    // texture behind.
    sprite->m_ppTPE = nullptr;
    sprite->m_frameCount = 0;
    Sprite_Delete(index);
    Texture_Free(page);
    ASSERT_EQ(v.size(), 6u);
    // The left edge lies at the particle's own x, fraction included; a truncated position would
    // give 10.
    EXPECT_FLOAT_EQ(MinX(v, 0, 6), 10.7f);
}

// The threshold applies to the size of the angle, not its sign: 0.005 and -0.009 leave the quad
// upright, 0.02 and 90 turn it.
TEST_F(ParticleDrawTest, OnlyAnglesOfAHundredthOrMoreTurnTheQuad) {
    for (const float angle : {0.005f, -0.009f, 0.02f, 90.0f}) {
        ClearRecords();
        Particle_Init();
        int32_t t = -1;
        const int32_t s = ShapeParticle(100, 100, &t);
        Particle_SystemGet(s)->particles[0].angle = angle;
        Particle_SystemDraw(s);
        const auto v = Vertices();
        ASSERT_EQ(v.size(), 6u);
        // Vertices 0 and 1 are the top corners and 4 is the bottom-left one. Exact comparison
        // works because an unturned quad shares its edge coordinates, while 0.02 degrees already
        // moves a corner of the 64 pixel edge by about 0.02 pixels.
        const bool aligned = v[0].y == v[1].y && v[0].x == v[4].x;
        EXPECT_EQ(aligned, std::fabs(angle) < 0.01f) << angle;
        if (angle == 90.0f) {
            // A quarter turn counter-clockwise: the top-left corner goes to the bottom-left.
            EXPECT_NEAR(v[0].x, 68, 1e-3);
            EXPECT_NEAR(v[0].y, 132, 1e-3);
        }
    }
}

// Particle colours keep red in the low byte, the vertex word keeps it in bits 16 to 23. An alpha
// of 0.5 gives 127.5, cut to 0x7F, and an alpha above 1 is held at 0xFF.
TEST_F(ParticleDrawTest, TheColourWordCarriesTheAlphaByteAndSwapsRedAndBlue) {
    int32_t t = -1;
    const int32_t s = ShapeParticle(0, 0, &t);
    CParticle& p = Particle_SystemGet(s)->particles[0];
    p.colour = 0x0000FF;  // red
    p.alpha = 0.5f;
    Particle_SystemDraw(s);
    EXPECT_EQ(Vertices()[0].colour, 0x7FFF0000u);
    ClearRecords();
    p.alpha = 7;
    Particle_SystemDraw(s);
    EXPECT_EQ(Vertices()[0].colour >> 24, 0xFFu);
}

// Five particles in the type order add, add, normal, normal, add must give three draws: neighbours
// with the same blending share one, so the vertex counts are 2 * 6, 2 * 6 and 6.
TEST_F(ParticleDrawTest, AdditiveBlendingIsSwitchedOnlyWhereTheTypeChanges) {
    const int32_t add = Particle_TypeCreate(), normal = Particle_TypeCreate();
    Particle_TypeShape(add, 1);
    Particle_TypeShape(normal, 1);
    Particle_TypeBlend(add, true);
    const int32_t s = Particle_SystemCreate();
    for (int32_t type : {add, add, normal, normal, add}) Particle_ParticlesCreate(s, 0, 0, type, 1);
    Particle_SystemDraw(s);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 3u);
    const uint32_t wanted[3] = {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, D3DBLEND_ONE};
    const uint32_t vertices[3] = {12, 12, 6};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dev->draws[i].renderStates.at(D3DRS_DESTBLEND), wanted[i]) << i;
        EXPECT_EQ(dev->draws[i].vertices, vertices[i]) << i;
    }
    // Drawing ends in the normal mode.
    GR_D3D_SetBlendMode(0);
    // Asking for mode 0 again leaves nothing to send to the device, which shows that it was
    // already the current mode.
    EXPECT_FALSE(g_RenderStateCache.AnyDirty());
}

TEST_F(ParticleDrawTest, DrawingOrderFollowsTheSystemsSetting) {
    const int32_t t = Particle_TypeCreate();
    const int32_t s = Particle_SystemCreate();
    Particle_ParticlesCreate(s, 100, 0, t, 1);
    Particle_ParticlesCreate(s, 300, 0, t, 1);
    Particle_SystemDraw(s);
    auto v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    // Each particle takes six vertices, so index 0 belongs to the first one drawn and index 6 to
    // the second. Both quads have the same size, so their top-left corners compare like their
    // positions.
    EXPECT_LT(v[0].x, v[6].x);
    ClearRecords();
    Particle_SystemDrawOrder(s, false);
    Particle_SystemDraw(s);
    v = Vertices();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_GT(v[0].x, v[6].x);  // the newest first, at the back
}

TEST_F(ParticleDrawTest, AParticleThatCannotBeDrawnStopsTheRestOfItsSystem) {
    struct Case {
        const char* name;
        // Gets both the type and the particle, since some cases spoil the one and some the other.
        void (*spoil)(int32_t type, CParticle& p);
    };
    const Case cases[] = {
        {"life 0", [](int32_t, CParticle& p) { p.life = 0; }},
        {"shape outside", [](int32_t t, CParticle&) { Particle_TypeShape(t, 14); }},
        {"negative shape", [](int32_t t, CParticle&) { Particle_TypeShape(t, -1); }},
    };
    for (const Case& c : cases) {
        ClearRecords();
        Particle_Init();
        const int32_t good = Particle_TypeCreate(), bad = Particle_TypeCreate();
        const int32_t s = Particle_SystemCreate();
        Particle_ParticlesCreate(s, 0, 0, good, 1);
        Particle_ParticlesCreate(s, 0, 0, bad, 1);
        Particle_ParticlesCreate(s, 0, 0, good, 1);
        c.spoil(bad, Particle_SystemGet(s)->particles[1]);
        Particle_SystemDraw(s);
        // The spoiled particle stands between two good ones. Six vertices mean that drawing
        // stopped there; merely skipping it would give twelve.
        EXPECT_EQ(Vertices().size(), 6u) << c.name;
    }
    // Without textures the shapes cannot be drawn at all.
    ClearRecords();
    Particle_FreeTextures();
    const int32_t s = ShapeParticle(0, 0);
    Particle_SystemDraw(s);
    EXPECT_EQ(Vertices().size(), 0u);
}

TEST_F(ParticleDrawTest, SystemsWithinAHundredthOfADepthAreDrawnTogether) {
    const int32_t t = Particle_TypeCreate();
    const int32_t a = Particle_SystemCreate(), b = Particle_SystemCreate(), hidden = Particle_SystemCreate();
    Particle_SystemDepth(a, 10);
    Particle_SystemDepth(b, 10.005f);
    Particle_SystemDepth(hidden, 50);
    Particle_SystemAutomaticDraw(hidden, false);
    for (int32_t s : {a, b, hidden}) Particle_ParticlesCreate(s, 0, 0, t, 1);
    // The hidden system is the deepest at 50 but has automatic drawing off, so it does not count.
    EXPECT_FLOAT_EQ(Particle_GetMaxDepth(), 10.005f);
    Particle_DrawAtDepth(Particle_GetMaxDepth());
    EXPECT_EQ(Vertices().size(), 12u);
    // The next depth is any smaller one, without the tolerance used for drawing: 10 still follows
    // 10.005 although that system has just been drawn.
    EXPECT_FLOAT_EQ(Particle_GetNextDepth(10.005f), 10);
    Particle_DrawAtDepth(10);
    // The records are not cleared in between, so this is the running total: both systems drawn
    // twice, 2 * 12 vertices.
    EXPECT_EQ(Vertices().size(), 24u);
    // -1e9 is the answer when no automatically drawn system is left below the given depth; the
    // last check shows the same for the greatest depth.
    EXPECT_EQ(Particle_GetNextDepth(10), -1e9f);
    Particle_SystemAutomaticDraw(a, false);
    Particle_SystemAutomaticDraw(b, false);
    EXPECT_EQ(Particle_GetMaxDepth(), -1e9f);
}

}  // namespace
