// The jelly machine's consoles and lights: the two power levers that charge while the player or
// Vix stands under them, their screens, the power gauge and the spark generator; the giant light
// that measures its beam down to the floor; the lamp buttons that light the nearest big lamp; the
// gates that close over the arena and leave a wall; and the electro-jump charm, the fight's reward.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

const double kAqua = c_aqua, kWhite = c_white, kGray = c_gray, kGreen = c_green, kBlack = c_black;
const double kMaroon = c_maroon;
constexpr double kUnit = 16;      // beams are measured in 16-pixel units
constexpr double kLampEdge = 32;  // the giant light's lower edge lies this far above its origin
// A lever feels who stands under it down to the floor it hangs over (48 pixels below its middle),
// so that the player and Vix, whose boxes are 18 and 24 pixels tall, are felt standing there.
constexpr double kUnder = 48;

// The levers' and the gauge's states; the gates'.
constexpr double kLeverOff = 1;
constexpr double kGaugeIdle = 0, kGaugeDraining = 1, kGaugeFull = 2;
constexpr double kGatesClosing = 1, kGatesClosed = 2;

void DrawFrame(CInstance* s, double frame, double xscale, double colour, double alpha) {
    Call(s, s, FUNC_draw_sprite_ext,
         {static_cast<double>(s->m_spriteIndex), frame, s->m_x, s->m_y, xscale, 1, 0, colour, alpha});
}

// Whether the player's feet meet the button's top.
bool PlayerOnButton(CInstance* s) {
    return CollisionRect(s, s->m_x - 10, s->m_y + 8, s->m_x + 10, s->m_y + 2, o_player) > 0;
}

}  // namespace

// ---- Power levers and their screens -------------------------------------------------------------

void twl_Object_o_jelly_power_control_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_state, 0);
    SetImageSpeed(self, 0);
    SetBlend(self, kAqua);
    SetAlpha(self, 0.2);
    if (CInstance* screen = Make(o_jelly_power_interface, self->m_x, self->m_y)) SetV(screen, VAR_host, self->m_id);
}

// Charges half a frame a step while someone stands under it, empties as fast when they leave;
// the ready and cancel sounds play once, on the step it fills and the step it starts to empty.
void twl_Object_o_jelly_power_control_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), kLeverOff)) {
        SetFrame(self, 0);
        SetBlend(self, kGray);
        return;
    }
    const double x = self->m_x, y = self->m_y, index = self->m_imageIndex, last = LastFrame(self);
    const bool someone =
        LineMeets(self, x, y, x, y + kUnder, o_player) || LineMeets(self, x, y, x, y + kUnder, o_vix_underground_1);
    if (!someone) {
        SetBlend(self, kAqua);
        if (Eq(index, last)) Sound(self, snd_medusa_interface_cancel, 0.9, 0.2);
        SetFrame(self, !Above(index, 0) ? 0 : index - 0.5);
        return;
    }
    if (Below(index + 0.5, last)) {
        if (Eq(index, 0)) Sound(self, snd_medusa_interface_active, 0.9, 0.1);
        SetFrame(self, index + 0.5);
        return;
    }
    if (!Eq(index, last)) Sound(self, snd_medusa_interface_ready, 0.9, 0.1);
    SetFrame(self, last);
    SetBlend(self, ChooseReal({kAqua, kWhite}));
}

void twl_Object_o_jelly_power_interface_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kWhite);
    SetAlpha(self, 0.5);
    SetImageSpeed(self, 0);
    SetV(self, VAR_glow_color, MergeColour(kAqua, kGreen, 0.5));
    SetV(self, VAR_host, noone);
}
void twl_Object_o_jelly_power_interface_Step_0(CInstance* self, CInstance*) {
    CInstance* host = Find(V(self, VAR_host));
    if (!host) return;
    if (Above(self->m_imageIndex, host->m_imageIndex)) SetFrame(self, self->m_imageIndex - 0.5);
    if (Below(self->m_imageIndex, host->m_imageIndex)) SetFrame(self, self->m_imageIndex + 0.5);
}
void twl_Object_o_jelly_power_interface_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_sprite_ext,
         {mask_white16, 0, self->m_x, self->m_y, 2, 3, 0, V(self, VAR_glow_color), self->m_imageIndex / 20});
    Call(self, self, FUNC_draw_self);
}

// ---- The power gauge and the generator ---------------------------------------------------------

void twl_Object_o_jelly_power_indicator_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_frame, 1);
    SetV(self, VAR_state, kGaugeIdle);
    SetAlarm(self, 0, 3);
    SetBlend(self, MergeColour(kAqua, kBlack, 0.5));
    SetV(self, VAR_glow_color, MergeColour(kGreen, kAqua, 0.75));
    SetImageSpeed(self, 0);
    SetV(self, VAR_fade, 1);
}
void twl_Object_o_jelly_power_indicator_Alarm_0(CInstance* self, CInstance*) {
    const double state = V(self, VAR_state);
    if (Eq(state, kGaugeIdle)) SetV(self, VAR_frame, ChooseReal({3, 1, 2}));
    if (Eq(state, kGaugeFull)) SetV(self, VAR_fade, ChooseReal({0, 1}));
    SetAlarm(self, 0, Call(self, self, FUNC_irandom, {3}).Real() + 3);
}
void twl_Object_o_jelly_power_indicator_Step_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_state), kGaugeDraining)) return;
    SetV(self, VAR_fade, ChooseReal({0, 1}));
    SetV(self, VAR_glow_color, kMaroon);
}
void twl_Object_o_jelly_power_indicator_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    DrawFrame(self, V(self, VAR_frame), 1, V(self, VAR_glow_color), V(self, VAR_fade));
}

void twl_Object_o_jelly_power_source_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, MergeColour(kAqua, kBlack, 0.5));
    SetImageSpeed(self, 0);
    SetV(self, VAR_glow_color, Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real());
    SetAlarm(self, 0, 10);
}
// A burst of eight sparks at random intervals.
void twl_Object_o_jelly_power_source_Alarm_0(CInstance* self, CInstance*) {
    for (int k = 0; k < 8; ++k) {
        CInstance* spark = Make(o_spark, self->m_x, self->m_y - 8);
        if (!spark) continue;
        SetDirection(spark, Random(self, 360));
        SetSpeed(spark, Random(self, 5) + 3);
        SetSprite(spark, spr_spark_big);
        SetImageSpeed(spark, 0);
        SetFrame(spark, ChooseReal({0, 1}));
    }
    SetAlarm(self, 0, Random(self, 90) + 30);
    if (Flag(Script(twl_Script_in_view, self, self, {80}))) Sound(self, snd_medusa_interface_spark, 0.9, 0.2);
}
void twl_Object_o_jelly_power_source_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    DrawFrame(self, 1, 1, V(self, VAR_glow_color), 1);
}

// ---- The giant light, the lamp buttons, the gates ----------------------------------------------

void twl_Object_o_giant_light_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kGray);
    SetV(self, VAR_beam, noone);
    SetAlarm(self, 0, 5);
}

// The beam's length, once: from the lamp's lower edge down to the top of the first wall met by
// points 16 pixels apart. With no wall below, the scan ends at the room's bottom and the beam
// reaches that far.
void twl_Object_o_giant_light_Alarm_0(CInstance* self, CInstance*) {
    const double bottom = V(self, VAR_room_height), top = self->m_y - kLampEdge;
    CInstance* wall = nullptr;
    for (double y = self->m_y; !wall && y <= bottom; y += kUnit)
        wall = Find(Call(self, self, FUNC_collision_point, {self->m_x, y, o_wall, 0, 0}).Real());
    const double end = wall ? wall->m_y - V(wall, VAR_height) * 0.5 : bottom;
    SetV(self, VAR_beam_len, std::fabs(end - top) / kUnit);
}

void twl_Object_o_giant_light_Other_10(CInstance* self, CInstance*) {
    if (CInstance* beam = Find(V(self, VAR_beam))) {
        Destroy(beam);
        return;
    }
    CInstance* beam = Make(o_light_permanent, self->m_x, self->m_y - kLampEdge);
    if (!beam) return;
    SetV(self, VAR_beam, beam->m_id);
    SetXscale(beam, V(self, VAR_beam_len));
    SetYscale(beam, 7);
    SetV(beam, VAR_image_angle, 270);
}

void twl_Object_o_jelly_button_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, kGray);
}
void twl_Object_o_jelly_button_Step_0(CInstance* self, CInstance*) {
    if (Eq(self->m_imageIndex, 1) && !PlayerOnButton(self)) SetFrame(self, 0);
}
// Pressed: the nearest big lamp lights on the next step, unless it is already running.
void twl_Object_o_jelly_button_Other_10(CInstance* self, CInstance*) {
    if (!PlayerOnButton(self)) return;
    SetFrame(self, 1);
    Sound(self, snd_button_push);
    CInstance* lamp = Find(Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_big_lamp}).Real());
    if (lamp && Eq(VAt(lamp, VAR_alarm, 1), -1)) SetAlarm(lamp, 1, 1);
}

void twl_Object_o_jelly_gates_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    const double purple = Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real();
    SetBlend(self, MergeColour(purple, kBlack, 0.4));
    SetV(self, VAR_state, 0);
    SetV(self, VAR_gate_wall, noone);
}
void twl_Object_o_jelly_gates_Step_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_state), kGatesClosing)) return;
    if (!Below(self->m_imageIndex + 0.75, LastFrame(self))) {
        SetFrame(self, LastFrame(self));
        Call(self, self, FUNC_event_user, {0});
        Sound(self, snd_medusa_door_closed);
        SetV(self, VAR_state, kGatesClosed);
        Script(twl_Script_Shake, self, self, {3});
    } else {
        SetFrame(self, self->m_imageIndex + 0.75);
    }
}
// Closed: a wall of 112 by 32 pixels centred on the gates.
void twl_Object_o_jelly_gates_Other_10(CInstance* self, CInstance*) {
    CInstance* wall = Make(o_wall_1, self->m_x, self->m_y);
    if (!wall) return;
    SetXscale(wall, 7);
    SetYscale(wall, 2);
    SetV(wall, VAR_width, 112);
    SetV(wall, VAR_height, 32);
    SetV(self, VAR_gate_wall, wall->m_id);
}
// Two wings, the second mirrored about the gates' middle.
void twl_Object_o_jelly_gates_Draw_0(CInstance* self, CInstance*) {
    DrawFrame(self, self->m_imageIndex, 1, self->m_imageBlend, self->m_imageAlpha);
    DrawFrame(self, self->m_imageIndex, -1, self->m_imageBlend, self->m_imageAlpha);
}

// ---- The electro-jump charm ------------------------------------------------------------------

void twl_Object_o_superjump_grab_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kAqua);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_state, 0);
    Script(twl_Script_play_music, self, self, {mfx_ability});
}
void twl_Object_o_superjump_grab_Step_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.4 + Random(self, 0.3));
    if (!Eq(V(self, VAR_state), 0)) return;
    Script(twl_Script_twist, self, self, {2});
    MoveTo(self, self->m_x, std::floor(self->m_ystart + std::sin(V(self, VAR_dir) * M_PI / 180) * 4));
}
// Taken once: the electro jump, a save request and the area's music back.
void twl_Object_o_superjump_grab_Collision_0(CInstance* self, CInstance* player) {
    if (!Eq(V(self, VAR_state), 0) || !player) return;
    SetV(self, VAR_state, 1);
    Script(twl_Script_Shake, self, self, {2});
    Sound(self, snd_ability_get);
    if (CInstance* flash = Make(o_eff_void, self->m_x, self->m_y)) SetBlend(flash, self->m_imageBlend);
    With(self, self, o_player, [](CInstance* p, CInstance* charm) {
        Call(p, charm, FUNC_event_user, {6});
        Script(twl_Script_add_text, p, charm, {p->m_x, p->m_y - 8, "YOU'VE GOT ELECTRO JUMP!"});
    });
    SetGlobal(GLOBAL_FORCE_SAVE, 1);
    DestroyEvery(self, o_jelly_player);
    Script(twl_Script_play_music, self, self, {mfx_underground});
    Destroy(self);
}
