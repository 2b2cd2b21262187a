// The black cover over view 0: the game loader o_game_loader lays room_game's mirror line, puts
// the camera on the player and fades the room in (and ends the game on Escape); the screen fade
// o_dark_screen darkens the view and then tells the instance that made it.
#include <cmath>
#include <initializer_list>

#include "GameApi.h"

namespace {

using game::Val;

double View(CInstance* self, int row) { return game::Get(self, row, 0).Real(); }

// A black rectangle of the given opacity over view 0, 10 pixels to spare on every side.
void DrawCover(CInstance* self, double alpha) {
    const double x = View(self, VAR_view_xview), y = View(self, VAR_view_yview);
    const double w = View(self, VAR_view_wview), h = View(self, VAR_view_hview);
    game::Call(self, self, FUNC_draw_set_colour, {0});
    game::Call(self, self, FUNC_draw_set_alpha, {alpha});
    game::Call(self, self, FUNC_draw_rectangle, {x - 10, y - 10, x + w + 10, y + h + 10, 0});
    game::Call(self, self, FUNC_draw_set_alpha, {1});
    game::Call(self, self, FUNC_draw_set_colour, {0xFFFFFF});
}

}  // namespace

// The first instance of room_game: its Create runs before every other one's.
void twl_Object_o_game_loader_Create_0(CInstance* self, CInstance* other) {
    // The collectibles placed in the world, for the counters the game shows.
    game::SetGlobal(GLOBAL_MIRROR_SHARD_TOTAL, Instance_Number(self, other, o_mirror_shard));
    game::SetGlobal(GLOBAL_MIRROR_DUST_TOTAL, Instance_Number(self, other, o_mirror_dust));

    const double width = game::Get(self, VAR_room_width).Real();
    const double edge = game::GlobalReal(GLOBAL_MIRROR_EDGE);
    double i = 0;
    for (; i < width; i += 16) Command_InstanceCreate(o_mirror_edge, static_cast<float>(i + 8), static_cast<float>(edge));
    game::Set(self, VAR_i, i);
    Command_InstanceCreate(o_mirror_wall, static_cast<float>(width * 0.5), static_cast<float>(edge + 8));
    // The camera follows whichever player instance exists.
    if (CInstance* camera = Command_InstanceCreate(o_viewer, self->m_x, self->m_y)) game::Set(camera, VAR_obj, o_player);
    game::Set(self, VAR_alpha, 1);
}

void twl_Object_o_game_loader_Step_0(CInstance* self, CInstance*) {
    if (!self->m_visible) return;
    const double alpha = game::Real(self, VAR_alpha);
    if (alpha > g_MathEpsilon) game::Set(self, VAR_alpha, alpha - 0.05);
    else self->m_visible = false;  // faded in: it stays only to answer Escape
}

void twl_Object_o_game_loader_Draw_0(CInstance* self, CInstance*) { DrawCover(self, game::Real(self, VAR_alpha)); }

void twl_Object_o_game_loader_KeyPress_27(CInstance* self, CInstance*) { game::Call(self, self, FUNC_game_end); }

void twl_Object_o_dark_screen_Create_0(CInstance* self, CInstance*) {
    game::Set(self, VAR_parent, -4);
    game::Set(self, VAR_alpha, 0);
    game::Set(self, VAR_dead, 0);
}

// Darker by 0.05 a step; once black, the parent's user event 0 runs, once.
void twl_Object_o_dark_screen_Step_0(CInstance* self, CInstance* other) {
    if (game::Real(self, VAR_dead) > 0.5) return;
    const double alpha = game::Real(self, VAR_alpha);
    if (1 - alpha > g_MathEpsilon) {
        game::Set(self, VAR_alpha, alpha + 0.05);
        return;
    }
    const double parent = game::Real(self, VAR_parent);
    if (std::isfinite(parent)) {
        WithIterator it;
        CInstance* s = self;
        CInstance* o = other;
        if (WithIterator_Begin(&it, &s, &o, static_cast<int32_t>(std::trunc(parent))) > 0) {
            do {
                game::Call(s, o, FUNC_event_user, {0});
            } while (WithIterator_Next(&it, &s));
        }
        WithIterator_End(&it, &s, &o);
    }
    game::Set(self, VAR_dead, 1);
}

void twl_Object_o_dark_screen_Draw_0(CInstance* self, CInstance*) { DrawCover(self, game::Real(self, VAR_alpha)); }
