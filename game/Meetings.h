// What the story's meetings share between their files besides Story.h: a conversation queued and
// started in one call, and the player's control on the instance that touched a zone.
#pragma once

#include <initializer_list>
#include <utility>

#include "Story.h"

namespace game::meetings {

// A conversation made by `self` (its parent, told of its end by user event 0), started at once.
using Line = std::pair<int, Val>;
inline void Talk(CInstance* self, std::initializer_list<Line> lines) {
    const Val box = Script(twl_Script_dlg_create, self, self);
    for (const auto& [speaker, text] : lines) Script(twl_Script_dlg_add_text, self, self, {box, speaker, text});
    Script(twl_Script_dlg_start, self, self, {box});
}

inline void Hold(CInstance* player, double control) { SetV(player, VAR_control, control); }

}  // namespace game::meetings
