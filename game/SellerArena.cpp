// The shop-keeper's arena and its projectiles: the trigger zone that closes the arena with two
// electric walls and starts the fight, the reflectors (the one the boss carries, which passes the
// player's swap on as a hit, and the jumpers under its stand points, which knock it up through
// two ground blasts), the thrown tickets and energy balls with their afterimages, the ray, the
// teleport flash and the particles that stream into a charging boss.
#include <cmath>

#include "SellerFight.h"

using namespace game;
using namespace game::seller;

namespace {

constexpr double kArmed = 0, kStarted = 1;
constexpr double kIntroWithBanner = 180, kIntro = 30;
constexpr double kTile = 16;
constexpr double kBallJump = 8, kBallTolerance = 4, kBallBelowGoal = 24;
constexpr double kShadeEvery = 3;
constexpr double kRayBlinks = 10;
constexpr double kMaxPull = 4;

}  // namespace

// ---- The trigger zone and the walls ----------------------------------------------------------

void twl_Object_o_seller_battle_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_state, kArmed); }

// The first touch once the shop-keeper has turned into the boss: the arena closes, the player
// stands still and the camera shows the boss while its name plays.
void twl_Object_o_seller_battle_Collision_0(CInstance* self, CInstance* other) {
    if (Count(o_seller_text) > 0 || Count(o_seller_npc) > 0 || !Eq(V(self, VAR_state), kArmed)) return;
    SetV(self, VAR_state, kStarted);
    SetV(other, VAR_control, 0);
    CameraOn(self, o_seller);
    Music(self, -1);
    With(self, self, o_seller_wall_maker, [](CInstance* maker, CInstance*) {
        if (CInstance* wall = Make(o_seller_wall, maker->m_x, maker->m_y)) SetYscale(wall, maker->m_imageYscale);
    });
    const bool banner = Flag(Script(twl_Script_boss_name, self, other, {"seller", c_blue, o_bossname_shopman}));
    SetAlarm(self, 0, banner ? kIntroWithBanner : kIntro);
}

void twl_Object_o_seller_battle_Alarm_0(CInstance* self, CInstance*) {
    UserEventAll(self, o_seller, 0);
    HandBack(self);
}

void twl_Object_o_seller_wall_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {Colour(self), 0, 0.2}).Real());
    if (CInstance* boss = Find(o_seller)) SetXscale(self, Below(self->m_x, boss->m_x) ? 1 : -1);
    SetV(self, VAR_width, kTile);
    SetV(self, VAR_height, kTile);
}

void twl_Object_o_seller_wall_Step_0(CInstance* self, CInstance*) {
    SetV(self, VAR_height, self->m_imageYscale * kTile);
}

// A column of 16-pixel tiles, neighbours on different frames of the crackle, and a flickering
// core strip over its whole height.
void twl_Object_o_seller_wall_Draw_0(CInstance* self, CInstance*) {
    const double half = self->m_imageYscale * 8, frames = V(self, VAR_image_number);
    const double colour = self->m_imageBlend, alpha = self->m_imageAlpha;
    for (double py = self->m_y - half; Below(py, self->m_y + half); py += kTile) {
        SetV(self, VAR_py, py);
        const double frame = std::trunc(self->m_imageIndex + (frames > 0 ? std::fmod(py, frames) : 0));
        Call(self, self, FUNC_draw_sprite_ext, {self->m_spriteIndex, frame, self->m_x, py + 8, 1, 1, 0, colour, alpha});
    }
    Call(self, self, FUNC_draw_sprite_ext,
         {mask_white16, 0, self->m_x, self->m_y, 0.5, self->m_imageYscale, 0, colour, 0.1 + Random(self, 0.2)});
}

// ---- Reflectors ------------------------------------------------------------------------------

void twl_Object_o_reflector_seller_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Colour(self));
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_owner, noone);
}

// Rides on the boss, after the boss has moved this step.
void twl_Object_o_reflector_seller_Step_2(CInstance* self, CInstance*) {
    if (CInstance* owner = Find(V(self, VAR_owner))) MoveTo(self, owner->m_x, owner->m_y);
}

// The player swapped with it: the boss is hit. Without its boss it only goes.
void twl_Object_o_reflector_seller_Other_10(CInstance* self, CInstance*) {
    if (CInstance* owner = Find(V(self, VAR_owner))) Call(owner, self, FUNC_event_user, {3});
    Destroy(self);
}

void twl_Object_o_reflector_seller_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_sprite, {spr_shopman_ref_bg, 0, self->m_x, self->m_y});
    Call(self, self, FUNC_draw_self);
}

void twl_Object_o_reflector_jumper_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Colour(self));
    SetImageSpeed(self, 0.5);
}

// Two ground blasts on the stand point above it.
void twl_Object_o_reflector_jumper_Other_10(CInstance* self, CInstance*) {
    Make(o_hellevator_quake_effect, self->m_x - 8, self->m_y - 24);
    Make(o_hellevator_quake_effect, self->m_x + 8, self->m_y - 24);
}

// ---- Tickets, energy balls and their afterimages ---------------------------------------------

void twl_Object_o_seller_ticket_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_white);
    SetImageSpeed(self, 0.2);
    SetV(self, VAR_mode, 0);
    SetV(self, VAR_goal, noone);
    SetGravity(self, 0.25);
    SetVspeed(self, -2 - Random(self, 3));
}

// A goal ball moves only by 8-pixel jumps: first in line with its goal, then to 24 pixels below it.
void twl_Object_o_seller_ticket_Step_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_mode), 2)) return;
    SetGravity(self, 0);
    SetSpeed(self, 0);
    CInstance* goal = Find(V(self, VAR_goal));
    if (!goal) return;
    const double dx = goal->m_x - self->m_x, dy = goal->m_y + kBallBelowGoal - self->m_y;
    if (Above(std::fabs(dx), kBallTolerance)) MoveTo(self, self->m_x + (dx > 0 ? kBallJump : -kBallJump), self->m_y);
    else if (Above(std::fabs(dy), kBallTolerance))
        MoveTo(self, self->m_x, self->m_y + (dy > 0 ? kBallJump : -kBallJump));
}

void twl_Object_o_seller_ticket_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kShadeEvery);
    if (CInstance* shade = Make(o_seller_shade, self->m_x, self->m_y)) {
        SetImageSpeed(shade, self->m_imageSpeed);
        SetSprite(shade, self->m_spriteIndex);
    }
}

void twl_Object_o_seller_ticket_Collision_368(CInstance* self, CInstance*) { Destroy(self); }
void twl_Object_o_seller_ticket_Collision_0(CInstance* self, CInstance*) { Destroy(self); }

// A ticket bursts into a dark void; an energy ball into a big explosion.
void twl_Object_o_seller_ticket_Destroy_0(CInstance* self, CInstance*) {
    CInstance* blast = Make(o_seller_explosion, self->m_x, self->m_y);
    if (Eq(V(self, VAR_mode), 0)) {
        if (blast) SetSprite(blast, spr_dark_void);
        Sound(self, snd_seller_ticket_explosion);
    } else {
        Sound(self, snd_seller_energyballs);
    }
}

void twl_Object_o_seller_shade_Create_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.5);
    SetV(self, VAR_fade_speed, 0.02);
    SetBlend(self, c_white);
}

// Fades and trembles within 4 pixels of where it was made.
void twl_Object_o_seller_shade_Step_0(CInstance* self, CInstance*) {
    Script(twl_Script_disap, self, self, {V(self, VAR_fade_speed)});
    MoveTo(self, self->m_xstart - 4 + Random(self, 8), self->m_ystart - 4 + Random(self, 8));
}

// ---- The ray, the teleport flash and the charge particles ------------------------------------

void twl_Object_o_seller_ray_Create_0(CInstance* self, CInstance*) {
    SetXscale(self, 2);
    SetYscale(self, 20);
    SetBlend(self, Colour(self));
    SetV(self, VAR_count, kRayBlinks);
    Sound(self, snd_seller_laser);
}

// Narrows; once thin it blinks for ten steps (deadly while unseen) and goes.
void twl_Object_o_seller_ray_Step_0(CInstance* self, CInstance*) {
    SetXscale(self, self->m_imageXscale * 0.8);
    if (!Below(self->m_imageXscale, 0.2)) return;
    SetVisible(self, !self->m_visible);
    SetV(self, VAR_count, V(self, VAR_count) - 1);
    if (!Above(V(self, VAR_count), 0)) Destroy(self);
}

// The colour is made with the fight's colour as its red part and full green, as the flash has
// always been tinted; its low 24 bits are the fight's colour.
void twl_Object_o_seller_teleport_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Call(self, self, FUNC_make_colour_rgb, {Colour(self), c_blue, 0}).Real());
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_seller_teleport_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_seller_charge_ground_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, Call(self, self, FUNC_irandom, {V(self, VAR_image_number)}).Real());
    SetAlpha(self, 0);
    SetBlend(self, c_green);
}

// Flickers and is drawn into the boss; fades out once the boss has gone.
void twl_Object_o_seller_charge_ground_Step_0(CInstance* self, CInstance* other) {
    if (Above(self->m_speed, kMaxPull)) SetSpeed(self, kMaxPull);
    SetVisible(self, !self->m_visible);
    CInstance* boss = Find(o_seller);
    if (!boss) {
        Script(twl_Script_disap, self, self, {0.1});
        return;
    }
    if (Below(self->m_imageAlpha, 1)) SetAlpha(self, self->m_imageAlpha + 0.1);
    SetGravityDirection(self,
                        Call(self, other, FUNC_point_direction, {self->m_x, self->m_y, boss->m_x, boss->m_y}).Real());
    SetGravity(self, 0.05);
}

void twl_Object_o_seller_charge_ground_Collision_211(CInstance* self, CInstance*) { Destroy(self); }
