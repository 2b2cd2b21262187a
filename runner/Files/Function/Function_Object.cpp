// The object resource built-ins: getters and setters of an object's sprite,
// flags, depth, mask and parent, the ancestor test, run-time objects and event
// clearing. Argument conversion and messages here, the work in the object module.
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::RoundedNumber;

CObject* ObjectOf(V* a, int i = 0) {
    const int32_t index = RoundedNumber(a, i);
    return Object_Exists(index) ? Object_Lookup(index) : nullptr;
}

// The parent's index, or -1 when it names no object: a walk up stops there.
int32_t ExistingParent(const CObject* o) {
    return o->m_parent >= 0 && Object_Exists(o->m_parent) ? o->m_parent : -1;
}

// True when `ancestor` is reached walking up from `index`'s parent. A parent
// chain from the data file may hold a cycle: the walk takes no more steps than
// there are objects.
bool ReachesAncestor(int32_t index, int32_t ancestor) {
    const CObject* o = Object_Lookup(index);
    for (int32_t steps = g_ObjectHash.GetCount(); o && steps-- > 0;) {
        const int32_t parent = ExistingParent(o);
        if (o->m_parent >= 0 && o->m_parent == ancestor) return true;
        if (parent < 0) return false;
        o = Object_Lookup(parent);
    }
    return false;
}

void F_ObjectExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, ObjectOf(a) ? 1 : 0); }
void F_ObjectName(V* r, I*, I*, int, V* a) { Value_SetString(r, Object_GetName(RoundedNumber(a, 0))); }

template <double (*Get)(const CObject&)>
void F_ObjectGet(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (const CObject* o = ObjectOf(a)) Value_SetReal(r, Get(*o));
}
double GetSprite(const CObject& o) { return o.m_spriteIndex; }
double GetDepth(const CObject& o) { return o.m_depth; }
double GetMask(const CObject& o) { return o.m_mask; }
double GetParent(const CObject& o) { return o.m_parent; }
double GetSolid(const CObject& o) { return o.IsSolid() ? 1 : 0; }
double GetVisible(const CObject& o) { return o.IsVisible() ? 1 : 0; }
double GetPersistent(const CObject& o) { return o.IsPersistent() ? 1 : 0; }
double GetPhysics(const CObject& o) { return o.m_usesPhysics ? 1 : 0; }

// Setters change the resource only: instances keep their own copies.
template <void (*Set)(CObject&, V*)>
void F_ObjectSet(V*, I*, I*, int, V* a) {
    if (CObject* o = ObjectOf(a)) Set(*o, a);
}
void SetSprite(CObject& o, V* a) { o.m_spriteIndex = RoundedNumber(a, 1); }
void SetDepth(CObject& o, V* a) { o.m_depth = RoundedNumber(a, 1); }
void SetMask(CObject& o, V* a) { o.m_mask = RoundedNumber(a, 1); }
template <uint32_t bit>
void SetFlag(CObject& o, V* a) {
    if (FlagFromHalf(a, 1)) o.m_flags |= bit;
    else o.m_flags &= ~bit;
}

void F_ObjectIsAncestor(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (!ObjectOf(a)) return;
    Value_SetReal(r, ReachesAncestor(RoundedNumber(a, 0), RoundedNumber(a, 1)) ? 1 : 0);
}

// A new parent (negative: none). One that would close a cycle is refused with
// nothing changed; after a change the per-event lists are rebuilt, so events
// inherited through the new parent are found.
void F_ObjectSetParent(V*, I*, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0), parent = RoundedNumber(a, 1);
    if (index == parent || !ObjectOf(a)) return;
    if (parent >= 0) {
        if (!Object_Exists(parent)) return Error_ShowAction("Setting a non-existing parent.", false);
        if (ReachesAncestor(parent, index)) return Error_ShowAction("Creating a cycle in the parent relation.", false);
    }
    if (Object_SetParent(index, parent)) Object_BuildEventLists();
}

void F_ObjectAdd(V* r, I*, I*, int, V*) { Value_SetReal(r, Object_Add()); }

void F_ObjectDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!ObjectOf(a)) return Error_ShowAction("Trying to delete non-existing object.", false);
    Value_SetReal(r, Object_Delete(RoundedNumber(a, 0)) ? 1 : 0);
    Object_BuildEventLists();
}

// Clears the object's own event (kind, number): it holds no code afterwards and
// the per-event lists no longer name the object for it. An event kind of 12 or
// more, or a negative number, is the fatal "Invalid event argument".
void F_ObjectEventClear(V*, I*, I*, int, V* a) {
    CObject* o = ObjectOf(a);
    if (!o) return;
    CEvent* event = o->GetEvent(RoundedNumber(a, 1), RoundedNumber(a, 2));
    if (!event) return;
    event->Clear();
    Object_BuildEventLists();
}

void F_ObjectEventAdd(V*, I*, I*, int, V*) { LogConsole.Output("object_event_add :: deprecated function\n"); }

}  // namespace

void InitObjectResourceFunctions() {
    Function_Register({
        Function_Row<F_ObjectExists, 1>("object_exists"),
        Function_Row<F_ObjectName, 1>("object_get_name"),
        Function_Row<F_ObjectName, 1>("object_name"),
        Function_Row<F_ObjectGet<GetSprite>, 1>("object_get_sprite"),
        Function_Row<F_ObjectGet<GetDepth>, 1>("object_get_depth"),
        Function_Row<F_ObjectGet<GetMask>, 1>("object_get_mask"),
        Function_Row<F_ObjectGet<GetParent>, 1>("object_get_parent"),
        Function_Row<F_ObjectGet<GetSolid>, 1>("object_get_solid"),
        Function_Row<F_ObjectGet<GetVisible>, 1>("object_get_visible"),
        Function_Row<F_ObjectGet<GetPersistent>, 1>("object_get_persistent"),
        Function_Row<F_ObjectGet<GetPhysics>, 1>("object_get_physics"),
        Function_Row<F_ObjectIsAncestor, 2>("object_is_ancestor"),
        Function_Row<F_ObjectSet<SetSprite>, 2>("object_set_sprite"),
        Function_Row<F_ObjectSet<SetDepth>, 2>("object_set_depth"),
        Function_Row<F_ObjectSet<SetMask>, 2>("object_set_mask"),
        Function_Row<F_ObjectSet<SetFlag<OBJECT_SOLID>>, 2>("object_set_solid"),
        Function_Row<F_ObjectSet<SetFlag<OBJECT_VISIBLE>>, 2>("object_set_visible"),
        Function_Row<F_ObjectSet<SetFlag<OBJECT_PERSISTENT>>, 2>("object_set_persistent"),
        Function_Row<F_ObjectSetParent, 2>("object_set_parent"),
        Function_Row<F_ObjectAdd, 0>("object_add"),
        Function_Row<F_ObjectDelete, 1>("object_delete"),
        Function_Row<F_ObjectEventClear, 3>("object_event_clear"),
        Function_Row<F_ObjectEventAdd, 4>("object_event_add"),
    });
}
