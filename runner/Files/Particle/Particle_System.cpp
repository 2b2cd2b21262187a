// Particle systems: the system table, making particles, emitters with their
// bursts and streams, the per-step update (age and spawn, motion, look) and
// the drawing of shape particles through the vertex batch and of sprite
// particles through the sprite drawing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Random.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Table.h"
#include "Files/Profile/Profiler.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"

namespace {

// Keeps the particle systems in one table and runs their life cycle. Direct calls, emitter bursts
// and the spawns of an update all end in MakeParticles, which applies the caps and appends to the
// array, so the oldest stay in front. An update first ages, spawns, moves and compacts the
// particles and then lets the emitters stream; drawing reads the result without changing it.
// Particles hold a type id rather than a pointer, so both passes look the type up and cope with
// one that is gone. g_SpawnBudget is in force just while UpdateParticles runs.
ParticleTable<CParticleSystem> g_Systems;
// Indexed by shape and owned here. Entries stay null until Particle_CreateTextures, and a shape
// particle that meets a null entry ends the drawing of its system.
DeviceTexture* g_ShapeTextures[PT_SHAPE_COUNT] = {};

// While an update spawns: how many particles it may still make (-1: no limit).
int64_t g_SpawnBudget = -1;

constexpr float DEG = 3.14159265358979f / 180.0f;
constexpr float NO_DEPTH = -1e9f;
constexpr char SYSTEM_MISSING[] = "part_particles_create :: particle system does not exist!";
constexpr char TYPE_MISSING[] = "part_particles_create :: particle type does not exist!";

// A double just below 1 can round up to 1.0f; stepping back to the next smaller float keeps the
// result in [0, 1).
float RandomUnit() {
    const float r = static_cast<float>(Random_Real(1.0));
    return r < 1.0f ? r : std::nextafter(1.0f, 0.0f);
}

// A float as a whole number of steps: truncated, kept inside the int range.
int32_t TruncLife(float v) {
    // The negated test also catches NaN, which becomes 0. 2147483520 is the largest float below
    // 2^31, and outside the int range the cast would be undefined.
    if (!(v > -2147483520.0f)) return std::isnan(v) ? 0 : std::numeric_limits<int32_t>::min();
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The triangle wave of the wiggles: -1 up to 1 over half the period, back down.
inline float Wave(int64_t k, int32_t p) {
    // k must lie in [0, 4 * p), which the callers ensure with a remainder. With p = 6, k = 0 gives
    // -1, 6 gives 0, 12 gives 1, and 18 is folded from 3 to 1 and gives 0 again.
    float w = static_cast<float>(k) / static_cast<float>(p);
    if (w > 2.0f) w = 4.0f - w;
    return w - 1.0f;
}

// One in -n (n < 0), n itself otherwise; never below 0.
int32_t ChanceCount(int32_t n, bool floorDraw) {
    if (n >= 0) return n;
    // A count of -4 means one particle in about a quarter of the calls. floorDraw selects the
    // random function, and changing it for a caller could change the random sequence that follows.
    const double odds = -static_cast<double>(n);
    if (floorDraw) return std::floor(Random_Real(1.0) * odds) == 0 ? 1 : 0;
    // The smallest int has no positive counterpart, so the largest int takes its place instead of
    // an overflowing negation.
    return Random_Int(n == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -n) == 0 ? 1 : 0;
}

// The random numbers are drawn in a fixed order, so moving a line changes the particles that a
// given seed produces.
void InitParticle(CParticle& p, float x, float y, int32_t type, const CParticleType& t) {
    p.alive = true;
    p.type = type;
    p.x = p.xprevious = x;
    p.y = p.yprevious = y;
    p.speed = Particle_RandomRange(t.speedMin, t.speedMax, PS_DISTR_LINEAR);
    p.direction = Particle_RandomRange(t.directionMin, t.directionMax, PS_DISTR_LINEAR);
    p.angle = Particle_RandomRange(t.orientationMin, t.orientationMax, PS_DISTR_LINEAR);
    p.life =
        TruncLife(Particle_RandomRange(static_cast<float>(t.lifeMin), static_cast<float>(t.lifeMax), PS_DISTR_LINEAR));
    p.age = 0;
    p.colour = 0;
    Particle_ComputeColour(p, t);
    p.alpha = t.alpha1;
    p.size = Particle_RandomRange(t.sizeMin, t.sizeMax, PS_DISTR_LINEAR);
    p.imageStart = t.randomImage ? static_cast<int32_t>(Random_Int(10000)) : 0;
    p.random = static_cast<int32_t>(Random_Int(100000));
}

// Room for `more` particles: the array grows geometrically, so making particles
// one at a time costs amortised constant time.
void Reserve(CParticleSystem& s, size_t more) {
    // Reserving exactly what is needed would move the array at nearly each call; a full array of
    // 100 asked for one more grows to 200. Growth moves the particles, so references into the
    // array do not survive it.
    const size_t need = s.particles.size() + more;
    if (s.particles.capacity() < need) s.particles.reserve(std::max(need, s.particles.capacity() * 2));
}

// Appends `number` particles of a type known to exist; the caps apply here.
void MakeParticles(CParticleSystem& s, float x, float y, int32_t type, const CParticleType& t, int64_t number) {
    // With 999,990 particles present, a request for 50 is cut to 10. The budget is charged after
    // this cut, so it pays just for particles that are made.
    number = std::min<int64_t>(number, PARTICLE_SYSTEM_MAX - static_cast<int64_t>(s.particles.size()));
    if (g_SpawnBudget >= 0) {
        number = std::min(number, g_SpawnBudget);
        g_SpawnBudget -= std::max<int64_t>(number, 0);
    }
    if (number <= 0) return;
    Reserve(s, static_cast<size_t>(number));
    for (int64_t k = 0; k < number; ++k) {
        s.particles.emplace_back();
        InitParticle(s.particles.back(), x, y, type, t);
    }
}

CParticleEmitter* EmitterOf(CParticleSystem* s, int32_t emitter) {
    // The slot is returned even when its emitter was destroyed, so callers that must tell the
    // difference test inUse themselves.
    if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
    return &s->emitters[static_cast<size_t>(emitter)];
}

void ResetSystem(CParticleSystem& s) {
    std::vector<CParticle>().swap(s.particles);
    std::vector<CParticleEmitter>().swap(s.emitters);
    s.oldToNew = true;
    s.depth = 0;
    s.x = s.y = 0;
    s.automaticUpdate = s.automaticDraw = true;
}

// inUse is left alone: the emitter keeps its id and merely stops streaming.
void ClearEmitter(CParticleEmitter& e) {
    e.streamNumber = 0;
    e.streamType = 0;
    e.xmin = e.xmax = e.ymin = e.ymax = 0;
    e.shape = PS_SHAPE_RECTANGLE;
    e.distribution = PS_DISTR_LINEAR;
}

// The motion a vector gives: direction in [0, 360), speed its length.
void VectorToMotion(CParticle& p, float dx, float dy) {
    if (dx == 0.0f) {
        if (dy > 0.0f) p.direction = 270.0f;
        else if (dy < 0.0f) p.direction = 90.0f;
    } else {
        // The angle is negated because y grows downwards: the vector (3, 4) has an angle of 53.13
        // degrees and becomes direction 306.87 with speed 5.
        const float a = std::atan2(dy, dx) * (180.0f / 3.14159265358979f);
        p.direction = a > 0.0f ? 360.0f - a : -a;
    }
    // Brings a kept direction such as 725 back to 5 and turns 360 into 0.
    p.direction = p.direction - std::floor(p.direction / 360.0f) * 360.0f;
    p.speed = std::sqrt(dx * dx + dy * dy);
}

// Motion, then size, colour and alpha, of one aged particle.
void MoveAndAppear(CParticle& p, const CParticleType& t) {
    p.xprevious = p.x;
    p.yprevious = p.y;
    p.speed += t.speedIncrease;
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction += t.directionIncrease;
    p.angle += t.orientationIncrease;
    if (t.gravityAmount != 0.0f) {
        const float d = p.direction * DEG, g = t.gravityDirection * DEG;
        // Velocity and gravity are added as vectors and then turned back into speed and direction:
        // speed 3 to the right with gravity 4 at 270 gives (3, 4).
        const float dx = std::cos(d) * p.speed + std::cos(g) * t.gravityAmount;
        const float dy = -std::sin(d) * p.speed - std::sin(g) * t.gravityAmount;
        VectorToMotion(p, dx, dy);
    }
    // The wiggles act on copies, so they sway this step's movement without adding up in the stored
    // direction and speed. p.random shifts the phase, so particles of equal age need not sway
    // together.
    float direction = p.direction, speed = p.speed;
    if (t.directionWiggle != 0.0f)
        direction += t.directionWiggle * Wave((p.age + 3 * static_cast<int64_t>(p.random)) % 24, 6);
    if (t.speedWiggle != 0.0f) speed += t.speedWiggle * Wave((p.age + 4 * static_cast<int64_t>(p.random)) % 20, 5);
    const float r = direction * DEG;
    p.x += std::cos(r) * speed;
    p.y -= std::sin(r) * speed;

    p.size += t.sizeIncrease;
    if (p.size < 0.0f) p.size = 0.0f;
    // Modes other than 1 and 2 keep the colour stored at creation, including one set by
    // Particle_ParticlesCreateColour.
    if (t.colourMode == 1 || t.colourMode == 2) Particle_ComputeColour(p, t);
    if (p.life > 0) {
        // f runs from 0 to 2 over the life, with alpha2 at the middle. For a life of 20, age 5
        // gives 0.5, halfway from alpha1 to alpha2, and age 15 gives 1.5, halfway from alpha2 to
        // alpha3.
        const float f = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
        p.alpha = f < 1.0f ? (1.0f - f) * t.alpha1 + f * t.alpha2 : (2.0f - f) * t.alpha2 + (f - 1.0f) * t.alpha3;
    } else {
        p.alpha = t.alpha2;
    }
}

// One walk over the particles: each is aged; a dead one spawns its death
// particles and leaves; a living one spawns its step particles (where it stood
// before it moves), then moves and takes its size, colour and alpha; the gaps
// the dead left close, keeping the order. Particles spawned here are appended
// and visited in the same walk (aged and moved as the others); the spawn
// budget bounds how many, so a type whose death makes itself cannot keep the
// walk going. The motion draws no random numbers, so the draws come in the
// order of the spawns as a walk for the spawns alone would make them.
void UpdateParticles(CParticleSystem& s) {
    const std::vector<CParticleType*>& types = Particle_TypeTable();
    g_SpawnBudget = PARTICLE_SPAWNS_PER_UPDATE;
    int32_t reports = 0;
    size_t write = 0;
    // The size is read again on each pass, which is how particles appended by the walk come to be
    // visited.
    for (size_t i = 0; i < s.particles.size(); ++i) {
        CParticle& p = s.particles[i];
        const CParticleType* t = ParticleTable_Get(types, p.type);
        if (!t) continue;  // its type is gone: it leaves the system
        ++p.age;
        const float x = p.x, y = p.y;
        const int32_t type = p.type;
        // A life of 1 or less ends at the first update, since the age is raised before the test.
        if (p.age >= p.life) {
            p.alive = false;
            const int32_t n = ChanceCount(t->deathNumber, true);
            if (n > 0) {
                if (const CParticleType* d = Particle_TypeGet(t->deathType))
                    MakeParticles(s, x, y, t->deathType, *d, n);
                else LogConsole.Output("%s", TYPE_MISSING);
            }
            continue;
        }
        const int32_t n = ChanceCount(t->stepNumber, true);
        if (n > 0) {
            // Refused because the new particle would be visited in this same walk and could spawn
            // again, so the chain might run until the budget is spent.
            if (t->stepType == type) {
                if (reports++ < PARTICLE_SELF_SPAWN_REPORTS)
                    Error_ShowAction("Error: a particle cannot spawn another of the same type", false);
            } else if (const CParticleType* st = Particle_TypeGet(t->stepType)) {
                // Spawning may move the array: the particle is found again below.
                MakeParticles(s, x, y, t->stepType, *st, n);
            } else {
                LogConsole.Output("%s", TYPE_MISSING);
            }
        }
        CParticle& moved = s.particles[i];
        MoveAndAppear(moved, *t);
        // write never passes i, so the copy lands on particles already handled and not on ones
        // still to come.
        if (write != i) s.particles[write] = moved;
        ++write;
    }
    s.particles.resize(write);
    // Lifts the limit, so the emitter bursts that follow the walk are held by the system's cap
    // alone.
    g_SpawnBudget = -1;
}

struct Corner {
    float x, y;
};

// Draws particles first, first + step, ... up to (not including) end. Drawing
// stops at the first particle that cannot be drawn.
void DrawParticles(const CParticleSystem& s, int64_t first, int64_t end, int64_t step) {
    const std::vector<CParticleType*>& types = Particle_TypeTable();
    // Normal blending is assumed on entry; after that the mode is switched when a type's flag
    // differs from the one in force.
    bool additive = false;
    const float z = D3D_GetDepth();
    for (int64_t i = first; i != end; i += step) {
        const CParticle& p = s.particles[static_cast<size_t>(i)];
        const CParticleType* t = ParticleTable_Get(types, p.type);
        if (!t) continue;
        if (p.life < 1) break;
        // A sprite wins over the shape; when its id names nothing, the particle falls back to its
        // shape.
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
        DeviceTexture* texture = nullptr;
        if (!sprite) {
            if (t->shape < 0 || t->shape >= PT_SHAPE_COUNT) break;
            texture = g_ShapeTextures[t->shape];
            if (!texture) break;
        } else if (sprite->m_frameCount < 1) {
            break;
        }
        // Wiggle and relative direction are added for drawing alone; the stored angle and size
        // stay as the update left them.
        float angle = p.angle + (t->orientationRelative ? p.direction : 0.0f);
        if (t->orientationWiggle != 0.0f)
            angle += t->orientationWiggle * Wave((p.age + 2 * static_cast<int64_t>(p.random)) % 16, 4);
        float size = p.size;
        if (t->sizeWiggle != 0.0f) size += t->sizeWiggle * Wave((p.age + static_cast<int64_t>(p.random)) % 16, 4);
        if (t->additive != additive) {
            additive = t->additive;
            GR_D3D_SetBlendMode(additive ? 1 : 0);
        }
        if (sprite) {
            int64_t frame = p.imageStart;
            // Stretching spreads the frames over the life: 8 frames, life 40 and age 10 give frame
            // 2. The product is taken in 64 bits so it cannot overflow, and the life test above
            // rules out a division by 0.
            if (t->animate && t->stretch) frame += static_cast<int64_t>(p.age) * sprite->m_frameCount / p.life;
            else if (t->animate) frame += p.age;
            frame %= sprite->m_frameCount;
            SpriteDraw(sprite, static_cast<int32_t>(frame), p.x + s.x, p.y + s.y, t->xscale * size, t->yscale * size,
                       angle, p.colour, p.alpha);
            continue;
        }
        const float xs = t->xscale * size, ys = t->yscale * size;
        const float px = std::trunc(p.x + s.x), py = std::trunc(p.y + s.y);
        // The quad is 64 by 64 at size 1 and centred on the particle: a scaled size of 0.5 gives
        // -16 to 16.
        const float left = -32.0f * xs, top = -32.0f * ys, right = left + 64.0f * xs, bottom = top + 64.0f * ys;
        Corner q[4];
        if (std::fabs(angle) < 0.01f) {
            q[0] = {px + left, py + top};
            q[1] = {px + right, py + top};
            q[2] = {px + right, py + bottom};
            q[3] = {px + left, py + bottom};
        } else {
            // Positive angles turn counterclockwise on the screen: at 90 degrees the offset (32,
            // 0) becomes (0, -32), which is up.
            const float th = angle * DEG, c = std::cos(th), sn = std::sin(th);
            const Corner local[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            for (int k = 0; k < 4; ++k)
                q[k] = {px + local[k].x * c + local[k].y * sn, py - local[k].x * sn + local[k].y * c};
        }
        const uint32_t colour = Colour_ToARGB(p.colour, p.alpha);
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, &texture->gpu, 24, 6));
        v[0] = {q[0].x, q[0].y, z, colour, 0, 0};
        v[1] = {q[1].x, q[1].y, z, colour, 1, 0};
        v[2] = {q[2].x, q[2].y, z, colour, 1, 1};
        v[3] = {q[2].x, q[2].y, z, colour, 1, 1};
        v[4] = {q[3].x, q[3].y, z, colour, 0, 1};
        v[5] = {q[0].x, q[0].y, z, colour, 0, 0};
    }
    GR_D3D_SetBlendMode(0);
}

}  // namespace

// ---- the system table ---------------------------------------------------------

CParticleSystem* Particle_SystemGet(int32_t system) { return ParticleTable_Get(g_Systems, system); }
int32_t Particle_SystemCount() { return static_cast<int32_t>(g_Systems.slots.size()); }
int32_t Particle_SystemCreate() { return ParticleTable_Add(g_Systems); }
void Particle_SystemDestroy(int32_t system) { ParticleTable_Remove(g_Systems, system); }

bool Particle_SystemExists(int32_t system) { return Particle_SystemGet(system) != nullptr; }

void Particle_SystemClear(int32_t system) {
    if (CParticleSystem* s = Particle_SystemGet(system)) ResetSystem(*s);
}

void Particle_SystemDestroyAll() { ParticleTable_Clear(g_Systems); }

void Particle_SystemDrawOrder(int32_t system, bool oldToNew) {
    if (CParticleSystem* s = Particle_SystemGet(system)) s->oldToNew = oldToNew;
}
void Particle_SystemDepth(int32_t system, float depth) {
    if (CParticleSystem* s = Particle_SystemGet(system)) s->depth = depth;
}
void Particle_SystemPosition(int32_t system, float x, float y) {
    if (CParticleSystem* s = Particle_SystemGet(system)) s->x = x, s->y = y;
}
// Switching it off takes the system out of ParticleSystem_UpdateAll; a direct
// Particle_SystemUpdate still works on it.
void Particle_SystemAutomaticUpdate(int32_t system, bool on) {
    if (CParticleSystem* s = Particle_SystemGet(system)) s->automaticUpdate = on;
}
// A system switched off is also skipped by the depth queries, but a direct Particle_SystemDraw
// still draws it.
void Particle_SystemAutomaticDraw(int32_t system, bool on) {
    if (CParticleSystem* s = Particle_SystemGet(system)) s->automaticDraw = on;
}

// ---- particles ----------------------------------------------------------------

void Particle_ParticlesCreate(int32_t system, float x, float y, int32_t type, int32_t number) {
    CParticleSystem* s = Particle_SystemGet(system);
    if (!s) return LogConsole.Output("%s", SYSTEM_MISSING);
    const CParticleType* t = Particle_TypeGet(type);
    if (!t) return LogConsole.Output("%s", TYPE_MISSING);
    MakeParticles(*s, x, y, type, *t, number);
}

void Particle_ParticlesCreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number) {
    CParticleSystem* s = Particle_SystemGet(system);
    if (!s) return LogConsole.Output("%s", SYSTEM_MISSING);
    const CParticleType* t = Particle_TypeGet(type);
    if (!t) return LogConsole.Output("%s", TYPE_MISSING);
    // New particles are appended, so they start at the old size. The loop runs to the actual end
    // because the caps may have made fewer than asked.
    const size_t before = s->particles.size();
    MakeParticles(*s, x, y, type, *t, number);
    for (size_t i = before; i < s->particles.size(); ++i) s->particles[i].colour = colour;
}

void Particle_ParticlesClear(int32_t system) {
    if (CParticleSystem* s = Particle_SystemGet(system)) std::vector<CParticle>().swap(s->particles);
}

int32_t Particle_ParticlesCount(int32_t system) {
    const CParticleSystem* s = Particle_SystemGet(system);
    return s ? static_cast<int32_t>(s->particles.size()) : 0;
}

// ---- emitters -----------------------------------------------------------------

int32_t Particle_EmitterCreate(int32_t system) {
    CParticleSystem* s = Particle_SystemGet(system);
    if (!s) return -1;
    // The lowest free slot is reused, and the other emitters keep their ids.
    size_t slot = 0;
    while (slot < s->emitters.size() && s->emitters[slot].inUse) ++slot;
    if (slot == s->emitters.size()) s->emitters.emplace_back();
    CParticleEmitter& e = s->emitters[slot];
    e = CParticleEmitter();
    e.inUse = true;
    ClearEmitter(e);
    return static_cast<int32_t>(slot);
}

void Particle_EmitterDestroy(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = EmitterOf(Particle_SystemGet(system), emitter)) e->inUse = false;
}

void Particle_EmitterDestroyAll(int32_t system) {
    if (CParticleSystem* s = Particle_SystemGet(system)) std::vector<CParticleEmitter>().swap(s->emitters);
}

bool Particle_EmitterExists(int32_t system, int32_t emitter) {
    const CParticleEmitter* e = EmitterOf(Particle_SystemGet(system), emitter);
    return e && e->inUse;
}

void Particle_EmitterClear(int32_t system, int32_t emitter) {
    CParticleEmitter* e = EmitterOf(Particle_SystemGet(system), emitter);
    if (e && e->inUse) ClearEmitter(*e);
}

void Particle_EmitterRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                            int32_t shape, int32_t distribution) {
    CParticleEmitter* e = EmitterOf(Particle_SystemGet(system), emitter);
    if (!e || !e->inUse) return;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
    e->shape = shape;
    e->distribution = distribution;
}

void Particle_EmitterBurst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    CParticleSystem* s = Particle_SystemGet(system);
    CParticleEmitter* found = EmitterOf(s, emitter);
    if (!found || !found->inUse) return;
    // A negative number is settled once for the whole burst: -5 makes one particle in about a
    // fifth of the calls.
    number = ChanceCount(number, false);
    if (number <= 0) return;
    // A type that does not exist makes nothing; it is said once for the burst,
    // not once for each particle it would have made.
    const CParticleType* t = Particle_TypeGet(type);
    if (!t) return LogConsole.Output("%s", TYPE_MISSING);
    // The number is capped before the loop, because the loop counts what it asks for and would
    // otherwise go on drawing random places for particles that MakeParticles refuses.
    const int64_t room = PARTICLE_SYSTEM_MAX - static_cast<int64_t>(s->particles.size());
    if (g_SpawnBudget >= 0) number = static_cast<int32_t>(std::min<int64_t>(number, g_SpawnBudget));
    number = static_cast<int32_t>(std::min<int64_t>(number, room));
    if (number <= 0) return;
    Reserve(*s, static_cast<size_t>(number));
    const CParticleEmitter e = *found;  // the region as it is now
    for (int32_t made = 0; made < number;) {
        float a = Particle_RandomRange(0, 1, e.distribution), b = Particle_RandomRange(0, 1, e.distribution);
        // One of the two values, chosen by an even draw, is replaced by a uniform one, so a single
        // axis follows the distribution. A line is left out because it uses a alone.
        if (e.distribution == PS_DISTR_INVGAUSSIAN && e.shape != PS_SHAPE_LINE) {
            if (RandomUnit() < 0.5f) a = RandomUnit();
            else b = RandomUnit();
        }
        // Points outside the shape are drawn again without being counted: a = b = 0.9 gives 0.16 +
        // 0.16 = 0.32, beyond 0.25, so the ellipse rejects it.
        if (e.shape == PS_SHAPE_ELLIPSE && (a - 0.5f) * (a - 0.5f) + (b - 0.5f) * (b - 0.5f) > 0.25f) continue;
        if (e.shape == PS_SHAPE_DIAMOND && std::fabs(a - 0.5f) + std::fabs(b - 0.5f) > 0.5f) continue;
        if (e.shape == PS_SHAPE_LINE) b = a;
        const float x = e.xmin + (e.xmax - e.xmin) * a, y = e.ymin + (e.ymax - e.ymin) * b;
        MakeParticles(*s, x, y, type, *t, 1);
        ++made;
    }
}

// Stores the request without making anything; each update then bursts it, so a negative number is
// a chance per update and 0 stops the stream.
void Particle_EmitterStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    CParticleSystem* s = Particle_SystemGet(system);
    if (!s) return LogConsole.Output("part_emitter_stream :: particle system does not exist!");
    if (CParticleEmitter* e = EmitterOf(s, emitter)) {
        e->streamType = type;
        e->streamNumber = number;
    }
}

// ---- the tables ---------------------------------------------------------------

void Particle_Init() {
    Particle_TypeDestroyAll();
    Particle_SystemDestroyAll();
    Effect_Reset();
}

void Particle_Free() {
    Particle_SystemDestroyAll();
    Particle_TypeDestroyAll();
    Effect_Reset();
    Particle_FreeTextures();
}

// ---- update -------------------------------------------------------------------

void Particle_SystemUpdate(int32_t system) {
    CParticleSystem* s = Particle_SystemGet(system);
    if (!s) return;
    // The emitters stream after the walk, so their particles are first aged at the next update and
    // can be drawn where they were made.
    UpdateParticles(*s);
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        const CParticleEmitter& e = s->emitters[i];
        if (e.inUse && e.streamNumber != 0)
            Particle_EmitterBurst(system, static_cast<int32_t>(i), e.streamType, e.streamNumber);
    }
}

void ParticleSystem_UpdateAll() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_PARTICLE_UPDATE_ALL);
    for (size_t id = 0; id < g_Systems.slots.size(); ++id)
        if (g_Systems.slots[id] && g_Systems.slots[id]->automaticUpdate)
            Particle_SystemUpdate(static_cast<int32_t>(id));
}

// ---- drawing ------------------------------------------------------------------

void Particle_SystemDraw(int32_t system) {
    const CParticleSystem* s = Particle_SystemGet(system);
    if (!s) return;
    const bool interpolation = GR_D3D_GetInterpolation();
    const int64_t count = static_cast<int64_t>(s->particles.size());
    // An empty system still leaves normal blending behind, as DrawParticles does at its end.
    if (count == 0) GR_D3D_SetBlendMode(0);
    else if (s->oldToNew) DrawParticles(*s, 0, count, 1);
    else DrawParticles(*s, count - 1, -1, -1);
    GR_D3D_SetInterpolation(interpolation);
}

void Particle_CreateTextures() {
    Particle_FreeTextures();
    // The built-in texture numbers start one above the shape numbers: shape 0 uses 1 and shape 13
    // uses 14.
    for (int32_t k = 0; k < PT_SHAPE_COUNT; ++k) g_ShapeTextures[k] = GR_Texture_CreateBuiltin(k + 1);
}

void Particle_FreeTextures() {
    for (DeviceTexture*& t : g_ShapeTextures) {
        if (t) GR_Texture_Free(t);
        t = nullptr;
    }
}

float Particle_GetMaxDepth() {
    float best = NO_DEPTH;
    for (const CParticleSystem* s : g_Systems.slots)
        if (s && s->automaticDraw && s->depth > best) best = s->depth;
    return best;
}

// The comparison is strict, so a walk that starts at Particle_GetMaxDepth moves down and ends:
// 100000, 5 and -100000 are followed by -1e9.
float Particle_GetNextDepth(float depth) {
    float best = NO_DEPTH;
    for (const CParticleSystem* s : g_Systems.slots)
        if (s && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
    return best;
}

// Systems that match the same depth are drawn in the order of their ids.
void Particle_DrawAtDepth(float depth) {
    for (size_t id = 0; id < g_Systems.slots.size(); ++id) {
        const CParticleSystem* s = g_Systems.slots[id];
        if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) Particle_SystemDraw(static_cast<int32_t>(id));
    }
}
