// The small lights of the world. Every light that can hurt a vampire player is a child of o_light:
// the light fish's round glow, the unused underground glow, candle lights, firefly flares and
// acid explosions. Each flickers by drawing a fresh alpha every step. Candles keep a deadly mirror
// image and their light can be put out (by the vampire boss) and relit; the magenta death lights
// around the coffin are decor that the coffin switches on.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kCandleFade = 0.1;     // a candle light going out loses this much a step
constexpr double kLightOffset = 4;      // a candle's light burns this far above it
constexpr double kFlareBlink = 15;      // steps a firefly flare and a death light blink
constexpr double kExplosionHeard = 96;  // an acid explosion is heard this far outside the view

double PaleYellow(CInstance* self) { return Call(self, self, FUNC_merge_colour, {c_yellow, c_white, 0.4}).Real(); }

// image_alpha = base + random(spread), drawn afresh every step.
void FlickerAlpha(CInstance* self, double base, double spread) { SetAlpha(self, base + Random(self, spread)); }

// A light that starts at alpha 0.3 in its colour, with `die` as given.
void Light(CInstance* self, double blend, double die) {
    SetAlpha(self, 0.3);
    SetBlend(self, blend);
    SetV(self, VAR_die, die);
}
// A blinking light is shown one step and hidden the next.
void BlinkWhen(CInstance* self, bool blinking) {
    if (blinking) SetVisible(self, !self->m_visible);
}

}  // namespace

void twl_Object_o_light_round_Create_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.5);
    SetBlend(self, PaleYellow(self));
    MakeReflection(self, o_light);
}
void twl_Object_o_light_round_Step_0(CInstance* self, CInstance*) {
    FlickerAlpha(self, 0.3, 0.2);
    FollowReflection(self);
}

void twl_Object_o_light_underground_Create_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.5);
    SetBlend(self, c_orange);
}
void twl_Object_o_light_underground_Step_0(CInstance* self, CInstance*) { FlickerAlpha(self, 0.3, 0.2); }

void twl_Object_o_light_candle_Create_0(CInstance* self, CInstance*) {
    SetAlpha(self, 0.3);
    SetBlend(self, PaleYellow(self));
    MakeReflection(self, o_light);
    SetV(self, VAR_alpha, 1);
    SetV(self, VAR_die, 0);
}
// A light going out fades to nothing in 10 steps and stays, invisible but still a light, until
// its candle relights it.
void twl_Object_o_light_candle_Step_0(CInstance* self, CInstance*) {
    const double alpha = V(self, VAR_alpha);
    SetAlpha(self, alpha * (0.2 + Random(self, 0.1)));
    FollowReflection(self);
    if (Flag(V(self, VAR_die)) && Above(alpha, 0)) SetV(self, VAR_alpha, alpha - kCandleFade);
}

void twl_Object_o_candle_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetBlend(self, c_dkgray);
    MakeReflection(self, o_enemy);  // the candle's mirror image kills
    CInstance* light = Make(o_light_candle, self->m_x, self->m_y - kLightOffset);
    SetV(self, VAR_light, light ? light->m_id : noone);
    if (light) SetV(light, VAR_parent, self->m_id);
}
void twl_Object_o_candle_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }
// Relit.
void twl_Object_o_candle_Other_10(CInstance* self, CInstance*) {
    SetSprite(self, spr_candle);
    With(self, self, Target(V(self, VAR_light)), [](CInstance* light, CInstance*) {
        Set(light, VAR_alpha, 1);
        Set(light, VAR_die, 0);
    });
}

// Steady until its firefly starts the alarm, then blinking for 15 steps, then gone.
void twl_Object_o_light_firefly_Create_0(CInstance* self, CInstance*) { Light(self, c_yellow, 0); }
void twl_Object_o_light_firefly_Step_0(CInstance* self, CInstance*) {
    FlickerAlpha(self, 0.2, 0.1);
    BlinkWhen(self, Flag(V(self, VAR_die)));
}
void twl_Object_o_light_firefly_Alarm_0(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_die))) {
        Destroy(self);
        return;
    }
    SetV(self, VAR_die, 1);
    SetAlarm(self, 0, kFlareBlink);
}

// Five frames at half speed: 10 steps of light, heard only near the view and once at a time.
void twl_Object_o_acid_explosion_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_yellow);
    SetAlpha(self, 0.5);
    SetImageSpeed(self, 0.5);
    if (Flag(Script(twl_Script_in_view, self, self, {kExplosionHeard})) &&
        !Flag(Call(self, self, FUNC_audio_is_playing, {snd_light_explode})))
        Sound(self, snd_light_explode);
}
void twl_Object_o_acid_explosion_Other_7(CInstance* self, CInstance*) { Destroy(self); }

// Hidden until switched on; then 15 steps of blinking and shown steadily.
void twl_Object_o_death_light_Create_0(CInstance* self, CInstance*) { Light(self, c_fuchsia, 1); }
void twl_Object_o_death_light_Step_0(CInstance* self, CInstance*) {
    FlickerAlpha(self, 0.2, 0.2);
    BlinkWhen(self, !Flag(V(self, VAR_die)));
}
void twl_Object_o_death_light_Other_10(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kFlareBlink);
    SetV(self, VAR_die, 0);
}
void twl_Object_o_death_light_Alarm_0(CInstance* self, CInstance*) {
    SetV(self, VAR_die, 1);
    SetVisible(self, true);
}
