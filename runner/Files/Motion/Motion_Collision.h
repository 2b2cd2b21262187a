// The collision questions the motion planners and the grid ask of the room.
//
// These answer by bounding boxes (Collision_Instance of the game step); the
// precise mask tests replace them when collision masks exist.
#pragma once

#include <cstdint>

class CInstance;

// No solid instance of the room meets the instance placed at (x, y).
bool Command_PlaceFree(CInstance* instance, float x, float y);
// No instance at all meets the instance placed at (x, y).
bool Command_PlaceEmpty(CInstance* instance, float x, float y);
// An instance of the target (-3 all, an instance id, or an object with its
// descendants) meets the instance placed at (x, y).
bool Command_PlaceMeeting(CInstance* instance, int32_t target, float x, float y);
// The instance meets the rectangle (corners in any order).
bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
