// The camera o_viewer of room_game: view 0's centre eases towards the target instance, holds it
// a little below the centre, shakes on request, and snaps onto the target on user event 0.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

// The position of the target: an instance id, or the first instance of an object.
bool TargetPosition(CInstance* self, CInstance* other, double* x, double* y) {
    const double target = V(self, VAR_obj);
    if (!std::isfinite(target)) return false;
    const int32_t id = Target(target);
    if (!Exists(self, other, id)) return false;
    bool found = false;
    With(self, other, id, [&](CInstance* s, CInstance*) {
        if (found) return;  // the first instance is the one followed
        *x = s->m_x;
        *y = s->m_y;
        found = true;
    });
    return found;
}

// View 0 centred on (vx, vy), the target `lift` pixels below the centre, shaken right and down
// by up to `shake` on each axis; whole pixels.
void PlaceView(CInstance* self) {
    const double shake = V(self, VAR_shake);
    const double w = VAt(self, VAR_view_wview, 0), h = VAt(self, VAR_view_hview, 0);
    const double offset = V(self, VAR_offset);
    const double size = std::fabs(offset);
    const double lift = size > 1 ? offset : size > 0 && size < 1 ? offset * h : 0;
    auto jitter = [self, shake] { return Random(self, shake); };
    const double x = V(self, VAR_vx) - w / 2 + jitter();
    const double y = V(self, VAR_vy) - h / 2 - lift + jitter();
    Set(self, VAR_view_xview, Call(self, self, FUNC_round, {x}), 0);
    Set(self, VAR_view_yview, Call(self, self, FUNC_round, {y}), 0);
}

void CentreOnView(CInstance* self) {
    Set(self, VAR_vx, VAt(self, VAR_view_xview, 0) + VAt(self, VAR_view_wview, 0) * 0.5);
    Set(self, VAR_vy, VAt(self, VAR_view_yview, 0) + VAt(self, VAR_view_hview, 0) * 0.5);
}

}  // namespace

void twl_Object_o_viewer_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_obj, noone);
    CentreOnView(self);
    Set(self, VAR_coeff, 0.2);
    Set(self, VAR_offset, 12);
    Set(self, VAR_shake, 0);
}

void twl_Object_o_viewer_Step_0(CInstance* self, CInstance* other) {
    double vx = V(self, VAR_vx), vy = V(self, VAR_vy);
    double tx = vx, ty = vy;
    TargetPosition(self, other, &tx, &ty);
    const double coeff = V(self, VAR_coeff);
    if (!Eq(vx, tx)) Set(self, VAR_vx, vx + (tx - vx) * coeff);
    if (!Eq(vy, ty)) Set(self, VAR_vy, vy + (ty - vy) * coeff);
    PlaceView(self);
    const double shake = V(self, VAR_shake);
    Set(self, VAR_shake, shake > g_MathEpsilon ? shake - 0.1 : 0);
}

// Snap: onto the target at once (or onto the view's own centre when there is none).
void twl_Object_o_viewer_Other_10(CInstance* self, CInstance* other) {
    double x = 0, y = 0;
    if (TargetPosition(self, other, &x, &y)) {
        Set(self, VAR_vx, x);
        Set(self, VAR_vy, y);
    } else {
        CentreOnView(self);
    }
    PlaceView(self);
}
