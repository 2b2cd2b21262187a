// The elevator shaft's cabins. The battle cabin is the player's weapon: launched from a column's
// spawner it rises at 8 pixels a step for 45 steps, throwing sparks, and bursts on the boss into
// four pieces and its cargo (twelve acid clouds and a gas leak for the boss, or eight bug
// bullets), the boss taking the hit. The shaft's plain and swap cabins are walls that rest until
// told to fall and land on what is below them (a swap cabin only on other swap cabins); a swap
// cabin may carry a reflector that rides on it, a plain one or one that gives a death spark at
// most once in 60 steps.
#include "Elevator.h"

using namespace game;
using namespace game::elevator;

namespace {

constexpr double kLife = 45, kRise = -8;
constexpr double kGas = 0;
constexpr double kPieceSteady = 10, kPieceBlink = 15;
constexpr double kResting = 0, kFalling = 1, kLanded = 2;
constexpr double kTopSpeed = 10;
constexpr double kWidth = 32, kHeight = 48;
constexpr double kRecharge = 60;

double FrameBlend(CInstance* self) { return MergeColour(c_dkgray, c_green, 0.2); }
double ReflectorBlend(CInstance* self) { return MergeColour(c_aqua, c_blue, 0.6); }

// The sparks off both sides, each with chance 4 in 11.
void SideSparks(CInstance* self) {
    if (static_cast<long>(IRandom(10)) % 3 == 0)
        Spark(self, self->m_x - 16, self->m_y, 0.5 + Random(self, 1), -1 - Random(self, 1));
    if (static_cast<long>(IRandom(10)) % 3 == 0)
        Spark(self, self->m_x + 16, self->m_y, -0.5 - Random(self, 1), -1 - Random(self, 1));
}

void ShaftCabinCreate(CInstance* self) {
    SetV(self, VAR_width, kWidth);
    SetV(self, VAR_height, kHeight);
    SetV(self, VAR_act, kResting);
    SetV(self, VAR_col, MergeColour(c_green, c_black, 0.5));
    SetImageSpeed(self, 0);
    SetBlend(self, FrameBlend(self));
}

// A falling cabin lands on the first `target` under it, resting on its top; true when it landed.
bool Fall(CInstance* self, int target, double shake) {
    if (!Eq(V(self, VAR_act), kFalling)) return false;
    if (Above(self->m_vspeed, kTopSpeed)) SetVspeed(self, kTopSpeed);
    const double x = self->m_x, y = self->m_y;
    const double hit =
        Call(self, self, FUNC_collision_rectangle, {x - 15, y + 24, x + 15, y + 24 + self->m_vspeed, target, 0, 1})
            .Real();
    CInstance* below = hit > 0 ? Find(hit) : nullptr;
    if (!below) return false;
    SetGravity(self, 0);
    SetVspeed(self, 0);
    MoveTo(self, x, below->m_y - V(below, VAR_height) / 2 - V(self, VAR_height) / 2);
    Shake(self, shake);
    SetV(self, VAR_act, kLanded);
    return true;
}

void StartFalling(CInstance* self) {
    SetV(self, VAR_act, kFalling);
    SetGravity(self, 1);
}

void Carry(CInstance* self, int reflector) {
    SetV(self, VAR_type, 1);
    SetV(self, VAR_col, ReflectorBlend(self));
    if (CInstance* r = Make(reflector, self->m_x, self->m_y)) SetV(r, VAR_owner, self->m_id);
}

void ReflectorCreate(CInstance* self) {
    SetV(self, VAR_owner, noone);
    SetBlend(self, ReflectorBlend(self));
    SetImageSpeed(self, 0.5);
}

// A reflector rides on its cabin; without one it stays where it is.
void Ride(CInstance* self) {
    if (CInstance* cabin = Find(V(self, VAR_owner))) MoveTo(self, cabin->m_x, cabin->m_y);
}

}  // namespace

void twl_Object_o_cabine_battle_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_mode, kGas);
    SetVAt(self, VAR_col, 0, Rgb(150, 40, 255));
    SetVAt(self, VAR_col, 1, c_orange);
    SetBlend(self, FrameBlend(self));
    SetImageSpeed(self, 0);
    SetAlarm(self, 0, kLife);
    SetVspeed(self, kRise);
}

// A cabin that met nothing simply vanishes.
void twl_Object_o_cabine_battle_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_cabine_battle_Step_0(CInstance* self, CInstance*) { SideSparks(self); }

void twl_Object_o_cabine_battle_Collision_187(CInstance* self, CInstance* other) {
    const bool gas = Eq(V(self, VAR_mode), kGas);
    Call(self, other, FUNC_event_user, {0});
    With(self, other, other->m_id, [](CInstance* boss, CInstance* cabin) { Call(boss, cabin, FUNC_event_user, {3}); });
    if (gas) SetV(other, VAR_gas_time, 90);
}

// The burst.
void twl_Object_o_cabine_battle_Other_10(CInstance* self, CInstance*) {
    Play(self, snd_cabine_smash);
    Shake(self, 2);
    CabinPieces(self, noone, 1);
    if (Eq(V(self, VAR_mode), kGas)) {
        Play(self, snd_vampire_damaged_light);
        for (int i = 0; i < 12; ++i) {
            const double direction = Random(self, 20) + 30 * i - 10, speed = Random(self, 2) + 2;
            AcidCloud(self, direction, speed, Random(self, 30) + 180);
        }
    } else {
        Play(self, snd_helelvator_claster);
        for (int i = 0; i < 8; ++i) BugBullet(self, Random(self, 10) + 45 * i - 5, Random(self, 2) + 5);
    }
    Destroy(self);
}

void twl_Object_o_cabine_battle_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    const double mode = V(self, VAR_mode);
    DrawSpriteExt(self, spr_bomb_cabine, mode, self->m_x, self->m_y, VAt(self, VAR_col, static_cast<int>(mode)),
                  self->m_imageAlpha);
}

void twl_Object_o_cabine_crash_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, FrameBlend(self));
    SetImageSpeed(self, 0);
    SetGravity(self, 0.5);
    SetAlarm(self, 1, kPieceSteady);
}
void twl_Object_o_cabine_crash_Alarm_1(CInstance* self, CInstance*) { SetAlarm(self, 0, kPieceBlink); }
void twl_Object_o_cabine_crash_Step_0(CInstance* self, CInstance*) {
    if (!Eq(VAt(self, VAR_alarm, 0), -1)) SetVisible(self, !self->m_visible);
}
void twl_Object_o_cabine_crash_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_cabine_nothing_Create_0(CInstance* self, CInstance*) { ShaftCabinCreate(self); }

// A plain cabin lands on any wall and throws six green fragments.
void twl_Object_o_cabine_nothing_Step_0(CInstance* self, CInstance*) {
    if (!Fall(self, o_wall, 3)) return;
    Play(self, snd_cabine_ground_crush);
    for (int i = 0; i < 6; ++i) {
        CInstance* stone = Make(o_death_ground, self->m_x, self->m_y + V(self, VAR_height) / 2);
        if (!stone) continue;
        SetBlend(stone, c_green);
        SetFrame(stone, Random(self, 4));
        SetDirection(stone, Random(self, 10) + 20 * i + 25);
    }
}
void twl_Object_o_cabine_nothing_Other_11(CInstance* self, CInstance*) { StartFalling(self); }
void twl_Object_o_cabine_nothing_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    DrawSpriteExt(self, spr_std_cabine, 0, self->m_x, self->m_y, V(self, VAR_col), self->m_imageAlpha);
}

void twl_Object_o_cabine_swap_Create_0(CInstance* self, CInstance*) {
    ShaftCabinCreate(self);
    SetV(self, VAR_type, 0);
    SetV(self, VAR_frame, 0);
}

// A swap cabin lands only on other swap cabins and sheds 32 sparks along its bottom edge. One
// with none below it falls out of the room and is gone there, rather than falling for ever.
void twl_Object_o_cabine_swap_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kFalling) && Above(self->m_y, V(self, VAR_room_height) + kHeight)) {
        Destroy(self);
        return;
    }
    if (Fall(self, o_cabine_swap, 2)) {
        Play(self, snd_cabine_smash);
        const double bottom = self->m_y + V(self, VAR_height) / 2;
        for (int i = -16; i < 16; ++i) {
            const double hspeed = Random(self, 4) - 2;
            const double up = Call(self, self, FUNC_choose, {1, -2, -2, -2}).Real();
            Spark(self, self->m_x + i, bottom, hspeed, up * (Random(self, 2) + 1));
        }
    }
    const double frame = V(self, VAR_frame) + 0.5;
    SetV(self, VAR_frame, Above(frame - 9, 0) ? frame - 9 : frame);
}
void twl_Object_o_cabine_swap_Other_11(CInstance* self, CInstance*) { StartFalling(self); }
void twl_Object_o_cabine_swap_Other_12(CInstance* self, CInstance*) { Carry(self, o_cabine_reflector); }
void twl_Object_o_cabine_swap_Other_13(CInstance* self, CInstance*) { Carry(self, o_reflector_spark); }
void twl_Object_o_cabine_swap_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    if (Eq(V(self, VAR_type), 0))
        DrawSpriteExt(self, spr_std_cabine, V(self, VAR_frame), self->m_x, self->m_y, V(self, VAR_col),
                      self->m_imageAlpha);
}

void twl_Object_o_cabine_reflector_Create_0(CInstance* self, CInstance*) { ReflectorCreate(self); }
void twl_Object_o_cabine_reflector_Step_2(CInstance* self, CInstance*) { Ride(self); }

void twl_Object_o_reflector_spark_Create_0(CInstance* self, CInstance*) {
    ReflectorCreate(self);
    SetV(self, VAR_charged, 1);
}
void twl_Object_o_reflector_spark_Step_0(CInstance* self, CInstance*) {
    if (!Flag(V(self, VAR_charged))) {
        SetBlend(self, c_red);
        SetVisible(self, !self->m_visible);
    } else {
        SetVisible(self, true);
        SetBlend(self, ReflectorBlend(self));
    }
}
void twl_Object_o_reflector_spark_Step_2(CInstance* self, CInstance*) { Ride(self); }
// The player swapped with it: a death spark, at most once in 60 steps.
void twl_Object_o_reflector_spark_Other_10(CInstance* self, CInstance*) {
    if (!Flag(V(self, VAR_charged))) return;
    SetV(self, VAR_charged, 0);
    SetAlarm(self, 0, kRecharge);
    if (CInstance* spark = Make(o_death_spark, self->m_x, self->m_y - 28)) {
        SetVspeed(spark, -3);
        SetFriction(spark, 0.2);
    }
}
void twl_Object_o_reflector_spark_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_charged, 1); }
