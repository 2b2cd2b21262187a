// The player's user events: the respawn after a death, the return to play after a revive or a
// scene, and the five ability grants (vampire form, immortality, reflector, reflexor, super jump).
#include "Story.h"

using namespace game;

namespace {

void DestroyAll(CInstance* self, int32_t object) {
    With(self, self, object, [](CInstance* i, CInstance*) { Destroy(i); });
}
void FollowPlayer(CInstance* self) {
    With(self, self, o_viewer, [](CInstance* viewer, CInstance* player) { SetV(viewer, VAR_obj, player->m_id); });
}

// Sets the quest flag on the first grant only; whether it was already set.
bool FirstGrant(CInstance* self, const char* flag) {
    if (Flag(Script(twl_Script_Q_check, self, self, {flag}))) return false;
    Script(twl_Script_Q_set, self, self, {flag});
    return true;
}

}  // namespace

void twl_Object_o_player_Other_10(CInstance* self, CInstance*) {
    SetVisible(self, true);
    SetV(self, VAR_control, 1);
    SetV(self, VAR_charge, 0);
    SetV(self, VAR_reflexor, -1);
    SetV(self, VAR_die, 0);
    Script(twl_Script_load_progress, self, self);
}

void twl_Object_o_player_Other_11(CInstance* self, CInstance*) {
    if (CInstance* kill = Find(o_kill))
        if (!Eq(V(kill, VAR_action), 10)) return;
    SetVisible(self, true);
    SetV(self, VAR_control, 1);
    SetV(self, VAR_die, 0);
    if (Count(o_refake) == 0 && Count(o_smilescreen) == 0) FollowPlayer(self);
}

void twl_Object_o_player_Other_12(CInstance* self, CInstance*) {
    SetGlobal(GLOBAL_IS_VAMPIRE, 1);
    SetV(self, VAR_is_vampire, 1);
    SetV(self, VAR_max_jump, 2);
    SetBlend(self, c_gray);
    struct Pair {
        int row, left, right;
    };
    static const Pair kSprites[] = {{VAR_spr_stand, spr_vamp_stand_l, spr_vamp_stand_r},
                                    {VAR_spr_jump, spr_vamp_jump_l, spr_vamp_jump_r},
                                    {VAR_spr_run, spr_vamp_run_l, spr_vamp_run_r}};
    for (const Pair& p : kSprites) {
        SetVAt(self, p.row, 0, p.left);
        SetVAt(self, p.row, 1, p.right);
    }
    // The castle boss's reward, kept at once (as every later reward is): a quit or a death before
    // the next grave checkpoint would otherwise take the player back to a human on the surface.
    if (FirstGrant(self, "vampire_defeat")) {
        SetAlarm(self, 0, 30);
        SetGlobal(GLOBAL_FORCE_SAVE, 1);
    }
}

void twl_Object_o_player_Other_13(CInstance* self, CInstance*) {
    DestroyAll(self, o_death_lair);
    SetV(self, VAR_im_ready, 0);
    SetGlobal(GLOBAL_IS_IMMORTAL, 1);
    if (FirstGrant(self, "immortal_got")) SetGlobal(GLOBAL_IMMORTAL, 0);  // the meter starts empty
}

void twl_Object_o_player_Other_14(CInstance* self, CInstance*) {
    SetGlobal(GLOBAL_IS_REFLECTOR, 1);
    DestroyAll(self, o_hellevator_lair);
    With(self, self, o_final_text, [](CInstance* text, CInstance*) { SetV(text, VAR_act, final_text::kHeld); });
    FirstGrant(self, "hellevator_defeat");
}

void twl_Object_o_player_Other_15(CInstance* self, CInstance*) {
    SetGlobal(GLOBAL_IS_REFLEXOR, 1);
    for (int object : {o_my_reflection, o_refake, o_apple, o_noise_wall, o_seller_death_eater})
        DestroyAll(self, object);
    FirstGrant(self, "refake_defeat");
    With(self, self, o_refake_tv_decor, [](CInstance* decor, CInstance* player) {
        Call(decor, player, FUNC_event_user, {0});
        MoveTo(player, decor->m_x, decor->m_y);
    });
    DestroyAll(self, o_final_text);
    With(self, self, o_viewer, [](CInstance* viewer, CInstance* player) {
        SetV(viewer, VAR_obj, player->m_id);
        Call(viewer, player, FUNC_event_user, {0});
    });
}

void twl_Object_o_player_Other_16(CInstance* self, CInstance*) {
    SetGlobal(GLOBAL_IS_SUPERJUMP, 1);
    With(self, self, o_jump_amplify, [](CInstance* amplifier, CInstance*) { SetVisible(amplifier, true); });
    DestroyAll(self, o_vix_underground_1);
    FirstGrant(self, "superjump");
}
