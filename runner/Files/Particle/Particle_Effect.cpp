// The twelve built-in effects: two shared systems (below and above the
// instances) and 35 types, made on first use and set again on every effect,
// scaled so that an effect runs at the same real-time pace at any room speed.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Base/Game_State.h"
#include "Files/Base/Random.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"

namespace {

// Turns one effect call into particles: Effect_Create makes sure the systems and types exist,
// picks the system, size index and pace factor, and hands over to the helper for the kind. A
// helper first rewrites its type and then creates particles, because speed, life and start size
// are copied into a particle when it is made, while growth, gravity and fading are read from the
// type at each update. A new effect therefore also changes older particles that share its type.
// The ids are kept between calls until Effect_Reset or Effect_TypesDestroyed drops them.
int32_t g_Below = -1, g_Above = -1;
int32_t g_Types[EFFECT_TYPE_COUNT];
bool g_TypesMade = false;

// The first type of each kind's block: explosion 6 (three pairs), then three
// per kind, rain and snow one each.
enum : int32_t {
    T_EXPLOSION = 0,
    T_RING = 6,
    T_ELLIPSE = 9,
    T_FIREWORK = 12,
    T_SMOKE = 15,
    T_SMOKEUP = 18,
    T_STAR = 21,
    T_SPARK = 24,
    T_FLARE = 27,
    T_CLOUD = 30,
    T_RAIN = 33,
    T_SNOW = 34
};

int32_t RoundToInt(float v) { return Common_RoundToInt32(v); }
// Lives tuned for 30 steps a second, at the room's pace.
int32_t Life(float steps, float f) { return RoundToInt(steps / f); }

void OrientAll(int32_t t) { Particle_TypeOrientation(t, 0, 360, 0, 0, false); }

// The figures for one explosion size: those marked 1 belong to the coloured burst, those marked 2
// to the single black particle, and size is the start size of both.
struct ExplosionSize {
    float size, sizeUp1, speed, speedDown, life1Min, life1Max, sizeUp2, life2;
};
constexpr ExplosionSize EXPLOSION[3] = {
    {0.1f, 0.05f, 2, -0.1f, 10, 15, 0.1f, 15},
    {0.3f, 0.1f, 4, -0.18f, 12, 17, 0.2f, 17},
    {0.4f, 0.2f, 7, -0.2f, 15, 20, 0.4f, 20},
};

void Explosion(int32_t system, float x, float y, int32_t k, int32_t colour, float f) {
    const ExplosionSize& e = EXPLOSION[k];
    // Each size owns a pair of types: k = 2 uses entries 4 and 5, so the ring block can start at
    // 6.
    const int32_t t1 = g_Types[T_EXPLOSION + 2 * k], t2 = g_Types[T_EXPLOSION + 2 * k + 1];
    Particle_TypeShape(t1, 10);
    Particle_TypeSize(t1, e.size, e.size, e.sizeUp1 * f, 0);
    OrientAll(t1);
    Particle_TypeDirection(t1, 0, 360, 0, 0);
    Particle_TypeSpeed(t1, e.speed * f, e.speed * f, e.speedDown * f, 0);
    Particle_TypeAlpha2(t1, 0.6f, 0);
    Particle_TypeLife(t1, Life(e.life1Min, f), Life(e.life1Max, f));
    // The colour is written into the particles once they are made, and lasts as long as the type's
    // colour mode does not recompute it during the update.
    Particle_ParticlesCreateColour(system, x, y, t1, colour, 20);
    Particle_TypeShape(t2, 10);
    Particle_TypeSize(t2, e.size, e.size, e.sizeUp2 * f, 0);
    OrientAll(t2);
    Particle_TypeAlpha2(t2, 0.8f, 0);
    Particle_TypeLife(t2, Life(e.life2, f), Life(e.life2, f));
    Particle_ParticlesCreateColour(system, x, y, t2, 0, 1);
}

// Ring and ellipse: a growing ring that fades.
void Ring(int32_t system, float x, float y, int32_t k, int32_t colour, float f, bool ellipse) {
    constexpr float RING_UP[3] = {0.15f, 0.25f, 0.4f}, ELLIPSE_UP[3] = {0.2f, 0.35f, 0.6f};
    constexpr float LIFE[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t t = g_Types[(ellipse ? T_ELLIPSE : T_RING) + k];
    Particle_TypeShape(t, 6);
    Particle_TypeAlpha2(t, 1, 0);
    // The ring starts at size 0 and gains this much per step: a large one at f = 1 has size 4
    // after ten steps, 256 units across, since a shape is 64 at size 1.
    Particle_TypeSize(t, 0, 0, (ellipse ? ELLIPSE_UP : RING_UP)[k] * f, 0);
    if (ellipse) Particle_TypeScale(t, 1, 0.5f);
    Particle_TypeLife(t, Life(LIFE[k][0], f), Life(LIFE[k][1], f));
    Particle_ParticlesCreateColour(system, x, y, t, colour, 1);
}

void Firework(int32_t system, float x, float y, int32_t k, int32_t colour, float f) {
    constexpr float SPEED[3] = {3, 6, 8}, LIFE[3][2] = {{15, 25}, {20, 30}, {30, 40}},
                    GRAVITY[3] = {0.1f, 0.15f, 0.17f};
    constexpr int32_t COUNT[3] = {75, 150, 250};
    // Because the type is shared, a later firework of another size also changes the gravity of
    // particles still in flight, but not their speed or life.
    const int32_t t = g_Types[T_FIREWORK + 1];  // one type serves every size
    Particle_TypeShape(t, 8);
    Particle_TypeSize(t, 0.1f, 0.2f, 0, 0);
    Particle_TypeSpeed(t, 0.5f * f, SPEED[k] * f, 0, 0);
    Particle_TypeDirection(t, 0, 360, 0, 0);
    Particle_TypeAlpha2(t, 1, 0.4f);
    Particle_TypeLife(t, Life(LIFE[k][0], f), Life(LIFE[k][1], f));
    Particle_TypeGravity(t, GRAVITY[k] * f, 270);
    Particle_ParticlesCreateColour(system, x, y, t, colour, COUNT[k]);
}

void Smoke(int32_t system, float x, float y, int32_t k, int32_t colour, float f, bool rising) {
    constexpr float SIZE[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}}, LIFE[3] = {25, 30, 50};
    constexpr float SPEED[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    constexpr int32_t COUNT[3] = {6, 11, 16}, D[3] = {5, 15, 30};
    const int32_t t = g_Types[(rising ? T_SMOKEUP : T_SMOKE) + k];
    Particle_TypeShape(t, 10);
    Particle_TypeAlpha2(t, 0.4f, 0);
    Particle_TypeSize(t, SIZE[k][0], SIZE[k][1], -0.01f * f, 0);
    Particle_TypeLife(t, Life(LIFE[k], f), Life(LIFE[k], f));
    if (rising) {
        Particle_TypeDirection(t, 90, 90, 0, 0);
        Particle_TypeSpeed(t, SPEED[k][0] * f, SPEED[k][1] * f, 0, 0);
    }
    const int32_t d = D[k];
    for (int32_t n = 0; n < COUNT[k]; ++n) {
        // The position is the middle of a square of side 2 * d: for k = 1 the offsets run from -15
        // to about 15. Swapping the two draws would change the places a given random sequence
        // produces.
        const float dy = static_cast<float>(Random_Int(2 * d)), dx = static_cast<float>(Random_Int(2 * d));
        Particle_ParticlesCreateColour(system, x - d + dx, y - d + dy, t, colour, 1);
    }
}

// Star, spark and flare: one shrinking particle.
void Shine(int32_t system, float x, float y, int32_t k, int32_t colour, float f, int32_t first, int32_t shape) {
    // Shrink and life are matched so that the size reaches 0 as the life ends: 20 steps of 0.02
    // use up 0.4. At f = 0.5 this still holds, with 40 steps of 0.01.
    constexpr float SIZE[3] = {0.4f, 0.75f, 1.2f}, SHRINK[3] = {-0.02f, -0.03f, -0.04f}, LIFE[3] = {20, 25, 30};
    const int32_t t = g_Types[first + k];
    Particle_TypeShape(t, shape);
    // The small star's range is given backwards; it starts at 0.4 all the same.
    const float max = first == T_STAR && k == 0 ? 0.3f : SIZE[k];
    Particle_TypeSize(t, SIZE[k], max, SHRINK[k] * f, 0);
    OrientAll(t);
    Particle_TypeLife(t, Life(LIFE[k], f), Life(LIFE[k], f));
    Particle_ParticlesCreateColour(system, x, y, t, colour, 1);
}

void Cloud(int32_t system, float x, float y, int32_t k, int32_t colour, float f) {
    constexpr float SIZE[3] = {2, 4, 8};
    const int32_t t = g_Types[T_CLOUD + k];
    Particle_TypeShape(t, 10);
    Particle_TypeSize(t, SIZE[k], SIZE[k], 0, 0);
    Particle_TypeScale(t, 1, 0.5f);
    Particle_TypeAlpha3(t, 0, 0.3f, 0);
    Particle_TypeLife(t, Life(100, f), Life(100, f));
    Particle_ParticlesCreateColour(system, x, y, t, colour, 1);
}

// Rain and snow fall over the whole room, whatever the position given.
void Weather(int32_t system, int32_t k, int32_t colour, float f, bool snow) {
    // Without a room the size counts as 0, so the life is 0 too and the particles leave at the
    // next update.
    const float w = Run_Room ? static_cast<float>(Run_Room->m_width) : 0.0f;
    const float h = Run_Room ? static_cast<float>(Run_Room->m_height) : 0.0f;
    const int32_t t = g_Types[snow ? T_SNOW : T_RAIN];
    constexpr int32_t RAIN[3] = {2, 5, 9}, SNOW[3] = {1, 3, 7};
    if (snow) {
        Particle_TypeShape(t, 13);
        Particle_TypeSize(t, 0.1f, 0.25f, 0, 0);
        OrientAll(t);
        Particle_TypeSpeed(t, 2.5f * f, 3 * f, 0, 0);
        Particle_TypeDirection(t, 240, 300, 0, 20);
        Particle_TypeAlpha1(t, 0.6f);
        Particle_TypeLife(t, Life(h * 0.5f, f), Life(h * 0.5f, f));
    } else {
        Particle_TypeShape(t, 3);
        Particle_TypeSize(t, 0.2f, 0.3f, 0, 0);
        Particle_TypeOrientation(t, 0, 0, 0, 0, true);
        Particle_TypeSpeed(t, 7 * f, 7 * f, 0, 0);
        Particle_TypeDirection(t, 260, 260, 0, 0);
        Particle_TypeAlpha1(t, 0.4f);
        // The life follows the room height: at 480 and f = 1 a drop gets 96 steps of 7, about 660
        // downwards, enough to pass the bottom edge.
        Particle_TypeLife(t, Life(h * 0.2f, f), Life(h * 0.2f, f));
    }
    const float ox = snow ? -60.0f : 0.0f;
    const int32_t count = (snow ? SNOW : RAIN)[k];
    for (int32_t n = 0; n < count; ++n) {
        // Particles start 10 to 30 above the top edge, over 1.2 room widths. For a width of 640
        // snow covers -60 to 708, a margin on both sides, while rain covers 0 to 768 because it
        // slants to the left.
        const float py = static_cast<float>(Random_Real(20.0)) - 30.0f;
        const float px = static_cast<float>(Random_Real(1.0)) * 1.2f * w + ox;
        Particle_ParticlesCreateColour(system, px, py, t, colour, 1);
    }
}

}  // namespace

// The room speed decides while it is less than 1.2 times the measured rate, otherwise that rate
// does: speed 60 at 60 frames gives 30 / 60 = 0.5, but at 40 frames the ratio is 1.5 and the
// result 30 / 40 = 0.75. If either is 30 or less the factor is 1, which also keeps a rate of 0 out
// of the division.
float Effect_SpeedFactor() {
    const float r = Run_Room ? static_cast<float>(Run_Room->m_speed) : 30.0f;
    const float p = static_cast<float>(g_FrameTiming.fps);
    if (r > 30 && p > 30) return r / p < 1.2f ? 30.0f / r : 30.0f / p;
    return 1.0f;
}

void Effect_Prepare() {
    if (!Particle_SystemExists(g_Below)) {
        g_Below = Particle_SystemCreate();
        Particle_SystemDepth(g_Below, 100000);
    }
    if (!Particle_SystemExists(g_Above)) {
        g_Above = Particle_SystemCreate();
        Particle_SystemDepth(g_Above, -100000);
    }
    if (!g_TypesMade) {
        for (int32_t& t : g_Types) t = Particle_TypeCreate();
        g_TypesMade = true;
    }
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    Effect_Prepare();
    const int32_t system = below ? g_Below : g_Above;
    // Other sizes, negative ones included, become medium, so k stays within 0 to 2 and can index
    // the helpers' tables.
    const int32_t k = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float f = Effect_SpeedFactor();
    switch (kind) {
        case EF_EXPLOSION: Explosion(system, x, y, k, colour, f); break;
        case EF_RING: Ring(system, x, y, k, colour, f, false); break;
        case EF_ELLIPSE: Ring(system, x, y, k, colour, f, true); break;
        case EF_FIREWORK: Firework(system, x, y, k, colour, f); break;
        case EF_SMOKE: Smoke(system, x, y, k, colour, f, false); break;
        case EF_SMOKEUP: Smoke(system, x, y, k, colour, f, true); break;
        case EF_STAR: Shine(system, x, y, k, colour, f, T_STAR, 4); break;
        case EF_SPARK: Shine(system, x, y, k, colour, f, T_SPARK, 9); break;
        case EF_FLARE: Shine(system, x, y, k, colour, f, T_FLARE, 8); break;
        case EF_CLOUD: Cloud(system, x, y, k, colour, f); break;
        case EF_RAIN: Weather(system, k, colour, f, false); break;
        case EF_SNOW: Weather(system, k, colour, f, true); break;
        default: break;
    }
}

void Effect_Clear() {
    Particle_ParticlesClear(g_Below);
    Particle_ParticlesClear(g_Above);
}

int32_t Effect_BelowSystem() { return g_Below; }
int32_t Effect_AboveSystem() { return g_Above; }
int32_t Effect_TypeId(int32_t index) {
    return g_TypesMade && index >= 0 && index < EFFECT_TYPE_COUNT ? g_Types[index] : -1;
}

// Destroys nothing itself: it belongs after the tables are emptied, or the old systems would stay
// there with nobody holding their ids.
void Effect_Reset() {
    g_Below = g_Above = -1;
    g_TypesMade = false;
}

// The systems stay, and the next Effect_Prepare fills g_Types with new ids.
void Effect_TypesDestroyed() { g_TypesMade = false; }
