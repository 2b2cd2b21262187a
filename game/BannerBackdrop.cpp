// o_bossname_bg and its seven children: the backdrop behind a boss-name banner. The parent fades
// it in, counts the drift, follows the banner's visibility and dims the view; each child adds its
// boss's image layers, each drifting by its own multiple of the counter.
#include "MenuCommon.h"

using namespace menu;

namespace {

double R(CInstance* self, int row) { return game::Real(self, row); }

// Colours worked out when drawn, named here by negative codes.
constexpr double kDeathPurple = -1;  // make_colour_rgb(150, 40, 255)
constexpr double kDeathPink = -2;    // merge_colour(kDeathPurple, 0xFF00FF, 0.3)
constexpr double kGlowBlue = -3;     // merge_colour(0xFFFF00, 0xFF0000, 0.6)

// One layer: x = vx (+ vw when `right`) + x0 + xd * d, y = vy + y0 + yd * d.
struct Layer {
    int background;
    double x0, xd;
    bool right;
    double y0, yd;
    double xscale;
    double colour;
};

double LayerColour(CInstance* self, double code) {
    const double purple = game::Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real();
    if (Eq(code, kDeathPurple)) return purple;
    if (Eq(code, kDeathPink)) return MergeColour(self, purple, 0xFF00FF, 0.3);
    if (Eq(code, kGlowBlue)) return MergeColour(self, 0xFFFF00, 0xFF0000, 0.6);
    return code;
}

template <size_t N>
void DrawLayers(CInstance* self, CInstance* other, const Layer (&layers)[N]) {
    twl_Object_o_bossname_bg_Draw_0(self, other);  // the parent's dimming first
    const double vx = R(self, VAR_vx), vy = R(self, VAR_vy), vw = R(self, VAR_vw);
    const double d = R(self, VAR_dst), alpha = R(self, VAR_image_alpha);
    for (const Layer& l : layers)
        BackgroundExt(self, l.background, vx + (l.right ? vw : 0) + l.x0 + l.xd * d, vy + l.y0 + l.yd * d, l.xscale, 1,
                      LayerColour(self, l.colour), alpha);
}

constexpr Layer kVampire[] = {
    {name_vamp_bg2, 50, -0.1, false, 0, 0.05, 1, 0x000080},
    {name_vamp_bg1, 100, 0.2, false, 0, 0, 1, 0x0000FF},
};
constexpr Layer kDeath[] = {
    {name_death_bg1, 90, 0, false, -10, -0.05, 1, kDeathPurple},
    {name_death_bg2, 50, -0.1, false, 20, 0, 1, kDeathPink},
    {name_death_bg2, -50, 0.1, true, 25, 0, -1, kDeathPink},
};
constexpr Layer kHellevator[] = {
    {name_hellevator_bg1, 200, 0, false, -30, -0.25, 1, 0x808080},
    {name_hellevator_bg2, 200, 0, false, -30, -0.2, 1, 0x0000FF},
    {name_hellevator_bg3, 30, -0.1, false, -10, 0, 1, 0x404040},
    {name_hellevator_bg3, 180, 0.1, false, -25, 0, -1, 0x404040},
};
constexpr Layer kRefake[] = {
    {name_tv_bg1, 80, 0, false, -10, -0.05, 1, 0x404040},
    {name_tv_bg2, 90, 0, false, 20, -0.2, 1, 0xFFFFFF},
    {name_tv_bg3, 20, -0.1, false, 10, -0.02, 1, 0x0000FF},
    {name_tv_bg3, 80, -0.02, false, 60, 0.1, -1, 0x0000FF},
    {name_tv_bg3, -25, 0.1, true, 5, -0.02, -1, 0x0000FF},
    {name_tv_bg3, -85, 0.05, true, 65, 0.15, 1, 0x0000FF},
};
constexpr Layer kShopman[] = {
    {name_shopman_bg1, 200, -0.02, false, -10, -0.1, 1, kGlowBlue},
    {name_shopman_bg2, 20, -0.1, false, 30, -0.15, 1, 0xFFFF00},
    {name_shopman_bg2, 90, -0.05, false, 50, 0.1, 1, 0xFFFF00},
    {name_shopman_bg2, 170, -0.02, false, 40, -0.05, 1, 0xFFFF00},
};
constexpr Layer kMedusa[] = {
    {name_medusa_bg1, 0, -0.02, false, 0, 0, 1, 0xFFFF00},
    {name_medusa_bg2, 280, 0.03, false, 10, -0.15, 1, 0xFFFF00},
    {name_medusa_bg2, 90, 0.05, false, 30, -0.1, 1, 0xFFFF00},
    {name_medusa_bg2, 190, 0.02, false, 50, -0.05, 1, 0xFFFF00},
};
// Symmetric: layers 5 to 7 mirror 2 to 4 about the middle of the view.
constexpr Layer kFace[] = {
    {name_face_bg1, 130, 0, false, 10, -0.05, 1, 0x00FF00},
    {name_face_bg2, -10, -0.05, false, -10, 0, 1, 0x008000},
    {name_face_bg2, 10, 0.025, false, 80, 0, 1, 0x008000},
    {name_face_bg2, 40, -0.04, false, 30, 0, 1, 0x008000},
    {name_face_bg2, 10, 0.05, true, -10, 0, -1, 0x008000},
    {name_face_bg2, -10, -0.025, true, 80, 0, -1, 0x008000},
    {name_face_bg2, -40, 0.04, true, 30, 0, -1, 0x008000},
};

}  // namespace

void twl_Object_o_bossname_bg_Create_0(CInstance* self, CInstance*) {
    game::Set(self, VAR_image_alpha, 0);
    game::Set(self, VAR_dst, 0);
    game::Set(self, VAR_parent, -4);
}

void twl_Object_o_bossname_bg_Step_0(CInstance* self, CInstance*) {
    const double alpha = R(self, VAR_image_alpha);
    if (Below(alpha, 1))
        game::Set(self, VAR_image_alpha, alpha + 0.1);
    else
        game::Set(self, VAR_dst, R(self, VAR_dst) + (True(R(self, VAR_visible)) ? 1 : 100));
    // The backdrop lives and hides with its banner.
    const auto banner = static_cast<int32_t>(R(self, VAR_parent));
    if (CInstance* b = banner >= 0 ? First(self, self, banner) : nullptr)
        game::Set(self, VAR_visible, game::Get(b, VAR_visible));
    else
        game::Call(self, self, FUNC_instance_destroy);
}

void twl_Object_o_bossname_bg_Draw_0(CInstance* self, CInstance*) {
    const View v = View0(self);
    game::Set(self, VAR_vx, v.x);
    game::Set(self, VAR_vy, v.y);
    game::Set(self, VAR_vw, v.w);
    game::Set(self, VAR_vh, v.h);
    Colour(self, kBlack);
    Alpha(self, 0.75 * R(self, VAR_image_alpha));
    Rect(self, v.x - 5, v.y - 5, v.x + v.w + 5, v.y + v.h + 5);
}

void twl_Object_o_bossname_vampire_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kVampire); }
void twl_Object_o_bossname_death_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kDeath); }
void twl_Object_o_bossname_hellevator_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kHellevator); }
void twl_Object_o_bossname_refake_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kRefake); }
void twl_Object_o_bossname_shopman_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kShopman); }
void twl_Object_o_bossname_medusa_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kMedusa); }
void twl_Object_o_bossname_face_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kFace); }
