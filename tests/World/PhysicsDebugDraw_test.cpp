// Physics debug drawing and particle drawing on the recording device: the
// debug flags' mapping onto the library's, the renderer's flags cleared after
// a draw, library colours as draw colours, metres as pixels, a binding's own
// outlines, and particles drawn with a sprite frame.
#include <box2d/b2_body.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_world.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Physics/Physics_DebugRender.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Graphics/GraphicsFixture.h"

namespace {

// Draws through a physics world, flushes, and decodes the recorded vertex bytes into Drawn
// entries, so the tests judge primitive type, position and packed colour rather than pixels.
// PhysicsDrawTest owns the world and the decoding helpers; PhysicsParticleDrawTest adds a sprite
// of one white 2x2 frame. Vertices() leaves the device's records in place, so a test that draws
// again after something was recorded must call ClearRecords() first.
struct Drawn {
    uint32_t type;
    float x, y;
    uint32_t colour;
};

// A world of scale 0.1 with no room, on the recording device.
class PhysicsDrawTest : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        Draw_ResetState();
        world_ = std::make_unique<CPhysicsWorld>(0.1f, 60);
    }
    void TearDown() override {
        // The world goes while the device is still up, the reverse of the set-up order.
        world_.reset();
        gfx::DeviceTest::TearDown();
    }
    // Every vertex drawn, with its primitive type.
    std::vector<Drawn> Vertices() {
        GraphicsFlush();
        std::vector<Drawn> out;
        // A stride under 16 is skipped, because the colour takes bytes 12 to 15 and a stride of 0
        // would never advance. A cut-off last vertex is dropped: 40 bytes at stride 16 give
        // vertices at 0 and 16 and none at 32.
        for (const auto& d : dev->draws)
            for (size_t at = 0; d.stride >= 16 && at + d.stride <= d.bytes.size(); at += d.stride) {
                float xy[2];
                uint32_t colour = 0;
                std::memcpy(xy, d.bytes.data() + at, sizeof xy);
                std::memcpy(&colour, d.bytes.data() + at + 12, sizeof colour);
                out.push_back({d.type, xy[0], xy[1], colour});
            }
        return out;
    }
    static size_t CountOf(const std::vector<Drawn>& v, uint32_t type) {
        size_t n = 0;
        for (const Drawn& d : v) n += d.type == type;
        return n;
    }
    // The position is the box's centre in metres, and the half sizes of 1 make it 2x2 m, or 20x20
    // pixels at scale 0.1.
    b2Body* Box(b2BodyType type, float x, float y) {
        b2BodyDef def;
        def.type = type;
        def.position.Set(x, y);
        b2Body* body = world_->Library()->CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(1, 1);
        body->CreateFixture(&box, type == b2_dynamicBody ? 1.0f : 0.0f);
        return body;
    }
    std::unique_ptr<CPhysicsWorld> world_;
};

TEST_F(PhysicsDrawTest, TheGameFlagsMapOntoTheLibrarysFlags) {
    // The bits are not in the same order on both sides, so a plain mask would not do. 16 and 32
    // have no library counterpart, which is why 0x7F gives the five library bits 0x1F, and the
    // unknown 0x80 gives 0.
    const struct {
        uint32_t game, library;
    } cases[] = {{1, b2Draw::e_shapeBit},
                 {2, b2Draw::e_jointBit},
                 {4, b2Draw::e_centerOfMassBit},
                 {8, b2Draw::e_aabbBit},
                 {16, 0},
                 {32, 0},
                 {64, b2Draw::e_pairBit},
                 {1 | 4, b2Draw::e_shapeBit | b2Draw::e_centerOfMassBit},
                 {0x7F, 0x1F},
                 {0x80, 0}};
    for (const auto& c : cases) EXPECT_EQ(CPhysicsDebugRender::LibraryFlags(c.game), c.library) << c.game;
}

TEST_F(PhysicsDrawTest, ShapesAndCentresOfMassDrawOnlyWhatTheirFlagsAsk) {
    Box(b2_dynamicBody, 10, 20);
    // Nothing is recorded for these two flags, so the next draw needs no ClearRecords().
    world_->DrawDebug(PHYSICS_DEBUG_OBB | PHYSICS_DEBUG_CORE_SHAPES);
    EXPECT_TRUE(Vertices().empty());
    world_->DrawDebug(PHYSICS_DEBUG_SHAPES);
    std::vector<Drawn> v = Vertices();
    EXPECT_EQ(CountOf(v, PR_TRIANGLELIST), 6u);  // the box as a fan of two triangles
    EXPECT_EQ(CountOf(v, PR_LINELIST), 0u);
    for (const Drawn& d : v) {
        // The centre at 10 m lands on 100 and the half size of 1 m is 10 pixels, so the corners
        // lie at 90 and 110; the extra 0.01 allows for rounding.
        EXPECT_NEAR(d.x, 100, 10.01);  // metres times 10
        EXPECT_NEAR(d.y, 200, 10.01);
    }
    // Without this the six triangle vertices above would be counted again, giving 12.
    ClearRecords();
    world_->DrawDebug(PHYSICS_DEBUG_SHAPES | PHYSICS_DEBUG_COMS);
    v = Vertices();
    EXPECT_EQ(CountOf(v, PR_TRIANGLELIST), 6u);
    ASSERT_EQ(CountOf(v, PR_LINELIST), 4u);  // the two axes of the centre of mass
    std::vector<uint32_t> axes;
    for (const Drawn& d : v)
        if (d.type == PR_LINELIST) axes.push_back(d.colour);
    EXPECT_EQ(axes, (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}));  // red, then blue
    EXPECT_EQ(world_->DebugRender()->GetFlags(), 0u);  // the library draws nothing on its own
}

TEST_F(PhysicsDrawTest, LibraryColoursBecomeDrawColoursWithFullChannelsKeptFull) {
    CPhysicsDebugRender* r = world_->DebugRender();
    EXPECT_EQ(CPhysicsDebugRender::Colour(b2Color(0.5f, 0.5f, 0.5f)), 0x808080);
    // Red is the low byte of a draw colour: 1 gives 0xFF, 0.25 gives 0x40 in the middle byte, and
    // blue stays 0.
    EXPECT_EQ(CPhysicsDebugRender::Colour(b2Color(1, 0.25f, 0)), 0x0040FF);
    EXPECT_EQ(CPhysicsDebugRender::Colour(b2Color(1, 1, 1)), 0xFFFFFF);  // white stays white
    // Negative and NaN channels become 0 and 2 is held at 255, so only the blue byte is set.
    EXPECT_EQ(CPhysicsDebugRender::Colour(b2Color(-1, NAN, 2)), 0xFF0000);
    r->DrawSegment(b2Vec2(1, 2), b2Vec2(3, 4), b2Color(0.5f, 0.5f, 0.5f));
    const std::vector<Drawn> v = Vertices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].colour, 0xFF808080);
    const float ox = g_DrawState.pixelOffsetX, oy = g_DrawState.pixelOffsetY;  // lines' own offset
    EXPECT_FLOAT_EQ(v[0].x, 10 + ox);
    EXPECT_FLOAT_EQ(v[0].y, 20 + oy);
    EXPECT_FLOAT_EQ(v[1].x, 30 + ox);
    EXPECT_FLOAT_EQ(v[1].y, 40 + oy);
}

TEST_F(PhysicsDrawTest, ABindingOutlinesItsShapesAndItsRevoluteJoints) {
    b2Body* ground = Box(b2_staticBody, 0, 0);
    b2Body* body = Box(b2_dynamicBody, 5, 5);
    CPhysicsObject binding(world_.get(), body, -1, 0, 0);
    b2RevoluteJointDef def;
    def.Initialize(ground, body, b2Vec2(5, 5));
    ASSERT_NE(Physics_CreateJoint(world_.get(), &def, PHYSICS_JOINT_REVOLUTE), nullptr);
    Draw_SetColour(0x00FF00);
    binding.DrawDebug(10);
    const std::vector<Drawn> v = Vertices();
    // Four edges of two vertices fill indices 0 to 7, so the joint's cross starts at index 8.
    ASSERT_EQ(CountOf(v, PR_LINELIST), 12u);  // four edges, then the cross
    for (const Drawn& d : v) EXPECT_EQ(d.colour, 0xFF00FF00);
    const float ox = g_DrawState.pixelOffsetX, oy = g_DrawState.pixelOffsetY;
    // The anchor at 5 m is pixel 50 and the cross reaches 2 pixels each way, so its first stroke
    // runs from (48, 48) to (52, 52).
    EXPECT_FLOAT_EQ(v[8].x, 48 + ox);
    EXPECT_FLOAT_EQ(v[8].y, 48 + oy);
    EXPECT_FLOAT_EQ(v[9].x, 52 + ox);
    EXPECT_FLOAT_EQ(v[9].y, 52 + oy);
    // The binding is a local that ends with this test, before TearDown releases the world, so it
    // is detached first.
    binding.m_pBody = nullptr;
    binding.m_pWorld = nullptr;  // the world takes the body with it
}

// ---- Particles ---------------------------------------------------------------------------------

class PhysicsParticleDrawTest : public PhysicsDrawTest {
protected:
    void SetUp() override {
        PhysicsDrawTest::SetUp();
        const uint32_t pixels[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        page_ = Texture_CreateFromData(2, 2, pixels, sizeof pixels);
        entry_ = TexturePageEntry{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, static_cast<int16_t>(page_)};
        // The sprite reaches entry_ through this pointer, so a test may change entry_ after SetUp
        // and the next draw sees it.
        frames_[0] = &entry_;
        sprite_ = Sprite_AddEmpty();
        CSprite* s = Sprite_Get(sprite_);
        s->m_frameCount = 1;
        s->m_ppTPE = frames_;
    }
    void TearDown() override {
        CSprite* s = Sprite_Get(sprite_);
        // The frame table belongs to the fixture, so it is taken off the sprite before
        // Sprite_Delete can treat it as the sprite's own.
        s->m_ppTPE = nullptr;
        s->m_frameCount = 0;
        Sprite_Delete(sprite_);
        Texture_Free(page_);
        PhysicsDrawTest::TearDown();
    }
    int32_t page_ = -1, sprite_ = -1;
    TexturePageEntry entry_{};
    TexturePageEntry* frames_[1] = {nullptr};
};

TEST_F(PhysicsParticleDrawTest, AMaskOfZeroDrawsOnlyParticlesWithoutFlags) {
    world_->CreateParticle(0, 10, 10, 0, 0, 0x0000FF, 1, 0);
    world_->CreateParticle(8, 20, 20, 0, 0, 0x00FF00, 1, 0);
    world_->CreateParticle(16, 30, 30, 0, 0, 0xFF0000, 0.5f, 3);
    world_->DrawParticles(0, 0, sprite_, 0);
    std::vector<Drawn> v = Vertices();
    // One particle is a quad of two triangles, six vertices.
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, 0xFFFF0000);  // its own red
    ClearRecords();
    // A nonzero mask adds the flagged particles to the flagless one, and category 0 does not
    // filter, since the particle of category 3 is drawn too: 3 x 6 = 18.
    world_->DrawParticles(8 | 16, 0, sprite_, 0);
    EXPECT_EQ(Vertices().size(), 18u);
    ClearRecords();
    world_->DrawParticles(8 | 16, 3, sprite_, 0);  // category 3 only
    v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // The draw colour 0xFF0000 has blue in its high byte, and alpha 0.5 x 255 = 127.5 is cut to
    // 0x7F.
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);  // blue at half alpha
    EXPECT_FLOAT_EQ(v[0].x, 30);
    ClearRecords();
    world_->DrawParticles(0, 0, sprite_, 1);  // no such frame
    world_->DrawParticles(0, 0, sprite_ + 50, 0);
    EXPECT_TRUE(Vertices().empty());
}

TEST_F(PhysicsParticleDrawTest, AFrameOfNoWidthIsDrawnOnePixelWide) {
    entry_.targetWidth = 0;
    world_->CreateParticle(0, 10, 10, 0, 0, 0xFFFFFF, 1, 0);
    world_->DrawParticles(0, 0, sprite_, 0);
    const std::vector<Drawn> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[1].x, 11);
    // Only the width is raised to 1; the height stays 2, from 10 to 12.
    EXPECT_FLOAT_EQ(v[2].y, 12);
}

TEST_F(PhysicsParticleDrawTest, TheExtendedDrawScalesTurnsAndColours) {
    world_->CreateParticle(0, 100, 100, 0, 0, 0xFFFFFF, 1, 0);
    world_->DrawParticlesExt(0, 0, sprite_, 0, 2, 3, 0, 0x00FF00, 2.0f);
    std::vector<Drawn> v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].colour, 0xFF00FF00);  // alpha held at 255
    // The particle's position is the frame's top-left corner, so 2x2 pixels scaled by 2 and 3 end
    // at (100 + 4, 100 + 6).
    EXPECT_FLOAT_EQ(v[2].x, 104);
    EXPECT_FLOAT_EQ(v[2].y, 106);
    ClearRecords();
    // The angle is in radians and the turn is about the particle's position; unturned, v[1] would
    // be the top-right corner (102, 100).
    world_->DrawParticlesExt(0, 0, sprite_, 0, 1, 1, 3.14159265f / 2, 0xFFFFFF, 1);
    v = Vertices();
    ASSERT_EQ(v.size(), 6u);
    // A quarter turn counter-clockwise on the screen: (2, 0) goes to (0, -2).
    EXPECT_NEAR(v[1].x, 100, 1e-4);
    EXPECT_NEAR(v[1].y, 98, 1e-4);
}

}  // namespace
