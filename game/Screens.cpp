// The digital dimension's furniture: monitors large and small that flicker in a dim green over
// their frames, red and violet text panels, and the desktop console whose hologram shows the
// player's collection counts (shards, dust, death sparks, a page each 3 seconds) while the player
// stands on it.
#include <cmath>
#include <string>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kMonitorAlpha = 0.5;
constexpr double kPageSteps = 90;   // the console turns its page every 3 seconds
constexpr double kFade = 0.1;       // the hologram's fade a step
constexpr double kFlashFade = 0.2;  // the page flash's fade a step
constexpr double kIconSpeed = 0.2;
constexpr double kTextAlpha = 0.5;
constexpr double kHead = 64;     // the projector head above the console's base
constexpr double kPane = 44;     // the pane's centre above the base
constexpr double kReach = 16;    // how far above the base the player is seen
constexpr double kIconGap = 20;  // the icon's 16 pixels and a 4-pixel gap before the text

double MonitorTint(CInstance* self) { return Call(self, self, FUNC_merge_colour, {c_dkgray, c_lime, 0.1}).Real(); }

// A monitor's frame and then its picture, each at its own flickering alpha, always upright.
void DrawMonitor(CInstance* self, double frameSprite, double frameIndex) {
    const double alpha = self->m_imageAlpha;
    Call(self, self, FUNC_draw_sprite_ext,
         {frameSprite, frameIndex, self->m_x, self->m_y, 1, 1, 0, double(self->m_imageBlend),
          (Random(self, 0.2) + 0.8) * alpha});
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, self->m_imageIndex, self->m_x, self->m_y, 1, 1, 0, double(self->m_imageBlend),
          (Random(self, 0.5) + 0.5) * alpha});
}

void MonitorLook(CInstance* self) {
    SetImageSpeed(self, 0.1);
    SetBlend(self, MonitorTint(self));
    SetAlpha(self, kMonitorAlpha);
}

double ListSize(CInstance* self, int slot) { return Call(self, self, FUNC_ds_list_size, {Global(slot)}).Real(); }

}  // namespace

void twl_Object_o_RRR_screen_Create_0(CInstance* self, CInstance*) {
    SetSprite(self, Call(self, self, FUNC_choose,
                         {spr_halo_screen_content_1, spr_halo_screen_content_2, spr_halo_screen_content_3,
                          spr_halo_screen_content_4, spr_halo_screen_content_5})
                        .Real());
    MonitorLook(self);
}

void twl_Object_o_RRR_screen_Draw_0(CInstance* self, CInstance*) { DrawMonitor(self, spr_halo_screen_open, 9); }

void twl_Object_o_RR_screen_small_Create_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, 1);
    MonitorLook(self);
}

// A new picture every 2 to 4 seconds.
void twl_Object_o_RR_screen_small_Alarm_0(CInstance* self, CInstance*) {
    SetSprite(self,
              Call(self, self, FUNC_choose,
                   {spr_info_screen_1, spr_info_screen_2, spr_info_screen_3, spr_info_screen_4, spr_info_screen_5})
                  .Real());
    SetAlarm(self, 0, Random(self, 60) + 60);
}

void twl_Object_o_RR_screen_small_Draw_0(CInstance* self, CInstance*) { DrawMonitor(self, spr_info_screen_border, 0); }

void twl_Object_o_RRR_text_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0);
}

void twl_Object_o_RRR_text_Step_0(CInstance* self, CInstance*) {
    SetBlend(self, ChooseReal({c_red, kPurple}));
    SetAlpha(self, Random(self, 0.2) + 0.5);
}

void twl_Object_o_RRR_desktop_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_alpha, 0);
    SetV(self, VAR_aaa, 1);
    SetV(self, VAR_index, 0);
    SetV(self, VAR_dx, 0);
    SetV(self, VAR_dy, 0);
    SetV(self, VAR_mode, 0);
    SetBlend(self, c_aqua);
    SetAlarm(self, 0, 10);
    SetAlarm(self, 1, kPageSteps);
}

// The hologram's jitter: up to 2 pixels left and up, never right or down.
void twl_Object_o_RRR_desktop_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, Call(self, self, FUNC_irandom, {20}).Real() + 20);
    SetV(self, VAR_dx, Call(self, self, FUNC_irandom, {2}).Real() - 2);
    SetV(self, VAR_dy, Call(self, self, FUNC_irandom, {2}).Real() - 2);
}

void twl_Object_o_RRR_desktop_Alarm_1(CInstance* self, CInstance*) {
    SetAlarm(self, 1, kPageSteps);
    double mode = V(self, VAR_mode) + 1;
    if (Above(mode, 2)) mode = 0;
    SetV(self, VAR_mode, mode);
    SetV(self, VAR_aaa, 1);
}

void twl_Object_o_RRR_desktop_Step_0(CInstance* self, CInstance*) {
    SetV(self, VAR_index, V(self, VAR_index) + kIconSpeed);
    if (Above(V(self, VAR_aaa), 0)) SetV(self, VAR_aaa, V(self, VAR_aaa) - kFlashFade);
    const bool seen = Find(Call(self, self, FUNC_collision_line,
                                {self->m_x, self->m_y, self->m_x, self->m_y - kReach, o_player, 0, 0})
                               .Real()) != nullptr;
    const double alpha = V(self, VAR_alpha);
    if (seen && Below(alpha, 1)) SetV(self, VAR_alpha, alpha + kFade);
    if (!seen && Above(alpha, 0)) SetV(self, VAR_alpha, alpha - kFade);
}

void twl_Object_o_RRR_desktop_Draw_0(CInstance* self, CInstance* other) {
    const double x = self->m_x, y = self->m_y, blend = self->m_imageBlend;
    const double alpha = V(self, VAR_alpha), dx = V(self, VAR_dx), dy = V(self, VAR_dy);
    auto sprite = [&](double spr, double frame, double sx, double sy, double xs, double ys, double a) {
        Call(self, other, FUNC_draw_sprite_ext, {spr, frame, sx, sy, xs, ys, 0, blend, a});
    };
    sprite(mask_white16, 0, x, y - kHead / 2, 1.5, 4, alpha * 0.5);  // the light beam
    sprite(self->m_spriteIndex, self->m_imageIndex, x, y - kHead, 1, -1, self->m_imageAlpha);
    Call(self, other, FUNC_draw_self);
    sprite(spr_RRR_desktop_screen, 0, x + dx, y - kPane + dy, 1, -1, alpha * (Random(self, 0.1) + 0.7));
    Call(self, other, FUNC_draw_set_font, {f_main});
    Call(self, other, FUNC_draw_set_colour, {c_aqua});
    Call(self, other, FUNC_draw_set_halign, {fa_left});
    Call(self, other, FUNC_draw_set_valign, {fa_middle});
    // The page: shards as two digits over a zero total, dust and sparks as bare numbers.
    const double mode = V(self, VAR_mode);
    Val text;
    double icon = spr_mirror_shard;
    if (Eq(mode, 0)) {
        const double n = ListSize(self, GLOBAL_MIRROR_SHARD_DS);
        std::string digits = Call(self, other, FUNC_string, {n}).Text();
        if (Below(n, 10)) digits = "0" + digits;
        text = Val((digits + "/00").c_str());
    } else if (Eq(mode, 1)) {
        text = Call(self, other, FUNC_string, {ListSize(self, GLOBAL_MIRROR_DUST_DS)});
        icon = spr_mirror_dust;
    } else {
        text = Call(self, other, FUNC_string, {Global(GLOBAL_DEATH_SPARK)});
        icon = spr_death_spark;
    }
    const double width = Call(self, other, FUNC_string_width, {text}).Real();
    const double left = x + dx - (width + kIconGap) * 0.5;
    sprite(icon, std::trunc(V(self, VAR_index)), left + 8, y - kPane + dy, 1, 1, alpha * (Random(self, 0.5) + 0.25));
    Call(self, other, FUNC_draw_set_alpha, {alpha * (Random(self, 0.2) + kTextAlpha)});
    Call(self, other, FUNC_draw_text, {left + kIconGap, y - kPane + dy, text});
    sprite(spr_RRR_desktop_screen, 1, x + dx, y - kPane + dy, 1, -1, alpha * V(self, VAR_aaa));
    Call(self, other, FUNC_draw_set_valign, {fa_top});
    Call(self, other, FUNC_draw_set_alpha, {1});
    Call(self, other, FUNC_draw_set_colour, {c_white});
}
