// Physics worlds: bodies, categories, stepping, copy-back and collision
// events (see Physics_World.h).
#include "Files/Physics/Physics_World.h"

#include <box2d/b2_body.h>
#include <box2d/b2_collision.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>
#include <box2d/b2_world_callbacks.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Physics/Physics_DebugRender.h"
#include "Files/Physics/Physics_Fixture.h"
#include "Files/Physics/Physics_Guard.h"
#include "Files/Physics/Physics_Joint.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Profile/Profiler.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"

namespace {

// Runs a Box2D world for a room and keeps instances and bodies in step. Binding a fixture makes
// the instance's body on first use and gives it a collision category, which the contact filter
// reads through the callbacks. An update moves path followers, saves the old poses, runs the
// sub-steps while contacts gather on a stack, repairs bodies with non-finite state, copies poses
// to the instances and only then performs collision events. During those events one record is
// current, and the collision queries answer from it. Bodies work in library units, instances in
// room units, with m_scale between them.
constexpr int32_t EV_COLLISION = 4, EV_OTHER = 7, EV_OTHER_END_OF_PATH = 8;

// The pointer is the one BindFixture stores in the body definition; it is null for a body that was
// given none.
CInstance* InstanceOf(const b2Body* body) {
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// An empty string stands in for a missing object or name, so that the messages' %s never receives
// null.
const char* NameOf(int32_t object) {
    const CObject* o = Object_Lookup(object);
    return o && o->m_pName ? o->m_pName : "";
}

// The objects another object has a collision event pair with.
void PartnersOf(int32_t object, std::vector<int32_t>* out) {
    // Cleared first so that a caller can reuse one vector in a loop.
    out->clear();
    for (int32_t p = 0; p < g_CollisionPairCount; ++p) {
        const CollisionPair& pair = g_CollisionPairs[p];
        int32_t other = -1;
        // A pair is listed once but counts for both sides. An object paired with itself matches
        // the first test and is added once, not twice.
        if (pair.a == object) other = pair.b;
        else if (pair.b == object) other = pair.a;
        if (other >= 0 && Object_Exists(other)) out->push_back(other);
    }
}

}  // namespace

// The library's callbacks into the world: contacts to the stack, the 32-bit
// filter, and fixtures that die with their body leaving the stack.
struct CPhysicsWorld::Callbacks : b2ContactListener, b2ContactFilter, b2DestructionListener {
    explicit Callbacks(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override {
        // Sensor contacts are never solved, so PostSolve does not come for them and they must be
        // recorded here. Solid ones are left to PostSolve.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->PushContact(contact);
    }
    // Called after each solve of a touching solid contact, so one lasting pair can arrive again in
    // every sub-step.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_world->PushContact(contact); }
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return m_world->ShouldCollide(a, b); }
    // The library calls this for joints it destroys along with a body.
    void SayGoodbye(b2Joint* joint) override { Physics_ForgetJoint(joint); }
    void SayGoodbye(b2Fixture* fixture) override { m_world->ForgetFixture(fixture); }
    CPhysicsWorld* m_world;
};

// Turns an offset by an angle in radians: (2, 0) at a quarter turn becomes (0, 2). A zero offset
// skips the trigonometry and comes back exactly zero.
b2Vec2 Physics_RotateOffset(float ox, float oy, float angle) {
    if (ox == 0 && oy == 0) return b2Vec2(0, 0);
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(ox * c - oy * s, oy * c + ox * s);
}

CPhysicsWorld* Physics_CurrentWorld() { return Run_Room ? Run_Room->m_pPhysicsWorld : nullptr; }

// The particle system is built from the raw library world, so m_pWorld has to be initialised
// before it. Gravity starts at 10 along positive y.
CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed)
    : m_updateSpeed(updateSpeed),
      m_scale(scale),
      m_pWorld(new b2World(b2Vec2(0, 10))),
      m_pCallbacks(std::make_unique<Callbacks>(this)),
      m_pDebugRender(std::make_unique<CPhysicsDebugRender>(this)),
      m_particles(m_pWorld) {
    m_pWorld->SetDebugDraw(m_pDebugRender.get());
    m_pWorld->SetContactListener(m_pCallbacks.get());
    m_pWorld->SetContactFilter(m_pCallbacks.get());
    m_pWorld->SetDestructionListener(m_pCallbacks.get());
    // Forces act in every sub-step of a game step and are cleared after the last.
    m_pWorld->SetAutoClearForces(false);
}

// Copies the settings only: scale, update speed, iterations and gravity. Bodies, joints,
// categories and particles are not carried over.
CPhysicsWorld* CPhysicsWorld::CopyConstruct(const CPhysicsWorld* other) {
    if (!other) return nullptr;
    auto* world = new CPhysicsWorld(other->m_scale, other->m_updateSpeed);
    world->m_iterations = other->m_iterations;
    world->m_pWorld->SetGravity(other->m_pWorld->GetGravity());
    return world;
}

CPhysicsWorld::~CPhysicsWorld() {
    // Set before anything is torn down: from here on DestroyLibraryBody returns at once, because
    // the bodies are freed with the world.
    m_destroying = true;
    m_pWorld->SetContactListener(nullptr);
    // The library frees its joints with the world without telling anyone.
    Physics_ForgetWorldJoints(this);
    // Every binding of this world goes with it, whichever room is current:
    // none may keep a body of a freed world.
    for (b2Body* b = m_pWorld->GetBodyList(); b; b = b->GetNext()) {
        CInstance* i = InstanceOf(b);
        // Only a binding that points back at this very body is deleted.
        if (!i || !i->m_pPhysicsBody || i->m_pPhysicsBody->m_pBody != b) continue;
        // Cleared before the delete, so the dying binding no longer refers to the body and the
        // loop can still ask it for the next one.
        i->m_pPhysicsBody->m_pBody = nullptr;
        delete i->m_pPhysicsBody;
        i->m_pPhysicsBody = nullptr;
    }
    // Comes last because the loop above walks the world's own body list.
    delete m_pWorld;
}

bool CPhysicsWorld::SetGravity(float gx, float gy, const char* where) {
    // Both components are checked before either is applied, so a bad one leaves the old gravity
    // whole.
    if (!Physics_CheckValue(where, "gravity", gx) || !Physics_CheckValue(where, "gravity", gy)) return false;
    m_pWorld->SetGravity(b2Vec2(gx, gy));
    // Sleeping bodies are not simulated and would hang where they are under a new gravity. Zero
    // gravity gives them no reason to move, so they may sleep on.
    if (gx != 0 || gy != 0)
        for (b2Body* b = m_pWorld->GetBodyList(); b; b = b->GetNext())
            if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
    return true;
}

b2Vec2 CPhysicsWorld::GetGravity() const { return m_pWorld->GetGravity(); }

void CPhysicsWorld::DestroyBody(CPhysicsObject* binding) { delete binding; }

void CPhysicsWorld::DestroyLibraryBody(b2Body* body) {
    // During teardown the library world frees the body itself.
    if (m_destroying || !body) return;
    // The joints have to go while the body they hang on still exists.
    Physics_DeleteBodyJoints(body);  // with the gears made over them
    m_pWorld->DestroyBody(body);     // its fixtures leave the contact stack through SayGoodbye
}

int32_t CPhysicsWorld::AssignCollisionCategory(int32_t object) {
    // The whole table is searched for the object before a free slot is taken, so an object never
    // holds two.
    for (int32_t s = 0; s < PHYSICS_CATEGORIES; ++s)
        if (m_categories[s].object == object) return s;
    for (int32_t s = 0; s < PHYSICS_CATEGORIES; ++s)
        if (m_categories[s].object == -1) {
            // Slot 3 gets the bit 1 << 3 = 8. The empty mask lets nothing collide until a partner
            // is linked.
            m_categories[s] = {object, 1u << s, 0};
            return s;
        }
    return -1;
}

// Finds or makes the category slot of an object and links it with its partners' slots. The result
// is -1 for an object without collision events or when the slots run out; ShouldCollide then
// refuses its fixtures unless a shared positive group lets them through.
int32_t CPhysicsWorld::CollisionCategoryForObject(int32_t object) {
    std::vector<int32_t> partners, parentPartners;
    PartnersOf(object, &partners);
    if (partners.empty()) return -1;
    // Objects that take every collision from an ancestor share its category.
    int32_t base = object;
    size_t count = partners.size();
    // The object count bounds the climb, so a loop among parents cannot keep it going.
    for (int32_t guard = 0; guard < g_ObjectCount; ++guard) {
        const CObject* o = Object_Lookup(base);
        if (!o || !Object_Exists(o->m_parent)) break;
        PartnersOf(o->m_parent, &parentPartners);
        // Only the number of partners is compared. A child with 3, a parent with 3 and a
        // grandparent with 1 end at the parent, whose slot the child then uses.
        if (parentPartners.size() != count) break;
        base = o->m_parent;
    }
    const int32_t slot = AssignCollisionCategory(base);
    if (slot < 0) {
        char message[1024];
        std::snprintf(message, sizeof message,
                      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      NameOf(base));
        Error_ShowAction(message, false);
        return -1;
    }
    bool changed = false;
    // Both masks grow together, because ShouldCollide wants agreement from both sides: linking
    // slots 0 and 2 adds 4 to the first mask and 1 to the second. A partner that has no slot under
    // its own number is passed over.
    for (int32_t partner : partners)
        for (PhysicsCategorySlot& other : m_categories) {
            if (other.object != partner) continue;
            const uint32_t mine = m_categories[slot].maskBits | other.categoryBits;
            const uint32_t theirs = other.maskBits | m_categories[slot].categoryBits;
            // True only when a bit is new, so that repeated binds of the same object do not
            // refilter every body.
            changed |= mine != m_categories[slot].maskBits || theirs != other.maskBits;
            m_categories[slot].maskBits = mine;
            other.maskBits = theirs;
        }
    if (changed) RefreshCollisionFilters();
    return slot;
}

void CPhysicsWorld::RefreshCollisionFilters() {
    // The library's own 16-bit filter cannot hold 32 categories: the filter
    // reads the slots (ShouldCollide), and the pairs it judged before a mask
    // grew are judged again.
    for (b2Body* b = m_pWorld->GetBodyList(); b; b = b->GetNext()) {
        const CInstance* i = InstanceOf(b);
        // A body without a category gains nothing from a grown mask, so its fixtures need no
        // second look.
        if (!i || !i->m_pPhysicsBody || i->m_pPhysicsBody->m_category < 0) continue;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
    }
}

bool CPhysicsWorld::ShouldCollide(const b2Fixture* a, const b2Fixture* b) const {
    const b2Filter& fa = a->GetFilterData();
    const b2Filter& fb = b->GetFilterData();
    // A shared non-zero group decides before the categories do: positive means collide, negative
    // means never.
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0) return fa.groupIndex > 0;
    auto slotOf = [this](const b2Fixture* f) -> const PhysicsCategorySlot* {
        const CInstance* i = InstanceOf(f->GetBody());
        const int32_t s = i && i->m_pPhysicsBody ? i->m_pPhysicsBody->m_category : -1;
        return s >= 0 && s < PHYSICS_CATEGORIES ? &m_categories[s] : nullptr;
    };
    const PhysicsCategorySlot* sa = slotOf(a);
    const PhysicsCategorySlot* sb = slotOf(b);
    // Without a category on both sides there is no collision.
    if (!sa || !sb) return false;
    return (sa->categoryBits & sb->maskBits) != 0 && (sb->categoryBits & sa->maskBits) != 0;
}

// Attaches a copy of the fixture to the instance, making its body on the first bind. The arguments
// and the world's state are checked before the library is asked to create anything, so a refusal
// leaves no half-made body. Returns what AddFixture gives, or -1.
int32_t CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY) {
    static const char* const where = "physics_fixture_bind";
    if (!fixture || !instance) return -1;
    if (!fixture->FinaliseShape(instance)) return -1;
    if (!fixture->m_def.shape) {
        char message[1024];
        std::snprintf(message, sizeof message, "No fixture shape data present for %s", NameOf(instance->m_objectIndex));
        Error_Raise("%s", message);
        return -1;
    }
    const b2FixtureDef& d = fixture->m_def;
    if (!Physics_CheckNonNegative(where, "density", d.density, PHYSICS_MAX_DENSITY) ||
        !Physics_CheckNonNegative(where, "friction", d.friction) ||
        !Physics_CheckNonNegative(where, "restitution", d.restitution) ||
        !Physics_CheckNonNegative(where, "linear damping", fixture->m_linearDamping) ||
        !Physics_CheckNonNegative(where, "angular damping", fixture->m_angularDamping) ||
        !Physics_CheckValue(where, "offset", offsetX) || !Physics_CheckValue(where, "offset", offsetY))
        return -1;
    // Box2D cannot create bodies or fixtures in the middle of a step. The comma expression reports
    // the refusal and then yields -1.
    if (m_pWorld->IsLocked()) return Physics_Refuse(where, "the physics world is being stepped"), -1;
    CPhysicsObject* binding = instance->m_pPhysicsBody;
    if (binding && binding->m_pWorld != this)
        return Physics_Refuse(where, "the instance has a body in another world"), -1;

    // A slot taken here stays with the object even if a later check refuses the bind.
    const int32_t slot = CollisionCategoryForObject(instance->m_objectIndex);
    // A copy, so that the filter bits set below do not alter the caller's fixture, which can be
    // bound again.
    b2FixtureDef def = d;
    // The library's own bits let everything through; the slots decide.
    def.filter.categoryBits = 0xFFFF;
    def.filter.maskBits = 0xFFFF;
    if (!binding) {
        if (!Physics_CheckValue(where, "instance angle", instance->m_imageAngle) ||
            !Physics_CheckValue(where, "instance position", instance->m_x) ||
            !Physics_CheckValue(where, "instance position", instance->m_y))
            return -1;
        b2BodyDef bd;
        // Density decides first: anything above 0 makes a dynamic body, even with the kinematic
        // flag set. The flag only chooses between kinematic and static at density 0.
        bd.type = d.density > 0 ? b2_dynamicBody : (fixture->m_kinematic ? b2_kinematicBody : b2_staticBody);
        bd.allowSleep = true;
        bd.enabled = true;
        bd.fixedRotation = false;
        bd.bullet = false;
        bd.gravityScale = 1;
        bd.linearDamping = fixture->m_linearDamping;
        bd.angularDamping = fixture->m_angularDamping;
        bd.awake = fixture->m_awake;
        // Image angles run the other way round from body angles, so the sign flips here and again
        // in UpdateInstances.
        bd.angle = -instance->m_imageAngle * PHYSICS_DEGREES_TO_RADIANS;
        const b2Vec2 r = Physics_RotateOffset(offsetX, offsetY, bd.angle);
        // The offset comes off before scaling because UpdateInstances adds it after unscaling.
        // Instance x 100 with offset 10, angle 0 and scale 0.1 puts the body at 9, which reads
        // back as 90 + 10 = 100.
        bd.position.Set((instance->m_x - r.x) * m_scale, (instance->m_y - r.y) * m_scale);
        if (!Physics_CheckValue(where, "body position", bd.position.x) ||
            !Physics_CheckValue(where, "body position", bd.position.y))
            return -1;
        if (bd.type == b2_dynamicBody && !Physics_MassIsUsable(nullptr, nullptr, 0, nullptr, d.shape, d.density, false))
            return Physics_Refuse(where, "the fixture's shape and density give no usable mass"), -1;
        // This link is what InstanceOf reads; without it the body would be skipped by the
        // copy-back, the filter and the events.
        bd.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        b2Body* body = m_pWorld->CreateBody(&bd);
        b2Fixture* made = body->CreateFixture(&def);
        binding = new CPhysicsObject(this, body, slot, offsetX, offsetY);
        instance->m_pPhysicsBody = binding;
        return binding->AddFixture(made);
    }
    b2Body* body = binding->m_pBody;
    // A later fixture does not change the body's type here. One without density adds no mass, so
    // only a dense one on a dynamic body is tested against the mass already there.
    if (body->GetType() == b2_dynamicBody && d.density > 0 &&
        !Physics_MassIsUsable(body, nullptr, 0, nullptr, d.shape, d.density, body->IsFixedRotation()))
        return Physics_Refuse(where, "the fixture's shape and density give the body no usable mass"), -1;
    return binding->AddFixture(body->CreateFixture(&def));
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool anyOnPath) {
    // Also keeps the division by the room speed below from meeting zero.
    if (roomSpeed <= 0) return;
    // Ahead of the pause test, so instances go on along their paths while the simulation is
    // paused.
    if (anyOnPath) UpdatePaths();
    if (m_paused) return;
    SavePreviousPositions();
    const float h = 1.0f / static_cast<float>(m_updateSpeed);
    // n is the number of sub-steps in one game step, and its fraction becomes a shorter last one.
    // At 60 updates and room speed 24, n is 2.5: two steps of 1/60 and one of half that, 1/24
    // second in all. At room speed 120 there is a single half step.
    for (float n = static_cast<float>(m_updateSpeed) / static_cast<float>(roomSpeed); n > 0; n -= 1) {
        const float dt = n > 1 ? h : n * h;
        m_pWorld->Step(dt, m_iterations, m_iterations);
        m_particles.Step(dt);
    }
    // Automatic clearing is off, so without this call forces would pile up from one game step to
    // the next.
    m_pWorld->ClearForces();
    // Must precede the copy-back, or the instances would receive non-finite positions; the events
    // come last so that their code sees the new ones.
    RecoverDivergedBodies();
    UpdateInstances();
    DispatchCollisionEvents();
}

void CPhysicsWorld::RecoverDivergedBodies() {
    bool diverged = false;
    for (b2Body* b = m_pWorld->GetBodyList(); b; b = b->GetNext()) {
        const b2Vec2& p = b->GetPosition();
        const b2Vec2& v = b->GetLinearVelocity();
        // One non-finite number in the position, angle or velocities is enough to treat the body
        // as lost.
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b->GetAngle()) && std::isfinite(v.x) &&
            std::isfinite(v.y) && std::isfinite(b->GetAngularVelocity()))
            continue;
        diverged = true;
        const CInstance* i = InstanceOf(b);
        const CPhysicsObject* o = i ? i->m_pPhysicsBody : nullptr;
        const bool known =
            o && std::isfinite(o->m_previousX) && std::isfinite(o->m_previousY) && std::isfinite(o->m_previousAngle);
        // Back to the pose saved before this update's sub-steps, or to the origin at angle 0 when
        // there is no finite one. The velocities are zeroed too, since they may be what went
        // wrong.
        b->SetTransform(known ? b2Vec2(o->m_previousX, o->m_previousY) : b2Vec2(0, 0), known ? o->m_previousAngle : 0);
        b->SetLinearVelocity(b2Vec2(0, 0));
        b->SetAngularVelocity(0);
    }
    if (!diverged) return;
    // The joints' impulses carried from step to step may hold the bad
    // numbers: they start again from nothing in every later step.
    m_pWorld->SetWarmStarting(false);
    Physics_Refuse("physics_world_update",
                   "the constraints on some bodies could not be solved; they were put back where they were");
}

void CPhysicsWorld::UpdatePaths() {
    if (!Run_Room) return;
    // Marks the start of this pass. An instance with a later stamp still moves along its path
    // below, but does not get the end-of-path event.
    const uint64_t k = g_EventPassCounter++;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        // Read first, because the event below may change the list.
        CInstance* next = i->m_pNext;
        if (i->m_pathIndex >= 0 && !i->m_marked && !i->m_deactivated) {
            if (i->StepPath() && i->m_passStamp <= k) Event_Perform(i, i, EV_OTHER, EV_OTHER_END_OF_PATH);
            // Fetched after the event, which may have removed or replaced the binding.
            CPhysicsObject* binding = i->m_pPhysicsBody;
            // Static and kinematic bodies follow the path; a dynamic one is left to the solver,
            // and the copy-back then overrides the path's position.
            if (binding && binding->m_pWorld == this && binding->m_pBody->GetType() != b2_dynamicBody)
                binding->SetPosition(i->m_x * m_scale, i->m_y * m_scale, "path");
        }
        i = next;
    }
}

// Saves poses in library units once per update, before the first sub-step. They serve the
// previous-position variables and the recovery of diverged bodies.
void CPhysicsWorld::SavePreviousPositions() {
    for (b2Body* b = m_pWorld->GetBodyList(); b; b = b->GetNext()) {
        CInstance* i = InstanceOf(b);
        if (!i || !i->m_pPhysicsBody) continue;
        i->m_pPhysicsBody->m_previousX = b->GetPosition().x;
        i->m_pPhysicsBody->m_previousY = b->GetPosition().y;
        i->m_pPhysicsBody->m_previousAngle = b->GetAngle();
    }
}

void CPhysicsWorld::UpdateInstances() {
    const float inverse = 1.0f / m_scale;
    for (b2Body* b = m_pWorld->GetBodyList(); b; b = b->GetNext()) {
        CInstance* i = InstanceOf(b);
        if (!i || !i->m_pPhysicsBody) continue;
        const float a = b->GetAngle();
        // The offset is in room units, so it is rotated with the body and added after the position
        // has been unscaled.
        const b2Vec2 r = Physics_RotateOffset(i->m_pPhysicsBody->m_offsetX, i->m_pPhysicsBody->m_offsetY, a);
        const b2Vec2& p = b->GetPosition();
        i->SetPosition(p.x * inverse + r.x, p.y * inverse + r.y);
        i->SetImageAngle(-a * PHYSICS_RADIANS_TO_DEGREES);
        i->m_bboxDirty = true;
    }
}

void CPhysicsWorld::DispatchCollisionEvents() {
    while (PhysicsContactRecord* r = m_contacts.Pop()) {
        // A fixture destroyed since the contact was recorded leaves a gap here, and the record is
        // dropped.
        if (!r->fixtureA || !r->fixtureB) continue;
        CInstance* a = InstanceOf(r->fixtureA->GetBody());
        CInstance* b = InstanceOf(r->fixtureB->GetBody());
        if (!a || !b || a->m_marked || b->m_marked) continue;
        // Opens the collision variables to both instances for the length of the two events;
        // outside them ContactOf finds nothing.
        m_pCurrentContact = r;
        // The event's sub-number is the other instance's object, so each side runs the handler it
        // has for its partner.
        Event_Perform(a, b, EV_COLLISION, b->m_objectIndex);
        // The first event may have taken a fixture or a body away: the
        // second needs both still there.
        if (r->fixtureA && r->fixtureB && !a->m_marked && !b->m_marked)
            Event_Perform(b, a, EV_COLLISION, a->m_objectIndex);
        m_pCurrentContact = nullptr;
    }
}

// The record being dispatched, but only for the two instances in it; any other gets null. The
// fixtures are tested again because the running event may have destroyed one.
const PhysicsContactRecord* CPhysicsWorld::ContactOf(const CInstance* instance) const {
    const PhysicsContactRecord* r = m_pCurrentContact;
    if (!r || !instance) return nullptr;
    const CInstance* a = r->fixtureA ? InstanceOf(r->fixtureA->GetBody()) : nullptr;
    const CInstance* b = r->fixtureB ? InstanceOf(r->fixtureB->GetBody()) : nullptr;
    return instance == a || instance == b ? r : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    const PhysicsContactRecord* r = ContactOf(instance);
    if (!r) return 0;
    int32_t count = 0;
    for (int32_t m = 0; m < r->manifoldCount; ++m) count += r->manifolds[m].pointCount;
    return count;
}

// Treats the points of all manifolds as one list. With 2 points in the first and 1 in the second,
// index 2 is point 0 of the second. Nothing is written to the outputs on failure.
bool CPhysicsWorld::FindCollisionManifold(const CInstance* instance, int32_t index,
                                          const PhysicsWorldManifold** manifold, int32_t* point) const {
    const PhysicsContactRecord* r = ContactOf(instance);
    if (!r || index < 0) return false;
    int32_t before = 0;
    for (int32_t m = 0; m < r->manifoldCount; ++m) {
        const int32_t n = r->manifolds[m].pointCount;
        if (index < before + n) {
            *manifold = &r->worldManifolds[m];
            *point = index - before;
            return true;
        }
        // Counts the points passed so far, so that index - before is the place within the manifold
        // that matches.
        before += n;
    }
    return false;
}

// Points are kept in library units and are given out in room units.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
    const PhysicsWorldManifold* m = nullptr;
    int32_t p = 0;
    if (!FindCollisionManifold(instance, index, &m, &p)) return false;
    *x = (p == 0 ? m->point0X : m->point1X) / m_scale;
    *y = (p == 0 ? m->point0Y : m->point1Y) / m_scale;
    return true;
}

// The point number goes unused, because a manifold has one normal for all its points. As a
// direction it is not scaled.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
    const PhysicsWorldManifold* m = nullptr;
    int32_t p = 0;
    if (!FindCollisionManifold(instance, index, &m, &p)) return false;
    *x = m->normalX;
    *y = m->normalY;
    return true;
}

// Asks whether self's shapes would touch other's if self's body stood at the given pose, in
// library units and radians. Other is tested where it is now. Neither body moves, and categories
// and sensors play no part.
bool CPhysicsWorld::TestOverlap(const CInstance* self, const CInstance* other, float x, float y, float angle) const {
    if (!self || !other || !self->m_pPhysicsBody || !other->m_pPhysicsBody) return false;
    const b2Body* sb = self->m_pPhysicsBody->m_pBody;
    const b2Body* ob = other->m_pPhysicsBody->m_pBody;
    if (!sb || !ob) return false;
    const b2Transform at(b2Vec2(x, y), b2Rot(angle));
    for (const b2Fixture* fa = sb->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = ob->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, ob->GetTransform())) return true;
    return false;
}

// Entry point for the current room's world; it does nothing when the room has none.
void PhysicsWorldUpdate(int32_t roomSpeed, bool anyOnPath) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_PHYSICS_WORLD_UPDATE);
    if (CPhysicsWorld* world = Physics_CurrentWorld()) world->Update(roomSpeed, anyOnPath);
}
