// Debug drawing of physics worlds, bodies and joints (see Physics_DebugRender.h).
#include "Files/Physics/Physics_DebugRender.h"

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"

namespace {

// Draws physics worlds in room pixels, in two separate ways. For a whole world, the flags are
// translated and the library calls back into the renderer's draw methods, which scale metres to
// pixels and set the colour for each shape. For a single body, its fixtures and joints are walked
// directly and outlined in whatever draw colour is current, with the caller supplying the pixels
// per metre.
constexpr int32_t TRANSFORM_RED = 255, TRANSFORM_BLUE = 0xFF0000;
// Being in metres, the axes grow with the world's scale: at 20 pixels per metre they are 8 pixels
// long.
constexpr float TRANSFORM_LENGTH = 0.4f;  // metres

int32_t Channel(float c) {
    const float v = std::trunc(c * 256.0f);
    // Written as a negated test so that NaN gives 0 as well as negative values; casting NaN to an
    // integer would be undefined.
    if (!(v > 0)) return 0;
    // 0.5 gives 128, while 1.0 gives 256 and is held to 255.
    return v >= 255 ? 255 : static_cast<int32_t>(v);
}

}  // namespace

// Translates bit by bit because the two sets of flags are numbered independently; a flag without a
// library counterpart is dropped.
uint32_t CPhysicsDebugRender::LibraryFlags(uint32_t gameFlags) {
    uint32_t flags = 0;
    if (gameFlags & PHYSICS_DEBUG_SHAPES) flags |= e_shapeBit;
    if (gameFlags & PHYSICS_DEBUG_JOINTS) flags |= e_jointBit;
    if (gameFlags & PHYSICS_DEBUG_COMS) flags |= e_centerOfMassBit;
    if (gameFlags & PHYSICS_DEBUG_AABB) flags |= e_aabbBit;
    if (gameFlags & PHYSICS_DEBUG_COLLISION_PAIRS) flags |= e_pairBit;
    return flags;
}

int32_t CPhysicsDebugRender::Colour(const b2Color& c) {
    return Colour_FromBytes(Channel(c.r), Channel(c.g), Channel(c.b));
}

// The world's scale is metres per pixel, so this is its inverse: a scale of 0.05 gives 20 pixels
// per metre.
float CPhysicsDebugRender::PixelsPerMetre() const { return 1.0f / m_pWorld->m_scale; }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32_t count, const b2Color& colour) {
    const float f = PixelsPerMetre();
    Draw_SetColour(Colour(colour));
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2& a = v[i];
        // The modulo closes the outline: with 4 vertices the last edge runs from 3 back to 0.
        const b2Vec2& b = v[(i + 1) % count];
        Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32_t count, const b2Color& colour) {
    const float f = PixelsPerMetre();
    Draw_SetColour(Colour(colour));
    // A fan around vertex 0: 4 vertices give triangles 0-1-2 and 0-2-3, fewer than 3 give none.
    // This fills the shape correctly because the library's polygons are convex.
    for (int32_t i = 1; i + 1 < count; ++i)
        Draw_Triangle(v[0].x * f, v[0].y * f, v[i].x * f, v[i].y * f, v[i + 1].x * f, v[i + 1].y * f, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
    const float f = PixelsPerMetre();
    Draw_SetColour(Colour(colour));
    Draw_Ellipse((c.x - r) * f, (c.y - r) * f, (c.x + r) * f, (c.y + r) * f, true);
}

// The axis is ignored, so a filled circle doesn't show its body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
    const float f = PixelsPerMetre();
    Draw_SetColour(Colour(colour));
    Draw_Ellipse((c.x - r) * f, (c.y - r) * f, (c.x + r) * f, (c.y + r) * f, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    const float f = PixelsPerMetre();
    Draw_SetColour(Colour(colour));
    Draw_Line(p1.x * f, p1.y * f, p2.x * f, p2.y * f);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const float f = PixelsPerMetre();
    const b2Vec2 p = xf.p;
    const b2Vec2 x = p + TRANSFORM_LENGTH * xf.q.GetXAxis();
    const b2Vec2 y = p + TRANSFORM_LENGTH * xf.q.GetYAxis();
    Draw_SetColour(TRANSFORM_RED);
    Draw_Line(p.x * f, p.y * f, x.x * f, x.y * f);
    Draw_SetColour(TRANSFORM_BLUE);
    Draw_Line(p.x * f, p.y * f, y.x * f, y.y * f);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
    // The size is already in pixels, so half of it is added after scaling and the cross looks the
    // same at any world scale.
    const float f = PixelsPerMetre(), h = size / 2;
    Draw_SetColour(Colour(colour));
    Draw_Line(p.x * f - h, p.y * f - h, p.x * f + h, p.y * f + h);
    Draw_Line(p.x * f - h, p.y * f + h, p.x * f + h, p.y * f - h);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius, const uint32_t* colours, int32_t count) {
    const float f = PixelsPerMetre(), r = radius * f;
    for (int32_t i = 0; i < count; ++i) {
        // RGBA bytes in memory order: red is the low byte.
        const uint32_t c = colours ? colours[i] : 0xFFFFFFFFu;
        // Draw colours also keep red in the low byte, so masking off alpha is enough and no
        // channels need swapping.
        Draw_SetColour(static_cast<int32_t>(c & 0xFFFFFF));
        const float x = centres[i].x * f, y = centres[i].y * f;
        Draw_Ellipse(x - r, y - r, x + r, y + r, true);
    }
}

// ---- The world and the bindings ---------------------------------------------------------------

void CPhysicsWorld::DrawDebug(uint32_t flags) {
    // The library reads these flags during DebugDraw to decide which callbacks to make, so they
    // must be set first. They go back to 0 afterwards, so each call draws only what its own flags
    // ask for.
    m_pDebugRender->SetFlags(CPhysicsDebugRender::LibraryFlags(flags & 0xFF));
    m_pWorld->DebugDraw();
    m_pDebugRender->SetFlags(0);
}

void CPhysicsObject::DrawDebug(float pixelsPerMetre) {
    // The one check for a missing body: DrawShapes and DrawJoints use it unchecked.
    if (!m_pBody) return;
    DrawShapes(pixelsPerMetre);
    DrawJoints(pixelsPerMetre);
}

void CPhysicsObject::DrawShapes(float f) {
    const b2Transform& xf = m_pBody->GetTransform();
    for (const b2Fixture* fixture = m_pBody->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
        const b2Shape* shape = fixture->GetShape();
        if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32_t n = polygon->m_count;
            for (int32_t i = 0; i < n; ++i) {
                // Vertices are stored relative to the body, so the transform turns and moves them
                // into the world before scaling.
                const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
                const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % n]);
                Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
            }
        } else if (shape->GetType() == b2Shape::e_circle) {
            const b2Vec2 c = b2Mul(xf, static_cast<const b2CircleShape*>(shape)->m_p);
            const float r = shape->m_radius;
            Draw_Ellipse((c.x - r) * f, (c.y - r) * f, (c.x + r) * f, (c.y + r) * f, true);
        }
    }
}

void CPhysicsObject::DrawJoints(float f) {
    // A joint is in the edge lists of both its bodies, so drawing both bodies draws it twice.
    for (b2JointEdge* edge = m_pBody->GetJointList(); edge; edge = edge->next) {
        b2Joint* j = edge->joint;
        const CPhysicsJoint* record = Physics_FindJoint(j);
        // A joint without a record gets kind 0.
        const int32_t kind = record ? record->m_kind : 0;
        // Scaled here once, so the offsets of 2 below are pixels and the revolute cross is 4
        // pixels wide at any scale.
        const b2Vec2 a = f * j->GetAnchorA(), b = f * j->GetAnchorB();
        switch (kind) {
            case PHYSICS_JOINT_REVOLUTE:
                Draw_Line(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
                Draw_Line(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
                break;
            case PHYSICS_JOINT_PRISMATIC: {
                const b2Vec2 p = f * m_pBody->GetPosition();
                Draw_Line(a.x, a.y, p.x, p.y);
                break;
            }
            case PHYSICS_JOINT_DISTANCE: Draw_Line(a.x, a.y, b.x, b.y); break;
            case PHYSICS_JOINT_PULLEY: {
                // The cast relies on the record's kind matching the library's joint type.
                const auto* pulley = static_cast<const b2PulleyJoint*>(j);
                const b2Vec2 ga = f * pulley->GetGroundAnchorA(), gb = f * pulley->GetGroundAnchorB();
                const bool first = j->GetBodyA() == m_pBody;
                // Anchor A belongs to body A, so this picks the rope end on the body being drawn,
                // with its own ground anchor. The other end is drawn when the other body is; the
                // line between the ground anchors is drawn for either.
                const b2Vec2 mine = first ? a : b, ground = first ? ga : gb;
                Draw_Line(mine.x, mine.y, ground.x, ground.y);
                Draw_Line(ga.x, ga.y, gb.x, gb.y);
                break;
            }
            default: break;
        }
    }
}
