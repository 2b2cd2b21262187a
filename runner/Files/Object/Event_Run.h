// Running one event of a pass in line: the step's passes run thousands of events a step, and each
// of them takes this way, down to a native event's function, without a call of the runner's own.
#pragma once

#include <cstdint>

#include "Files/Base/Game_State.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"

// Reports an event run past EVENT_MAX_DEPTH and takes back the depth the run added.
void Event_ReportTooDeep();

// Runs the event found for (kind, subKind) in `found`'s table, with the current event set and
// restored around it.
inline void Event_Run(CInstance* self, CInstance* other, CEvent* e, int32_t found, int32_t kind, int32_t subKind) {
    if (++g_EventRecursionDepth > EVENT_MAX_DEPTH) {
        Event_ReportTooDeep();
        return;
    }
    const int savedType = g_CurrentEventType, savedNumber = g_CurrentEventNumber, savedObject = g_CurrentEventObject;
    g_CurrentEventType = kind;
    g_CurrentEventNumber = subKind;
    g_CurrentEventObject = found;
    e->Execute(self, other);
    --g_EventRecursionDepth;
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
    g_CurrentEventObject = savedObject;
}

// Event_PerformOf with its common case in line: self an instance of the road's object, no room
// change pending, the lookup current. Everything else goes Event_PerformOf's way.
inline void Event_PerformOfInLine(CInstance* self, CInstance* other, EventOfObject* road) {
    if (!self || self->m_objectIndex != road->objectIndex || g_RunState.newRoom != -1 ||
        road->version != g_ObjectEventsVersion) {
        Event_PerformOf(self, other, road);
        return;
    }
    if (road->event) Event_Run(self, other, road->event, road->found, road->kind, road->subKind);
}
