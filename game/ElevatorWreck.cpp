// The end of the elevator fight and the shaft's wires. The wreck the boss leaves steps through
// its frames with an explosion at each, ever faster (30, 25, 20, then 15 steps apart), red and
// then white, throwing debris every 2 steps; past its last frame it vanishes, leaves the
// reflector pickup and a ring of death sparks, and 60 steps later hands the player back control
// and the camera. The pickup bobs and flickers until the player takes it: the blue reflection,
// a forced save and the shaft's music. The debris bounces off floors and walls and fades. The
// wires animate while the boss or a battle cabin is on them; their lamp shows the boss.
#include <cmath>

#include "Elevator.h"

using namespace game;
using namespace game::elevator;

namespace {

constexpr double kFirstDelay = 30, kShortest = 15, kFaster = 5, kSpent = -1;
constexpr double kHandBack = 60;
constexpr double kDebrisEvery = 2;
constexpr double kDebrisTop = 8, kBounce = -0.8;
constexpr double kBob = 4;
constexpr double kWireSegment = 32, kLampEvery = 10;

double OnWire(CInstance* self, int object) {
    const double half = kWireSegment * V(self, VAR_height);
    return CollisionLine(self, self->m_x, self->m_y - half, self->m_x, self->m_y + half, object);
}

}  // namespace

void twl_Object_o_hellevator_destroyer_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_delay, kFirstDelay);
    SetAlarm(self, 0, kFirstDelay);
    SetAlarm(self, 1, IRandom(2) + 2);
    SetBlend(self, c_red);
    SetImageSpeed(self, 0);
}

// One explosion frame.
void twl_Object_o_hellevator_destroyer_Alarm_0(CInstance* self, CInstance*) {
    if (CInstance* flash = Make(o_helelvator_shoot_effect, self->m_x, self->m_y))
        SetSprite(flash, spr_seller_big_explosion);
    SetFrame(self, self->m_imageIndex + 1);
    if (CInstance* flash = Make(o_seller_destroyer, self->m_x, self->m_y + 24)) SetBlend(flash, c_green);
    Script(twl_Script_play_snd, self, self, {snd_death_pillar, 0.5, 0.5});
    const double delay = V(self, VAR_delay);
    if (!Above(delay, kShortest)) {
        SetBlend(self, c_white);
        if (Above(self->m_imageIndex, V(self, VAR_image_number) - 1)) {
            SetVisible(self, false);
            SetV(self, VAR_delay, kSpent);
            SetAlarm(self, 2, kHandBack);
            SetAlarm(self, 1, -1);
            Call(self, self, FUNC_event_user, {0});
        }
    } else {
        SetV(self, VAR_delay, delay - kFaster);
    }
    if (Above(V(self, VAR_delay), 0)) Shake(self, 5);
    SetAlarm(self, 0, V(self, VAR_delay));
}

void twl_Object_o_hellevator_destroyer_Alarm_1(CInstance* self, CInstance*) {
    Make(o_hellevator_deatr_part, self->m_x, self->m_y);
    Shake(self, 1);
    SetAlarm(self, 1, kDebrisEvery);
}

void twl_Object_o_hellevator_destroyer_Alarm_2(CInstance* self, CInstance*) {
    UserEventAll(self, o_player, 1);
    Destroy(self);
}

// The reward: the pickup and a ring of 18 death sparks.
void twl_Object_o_hellevator_destroyer_Other_10(CInstance* self, CInstance*) {
    Make(o_reflector_grab, self->m_x, self->m_y);
    Play(self, snd_death_pillar);
    for (int a = 0; a < 360; a += 20) {
        CInstance* spark = Make(o_death_spark, self->m_x, self->m_y);
        if (!spark) continue;
        SetDirection(spark, a);
        SetGravity(spark, 0);
        SetSpeed(spark, 4 + Random(self, 2));
        SetFriction(spark, 0.2);
    }
    Shake(self, 8);
    StopSound(self, snd_hellevator_scream);
}

void twl_Object_o_reflector_grab_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, MergeColour(c_aqua, c_blue, 0.6));
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_state, 0);
    Music(self, mfx_ability);
}

void twl_Object_o_reflector_grab_Step_0(CInstance* self, CInstance*) {
    SetAlpha(self, Random(self, 0.3) + 0.4);
    if (!Eq(V(self, VAR_state), 0)) return;
    Script(twl_Script_twist, self, self, {2});
    MoveTo(self, self->m_x, std::floor(self->m_ystart + std::sin(V(self, VAR_dir) * M_PI / 180) * kBob));
}

void twl_Object_o_reflector_grab_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_state), 0)) return;
    SetV(self, VAR_state, 1);
    Shake(self, 2);
    Play(self, snd_ability_get);
    CInstance* flash = Make(o_eff_void, self->m_x, self->m_y);
    SetV(self, VAR_effect, flash ? flash->m_id : noone);
    if (flash) SetBlend(flash, self->m_imageBlend);
    With(self, other, other->m_id, [](CInstance* player, CInstance* pickup) {
        Call(player, pickup, FUNC_event_user, {4});
        Script(twl_Script_add_text, player, pickup, {player->m_x, player->m_y - 8, "YOU'VE GOT BLUE REFLECTION!"});
    });
    SetGlobal(GLOBAL_FORCE_SAVE, 1);
    Music(self, mfx_bottom);
    Destroy(self);
}

void twl_Object_o_hellevator_deatr_part_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, IRandom(3) + 6);
    SetDirection(self, 90 - Choose(self, 1, -1).Real() * (Random(self, 45) + 15));
    SetSpeed(self, Random(self, 6) + 4);
    SetGravity(self, 1);
    SetBlend(self, c_lime);
    SetAlpha(self, 0.2);
    SetAlarm(self, 0, Random(self, 60) + 60);
}

// It bounces off floors while falling, off walls either way, and blinks in its last 30 steps.
void twl_Object_o_hellevator_deatr_part_Step_0(CInstance* self, CInstance*) {
    if (Above(self->m_vspeed, kDebrisTop)) SetVspeed(self, kDebrisTop);
    const double x = self->m_x, y = self->m_y;
    CInstance* floor = Find(CollisionRect(self, x - 8, y, x + 8, y + 16 + self->m_vspeed, o_wall));
    if (Above(self->m_vspeed, 0) && floor) {
        MoveTo(self, x, floor->m_y - V(floor, VAR_height) / 2 - 16);
        SetVspeed(self, self->m_vspeed * kBounce);
    }
    const double hs = self->m_hspeed, s = hs > 0 ? 1 : hs < 0 ? -1 : 0;
    if (CollisionRect(self, self->m_x + 8 * s, self->m_y - 15, self->m_x + 8 * s + hs, self->m_y + 15, o_wall) > 0)
        SetHspeed(self, -hs);
    if (Below(VAt(self, VAR_alarm, 0), 30)) SetVisible(self, !self->m_visible);
}
void twl_Object_o_hellevator_deatr_part_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_elevator_wire_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, MergeColour(c_green, c_black, 0.75));
    SetV(self, VAR_height, 11);
    SetV(self, VAR_rider, noone);
    SetV(self, VAR_lamp, 0);
    SetV(self, VAR_lamp_col, MergeColour(c_red, c_black, 0.8));
    SetAlarm(self, 0, kLampEvery);
}

void twl_Object_o_elevator_wire_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_lamp, Flag(V(self, VAR_lamp)) ? 0 : 1);
    SetAlarm(self, 0, kLampEvery);
}

void twl_Object_o_elevator_wire_Step_0(CInstance* self, CInstance*) {
    const double rider = OnWire(self, o_hellevator);
    SetV(self, VAR_rider, rider);
    SetImageSpeed(self, rider > 0 || OnWire(self, o_cabine_battle) > 0.5 ? 1 : 0);
}

void twl_Object_o_elevator_wire_Draw_0(CInstance* self, CInstance*) {
    const double half = kWireSegment * V(self, VAR_height);
    for (double py = self->m_y - half; Below(py, self->m_y + half); py += kWireSegment) {
        SetV(self, VAR_py, py);
        DrawSpriteExt(self, self->m_spriteIndex, self->m_imageIndex, self->m_x, py, self->m_imageBlend,
                      self->m_imageAlpha);
    }
    const double alpha = V(self, VAR_rider) > 0 ? 1 : 0.35;
    DrawSpriteExt(self, spr_hellevator_indicator, V(self, VAR_lamp), self->m_x, self->m_y, V(self, VAR_lamp_col),
                  alpha);
}
