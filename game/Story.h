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

// The states (`act`) of the story's objects that other objects set, named once for the object's
// own file and for the others.
namespace lair {  // o_vampier_lair: armed under the boss, used
inline constexpr double kArmed = 0, kUsed = 1;
}  // namespace lair
namespace heat_heart {  // o_heat_heart: resting, carried by the player, flying to its socket, set in the seal
inline constexpr double kResting = 0, kCarried = 1, kFlying = 2, kSet = 3;
}  // namespace heat_heart
namespace final_text {  // o_final_text: armed, its first talk, held until the reflector is won, its second talk
inline constexpr double kArmed = 0, kFirstTalk = 1, kHeld = 2, kSecondTalk = 3;
}  // namespace final_text
namespace death_fin {  // o_death_fin: the first half of its scene (the talk and the grant), the second (at the core), flying off
inline constexpr double kFirstHalf = 0, kSecondHalf = 1, kFlying = 2;
}  // namespace death_fin
namespace closing_door {  // o_RRR_closing_door: open, closing, shut, opening
inline constexpr double kOpen = 0, kClosing = 1, kShut = 2, kOpening = 3;
inline constexpr int kCloseEvent = 1;  // its user event that starts the closing
}  // namespace closing_door

}  // namespace game
