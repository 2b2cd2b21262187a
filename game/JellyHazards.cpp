// What the giant jelly makes around itself and throws: the six engines that circle its lower body
// and its shield (both deadly), the shield's shards, the pushers it fires along the player's
// platform, the falling strikes and the sparks they split into, floating and thrown mines, the
// bomb ring, the shock-wave ring of its death, and the small jellies that bob on the player's
// platform.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

const double kAqua = c_aqua, kRed = c_red;

constexpr double kStrikeFree = 32;  // a strike passes through platforms for this far

void Sparks(CInstance* s, double n) { Script(twl_Script_jelly_sparks, s, s, {n}); }
bool WallAt(CInstance* s, double x, double y) {
    return Call(s, s, FUNC_collision_point, {x, y, o_wall, 0, 0}).Real() > 0;
}
void RandomFrame(CInstance* s) { SetFrame(s, Random(s, s->GetImageNumber())); }

// The flash a popped hazard leaves.
CInstance* PopFlash(CInstance* s, double colour) {
    CInstance* flash = Make(o_helelvator_shoot_effect, s->m_x, s->m_y);
    if (flash) SetBlend(flash, colour);
    return flash;
}

void Drop(CInstance* s) {
    if (CInstance* strike = Make(o_jelly_strike, s->m_x, s->m_y)) SetVspeed(strike, 8);
    Destroy(s);
}

}  // namespace

// ---- Engines, shield, shards, pushers ---------------------------------------------------------

void twl_Object_o_jelly_engine_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kAqua);
    SetImageSpeed(self, 0.5);
    RandomFrame(self);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_wobble, 0);
    SetV(self, VAR_off_y, 32);
    SetV(self, VAR_host, noone);
}

// On a ring seen from the side: brighter and behind the boss at the back (dir 0), fainter and in
// front at the front (dir 180).
void twl_Object_o_jelly_engine_Step_2(CInstance* self, CInstance*) {
    double dir = V(self, VAR_dir);
    SetAlpha(self, 0.75 + 0.25 * CosDegrees(dir));
    SetV(self, VAR_depth, std::floor(5 * CosDegrees(dir)));
    dir += 5;
    if (Above(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
    CInstance* host = Find(V(self, VAR_host));
    if (!host) return;
    const double wobble = std::round(3 * SinDegrees(V(host, VAR_dir)) * CosDegrees(dir));
    SetV(self, VAR_wobble, wobble);
    MoveTo(self, host->m_x + V(self, VAR_rad) * SinDegrees(dir), host->m_y + V(self, VAR_off_y) + wobble);
    SetBlend(self, host->m_imageBlend);
}

void twl_Object_o_jelly_shield_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kAqua);
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_host, noone);
    SetV(self, VAR_off_y, -24);
}

void twl_Object_o_jelly_shield_Step_2(CInstance* self, CInstance*) {
    if (CInstance* host = Find(V(self, VAR_host))) MoveTo(self, host->m_x, host->m_y + V(self, VAR_off_y));
    SetBlend(self, ChooseReal({kAqua, MergeColour(kAqua, c_blue, 0.6)}));
}

// The burst: 20 shards on a circle of 64 pixels, the first pointing right.
void twl_Object_o_jelly_shield_Destroy_0(CInstance* self, CInstance*) {
    for (double i = 0; i < 360 - g_MathEpsilon; i += 18) {
        SetV(self, VAR_i, i);
        const double dx = Call(self, self, FUNC_lengthdir_x, {64, i}).Real();
        const double dy = Call(self, self, FUNC_lengthdir_y, {64, i}).Real();
        if (CInstance* shard = Make(o_jelly_shield_break, self->m_x + dx, self->m_y + dy)) SetDirection(shard, i);
    }
    Sound(self, snd_medusa_shield_destroy);
}

void twl_Object_o_jelly_shield_break_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, Random(self, 20) + 20);
    SetSpeed(self, 4);
    SetImageSpeed(self, 0.5);
    RandomFrame(self);
    SetBlend(self, kAqua);
}
void twl_Object_o_jelly_shield_break_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_jelly_shield_break_Step_0(CInstance* self, CInstance*) {
    if (Below(VAt(self, VAR_alarm, 0), 10)) SetVisible(self, !self->m_visible);
    SetBlend(self, ChooseReal({kAqua, kAqua, MergeColour(kAqua, c_blue, 0.6)}));
}

void twl_Object_o_jelly_damager_Create_0(CInstance* self, CInstance*) { SetBlend(self, kRed); }
void twl_Object_o_jelly_damager_Collision_369(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_jelly_damager_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* flash = PopFlash(self, kRed)) SetSprite(flash, spr_electro);
}

// ---- Strikes, sparks, mines, bombs, explosions --------------------------------------------------

void twl_Object_o_jelly_strike_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, kAqua);
    if (InView(self, 128)) Sound(self, snd_medusa_strike, 0.9, 0.2);
}

// Past its first 32 pixels the strike sits on the platform it meets and splits into two runners.
void twl_Object_o_jelly_strike_Collision_368(CInstance* self, CInstance* platform) {
    if (!platform || std::fabs(self->m_y - self->m_ystart) < kStrikeFree - g_MathEpsilon) return;
    SetVspeed(self, 0);
    MoveTo(self, self->m_x, platform->m_y - V(platform, VAR_height) * 0.5 - 6);
    for (double side : {1.0, -1.0})
        if (CInstance* spark = Make(o_jellly_strike_spark, self->m_x, self->m_y)) SetHspeed(spark, side * 8);
    Sparks(self, 12);
    if (InView(self, 128)) Sound(self, snd_medusa_strike_split, 0.9, 0.2);
    Destroy(self);
}

void twl_Object_o_jellly_strike_spark_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    RandomFrame(self);
    SetBlend(self, kAqua);
}
// A runner ends at a wall ahead or where its floor ends.
void twl_Object_o_jellly_strike_spark_Step_0(CInstance* self, CInstance*) {
    if (WallAt(self, self->m_x + self->m_hspeed, self->m_y)) Destroy(self);
    if (!WallAt(self, self->m_x, self->m_y + 8)) Destroy(self);
}
void twl_Object_o_jellly_strike_spark_Destroy_0(CInstance* self, CInstance*) {
    Sparks(self, 12);
    if (InView(self, 128)) Sound(self, snd_medusa_strike_spark, 0.9, 0.3);
}

void twl_Object_o_jellly_mine_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_mode, 0); }
// A waiting mine drops a strike when the player passes below it, a thrown one when it has stopped.
void twl_Object_o_jellly_mine_Step_0(CInstance* self, CInstance*) {
    const double mode = V(self, VAR_mode);
    if (Eq(mode, 0)) {
        const double x = self->m_x;
        if (Call(self, self, FUNC_collision_line, {x, self->m_y, x, self->m_y + 512, o_player, 0, 0}).Real() > 0)
            Drop(self);
    } else if (Eq(mode, 1) && Eq(self->m_speed, 0)) {
        Drop(self);
    }
}
void twl_Object_o_jellly_mine_Collision_369(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_jellly_mine_Collision_0(CInstance* self, CInstance*) {
    Make(o_jelly_explosion, self->m_x, self->m_y);
    Destroy(self);
}
void twl_Object_o_jellly_mine_Destroy_0(CInstance* self, CInstance*) { Sparks(self, 10); }

void twl_Object_o_jelly_bomb_Collision_369(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_jelly_bomb_Collision_0(CInstance* self, CInstance*) { Destroy(self); }
// One crackle for a ring that bursts together.
void twl_Object_o_jelly_bomb_Destroy_0(CInstance* self, CInstance*) {
    Sparks(self, 10);
    if (!Flag(Call(self, self, FUNC_audio_is_playing, {snd_electro}))) Sound(self, snd_electro, 1, 0.4);
    Make(o_jelly_explosion, self->m_x, self->m_y);
}

void twl_Object_o_jelly_big_explosion_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, kAqua);
    SetAlpha(self, 0.5);
}
void twl_Object_o_jelly_big_explosion_Other_7(CInstance* self, CInstance*) { Destroy(self); }

// ---- Small jellies ---------------------------------------------------------------------------

void twl_Object_o_jelly_small_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.25);
    SetBlend(self, kAqua);
    SetV(self, VAR_popped, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_anglespeed, 4);
    SetV(self, VAR_radius, 48);
}
void twl_Object_o_jelly_small_Step_0(CInstance* self, CInstance*) {
    const double dir = V(self, VAR_dir) + V(self, VAR_anglespeed);
    SetV(self, VAR_dir, dir);
    MoveTo(self, self->m_x, self->m_ystart + SinDegrees(dir) * V(self, VAR_radius));
}
void twl_Object_o_jelly_small_Collision_369(CInstance* self, CInstance*) {
    SetV(self, VAR_popped, 1);
    Destroy(self);
}
void twl_Object_o_jelly_small_Collision_352(CInstance* self, CInstance* other) {
    twl_Object_o_jelly_small_Collision_369(self, other);
}
// Only a popped jelly bursts; one removed any other way vanishes.
void twl_Object_o_jelly_small_Destroy_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_popped), 1)) return;
    Sparks(self, 12);
    if (InView(self, 128)) Sound(self, snd_medusa_strike_spark, 0.7, 0.3);
    PopFlash(self, kAqua);
}
