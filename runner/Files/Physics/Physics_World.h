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
#include <vector>

#include "Files/Physics/Physics_ContactStack.h"
#include "Files/Physics/Physics_Particles.h"

class b2Body;
class b2Contact;
class b2Fixture;
class b2Shape;
class b2World;
class CInstance;
class CPhysicsDebugRender;
class CPhysicsFixture;
class IBuffer;
class CPhysicsJoint;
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
    // A body whose motion became infinite or not a number (contradictory
    // joints) goes back to where it was before the step, at rest.
    void RecoverDivergedBodies();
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

    // Joints between two bindings of this world (points in metres, angles in
    // radians, forces and speeds as the library takes them): the new joint's
    // id, -1 when the values or the bodies are refused (with the error).
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB, float maxLength,
                            bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lower, float upper,
                                bool limit, float maxTorque, float speed, bool motor, bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, float lower,
                                 float upper, bool limit, float maxForce, float speed, bool motor, bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB, b2Vec2 localA,
                              b2Vec2 localB, float ratio, bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                             float maxTorque, float speed, float frequency, float ratio, bool collide);
    // -1 without a message unless both joints are revolute or prismatic joints.
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* j1, CPhysicsJoint* j2, float ratio);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceAngle, float frequency,
                            float ratio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce, float maxTorque,
                                bool collide);

    // The library draws the world's debug data for the game's debug flags
    // (their low 8 bits); the renderer's flags are 0 again afterwards.
    void DrawDebug(uint32_t flags);
    CPhysicsDebugRender* DebugRender() const { return m_pDebugRender.get(); }

    // ---- Particles: positions and lengths in room pixels, velocities in
    // pixels per second, colours 0xBBGGRR with an alpha from 0 to 1.
    int32_t CreateParticle(uint32_t flags, float x, float y, float xv, float yv, int32_t colour, float alpha,
                           int32_t category);
    void DeleteParticle(int32_t index);
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // At most the first 8 points (pixels); fewer than 3, or points that make
    // no convex polygon, delete nothing.
    void DeleteParticlesInPolygon(const b2Vec2* points, int32_t count);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Every particle of the category (every particle for category 0).
    void SetParticleCategoryFlags(int32_t category, uint32_t flags);
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float xv, float yv,
                            float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
    void SetParticleGroupCircle(float radius);
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // The new group's slot, -1 when none was made.
    int32_t EndParticleGroup();
    void JoinParticleGroups(int32_t a, int32_t b);
    void DeleteParticleGroup(int32_t slot);
    void SetGroupFlags(int32_t slot, uint32_t flags);
    uint32_t GetGroupFlags(int32_t slot) const;
    int32_t GetGroupParticleCount(int32_t slot) const;
    // Writes the fields the data flags select of particles first .. end - 1;
    // the buffer's position is left where it was.
    void WriteParticleData(IBuffer* buffer, uint32_t dataFlags, int32_t first, int32_t end) const;
    void GetParticleData(IBuffer* buffer, uint32_t dataFlags) const;
    void GetParticleDataParticle(int32_t index, IBuffer* buffer, uint32_t dataFlags) const;
    void GetGroupData(int32_t slot, IBuffer* buffer, uint32_t dataFlags) const;
    // Particles whose flag word is 0 or meets the mask, of the category (any
    // for 0), drawn with a sprite frame.
    void DrawParticles(uint32_t mask, int32_t category, int32_t sprite, int32_t frame) const;
    void DrawParticlesExt(uint32_t mask, int32_t category, int32_t sprite, int32_t frame, float xscale, float yscale,
                          float angle, int32_t colour, float alpha) const;
    CPhysicsParticleSystem& Particles() { return m_particles; }
    const CPhysicsParticleSystem& Particles() const { return m_particles; }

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
    std::unique_ptr<CPhysicsDebugRender> m_pDebugRender;
    CPhysicsParticleSystem m_particles;
    // The template of the next particle group and its shape.
    PhysicsParticleGroupDef m_groupDef;
    enum class GroupShape { NONE, CIRCLE, POLYGON } m_groupShape = GroupShape::NONE;
    std::unique_ptr<b2Shape> m_pGroupShape;
    std::vector<b2Vec2> m_groupPoints;
    bool m_destroying = false;
};

// (ox, oy) turned by `angle` radians.
b2Vec2 Physics_RotateOffset(float ox, float oy, float angle);
// One game step of the current room's world: paths, sub-steps, copy-back and
// collision events.
void PhysicsWorldUpdate(int32_t roomSpeed, bool anyOnPath);
// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
