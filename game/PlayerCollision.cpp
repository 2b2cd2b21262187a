// The player's collision events: the four deaths (light for the vampire form, enemies, the fake
// reflection above its start, the vampire boss up to state 102), boarding the train, picking up
// a ticket or an attack cross, and saving at a checkpoint of the player's form.
#include <cmath>

#include "GameApi.h"

namespace {

double V(CInstance* s, int row) { return game::Real(s, row); }
bool Flag(double v) { return v > 0.5; }
void Sound(CInstance* s, int sound) { game::Script(twl_Script_play_snd, s, s, {sound}); }

// A death contact: the player is marked dying (so a second contact in the same step does
// nothing), bursts, and hands over to the death sequence.
void Die(CInstance* self) {
    if (Flag(V(self, VAR_die))) return;
    game::Set(self, VAR_die, 1);
    game::Script(twl_Script_kill_effect, self, self, {self->m_x, self->m_y, 5});
    Command_InstanceCreate(o_kill, self->m_x, self->m_y);
    game::Script(twl_Script_player_nirvana, self, self);
}

double Rect(CInstance* s, double x1, double y1, double x2, double y2, int object) {
    return game::Call(s, s, FUNC_collision_rectangle, {x1, y1, x2, y2, object, 0, 0}).Real();
}

}  // namespace

void twl_Object_o_player_Collision_352(CInstance* self, CInstance*) {
    if (std::trunc(V(self, VAR_is_vampire)) >= 1) Die(self);  // light kills only the vampire form
}

void twl_Object_o_player_Collision_346(CInstance* self, CInstance*) { Die(self); }

void twl_Object_o_player_Collision_231(CInstance* self, CInstance* refake) {
    if (Flag(V(self, VAR_die)) || !refake) return;
    if (refake->m_y < refake->m_ystart - g_MathEpsilon) Die(self);
}

void twl_Object_o_player_Collision_148(CInstance* self, CInstance* vampire) {
    if (Flag(V(self, VAR_die)) || !vampire) return;
    const game::Val action = game::Get(vampire, VAR_action);
    if (!action.IsString() && action.Real() - 102 <= g_MathEpsilon) Die(self);
}

void twl_Object_o_player_Collision_66(CInstance* self, CInstance* train) {
    if (!train) return;
    const double tx = train->m_x, ty = train->m_y;
    if (!(Rect(self, tx - 56, ty - 12, tx - 40, ty + 12, o_player) > 0) &&
        !(Rect(self, tx + 40, ty - 12, tx + 56, ty + 12, o_player) > 0))
        return;
    const double ticket = game::GlobalReal(GLOBAL_HAVE_TICKET);
    if (std::fabs(V(train, VAR_act)) > g_MathEpsilon || std::fabs(V(train, VAR_pick_player)) > g_MathEpsilon ||
        !(std::trunc(V(self, VAR_control)) >= 1) || !(ticket > g_MathEpsilon))
        return;
    game::Set(train, VAR_pick_player, 1);
    game::Set(self, VAR_depth, 100);  // drawn behind the train
    if (std::fabs(ticket - 1) <= g_MathEpsilon) Command_InstanceCreate(o_ticket_use, self->m_x, self->m_y);
    game::Set(train, VAR_deltax, self->m_x - train->m_x);
    game::Set(self, VAR_control, 0);
    Sound(self, snd_player_on_train);
    game::Script(twl_Script_Q_set, self, self, {"ride_train"});
}

void twl_Object_o_player_Collision_18(CInstance* self, CInstance* ticket) {
    if (!ticket) return;
    const game::Val type = game::Get(ticket, VAR_type);
    game::SetGlobal(GLOBAL_HAVE_TICKET, type);
    if (!type.IsString() && std::fabs(type.Real() - 2) <= g_MathEpsilon)
        game::Script(twl_Script_Q_set, self, self, {"train_pass"});
    Sound(self, snd_ability_get);
    game::Script(twl_Script_add_text, self, self, {self->m_x, self->m_y - 8, game::Get(ticket, VAR_text)});
    game::SetGlobal(GLOBAL_FORCE_SAVE, 1);
    Command_InstanceDestroy(ticket);
}

void twl_Object_o_player_Collision_11(CInstance* self, CInstance* cross) {
    if (!cross) return;
    game::Set(self, VAR_charge, 1);
    game::Call(cross, self, FUNC_event_user, {0});
    Command_InstanceDestroy(cross);
    Sound(self, snd_battle_cross_pickup);
}

void twl_Object_o_player_Collision_5(CInstance* self, CInstance* checkpoint) {
    if (checkpoint && !Flag(V(self, VAR_is_vampire)))
        game::Script(twl_Script_save_progress, self, self, {checkpoint->m_id});
}

void twl_Object_o_player_Collision_4(CInstance* self, CInstance* checkpoint) {
    if (checkpoint && Flag(V(self, VAR_is_vampire)))
        game::Script(twl_Script_save_progress, self, self, {checkpoint->m_id});
}
