// The collision built-ins (place_free, place_meeting, instance_place,
// collision_* ...) and the geometric tests (point_in_*, rectangle_in_*).
#include "Files/Base/Common.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Value.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Run/Run_Collision.h"

namespace {

constexpr double kNoone = -4;

// The arguments' payloads are read as numbers; a value of another kind counts as 0.
double Real(Value* args, int i) {
    const Value& v = args[i];
    switch (v.Kind()) {
        case VALUE_REAL: return v.real;
        case VALUE_INT32: return v.v32;
        case VALUE_INT64: return static_cast<double>(v.v64);
        default: return 0;
    }
}
float Float(Value* args, int i) { return static_cast<float>(Real(args, i)); }
int32_t Rounded(Value* args, int i) { return Common_RoundToInt32(Real(args, i)); }
int32_t Truncated(Value* args, int i) { return Common_TruncToInt32(Real(args, i)); }
bool Flag(Value* args, int i) { return Real(args, i) >= 0.5; }

void SetBool(Value* result, bool b) { Value_SetReal(result, b ? 1 : 0); }
void SetInstance(Value* result, const CInstance* i) { Value_SetReal(result, i ? i->m_id : kNoone); }

// -1 and -2 become the id of self and other when that instance is present.
int32_t Resolve(int32_t target, CInstance* self, CInstance* other) {
    if (target == -1 && self) return self->m_id;
    if (target == -2 && other) return other->m_id;
    return target;
}

}  // namespace

void F_PlaceFree(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetBool(result, Command_PlaceFree(self, Float(args, 0), Float(args, 1)));
}

void F_PlaceEmpty(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetBool(result, Command_PlaceEmpty(self, Float(args, 0), Float(args, 1)));
}

void F_PlaceMeeting(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    const int32_t target = Resolve(Rounded(args, 2), self, other);
    SetBool(result, Command_PlaceMeeting(self, target, Float(args, 0), Float(args, 1)));
}

void F_CollisionPoint(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionPoint(self, Float(args, 0), Float(args, 1), Rounded(args, 2), Flag(args, 3),
                                               Flag(args, 4)));
}

void F_CollisionRectangle(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionRectangle(self, Float(args, 0), Float(args, 1), Float(args, 2), Float(args, 3),
                                                   Rounded(args, 4), Flag(args, 5), Flag(args, 6)));
}

void F_CollisionCircle(Value* result, CInstance* self, CInstance*, int, Value* args) {
    const float x = Float(args, 0), y = Float(args, 1), r = Float(args, 2);
    SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, Rounded(args, 3), Flag(args, 4),
                                                 Flag(args, 5)));
}

void F_CollisionEllipse(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionEllipse(self, Float(args, 0), Float(args, 1), Float(args, 2), Float(args, 3),
                                                 Rounded(args, 4), Flag(args, 5), Flag(args, 6)));
}

void F_CollisionLine(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_CollisionLine(self, Float(args, 0), Float(args, 1), Float(args, 2), Float(args, 3),
                                              Rounded(args, 4), Flag(args, 5), Flag(args, 6)));
}

void F_InstancePosition(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetInstance(result, Command_InstancePosition(Float(args, 0), Float(args, 1), Truncated(args, 2)));
}

void F_InstancePlace(Value* result, CInstance* self, CInstance*, int, Value* args) {
    SetInstance(result, Command_InstancePlace(self, Float(args, 0), Float(args, 1), Truncated(args, 2)));
}

void F_PositionEmpty(Value* result, CInstance*, CInstance*, int, Value* args) {
    SetBool(result, !Command_PositionMeeting(Float(args, 0), Float(args, 1), COLLISION_TARGET_ALL));
}

void F_PositionMeeting(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    const int32_t target = Resolve(Truncated(args, 2), self, other);
    SetBool(result, Command_PositionMeeting(Float(args, 0), Float(args, 1), target));
}

void F_PointInRectangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_PointInRectangle(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5)));
}

void F_PointInTriangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_PointInTriangle(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4),
                                                   Float(a, 5), Float(a, 6), Float(a, 7)));
}

void F_PointInCircle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_PointInCircle(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4)));
}

void F_RectangleInRectangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_RectangleInRectangle(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4),
                                                        Float(a, 5), Float(a, 6), Float(a, 7)));
}

void F_RectangleInTriangle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_RectangleInTriangle(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4),
                                                       Float(a, 5), Float(a, 6), Float(a, 7), Float(a, 8), Float(a, 9)));
}

void F_RectangleInCircle(Value* result, CInstance*, CInstance*, int, Value* a) {
    Value_SetReal(result, Geometry_RectangleInCircle(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4),
                                                     Float(a, 5), Float(a, 6)));
}

