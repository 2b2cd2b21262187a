// The sparks of the shop-keeper's fight and what eats them: the death sparks a hit makes the boss
// drop (caught by the player they are won back; otherwise they fly into, or in the rage phase
// circle, the eater at the link station), that eater with its dark-void blasts, the sparks that
// burst from the beaten boss, the full-view flash of the fight's big moments (the other fights
// use it too) and the crawler, a ground attack no room makes.
#include <cmath>

#include "SellerFight.h"

using namespace game;
using namespace game::seller;

namespace {

constexpr double kLoose = 0, kFlyingIn = 1, kCircling = 2;
constexpr double kFlight = 0.02;  // the part of its flight a death spark covers each step
constexpr double kMaxCircling = 8;
constexpr double kEaterBlastEvery = 10;
constexpr double kBlinkLast = 30;
constexpr double kFlashFade = 0.025;
constexpr double kCrawlerCheck = 16, kSpikeColumn = 200;

}  // namespace

// ---- Death sparks ----------------------------------------------------------------------------

void twl_Object_o_death_seller_spark_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0.5);
    SetV(self, VAR_state, kLoose);
    SetV(self, VAR_owner, noone);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_mode, 1);
    SetV(self, VAR_offset, 0);
}

// Once the burst has stopped it takes the eater nearest to it: straight into it in 50 steps, or
// chasing a point on the eater's turning circle. With no eater left it stays loose where it is.
void twl_Object_o_death_seller_spark_Step_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_state), kLoose) && Eq(self->m_speed, 0)) {
        CInstance* eater =
            Find(Call(self, other, FUNC_instance_nearest, {self->m_x, self->m_y, o_seller_eater}).Real());
        if (eater) {
            SetV(self, VAR_owner, eater->m_id);
            SetV(self, VAR_dist,
                 Call(self, other, FUNC_point_distance, {self->m_x, self->m_y, eater->m_x, eater->m_y}));
            SetV(self, VAR_progress, 0);
            SetV(self, VAR_dir,
                 Call(self, other, FUNC_point_direction, {self->m_x, self->m_y, eater->m_x, eater->m_y}));
            SetV(self, VAR_px, self->m_x);
            SetV(self, VAR_py, self->m_y);
            SetV(self, VAR_state, V(self, VAR_mode));
        }
    }
    if (Eq(V(self, VAR_state), kFlyingIn)) {
        const double progress = V(self, VAR_progress);
        if (!Below(progress, 1)) {
            Destroy(self);
            return;
        }
        SetV(self, VAR_progress, progress + kFlight);
        const double along = V(self, VAR_dist) * V(self, VAR_progress), dir = V(self, VAR_dir);
        MoveTo(self, V(self, VAR_px) + Call(self, other, FUNC_lengthdir_x, {along, dir}).Real(),
               V(self, VAR_py) + Call(self, other, FUNC_lengthdir_y, {along, dir}).Real());
    }
    CInstance* owner = Find(V(self, VAR_owner));
    if (Eq(V(self, VAR_state), kCircling) && owner) {
        const double radius = V(owner, VAR_radius), turn = V(owner, VAR_dir) + V(self, VAR_offset);
        const double ax = owner->m_x + Call(self, other, FUNC_lengthdir_x, {radius, turn}).Real();
        const double ay = owner->m_y + Call(self, other, FUNC_lengthdir_y, {radius, turn}).Real();
        SetGravityDirection(self, Call(self, other, FUNC_point_direction, {self->m_x, self->m_y, ax, ay}).Real());
        SetGravity(self, 1);
        if (Above(self->m_speed, kMaxCircling)) SetSpeed(self, kMaxCircling);
    }
}

// Caught once it has stopped bursting out: one death spark for the player, two hit points off
// the boss.
void twl_Object_o_death_seller_spark_Collision_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), kLoose)) return;
    Script(twl_Script_add_text, self, self, {self->m_x, self->m_y - 8, "DEATH SPARK +1"});
    Sound(self, snd_dust_got);
    SetGlobal(GLOBAL_DEATH_SPARK, GlobalReal(GLOBAL_DEATH_SPARK) + 1);
    With(self, self, o_seller, [](CInstance* boss, CInstance*) { SetV(boss, VAR_hp, V(boss, VAR_hp) - 2); });
    Destroy(self);
}

void twl_Object_o_death_seller_spark_Destroy_0(CInstance* self, CInstance*) {
    if (CInstance* burst = Make(o_death_spike_void, self->m_x, self->m_y)) {
        SetBlend(burst, c_maroon);
        SetImageSpeed(burst, 1);
    }
    Sound(self, snd_noise_wall_burn, 0.8, 0.3);
}

// ---- The eater at the station ----------------------------------------------------------------

void twl_Object_o_seller_eater_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Colour(self));
    SetImageSpeed(self, 0.5);
    SetAlarm(self, 0, kEaterBlastEvery);
    SetV(self, VAR_explode, 0);
    SetV(self, VAR_radius, 120);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_mode, 0);
}

void twl_Object_o_seller_eater_Step_0(CInstance* self, CInstance*) { SetV(self, VAR_dir, V(self, VAR_dir) + 0.5); }

// A dark-void blast every 10 steps, before the rage phase only.
void twl_Object_o_seller_eater_Alarm_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_mode), 0)) return;
    Blast(self->m_x, self->m_y, spr_dark_void, self->m_imageBlend, 1);
    SetAlarm(self, 0, kEaterBlastEvery);
}

// Smashed by the falling boss it goes off with an explosion and the fight's flash.
void twl_Object_o_seller_eater_Destroy_0(CInstance* self, CInstance*) {
    if (!Flag(V(self, VAR_explode))) return;
    if (CInstance* e = Make(o_seller_explosion, self->m_x, self->m_y)) SetImageSpeed(e, 0.75);
    Shake(self, 2);
    Sound(self, snd_cabine_ground_crush);
    Make(o_seller_destroyer, self->m_x, self->m_y);
}

// ---- The defeat's sparks and the flash -------------------------------------------------------

void twl_Object_o_seller_spark_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Colour(self));
    SetImageSpeed(self, 0.5);
    SetAlarm(self, 0, 50 + Random(self, 50));
}

// Blinks through its last steps.
void twl_Object_o_seller_spark_Step_0(CInstance* self, CInstance*) {
    if (Below(self->GetAlarm(0), kBlinkLast)) SetVisible(self, !self->m_visible);
}

void twl_Object_o_seller_spark_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_seller_destroyer_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_fade, 1);
    SetBlend(self, Colour(self));
}

// Fades out over 40 steps while it shakes the screen, drawn every other step.
void twl_Object_o_seller_destroyer_Step_0(CInstance* self, CInstance*) {
    if (!Above(V(self, VAR_fade), 0)) Destroy(self);
    else SetV(self, VAR_fade, V(self, VAR_fade) - kFlashFade);
    Shake(self, V(self, VAR_fade) * 5);
    SetVisible(self, !self->m_visible);
}

// The whole of view 0 with a margin, taken at draw time; the colour and alpha stay set.
void twl_Object_o_seller_destroyer_Draw_0(CInstance* self, CInstance*) {
    const ViewArea view = View0(self);
    Call(self, self, FUNC_draw_set_colour, {static_cast<double>(self->m_imageBlend)});
    Call(self, self, FUNC_draw_set_alpha, {V(self, VAR_fade)});
    Call(self, self, FUNC_draw_rectangle, {view.x - 10, view.y - 10, view.x + view.w + 10, view.y + view.h + 10, 0});
}

// ---- The crawler -----------------------------------------------------------------------------

void twl_Object_o_seller_crawler_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Colour(self));
    SetV(self, VAR_mode, 0);
    SetV(self, VAR_next_dist, 8);
}

// A spawner splits into two crawlers where it lands; a crawler runs along the ground and raises
// a spike under the player whenever the player is above it at every 16 pixels of its way.
void twl_Object_o_seller_crawler_Step_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_mode), 0)) {
        if (Call(self, other, FUNC_collision_point, {self->m_x, self->m_y + 4 + self->m_vspeed, o_wall, 0, 0}).Real() ==
            noone)
            return;
        for (double hsp : {2.0, -2.0}) {
            if (CInstance* crawler = Make(o_seller_crawler, self->m_x, self->m_y)) {
                SetV(crawler, VAR_mode, 1);
                SetV(crawler, VAR_hsp, hsp);
            }
        }
        Destroy(self);
        return;
    }
    CInstance* wall = Find(Call(self, other, FUNC_collision_point, {self->m_x, self->m_y + 5, o_wall, 0, 0}).Real());
    const double hsp = V(self, VAR_hsp);
    if (!wall) {
        MoveTo(self, self->m_x, self->m_y + 2);
    } else {
        MoveTo(self, self->m_x + hsp, self->m_y);
        if (!Below(std::fabs(self->m_x - self->m_xstart), V(self, VAR_next_dist))) {
            if (CollisionRect(self, self->m_x - 4, self->m_y, self->m_x + 4, self->m_y - kSpikeColumn, o_player) !=
                noone) {
                if (CInstance* spike = Make(o_hellevator_explosion, self->m_x, wall->m_y - V(wall, VAR_height) * 0.5))
                    SetBlend(spike, Colour(self));
            }
            SetV(self, VAR_next_dist, V(self, VAR_next_dist) + kCrawlerCheck);
        }
    }
    if (Call(self, other, FUNC_collision_line, {self->m_x, self->m_y, self->m_x, self->m_y + 8, o_acid_bottom, 0, 0})
                .Real() != noone ||
        Call(self, other, FUNC_collision_point, {self->m_x + hsp, self->m_y, o_wall, 0, 0}).Real() != noone)
        Destroy(self);
}
