// Debug drawing of a physics world: the library draws through this renderer,
// which turns metres into room pixels by the world's scale and library
// colours into draw colours, and draws with the runner's 2D primitives.
#pragma once

#include <box2d/b2_draw.h>

#include <cstdint>

class CPhysicsWorld;

// The debug flags of physics_world_draw_debug.
enum : uint32_t {
    PHYSICS_DEBUG_SHAPES = 1,
    PHYSICS_DEBUG_JOINTS = 2,
    PHYSICS_DEBUG_COMS = 4,
    PHYSICS_DEBUG_AABB = 8,
    PHYSICS_DEBUG_OBB = 16,          // draws nothing
    PHYSICS_DEBUG_CORE_SHAPES = 32,  // draws nothing
    PHYSICS_DEBUG_COLLISION_PAIRS = 64,
};

class CPhysicsDebugRender final : public b2Draw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_pWorld(world) {}

    // The library flags the game's debug flags switch on.
    static uint32_t LibraryFlags(uint32_t gameFlags);
    // A library colour as a draw colour (0xBBGGRR): each channel times 256,
    // truncated, held to 0..255 (so that 1.0 is full, not 0).
    static int32_t Colour(const b2Color& colour);

    void DrawPolygon(const b2Vec2* vertices, int32_t count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32_t count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    // A cross of `size` pixels.
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // Each particle an outlined circle of the radius, in its colour (RGBA
    // bytes, alpha ignored); white when there are no colours.
    void DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32_t count);

private:
    float PixelsPerMetre() const;
    const CPhysicsWorld* m_pWorld;
};
