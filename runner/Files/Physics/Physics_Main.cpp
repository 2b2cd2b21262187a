// Stand-in fixture table (see Physics_Main.h).
#include "Files/Physics/Physics_Main.h"

#include <map>

namespace {
int32_t g_NextFixtureId = 0;
std::map<int32_t, CPhysicsFixture*>& Fixtures() {
    static std::map<int32_t, CPhysicsFixture*> table;
    return table;
}
}  // namespace

CPhysicsFixture* Physics_CreateFixture() {
    auto* f = new CPhysicsFixture();
    // Ids start at 0 and only rise, so a deleted fixture's id is not handed out again.
    f->m_id = g_NextFixtureId++;
    Fixtures()[f->m_id] = f;
    return f;
}

bool Physics_DeleteFixture(int32_t id) {
    auto it = Fixtures().find(id);
    if (it == Fixtures().end()) return false;
    // The record goes first, while the iterator still reaches it; erase then removes the leftover
    // pointer.
    delete it->second;
    Fixtures().erase(it);
    return true;
}
