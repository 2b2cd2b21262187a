// The collision built-ins (place_free, place_meeting, instance_place,
// collision_* ...) and the geometric tests (point_in_*, rectangle_in_*).
#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Run/Run_Collision.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;
using fnarg::TruncatedNumber;

// Reads script arguments as floats, target numbers and flags, hands them to the collision commands
// or the geometry tests, and turns the answer into a script number. Yes-or-no answers go through
// SetBool and found instances through SetInstance, which gives this constant when there is none.
// Resolve swaps the self and other targets for real ids in the two meeting tests. None of the
// handlers looks at the argument count, so each relies on being called with as many arguments as
// it reads.
constexpr double kNoone = -4;

void SetBool(Value* result, bool b) {
    // A real result owns nothing to release: only its number changes.
    if (result->kind == VALUE_REAL) result->real = b ? 1 : 0;
    else Value_SetReal(result, b ? 1 : 0);
}
// Returns the instance's id and not a pointer; a null instance becomes -4.
void SetInstance(Value* result, const CInstance* i) { Value_SetReal(result, i ? i->m_id : kNoone); }

// -1 and -2 become the id of self and other when that instance is present.
int32_t Resolve(int32_t target, CInstance* self, CInstance* other) {
    // With self's id 100012, target -1 becomes 100012. Without a self it stays -1, and other
    // numbers pass through untouched.
    if (target == -1 && self) return self->m_id;
    if (target == -2 && other) return other->m_id;
    return target;
}

}  // namespace

// Result is 1 when the command reports the place free for self at the given position, otherwise 0.
// The position is narrowed to float, as it is for all the commands here.
void F_PlaceFree(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetBool(result, Command_PlaceFree(self, FloatNumber(args, 0), FloatNumber(args, 1)));
}

void F_PlaceEmpty(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetBool(result, Command_PlaceEmpty(self, FloatNumber(args, 0), FloatNumber(args, 1)));
}

void F_PlaceMeeting(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    // The target is rounded here but truncated in F_PositionMeeting, so 2.7 means 3 in this
    // function and 2 in that one.
    const int32_t target = Resolve(RoundedNumber(args, 2), self, other);
    SetBool(result, Command_PlaceMeeting(self, target, FloatNumber(args, 0), FloatNumber(args, 1)));
}

// Arguments are the point, the target and two flags. The target goes to the command without
// passing through Resolve, so -1 and -2 arrive there unchanged; the other collision_* handlers do
// the same.
void F_CollisionPoint(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionPoint(self, FloatNumber(args, 0), FloatNumber(args, 1), RoundedNumber(args, 2),
                                               FlagFromHalf(args, 3), FlagFromHalf(args, 4)));
}

void F_CollisionRectangle(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionRectangle(self, FloatNumber(args, 0), FloatNumber(args, 1),
                                                   FloatNumber(args, 2), FloatNumber(args, 3), RoundedNumber(args, 4),
                                                   FlagFromHalf(args, 5), FlagFromHalf(args, 6)));
}

void F_CollisionCircle(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // The circle is passed as the box around it, so it shares the ellipse command: centre (100,
    // 50) with radius 10 becomes the corners (90, 40) and (110, 60).
    const float x = FloatNumber(args, 0), y = FloatNumber(args, 1), r = FloatNumber(args, 2);
    SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, RoundedNumber(args, 3),
                                                 FlagFromHalf(args, 4), FlagFromHalf(args, 5)));
}

// Takes the box corners directly from the script, where F_CollisionCircle works them out from a
// centre and a radius.
void F_CollisionEllipse(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionEllipse(self, FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2),
                                                 FloatNumber(args, 3), RoundedNumber(args, 4), FlagFromHalf(args, 5),
                                                 FlagFromHalf(args, 6)));
}

// Same argument layout as the rectangle and the ellipse: four coordinates, the target at 4 and the
// flags at 5 and 6.
void F_CollisionLine(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionLine(self, FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2),
                                              FloatNumber(args, 3), RoundedNumber(args, 4), FlagFromHalf(args, 5),
                                              FlagFromHalf(args, 6)));
}

// Needs no calling instance, so self is not passed on. The target is truncated and not resolved.
void F_InstancePosition(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetInstance(result, Command_InstancePosition(FloatNumber(args, 0), FloatNumber(args, 1), TruncatedNumber(args, 2)));
}

// Differs from F_InstancePosition in passing self, the instance that is tried at the given
// position.
void F_InstancePlace(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result,
                Command_InstancePlace(self, FloatNumber(args, 0), FloatNumber(args, 1), TruncatedNumber(args, 2)));
}

void F_PositionEmpty(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The answer is the opposite of a meeting test against COLLISION_TARGET_ALL, so it is 1 only
    // when nothing is met at the point.
    SetBool(result, !Command_PositionMeeting(FloatNumber(args, 0), FloatNumber(args, 1), COLLISION_TARGET_ALL));
}

// self and other serve only to resolve the target; the command itself gets just the point and the
// resolved number.
void F_PositionMeeting(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    const int32_t target = Resolve(TruncatedNumber(args, 2), self, other);
    SetBool(result, Command_PositionMeeting(FloatNumber(args, 0), FloatNumber(args, 1), target));
}

void F_PointInRectangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    // The geometry handlers store the test's return value as a number directly, without SetBool,
    // so they do not reduce it to 1 or 0 themselves.
    Value_SetReal(result, Geometry_PointInRectangle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2),
                                                    FloatNumber(a, 3), FloatNumber(a, 4), FloatNumber(a, 5)));
}

// Eight numbers: the point, then the three corners as x, y pairs.
void F_PointInTriangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result,
                  Geometry_PointInTriangle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3),
                                           FloatNumber(a, 4), FloatNumber(a, 5), FloatNumber(a, 6), FloatNumber(a, 7)));
}

void F_PointInCircle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_PointInCircle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2),
                                                 FloatNumber(a, 3), FloatNumber(a, 4)));
}

// Eight numbers, four for each rectangle.
void F_RectangleInRectangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_RectangleInRectangle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2),
                                                        FloatNumber(a, 3), FloatNumber(a, 4), FloatNumber(a, 5),
                                                        FloatNumber(a, 6), FloatNumber(a, 7)));
}

// Ten numbers: four for the rectangle, then three corner pairs for the triangle.
void F_RectangleInTriangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(
        result, Geometry_RectangleInTriangle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3),
                                             FloatNumber(a, 4), FloatNumber(a, 5), FloatNumber(a, 6), FloatNumber(a, 7),
                                             FloatNumber(a, 8), FloatNumber(a, 9)));
}

// Seven numbers: four for the rectangle, then three for the circle.
void F_RectangleInCircle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result,
                  Geometry_RectangleInCircle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3),
                                             FloatNumber(a, 4), FloatNumber(a, 5), FloatNumber(a, 6)));
}
