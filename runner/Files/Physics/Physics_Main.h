// Physics worlds, bodies and fixtures as the world model uses them, and the
// skeleton instances the instance record holds.
//
// Skeleton instances are a stand-in until the skeleton module lands: no
// sprite makes one.
#pragma once

#include "Files/Physics/PhysicsFixture_Class.h"
#include "Files/Physics/PhysicsObject_Class.h"
#include "Files/Physics/PhysicsWorld_Class.h"

// Rooms with physics settings get a world.
inline bool Physics_WorldsAvailable() { return true; }

class CSkeletonInstance {
public:
    static CSkeletonInstance* CopyConstruct(const CSkeletonInstance* other) {
        return other ? new CSkeletonInstance() : nullptr;
    }
    void Free() {}
    int GetFrameCount() const { return 0; }
};
