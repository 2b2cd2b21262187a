// The phy_ instance variables (see Physics_Variables.h).
#include "Files/Physics/Physics_Variables.h"

#include <box2d/b2_body.h>
#include <box2d/b2_world.h>

#include <cmath>

#include "Files/Object/Instance_Class.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"

namespace physics_vars {
namespace {

// Exposes a physics body's state to the variable table as getters and setters. A read finds the
// body through the instance's binding, hands it to a small lambda and stores the result as a real;
// a write turns the value into a float and usually passes it to a CPhysicsObject setter together
// with the variable's name. Positions and linear velocities are divided by the world's scale on
// the way out and multiplied by it on the way in. The collision reads ask the current world
// instead of a body. The install function at the end puts the routines into the built-in table by
// name.
b2Body* BodyOf(const CInstance* self) { return self && self->m_pPhysicsBody ? self->m_pPhysicsBody->m_pBody : nullptr; }
// Its result is true whatever is stored, so a read can end in one return expression.
bool Number(Value* out, double d) {
    Value_SetReal(out, d);
    return true;
}
// The conversion's own result is not looked at; d starts at 0, and that is what a setter receives
// if the call leaves it untouched.
float FloatOf(const Value* v) {
    double d = 0;
    Value_GetNumber(v, &d);
    return static_cast<float>(d);
}
// The 0 without a room is not met by the speed variables: they need a world, and
// Physics_CurrentWorld gives none without a room.
float RoomSpeed() { return Run_Room ? static_cast<float>(Run_Room->m_speed) : 0.0f; }

// A body read: fails without a body (and, for `needsWorld`, without a world).
template <bool needsWorld, typename Read>
bool Read_(CInstance* self, Value* out, Read read) {
    b2Body* body = BodyOf(self);
    CPhysicsWorld* world = Physics_CurrentWorld();
    // With needsWorld false the world may still be null here, which is why those lambdas leave
    // that parameter unnamed and touch the body alone.
    if (!body || (needsWorld && !world)) return false;
    return Number(out, read(body, world));
}

// The counterpart of Read_. True means that a body was found and the write was tried: whatever the
// object's setter does with the value is not passed on to the caller.
template <bool needsWorld, typename Write>
bool Write_(CInstance* self, Value* value, Write write) {
    b2Body* body = BodyOf(self);
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!body || (needsWorld && !world)) return false;
    write(self->m_pPhysicsBody, body, world, FloatOf(value));
    return true;
}

// A read without an index, such as plain phy_collision_x, means the first contact point.
int32_t PointIndex(int32_t index) { return index == ARRAY_INDEX_NONE ? 0 : index; }

// Needs no body, only a current world. Both coordinates are fetched and the template flag picks
// one; the read fails when the instance is not part of the contact being dispatched or the index
// is past its points.
template <bool normal, bool yAxis>
bool CollisionRead(CInstance* self, int32_t index, Value* out) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    float x = 0, y = 0;
    const bool found = normal ? world->GetCollisionNormal(self, PointIndex(index), &x, &y)
                              : world->GetCollisionPoint(self, PointIndex(index), &x, &y);
    return found && Number(out, yAxis ? y : x);
}

}  // namespace

// The sign is the body's own, whereas the copy-back in Physics_World.cpp negates it for the image
// angle: a body at 90 degrees shows an image angle of -90.
bool Get_rotation(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out,
                        [](b2Body* b, CPhysicsWorld*) { return b->GetAngle() * PHYSICS_RADIANS_TO_DEGREES; });
}
// The value is handed on as given, with no conversion to radians on this side.
bool Set_rotation(CInstance* self, int32_t, Value* value) {
    return Write_<false>(
        self, value, [](CPhysicsObject* o, b2Body*, CPhysicsWorld*, float v) { o->SetRotation(v, "phy_rotation"); });
}
// With a scale of 0.1 a body at 20 reads 200. This is the body's origin, which differs from the
// instance's x by the rotated binding offset.
bool Get_position_x(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) { return b->GetPosition().x / w->m_scale; });
}
// The object's setter takes both coordinates, so the body's present y goes back in, already in
// library units and therefore not scaled.
bool Set_position_x(CInstance* self, int32_t, Value* value) {
    return Write_<true>(self, value, [](CPhysicsObject* o, b2Body* b, CPhysicsWorld* w, float v) {
        o->SetPosition(v * w->m_scale, b->GetPosition().y, "phy_position_x");
    });
}
bool Get_position_y(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) { return b->GetPosition().y / w->m_scale; });
}
bool Set_position_y(CInstance* self, int32_t, Value* value) {
    return Write_<true>(self, value, [](CPhysicsObject* o, b2Body* b, CPhysicsWorld* w, float v) {
        o->SetPosition(b->GetPosition().x, v * w->m_scale, "phy_position_y");
    });
}
bool Get_angular_velocity(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out,
                        [](b2Body* b, CPhysicsWorld*) { return b->GetAngularVelocity() * PHYSICS_RADIANS_TO_DEGREES; });
}
// As with the rotation, the value goes on without conversion here, although the getter converts to
// degrees.
bool Set_angular_velocity(CInstance* self, int32_t, Value* value) {
    return Write_<false>(self, value, [](CPhysicsObject* o, b2Body*, CPhysicsWorld*, float v) {
        o->SetAngularVelocity(v, "phy_angular_velocity");
    });
}
// Room units per second; phy_speed_x gives the same motion per game step.
bool Get_linear_velocity_x(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) { return b->GetLinearVelocity().x / w->m_scale; });
}
bool Set_linear_velocity_x(CInstance* self, int32_t, Value* value) {
    return Write_<true>(self, value, [](CPhysicsObject* o, b2Body* b, CPhysicsWorld* w, float v) {
        o->SetLinearVelocity(v * w->m_scale, b->GetLinearVelocity().y, "phy_linear_velocity_x");
    });
}
bool Get_linear_velocity_y(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) { return b->GetLinearVelocity().y / w->m_scale; });
}
bool Set_linear_velocity_y(CInstance* self, int32_t, Value* value) {
    return Write_<true>(self, value, [](CPhysicsObject* o, b2Body* b, CPhysicsWorld* w, float v) {
        o->SetLinearVelocity(b->GetLinearVelocity().x, v * w->m_scale, "phy_linear_velocity_y");
    });
}
// The second division turns units per second into units per step: velocity 30 at scale 0.1 and
// room speed 60 is 300 a second, so 5 a step.
bool Get_speed_x(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out,
                       [](b2Body* b, CPhysicsWorld* w) { return b->GetLinearVelocity().x / w->m_scale / RoomSpeed(); });
}
// The getter's sum backwards: 5 a step at scale 0.1 and room speed 60 becomes 5 * 0.1 * 60 = 30
// for the library.
bool Set_speed_x(CInstance* self, int32_t, Value* value) {
    return Write_<true>(self, value, [](CPhysicsObject* o, b2Body* b, CPhysicsWorld* w, float v) {
        o->SetLinearVelocity(v * w->m_scale * RoomSpeed(), b->GetLinearVelocity().y, "phy_speed_x");
    });
}
bool Get_speed_y(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out,
                       [](b2Body* b, CPhysicsWorld* w) { return b->GetLinearVelocity().y / w->m_scale / RoomSpeed(); });
}
bool Set_speed_y(CInstance* self, int32_t, Value* value) {
    return Write_<true>(self, value, [](CPhysicsObject* o, b2Body* b, CPhysicsWorld* w, float v) {
        o->SetLinearVelocity(b->GetLinearVelocity().x, v * w->m_scale * RoomSpeed(), "phy_speed_y");
    });
}
// The length of the per-step velocity. For (3, 4) at scale 0.1 and room speed 50, k is 0.2, the
// vector becomes (0.6, 0.8) and the result is 1.
bool Get_speed(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) {
        const b2Vec2 v = b->GetLinearVelocity();
        const double k = 1.0 / w->m_scale / RoomSpeed();
        return std::hypot(v.x * k, v.y * k);
    });
}
bool Get_angular_damping(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->GetAngularDamping(); });
}
bool Set_angular_damping(CInstance* self, int32_t, Value* value) {
    return Write_<false>(self, value, [](CPhysicsObject* o, b2Body*, CPhysicsWorld*, float v) {
        o->SetAngularDamping(v, "phy_angular_damping");
    });
}
bool Get_linear_damping(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->GetLinearDamping(); });
}
bool Set_linear_damping(CInstance* self, int32_t, Value* value) {
    return Write_<false>(self, value, [](CPhysicsObject* o, b2Body*, CPhysicsWorld*, float v) {
        o->SetLinearDamping(v, "phy_linear_damping");
    });
}
bool Get_bullet(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->IsBullet() ? 1.0 : 0.0; });
}
bool Set_bullet(CInstance* self, int32_t, Value* value) {
    return Write_<false>(self, value,
                         [](CPhysicsObject*, b2Body* b, CPhysicsWorld*, float v) { b->SetBullet(v > 0.5f); });
}
bool Get_fixed_rotation(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->IsFixedRotation() ? 1.0 : 0.0; });
}
bool Set_fixed_rotation(CInstance* self, int32_t, Value* value) {
    return Write_<false>(self, value, [](CPhysicsObject* o, b2Body*, CPhysicsWorld*, float v) {
        o->SetFixedRotation(v > 0.5f, "phy_fixed_rotation");
    });
}
bool Get_active(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->IsEnabled() ? 1.0 : 0.0; });
}
bool Set_active(CInstance* self, int32_t, Value* value) {
    return Write_<false>(self, value, [](CPhysicsObject*, b2Body* b, CPhysicsWorld*, float v) {
        // Box2D does not allow a body to be enabled or disabled while its world is stepping, so
        // such a write is dropped; the setter still returns true.
        if (!b->GetWorld()->IsLocked()) b->SetEnabled(v > 0.5f);
    });
}
// Box2D gives static and kinematic bodies a mass of 0.
bool Get_mass(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->GetMass(); });
}
bool Get_inertia(CInstance* self, int32_t, Value* out) {
    // About the body's origin: the library's own figure.
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->GetInertia(); });
}
// The centre of mass in room units; it parts from phy_position_x when the fixtures are not
// balanced around the body's origin.
bool Get_com_x(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) { return b->GetWorldCenter().x / w->m_scale; });
}
bool Get_com_y(CInstance* self, int32_t, Value* out) {
    return Read_<true>(self, out, [](b2Body* b, CPhysicsWorld* w) { return b->GetWorldCenter().y / w->m_scale; });
}
bool Get_dynamic(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out,
                        [](b2Body* b, CPhysicsWorld*) { return b->GetType() == b2_dynamicBody ? 1.0 : 0.0; });
}
bool Get_kinematic(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out,
                        [](b2Body* b, CPhysicsWorld*) { return b->GetType() == b2_kinematicBody ? 1.0 : 0.0; });
}
// The library keeps the opposite flag, hence the swapped 0 and 1.
bool Get_sleeping(CInstance* self, int32_t, Value* out) {
    return Read_<false>(self, out, [](b2Body* b, CPhysicsWorld*) { return b->IsAwake() ? 0.0 : 1.0; });
}
bool Get_position_xprevious(CInstance* self, int32_t, Value* out) {
    // Taken before Read_ has checked anything, so it may be null; the lambda that uses it runs
    // only when a body was found, and that requires a binding.
    const CPhysicsObject* o = self ? self->m_pPhysicsBody : nullptr;
    // The value saved before the last update's sub-steps, kept in library units and so scaled like
    // the present position.
    return Read_<true>(self, out, [o](b2Body*, CPhysicsWorld* w) { return o->m_previousX / w->m_scale; });
}
bool Get_position_yprevious(CInstance* self, int32_t, Value* out) {
    const CPhysicsObject* o = self ? self->m_pPhysicsBody : nullptr;
    return Read_<true>(self, out, [o](b2Body*, CPhysicsWorld* w) { return o->m_previousY / w->m_scale; });
}
// Fails only without a world; outside a collision event the count is 0.
bool Get_collision_points(CInstance* self, int32_t, Value* out) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    return world && Number(out, world->GetCollisionPointCount(self));
}
bool Get_collision_x(CInstance* self, int32_t index, Value* out) {
    return CollisionRead<false, false>(self, index, out);
}
bool Get_collision_y(CInstance* self, int32_t index, Value* out) {
    return CollisionRead<false, true>(self, index, out);
}
// A direction, so no scale is applied. Points of one manifold share a normal, and both instances
// of the contact read the same one, not a flipped copy.
bool Get_col_normal_x(CInstance* self, int32_t index, Value* out) {
    return CollisionRead<true, false>(self, index, out);
}
bool Get_col_normal_y(CInstance* self, int32_t index, Value* out) {
    return CollisionRead<true, true>(self, index, out);
}

}  // namespace physics_vars

void Physics_InstallVariables() {
    using namespace physics_vars;
    struct Row {
        const char* name;
        TGetVarRoutine get;
        TSetVarRoutine set;
    };
// The name and both routines come from one word: PHY_RW(speed_x) gives "phy_speed_x", Get_speed_x
// and Set_speed_x. Renaming a routine therefore renames the variable looked up.
#define PHY_RW(NAME) \
    { "phy_" #NAME, Get_##NAME, Set_##NAME }
// The null setter is what marks a row as read only below.
#define PHY_R(NAME) \
    { "phy_" #NAME, Get_##NAME, nullptr }
    static const Row rows[] = {
        PHY_RW(rotation),
        PHY_RW(position_x),
        PHY_RW(position_y),
        PHY_RW(angular_velocity),
        PHY_RW(linear_velocity_x),
        PHY_RW(linear_velocity_y),
        PHY_RW(speed_x),
        PHY_RW(speed_y),
        PHY_RW(angular_damping),
        PHY_RW(linear_damping),
        PHY_RW(bullet),
        PHY_RW(fixed_rotation),
        PHY_RW(active),
        PHY_R(mass),
        PHY_R(inertia),
        PHY_R(com_x),
        PHY_R(com_y),
        PHY_R(speed),
        PHY_R(dynamic),
        PHY_R(kinematic),
        PHY_R(sleeping),
        PHY_R(position_xprevious),
        PHY_R(position_yprevious),
        PHY_R(collision_points),
        PHY_R(collision_x),
        PHY_R(collision_y),
        PHY_R(col_normal_x),
        PHY_R(col_normal_y),
    };
#undef PHY_R
#undef PHY_RW
    for (const Row& row : rows) {
        const int32_t id = Variable_FindBuiltIn(row.name);
        // A name the table lacks is skipped, as is an id outside the table, so that nothing is
        // written past its end.
        if (id < 0 || id >= g_BuiltinVariableCount) continue;
        g_BuiltinVariables[id].getter = row.get;
        g_BuiltinVariables[id].setter = row.set;
        // Kept in step with the setter, so a row without one is not offered for writing.
        g_BuiltinVariables[id].canSet = row.set != nullptr;
    }
}
