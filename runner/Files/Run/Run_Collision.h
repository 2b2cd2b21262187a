// The room's collision questions (place_free, instance_place, collision_* ...)
// and the geometric tests of points and rectangles.
#pragma once

#include <cstdint>

class CInstance;

// Run_Command.cpp tests for the same value as a bare -3. It cannot clash with an object index,
// which is zero or more, or with an instance id, which starts at 100000.
constexpr int32_t COLLISION_TARGET_ALL = -3;

// The position is only a candidate: Command_MoveContact asks about the next step before it moves
// the instance there.
bool Command_PlaceFree(CInstance* instance, float x, float y);
bool Command_PlaceEmpty(CInstance* instance, float x, float y);
CInstance* Command_InstancePlace(CInstance* instance, float x, float y, int32_t target);
// The target comes before x and y here but after them in Command_InstancePlace. Numbers convert
// silently between int32_t and float, so swapped arguments still compile.
bool Command_PlaceMeeting(CInstance* instance, int32_t target, float x, float y);
CInstance* Command_InstancePosition(float x, float y, int32_t target);
bool Command_PositionMeeting(float x, float y, int32_t target);
CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                      bool precise, bool notMe);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                                 bool notMe);

// Point tests give 1 or 0; rectangle tests 0 (apart), 1 (wholly inside) or 2
// (overlapping).
int Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
int Geometry_PointInCircle(float px, float py, float cx, float cy, float r);
int Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// The order of the corners matters to the caller: all four numbers of the s rectangle come first,
// then all four of the d one, and every one is a float, so the compiler cannot catch a mix-up.
int Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
int Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2,
                                 float x3, float y3);
int Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
