// The world's particles in the game's units: creation and deletion by index,
// region and group, flags, group queries, data written to buffers and
// drawing with a sprite frame (see Physics_World.h).
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Guard.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Value.h"

namespace {

// Limits both the local array in DeleteParticlesInPolygon and the points gathered for a group. The
// library's polygon shape holds no more than 8 vertices by default, so raising this alone would
// break its Set.
constexpr int32_t MAX_POLYGON_POINTS = 8;
// Bits that callers combine to pick fields in WriteParticleData: 10 is 2 + 8, position and colour.
constexpr uint32_t DATA_FLAGS = 1, DATA_POSITION = 2, DATA_VELOCITY = 4, DATA_COLOUR = 8, DATA_CATEGORY = 16;

// A game colour (0xBBGGRR) and alpha (0 to 1) as red, green, blue and alpha
// bytes, red lowest.
uint32_t ParticleColour(int32_t colour, float alpha) {
    const uint32_t c = static_cast<uint32_t>(colour);
    // The scaled alpha keeps its low 8 bits rather than being clamped, so the intended range is 0
    // to 1. An alpha of 1 gives 255.
    const uint32_t a = static_cast<uint32_t>(Common_TruncToInt32(static_cast<double>(alpha) * 255)) & 0xFF;
    // The game colour already has red lowest, so its three bytes keep their places and alpha goes
    // on top: colour 0x0000FF with alpha 1 becomes 0xFF0000FF.
    return (c & 0xFF) | (c & 0xFF00) | (c & 0xFF0000) | a << 24;
}

// Red, green, blue, alpha bytes as a device colour (alpha, red, green, blue from the top).
uint32_t DeviceColour(uint32_t rgba) {
    // Red and blue trade places while green and alpha stay put: opaque red 0xFF0000FF becomes
    // 0xFFFF0000.
    const uint32_t r = rgba & 0xFF, g = (rgba >> 8) & 0xFF, b = (rgba >> 16) & 0xFF, a = rgba >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

bool Usable(float v) { return Physics_IsUsable(v); }

// Buffers take a Value, so even flags and colours travel as a double. That loses nothing, since a
// double holds every 32-bit integer exactly.
void WriteNumber(IBuffer* buffer, BufferDataType type, double number) {
    Value v;
    Value_SetReal(&v, number);
    buffer->Write(type, &v);
}

// A flag word of 0 can meet no mask, hence its own test. With mask 4, flags 0 and 6 pass and flags
// 2 does not.
bool Selected(const CPhysicsParticleSystem& s, size_t i, uint32_t mask, int32_t category) {
    const uint32_t flags = s.m_flags[i];
    return (flags == 0 || (flags & mask) != 0) && (category == 0 || s.m_userData[i] == category);
}

}  // namespace

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xv, float yv, int32_t colour, float alpha,
                                      int32_t category) {
    // Pixels times m_scale are metres: at a scale of 0.1, x = 200 becomes 20. The check below sees
    // the scaled values, so it also covers a product that overflowed.
    const b2Vec2 p(x * m_scale, y * m_scale), v(xv * m_scale, yv * m_scale);
    if (!Usable(p.x) || !Usable(p.y) || !Usable(v.x) || !Usable(v.y))
        return Physics_Refuse("physics_particle_create", "the position and velocity must be finite numbers"), -1;
    return m_particles.CreateParticle(flags, p, v, ParticleColour(colour, alpha), category);
}

void CPhysicsWorld::DeleteParticle(int32_t index) { m_particles.DestroyParticle(index); }

// The circle stays centred on its own origin and the transform carries it to (x, y). A negative
// radius counts as its absolute value, and unusable numbers return without a message.
void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius) {
    b2CircleShape circle;
    circle.m_radius = std::fabs(radius * m_scale);
    if (!Usable(x * m_scale) || !Usable(y * m_scale) || !Usable(circle.m_radius)) return;
    m_particles.DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight) {
    const float hw = std::fabs(halfWidth * m_scale), hh = std::fabs(halfHeight * m_scale);
    // Zero extents are turned away here because they would make a polygon without area.
    // SetParticleGroupBox differs: it turns a zero into 1 pixel.
    if (!Usable(x * m_scale) || !Usable(y * m_scale) || !Usable(hw) || !Usable(hh) || !(hw > 0) || !(hh > 0)) return;
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    m_particles.DestroyParticlesInShape(box, b2Transform(b2Vec2(x * m_scale, y * m_scale), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlesInPolygon(const b2Vec2* points, int32_t count) {
    b2Vec2 scaled[MAX_POLYGON_POINTS];
    const int32_t n = std::min(count, MAX_POLYGON_POINTS);
    // A negative count skips this loop and then fails the n < 3 test, so no element of points is
    // read.
    for (int32_t i = 0; i < n; ++i) scaled[i] = m_scale * points[i];
    // This must come before Set, which asserts on too few points or a degenerate outline.
    if (n < 3 || !Physics_PolygonIsUsable(scaled, n)) return;
    b2PolygonShape polygon;
    polygon.Set(scaled, n);
    // The points are already room positions, so the transform moves and turns nothing.
    m_particles.DestroyParticlesInShape(polygon, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

// Replaces the whole flag word except the zombie bit, which is carried over so that new flags
// cannot unmark a particle. Passing that bit in flags sets it. An index out of range is ignored.
void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < m_particles.Count())
        m_particles.m_flags[static_cast<size_t>(index)] =
            flags | (m_particles.m_flags[static_cast<size_t>(index)] & PARTICLE_FLAG_ZOMBIE);
}

// Follows the same rule as SetParticleFlags for the zombie bit. As 0 selects everything, particles
// whose own category is 0 cannot be addressed apart from the rest.
void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags) {
    for (size_t i = 0; i < m_particles.m_flags.size(); ++i)
        if (category == 0 || m_particles.m_userData[i] == category)
            m_particles.m_flags[i] = flags | (m_particles.m_flags[i] & PARTICLE_FLAG_ZOMBIE);
}

// ---- Groups ------------------------------------------------------------------------------------

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xv,
                                       float yv, float angularVelocity, int32_t colour, float alpha, float strength,
                                       int32_t category) {
    // Fills the template only: no particle is made and no number is checked until
    // EndParticleGroup. The shape and its points are left alone, so a shape set earlier stays in
    // force until one of the SetParticleGroup calls replaces it.
    PhysicsParticleGroupDef& d = m_groupDef;
    d.flags = flags;
    d.groupFlags = groupFlags;
    d.position.Set(x * m_scale, y * m_scale);
    // Negated to go from the game's direction of turning to the library's: 90 degrees becomes
    // about -1.571 radians.
    d.angle = -angle * PHYSICS_DEGREES_TO_RADIANS;
    d.linearVelocity.Set(xv * m_scale, yv * m_scale);
    d.angularVelocity = angularVelocity * PHYSICS_DEGREES_TO_RADIANS;
    d.colour = ParticleColour(colour, alpha);
    d.strength = strength;
    d.destroyAutomatically = true;
    d.userData = category;
}

// Clearing the points and switching the kind makes later AddParticleGroupPoint calls do nothing.
// The radius is checked in EndParticleGroup.
void CPhysicsWorld::SetParticleGroupCircle(float radius) {
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = std::fabs(radius * m_scale);
    m_pGroupShape = std::move(circle);
    m_groupShape = GroupShape::CIRCLE;
    m_groupPoints.clear();
}

void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight) {
    if (halfWidth == 0) halfWidth = 1;
    if (halfHeight == 0) halfHeight = 1;
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(std::fabs(halfWidth * m_scale), std::fabs(halfHeight * m_scale));
    // The corners are copied so that EndParticleGroup can treat a box like any other polygon and
    // build it again from m_groupPoints. This has to happen before the move below, which leaves
    // box null. Points added afterwards join these four corners.
    m_groupPoints.assign(box->m_vertices, box->m_vertices + box->m_count);
    m_pGroupShape = std::move(box);
    m_groupShape = GroupShape::POLYGON;
}

// Starts an empty outline and drops points gathered before. The shape gets its vertices in
// EndParticleGroup, once the list is complete.
void CPhysicsWorld::SetParticleGroupPolygon() {
    auto polygon = std::make_unique<b2PolygonShape>();
    polygon->m_count = 0;
    polygon->m_radius = b2_polygonRadius;
    m_pGroupShape = std::move(polygon);
    m_groupShape = GroupShape::POLYGON;
    m_groupPoints.clear();
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y) {
    // Points are dropped silently when the current shape is not a polygon, or when 8 are already
    // held.
    if (m_groupShape != GroupShape::POLYGON || m_groupPoints.size() >= MAX_POLYGON_POINTS) return;
    m_groupPoints.emplace_back(x * m_scale, y * m_scale);
}

// Checks the template and shape gathered since BeginParticleGroup, then asks the particle system
// for the group. Template, shape and points are kept afterwards, so another call without a new
// Begin works from the same definition.
int32_t CPhysicsWorld::EndParticleGroup() {
    static const char* const where = "physics_particle_group_end";
    PhysicsParticleGroupDef def = m_groupDef;
    if (!Usable(def.position.x) || !Usable(def.position.y) || !Usable(def.angle) || !Usable(def.linearVelocity.x) ||
        !Usable(def.linearVelocity.y) || !Usable(def.angularVelocity))
        return Physics_Refuse(where, "the group's position, angle and velocities must be finite numbers"), -1;
    if (m_groupShape == GroupShape::POLYGON) {
        const int32_t n = static_cast<int32_t>(m_groupPoints.size());
        if (n < 3 || !Physics_PolygonIsUsable(m_groupPoints.data(), n))
            return Physics_Refuse(where, "the group's polygon needs at least 3 points that make a convex shape"), -1;
        // The cast holds because both setters that choose POLYGON store a b2PolygonShape. Any new
        // shape kind must keep m_groupShape and m_pGroupShape in step.
        static_cast<b2PolygonShape*>(m_pGroupShape.get())->Set(m_groupPoints.data(), n);
    } else if (m_groupShape == GroupShape::CIRCLE && !Usable(m_pGroupShape->m_radius)) {
        return Physics_Refuse(where, "the group's radius must be a finite number"), -1;
    }
    // The definition borrows the shape, which the world goes on owning. It is null if no shape was
    // ever set.
    def.shape = m_pGroupShape.get();
    const int32_t slot = m_particles.CreateGroup(def);
    if (slot < 0) Physics_Refuse(where, "the group would hold more particles than the system can");
    return slot;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b) { m_particles.JoinGroups(a, b); }
void CPhysicsWorld::DeleteParticleGroup(int32_t slot) { m_particles.DestroyGroup(slot); }

// Overwrites the group's flags as a whole, so callers who want to add a bit must read them first
// with GetGroupFlags. A slot without a group is ignored.
void CPhysicsWorld::SetGroupFlags(int32_t slot, uint32_t flags) {
    if (PhysicsParticleGroup* g = m_particles.Group(slot)) g->groupFlags = flags;
}
uint32_t CPhysicsWorld::GetGroupFlags(int32_t slot) const {
    const PhysicsParticleGroup* g = m_particles.Group(slot);
    // A missing group reads as 0, the same as a group with no flags set.
    return g ? g->groupFlags : 0;
}
int32_t CPhysicsWorld::GetGroupParticleCount(int32_t slot) const {
    const PhysicsParticleGroup* g = m_particles.Group(slot);
    return g ? g->count : 0;
}

// ---- Data and drawing --------------------------------------------------------------------------

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) const {
    // Fields are written per particle in the fixed order flags, x, y, x velocity, y velocity,
    // colour, category, skipping those not selected. Each value takes 4 bytes, so all five flags
    // (31) give 28 bytes a particle, and position with colour (10) gives 12. Readers depend on
    // this order.
    const int32_t count = m_particles.Count();
    // Returns before the buffer is touched. An empty system fails at first >= count, while end
    // equal to first passes and writes nothing.
    if (!buffer || first < 0 || first >= count || end < first || end > count) return;
    const int position = buffer->Seek(1, 0);
    const float inverse = 1.0f / m_scale;
    for (int32_t i = first; i < end; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (dataFlags & DATA_FLAGS) WriteNumber(buffer, BUFFER_U32, m_particles.m_flags[k]);
        if (dataFlags & DATA_POSITION) {
            WriteNumber(buffer, BUFFER_F32, m_particles.m_position[k].x * inverse);
            WriteNumber(buffer, BUFFER_F32, m_particles.m_position[k].y * inverse);
        }
        if (dataFlags & DATA_VELOCITY) {
            WriteNumber(buffer, BUFFER_F32, m_particles.m_velocity[k].x * inverse);
            WriteNumber(buffer, BUFFER_F32, m_particles.m_velocity[k].y * inverse);
        }
        if (dataFlags & DATA_COLOUR) {
            const uint32_t c = m_particles.m_colour[k];
            // Stored red-lowest, but written with alpha on top and blue lowest, the same layout
            // DeviceColour makes.
            const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF, a = c >> 24;
            WriteNumber(buffer, BUFFER_U32, static_cast<double>(a << 24 | r << 16 | g << 8 | b));
        }
        if (dataFlags & DATA_CATEGORY) WriteNumber(buffer, BUFFER_S32, m_particles.m_userData[k]);
    }
    // Back to the starting position, so the caller can read the data at once. Two calls in a row
    // write over the same bytes unless the caller moves the position between them.
    buffer->Seek(0, position);
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t dataFlags) const {
    WriteParticleData(buffer, dataFlags, 0, m_particles.Count());
}
void CPhysicsWorld::GetParticleDataParticle(int32_t index, IBuffer* buffer, uint32_t dataFlags) const {
    // Testing the index first also keeps index + 1 from overflowing.
    if (index >= 0 && index < m_particles.Count()) WriteParticleData(buffer, dataFlags, index, index + 1);
}
void CPhysicsWorld::GetGroupData(int32_t slot, IBuffer* buffer, uint32_t dataFlags) const {
    if (const PhysicsParticleGroup* g = m_particles.Group(slot))
        WriteParticleData(buffer, dataFlags, g->first, g->first + g->count);
}

namespace {

// Filled by FrameOf and used for every particle of a draw call. The corners are in pixels; s and t
// are the matching texture coordinates.
struct FrameQuad {
    const GpuTexture* texture = nullptr;
    float x0, y0, x1, y1;  // the frame's corners relative to the particle (before scaling)
    float s0, t0, s1, t1;
};

// The frame's texture and corners; false when there is nothing to draw with.
bool FrameOf(int32_t spriteIndex, int32_t frame, FrameQuad* q) {
    CSprite* sprite = Sprite_Exists(spriteIndex) ? Sprite_Get(spriteIndex) : nullptr;
    // The frame number is not wrapped: -1 or m_frameCount draws nothing.
    if (!sprite || !sprite->m_ppTPE || frame < 0 || frame >= sprite->m_frameCount) return false;
    const TexturePageEntry* e = sprite->m_ppTPE[frame];
    if (!e || !Texture_Exists(e->texture)) return false;
    const TextureEntry* te = Texture_GetEntry(e->texture);
    if (!te || !te->texture) return false;
    // A target size of 0 counts as 1 pixel, so the quad keeps some area.
    const float w = e->targetWidth == 0 ? 1.0f : e->targetWidth, h = e->targetHeight == 0 ? 1.0f : e->targetHeight;
    q->texture = &te->texture->gpu;
    // Places the sprite's origin on the particle: targetX 2 with an origin of 16 gives x0 = -14,
    // and a width of 32 gives x1 = 18.
    q->x0 = static_cast<float>(e->targetX - sprite->m_xOrigin);
    q->y0 = static_cast<float>(e->targetY - sprite->m_yOrigin);
    q->x1 = q->x0 + w;
    q->y1 = q->y0 + h;
    // Scales page pixels to texture coordinates: with a texelWidth of 1/256, sourceX 64 and
    // sourceWidth 32 run from 0.25 to 0.375.
    q->s0 = e->sourceX * te->texelWidth;
    q->t0 = e->sourceY * te->texelHeight;
    q->s1 = (e->sourceX + e->sourceWidth) * te->texelWidth;
    q->t1 = (e->sourceY + e->sourceHeight) * te->texelHeight;
    return true;
}

// Expects the corners in order round the quad, starting at (s0, t0). It is split along the
// diagonal from corner 0 to corner 2 into triangles 0, 1, 2 and 2, 3, 0. If the batch gives no
// room, the quad is skipped.
void WriteParticleQuad(const FrameQuad& q, const b2Vec2 corners[4], uint32_t colour, float z) {
    auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, q.texture, 24, 6));
    if (!v) return;
    v[0] = {corners[0].x, corners[0].y, z, colour, q.s0, q.t0};
    v[1] = {corners[1].x, corners[1].y, z, colour, q.s1, q.t0};
    v[2] = {corners[2].x, corners[2].y, z, colour, q.s1, q.t1};
    v[3] = v[2];
    v[4] = {corners[3].x, corners[3].y, z, colour, q.s0, q.t1};
    v[5] = v[0];
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t mask, int32_t category, int32_t sprite, int32_t frame) const {
    FrameQuad q;
    if (!FrameOf(sprite, frame, &q)) return;
    // Depth is read once, so all quads of the call share it.
    const float inverse = 1.0f / m_scale, z = D3D_GetDepth();
    for (size_t i = 0; i < m_particles.m_flags.size(); ++i) {
        if (!Selected(m_particles, i, mask, category)) continue;
        const b2Vec2 p = inverse * m_particles.m_position[i];
        const b2Vec2 corners[4] = {
            {p.x + q.x0, p.y + q.y0}, {p.x + q.x1, p.y + q.y0}, {p.x + q.x1, p.y + q.y1}, {p.x + q.x0, p.y + q.y1}};
        WriteParticleQuad(q, corners, DeviceColour(m_particles.m_colour[i]), z);
    }
}

// Unlike DrawParticles, gives every particle the one colour and alpha passed in and ignores its
// stored colour. Colour, scaled corners, sine and cosine are the same for all particles, so they
// are worked out before the loop.
void CPhysicsWorld::DrawParticlesExt(uint32_t mask, int32_t category, int32_t sprite, int32_t frame, float xscale,
                                     float yscale, float angle, int32_t colour, float alpha) const {
    FrameQuad q;
    if (!FrameOf(sprite, frame, &q)) return;
    const int32_t a = std::clamp(Common_TruncToInt32(static_cast<double>(alpha) * 255), 0, 255);
    const uint32_t c = Colour_ToARGBByte(colour, a);
    // Scaling is about the particle's position, so X1 comes to q.x1 * xscale. A negative scale
    // mirrors the frame.
    const float X0 = q.x0 * xscale, Y0 = q.y0 * yscale;
    const float X1 = X0 + xscale * (q.x1 - q.x0), Y1 = Y0 + yscale * (q.y1 - q.y0);
    const b2Vec2 local[4] = {{X0, Y0}, {X1, Y0}, {X1, Y1}, {X0, Y1}};
    // The angle goes straight to cos and sin, so it is in radians. Turns smaller than 0.001 are
    // drawn upright.
    const bool turned = std::fabs(angle) >= 0.001f;
    const float cs = std::cos(angle), sn = std::sin(angle);
    const float inverse = 1.0f / m_scale, z = D3D_GetDepth();
    for (size_t i = 0; i < m_particles.m_flags.size(); ++i) {
        if (!Selected(m_particles, i, mask, category)) continue;
        const b2Vec2 p = inverse * m_particles.m_position[i];
        b2Vec2 corners[4];
        for (int k = 0; k < 4; ++k) {
            const b2Vec2 l = local[k];
            // With y pointing down, a positive angle turns counter-clockwise on screen: for a
            // quarter turn (cs 0, sn 1) the offset (10, 0) lands at (p.x, p.y - 10), above the
            // particle.
            corners[k] = turned ? b2Vec2(p.x + l.x * cs + l.y * sn, p.y - l.x * sn + l.y * cs) : p + l;
        }
        WriteParticleQuad(q, corners, c, z);
    }
}
