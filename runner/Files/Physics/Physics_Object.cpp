// Instance bindings to library bodies (see Physics_Object.h).
#include "Files/Physics/Physics_Object.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Guard.h"
#include "Files/Physics/Physics_World.h"

namespace {
// The y component is looked at only when x has passed, so a vector is refused at its first bad
// component.
bool UsableVector(const char* where, const char* name, b2Vec2 v) {
    return Physics_CheckValue(where, name, v.x) && Physics_CheckValue(where, name, v.y);
}
// The library refuses to change a body while it steps; nothing of the game
// runs then, but a call that came anyway is refused rather than let through.
bool Unlocked(const b2Body* body, const char* where) {
    if (!body->GetWorld()->IsLocked()) return true;
    return Physics_Refuse(where, "the physics world is being stepped");
}
}  // namespace

// The previous pose starts as the body's present one, so whoever compares the two before the first
// step finds no movement.
CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, int32_t category, float offsetX, float offsetY)
    : m_pWorld(world), m_pBody(body), m_offsetX(offsetX), m_offsetY(offsetY), m_category(category) {
    m_previousX = body->GetPosition().x;
    m_previousY = body->GetPosition().y;
    m_previousAngle = body->GetAngle();
}

// A null body or world pointer skips the destruction; with both set, the body goes through the
// world rather than straight through the library.
CPhysicsObject::~CPhysicsObject() {
    if (m_pBody && m_pWorld) m_pWorld->DestroyLibraryBody(m_pBody);
}

// Binding ids count up from 0 for each object and are not reused: after ids 0 and 1, removing 1
// still makes the next one 2.
int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
    const int32_t id = m_nextBindingId++;
    m_fixtures[id] = fixture;
    return id;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t bindingId) const {
    auto it = m_fixtures.find(bindingId);
    return it == m_fixtures.end() ? nullptr : it->second;
}

bool CPhysicsObject::SetPosition(float x, float y, const char* where) {
    if (!UsableVector(where, "position", b2Vec2(x, y)) || !Unlocked(m_pBody, where)) return false;
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    // SetTransform leaves a sleeping body asleep, so without this a body moved into the air would
    // hang there.
    m_pBody->SetAwake(true);
    return true;
}

bool CPhysicsObject::SetRotation(float degrees, const char* where) {
    if (!Physics_CheckValue(where, "angle", degrees) || !Unlocked(m_pBody, where)) return false;
    // The position is passed back unchanged because the library sets both parts of the transform
    // at once; 90 degrees go in as about 1.5708.
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * PHYSICS_DEGREES_TO_RADIANS);
    m_pBody->SetAwake(true);
    return true;
}

bool CPhysicsObject::SetLinearVelocity(float vx, float vy, const char* where) {
    if (!UsableVector(where, "velocity", b2Vec2(vx, vy)) || !Unlocked(m_pBody, where)) return false;
    const bool moving = vx != 0 || vy != 0;
    // The library ignores a velocity on a static body, so a non-zero one turns it kinematic first.
    // A later velocity of 0 stops the body but does not make it static again.
    if (moving && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    if (m_pBody->GetType() != b2_staticBody) {
        if (moving) m_pBody->SetAwake(true);
        m_pBody->SetLinearVelocity(b2Vec2(vx, vy));
    }
    // The library itself wakes a body only for a non-zero velocity; this wakes it for a zero one
    // as well.
    m_pBody->SetAwake(true);
    return true;
}

bool CPhysicsObject::SetAngularVelocity(float degreesPerSecond, const char* where) {
    if (!Physics_CheckValue(where, "angular velocity", degreesPerSecond)) return false;
    const float w = degreesPerSecond * PHYSICS_DEGREES_TO_RADIANS;
    // Unlike a linear velocity, a spin does not turn a static body kinematic: the body is left
    // without it and the call still returns true.
    if (m_pBody->GetType() != b2_staticBody) {
        if (w != 0) m_pBody->SetAwake(true);
        m_pBody->SetAngularVelocity(w);
    }
    m_pBody->SetAwake(true);
    return true;
}

bool CPhysicsObject::ApplyForce(b2Vec2 point, b2Vec2 force, const char* where) {
    if (!UsableVector(where, "point", point) || !UsableVector(where, "force", force)) return false;
    // The library takes the vector before the point, the reverse of this method's order. A point
    // off the centre of mass adds a torque, and a body that is not dynamic ignores the force.
    m_pBody->ApplyForce(force, point, true);
    return true;
}

bool CPhysicsObject::ApplyImpulse(b2Vec2 point, b2Vec2 impulse, const char* where) {
    if (!UsableVector(where, "point", point) || !UsableVector(where, "impulse", impulse)) return false;
    m_pBody->ApplyLinearImpulse(impulse, point, true);
    return true;
}

bool CPhysicsObject::ApplyLocalForce(b2Vec2 localPoint, b2Vec2 localForce, const char* where) {
    if (!UsableVector(where, "point", localPoint) || !UsableVector(where, "force", localForce)) return false;
    // The point is turned and shifted, the force only turned: for a body at (10, 0) turned by 90
    // degrees, point (1, 0) becomes (10, 1) and force (1, 0) becomes (0, 1). ApplyForce checks the
    // results again, since the conversion can enlarge them.
    return ApplyForce(m_pBody->GetWorldPoint(localPoint), m_pBody->GetWorldVector(localForce), where);
}

bool CPhysicsObject::ApplyLocalImpulse(b2Vec2 localPoint, b2Vec2 localImpulse, const char* where) {
    if (!UsableVector(where, "point", localPoint) || !UsableVector(where, "impulse", localImpulse)) return false;
    return ApplyImpulse(m_pBody->GetWorldPoint(localPoint), m_pBody->GetWorldVector(localImpulse), where);
}

bool CPhysicsObject::ApplyTorque(float torque, const char* where) {
    if (!Physics_CheckValue(where, "torque", torque)) return false;
    m_pBody->ApplyTorque(torque, true);
    return true;
}

bool CPhysicsObject::ApplyAngularImpulse(float impulse, const char* where) {
    if (!Physics_CheckValue(where, "angular impulse", impulse)) return false;
    m_pBody->ApplyAngularImpulse(impulse, true);
    return true;
}

bool CPhysicsObject::SetMassProperties(float mass, float centreX, float centreY, float inertia, const char* where) {
    if (!Physics_CheckValue(where, "mass", mass) || !UsableVector(where, "centre", b2Vec2(centreX, centreY)) ||
        !Physics_CheckValue(where, "inertia", inertia) || !Unlocked(m_pBody, where))
        return false;
    // The library takes a mass of 0 or less as 1, and needs the inertia about
    // the centre of mass left above 0.
    const float m = mass > 0 ? mass : 1.0f;
    const b2Vec2 c(centreX, centreY);
    // With mass 2 and centre (3, 0) the inertia must exceed 2 * 9 = 18. An inertia of 0 or less
    // skips the test because the library then leaves the body without one, and the negated
    // comparison also refuses a NaN.
    if (m_pBody->GetType() == b2_dynamicBody && inertia > 0 && !m_pBody->IsFixedRotation() &&
        !(inertia - m * b2Dot(c, c) > 0))
        return Physics_Refuse(where, "the inertia must exceed the mass times the squared distance of the centre");
    b2MassData md;
    md.mass = mass;
    md.center = c;
    md.I = inertia;
    m_pBody->SetMassData(&md);
    return true;
}

bool CPhysicsObject::SetLinearDamping(float v, const char* where) {
    if (!Physics_CheckNonNegative(where, "damping", v)) return false;
    m_pBody->SetLinearDamping(v);
    return true;
}

bool CPhysicsObject::SetAngularDamping(float v, const char* where) {
    if (!Physics_CheckNonNegative(where, "damping", v)) return false;
    m_pBody->SetAngularDamping(v);
    return true;
}

bool CPhysicsObject::SetFixedRotation(bool fixed, const char* where) {
    if (!Unlocked(m_pBody, where)) return false;
    // The last argument is the wanted setting, not the present one, so the mass is judged as it
    // would be after the change.
    if (m_pBody->GetType() == b2_dynamicBody && !Physics_MassIsUsable(m_pBody, nullptr, 0, nullptr, nullptr, 0, fixed))
        return Physics_Refuse(where, "the body's shapes give it no usable inertia");
    m_pBody->SetFixedRotation(fixed);
    return true;
}

// An unknown binding id reads as 0, which the caller cannot tell from a real friction of 0;
// density and restitution do the same.
float CPhysicsObject::GetFriction(int32_t bindingId) const {
    const b2Fixture* f = FindFixture(bindingId);
    return f ? f->GetFriction() : 0;
}
float CPhysicsObject::GetDensity(int32_t bindingId) const {
    const b2Fixture* f = FindFixture(bindingId);
    return f ? f->GetDensity() : 0;
}
float CPhysicsObject::GetRestitution(int32_t bindingId) const {
    const b2Fixture* f = FindFixture(bindingId);
    return f ? f->GetRestitution() : 0;
}

void CPhysicsObject::SetFriction(int32_t bindingId, float v, const char* where) {
    b2Fixture* f = FindFixture(bindingId);
    // An unknown id is passed over silently, before the value is checked. Contacts that already
    // exist keep the friction they were made with.
    if (f && Physics_CheckNonNegative(where, "friction", v)) f->SetFriction(v);
}

void CPhysicsObject::SetRestitution(int32_t bindingId, float v, const char* where) {
    b2Fixture* f = FindFixture(bindingId);
    if (f && Physics_CheckNonNegative(where, "restitution", v)) f->SetRestitution(v);
}

void CPhysicsObject::SetDensity(int32_t bindingId, float v, const char* where) {
    b2Fixture* f = FindFixture(bindingId);
    if (!f || !Physics_CheckNonNegative(where, "density", v, PHYSICS_MAX_DENSITY) || !Unlocked(m_pBody, where)) return;
    // The mass is tried with the new density before the fixture is touched, so a refusal leaves
    // the old density and mass in place.
    if (m_pBody->GetType() == b2_dynamicBody &&
        !Physics_MassIsUsable(m_pBody, f, v, nullptr, nullptr, 0, m_pBody->IsFixedRotation())) {
        Physics_Refuse(where, "that density gives the body no usable mass");
        return;
    }
    f->SetDensity(v);
    // Setting a density does not change the body's mass by itself. The recomputation sums all
    // fixtures and so replaces values given through SetMassProperties.
    m_pBody->ResetMassData();
}

bool CPhysicsObject::RemoveFixture(int32_t bindingId) {
    auto it = m_fixtures.find(bindingId);
    if (it == m_fixtures.end()) return false;
    if (m_pBody->GetWorld()->IsLocked())
        return Physics_Refuse("physics_remove_fixture", "the physics world is being stepped");
    if (m_pBody->GetType() == b2_dynamicBody &&
        !Physics_MassIsUsable(m_pBody, nullptr, 0, it->second, nullptr, 0, m_pBody->IsFixedRotation()))
        return Physics_Refuse("physics_remove_fixture", "the body's other shapes give it no usable mass");
    // The contacts must drop the pointer while the fixture still exists, since DestroyFixture
    // frees it. The map entry goes last because both calls read the pointer from it.
    m_pWorld->m_contacts.ForgetFixture(it->second);
    m_pBody->DestroyFixture(it->second);
    m_fixtures.erase(it);
    return true;
}

bool Physics_GetBodyState(const CPhysicsObject* binding, PhysicsBodyState* out) {
    const b2Body* body = binding ? binding->m_pBody : nullptr;
    if (!body) return false;
    constexpr float DEGREES = 180.0f / b2_pi;
    out->enabled = body->IsEnabled();
    out->fixedRotation = body->IsFixedRotation();
    out->bullet = body->IsBullet();
    // A static body is the case where both this and the kinematic field are false.
    out->dynamic = body->GetType() == b2_dynamicBody;
    out->kinematic = body->GetType() == b2_kinematicBody;
    out->sleeping = !body->IsAwake();
    out->angularVelocity = body->GetAngularVelocity() * DEGREES;
    out->angle = body->GetAngle() * DEGREES;
    out->inertia = body->GetInertia();
    out->mass = body->GetMass();
    return true;
}
