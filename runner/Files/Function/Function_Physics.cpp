// The physics built-ins: the world, fixtures, forces, mass, material and
// overlap of the calling instance's body, joints, debug drawing and the
// physics particles. Front ends only: they read the
// arguments (positions in room pixels, taken to metres by the world's scale)
// and call the physics module, which checks every value before the library.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_Guard.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::FlagAboveHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;

// These values share one number space with object indices, so a single argument can name a target.
// Numbers from 100000 up are instance ids and anything lower that is not a special negative value
// is looked up as an object: 100003 goes to Instance_Lookup, 12 to Object_Lookup.
constexpr int32_t TARGET_SELF = -1, TARGET_ALL = -3, FIRST_INSTANCE_ID = 100000;
constexpr const char* NO_ROOM = "No room is available to create a physics world for";
// Also the tail of the message ParticleWorld builds, which puts the built-in's name in front, so
// the wording has to read well both alone and after "name() ".
constexpr const char* NO_WORLD = "The current room does not have a physics world representation";
constexpr const char* NO_FIXTURE = "The physics fixture does not exist";
constexpr const char* NO_BINDING = "The instance does not have an associated physics representation";
constexpr const char* NO_WORLD_TO_BIND = "Cannot bind a fixture if no physics world exists for the current room";

// Null means the error has already been reported, so a caller only has to stop; reporting again
// would show the user two messages for one mistake. Callers pass their own text where the missing
// world needs a different explanation.
CPhysicsWorld* WorldOrMessage(const char* message = NO_WORLD) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (!world) Error_ShowAction(message, false);
    return world;
}
// The fixture id is argument 0 in every built-in that comes through here, which is why the setters
// below read their own values from index 1 onwards.
CPhysicsFixture* FixtureOrMessage(const Value* args) {
    CPhysicsFixture* f = Physics_GetFixture(RoundedNumber(args, 0));
    if (!f) Error_ShowAction(NO_FIXTURE, false);
    return f;
}
// An instance counts as bound only when it has both the physics object and a body inside it. A
// null self, a missing object and an object without a body all give the same message and null, so
// callers may use m_pBody without testing it again.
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
    // With one target there is nothing to stop early, so the result of visit is ignored here and
    // in the instance id branch. A null self visits nothing and still counts as found.
    if (target == TARGET_SELF) {
        if (self) visit(self);
        return true;
    }
    // Having no room is not an error: nothing is visited and the caller sees a valid target.
    if (target == TARGET_ALL) {
        if (!Run_Room) return true;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
            // The next link is read before the visit, so visit may unlink the current instance
            // without breaking the walk. It must not remove the following one, because that
            // pointer is already held.
            CInstance* next = i->m_pNext;
            if (i->IsLive() && visit(i)) break;
            i = next;
        }
        return true;
    }
    if (target >= FIRST_INSTANCE_ID) {
        // Only an id that finds nothing returns false. An instance that exists but is not live is
        // passed over and still returns true, so the caller reports no error for it.
        CInstance* i = Instance_Lookup(target);
        if (!i) return false;
        if (i->IsLive()) visit(i);
        return true;
    }
    // An unknown object returns true just like an object with no instances. Callers that need to
    // know whether anything was visited must track it themselves, as BindFixtureToTarget does with
    // its starting value of -1.
    CObject* o = Object_Lookup(target);
    if (!o) return true;
    for (auto* n = o->m_Instances.m_pFirst; n;) {
        auto* next = n->m_pNext;
        // A list node without an instance ends the whole walk instead of being skipped.
        if (!n->m_pItem) break;
        if (n->m_pItem->IsLive() && visit(n->m_pItem)) break;
        n = next;
    }
    return true;
}

// ---- The world ---------------------------------------------------------------------------------

void F_PhysicsWorldCreate(Value*, CInstance*, CInstance*, int, Value* args) {
    // Error_ShowAction returns void, so a void handler can report and leave in one statement. The
    // same form is used throughout the built-ins below.
    if (!Run_Room) return Error_ShowAction(NO_ROOM, false);
    const float scale = FloatNumber(args, 0);
    // Written as !(scale > 0) rather than scale <= 0 so that NaN is refused too, since every
    // comparison with NaN is false. The scale must stay above 0 because later code divides by it
    // to get back to pixels.
    if (!(scale > 0) || !Physics_IsUsable(scale)) {
        Physics_Refuse("physics_world_create", "the scale must be a finite number above 0");
        return;
    }
    // A second call for the same room keeps the existing world and only resets its scale and
    // update speed. The speed goes back to the room's, replacing any value set through
    // physics_world_update_speed. Only conversions made after this point use the new scale.
    if (CPhysicsWorld* world = Run_Room->m_pPhysicsWorld) {
        world->m_scale = scale;
        world->m_updateSpeed = Run_Room->m_speed;
        return;
    }
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(scale, Run_Room->m_speed);
}

// The two components are passed on as given. Unlike positions they are not multiplied by the
// world's scale, so they are in the physics module's units, not in pixels.
void F_PhysicsWorldGravity(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsWorld* world = WorldOrMessage()) world->SetGravity(FloatNumber(args, 0), FloatNumber(args, 1));
}

void F_PhysicsWorldUpdateSpeed(Value*, CInstance*, CInstance*, int, Value* args) {
    CPhysicsWorld* world = WorldOrMessage();
    if (!world) return;
    const int32_t speed = RoundedNumber(args, 0);
    // A refused speed leaves the previous one in force. The limit in the message is written out by
    // hand, so it has to be changed together with PHYSICS_MAX_UPDATE_SPEED.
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
    // Works like the update speed: a value above the limit is refused and the old one stays, and
    // the 1000 in the text must follow PHYSICS_MAX_ITERATIONS.
    if (iterations > PHYSICS_MAX_ITERATIONS) {
        Physics_Refuse("physics_world_update_iterations", "the iterations must be at most 1000");
        return;
    }
    world->m_iterations = iterations;
}

// Passes its own message so that the error names the built-in; the other world built-ins use the
// plain default text. The flag is on only for an argument above one half.
void F_PhysicsPauseEnable(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsWorld* world =
            WorldOrMessage("physics_pause_enable() The current room does not have a physics world representation"))
        world->m_paused = FlagAboveHalf(args, 0);
}

// ---- Fixtures ----------------------------------------------------------------------------------

void F_PhysicsFixtureCreate(Value* result, CInstance*, CInstance*, int, Value*) {
    // The id passes through uint32_t before it becomes a double, so the script never receives a
    // negative number: a bit pattern of all ones would come out as 4294967295 and not as -1.
    Value_SetReal(result, static_cast<double>(static_cast<uint32_t>(Physics_CreateFixture()->m_id)));
}

// A fixture setter: `set` runs on the fixture the first argument names.
template <void (*set)(CPhysicsFixture*, const Value*)>
void F_FixtureSet(Value*, CInstance*, CInstance*, int, Value* args) {
    // The setter receives the complete argument array, fixture id included, so its own first value
    // is at index 1. When the fixture does not exist the setter is not run and nothing changes.
    if (CPhysicsFixture* f = FixtureOrMessage(args)) set(f, args);
}
// Takes no value and can only switch the state on; no built-in here switches it off again.
void SetKinematic(CPhysicsFixture* f, const Value*) { f->m_kinematic = true; }
void SetAwake(CPhysicsFixture* f, const Value* a) { f->m_awake = FlagAboveHalf(a, 1); }
void SetDensity(CPhysicsFixture* f, const Value* a) { f->m_def.density = FloatNumber(a, 1); }
void SetRestitution(CPhysicsFixture* f, const Value* a) { f->m_def.restitution = FloatNumber(a, 1); }
void SetFriction(CPhysicsFixture* f, const Value* a) { f->m_def.friction = FloatNumber(a, 1); }
// The group index has 16 bits, so only the low 16 bits of the argument survive and the sign can
// change. For example 65535 becomes -1, 40000 becomes -25536 and 65537 becomes 1. Going through
// uint32_t keeps the masking well defined for negative arguments.
void SetGroup(CPhysicsFixture* f, const Value* a) {
    f->m_def.filter.groupIndex = static_cast<int16_t>(static_cast<uint32_t>(RoundedNumber(a, 1)) & 0xFFFF);
}
void SetSensor(CPhysicsFixture* f, const Value* a) { f->m_def.isSensor = FlagAboveHalf(a, 1); }
void SetLinearDamping(CPhysicsFixture* f, const Value* a) { f->m_linearDamping = FloatNumber(a, 1); }
void SetAngularDamping(CPhysicsFixture* f, const Value* a) { f->m_angularDamping = FloatNumber(a, 1); }
// Only chooses the shape. The corners arrive one at a time through AddPoint, which reports an
// error when the fixture is not a polygon, so this call has to come first.
void SetPolygon(CPhysicsFixture* f, const Value*) { f->SetPolygonShape(); }
void SetChain(CPhysicsFixture* f, const Value* a) { f->SetChainShape(FlagAboveHalf(a, 1)); }

// A shape setter that scales pixels to metres: it needs the world too.
template <void (*set)(CPhysicsFixture*, const Value*, float)>
void F_FixtureShape(Value*, CInstance*, CInstance*, int, Value* args) {
    // The fixture is looked up before the world, so when both are missing only the fixture is
    // reported. The scale is read at the time of the call, which means a world must be created
    // before any shape with dimensions can be set.
    CPhysicsFixture* f = FixtureOrMessage(args);
    if (!f) return;
    if (CPhysicsWorld* world = WorldOrMessage()) set(f, args, world->m_scale);
}
// For example, with a world scale of 0.1 a radius of 16 pixels reaches the fixture as 1.6 metres.
void SetCircle(CPhysicsFixture* f, const Value* a, float k) { f->SetCircleShape(FloatNumber(a, 1) * k); }
void SetBox(CPhysicsFixture* f, const Value* a, float k) {
    f->SetBoxShape(FloatNumber(a, 1) * k, FloatNumber(a, 2) * k);
}
void SetEdge(CPhysicsFixture* f, const Value* a, float k) {
    f->SetEdgeShape(FloatNumber(a, 1) * k, FloatNumber(a, 2) * k, FloatNumber(a, 3) * k, FloatNumber(a, 4) * k);
}
// A false result from the fixture covers several causes at once (wrong shape, wrong order, not
// convex, too many points), which is why the message lists all of the conditions.
void AddPoint(CPhysicsFixture* f, const Value* a, float k) {
    if (!f->AddPoint(FloatNumber(a, 1) * k, FloatNumber(a, 2) * k))
        Error_ShowAction(
            "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points", false);
}

// Binds the fixture to every instance the target names; the binding id of
// the last one bound, -1 when none was.
int32_t BindFixtureToTarget(int32_t fixtureId, int32_t target, CInstance* self, float ox, float oy) {
    CPhysicsFixture* fixture = Physics_GetFixture(fixtureId);
    // Error_ShowAction returns void, so the comma operator is used to report first and then return
    // -1 from the same statement.
    if (!fixture) return Error_ShowAction(NO_FIXTURE, false), -1;
    CPhysicsWorld* world = WorldOrMessage(NO_WORLD_TO_BIND);
    if (!world) return -1;
    int32_t last = -1;
    // Returning false keeps the walk going, so every live target gets the fixture. Each bind
    // overwrites `last`: if three instances are bound, the ids of the first two are not returned
    // to the script.
    const bool found = ForEachTarget(target, self, [&](CInstance* i) {
        last = world->BindFixture(fixture, i, ox, oy);
        return false;
    });
    // Only an instance id that names nothing gets here. An object that has no live instances is a
    // valid target and simply yields -1 without a message.
    if (!found) return Error_ShowAction("  is not valid.", false), -1;
    return last;
}

// The plain form is the extended one with an offset of zero, so both share the same checks, error
// texts and return values.
void F_PhysicsFixtureBind(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, BindFixtureToTarget(RoundedNumber(args, 0), RoundedNumber(args, 1), self, 0, 0));
}

// Arguments 2 and 3 are handed to BindFixture exactly as the script gave them; the world's scale
// is not applied at this level, so do not assume metres in the module.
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
    // The binding is checked before the world, so an unbound instance gets the binding message
    // whether or not a world exists.
    CPhysicsObject* o = BindingOrMessage(self);
    if (!o) return;
    // With needsWorld false the operation is run with a null world. An operation that calls
    // ScaledPoint reads the scale through that pointer, so it must be registered with true in
    // InitPhysicsFunctions.
    CPhysicsWorld* world = needsWorld ? WorldOrMessage() : nullptr;
    if (needsWorld && !world) return;
    run(o, world, args);
}
// Reads two neighbouring arguments, i and i + 1, as a position in pixels. With a scale of 0.1 the
// arguments 320 and 240 become the point (32, 24) in metres. The world must not be null.
PhysicsVec2 ScaledPoint(const Value* a, int i, const CPhysicsWorld* w) {
    return PhysicsVec2(FloatNumber(a, i) * w->m_scale, FloatNumber(a, i + 1) * w->m_scale);
}
// The unscaled partner of ScaledPoint, for values that are not room positions, such as force
// vectors and joint axes. Choosing the wrong one of the two puts a result off by the factor of the
// scale.
PhysicsVec2 Pair(const Value* a, int i) { return PhysicsVec2(FloatNumber(a, i), FloatNumber(a, i + 1)); }
// Arguments 0 and 1 are the point in pixels and 2 and 3 the force vector, which is not scaled. The
// three functions that follow use the same layout and differ only in the method they call.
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
// Needs no point and therefore no scale, so it is registered without the world requirement and
// depends only on the instance's binding.
void ApplyTorque(CPhysicsObject* o, CPhysicsWorld*, const Value* a) {
    o->ApplyTorque(FloatNumber(a, 0), "physics_apply_torque");
}
// Only the point in arguments 1 and 2 is scaled to metres. Arguments 0 and 3 on either side of it
// go through unchanged.
void MassProperties(CPhysicsObject* o, CPhysicsWorld* w, const Value* a) {
    const PhysicsVec2 c = ScaledPoint(a, 1, w);
    o->SetMassProperties(FloatNumber(a, 0), c.x, c.y, FloatNumber(a, 3), "physics_mass_properties");
}

void F_PhysicsTestOverlap(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // Written first so that every early return below leaves a plain "no overlap" for the script.
    Value_SetReal(result, 0);
    if (!BindingOrMessage(self)) return;
    CPhysicsWorld* world = WorldOrMessage();
    if (!world) return;
    const float x = FloatNumber(args, 0) * world->m_scale, y = FloatNumber(args, 1) * world->m_scale;
    const float angle = FloatNumber(args, 2) * PHYSICS_DEGREES_TO_RADIANS;
    // The converted values are tested, not the raw arguments, so a number that only leaves the
    // usable range once it is scaled is caught as well. All three must pass before any instance is
    // tested.
    if (!Physics_CheckValue("physics_test_overlap", "position", x) ||
        !Physics_CheckValue("physics_test_overlap", "position", y) ||
        !Physics_CheckValue("physics_test_overlap", "angle", angle))
        return;
    bool overlap = false;
    const bool found = ForEachTarget(RoundedNumber(args, 3), self, [&](CInstance* i) {
        // Returning the result stops the walk at the first hit. Without that, a later instance
        // that does not overlap would overwrite `overlap` and turn a hit into a miss.
        overlap = world->TestOverlap(self, i, x, y, angle);
        return overlap;
    });
    if (!found) return Error_ShowAction("physics_test_overlap:   is not valid.", false);
    Value_SetReal(result, overlap ? 1 : 0);
}

void F_PhysicsRemoveFixture(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // The result stays -1 when there is no world, when the target is not found, or when no visited
    // instance has a body. Zero is kept for a body that was asked and did not remove the fixture.
    Value_SetReal(result, -1);
    if (!WorldOrMessage(NO_WORLD_TO_BIND)) return;
    // The order is the reverse of the bind built-ins: here the target is argument 0 and the
    // fixture's id argument 1.
    const int32_t id = RoundedNumber(args, 1);
    const bool found = ForEachTarget(RoundedNumber(args, 0), self, [&](CInstance* i) {
        // Instances without a body are passed over and leave the result alone. With several bodies
        // the last one decides: if the first removes the fixture and the second does not have it,
        // the script receives 0.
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
    // The method to call is a template argument, so friction, density and restitution share this
    // one handler. Argument 0 is the id that is passed to it.
    if (CPhysicsObject* o = BindingOrMessage(self)) Value_SetReal(result, (o->*get)(RoundedNumber(args, 0)));
}

// The setting counterpart of F_MaterialGet: argument 0 is the id, argument 1 the new value. The
// script receives 0 whether or not the instance is bound.
template <void (CPhysicsObject::*set)(int32_t, float, const char*)>
void F_MaterialSet(Value* result, CInstance* self, CInstance*, int, Value* args) {
    Value_SetReal(result, 0);
    if (CPhysicsObject* o = BindingOrMessage(self))
        (o->*set)(RoundedNumber(args, 0), FloatNumber(args, 1), "physics_set");
}

// ---- Joints ------------------------------------------------------------------------------------

constexpr int32_t TARGET_OTHER = -2;

// The instance a joint argument names: -1 self, -2 other, an instance id, else
// the first instance of that object; null with the error when there is none.
CInstance* JointInstance(const Value* args, int i, CInstance* self, CInstance* other) {
    const int32_t n = RoundedNumber(args, i);
    CInstance* found = nullptr;
    // The special values are tested first because they would otherwise fall through to
    // Object_Lookup. An object stands for the first entry of its instance list only, since a joint
    // connects exactly two instances, so for objects with several instances the script should pass
    // an id.
    if (n == TARGET_SELF) found = self;
    else if (n == TARGET_OTHER) found = other;
    else if (n >= FIRST_INSTANCE_ID) found = Instance_Lookup(n);
    else if (CObject* o = Object_Lookup(n))
        found = o->m_Instances.m_pFirst ? o->m_Instances.m_pFirst->m_pItem : nullptr;
    if (!found) {
        // Large enough for every input: the text takes 25 characters and the longest 32-bit number
        // 11, so with the terminator at most 37 bytes are written.
        char message[64];
        std::snprintf(message, sizeof message, "Unable to find instance: %d", n);
        Error_ShowAction(message, false);
    }
    return found;
}

// What every joint builder starts with: the two instances' bindings and the
// world, or null with the error.
struct JointEnds {
    // The members may be used only after FindJointEnds has returned true. From then on a and b are
    // not null and have bodies, but world can still be null until JointWorld has been asked.
    CPhysicsObject* a = nullptr;
    CPhysicsObject* b = nullptr;
    CPhysicsWorld* world = nullptr;
};
bool FindJointEnds(const char* name, const Value* args, CInstance* self, CInstance* other, JointEnds* ends) {
    // Each side is resolved and reported on its own, and a failure on the first returns before the
    // second is looked up, so the user sees one message at a time.
    CInstance* ia = JointInstance(args, 0, self, other);
    if (!ia) return false;
    CInstance* ib = JointInstance(args, 1, self, other);
    if (!ib) return false;
    // A physics object that has no body is treated as no binding at all, the same rule
    // BindingOrMessage applies, so the builders never see a half-made end.
    ends->a = ia->m_pPhysicsBody && ia->m_pPhysicsBody->m_pBody ? ia->m_pPhysicsBody : nullptr;
    ends->b = ib->m_pPhysicsBody && ib->m_pPhysicsBody->m_pBody ? ib->m_pPhysicsBody : nullptr;
    ends->world = Physics_CurrentWorld();
    if (!ends->a || !ends->b) {
        // A missing world is reported in preference to a missing binding. When both bindings are
        // present the world is not judged here; true is returned and JointWorld does the check,
        // which lets the gear joint put its own checks in between.
        if (!ends->world) return Error_ShowAction(NO_WORLD, false), false;
        char message[256];
        std::snprintf(message, sizeof message, "%s: An instance does not have an associated physics representation",
                      name);
        Error_ShowAction(message, false);
        return false;
    }
    return true;
}
// Kept apart from FindJointEnds so that each caller decides when the missing world is reported.
bool JointWorld(const JointEnds& ends) {
    if (!ends.world) Error_ShowAction(NO_WORLD, false);
    return ends.world != nullptr;
}
// Flags of the joint built-ins: the rounded argument above one half.
bool JointFlag(const Value* a, int i) { return RoundedNumber(a, i) > 0; }

// A joint builder: `make` turns the arguments after the two instances into
// the world's builder call.
template <int32_t (*make)(const JointEnds&, const Value*, float)>
void F_JointCreate(Value* result, CInstance* self, CInstance* other, int, Value* args, const char* name) {
    // The failure value is in place before any check, so all early exits give the script -1
    // instead of a joint id.
    Value_SetReal(result, -1);
    JointEnds ends;
    if (!FindJointEnds(name, args, self, other, &ends) || !JointWorld(ends)) return;
    // The scale is passed separately for builders that convert single lengths. Points are
    // converted by ScaledPoint, which takes the scale from the world itself, so several builders
    // leave this parameter unnamed.
    Value_SetReal(result, make(ends, args, ends.world->m_scale));
}
// Gives each builder a function with the signature Function_Row takes. The name has to travel as
// an ordinary parameter because a string literal cannot be a template argument.
#define PHYSICS_JOINT_BUILTIN(fn, make, name)                                           \
    void fn(Value* result, CInstance* self, CInstance* other, int count, Value* args) { \
        F_JointCreate<make>(result, self, other, count, args, name);                    \
    }

// Arguments 0 and 1 have already been used for the two instances, so every builder starts reading
// at index 2. Here that means two anchor points at 2 and 4 and the flag at 6, which makes the
// seven arguments it is registered with.
int32_t MakeDistance(const JointEnds& e, const Value* a, float) {
    return e.world->CreateDistanceJoint(e.a, e.b, ScaledPoint(a, 2, e.world), ScaledPoint(a, 4, e.world),
                                        JointFlag(a, 6));
}
// Argument 6 is a length in pixels, so it is multiplied by the scale like the coordinates: with a
// scale of 0.1, 200 pixels become 20 metres.
int32_t MakeRope(const JointEnds& e, const Value* a, float k) {
    return e.world->CreateRopeJoint(e.a, e.b, ScaledPoint(a, 2, e.world), ScaledPoint(a, 4, e.world),
                                    FloatNumber(a, 6) * k, JointFlag(a, 7));
}
// Arguments 4 and 5 are angles in degrees and become radians, so 90 turns into about 1.5708.
// Arguments 7 and 8 are passed on without any conversion.
int32_t MakeRevolute(const JointEnds& e, const Value* a, float) {
    return e.world->CreateRevoluteJoint(e.a, e.b, ScaledPoint(a, 2, e.world),
                                        FloatNumber(a, 4) * PHYSICS_DEGREES_TO_RADIANS,
                                        FloatNumber(a, 5) * PHYSICS_DEGREES_TO_RADIANS, JointFlag(a, 6),
                                        FloatNumber(a, 7), FloatNumber(a, 8), JointFlag(a, 9), JointFlag(a, 10));
}
// The axis at 4 and 5 is a direction and stays unscaled, while 6 and 7 are distances along it and
// are taken to metres. Arguments 9 and 10 go through as given.
int32_t MakePrismatic(const JointEnds& e, const Value* a, float k) {
    return e.world->CreatePrismaticJoint(e.a, e.b, ScaledPoint(a, 2, e.world), Pair(a, 4), FloatNumber(a, 6) * k,
                                         FloatNumber(a, 7) * k, JointFlag(a, 8), FloatNumber(a, 9), FloatNumber(a, 10),
                                         JointFlag(a, 11), JointFlag(a, 12));
}
// The points at 2 and 4 are scaled as room positions. The pairs at 6 and 8 and the number at 10
// reach the world's builder exactly as the script passed them.
int32_t MakePulley(const JointEnds& e, const Value* a, float) {
    return e.world->CreatePulleyJoint(e.a, e.b, ScaledPoint(a, 2, e.world), ScaledPoint(a, 4, e.world), Pair(a, 6),
                                      Pair(a, 8), FloatNumber(a, 10), JointFlag(a, 11));
}
// Only the anchor at 2 is scaled. The axis at 4 is a direction, and the four numbers from 7 to 10
// are passed unconverted in the order the builder takes them.
int32_t MakeWheel(const JointEnds& e, const Value* a, float) {
    return e.world->CreateWheelJoint(e.a, e.b, ScaledPoint(a, 2, e.world), Pair(a, 4), JointFlag(a, 6),
                                     FloatNumber(a, 7), FloatNumber(a, 8), FloatNumber(a, 9), FloatNumber(a, 10),
                                     JointFlag(a, 11));
}
// The angle is negated as well as converted, unlike the two angles of the revolute joint: 90
// degrees is passed as about -1.5708. Keep the sign when changing this, or existing welds would
// turn the other way.
int32_t MakeWeld(const JointEnds& e, const Value* a, float) {
    return e.world->CreateWeldJoint(e.a, e.b, ScaledPoint(a, 2, e.world),
                                    -FloatNumber(a, 4) * PHYSICS_DEGREES_TO_RADIANS, FloatNumber(a, 5),
                                    FloatNumber(a, 6), JointFlag(a, 7));
}
int32_t MakeFriction(const JointEnds& e, const Value* a, float) {
    return e.world->CreateFrictionJoint(e.a, e.b, ScaledPoint(a, 2, e.world), FloatNumber(a, 4), FloatNumber(a, 5),
                                        JointFlag(a, 6));
}
// The quoted name is the prefix of the "does not have an associated physics representation" error,
// so it should match the name registered for the same function in InitPhysicsFunctions.
PHYSICS_JOINT_BUILTIN(F_PhysicsJointDistanceCreate, MakeDistance, "physics_joint_distance_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointRopeCreate, MakeRope, "physics_joint_rope_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointRevoluteCreate, MakeRevolute, "physics_joint_revolute_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointPrismaticCreate, MakePrismatic, "physics_joint_prismatic_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointPulleyCreate, MakePulley, "physics_joint_pulley_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointWheelCreate, MakeWheel, "physics_joint_wheel_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointWeldCreate, MakeWeld, "physics_joint_weld_create")
PHYSICS_JOINT_BUILTIN(F_PhysicsJointFrictionCreate, MakeFriction, "physics_joint_friction_create")
#undef PHYSICS_JOINT_BUILTIN

CPhysicsJoint* JointOrMessage(const Value* args, int i) {
    CPhysicsJoint* j = Physics_GetJoint(RoundedNumber(args, i));
    if (!j) Error_ShowAction("A joint does not exist", false);
    return j;
}

// The gear finds its two joints before it asks for the world.
void F_PhysicsJointGearCreate(Value* result, CInstance* self, CInstance* other, int, Value* args) {
    // F_JointCreate cannot be used here, because it asks for the world straight after the ends.
    // With two bound instances, a bad joint id and no world, this built-in reports the joint.
    Value_SetReal(result, -1);
    JointEnds ends;
    if (!FindJointEnds("physics_joint_gear_create", args, self, other, &ends)) return;
    CPhysicsJoint* j1 = JointOrMessage(args, 2);
    if (!j1) return;
    CPhysicsJoint* j2 = JointOrMessage(args, 3);
    if (!j2 || !JointWorld(ends)) return;
    Value_SetReal(result, ends.world->CreateGearJoint(ends.a, ends.b, j1, j2, FloatNumber(args, 4)));
}

void F_PhysicsJointEnableMotor(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsJoint* j = JointOrMessage(args, 0)) j->EnableMotor(JointFlag(args, 1));
}

// The result is written only when the joint exists; after the error it keeps whatever the caller
// had placed in it. Argument 1 is a whole number that selects which value of the joint to read.
void F_PhysicsJointGetValue(Value* result, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsJoint* j = JointOrMessage(args, 0)) Value_SetReal(result, j->GetValue(RoundedNumber(args, 1)));
}

// Uses the same kind of selector as the read above in argument 1, with the new value in argument
// 2. It is passed on without scaling or degree conversion here.
void F_PhysicsJointSetValue(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsJoint* j = JointOrMessage(args, 0)) j->SetValue(RoundedNumber(args, 1), FloatNumber(args, 2));
}

// Unlike the other operations on an existing joint this one asks for the world first, since
// Physics_DeleteJoint takes it as an argument. The id is handed over without a lookup here.
void F_PhysicsJointDelete(Value*, CInstance*, CInstance*, int, Value* args) {
    if (CPhysicsWorld* world = WorldOrMessage()) Physics_DeleteJoint(world, RoundedNumber(args, 0));
}

// ---- Debug drawing -----------------------------------------------------------------------------

// A flag word: the argument rounded to 64 bits, its low 32 bits.
uint32_t FlagWord(const Value* a, int i) {
    // Rounding to a 32-bit integer would not do, because a flag word may use the top bit:
    // 2147483648 does not fit in int32_t but survives the way through 64 bits. Higher bits are
    // dropped, so 4294967297 gives 1, and -1 gives a word with every bit set.
    return static_cast<uint32_t>(Common_TruncToInt64(std::nearbyint(fnarg::Number(a, i))));
}

void F_PhysicsWorldDrawDebug(Value*, CInstance*, CInstance*, int, Value* args) {
    // Only the low eight bits are passed on, so 511 draws the same as 255.
    if (CPhysicsWorld* world = WorldOrMessage()) world->DrawDebug(FlagWord(args, 0) & 0xFF);
}

// An instance without a physics object draws nothing and raises no error, so this can be called
// from shared drawing code. Only a missing world is reported.
void F_PhysicsDrawDebug(Value*, CInstance* self, CInstance*, int, Value*) {
    CPhysicsWorld* world = WorldOrMessage();
    if (!world || !self || !self->m_pPhysicsBody) return;
    // The body is in metres and the drawing in pixels, so the inverse of the scale is passed: a
    // scale of 0.1 gives 10 pixels to the metre. World creation refuses a scale of 0, which keeps
    // this division valid.
    self->m_pPhysicsBody->DrawDebug(1.0f / world->m_scale);
}

// ---- Particles ---------------------------------------------------------------------------------

// The world, or "<name>() The current room does not have a physics world representation".
CPhysicsWorld* ParticleWorld(const char* name) {
    CPhysicsWorld* world = Physics_CurrentWorld();
    // The joined string is a temporary that lives until the end of the full expression, so the
    // pointer from c_str() is valid for the length of the call and no longer.
    if (!world) Error_ShowAction((std::string(name) + "() " + NO_WORLD).c_str(), false);
    return world;
}
// Runs after the world has been found, so a call with neither a world nor a valid buffer reports
// the world.
IBuffer* BufferOrMessage(const Value* args, int i) {
    IBuffer* b = Buffer_Get(RoundedNumber(args, i));
    if (!b) Error_ShowAction("Illegal Buffer Index", false);
    return b;
}

// A particle built-in: `run` with the world, the result set to -1 first when
// `failsNegative`.
template <bool failsNegative, void (*run)(CPhysicsWorld*, Value*, const Value*)>
void F_Particle(Value* result, CInstance*, CInstance*, int, Value* args, const char* name) {
    // Must come before `run`, which overwrites it with the real answer. With failsNegative false
    // the result is not touched here at all, so such a function must not be relied on for a return
    // value unless `run` writes one.
    if (failsNegative) Value_SetReal(result, -1);
    if (CPhysicsWorld* world = ParticleWorld(name)) run(world, result, args);
}
// Serves the same purpose as the joint macro: it supplies the built-in signature and carries the
// name that ParticleWorld puts in its message.
#define PHYSICS_PARTICLE_BUILTIN(fn, failsNegative, run, name)                          \
    void fn(Value* result, CInstance* self, CInstance* other, int count, Value* args) { \
        F_Particle<failsNegative, run>(result, self, other, count, args, name);         \
    }

// The numbers are handed over as the script gave them. Positions are not scaled at this level, in
// contrast to the fixture and joint built-ins, and the same holds for the region deletes and the
// group definition below.
void ParticleCreate(CPhysicsWorld* w, Value* r, const Value* a) {
    Value_SetReal(r, w->CreateParticle(FlagWord(a, 0), FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3),
                                       FloatNumber(a, 4), RoundedNumber(a, 5), FloatNumber(a, 6), RoundedNumber(a, 7)));
}
void ParticleDelete(CPhysicsWorld* w, Value*, const Value* a) { w->DeleteParticle(RoundedNumber(a, 0)); }
void DeleteCircle(CPhysicsWorld* w, Value*, const Value* a) {
    w->DeleteParticlesInCircle(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2));
}
void DeleteBox(CPhysicsWorld* w, Value*, const Value* a) {
    w->DeleteParticlesInBox(FloatNumber(a, 0), FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3));
}
void DeletePoly(CPhysicsWorld* w, Value*, const Value* a) {
    CDS_List* list = DS_GetList(RoundedNumber(a, 0));
    if (!list) return Error_ShowAction("Data structure with index does not exist.", false);
    std::vector<PhysicsVec2> points;
    // The list is read as x, y, x, y. The test on i + 1 drops an odd value at the end, so five
    // entries give two points, and the size test stops at eight points, so of twenty entries only
    // the first sixteen are used. An empty list passes a count of 0.
    for (int32_t i = 0; i + 1 < list->Size() && points.size() < 8; i += 2) {
        // Set to zero on every pass so that a coordinate never carries over from the previous
        // point.
        double x = 0, y = 0;
        Value_GetNumber(list->Get(i), &x);
        Value_GetNumber(list->Get(i + 1), &y);
        points.emplace_back(static_cast<float>(x), static_cast<float>(y));
    }
    w->DeleteParticlesInPolygon(points.data(), static_cast<int32_t>(points.size()));
}
void SetFlags(CPhysicsWorld* w, Value*, const Value* a) { w->SetParticleFlags(RoundedNumber(a, 0), FlagWord(a, 1)); }
void SetCategoryFlags(CPhysicsWorld* w, Value*, const Value* a) {
    w->SetParticleCategoryFlags(RoundedNumber(a, 0), FlagWord(a, 1));
}
void Draw(CPhysicsWorld* w, Value*, const Value* a) {
    w->DrawParticles(FlagWord(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2), RoundedNumber(a, 3));
}
// Starts with the same four arguments as Draw. Of the additional ones only argument 6 is
// converted, from degrees to radians.
void DrawExt(CPhysicsWorld* w, Value*, const Value* a) {
    w->DrawParticlesExt(FlagWord(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2), RoundedNumber(a, 3),
                        FloatNumber(a, 4), FloatNumber(a, 5), FloatNumber(a, 6) * PHYSICS_DEGREES_TO_RADIANS,
                        RoundedNumber(a, 7), FloatNumber(a, 8));
}
void Count(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->Particles().Count()); }
void GetData(CPhysicsWorld* w, Value*, const Value* a) {
    if (IBuffer* b = BufferOrMessage(a, 0)) w->GetParticleData(b, FlagWord(a, 1));
}
// Here the buffer is argument 1, because argument 0 selects the particle; GetData has its buffer
// at 0. GroupData follows this layout too.
void GetDataParticle(CPhysicsWorld* w, Value*, const Value* a) {
    if (IBuffer* b = BufferOrMessage(a, 1)) w->GetParticleDataParticle(RoundedNumber(a, 0), b, FlagWord(a, 2));
}
// Starts a group that is completed over several built-ins: a shape call, points for a polygon,
// then GroupEnd. GroupEnd takes no arguments, so what is given here has to be kept by the world in
// the meantime, and only one sequence per world should be under way at a time.
void GroupBegin(CPhysicsWorld* w, Value*, const Value* a) {
    w->BeginParticleGroup(FlagWord(a, 0), FlagWord(a, 1), FloatNumber(a, 2), FloatNumber(a, 3), FloatNumber(a, 4),
                          FloatNumber(a, 5), FloatNumber(a, 6), FloatNumber(a, 7), RoundedNumber(a, 8),
                          FloatNumber(a, 9), FloatNumber(a, 10), RoundedNumber(a, 11));
}
void GroupCircle(CPhysicsWorld* w, Value*, const Value* a) { w->SetParticleGroupCircle(FloatNumber(a, 0)); }
void GroupBox(CPhysicsWorld* w, Value*, const Value* a) {
    w->SetParticleGroupBox(FloatNumber(a, 0), FloatNumber(a, 1));
}
// Like the fixture polygon it takes no corners itself; they are supplied by GroupAddPoint between
// this call and GroupEnd.
void GroupPolygon(CPhysicsWorld* w, Value*, const Value*) { w->SetParticleGroupPolygon(); }
void GroupAddPoint(CPhysicsWorld* w, Value*, const Value* a) {
    w->AddParticleGroupPoint(FloatNumber(a, 0), FloatNumber(a, 1));
}
// Replaces the -1 set by F_Particle with what EndParticleGroup returns, the number the other group
// built-ins then take as their group argument.
void GroupEnd(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->EndParticleGroup()); }
void GroupJoin(CPhysicsWorld* w, Value*, const Value* a) {
    w->JoinParticleGroups(RoundedNumber(a, 0), RoundedNumber(a, 1));
}
void GroupDelete(CPhysicsWorld* w, Value*, const Value* a) { w->DeleteParticleGroup(RoundedNumber(a, 0)); }
void GroupCount(CPhysicsWorld* w, Value* r, const Value* a) {
    Value_SetReal(r, w->GetGroupParticleCount(RoundedNumber(a, 0)));
}
void GroupData(CPhysicsWorld* w, Value*, const Value* a) {
    if (IBuffer* b = BufferOrMessage(a, 1)) w->GetGroupData(RoundedNumber(a, 0), b, FlagWord(a, 2));
}
// A group query: 0 for an empty slot.
template <double (*get)(const CPhysicsWorld*, int32_t)>
void GroupGet(CPhysicsWorld* w, Value* r, const Value* a) {
    const int32_t slot = RoundedNumber(a, 0);
    // This test protects the getters below, some of which dereference Group(g) directly, so they
    // must be reached only through here. The script can tell two cases apart: -1 means there is no
    // world, 0 comes from an empty slot, although 0 may also be a real reading.
    Value_SetReal(r, w->Particles().Group(slot) ? get(w, slot) : 0);
}
double GroupMass(const CPhysicsWorld* w, int32_t g) { return w->Particles().GroupMass(g); }
double GroupInertia(const CPhysicsWorld* w, int32_t g) { return w->Particles().GroupInertia(g); }
// Values held in metres are divided by the scale to return pixels: with a scale of 0.1, a centre
// at 3.2 metres is reported as 32. The velocities below are treated the same way and so come out
// in pixels per unit of time.
double GroupCentreX(const CPhysicsWorld* w, int32_t g) { return w->Particles().GroupCentre(g).x / w->m_scale; }
double GroupCentreY(const CPhysicsWorld* w, int32_t g) { return w->Particles().GroupCentre(g).y / w->m_scale; }
double GroupVelX(const CPhysicsWorld* w, int32_t g) { return w->Particles().GroupLinearVelocity(g).x / w->m_scale; }
double GroupVelY(const CPhysicsWorld* w, int32_t g) { return w->Particles().GroupLinearVelocity(g).y / w->m_scale; }
// Angles and angular speeds do not depend on the scale; they are only turned from radians into
// degrees.
double GroupAngVel(const CPhysicsWorld* w, int32_t g) {
    return w->Particles().GroupAngularVelocity(g) * PHYSICS_RADIANS_TO_DEGREES;
}
// Reads the position stored in the group itself, where GroupCentreX asks the particle system for
// the centre, so the two need not agree.
double GroupX(const CPhysicsWorld* w, int32_t g) { return w->Particles().Group(g)->position.x / w->m_scale; }
double GroupY(const CPhysicsWorld* w, int32_t g) { return w->Particles().Group(g)->position.y / w->m_scale; }
double GroupAngle(const CPhysicsWorld* w, int32_t g) {
    return w->Particles().Group(g)->angle * PHYSICS_RADIANS_TO_DEGREES;
}
void SetGroupFlags(CPhysicsWorld* w, Value*, const Value* a) { w->SetGroupFlags(RoundedNumber(a, 0), FlagWord(a, 1)); }
void GetGroupFlags(CPhysicsWorld* w, Value* r, const Value* a) {
    Value_SetReal(r, w->GetGroupFlags(RoundedNumber(a, 0)));
}
void GetMaxCount(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->Particles().m_maxCount); }
// Undoes the conversion made by SetRadius, so the script reads back pixels: with a scale of 0.1, 5
// is stored as 0.5 and returned as 5, within float precision.
void GetRadius(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->Particles().m_radius / w->m_scale); }
void GetDensity(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->Particles().m_density); }
void GetDamping(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->Particles().m_damping); }
void GetGravityScale(CPhysicsWorld* w, Value* r, const Value*) { Value_SetReal(r, w->Particles().m_gravityScale); }
void SetMaxCount(CPhysicsWorld* w, Value*, const Value* a) {
    const int32_t n = RoundedNumber(a, 0);
    // Zero is accepted and only negative counts are refused, leaving the old limit in place. The
    // cast to void throws away the result of Physics_Refuse so that it can stand in the return of
    // a void function.
    if (n < 0) return (void)Physics_Refuse("physics_particle_set_max_count", "the count must be 0 or more");
    w->Particles().m_maxCount = n;
}
void SetRadius(CPhysicsWorld* w, Value*, const Value* a) {
    // The check is made on the scaled radius, because that is the value stored: a positive
    // argument that becomes 0 or infinite through the multiplication is refused too. The negated
    // comparison also catches NaN.
    const float r = FloatNumber(a, 0) * w->m_scale;
    if (!(r > 0) || !Physics_IsUsable(r))
        return (void)Physics_Refuse("physics_particle_set_radius", "the radius must be a finite number above 0");
    w->Particles().m_radius = r;
}
// A parameter that must be finite and 0 or more.
template <float CPhysicsParticleSystem::*field>
void SetParameter(CPhysicsWorld* w, Value*, const Value* a) {
    const float v = FloatNumber(a, 0);
    // The field to write is a pointer to member given as a template argument, so density and
    // damping share this function and its error text. The field is written only after the check
    // has passed.
    if (Physics_CheckNonNegative("physics_particle_set", "value", v)) w->Particles().*field = v;
}
// Has its own function because the test for 0 or more used by SetParameter is not wanted here; the
// value only has to pass Physics_CheckValue.
void SetGravityScale(CPhysicsWorld* w, Value*, const Value* a) {
    const float v = FloatNumber(a, 0);
    if (Physics_CheckValue("physics_particle_set_gravity_scale", "gravity scale", v)) w->Particles().m_gravityScale = v;
}

// The second column tells F_Particle whether to set -1 first, so it should be true for functions
// that return a value. The quoted name is used only in the missing world message; the name scripts
// call is set in InitPhysicsFunctions, and the two need not be equal.
PHYSICS_PARTICLE_BUILTIN(F_ParticleCreate, true, ParticleCreate, "physics_particle_create")
PHYSICS_PARTICLE_BUILTIN(F_ParticleDelete, false, ParticleDelete, "physics_particle_delete")
PHYSICS_PARTICLE_BUILTIN(F_ParticleDeleteCircle, false, DeleteCircle, "physics_particle_delete_region_circle")
PHYSICS_PARTICLE_BUILTIN(F_ParticleDeleteBox, false, DeleteBox, "physics_particle_delete_region_box")
PHYSICS_PARTICLE_BUILTIN(F_ParticleDeletePoly, false, DeletePoly, "physics_particle_delete_region_poly")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetFlags, false, SetFlags, "physics_particle_set_flags")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetCategoryFlags, false, SetCategoryFlags, "physics_particle_set_category_flags")
PHYSICS_PARTICLE_BUILTIN(F_ParticleDraw, false, Draw, "physics_particles_draw")
PHYSICS_PARTICLE_BUILTIN(F_ParticleDrawExt, false, DrawExt, "physics_particles_draw")
PHYSICS_PARTICLE_BUILTIN(F_ParticleCount, true, Count, "physics_particle_count")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetData, true, GetData, "physics_particle_data")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetDataParticle, true, GetDataParticle, "physics_particle_get_data_particle")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupBegin, false, GroupBegin, "physics_particle_group_begin")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupCircle, false, GroupCircle, "physics_particle_group_circle")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupBox, false, GroupBox, "physics_particle_group_box")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupPolygon, false, GroupPolygon, "physics_particle_group_polygon")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupAddPoint, false, GroupAddPoint, "physics_particle_group_add_point")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupEnd, true, GroupEnd, "physics_particle_group_end")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupJoin, false, GroupJoin, "physics_particle_group_join")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupDelete, false, GroupDelete, "physics_particle_group_delete")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupCount, true, GroupCount, "physics_particle_group_count")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupGetData, true, GroupData, "physics_particle_group_get_data")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupMass, true, GroupGet<GroupMass>, "physics_particle_group_get_mass")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupInertia, true, GroupGet<GroupInertia>, "physics_particle_group_get_inertia")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupCentreX, true, GroupGet<GroupCentreX>, "physics_particle_group_get_centre_x")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupCentreY, true, GroupGet<GroupCentreY>, "physics_particle_group_get_centre_y")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupVelX, true, GroupGet<GroupVelX>, "physics_particle_group_get_vel_x")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupVelY, true, GroupGet<GroupVelY>, "physics_particle_group_get_vel_y")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupAngVel, true, GroupGet<GroupAngVel>, "physics_particle_group_get_ang_vel")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupX, true, GroupGet<GroupX>, "physics_particle_group_get_x")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupY, true, GroupGet<GroupY>, "physics_particle_group_get_y")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGroupAngle, true, GroupGet<GroupAngle>, "physics_particle_group_get_angle")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetGroupFlags, false, SetGroupFlags, "physics_particle_set_group_flags")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetGroupFlags, true, GetGroupFlags, "physics_particle_get_group_flags")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetMaxCount, true, GetMaxCount, "physics_particle_max_count")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetRadius, true, GetRadius, "physics_particle_radius")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetDensity, true, GetDensity, "physics_particle_density")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetDamping, true, GetDamping, "physics_particle_damping")
PHYSICS_PARTICLE_BUILTIN(F_ParticleGetGravityScale, true, GetGravityScale, "physics_particle_gravity_scale")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetMaxCount, false, SetMaxCount, "physics_particle_set_max_count")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetRadius, false, SetRadius, "physics_particle_set_radius")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetDensity, false, SetParameter<&CPhysicsParticleSystem::m_density>,
                         "physics_particle_set_density")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetDamping, false, SetParameter<&CPhysicsParticleSystem::m_damping>,
                         "physics_particle_set_damping")
PHYSICS_PARTICLE_BUILTIN(F_ParticleSetGravityScale, false, SetGravityScale, "physics_particle_set_gravity_scale")
#undef PHYSICS_PARTICLE_BUILTIN

}  // namespace

// Connects each script name to its handler. The handlers ignore the count they are passed and read
// fixed indexes, so the number in a row must cover the highest index its handler reads: the
// revolute joint reads up to index 10 and is registered with 11. Fixture setters count the fixture
// id as an argument. A new built-in needs a row here before scripts can reach it by name.
void InitPhysicsFunctions() {
    Function_Register({
        Function_Row<F_PhysicsWorldCreate, 1>("physics_world_create"),
        Function_Row<F_PhysicsWorldGravity, 2>("physics_world_gravity"),
        Function_Row<F_PhysicsWorldUpdateSpeed, 1>("physics_world_update_speed"),
        Function_Row<F_PhysicsWorldUpdateIterations, 1>("physics_world_update_iterations"),
        Function_Row<F_PhysicsWorldDrawDebug, 1>("physics_world_draw_debug"),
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
        Function_Row<F_PhysicsDrawDebug, 0>("physics_draw_debug"),
        Function_Row<F_PhysicsTestOverlap, 4>("physics_test_overlap"),
        Function_Row<F_PhysicsRemoveFixture, 2>("physics_remove_fixture"),
        Function_Row<F_MaterialGet<&CPhysicsObject::GetFriction>, 1>("physics_get_friction"),
        Function_Row<F_MaterialGet<&CPhysicsObject::GetDensity>, 1>("physics_get_density"),
        Function_Row<F_MaterialGet<&CPhysicsObject::GetRestitution>, 1>("physics_get_restitution"),
        Function_Row<F_MaterialSet<&CPhysicsObject::SetFriction>, 2>("physics_set_friction"),
        Function_Row<F_MaterialSet<&CPhysicsObject::SetDensity>, 2>("physics_set_density"),
        Function_Row<F_MaterialSet<&CPhysicsObject::SetRestitution>, 2>("physics_set_restitution"),
        Function_Row<F_PhysicsJointDistanceCreate, 7>("physics_joint_distance_create"),
        Function_Row<F_PhysicsJointRopeCreate, 8>("physics_joint_rope_create"),
        Function_Row<F_PhysicsJointRevoluteCreate, 11>("physics_joint_revolute_create"),
        Function_Row<F_PhysicsJointPrismaticCreate, 13>("physics_joint_prismatic_create"),
        Function_Row<F_PhysicsJointPulleyCreate, 12>("physics_joint_pulley_create"),
        Function_Row<F_PhysicsJointWheelCreate, 12>("physics_joint_wheel_create"),
        Function_Row<F_PhysicsJointGearCreate, 5>("physics_joint_gear_create"),
        Function_Row<F_PhysicsJointWeldCreate, 8>("physics_joint_weld_create"),
        Function_Row<F_PhysicsJointFrictionCreate, 7>("physics_joint_friction_create"),
        Function_Row<F_PhysicsJointEnableMotor, 2>("physics_joint_enable_motor"),
        Function_Row<F_PhysicsJointGetValue, 2>("physics_joint_get_value"),
        Function_Row<F_PhysicsJointSetValue, 3>("physics_joint_set_value"),
        Function_Row<F_PhysicsJointDelete, 1>("physics_joint_delete"),
        Function_Row<F_ParticleCreate, 8>("physics_particle_create"),
        Function_Row<F_ParticleDelete, 1>("physics_particle_delete"),
        Function_Row<F_ParticleDeleteCircle, 3>("physics_particle_delete_region_circle"),
        Function_Row<F_ParticleDeleteBox, 4>("physics_particle_delete_region_box"),
        Function_Row<F_ParticleDeletePoly, 1>("physics_particle_delete_region_poly"),
        Function_Row<F_ParticleSetFlags, 2>("physics_particle_set_flags"),
        Function_Row<F_ParticleSetCategoryFlags, 2>("physics_particle_set_category_flags"),
        Function_Row<F_ParticleDraw, 4>("physics_particle_draw"),
        Function_Row<F_ParticleDrawExt, 9>("physics_particle_draw_ext"),
        Function_Row<F_ParticleCount, 0>("physics_particle_count"),
        Function_Row<F_ParticleGetData, 2>("physics_particle_get_data"),
        Function_Row<F_ParticleGetDataParticle, 3>("physics_particle_get_data_particle"),
        Function_Row<F_ParticleGroupBegin, 12>("physics_particle_group_begin"),
        Function_Row<F_ParticleGroupCircle, 2>("physics_particle_group_circle"),
        Function_Row<F_ParticleGroupBox, 3>("physics_particle_group_box"),
        Function_Row<F_ParticleGroupPolygon, 1>("physics_particle_group_polygon"),
        Function_Row<F_ParticleGroupAddPoint, 3>("physics_particle_group_add_point"),
        Function_Row<F_ParticleGroupEnd, 0>("physics_particle_group_end"),
        Function_Row<F_ParticleGroupJoin, 2>("physics_particle_group_join"),
        Function_Row<F_ParticleGroupDelete, 1>("physics_particle_group_delete"),
        Function_Row<F_ParticleGroupCount, 1>("physics_particle_group_count"),
        Function_Row<F_ParticleGroupGetData, 3>("physics_particle_group_get_data"),
        Function_Row<F_ParticleGroupMass, 1>("physics_particle_group_get_mass"),
        Function_Row<F_ParticleGroupInertia, 1>("physics_particle_group_get_inertia"),
        Function_Row<F_ParticleGroupCentreX, 1>("physics_particle_group_get_centre_x"),
        Function_Row<F_ParticleGroupCentreY, 1>("physics_particle_group_get_centre_y"),
        Function_Row<F_ParticleGroupVelX, 1>("physics_particle_group_get_vel_x"),
        Function_Row<F_ParticleGroupVelY, 1>("physics_particle_group_get_vel_y"),
        Function_Row<F_ParticleGroupAngVel, 1>("physics_particle_group_get_ang_vel"),
        Function_Row<F_ParticleGroupX, 1>("physics_particle_group_get_x"),
        Function_Row<F_ParticleGroupY, 1>("physics_particle_group_get_y"),
        Function_Row<F_ParticleGroupAngle, 1>("physics_particle_group_get_angle"),
        Function_Row<F_ParticleSetGroupFlags, 2>("physics_particle_set_group_flags"),
        Function_Row<F_ParticleGetGroupFlags, 1>("physics_particle_get_group_flags"),
        Function_Row<F_ParticleGetMaxCount, 0>("physics_particle_get_max_count"),
        Function_Row<F_ParticleGetRadius, 0>("physics_particle_get_radius"),
        Function_Row<F_ParticleGetDensity, 0>("physics_particle_get_density"),
        Function_Row<F_ParticleGetDamping, 0>("physics_particle_get_damping"),
        Function_Row<F_ParticleGetGravityScale, 0>("physics_particle_get_gravity_scale"),
        Function_Row<F_ParticleSetMaxCount, 1>("physics_particle_set_max_count"),
        Function_Row<F_ParticleSetRadius, 1>("physics_particle_set_radius"),
        Function_Row<F_ParticleSetDensity, 1>("physics_particle_set_density"),
        Function_Row<F_ParticleSetDamping, 1>("physics_particle_set_damping"),
        Function_Row<F_ParticleSetGravityScale, 1>("physics_particle_set_gravity_scale"),
    });
}
