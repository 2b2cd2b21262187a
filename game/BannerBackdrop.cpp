// o_bossname_bg and its seven children: the backdrop behind a boss-name banner. The parent fades
// it in, counts the drift, follows the banner's visibility and dims the view; each child adds its
// boss's image layers, each drifting by its own multiple of the counter.
#include "MenuCommon.h"

using namespace game;
using namespace menu;

namespace {

// Colours worked out when drawn, named here by negative codes.
constexpr double kDeathPurple = -1;  // make_colour_rgb(150, 40, 255)
constexpr double kDeathPink = -2;    // merge_colour(kDeathPurple, c_fuchsia, 0.3)
constexpr double kGlowBlue = -3;     // merge_colour(c_aqua, c_blue, 0.6)

// One layer: x = vx (+ vw when `right`) + x0 + xd * d, y = vy + y0 + yd * d.
struct Layer {
    int background;
    // Start offset in pixels and drift for each count of `d`. With x0 = 50 and xd = -0.1 the layer
    // stands at 50 at first and at 40 when d is 100.
    double x0, xd;
    // When set, x0 is measured from the view's right edge, so a negative x0 lies inside the view.
    bool right;
    double y0, yd;
    // -1 flips the image, which then extends to the left of its x instead of to the right.
    double xscale;
    double colour;
};

// Real colours are never negative, so the codes can share the field with them and anything else
// passes through unchanged. Purple is worked out first because the pink is mixed from it: (150,
// 40, 255) moved 0.3 towards fuchsia is about (181, 28, 255).
double LayerColour(CInstance* self, double code) {
    const double purple = Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real();
    if (Eq(code, kDeathPurple)) return purple;
    if (Eq(code, kDeathPink)) return MergeColour(purple, c_fuchsia, 0.3);
    if (Eq(code, kGlowBlue)) return MergeColour(c_aqua, c_blue, 0.6);
    return code;
}

// N is taken from the table itself, so a layer can be added to a table without touching a count.
// Rows are drawn in order, later ones over earlier ones.
template <size_t N>
void DrawLayers(CInstance* self, CInstance* other, const Layer (&layers)[N]) {
    // This call must also come first because it stores the vx, vy and vw read just below; after
    // it, the layers would be placed by the previous draw's view and then be darkened.
    twl_Object_o_bossname_bg_Draw_0(self, other);  // the parent's dimming first
    const double vx = V(self, VAR_vx), vy = V(self, VAR_vy), vw = V(self, VAR_vw);
    const double d = V(self, VAR_dst), alpha = V(self, VAR_image_alpha);
    for (const Layer& l : layers)
        BackgroundExt(self, l.background, vx + (l.right ? vw : 0) + l.x0 + l.xd * d, vy + l.y0 + l.yd * d, l.xscale, 1,
                      LayerColour(self, l.colour), alpha);
}

// At d = 100 the first layer is at x 40, y 5 from the view's corner and the second at x 120, y 0:
// they slide apart sideways.
constexpr Layer kVampire[] = {
    {name_vamp_bg2, 50, -0.1, false, 0, 0.05, 1, c_maroon},
    {name_vamp_bg1, 100, 0.2, false, 0, 0, 1, c_red},
};
// The last two rows use one image twice, 50 pixels in from either edge, the right one flipped.
// Their opposite drifts carry both outwards.
constexpr Layer kDeath[] = {
    {name_death_bg1, 90, 0, false, -10, -0.05, 1, kDeathPurple},
    {name_death_bg2, 50, -0.1, false, 20, 0, 1, kDeathPink},
    {name_death_bg2, -50, 0.1, true, 25, 0, -1, kDeathPink},
};
// The first two layers start at the same place and rise at different rates: at d = 100 they have
// climbed 25 and 20 pixels, so 5 pixels separate them.
constexpr Layer kHellevator[] = {
    {name_hellevator_bg1, 200, 0, false, -30, -0.25, 1, c_gray},
    {name_hellevator_bg2, 200, 0, false, -30, -0.2, 1, c_red},
    {name_hellevator_bg3, 30, -0.1, false, -10, 0, 1, c_dkgray},
    {name_hellevator_bg3, 180, 0.1, false, -25, 0, -1, c_dkgray},
};
// The last two rows hang from the right edge, so their distance from it stays the same whatever
// the view's width.
constexpr Layer kRefake[] = {
    {name_tv_bg1, 80, 0, false, -10, -0.05, 1, c_dkgray}, {name_tv_bg2, 90, 0, false, 20, -0.2, 1, c_white},
    {name_tv_bg3, 20, -0.1, false, 10, -0.02, 1, c_red},  {name_tv_bg3, 80, -0.02, false, 60, 0.1, -1, c_red},
    {name_tv_bg3, -25, 0.1, true, 5, -0.02, -1, c_red},   {name_tv_bg3, -85, 0.05, true, 65, 0.15, 1, c_red},
};
constexpr Layer kShopman[] = {
    {name_shopman_bg1, 200, -0.02, false, -10, -0.1, 1, kGlowBlue},
    {name_shopman_bg2, 20, -0.1, false, 30, -0.15, 1, c_aqua},
    {name_shopman_bg2, 90, -0.05, false, 50, 0.1, 1, c_aqua},
    {name_shopman_bg2, 170, -0.02, false, 40, -0.05, 1, c_aqua},
};
constexpr Layer kMedusa[] = {
    {name_medusa_bg1, 0, -0.02, false, 0, 0, 1, c_aqua},
    {name_medusa_bg2, 280, 0.03, false, 10, -0.15, 1, c_aqua},
    {name_medusa_bg2, 90, 0.05, false, 30, -0.1, 1, c_aqua},
    {name_medusa_bg2, 190, 0.02, false, 50, -0.05, 1, c_aqua},
};
// Symmetric: layers 5 to 7 mirror 2 to 4 about the middle of the view.
constexpr Layer kFace[] = {
    {name_face_bg1, 130, 0, false, 10, -0.05, 1, c_lime}, {name_face_bg2, -10, -0.05, false, -10, 0, 1, c_green},
    {name_face_bg2, 10, 0.025, false, 80, 0, 1, c_green}, {name_face_bg2, 40, -0.04, false, 30, 0, 1, c_green},
    {name_face_bg2, 10, 0.05, true, -10, 0, -1, c_green}, {name_face_bg2, -10, -0.025, true, 80, 0, -1, c_green},
    {name_face_bg2, -40, 0.04, true, 30, 0, -1, c_green},
};

}  // namespace

// `parent` has to be set to the banner before the first Step, since a backdrop that finds no
// banner destroys itself there.
void twl_Object_o_bossname_bg_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_image_alpha, 0);
    Set(self, VAR_dst, 0);
    Set(self, VAR_parent, noone);
}

void twl_Object_o_bossname_bg_Step_0(CInstance* self, CInstance*) {
    const double alpha = V(self, VAR_image_alpha);
    // The drift waits until the fade, 0.1 a step, is complete. A hidden step counts as 100, so
    // while the banner blinks the layers jump: one with a drift of 0.1 reappears 10 pixels further
    // on. The visibility tested here is the one copied in the step before.
    if (Below(alpha, 1)) Set(self, VAR_image_alpha, alpha + 0.1);
    else Set(self, VAR_dst, V(self, VAR_dst) + (Flag(V(self, VAR_visible)) ? 1 : 100));
    // The backdrop lives and hides with its banner.
    if (CInstance* b = Find(V(self, VAR_parent))) Set(self, VAR_visible, Get(b, VAR_visible));
    else Destroy(self);
}

// The view's rectangle is kept in instance variables because DrawLayers reads its position and
// width back from them after this call.
void twl_Object_o_bossname_bg_Draw_0(CInstance* self, CInstance*) {
    const ViewArea v = View0(self);
    Set(self, VAR_vx, v.x);
    Set(self, VAR_vy, v.y);
    Set(self, VAR_vw, v.w);
    Set(self, VAR_vh, v.h);
    DrawColour(self, c_black);
    // Follows the fade up to 0.75, so a quarter of the scene's brightness still shows through at
    // the end.
    Alpha(self, 0.75 * V(self, VAR_image_alpha));
    Rect(self, v.x - 5, v.y - 5, v.x + v.w + 5, v.y + v.h + 5);
}

// The children's draws differ in their table alone.
void twl_Object_o_bossname_vampire_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kVampire); }
void twl_Object_o_bossname_death_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kDeath); }
void twl_Object_o_bossname_hellevator_Draw_0(CInstance* self, CInstance* other) {
    DrawLayers(self, other, kHellevator);
}
void twl_Object_o_bossname_refake_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kRefake); }
void twl_Object_o_bossname_shopman_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kShopman); }
void twl_Object_o_bossname_medusa_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kMedusa); }
void twl_Object_o_bossname_face_Draw_0(CInstance* self, CInstance* other) { DrawLayers(self, other, kFace); }
