// The contacts a world step collects: one record per pair of touching
// fixtures, holding up to 8 manifolds (one per library step in which the pair
// was solved), popped after the step to raise the collision events.
#pragma once

#include <box2d/b2_collision.h>

#include <cstdint>
#include <vector>

class b2Contact;
class b2Fixture;

constexpr int32_t PHYSICS_CONTACT_MANIFOLDS = 8;

struct PhysicsWorldManifold {
    float normalX, normalY;
    float point0X, point0Y, point1X, point1Y;  // metres
};

struct PhysicsContactRecord {
    int32_t manifoldCount;
    b2Fixture* fixtureA;  // null once the fixture is gone
    b2Fixture* fixtureB;
    b2Manifold manifolds[PHYSICS_CONTACT_MANIFOLDS];
    PhysicsWorldManifold worldManifolds[PHYSICS_CONTACT_MANIFOLDS];
};

class PhysicsContactStack {
public:
    PhysicsContactStack();
    // Adds the contact's manifold to its pair's record, or a new record.
    void Push(b2Contact* contact);
    // The last record, readable until the next push; null when empty.
    PhysicsContactRecord* Pop();
    // Clears every stored reference to the fixture.
    void ForgetFixture(const b2Fixture* fixture);
    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return static_cast<int32_t>(m_records.size()); }
    const PhysicsContactRecord& At(int32_t i) const { return m_records[static_cast<size_t>(i)]; }

private:
    int32_t Find(const b2Fixture* a, const b2Fixture* b) const;
    void Index(int32_t record);
    void Rehash(size_t slots);

    std::vector<PhysicsContactRecord> m_records;  // grows by 10 records, never shrinks
    int32_t m_count = 0;
    // Open-addressed index of the stored records by fixture pair: a step with
    // thousands of touching pairs finds each pair at once.
    std::vector<int32_t> m_slots;
    bool m_slotsUsed = false;
};
