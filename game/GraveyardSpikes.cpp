// The hazards the graveyard's boss drops: white spikes that fall onto the first platform and
// either fire a bullet each way along it or, when a light touched them on the way down, turn into
// the player's cross weapon; and noise pillars 400 pixels high that stand for ten steps and fade.
#include "GraveyardFight.h"

using namespace game;
using namespace game::graveyard;

namespace {

constexpr double kFallSpeed = 8;
constexpr double kLanded = 1;
constexpr double kStay = 45;  // steps a landed spike stays
constexpr int kDebris = 6;
constexpr double kPillarScale = 25;  // the 16-pixel mask stretched to 400 pixels
constexpr double kPillarStand = 10;
constexpr double kPillarFade = 0.1;
constexpr double kTile = 48;  // the drawn noise tiles, bottom up

}  // namespace

void twl_Object_o_death_spike_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_white);
    SetV(self, VAR_act, 0);
    SetV(self, VAR_light, 0);
    SetV(self, VAR_shoot, 1);
    Sound(self, snd_death_spikes_shoot, 0.8, 0.3);
}

void twl_Object_o_death_spike_Step_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), 0)) return;
    SetVspeed(self, kFallSpeed);
    CInstance* floor = LineHit(self, self->m_x, self->m_y, self->m_x, self->m_y + self->m_vspeed, o_platform);
    if (!floor) return;
    MoveTo(self, self->m_x, floor->m_y - V(floor, VAR_height) * 0.5 - 8);
    SetAlarm(self, 0, kStay);
    SetVspeed(self, 0);
    SetV(self, VAR_act, kLanded);
    SetAlpha(self, 1);
    Sound(self, snd_arrow, 1, 0.2);
    Debris(self->m_x, self->m_y + 10, kDebris);
    Sound(self, snd_death_cross_crush);
    if (Flag(V(self, VAR_light))) {
        Make(o_attack_cross, self->m_x, self->m_y);
        Destroy(self);
    } else if (Flag(V(self, VAR_shoot))) {
        BulletPair(self->m_x, self->m_y);
    }
}

void twl_Object_o_death_spike_Collision_352(CInstance* self, CInstance*) {
    SetBlend(self, c_orange);
    SetV(self, VAR_light, 1);
}

void twl_Object_o_death_spike_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// A lit spike leaves quietly.
void twl_Object_o_death_spike_Destroy_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_light))) return;
    Make(o_death_void, self->m_x, self->m_y);
    Sound(self, snd_death_spikes_destroy, 0.8, 0.3);
}

void twl_Object_o_noise_pillar_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
    SetYscale(self, kPillarScale);
    SetV(self, VAR_height, kPillarScale * 16);
    SetBlend(self, c_white);
    SetV(self, VAR_die, 0);
    SetAlarm(self, 0, kPillarStand);
}

void twl_Object_o_noise_pillar_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_die, 1); }

void twl_Object_o_noise_pillar_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) Script(twl_Script_disap, self, self, {kPillarFade});
}

// A permanent light leaves the pillar be.
void twl_Object_o_noise_pillar_Collision_118(CInstance*, CInstance*) {}

// Tiles of noise from the root up, each a random frame every step; one draw in five red, one in
// ten a glimpse of the area that kills.
void twl_Object_o_noise_pillar_Draw_0(CInstance* self, CInstance*) {
    double colour = static_cast<double>(self->m_imageBlend);
    if (Above(Random(self, 10), 8)) colour = c_red;
    const double x = self->m_x, y = self->m_y, alpha = self->m_imageAlpha;
    for (double h = y - kTile / 2; Above(h, y - V(self, VAR_height)); h -= kTile) {
        const double frame = std::floor(Random(self, 6));
        Call(self, self, FUNC_draw_sprite_ext, {spr_pillar_noise, frame, x, h, 1, 1, 0, colour, alpha});
    }
    if (Above(Random(self, 10), 9)) {
        Call(self, self, FUNC_draw_sprite_ext,
             {self->m_spriteIndex, 0, x, y, self->m_imageXscale, self->m_imageYscale, 0,
              static_cast<double>(self->m_imageBlend), alpha * 0.5});
    }
}
