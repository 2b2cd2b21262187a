// The player object: its creation, its alarm and its step (falling, landing, walls, running,
// jumping, the ability meter, the inventory key and the two mirror powers).
#include <cmath>

#include "GameApi.h"
#include "Hero.h"
#include "Progress.h"

using namespace game;

namespace {

void SetDepth(CInstance* s, double depth) { SetV(s, VAR_depth, depth); }

// The three animations: the element of the sprite pair that faces the player's side.
void Animate(CInstance* s, int sprites, int speed) {
    // A pair holds the left-facing sprite at 0 and the right-facing one at 1, so side -1 picks
    // element 0.
    const int facing = V(s, VAR_side) > 0 ? 1 : 0;
    SetSprite(s, VAt(s, sprites, facing));
    SetImageSpeed(s, V(s, speed));
}
void Stand(CInstance* s) { Animate(s, VAR_spr_stand, VAR_stand_ispeed); }
void Airborne(CInstance* s) { Animate(s, VAR_spr_jump, VAR_jump_ispeed); }
void Run(CInstance* s) { Animate(s, VAR_spr_run, VAR_run_ispeed); }
void StandOrAirborne(CInstance* s) {
    if (Eq(V(s, VAR_air), 0)) Stand(s);
    else Airborne(s);
}

// ---- Items of the step ---------------------------------------------------------------

void SuperJumpTrail(CInstance* s) {
    // The trail ends once the player starts to fall; at a vertical speed of exactly 0 it still
    // sparks.
    if (s->m_vspeed > 0) SetV(s, VAR_superjump, 0);
    if (!Flag(V(s, VAR_superjump))) return;
    const double dy = -6 + Random(s, 12);
    const double dx = -4 + Random(s, 8);
    CInstance* spark = Make(o_spark, s->m_x + dx, s->m_y + dy);
    if (!spark) return;
    SetDirection(spark, Random(s, 360));
    SetSpeed(spark, 1 + Random(s, 1));
    SetGravity(spark, 0);
    SetSprite(spark, spr_spark_big);
    SetBlend(spark, c_aqua);
    SetImageSpeed(spark, 0);
    SetDepth(spark, s->m_depth - 5);
    SetAlpha(spark, 0.6);
    SetFrame(spark, Call(s, s, FUNC_choose, {0, 1}).Real());
}

// The floor probe and the landing; the platform found below (noone when none).
double FloorProbe(CInstance* s) {
    const double w = V(s, VAR_width), h = V(s, VAR_height);
    const double x = s->m_x, y = s->m_y, vs = s->m_vspeed;
    // The strip reaches as far below the feet as this step's fall, so a fast fall cannot skip a
    // thin platform. With y 100, height 18 and speed 12 it spans 110 to 122; the sides are drawn
    // in a pixel so that a platform merely touched at the side is not a floor.
    const double below = CollisionRect(s, x - w / 2 + 1, y + h / 2 + 1, x + w / 2 - 1, y + h / 2 + vs + 1, o_platform);
    CInstance* platform = Find(below);
    // A player already standing (air 0) leaves here with the platform's id, so the landing effects
    // run once per landing while Step still learns what is underfoot.
    if (!platform || !(V(s, VAR_air) > 0) || s->m_vspeed < 0) return below;
    SetGravity(s, 0);
    SetVspeed(s, 0);
    // The feet are set on the platform's top edge: for a platform at y 200 with height 16, the
    // player's centre goes to 200 - 8 - 9 = 183.
    MoveTo(s, s->m_x, platform->m_y - V(platform, VAR_height) / 2 - h / 2);
    SetV(s, VAR_air, 0);
    // Real ground ends an active mirror line, which also lets Jumping work again.
    SetV(s, VAR_reflexor, -1);
    Stand(s);
    Make(o_dust, s->m_x, s->m_y + h / 2);
    Sound(s, snd_land, 0.7, 0.6);
    UserEvent(platform, s, 0);
    if (Flag(V(s, VAR_smash))) {
        SetV(s, VAR_canrun, 1);
        Sound(s, snd_smash);
        SetV(s, VAR_smash, 0);
        Script(twl_Script_Shake, s, s, {5});
    }
    // Looked up from the position after the move: the middle half of the width, from the feet up
    // to 0.3 of the height below the centre. It runs only in the landing step, so walking onto a
    // button does not trigger it.
    const double button = CollisionRect(s, s->m_x - w / 4, s->m_y + h / 2, s->m_x + w / 4, s->m_y + 0.3 * h, o_button);
    UserEvent(Find(button), s, 0);
    return below;
}

// The reflection of the floor probe about an active mirror line; the platform found (noone).
double MirroredFloorProbe(CInstance* s) {
    const double r = V(s, VAR_reflexor);
    const double w = V(s, VAR_width), h = V(s, VAR_height);
    const double x = s->m_x, y = s->m_y, vs = s->m_vspeed;
    // A height y reflects to 2r - y, so the feet become a top edge and the strip grows upwards.
    // With r 100, y 120 and speed 5, the reflected feet are at 71 and the strip runs from 70 to
    // 65.
    const double found =
        CollisionRect(s, x - w / 2 + 1, 2 * r - y - h / 2 - 1, x + w / 2 - 1, 2 * r - y - h / 2 - vs - 1, o_platform);
    CInstance* platform = Find(found);
    if (!platform || !(V(s, VAR_air) > 0) || !(s->m_vspeed > 0) || !(y > r)) return found;
    SetGravity(s, 0);
    SetVspeed(s, 0);
    // The feet go to the reflection of the platform's underside: with r 100 and an underside at 72
    // they rest at 128. The mirror line stays set, because this floor is found only through it and
    // the player would fall in the next step without it.
    MoveTo(s, s->m_x, 2 * r - (platform->m_y + V(platform, VAR_height) / 2 + h / 2));
    SetV(s, VAR_air, 0);
    Stand(s);
    Sound(s, snd_land, 0.7, 0.6);
    UserEvent(platform, s, 0);
    return found;
}

void HeadBump(CInstance* s) {
    const double w = V(s, VAR_width), h = V(s, VAR_height);
    const double x = s->m_x, y = s->m_y, vs = s->m_vspeed;
    CInstance* ceiling = Find(CollisionRect(s, x - w / 2 + 1, y - h / 2, x + w / 2 - 1, y - h / 2 + vs, o_wall));
    if (!ceiling || !(V(s, VAR_air) > 0) || !(s->m_vspeed < 0)) return;
    // Gravity is left on, so the player drops away from the ceiling.
    SetVspeed(s, 0);
    MoveTo(s, s->m_x, ceiling->m_y + V(ceiling, VAR_height) / 2 + h / 2);
}

void AbilityMeter(CInstance* s) {
    if (Flag(V(s, VAR_die))) return;
    Value* meter = Code_GlobalSlot(GLOBAL_IMMORTAL);
    Value* full = Code_GlobalSlot(GLOBAL_MAX_IMMORTAL);
    if (!meter || !full) return;
    // Fills by 1 a step; the epsilon keeps a value that is already practically full from being
    // raised past the maximum.
    if (meter->Kind() == VALUE_REAL && full->Kind() == VALUE_REAL && meter->real < full->real - g_MathEpsilon) {
        SetGlobal(GLOBAL_IMMORTAL, meter->real + 1);
        return;
    }
    if (!Flag(V(s, VAR_im_ready))) {
        SetV(s, VAR_im_ready, 1);
        if (CInstance* flash = Make(o_eff_void, s->m_x, s->m_y)) {
            SetSprite(flash, spr_kill_flash);
            SetV(flash, VAR_parent, s->m_id);
            SetBlend(flash, Rgb(150, 40, 255));
        }
    }
    // Copies the maximum itself, which also pulls down a meter above it; MirrorPowers needs the
    // two to be equal.
    SetGlobal(GLOBAL_IMMORTAL, Val(*full));
}

// The wall ahead over the strip from the front edge to one step of running, at the height
// band [top, bottom] of the body.
double WallAhead(CInstance* s, double side, double top, double bottom) {
    // With x 100, width 10 and hsp 4 this covers 105 to 109 facing right, and 95 to 91 facing
    // left.
    const double w = V(s, VAR_width), hsp = V(s, VAR_hsp);
    return CollisionRect(s, s->m_x + side * w / 2, top, s->m_x + side * (w / 2 + hsp), bottom, o_wall);
}

void Running(CInstance* s) {
    int direction = 0;
    if (Held(s, "right")) {
        direction += 1;
        SetV(s, VAR_side, 1);
    }
    if (Held(s, "left")) {
        direction -= 1;
        SetV(s, VAR_side, -1);
    }
    // Both keys held cancel out: the player stays put but faces left, since that key is handled
    // last.
    if (direction == 0) {
        StandOrAirborne(s);
        return;
    }
    const double side = V(s, VAR_side), h = V(s, VAR_height), y = s->m_y;
    // One pixel is left out at top and bottom, so the floor underfoot and a ceiling just touched
    // do not count as walls.
    double wall = WallAhead(s, side, y - h / 2 + 1, y + h / 2 - 1);
    // Below an active mirror line the reflected body is stopped by walls too: with r 100 and y 120
    // its band is 72 to 88.
    const double r = V(s, VAR_reflexor);
    if (!(wall > 0) && std::trunc(r) > 0 && y > r)
        wall = WallAhead(s, side, 2 * r - y - h / 2 + 1, 2 * r - y + h / 2 - 1);
    if (CInstance* found = Find(wall)) {
        const double w = V(s, VAR_width);
        // Places the front edge flush with the wall: one at x 120, 16 wide, stops a player 10 wide
        // and facing right at 107.
        MoveTo(s, found->m_x - side * (w / 2 + V(found, VAR_width) / 2), s->m_y);
        StandOrAirborne(s);
    } else {
        MoveTo(s, s->m_x + side * V(s, VAR_hsp), s->m_y);
        if (Eq(V(s, VAR_air), 0)) Run(s);
        else Airborne(s);
    }
}

// The whole push comes at once, -16 with the starting vsp of 2, and a zero jump_time keeps a held
// key from adding to it. The air count is untouched; after a start from the ground, Step raises it
// when no floor is found.
void SuperJump(CInstance* s) {
    SetVspeed(s, -8 * V(s, VAR_vsp));
    SetGravity(s, V(s, VAR_grav));
    Airborne(s);
    SetV(s, VAR_jump_time, 0);
    Sound(s, snd_electro, 0.8, 0.4);
    if (CInstance* flash = Make(o_helelvator_shoot_effect, s->m_x, s->m_y)) {
        SetBlend(flash, c_aqua);
        SetSprite(flash, spr_electro);
        SetDepth(flash, s->m_depth - 10);
        SetImageSpeed(flash, 1);
        SetAlpha(flash, 0.5);
    }
    SetV(s, VAR_superjump, 1);
}

void NormalJump(CInstance* s) {
    const double air = V(s, VAR_air);
    // A jump made in the air spends a stored charge on a downward shot.
    if (!Eq(air, 0) && std::trunc(V(s, VAR_charge)) > 0) {
        SetV(s, VAR_charge, 0);
        Make(o_hero_down_shoot, s->m_x, s->m_y);
    }
    SetV(s, VAR_wings_index, 0);
    SetVspeed(s, -V(s, VAR_vsp));
    SetGravity(s, V(s, VAR_grav));
    Airborne(s);
    SetV(s, VAR_jump_time, V(s, VAR_max_jump_time));
    if (!Eq(air, 0)) {
        Sound(s, snd_vampire_bat_fly, 0.6, 0.4);
    } else {
        Sound(s, snd_jump, 0.8, 0.4);
        if (CInstance* dust = Make(o_dust, s->m_x, s->m_y + V(s, VAR_height) / 2)) SetSprite(dust, spr_dust_2);
    }
    SetV(s, VAR_air, air + 1);
}

void Jumping(CInstance* s) {
    // No jump starts or gains height while a mirror line is active (reflexor not negative).
    if (!(std::trunc(V(s, VAR_canjump)) > 0) || !(V(s, VAR_reflexor) < 0)) return;
    if (Pressed(s, "jump")) {
        const double amplifier = Call(s, s, FUNC_collision_point, {s->m_x, s->m_y, o_jump_amplify, 0, 0}).Real();
        const Val air = Get(s, VAR_air), most = Get(s, VAR_max_jump);
        // A super jump ignores the jump limit. A normal one needs air below max_jump: with 1 it
        // works from the ground only, with 2 once more in the air.
        if (std::trunc(GlobalReal(GLOBAL_IS_SUPERJUMP)) > 0 && amplifier > 0) SuperJump(s);
        else if (air.Raw()->Kind() == most.Raw()->Kind() && air.Real() < most.Real() - g_MathEpsilon) NormalJump(s);
    }
    const double jumpTime = V(s, VAR_jump_time);
    if (Held(s, "jump") && jumpTime > 0) {
        // Holding the key adds a push on every even count: from 6 that is at 6, 4 and 2, so a full
        // press gives four pushes of vsp in all. Letting go in the air clears the count, so the
        // rise cannot be resumed.
        if (Eq(std::fmod(jumpTime, 2), 0)) SetVspeed(s, s->m_vspeed - V(s, VAR_vsp));
        SetV(s, VAR_jump_time, jumpTime - 1);
    } else if (!Eq(V(s, VAR_air), 0)) {
        SetV(s, VAR_jump_time, 0);
    }
}

void ReflectorSwap(CInstance* s) {
    const double side = V(s, VAR_side);
    const double found =
        Call(s, s, FUNC_collision_line, {s->m_x, s->m_y, s->m_x + side * 48, s->m_y, o_reflector, 0, 0}).Real();
    // Stored even when the key is not pressed, because MirrorPowers keeps the mirror line off
    // while a reflector is in reach.
    SetV(s, VAR_reflector, found);
    CInstance* reflector = Find(found);
    if (!reflector || !Pressed(s, "action")) return;
    // The landing spot mirrors the player about the reflector: from 100 with a reflector at 130 it
    // is 160. If a wall is there, nothing happens.
    const double nx = 2.0 * reflector->m_x - s->m_x;
    const double w = V(s, VAR_width), h = V(s, VAR_height), y = s->m_y;
    if (CollisionRect(s, nx - w / 2 + 1, y - h / 2 + 1, nx + w / 2 - 1, y + h / 2 - 1, o_wall) > 0) return;
    Sound(s, snd_hero_swapping);
    // Turned round, the player still faces the reflector from its other side.
    SetV(s, VAR_side, -side);
    Make(o_swap_effect, s->m_x, s->m_y);
    MoveTo(s, nx, s->m_y);
    Make(o_swap_effect, s->m_x, s->m_y);
    UserEvent(reflector, s, 0);
}

void MirrorLine(CInstance* s) {
    const double r = V(s, VAR_reflexor);
    if (r < 0) {
        // The line is laid at the player's own height, and only in the air.
        if (Pressed(s, "action") && !Eq(V(s, VAR_air), 0)) SetV(s, VAR_reflexor, s->m_y);
        return;
    }
    // The line lasts while the key is held and the player is within 64 pixels of it.
    if (Held(s, "action") && !(std::fabs(s->m_y - r) > 64)) return;
    SetV(s, VAR_reflexor, -1);
    // Uses up the normal jumps, so the player falls. Gravity must be restored here, since a
    // mirrored landing cleared it and Step sets it only when air is 0.
    SetV(s, VAR_air, V(s, VAR_max_jump));
    SetGravity(s, V(s, VAR_grav));
}

void MirrorPowers(CInstance* s) {
    if (!Eq(GlobalReal(GLOBAL_IMMORTAL), GlobalReal(GLOBAL_MAX_IMMORTAL))) return;
    // Must come before the mirror line, which reads the reflector this call has just looked up.
    if (std::trunc(GlobalReal(GLOBAL_IS_REFLECTOR)) > 0 && V(s, VAR_reflexor) < 0) ReflectorSwap(s);
    if (std::trunc(GlobalReal(GLOBAL_IS_REFLEXOR)) > 0 && !Find(V(s, VAR_reflector))) MirrorLine(s);
}

}  // namespace

void twl_Object_o_player_Create_0(CInstance* self, CInstance* other) {
    struct Initial {
        int row;
        double value;
    };
    static const Initial kBefore[] = {
        {VAR_width, 10},        {VAR_height, 18},
        {VAR_hsp, 4},           {VAR_vsp, 2},
        {VAR_grav, 0.5},        {VAR_max_jump_time, 6},
        {VAR_reflector, noone}, {VAR_reflexor, -1},
        {VAR_side, -1},         {VAR_air, 0},
        {VAR_max_jump, 1},      {VAR_jump_time, 0},
        {VAR_is_vampire, 0},    {VAR_last_checkpoint, noone},
        {VAR_die, 0},           {VAR_index, 0},
        {VAR_smash, 0},         {VAR_charge, 0},
        {VAR_im_ready, 0},      {VAR_control, 1},
        {VAR_wings_index, 0},   {VAR_superjump, 0},
        {VAR_canjump, 1},       {VAR_canrun, 1},
    };
    for (const Initial& v : kBefore) SetV(self, v.row, v.value);
    SetHeroSprites(self);
    SetV(self, VAR_stand_ispeed, 0.2);
    SetV(self, VAR_jump_ispeed, 0.2);
    SetV(self, VAR_run_ispeed, 0.5);
    // Ids other parts of the game keep on the player (a platform stood on, an ability flash).
    SetV(self, VAR_ground_id, noone);
    SetV(self, VAR_effect, noone);
    SetImageSpeed(self, 0.2);
    With(self, other, o_viewer, [](CInstance* viewer, CInstance* player) { SetV(viewer, VAR_obj, player->m_id); });
    // The meter starts full while im_ready is 0, so the ready flash appears at the first pass
    // through AbilityMeter.
    if (Value* full = Code_GlobalSlot(GLOBAL_MAX_IMMORTAL)) SetGlobal(GLOBAL_IMMORTAL, Val(*full));
}

void twl_Object_o_player_Alarm_0(CInstance* self, CInstance* other) {
    With(self, other, o_mirror_wall, [](CInstance* wall, CInstance*) { Destroy(wall); });
    SetV(self, VAR_control, 1);
}

void twl_Object_o_player_Step_0(CInstance* self, CInstance* other) {
    SaveRequestedProgress(self);  // a reward's progress kept before anything can lose it
    if (Count(o_kill) > 0) return;
    double mirrored = noone;
    // Capped before the probes, whose strips are as long as this speed.
    if (self->m_vspeed > 12) SetVspeed(self, 12);
    SuperJumpTrail(self);
    const double below = FloorProbe(self);
    SetV(self, VAR_ground_id, below);  // the platform stood on, read by the giant jelly
    if (!(below > 0) && V(self, VAR_reflexor) > 0) mirrored = MirroredFloorProbe(self);
    // Walking off an edge counts as the first jump: with max_jump 1 no normal jump is left, with 2
    // there is one.
    if (!(below > 0) && !(mirrored > 0) && Eq(V(self, VAR_air), 0)) {
        SetV(self, VAR_air, V(self, VAR_air) + 1);
        SetGravity(self, V(self, VAR_grav));
        Airborne(self);
    }
    HeadBump(self);
    AbilityMeter(self);
    // Only the keys are cut off here; falling, landing and the meter have already run, so a player
    // without control still comes down.
    if (!Flag(V(self, VAR_control)) || Count(o_inventory) > 0) {
        StandOrAirborne(self);
        return;
    }
    if (Pressed(self, "inventory") && Count(o_inventory) == 0) {
        Make(o_inventory, 0, 0);
        return;
    }
    if (Flag(V(self, VAR_canrun))) Running(self);
    Jumping(self);
    // The wing animation advances only after exactly two counts in the air, such as a jump
    // followed by one air jump.
    if (Eq(V(self, VAR_air), 2)) SetV(self, VAR_wings_index, V(self, VAR_wings_index) + 1);
    MirrorPowers(self);
}
