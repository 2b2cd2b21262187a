// The blasts the digital dimension's bombs, shards and electric bullets burst into: each kills on
// contact while its animation runs and is gone at its end. Their makers may change the sprite and
// the colour right after making one.
#include "GameApi.h"

using namespace game;

void twl_Object_o_seller_explosion_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {c_aqua, c_blue, 0.6}).Real());
}
void twl_Object_o_seller_explosion_Other_7(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_jelly_explosion_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_count, 2);
    SetBlend(self, c_aqua);
    SetAlpha(self, 0.5);
}
void twl_Object_o_jelly_explosion_Other_7(CInstance* self, CInstance*) { Destroy(self); }
