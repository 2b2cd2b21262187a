// The collision questions the motion planners and the grid ask of the room:
// the room's collision tests (precise where the masks are). The room's own
// questions of a place (free of solids, empty, meeting an object) are the game
// loop's, which installs them (Run_Collision.cpp, MP_SetPlaceQuestions).
#pragma once

#include "Files/Object/Instance_Class.h"

// The instance meets the rectangle (corners in any order).
inline bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise) {
    return instance->CollisionRectangle(x1, y1, x2, y2, precise);
}
