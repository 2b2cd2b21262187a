// The particle built-ins: part_type_*, part_system_*, part_particles_*,
// part_emitter_* and the effects. Each reads its arguments as reals (ids,
// counts, shapes and colours rounded, flags from one half, the rest as floats)
// and calls the particle module.
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;

// The one-letter readers keep the handlers below to one line each. The letter chosen for an
// argument is its conversion rule: N rounds to a whole number, so 2.7 is read as 3, F keeps the
// fraction, and B gives a flag. Changing a letter changes what scripts observe.
int32_t N(V* a, int i) { return RoundedNumber(a, i); }
float F(V* a, int i) { return FloatNumber(a, i); }
bool B(V* a, int i) { return FlagFromHalf(a, i); }
// Only handlers that return something call this. The others leave the result slot as they found
// it.
void Real(V* r, double d) { Value_SetReal(r, d); }

// Returns the id of the new type, which is the first argument of the part_type handlers below. Ids
// are passed on without a check here, so dealing with an unknown one is left to the particle
// module.
void F_TypeCreate(V* r, I*, I*, int, V*) { Real(r, Particle_TypeCreate()); }
void F_TypeDestroy(V*, I*, I*, int, V* a) { Particle_TypeDestroy(N(a, 0)); }
// The module's yes or no is turned into 1 or 0, as for the system and emitter tests further down.
void F_TypeExists(V* r, I*, I*, int, V* a) { Real(r, Particle_TypeExists(N(a, 0)) ? 1 : 0); }
void F_TypeClear(V*, I*, I*, int, V* a) { Particle_TypeClear(N(a, 0)); }
void F_TypeShape(V*, I*, I*, int, V* a) { Particle_TypeShape(N(a, 0), N(a, 1)); }
// The type and the sprite are ids, and the three remaining arguments are independent flags. Their
// order must match the module's parameters, since swapping two flags would still compile.
void F_TypeSprite(V*, I*, I*, int, V* a) { Particle_TypeSprite(N(a, 0), N(a, 1), B(a, 2), B(a, 3), B(a, 4)); }
// Four reals follow the id. Speed, direction and orientation have the same layout, so a handler
// wired to the wrong one of these module calls would compile without complaint.
void F_TypeSize(V*, I*, I*, int, V* a) { Particle_TypeSize(N(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_TypeScale(V*, I*, I*, int, V* a) { Particle_TypeScale(N(a, 0), F(a, 1), F(a, 2)); }
// Both limits are rounded, unlike the sizes and speeds, so a lifetime given as 10.4 to 20.6 is
// passed on as 10 to 21.
void F_TypeLife(V*, I*, I*, int, V* a) { Particle_TypeLife(N(a, 0), N(a, 1), N(a, 2)); }
// The second argument is a count and the third a type id, so both are rounded. The death handler
// reads its arguments in the same way.
void F_TypeStep(V*, I*, I*, int, V* a) { Particle_TypeStep(N(a, 0), N(a, 1), N(a, 2)); }
void F_TypeDeath(V*, I*, I*, int, V* a) { Particle_TypeDeath(N(a, 0), N(a, 1), N(a, 2)); }
void F_TypeSpeed(V*, I*, I*, int, V* a) { Particle_TypeSpeed(N(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_TypeDirection(V*, I*, I*, int, V* a) { Particle_TypeDirection(N(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
// Same four reals as the direction handler, with a flag added at the end. This makes it the one
// type handler that mixes all three readers.
void F_TypeOrientation(V*, I*, I*, int, V* a) {
    Particle_TypeOrientation(N(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), B(a, 5));
}
void F_TypeGravity(V*, I*, I*, int, V* a) { Particle_TypeGravity(N(a, 0), F(a, 1), F(a, 2)); }
// Colours are whole numbers, so this and the other colour handlers round every argument. Reading
// one as a float would put a packed colour through a type with only 24 bits of precision.
void F_TypeColourMix(V*, I*, I*, int, V* a) { Particle_TypeColourMix(N(a, 0), N(a, 1), N(a, 2)); }
// Six whole numbers follow the id, passed in script order. The HSV form has the same shape, and
// only the module function called decides how the numbers are interpreted.
void F_TypeColourRGB(V*, I*, I*, int, V* a) {
    Particle_TypeColourRGB(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6));
}
void F_TypeColourHSV(V*, I*, I*, int, V* a) {
    Particle_TypeColourHSV(N(a, 0), N(a, 1), N(a, 2), N(a, 3), N(a, 4), N(a, 5), N(a, 6));
}
void F_TypeColour1(V*, I*, I*, int, V* a) { Particle_TypeColour1(N(a, 0), N(a, 1)); }
void F_TypeColour2(V*, I*, I*, int, V* a) { Particle_TypeColour2(N(a, 0), N(a, 1), N(a, 2)); }
void F_TypeColour3(V*, I*, I*, int, V* a) { Particle_TypeColour3(N(a, 0), N(a, 1), N(a, 2), N(a, 3)); }
void F_TypeAlpha1(V*, I*, I*, int, V* a) { Particle_TypeAlpha1(N(a, 0), F(a, 1)); }
void F_TypeAlpha2(V*, I*, I*, int, V* a) { Particle_TypeAlpha2(N(a, 0), F(a, 1), F(a, 2)); }
void F_TypeAlpha3(V*, I*, I*, int, V* a) { Particle_TypeAlpha3(N(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_TypeBlend(V*, I*, I*, int, V* a) { Particle_TypeBlend(N(a, 0), B(a, 1)); }

// Returns the id that the system, particle and emitter handlers below take as their first
// argument. Systems and types are separate kinds of id, so the two are not interchangeable.
void F_SystemCreate(V* r, I*, I*, int, V*) { Real(r, Particle_SystemCreate()); }
void F_SystemDestroy(V*, I*, I*, int, V* a) { Particle_SystemDestroy(N(a, 0)); }
void F_SystemExists(V* r, I*, I*, int, V* a) { Real(r, Particle_SystemExists(N(a, 0)) ? 1 : 0); }
void F_SystemClear(V*, I*, I*, int, V* a) { Particle_SystemClear(N(a, 0)); }
void F_SystemDrawOrder(V*, I*, I*, int, V* a) { Particle_SystemDrawOrder(N(a, 0), B(a, 1)); }
// The depth is passed as a float, so a fractional depth reaches the module unrounded.
void F_SystemDepth(V*, I*, I*, int, V* a) { Particle_SystemDepth(N(a, 0), F(a, 1)); }
void F_SystemPosition(V*, I*, I*, int, V* a) { Particle_SystemPosition(N(a, 0), F(a, 1), F(a, 2)); }
// Automatic update and automatic drawing are separate switches, each with a manual counterpart
// below. A script can turn off one and call that step itself without affecting the other.
void F_SystemAutomaticUpdate(V*, I*, I*, int, V* a) { Particle_SystemAutomaticUpdate(N(a, 0), B(a, 1)); }
void F_SystemAutomaticDraw(V*, I*, I*, int, V* a) { Particle_SystemAutomaticDraw(N(a, 0), B(a, 1)); }
void F_SystemUpdate(V*, I*, I*, int, V* a) { Particle_SystemUpdate(N(a, 0)); }
void F_SystemDraw(V*, I*, I*, int, V* a) { Particle_SystemDraw(N(a, 0)); }

// The system comes first, then the position as floats, then two whole numbers. Keeping the
// position unrounded lets particles start between pixels.
void F_ParticlesCreate(V*, I*, I*, int, V* a) { Particle_ParticlesCreate(N(a, 0), F(a, 1), F(a, 2), N(a, 3), N(a, 4)); }
// The same call with a colour added as the last argument, rounded like the other colours.
void F_ParticlesCreateColour(V*, I*, I*, int, V* a) {
    Particle_ParticlesCreateColour(N(a, 0), F(a, 1), F(a, 2), N(a, 3), N(a, 4), N(a, 5));
}
void F_ParticlesClear(V*, I*, I*, int, V* a) { Particle_ParticlesClear(N(a, 0)); }
void F_ParticlesCount(V* r, I*, I*, int, V* a) { Real(r, Particle_ParticlesCount(N(a, 0))); }

// An emitter belongs to a system: creation takes the system's id, and later calls on one emitter
// pass the system first and the emitter second.
void F_EmitterCreate(V* r, I*, I*, int, V* a) { Real(r, Particle_EmitterCreate(N(a, 0))); }
void F_EmitterDestroy(V*, I*, I*, int, V* a) { Particle_EmitterDestroy(N(a, 0), N(a, 1)); }
void F_EmitterDestroyAll(V*, I*, I*, int, V* a) { Particle_EmitterDestroyAll(N(a, 0)); }
void F_EmitterExists(V* r, I*, I*, int, V* a) { Real(r, Particle_EmitterExists(N(a, 0), N(a, 1)) ? 1 : 0); }
void F_EmitterClear(V*, I*, I*, int, V* a) { Particle_EmitterClear(N(a, 0), N(a, 1)); }
// The four bounds are floats and the last two arguments are rounded because they select a shape
// and a distribution. With eight arguments this is the longest handler here.
void F_EmitterRegion(V*, I*, I*, int, V* a) {
    Particle_EmitterRegion(N(a, 0), N(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), N(a, 6), N(a, 7));
}
// Burst and stream take the same four whole numbers: system, emitter, type and count. Only the
// module function differs.
void F_EmitterBurst(V*, I*, I*, int, V* a) { Particle_EmitterBurst(N(a, 0), N(a, 1), N(a, 2), N(a, 3)); }
void F_EmitterStream(V*, I*, I*, int, V* a) { Particle_EmitterStream(N(a, 0), N(a, 1), N(a, 2), N(a, 3)); }

// Below and above share one module function, and the leading flag alone separates them: true is
// below. The kind, size and colour are rounded, and the position stays a float.
void F_EffectBelow(V*, I*, I*, int, V* a) { Effect_Create(true, N(a, 0), F(a, 1), F(a, 2), N(a, 3), N(a, 4)); }
void F_EffectAbove(V*, I*, I*, int, V* a) { Effect_Create(false, N(a, 0), F(a, 1), F(a, 2), N(a, 3), N(a, 4)); }
void F_EffectClear(V*, I*, I*, int, V*) { Effect_Clear(); }

}  // namespace

void InitParticleFunctions() {
    // The number in each row is the handler's argument count, one more than the highest index it
    // reads: the region handler reads up to index 7 and is registered with 8. Raise it whenever a
    // handler reads a further argument. Several names share one handler: the color and colour
    // spellings, and the forms without a digit, which take the three-value version, so
    // part_type_alpha is part_type_alpha3.
    Function_Register({
        Function_Row<F_TypeCreate, 0>("part_type_create"),
        Function_Row<F_TypeDestroy, 1>("part_type_destroy"),
        Function_Row<F_TypeExists, 1>("part_type_exists"),
        Function_Row<F_TypeClear, 1>("part_type_clear"),
        Function_Row<F_TypeShape, 2>("part_type_shape"),
        Function_Row<F_TypeSprite, 5>("part_type_sprite"),
        Function_Row<F_TypeSize, 5>("part_type_size"),
        Function_Row<F_TypeScale, 3>("part_type_scale"),
        Function_Row<F_TypeLife, 3>("part_type_life"),
        Function_Row<F_TypeStep, 3>("part_type_step"),
        Function_Row<F_TypeDeath, 3>("part_type_death"),
        Function_Row<F_TypeSpeed, 5>("part_type_speed"),
        Function_Row<F_TypeDirection, 5>("part_type_direction"),
        Function_Row<F_TypeOrientation, 6>("part_type_orientation"),
        Function_Row<F_TypeGravity, 3>("part_type_gravity"),
        Function_Row<F_TypeColourMix, 3>("part_type_color_mix"),
        Function_Row<F_TypeColourRGB, 7>("part_type_color_rgb"),
        Function_Row<F_TypeColourHSV, 7>("part_type_color_hsv"),
        Function_Row<F_TypeColour1, 2>("part_type_color1"),
        Function_Row<F_TypeColour2, 3>("part_type_color2"),
        Function_Row<F_TypeColour3, 4>("part_type_color3"),
        Function_Row<F_TypeColour3, 4>("part_type_color"),
        Function_Row<F_TypeColourMix, 3>("part_type_colour_mix"),
        Function_Row<F_TypeColourRGB, 7>("part_type_colour_rgb"),
        Function_Row<F_TypeColourHSV, 7>("part_type_colour_hsv"),
        Function_Row<F_TypeColour1, 2>("part_type_colour1"),
        Function_Row<F_TypeColour2, 3>("part_type_colour2"),
        Function_Row<F_TypeColour3, 4>("part_type_colour3"),
        Function_Row<F_TypeColour3, 4>("part_type_colour"),
        Function_Row<F_TypeAlpha1, 2>("part_type_alpha1"),
        Function_Row<F_TypeAlpha2, 3>("part_type_alpha2"),
        Function_Row<F_TypeAlpha3, 4>("part_type_alpha3"),
        Function_Row<F_TypeAlpha3, 4>("part_type_alpha"),
        Function_Row<F_TypeBlend, 2>("part_type_blend"),
        Function_Row<F_SystemCreate, 0>("part_system_create"),
        Function_Row<F_SystemDestroy, 1>("part_system_destroy"),
        Function_Row<F_SystemExists, 1>("part_system_exists"),
        Function_Row<F_SystemClear, 1>("part_system_clear"),
        Function_Row<F_SystemDrawOrder, 2>("part_system_draw_order"),
        Function_Row<F_SystemDepth, 2>("part_system_depth"),
        Function_Row<F_SystemPosition, 3>("part_system_position"),
        Function_Row<F_SystemAutomaticUpdate, 2>("part_system_automatic_update"),
        Function_Row<F_SystemAutomaticDraw, 2>("part_system_automatic_draw"),
        Function_Row<F_SystemUpdate, 1>("part_system_update"),
        Function_Row<F_SystemDraw, 1>("part_system_drawit"),
        Function_Row<F_ParticlesCreate, 5>("part_particles_create"),
        Function_Row<F_ParticlesCreateColour, 6>("part_particles_create_color"),
        Function_Row<F_ParticlesCreateColour, 6>("part_particles_create_colour"),
        Function_Row<F_ParticlesClear, 1>("part_particles_clear"),
        Function_Row<F_ParticlesCount, 1>("part_particles_count"),
        Function_Row<F_EmitterCreate, 1>("part_emitter_create"),
        Function_Row<F_EmitterDestroy, 2>("part_emitter_destroy"),
        Function_Row<F_EmitterDestroyAll, 1>("part_emitter_destroy_all"),
        Function_Row<F_EmitterExists, 2>("part_emitter_exists"),
        Function_Row<F_EmitterClear, 2>("part_emitter_clear"),
        Function_Row<F_EmitterRegion, 8>("part_emitter_region"),
        Function_Row<F_EmitterBurst, 4>("part_emitter_burst"),
        Function_Row<F_EmitterStream, 4>("part_emitter_stream"),
        Function_Row<F_EffectBelow, 5>("effect_create_below"),
        Function_Row<F_EffectAbove, 5>("effect_create_above"),
        Function_Row<F_EffectClear, 0>("effect_clear"),
    });
}
