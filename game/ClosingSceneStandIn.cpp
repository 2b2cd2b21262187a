// Stands in for the graveyard figure's two scenes until their own code is written (the figure's
// handlers there replace this file): each call ends as its scene ends, at once. The first, called
// by the friend soul, gives the immortality and the player back, the figure standing in its place;
// the second, called by the opened machine, takes the power core away and gives the player back.
#include "Story.h"

using namespace game;

void twl_Object_o_death_fin_Other_12(CInstance* self, CInstance*) {
    MoveTo(self, self->m_x, self->m_ystart);
    SetVisible(self, true);
    SetV(self, VAR_act, 0);
    HandBack(self);
    UserEventAll(self, o_player, 3);
}

void twl_Object_o_death_fin_Other_11(CInstance* self, CInstance*) {
    if (!Exists(o_power_core)) return;
    DestroyEvery(self, o_power_core);
    SetGlobal(GLOBAL_SOUL_CONTROL, 1);
    HandBack(self);
    Destroy(self);
}
