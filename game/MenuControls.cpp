// The controls page of o_menu_control: the eight columns (back and the seven actions), choosing a
// column, and binding a new keyboard key to an action, refused when another action holds the key.
#include "MenuCommon.h"

using namespace menu;

namespace {

struct Column {
    const char* title;
    const char* gamepad;
    const char* action;
    const char* hint;
};

constexpr Column kColumns[] = {
    {"back", "", "", "Return to the main menu"},
    {"LEFT", "l-stick left", "left", "Move character/soul/dialogue/teleporter left"},
    {"RIGHT", "l-stick right", "right", "Move character/soul/dialogue/teleporter right"},
    {"UP", "l-stick up", "up", "Move soul up"},
    {"DOWN", "l-stick down", "down", "Move soul down"},
    {"JUMP", "A button", "jump", "Character jump"},
    {"ACTION", "X button", "action", "Use abilities, skip dialogues, teleport"},
    {"INVENTORY", "Y button", "inventory", "Access inventory (not pause!)"},
};

// The prompt while waiting for a key, then the three refusals.
constexpr const char* kPrompts[] = {"PRESS KEY", "IMPOSSIBLE INPUT", "ALREADY DEFINED", "ERROR"};
constexpr int kImpossible = 1, kAlreadyDefined = 2, kError = 3;

double R(CInstance* self, int row) { return game::Real(self, row); }
void S(CInstance* self, int row, const Val& v) { game::Set(self, row, v); }

void Refuse(CInstance* self, int prompt) {
    S(self, VAR_angry_index, prompt);
    self->m_alarm[4] = 30;
    PlaySound(self, snd_menu_cancel);
}

bool Confirmed(CInstance* self) {
    return Pressed(self, "action") || Pressed(self, "jump") || KeyPressed(self, 32) || KeyPressed(self, 13);
}

// Phase 4: choosing a column. True when the step ends here.
bool ChooseColumn(CInstance* self) {
    const double selected = R(self, VAR_select_control);
    const double shown = R(self, VAR_control_x);
    if (!Eq(shown, selected)) S(self, VAR_control_x, shown + (selected - shown) * 0.25);

    if ((Pressed(self, "right") || KeyPressed(self, 39)) &&
        Below(R(self, VAR_select_control), R(self, VAR_max_control) - 1)) {
        S(self, VAR_select_control, R(self, VAR_select_control) + 1);
        PlaySound(self, snd_death_spikes_shoot);
    }
    if ((Pressed(self, "left") || KeyPressed(self, 37)) && Above(R(self, VAR_select_control), 0)) {
        S(self, VAR_select_control, R(self, VAR_select_control) - 1);
        PlaySound(self, snd_death_spikes_shoot);
    }
    if (!Confirmed(self)) return false;
    PlaySound(self, snd_hero_swapping);
    if (!Eq(R(self, VAR_select_control), 0)) {
        S(self, VAR_act, 5);
        self->m_alarm[3] = 3;  // the prompt blinks
        return true;
    }
    S(self, VAR_act, 2);
    return false;
}

// Phase 5: waiting for a key. True when the step ends here.
bool WaitForKey(CInstance* self) {
    if (!Eq(R(self, VAR_angry_index), 0) || !KeyPressed(self, 1)) return false;
    const Val key = game::Get(self, VAR_keyboard_key);
    const Val action = game::Get(self, VAR_control_key, static_cast<int32_t>(R(self, VAR_select_control)));

    if (True(game::Script(twl_Script_ACS_checkKey, self, self, {key, action}))) {
        Refuse(self, kAlreadyDefined);
        return true;
    }
    if (Eq(key.Real(), 27)) {
        Refuse(self, kImpossible);
    } else if (True(game::Script(twl_Script_ACS_defineKey, self, self, {"key", action, key}))) {
        game::Script(twl_Script_ACS_saveConfig, self, self, {"settings"});
        PlaySound(self, snd_hero_swapping);
        S(self, VAR_act, 4);
        self->m_alarm[3] = -1;
        S(self, VAR_menu_vis, 1);
    } else {
        Refuse(self, kError);
    }
    return false;
}

}  // namespace

namespace menu {

void ControlsSetUp(CInstance* self) {
    int i = 0;
    for (const Column& c : kColumns) {
        game::Set(self, VAR_control, c.title, i);
        game::Set(self, VAR_control_joy, c.gamepad, i);
        game::Set(self, VAR_control_key, c.action, i);
        game::Set(self, VAR_control_hint, c.hint, i);
        ++i;
    }
    S(self, VAR_max_control, i);
    S(self, VAR_control_x, 0);
    S(self, VAR_select_control, 0);
    i = 0;
    for (const char* prompt : kPrompts) game::Set(self, VAR_angry_text, prompt, i++);
    S(self, VAR_angry_index, 0);
}

bool ControlsStep(CInstance* self) {
    if (Eq(R(self, VAR_act), 4) && ChooseColumn(self)) return true;
    if (Eq(R(self, VAR_act), 5)) return WaitForKey(self);
    return false;
}

}  // namespace menu
