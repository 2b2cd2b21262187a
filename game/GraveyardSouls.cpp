// The graveyard boss's projectiles: a red soul that bounces between the floor and a height its
// creator sets, firing a bullet each way along the ground once a bounce while the player is level
// with it; and a red apple that is tossed up, falls, and bursts on the first platform or on the
// player into a ring of deadly noise.
#include "GraveyardFight.h"

using namespace game;
using namespace game::graveyard;

namespace {

constexpr double kSoulSpeed = 6;
constexpr double kSight = 256;  // the soul sees the player this far to either side
constexpr double kAppleGravity = 0.5;
constexpr double kAppleToss = 2;
constexpr double kAppleFastest = 8;
constexpr int kRing = 12;  // particles round the burst, 30 degrees apart
constexpr double kNoiseLife = 90, kNoiseLifeSpread = 10;

// A red flash where `self` is.
CInstance* RedFlash(CInstance* self) {
    CInstance* flash = Make(o_helelvator_shoot_effect, self->m_x, self->m_y);
    if (flash) SetBlend(flash, c_red);
    return flash;
}

}  // namespace

void twl_Object_o_death_soul_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_red);
    SetV(self, VAR_canshoot, 1);
    SetVspeed(self, kSoulSpeed);
    SetV(self, VAR_type, 0);
    SetV(self, VAR_yy, self->m_y);
}

// A soul that ends at its turning height still fires a last pair in the same step.
void twl_Object_o_death_soul_Step_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    if (Find(Call(self, self, FUNC_collision_point, {x, y + self->m_vspeed, o_wall, 0, 0}).Real())) {
        SetV(self, VAR_canshoot, 1);
        SetVspeed(self, -self->m_vspeed);
    }
    if (Below(y, V(self, VAR_yy))) {
        if (Eq(V(self, VAR_type), 0)) {
            Destroy(self);
        } else {
            SetVspeed(self, -self->m_vspeed);
            SetV(self, VAR_canshoot, 1);
        }
    }
    if (std::trunc(V(self, VAR_canshoot)) > 0 && LineHit(self, x - kSight, y, x + kSight, y, o_player)) {
        BulletPair(x, y);
        SoundPitched(self, snd_death_spikes_shoot, 0.6);
        SetV(self, VAR_canshoot, 0);
    }
}

void twl_Object_o_death_soul_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* flash = RedFlash(self)) SetSprite(flash, spr_vampire_flash);
}

void twl_Object_o_death_apple_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetGravity(self, kAppleGravity);
    SetVspeed(self, -Random(self, kAppleToss));
}

void twl_Object_o_death_apple_Step_0(CInstance* self, CInstance*) {
    if (Above(self->m_vspeed, kAppleFastest)) SetVspeed(self, kAppleFastest);
}

void twl_Object_o_death_apple_Collision_368(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_death_apple_Collision_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_death_apple_Destroy_0(CInstance* self, CInstance*) {
    RedFlash(self);
    const double x = self->m_x, y = self->m_y;
    for (int i = 0; i < kRing; ++i) {
        CInstance* noise = Make(o_refake_noise, x, y);
        if (!noise) continue;
        SetDirection(noise, 30 * i + Random(self, 6) - 3);
        SetSpeed(noise, 2 + Random(self, 2));
        SetAlarm(noise, 0, kNoiseLife + Random(self, kNoiseLifeSpread));
        SetFriction(noise, 0.3);
    }
    if (CInstance* noise = Make(o_refake_noise, x, y)) SetAlarm(noise, 0, kNoiseLife + Random(self, kNoiseLifeSpread));
    Script(twl_Script_Shake, self, self, {2});
    Sound(self, snd_refake_rad_explosion);
}
