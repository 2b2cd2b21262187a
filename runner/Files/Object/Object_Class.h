// Objects: the templates of instances, with their event tables.
#pragma once

#include <cstdint>

#include "Files/Code/Code_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Object_Main.h"
#include "Platform/Hash.h"
#include "Platform/SLinkedList.h"

class CInstance;
struct CCode;

// The kinds of an object's event table. Slot 11 exists but no pass uses it.
enum EventKind : int32_t {
    ev_create = 0,
    ev_destroy = 1,
    ev_alarm = 2,
    ev_step = 3,
    ev_collision = 4,
    ev_keyboard = 5,
    ev_mouse = 6,
    ev_other = 7,
    ev_draw = 8,
    ev_keypress = 9,
    ev_keyrelease = 10,
};
constexpr int32_t EVENT_KIND_COUNT = 12;

// Object flag bits.
constexpr uint32_t OBJECT_SOLID = 1u << 0;
constexpr uint32_t OBJECT_VISIBLE = 1u << 1;
constexpr uint32_t OBJECT_PERSISTENT = 1u << 2;

// One event of an object: one piece of game code. It holds code when its text
// is not null; events from the data file get the text "" and an entry's code.
class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // `actions` is the image offset of the event entry's action count. In a
    // game of source text the first action's code word is the offset of its
    // text (0 or -1: no text).
    bool Load(uint64_t actions);
    // Compiles source text under "Object.<object>.<event kind>.<sub-kind>" (an
    // object's event) or "Timeline.<timeline>.<step>" (a moment), named from
    // the current event; code from entries is compiled already. On a failure
    // "COMPILATION ERROR in <name>" and the compiler's text are shown and false returned.
    bool Compile();
    // Runs the code with argument_relative clear (every event of a pass comes this way, so the
    // native run stays in line).
    bool Execute(CInstance* self, CInstance* other) {
        const bool relative = g_ArgumentRelative;
        g_ArgumentRelative = false;
        const bool ok = Code_ExecuteEvent(self, other, m_pCode);
        g_ArgumentRelative = relative;
        return ok;
    }
    // Drops the event's code: it no longer counts as one the object has. The
    // code object stays until the event is deleted, so code that clears its
    // own event runs on.
    void Clear() {
        m_pText = nullptr;
        ++g_ObjectEventsVersion;
    }
    bool HoldsCode() const { return m_pText != nullptr; }

    CCode* m_pCode = nullptr;
    const char* m_pText = nullptr;
};

struct EventTable {
    int32_t count = 0;
    CEvent** events = nullptr;
};

struct ShapePoint {
    float x, y;
};

class CObject {
public:
    CObject() : CObject(0) {}
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    void Clear();
    // Reads the OBJT entry at image offset `entry`.
    bool Load(uint64_t entry);
    void SetName(const char* text);
    void SetNameOwned(char* block);
    bool Compile();

    // The event of (kind, subKind) that holds code, or null; a kind of 12 or
    // more or a negative sub-kind is the fatal "Invalid event argument".
    CEvent* GetEvent(int32_t kind, int32_t subKind);
    // As Event_Lookup, starting from this object.
    CEvent* GetEventWithParents(int32_t kind, int32_t subKind);
    // This object or an ancestor holds code for the event (no collision rule).
    bool HasEvent(int32_t kind, int32_t subKind);
    bool HasAncestor(int32_t objectIndex);
    // The event slot, grown as needed (the table's own events); null when the
    // kind or sub-kind is out of range.
    CEvent** EventSlot(int32_t kind, int32_t subKind);

    void AddInstance(CInstance* instance);
    bool RemoveInstance(CInstance* instance);

    bool IsSolid() const { return (m_flags & OBJECT_SOLID) != 0; }
    bool IsVisible() const { return (m_flags & OBJECT_VISIBLE) != 0; }
    bool IsPersistent() const { return (m_flags & OBJECT_PERSISTENT) != 0; }

    uint32_t m_flags = OBJECT_VISIBLE;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parent = -1;
    int32_t m_mask = -1;
    char* m_pName = nullptr;
    int32_t m_index = 0;
    // Physics settings of the body an instance of this object gets.
    bool m_usesPhysics = false;
    bool m_sensor = false;
    int32_t m_shape = 0;  // 0 circle, 1 box, 2 polygon
    int32_t m_group = 0;
    float m_density = 0, m_restitution = 0;
    float m_linearDamping = 0, m_angularDamping = 0;
    float m_friction = 0.2f;
    bool m_awake = true;
    bool m_kinematic = false;
    int32_t m_shapePointCount = 0;
    ShapePoint* m_pShapePoints = nullptr;
    CObject* m_pParentObject = nullptr;
    EventTable m_events[EVENT_KIND_COUNT];
    // The object's own instances, and those of it and every descendant.
    CSLinkedList<CInstance> m_Instances;
    CSLinkedList<CInstance> m_InstancesRecursive;
};
