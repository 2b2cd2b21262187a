// The physics built-ins: the world, fixtures, and forces, mass, material and
// overlap of the calling instance's body. Front ends only: they read the
// arguments (positions in room pixels, taken to metres by the world's scale)
// and call the physics module, which checks every value before the library.
#include <box2d/b2_body.h>

#include <cstdint>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Value.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Guard.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"

namespace {

using fnarg::FlagAboveHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;

constexpr int32_t TARGET_SELF = -1, TARGET_ALL = -3, FIRST_INSTANCE_ID = 100000;
constexpr const char* NO_ROOM = "No room is available to create a physics world for";
constexpr const char* NO_WORLD = "The current room does not have a physics world representation";
constexpr const char* NO_FIXTURE = "The physics fixture does not exist";
constexpr const char* NO_BINDING = "The instance does not have an associated physics representation";
constexpr const char* NO_WORLD_TO_BIND = "Cannot bind a fixture if no physics world exists for the current room";

CPhysicsWorld* WorldOrMessage(const char* message = NO_WORLD) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_ShowAction(message, false);
    return world;
}
CPhysicsFixture* FixtureOrMessage(const Value* args) {
    CPhysicsFixture* f = Physics_GetFixture(RoundedNumber(args, 0));
    if (!f) Error_ShowAction(NO_FIXTURE, false);
    return f;
}
CPhysicsObject* BindingOrMessage(const CInstance* self) {
    CPhysicsObject* o = self ? self->m_pPhysicsBody : nullptr;
    if (!o || !o->m_pBody) {
        Error_ShowAction(NO_BINDING, false);
        return nullptr;
    }
    return o;
}

// Calls `visit` on each live instance a target names (-1 self, -3 all, an
// instance id, else an object's instances) until it returns true; false when
// an instance id names no instance.
template <typename Visit>
bool ForEachTarget(int32_t target, CInstance* self, Visit visit) {
    if (target == TARGET_SELF) {
        if (self) visit(self);
        return true;
    }
    if (target == TARGET_ALL) {
        if (!Run_Room) return true;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
            CInstance* next = i->m_pNext;
            if (i->IsLive() && visit(i)) break;
            i = next;
        }
        return true;
    }
    if (target >= FIRST_INSTANCE_ID) {
        CInstance* i = Instance_Lookup(target);
        if (!i) return false;
        if (i->IsLive()) visit(i);
        return true;
    }
    CObject* o = Object_Lookup(target);
    if (!o) return true;
    for (auto* n = o->m_Instances.m_pFirst; n;) {
        auto* next = n->m_pNext;
        if (!n->m_pItem) break;
        if (n->m_pItem->IsLive() && visit(n->m_pItem)) break;
        n = next;
    }
    return true;
}

// ---- The world ---------------------------------------------------------------------------------

void F_PhysicsWorldCreate(Value*, CInstance*, CInstance*, int, Value* args) {
    if (!Run_Room) return Error_ShowAction(NO_ROOM, false);
    const float scale = FloatNumber(args, 0);
    if (!(scale > 0) || !Physics_IsUsable(scale)) {
        Physics_Refuse("physics_world_create", "the scale must be a finite number above 0");
        return;
    }
    if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
        world->m_scale = scale;
        world->m_updateSpeed = Run_Room->m_speed;
        return;
    }
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(scale, Run_Room->m_speed);
}

void F_PhysicsWorldGravity(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsWorld* world = WorldOrMessage()) world->SetGravity(FloatNumber(args, 0), FloatNumber(args, 1));
}

void F_PhysicsWorldUpdateSpeed(Value*, CInstance*, CInstance*, int, Value* args) {
    CPhysicsWorld* world = WorldOrMessage();
    if (!world) return;
    const int32_t speed = RoundedNumber(args, 0);
    if (speed > PHYSICS_MAX_UPDATE_SPEED) {
        Physics_Refuse("physics_world_update_speed", "the update speed must be at most 10000 steps a second");
        return;
    }
    world->m_updateSpeed = speed;
}

void F_PhysicsWorldUpdateIterations(Value*, CInstance*, CInstance*, int, Value* args) {
    CPhysicsWorld* world = WorldOrMessage();
    if (!world) return;
    const int32_t iterations = RoundedNumber(args, 0);
    if (iterations > PHYSICS_MAX_ITERATIONS) {
        Physics_Refuse("physics_world_update_iterations", "the iterations must be at most 1000");
        return;
    }
    world->m_iterations = iterations;
}

void F_PhysicsPauseEnable(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsWorld* world =
            WorldOrMessage("physics_pause_enable() The current room does not have a physics world representation"))
        world->m_paused = FlagAboveHalf(args, 0);
}

// ---- Fixtures ----------------------------------------------------------------------------------

void F_PhysicsFixtureCreate(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, static_cast<double>(static_cast<uint32_t>(Physics_CreateFixture()->m_id)));
}

// A fixture setter: `set` runs on the fixture the first argument names.
template <void (*set)(CPhysicsFixture*, const Value*)>
void F_FixtureSet(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsFixture* f = FixtureOrMessage(args)) set(f, args);
}
void SetKinematic(CPhysicsFixture* f, const Value*) { f->m_kinematic = true; }
void SetAwake(CPhysicsFixture* f, const Value* a) { f->m_awake = FlagAboveHalf(a, 1); }
void SetDensity(CPhysicsFixture* f, const Value* a) { f->m_def.density = FloatNumber(a, 1); }
void SetRestitution(CPhysicsFixture* f, const Value* a) { f->m_def.restitution = FloatNumber(a, 1); }
void SetFriction(CPhysicsFixture* f, const Value* a) { f->m_def.friction = FloatNumber(a, 1); }
void SetGroup(CPhysicsFixture* f, const Value* a) {
    f->m_def.filter.groupIndex = static_cast<int16_t>(static_cast<uint32_t>(RoundedNumber(a, 1)) & 0xFFFF);
}
void SetSensor(CPhysicsFixture* f, const Value* a) { f->m_def.isSensor = FlagAboveHalf(a, 1); }
void SetLinearDamping(CPhysicsFixture* f, const Value* a) { f->m_linearDamping = FloatNumber(a, 1); }
void SetAngularDamping(CPhysicsFixture* f, const Value* a) { f->m_angularDamping = FloatNumber(a, 1); }
void SetPolygon(CPhysicsFixture* f, const Value*) { f->SetPolygonShape(); }
void SetChain(CPhysicsFixture* f, const Value* a) { f->SetChainShape(FlagAboveHalf(a, 1)); }

// A shape setter that scales pixels to metres: it needs the world too.
template <void (*set)(CPhysicsFixture*, const Value*, float)>
void F_FixtureShape(Value*, CInstance*, CInstance*, int, Value* args) {
    CPhysicsFixture* f = FixtureOrMessage(args);
    if (!f) return;
    if (CPhysicsWorld* world = WorldOrMessage()) set(f, args, world->m_scale);
}
void SetCircle(CPhysicsFixture* f, const Value* a, float k) { f->SetCircleShape(FloatNumber(a, 1) * k); }
void SetBox(CPhysicsFixture* f, const Value* a, float k) {
    f->SetBoxShape(FloatNumber(a, 1) * k, FloatNumber(a, 2) * k);
}
void SetEdge(CPhysicsFixture* f, const Value* a, float k) {
    f->SetEdgeShape(FloatNumber(a, 1) * k, FloatNumber(a, 2) * k, FloatNumber(a, 3) * k, FloatNumber(a, 4) * k);
}
void AddPoint(CPhysicsFixture* f, const Value* a, float k) {
    if (!f->AddPoint(FloatNumber(a, 1) * k, FloatNumber(a, 2) * k))
        Error_ShowAction(
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", false);
}

// Binds the fixture to every instance the target names; the binding id of
// the last one bound, -1 when none was.
int32_t BindFixtureToTarget(int32_t fixtureId, int32_t target, CInstance* self, float ox, float oy) {
    CPhysicsFixture* fixture = Physics_GetFixture(fixtureId);
    if (!fixture) return Error_ShowAction(NO_FIXTURE, false), -1;
    CPhysicsWorld* world = WorldOrMessage(NO_WORLD_TO_BIND);
    if (!world) return -1;
    int32_t last = -1;
    const bool found = ForEachTarget(target, self, [&](CInstance* i) {
        last = world->BindFixture(fixture, i, ox, oy);
        return false;
    });
    if (!found) return Error_ShowAction("  is not valid.", false), -1;
    return last;
}

void F_PhysicsFixtureBind(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, BindFixtureToTarget(RoundedNumber(args, 0), RoundedNumber(args, 1), self, 0, 0));
}

void F_PhysicsFixtureBindExt(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, BindFixtureToTarget(RoundedNumber(args, 0), RoundedNumber(args, 1), self,
                                              FloatNumber(args, 2), FloatNumber(args, 3)));
}

void F_PhysicsFixtureDelete(Value*, CInstance*, CInstance*, int, Value* args) {
    Physics_DeleteFixture(RoundedNumber(args, 0));
}

// ---- The calling instance's body ---------------------------------------------------------------

// A body operation on self: with its binding and, when `needsWorld`, the world.
template <bool needsWorld, void (*run)(CPhysicsObject*, CPhysicsWorld*, const Value*)>
void F_BodyDo(Value*, CInstance* self, CInstance*, int, Value* args) {
    CPhysicsObject* o = BindingOrMessage(self);
    if (!o) return;
    CPhysicsWorld* world = needsWorld ? WorldOrMessage() : nullptr;
    if (needsWorld && !world) return;
    run(o, world, args);
}
b2Vec2 ScaledPoint(const Value* a, int i, const CPhysicsWorld* w) {
    return b2Vec2(FloatNumber(a, i) * w->m_scale, FloatNumber(a, i + 1) * w->m_scale);
}
b2Vec2 Pair(const Value* a, int i) { return b2Vec2(FloatNumber(a, i), FloatNumber(a, i + 1)); }
void ApplyForce(CPhysicsObject* o, CPhysicsWorld* w, const Value* a) {
    o->ApplyForce(ScaledPoint(a, 0, w), Pair(a, 2), "physics_apply_force");
}
void ApplyImpulse(CPhysicsObject* o, CPhysicsWorld* w, const Value* a) {
    o->ApplyImpulse(ScaledPoint(a, 0, w), Pair(a, 2), "physics_apply_impulse");
}
void ApplyLocalForce(CPhysicsObject* o, CPhysicsWorld* w, const Value* a) {
    o->ApplyLocalForce(ScaledPoint(a, 0, w), Pair(a, 2), "physics_apply_local_force");
}
void ApplyLocalImpulse(CPhysicsObject* o, CPhysicsWorld* w, const Value* a) {
    o->ApplyLocalImpulse(ScaledPoint(a, 0, w), Pair(a, 2), "physics_apply_local_impulse");
}
void ApplyAngularImpulse(CPhysicsObject* o, CPhysicsWorld*, const Value* a) {
    o->ApplyAngularImpulse(FloatNumber(a, 0), "physics_apply_angular_impulse");
}
void ApplyTorque(CPhysicsObject* o, CPhysicsWorld*, const Value* a) {
    o->ApplyTorque(FloatNumber(a, 0), "physics_apply_torque");
}
void MassProperties(CPhysicsObject* o, CPhysicsWorld* w, const Value* a) {
    const b2Vec2 c = ScaledPoint(a, 1, w);
    o->SetMassProperties(FloatNumber(a, 0), c.x, c.y, FloatNumber(a, 3), "physics_mass_properties");
}

void F_PhysicsTestOverlap(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, 0);
    if (!BindingOrMessage(self)) return;
    CPhysicsWorld* world = WorldOrMessage();
    if (!world) return;
    const float x = FloatNumber(args, 0) * world->m_scale, y = FloatNumber(args, 1) * world->m_scale;
    const float angle = FloatNumber(args, 2) * PHYSICS_DEGREES_TO_RADIANS;
    if (!Physics_CheckValue("physics_test_overlap", "position", x) ||
        !Physics_CheckValue("physics_test_overlap", "position", y) ||
        !Physics_CheckValue("physics_test_overlap", "angle", angle))
        return;
    bool overlap = false;
    const bool found = ForEachTarget(RoundedNumber(args, 3), self, [&](CInstance* i) {
        overlap = world->TestOverlap(self, i, x, y, angle);
        return overlap;
    });
    if (!found) return Error_ShowAction("physics_test_overlap:   is not valid.", false);
    Value_SetReal(result, overlap ? 1 : 0);
}

void F_PhysicsRemoveFixture(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, -1);
    if (!WorldOrMessage(NO_WORLD_TO_BIND)) return;
    const int32_t id = RoundedNumber(args, 1);
    const bool found = ForEachTarget(RoundedNumber(args, 0), self, [&](CInstance* i) {
        if (i->m_pPhysicsBody && i->m_pPhysicsBody->m_pBody)
            Value_SetReal(result, i->m_pPhysicsBody->RemoveFixture(id) ? 1 : 0);
        return false;
    });
    if (!found) Error_ShowAction("  is not valid.", false);
}

// A material read of one of self's bound fixtures: -1 without a binding.
template <float (CPhysicsObject::*get)(int32_t) const>
void F_MaterialGet(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, -1);
    if (CPhysicsObject* o = BindingOrMessage(self)) Value_SetReal(result, (o->*get)(RoundedNumber(args, 0)));
}

template <void (CPhysicsObject::*set)(int32_t, float, const char*)>
void F_MaterialSet(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, 0);
    if (CPhysicsObject* o = BindingOrMessage(self))
        (o->*set)(RoundedNumber(args, 0), FloatNumber(args, 1), "physics_set");
}

}  // namespace

void InitPhysicsFunctions() {
    Function_Register({
        Function_Row<F_PhysicsWorldCreate, 1>("physics_world_create"),
        Function_Row<F_PhysicsWorldGravity, 2>("physics_world_gravity"),
        Function_Row<F_PhysicsWorldUpdateSpeed, 1>("physics_world_update_speed"),
        Function_Row<F_PhysicsWorldUpdateIterations, 1>("physics_world_update_iterations"),
        Function_Row<F_PhysicsPauseEnable, 1>("physics_pause_enable"),
        Function_Row<F_PhysicsFixtureCreate, 0>("physics_fixture_create"),
        Function_Row<F_FixtureSet<SetKinematic>, 1>("physics_fixture_set_kinematic"),
        Function_Row<F_FixtureSet<SetAwake>, 2>("physics_fixture_set_awake"),
        Function_Row<F_FixtureSet<SetDensity>, 2>("physics_fixture_set_density"),
        Function_Row<F_FixtureSet<SetRestitution>, 2>("physics_fixture_set_restitution"),
        Function_Row<F_FixtureSet<SetFriction>, 2>("physics_fixture_set_friction"),
        Function_Row<F_FixtureSet<SetGroup>, 2>("physics_fixture_set_collision_group"),
        Function_Row<F_FixtureSet<SetSensor>, 2>("physics_fixture_set_sensor"),
        Function_Row<F_FixtureSet<SetLinearDamping>, 2>("physics_fixture_set_linear_damping"),
        Function_Row<F_FixtureSet<SetAngularDamping>, 2>("physics_fixture_set_angular_damping"),
        Function_Row<F_FixtureShape<SetCircle>, 2>("physics_fixture_set_circle_shape"),
        Function_Row<F_FixtureShape<SetBox>, 3>("physics_fixture_set_box_shape"),
        Function_Row<F_FixtureShape<SetEdge>, 5>("physics_fixture_set_edge_shape"),
        Function_Row<F_FixtureSet<SetPolygon>, 1>("physics_fixture_set_polygon_shape"),
        Function_Row<F_FixtureSet<SetChain>, 2>("physics_fixture_set_chain_shape"),
        Function_Row<F_FixtureShape<AddPoint>, 3>("physics_fixture_add_point"),
        Function_Row<F_PhysicsFixtureBind, 2>("physics_fixture_bind"),
        Function_Row<F_PhysicsFixtureBindExt, 4>("physics_fixture_bind_ext"),
        Function_Row<F_PhysicsFixtureDelete, 1>("physics_fixture_delete"),
        Function_Row<F_BodyDo<true, ApplyForce>, 4>("physics_apply_force"),
        Function_Row<F_BodyDo<true, ApplyImpulse>, 4>("physics_apply_impulse"),
        Function_Row<F_BodyDo<true, ApplyAngularImpulse>, 1>("physics_apply_angular_impulse"),
        Function_Row<F_BodyDo<true, ApplyLocalForce>, 4>("physics_apply_local_force"),
        Function_Row<F_BodyDo<true, ApplyLocalImpulse>, 4>("physics_apply_local_impulse"),
        Function_Row<F_BodyDo<false, ApplyTorque>, 1>("physics_apply_torque"),
        Function_Row<F_BodyDo<true, MassProperties>, 4>("physics_mass_properties"),
        Function_Row<F_PhysicsTestOverlap, 4>("physics_test_overlap"),
        Function_Row<F_PhysicsRemoveFixture, 2>("physics_remove_fixture"),
        Function_Row<F_MaterialGet<&CPhysicsObject::GetFriction>, 1>("physics_get_friction"),
        Function_Row<F_MaterialGet<&CPhysicsObject::GetDensity>, 1>("physics_get_density"),
        Function_Row<F_MaterialGet<&CPhysicsObject::GetRestitution>, 1>("physics_get_restitution"),
        Function_Row<F_MaterialSet<&CPhysicsObject::SetFriction>, 2>("physics_set_friction"),
        Function_Row<F_MaterialSet<&CPhysicsObject::SetDensity>, 2>("physics_set_density"),
        Function_Row<F_MaterialSet<&CPhysicsObject::SetRestitution>, 2>("physics_set_restitution"),
    });
}
