// Heaven's marks, which glow brighter (and show their other frame, and with it their other mask)
// while the player's soul is abroad; the solar hazards' noise and water, which kill on contact;
// and the shades the death effect leaves behind it, which fade out by themselves.
#include "GameApi.h"

using namespace game;

void twl_Object_o_heaven_mark_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetAlpha(self, 0.2);
    SetBlend(self, c_aqua);
}

// A new alpha every step: the mark flickers.
void twl_Object_o_heaven_mark_Step_0(CInstance* self, CInstance*) {
    if (Exists(o_kill)) {
        SetAlpha(self, 0.3 + Random(self, 0.2));
        SetFrame(self, 0);
    } else {
        SetAlpha(self, Random(self, 0.3));
        SetFrame(self, 1);
    }
}

void twl_Object_o_solar_noise_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0.5); }

// Each small block starts at its own point of the animation.
void twl_Object_o_solar_small_noise_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, Random(self, V(self, VAR_image_number)));
}

void twl_Object_o_solar_water_Create_0(CInstance* self, CInstance*) { SetImageSpeed(self, 0.2); }

void twl_Object_o_shade_Step_0(CInstance* self, CInstance*) { Script(twl_Script_disap, self, self, {0.05}); }
