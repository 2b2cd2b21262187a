// Objects: the object table, the OBJT reader, event tables and the instance
// lists of each object.
#include "Files/Object/Object_Class.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/Form_State.h"
#include "Files/Base/NameIndex.h"
#include "Files/Code/Code_Main.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

// Object indices run from 0: they are also kept in pages by index, looked up
// without the key index's hashing.
CHash<CObject> g_ObjectHash(512, 0, 1u << 17);
int32_t g_ObjectCount = 0;
uint32_t g_ObjectMarker = 0;

namespace {

// Sub-kinds of events other than collisions: keys, alarms, mouse and other
// events all lie below 256. A collision's sub-kind is an object index.
constexpr int32_t EVENT_SUBKIND_LIMIT = 256;

// Objects from bucket 0 to 511, each bucket in insertion order.
template <typename F>
void ForEachObject(F f) {
    for (int32_t b = 0; b < g_ObjectHash.GetBucketCount(); ++b)
        for (HashNode<CObject>* n = g_ObjectHash.m_pBuckets[b].m_pFirst; n; n = n->m_pNext)
            if (n->m_pValue) f(n->m_pValue);
}

// The object names: the first object of a name in the order above wins.
NameIndex g_ObjectNames;
void FillObjectNames(NameIndex& index) {
    ForEachObject([&](CObject* o) { index.AddFirst(o->m_pName, o->m_index); });
}

// An object just inserted (at its bucket's tail) enters the name index: it
// wins a name only over an object of a later bucket.
void NoteInsertedName(CObject* o) {
    if (g_ObjectNames.IsStale() || !o->m_pName) return;
    int32_t held = g_ObjectNames.Find(o->m_pName, FillObjectNames);
    const int32_t mask = g_ObjectHash.m_CurrentMask;
    if (held < 0) g_ObjectNames.AddFirst(o->m_pName, o->m_index);
    else if ((o->m_index & mask) < (held & mask)) g_ObjectNames.AddLast(o->m_pName, o->m_index);
}

// A change of a listed object's name.
void NoteRenamed(CObject* o) {
    if (Object_Lookup(o->m_index) == o) g_ObjectNames.MarkStale();
}

}  // namespace

// ---- CEvent -------------------------------------------------------------------------

CEvent::~CEvent() {
    // The event made its code object; deleting it also takes it off the code list.
    delete m_pCode;
}

bool CEvent::Load(uint64_t actions) {
    uint32_t count = Form_Count(actions, 4);
    if (count > 0) {
        uint32_t action = Form_U32(actions + 4);
        int32_t entry = Form_I32(static_cast<uint64_t>(action) + 32);
        delete m_pCode;  // a second entry for the same sub-kind replaces the first
        m_pCode = nullptr;
        if (!Code_GameIsSource()) {
            m_pCode = CCode::CCodeFromEntry(entry, false);
        } else if (entry != 0 && entry != -1) {
            const char* text = Form_String(static_cast<uint32_t>(entry));
            if (!text) Form_Corrupt("an event's source text lies outside the file");
            m_pCode = CCode::CCodeFromSource(text, false);
            // The action's name (word 7): the file its text was read from, when one is named.
            const uint32_t file = Form_U32(static_cast<uint64_t>(action) + 28);
            const char* path = file ? Form_String(file) : nullptr;
            if (path && *path) m_pCode->m_pSourceFile = path;
        }
    }
    m_pText = "";
    return true;
}

namespace {
// Event kinds as code names give them (the twelfth kind has no name of its own).
const char* const kEventKindNames[EVENT_KIND_COUNT] = {"Create",    "Destroy",  "Alarm",      "Step",
                                                       "Collision", "Keyboard", "Mouse",      "Other",
                                                       "Draw",      "KeyPress", "KeyRelease", "Event11"};
}  // namespace

bool CEvent::Compile() {
    if (!m_pCode || m_pCode->m_compiled) return true;
    char name[1024];
    if (g_CurrentEventType == EVENT_TIMELINE) {
        std::snprintf(name, sizeof name, "Timeline.%s.%d", TimeLine_GetName(g_CurrentEventObject),
                      g_CurrentEventNumber);
    } else {
        const bool known = g_CurrentEventType >= 0 && g_CurrentEventType < EVENT_KIND_COUNT;
        std::snprintf(name, sizeof name, "Object.%s.%s.%d", Object_GetName(g_CurrentEventObject),
                      known ? kEventKindNames[g_CurrentEventType] : "Event", g_CurrentEventNumber);
    }
    if (m_pCode->Compile(name)) return true;
    // Text read from a file, or written on a manifest line, names that file and the line there.
    std::string message = std::string("COMPILATION ERROR in ") + name + m_pCode->DescribeOrigin(g_ErrorPendingLine) +
                          "\n" + (g_ErrorPendingText ? g_ErrorPendingText : "");
    Error_ShowCompile(message.c_str(), false);
    return false;
}

// ---- CObject ------------------------------------------------------------------------

CObject::CObject(int32_t index) {
    Clear();
    m_index = index;
}

CObject::~CObject() {
    Clear();
    MemoryManager_Free(m_pShapePoints);
}

void CObject::Clear() {
    ++g_ObjectEventsVersion;
    m_spriteIndex = m_parent = m_mask = -1;
    m_flags = OBJECT_VISIBLE;
    m_depth = 0;
    m_pParentObject = nullptr;
    MemoryManager_Free(m_pName);
    m_pName = nullptr;
    for (EventTable& t : m_events) {
        for (int32_t i = 0; i < t.count; ++i) delete t.events[i];
        MemoryManager_Free(t.events);
        t.events = nullptr;
        t.count = 0;
    }
    Collision_NoteListChange();
    m_Instances.Clear();
    m_InstancesRecursive.Clear();
}

CEvent** CObject::EventSlot(int32_t kind, int32_t subKind) {
    ++g_ObjectEventsVersion;
    if (kind < 0 || kind >= EVENT_KIND_COUNT || subKind < 0) return nullptr;
    EventTable& t = m_events[kind];
    if (subKind >= t.count) {
        MemoryManager_GrowT(t.events, static_cast<size_t>(subKind) + 1, __FILE__, __LINE__);
        for (int32_t i = t.count; i <= subKind; ++i) t.events[i] = nullptr;
        t.count = subKind + 1;
    }
    return &t.events[subKind];
}

bool CObject::Load(uint64_t entry) {
    Clear();
    const int version = g_GameHeader.bytecodeVersion;
    uint32_t sprite = Form_U32(entry + 4);
    if ((sprite & 0x70000000u) == 0 && (sprite & 0x80000000u)) {
        g_ObjectMarker |= 0x80000000u;
        sprite &= 0x7FFFFFFFu;
    }
    m_spriteIndex = static_cast<int32_t>(sprite);
    m_flags = 0;
    if (Form_U32(entry + 8)) m_flags |= OBJECT_VISIBLE;
    if (Form_U32(entry + 12)) m_flags |= OBJECT_SOLID;
    m_depth = Form_I32(entry + 16);
    if (Form_U32(entry + 20)) m_flags |= OBJECT_PERSISTENT;
    m_parent = Form_I32(entry + 24);
    m_mask = Form_I32(entry + 28);
    uint64_t at = entry + 32;
    m_friction = 0.2f;
    m_awake = true;
    m_kinematic = false;
    if (version >= 6) {
        m_usesPhysics = Form_U32(at) != 0;
        m_sensor = Form_U32(at + 4) != 0;
        m_shape = Form_I32(at + 8);
        m_density = Form_F32(at + 12);
        m_restitution = Form_F32(at + 16);
        m_group = Form_I32(at + 20);
        m_linearDamping = Form_F32(at + 24);
        m_angularDamping = Form_F32(at + 28);
        uint32_t points = Form_U32(at + 32);
        at += 36;
        if (version >= 9) {
            m_friction = Form_F32(at);
            m_awake = Form_U32(at + 4) != 0;
            m_kinematic = Form_U32(at + 8) != 0;
            at += 12;
        }
        if (!Form_InImage(at, static_cast<uint64_t>(points) * 8))
            Form_Corrupt("an object's shape points run past the file");
        MemoryManager_Free(m_pShapePoints);
        m_pShapePoints = nullptr;
        m_shapePointCount = static_cast<int32_t>(points);
        if (points > 0) {
            m_pShapePoints =
                static_cast<ShapePoint*>(MemoryManager_Alloc(sizeof(ShapePoint) * points, __FILE__, __LINE__, true));
            for (uint32_t i = 0; i < points; ++i) {
                m_pShapePoints[i].x = Form_F32(at + 8ull * i);
                m_pShapePoints[i].y = Form_F32(at + 8ull * i + 4);
            }
        }
        at += 8ull * points;
    }

    uint32_t kinds = Form_Count(at, 4);
    for (uint32_t k = 0; k < kinds && k < EVENT_KIND_COUNT; ++k) {
        uint32_t list = Form_U32(at + 4 + 4ull * k);
        if (list == 0) continue;
        uint32_t count = Form_Count(list, 4);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t e = Form_U32(static_cast<uint64_t>(list) + 4 + 4ull * i);
            if (e == 0) continue;
            int32_t subKind = Form_I32(e);
            // A sub-kind out of range would size the event array from the file.
            int32_t limit = k == ev_collision ? g_ObjectCount : EVENT_SUBKIND_LIMIT;
            if (subKind < 0 || subKind >= limit) {
                char what[96];
                std::snprintf(what, sizeof what, "event sub-kind %d of kind %u is out of range", subKind, k);
                Form_Corrupt(what);
            }
            CEvent** slot = EventSlot(static_cast<int32_t>(k), subKind);
            if (!*slot) *slot = new CEvent();
            (*slot)->Load(static_cast<uint64_t>(e) + 4);
        }
    }
    return true;
}

void CObject::SetName(const char* text) {
    MemoryManager_Free(m_pName);
    m_pName = nullptr;
    if (text && *text) String_Assign(&m_pName, text);
    NoteRenamed(this);
}

void CObject::SetNameOwned(char* block) {
    MemoryManager_Free(m_pName);
    m_pName = block;
    NoteRenamed(this);
}

bool CObject::Compile() {
    for (int32_t kind = 0; kind < EVENT_KIND_COUNT; ++kind)
        for (int32_t sub = 0; sub < m_events[kind].count; ++sub) {
            g_CurrentEventType = kind;
            g_CurrentEventNumber = sub;
            if (CEvent* e = m_events[kind].events[sub])
                if (!e->Compile()) return false;
        }
    return true;
}

CEvent* CObject::GetEvent(int32_t kind, int32_t subKind) {
    if (kind < 0 || kind >= EVENT_KIND_COUNT || subKind < 0) {
        Error_Raise("Invalid event argument");
        return nullptr;
    }
    const EventTable& t = m_events[kind];
    if (subKind >= t.count) return nullptr;
    CEvent* e = t.events[subKind];
    return e && e->HoldsCode() ? e : nullptr;
}

CEvent* CObject::GetEventWithParents(int32_t kind, int32_t subKind) {
    int32_t found;
    return Event_Lookup(m_index, kind, subKind, &found);
}

bool CObject::HasEvent(int32_t kind, int32_t subKind) {
    if (kind < 0 || kind >= EVENT_KIND_COUNT || subKind < 0) return false;
    for (CObject* o = this; o;) {
        const EventTable& t = o->m_events[kind];
        if (subKind < t.count && t.events[subKind] && t.events[subKind]->HoldsCode()) return true;
        o = o->m_parent >= 0 ? Object_Lookup(o->m_parent) : nullptr;
    }
    return false;
}

bool CObject::HasAncestor(int32_t objectIndex) {
    for (int32_t p = m_parent; p >= 0;) {
        if (p == objectIndex) return true;
        CObject* o = Object_Lookup(p);
        if (!o) return false;
        p = o->m_parent;
    }
    return false;
}

void CObject::AddInstance(CInstance* instance) {
    Collision_NoteListAppend(&m_Instances, instance);
    m_Instances.Add(instance);
    Object_NoteListHints(m_index, static_cast<uint16_t>(OBJECT_HINT_INSTANCES | instance->m_alarm.SetBits()));
    for (CObject* o = this; o; o = o->m_pParentObject) {
        Collision_NoteListAppend(&o->m_InstancesRecursive, instance);
        o->m_InstancesRecursive.Add(instance);
    }
}

bool CObject::RemoveInstance(CInstance* instance) {
    Collision_NoteListRemove(&m_Instances, instance);
    bool found = m_Instances.Remove(instance);
    for (CObject* o = this; o; o = o->m_pParentObject) {
        Collision_NoteListRemove(&o->m_InstancesRecursive, instance);
        o->m_InstancesRecursive.Remove(instance);
    }
    return found;
}

// ---- The object table ---------------------------------------------------------------

void Object_Init() {
    Object_Free();
    g_ObjectMarker = 0;
}

void Object_Free() {
    ++g_ObjectEventsVersion;
    g_ObjectCount = 0;
    g_ObjectHash.Clear(HASH_FREE_VALUES_C);
    g_ObjectNames.Reset();
}

bool Object_Load(uint32_t content, uint32_t size) {
    uint32_t count = Form_Count(content, 4);
    g_ObjectCount = static_cast<int32_t>(count);
    g_ObjectNames.MarkStale();
    // With no parent anywhere the link walk has nothing to do (and on a large
    // table it is a walk through memory in bucket order).
    bool anyParent = g_ObjectHash.GetCount() > 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Form_U32(content + 4ull + 4ull * i);
        if (entry == 0) continue;
        // In the table before it is read: a load that stops half-way leaves nothing unowned.
        auto* o = new CObject(static_cast<int32_t>(i));
        g_ObjectHash.Insert(static_cast<int32_t>(i), o);
        o->Load(entry);
        o->SetName(Form_String(Form_U32(entry)));
        anyParent |= o->m_parent >= 0;
    }
    if (anyParent) Object_LinkParents();
    return true;
}

bool Object_Prepare() {
    LogConsole.Output("Preparing %d objects:\n", g_ObjectCount);
    bool ok = true;
    ForEachObject([&](CObject* o) {
        if (!ok) return;
        LogConsole.Output("\tObjects %d: %s\n", o->m_index, o->m_pName ? o->m_pName : "");
        g_CurrentEventObject = o->m_index;
        ok = o->Compile();
    });
    if (!ok) return false;
    Object_LinkParents();
    return true;
}

namespace {

// True when following parent indices up from `start` meets `index`; the walk
// gives up after as many steps as there are objects, so a cycle elsewhere
// cannot hold it.
bool ChainReaches(int32_t start, int32_t index) {
    int32_t steps = g_ObjectHash.GetCount() + 1;
    for (int32_t p = start; p >= 0 && steps-- > 0;) {
        if (p == index) return true;
        CObject* o = Object_Lookup(p);
        if (!o) return false;
        p = o->m_parent;
    }
    return false;
}

}  // namespace

void Object_LinkParents() {
    ++g_ObjectEventsVersion;
    // A parent chain that leads back to its object would make every walk up
    // the chain endless: the link that closes it is cut (parent -1).
    // One walk: the check reads parent indices only, so linking each object
    // right after its own check links what a second walk would.
    ForEachObject([](CObject* o) {
        if (o->m_parent < 0) return;
        if (ChainReaches(o->m_parent, o->m_index)) {
            LogConsole.Output("Object %s: parent %d makes a cycle, parent removed\n", o->m_pName ? o->m_pName : "",
                              o->m_parent);
            o->m_parent = -1;
            o->m_pParentObject = nullptr;
        } else if (o->m_parent < 100000) {
            if (CObject* p = Object_Lookup(o->m_parent)) o->m_pParentObject = p;
        }
    });
}

bool Object_Exists(int32_t index) { return Object_Lookup(index) != nullptr; }

const char* Object_GetName(int index) {
    CObject* o = Object_Lookup(index);
    return o && o->m_pName ? o->m_pName : "<undefined>";
}

int32_t Object_Find(const char* name) {
    if (!name) return -1;
    return g_ObjectNames.Find(name, FillObjectNames);
}

int32_t Object_Add() {
    ++g_ObjectEventsVersion;
    int32_t index = g_ObjectCount;
    auto* o = new CObject(index);
    char name[32];
    std::snprintf(name, sizeof name, "__newobject%d", index);
    o->SetName(name);
    g_ObjectHash.Insert(index, o);
    NoteInsertedName(o);
    ++g_ObjectCount;
    return index;
}

bool Object_Delete(int32_t index) {
    ++g_ObjectEventsVersion;
    CObject* o = Object_Lookup(index);
    g_ObjectNames.MarkStale();
    if (!o) return g_ObjectHash.Delete(index);
    // Nothing may keep pointing at the record: children lose their parent
    // object, and the instances of this object leave the ancestors' lists.
    Collision_NoteListChange();
    ForEachObject([&](CObject* child) {
        if (child->m_pParentObject == o) child->m_pParentObject = nullptr;
    });
    for (auto* n = o->m_Instances.m_pFirst; n; n = n->m_pNext) {
        for (CObject* a = o->m_pParentObject; a; a = a->m_pParentObject) a->m_InstancesRecursive.Remove(n->m_pItem);
        if (n->m_pItem->m_pObject == o) n->m_pItem->m_pObject = nullptr;
        if (n->m_pItem->m_pListedObject == o) n->m_pItem->m_pListedObject = nullptr;
    }
    g_ObjectHash.Delete(index, HASH_FREE_VALUES_C);
    return true;
}

bool Object_SetParent(int32_t index, int32_t parent) {
    ++g_ObjectEventsVersion;
    CObject* o = Object_Lookup(index);
    if (!o) return false;
    if (parent < 0) parent = -1;
    if (parent >= 0 && ChainReaches(parent, index)) {
        LogConsole.Output("Object %s: parent %d would make a cycle, not set\n", o->m_pName ? o->m_pName : "", parent);
        return false;
    }
    // The instances of this object and its descendants leave the old
    // ancestors' lists and join the new ones'.
    Collision_NoteListChange();
    for (auto* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
        for (CObject* a = o->m_pParentObject; a; a = a->m_pParentObject) a->m_InstancesRecursive.Remove(n->m_pItem);
    o->m_parent = parent;
    o->m_pParentObject = parent >= 0 && parent < 100000 ? Object_Lookup(parent) : nullptr;
    for (auto* n = o->m_InstancesRecursive.m_pFirst; n; n = n->m_pNext)
        for (CObject* a = o->m_pParentObject; a; a = a->m_pParentObject) a->m_InstancesRecursive.Add(n->m_pItem);
    return true;
}

std::vector<uint16_t> g_ObjectListHints;

void Object_NoteListHints(int32_t index, uint16_t bits) {
    if (index < 0 || !bits) return;
    const auto slot = static_cast<size_t>(index);
    if (slot >= g_ObjectListHints.size()) g_ObjectListHints.resize(slot + 1, 0);
    g_ObjectListHints[slot] |= bits;
}

void Object_ClearInstanceLists() {
    Collision_NoteListChange();
    ForEachObject([](CObject* o) {
        o->m_Instances.Clear();
        o->m_InstancesRecursive.Clear();
    });
}

// ---- Per-event lists and collision pairs --------------------------------------------

uint64_t g_ObjectEventsVersion = 1;
EventObjectList g_EventObjectLists[12 * EVENT_LIST_SUBKINDS];
CollisionPair* g_CollisionPairs = nullptr;
int32_t g_CollisionPairCount = 0;
int32_t g_CollisionPairCapacity = 0;

EventObjectList* Object_GetEventList(int32_t kind, int32_t subKind) {
    if (kind < 0 || kind >= EVENT_KIND_COUNT || subKind < 0 || subKind >= EVENT_LIST_SUBKINDS) return nullptr;
    return &g_EventObjectLists[kind * EVENT_LIST_SUBKINDS + subKind];
}

namespace {

// The chain FindInChain walks: the object, then each existing ancestor. The
// walk stops after as many steps as there are objects, so a cycle made since
// the parents were linked cannot hold it.
template <typename F>
void ForEachInChain(CObject* o, F f) {
    for (int32_t steps = g_ObjectHash.GetCount() + 1; o && steps-- > 0;) {
        f(o);
        int32_t p = o->m_parent;
        o = p >= 0 ? Object_Lookup(p) : nullptr;
    }
}

void AppendToList(EventObjectList& list, int32_t index) {
    if (list.count == list.capacity) {
        list.capacity = list.capacity < 8 ? 8 : list.capacity * 2;
        MemoryManager_SetLengthT(list.indices, static_cast<size_t>(list.capacity), __FILE__, __LINE__);
    }
    list.indices[list.count++] = index;
}

}  // namespace

void Object_BuildEventLists() {
    ++g_ObjectEventsVersion;
    struct Range {
        int32_t kind, last;  // sub-kinds 0..last; -1: counts cleared only
    };
    // The keyboard, mouse and other lists stop at sub-kind 128: an event with
    // a higher sub-kind is in the table but in no list.
    static const Range ranges[] = {{ev_create, 0},     {ev_destroy, 0},    {ev_alarm, 12},      {ev_step, 16},
                                   {ev_collision, -1}, {ev_keyboard, 128}, {ev_mouse, 128},     {ev_other, 128},
                                   {ev_draw, 0},       {ev_keypress, 128}, {ev_keyrelease, 128}};
    for (const Range& r : ranges)
        for (int32_t s = 0; s < EVENT_LIST_SUBKINDS; ++s)
            g_EventObjectLists[r.kind * EVENT_LIST_SUBKINDS + s].count = 0;

    // Each object's lists come from its own events and those of its ancestors:
    // the sub-kinds found on the chain, each list filled in object order.
    std::vector<uint8_t> found(EVENT_LIST_SUBKINDS);
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* o = Object_Lookup(i);
        if (!o) continue;
        for (const Range& r : ranges) {
            if (r.last < 0) continue;
            std::fill(found.begin(), found.begin() + r.last + 1, 0);
            bool any = false;
            ForEachInChain(o, [&](CObject* c) {
                const EventTable& t = c->m_events[r.kind];
                int32_t n = t.count < r.last + 1 ? t.count : r.last + 1;
                for (int32_t s = 0; s < n; ++s)
                    if (t.events[s] && t.events[s]->HoldsCode()) found[s] = any = true;
            });
            if (!any) continue;
            for (int32_t s = 0; s <= r.last; ++s)
                if (found[s]) AppendToList(g_EventObjectLists[r.kind * EVENT_LIST_SUBKINDS + s], i);
        }
    }

    // Collision pairs. Object a collides with b when its chain has an event for
    // b or for an ancestor of b: b is the sub-kind itself (whether or not the
    // object exists) or a descendant of an existing one. The pairs come in
    // the order of a, then b, each unordered pair once.
    g_CollisionPairCount = 0;
    std::vector<std::vector<int32_t>> children(static_cast<size_t>(g_ObjectCount > 0 ? g_ObjectCount : 0));
    for (int32_t i = 0; i < g_ObjectCount; ++i) {
        CObject* o = Object_Lookup(i);
        if (!o) continue;
        int32_t p = o->m_parent;
        if (p >= 0 && p < g_ObjectCount && p != i && Object_Exists(p)) children[static_cast<size_t>(p)].push_back(i);
    }
    std::vector<uint32_t> seen(children.size(), 0);
    uint32_t stamp = 0;
    std::vector<int32_t> targets, stack;
    std::unordered_set<uint64_t> known;
    for (int32_t a = 0; a < g_ObjectCount; ++a) {
        CObject* oa = Object_Lookup(a);
        if (!oa) continue;
        ++stamp;
        targets.clear();
        ForEachInChain(oa, [&](CObject* c) {
            const EventTable& t = c->m_events[ev_collision];
            int32_t n = t.count < g_ObjectCount ? t.count : g_ObjectCount;
            for (int32_t x = 0; x < n; ++x) {
                if (!t.events[x] || !t.events[x]->HoldsCode() || seen[static_cast<size_t>(x)] == stamp) continue;
                // x and, when it exists, every descendant of it.
                seen[static_cast<size_t>(x)] = stamp;
                targets.push_back(x);
                if (!Object_Exists(x)) continue;
                stack.assign(1, x);
                while (!stack.empty()) {
                    int32_t y = stack.back();
                    stack.pop_back();
                    for (int32_t child : children[static_cast<size_t>(y)]) {
                        if (seen[static_cast<size_t>(child)] == stamp) continue;
                        seen[static_cast<size_t>(child)] = stamp;
                        targets.push_back(child);
                        stack.push_back(child);
                    }
                }
            }
        });
        std::sort(targets.begin(), targets.end());
        for (int32_t b : targets) {
            int32_t lo = a < b ? a : b, hi = a < b ? b : a;
            if (!known.insert((static_cast<uint64_t>(static_cast<uint32_t>(lo)) << 32) | static_cast<uint32_t>(hi))
                     .second)
                continue;
            if (g_CollisionPairCount == g_CollisionPairCapacity) {
                g_CollisionPairCapacity = g_CollisionPairCapacity < 8 ? 8 : g_CollisionPairCapacity * 2;
                MemoryManager_SetLengthT(g_CollisionPairs, static_cast<size_t>(g_CollisionPairCapacity), __FILE__,
                                         __LINE__);
            }
            g_CollisionPairs[g_CollisionPairCount++] = {a, b, oa, Object_Lookup(b)};
        }
    }
}

void Object_FreeEventLists() {
    for (EventObjectList& list : g_EventObjectLists) {
        if (list.capacity >= 1) MemoryManager_Free(list.indices);
        list = EventObjectList();
    }
    MemoryManager_Free(g_CollisionPairs);
    g_CollisionPairs = nullptr;
    g_CollisionPairCount = g_CollisionPairCapacity = 0;
}
