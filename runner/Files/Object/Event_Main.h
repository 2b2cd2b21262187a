// Running events: finding an event's code through the parents and running it
// with the current event saved and restored.
#pragma once

#include <cstdint>

#include "Files/Value/Event_Site.h"

class CEvent;
class CInstance;

constexpr int EVENT_MAX_DEPTH = 32;

// PerformEvent calls in progress.
extern int32_t g_EventRecursionDepth;
// The event-pass counter: every pass adds 1 before it starts; a new instance
// takes its value as its pass stamp.
extern uint64_t g_EventPassCounter;
// The action library's argument_relative flag: false while an event's code runs.
extern bool g_ArgumentRelative;

// The event of (kind, subKind) for an instance of `objectIndex`: its own, an
// ancestor's, and for collisions one with an ancestor of the other object.
// foundObject receives the object that holds it (on a miss, the last tried).
CEvent* Event_Lookup(int32_t objectIndex, int32_t kind, int32_t subKind, int32_t* foundObject);
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t subKind);
// The event of self's own object.
void Event_Perform(CInstance* self, CInstance* other, int32_t kind, int32_t subKind);
// One event of one object for a pass over the object's instances: the lookup
// is kept while no object's events or parents change (g_ObjectEventsVersion).
struct EventOfObject {
    int32_t objectIndex, kind, subKind;
    uint64_t version = 0;  // never current: the first use looks up
    CEvent* event = nullptr;
    int32_t found = -1;
};
// As Event_Perform, with the lookup from `road` when self is an instance of
// its object (an instance changed to another object has its own).
void Event_PerformOf(CInstance* self, CInstance* other, EventOfObject* road);
// The event of any object, for self.
void Event_PerformObject(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t subKind);
// The event for every live instance of the current room, each as its own other.
void Event_PerformAll(int32_t kind, int32_t subKind);
// While a room change is pending only create and destroy events of persistent
// instances, or of any instance of a persistent room, run.
bool Event_AllowedWhileRoomPending(const CInstance* self, int32_t kind);
