// The meeting with the reflection below the mirror line that is not the player's own. Its zone
// plays the first talk to a player coming from the right, and, once the player holds the
// reflector power, a second talk that starts the fight against the fake reflection; the fight can
// be started again after a loss. Room start keeps the first talk from repeating and, once the
// fake reflection is beaten, shows the broken television, hands the power over again and goes.
#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

// The text's states are final_text's (Story.h).

void Face(CInstance* player) {
    Hold(player, 0);
    SetV(player, VAR_side, -1);
}

}  // namespace

void twl_Object_o_final_text_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, final_text::kArmed); }

void twl_Object_o_final_text_Collision_0(CInstance* self, CInstance* other) {
    if (Below(other->m_x, self->m_x)) return;  // only from its centre or further right
    if (Eq(V(self, VAR_act), final_text::kArmed)) {
        Face(other);
        SetV(self, VAR_act, final_text::kFirstTalk);
        Talk(self, {
                       {o_player, "IT'S TIME TO GO."},
                       {o_my_reflection, "..."},
                       {o_player, "THERE IS NOTHING#TO DO HERE."},
                       {o_my_reflection, "I WILL NOT GO#WITH YOU."},
                       {o_player, "WHY?"},
                       {o_my_reflection, "I AM NOT#YOUR REFLECTION."},
                       {o_player, "THEN WHERE IS MINE?"},
                       {o_my_reflection, "LOOK AROUND..."},
                       {o_my_reflection, "...OR STAY BENEATH#THE SURFACE."},
                       {o_player, "WHAT DOES THAT MEAN?"},
                       {o_my_reflection, "I DON'T WANT#TO HELP YOU."},
                       {o_player, "But..."},
                   });
    }
    if (Eq(V(self, VAR_act), final_text::kHeld) && std::trunc(GlobalReal(GLOBAL_IS_REFLECTOR)) > 0) {
        Face(other);
        SetV(self, VAR_act, final_text::kSecondTalk);
        Talk(self, {
                       {o_player, "YOU ARE NOT#MY REFLECTION."},
                       {o_my_reflection, "I TOLD YOU SO."},
                       {o_player, "YOU HAVE SOMETHING#I NEED."},
                       {o_my_reflection, "HA! AND WHAT OF IT?"},
                       {o_player, "THEN I WILL TAKE IT#BY FORCE."},
                       {o_my_reflection, "YOU PATHETIC#LITTLE SHADOW."},
                   });
    }
}

// A talk has ended: after the first the zone waits for the power; after the second the fight
// starts (the controller moves the player and gives control back) and the zone waits again.
void twl_Object_o_final_text_Other_10(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (Eq(act, final_text::kFirstTalk)) {
        SetV(self, VAR_act, final_text::kHeld);
        SetPlayersControl(self, 1);
        SetQuest(self, "refake_talk");
    } else if (Eq(act, final_text::kSecondTalk)) {
        UserEventAll(self, o_refake_controller, 0);
        SetV(self, VAR_act, final_text::kHeld);
    }
}

void twl_Object_o_final_text_Other_4(CInstance* self, CInstance*) {
    if (Quest(self, "refake_talk")) SetV(self, VAR_act, final_text::kHeld);
    if (Quest(self, "refake_defeat")) {
        UserEventAll(self, o_refake_tv_decor, 0);
        UserEventAll(self, o_player, 5);
        Destroy(self);
    }
}
