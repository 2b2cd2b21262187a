// The graveyard fight's crosses and bullets: the pair of crosses that circle their owner on a flat
// ring (passing behind it and in front of it) and, while their owner runs their alarm, fire a dark
// burst every 20 steps and an aimed bullet every fourth burst; the red cross that appears over a
// wall piece, waits, falls and stays where it lands; the bullets that die on walls or after five
// seconds.
#include "GraveyardFight.h"

using namespace game;
using namespace game::graveyard;

namespace {

constexpr double kBurstPeriod = 20;  // steps between two bursts of a cross
constexpr double kIdlePeriod = 80;
constexpr double kBulletSpeed = 3;  // an aimed bullet
constexpr double kWait = -20;       // a red cross's steps before it falls, counted up to 0
constexpr double kFallSpeed = 8;
constexpr double kBulletLife = 150;
constexpr int kDebris = 6;
// A dark burst in the cross's colour where the cross stands.
double CrossBurst(CInstance* self) { return IdOf(DarkBurst(self->m_x, self->m_y, self->m_imageBlend)); }

}  // namespace

void twl_Object_o_cross_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_par, noone);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_dist, 0);
    SetV(self, VAR_offset, 0);
    SetV(self, VAR_ff, 0);
    SetV(self, VAR_action, 0);
    SetBlend(self, c_white);
}

// Brightest behind the owner (dir 0), faintest in front (180); only x follows the angle.
void twl_Object_o_cross_Step_0(CInstance* self, CInstance*) {
    const double dir = V(self, VAR_dir);
    SetAlpha(self, 0.75 + 0.25 * std::cos(Rad(dir)));
    SetV(self, VAR_depth, std::floor(5 * std::cos(Rad(dir))));
    if (!Eq(V(self, VAR_action), 0)) return;
    if (CInstance* owner = Find(V(self, VAR_par))) {
        MoveTo(self, owner->m_x + V(self, VAR_dist) * std::sin(Rad(dir)), owner->m_y + V(self, VAR_offset));
    }
}

void twl_Object_o_cross_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kBurstPeriod);
    Call(self, self, FUNC_event_user, {0});
}

void twl_Object_o_cross_Alarm_1(CInstance* self, CInstance*) { SetAlarm(self, 1, kIdlePeriod); }

// A bullet on the first burst and every fourth after, aimed at the player; with no player about
// the burst comes without a bullet (there is nothing to aim at), and the count goes on.
void twl_Object_o_cross_Other_10(CInstance* self, CInstance*) {
    if (CInstance* burst = Make(o_death_void, self->m_x, self->m_y)) {
        SetAlpha(burst, 0.75);
        SetImageSpeed(burst, 1);
        SetBlend(burst, c_white);
    }
    Sound(self, snd_floatcross_attack);
    const double ff = V(self, VAR_ff);
    CInstance* player = Find(o_player);
    if (player && Eq(std::fmod(ff, 4), 0)) {
        if (CInstance* bullet = Make(o_death_bullet, self->m_x, self->m_y)) {
            SetDirection(
                bullet,
                Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, player->m_x, player->m_y}).Real());
            SetSpeed(bullet, kBulletSpeed);
        }
        SoundPitched(self, snd_death_spikes_shoot, 0.6);
    }
    SetV(self, VAR_ff, ff + 1);
}

void twl_Object_o_death_cross_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetV(self, VAR_act, kWait);
    SetAlarm(self, 0, 2);
    SetV(self, VAR_void, CrossBurst(self));
    Sound(self, snd_death_cross_appear);
}

void twl_Object_o_death_cross_Alarm_0(CInstance* self, CInstance*) {
    if (!self->m_visible) SetVisible(self, true);
    else Destroy(self);
}

// The line test covers the whole of the next move, so a 16-pixel block is never passed at 8
// pixels a step; the cross sits on top of the piece it meets.
void twl_Object_o_death_cross_Step_0(CInstance* self, CInstance*) {
    double act = V(self, VAR_act);
    if (Below(act, 0)) SetV(self, VAR_act, act += 1);
    if (!Eq(act, 0)) return;
    SetVspeed(self, kFallSpeed);
    SetAlpha(self, 0.2 + Random(self, 0.8));
    CInstance* wall = LineHit(self, self->m_x, self->m_y, self->m_x, self->m_y + self->m_vspeed, o_wall_1);
    if (!wall) return;
    MoveTo(self, self->m_x, wall->m_y - V(wall, VAR_height) * 0.5 - 8);
    SetVspeed(self, 0);
    SetV(self, VAR_act, 1);
    SetAlpha(self, 1);
    Script(twl_Script_Shake, self, self, {2});
    Debris(self->m_x, self->m_y + 10, kDebris);
    Sound(self, snd_death_cross_crush);
}

void twl_Object_o_death_cross_Destroy_0(CInstance* self, CInstance*) { SetV(self, VAR_void, CrossBurst(self)); }

void twl_Object_o_death_bullet_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0.25);
    SetAlarm(self, 1, kBulletLife);
}

void twl_Object_o_death_bullet_Alarm_1(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_death_bullet_Collision_369(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_death_bullet_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* flash = Make(o_helelvator_shoot_effect, self->m_x, self->m_y)) {
        SetSprite(flash, spr_death_spike_void);
        SetBlend(flash, c_red);
    }
}
