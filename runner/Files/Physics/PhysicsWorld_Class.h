// A room's physics world: the library's world with the runner's side of it
// (the scale between room pixels and metres, the step rate and iterations, the
// pause flag, the 32 collision categories and the contacts of a step).
//
// Units: the library works in metres, seconds, radians and kilograms, the game
// in pixels, steps and degrees. A body's library angle is the negated
// image_angle; phy_rotation reads the library angle in degrees unnegated.
#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <memory>

#include "Files/Physics/PhysicsContactStack.h"

class b2Body;
class b2Contact;
class b2Fixture;
class b2World;
class CInstance;
class CPhysicsFixture;
class CPhysicsObject;

// Degrees to radians and back with pi as a float, as every physics value uses.
constexpr float PHYSICS_PI = 3.1415927410125732f;
constexpr float PHYSICS_DEGREES_TO_RADIANS = PHYSICS_PI / 180.0f;
constexpr float PHYSICS_RADIANS_TO_DEGREES = 180.0f / PHYSICS_PI;
constexpr int32_t PHYSICS_CATEGORIES = 32;

struct PhysicsCategorySlot {
    int32_t object = -1;  // -1: free
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    // A world for a room copied from its definition: its rates, scale and
    // gravity, none of its bodies.
    static CPhysicsWorld* CopyConstruct(const CPhysicsWorld* other);

    // Metres per second squared; a pull wakes every dynamic body.
    bool SetGravity(float gx, float gy, const char* where = "physics_world_gravity");
    b2Vec2 GetGravity() const;
    // Deletes an instance's binding, destroying its body in this world.
    void DestroyBody(CPhysicsObject* binding);
    void DestroyLibraryBody(b2Body* body);

    // Makes the library fixture on the instance's body (the body and binding
    // with it the first time); the binding id, -1 on failure.
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
    int32_t AssignCollisionCategory(int32_t object);
    int32_t CollisionCategoryForObject(int32_t object);
    void RefreshCollisionFilters();
    // The 32-bit filter of a library fixture: its body's category slot.
    bool ShouldCollide(const b2Fixture* a, const b2Fixture* b) const;

    // One game step (see PhysicsWorldUpdate).
    void Update(int32_t roomSpeed, bool anyOnPath);
    void UpdatePaths();
    void SavePreviousPositions();
    void UpdateInstances();
    void DispatchCollisionEvents();

    void PushContact(b2Contact* contact) { m_contacts.Push(contact); }
    void ForgetFixture(const b2Fixture* fixture) { m_contacts.ForgetFixture(fixture); }
    // The running collision event's contact, for the instance that asks.
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;
    // Whether self's shapes at (x, y) metres turned by `angle` radians overlap
    // other's where it is.
    bool TestOverlap(const CInstance* self, const CInstance* other, float x, float y, float angle) const;

    b2World* Library() const { return m_pWorld; }

    PhysicsContactStack m_contacts;
    PhysicsContactRecord* m_pCurrentContact = nullptr;
    int32_t m_updateSpeed;
    int32_t m_iterations = 10;
    float m_scale;
    bool m_paused = false;
    PhysicsCategorySlot m_categories[PHYSICS_CATEGORIES];

private:
    struct Callbacks;
    const PhysicsContactRecord* ContactOf(const CInstance* instance) const;
    bool FindCollisionManifold(const CInstance* instance, int32_t index, const PhysicsWorldManifold** manifold,
                               int32_t* point) const;

    b2World* m_pWorld;
    std::unique_ptr<Callbacks> m_pCallbacks;
    bool m_destroying = false;
};

// (ox, oy) turned by `angle` radians.
b2Vec2 Physics_RotateOffset(float ox, float oy, float angle);
// One game step of the current room's world: paths, sub-steps, copy-back and
// collision events.
void PhysicsWorldUpdate(int32_t roomSpeed, bool anyOnPath);
// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
