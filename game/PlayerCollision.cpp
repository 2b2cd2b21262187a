// The player's collision events: the four deaths (light for the vampire form, enemies, the fake
// reflection above its start, the vampire boss up to state 102), boarding the train, picking up
// a ticket or an attack cross, and saving at a checkpoint of the player's form.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

// A death contact: the player is marked dying (so a second contact in the same step does
// nothing), bursts, and hands over to the death sequence.
void Die(CInstance* self) {
    if (Flag(V(self, VAR_die))) return;
    Set(self, VAR_die, 1);
    Script(twl_Script_kill_effect, self, self, {self->m_x, self->m_y, 5});
    Make(o_kill, self->m_x, self->m_y);
    Script(twl_Script_player_nirvana, self, self);
}

}  // namespace

void twl_Object_o_player_Collision_352(CInstance* self, CInstance*) {
    if (std::trunc(V(self, VAR_is_vampire)) >= 1) Die(self);  // light kills only the vampire form
}

void twl_Object_o_player_Collision_346(CInstance* self, CInstance*) { Die(self); }

void twl_Object_o_player_Collision_231(CInstance* self, CInstance* refake) {
    if (Flag(V(self, VAR_die)) || !refake) return;
    if (Below(refake->m_y, refake->m_ystart)) Die(self);
}

void twl_Object_o_player_Collision_148(CInstance* self, CInstance* vampire) {
    if (Flag(V(self, VAR_die)) || !vampire) return;
    const Val action = Get(vampire, VAR_action);
    if (!action.IsString() && !Above(action.Real(), 102)) Die(self);
}

void twl_Object_o_player_Collision_66(CInstance* self, CInstance* train) {
    if (!train) return;
    const double tx = train->m_x, ty = train->m_y;
    if (!(CollisionRect(self, tx - 56, ty - 12, tx - 40, ty + 12, o_player) > 0) &&
        !(CollisionRect(self, tx + 40, ty - 12, tx + 56, ty + 12, o_player) > 0))
        return;
    const double ticket = GlobalReal(GLOBAL_HAVE_TICKET);
    if (!Eq(V(train, VAR_act), 0) || !Eq(V(train, VAR_pick_player), 0) || !(std::trunc(V(self, VAR_control)) >= 1) ||
        !Above(ticket, 0))
        return;
    Set(train, VAR_pick_player, 1);
    Set(self, VAR_depth, 100);  // drawn behind the train
    if (Eq(ticket, 1)) Make(o_ticket_use, self->m_x, self->m_y);
    Set(train, VAR_deltax, self->m_x - train->m_x);
    Set(self, VAR_control, 0);
    Sound(self, snd_player_on_train);
    Script(twl_Script_Q_set, self, self, {"ride_train"});
}

void twl_Object_o_player_Collision_18(CInstance* self, CInstance* ticket) {
    if (!ticket) return;
    const Val type = Get(ticket, VAR_type);
    SetGlobal(GLOBAL_HAVE_TICKET, type);
    if (!type.IsString() && Eq(type.Real(), 2)) Script(twl_Script_Q_set, self, self, {"train_pass"});
    Sound(self, snd_ability_get);
    Script(twl_Script_add_text, self, self, {self->m_x, self->m_y - 8, Get(ticket, VAR_text)});
    SetGlobal(GLOBAL_FORCE_SAVE, 1);
    Destroy(ticket);
}

void twl_Object_o_player_Collision_11(CInstance* self, CInstance* cross) {
    if (!cross) return;
    Set(self, VAR_charge, 1);
    Call(cross, self, FUNC_event_user, {0});
    Destroy(cross);
    Sound(self, snd_battle_cross_pickup);
}

void twl_Object_o_player_Collision_5(CInstance* self, CInstance* checkpoint) {
    if (checkpoint && !Flag(V(self, VAR_is_vampire))) Script(twl_Script_save_progress, self, self, {checkpoint->m_id});
}

void twl_Object_o_player_Collision_4(CInstance* self, CInstance* checkpoint) {
    if (checkpoint && Flag(V(self, VAR_is_vampire))) Script(twl_Script_save_progress, self, self, {checkpoint->m_id});
}
