// The death sequence o_kill (a normal death fading to black and respawning at the last save, or
// an immortal revive as a red soul that drains the ability meter) and its effect objects: the
// dying figure, the flash, the fragments and the soul sparks.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

// Runs o_kill as a state machine held in VAR_action: 0 waits, 1 darkens the view, 2 clears it
// again, 10 is a soul driven by SoulStep and 11 a soul that SoulStep leaves alone. Create picks
// the branch, alarm 0 moves 0 on to 1, and Step does the rest. A soul either drops back to 0
// through BecomeDeath and user event 0 (Other_10), or ends in SoulStep by giving the player back.
// Create, SoulStep and user event 0 share the global meter GLOBAL_IMMORTAL, which both permits a
// revival and times it. The effect objects at the end run on their own and are destroyed by an
// alarm or by the end of their animation.
constexpr double kSoulFlash = Rgb(150, 40, 255);

void Vibrate(CInstance* s, double strength) {
    const double pad = GlobalReal(GLOBAL_JOY_ID);
    // A negative id means there is no pad; the epsilon still lets pad 0 through when the stored
    // real is a hair below zero.
    if (pad >= -g_MathEpsilon) Call(s, s, FUNC_gamepad_set_vibration, {pad, strength, strength});
}

void SoulFlash(CInstance* at, double parent) {
    if (CInstance* flash = Make(o_eff_void, at->m_x, at->m_y)) {
        SetV(flash, VAR_parent, parent);
        SetBlend(flash, kSoulFlash);
    }
}

bool Near(CInstance* s, double radius, int object) {
    // collision_circle returns an instance id on a hit and the negative noone on a miss, so the
    // sign alone answers the question.
    return Call(s, s, FUNC_collision_circle, {s->m_x, s->m_y, radius, object, 0, 0}).Real() > 0;
}
bool WallFree(CInstance* s, double x, double y) {
    return !(Call(s, s, FUNC_collision_circle, {x, y, 6, o_wall, 0, 0}).Real() > 0);
}

// The soul, steered while the meter lasts, then the player put back where it is.
void SoulStep(CInstance* self) {
    // The camera is claimed anew each step, but left alone while either of these two objects
    // exists.
    if (Count(o_refake) == 0 && Count(o_smilescreen) == 0)
        With(self, self, o_viewer, [](CInstance* viewer, CInstance* soul) { SetV(viewer, VAR_obj, soul->m_id); });
    const double meter = GlobalReal(GLOBAL_IMMORTAL);
    // One unit goes each step, whether or not the soul moves: a meter of 120 lasts 120 steps, and
    // the player returns on the 121st.
    if (meter > g_MathEpsilon) {
        SetGlobal(GLOBAL_IMMORTAL, meter - 1);
        // Opposite keys held together cancel to 0 on that axis.
        const int dx = int(Held(self, "right")) - int(Held(self, "left"));
        const int dy = int(Held(self, "down")) - int(Held(self, "up"));
        if ((dx == 0 && dy == 0) || !Flag(GlobalReal(GLOBAL_SOUL_CONTROL))) return;
        // Going through an angle keeps diagonals no faster than straight moves: at speed 4, right
        // and down together give about 2.83 pixels on each axis.
        const double dir = Call(self, self, FUNC_point_direction, {0, 0, dx, dy}).Real();
        const double spd = V(self, VAR_spd);
        const double mx = Call(self, self, FUNC_lengthdir_x, {spd, dir}).Real();
        const double my = Call(self, self, FUNC_lengthdir_y, {spd, dir}).Real();
        const double x = self->m_x, y = self->m_y;
        // The full move is tried first, then x alone, then y alone, so a soul pushed diagonally
        // into a wall slides along it instead of sticking.
        if (WallFree(self, x + mx, y + my)) MoveTo(self, x + mx, y + my);
        else if (WallFree(self, x + mx, y)) MoveTo(self, x + mx, self->m_y);
        else if (WallFree(self, x, y + my)) MoveTo(self, self->m_x, y + my);
        return;
    }
    With(self, self, o_player, [](CInstance* player, CInstance* soul) {
        MoveTo(player, soul->m_x, soul->m_y);
        const double w = V(player, VAR_width), h = V(player, VAR_height);
        const double x = player->m_x, y = player->m_y;
        // Measured after the move, since the box must surround the soul's position; it reaches one
        // pixel above the player's top edge.
        const double found =
            Call(player, player, FUNC_collision_rectangle, {x - w / 2, y - h / 2 - 1, x, y, o_wall, 0, 0}).Real();
        // Sets the player's top edge against the wall's lower edge, both positions being taken as
        // centres: a wall at y 100, 32 high, puts a player 24 high at 100 + 16 + 12 = 128.
        if (CInstance* wall = Find(found)) MoveTo(player, player->m_x, wall->m_y + V(wall, VAR_height) / 2 + h / 2);
        SetV(player, VAR_air, V(player, VAR_max_jump));
        SetGravity(player, V(player, VAR_grav));
        SetV(player, VAR_die, 0);
        Call(player, soul, FUNC_event_user, {1});
        SoulFlash(player, player->m_id);
    });
    Sound(self, snd_ressuract);
    if (GlobalReal(GLOBAL_JOY_ID) >= 0) Call(self, self, FUNC_gamepad_set_vibration, {GlobalReal(GLOBAL_JOY_ID), 0, 0});
    // Last, because the steps above still use the soul's position and id.
    Destroy(self);
}

void BecomeDeath(CInstance* self) {
    // Above 2 means one of the soul states, 10 or 11. User event 0 sets the state to 0, so further
    // contacts during the same death do not restart it.
    if (V(self, VAR_action) - 2 > g_MathEpsilon) Call(self, self, FUNC_event_user, {0});
}

}  // namespace

void twl_Object_o_kill_Create_0(CInstance* self, CInstance*) {
    const Value* meter = Code_GlobalSlot(GLOBAL_IMMORTAL);
    const Value* full = Code_GlobalSlot(GLOBAL_MAX_IMMORTAL);
    // A revival needs a full meter: with a maximum of 300, a meter of 299 counts as low. If either
    // global is unset or not a real, the meter does not count as low.
    const bool meterLow = meter && full && meter->Kind() == VALUE_REAL && full->Kind() == VALUE_REAL &&
                          meter->real < full->real - g_MathEpsilon;
    const bool revive = Flag(GlobalReal(GLOBAL_IS_IMMORTAL)) && !meterLow && !Near(self, 8, o_permadeath) &&
                        !Near(self, 6, o_killer_death);
    if (!revive) {
        SetV(self, VAR_action, 0);
        SetV(self, VAR_alpha, 0);
        // The view stays clear for 20 steps before alarm 0 starts the fade.
        SetAlarm(self, 0, 20);
    } else {
        SetV(self, VAR_action, 10);
        With(self, self, o_player, [](CInstance* player, CInstance*) { SetV(player, VAR_im_ready, 0); });
        SetV(self, VAR_spd, 4);
        SetBlend(self, c_red);
        SetImageSpeed(self, 0.5);
        SoulFlash(self, self->m_id);
        // In this corner of the room o_gluttony appears 96 to 128 pixels below the soul, within 30
        // degrees of straight down, and is given the soul's id. State 11 keeps Step out of
        // SoulStep, so the meter does not drain and the keys do not steer, while BecomeDeath still
        // applies.
        if (self->m_y > 5200 && self->m_x < 6500) {
            const double a = 240 + Random(self, 60);
            const double d = 96 + Random(self, 32);
            const double gx = self->m_x + Call(self, self, FUNC_lengthdir_x, {d, a}).Real();
            const double gy = self->m_y + Call(self, self, FUNC_lengthdir_y, {d, a}).Real();
            if (CInstance* glutton = Make(o_gluttony, gx, gy)) SetV(glutton, VAR_kill, self->m_id);
            SetV(self, VAR_action, 11);
        }
    }
    Vibrate(self, 0.2);
    SetAlarm(self, 1, 5);
}

void twl_Object_o_kill_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_action, 1); }

void twl_Object_o_kill_Alarm_1(CInstance* self, CInstance*) {
    // An alarm fires once, so it is set again here; sparks keep coming for as long as o_kill
    // exists, in death and soul states alike.
    SetAlarm(self, 1, 3);
    const double x = self->m_x - 8 + Random(self, 8);
    const double y = self->m_y - 8 + Random(self, 8);
    if (CInstance* spark = Make(o_kill_soul_spark, x, y))
        SetDirection(spark,
                     Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, spark->m_x, spark->m_y}).Real());
}

void twl_Object_o_kill_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_action), 1)) {
        const Val alpha = Get(self, VAR_alpha);
        if (alpha.IsString()) {
            Error_Raise("unable to add a number to string");
        } else if (alpha.Real() < 1 - g_MathEpsilon) {
            // Ten steps of 0.1 reach full black. The next step finds alpha at 1, switches to state
            // 2 and raises the player's user event 0 while the screen hides it.
            SetV(self, VAR_alpha, alpha.Real() + 0.1);
        } else {
            SetV(self, VAR_action, 2);
            With(self, self, o_player,
                 [](CInstance* player, CInstance* kill) { Call(player, kill, FUNC_event_user, {0}); });
        }
    }
    // Not an else: state 2 set just above is handled in the same step, so alpha goes straight from
    // 1 to 0.8. It reaches about 0 on the fifth pass, and the sixth destroys the object.
    if (Eq(V(self, VAR_action), 2)) {
        const Val alpha = Get(self, VAR_alpha);
        if (!alpha.IsString() && alpha.Real() > g_MathEpsilon) SetV(self, VAR_alpha, alpha.Real() - 0.2);
        else if (!alpha.IsString()) Destroy(self);
    }
    if (Eq(V(self, VAR_action), 10)) SoulStep(self);
}

void twl_Object_o_kill_Collision_351(CInstance* self, CInstance*) { BecomeDeath(self); }
void twl_Object_o_kill_Collision_329(CInstance* self, CInstance*) { BecomeDeath(self); }

void twl_Object_o_kill_Other_10(CInstance* self, CInstance*) {
    // Emptying the meter ends the revival; the remaining fields are set as Create sets them for a
    // normal death, so the same fade follows.
    SetGlobal(GLOBAL_IMMORTAL, 0);
    SetV(self, VAR_action, 0);
    SetV(self, VAR_alpha, 0);
    SetAlarm(self, 0, 20);
    Script(twl_Script_kill_effect, self, self, {self->m_x, self->m_y, 5});
    Sound(self, snd_death);
}

void twl_Object_o_kill_Draw_0(CInstance* self, CInstance*) {
    // Souls are drawn as sprites; below 10 the object is only the black sheet over the view,
    // invisible while alpha is 0.
    if (!(V(self, VAR_action) < 10 - g_MathEpsilon)) {
        Call(self, self, FUNC_draw_self);
        return;
    }
    const ViewArea v = View0(self);
    Call(self, self, FUNC_draw_set_colour, {c_black});
    Call(self, self, FUNC_draw_set_alpha, {Get(self, VAR_alpha)});
    Call(self, self, FUNC_draw_rectangle, {v.x - 5, v.y - 5, v.x + v.w + 5, v.y + v.h + 5, 0});
    // Draw colour and alpha are shared by whatever is drawn next, so both are put back.
    Call(self, self, FUNC_draw_set_colour, {c_white});
    Call(self, self, FUNC_draw_set_alpha, {1});
}

// ---- Effect objects ------------------------------------------------------------------

void twl_Object_o_player_die_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetAlarm(self, 0, 20);
}
void twl_Object_o_player_die_Step_0(CInstance* self, CInstance*) { ToggleVisible(self); }
void twl_Object_o_player_die_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_player_kill_flash_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0.5); }
void twl_Object_o_player_kill_flash_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_kill_eff_2_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.35);
    SetAlarm(self, 0, 40);
}
void twl_Object_o_kill_eff_2_Step_0(CInstance* self, CInstance*) {
    // Solid at first, then flickering through the last 20 of its 40 steps.
    if (self->GetAlarm(0) < 20) ToggleVisible(self);
}
void twl_Object_o_kill_eff_2_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_kill_soul_spark_Create_0(CInstance* self, CInstance*) {
    // Random speed, first frame and lifetime keep sparks born close together from animating and
    // vanishing in unison.
    SetImageSpeed(self, 0.1 + Random(self, 0.2));
    SetFrame(self, Random(self, self->GetImageNumber()));
    SetGravity(self, 0.02);
    SetAlarm(self, 0, 30 + Random(self, 30));
    SetBlend(self, c_red);
}
void twl_Object_o_kill_soul_spark_Step_0(CInstance* self, CInstance*) {
    if (self->GetAlarm(0) < 10) ToggleVisible(self);
}
void twl_Object_o_kill_soul_spark_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_kill_eff_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetAlarm(self, 0, 15 + Random(self, 10));
}
void twl_Object_o_kill_eff_Step_0(CInstance* self, CInstance*) {
    // Leaves a trail: a frozen copy of the current frame at half the alpha, with the same stretch
    // and colour.
    if (CInstance* shade = Make(o_shade, self->m_x, self->m_y)) {
        SetV(self, VAR_shd, shade->m_id);
        SetSprite(shade, self->m_spriteIndex);
        SetImageSpeed(shade, 0);
        SetFrame(shade, self->m_imageIndex);
        SetXscale(shade, self->m_imageXscale);
        SetAlpha(shade, self->m_imageAlpha * 0.5);
        SetBlend(shade, self->m_imageBlend);
    }
    // Gravity is turned a quarter circle from the line between the starting point and here, so the
    // path curls round the start: a fragment to the right of it is pulled upward.
    SetGravityDirection(
        self,
        Call(self, self, FUNC_point_direction, {self->m_xstart, self->m_ystart, self->m_x, self->m_y}).Real() + 90);
    SetGravity(self, 2);
    // Gravity keeps adding speed; once past 4 the fragment is held at 8 rather than accelerating
    // without limit.
    if (self->m_speed > 4) SetSpeed(self, 8);
}
void twl_Object_o_kill_eff_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }
