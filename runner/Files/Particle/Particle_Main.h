// Particle types, systems and emitters: the two global tables addressed by id,
// the per-step update, the drawing through the vertex batch and the depth
// queries the room drawing interleaves with the instances.
//
// Every operation on an id that names nothing does nothing (queries answer 0,
// false or -1). Particles live contiguously in their system, oldest first, as
// fixed-size records: making and removing them never allocates per particle.
#pragma once

#include <cstdint>
#include <vector>

// The template of a particle: its look, motion, life and spawning. Particles
// hold only the id and read the type afresh every step.
struct CParticleType {
    int32_t sprite = -1;
    bool animate = true;
    bool stretch = false;
    bool randomImage = false;
    int32_t shape = 0;
    float sizeMin = 1, sizeMax = 1, sizeIncrease = 0, sizeWiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrease = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrease = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float orientationMin = 0, orientationMax = 0, orientationIncrease = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    int32_t colourMode = 0;
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

struct CParticle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xprevious, yprevious;
    float speed;
    float direction;
    float angle;
    int32_t colour;  // 0xBBGGRR
    float alpha;
    float size;
    int32_t imageStart;
    int32_t random;  // 0..99999: the phase of its wiggles
};

struct CParticleEmitter {
    bool inUse = false;
    int32_t streamNumber = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;  // ps_distr_
    int32_t shape = 0;         // ps_shape_
    int32_t streamType = 0;
};

struct CParticleSystem {
    std::vector<CParticle> particles;  // the live ones, oldest first
    std::vector<CParticleEmitter> emitters;
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
};

// Distributions and emitter region shapes.
enum : int32_t { PS_DISTR_LINEAR = 0, PS_DISTR_GAUSSIAN = 1, PS_DISTR_INVGAUSSIAN = 2 };
enum : int32_t { PS_SHAPE_RECTANGLE = 0, PS_SHAPE_ELLIPSE = 1, PS_SHAPE_DIAMOND = 2, PS_SHAPE_LINE = 3 };
constexpr int32_t PT_SHAPE_COUNT = 14;

// The most particles one system holds, and the most that one update's
// spawning makes: beyond them further particles are not made, so a huge count
// or a type whose death spawns itself costs bounded time and memory. The
// refusal of a type that spawns itself every step is reported for each such
// particle, up to PARTICLE_SELF_SPAWN_REPORTS times in one update of a system.
constexpr int32_t PARTICLE_SYSTEM_MAX = 1'000'000;
constexpr int32_t PARTICLE_SPAWNS_PER_UPDATE = 1'000'000;
constexpr int32_t PARTICLE_SELF_SPAWN_REPORTS = 100;

// ---- types --------------------------------------------------------------------
int32_t Particle_TypeCreate();
void Particle_TypeDestroy(int32_t type);
bool Particle_TypeExists(int32_t type);
void Particle_TypeClear(int32_t type);
void Particle_TypeDestroyAll();
// The record, or null when the id names nothing.
CParticleType* Particle_TypeGet(int32_t type);
// The table itself (slot = id, null when empty), for the passes over many particles.
const std::vector<CParticleType*>& Particle_TypeTable();
int32_t Particle_TypeCount();
void Particle_TypeShape(int32_t type, int32_t shape);
void Particle_TypeSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void Particle_TypeSize(int32_t type, float min, float max, float increase, float wiggle);
void Particle_TypeScale(int32_t type, float xscale, float yscale);
void Particle_TypeLife(int32_t type, int32_t min, int32_t max);
void Particle_TypeStep(int32_t type, int32_t number, int32_t stepType);
void Particle_TypeDeath(int32_t type, int32_t number, int32_t deathType);
void Particle_TypeSpeed(int32_t type, float min, float max, float increase, float wiggle);
void Particle_TypeDirection(int32_t type, float min, float max, float increase, float wiggle);
void Particle_TypeOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative);
void Particle_TypeGravity(int32_t type, float amount, float direction);
void Particle_TypeColour1(int32_t type, int32_t colour);
void Particle_TypeColour2(int32_t type, int32_t colour1, int32_t colour2);
void Particle_TypeColour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3);
void Particle_TypeColourMix(int32_t type, int32_t colour1, int32_t colour2);
void Particle_TypeColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax);
void Particle_TypeColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax);
void Particle_TypeAlpha1(int32_t type, float alpha);
void Particle_TypeAlpha2(int32_t type, float alpha1, float alpha2);
void Particle_TypeAlpha3(int32_t type, float alpha1, float alpha2, float alpha3);
void Particle_TypeBlend(int32_t type, bool additive);

// A value of [min, max) by the distribution; min itself when the range is
// empty or given backwards.
float Particle_RandomRange(float min, float max, int32_t distribution);
// Sets the particle's colour from its type: the start colour at age 0, the
// blend along the life for the changing modes afterwards.
void Particle_ComputeColour(CParticle& particle);
void Particle_ComputeColour(CParticle& particle, const CParticleType& type);

// ---- systems, particles, emitters ---------------------------------------------
int32_t Particle_SystemCreate();
void Particle_SystemDestroy(int32_t system);
bool Particle_SystemExists(int32_t system);
void Particle_SystemClear(int32_t system);
void Particle_SystemDestroyAll();
CParticleSystem* Particle_SystemGet(int32_t system);
int32_t Particle_SystemCount();
void Particle_SystemDrawOrder(int32_t system, bool oldToNew);
void Particle_SystemDepth(int32_t system, float depth);
void Particle_SystemPosition(int32_t system, float x, float y);
void Particle_SystemAutomaticUpdate(int32_t system, bool on);
void Particle_SystemAutomaticDraw(int32_t system, bool on);
void Particle_ParticlesCreate(int32_t system, float x, float y, int32_t type, int32_t number);
void Particle_ParticlesCreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number);
void Particle_ParticlesClear(int32_t system);
int32_t Particle_ParticlesCount(int32_t system);
int32_t Particle_EmitterCreate(int32_t system);
void Particle_EmitterDestroy(int32_t system, int32_t emitter);
void Particle_EmitterDestroyAll(int32_t system);
bool Particle_EmitterExists(int32_t system, int32_t emitter);
void Particle_EmitterClear(int32_t system, int32_t emitter);
void Particle_EmitterRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                            int32_t shape, int32_t distribution);
void Particle_EmitterBurst(int32_t system, int32_t emitter, int32_t type, int32_t number);
void Particle_EmitterStream(int32_t system, int32_t emitter, int32_t type, int32_t number);

// Start-up: empties both tables. Exit: frees them and the shape textures.
void Particle_Init();
void Particle_Free();

// ---- update and drawing -------------------------------------------------------
// The per-step update of every system with automatic update on.
void ParticleSystem_UpdateAll();
void Particle_SystemUpdate(int32_t system);
void Particle_SystemDraw(int32_t system);
// Makes the 14 shape textures (after the device exists); frees earlier ones.
void Particle_CreateTextures();
void Particle_FreeTextures();

// The greatest depth among the self-drawing systems; -1e9 when there is none.
float Particle_GetMaxDepth();
// The greatest such depth strictly below `depth`; -1e9 when there is none.
float Particle_GetNextDepth(float depth);
// Draws every self-drawing system whose depth is within 0.01 of `depth`.
void Particle_DrawAtDepth(float depth);

// ---- the built-in effects -----------------------------------------------------
enum : int32_t {
    EF_EXPLOSION = 0,
    EF_RING,
    EF_ELLIPSE,
    EF_FIREWORK,
    EF_SMOKE,
    EF_SMOKEUP,
    EF_STAR,
    EF_SPARK,
    EF_FLARE,
    EF_CLOUD,
    EF_RAIN,
    EF_SNOW,
    EF_KIND_COUNT
};
constexpr int32_t EFFECT_TYPE_COUNT = 35;
// Makes the effect of `kind` in the below (depth 100000) or above (-100000)
// effect system; size 0 small, 2 large, anything else medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes the particles of both effect systems (room start, effect_clear).
void Effect_Clear();
// The systems and types made when missing.
void Effect_Prepare();
// The factor that keeps effects at their real-time speed whatever the room speed.
float Effect_SpeedFactor();
// The effect systems (-1 before the first effect) and the first effect type id.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
int32_t Effect_TypeId(int32_t index);
// Forgets the effect systems and types (the tables were emptied).
void Effect_Reset();
// Called by Particle_TypeDestroyAll: the effect types are gone.
void Effect_TypesDestroyed();
