// The binding of an instance to its library body: the body, the offset it was
// made with, its position before the last step, its collision category and
// the library fixtures bound to it under per-instance binding ids.
#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <map>

// A point or vector of the physics interface, in metres: the library's own 2D
// vector, named here so that code outside Files/Physics names no library type.
using PhysicsVec2 = b2Vec2;

class b2Body;
class b2Fixture;
class CPhysicsWorld;

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t category, float offsetX, float offsetY);
    // Destroys the body in the world that owns it (unless that world is
    // being destroyed and takes its bodies with it).
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    int32_t AddFixture(b2Fixture* fixture);
    b2Fixture* FindFixture(int32_t bindingId) const;

    // Positions and points in metres, angles in degrees; each checks its
    // values first and shows the error under `where` when it refuses them.
    bool SetPosition(float x, float y, const char* where);
    bool SetRotation(float degrees, const char* where);
    bool SetLinearVelocity(float vx, float vy, const char* where);
    bool SetAngularVelocity(float degreesPerSecond, const char* where);
    bool ApplyForce(b2Vec2 point, b2Vec2 force, const char* where);
    bool ApplyImpulse(b2Vec2 point, b2Vec2 impulse, const char* where);
    bool ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce, const char* where);
    bool ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse, const char* where);
    bool ApplyTorque(float torque, const char* where);
    bool ApplyAngularImpulse(float impulse, const char* where);
    bool SetMassProperties(float mass, float centreX, float centreY, float inertia, const char* where);
    bool SetLinearDamping(float v, const char* where);
    bool SetAngularDamping(float v, const char* where);
    bool SetFixedRotation(bool fixed, const char* where);

    float GetFriction(int32_t bindingId) const;
    float GetDensity(int32_t bindingId) const;
    float GetRestitution(int32_t bindingId) const;
    void SetFriction(int32_t bindingId, float v, const char* where);
    void SetDensity(int32_t bindingId, float v, const char* where);
    void SetRestitution(int32_t bindingId, float v, const char* where);
    // Destroys a bound library fixture; the contacts of this step forget it.
    bool RemoveFixture(int32_t bindingId);

    // Outlines the body's polygons and circles, then its revolute,
    // prismatic, distance and pulley joints, in the draw colour.
    void DrawDebug(float pixelsPerMetre);
    void DrawShapes(float pixelsPerMetre);
    void DrawJoints(float pixelsPerMetre);

    CPhysicsWorld* m_pWorld;
    b2Body* m_pBody;
    float m_offsetX, m_offsetY;
    float m_previousX, m_previousY;
    float m_previousAngle = 0;  // radians, before the last step
    int32_t m_category;
    int32_t m_nextBindingId = 0;
    std::map<int32_t, b2Fixture*> m_fixtures;
};

// A body's state as the debugger shows it, in plain numbers (angles in degrees;
// the inertia about the body's origin, as the library keeps it).
struct PhysicsBodyState {
    bool enabled, fixedRotation, bullet, dynamic, kinematic, sleeping;
    float angularVelocity, angle, inertia, mass;
};
// False (and `out` untouched) for a binding without a body.
bool Physics_GetBodyState(const CPhysicsObject* binding, PhysicsBodyState* out);
