// The lairs where the castle's and the graveyard's bosses are met. The vampire's lair opens the
// grave on its first touch (the vampire rises, moves the lair to its home and arms it again) and
// opens the vampire's talk once the vampire stands ready; after the vampire's power is won it
// shows the grave open, takes the mirror band away and makes the player a vampire again. The
// graveyard's lair summons its boss whenever the player passes and none is about; once that boss
// is beaten it clears the arena.
#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

constexpr double kReady = 100;  // the vampire's action once it stands ready at home
constexpr double kDeatherX = 1600, kDeatherY = 4216;

}  // namespace

void twl_Object_o_vampier_lair_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, lair::kArmed); }

// A vampire that is about but not yet ready leaves the lair armed and the player free: nothing
// would give control back before the vampire arms the lair again.
void twl_Object_o_vampier_lair_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), lair::kArmed)) return;
    if (Count(o_vampire) > 0) {
        bool ready = false;
        With(self, other, o_vampire, [&ready](CInstance* v, CInstance*) { ready |= !Below(V(v, VAR_action), kReady); });
        if (!ready) return;
        Hold(other, 0);
        SetV(self, VAR_act, lair::kUsed);
        With(self, other, o_vampire, [](CInstance* v, CInstance* o) {
            if (!Below(V(v, VAR_action), kReady)) Call(v, o, FUNC_event_user, {3});
        });
        Destroy(self);
        return;
    }
    Hold(other, 0);
    SetV(self, VAR_act, lair::kUsed);
    UserEventAll(self, o_vampire_grave, 0);
}

void twl_Object_o_vampier_lair_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "vampire_defeat")) return;
    With(self, self, o_vampire_grave, [](CInstance* grave, CInstance*) {
        SetFrame(grave, 1);
        SetAlpha(grave, 0.3);
    });
    DestroyEvery(self, o_mirror_wall);
    UserEventAll(self, o_player, 2);
    Destroy(self);
}

// Every step of the overlap: a new boss only while none is about, so one at a time.
void twl_Object_o_death_lair_Collision_0(CInstance* self, CInstance*) {
    if (Count(o_deather) == 0) Make(o_deather, kDeatherX, kDeatherY);
}

void twl_Object_o_death_lair_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "death_defeat")) return;
    DestroyEvery(self, o_death_bounds_handle);
    DestroyEvery(self, o_death_static_decor);
    Destroy(self);
}
