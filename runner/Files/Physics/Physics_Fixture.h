// Fixtures: reusable templates of a collision shape, its material, its filter
// group and the settings of the body it makes, in a table by id that outlives
// rooms. Binding one to an instance makes a library fixture from it
// (Physics_World.h).
#pragma once

#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <cstdint>
#include <vector>

class CInstance;
class b2Body;

class CPhysicsFixture {
public:
    enum Kind { NONE, CIRCLE, BOX, EDGE, POLYGON, CHAIN };

    CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Shapes (metres). Each replaces the one before; a refused size keeps it
    // and shows the error under `where`.
    bool SetCircleShape(float radius, const char* where = "physics_fixture_set_circle_shape");
    bool SetBoxShape(float halfWidth, float halfHeight, const char* where = "physics_fixture_set_box_shape");
    bool SetEdgeShape(float x1, float y1, float x2, float y2, const char* where = "physics_fixture_set_edge_shape");
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a polygon or chain point; false when the shape takes no more (a
    // polygon holds 8) or the polygon stops being convex and clockwise.
    bool AddPoint(float x, float y);
    // Every edge keeps every other point on its clockwise side (screen axes,
    // y down); else the error naming this fixture.
    bool CheckConvex();
    // Hands the points to the library shape before a library fixture is made;
    // false (with the error) when they make no shape the library can hold.
    bool FinaliseShape(CInstance* instance);

    float m_linearDamping = 0, m_angularDamping = 0;
    bool m_awake = true;
    std::vector<b2Vec2> m_points;  // polygon, chain and edge points
    bool m_kinematic = false;      // a body made with density 0 is kinematic, not static
    bool m_chainLoop = false;
    int32_t m_id = 0;
    Kind m_kind = NONE;
    b2FixtureDef m_def;  // m_def.shape points at one of the shapes below, or is null
    b2CircleShape m_circle;
    b2PolygonShape m_polygon;
    b2EdgeShape m_edge;
    b2ChainShape m_chain;
};

// A new fixture with the next id (ids start at 1 and are never reused).
CPhysicsFixture* Physics_CreateFixture();
CPhysicsFixture* Physics_GetFixture(int32_t id);
bool Physics_DeleteFixture(int32_t id);
// Frees every fixture (at exit).
void PhysicsFixtureHash_Clear();

// True when points (metres) make a polygon the library takes: 3 to 8 finite
// points whose hull, as the library builds it, keeps 3 corners and an area.
bool Physics_PolygonIsUsable(const b2Vec2* points, int32_t count);
// True when the library can give a dynamic body these fixtures a mass: the
// body's fixtures, with `replaced` taking `density` (when not null), without
// `removed`, and with `added` of `addedDensity` (when not null).
bool Physics_MassIsUsable(const b2Body* body, const b2Fixture* replaced, float density, const b2Fixture* removed,
                          const b2Shape* added, float addedDensity, bool fixedRotation);
