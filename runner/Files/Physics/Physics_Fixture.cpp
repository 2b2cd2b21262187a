// Fixture templates and their table (see Physics_Fixture.h).
#include "Files/Physics/Physics_Fixture.h"

#include <box2d/b2_body.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Physics/Physics_Guard.h"
#include "Files/Value/Code_Error.h"

namespace {

// Keeps collision templates in a table by id and turns what scripts describe into shapes the
// library will take. A template gets its kind from one of the shape setters: circle, box and edge
// are complete at once, while polygon and chain gather points through AddPoint until FinaliseShape
// hands them to the library shape. Setters test their input before they write, so a refusal leaves
// the template as it was. The two free checks at the end replay the library's own arithmetic, so
// that a polygon or mass it would assert on is turned down first.
int32_t g_FixtureCounter = 0;
// Owns its fixtures: what is left at exit goes with the table.
std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>>& Fixtures() {
    // Built on the first call. 1024 is the starting bucket count, not a limit.
    static std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> table(1024);
    return table;
}

// Gives an empty string when a link is null, as the result goes straight to a %s.
const char* ObjectName(const CInstance* instance) {
    return instance && instance->m_pObject && instance->m_pObject->m_pName ? instance->m_pObject->m_pName : "";
}

bool UsablePoint(const b2Vec2& p) { return Physics_IsUsable(p.x) && Physics_IsUsable(p.y); }

// The smallest area a polygon keeps: the library's own limit with room for the
// rounding of its two area sums.
constexpr float MIN_POLYGON_AREA = 4 * b2_epsilon;

}  // namespace

CPhysicsFixture::CPhysicsFixture() {
    m_def.friction = 0.2f;
    m_def.restitution = 0;
    m_def.density = 0;
    m_def.isSensor = false;
    m_def.filter.categoryBits = 1;
    m_def.filter.maskBits = 0xFFFF;
    m_def.filter.groupIndex = 0;
    // Stays null until a setter points it at one of the template's own shapes. Copying is deleted
    // for this reason too: a copy would point into the original.
    m_def.shape = nullptr;
}

bool CPhysicsFixture::SetCircleShape(float radius, const char* where) {
    // Written as a negated comparison so that NaN, which compares false, is refused as well.
    if (!(radius > 0) || !Physics_IsUsable(radius))
        return Physics_Refuse(where, "the radius must be a finite number above 0");
    m_points.clear();
    m_circle.m_p.SetZero();
    m_circle.m_radius = radius;
    m_kind = CIRCLE;
    m_def.shape = &m_circle;
    return true;
}

bool CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight, const char* where) {
    // The area is that of the full box, 2 * halfWidth by 2 * halfHeight. Half sizes of 0.0003 give
    // 3.6e-7, under the limit of about 4.8e-7, and are refused although both are above 0.
    if (!Physics_IsUsable(halfWidth) || !Physics_IsUsable(halfHeight) || !(halfWidth > 0) || !(halfHeight > 0) ||
        !(4 * halfWidth * halfHeight > MIN_POLYGON_AREA))
        return Physics_Refuse(where, "the half width and half height must be finite numbers above 0");
    m_points.clear();
    m_polygon.SetAsBox(halfWidth, halfHeight);
    m_kind = BOX;
    m_def.shape = &m_polygon;
    return true;
}

bool CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2, const char* where) {
    const b2Vec2 a(x1, y1), b(x2, y2);
    if (!UsablePoint(a) || !UsablePoint(b)) return Physics_Refuse(where, "the points must be finite numbers");
    // Squared lengths are compared, which saves a root. With the library's default slop of 0.005,
    // points 0.004 apart are refused.
    if (!(b2DistanceSquared(a, b) > b2_linearSlop * b2_linearSlop))
        return Physics_Refuse(where, "the two points of an edge must lie apart");
    m_points.assign({a, b});
    m_edge.SetTwoSided(a, b);
    m_edge.m_radius = b2_polygonRadius;
    m_kind = EDGE;
    m_def.shape = &m_edge;
    return true;
}

void CPhysicsFixture::SetPolygonShape() {
    m_points.clear();
    m_points.reserve(b2_maxPolygonVertices);
    // Box and polygon share m_polygon, so the corners of an earlier box are dropped here. The
    // shape has none until FinaliseShape sets them.
    m_polygon.m_count = 0;
    m_polygon.m_radius = b2_polygonRadius;
    m_kind = POLYGON;
    m_def.shape = &m_polygon;
}

void CPhysicsFixture::SetChainShape(bool loop) {
    m_points.clear();
    m_points.reserve(8);
    m_chain.Clear();
    m_chain.m_radius = b2_polygonRadius;
    m_chainLoop = loop;
    m_kind = CHAIN;
    m_def.shape = &m_chain;
}

bool CPhysicsFixture::AddPoint(float x, float y) {
    if (m_kind == POLYGON) {
        // A full polygon refuses quietly, whereas a failed CheckConvex shows an error.
        if (m_points.size() >= static_cast<size_t>(b2_maxPolygonVertices)) return false;
        m_points.emplace_back(x, y);
        // The point is already stored when the test runs, so a false result doesn't take it out.
        // Its size is not tested here but in FinaliseShape.
        return CheckConvex();
    }
    if (m_kind == CHAIN) {
        // Grows by half: a capacity of 8 becomes 13, then 20. The + 1 makes the growth work from a
        // capacity of 0 too.
        if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() * 3 / 2 + 1);
        m_points.emplace_back(x, y);
        return true;
    }
    return false;
}

// Takes the cross product of each edge with the way to each other point. For (0,0), (1,0), (1,1)
// the first edge is (1,0) and d is (1,1), giving 1, which passes; with the last two points swapped
// it gives -1. Points in line or repeated give 0 and fail as well.
bool CPhysicsFixture::CheckConvex() {
    const size_t n = m_points.size();
    if (n < 3) return true;
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 e = m_points[(i + 1) % n] - m_points[i];
        for (size_t j = 0; j < n; ++j) {
            // The edge's own two ends would give 0 and fail the test.
            if (j == i || j == (i + 1) % n) continue;
            const b2Vec2 d = m_points[j] - m_points[i];
            if (!(d.y * e.x - d.x * e.y > 0)) {
                char message[256];
                std::snprintf(message, sizeof message,
                              "ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
                Error_ShowAction(message, false);
                return false;
            }
        }
    }
    return true;
}

// Circle, box and edge pass straight through, as does a template without a shape, whose
// m_def.shape is still null.
bool CPhysicsFixture::FinaliseShape(CInstance* instance) {
    char message[1024];
    if (m_kind == POLYGON) {
        if (m_points.size() <= 2) {
            std::snprintf(message, sizeof message, "Too few vertices in polygon shape fixture for %s",
                          ObjectName(instance));
            Error_Raise("%s", message);
            return false;
        }
        if (!Physics_PolygonIsUsable(m_points.data(), static_cast<int32_t>(m_points.size()))) {
            std::snprintf(message, sizeof message,
                          "the polygon of fixture %d for %s has points too close together or no area", m_id,
                          ObjectName(instance));
            return Physics_Refuse("physics_fixture_bind", message);
        }
        m_polygon.Set(m_points.data(), static_cast<int32_t>(m_points.size()));
        m_polygon.m_radius = b2_polygonRadius;
    } else if (m_kind == CHAIN) {
        const size_t n = m_points.size();
        bool usable = n >= (m_chainLoop ? 3u : 2u);
        for (size_t i = 0; usable && i < n; ++i) usable = UsablePoint(m_points[i]);
        for (size_t i = 1; usable && i < n; ++i)
            usable = b2DistanceSquared(m_points[i - 1], m_points[i]) > b2_linearSlop * b2_linearSlop;
        // A loop has one more edge, from the last point back to the first: of four edges the loop
        // above measures three, and this the fourth. A usable loop has at least 3 points, so the
        // indices are valid.
        if (usable && m_chainLoop)
            usable = b2DistanceSquared(m_points[n - 1], m_points[0]) > b2_linearSlop * b2_linearSlop;
        if (!usable) {
            std::snprintf(message, sizeof message,
                          "the chain of fixture %d for %s needs %s finite points, each apart from the next", m_id,
                          ObjectName(instance), m_chainLoop ? "3 or more" : "2 or more");
            return Physics_Refuse("physics_fixture_bind", message);
        }
        // The library asserts that a chain is empty before it is built, so a template finalised a
        // second time must be cleared first.
        m_chain.Clear();
        if (m_chainLoop) m_chain.CreateLoop(m_points.data(), static_cast<int32_t>(n));
        else m_chain.CreateChain(m_points.data(), static_cast<int32_t>(n), m_points[0], m_points[n - 1]);
        m_chain.m_radius = b2_polygonRadius;
    }
    return true;
}

CPhysicsFixture* Physics_CreateFixture() {
    auto f = std::make_unique<CPhysicsFixture>();
    f->m_id = ++g_FixtureCounter;
    // The table holds pointers, so this address stays good when the table grows, until the fixture
    // is deleted.
    CPhysicsFixture* made = f.get();
    Fixtures()[made->m_id] = std::move(f);
    return made;
}

CPhysicsFixture* Physics_GetFixture(int32_t id) {
    auto it = Fixtures().find(id);
    return it == Fixtures().end() ? nullptr : it->second.get();
}

bool Physics_DeleteFixture(int32_t id) {
    auto it = Fixtures().find(id);
    if (it == Fixtures().end()) return false;
    Fixtures().erase(it);
    return true;
}

// The counter is left alone, so later fixtures don't take up old ids.
void PhysicsFixtureHash_Clear() { Fixtures().clear(); }

bool Physics_PolygonIsUsable(const b2Vec2* points, int32_t count) {
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    // The library's own steps: weld near points, wrap the hull, then its edges
    // and its area must not vanish.
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!UsablePoint(points[i])) return false;
        bool unique = true;
        // Points closer than half the slop count as one, 0.0025 by default, so three given points
        // can leave two and be refused.
        for (int32_t j = 0; j < n && unique; ++j)
            unique = !(b2DistanceSquared(points[i], ps[j]) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop));
        if (unique) ps[n++] = points[i];
    }
    if (n < 3) return false;
    // Starts from the rightmost point, the lowest y among equals, which is sure to be a corner of
    // the hull.
    int32_t i0 = 0;
    float x0 = ps[0].x;
    for (int32_t i = 1; i < n; ++i)
        if (ps[i].x > x0 || (ps[i].x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = ps[i].x;
        }
    int32_t hull[b2_maxPolygonVertices];
    int32_t m = 0, ih = i0;
    for (;;) {
        if (m >= n) return false;  // the wrap does not close: the library would run past its hull
        hull[m] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            // A negative cross product means j lies outside the line to the candidate, so j
            // replaces it. For points in line the farther wins: from (0,0), (2,0) replaces (1,0),
            // which is then no corner.
            const b2Vec2 r = ps[ie] - ps[hull[m]], v = ps[j] - ps[hull[m]];
            const float c = b2Cross(r, v);
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        if (ie == i0) break;
    }
    if (m < 3) return false;
    b2Vec2 vs[b2_maxPolygonVertices];
    for (int32_t i = 0; i < m; ++i) vs[i] = ps[hull[i]];
    float area = 0;
    for (int32_t i = 0; i < m; ++i) {
        const b2Vec2 edge = vs[i + 1 < m ? i + 1 : 0] - vs[i];
        if (!(edge.LengthSquared() > b2_epsilon * b2_epsilon)) return false;
        const b2Vec2 e1 = vs[i] - vs[0], e2 = (i + 1 < m ? vs[i + 1] : vs[0]) - vs[0];
        // Sums a fan of triangles from corner 0; the first and last terms are 0. A unit square
        // gives 0.5 + 0.5 = 1.
        area += 0.5f * b2Cross(e1, e2);
    }
    return area > MIN_POLYGON_AREA;
}

bool Physics_MassIsUsable(const b2Body* body, const b2Fixture* replaced, float density, const b2Fixture* removed,
                          const b2Shape* added, float addedDensity, bool fixedRotation) {
    // The library's mass reset, in its own order: a dynamic body's inertia
    // about its centre must stay above 0.
    float mass = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    auto add = [&](const b2Shape* shape, float d) {
        // A shape without density adds neither mass nor inertia.
        if (d == 0) return;
        b2MassData md;
        shape->ComputeMass(&md, d);
        mass += md.mass;
        centre += md.mass * md.center;
        inertia += md.I;
    };
    if (body)
        for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
            if (f != removed) add(f->GetShape(), f == replaced ? density : f->GetDensity());
    if (added) add(added, addedDensity);
    if (!std::isfinite(mass) || !std::isfinite(inertia)) return false;
    if (mass > 0) centre *= 1.0f / mass;
    if (inertia > 0 && !fixedRotation) {
        // The sum so far is about the body's origin; this moves it to the centre of mass. A small
        // shape far from the origin can lose its own inertia to rounding here, which is the case
        // refused.
        inertia -= mass * b2Dot(centre, centre);
        return inertia > 0;
    }
    return true;
}
