// What the story's scenes share between their files: quest flags, the camera's target, user
// events and destruction of every instance of an object, and the hand-back of the player at a
// scene's end.
#pragma once

#include "GameApi.h"

namespace game {

inline bool Quest(CInstance* self, const char* flag) { return Flag(Script(twl_Script_Q_check, self, self, {flag})); }
inline void SetQuest(CInstance* self, const char* flag) { Script(twl_Script_Q_set, self, self, {flag}); }
// Whether the player holds no train ticket.
inline bool NoTicket() { return Eq(GlobalReal(GLOBAL_HAVE_TICKET), 0); }

// Every camera follows `target` (an object index or an instance id).
inline void CameraOn(CInstance* self, double target) {
    With(self, self, o_viewer, [target](CInstance* camera, CInstance*) { SetV(camera, VAR_obj, target); });
}
// User event `n` of every instance of `object`, with the caller as other.
inline void UserEventAll(CInstance* self, int object, int n) {
    With(self, self, object, [n](CInstance* i, CInstance* o) { Call(i, o, FUNC_event_user, {n}); });
}
inline void DestroyEvery(CInstance* self, int object) {
    With(self, self, object, [](CInstance* i, CInstance*) { Destroy(i); });
}
// The player moves again, seen by the camera.
inline void HandBack(CInstance* self) {
    CameraOn(self, o_player);
    SetPlayersControl(self, 1);
}

}  // namespace game
