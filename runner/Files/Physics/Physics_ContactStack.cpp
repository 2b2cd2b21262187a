// The contact stack of a world step (see Physics_ContactStack.h).
#include "Files/Physics/Physics_ContactStack.h"

#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"

namespace {
// Collects the contacts of a world step into one record per fixture pair and hands them back last
// first. A push looks the pair up through a hash index of record numbers, then either adds a
// manifold to the record found or fills the next record. Popping only lowers the count, leaving
// record and index entry in place; the index is cleared at the first push after the stack has
// emptied. The pair is hashed with the smaller address first, so both fixture orders give the same
// hash.
size_t PairHash(const b2Fixture* a, const b2Fixture* b) {
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    if (x > y) std::swap(x, y);
    uint64_t h = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(y) + 0x7F4A7C15ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 32));
}
}  // namespace

// The slot count must be a power of two, as probing masks with size minus one; it starts at 32 and
// only doubles.
PhysicsContactStack::PhysicsContactStack() : m_records(10), m_slots(32, -1) {}

void PhysicsContactStack::Rehash(size_t slots) {
    m_slots.assign(slots, -1);
    for (int32_t i = 0; i < m_count; ++i) Index(i);
}

void PhysicsContactStack::Index(int32_t record) {
    const PhysicsContactRecord& r = m_records[static_cast<size_t>(record)];
    const size_t mask = m_slots.size() - 1;
    // Linear probing, wrapping at the end. It stops because Push keeps free slots in the index.
    for (size_t s = PairHash(r.fixtureA, r.fixtureB) & mask;; s = (s + 1) & mask)
        if (m_slots[s] < 0) {
            m_slots[s] = record;
            return;
        }
}

int32_t PhysicsContactStack::Find(const b2Fixture* a, const b2Fixture* b) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t s = PairHash(a, b) & mask; m_slots[s] >= 0; s = (s + 1) & mask) {
        const int32_t i = m_slots[s];
        // An entry left by a popped record: step over it rather than stop, as the wanted pair may
        // lie further along the probe.
        if (i >= m_count) continue;
        const PhysicsContactRecord& r = m_records[static_cast<size_t>(i)];
        if ((r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a)) return i;
    }
    return -1;
}

void PhysicsContactStack::Push(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    // Stored by value, since the contact's world points follow its bodies as later sub-steps move
    // them.
    const PhysicsWorldManifold world{wm.normal.x,    wm.normal.y,    wm.points[0].x,
                                     wm.points[0].y, wm.points[1].x, wm.points[1].y};
    // The index holds only records of this step's pushes: it starts afresh
    // once the dispatch has emptied the stack.
    if (m_count == 0 && m_slotsUsed) {
        std::fill(m_slots.begin(), m_slots.end(), -1);
        m_slotsUsed = false;
    }
    const int32_t found = Find(a, b);
    if (found >= 0) {
        PhysicsContactRecord& r = m_records[static_cast<size_t>(found)];
        // A ninth manifold for the same pair is dropped with a warning; the first eight stay.
        if (r.manifoldCount >= PHYSICS_CONTACT_MANIFOLDS) {
            LogConsole.Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        r.manifolds[r.manifoldCount] = *contact->GetManifold();
        r.worldManifolds[r.manifoldCount] = world;
        ++r.manifoldCount;
        return;
    }
    if (m_count == static_cast<int32_t>(m_records.size())) m_records.resize(m_records.size() + 10);
    // Keeps the index at most half full: with 32 slots the 17th record makes 34 > 32 and doubles
    // it to 64. The new record isn't counted yet, so Rehash leaves it for Index below.
    if (static_cast<size_t>(m_count + 1) * 2 > m_slots.size()) Rehash(m_slots.size() * 2);
    PhysicsContactRecord& r = m_records[static_cast<size_t>(m_count)];
    r.manifoldCount = 1;
    r.fixtureA = a;
    r.fixtureB = b;
    r.manifolds[0] = *contact->GetManifold();
    r.worldManifolds[0] = world;
    // Index hashes the record's fixtures, so they must be set before this.
    Index(m_count++);
    m_slotsUsed = true;
}

PhysicsContactRecord* PhysicsContactStack::Pop() {
    if (m_count == 0) return nullptr;
    return &m_records[static_cast<size_t>(--m_count)];
}

void PhysicsContactStack::ForgetFixture(const b2Fixture* fixture) {
    // Popped records too: the one whose events are being raised may name it.
    for (PhysicsContactRecord& r : m_records) {
        if (r.fixtureA == fixture) r.fixtureA = nullptr;
        if (r.fixtureB == fixture) r.fixtureB = nullptr;
    }
}
