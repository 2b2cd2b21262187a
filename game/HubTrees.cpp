// The hub's orange trees: the front layer sways in front of the player and fades to a faint 0.2
// while the player is behind a tree, so the player is never hidden; the back layer sways slower
// behind everything, darker and at a fixed 0.6.
#include <algorithm>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kFaintest = 0.2;   // a front tree never fades below this
constexpr double kFadeStep = 0.02;  // 40 steps from opaque to the faintest
constexpr double kBackAlpha = 0.6;

void SwayFromARandomFrame(CInstance* self, double speed) {
    SetImageSpeed(self, speed);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
}

void FrontCreate(CInstance* self) {
    SwayFromARandomFrame(self, Random(self, 0.03) + 0.1);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_orange, c_red, 0.5}).Real());
}

void FrontStep(CInstance* self) {
    const bool behind = PlaceMeeting(self, self->m_x, self->m_y, o_player);
    const double alpha = self->m_imageAlpha;
    // Alpha is kept in single precision, whose drift over 40 steps would take one step more past
    // either bound: each step stops at the bound.
    if (behind) {
        if (Above(alpha, kFaintest)) SetAlpha(self, std::max(kFaintest, alpha - kFadeStep));
    } else if (Below(alpha, 1)) {
        SetAlpha(self, std::min(1.0, alpha + kFadeStep));
    }
}

void BackCreate(CInstance* self) {
    SwayFromARandomFrame(self, 0.05);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_orange, c_maroon, 0.75}).Real());
    SetAlpha(self, kBackAlpha);
}

}  // namespace

void twl_Object_o_tree_nowhere_std_g_Create_0(CInstance* self, CInstance*) { FrontCreate(self); }
void twl_Object_o_tree_nowhere_std_g_Step_0(CInstance* self, CInstance*) { FrontStep(self); }
void twl_Object_o_tree_nowhere_side_g_Create_0(CInstance* self, CInstance*) { FrontCreate(self); }
void twl_Object_o_tree_nowhere_side_g_Step_0(CInstance* self, CInstance*) { FrontStep(self); }
void twl_Object_o_tree_nowhere_std_b_Create_0(CInstance* self, CInstance*) { BackCreate(self); }
void twl_Object_o_tree_nowhere_side_b_Create_0(CInstance* self, CInstance*) { BackCreate(self); }
