// Bounding-box answers to the planners' collision questions.
#include "Files/Motion/Motion_Collision.h"

#include <algorithm>

#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Step.h"

namespace {

// Places the instance at (x, y) for the test and puts it back afterwards.
template <typename Test>
bool At(CInstance* instance, float x, float y, Test test) {
    // The test reads the instance's own placement, so the instance is really moved while it runs.
    // The position is put back through SetPosition on the single way out, so a test must not throw
    // past this routine.
    const float oldX = instance->m_x, oldY = instance->m_y;
    instance->SetPosition(x, y);
    bool result = test();
    instance->SetPosition(oldX, oldY);
    return result;
}

bool AnyInRoom(CInstance* instance, bool solidOnly) {
    // Without a current room nothing can be met, so the place questions built on this answer free
    // and empty.
    if (!Run_Room) return false;
    for (CInstance* other = Run_Room->m_Active.m_pFirst; other; other = other->m_pNext) {
        if (solidOnly && !other->m_solid) continue;
        if (Collision_Instance(other, instance)) return true;
    }
    return false;
}

}  // namespace

bool Command_PlaceFree(CInstance* instance, float x, float y) {
    return At(instance, x, y, [&] { return !AnyInRoom(instance, true); });
}

bool Command_PlaceEmpty(CInstance* instance, float x, float y) {
    return At(instance, x, y, [&] { return !AnyInRoom(instance, false); });
}

bool Command_PlaceMeeting(CInstance* instance, int32_t target, float x, float y) {
    return At(instance, x, y, [&] {
        auto meets = [&](CInstance* other) { return other->IsLive() && Collision_Instance(other, instance); };
        // Target -3 stands for every active instance of the room. From 100000 up a target is an
        // instance id, and from 0 below that an object index. The other negative numbers meet
        // nothing.
        if (target == -3) {
            for (CInstance* other = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; other; other = other->m_pNext)
                if (meets(other)) return true;
            return false;
        }
        if (target >= 100000) {
            CInstance* other = Instance_Lookup(target);
            return other && meets(other);
        }
        CObject* object = target >= 0 ? Object_Lookup(target) : nullptr;
        if (!object) return false;
        // The recursive list is walked rather than the room's, and IsLive is asked of its
        // instances as well.
        for (auto* node = object->m_InstancesRecursive.m_pFirst; node; node = node->m_pNext)
            if (meets(node->m_pItem)) return true;
        return false;
    });
}

bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool /*precise*/) {
    if (instance->m_marked) return false;
    if (instance->m_bboxDirty) Compute_BoundingBox(instance);
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2), bottom = std::max(y1, y2);
    // The box's right and bottom edges count as whole pixels, hence the + 1. With a box from 10 to
    // 19, a rectangle starting at 19.5 still meets it and one starting at 20 does not.
    return !(left >= instance->m_bboxRight + 1.0f || right < instance->m_bboxLeft ||
             top >= instance->m_bboxBottom + 1.0f || bottom < instance->m_bboxTop);
}
