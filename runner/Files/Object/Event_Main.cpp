// Running events.
#include "Files/Object/Event_Main.h"

#include "Files/Base/Game_State.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Object/Event_Run.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"

// Finds the event that answers a kind and sub-kind for an object and hands it to Event_Run, which
// counts the depth and sets the current event around the code. PerformEvent looks the event up at
// each call, while Event_PerformOf keeps the answer in its road until g_ObjectEventsVersion moves.
// The Event_Perform family first asks whether a pending room change lets the event through;
// PerformEvent itself doesn't ask. Two passes run an event over many instances: one over the
// active list of the room, one over the objects registered for an other event.
int32_t g_EventRecursionDepth = 0;
uint64_t g_EventPassCounter = 0;
bool g_ArgumentRelative = false;

namespace {

// Walks the chain of `objectIndex` and its ancestors for (kind, subKind).
CEvent* FindInChain(int32_t objectIndex, int32_t kind, int32_t subKind, int32_t* foundObject) {
    *foundObject = objectIndex;
    for (CObject* obj = Object_Lookup(objectIndex); obj;) {
        if (CEvent* e = obj->GetEvent(kind, subKind)) return e;
        int32_t p = obj->m_parent;
        // Stopping before the assignment leaves foundObject on the last object that was really
        // searched.
        if (p < 0 || !Object_Exists(p)) break;
        *foundObject = p;
        obj = Object_Lookup(p);
    }
    return nullptr;
}

}  // namespace

CEvent* Event_Lookup(int32_t objectIndex, int32_t kind, int32_t subKind, int32_t* foundObject) {
    int32_t scratch;
    // The searches below write through foundObject without testing it, so a caller's null is
    // pointed at a local.
    if (!foundObject) foundObject = &scratch;
    if (CEvent* e = FindInChain(objectIndex, kind, subKind, foundObject)) return e;
    if (kind != ev_collision) return nullptr;
    // A collision with an object is also a collision with each of its
    // ancestors, the nearest first.
    CObject* other = Object_Lookup(subKind);
    if (!other) return nullptr;
    // The whole chain of self is searched again for each ancestor of the other object, so the
    // other's nearness outranks self's. With object 5 (parent 2) meeting object 9 (parent 4) the
    // order is (5,9), (2,9), (5,4), (2,4): an event of parent 2 with 9 wins over 5's own with 4.
    for (int32_t a = other->m_parent; a >= 0 && Object_Exists(a); a = Object_Lookup(a)->m_parent) {
        if (CEvent* e = FindInChain(objectIndex, kind, a, foundObject)) return e;
    }
    *foundObject = objectIndex;
    return nullptr;
}

void Event_ReportTooDeep() {
    Error_ShowAction("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                     true);
    // Event_Run returns right after this call without its own decrement. The 33rd nested run
    // arrives with the counter at 33 and must leave it at 32, or the depth would stay too high for
    // good.
    --g_EventRecursionDepth;
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t subKind) {
    int32_t found = objectIndex;
    CEvent* e = Event_Lookup(objectIndex, kind, subKind, &found);
    if (e) Event_Run(self, other, e, found, kind, subKind);
}

void Event_PerformOf(CInstance* self, CInstance* other, EventOfObject* road) {
    // A null self also goes this way, and Event_Perform returns at once for it.
    if (!self || self->m_objectIndex != road->objectIndex) {
        Event_Perform(self, other, road->kind, road->subKind);
        return;
    }
    if (!Event_AllowedWhileRoomPending(self, road->kind)) return;
    // A miss is kept too: the null event stays in the road with the current version, so the
    // remaining instances of the pass don't walk the parents again for nothing.
    if (road->version != g_ObjectEventsVersion) {
        road->found = road->objectIndex;
        road->event = Event_Lookup(road->objectIndex, road->kind, road->subKind, &road->found);
        road->version = g_ObjectEventsVersion;
    }
    if (road->event) Event_Run(self, other, road->event, road->found, road->kind, road->subKind);
}

bool Event_AllowedWhileRoomPending(const CInstance* self, int32_t kind) {
    if (g_RunState.newRoom == -1) return true;
    bool persistent = (self && self->m_persistent) || (Run_Room && Run_Room->m_persistent);
    return persistent && (kind == ev_create || kind == ev_destroy);
}

void Event_Perform(CInstance* self, CInstance* other, int32_t kind, int32_t subKind) {
    if (!self || !Event_AllowedWhileRoomPending(self, kind)) return;
    PerformEvent(self, other, self->m_objectIndex, kind, subKind);
}

void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t subKind) {
    // Unlike Event_Perform this takes a null self, since the object is given by the caller and not
    // read from the instance.
    if (!Event_AllowedWhileRoomPending(self, kind)) return;
    PerformEvent(self, other, objectIndex, kind, subKind);
}

void Event_PerformAll(int32_t kind, int32_t subKind) {
    if (g_RunState.newRoom != -1 || !Run_Room || !Run_Room->m_Active.m_pFirst) return;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst;) {
        CInstance* next = inst->m_pNext;
        // Asked again for each instance, although no change was pending at the start: the code of
        // an earlier one may have asked for another room in the middle of the pass.
        if (inst->IsLive() && Event_AllowedWhileRoomPending(inst, kind))
            PerformEvent(inst, inst, inst->m_objectIndex, kind, subKind);
        inst = next;
    }
}

namespace {
constexpr int32_t kOtherEventKind = 7;  // the other events' kind (async, user events ...)

// The asynchronous events (requests, dialogs, purchases) reach the instances this way: every
// instance of an object with the other event `kind`, those made during the pass left for the next.
void PerformOtherEventForAll(int32_t kind) {
    // The stamp is the counter before the increment. With the counter at 7 the pass has stamp 7,
    // instances created during it take 8 and fail the test below, and the next pass, with stamp 8,
    // includes them.
    const uint64_t stamp = g_EventPassCounter++;
    EventObjectList* list = Object_GetEventList(kOtherEventKind, kind);
    if (!list) return;
    for (int32_t n = 0; n < list->count; ++n) {
        CObject* object = Object_Lookup(list->indices[n]);
        if (!object) continue;
        for (auto* node = object->m_Instances.m_pFirst; node;) {
            auto* next = node->m_pNext;
            CInstance* i = node->m_pItem;
            if (!i->m_marked && !i->m_deactivated && i->m_passStamp <= stamp)
                PerformEvent(i, i, list->indices[n], kOtherEventKind, kind);
            node = next;
        }
    }
}

// The requests sit below the world; installed as the program starts.
[[maybe_unused]] const bool g_OtherEventRunnerInstalled = (Async_SetOtherEventRunner(PerformOtherEventForAll), true);
}  // namespace
