// The controls page of o_menu_control: the eight columns (back and the seven actions), choosing a
// column, and binding a new keyboard key to an action, refused when another action holds the key.
#include "MenuCommon.h"

using namespace game;
using namespace menu;

namespace {

// Lets the player give each action a new keyboard key, one action per column. ControlsSetUp copies
// the table into indexed variables on the menu instance, where the drawing code reads the titles,
// pad names and hints; ControlsStep then picks a handler by `act`. ChooseColumn moves the
// selection and passes control to WaitForKey, which either binds the pressed key and hands back to
// the column choice, or shows a refusal and goes on waiting.
struct Column {
    const char* title;
    const char* gamepad;
    const char* action;
    const char* hint;
};

// Column 0 must stay the way back: ChooseColumn leaves the page on it, and the drawing skips its
// gamepad and key lines. The other columns carry the action name that the ACS scripts take.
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
// Indices into kPrompts; 0 is both the normal prompt and the sign that no refusal is showing.
constexpr int kImpossible = 1, kAlreadyDefined = 2, kError = 3;

// The refusal stays for 30 steps, until alarm 4 sets angry_index back to 0; WaitForKey takes no
// key in that time.
void Refuse(CInstance* self, int prompt) {
    SetV(self, VAR_angry_index, prompt);
    SetAlarm(self, 4, 30);
    Sound(self, snd_menu_cancel);
}

bool Confirmed(CInstance* self) {
    return Pressed(self, "action") || Pressed(self, "jump") || KeyPressed(self, vk_space) || KeyPressed(self, vk_enter);
}

// Phase 4: choosing a column. True when the step ends here.
bool ChooseColumn(CInstance* self) {
    const double selected = V(self, VAR_select_control);
    const double shown = V(self, VAR_control_x);
    // Each step covers a quarter of the remaining way, so a move from column 0 to 1 shows 0.25,
    // then 0.4375, and so on.
    if (!Eq(shown, selected)) SetV(self, VAR_control_x, shown + (selected - shown) * 0.25);

    if ((Pressed(self, "right") || KeyPressed(self, vk_right)) &&
        Below(V(self, VAR_select_control), V(self, VAR_max_control) - 1)) {
        SetV(self, VAR_select_control, V(self, VAR_select_control) + 1);
        Sound(self, snd_death_spikes_shoot);
    }
    if ((Pressed(self, "left") || KeyPressed(self, vk_left)) && Above(V(self, VAR_select_control), 0)) {
        SetV(self, VAR_select_control, V(self, VAR_select_control) - 1);
        Sound(self, snd_death_spikes_shoot);
    }
    if (!Confirmed(self)) return false;
    Sound(self, snd_hero_swapping);
    if (!Eq(V(self, VAR_select_control), 0)) {
        SetV(self, VAR_act, menu_control::kKeyWait);
        SetAlarm(self, 3, 3);  // the prompt blinks
        // Ending the step here keeps ControlsStep from running WaitForKey at once, which would
        // take the confirming key press as the new binding.
        return true;
    }
    SetV(self, VAR_act, menu_control::kMainMenu);
    return false;
}

// Phase 5: waiting for a key. True when the step ends here.
bool WaitForKey(CInstance* self) {
    if (!Eq(V(self, VAR_angry_index), 0) || !KeyPressed(self, vk_anykey)) return false;
    const Val key = Get(self, VAR_keyboard_key);
    const Val action = Get(self, VAR_control_key, static_cast<int32_t>(V(self, VAR_select_control)));

    if (Flag(Script(twl_Script_ACS_checkKey, self, self, {key, action}))) {
        Refuse(self, kAlreadyDefined);
        return true;
    }
    if (Eq(key.Real(), vk_escape)) {
        Refuse(self, kImpossible);
    } else if (Flag(Script(twl_Script_ACS_defineKey, self, self, {"key", action, key}))) {
        Script(twl_Script_ACS_saveConfig, self, self, {"settings"});
        Sound(self, snd_hero_swapping);
        SetV(self, VAR_act, menu_control::kControls);
        // Stops the blinking; menu_vis may be 0 at this moment, and the page would then lack its
        // keyboard icon, so it is set to 1 as well.
        SetAlarm(self, 3, -1);
        SetV(self, VAR_menu_vis, 1);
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
        Set(self, VAR_control, c.title, i);
        Set(self, VAR_control_joy, c.gamepad, i);
        Set(self, VAR_control_key, c.action, i);
        Set(self, VAR_control_hint, c.hint, i);
        ++i;
    }
    SetV(self, VAR_max_control, i);
    SetV(self, VAR_control_x, 0);
    SetV(self, VAR_select_control, 0);
    i = 0;
    for (const char* prompt : kPrompts) Set(self, VAR_angry_text, prompt, i++);
    SetV(self, VAR_angry_index, 0);
}

bool ControlsStep(CInstance* self) {
    if (Eq(V(self, VAR_act), menu_control::kControls) && ChooseColumn(self)) return true;
    if (Eq(V(self, VAR_act), menu_control::kKeyWait)) return WaitForKey(self);
    return false;
}

}  // namespace menu
