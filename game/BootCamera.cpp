// The camera o_viewer of room_game: view 0's centre eases towards the target instance, holds it
// a little below the centre, shakes on request, and snaps onto the target on user event 0.
#include <cmath>
#include <initializer_list>

#include "GameApi.h"

namespace {

using game::Val;

double View(CInstance* self, int row) { return game::Get(self, row, 0).Real(); }
bool Differs(double a, double b) { return std::fabs(a - b) > g_MathEpsilon; }

// The position of the target: an instance id, or the first instance of an object.
bool TargetPosition(CInstance* self, CInstance* other, double* x, double* y) {
    const Val target = game::Get(self, VAR_obj);
    const auto id = static_cast<int32_t>(std::trunc(target.Real()));
    if (!std::isfinite(target.Real()) || !Instance_Exists(self, other, id)) return false;
    WithIterator it;
    CInstance* s = self;
    CInstance* o = other;
    bool found = false;
    if (WithIterator_Begin(&it, &s, &o, id) > 0) {
        *x = s->m_x;
        *y = s->m_y;
        found = true;
    }
    WithIterator_End(&it, &s, &o);
    return found;
}

// View 0 centred on (vx, vy), the target `lift` pixels below the centre, shaken right and down
// by up to `shake` on each axis; whole pixels.
void PlaceView(CInstance* self) {
    const double shake = game::Real(self, VAR_shake);
    const double w = View(self, VAR_view_wview), h = View(self, VAR_view_hview);
    const double offset = game::Real(self, VAR_offset);
    const double size = std::fabs(offset);
    const double lift = size > 1 ? offset : size > 0 && size < 1 ? offset * h : 0;
    auto jitter = [self, shake] { return game::Call(self, self, FUNC_random, {shake}).Real(); };
    const double x = game::Real(self, VAR_vx) - w / 2 + jitter();
    const double y = game::Real(self, VAR_vy) - h / 2 - lift + jitter();
    game::Set(self, VAR_view_xview, game::Call(self, self, FUNC_round, {x}), 0);
    game::Set(self, VAR_view_yview, game::Call(self, self, FUNC_round, {y}), 0);
}

void CentreOnView(CInstance* self) {
    game::Set(self, VAR_vx, View(self, VAR_view_xview) + View(self, VAR_view_wview) * 0.5);
    game::Set(self, VAR_vy, View(self, VAR_view_yview) + View(self, VAR_view_hview) * 0.5);
}

}  // namespace

void twl_Object_o_viewer_Create_0(CInstance* self, CInstance*) {
    game::Set(self, VAR_obj, -4);
    CentreOnView(self);
    game::Set(self, VAR_coeff, 0.2);
    game::Set(self, VAR_offset, 12);
    game::Set(self, VAR_shake, 0);
}

void twl_Object_o_viewer_Step_0(CInstance* self, CInstance* other) {
    double vx = game::Real(self, VAR_vx), vy = game::Real(self, VAR_vy);
    double tx = vx, ty = vy;
    TargetPosition(self, other, &tx, &ty);
    const double coeff = game::Real(self, VAR_coeff);
    if (Differs(vx, tx)) game::Set(self, VAR_vx, vx + (tx - vx) * coeff);
    if (Differs(vy, ty)) game::Set(self, VAR_vy, vy + (ty - vy) * coeff);
    PlaceView(self);
    const double shake = game::Real(self, VAR_shake);
    game::Set(self, VAR_shake, shake > g_MathEpsilon ? shake - 0.1 : 0);
}

// Snap: onto the target at once (or onto the view's own centre when there is none).
void twl_Object_o_viewer_Other_10(CInstance* self, CInstance* other) {
    double x = 0, y = 0;
    if (TargetPosition(self, other, &x, &y)) {
        game::Set(self, VAR_vx, x);
        game::Set(self, VAR_vy, y);
    } else {
        CentreOnView(self);
    }
    PlaceView(self);
}
