// The sealed machine of the underground, east of the giant jelly's arena: the lost soul hovering
// beside its terminal console, its five computer screens, the rings of light it sends out, the
// four beams that appear around it when it wakes and the power core it leaves when it opens; the
// terminal's beam that wakes it, and the jelly activator the opened machine arms. At a room start
// after the terminal scene the machine stands open at once.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

constexpr double kHalf = 8;    // half the width of a beam of light
constexpr double kUnit = 16;   // a beam's length is its x scale in 16-pixel units
constexpr double kFade = 0.1;  // the beam's far end, relative to its root

// The lost soul's states: waiting, waking, awake, opening, open.
constexpr double kWaiting = 0, kWaking = 1, kAwake = 2, kOpening = 3, kOpen = 4;
// The jelly activator's (`act`): idle until the machine arms it.
constexpr double kActivatorIdle = 0, kActivatorArmed = 1;
constexpr double kHover = 4;        // pixels up and down
constexpr double kBeat = 20;        // steps between heartbeat toggles while waiting
constexpr double kFastest = 4;      // the shortest heartbeat period
constexpr double kSpeedUp = 5;      // the period lost at each beat-on once awake
constexpr double kFastBeats = 6;    // beat-ons at the fastest period before it opens
constexpr double kWaveEvery = 30;   // steps between rings of light
constexpr double kSpread = 48;      // the pieces' distance from the soul once open
constexpr double kLightReach = 56;  // the four beams' distance from the soul's home
constexpr double kHandOn = 30;      // steps from opening to handing the story on
constexpr double kBeepMargin = 32;  // the heartbeat is heard this far outside the view
constexpr double kOverlay = 3;      // the heartbeat overlay's frame
constexpr double kFirstPiece = 4;   // the frame of the first of the four pieces
constexpr double kClosedFrame = 2;  // the soul's last closed frame

// The screens' states: dark, opening, blinking up to steady.
constexpr double kDark = 0, kOpening1 = 1, kBlinking = 2, kSteady = 10;

constexpr double kTerminalLength = 20;  // the terminal's beam: 320 pixels
constexpr double kFadeStep = 0.05;

// A band 16 pixels wide from the instance's position along its image_angle, its x scale × 16
// long: its own blend and alpha at the root, `far` at a tenth of the alpha at the end.
void DrawBand(CInstance* self, double far) {
    const double a = self->m_imageAngle, length = kUnit * self->m_imageXscale;
    const double x = self->m_x, y = self->m_y, alpha = self->m_imageAlpha, blend = self->m_imageBlend;
    const double ex = LengthdirX(length, a), ey = LengthdirY(length, a);
    const double lx = LengthdirX(kHalf, a + 90), ly = LengthdirY(kHalf, a + 90);
    const double rx = LengthdirX(kHalf, a - 90), ry = LengthdirY(kHalf, a - 90);
    Call(self, self, FUNC_draw_primitive_begin, {pr_trianglefan});
    Call(self, self, FUNC_draw_vertex_colour, {x + lx, y + ly, blend, alpha});
    Call(self, self, FUNC_draw_vertex_colour, {x + rx, y + ry, blend, alpha});
    Call(self, self, FUNC_draw_vertex_colour, {x + ex + rx, y + ey + ry, far, alpha * kFade});
    Call(self, self, FUNC_draw_vertex_colour, {x + ex + lx, y + ey + ly, far, alpha * kFade});
    Call(self, self, FUNC_draw_primitive_end);
}

// The four beams around the soul's home, each pointing at it.
void MakeCoreLights(CInstance* soul) {
    for (double i : {0.0, 90.0, 180.0, 270.0}) {
        CInstance* light = Make(o_power_core_light, soul->m_xstart + LengthdirX(kLightReach, i),
                                soul->m_ystart + LengthdirY(kLightReach, i));
        if (light) SetV(light, VAR_image_angle, i + 180);
    }
}

void ArmActivators(CInstance* self) {
    With(self, self, o_jelly_activator, [](CInstance* zone, CInstance*) { SetV(zone, VAR_act, kActivatorArmed); });
}

void MakeScreen(CInstance* self, double dx, double dy, double content) {
    if (CInstance* screen = Make(o_comp_screen, self->m_x + dx, self->m_y + dy)) SetV(screen, VAR_screen, content);
}

}  // namespace

// ---- Power core, power waves and power core lights ------------------------------------------

void twl_Object_o_power_core_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_fuchsia);
    SetImageSpeed(self, 0);
    SetFrame(self, 7);
}
// Flickers between the two frames of the open core.
void twl_Object_o_power_core_Step_0(CInstance* self, CInstance*) { SetFrame(self, Eq(self->m_imageIndex, 8) ? 9 : 8); }

void twl_Object_o_power_wave_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kPurple);
    SetAlpha(self, 0.6);
    SetImageSpeed(self, 0.5);
}
void twl_Object_o_power_wave_Step_0(CInstance* self, CInstance* other) {
    Script(twl_Script_disap, self, other, {kFadeStep});
}

void twl_Object_o_power_core_light_Create_0(CInstance* self, CInstance*) {
    SetXscale(self, 2);
    SetAlpha(self, 0);
    SetBlend(self, kPurple);
    SetV(self, VAR_blend, Rgb(248, 0, 255));
}
// Fades in over 8 steps to a faint 0.2.
void twl_Object_o_power_core_light_Step_0(CInstance* self, CInstance*) {
    if (Below(self->m_imageAlpha, 0.2)) SetAlpha(self, self->m_imageAlpha + 0.025);
}
void twl_Object_o_power_core_light_Draw_0(CInstance* self, CInstance*) { DrawBand(self, V(self, VAR_blend)); }

// ---- The lost soul and its screens ------------------------------------------------------------

void twl_Object_o_lost_soul_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kWaiting);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_dx, 0.1);
    SetV(self, VAR_ii, 0);
    SetV(self, VAR_time, kBeat);
    SetV(self, VAR_count, kFastBeats);
    SetImageSpeed(self, 0);
    SetBlend(self, kPurple);
    SetAlarm(self, 0, kBeat);
    SetAlarm(self, 1, kWaveEvery);
    MakeScreen(self, 0, 0, spr_halo_screen_content_5);
    MakeScreen(self, -120, -16, spr_halo_screen_content_2);
    MakeScreen(self, -48, -48, spr_halo_screen_content_1);
    MakeScreen(self, 72, -48, spr_halo_screen_content_4);
    MakeScreen(self, 80, 48, spr_halo_screen_content_3);
}

void twl_Object_o_lost_soul_Step_0(CInstance* self, CInstance*) {
    MoveTo(self, self->m_x, std::floor(self->m_ystart + std::sin(V(self, VAR_dir) * M_PI / 180) * kHover));
    if (Eq(V(self, VAR_act), kWaiting)) {
        double dir = V(self, VAR_dir) + 2;
        if (Above(dir, 360)) dir -= 360;
        SetV(self, VAR_dir, dir);
        SetFrame(self, Eq(self->m_imageIndex, 0) ? 2 : 0);
    }
    if (Eq(V(self, VAR_act), kWaking)) {
        // Spins up to its home height, then closes up through frames 0 to 2; then the beams.
        if (Below(V(self, VAR_dir), 360)) {
            SetV(self, VAR_dir, V(self, VAR_dir) + 4);
        } else {
            SetV(self, VAR_dir, 360);
            if (Below(self->m_imageIndex, kClosedFrame)) {
                SetFrame(self, self->m_imageIndex + 0.1);
            } else {
                SetV(self, VAR_act, kAwake);
                MakeCoreLights(self);
            }
        }
    }
    if (Eq(V(self, VAR_act), kOpening)) {
        const double dx = V(self, VAR_dx) * 1.5;
        SetV(self, VAR_dx, dx);
        if (Above(dx, kSpread)) {
            SetV(self, VAR_dx, kSpread);
            SetV(self, VAR_act, kOpen);
            Sound(self, snd_death_try);
            UserEventAll(self, o_comp_screen, 0);
            Script(twl_Script_Shake, self, self, {4});
            SetAlarm(self, 3, kHandOn);
        }
    }
}

// The heartbeat: on and off every `time` steps; once awake it races, and opens the soul.
void twl_Object_o_lost_soul_Alarm_0(CInstance* self, CInstance*) {
    const bool on = !Flag(V(self, VAR_ii));
    SetV(self, VAR_ii, on ? 1 : 0);
    SetAlarm(self, 0, V(self, VAR_time));
    if (on && Flag(Script(twl_Script_in_view, self, self, {kBeepMargin}))) Sound(self, snd_PC_beep);
    if (!on || !Eq(V(self, VAR_act), kAwake)) return;
    const double time = V(self, VAR_time) - kSpeedUp;
    SetV(self, VAR_time, time);
    if (Above(time, kFastest)) return;
    SetV(self, VAR_time, kFastest);
    if (Above(V(self, VAR_count), 0)) {
        SetV(self, VAR_count, V(self, VAR_count) - 1);
        return;
    }
    SetV(self, VAR_act, kOpening);
    Make(o_power_core, self->m_x, self->m_y);
    SetAlarm(self, 0, -1);
    Sound(self, snd_PC_open);
}

// A ring of light every second until the soul has opened and its core is gone.
void twl_Object_o_lost_soul_Alarm_1(CInstance* self, CInstance*) {
    if (!Below(V(self, VAR_act), kOpening) && !Exists(o_power_core)) return;
    SetAlarm(self, 1, kWaveEvery);
    Make(o_power_wave, self->m_x, self->m_y);
}

// The story moves on: the activator is armed and the graveyard's figure comes for the core. With
// no figure left to take the scene over, the player is handed back here, so that control always
// returns.
void twl_Object_o_lost_soul_Alarm_3(CInstance* self, CInstance*) {
    ArmActivators(self);
    if (!Exists(o_death_fin)) {
        SetGlobal(GLOBAL_SOUL_CONTROL, 1);
        HandBack(self);
        return;
    }
    UserEventAll(self, o_death_fin, 1);
}

// Woken by the terminal: the barrier beside the graveyard's figure falls and the soul spins up.
void twl_Object_o_lost_soul_Other_10(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kWaiting)) return;
    SetV(self, VAR_act, kWaking);
    DestroyEvery(self, o_death_wall);
    Script(twl_Script_Shake, self, self, {2});
    SetFrame(self, 0);
}

void twl_Object_o_lost_soul_Draw_0(CInstance* self, CInstance* other) {
    const double x = self->m_x, y = self->m_y, blend = self->m_imageBlend, sprite = self->m_spriteIndex;
    if (Below(V(self, VAR_act), kOpening)) {
        Call(self, other, FUNC_draw_sprite_ext, {sprite, self->m_imageIndex, x, y, 1, 1, 0, blend, 1});
        if (Flag(V(self, VAR_ii))) Call(self, other, FUNC_draw_sprite_ext, {sprite, kOverlay, x, y, 1, 1, 0, c_red, 1});
        return;
    }
    const double dx = V(self, VAR_dx);
    for (int k = 0; k < 4; ++k)
        Call(self, other, FUNC_draw_sprite_ext,
             {sprite, kFirstPiece + k, x + LengthdirX(dx, k * 90), y + LengthdirY(dx, k * 90), 1, 1, 0, blend, 1});
}

void twl_Object_o_comp_screen_Create_0(CInstance* self, CInstance* other) {
    SetBlend(self, Call(self, other, FUNC_merge_colour, {Rgb(64, 64, 64), Rgb(0, 255, 0), 0.1}).Real());
    SetImageSpeed(self, 0);
    SetAlpha(self, 0.5);
    SetV(self, VAR_act, kDark);
    SetV(self, VAR_vis, 0);
    SetV(self, VAR_index, 0);
}

// Switches on at a random moment within 20 steps.
void twl_Object_o_comp_screen_Other_10(CInstance* self, CInstance*) { SetAlarm(self, 0, 5 + Random(self, 15)); }
void twl_Object_o_comp_screen_Alarm_0(CInstance* self, CInstance*) {
    SetVisible(self, true);
    SetV(self, VAR_act, kOpening1);
    Sound(self, snd_PC_display, 0.8, 0.2);
}
// Open at once, as the machine stands after its scene.
void twl_Object_o_comp_screen_Other_11(CInstance* self, CInstance*) {
    SetVisible(self, true);
    SetFrame(self, V(self, VAR_image_number) - 1);
    SetV(self, VAR_act, kBlinking);
}

// The frame opens a frame a step; then the content blinks for 8 steps and stays.
void twl_Object_o_comp_screen_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kOpening1)) {
        if (Below(self->m_imageIndex, V(self, VAR_image_number) - 1)) SetFrame(self, self->m_imageIndex + 1);
        else SetV(self, VAR_act, kBlinking);
    }
    const double act = V(self, VAR_act);
    if (!Above(act, kOpening1)) return;
    if (Below(act, kSteady)) {
        SetV(self, VAR_vis, Flag(V(self, VAR_vis)) ? 0 : 1);
        SetV(self, VAR_act, act + 1);
    } else {
        SetV(self, VAR_vis, 1);
    }
    SetV(self, VAR_index, V(self, VAR_index) + 0.1);
}

void twl_Object_o_comp_screen_Draw_0(CInstance* self, CInstance* other) {
    Call(self, other, FUNC_draw_self);
    if (!Flag(V(self, VAR_vis))) return;
    const double alpha = (Random(self, 0.5) + 0.5) * self->m_imageAlpha;
    Call(self, other, FUNC_draw_sprite_ext,
         {Get(self, VAR_screen), V(self, VAR_index), self->m_x, self->m_y, 1, 1, 0,
          static_cast<double>(self->m_imageBlend), alpha});
}

void twl_Object_o_death_terminal_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Rgb(64, 64, 64));
    SetImageSpeed(self, 0.2);
}

// ---- The terminal's beam and the jelly activator ---------------------------------------------

void twl_Object_o_death_terminal_activate_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_image_angle, 0);
    SetBlend(self, kPurple);
    SetXscale(self, kTerminalLength);
    SetV(self, VAR_act, 0);
}

// Flickers while it waits; once used it fades out, but only while the player stands.
void twl_Object_o_death_terminal_activate_Step_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_act), 0)) {
        SetAlpha(self, Random(self, 0.2) + 0.1);
        return;
    }
    CInstance* player = Find(o_player);
    if (player && Eq(V(player, VAR_air), 0)) Script(twl_Script_disap, self, other, {kFadeStep});
}

void twl_Object_o_death_terminal_activate_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), 0)) return;
    SetAlpha(self, 0.3);
    SetV(self, VAR_act, 1);
    SetGlobal(GLOBAL_SOUL_CONTROL, 0);
    SetPlayersControl(self, 0);
    CameraOn(self, o_lost_soul);
    Sound(self, snd_PC_activate);
    Script(twl_Script_play_music, self, other, {mfx_ability});
}

// The beam has faded out: the soul wakes. A beam removed at room start does nothing here.
void twl_Object_o_death_terminal_activate_Destroy_0(CInstance* self, CInstance*) {
    if (Quest(self, "cross_terminal")) return;
    SetQuest(self, "cross_terminal");
    UserEventAll(self, o_lost_soul, 0);
}

// After the terminal scene the machine stands open at once: no barrier, the four beams, the soul
// open and silent, the activator armed, the graveyard's figure gone and the screens on.
void twl_Object_o_death_terminal_activate_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "cross_terminal")) return;
    DestroyEvery(self, o_death_wall);
    With(self, self, o_lost_soul, [](CInstance* soul, CInstance*) {
        MakeCoreLights(soul);
        SetV(soul, VAR_dx, kSpread);
        SetV(soul, VAR_act, kOpen);
        SetAlarm(soul, 0, -1);
    });
    ArmActivators(self);
    DestroyEvery(self, o_death_fin);
    UserEventAll(self, o_comp_screen, 1);
    Destroy(self);
}

void twl_Object_o_death_terminal_activate_Draw_0(CInstance* self, CInstance*) { DrawBand(self, c_orange); }

void twl_Object_o_jelly_activator_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, kActivatorIdle); }

// Once armed, wakes the giant jelly; the jelly takes the player's control itself.
void twl_Object_o_jelly_activator_Collision_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), kActivatorIdle)) return;
    UserEventAll(self, o_jiant_jelly, 1);
    SetQuest(self, "medusa_free");
    Destroy(self);
}
