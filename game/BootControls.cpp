// The control owner o_ACS_control: the game's seven actions with their default keys and gamepad
// inputs, the player's saved mapping over them, and the control state brought up to date at the
// end of every step.
#include "GameApi.h"

// Created once in the start room and persistent, so it serves every room of the game.
void twl_Object_o_ACS_control_Create_0(CInstance* self, CInstance* other) {
    game::Script(twl_Script_ACS_init, self, other);
    constexpr double gp_face1 = 32769, gp_face3 = 32771, gp_select = 32777, gp_axislh = 32785, gp_axislv = 32786;
    game::Script(twl_Script_ACS_defineControl, self, other, {"left", 37, gp_axislh, -1});
    game::Script(twl_Script_ACS_defineControl, self, other, {"right", 39, gp_axislh, 1});
    game::Script(twl_Script_ACS_defineControl, self, other, {"up", 38, gp_axislv, -1});
    game::Script(twl_Script_ACS_defineControl, self, other, {"down", 40, gp_axislv, 1});
    game::Script(twl_Script_ACS_defineControl, self, other, {"jump", 90, gp_face1});
    game::Script(twl_Script_ACS_defineControl, self, other, {"action", 88, gp_face3});
    game::Script(twl_Script_ACS_defineControl, self, other, {"inventory", 32, gp_select});
    game::Script(twl_Script_ACS_loadConfig, self, other, {"settings"});
}

// End step: after every question of the step has been asked.
void twl_Object_o_ACS_control_Step_2(CInstance* self, CInstance* other) {
    game::Script(twl_Script_ACS_update, self, other);
}
