// The control owner o_ACS_control: the game's seven actions with their default keys and gamepad
// inputs, the player's saved mapping over them, and the control state brought up to date at the
// end of every step.
#include "GameApi.h"

using namespace game;

// Created once in the start room and persistent, so it serves every room of the game.
void twl_Object_o_ACS_control_Create_0(CInstance* self, CInstance* other) {
    Script(twl_Script_ACS_init, self, other);
    Script(twl_Script_ACS_defineControl, self, other, {"left", vk_left, gp_axislh, -1});
    Script(twl_Script_ACS_defineControl, self, other, {"right", vk_right, gp_axislh, 1});
    Script(twl_Script_ACS_defineControl, self, other, {"up", vk_up, gp_axislv, -1});
    Script(twl_Script_ACS_defineControl, self, other, {"down", vk_down, gp_axislv, 1});
    Script(twl_Script_ACS_defineControl, self, other, {"jump", 'Z', gp_face1});
    Script(twl_Script_ACS_defineControl, self, other, {"action", 'X', gp_face3});
    Script(twl_Script_ACS_defineControl, self, other, {"inventory", vk_space, gp_select});
    Script(twl_Script_ACS_loadConfig, self, other, {"settings"});
}

// End step: after every question of the step has been asked.
void twl_Object_o_ACS_control_Step_2(CInstance* self, CInstance* other) { Script(twl_Script_ACS_update, self, other); }
