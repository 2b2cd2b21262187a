// Particle types: the type table (ids reused lowest first), the setters, the
// random ranges by distribution and a particle's colour from its type.
#include <cmath>
#include <vector>

#include "Files/Base/Random.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Particle/Particle_Table.h"

namespace {

// The id handed to callers is the slot index here, and a destroyed type's slot is filled again
// later. With types 0, 1 and 2, destroying 1 and creating another gives id 1 back, so a stored id
// may come to mean a different type.
ParticleTable<CParticleType> g_Types;

// random(1) as a float strictly below 1 (a double just under 1 would round up).
float RandomUnit() {
    const float r = static_cast<float>(Random_Real(1.0));
    return r < 1.0f ? r : std::nextafter(1.0f, 0.0f);
}

// A draw of the gaussian loop: x in [-3, 3), accepted by the bell's height.
float GaussianX() {
    // Rejection sampling: a candidate x is kept with probability p, otherwise both draws are
    // thrown away and the loop tries again. At x = 0, p is 1 and the candidate is certain to pass;
    // at x = 2, p is about 0.135. The number of random draws per call therefore varies.
    for (;;) {
        const float x = (RandomUnit() - 0.5f) * 6.0f;
        const float p = std::exp(-0.5f * x * x);
        if (p > RandomUnit()) return x;
    }
}

// An unsigned colour parameter's draw as a channel value.
int32_t Channel(int32_t min, int32_t max) {
    // Going through uint32_t makes a negative parameter count as a large unsigned value: -1 enters
    // the range as 4294967295. The maximum is exclusive when it lies above the minimum, so 10 to
    // 20 yields 10 to 19, while equal bounds yield that value.
    const float v = Particle_RandomRange(static_cast<float>(static_cast<uint32_t>(min)),
                                         static_cast<float>(static_cast<uint32_t>(max)), PS_DISTR_LINEAR);
    const double d = std::floor(static_cast<double>(v));
    // A float cannot hold 4294967295 and rounds it to 4294967296, which does not fit a uint32_t.
    // Returning -1 gives the bits of the largest unsigned value without that out-of-range
    // conversion.
    return d >= 4294967295.0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(d));
}

}  // namespace

// Null for a negative id, an id past the end and an emptied slot. The table keeps ownership, so
// the pointer is good only until the type is destroyed.
CParticleType* Particle_TypeGet(int32_t type) { return ParticleTable_Get(g_Types, type); }
const std::vector<CParticleType*>& Particle_TypeTable() { return g_Types.slots; }
// Counts slots, empty ones included, so it is a bound for ids and not the number of living types:
// three created and one destroyed still gives 3.
int32_t Particle_TypeCount() { return static_cast<int32_t>(g_Types.slots.size()); }
int32_t Particle_TypeCreate() { return ParticleTable_Add(g_Types); }
void Particle_TypeDestroy(int32_t type) { ParticleTable_Remove(g_Types, type); }

bool Particle_TypeExists(int32_t type) { return Particle_TypeGet(type) != nullptr; }

// The record is overwritten in place, so the id and any pointer to the type stay valid.
void Particle_TypeClear(int32_t type) {
    CParticleType* t = Particle_TypeGet(type);
    if (!t) return;
    // The last three colour parameters and the blend are not part of the reset.
    const int32_t c3 = t->colour[3], c4 = t->colour[4], c5 = t->colour[5];
    const bool additive = t->additive;
    *t = CParticleType();
    t->colour[3] = c3;
    t->colour[4] = c4;
    t->colour[5] = c5;
    t->additive = additive;
}

void Particle_TypeDestroyAll() {
    ParticleTable_Clear(g_Types);
    // Called once the table is already empty, so any type looked up from here on is null until new
    // ones are created, with ids starting at 0 again.
    Effect_TypesDestroyed();
}

// Declares t for the rest of the function and leaves silently when the id has no type. It expands
// to two statements and a bare return, so it belongs at the top of a void function and not under
// an unbraced if.
#define WITH_TYPE                              \
    CParticleType* t = Particle_TypeGet(type); \
    if (!t) return

void Particle_TypeShape(int32_t type, int32_t shape) {
    WITH_TYPE;
    t->shape = shape;
    // Choosing a shape drops the sprite, while Particle_TypeSprite leaves the stored shape alone.
    t->sprite = -1;
}
void Particle_TypeSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
    WITH_TYPE;
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomImage = random;
}
void Particle_TypeSize(int32_t type, float min, float max, float increase, float wiggle) {
    WITH_TYPE;
    t->sizeMin = min;
    t->sizeMax = max;
    t->sizeIncrease = increase;
    t->sizeWiggle = wiggle;
}
void Particle_TypeScale(int32_t type, float xscale, float yscale) {
    WITH_TYPE;
    t->xscale = xscale;
    t->yscale = yscale;
}
void Particle_TypeLife(int32_t type, int32_t min, int32_t max) {
    WITH_TYPE;
    t->lifeMin = min;
    t->lifeMax = max;
}
void Particle_TypeStep(int32_t type, int32_t number, int32_t stepType) {
    WITH_TYPE;
    t->stepNumber = number;
    t->stepType = stepType;
}
void Particle_TypeDeath(int32_t type, int32_t number, int32_t deathType) {
    WITH_TYPE;
    t->deathNumber = number;
    t->deathType = deathType;
}
void Particle_TypeSpeed(int32_t type, float min, float max, float increase, float wiggle) {
    WITH_TYPE;
    t->speedMin = min;
    t->speedMax = max;
    t->speedIncrease = increase;
    t->speedWiggle = wiggle;
}
void Particle_TypeDirection(int32_t type, float min, float max, float increase, float wiggle) {
    WITH_TYPE;
    t->directionMin = min;
    t->directionMax = max;
    t->directionIncrease = increase;
    t->directionWiggle = wiggle;
}
void Particle_TypeOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative) {
    WITH_TYPE;
    t->orientationMin = min;
    t->orientationMax = max;
    t->orientationIncrease = increase;
    t->orientationWiggle = wiggle;
    t->orientationRelative = relative;
}
void Particle_TypeGravity(int32_t type, float amount, float direction) {
    WITH_TYPE;
    t->gravityAmount = amount;
    t->gravityDirection = direction;
}
// colourMode decides how Particle_ComputeColour reads the shared colour slots: 0 one fixed colour,
// 1 and 2 a change over life through two or three colours, 3 and 4 random RGB or HSV channels, 5 a
// random mix of two. Slots a mode does not use keep their old contents.
void Particle_TypeColour1(int32_t type, int32_t colour) {
    WITH_TYPE;
    t->colourMode = 0;
    t->colour[0] = colour;
}
void Particle_TypeColour2(int32_t type, int32_t colour1, int32_t colour2) {
    WITH_TYPE;
    t->colourMode = 1;
    t->colour[0] = colour1;
    t->colour[1] = colour2;
}
void Particle_TypeColour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3) {
    WITH_TYPE;
    t->colourMode = 2;
    t->colour[0] = colour1;
    t->colour[1] = colour2;
    t->colour[2] = colour3;
}
void Particle_TypeColourMix(int32_t type, int32_t colour1, int32_t colour2) {
    WITH_TYPE;
    t->colourMode = 5;
    t->colour[0] = colour1;
    t->colour[1] = colour2;
}
void Particle_TypeColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                            int32_t bmax) {
    WITH_TYPE;
    t->colourMode = 3;
    // Minimum and maximum sit side by side for each channel, the order in which case 3 of
    // Particle_ComputeColour passes them to Channel.
    const int32_t c[6] = {rmin, rmax, gmin, gmax, bmin, bmax};
    for (int i = 0; i < 6; ++i) t->colour[i] = c[i];
}
void Particle_TypeColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                            int32_t vmax) {
    WITH_TYPE;
    t->colourMode = 4;
    const int32_t c[6] = {hmin, hmax, smin, smax, vmin, vmax};
    for (int i = 0; i < 6; ++i) t->colour[i] = c[i];
}
void Particle_TypeAlpha1(int32_t type, float alpha) {
    WITH_TYPE;
    t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}
void Particle_TypeAlpha2(int32_t type, float alpha1, float alpha2) {
    WITH_TYPE;
    // The second argument is the end alpha; the middle is their mean.
    t->alpha1 = alpha1;
    t->alpha3 = alpha2;
    // From 1 to 0 this stores 1, 0.5 and 0, so two alphas become a three-alpha type with an even
    // slope.
    t->alpha2 = (alpha1 + alpha2) * 0.5f;
}
void Particle_TypeAlpha3(int32_t type, float alpha1, float alpha2, float alpha3) {
    WITH_TYPE;
    t->alpha1 = alpha1;
    t->alpha2 = alpha2;
    t->alpha3 = alpha3;
}
void Particle_TypeBlend(int32_t type, bool additive) {
    WITH_TYPE;
    t->additive = additive;
}
#undef WITH_TYPE

float Particle_RandomRange(float min, float max, int32_t distribution) {
    const float range = max - min;
    // Written as a negation so that a NaN range also ends here. Equal or reversed bounds give min
    // without using a random draw: 8 to 3 returns 8.
    if (!(range > 0.0f)) return min;
    constexpr float SIXTH = 1.0f / 6.0f;
    float v;
    if (distribution == PS_DISTR_GAUSSIAN) {
        // Moves x from [-3, 3) to a fraction of the range, so the likeliest x, 0, lands in the
        // middle: 15 for a range of 10 to 20.
        v = (GaussianX() + 3.0f) * SIXTH * range + min;
    } else if (distribution == PS_DISTR_INVGAUSSIAN) {
        float x = GaussianX();
        // Shifting the negative half up by 6 splits the bell, and results gather at both ends. For
        // 10 to 20, x = 0.5 gives about 10.83 and x = -0.5 becomes 5.5 and gives about 19.17.
        if (x < 0) x += 6.0f;
        v = x * SIXTH * range + min;
    } else {
        v = RandomUnit() * range + min;
    }
    // Rounding of the last step must not reach the end of the range.
    return v < max ? v : std::nextafter(max, min);
}

void Particle_ComputeColour(CParticle& p) {
    // A particle whose type no longer exists keeps the colour it has.
    if (const CParticleType* t = Particle_TypeGet(p.type)) Particle_ComputeColour(p, *t);
}

void Particle_ComputeColour(CParticle& p, const CParticleType& t) {
    // An ageing particle is recoloured only in modes 1 and 2. The other modes return with the
    // colour untouched, since drawing again would change a random colour at every call. Testing
    // life here also keeps the divisions below from dividing by zero.
    if (p.age > 0 && p.life > 0) {
        if (t.colourMode == 1) {
            const float f = std::fmin(static_cast<float>(p.age) / static_cast<float>(p.life), 1.0f);
            p.colour = Colour_Merge(t.colour[0], t.colour[1], f);
        } else if (t.colourMode == 2) {
            // f runs from 0 to 2, one unit for each pair of colours. At age 45 of life 60 it is
            // 1.5, which is half way from the second colour to the third; past the end of life it
            // stays at 2, the third colour.
            const float f = std::fmin(2.0f * static_cast<float>(p.age) / static_cast<float>(p.life), 2.0f);
            p.colour =
                f < 1.0f ? Colour_Merge(t.colour[0], t.colour[1], f) : Colour_Merge(t.colour[1], t.colour[2], f - 1.0f);
        }
        return;
    }
    switch (t.colourMode) {
        case 0:
        case 1:
        case 2: p.colour = t.colour[0]; break;
        case 3: {
            uint8_t rgb[3];
            // Separate statements fix the order of the draws; as arguments of one call they could
            // be evaluated in any order and a given seed could yield other colours.
            const int32_t r = Channel(t.colour[0], t.colour[1]);
            const int32_t g = Channel(t.colour[2], t.colour[3]);
            const int32_t b = Channel(t.colour[4], t.colour[5]);
            Colour_SetRGB(rgb, r, g, b);
            p.colour = Colour_RGBToValue(rgb);
            break;
        }
        case 4: {
            uint8_t hsv[3];
            const int32_t h = Channel(t.colour[0], t.colour[1]);
            const int32_t s = Channel(t.colour[2], t.colour[3]);
            const int32_t v = Channel(t.colour[4], t.colour[5]);
            Colour_SetHSV(hsv, h, s, v);
            p.colour = Colour_HSVToValue(hsv);
            break;
        }
        case 5: p.colour = Colour_Merge(t.colour[0], t.colour[1], RandomUnit()); break;
        default: break;
    }
}
