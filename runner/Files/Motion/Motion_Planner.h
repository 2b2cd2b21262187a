// The motion planners without a grid: the linear one steps straight towards a
// goal and stops at an obstacle; the potential one also tries directions to
// either side and may turn on the spot. The path forms record such a walk in a
// path and put the instance back.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

struct PotentialSettings {
    float maxRotation = 30;  // degrees one step may turn from the current direction
    float rotationStep = 10; // degrees between the directions tried
    float ahead = 3;         // steps ahead that must be free too
    bool onSpot = true;      // turn when no direction works
};

// The runner's one set of potential settings.
const PotentialSettings& MP_GetPotentialSettings();
// Numbers below 1 are taken as 1.
void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);

// Object -3: no instance (checkAll) or no solid instance meets the instance at
// (x, y); any other object or id: none of it meets the instance there.
// The room's questions of a place that MP_IsFree asks; the game loop installs them
// (Command_PlaceFree, Command_PlaceEmpty, Command_PlaceMeeting). Not installed: every place is free.
struct MotionPlaceQuestions {
    bool (*placeFree)(CInstance* instance, float x, float y);
    bool (*placeEmpty)(CInstance* instance, float x, float y);
    bool (*placeMeeting)(CInstance* instance, int32_t object, float x, float y);
};
void MP_SetPlaceQuestions(const MotionPlaceQuestions& questions);
bool MP_IsFree(CInstance* instance, float x, float y, int32_t object, bool checkAll);
// The direction from (x1, y1) to (x2, y2), 0..360 degrees, y pointing down.
float MP_PointDirection(float x1, float y1, float x2, float y2);
// The angle between two directions, 0..180.
float MP_AngleDistance(float a, float b);

// True when the goal is reached (or lies within one step, even when occupied).
bool Command_MpLinearStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll);
bool Command_MpPotentialStep(CInstance* instance, float x, float y, float step, int32_t object, bool checkAll);
// True when a path to the goal was found; the instance ends where it started.
bool Command_MpLinearPath(CInstance* instance, CPath* path, float x, float y, float step, int32_t object,
                          bool checkAll);
bool Command_MpPotentialPath(CInstance* instance, CPath* path, float x, float y, float step, float factor,
                             int32_t object, bool checkAll);
