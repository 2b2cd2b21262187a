// The solid geometry of the world: walls and thin platforms keep their collision box in `width`
// and `height` (centred on x, y) for the player and every walker to read; thin platforms align
// their 2-pixel box one pixel against the mirror line; the mirror band closes the line across
// the room; the jelly walls take their tile with them when they break; reflector blocks shimmer.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kCell = 16;           // a wall's cell, and the width of a thin platform
constexpr double kPlatformHeight = 2;  // a thin platform is always 2 pixels thick
constexpr double kTileDepth = -50;     // the art layer under the jelly walls

void CellSize(CInstance* self) {
    SetV(self, VAR_height, kCell);
    SetV(self, VAR_width, kCell);
}

// Placed walls stretch their box with their scale.
void ScaledSize(CInstance* self) {
    SetV(self, VAR_height, kCell * V(self, VAR_image_yscale));
    SetV(self, VAR_width, kCell * V(self, VAR_image_xscale));
}

void PlatformCreate(CInstance* self, double dy) {
    SetV(self, VAR_height, kPlatformHeight);
    SetV(self, VAR_width, kCell);
    MoveTo(self, V(self, VAR_x), V(self, VAR_y) + dy);
}

// A placed platform stretches only its width: it stays 2 pixels thick.
void PlatformRoomStart(CInstance* self) { SetV(self, VAR_width, kCell * V(self, VAR_image_xscale)); }

double Edge() { return GlobalReal(GLOBAL_MIRROR_EDGE); }

void WallReflectorCreate(CInstance* self) {
    SetV(self, VAR_image_blend, Call(self, self, FUNC_merge_colour, {c_aqua, c_blue, 0.6}));
    SetV(self, VAR_image_speed, 0.5);
}

}  // namespace

void twl_Object_o_wall_1_Create_0(CInstance* self, CInstance*) { CellSize(self); }
void twl_Object_o_wall_1_Other_4(CInstance* self, CInstance*) { ScaledSize(self); }

void twl_Object_o_wall_medusa_Create_0(CInstance* self, CInstance*) { CellSize(self); }
void twl_Object_o_wall_medusa_Other_4(CInstance* self, CInstance*) { ScaledSize(self); }

// A broken jelly wall deletes its tile (when there is one) and flashes.
void twl_Object_o_wall_medusa_Destroy_0(CInstance* self, CInstance*) {
    const Val x = Get(self, VAR_x), y = Get(self, VAR_y);
    const Val tile = Call(self, self, FUNC_tile_layer_find, {kTileDepth, x, y});
    if (Flag(Call(self, self, FUNC_tile_exists, {tile}).Real())) Call(self, self, FUNC_tile_delete, {tile});
    if (CInstance* flash = Make(o_helelvator_shoot_effect, x.Real(), y.Real())) SetV(flash, VAR_image_blend, c_aqua);
}

void twl_Object_o_wall_2_Create_0(CInstance* self, CInstance*) {
    CellSize(self);
    SetV(self, VAR_image_blend, Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}));
    SetV(self, VAR_image_speed, 0.2);
}

// The band under the mirror line: 16 pixels high across the whole room.
void twl_Object_o_mirror_wall_Create_0(CInstance* self, CInstance*) {
    const double width = V(self, VAR_room_width);
    SetV(self, VAR_x, width / 2);
    SetV(self, VAR_image_xscale, width * 0.0625);
    SetV(self, VAR_height, kCell);
    SetV(self, VAR_width, width);
}

// o_platform_1's top lies on its placed y.
void twl_Object_o_platform_1_Create_0(CInstance* self, CInstance*) { PlatformCreate(self, 1); }
void twl_Object_o_platform_1_Other_4(CInstance* self, CInstance*) { PlatformRoomStart(self); }

// One pixel towards the mirror line (up when exactly on it).
void twl_Object_o_platform_2_Create_0(CInstance* self, CInstance*) {
    const double y = V(self, VAR_y);
    PlatformCreate(self, y < Edge() - g_MathEpsilon ? 1 : -1);
}
void twl_Object_o_platform_2_Other_4(CInstance* self, CInstance*) { PlatformRoomStart(self); }

// One pixel away from the mirror line (up when exactly on it).
void twl_Object_o_platform_3_Create_0(CInstance* self, CInstance*) {
    const double y = V(self, VAR_y);
    PlatformCreate(self, y > Edge() + g_MathEpsilon ? 1 : -1);
}
void twl_Object_o_platform_3_Other_4(CInstance* self, CInstance*) { PlatformRoomStart(self); }

// Armoured walls stay one cell whatever their scale; the jelly boss's defeat shows frame 1.
void twl_Object_o_wall_armored_Create_0(CInstance* self, CInstance*) {
    CellSize(self);
    SetV(self, VAR_image_blend, c_gray);
    SetV(self, VAR_image_speed, 0);
}

void twl_Object_o_reflector_std_Create_0(CInstance* self, CInstance*) { WallReflectorCreate(self); }
void twl_Object_o_reflector_3_Create_0(CInstance* self, CInstance*) { WallReflectorCreate(self); }

// The giant jelly breaks a jelly wall by touching it.
void twl_Object_o_wall_medusa_Collision_341(CInstance* self, CInstance*) { Destroy(self); }
