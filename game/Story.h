// What the story's meetings share between their files: quest flags by name, a conversation queued
// and started in one call, the camera pointed at a target, a user event performed on every
// instance a target names, and every instance of an object destroyed.
#pragma once

#include <initializer_list>
#include <utility>

#include "GameApi.h"

namespace game::story {

inline bool Quest(CInstance* self, const char* flag) { return Flag(Script(twl_Script_Q_check, self, self, {flag})); }
inline void SetQuest(CInstance* self, const char* flag) { Script(twl_Script_Q_set, self, self, {flag}); }

// A conversation made by `self` (its parent, told of its end by user event 0), started at once.
using Line = std::pair<int, Val>;
inline void Talk(CInstance* self, std::initializer_list<Line> lines) {
    const Val box = Script(twl_Script_dlg_create, self, self);
    for (const auto& [speaker, text] : lines) Script(twl_Script_dlg_add_text, self, self, {box, speaker, text});
    Script(twl_Script_dlg_start, self, self, {box});
}

// Every camera follows `target` (an instance id, or an object: 0 is the player).
inline void CameraOn(CInstance* self, double target) {
    With(self, self, o_viewer, [target](CInstance* camera, CInstance*) { SetV(camera, VAR_obj, target); });
}

// User event `n` of every instance `target` names.
inline void UserEvent(CInstance* self, int32_t target, int n) {
    With(self, self, target, [n](CInstance* i, CInstance* o) { Call(i, o, FUNC_event_user, {n}); });
}

inline void DestroyEvery(CInstance* self, int32_t object) {
    With(self, self, object, [](CInstance* i, CInstance*) { Destroy(i); });
}

// The player's control, taken or given back, on the instance that touched a zone.
inline void Hold(CInstance* player, double control) { SetV(player, VAR_control, control); }

}  // namespace game::story
