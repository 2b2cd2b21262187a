// The transport coffin: the one-way lift from the graveyard down to the bottom. It bobs at home
// until the player steps into it, charges, drops with the player inside (breaking through the
// graveyard floor at its handle), lands on the wall below, lets the player out, and rises empty
// back home. The map-end barriers are switched off for the whole ride. The first arrival lights
// the bottom beam; after that the room start lights it at once. A coffin with no handle below it
// has no shaft to ride and stays at home.
#include <cmath>
#include <numbers>

#include "GameApi.h"

using namespace game;

namespace {

// Its states (`act`): waiting at home, closing over the player, shaking before the drop, dropping,
// landed (letting the player out), rising away empty.
constexpr double kCoffinWaiting = 0, kCoffinClosing = 1, kCoffinShaking = 2, kCoffinDropping = 3, kCoffinLanded = 4,
                 kCoffinRising = 5;
constexpr double kHandleGap = 24;     // the coffin stops its shaft this far above the handle
constexpr double kBob = 4;            // pixels up and down while waiting
constexpr double kBobTurn = 2;        // degrees of the bobbing phase a step
constexpr double kCharge = 0.02;      // focus gained or lost a step
constexpr double kChargedSteps = 60;  // shaking before the drop
constexpr double kFallGravity = 0.2;
constexpr double kRiseGravity = 0.1;
constexpr double kTerminalSpeed = 8;
constexpr double kHalfHeight = 24;     // the coffin's box reaches this far below its y
constexpr double kRiseDistance = 256;  // the empty coffin vanishes this far above its landing
constexpr int kGroundPieces = 20;
constexpr double kRailsStart = 96;  // below the home position
constexpr double kRailStep = 16;
constexpr double kAfterimageReach = 24;  // afterimages spread this far at no charge

const char* const kLightFlag = "coffin_light";

bool Act(CInstance* self, double act) { return Eq(V(self, VAR_act), act); }

void ForEach(CInstance* self, int object, void (*body)(CInstance*, CInstance*)) { With(self, self, object, body); }

void DrawCoffinFrame(CInstance* self, double frame, double x, double y, double alpha) {
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, frame, x, y, 1, 1, 0, static_cast<double>(self->m_imageBlend), alpha});
}

// The player boards: the coffin closes over it and the barriers go out.
void Board(CInstance* self) {
    SetV(self, VAR_act, kCoffinClosing);
    SetV(self, VAR_depth, -5);
    Script(twl_Script_Shake, self, self, {2});
    SetPlayersControl(self, 0);
    Script(twl_Script_play_music, self, self, {-1});
    Sound(self, snd_coffin_activate);
    Call(self, self, FUNC_instance_deactivate_object, {o_end_map});
}

void Land(CInstance* self, CInstance* wall) {
    MoveTo(self, self->m_x, wall->m_y - V(wall, VAR_height) * 0.5 - kHalfHeight);
    SetVspeed(self, 0);
    SetGravity(self, 0);
    SetV(self, VAR_act, kCoffinLanded);
    Script(twl_Script_Shake, self, self, {4});
    SetV(self, VAR_y_land, self->m_y);
    Sound(self, snd_death_cross_crush);
    Call(self, self, FUNC_audio_stop_sound, {snd_coffin_fly});
}

// The player is let out; the first arrival lights the bottom beam.
void LetOut(CInstance* self) {
    With(self, self, o_player, [](CInstance* p, CInstance*) {
        Set(p, VAR_control, 1);
        Set(p, VAR_air, 0);
    });
    SetV(self, VAR_act, kCoffinRising);
    SetGravityDirection(self, 90);
    SetGravity(self, kRiseGravity);
    SetV(self, VAR_depth, 5);
    if (!Flag(Script(twl_Script_Q_check, self, self, {kLightFlag}))) {
        ForEach(self, o_bottom_light, [](CInstance* l, CInstance* o) { Call(l, o, FUNC_event_user, {0}); });
        Script(twl_Script_Q_set, self, self, {kLightFlag});
    }
}

void ComeHome(CInstance* self) {
    SetGravity(self, 0);
    SetSpeed(self, 0);
    MoveTo(self, self->m_x, self->m_ystart);
    SetV(self, VAR_is_grounded, 0);
    SetV(self, VAR_act, kCoffinWaiting);
    ForEach(self, o_death_light, [](CInstance* l, CInstance*) { SetVisible(l, false); });
    Call(self, self, FUNC_instance_activate_object, {o_end_map});
}

}  // namespace

void twl_Object_o_transport_coffin_Create_0(CInstance* self, CInstance*) {
    for (const int row : {VAR_act, VAR_dir, VAR_focus, VAR_is_grounded, VAR_len, VAR_y_land}) SetV(self, row, 0);
    SetImageSpeed(self, 0);
    SetFrame(self, 1);
    SetBlend(self, c_maroon);
}

// Restores the beam for a game that already reached the bottom, and measures the shaft down to
// the handle. Without a handle `len` stays 0 and the coffin never takes the player.
void twl_Object_o_transport_coffin_Other_4(CInstance* self, CInstance*) {
    if (Flag(Script(twl_Script_Q_check, self, self, {kLightFlag})))
        ForEach(self, o_bottom_light, [](CInstance* l, CInstance*) {
            SetVisible(l, true);
            SetAlpha(l, 1);
        });
    const double x = self->m_x, y = self->m_y;
    CInstance* handle = Find(
        Call(self, self, FUNC_collision_line, {x, y, x, V(self, VAR_room_height), o_undergrave_handle, 0, 0}).Real());
    SetV(self, VAR_len, handle ? handle->m_y - kHandleGap - y : 0);
}

void twl_Object_o_transport_coffin_Step_0(CInstance* self, CInstance*) {
    if (Act(self, kCoffinWaiting)) {
        Script(twl_Script_twist, self, self, {kBobTurn});
        const double phase = V(self, VAR_dir) * std::numbers::pi / 180;
        MoveTo(self, self->m_x, self->m_ystart + std::floor(std::sin(phase) * kBob));
        const bool shaft = Above(V(self, VAR_len), 0);
        if (shaft && Find(Call(self, self, FUNC_collision_point, {self->m_x, self->m_y, o_player, 0, 0}).Real()))
            Board(self);
    }
    if (Act(self, kCoffinClosing)) {
        const double focus = V(self, VAR_focus);
        if (Below(focus, 1)) {
            SetV(self, VAR_focus, focus + kCharge);
        } else {
            SetV(self, VAR_act, kCoffinShaking);
            SetAlarm(self, 0, kChargedSteps);
            Script(twl_Script_Shake, self, self, {3});
            Sound(self, snd_death_free);
            ForEach(self, o_death_light, [](CInstance* l, CInstance* o) { Call(l, o, FUNC_event_user, {0}); });
        }
    }
    if (Act(self, kCoffinDropping)) {
        if (Above(self->m_vspeed, kTerminalSpeed)) SetVspeed(self, kTerminalSpeed);
        const double x = self->m_x, y = self->m_y;
        const double reach = y + kHalfHeight + self->m_vspeed;
        if (CInstance* wall = Find(Call(self, self, FUNC_collision_line, {x, y, x, reach, o_wall_1, 0, 0}).Real()))
            Land(self, wall);
    }
    if (Act(self, kCoffinLanded)) {
        const double focus = V(self, VAR_focus);
        if (Above(focus, 0)) SetV(self, VAR_focus, focus - kCharge);
        else LetOut(self);
    }
    if (Act(self, kCoffinRising) && Above(std::fabs(self->m_y - V(self, VAR_y_land)), kRiseDistance)) ComeHome(self);
    // The passenger rides at the coffin's place and does not fall by itself.
    const double act = V(self, VAR_act);
    if (!Below(act, kCoffinClosing) && !Above(act, kCoffinLanded)) {
        const double x = self->m_x, y = self->m_y;
        With(self, self, o_player, [x, y](CInstance* p, CInstance*) {
            MoveTo(p, x, y);
            SetSpeed(p, 0);
            SetGravity(p, 0);
        });
    }
}

// The drop.
void twl_Object_o_transport_coffin_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kCoffinDropping);
    SetGravityDirection(self, 270);
    SetGravity(self, kFallGravity);
    Sound(self, snd_death_drop_down);
    Call(self, self, FUNC_audio_play_sound, {snd_coffin_fly, 100, 1});
}

// Breaking through the graveyard floor: one burst of ground a ride.
void twl_Object_o_transport_coffin_Collision_35(CInstance* self, CInstance* handle) {
    if (!handle || !Eq(V(self, VAR_is_grounded), 0)) return;
    SetV(self, VAR_is_grounded, 1);
    Sound(self, snd_death_fall);
    Sound(self, snd_death_cross_crush);
    for (int i = 0; i < kGroundPieces; ++i) Make(o_death_ground, self->m_x, handle->m_y - kHandleGap);
}

void twl_Object_o_transport_coffin_Draw_0(CInstance* self, CInstance*) {
    double jx = 0, jy = 0;
    if (Act(self, kCoffinShaking)) {
        jx = Random(self, 4) - 2;
        jy = Random(self, 4) - 2;
    }
    const double x = self->m_x, y = self->m_y;
    if (!Act(self, kCoffinWaiting)) {
        const double rail = Call(self, self, FUNC_merge_colour, {c_fuchsia, c_black, 0.4}).Real();
        const double home = self->m_ystart, end = home + V(self, VAR_len);
        for (double i = home + kRailsStart; Below(i, end); i += kRailStep)
            Call(self, self, FUNC_draw_sprite_ext, {spr_coffin_rails, 0, x, i, 1, 1, 0, rail, 0.5 + Random(self, 0.3)});
    }
    DrawCoffinFrame(self, 1, x + jx, y + jy, 1);
    const double focus = V(self, VAR_focus);
    if (!Above(focus, 0)) return;
    const double s = (1 - focus) * kAfterimageReach;
    for (int k = 0; k < 3; ++k) {
        const double ax = x + jx - s + Random(self, 2 * s);
        const double ay = y + jy - s + Random(self, 2 * s);
        DrawCoffinFrame(self, 0, ax, ay, focus * 0.4);
    }
}

// A trembling coffin image that blinks once its shake passes 7 and is gone after 21 steps.
void twl_Object_o_transport_coffin_shade_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetFrame(self, 2);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_maroon, c_black, 0.2}).Real());
    SetV(self, VAR_shake, 0);
}

void twl_Object_o_transport_coffin_shade_Step_0(CInstance* self, CInstance*) {
    double shake = V(self, VAR_shake);
    if (Below(shake, 10)) SetV(self, VAR_shake, shake += 0.5);
    else Destroy(self);
    if (Above(shake, 7)) SetVisible(self, !self->m_visible);
    const double x = self->m_xstart - shake + Random(self, 2 * shake);
    const double y = self->m_ystart - shake + Random(self, 2 * shake);
    MoveTo(self, x, y);
}
