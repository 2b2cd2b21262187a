// The glutton, the fake reflection's second form: a tall column with a mouth, three eyes and a
// body that breaks out of the television once every link is broken. It alternates a volley of
// four spike apples with a dash that a running marker aims at the player, chases and eats the
// player's soul, and is hurt only by the ally's slash: each slash stuns it and takes a hit point
// from the boss; the last leaves it dying for 150 steps before the boss's defeat. Also the
// marker, the pale double of the player that marks the dash's spot, and the red-reflection pickup
// the beaten boss leaves.
#include <cmath>

#include "Hero.h"
#include "Story.h"

using namespace game;

namespace {

// The glutton's states.
constexpr double kBreakOut = 0, kChase = 1, kStunned = 10, kDying = 11, kIdle = 99, kWait = 100, kMarking = 101,
                 kDash = 102;
constexpr double kMaxChase = 6;   // the chase's speed cap
constexpr double kHome = 160;     // how far it strays sideways from home, and
constexpr double kHomeV = 40;     // up and down
constexpr double kNear = 32;      // a dash nearer than this to its spot brakes
constexpr double kEat = 6;        // a soul this near is caught
constexpr double kRecovery = 75;  // steps of stun after a slash that was not the last
constexpr double kDeath = 150;    // steps of dying after the last

void Eater(CInstance* self) {
    SetSprite(self, spr_refake_eater);
    SetImageSpeed(self, 0.5);
}

void WaitToAttack(CInstance* self, double steps) {
    SetV(self, VAR_state, kWait);
    SetAlarm(self, 11, steps);
}

// The boss's hit points after a hit; above 0 when no boss is left to read.
double BossHp() {
    CInstance* boss = Find(o_refake);
    return boss ? V(boss, VAR_hp) : 1;
}

// The last hit: the glutton dies, the arena is cleared of noise, spikes and apples (the apples
// vanish without a burst), the ally stops and the music with her.
void FinalHit(CInstance* self) {
    SetV(self, VAR_state, kDying);
    SetV(self, VAR_dead, 1);
    SetAlarm(self, 1, kDeath);
    SetAlarm(self, 3, 1);
    DestroyEvery(self, o_refake_noise);
    DestroyEvery(self, o_refake_spike);
    for (int apple : {o_refake_apple_top, o_refake_apple_bottom})
        With(self, self, apple, [](CInstance* a, CInstance*) {
            SetV(a, VAR_explode, 0);
            Destroy(a);
        });
    UserEventAll(self, o_vix_refake, 1);
    Music(self, -1);
}

void Chase(CInstance* self) {
    if (Above(self->m_speed, kMaxChase)) SetSpeed(self, kMaxChase);
    const double x = self->m_x, y = self->m_y, xs = self->m_xstart, ys = self->m_ystart;
    if (Above(y, ys + kHomeV)) SetVspeed(self, self->m_vspeed - 0.5);
    if (Below(y, ys - kHomeV)) SetVspeed(self, self->m_vspeed + 0.5);
    if (Above(x, xs + kHome)) SetHspeed(self, self->m_hspeed - 0.5);
    if (Below(x, xs - kHome)) SetHspeed(self, self->m_hspeed + 0.5);
    SetFriction(self, 0);
    const double preyTarget = V(self, VAR_prey);
    CInstance* prey = Find(preyTarget);
    if (!prey) {
        SetGravity(self, 0);
        SetFriction(self, 0.5);
        WaitToAttack(self, 60);
        return;
    }
    const double d = Call(self, self, FUNC_point_distance, {self->m_x, self->m_y, prey->m_x, prey->m_y}).Real();
    SetGravityDirection(self,
                        Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, prey->m_x, prey->m_y}).Real());
    SetGravity(self, 0.6);
    if (Below(d, kEat)) {
        SetGravity(self, 0);
        SetFriction(self, 0.5);
        With(self, self, Target(preyTarget),
             [](CInstance* soul, CInstance* g) { Call(soul, g, FUNC_event_user, {0}); });
        SetV(self, VAR_state, kIdle);
        Sound(self, snd_soul_eater_eat);
    }
}

void Dash(CInstance* self) {
    const double gap = V(self, VAR_target_x) - self->m_x, h = self->m_hspeed;
    if (!Below(std::fabs(gap), kNear)) {
        if (Below(std::fabs(h), 6)) SetHspeed(self, h + 0.5 * Sign(gap));
    } else if (Above(std::fabs(h), 0.1)) {
        SetHspeed(self, h * 0.8);
    } else {
        SetSpeed(self, 0);
        WaitToAttack(self, 30);
    }
}

}  // namespace

void twl_Object_o_refake_gluttony_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_state, kBreakOut);
    SetAlarm(self, 0, 27);
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_silver);
    Sound(self, snd_soul_eater_appear);
    for (int row : {VAR_body_y, VAR_mouth_frame, VAR_eye_frame, VAR_dead}) SetV(self, row, 0);
    SetV(self, VAR_face, ChooseReal({1, -1}));
    SetV(self, VAR_eye_dy1, Random(self, 72));
    SetV(self, VAR_eye_dy2, Random(self, 32));
    SetV(self, VAR_eye_dy3, Random(self, 32));
    SetV(self, VAR_spike_turn, ChooseReal({0, 1}));
    SetV(self, VAR_target_x, self->m_x);
    // Reflect zones in two columns beside it, five rows each.
    for (double y = self->m_ystart + 32; !Below(y, self->m_ystart - 32); y -= 16)
        for (double dx : {-96.0, 96.0})
            if (CInstance* zone = Make(o_reflector_std, self->m_xstart + dx, y)) SetV(zone, VAR_depth, 20);
}

// Out of the set (or awake again): after the soul if there is one, else to the attacks.
void twl_Object_o_refake_gluttony_Alarm_0(CInstance* self, CInstance*) {
    SetVisible(self, true);
    SetV(self, VAR_state, kChase);
    Eater(self);
    SetV(self, VAR_prey, Exists(o_kill) ? o_kill : noone);
    SetV(self, VAR_mouth_frame, 0);
    if (!Exists(V(self, VAR_prey))) WaitToAttack(self, 60);
}

void twl_Object_o_refake_gluttony_Alarm_2(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), kDying)) return;
    SetV(self, VAR_state, kChase);
    SetAlarm(self, 11, 60);
    Eater(self);
    SetBlend(self, c_white);
}

// The attacks, in turn: a fan of four spike apples downwards, or a marker sent to the player's
// side for a dash.
void twl_Object_o_refake_gluttony_Alarm_11(CInstance* self, CInstance*) {
    const double state = V(self, VAR_state);
    CInstance* player = Find(o_player);
    if (Eq(state, kStunned) || Eq(state, kDying) || !player) return;
    const double turn = Flag(V(self, VAR_spike_turn)) ? 0 : 1;
    SetV(self, VAR_spike_turn, turn);
    if (Eq(turn, 1)) {
        for (int k = 0; k < 4; ++k) {
            CInstance* apple = Make(o_refake_apple_spike, self->m_x, self->m_ystart + 40);
            if (!apple) continue;
            SetDirection(apple, 205 + 40 * k + IRandom(10));
            SetSpeed(apple, 3 + Random(self, 2));
        }
        Sound(self, snd_cabine_ground_crush);
        SetAlarm(self, 11, 90);
        return;
    }
    SetV(self, VAR_state, kMarking);
    DestroyEvery(self, o_refake_marker);
    if (CInstance* marker = Make(o_refake_marker, self->m_x, self->m_ystart)) {
        SetV(marker, VAR_face, Sign(player->m_x - self->m_x));
        SetV(marker, VAR_owner, self->m_id);
    }
    SetFriction(self, 0);
}

void twl_Object_o_refake_gluttony_Step_0(CInstance* self, CInstance*) {
    if (Below(V(self, VAR_state), kMarking)) DestroyEvery(self, o_refake_marker);
    if (Eq(V(self, VAR_state), kDash)) Dash(self);
    if (!Below(V(self, VAR_state), kWait) && Exists(o_kill)) {
        SetV(self, VAR_state, kIdle);
        SetAlarm(self, 0, 5);
    }
    const double state = V(self, VAR_state);
    if (Eq(state, kBreakOut)) Shake(self, 1);
    else {
        const double eye = V(self, VAR_eye_frame) + 0.5;
        SetV(self, VAR_eye_frame, Above(eye, 6) ? 4 : eye);
    }
    if (Eq(state, kChase)) Chase(self);
    const double now = V(self, VAR_state);
    if (Eq(now, kStunned) || Eq(now, kDying)) SetBlend(self, ChooseReal({c_gray, c_lime, c_green, c_yellow}));
    if (Eq(now, kDying)) {
        Shake(self, 2);
        MoveTo(self, self->m_x + Random(self, 2) - 1, self->m_y);
    }
}

// The ally's slash: a stun and a hit point off the boss; ignored while stunned or dying.
void twl_Object_o_refake_gluttony_Collision_180(CInstance* self, CInstance*) {
    const double state = V(self, VAR_state);
    if (Eq(state, kStunned) || Eq(state, kDying)) return;
    SetSpeed(self, 0);
    SetGravity(self, 0);
    DestroyEvery(self, o_refake_marker);
    SetV(self, VAR_state, kStunned);
    SetAlarm(self, 0, -1);
    SetAlarm(self, 11, -1);
    SetSprite(self, spr_refake_damage);
    if (Exists(o_refake)) {
        UserEventAll(self, o_refake, 2);
        if (!Above(BossHp(), 0)) FinalHit(self);
    }
    if (Eq(V(self, VAR_dead), 0)) SetAlarm(self, 2, kRecovery);
    UserEventAll(self, o_refake_screen, 0);
    Sound(self, snd_refake_split_screen);
}

// Dying: the boss's defeat once its time is up.
void twl_Object_o_refake_gluttony_Alarm_1(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_dead), 1)) UserEventAll(self, o_refake, 3);
    Destroy(self);
}

// Dying: a crash flash every 15 to 30 steps.
void twl_Object_o_refake_gluttony_Alarm_3(CInstance* self, CInstance*) {
    SetAlarm(self, 3, 15 + IRandom(15));
    Make(o_refake_flash, self->m_x, self->m_y);
}

// Eyes, body and mouth; three faint shaking copies while stunned or dying. The body stays at the
// set's height while the mouth, at the instance's own place, reaches for the soul.
void twl_Object_o_refake_gluttony_Draw_0(CInstance* self, CInstance*) {
    const double state = V(self, VAR_state);
    const bool hurt = Eq(state, kStunned) || Eq(state, kDying);
    const int copies = hurt ? 3 : 1;
    const double s = hurt ? 8 : 0, a = hurt ? 0.3 : 1;
    const double x = self->m_x, y = self->m_y, body = V(self, VAR_body_y), face = V(self, VAR_face);
    const double blend = self->m_imageBlend, eye = std::trunc(V(self, VAR_eye_frame));
    for (int n = 0; n < copies; ++n) {
        const double ox = Random(self, 2 * s) - s;
        const double oy = Random(self, 2 * s) - s;
        if (!Eq(state, kBreakOut) && Above(V(self, VAR_eye_frame), 0)) {
            Call(self, self, FUNC_draw_sprite_ext,
                 {spr_refake_eye, eye, x - 16 * face + ox, body - 34 + V(self, VAR_eye_dy1) + oy, -face, 1, 0, blend,
                  a});
            Call(
                self, self, FUNC_draw_sprite_ext,
                {spr_refake_eye, eye, x + 16 * face + ox, body - 36 + V(self, VAR_eye_dy2) + oy, face, 1, 0, blend, a});
            Call(
                self, self, FUNC_draw_sprite_ext,
                {spr_refake_eye, eye, x + 16 * face + ox, body + 4 + V(self, VAR_eye_dy3) + oy, face, -1, 0, blend, a});
        }
        Call(self, self, FUNC_draw_sprite_ext,
             {self->m_spriteIndex, std::trunc(self->m_imageIndex), x + ox, body, 1, 1, 0, blend, a});
        if (Below(state, kStunned) || !Below(state, kWait)) {
            double m = a;
            if (Eq(state, kBreakOut)) m = Random(self, 0.5);
            if (!Below(state, kWait)) m = 0;
            Call(self, self, FUNC_draw_sprite_ext,
                 {spr_refake_mouth, V(self, VAR_mouth_frame), x + ox, y + oy, 1, 1, 0, blend, m});
        }
    }
}

// ---- The marker ------------------------------------------------------------------------------------

void twl_Object_o_refake_marker_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_state, 0);
    SetV(self, VAR_face, 1);
    SetV(self, VAR_hsp, 4);
    SetV(self, VAR_owner, noone);
    SetHeroSprites(self);
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_silver);
}

// Runs along the player's height to the player's side until it meets the player or a wall;
// placed, it stands and keeps to the player's height. It goes with its glutton, the player, or
// at the player's death.
void twl_Object_o_refake_marker_Step_0(CInstance* self, CInstance* other) {
    CInstance* player = Find(o_player);
    if (!Exists(V(self, VAR_owner)) || !player || Exists(o_kill)) {
        Destroy(self);
        return;
    }
    SetAlpha(self, 0.5 + Random(self, 0.5));
    const int side = Above(V(self, VAR_face), 0) ? 1 : 0;
    const bool grounded = Eq(V(player, VAR_air), 0);
    if (Eq(V(self, VAR_state), 0)) {
        SetImageSpeed(self, 0.5);
        SetSprite(self, VAt(self, grounded ? VAR_spr_run : VAR_spr_jump, side));
        MoveTo(self, self->m_x + V(self, VAR_face) * V(self, VAR_hsp), player->m_y);
        const double x = self->m_x, y = self->m_y;
        if (Exists(Call(self, self, FUNC_collision_line, {x - 8, y, x + 8, y, o_wall, 0, 0}).Real()))
            Call(self, other, FUNC_event_user, {0});
    } else {
        SetImageSpeed(self, 0.2);
        SetSprite(self, VAt(self, grounded ? VAR_spr_stand : VAR_spr_jump, side));
        MoveTo(self, self->m_x, player->m_y);
    }
}

// Met the player: the taunt (not while the ally is there) and the mark.
void twl_Object_o_refake_marker_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_state), 0)) return;
    SetV(self, VAR_state, 1);
    if (!Exists(o_vix_refake)) Script(twl_Script_add_text, self, self, {self->m_x, self->m_y - 24, "YOU#MUST#DIE!"});
    Sound(self, snd_PC_open);
    Call(self, other, FUNC_event_user, {0});
}

// Marks the spot: where it met the player, or, at a wall, the nearest reflect zone's x; the
// glutton dashes there.
void twl_Object_o_refake_marker_Other_10(CInstance* self, CInstance*) {
    CInstance* glutton = Find(V(self, VAR_owner));
    if (!glutton) return;
    double spot = self->m_x;
    if (!Eq(V(self, VAR_state), 1)) {
        CInstance* zone = Find(Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_reflector}).Real());
        if (zone) spot = zone->m_x;
    }
    SetV(glutton, VAR_target_x, spot);
    Script(twl_Script_play_snd, self, self, {snd_hellevator_quake_prepare, 0.5});
    Shake(self, 2);
    SetV(glutton, VAR_state, kDash);
    SetV(self, VAR_state, 1);
}

// The glutton has arrived.
void twl_Object_o_refake_marker_Collision_331(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), 1)) Destroy(self);
}

void twl_Object_o_refake_marker_Destroy_0(CInstance* self, CInstance*) {
    for (int a = 0; a < 360; a += 30) {
        const double dx = Call(self, self, FUNC_lengthdir_x, {Random(self, 8), a}).Real();
        const double dy = Call(self, self, FUNC_lengthdir_y, {Random(self, 8), a}).Real();
        CInstance* spark = Make(o_kill_soul_spark, self->m_x + dx, self->m_y + dy);
        if (!spark) continue;
        SetDirection(spark, a - 10 + Random(self, 10));
        SetGravity(spark, 0);
        SetSpeed(spark, 2 + Random(self, 2));
        SetBlend(spark, c_gray);
        SetAlarm(spark, 0, 30 + Random(self, 10));
    }
}

// ---- The red-reflection pickup -----------------------------------------------------------------------

void twl_Object_o_lumivor_grab_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetV(self, VAR_dir, 0);
    Music(self, mfx_ability);
}

// It glows and bobs 4 pixels up and down, one cycle in 180 steps, in whole pixels.
void twl_Object_o_lumivor_grab_Step_0(CInstance* self, CInstance* other) {
    SetAlpha(self, 0.4 + Random(self, 0.3));
    Script(twl_Script_twist, self, other, {2});
    MoveTo(self, self->m_x, std::floor(self->m_ystart + std::sin(V(self, VAR_dir) * M_PI / 180) * 4));
}

// Taken: the player's red reflection, its message and flash, a save, the music after the fight.
void twl_Object_o_lumivor_grab_Collision_0(CInstance* self, CInstance*) {
    Shake(self, 2);
    Sound(self, snd_ability_get);
    With(self, self, o_player, [](CInstance* p, CInstance* grab) {
        Call(p, grab, FUNC_event_user, {5});
        Script(twl_Script_add_text, p, grab, {p->m_x, p->m_y - 8, "YOU'VE GOT RED REFLECTION!"});
        if (CInstance* flash = Make(o_eff_void, p->m_x, p->m_y)) {
            SetV(p, VAR_effect, flash->m_id);
            CopyBlend(flash, p);
        }
    });
    SetGlobal(GLOBAL_FORCE_SAVE, 1);
    Music(self, mfx_graveyard);  // track 8, the one after this fight
    Make(o_portal_flash, self->m_x, self->m_y);
    Destroy(self);
}
