// Swaying plants: grass tufts, bushes and sea anemones, animated by their sprites alone and each
// started on a random frame so that neighbours sway out of step. Some keep a mirrored copy across
// the mirror line: scenery a harmless one, anemones a deadly one. Blue and green tufts keep theirs
// only left of x 6000; blue tufts right of x 6500 are orange-red.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kCopiesBelow = 6000;  // blue and green tufts from here on have no copy
constexpr double kHotFrom = 6500;      // blue tufts right of here take the warm colour
constexpr double kHoly = Rgb(150, 40, 255);

void StartSway(CInstance* self, double speed, double blend) {
    SetImageSpeed(self, speed);
    SetBlend(self, blend);
}
void SetWholeRandomFrame(CInstance* self) { SetFrame(self, IRandom(self->GetImageNumber())); }
bool Copied(CInstance* self) { return self->m_x < kCopiesBelow; }

// A plant without a copy.
void Plain(CInstance* self, double speed, double blend) {
    StartSway(self, speed, blend);
    SetWholeRandomFrame(self);
}
// A plant with a copy of `copy` made when `copied`.
void Mirrored(CInstance* self, double speed, double blend, int copy, bool copied = true) {
    Plain(self, speed, blend);
    if (copied) MakeReflection(self, copy);
}

}  // namespace

void twl_Object_o_grass_blue_Create_0(CInstance* self, CInstance*) {
    double blend = MergeColour(c_blue, c_aqua, 0.6);
    if (self->m_x > kHotFrom) blend = MergeColour(c_orange, c_red, 0.5);
    Mirrored(self, 0.15, blend, o_visuals, Copied(self));
}
void twl_Object_o_grass_blue_Step_0(CInstance* self, CInstance*) {
    if (Copied(self)) FollowReflection(self);
}

void twl_Object_o_grass_green_Create_0(CInstance* self, CInstance*) {
    Mirrored(self, 0.15, c_lime, o_visuals, Copied(self));
}
void twl_Object_o_grass_green_Step_0(CInstance* self, CInstance*) {
    if (Copied(self)) FollowReflection(self);
}

void twl_Object_o_grass_orange_Create_0(CInstance* self, CInstance*) { Plain(self, 0.15, c_orange); }
void twl_Object_o_grass_holy_Create_0(CInstance* self, CInstance*) { Plain(self, 0.2, kHoly); }
void twl_Object_o_grass_red_down_Create_0(CInstance* self, CInstance*) { Plain(self, 0.15, c_red); }
void twl_Object_o_grass_red_up_Create_0(CInstance* self, CInstance*) { Plain(self, 0.15, c_red); }

void twl_Object_o_grass_water_Create_0(CInstance* self, CInstance*) { Mirrored(self, 0.15, c_green, o_visuals); }
void twl_Object_o_grass_water_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }

// A random still frame, faint.
void twl_Object_o_bush_Create_0(CInstance* self, CInstance*) {
    StartSway(self, 0, c_green);
    SetAlpha(self, 0.35);
    SetWholeRandomFrame(self);
    MakeReflection(self, o_visuals);
}
void twl_Object_o_bush_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }

void twl_Object_o_anemona_bottom_Create_0(CInstance* self, CInstance*) { Mirrored(self, 0.2, c_red, o_enemy); }
void twl_Object_o_anemona_bottom_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }
void twl_Object_o_anemona_top_Create_0(CInstance* self, CInstance*) { Mirrored(self, 0.2, c_red, o_enemy); }
void twl_Object_o_anemona_top_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }
