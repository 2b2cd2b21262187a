// o_menu_control: the title screen's set-up, its intro (black, the rising tone, the flash), the
// five-item main menu and what each item does; the controls page is MenuControls.cpp, the
// drawing MenuDraw.cpp.
#include <cmath>

#include "MenuCommon.h"

using namespace game;
using namespace menu;

namespace {

// Runs the title screen as a state machine on `act`. Create_0 fills the item list, resets the
// progress values and starts the timers; alarm 1 moves from silence to the tone, and Step_0
// carries on through the flash to the menu. Choosing an item either acts on the spot or calls
// LeaveMenu, after which alarm 2 makes the fade and Other_10 carries out the choice still held in
// `select`. These numbers are both positions in the `menu` list and values of `select`, so the
// order of the labels in Create_0 must match them.
constexpr int kNewJourney = 0, kContinue = 1, kWindowMode = 2, kControls = 3, kExit = 4;

bool Fullscreen(CInstance* self) { return Flag(Call(self, self, FUNC_window_get_fullscreen)); }
// The label names the mode the item switches to, the opposite of the current one.
const char* WindowModeLabel(CInstance* self) { return Fullscreen(self) ? "To Window" : "To Fullscreen"; }

// The save file in the working folder, as the step and the user event name it.
Val SaveFile(CInstance* self) {
    Val folder = Get(self, VAR_working_directory);
    const char* path = folder.Text() ? folder.Text() : "";
    Val out(path);
    // The 9 is the length of "save.data" and has to change with the name.
    Value_AppendString(out.Raw(), "save.data", 9);
    return out;
}
bool FileExists(CInstance* self, const Val& name) { return Flag(Call(self, self, FUNC_file_exists, {name})); }

// A choice that leaves the menu: the chosen item blinks, the music fades, the fade-out follows.
void LeaveMenu(CInstance* self) {
    // Leaving kMainMenu also stops MainMenuStep, so the cursor cannot move in the 60 steps before
    // the fade or while it runs.
    SetV(self, VAR_act, menu_control::kLeaving);
    SetAlarm(self, 2, 60);
    SetAlarm(self, 3, 3);
    Script(twl_Script_play_music, self, self, {-1});
    Sound(self, snd_menu_select);
}

void MoveCursor(CInstance* self, int by) {
    double select = V(self, VAR_select) + by;
    const double count = V(self, VAR_max_menu);
    // The skip comes before the wrap and goes on in the same direction: without a save, down from
    // 0 gives 2 and up from 2 gives 0. Wrapping turns 5 into 0 and -1 into 4.
    if (Eq(select, kContinue) && Eq(V(self, VAR_allow_load), 0)) select += by;
    if (by > 0 && !Below(select, count)) select = 0;
    if (by < 0 && Below(select, 0)) select = count - 1;
    SetV(self, VAR_select, select);
    Sound(self, snd_death_spikes_shoot);
}

void ToggleWindowMode(CInstance* self) {
    Call(self, self, FUNC_window_set_fullscreen, {Fullscreen(self) ? 0 : 1});
    Call(self, self, FUNC_ini_open, {"settings"});
    // Fullscreen is asked again after the switch, so the setting and the label follow what the
    // window reports, not what was requested.
    Call(self, self, FUNC_ini_write_real, {"DISPLAY", "full", Fullscreen(self) ? 1 : 0});
    Call(self, self, FUNC_ini_close);
    Set(self, VAR_menu, WindowModeLabel(self), kWindowMode);
}

// The main menu's input (phase 2).
void MainMenuStep(CInstance* self) {
    if (Pressed(self, "down") || KeyPressed(self, vk_down)) MoveCursor(self, 1);
    if (Pressed(self, "up") || KeyPressed(self, vk_up)) MoveCursor(self, -1);
    // Read after the cursor moves, so a press in the same step confirms the newly selected item.
    if (!(Pressed(self, "action") || Pressed(self, "jump") || KeyPressed(self, vk_space) || KeyPressed(self, vk_enter)))
        return;
    Sound(self, snd_hero_swapping);
    switch (static_cast<int>(std::trunc(V(self, VAR_select)))) {
        case kNewJourney:
        case kExit: LeaveMenu(self); break;
        case kContinue:
            // The file is looked up again because it may have gone since Create_0; in that case
            // the cursor moves on to the window mode item, and Continue is darkened and skipped
            // from then on.
            if (FileExists(self, SaveFile(self))) {
                LeaveMenu(self);
            } else {
                SetV(self, VAR_select, V(self, VAR_select) + 1);
                SetV(self, VAR_allow_load, 0);
            }
            break;
        case kWindowMode: ToggleWindowMode(self); break;
        case kControls:
            // This state is 4, while the bare kControls of the case label is item 3; the qualifier
            // keeps them apart.
            SetV(self, VAR_act, menu_control::kControls);
            SetV(self, VAR_control_x, 0);
            break;
        default: break;
    }
}

// The end of the intro tone: the flash begins and the menu music starts in place of any area music.
void EndIntro(CInstance* self) {
    Call(self, self, FUNC_audio_stop_sound, {Get(self, VAR_mysnd)});
    Sound(self, snd_menu_flash);
    SetV(self, VAR_act, menu_control::kFlash);
    // The old music has to stop before GLOBAL_MUSIC is overwritten, because the global is what
    // names it here.
    Call(self, self, FUNC_audio_stop_sound, {Global(GLOBAL_MUSIC)});
    SetGlobal(GLOBAL_MUSIC, mfx_menu);
    With(self, self, o_music_player,
         [](CInstance* player, CInstance*) { Set(player, VAR_music, Global(GLOBAL_MUSIC)); });
    Call(self, self, FUNC_audio_play_sound, {Global(GLOBAL_MUSIC), 100, 1});
    Call(self, self, FUNC_audio_sound_gain, {Global(GLOBAL_MUSIC), 1, 0});
}

}  // namespace

void twl_Object_o_menu_control_Create_0(CInstance* self, CInstance*) {
    Script(twl_Script_load_settings, self, self);

    const char* items[] = {"New Journey", "Continue Journey", WindowModeLabel(self), "Controls", "Exit"};
    for (int i = 0; i < 5; ++i) Set(self, VAR_menu, items[i], i);
    SetV(self, VAR_max_menu, 5);
    SetV(self, VAR_menu_space, 16);
    SetV(self, VAR_menu_vis, 1);

    ControlsSetUp(self);

    SetV(self, VAR_select, 0);
    SetAlarm(self, 0, 10);
    SetV(self, VAR_sel_state, 0);
    SetV(self, VAR_allow_load, 0);
    if (FileExists(self, "save.data")) SetV(self, VAR_allow_load, 1);
    if (Eq(V(self, VAR_allow_load), 1)) SetV(self, VAR_select, kContinue);

    SetV(self, VAR_act, menu_control::kSilent);
    SetAlarm(self, 1, 45);
    SetV(self, VAR_dx, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_count, 10);
    SetV(self, VAR_screen_color, c_black);
    SetV(self, VAR_mir_y, 60);

    // A fresh start: the progress globals back to their start values, the progress lists emptied.
    SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
    SetGlobal(GLOBAL_IS_IMMORTAL, 0);
    SetGlobal(GLOBAL_MAX_IMMORTAL, 60);
    SetGlobal(GLOBAL_IMMORTAL, Global(GLOBAL_MAX_IMMORTAL));
    SetGlobal(GLOBAL_SOUL_CONTROL, 1);
    SetGlobal(GLOBAL_IS_REFLECTOR, 0);
    SetGlobal(GLOBAL_IS_REFLEXOR, 0);
    SetGlobal(GLOBAL_IS_SUPERJUMP, 0);
    SetGlobal(GLOBAL_HAVE_TICKET, 0);
    SetGlobal(GLOBAL_DEATH_SPARK, 0);
    SetGlobal(GLOBAL_CHECKPOINT, "");
    for (int list : {GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_SHARD_DS, GLOBAL_MIRROR_SHARDS,
                     GLOBAL_QUEST, GLOBAL_PROGRESS})
        Call(self, self, FUNC_ds_list_clear, {Global(list)});
}

// Sets itself again each time, so the selected item changes between white and grey every 10 steps.
void twl_Object_o_menu_control_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, 10);
    SetV(self, VAR_sel_state, Flag(V(self, VAR_sel_state)) ? 0 : 1);
}

void twl_Object_o_menu_control_Alarm_1(CInstance* self, CInstance*) {
    SetV(self, VAR_act, menu_control::kIntroTone);
    const Val tone = Call(self, self, FUNC_audio_play_sound, {snd_vampire_beep, 100, 1});
    SetV(self, VAR_mysnd, tone);
    // The looping tone starts at zero gain; Step_0 raises it through the handle kept in mysnd.
    Call(self, self, FUNC_audio_sound_gain, {tone, 0, 0});
}

void twl_Object_o_menu_control_Alarm_2(CInstance* self, CInstance*) {
    if (CInstance* fade = Make(o_dark_screen, self->m_x, self->m_y)) Set(fade, VAR_parent, self->m_id);
}

// Blinks the chosen item or the key prompt every 3 steps, and goes on until alarm 3 is set to -1.
void twl_Object_o_menu_control_Alarm_3(CInstance* self, CInstance*) {
    SetV(self, VAR_menu_vis, Flag(V(self, VAR_menu_vis)) ? 0 : 1);
    SetAlarm(self, 3, 3);
}

void twl_Object_o_menu_control_Alarm_4(CInstance* self, CInstance*) { SetV(self, VAR_angry_index, 0); }

// The checks run in order and read `act` afresh, so a phase that ends hands over within the same
// step: EndIntro is followed at once by the first flash step.
void twl_Object_o_menu_control_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_act), menu_control::kIntroTone)) {
        const double dx = V(self, VAR_dx);
        if (Below(dx, 24)) {
            SetV(self, VAR_dx, dx + 0.5);
            const Val tone = Get(self, VAR_mysnd);
            // dx takes 48 steps to reach 24, in which the gain climbs from about 0.22 to 1 and the
            // pitch from about 1.02 to 1.8.
            Call(self, self, FUNC_audio_sound_gain, {tone, (dx + 0.5) / 30 + 0.2, 0});
            Call(self, self, FUNC_audio_sound_pitch, {tone, (dx + 0.5) / 30 + 1});
        } else {
            EndIntro(self);
        }
    }
    if (Eq(V(self, VAR_act), menu_control::kFlash)) {
        const double count = V(self, VAR_count);
        // Starting from 10, ten steps count down and the eleventh opens the menu.
        if (Above(count, 0)) {
            SetV(self, VAR_count, count - 1);
        } else {
            SetV(self, VAR_act, menu_control::kMainMenu);
            SetV(self, VAR_depth, 100);  // from now on behind the room's decor
        }
        SetV(self, VAR_screen_color, Eq(V(self, VAR_screen_color), 0) ? c_white : c_black);
    }
    if (Eq(V(self, VAR_act), menu_control::kMainMenu)) {
        MainMenuStep(self);
        // The return also keeps the press that opened the controls page from reaching ChooseColumn
        // in this step.
        return;  // the logo does not bob while the main menu waits
    }
    if (ControlsStep(self)) return;
    Script(twl_Script_twist, self, self, {3});
}

// Run by the fade-out once the screen is black: carries the leaving choice out.
void twl_Object_o_menu_control_Other_10(CInstance* self, CInstance*) {
    switch (static_cast<int>(std::trunc(V(self, VAR_select)))) {
        case kExit: Call(self, self, FUNC_game_end); break;
        case kContinue: Script(twl_Script_load_progress, self, self, {room_game}); break;
        case kNewJourney: {
            const Val save = SaveFile(self);
            if (FileExists(self, save)) {
                Call(self, self, FUNC_file_delete, {save});
                // A save that outlives its deletion would come back on "Continue Journey".
                if (FileExists(self, save))
                    Call(self, self, FUNC_show_debug_message, {"New Journey: save.data could not be deleted"});
            }
            // Create_0 has already reset the progress values, so what remains for a new game is to
            // move to the next room.
            Call(self, self, FUNC_room_goto_next);
            break;
        }
        default: break;
    }
}

void twl_Object_o_menu_control_KeyPress_27(CInstance* self, CInstance*) { Call(self, self, FUNC_game_end); }
