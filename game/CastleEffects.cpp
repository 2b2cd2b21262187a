// The vampire's short-lived effects (the red burst where it teleports with its ring of sparks, the
// blinking sparks, the yellow sparks it sheds while it burns, the red column of a bite) and the
// breaking of the player's reflection once it has gone: 88 pieces fall away one after another
// while the screen fills with red and a beep grows louder, and when the last has gone the player
// is a vampire.
#include <cmath>
#include <numbers>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kBurstStep = 20;  // degrees between the burst's sparks
constexpr double kSpread = 5;      // each within this many degrees of its sector's angle

constexpr int kPieces = 88;
constexpr double kBelowPlayer = 16;  // the reflection lies this far under the player's origin
constexpr double kRedWhilePieces = 1.0 / 350, kRedAfter = 0.05;
constexpr double kPieceAlpha = 0.75, kPieceStartAngle = 30, kPieceTurn = 3, kPieceGone = 180;
constexpr double kPieceRedden = 0.1;
constexpr double kLowestPitch = 0.2, kPitchRange = 0.8;

double Degrees(double d) { return d * std::numbers::pi / 180; }

}  // namespace

void twl_Object_o_vampire_flash_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    for (double a = 0; a < 360; a += kBurstStep) {
        CInstance* spark = Make(o_vampire_flash_part, self->m_x, self->m_y);
        const double direction = a - kSpread + Random(self, 2 * kSpread);
        const double speed = IRandom(5) + 3;
        if (!spark) continue;
        SetDirection(spark, direction);
        SetSpeed(spark, speed);
    }
    Sound(self, snd_vampire_teleport);
}
void twl_Object_o_vampire_flash_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_vampire_flash_part_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, c_red);
    SetAlarm(self, 0, Random(self, 5) + 5);
    SetFrame(self, IRandom(V(self, VAR_image_number)));
}
void twl_Object_o_vampire_flash_part_Step_0(CInstance* self, CInstance*) { ToggleVisible(self); }
void twl_Object_o_vampire_flash_part_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_light_damage_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 1);
    SetBlend(self, c_yellow);
    SetAlarm(self, 0, Random(self, 5) + 5);
    SetAlpha(self, 0.3);
}
void twl_Object_o_light_damage_Step_0(CInstance* self, CInstance*) { ToggleVisible(self); }
void twl_Object_o_light_damage_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_vampire_effect_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_red);
    Script(twl_Script_Shake, self, self, {2});
    Sound(self, snd_become_vampire, 0.7, 0.5);
}
void twl_Object_o_vampire_effect_Other_7(CInstance* self, CInstance*) { Destroy(self); }

// The pieces follow the first player's reflection, two steps apart. With no player there is no
// reflection to break: the screen still turns red and the controller ends.
void twl_Object_o_reflection_destruct_Create_0(CInstance* self, CInstance*) {
    With(self, self, o_player, [](CInstance* player, CInstance*) { SetV(player, VAR_is_vampire, 1); });
    if (CInstance* player = Find(o_player)) {
        const double side = V(player, VAR_side);
        for (int i = 0; i < kPieces; ++i) {
            CInstance* piece = Make(o_reflection_pixel, player->m_x, player->m_y + kBelowPlayer);
            if (!piece) continue;
            SetXscale(piece, side);
            SetYscale(piece, -1);
            SetAlarm(piece, 0, 2 * i + 1 + ChooseReal({0, 1}));
            SetFrame(piece, i);
        }
    }
    SetV(self, VAR_alpha, 0);
    const Val beep = Call(self, self, FUNC_audio_play_sound, {snd_vampire_beep, 100, 1});
    SetV(self, VAR_mysnd, beep);
    Call(self, self, FUNC_audio_sound_gain, {beep, 0, 0});
}

// The bitten player flickers; the red grows slowly while pieces remain, then quickly, and the
// beep's volume follows it.
void twl_Object_o_reflection_destruct_Step_0(CInstance* self, CInstance*) {
    With(self, self, o_player, [](CInstance* player, CInstance* destruct) {
        SetBlend(player, ChooseReal({c_red, c_white}));
    });
    double alpha = V(self, VAR_alpha);
    if (Count(o_reflection_pixel) > 0) {
        alpha += kRedWhilePieces;
    } else if (!Below(alpha, 1)) {
        Destroy(self);
        return;
    } else {
        alpha += kRedAfter;
    }
    SetV(self, VAR_alpha, alpha);
    Call(self, self, FUNC_audio_sound_gain, {Get(self, VAR_mysnd), alpha, 0});
}

void twl_Object_o_reflection_destruct_Draw_0(CInstance* self, CInstance*) {
    const ViewArea v = View0(self);
    Call(self, self, FUNC_draw_set_colour, {c_red});
    Call(self, self, FUNC_draw_set_alpha, {Get(self, VAR_alpha)});
    Call(self, self, FUNC_draw_rectangle, {v.x - 10, v.y - 10, v.x + v.w + 10, v.y + v.h, 0});
    Call(self, self, FUNC_draw_set_colour, {c_white});
    Call(self, self, FUNC_draw_set_alpha, {1});
}

// The reward: every player becomes a vampire in a burst, with the words above it.
void twl_Object_o_reflection_destruct_Destroy_0(CInstance* self, CInstance*) {
    With(self, self, o_player, [](CInstance* player, CInstance* o) {
        Call(player, o, FUNC_event_user, {2});
        const double x = player->m_x, y = player->m_y;
        Make(o_vampire_flash, x, y);
        Script(twl_Script_add_text, player, o, {x, y - 8, "YOU BECOME VAMPIRE!"});
    });
    Sound(self, snd_iam_vampire);
    Call(self, self, FUNC_audio_stop_sound, {Get(self, VAR_mysnd)});
    Script(twl_Script_Shake, self, self, {5});
}

void twl_Object_o_reflection_pixel_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetAlpha(self, kPieceAlpha);
    SetV(self, VAR_die, 0);
    SetV(self, VAR_dir, kPieceStartAngle);
}

// The piece breaks off and starts to fall, with a note that sinks from piece to piece.
void twl_Object_o_reflection_pixel_Alarm_0(CInstance* self, CInstance*) {
    SetGravity(self, Random(self, 0.02) + 0.02);
    SetV(self, VAR_die, 1);
    const double pitch = (1 - self->m_imageIndex / kPieces) * kPitchRange + kLowestPitch;
    Script(twl_Script_play_snd, self, self, {snd_reflection_lost_pixel, pitch});
}

// A falling piece reddens and brightens, then fades out and goes; a waiting one shows at half.
void twl_Object_o_reflection_pixel_Step_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) {
        const double dir = V(self, VAR_dir);
        SetBlend(
            self,
            Call(self, self, FUNC_merge_colour, {static_cast<double>(self->m_imageBlend), c_red, kPieceRedden}).Real());
        if (!Below(dir, kPieceGone)) {
            Destroy(self);
            return;
        }
        SetV(self, VAR_dir, dir + kPieceTurn);
    }
    SetAlpha(self, std::sin(Degrees(V(self, VAR_dir))));
}
