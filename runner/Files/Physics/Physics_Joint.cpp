// The joint table, the joint values and the world's joint builders (see
// Physics_Joint.h).
#include "Files/Physics/Physics_Joint.h"

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_friction_joint.h>
#include <box2d/b2_gear_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_pulley_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_wheel_joint.h>
#include <box2d/b2_world.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "Files/Physics/Physics_Guard.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"

namespace {

// Keeps a record for each joint made here, in a table by id, and builds, reads, changes and
// removes joints through it. The world's builders check their input, fill a library definition and
// end in Physics_CreateJoint, which stores the record and writes its address into the library
// joint's user data, so that either one leads to the other. GetValue and SetValue then pick the
// library class by the record's kind. Removal must keep both sides in step: DropRecord takes the
// gears over a joint first, then the library joint, then the record, while the Forget functions
// drop records and leave the library joints alone.
int32_t g_JointCounter = 0;
std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>>& Joints() {
    // 512 is the starting bucket count, not a limit.
    static std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> table(512);
    return table;
}

// The step rate the library's force and torque reads divide their impulses by.
// The argument of the library's reaction and motor readings: the step, 1 / update speed, so
// that they read the impulse of a step times the step (what games tuned on these values read).
float ReadingStep(const CPhysicsWorld* world) {
    // At an update speed of 30 the step is 1/30, and the library multiplies by what it is given,
    // so an impulse of 6 reads as 0.2. Without a world or a speed above 0 the factor is 0, and so
    // are the readings.
    return world && world->m_updateSpeed > 0 ? 1.0f / static_cast<float>(world->m_updateSpeed) : 0.0f;
}

// The library doesn't solve sleeping bodies, so a changed motor would do nothing until something
// else woke them.
void WakeBodies(b2Joint* j) {
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

// Takes a gear out of the lists of the joints it was made over.
void UnlinkGear(const CPhysicsJoint* gear) {
    // The parts are held as ids, so one that has already left the table is simply not found.
    for (int32_t part : gear->m_gearParts)
        if (CPhysicsJoint* p = Physics_GetJoint(part)) std::erase(p->m_gears, gear->m_id);
}

// Removes a record whose library joint is gone (or about to go): its gears
// first, as a gear keeps the bodies of its joints.
void DropRecord(CPhysicsJoint* record, bool destroyLibraryJoint) {
    // A copy, because each gear dropped below takes its own id out of record->m_gears through
    // UnlinkGear, which would upset a loop over the list itself.
    const std::vector<int32_t> gears = record->m_gears;
    for (int32_t gear : gears)
        if (CPhysicsJoint* g = Physics_GetJoint(gear)) DropRecord(g, destroyLibraryJoint);
    UnlinkGear(record);
    // The world is reached through a body of the joint, so the caller needn't know which world
    // holds it. This comes before the erase, which frees the record and the pointer in it.
    if (destroyLibraryJoint && record->m_pJoint)
        record->m_pJoint->GetBodyA()->GetWorld()->DestroyJoint(record->m_pJoint);
    Joints().erase(record->m_id);
}

bool UsablePoint(const char* where, b2Vec2 p) {
    // The && stops at a bad x, so one point shows at most one error.
    return Physics_CheckValue(where, "point", p.x) && Physics_CheckValue(where, "point", p.y);
}

}  // namespace

CPhysicsJoint* Physics_CreateJoint(CPhysicsWorld* world, const b2JointDef* def, int32_t kind) {
    // The library can't add joints during a step. The comma shows the error and then yields the
    // null.
    if (world->Library()->IsLocked())
        return Physics_Refuse("physics_joint", "the physics world is being stepped"), nullptr;
    b2Joint* joint = world->Library()->CreateJoint(def);
    const int32_t id = ++g_JointCounter;
    auto record = std::make_unique<CPhysicsJoint>(world, joint, id, kind);
    // The record lives on the heap behind a unique_ptr, so this address holds when the table
    // grows. It must be reset or the joint destroyed before the record is freed.
    joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
    return Joints().emplace(id, std::move(record)).first->second.get();
}

CPhysicsJoint* Physics_GetJoint(int32_t id) {
    auto it = Joints().find(id);
    return it == Joints().end() ? nullptr : it->second.get();
}

// Gears made over the joint go with it, so one call can make several ids invalid. False means an
// unknown id or a world in the middle of a step.
bool Physics_DeleteJoint(CPhysicsWorld*, int32_t id) {
    CPhysicsJoint* record = Physics_GetJoint(id);
    if (!record) return false;
    // The joint is destroyed in the world that holds it, which need not be the
    // current room's.
    if (record->m_pWorld->Library()->IsLocked())
        return Physics_Refuse("physics_joint_delete", "the physics world is being stepped");
    DropRecord(record, true);
    return true;
}

CPhysicsJoint* Physics_FindJoint(const b2Joint* joint) {
    if (!joint) return nullptr;
    // User data of 0 gives null, the answer for a joint that has no record. The const_cast is
    // there because GetUserData is not a const method.
    return reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
}

void Physics_DeleteBodyJoints(b2Body* body) {
    // Reads the head of the list afresh on each pass: dropping one joint can destroy gears on the
    // same body too, so a saved next edge might already be gone.
    while (b2JointEdge* edge = body->GetJointList()) {
        if (CPhysicsJoint* record = Physics_FindJoint(edge->joint)) DropRecord(record, true);
        else body->GetWorld()->DestroyJoint(edge->joint);
    }
}

// Drops the record and leaves the library joint in place, for when the library or the world
// disposes of the joint itself.
void Physics_ForgetJoint(b2Joint* joint) {
    CPhysicsJoint* record = Physics_FindJoint(joint);
    if (!record) return;
    record->m_pJoint = nullptr;
    // Cleared so that a later Physics_FindJoint on this joint gives null and not the address of a
    // freed record.
    joint->GetUserData().pointer = 0;
    UnlinkGear(record);
    Joints().erase(record->m_id);
}

void Physics_ForgetWorldJoints(CPhysicsWorld* world) {
    // Walking on with GetNext works because the library joints themselves are not destroyed here.
    for (b2Joint* j = world->Library()->GetJointList(); j; j = j->GetNext()) Physics_ForgetJoint(j);
}

// The last id given out, not the number of joints: after three creations and the deletion of one
// plain joint this is 3 and Physics_JointCount is 2.
int32_t Physics_JointCounter() { return g_JointCounter; }
int32_t Physics_JointCount() { return static_cast<int32_t>(Joints().size()); }
// Frees the records without touching library joints or their user data, so no lookup from a
// library joint that still lives may follow.
void PhysicsJointTable_Clear() { Joints().clear(); }

// ---- Motors and values -------------------------------------------------------------------------

void CPhysicsJoint::EnableMotor(bool enable) {
    // The casts below are unchecked and rest on m_kind matching the class the joint was made as.
    // Kinds without a motor are left alone.
    b2Joint* j = m_pJoint;
    switch (m_kind) {
        case PHYSICS_JOINT_REVOLUTE: WakeBodies(j), static_cast<b2RevoluteJoint*>(j)->EnableMotor(enable); break;
        case PHYSICS_JOINT_PRISMATIC: WakeBodies(j), static_cast<b2PrismaticJoint*>(j)->EnableMotor(enable); break;
        case PHYSICS_JOINT_WHEEL: WakeBodies(j), static_cast<b2WheelJoint*>(j)->EnableMotor(enable); break;
        default: break;
    }
}

// Gives 0 for a value the joint's kind doesn't have, so a 0 alone doesn't tell an absent value
// from a real one. The library joint must still exist, as it is read without a test.
double CPhysicsJoint::GetValue(int32_t value) const {
    const b2Joint* j = m_pJoint;
    const float inv = ReadingStep(m_pWorld);
    // Each library joint is taken as its own class only once its kind is known.
    auto revolute = [j] { return static_cast<const b2RevoluteJoint*>(j); };
    auto prismatic = [j] { return static_cast<const b2PrismaticJoint*>(j); };
    auto wheel = [j] { return static_cast<const b2WheelJoint*>(j); };
    auto distance = [j] { return static_cast<const b2DistanceJoint*>(j); };
    auto pulley = [j] { return static_cast<const b2PulleyJoint*>(j); };
    auto friction = [j] { return static_cast<const b2FrictionJoint*>(j); };
    const int32_t k = m_kind;
    const bool spring = k == PHYSICS_JOINT_DISTANCE || k == PHYSICS_JOINT_WHEEL || k == PHYSICS_JOINT_WELD;
    switch (value) {
        case PHYSICS_JOINT_ANCHOR_1_X: return j->GetAnchorA().x;
        case PHYSICS_JOINT_ANCHOR_1_Y: return j->GetAnchorA().y;
        case PHYSICS_JOINT_ANCHOR_2_X: return j->GetAnchorB().x;
        case PHYSICS_JOINT_ANCHOR_2_Y: return j->GetAnchorB().y;
        case PHYSICS_JOINT_REACTION_FORCE_X: return j->GetReactionForce(inv).x;
        case PHYSICS_JOINT_REACTION_FORCE_Y: return j->GetReactionForce(inv).y;
        case PHYSICS_JOINT_REACTION_TORQUE: return j->GetReactionTorque(inv);
        case PHYSICS_JOINT_MOTOR_SPEED:
            if (k == PHYSICS_JOINT_REVOLUTE) return revolute()->GetMotorSpeed();
            if (k == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetMotorSpeed();
            if (k == PHYSICS_JOINT_WHEEL) return wheel()->GetMotorSpeed();
            return 0;
        case PHYSICS_JOINT_ANGLE:
            if (k == PHYSICS_JOINT_REVOLUTE) return revolute()->GetJointAngle();
            // For a weld this is the angle it holds the bodies to, not the angle they have at the
            // moment.
            if (k == PHYSICS_JOINT_WELD) return static_cast<const b2WeldJoint*>(j)->GetReferenceAngle();
            return 0;
        case PHYSICS_JOINT_MOTOR_TORQUE:
            if (k == PHYSICS_JOINT_REVOLUTE) return revolute()->GetMotorTorque(inv);
            if (k == PHYSICS_JOINT_WHEEL) return wheel()->GetMotorTorque(inv);
            return 0;
        case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
            if (k == PHYSICS_JOINT_REVOLUTE) return revolute()->GetMaxMotorTorque();
            if (k == PHYSICS_JOINT_WHEEL) return wheel()->GetMaxMotorTorque();
            return 0;
        case PHYSICS_JOINT_TRANSLATION:
            if (k == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetJointTranslation();
            if (k == PHYSICS_JOINT_WHEEL) return wheel()->GetJointTranslation();
            return 0;
        case PHYSICS_JOINT_SPEED:
            if (k == PHYSICS_JOINT_PRISMATIC) return prismatic()->GetJointSpeed();
            if (k == PHYSICS_JOINT_WHEEL) return wheel()->GetJointLinearSpeed();
            return 0;
        case PHYSICS_JOINT_MOTOR_FORCE: return k == PHYSICS_JOINT_PRISMATIC ? prismatic()->GetMotorForce(inv) : 0;
        case PHYSICS_JOINT_MAX_MOTOR_FORCE: return k == PHYSICS_JOINT_PRISMATIC ? prismatic()->GetMaxMotorForce() : 0;
        case PHYSICS_JOINT_LENGTH_1:
            // A rope is a distance joint in the library but has its own kind, so it reads 0 here
            // and answers to the maximum length instead.
            if (k == PHYSICS_JOINT_DISTANCE) return distance()->GetLength();
            if (k == PHYSICS_JOINT_PULLEY) return pulley()->GetCurrentLengthA();
            return 0;
        case PHYSICS_JOINT_LENGTH_2: return k == PHYSICS_JOINT_PULLEY ? pulley()->GetCurrentLengthB() : 0;
        // Read from the record, as the library keeps just the stiffness and damping that
        // ApplySpring worked out from these two.
        case PHYSICS_JOINT_DAMPING_RATIO: return spring ? m_dampingRatio : 0;
        case PHYSICS_JOINT_FREQUENCY: return spring ? m_frequency : 0;
        case PHYSICS_JOINT_LOWER_ANGLE:
            if (k != PHYSICS_JOINT_REVOLUTE) return 0;
            // Once a script has written a limit, the record's pair is the one to report: the
            // library may hold the two swapped to keep them in order. Both are kept in radians and
            // leave in degrees.
            return (m_limitsWritten ? m_lowerLimit : revolute()->GetLowerLimit()) * PHYSICS_RADIANS_TO_DEGREES;
        case PHYSICS_JOINT_UPPER_ANGLE:
            if (k != PHYSICS_JOINT_REVOLUTE) return 0;
            return (m_limitsWritten ? m_upperLimit : revolute()->GetUpperLimit()) * PHYSICS_RADIANS_TO_DEGREES;
        case PHYSICS_JOINT_LIMIT_ENABLED: return k == PHYSICS_JOINT_REVOLUTE && revolute()->IsLimitEnabled() ? 1 : 0;
        case PHYSICS_JOINT_MAX_LENGTH: return k == PHYSICS_JOINT_ROPE ? distance()->GetMaxLength() : 0;
        case PHYSICS_JOINT_MAX_TORQUE: return k == PHYSICS_JOINT_FRICTION ? friction()->GetMaxTorque() : 0;
        case PHYSICS_JOINT_MAX_FORCE: return k == PHYSICS_JOINT_FRICTION ? friction()->GetMaxForce() : 0;
        default: return 0;
    }
}

// Each case tests the kind before the value, so a setting that doesn't suit the joint is ignored
// quietly, and an error appears just for a bad number on a joint that could take it.
void CPhysicsJoint::SetValue(int32_t value, float v) {
    static const char* const where = "physics_joint_set_value";
    b2Joint* j = m_pJoint;
    const int32_t k = m_kind;
    auto revolute = [j] { return static_cast<b2RevoluteJoint*>(j); };
    auto prismatic = [j] { return static_cast<b2PrismaticJoint*>(j); };
    auto wheel = [j] { return static_cast<b2WheelJoint*>(j); };
    auto distance = [j] { return static_cast<b2DistanceJoint*>(j); };
    auto friction = [j] { return static_cast<b2FrictionJoint*>(j); };
    const bool spring = k == PHYSICS_JOINT_DISTANCE || k == PHYSICS_JOINT_WHEEL || k == PHYSICS_JOINT_WELD;
    switch (value) {
        case PHYSICS_JOINT_MOTOR_SPEED:
            if ((k != PHYSICS_JOINT_REVOLUTE && k != PHYSICS_JOINT_PRISMATIC && k != PHYSICS_JOINT_WHEEL) ||
                !Physics_CheckValue(where, "motor speed", v))
                return;
            // Wakes the bodies even if the speed is the same as before.
            WakeBodies(j);
            if (k == PHYSICS_JOINT_REVOLUTE) revolute()->SetMotorSpeed(v);
            else if (k == PHYSICS_JOINT_PRISMATIC) prismatic()->SetMotorSpeed(v);
            else wheel()->SetMotorSpeed(v);
            return;
        case PHYSICS_JOINT_MAX_MOTOR_TORQUE:
            if ((k != PHYSICS_JOINT_REVOLUTE && k != PHYSICS_JOINT_WHEEL) ||
                !Physics_CheckNonNegative(where, "maximum motor torque", v))
                return;
            if (k == PHYSICS_JOINT_REVOLUTE) revolute()->SetMaxMotorTorque(v);
            else wheel()->SetMaxMotorTorque(v);
            return;
        case PHYSICS_JOINT_MAX_MOTOR_FORCE:
            if (k == PHYSICS_JOINT_PRISMATIC && Physics_CheckNonNegative(where, "maximum motor force", v))
                prismatic()->SetMaxMotorForce(v);
            return;
        case PHYSICS_JOINT_LENGTH_1:
            if (k != PHYSICS_JOINT_DISTANCE || !Physics_CheckNonNegative(where, "length", v)) return;
            distance()->SetLength(v);
            ApplySpring();  // a rigid joint holds its new length
            return;
        case PHYSICS_JOINT_DAMPING_RATIO:
        case PHYSICS_JOINT_FREQUENCY:
            if (!spring || !Physics_CheckNonNegative(where, "spring setting", v)) return;
            (value == PHYSICS_JOINT_FREQUENCY ? m_frequency : m_dampingRatio) = v;
            // Frequency and damping ratio feed one calculation, so a change to either works out
            // both library values again.
            ApplySpring();
            return;
        case PHYSICS_JOINT_LOWER_ANGLE:
        case PHYSICS_JOINT_UPPER_ANGLE: {
            if (k != PHYSICS_JOINT_REVOLUTE || !Physics_CheckValue(where, "angle", v)) return;
            // The first write copies both library limits into the record, so that the limit not
            // being written keeps its real value.
            if (!m_limitsWritten) {
                m_lowerLimit = revolute()->GetLowerLimit();
                m_upperLimit = revolute()->GetUpperLimit();
                m_limitsWritten = true;
            }
            // The other limit is kept as it was written, even below this one: the library,
            // which asserts on a pair out of order, is given the two in order.
            (value == PHYSICS_JOINT_LOWER_ANGLE ? m_lowerLimit : m_upperLimit) = v * PHYSICS_DEGREES_TO_RADIANS;
            // With limits of -45 and 45 degrees, writing a lower limit of 90 leaves the record at
            // 90 and 45 and gives the library 45 to 90. Writing an upper limit of 120 next gives
            // it 90 to 120, as the 90 was not lost.
            revolute()->SetLimits(std::min(m_lowerLimit, m_upperLimit), std::max(m_lowerLimit, m_upperLimit));
            return;
        }
        case PHYSICS_JOINT_LIMIT_ENABLED:
            // Takes the number as a flag: 1 turns the limit on, while 0 or NaN turns it off.
            if (k == PHYSICS_JOINT_REVOLUTE) revolute()->EnableLimit(v > 0.5f);
            return;
        case PHYSICS_JOINT_MAX_LENGTH:
            if (k == PHYSICS_JOINT_ROPE && Physics_CheckNonNegative(where, "maximum length", v)) {
                distance()->SetMaxLength(v);
                // The length follows the maximum as read back, since the library may raise a
                // maximum that lies under its minimum.
                distance()->SetLength(distance()->GetMaxLength());
            }
            return;
        case PHYSICS_JOINT_MAX_TORQUE:
            if (k == PHYSICS_JOINT_FRICTION && Physics_CheckNonNegative(where, "maximum torque", v))
                friction()->SetMaxTorque(v);
            return;
        case PHYSICS_JOINT_MAX_FORCE:
            if (k == PHYSICS_JOINT_FRICTION && Physics_CheckNonNegative(where, "maximum force", v))
                friction()->SetMaxForce(v);
            return;
        // Values that can just be read, such as anchors and reactions, end here without an error.
        default: return;
    }
}

// Turns a frequency in hertz and a damping ratio into the stiffness and damping the library wants,
// using the masses of the two bodies. Two bodies of mass 2 act as a mass of 1, so 1 Hz gives a
// stiffness of about 39.5, and a ratio of 0.5 a damping of about 6.3. The masses are taken at the
// time of the call, so a later change of mass has no effect on the spring until the next call.
void CPhysicsJoint::ApplySpring() {
    b2Joint* j = m_pJoint;
    float stiffness = 0, damping = 0;
    switch (m_kind) {
        case PHYSICS_JOINT_DISTANCE: {
            auto* d = static_cast<b2DistanceJoint*>(j);
            const float length = d->GetLength();
            if (m_frequency > 0) {
                // A spring about its rest length, free to stretch and shrink.
                b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, j->GetBodyA(), j->GetBodyB());
                d->SetMinLength(0);
                d->SetMaxLength(PHYSICS_MAX_MAGNITUDE);
            } else {
                // Rigid: the limits close on the rest length.
                d->SetMaxLength(PHYSICS_MAX_MAGNITUDE);
                // The library clamps the minimum to the current maximum, which is why the maximum
                // is opened wide first. Going from a length of 2 to 5 with the maximum still at 2,
                // the minimum would stop at 2.
                d->SetMinLength(length);
                d->SetMaxLength(length);
            }
            // In the rigid case both are still 0, and the equal limits alone hold the length.
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            return;
        }
        case PHYSICS_JOINT_WHEEL:
            // A frequency of 0 gives a stiffness of 0, which for a wheel means no suspension
            // spring at all.
            b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(j)->SetDamping(damping);
            return;
        case PHYSICS_JOINT_WELD:
            // For a weld a frequency of 0 means the opposite of a loose spring: the library then
            // holds the angle rigidly.
            b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, j->GetBodyA(), j->GetBodyB());
            static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(j)->SetDamping(damping);
            return;
        default: return;
    }
}

// ---- The world's builders ----------------------------------------------------------------------

namespace {

// The checks every builder makes: two different bodies of this world, and
// their bodies woken.
bool Joinable(const CPhysicsWorld* world, const char* where, CPhysicsObject* a, CPhysicsObject* b) {
    // A missing instance or body fails without an error, unlike the two refusals below.
    if (!a || !b || !a->m_pBody || !b->m_pBody) return false;
    if (a->m_pWorld != world || b->m_pWorld != world)
        return Physics_Refuse(where, "both instances must have bodies in the current room's physics world");
    if (a->m_pBody == b->m_pBody) return Physics_Refuse(where, "a joint needs two different instances");
    // Reached once all tests have passed. The builders call this after their checks on numbers, so
    // a refused joint wakes nobody.
    a->m_pBody->SetAwake(true);
    b->m_pBody->SetAwake(true);
    return true;
}

// The frequency and ratio are just noted in the record here. A builder that takes them must call
// ApplySpring afterwards for the library joint to feel them. Gives -1 when no joint was made.
int32_t Made(CPhysicsWorld* world, b2JointDef* def, int32_t kind, float frequency = 0, float ratio = 0) {
    CPhysicsJoint* j = Physics_CreateJoint(world, def, kind);
    if (!j) return -1;
    j->m_frequency = frequency;
    j->m_dampingRatio = ratio;
    return j->m_id;
}

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                           bool collide) {
    static const char* const where = "physics_joint_distance_create";
    if (!UsablePoint(where, anchorA) || !UsablePoint(where, anchorB) || !Joinable(this, where, a, b)) return -1;
    b2DistanceJointDef def;
    // Takes world anchors and sets the rest length and both limits from their present distance, so
    // the joint starts rigid. That agrees with the frequency of 0 that Made records, and no
    // ApplySpring is needed.
    def.Initialize(a->m_pBody, b->m_pBody, anchorA, anchorB);
    def.collideConnected = collide;
    def.stiffness = 0;
    def.damping = 0;
    return Made(this, &def, PHYSICS_JOINT_DISTANCE);
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                       float maxLength, bool collide) {
    static const char* const where = "physics_joint_rope_create";
    if (!UsablePoint(where, anchorA) || !UsablePoint(where, anchorB) ||
        !Physics_CheckNonNegative(where, "maximum length", maxLength) || !Joinable(this, where, a, b))
        return -1;
    // A rope holds its bodies within its length and lets them come closer: a
    // distance joint with no spring that may shrink to nothing.
    b2DistanceJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    // Filled by hand, as Initialize would set the length and limits from the present distance of
    // the anchors and not from maxLength.
    def.localAnchorA = a->m_pBody->GetLocalPoint(anchorA);
    def.localAnchorB = b->m_pBody->GetLocalPoint(anchorB);
    def.minLength = 0;
    def.maxLength = maxLength;
    def.length = maxLength;
    def.stiffness = 0;
    def.damping = 0;
    def.collideConnected = collide;
    return Made(this, &def, PHYSICS_JOINT_ROPE);
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lower,
                                           float upper, bool limit, float maxTorque, float speed, bool motor,
                                           bool collide) {
    static const char* const where = "physics_joint_revolute_create";
    if (!UsablePoint(where, anchor) || !Physics_CheckValue(where, "angle", lower) ||
        !Physics_CheckValue(where, "angle", upper) ||
        !Physics_CheckNonNegative(where, "maximum motor torque", maxTorque) ||
        !Physics_CheckValue(where, "motor speed", speed))
        return -1;
    // Equal limits are allowed and lock the angle; a pair out of order would make the library
    // assert.
    if (!(lower <= upper)) return Physics_Refuse(where, "the lower angle limit must not lie above the upper one"), -1;
    if (!Joinable(this, where, a, b)) return -1;
    b2RevoluteJointDef def;
    // Records the present angle between the bodies as the zero of the joint. If the second body is
    // turned 0.5 radians against the first now, an upper limit of 0.2 stops it at 0.7.
    def.Initialize(a->m_pBody, b->m_pBody, anchor);
    def.lowerAngle = lower;
    def.upperAngle = upper;
    def.enableLimit = limit;
    // The motor's torque and speed are stored even when the motor is off, ready for a later
    // EnableMotor.
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Made(this, &def, PHYSICS_JOINT_REVOLUTE);
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis,
                                            float lower, float upper, bool limit, float maxForce, float speed,
                                            bool motor, bool collide) {
    static const char* const where = "physics_joint_prismatic_create";
    if (!UsablePoint(where, anchor) || !UsablePoint(where, axis) || !Physics_CheckValue(where, "translation", lower) ||
        !Physics_CheckValue(where, "translation", upper) ||
        !Physics_CheckNonNegative(where, "maximum motor force", maxForce) ||
        !Physics_CheckValue(where, "motor speed", speed))
        return -1;
    if (!(lower <= upper)) return Physics_Refuse(where, "the lower translation must not lie above the upper one"), -1;
    if (!Joinable(this, where, a, b)) return -1;
    b2PrismaticJointDef def;
    // Both bodies get the same world anchor, so the translation is 0 where they stand now and the
    // limits count from there. The library normalises the axis, so its length doesn't scale the
    // limits.
    def.Initialize(a->m_pBody, b->m_pBody, anchor, axis);
    def.lowerTranslation = lower;
    def.upperTranslation = upper;
    def.enableLimit = limit;
    def.maxMotorForce = maxForce;
    def.motorSpeed = speed;
    def.enableMotor = motor;
    def.collideConnected = collide;
    return Made(this, &def, PHYSICS_JOINT_PRISMATIC);
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB,
                                         b2Vec2 localA, b2Vec2 localB, float ratio, bool collide) {
    static const char* const where = "physics_joint_pulley_create";
    if (!UsablePoint(where, groundA) || !UsablePoint(where, groundB) || !UsablePoint(where, localA) ||
        !UsablePoint(where, localB) || !Physics_CheckValue(where, "ratio", ratio))
        return -1;
    // The library asserts on a ratio this small, as it divides by it.
    if (!(ratio > b2_epsilon)) return Physics_Refuse(where, "the ratio must be above 0"), -1;
    if (!Joinable(this, where, a, b)) return -1;
    b2PulleyJointDef def;
    // Initialize wants world points, so the anchors, given in each body's own frame, go through
    // its transform first. The rope lengths at this moment fix the sum lengthA + ratio * lengthB:
    // with lengths 3 and 4 and a ratio of 2 it is 11, so when the first grows to 5 the second must
    // shrink to 3.
    def.Initialize(a->m_pBody, b->m_pBody, groundA, groundB, b2Mul(a->m_pBody->GetTransform(), localA),
                   b2Mul(b->m_pBody->GetTransform(), localB), ratio);
    def.collideConnected = collide;
    return Made(this, &def, PHYSICS_JOINT_PULLEY);
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                                        float maxTorque, float speed, float frequency, float ratio, bool collide) {
    static const char* const where = "physics_joint_wheel_create";
    if (!UsablePoint(where, anchor) || !UsablePoint(where, axis) ||
        !Physics_CheckNonNegative(where, "maximum motor torque", maxTorque) ||
        !Physics_CheckValue(where, "motor speed", speed) || !Physics_CheckNonNegative(where, "frequency", frequency) ||
        !Physics_CheckNonNegative(where, "damping ratio", ratio) || !Joinable(this, where, a, b))
        return -1;
    b2WheelJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, anchor, axis);
    def.enableMotor = motor;
    def.maxMotorTorque = maxTorque;
    def.motorSpeed = speed;
    def.collideConnected = collide;
    const int32_t id = Made(this, &def, PHYSICS_JOINT_WHEEL, frequency, ratio);
    // The definition carries no spring, so the suspension starts here, once the record holds
    // frequency and ratio. If no joint was made, the id is -1, which is not in the table.
    if (CPhysicsJoint* j = Physics_GetJoint(id)) j->ApplySpring();
    return id;
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2,
                                       float ratio) {
    static const char* const where = "physics_joint_gear_create";
    // The library can gear just these two kinds. Another kind gives -1 without an error; both
    // joint pointers must be valid, as they are read at once.
    auto geared = [](const CPhysicsJoint* j) {
        return j->m_kind == PHYSICS_JOINT_REVOLUTE || j->m_kind == PHYSICS_JOINT_PRISMATIC;
    };
    if (!geared(j1) || !geared(j2) || !Physics_CheckValue(where, "ratio", ratio)) return -1;
    if (j1->m_pWorld != this || j2->m_pWorld != this || j1 == j2)
        return Physics_Refuse(where, "the two joints must be different joints of the current room's world"), -1;
    // The gear turns the second body of each joint: the library needs both dynamic.
    if (j1->m_pJoint->GetBodyB()->GetType() != b2_dynamicBody || j2->m_pJoint->GetBodyB()->GetType() != b2_dynamicBody)
        return Physics_Refuse(where, "the second body of each joint must be dynamic"), -1;
    if (!Joinable(this, where, a, b)) return -1;
    b2GearJointDef def;
    def.bodyA = a->m_pBody;
    def.bodyB = b->m_pBody;
    def.joint1 = j1->m_pJoint;
    def.joint2 = j2->m_pJoint;
    def.ratio = ratio;
    def.collideConnected = false;
    // Calls Physics_CreateJoint and not Made, as the record itself is needed for the links below.
    CPhysicsJoint* gear = Physics_CreateJoint(this, &def, PHYSICS_JOINT_GEAR);
    if (!gear) return -1;
    // The link is kept in both directions: m_gears lets DropRecord remove the gear before a joint
    // it rests on, and m_gearParts lets UnlinkGear take a deleted gear off those lists. Leaving
    // one out would leave a gear working on a destroyed joint, or a dead id in a list.
    gear->m_gearParts[0] = j1->m_id;
    gear->m_gearParts[1] = j2->m_id;
    j1->m_gears.push_back(gear->m_id);
    j2->m_gears.push_back(gear->m_id);
    return gear->m_id;
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceAngle,
                                       float frequency, float ratio, bool collide) {
    static const char* const where = "physics_joint_weld_create";
    if (!UsablePoint(where, anchor) || !Physics_CheckValue(where, "angle", referenceAngle) ||
        !Physics_CheckNonNegative(where, "frequency", frequency) ||
        !Physics_CheckNonNegative(where, "damping ratio", ratio) || !Joinable(this, where, a, b))
        return -1;
    b2WeldJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, anchor);
    // Replaces the angle that Initialize measured from the bodies, so the weld pulls them to the
    // angle asked for, in radians, even if they stand differently now.
    def.referenceAngle = referenceAngle;
    def.collideConnected = collide;
    const int32_t id = Made(this, &def, PHYSICS_JOINT_WELD, frequency, ratio);
    // Needed even with a frequency of 0 passed on to the record, so that record and library joint
    // start out in agreement.
    if (CPhysicsJoint* j = Physics_GetJoint(id)) j->ApplySpring();
    return id;
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce,
                                           float maxTorque, bool collide) {
    static const char* const where = "physics_joint_friction_create";
    if (!UsablePoint(where, anchor) || !Physics_CheckNonNegative(where, "maximum force", maxForce) ||
        !Physics_CheckNonNegative(where, "maximum torque", maxTorque) || !Joinable(this, where, a, b))
        return -1;
    b2FrictionJointDef def;
    def.Initialize(a->m_pBody, b->m_pBody, anchor);
    // These are upper bounds on what the joint may use to slow relative sliding and turning. A 0
    // is accepted and switches off that part of the friction.
    def.maxForce = maxForce;
    def.maxTorque = maxTorque;
    def.collideConnected = collide;
    return Made(this, &def, PHYSICS_JOINT_FRICTION);
}
