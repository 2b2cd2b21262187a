// Mirrored twins below the mirror line, and the small effect scripts many objects share: turning an
// angle, fading out, the death burst and taking the dead player out of play.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

// The mirror image of a y about the world's mirror line: the edge plus the difference.
double MirroredY(double y) {
    const double edge = GlobalReal(GLOBAL_MIRROR_EDGE);
    return edge + (edge - y);
}

[[gnu::always_inline]] inline int32_t ReflectionId(CInstance* self) { return Target(V(self, VAR__reflection)); }

}  // namespace

Value* twl_Script_create_reflection(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    CInstance* twin = Make(Target(ArgReal(argc, args, 0)), self->m_x, MirroredY(self->m_y));
    Set(self, VAR__reflection, twin ? twin->m_id : -1);
    const int32_t copy = ReflectionId(self);
    // The copy, an instance id, is looked up once and its fields written as their variables write
    // them, in the same order, the y scale negated (the blend goes through single precision as the
    // variable's setter takes it); the depth goes the variable's way, which re-sorts the copy.
    if (copy >= kFirstInstanceId) {
        if (CInstance* target = Code_InstanceById(copy)) {
            SetSprite(target, self->m_spriteIndex);
            SetFrame(target, self->m_imageIndex);
            SetImageSpeed(target, self->m_imageSpeed);
            SetXscale(target, self->m_imageXscale);
            SetYscale(target, -self->m_imageYscale);
            SetBlend(target, Round(static_cast<float>(static_cast<double>(self->m_imageBlend))));
            SetAlpha(target, self->m_imageAlpha);
            Set(target, VAR_depth, static_cast<double>(self->m_depth));
            SetVisible(target, self->m_visible);
        }
        return result;
    }
    // Anything else the variable names gets each variable by its id, one at a time.
    for (const int row : {VAR_sprite_index, VAR_image_index, VAR_image_speed, VAR_image_xscale, VAR_image_yscale,
                          VAR_image_blend, VAR_image_alpha, VAR_depth, VAR_visible}) {
        Val value = Get(self, row);
        if (row == VAR_image_yscale) value = -value.Real();
        With(self, other, copy, [&](CInstance* target, CInstance*) { Set(target, row, value); });
    }
    return result;
}

namespace {

// What a copy takes from its owner each step: the mirrored position and the opacity with one
// random factor (the copy flickers between 0.3 and 0.75 of the owner's opacity), one draw a call.
struct MirrorLook {
    float x, y, alpha;
};
[[gnu::always_inline]] inline MirrorLook TakeLook(CInstance* self) {
    const double flicker = 0.3 + Random(self, 0.45);
    return {self->m_x, static_cast<float>(MirroredY(self->m_y)), static_cast<float>(self->m_imageAlpha * flicker)};
}

// The owner's fields are written into the copy's by GameApi.h's field setters, not the
// variables: every mirrored instance does this every step, and the variables' lookups by id cost
// several times the copying. A setter given the value its field holds changes nothing, so those
// calls are left out (most copies stand still, at the scale they had).
[[gnu::always_inline]] inline void MirrorInto(CInstance* target, const CInstance* self, const MirrorLook& look) {
    if (!(target->m_x == look.x && target->m_y == look.y)) MoveTo(target, look.x, look.y);
    // The same sprite again changes nothing but the box's dirty mark, which would send the
    // copy's box to the collision index every step (the frame it sets is set again below);
    // a skeleton is made anew by every setting, so a copy that has one always takes it.
    if (target->m_spriteIndex != self->m_spriteIndex || target->m_pSkeleton) SetSprite(target, self->m_spriteIndex);
    SetFrame(target, self->m_imageIndex);
    SetImageSpeed(target, self->m_imageSpeed);
    if (!(target->m_imageXscale == self->m_imageXscale)) SetXscale(target, self->m_imageXscale);
    if (!(target->m_imageYscale == -self->m_imageYscale)) SetYscale(target, -self->m_imageYscale);
    CopyBlend(target, self);
    SetAlpha(target, look.alpha);
    SetVisible(target, self->m_visible);
}

// A copy named by something other than an instance id (an object, all) goes the with-block's
// way, out of line: the copies the game makes are named by their ids.
[[gnu::noinline]] void MirrorThroughWith(CInstance* self, CInstance* other, int32_t copy) {
    if (!Exists(copy)) return;
    const MirrorLook look = TakeLook(self);
    With(self, other, copy, [&](CInstance* target, CInstance*) { MirrorInto(target, self, look); });
}

}  // namespace

Value* twl_Script_handle_reflection(CInstance* self, CInstance* other, Value* result, int, Value**) {
    const int32_t copy = ReflectionId(self);
    if (copy < kFirstInstanceId) {
        MirrorThroughWith(self, other, copy);
        return result;
    }
    // The copy, an instance id, is looked up once; a copy that no longer exists is left alone.
    CInstance* single = Code_InstanceById(copy);
    if (!single) return result;
    MirrorInto(single, self, TakeLook(self));
    return result;
}

Value* twl_Script_remove_reflection(CInstance* self, CInstance* other, Value* result, int, Value**) {
    // The copy, an instance id, is looked up directly; anything else goes the with-block's way.
    const int32_t copy = ReflectionId(self);
    if (copy >= kFirstInstanceId) Destroy(Code_InstanceById(copy));
    else With(self, other, copy, [](CInstance* target, CInstance*) { Destroy(target); });
    return result;
}

namespace {

// One wrap per call: 360 itself stays.
double Wrapped(double d) {
    if (Above(d, 360)) d -= 360.0;
    if (Below(d, 0)) d += 360.0;
    return d;
}

}  // namespace

Value* twl_Script_twist(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    // Many objects turn their angle every step, nearly always a real the instance holds: read and
    // stored in place, the amount as the general path reads it.
    if (UpdateReal(self, VAR_dir, [&](double dir) { return Wrapped(dir + ArgReal(argc, args, 0)); })) return result;
    Val dir = Get(self, VAR_dir);
    const Val amount = Arg(argc, args, 0);
    if (dir.IsString()) {
        // Text joins only with text; a number added to it is the runner's own type error.
        if (!amount.IsString()) {
            Error_Raise("unable to add a number to string");
            return result;
        }
        char* joined = String_Concat(dir.Text(), amount.Text());
        Set(self, VAR_dir, Val(joined));
        VM_Free(joined);
        return result;
    }
    Set(self, VAR_dir, Wrapped(dir.Real() + amount.Real()));
    return result;
}

Value* twl_Script_disap(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    // image_alpha is the instance's field, read and stored as its variable reads and stores it.
    const double alpha = self->m_imageAlpha;
    if (Above(alpha, 0)) SetAlpha(self, alpha - ArgReal(argc, args, 0));
    else Destroy(self);
    return result;
}

Value* twl_Script_kill_effect(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const double x = self->m_x, y = self->m_y;
    if (Eq(V(self, VAR_object_index), o_player)) {
        const double side = V(self, VAR_side);
        if (CInstance* figure = Make(o_player_die, x, y)) {
            if (Eq(side, -1)) Set(figure, VAR_sprite_index, spr_hero_die_l);
            Set(figure, VAR_speed, side * -0.5);
        }
    }
    Make(o_player_kill_flash, x, y);
    const double fx = ArgReal(argc, args, 0), fy = ArgReal(argc, args, 1);
    const double speed = ArgReal(argc, args, 2);
    // 18 fast fragments 20 degrees apart and 18 slow ones between them.
    for (int i = 0; i < 360; i += 20) {
        if (CInstance* fast = Make(o_kill_eff_2, fx, fy)) {
            Set(fast, VAR_direction, i);
            Set(fast, VAR_speed, speed);
        }
        if (CInstance* slow = Make(o_kill_eff_2, fx, fy)) {
            Set(slow, VAR_direction, i + 10);
            Set(slow, VAR_speed, speed / 2);
        }
    }
    return result;
}

Value* twl_Script_player_nirvana(CInstance* self, CInstance* other, Value* result, int, Value**) {
    Set(self, VAR_speed, 0);
    Set(self, VAR_gravity, 0);
    Set(self, VAR_air, 0);
    Set(self, VAR_visible, 0);
    With(self, other, o_viewer, [](CInstance* camera, CInstance*) { Set(camera, VAR_obj, noone); });
    Set(self, VAR_control, 0);
    Set(self, VAR_reflexor, -1);
    Make(o_death_spark, self->m_x, self->m_y);
    // Parked outside the room, away from every collision.
    Set(self, VAR_x, -V(self, VAR_xstart));
    Set(self, VAR_y, -V(self, VAR_ystart));
    Sound(self, snd_death);
    return result;
}
