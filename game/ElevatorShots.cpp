// The elevator boss's shots and the effects its fight shares with others: the homing bullet with
// its trail of afterimages (it waits where it was made until armed, homes on the player at up to
// 8 pixels a step and dissolves on a wall), the bomb that falls onto a platform and raises a
// pillar of green fire on its top, the muzzle flash, the bursts along the ground and the sparks.
// Each runs by itself once made, so any fight may make them.
#include "Elevator.h"

using namespace game;
using namespace game::elevator;

namespace {

constexpr double kBullet = 0, kAfterimage = 1;
constexpr double kTopSpeed = 8, kHoming = 0.5;
constexpr double kTrailEvery = 2;
constexpr double kDissolve = 0.2;

bool IsBullet(CInstance* self) { return Eq(V(self, VAR_mode), kBullet); }
bool Dead(CInstance* self) { return Flag(V(self, VAR_dead)); }

// A copy that stays where the bullet was, behind it, and never arms.
void Afterimage(CInstance* self) {
    CInstance* image = Make(o_hellevator_bullet, self->m_x, self->m_y);
    if (!image) return;
    SetImageSpeed(image, 0);
    SetAlpha(image, 0.3);
    SetFrame(image, self->m_imageIndex);
    SetV(image, VAR_mode, kAfterimage);
    SetAlarm(image, 2, -1);
    SetAlarm(image, 1, Random(self, 3) + 3);
    SetV(image, VAR_depth, V(self, VAR_depth) + 1);
}

void Home(CInstance* self) {
    if (Above(self->m_speed, kTopSpeed)) SetSpeed(self, kTopSpeed);
    if (CInstance* player = Find(o_player)) {
        SetGravityDirection(
            self, Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, player->m_x, player->m_y}).Real());
        SetGravity(self, kHoming);
    }
    if (Eq(V(self, VAR_state), 0)) {
        SetGravity(self, 0);
        SetSpeed(self, 0);
    }
    const double x = self->m_x, y = self->m_y;
    if (CollisionRect(self, x - 8, y - 16, x + 8, y + 16, o_wall) > 0) {
        SetSpeed(self, 0);
        SetGravity(self, 0);
        SetV(self, VAR_dead, 1);
        Play(self, snd_hellevator_shoot_gone);
    }
}

}  // namespace

void twl_Object_o_hellevator_bullet_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_mode, kBullet);
    SetV(self, VAR_state, 0);
    SetV(self, VAR_dead, 0);
    SetV(self, VAR_fade, 0);
    SetAlarm(self, 0, kTrailEvery);
    SetAlarm(self, 2, 1);
    SetImageSpeed(self, 0.2);
    SetBlend(self, c_red);
    SetFrame(self, 1);
}

// Armed: from now on it homes.
void twl_Object_o_hellevator_bullet_Alarm_2(CInstance* self, CInstance*) { SetV(self, VAR_state, 1); }

// The trail: an afterimage every 2 steps from the arming on, also while it dissolves.
void twl_Object_o_hellevator_bullet_Alarm_0(CInstance* self, CInstance*) {
    if (!IsBullet(self)) return;
    SetAlarm(self, 0, kTrailEvery);
    if (!Eq(V(self, VAR_state), 0)) Afterimage(self);
}

// An afterimage shows steadily, then blinks, then is gone.
void twl_Object_o_hellevator_bullet_Alarm_1(CInstance* self, CInstance*) {
    if (Dead(self)) {
        Destroy(self);
        return;
    }
    SetV(self, VAR_dead, 1);
    SetAlarm(self, 1, Random(self, 3) + 4);
}

void twl_Object_o_hellevator_bullet_Step_0(CInstance* self, CInstance*) {
    if (IsBullet(self)) {
        if (!Dead(self)) {
            Home(self);
        } else if (!Below(V(self, VAR_fade), 1)) {
            Destroy(self);
            return;
        } else {
            SetV(self, VAR_fade, V(self, VAR_fade) + kDissolve);
        }
    }
    if (!Below(self->m_imageIndex, 5)) SetFrame(self, 1);
    if (!IsBullet(self) && Dead(self)) SetVisible(self, !self->m_visible);
}

// A dissolving bullet bursts into three jittering copies that spread and fade.
void twl_Object_o_hellevator_bullet_Draw_0(CInstance* self, CInstance*) {
    const double sprite = self->m_spriteIndex, frame = self->m_imageIndex, blend = self->m_imageBlend;
    if (!IsBullet(self) || !Dead(self)) {
        Call(self, self, FUNC_draw_self);
        return;
    }
    const double fade = V(self, VAR_fade);
    for (int i = 0; i < 3; ++i) {
        const double x = self->m_x + fade * 64 * (Random(self, 2) - 1);
        const double y = self->m_y + fade * 64 * (Random(self, 2) - 1);
        DrawSpriteExt(self, sprite, frame, x, y, blend, (1 - fade) * 0.3);
    }
}

void twl_Object_o_hellevator_bomb_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_green);
    SetGravity(self, 0.5);
}

// The strip under the bomb, as far as it falls this step: a platform there raises the pillar on
// the platform's top.
void twl_Object_o_hellevator_bomb_Step_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    CInstance* p = Find(CollisionRect(self, x - 6, y, x + 6, y + 6 + self->m_vspeed, o_platform));
    if (!p) return;
    Make(o_hellevator_explosion, x, p->m_y - V(p, VAR_height) / 2);
    Destroy(self);
}

// One explosion sound at a time, however many pillars rise together.
void twl_Object_o_hellevator_explosion_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_lime);
    if (!Playing(self, snd_hellevator_bomb_expl)) Play(self, snd_hellevator_bomb_expl);
}
void twl_Object_o_hellevator_explosion_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_helelvator_shoot_effect_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_lime);
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_helelvator_shoot_effect_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_hellevator_quake_effect_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_lime);
}
void twl_Object_o_hellevator_quake_effect_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_spark_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, Random(self, 10) + 5);
    SetGravity(self, 0.5);
    SetBlend(self, c_orange);
}
void twl_Object_o_spark_Step_0(CInstance* self, CInstance*) { SetVisible(self, !self->m_visible); }
void twl_Object_o_spark_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
