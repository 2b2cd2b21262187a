// The game's opening: the zone that starts it, the thief who carries the friend's reflection away,
// the friend's talk with the player, and the two flickering reflection figures.
#include <cmath>

#include "GameApi.h"
#include "GraveyardFight.h"

using namespace game;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The stealing figure's states (`act`): waiting for the zone, rising to the reflection, sinking
// with it.
constexpr double kDeathWaiting = 0, kDeathRising = 1, kDeathSinking = 2;

// Both figures flicker between half and full opacity, a new value every step.
void FlickerHalf(CInstance* self, CInstance* other) { Set(self, VAR_image_alpha, 0.5 + Random(self, 0.5)); }

// The friend's talk after the theft, line by line: who speaks and what.
struct Line {
    int speaker;
    const char* text;
};
constexpr Line kFriendTalk[] = {
    {o_player, "Damn!"},
    {o_player, "Someone stole#your Reflection!"},
    {o_freind, "Oh no!"},
    {o_freind, "Kill me, please!"},
    {o_freind, "I won't be able#to survive without it."},
    {o_player, "It isn't time#to die yet."},
    {o_player, "I'll surely#find it!"},
    {o_freind, "But how?"},
    {o_freind, "You can't pass through#the mirror Surface."},
    {o_player, "I'll become a vampire..."},
    {o_freind, "What!?"},
    {o_player, "Then I won't#be reflected in mirors."},
    {o_player, "And I could go#beneath the Surface."},
    {o_freind, "But..."},
    {o_player, "Everything will be all right."},
    {o_player, "Trust me and stay here."},
};

}  // namespace

// ---- The zone that starts the opening ------------------------------------------------------------

void twl_Object_o_first_dialogue_Create_0(CInstance* self, CInstance*) { Set(self, VAR_act, 0); }

void twl_Object_o_first_dialogue_Collision_0(CInstance* self, CInstance* other) {
    With(self, other, o_death_start, [](CInstance* thief, CInstance* o) { Call(thief, o, FUNC_event_user, {0}); });
    Set(other, VAR_side, -1);
    Set(other, VAR_control, 0);
    Script(twl_Script_Q_set, self, other, {"intro"});
    Destroy(self);
}

// Once the opening has been seen, its actors and the zone are gone at every room start.
void twl_Object_o_first_dialogue_Other_4(CInstance* self, CInstance* other) {
    if (!Flag(Script(twl_Script_Q_check, self, other, {"intro"}))) return;
    With(self, other, o_death_start, [](CInstance* thief, CInstance*) { Destroy(thief); });
    With(self, other, o_stolen_reflection, [](CInstance* figure, CInstance*) { Destroy(figure); });
    Destroy(self);
}

// ---- The thief ------------------------------------------------------------------------------------

void twl_Object_o_death_start_Create_0(CInstance* self, CInstance* other) {
    Set(self, VAR_image_speed, 0.2);
    const Val tint = Call(self, other, FUNC_make_colour_rgb, {150, 40, 255});
    Set(self, VAR_image_blend, tint);
    Set(self, VAR_sword_blend, tint);
    Set(self, VAR_sword_index, 0);
    Set(self, VAR_dir_float, 0);
    Set(self, VAR_act, kDeathWaiting);
}

// Started by the zone: two seconds' wait.
void twl_Object_o_death_start_Other_10(CInstance* self, CInstance*) { SetAlarm(self, 0, 60); }

void twl_Object_o_death_start_Alarm_0(CInstance* self, CInstance*) { Set(self, VAR_act, kDeathRising); }

// Rises 2 pixels a step to the reflection, then sinks 2 a step carrying it until below its start.
void twl_Object_o_death_start_Step_0(CInstance* self, CInstance* other) {
    Set(self, VAR_dir_float, V(self, VAR_dir_float) + 4);
    CInstance* reflection = Find(o_stolen_reflection);
    if (!reflection) return;
    if (Eq(V(self, VAR_act), kDeathRising)) {
        if (Above(V(self, VAR_y), V(reflection, VAR_y))) {
            Set(self, VAR_y, V(self, VAR_y) - 2);
        } else {
            Set(self, VAR_act, kDeathSinking);
            With(self, other, o_stolen_reflection, [](CInstance* figure, CInstance*) {
                Set(figure, VAR_sprite_index, spr_hero_jump_r);
                Set(figure, VAR_image_speed, 0.2);
            });
            Sound(self, snd_stealth);
        }
    }
    if (Eq(V(self, VAR_act), kDeathSinking)) {
        const double y = V(self, VAR_y) + 2;
        Set(self, VAR_y, y);
        With(self, other, o_stolen_reflection, [&](CInstance* figure, CInstance*) { Set(figure, VAR_y, y); });
        if (Above(y, V(self, VAR_ystart))) {
            With(self, other, o_freind,
                 [](CInstance* friend_, CInstance* o) { Call(friend_, o, FUNC_event_user, {1}); });
            Destroy(self);
        }
    }
}

// The body and the sword over it, bobbing by -2 to 1 pixels.
void twl_Object_o_death_start_Draw_0(CInstance* self, CInstance*) {
    const double bob = std::floor(2 * std::sin(V(self, VAR_dir_float) * kPi / 180.0));
    game::graveyard::DrawFigureWithSword(self, bob);
}

void twl_Object_o_death_start_Destroy_0(CInstance*, CInstance*) {}

// ---- The stolen reflection and the friend ----------------------------------------------------------

void twl_Object_o_stolen_reflection_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_image_speed, 0.15);
    Set(self, VAR_height, 18);
}

void twl_Object_o_stolen_reflection_Step_0(CInstance* self, CInstance* other) { FlickerHalf(self, other); }

void twl_Object_o_freind_Create_0(CInstance* self, CInstance* other) {
    Set(self, VAR_image_blend, Call(self, other, FUNC_merge_colour, {c_red, c_white, 0.5}));
    Set(self, VAR_image_speed, 0.15);
    Set(self, VAR_height, 18);
}

// Run by the thief as it leaves: the talk.
void twl_Object_o_freind_Other_11(CInstance* self, CInstance* other) {
    const Val box = Script(twl_Script_dlg_create, self, other);
    for (const Line& line : kFriendTalk) Script(twl_Script_dlg_add_text, self, other, {box, line.speaker, line.text});
    Script(twl_Script_dlg_start, self, other, {box});
}

// Run by the box after the last line: the camera and control go back to the player.
void twl_Object_o_freind_Other_10(CInstance* self, CInstance* other) {
    With(self, other, o_viewer, [](CInstance* camera, CInstance*) { Set(camera, VAR_obj, o_player); });
    With(self, other, o_player, [](CInstance* player, CInstance*) { Set(player, VAR_control, 1); });
}

// ---- The player's reflection figure ------------------------------------------------------------------

void twl_Object_o_my_reflection_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_image_speed, 0.15);
    SetAlarm(self, 0, 5);
    Set(self, VAR_height, 18);
}

void twl_Object_o_my_reflection_Step_0(CInstance* self, CInstance* other) { FlickerHalf(self, other); }

// Every 5 steps, once the player owns the reflector and while the fake reflection is absent, a noise
// particle drifts off to the left and up.
void twl_Object_o_my_reflection_Alarm_0(CInstance* self, CInstance* other) {
    SetAlarm(self, 0, 5);
    if (!Flag(GlobalReal(GLOBAL_IS_REFLECTOR)) || Exists(o_refake)) return;
    CInstance* noise = Make(o_refake_noise, self->m_x, self->m_y);
    if (!noise) return;
    Set(noise, VAR_direction, 150 + Random(self, 60));
    Set(noise, VAR_speed, 1 + Random(self, 1));
    Set(noise, VAR_gravity_direction, 90);
    Set(noise, VAR_gravity, 0.025);
    Set(noise, VAR_depth, V(self, VAR_depth) + 5);
}
