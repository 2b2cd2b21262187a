// The simplest deadly things of the levels: spikes and acid. Touching any of them kills through the
// player's contact with o_enemy; these events give them their look. Castle spikes keep a deadly
// mirrored copy on the other side of the mirror line.
#include "GameApi.h"

using namespace game;

namespace {

void CastleSpikesCreate(CInstance* self) {
    SetV(self, VAR_image_blend, c_red);
    Script(twl_Script_create_reflection, self, self, {o_enemy});
}

// Purple below the mirror line, the sky's mix above it (and on it); one frame, chosen once.
void SpikesCreate(CInstance* self) {
    if (V(self, VAR_y) > GlobalReal(GLOBAL_MIRROR_EDGE) + g_MathEpsilon)
        SetV(self, VAR_image_blend, Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}));
    else SetV(self, VAR_image_blend, Call(self, self, FUNC_merge_colour, {c_aqua, c_blue, 0.3}));
    SetV(self, VAR_image_speed, 0);
    SetV(self, VAR_image_index, Call(self, self, FUNC_irandom, {Get(self, VAR_image_number)}));
}

void AcidCreate(CInstance* self) {
    SetV(self, VAR_image_speed, 0.15);
    SetV(self, VAR_image_blend, c_lime);
    SetV(self, VAR_image_alpha, 0.75);
}

}  // namespace

void twl_Object_o_castle_spikes_bottom_Create_0(CInstance* self, CInstance*) { CastleSpikesCreate(self); }
void twl_Object_o_castle_spikes_bottom_Step_0(CInstance* self, CInstance* other) {
    Script(twl_Script_handle_reflection, self, other);
}
void twl_Object_o_castle_spikes_top_Create_0(CInstance* self, CInstance*) { CastleSpikesCreate(self); }
void twl_Object_o_castle_spikes_top_Step_0(CInstance* self, CInstance* other) {
    Script(twl_Script_handle_reflection, self, other);
}

void twl_Object_o_spikes_bottom_Create_0(CInstance* self, CInstance*) { SpikesCreate(self); }
void twl_Object_o_spikes_top_Create_0(CInstance* self, CInstance*) { SpikesCreate(self); }

void twl_Object_o_acid_bottom_Create_0(CInstance* self, CInstance*) { AcidCreate(self); }
void twl_Object_o_acid_top_Create_0(CInstance* self, CInstance*) { AcidCreate(self); }
