// The physics world's fluid particles and their solver (see Physics_Particles.h).
#include "Files/Physics/Physics_Particles.h"

#include <box2d/b2_body.h>
#include <box2d/b2_chain_shape.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_edge_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Files/Physics/Physics_Guard.h"

namespace {

// Moves element ranges of every particle array together.
template <typename F>
void EachArray(CPhysicsParticleSystem& s, F f) {
    // The arrays run in parallel: index i is the same particle in each. An array missing here
    // would fall out of step when particles are compacted or groups joined.
    f(s.m_flags);
    f(s.m_position);
    f(s.m_velocity);
    f(s.m_colour);
    f(s.m_userData);
    f(s.m_group);
}

// The cell of a coordinate, given the inverse of the cell size.
int64_t CellOf(float v, double inverse) {
    // Rounding down, not towards zero, keeps the cells equally wide across the origin: -0.5 falls
    // in cell -1 and 0.5 in cell 0 for cells of width 1.
    const double c = std::floor(static_cast<double>(v) * inverse);
    // The clamp keeps the conversion to an integer defined for huge or infinite values, and leaves
    // room to add or subtract neighbouring cells.
    return static_cast<int64_t>(std::clamp(c, -1e15, 1e15));
}

uint32_t HashCell(int64_t x, int64_t y) {
    // Negative coordinates wrap to unsigned, which is well defined. The upper half of the mix is
    // kept because the high bits of a product depend on more of the input bits than the low ones.
    const uint64_t h =
        static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(h >> 32);
}

// The closest point of segment a-b to p.
b2Vec2 ClosestOnSegment(b2Vec2 p, b2Vec2 a, b2Vec2 b) {
    const b2Vec2 e = b - a;
    const float len2 = b2Dot(e, e);
    // A segment without length would divide by zero below; either end is the answer.
    if (len2 <= 0) return a;
    // The clamp keeps the result between the ends: for a (0, 0) and b (4, 0), p (1, 2) gives t
    // 0.25 and the point (1, 0), while p (5, 2) gives 1.25, cut to 1, which is b.
    const float t = std::clamp(b2Dot(p - a, e) / len2, 0.0f, 1.0f);
    return a + t * e;
}

// Where p (local to the shape) lies against a convex polygon, segment or
// circle: the signed distance to its surface (negative inside) and the
// outward normal there. False when p is farther than `reach`.
bool Separation(const b2Shape* shape, int32_t child, b2Vec2 p, float reach, float* distance, b2Vec2* normal) {
    // The shared ending of the cases: the surface lies `radius` out from the nearest point q. When
    // p sits on q there is no direction to take, so the caller's fallback serves as the normal.
    auto fromPoint = [&](b2Vec2 q, float radius, b2Vec2 fallback) {
        const b2Vec2 d = p - q;
        const float len = d.Length();
        *distance = len - radius;
        *normal = len > b2_epsilon ? (1.0f / len) * d : fallback;
        return *distance < reach;
    };
    switch (shape->GetType()) {
        case b2Shape::e_circle: {
            const auto* c = static_cast<const b2CircleShape*>(shape);
            return fromPoint(c->m_p, c->m_radius, b2Vec2(0, -1));
        }
        case b2Shape::e_polygon: {
            const auto* poly = static_cast<const b2PolygonShape*>(shape);
            const int32_t n = poly->m_count;
            // The face with the greatest separation decides. If that is negative, p is inside and
            // this is the shallowest way out: in a box from -1 to 1, p (0.5, 0) gives -0.5 for the
            // right face and less for the others.
            int32_t best = 0;
            float most = -b2_maxFloat;
            for (int32_t i = 0; i < n; ++i) {
                const float s = b2Dot(poly->m_normals[i], p - poly->m_vertices[i]);
                if (s > most) most = s, best = i;
            }
            // The distance to a face's plane is never more than the distance to the polygon, so
            // this drops distant points before the costlier search over the edges.
            if (most > reach + poly->m_radius) return false;
            if (most <= 0) {
                *distance = most - poly->m_radius;
                *normal = poly->m_normals[best];
                return true;
            }
            // Outside near a corner the face's plane is closer than the polygon itself: for a box
            // from -1 to 1 and p (2, 2) the separation is 1 but the corner is about 1.41 away. So
            // the nearest point of every edge is compared.
            b2Vec2 closest = poly->m_vertices[0];
            float nearest = b2_maxFloat;
            for (int32_t i = 0; i < n; ++i) {
                const b2Vec2 q = ClosestOnSegment(p, poly->m_vertices[i], poly->m_vertices[(i + 1) % n]);
                const float d = b2DistanceSquared(p, q);
                if (d < nearest) nearest = d, closest = q;
            }
            return fromPoint(closest, poly->m_radius, poly->m_normals[best]);
        }
        case b2Shape::e_edge: {
            const auto* e = static_cast<const b2EdgeShape*>(shape);
            // The vector perpendicular to the edge, (0, -1) for an edge from (0, 0) to (1, 0). It
            // matters only when p lies on the segment itself; otherwise the normal points from the
            // segment to p, so an edge pushes to either side.
            const b2Vec2 side = b2Cross(e->m_vertex2 - e->m_vertex1, 1.0f);
            return fromPoint(ClosestOnSegment(p, e->m_vertex1, e->m_vertex2), e->m_radius,
                             side.LengthSquared() > 0 ? (1.0f / side.Length()) * side : b2Vec2(0, -1));
        }
        case b2Shape::e_chain: {
            // One link of the chain is copied into a local edge and handled by the edge case; an
            // edge has a single child, hence the 0.
            b2EdgeShape edge;
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            return Separation(&edge, 0, p, reach, distance, normal);
        }
        default: return false;
    }
}

struct FixtureCollector : b2QueryCallback {
    explicit FixtureCollector(std::vector<b2Fixture*>* out) : m_out(out) {}
    bool ReportFixture(b2Fixture* fixture) override {
        // Sensors are left out, so particles pass through them. Returning true asks the library to
        // go on to the next fixture.
        if (!fixture->IsSensor()) m_out->push_back(fixture);
        return true;
    }
    std::vector<b2Fixture*>* m_out;
};

}  // namespace

int32_t CPhysicsParticleSystem::Limit() const {
    // A maximum of 0 or less means no limit of its own, leaving only the hard one, which also caps
    // a larger maximum.
    return m_maxCount > 0 ? std::min(m_maxCount, PARTICLE_HARD_LIMIT) : PARTICLE_HARD_LIMIT;
}

float CPhysicsParticleSystem::ParticleMass() const { return m_density * Stride() * Stride(); }

int32_t CPhysicsParticleSystem::CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, uint32_t colour,
                                               int32_t userData) {
    // Particles marked as destroyed still count here until Compact removes them, so room they
    // leave is not available before the next step.
    if (Count() >= Limit()) return -1;
    // Only DestroyParticle may set this flag, because it also sets m_hasZombies; a particle born
    // with it could be passed over by Compact.
    m_flags.push_back(flags & ~PARTICLE_FLAG_ZOMBIE);
    m_position.push_back(position);
    m_velocity.push_back(velocity);
    m_colour.push_back(colour);
    m_userData.push_back(userData);
    // -1 is no group; CreateGroup overwrites it straight after the call.
    m_group.push_back(-1);
    // The index holds only until Compact or JoinGroups moves the particles.
    return Count() - 1;
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= Count()) return;
    // The particle is only marked. Nothing moves before Compact at the start of the next step, so
    // callers may destroy particles while they loop over indices.
    m_flags[static_cast<size_t>(index)] |= PARTICLE_FLAG_ZOMBIE;
    m_hasZombies = true;
}

int32_t CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    int32_t n = 0;
    // Particles already marked are skipped, so the result counts only those that this call
    // destroys.
    for (int32_t i = 0; i < Count(); ++i)
        if (!(m_flags[static_cast<size_t>(i)] & PARTICLE_FLAG_ZOMBIE) &&
            shape.TestPoint(xf, m_position[static_cast<size_t>(i)]))
            DestroyParticle(i), ++n;
    return n;
}

// ---- Groups ------------------------------------------------------------------------------------

int32_t CPhysicsParticleSystem::TakeSlot() {
    if (m_freeSlots.empty()) {
        const int32_t n = GroupSlotCount();
        // The table grows by about half, by one slot at the least: 0, 1, 3, 6, 10. The records are
        // held by pointer, so growing does not move them.
        const int32_t grown = std::max(n + 1, (n * 3 + 3) / 2);
        m_groups.resize(static_cast<size_t>(grown));
        for (int32_t s = n; s < grown; ++s) m_freeSlots.push(s);
    }
    const int32_t slot = m_freeSlots.top();
    m_freeSlots.pop();
    return slot;
}

void CPhysicsParticleSystem::FreeSlot(int32_t slot) {
    // The record is deleted and its number becomes available to a later group, so pointers to the
    // record and labels with this number must not be used after the call.
    m_groups[static_cast<size_t>(slot)].reset();
    m_freeSlots.push(slot);
}

PhysicsParticleGroup* CPhysicsParticleSystem::Group(int32_t slot) {
    // A free slot and a number out of range both give null, so the -1 of an ungrouped particle can
    // be passed without a check.
    return slot >= 0 && slot < GroupSlotCount() ? m_groups[static_cast<size_t>(slot)].get() : nullptr;
}
const PhysicsParticleGroup* CPhysicsParticleSystem::Group(int32_t slot) const {
    return slot >= 0 && slot < GroupSlotCount() ? m_groups[static_cast<size_t>(slot)].get() : nullptr;
}

int32_t CPhysicsParticleSystem::CreateGroup(const PhysicsParticleGroupDef& def) {
    const float stride = Stride();
    // The points are gathered in the shape's own space before the system is touched, so both
    // refusals below leave it unchanged.
    std::vector<b2Vec2> lattice;
    if (def.shape) {
        const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
        for (int32_t child = 0; child < def.shape->GetChildCount(); ++child) {
            b2AABB box;
            def.shape->ComputeAABB(&box, identity, child);
            // The lattice is aligned to multiples of the spacing, not to the shape. With spacing
            // 0.5 and a box from 0.3 to 1.4, x0 is 0 and there are 3 - 0 + 1 = 4 columns, at 0,
            // 0.5, 1 and 1.5.
            const double x0 = std::floor(box.lowerBound.x / stride), y0 = std::floor(box.lowerBound.y / stride);
            const double columns = std::ceil(box.upperBound.x / stride) - x0 + 1;
            const double rows = std::ceil(box.upperBound.y / stride) - y0 + 1;
            // The lattice is counted before it is filled: a shape that would
            // overfill the system makes no group.
            if (!(columns * rows <= static_cast<double>(Limit()))) return -1;
            for (int64_t r = 0; r < static_cast<int64_t>(rows); ++r)
                for (int64_t c = 0; c < static_cast<int64_t>(columns); ++c) {
                    const b2Vec2 p(static_cast<float>((x0 + static_cast<double>(c)) * stride),
                                   static_cast<float>((y0 + static_cast<double>(r)) * stride));
                    // The bounding box adds points outside the shape, which are dropped here.
                    // Points on the upper bounds are left out too: a box from 0 to 1 at spacing
                    // 0.5 gets columns 0 and 0.5.
                    if (p.x < box.upperBound.x && p.y < box.upperBound.y && def.shape->TestPoint(identity, p))
                        lattice.push_back(p);
                }
        }
    }
    // The whole lattice must fit, so that no CreateParticle below can fail and leave a group with
    // gaps. The sum is made in 64 bits so that it cannot overflow.
    if (Count() + static_cast<int64_t>(lattice.size()) > Limit()) return -1;
    // The slot is taken after the last refusal; taken earlier, it would be lost on a return of -1.
    const int32_t slot = TakeSlot();
    auto group = std::make_unique<PhysicsParticleGroup>();
    // The new particles are all appended, so the group is one unbroken run from first to first +
    // count. The other group methods depend on that.
    group->first = Count();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->destroyAutomatically = def.destroyAutomatically;
    group->userData = def.userData;
    group->position = def.position;
    group->angle = def.angle;
    const b2Transform xf(def.position, b2Rot(def.angle));
    for (const b2Vec2& local : lattice) {
        const b2Vec2 p = b2Mul(xf, local);
        // The spin adds a velocity at right angles to the arm from the group's position: 2 radians
        // per second at an arm of (1, 0) adds (0, 2).
        const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
        CreateParticle(def.flags, p, v, def.colour, def.userData);
        m_group.back() = slot;
    }
    group->count = Count() - group->first;
    // A split equal to the start means that the whole run is new, so neighbours are linked
    // throughout it.
    Connect(group->first, group->first, Count(), std::clamp(def.strength, 0.0f, 1.0f));
    m_groups[static_cast<size_t>(slot)] = std::move(group);
    return slot;
}

void CPhysicsParticleSystem::JoinGroups(int32_t a, int32_t b) {
    PhysicsParticleGroup* ga = Group(a);
    PhysicsParticleGroup* gb = Group(b);
    // Joining a group to itself would move a run onto itself and then free the slot that is still
    // in use.
    if (!ga || !gb || a == b) return;
    // The old bounds are copied before anything moves, because the records are changed below while
    // these values are still needed.
    const int32_t a0 = ga->first, a1 = ga->first + ga->count, b0 = gb->first, b1 = gb->first + gb->count;
    const int32_t moved = gb->count;
    // B's run moves next to A's; the runs between shift by its length.
    // rotate(first, middle, last) carries [middle, last) to first and
    // [first, middle) after it.
    auto rotate = [&](int32_t first, int32_t middle, int32_t last) {
        EachArray(*this, [&](auto& v) { std::rotate(v.begin() + first, v.begin() + middle, v.begin() + last); });
        // Without springs or triangles nothing else stores particle indices, so the table of new
        // indices is not built.
        if (m_pairs.empty() && m_triads.empty()) return;
        // For rotate(3, 5, 8) index 5 becomes 3 and index 3 becomes 3 + (8 - 5) = 6; indices
        // outside the range keep their value.
        std::vector<int32_t> newIndex(static_cast<size_t>(Count()));
        for (int32_t i = 0; i < Count(); ++i)
            newIndex[static_cast<size_t>(i)] = i < first || i >= last ? i
                                               : i >= middle          ? first + (i - middle)
                                                                      : i + (last - middle);
        Renumber(newIndex);
    };
    int32_t split = 0;
    if (b0 >= a1) {
        // B lies after A. With A at 0 to 2, C at 3 to 4 and B at 5 to 7, B moves to 3 to 5 and C
        // to 6 to 7, so C's first index grows by B's length, 3.
        rotate(a1, b0, b1);
        for (auto& g : m_groups)
            if (g && g.get() != gb && g->first >= a1 && g->first < b0) g->first += moved;
        split = a1;
    } else {
        // B lies before A. B moves up to end where A begins, and the runs between move down: with
        // B at 0 to 1, C at 2 to 4 and A at 5 to 8, C starts at 0, B at 3, and A's run is widened
        // downwards to start at 3.
        rotate(b0, b1, a0);
        for (auto& g : m_groups)
            if (g && g.get() != gb && g->first >= b1 && g->first < a0) g->first -= moved;
        ga->first -= moved;
        split = a0;
    }
    ga->count += moved;
    // B's particles must take A's number before B's slot is freed and perhaps given to another
    // group.
    for (int32_t i = ga->first; i < ga->first + ga->count; ++i) m_group[static_cast<size_t>(i)] = a;
    // Springs and elastic triangles across the join hold the two together.
    Connect(ga->first, split, ga->first + ga->count, std::clamp(ga->strength, 0.0f, 1.0f));
    // This deletes B's record, so it comes last. The joined group keeps A's flags, strength,
    // position, angle and user data.
    FreeSlot(b);
}

void CPhysicsParticleSystem::Connect(int32_t from, int32_t split, int32_t to, float strength) {
    constexpr uint32_t CONNECTED = PARTICLE_FLAG_SPRING | PARTICLE_FLAG_ELASTIC;
    bool any = false;
    // Most work is skipped when no particle of the run can be linked.
    for (int32_t i = from; i < to && !any; ++i) any = m_flags[static_cast<size_t>(i)] & CONNECTED;
    if (!any) return;
    // Neighbours within a reach of one and a half lattice spacings (a square
    // of the lattice and its diagonal), found through a map of cells that wide.
    const float reach = 1.5f * Stride(), reach2 = reach * reach;
    const float diameter = 2 * m_radius, diameter2 = diameter * diameter;
    const double inverse = 1.0 / static_cast<double>(reach);
    // The key keeps only the low 32 bits of each coordinate, so cells very far apart may share
    // one. The distance test below sorts out such strangers.
    auto keyOf = [](int64_t x, int64_t y) {
        return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y);
    };
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    for (int32_t i = from; i < to; ++i) {
        const size_t k = static_cast<size_t>(i);
        if ((m_flags[k] & CONNECTED) && !(m_flags[k] & PARTICLE_FLAG_ZOMBIE))
            cells[keyOf(CellOf(m_position[k].x, inverse), CellOf(m_position[k].y, inverse))].push_back(i);
    }
    // A split at either end means that every neighbour is linked. Otherwise only links across the
    // split are made, since those within each side were made when that side was created and would
    // be doubled.
    const bool whole = split <= from || split >= to;
    auto side = [&](int32_t i) { return i < split; };
    std::vector<int32_t> near;
    for (int32_t i = from; i < to; ++i) {
        const size_t k = static_cast<size_t>(i);
        const uint32_t fi = m_flags[k];
        if (!(fi & CONNECTED) || (fi & PARTICLE_FLAG_ZOMBIE)) continue;
        const b2Vec2 pi = m_position[k];
        const int64_t cx = CellOf(pi.x, inverse), cy = CellOf(pi.y, inverse);
        near.clear();
        // A cell is as wide as the reach, so the nine cells around a particle hold every neighbour
        // in reach.
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const auto found = cells.find(keyOf(cx + dx, cy + dy));
                if (found == cells.end()) continue;
                // Taking only higher indices finds each pair from its lower particle alone, and so
                // once.
                for (int32_t j : found->second)
                    if (j > i && b2DistanceSquared(pi, m_position[static_cast<size_t>(j)]) < reach2) near.push_back(j);
            }
        // The candidates come cell by cell; sorting them makes the links independent of the cell
        // order and gives each triangle its corners in rising index order.
        std::sort(near.begin(), near.end());
        // Springs join only particles closer than a diameter, and the present distance becomes the
        // rest length.
        if (fi & PARTICLE_FLAG_SPRING)
            for (int32_t j : near) {
                const b2Vec2 pj = m_position[static_cast<size_t>(j)];
                if ((m_flags[static_cast<size_t>(j)] & PARTICLE_FLAG_SPRING) && (whole || side(i) != side(j)) &&
                    b2DistanceSquared(pi, pj) < diameter2)
                    m_pairs.push_back({i, j, b2Distance(pi, pj), strength});
            }
        // From here i is the lowest corner of each elastic triangle. Both other corners come from
        // its list, so only the side between those two still needs a distance test.
        if (!(fi & PARTICLE_FLAG_ELASTIC)) continue;
        for (size_t m = 0; m < near.size(); ++m) {
            const int32_t j = near[m];
            if (!(m_flags[static_cast<size_t>(j)] & PARTICLE_FLAG_ELASTIC)) continue;
            const b2Vec2 pj = m_position[static_cast<size_t>(j)];
            for (size_t q = m + 1; q < near.size(); ++q) {
                const int32_t l = near[q];
                const b2Vec2 pl = m_position[static_cast<size_t>(l)];
                if (!(m_flags[static_cast<size_t>(l)] & PARTICLE_FLAG_ELASTIC) || b2DistanceSquared(pj, pl) >= reach2)
                    continue;
                // A join adds only triangles with corners on both sides; one that lies wholly on a
                // side exists already.
                if (!whole && side(i) == side(j) && side(j) == side(l)) continue;
                // Three in a row hold no shape.
                if (std::fabs(b2Cross(pj - pi, pl - pi)) < 0.25f * Stride() * Stride()) continue;
                // The cross product tested above is twice the triangle's area: the spacing squared
                // for half a lattice square and 0 for a row, so a quarter of that square tells
                // them apart.
                const b2Vec2 centre = (1.0f / 3.0f) * (pi + pj + pl);
                // The corners are stored relative to their centre, so the rest shape does not
                // depend on where the group stands.
                m_triads.push_back({i, j, l, strength, pi - centre, pj - centre, pl - centre});
            }
        }
    }
}

void CPhysicsParticleSystem::Renumber(const std::vector<int32_t>& newIndex) {
    auto at = [&](int32_t i) { return newIndex[static_cast<size_t>(i)]; };
    // The list is shortened in place: `kept` never passes the entry being read, so an entry is not
    // overwritten before its turn.
    size_t kept = 0;
    for (const PhysicsParticlePair& p : m_pairs) {
        PhysicsParticlePair q = p;
        q.a = at(p.a), q.b = at(p.b);
        // A negative new index marks a particle that is gone, and the spring goes with it.
        if (q.a < 0 || q.b < 0) continue;
        // A rotation can reverse the order of the two ends. Swapping them is harmless, since a
        // spring is the same in both directions.
        if (q.a > q.b) std::swap(q.a, q.b);
        m_pairs[kept++] = q;
    }
    m_pairs.resize(kept);
    kept = 0;
    for (const PhysicsParticleTriad& t : m_triads) {
        PhysicsParticleTriad u = t;
        u.a = at(t.a), u.b = at(t.b), u.c = at(t.c);
        if (u.a < 0 || u.b < 0 || u.c < 0) continue;
        // A triangle's corners are not put back in order: each one has its own rest offset, which
        // would have to move with it.
        m_triads[kept++] = u;
    }
    m_triads.resize(kept);
}

void CPhysicsParticleSystem::DestroyGroup(int32_t slot) {
    PhysicsParticleGroup* g = Group(slot);
    if (!g) return;
    // The particles are marked and stay in the arrays until the next Compact, but the group itself
    // is gone at once.
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
        DestroyParticle(i);
        // The slot may be taken by a new group before the particles are removed, and a label left
        // here would make them look like its members.
        m_group[static_cast<size_t>(i)] = -1;
    }
    FreeSlot(slot);
}

float CPhysicsParticleSystem::GroupMass(int32_t slot) const {
    const PhysicsParticleGroup* g = Group(slot);
    // All particles weigh the same. Destroyed ones still count until Compact has rebuilt the
    // group's run.
    return g ? ParticleMass() * static_cast<float>(g->count) : 0;
}

b2Vec2 CPhysicsParticleSystem::GroupCentre(int32_t slot) const {
    const PhysicsParticleGroup* g = Group(slot);
    if (!g || g->count == 0) return b2Vec2(0, 0);
    b2Vec2 sum(0, 0);
    for (int32_t i = g->first; i < g->first + g->count; ++i) sum += m_position[static_cast<size_t>(i)];
    // With equal masses the centre of mass is the plain average of the positions. The empty group
    // was answered above, where this would divide by zero.
    return (1.0f / static_cast<float>(g->count)) * sum;
}

b2Vec2 CPhysicsParticleSystem::GroupLinearVelocity(int32_t slot) const {
    const PhysicsParticleGroup* g = Group(slot);
    if (!g || g->count == 0) return b2Vec2(0, 0);
    b2Vec2 sum(0, 0);
    for (int32_t i = g->first; i < g->first + g->count; ++i) sum += m_velocity[static_cast<size_t>(i)];
    return (1.0f / static_cast<float>(g->count)) * sum;
}

float CPhysicsParticleSystem::GroupInertia(int32_t slot) const {
    const PhysicsParticleGroup* g = Group(slot);
    if (!g) return 0;
    // The inertia is taken about the group's centre with each particle as a point: two particles
    // of mass 0.25, each 1 away from the centre, give 0.5.
    const b2Vec2 c = GroupCentre(slot);
    float sum = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        sum += b2DistanceSquared(m_position[static_cast<size_t>(i)], c);
    return ParticleMass() * sum;
}

float CPhysicsParticleSystem::GroupAngularVelocity(int32_t slot) const {
    const PhysicsParticleGroup* g = Group(slot);
    if (!g) return 0;
    const b2Vec2 c = GroupCentre(slot), v = GroupLinearVelocity(slot);
    // Angular momentum over inertia, where the equal masses cancel out. Particles at (1, 0) and
    // (-1, 0) from the centre, moving at (0, 2) and (0, -2) relative to it, give 4 / 2 = 2 radians
    // per second.
    float moment = 0, spread = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
        const b2Vec2 r = m_position[static_cast<size_t>(i)] - c;
        moment += b2Cross(r, m_velocity[static_cast<size_t>(i)] - v);
        spread += b2Dot(r, r);
    }
    // A single particle, or several on one spot, has no spread and so no spin.
    return spread > 0 ? moment / spread : 0;
}

// ---- The solver --------------------------------------------------------------------------------

void CPhysicsParticleSystem::Compact() {
    if (!m_hasZombies) return;
    m_hasZombies = false;
    size_t kept = 0;
    const bool connected = !m_pairs.empty() || !m_triads.empty();
    // The table of new indices is needed only for springs and triangles. For a live, a dead and a
    // live particle it reads 0, -1, 1.
    std::vector<int32_t> newIndex(connected ? m_flags.size() : 0);
    for (size_t i = 0; i < m_flags.size(); ++i) {
        const bool dead = m_flags[i] & PARTICLE_FLAG_ZOMBIE;
        if (connected) newIndex[i] = dead ? -1 : static_cast<int32_t>(kept);
        if (dead) continue;
        // `kept` is never above i, so survivors move only downwards, keep their order and
        // overwrite nothing that is still to be read.
        EachArray(*this, [&](auto& v) { v[kept] = v[i]; });
        ++kept;
    }
    EachArray(*this, [&](auto& v) { v.resize(kept); });
    if (connected) Renumber(newIndex);
    // The runs stay in order: each group starts at its first survivor.
    for (auto& g : m_groups)
        if (g) g->count = 0;
    // The runs are rebuilt from the labels. This works because the order is kept, so a group's
    // survivors still lie side by side.
    for (size_t i = 0; i < kept; ++i)
        if (PhysicsParticleGroup* g = Group(m_group[i])) {
            if (g->count == 0) g->first = static_cast<int32_t>(i);
            ++g->count;
        }
    for (int32_t s = 0; s < GroupSlotCount(); ++s) {
        PhysicsParticleGroup* g = Group(s);
        if (!g) continue;
        // An emptied group is freed only if it was made to be destroyed automatically and is not
        // allowed to be empty. One that stays starts at 0, so that its run cannot point past the
        // end of the arrays.
        if (g->count == 0 && g->destroyAutomatically && !(g->groupFlags & PARTICLE_GROUP_CAN_BE_EMPTY)) FreeSlot(s);
        else if (g->count == 0) g->first = 0;
    }
}

void CPhysicsParticleSystem::BuildGrid() {
    const size_t n = m_position.size();
    // Cells are a diameter wide, so two particles close enough to touch lie in the same cell or in
    // adjoining ones.
    m_cellSize = 2 * m_radius;
    m_cellInverse = 1.0 / static_cast<double>(m_cellSize);
    m_cellX.resize(n);
    m_cellY.resize(n);
    m_sorted.resize(n);
    // The bounds start at a real particle, since starting at (0, 0) would stretch them to the
    // origin. They also serve the fixture pass later.
    m_lower = m_upper = n ? m_position[0] : b2Vec2(0, 0);
    for (size_t i = 0; i < n; ++i) {
        const b2Vec2 p = m_position[i];
        m_lower = b2Min(m_lower, p);
        m_upper = b2Max(m_upper, p);
        m_cellX[i] = CellOf(p.x, m_cellInverse);
        m_cellY[i] = CellOf(p.y, m_cellInverse);
    }
    // Particles that fill their bounds get a bucket per cell (no collisions and
    // no hashing); scattered ones share a table of about twice their count.
    m_gridX0 = CellOf(m_lower.x, m_cellInverse);
    m_gridY0 = CellOf(m_lower.y, m_cellInverse);
    // Width and height are multiplied as doubles, because widely scattered particles could
    // overflow an integer product.
    const double width = static_cast<double>(CellOf(m_upper.x, m_cellInverse) - m_gridX0) + 1;
    const double height = static_cast<double>(CellOf(m_upper.y, m_cellInverse) - m_gridY0) + 1;
    // This bounds the memory for cells: 1000 particles may use up to 8096 of them, and a wider
    // spread falls back to hashing.
    m_dense = width * height <= 4.0 * static_cast<double>(n) + 4096;
    uint32_t buckets = 1;
    if (m_dense) {
        m_gridWidth = static_cast<int64_t>(width);
        m_gridHeight = static_cast<int64_t>(height);
        buckets = static_cast<uint32_t>(width * height);
    } else {
        while (buckets < 2 * n && buckets < (1u << 30)) buckets <<= 1;
        // The bucket count is a power of two, so masking the hash picks a bucket without a
        // division: 1000 particles get 2048 buckets and the mask 2047.
        m_bucketMask = buckets - 1;
    }
    m_bucket.resize(n);
    // Counts are stored one place ahead, so that the running sum turns them into starts: buckets
    // of 2, 0 and 3 particles become 0, 2, 2, 5. The extra entry gives the last bucket an end.
    m_bucketStart.assign(buckets + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        m_bucket[i] = BucketOf(m_cellX[i], m_cellY[i]);
        ++m_bucketStart[m_bucket[i] + 1];
    }
    for (uint32_t b = 0; b < buckets; ++b) m_bucketStart[b + 1] += m_bucketStart[b];
    // A copy of the starts serves as the write positions, because filling advances them while
    // m_bucketStart must stay intact for lookups.
    m_fill.assign(m_bucketStart.begin(), m_bucketStart.end() - 1);
    // The positions in the grid's order as well, so that neighbours lie close in memory.
    m_sortedX.resize(n);
    m_sortedY.resize(n);
    for (size_t i = 0; i < n; ++i) {
        // Particles are placed in rising index order, so each bucket's part of the sorted list is
        // in that order too.
        const size_t k = static_cast<size_t>(m_fill[m_bucket[i]]++);
        m_sorted[k] = static_cast<int32_t>(i);
        m_sortedX[k] = m_position[i].x;
        m_sortedY[k] = m_position[i].y;
    }
}

uint32_t CPhysicsParticleSystem::BucketOf(int64_t cx, int64_t cy) const {
    // In a hashed grid different cells may share a bucket. The dense formula is valid only for
    // cells inside the grid, which callers must make sure of.
    if (!m_dense) return HashCell(cx, cy) & m_bucketMask;
    return static_cast<uint32_t>((cy - m_gridY0) * m_gridWidth + (cx - m_gridX0));
}

bool CPhysicsParticleSystem::CellRange(int64_t cx, int64_t cy, int32_t* from, int32_t* to) const {
    // A cell outside a dense grid would give the index of another row or one out of range, so it
    // is answered as empty, with the outputs left unwritten.
    if (m_dense && (cx < m_gridX0 || cy < m_gridY0 || cx >= m_gridX0 + m_gridWidth || cy >= m_gridY0 + m_gridHeight))
        return false;
    const uint32_t b = BucketOf(cx, cy);
    *from = m_bucketStart[b];
    *to = m_bucketStart[b + 1];
    // An empty bucket gives false as well, with both ends written.
    return *from < *to;
}

template <typename Visit>
void CPhysicsParticleSystem::ForCell(int64_t cx, int64_t cy, Visit visit) const {
    int32_t from = 0, to = 0;
    if (!CellRange(cx, cy, &from, &to)) return;
    for (int32_t k = from; k < to; ++k) {
        const int32_t j = m_sorted[static_cast<size_t>(k)];
        // The bucket may hold particles of other cells when the grid is hashed. The cell compared
        // is the one from the last BuildGrid, even if the particle has moved since.
        if (m_cellX[static_cast<size_t>(j)] == cx && m_cellY[static_cast<size_t>(j)] == cy) visit(j);
    }
}

void CPhysicsParticleSystem::FindContacts(std::vector<PhysicsParticleContact>* out) {
    BuildGrid();
    out->clear();
    const size_t n = m_position.size();
    const float diameter = 2 * m_radius, d2 = diameter * diameter, inverse = 1 / diameter;
    const float* xs = m_sortedX.data();
    const float* ys = m_sortedY.data();
    // A pair of sorted entries closer than a diameter: a contact from the lower
    // particle index to the higher.
    auto contact = [&](size_t k, size_t q, float dx, float dy, float len2) {
        int32_t a = m_sorted[k], b = m_sorted[q];
        const float len = std::sqrt(len2);
        // Two particles on one spot have no direction between them; a fixed one lets them still be
        // pushed apart.
        b2Vec2 normal(0, 1);
        if (len > b2_epsilon) {
            // The sorted order need not follow the particle indices, so the sign is turned to make
            // the normal point from the lower index to the higher.
            const float to = (a < b ? 1.0f : -1.0f) / len;
            normal.Set(dx * to, dy * to);
        }
        if (a > b) std::swap(a, b);
        // The weight falls from 1 at the same spot to 0 at a diameter: for a diameter of 1 and a
        // distance of 0.25 it is 0.75.
        out->push_back({a, b, 1 - len * inverse, normal});
    };
    // Entry k against the entries [from, to) of the sorted list. The entries
    // in reach are picked out first without a branch (about half the candidates
    // are, so a branch on each would be mispredicted often), then each becomes a contact.
    auto against = [&](size_t k, int32_t from, int32_t to) {
        const float px = xs[k], py = ys[k];
        constexpr int32_t CHUNK = 64;
        int32_t hit[CHUNK];
        for (int32_t q0 = from; q0 < to; q0 += CHUNK) {
            const int32_t q1 = std::min(to, q0 + CHUNK);
            int32_t hits = 0;
            for (int32_t q = q0; q < q1; ++q) {
                const float dx = xs[q] - px, dy = ys[q] - py;
                // Every candidate is written, but the count advances only for one in reach, so the
                // next overwrites a miss. At most 63 hits exist at a write, which keeps it inside
                // the 64 entries.
                hit[hits] = q;
                hits += dx * dx + dy * dy < d2;
            }
            for (int32_t h = 0; h < hits; ++h) {
                const size_t q = static_cast<size_t>(hit[h]);
                const float dx = xs[q] - px, dy = ys[q] - py;
                contact(k, q, dx, dy, dx * dx + dy * dy);
            }
        }
    };
    // The plain version for the hashed grid, where each candidate must first pass a cell check.
    auto pair = [&](size_t k, size_t q) {
        const float dx = xs[q] - xs[k], dy = ys[q] - ys[k];
        const float len2 = dx * dx + dy * dy;
        if (len2 < d2) contact(k, q, dx, dy, len2);
    };
    // Each pair of cells is visited once: a particle meets the later particles
    // of its own cell and every particle of the four cells after its cell (right,
    // and the three of the next row).
    out->reserve(4 * n);
    if (m_dense) {
        // Buckets are cells: no cell to check, and the neighbours are fixed steps away.
        const int64_t width = m_gridWidth, height = m_gridHeight;
        for (int64_t cy = 0; cy < height; ++cy)
            for (int64_t cx = 0; cx < width; ++cx) {
                const size_t b = static_cast<size_t>(cy * width + cx);
                // A dense grid's bucket number is its cell number, row by row, so the particles of
                // the cell are exactly this range.
                const int32_t start = m_bucketStart[b], end = m_bucketStart[b + 1];
                if (start == end) continue;
                size_t near[4];
                int count = 0;
                // The tests at the edges are needed because the cells lie row after row: one past
                // the last column is the first cell of the next row, and in column 0 the step of
                // width - 1 ends in the same row.
                if (cx + 1 < width) near[count++] = b + 1;
                if (cy + 1 < height) {
                    if (cx > 0) near[count++] = b + static_cast<size_t>(width) - 1;
                    near[count++] = b + static_cast<size_t>(width);
                    if (cx + 1 < width) near[count++] = b + static_cast<size_t>(width) + 1;
                }
                for (int32_t k = start; k < end; ++k) {
                    const size_t kk = static_cast<size_t>(k);
                    // Starting after k meets each pair of the cell once and keeps a particle from
                    // touching itself.
                    against(kk, k + 1, end);
                    for (int m = 0; m < count; ++m) against(kk, m_bucketStart[near[m]], m_bucketStart[near[m] + 1]);
                }
            }
        return;
    }
    // A hashed grid: a bucket may hold other cells' particles too.
    m_sortedCellX.resize(n);
    m_sortedCellY.resize(n);
    // The cells are copied into the sorted order, so that the checks below read memory in
    // sequence.
    for (size_t k = 0; k < n; ++k) {
        const size_t i = static_cast<size_t>(m_sorted[k]);
        m_sortedCellX[k] = m_cellX[i];
        m_sortedCellY[k] = m_cellY[i];
    }
    // The four forward neighbours of a cell. The other four find this cell as their own forward
    // neighbour, so no pair of cells is missed or doubled.
    static constexpr int64_t kForward[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    int32_t from[5] = {}, to[5] = {};
    int64_t cellX = 0, cellY = 0;
    bool known = false;
    for (size_t k = 0; k < n; ++k) {
        const int64_t cx = m_sortedCellX[k], cy = m_sortedCellY[k];
        // The ranges are looked up again only when the cell changes, since sorted entries of one
        // cell often follow each other. In a shared bucket cells may alternate, which costs only
        // repeated lookups.
        if (!known || cx != cellX || cy != cellY) {
            CellRange(cx, cy, &from[0], &to[0]);
            for (int m = 0; m < 4; ++m)
                if (!CellRange(cx + kForward[m][0], cy + kForward[m][1], &from[m + 1], &to[m + 1]))
                    from[m + 1] = to[m + 1] = 0;
            cellX = cx, cellY = cy, known = true;
        }
        for (int32_t kk = static_cast<int32_t>(k) + 1; kk < to[0]; ++kk) {
            const size_t q = static_cast<size_t>(kk);
            // Without the check, a neighbouring cell that shares this bucket would have its pairs
            // found here and again by the loop over the neighbours.
            if (m_sortedCellX[q] == cx && m_sortedCellY[q] == cy) pair(k, q);
        }
        for (int m = 0; m < 4; ++m) {
            const int64_t nx = cx + kForward[m][0], ny = cy + kForward[m][1];
            for (int32_t kk = from[m + 1]; kk < to[m + 1]; ++kk) {
                const size_t q = static_cast<size_t>(kk);
                if (m_sortedCellX[q] == nx && m_sortedCellY[q] == ny) pair(k, q);
            }
        }
    }
}

// This relies on a BuildGrid over the present positions, for the bounds here and the cells in
// CollideWithFixture.
void CPhysicsParticleSystem::CollideWithFixtures() {
    if (!m_pWorld || m_position.empty()) return;
    m_fixtures.clear();
    FixtureCollector collect(&m_fixtures);
    b2AABB all;
    // The margin of a diameter also takes in a thin fixture that a particle has just passed
    // through, since no particle travels further than that by its own velocity in a step.
    all.lowerBound = m_lower - b2Vec2(2 * m_radius, 2 * m_radius);
    all.upperBound = m_upper + b2Vec2(2 * m_radius, 2 * m_radius);
    m_pWorld->QueryAABB(&collect, all);
    // A fixture reported for several of its children comes once.
    std::sort(m_fixtures.begin(), m_fixtures.end());
    // Removing duplicates matters because each visit pushes the particles and the body; a second
    // one would apply them twice.
    m_fixtures.erase(std::unique(m_fixtures.begin(), m_fixtures.end()), m_fixtures.end());
    for (b2Fixture* f : m_fixtures) CollideWithFixture(f);
}

void CPhysicsParticleSystem::CollideWithFixture(b2Fixture* fixture) {
    b2Body* body = fixture->GetBody();
    const b2Shape* shape = fixture->GetShape();
    const b2Transform xf = body->GetTransform();
    const bool dynamic = body->GetType() == b2_dynamicBody;
    const float r = m_radius, mass = ParticleMass(), friction = fixture->GetFriction();
    // m_position holds where the particles will be; m_start where they were.
    auto collide = [&](int32_t child, int32_t i) {
        const size_t k = static_cast<size_t>(i);
        // Wall particles do not move, so a fixture has no effect on them and they have none on it.
        if (m_flags[k] & (PARTICLE_FLAG_ZOMBIE | PARTICLE_FLAG_WALL)) return;
        // The position before any correction, from which the push on the body is worked out at the
        // end.
        const b2Vec2 before = m_position[k];
        // A centre whose path since the step began crossed into the fixture
        // (or through it) goes back to where it entered, a radius out along
        // the surface's normal there: the nearest face of a thin fixture may
        // be the far one.
        b2RayCastOutput entry;
        // The path is the whole step, with fractions from 0 at the start to 1 at the wanted
        // position. The library reports no hit for a path that begins inside a polygon or circle,
        // which leaves such particles to the other branch.
        const b2RayCastInput path{m_start[k], m_position[k], 1};
        float depth = 0;
        b2Vec2 n;
        if (m_start[k] != m_position[k] && shape->RayCast(&entry, path, xf, child)) {
            n = entry.normal;
            // From (0, 0) to (0, 2) against a surface at y = 1 with normal (0, -1), the fraction
            // is 0.5; with a radius of 0.25 the centre ends at (0, 0.75), just touching.
            m_position[k] = m_start[k] + entry.fraction * (m_position[k] - m_start[k]) + r * n;
            // A particle that crossed the surface counts as pushed out by a full radius for the
            // friction below, however far it went.
            depth = r;
        } else {
            float distance = 0;
            b2Vec2 normal;
            // Separation works in the shape's own space, so the point is taken there and the
            // normal is turned back below.
            if (!Separation(shape, child, b2MulT(xf, m_position[k]), r, &distance, &normal)) return;
            n = b2Mul(xf.q, normal);
            // The centre must end a radius from the surface: with radius 0.25 a distance of 0.1
            // gives 0.15, and a centre 0.1 inside gives 0.35.
            depth = r - distance;
            m_position[k] += depth * n;
        }
        // Sliding along the surface is held back by the fixture's friction,
        // in proportion to how hard the particle was pushed out.
        const b2Vec2 moved = m_position[k] - m_start[k] - m_step * body->GetLinearVelocityFromWorldPoint(m_start[k]);
        // Removing the part along the normal leaves the slide along the surface. The fixture's own
        // movement was taken out before, so a particle riding on a moving body is not seen as
        // sliding.
        b2Vec2 tangent = moved - b2Dot(moved, n) * n;
        const float slide = tangent.Length();
        // Friction can stop the slide but not reverse it: a slide of 0.1 with friction 0.5 and
        // depth 0.1 loses 0.05, and a deeper push loses at most the whole 0.1.
        if (slide > 0) m_position[k] -= (std::min(slide, friction * depth) / slide) * tangent;
        // The body gets the opposite of what the particle was given: its mass times the correction
        // over the step's time. Other bodies do not react to impulses.
        if (dynamic && m_step > 0)
            body->ApplyLinearImpulse((mass / m_step) * (before - m_position[k]), m_position[k], true);
    };
    const int64_t maxCells = static_cast<int64_t>(m_position.size());
    for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
        b2AABB box;
        shape->ComputeAABB(&box, xf, child);
        // A diameter around the fixture: as far as a centre that passed
        // through it in this step can be.
        const b2Vec2 lo = b2Max(box.lowerBound - b2Vec2(2 * r, 2 * r), m_lower);
        // The area is cut down to the particles' bounds, so a huge fixture does not cause a walk
        // over empty cells.
        const b2Vec2 hi = b2Min(box.upperBound + b2Vec2(2 * r, 2 * r), m_upper);
        if (lo.x > hi.x || lo.y > hi.y) continue;
        const int64_t x0 = CellOf(lo.x, m_cellInverse), x1 = CellOf(hi.x, m_cellInverse);
        const int64_t y0 = CellOf(lo.y, m_cellInverse), y1 = CellOf(hi.y, m_cellInverse);
        // The cell count is made in doubles, as the product of two large spans could overflow an
        // integer.
        const double cells = (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1);
        if (cells > static_cast<double>(maxCells)) {
            // Fewer particles than cells: every particle is looked at once.
            for (int32_t i = 0; i < static_cast<int32_t>(m_position.size()); ++i) {
                const b2Vec2 p = m_position[static_cast<size_t>(i)];
                if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y) collide(child, i);
            }
            continue;
        }
        // A particle has one cell from the last BuildGrid, so each child meets it once here, even
        // when an earlier push has moved it out of that cell.
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx) ForCell(cx, cy, [&](int32_t i) { collide(child, i); });
    }
}

void CPhysicsParticleSystem::MoveRigidGroups(float dt) {
    for (int32_t s = 0; s < GroupSlotCount(); ++s) {
        PhysicsParticleGroup* g = Group(s);
        if (!g || !(g->groupFlags & PARTICLE_GROUP_RIGID) || g->count == 0) continue;
        // All three values are measured before any velocity is written; measured in the loop they
        // would mix old and new motion.
        const b2Vec2 c = GroupCentre(s), v = GroupLinearVelocity(s);
        const float w = GroupAngularVelocity(s);
        // Each particle's velocity is replaced by that of one solid body with the group's average
        // movement and spin, so the differences that would deform the group vanish.
        for (int32_t i = g->first; i < g->first + g->count; ++i)
            m_velocity[static_cast<size_t>(i)] = v + b2Cross(w, m_position[static_cast<size_t>(i)] - c);
        // The record's position and angle follow the same motion; only rigid groups have them
        // advanced here.
        g->position += dt * v;
        g->angle += dt * w;
    }
}

// The velocities' part of the neighbours: an approach is damped, and viscous
// particles take a share of their neighbours' velocities.
void CPhysicsParticleSystem::SmoothVelocities() {
    for (const PhysicsParticleContact& c : m_contacts) {
        const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
        // The normal points from a to b, so a negative value means that the two are approaching.
        const float vn = b2Dot(m_velocity[b] - m_velocity[a], c.normal);
        if (vn < 0) {
            // At damping 1, weight 0.5 and an approach of 2, each side changes by 0.5 and the
            // approach drops to 1. The cap at 1 lets damping stop an approach but not turn it
            // round, and the equal and opposite changes keep the momentum.
            const b2Vec2 d = (0.5f * std::min(1.0f, m_damping * c.weight) * vn) * c.normal;
            m_velocity[a] += d;
            m_velocity[b] -= d;
        }
        // One viscous particle is enough for the exchange. It reads the velocities as the damping
        // above left them.
        if ((m_flags[a] | m_flags[b]) & PARTICLE_FLAG_VISCOUS) {
            const b2Vec2 d = (0.5f * std::min(1.0f, m_viscous * c.weight)) * (m_velocity[b] - m_velocity[a]);
            m_velocity[a] += d;
            m_velocity[b] -= d;
        }
    }
}

// The positions' part of the neighbours, over the moved positions: pressure
// moves neighbours closer than the lattice's spacing apart (powder closer than
// a diameter, more strongly), and cohesion draws those farther than the
// spacing together (tensile pairs more strongly; powder not at all). Wall
// particles stay put; a wall's neighbour takes the whole move.
void CPhysicsParticleSystem::SeparateAndDraw() {
    const float diameter = 2 * m_radius, stride = Stride();
    // The halves divide a move between two particles. The pressure is scaled before the clamp, so
    // every setting from 0.05 up acts at full strength.
    const float pressure = std::clamp(20 * m_pressure, 0.0f, 1.0f) * 0.5f;
    const float powder = std::clamp(m_powder, 0.0f, 1.0f) * 0.5f;
    const float cohesion = std::clamp(m_cohesion, 0.0f, 1.0f) * 0.5f;
    const float tensile = std::clamp(m_tensile, 0.0f, 1.0f) * 0.5f;
    for (const PhysicsParticleContact& c : m_contacts) {
        const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
        const uint32_t fa = m_flags[a], fb = m_flags[b];
        const bool wa = fa & PARTICLE_FLAG_WALL, wb = fb & PARTICLE_FLAG_WALL;
        if (wa && wb) continue;
        // The distance is recovered from the weight, so it is the one at the last search: moves
        // made earlier in this loop do not change it.
        const float gap = (1 - c.weight) * diameter;
        // One powder particle makes the pair powder, whereas the stronger tensile pull needs the
        // flag on both.
        const bool isPowder = (fa | fb) & PARTICLE_FLAG_POWDER;
        float move = 0;  // along the normal, apart when positive
        if (isPowder) move = powder * (diameter - gap);
        else if (gap < stride) move = pressure * (stride - gap);
        else move = -((fa & fb & PARTICLE_FLAG_TENSILE) ? tensile : cohesion) * (gap - stride);
        if (move == 0) continue;
        // With spacing 0.75, a gap of 0.55 and full pressure the move is 0.5 * 0.2 = 0.1 for each
        // side, which brings the pair back to 0.75.
        const b2Vec2 push = move * c.normal;
        // Doubling the move against a wall particle gives the pair the same change of distance as
        // two free particles get.
        if (!wa) m_position[a] -= (wb ? 2.0f : 1.0f) * push;
        if (!wb) m_position[b] += (wa ? 2.0f : 1.0f) * push;
    }
}

// Springs pull their particles back to their rest length and elastic
// triangles turn and stretch back to their rest shape, each by its share.
void CPhysicsParticleSystem::KeepPairsAndTriads() {
    auto movable = [&](int32_t i) { return !(m_flags[static_cast<size_t>(i)] & PARTICLE_FLAG_WALL); };
    const float spring = std::clamp(m_spring, 0.0f, 1.0f);
    for (const PhysicsParticlePair& p : m_pairs) {
        const size_t a = static_cast<size_t>(p.a), b = static_cast<size_t>(p.b);
        // Both ends must carry the flag now, whatever they had when the spring was made.
        if (!(m_flags[a] & m_flags[b] & PARTICLE_FLAG_SPRING)) continue;
        // The present positions are read, so each spring builds on the corrections of those before
        // it.
        const b2Vec2 d = m_position[b] - m_position[a];
        const float length = d.Length();
        // Ends on one spot give no direction to push in, and the length is a divisor below.
        if (length <= b2_epsilon) continue;
        const bool ma = movable(p.a), mb = movable(p.b);
        if (!ma && !mb) continue;
        // At full strength, rest length 1 and length 1.5, the correction is 0.5 long and points
        // from b to a; each free end moves by half, so they close in by 0.25 each.
        const b2Vec2 fix = (spring * p.strength * (p.rest - length) / length) * d;
        if (ma) m_position[a] -= (mb ? 0.5f : 1.0f) * fix;
        if (mb) m_position[b] += (ma ? 0.5f : 1.0f) * fix;
    }
    const float elastic = std::clamp(m_elastic, 0.0f, 1.0f);
    for (const PhysicsParticleTriad& t : m_triads) {
        const size_t a = static_cast<size_t>(t.a), b = static_cast<size_t>(t.b), c = static_cast<size_t>(t.c);
        if (!(m_flags[a] & m_flags[b] & m_flags[c] & PARTICLE_FLAG_ELASTIC)) continue;
        // The centre is taken once from the present corners, so moving the first corner does not
        // shift the targets of the other two.
        const b2Vec2 centre = (1.0f / 3.0f) * (m_position[a] + m_position[b] + m_position[c]);
        const b2Vec2 qa = m_position[a] - centre, qb = m_position[b] - centre, qc = m_position[c] - centre;
        // The turn that best lays the rest shape over the present one.
        const float sine = b2Cross(t.ra, qa) + b2Cross(t.rb, qb) + b2Cross(t.rc, qc);
        // The two sums are proportional to the sine and cosine of the wanted angle. For a triangle
        // turned by 90 degrees without stretching the cosine sum is 0.
        const float cosine = b2Dot(t.ra, qa) + b2Dot(t.rb, qb) + b2Dot(t.rc, qc);
        const float norm = std::sqrt(sine * sine + cosine * cosine);
        // Corners that have collapsed onto one spot define no turn; the negated test skips a NaN
        // too.
        if (!(norm > b2_epsilon)) continue;
        b2Rot turn;
        // The normalised sums are already the sine and cosine that the rotation stores, so no
        // angle has to be computed.
        turn.s = sine / norm;
        turn.c = cosine / norm;
        const float k = elastic * t.strength;
        // Each corner goes the share k of the way to its place in the turned rest shape. The rest
        // offsets add up to zero, so three free corners leave the centre where it was.
        if (movable(t.a)) m_position[a] += k * (centre + b2Mul(turn, t.ra) - m_position[a]);
        if (movable(t.b)) m_position[b] += k * (centre + b2Mul(turn, t.rb) - m_position[b]);
        if (movable(t.c)) m_position[c] += k * (centre + b2Mul(turn, t.rc) - m_position[c]);
    }
}

// Touching colour-mixing particles each take a share of the difference of
// their colours, channel by channel (alpha too).
void CPhysicsParticleSystem::MixColours() {
    // The share is kept in 256ths, at most 128: at one half both colours meet in the middle, and
    // more would make them swap past each other.
    const int32_t share = static_cast<int32_t>(std::clamp(m_colourMixing, 0.0f, 0.5f) * 256);
    if (share == 0) return;
    for (const PhysicsParticleContact& c : m_contacts) {
        const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
        // Both particles must mix; one alone neither gives nor takes colour.
        if (!(m_flags[a] & m_flags[b] & PARTICLE_FLAG_COLOUR_MIXING)) continue;
        uint32_t ca = m_colour[a], cb = m_colour[b];
        uint32_t na = 0, nb = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const int32_t x = static_cast<int32_t>((ca >> shift) & 0xFF),
                          y = static_cast<int32_t>((cb >> shift) & 0xFF);
            // With share 128, channels of 100 and 200 give 50 and both become 150. What one gains
            // the other loses, so the values stay between 0 and 255; a difference too small for
            // the share rounds to 0.
            const int32_t d = (y - x) * share / 256;
            na |= static_cast<uint32_t>(x + d) << shift;
            nb |= static_cast<uint32_t>(y - d) << shift;
        }
        m_colour[a] = na;
        m_colour[b] = nb;
    }
}

void CPhysicsParticleSystem::Step(float dt) {
    // Marked particles go first, so that the passes below need not look for them, and indices then
    // stay fixed for the rest of the step.
    Compact();
    // Compact has run even when the time is 0, so a paused system still drops its destroyed
    // particles. The negated test also refuses a NaN, and the time is a divisor later.
    if (m_position.empty() || !(dt > 0)) return;
    const size_t n = m_position.size();
    const float diameter = 2 * m_radius;
    m_step = dt;
    // Velocities: gravity, then the neighbours' damping and viscosity.
    const b2Vec2 gravity = m_pWorld ? m_gravityScale * m_pWorld->GetGravity() : b2Vec2(0, 0);
    // Gravity is added before the contacts are damped, so that resting neighbours have this step's
    // fall reduced as well.
    for (size_t i = 0; i < n; ++i) m_velocity[i] += dt * gravity;
    FindContacts(&m_contacts);
    // Rigid groups come after the smoothing, which would otherwise leave their particles with
    // differing velocities.
    SmoothVelocities();
    MoveRigidGroups(dt);
    // Where each particle would go; a step never carries one further than a
    // diameter, so that nothing passes through a fixture or a neighbour.
    m_start = m_position;
    // The speed that covers a diameter in this step: a diameter of 0.5 and a time of 0.02 allow
    // 25.
    const float fastest = diameter / dt;
    for (size_t i = 0; i < n; ++i) {
        // A wall particle loses any velocity, including the gravity just added, and its position
        // is left alone.
        if (m_flags[i] & PARTICLE_FLAG_WALL) {
            m_velocity[i].SetZero();
            continue;
        }
        const float speed = m_velocity[i].Length();
        // A speed that is too high keeps its direction. A NaN fails the comparison too, and like
        // an infinite speed is replaced by no movement.
        if (!(speed <= fastest))
            m_velocity[i] = speed > 0 && std::isfinite(speed) ? (fastest / speed) * m_velocity[i] : b2Vec2(0, 0);
        m_position[i] += dt * m_velocity[i];
    }
    // The neighbours of the moved positions push, draw and mix.
    FindContacts(&m_contacts);
    // One contact list serves both this pass and the colours. The springs and triangles come
    // afterwards, so they correct what pressure and cohesion did to their shape.
    SeparateAndDraw();
    KeepPairsAndTriads();
    MixColours();
    // The fixtures meet the particles where the passes above left them.
    BuildGrid();
    // Fixtures come last among the position passes, so that no later pass pushes particles back
    // into them. The new grid leaves m_contacts as it was for the closing loop.
    CollideWithFixtures();
    // The velocities are what the positions did.
    const float inverse = 1.0f / dt;
    // Pushes from neighbours, springs and fixtures become speed only here: a particle that ended
    // 0.1 from its start after 0.02 leaves with a velocity of 5.
    for (size_t i = 0; i < n; ++i) {
        if (m_flags[i] & PARTICLE_FLAG_WALL) continue;
        m_velocity[i] = inverse * (m_position[i] - m_start[i]);
        // A particle whose position has become unusable is only marked, because the contacts below
        // still refer to the present indices; the next step's Compact removes it.
        if (!Physics_IsUsable(m_position[i].x) || !Physics_IsUsable(m_position[i].y))
            DestroyParticle(static_cast<int32_t>(i));
    }
    // The fluid's own viscosity: touching fluid particles (not powder) share
    // a little of their velocities, so that a splash calms.
    for (const PhysicsParticleContact& c : m_contacts) {
        const size_t a = static_cast<size_t>(c.a), b = static_cast<size_t>(c.b);
        // One powder or wall particle excludes the pair, so walls keep the zero velocity set
        // earlier.
        if ((m_flags[a] | m_flags[b]) & (PARTICLE_FLAG_POWDER | PARTICLE_FLAG_WALL)) continue;
        // Half the difference, at most, goes to each side, so the two can reach a common velocity
        // but not pass it. This changes only the velocities, and is felt in the next step's
        // movement.
        const b2Vec2 d = (0.5f * std::min(1.0f, m_fluidViscosity * c.weight)) * (m_velocity[b] - m_velocity[a]);
        m_velocity[a] += d;
        m_velocity[b] -= d;
    }
}
