// The graveyard boss's noise: the screen of noise 480 pixels wide that rises from below the arena
// in steps of 8 pixels until it reaches its limit (and fades once told to), the boss's eight life
// orbs that glow while whole and play their breaking once, and the full-view flash of noise that
// marks the fight's start and its end.
#include "GraveyardFight.h"

using namespace game;
using namespace game::graveyard;

namespace {

constexpr double kScreenScale = 3;  // three 160-pixel tiles
constexpr double kTileSize = 160;
constexpr double kRisePeriod = 20;
constexpr double kRise = 8;
constexpr double kStopAbove = 80;  // the screen's centre stops this far under its limit
constexpr double kScreenFade = 0.05;
constexpr double kFlashSteps = 10;

}  // namespace

void twl_Object_o_noise_screen_Create_0(CInstance* self, CInstance*) {
    SetXscale(self, kScreenScale);
    SetV(self, VAR_y_limit, 0);
    SetV(self, VAR_die, 0);
    SetAlarm(self, 0, 1);
}

// At its limit the screen stays and the alarm is not armed again.
void twl_Object_o_noise_screen_Alarm_0(CInstance* self, CInstance*) {
    if (!Above(self->m_y, V(self, VAR_y_limit) + kStopAbove)) return;
    SetAlarm(self, 0, kRisePeriod);
    MoveTo(self, self->m_x, self->m_y - kRise);
    Sound(self, snd_death_noise_rise);
    Script(twl_Script_Shake, self, self, {1});
}

void twl_Object_o_noise_screen_Step_0(CInstance* self, CInstance*) {
    if (!Flag(V(self, VAR_die))) return;
    SetVisible(self, !self->m_visible);
    Script(twl_Script_disap, self, self, {kScreenFade});
}

void twl_Object_o_noise_screen_Draw_0(CInstance* self, CInstance*) {
    const double sprite = self->m_spriteIndex, frame = self->m_imageIndex, x = self->m_x, y = self->m_y;
    Call(self, self, FUNC_draw_sprite, {sprite, frame, x, y});
    Call(self, self, FUNC_draw_sprite, {sprite, frame + 1, x - kTileSize, y});
    Call(self, self, FUNC_draw_sprite, {sprite, frame - 1, x + kTileSize, y});
}

void twl_Object_o_death_life_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, Call(self, self, FUNC_merge_colour, {kMagenta, 0, 0.4}).Real());
    SetImageSpeed(self, 0);
    SetFrame(self, 1);
}

void twl_Object_o_death_life_Other_7(CInstance* self, CInstance*) { Destroy(self); }

// A whole orb (still) glows with a flickering magenta frame 0 over it.
void twl_Object_o_death_life_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    if (Eq(self->m_imageSpeed, 0)) {
        Call(self, self, FUNC_draw_sprite_ext,
             {self->m_spriteIndex, 0, self->m_x, self->m_y, 1, 1, 0, kMagenta, Random(self, 0.5)});
    }
}

void twl_Object_o_death_intro_screen_Create_0(CInstance* self, CInstance*) { SetAlarm(self, 0, kFlashSteps); }

void twl_Object_o_death_intro_screen_Alarm_0(CInstance* self, CInstance*) { Destroy(self); }

// Centred on view 0 as it stands this frame, so the flash follows the camera.
void twl_Object_o_death_intro_screen_Draw_0(CInstance* self, CInstance*) {
    const ViewArea v = View0(self);
    const double cx = v.x + v.w * 0.5, cy = v.y + v.h * 0.5;
    const double sprite = self->m_spriteIndex, frame = self->m_imageIndex;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            Call(self, self, FUNC_draw_sprite, {sprite, frame + i + 2 * j, cx + kTileSize * i, cy + kTileSize * j});
}
