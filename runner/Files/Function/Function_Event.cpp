// event_perform, event_user, event_perform_object and event_inherited: running
// an event of an object on demand.
#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using fnarg::RoundedNumberOrError;

// Passes self and other on unchanged, so the event runs for the calling instance. The arguments
// are the event type and number, both rounded.
void F_EventPerform(Value*, CInstance* self, CInstance* other, int, Value* args) {
    Event_Perform(self, other, RoundedNumberOrError(args, 0), RoundedNumberOrError(args, 1));
}

void F_EventUser(Value*, CInstance* self, CInstance* other, int, Value* args) {
    // User events start at number 10 of type 7: event_user(3) does the same as event_perform(7,
    // 13).
    Event_Perform(self, other, 7, RoundedNumberOrError(args, 0) + 10);
}

void F_EventPerformObject(Value*, CInstance* self, CInstance* other, int, Value* args) {
    // The object index comes first, ahead of type and number.
    Event_PerformObject(self, other, RoundedNumberOrError(args, 0), RoundedNumberOrError(args, 1),
                        RoundedNumberOrError(args, 2));
}

void F_EventInherited(Value*, CInstance* self, CInstance* other, int, Value*) {
    // Outside an event of an existing object there is nothing to inherit, so the call quietly does
    // nothing.
    if (!Object_Exists(g_CurrentEventObject)) return;
    CObject* object = Object_Lookup(g_CurrentEventObject);
    // An object without an existing parent ends the chain without an error.
    if (!object || !Object_Exists(object->m_parent)) return;
    // The parent is that of the object whose event is running, and the same type and number are
    // repeated for it.
    Event_PerformObject(self, other, object->m_parent, g_CurrentEventType, g_CurrentEventNumber);
}

}  // namespace

void InitEventFunctions() {
    Function_Register({
        {"event_inherited", F_EventInherited, 0},
        {"event_perform", F_EventPerform, 2},
        {"event_user", F_EventUser, 1},
        {"event_perform_object", F_EventPerformObject, 3},
    });
}
