// The black cover over view 0: the game loader o_game_loader lays room_game's mirror line, puts
// the camera on the player and fades the room in (and ends the game on Escape); the screen fade
// o_dark_screen darkens the view and then tells the instance that made it.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

// A black rectangle of the given opacity over view 0, 10 pixels to spare on every side.
void DrawCover(CInstance* self, double alpha) {
    const ViewArea v = View0(self);
    Call(self, self, FUNC_draw_set_colour, {c_black});
    Call(self, self, FUNC_draw_set_alpha, {alpha});
    Call(self, self, FUNC_draw_rectangle, {v.x - 10, v.y - 10, v.x + v.w + 10, v.y + v.h + 10, 0});
    Call(self, self, FUNC_draw_set_alpha, {1});
    Call(self, self, FUNC_draw_set_colour, {c_white});
}

}  // namespace

// The first instance of room_game: its Create runs before every other one's.
void twl_Object_o_game_loader_Create_0(CInstance* self, CInstance* other) {
    // The collectibles placed in the world, for the counters the game shows.
    SetGlobal(GLOBAL_MIRROR_SHARD_TOTAL, Count(o_mirror_shard));
    SetGlobal(GLOBAL_MIRROR_DUST_TOTAL, Count(o_mirror_dust));

    const double width = Get(self, VAR_room_width).Real();
    const double edge = GlobalReal(GLOBAL_MIRROR_EDGE);
    double i = 0;
    for (; i < width; i += 16) Make(o_mirror_edge, i + 8, edge);
    Set(self, VAR_i, i);
    Make(o_mirror_wall, width * 0.5, edge + 8);
    // The camera follows whichever player instance exists.
    if (CInstance* camera = Make(o_viewer, self->m_x, self->m_y)) Set(camera, VAR_obj, o_player);
    Set(self, VAR_alpha, 1);
}

void twl_Object_o_game_loader_Step_0(CInstance* self, CInstance*) {
    if (!self->m_visible) return;
    const double alpha = V(self, VAR_alpha);
    if (alpha > g_MathEpsilon) Set(self, VAR_alpha, alpha - 0.05);
    else SetVisible(self, false);  // faded in: it stays only to answer Escape
}

void twl_Object_o_game_loader_Draw_0(CInstance* self, CInstance*) { DrawCover(self, V(self, VAR_alpha)); }

void twl_Object_o_game_loader_KeyPress_27(CInstance* self, CInstance*) { Call(self, self, FUNC_game_end); }

void twl_Object_o_dark_screen_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_parent, noone);
    Set(self, VAR_alpha, 0);
    Set(self, VAR_dead, 0);
}

// Darker by 0.05 a step; once black, the parent's user event 0 runs, once.
void twl_Object_o_dark_screen_Step_0(CInstance* self, CInstance* other) {
    if (Flag(V(self, VAR_dead))) return;
    const double alpha = V(self, VAR_alpha);
    if (1 - alpha > g_MathEpsilon) {
        Set(self, VAR_alpha, alpha + 0.05);
        return;
    }
    const double parent = V(self, VAR_parent);
    if (std::isfinite(parent))
        With(self, other, Target(parent), [](CInstance* s, CInstance* o) { Call(s, o, FUNC_event_user, {0}); });
    Set(self, VAR_dead, 1);
}

void twl_Object_o_dark_screen_Draw_0(CInstance* self, CInstance*) { DrawCover(self, V(self, VAR_alpha)); }
