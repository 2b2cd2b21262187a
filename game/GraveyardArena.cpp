// The graveyard arena's fixed structure: the purple walls that close the way out of the
// underground, the markers along the arena's edges that each raise one deadly noise block when
// the fight begins, the noise blocks, the large noise panels behind the arena (hidden until the
// fight shows them) and the camera's target during the fight, which leans towards the player's
// half of the arena.
#include "GraveyardFight.h"

using namespace game;
using namespace game::graveyard;

namespace {

constexpr double kWallSize = 16;
constexpr double kGlowStep = 10;     // degrees of the glow's phase a step: a cycle in 36 steps
constexpr double kCameraStep = 8;    // pixels the camera's target moves a step
constexpr double kCameraReach = 32;  // how far from its start it leans

}  // namespace

void twl_Object_o_death_wall_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, kPurple);
    SetImageSpeed(self, 0.3);
    SetV(self, VAR_width, kWallSize);
    SetV(self, VAR_height, kWallSize);
    SetV(self, VAR_dr, 0);
}

// Wrapped only once past a full turn, so exactly 360 stands for a step.
void twl_Object_o_death_wall_Step_0(CInstance* self, CInstance*) {
    double dr = V(self, VAR_dr) + kGlowStep;
    if (Above(dr, 360)) dr -= 360;
    SetV(self, VAR_dr, dr);
}

void twl_Object_o_death_wall_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    const double glow = 0.5 + 0.2 * std::sin(Rad(V(self, VAR_dr)));
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_death_wall_side, 0, self->m_x, self->m_y, self->m_imageXscale, self->m_imageYscale, 0, kMagenta, glow});
}

void twl_Object_o_death_bounds_handle_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_mywall, noone); }

// One block per marker, however often the fight begins; a block destroyed since is raised again.
void twl_Object_o_death_bounds_handle_Other_10(CInstance* self, CInstance*) {
    if (Exists(V(self, VAR_mywall))) return;
    CInstance* block = Make(o_noise_death, self->m_x, self->m_y);
    SetV(self, VAR_mywall, IdOf(block));
}

void twl_Object_o_noise_death_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
}

void twl_Object_o_death_static_decor_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
}

// A player at or above the start point counts as above it.
void twl_Object_o_death_camera_control_Step_0(CInstance* self, CInstance*) {
    CInstance* player = Find(o_player);
    if (!player) return;
    const double start = self->m_ystart, y = self->m_y;
    if (Above(player->m_y, start) && Below(y, start + kCameraReach)) {
        MoveTo(self, self->m_x, y + kCameraStep);
    } else if (!Above(player->m_y, start) && Above(y, start - kCameraReach)) {
        MoveTo(self, self->m_x, y - kCameraStep);
    }
}
