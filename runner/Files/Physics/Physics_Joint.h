// Joints between the bodies of two instances: the program-wide joint table
// (ids from 1, never reused), the nine joint kinds over the library's joints,
// and their values read and written by number.
//
// A record never outlives its library joint: deleting a binding deletes the
// joints of its body first (and the gears made over those joints), a world
// that goes drops the records of its joints, and a joint the library destroys
// on its own road leaves the table through the world's destruction listener.
#pragma once

#include <cstdint>
#include <vector>

class b2Body;
class b2Joint;
struct b2JointDef;
class CPhysicsWorld;

// The kinds as the game numbers them (a rope is kept as a library distance joint).
enum PhysicsJointKind : int32_t {
    PHYSICS_JOINT_REVOLUTE = 1,
    PHYSICS_JOINT_PRISMATIC = 2,
    PHYSICS_JOINT_DISTANCE = 3,
    PHYSICS_JOINT_PULLEY = 4,
    PHYSICS_JOINT_GEAR = 6,
    PHYSICS_JOINT_WHEEL = 7,
    PHYSICS_JOINT_WELD = 8,
    PHYSICS_JOINT_FRICTION = 9,
    PHYSICS_JOINT_ROPE = 10,
};

// The value numbers of physics_joint_get_value and physics_joint_set_value.
enum PhysicsJointValue : int32_t {
    PHYSICS_JOINT_ANCHOR_1_X = 0,
    PHYSICS_JOINT_ANCHOR_1_Y = 1,
    PHYSICS_JOINT_ANCHOR_2_X = 2,
    PHYSICS_JOINT_ANCHOR_2_Y = 3,
    PHYSICS_JOINT_REACTION_FORCE_X = 4,
    PHYSICS_JOINT_REACTION_FORCE_Y = 5,
    PHYSICS_JOINT_REACTION_TORQUE = 6,
    PHYSICS_JOINT_MOTOR_SPEED = 7,
    PHYSICS_JOINT_ANGLE = 8,
    PHYSICS_JOINT_MOTOR_TORQUE = 9,
    PHYSICS_JOINT_MAX_MOTOR_TORQUE = 10,
    PHYSICS_JOINT_TRANSLATION = 11,
    PHYSICS_JOINT_SPEED = 12,
    PHYSICS_JOINT_MOTOR_FORCE = 13,
    PHYSICS_JOINT_MAX_MOTOR_FORCE = 14,
    PHYSICS_JOINT_LENGTH_1 = 15,
    PHYSICS_JOINT_LENGTH_2 = 16,
    PHYSICS_JOINT_DAMPING_RATIO = 17,
    PHYSICS_JOINT_FREQUENCY = 18,
    PHYSICS_JOINT_LOWER_ANGLE = 19,  // degrees
    PHYSICS_JOINT_UPPER_ANGLE = 20,  // degrees
    PHYSICS_JOINT_LIMIT_ENABLED = 21,
    PHYSICS_JOINT_MAX_LENGTH = 22,
    PHYSICS_JOINT_MAX_TORQUE = 23,
    PHYSICS_JOINT_MAX_FORCE = 24,
};

class CPhysicsJoint {
public:
    CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, int32_t kind)
        : m_pWorld(world), m_pJoint(joint), m_id(id), m_kind(kind) {}

    // Revolute, prismatic and wheel joints: both bodies woken, the motor switched.
    void EnableMotor(bool enable);
    // The table of values: 0 for a value the kind does not have.
    double GetValue(int32_t value) const;
    // Values 7 to 24; a value the kind does not have, or one the library
    // cannot take (shown as an error), changes nothing.
    void SetValue(int32_t value, float v);
    // Hands the spring's frequency and damping ratio to the library, which
    // takes a stiffness and a damping (distance, wheel and weld joints).
    void ApplySpring();

    CPhysicsWorld* m_pWorld;
    b2Joint* m_pJoint;
    int32_t m_id;
    int32_t m_kind;
    float m_frequency = 0, m_dampingRatio = 0;  // as the game wrote them
    // A revolute joint's angle limits as the game wrote them (radians), the lower one perhaps
    // above the upper one; the library holds them in order. Taken from the library at the first
    // write of either.
    float m_lowerLimit = 0, m_upperLimit = 0;
    bool m_limitsWritten = false;
    std::vector<int32_t> m_gears;     // the gears made over this joint
    int32_t m_gearParts[2] = {0, 0};  // a gear's two joints
};

// Creates the library joint in the world, takes the next id and enters the
// record; null (with the error) when the world is being stepped.
CPhysicsJoint* Physics_CreateJoint(CPhysicsWorld* world, const b2JointDef* def, int32_t kind);
CPhysicsJoint* Physics_GetJoint(int32_t id);
// Deletes the joint (and the gears made over it) in the world that holds it;
// false for an id not in the table.
bool Physics_DeleteJoint(CPhysicsWorld* world, int32_t id);
// The record of a library joint (kept in the joint's user data), or null.
CPhysicsJoint* Physics_FindJoint(const b2Joint* joint);
// Deletes every joint of a body, before the body is destroyed.
void Physics_DeleteBodyJoints(b2Body* body);
// Drops the record of a joint the library destroyed itself.
void Physics_ForgetJoint(b2Joint* joint);
// Drops the records of every joint of a world that is being destroyed.
void Physics_ForgetWorldJoints(CPhysicsWorld* world);
// The last id handed out (0 before the first joint).
int32_t Physics_JointCounter();
int32_t Physics_JointCount();
// Frees every record (at exit); the library joints are not touched.
void PhysicsJointTable_Clear();
