// One game step and its event passes.
#include "Files/Run/Run_Step.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Joystick.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Event_Run.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Timeline/TimeLine_Class.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/Timing.h"

// The physics step of a room with a world.
#include "Files/Physics/Physics_World.h"

bool g_ActivationChangesPending = false;

namespace {

constexpr int32_t EV_ALARM = 2, EV_STEP = 3, EV_COLLISION = 4, EV_KEYBOARD = 5, EV_MOUSE = 6, EV_OTHER = 7,
                  EV_KEYPRESS = 9, EV_KEYRELEASE = 10;

bool RoomPending() { return g_RunState.newRoom != -1; }

// Starts a pass: the counter moves on; instances made from now on are skipped.
uint64_t BeginPass() { return g_EventPassCounter++; }

bool Visitable(const CInstance* i, uint64_t k) { return !i->m_marked && !i->m_deactivated && i->m_passStamp <= k; }

// Asks the caches for the lines of an instance that a step event and its
// built-ins read: its flags, object and sprite, its position and box, and its
// variable list's pointer (the first 256 bytes: four lines, as an instance
// begins a line).
void PrefetchInstance(const CInstance* i) {
    const char* p = reinterpret_cast<const char*>(i);
    static_assert(alignof(CInstance) % 64 == 0);
    static_assert(offsetof(CInstance, m_pVariables) + sizeof(CVariableList*) <= 256);
    for (int k = 0; k < 256; k += 64) __builtin_prefetch(p + k);
}

// The lines of an instance that an alarm pass reads: the flags and pass stamp
// of the visit test, the object of an event's run, and alarm `a`.
void PrefetchAlarm(const CInstance* i, int a) {
    const char* p = reinterpret_cast<const char*>(i);
    static_assert(offsetof(CInstance, m_marked) < 64 && offsetof(CInstance, m_deactivated) < 64);
    static_assert(offsetof(CInstance, m_passStamp) >= 64 && offsetof(CInstance, m_objectIndex) < 128);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(i->m_alarm.begin() + a);
}

// How a pass asks the caches for what lies ahead of it: an event's data, for a
// pass whose visits mostly run the event; only the list and the lines of the
// instances its test reads, for a pass whose test mostly turns the event down
// (an alarm's countdown).
enum class Ahead { kEventData, kInstancesOnly };

// The walk of an object's list goes from node to instance to its variables,
// their chains and on to the next node through memory the caches rarely hold
// in a large room. Each step of that chain is asked for one event before the
// next step reads it: while this instance's event runs (`next` is the node
// after its own), the node three ahead and its instance, the variable list two
// ahead (its instance asked for one event ago) and the chains and newest
// variable of the next one (its list asked for one event ago). Each event then
// finds the data it starts with in the caches. An alarm pass asks for the
// lines of alarm `alarm` (and the visit test's) only.
template <Ahead ahead>
[[gnu::always_inline]] inline void PrefetchAhead(const SLinkedListNode<CInstance>* next, int alarm = 0) {
    if (!next) return;
    if (auto* after = next->m_pNext) {
        if (auto* third = after->m_pNext) {
            if constexpr (ahead == Ahead::kEventData) PrefetchInstance(third->m_pItem);
            else PrefetchAlarm(third->m_pItem, alarm);
            __builtin_prefetch(third->m_pNext);
        }
        if constexpr (ahead == Ahead::kEventData)
            if (const CVariableList* vars = after->m_pItem->m_pVariables) __builtin_prefetch(vars);
    }
    if constexpr (ahead == Ahead::kEventData)
        if (const CVariableList* vars = next->m_pItem->m_pVariables) vars->PrefetchChains();
}

// The pass skeleton over the per-event list of (kind, subKind): every visitable
// instance of each listed object gets the event when `test` lets it. About half
// the listed objects have no instance in a large room: one whose hint tells its
// list empty is passed over without a lookup, and one found empty gets the hint.
template <typename Test>
void RunPass(int32_t kind, int32_t subKind, uint64_t k, Test test) {
    EventObjectList* list = Object_GetEventList(kind, subKind);
    if (!list) return;
    for (int32_t n = 0; n < list->count; ++n) {
        const int32_t index = list->indices[n];
        if (!(Object_ListHints(index) & OBJECT_HINT_INSTANCES)) continue;
        CObject* object = Object_Lookup(index);
        if (!object) continue;
        if (!object->m_Instances.m_pFirst) {
            Object_ClearListHints(index, OBJECT_HINT_INSTANCES);
            continue;
        }
        EventOfObject road{.objectIndex = index, .kind = kind, .subKind = subKind};
        for (auto* node = object->m_Instances.m_pFirst; node;) {
            auto* next = node->m_pNext;
            PrefetchAhead<Ahead::kEventData>(next);
            CInstance* i = node->m_pItem;
            if (Visitable(i, k) && test(i)) Event_PerformOfInLine(i, i, &road);
            node = next;
        }
    }
}

// The pass of alarm `a`: each set alarm of a visitable instance of each object
// with the alarm's event counts down, and the event runs when it reaches 0.
// An object none of whose instances may have the alarm set (its hint,
// Object_ListHints) is passed over: its walk would change nothing.
// The walk notes again whether it left one set; an event that sets one during
// the walk notes it itself.
void AlarmPass(int32_t a, uint64_t k) {
    EventObjectList* list = Object_GetEventList(EV_ALARM, a);
    if (!list) return;
    const auto bit = static_cast<uint16_t>(1u << a);
    for (int32_t n = 0; n < list->count; ++n) {
        const int32_t index = list->indices[n];
        if (!(Object_ListHints(index) & bit)) continue;
        CObject* object = Object_Lookup(index);
        if (!object) continue;
        Object_ClearListHints(index, bit);
        EventOfObject road{.objectIndex = index, .kind = EV_ALARM, .subKind = a};
        bool leftSet = false;
        for (auto* node = object->m_Instances.m_pFirst; node;) {
            auto* next = node->m_pNext;
            PrefetchAhead<Ahead::kInstancesOnly>(next, a);
            CInstance* i = node->m_pItem;
            if (i->m_alarm[a] >= 0) {
                if (Visitable(i, k)) {
                    const int32_t left = i->CountDownAlarm(a);
                    leftSet |= left >= 0;
                    if (left == 0) Event_PerformOfInLine(i, i, &road);
                } else {
                    leftSet = true;
                }
            }
            node = next;
        }
        if (leftSet) Object_NoteListHints(index, bit);
    }
}

// The order the last recorded walk of the room's active list found, for the
// next walks to ask for the instances a few hops ahead of them. Consecutive
// instances of the list lie far apart, and a walk that only follows the links
// waits for each instance's line before it learns where the next one is. The
// walk still follows the links as ever: the order is only a guess at what
// comes next, checked against the instance each hop reaches, and a wrong
// guess (the list changed since, or the room did) costs a prefetch. The
// entries are addresses only and are never read through: one of an instance
// deleted since is a prefetch of memory the runner no longer uses.
//
// The step's first pass records its order; the movement pass later in the
// step, whose list seldom changed since, and the next step's first pass
// guess from it. A walk keeps its place (and the record its length) in a
// local of its own, which stays in registers through the loop: the fields of
// a global would be read again after every store through an instance.
class ActiveWalk {
public:
    // Instances this many hops ahead are asked for.
    static constexpr size_t kAhead = 16;
    // How far past its place an instance is looked for, after the instances
    // before it left the list: kFirstReach places, twice as many for each
    // instance in a row not found (most of those are new, and the next is
    // found in its place), kReach at most. And how many places a walk looks
    // at so in all for each instance of the last order (a new room's walk
    // soon stops looking).
    static constexpr size_t kFirstReach = 8, kReach = 256, kLooksEach = 4;

    // The order ends in kAhead nulls: a walk's place never passes its end,
    // and the entry kAhead - 1 on is always there to read (a prefetch of null
    // asks for nothing).
    ActiveWalk() : m_last(kAhead, 0) {}

    // A walk's place in the last order.
    class Guess {
    public:
        explicit Guess(const ActiveWalk& walk)
            : m_at(walk.m_last.data()),
              m_end(walk.m_last.data() + walk.m_lastCount),
              m_looks(kLooksEach * walk.m_lastCount),
              m_since(walk.m_lastSince) {}
        // The walk reached the instance, whose link leads to `next`: its
        // place in the last order is found (it follows the last one found, or
        // a few after that), and the instance kAhead places on is asked for,
        // its first line (for writing when `write`).
        template <bool write>
        void Reach(const CInstance* i, const CInstance* next) {
            const auto address = reinterpret_cast<uintptr_t>(i);
            if (*m_at != address) [[unlikely]] {
                if (!Find(i, reinterpret_cast<uintptr_t>(next))) return;
            }
            ++m_at;
            __builtin_prefetch(reinterpret_cast<const void*>(m_at[kAhead - 1]), write ? 1 : 0);
        }

    private:
        // Looks past the place for the address; the place is then its own.
        // Found further on than the next place, it is taken only when the
        // instance after it there comes after it now too: the instances
        // between left the list. Else it is one that moved back in the list,
        // and the walk goes on through the instances it moved past from the
        // place it had.
        bool Find(const CInstance* i, uintptr_t next) {
            if (m_at >= m_end) return false;  // (a null there matched no instance)
            // An instance made since the order was recorded is not in it.
            if (i->m_passStamp > m_since) return false;
            const auto address = reinterpret_cast<uintptr_t>(i);
            const uintptr_t* end = m_at + 1 + std::min(m_reach, m_looks);
            if (end > m_end) end = m_end;
            const uintptr_t* n = m_at + 1;
            while (n < end && *n != address) ++n;
            m_looks -= static_cast<size_t>(n - m_at - 1);
            if (n == end || (n > m_at + 1 && n[1] != next)) {  // not in the last order near here: new, or moved
                m_reach = std::min(2 * m_reach, kReach);
                return false;
            }
            m_reach = kFirstReach;
            m_at = n;
            return true;
        }
        const uintptr_t* m_at;         // the entry after the last instance found
        const uintptr_t* m_end;        // the first of the nulls
        size_t m_looks;                // how many more places the walk may look at
        size_t m_reach = kFirstReach;  // how far the next look goes
        uint64_t m_since;              // the pass count when the order was recorded
    };

    // The order a walk goes through, for the next walks' guess: the first
    // `capacity` instances (the list's length when the walk began; instances
    // made during it are left out once it is full).
    class Record {
    public:
        Record(ActiveWalk& walk, size_t capacity) : m_capacity(capacity), m_since(g_EventPassCounter) {
            walk.m_order.resize(capacity + kAhead);
            m_order = walk.m_order.data();
        }
        // One more slot than the capacity takes what comes after it is full.
        void Note(const CInstance* i) {
            m_order[m_count] = reinterpret_cast<uintptr_t>(i);
            m_count += m_count < m_capacity;
        }

    private:
        friend class ActiveWalk;
        uintptr_t* m_order;
        size_t m_count = 0;
        size_t m_capacity;
        uint64_t m_since;
    };
    // The recorded walk went through the whole list: its order is the guess of the walks after it.
    void Keep(const Record& record) {
        std::fill_n(record.m_order + record.m_count, kAhead, uintptr_t{0});
        std::swap(m_last, m_order);
        m_lastCount = record.m_count;
        m_lastSince = record.m_since;
    }

private:
    std::vector<uintptr_t> m_last, m_order;
    size_t m_lastCount = 0;  // the entries of m_last before its nulls
    // The pass count when m_last was recorded: an instance made since has a
    // later pass stamp.
    uint64_t m_lastSince = 0;
};

ActiveWalk g_ActiveWalk;
// The walks ask for the first line of an instance: the fields they read lie
// in it (the first pass reads the path positions only after their flag).
static_assert(offsetof(CInstance, m_objectIndex) + sizeof(int32_t) <= 64);
static_assert(offsetof(CInstance, m_speed) + sizeof(float) <= 64);
static_assert(offsetof(CInstance, m_pathPositionWritten) < 64);

void SimplePass(int32_t kind, int32_t subKind) {
    RunPass(kind, subKind, BeginPass(), [](CInstance*) { return true; });
}

// The bits past the signs of the four motion values the movement pass tests,
// two floats to a word: zero exactly when hspeed, vspeed, gravity and speed
// are all zero of either sign (a value that is not a number is not zero, as
// `v != 0` tells).
uint64_t MotionBits(const CInstance* i) {
    static_assert(offsetof(CInstance, m_vspeed) == offsetof(CInstance, m_hspeed) + 4 &&
                  offsetof(CInstance, m_gravity) == offsetof(CInstance, m_hspeed) + 8 &&
                  offsetof(CInstance, m_speed) == offsetof(CInstance, m_hspeed) + 12);
    const char* p = reinterpret_cast<const char*>(i) + offsetof(CInstance, m_hspeed);
    uint64_t speeds, more;
    std::memcpy(&speeds, p, sizeof speeds);
    std::memcpy(&more, p + 8, sizeof more);
    return (speeds | more) & 0x7FFFFFFF7FFFFFFFull;
}

bool HasShape(const CInstance* i) { return Sprite_Exists(i->m_spriteIndex) || Sprite_Exists(i->m_maskIndex); }

// The animation end (other 7) of each object, looked up once per object while
// no object's events change: most objects have none, and images wrap every few
// steps (a one-frame image at speed 1 wraps every step).
std::vector<EventOfObject> g_AnimationEndRoads;

// The objects whose road above looked up no animation end, a byte an object
// (1: none), for the objects' events at g_AnimationEndAbsentVersion. Every
// instance whose image wraps asks, and reads one byte for the answer.
std::vector<uint8_t> g_AnimationEndAbsent;
uint64_t g_AnimationEndAbsentVersion = 0;

struct KnownAbsent {
    const uint8_t* bytes;
    size_t count;
    // A negative index converts to one past every count: not known.
    bool Has(int32_t object) const { return static_cast<size_t>(object) < count && bytes[object]; }
};

// The table for the objects' events as they are now: emptied when they changed.
KnownAbsent AnimationEndsKnownAbsent() {
    if (g_AnimationEndAbsentVersion != g_ObjectEventsVersion) {
        g_AnimationEndAbsent.clear();
        g_AnimationEndAbsentVersion = g_ObjectEventsVersion;
    }
    return {g_AnimationEndAbsent.data(), g_AnimationEndAbsent.size()};
}

// Out of line: the image walk's registers are kept for the instances that wrap without one.
[[gnu::noinline]] void PerformAnimationEnd(CInstance* i) {
    std::vector<EventOfObject>& roads = g_AnimationEndRoads;
    const int32_t object = i->m_objectIndex;
    if (object < 0) return Event_Perform(i, i, EV_OTHER, 7);
    const size_t slot = static_cast<size_t>(object);
    for (size_t k = roads.size(); k <= slot; ++k)
        roads.push_back({.objectIndex = static_cast<int32_t>(k), .kind = EV_OTHER, .subKind = 7});
    Event_PerformOf(i, i, &roads[slot]);
    // A lookup that found none, in the events as they are after the call, is
    // the answer for the object's instances from now on; the call runs nothing
    // for them while it holds.
    const EventOfObject& road = roads[slot];
    AnimationEndsKnownAbsent();
    if (road.version == g_ObjectEventsVersion && !road.event) {
        if (g_AnimationEndAbsent.size() <= slot) g_AnimationEndAbsent.resize(slot + 1, 0);
        g_AnimationEndAbsent[slot] = 1;
    }
}

// The frame count of an image of sprite `index`, or kAskInstance for a
// skeleton's, which the instance counts (CInstance::GetImageNumber).
constexpr int64_t kAskInstance = INT64_MIN;
int64_t SpriteFrameCount(int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) return 0;
    return sprite->m_kind == SPRITE_KIND_SKELETON ? kAskInstance : sprite->m_frameCount;
}

}  // namespace

void HandleStep(int32_t stepKind) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_HANDLE_STEP);
    SimplePass(EV_STEP, stepKind);
}

void HandleAlarm() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_HANDLE_ALARM);
    uint64_t k = BeginPass();
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) AlarmPass(a, k);
}

void HandleKeyboard() {
    bool anyDown = false, anyPressed = false, anyReleased = false;
    // A key with no state runs nothing: the walk goes from one with a state to
    // the next, found after the events of the one before ran (they may press
    // or clear keys).
    for (int key = IO_NextKeyWithState(8); key < IO_KEY_COUNT; key = IO_NextKeyWithState(key + 1)) {
        if (IO_KeyDown(key) || IO_KeyPressed(key)) {
            SimplePass(EV_KEYBOARD, key);
            anyDown = true;
        }
        if (IO_KeyPressed(key)) {
            SimplePass(EV_KEYPRESS, key);
            anyPressed = true;
        }
        if (IO_KeyReleased(key)) {
            SimplePass(EV_KEYRELEASE, key);
            anyReleased = true;
        }
    }
    SimplePass(EV_KEYBOARD, anyDown ? 1 : 0);
    SimplePass(EV_KEYPRESS, anyPressed ? 1 : 0);
    SimplePass(EV_KEYRELEASE, anyReleased ? 1 : 0);
}

void HandleMouse() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_HANDLE_MOUSE);
    // The mouse in the room, once for the whole pass.
    const float mx = static_cast<float>(Window_GetRoomMouseX(0)), my = static_cast<float>(Window_GetRoomMouseY(0));
    auto local = [mx, my](int32_t subKind) {
        RunPass(EV_MOUSE, subKind, BeginPass(), [mx, my](CInstance* i) { return i->CollisionPoint(mx, my, true); });
    };
    bool anyButton = false;
    for (int b = 1; b <= 3; ++b)
        if (IO_MouseButtonDown(b, 0) || IO_MouseButtonPressed(b, 0)) {
            local(b - 1);
            SimplePass(EV_MOUSE, 49 + b);
            anyButton = true;
        }
    if (!anyButton) local(3);
    for (int b = 1; b <= 3; ++b)
        if (IO_MouseButtonPressed(b, 0)) {
            local(b + 3);
            SimplePass(EV_MOUSE, 12);
            SimplePass(EV_MOUSE, 52 + b);
        }
    for (int b = 1; b <= 3; ++b)
        if (IO_MouseButtonReleased(b, 0)) {
            local(b + 6);
            SimplePass(EV_MOUSE, 13);
            SimplePass(EV_MOUSE, 55 + b);
        }
    // Mouse enter and leave: every instance with either event is evaluated once.
    uint64_t k0 = BeginPass();
    for (int32_t sub : {10, 11}) {
        EventObjectList* list = Object_GetEventList(EV_MOUSE, sub);
        for (int32_t n = 0; list && n < list->count; ++n)
            if (CObject* o = Object_Lookup(list->indices[n]))
                for (auto* node = o->m_Instances.m_pFirst; node; node = node->m_pNext) {
                    CInstance* i = node->m_pItem;
                    if (i->m_marked || i->m_deactivated || i->m_passStamp >= k0) continue;
                    i->m_passStamp = k0;
                    int32_t cur = i->CollisionPoint(mx, my, true) ? 1 : 2;
                    i->m_mouseState = ((cur ^ (i->m_mouseState & 3)) * 4) | cur;
                }
    }
    RunPass(EV_MOUSE, 10, BeginPass(), [](CInstance* i) { return (i->m_mouseState & 5) == 5; });
    RunPass(EV_MOUSE, 11, BeginPass(), [](CInstance* i) { return (i->m_mouseState & 10) == 10; });
    if (IO_MouseWheelUp(0)) SimplePass(EV_MOUSE, 60);
    if (IO_MouseWheelDown(0)) SimplePass(EV_MOUSE, 61);
}

void HandleJoystick() {
    int32_t events[JOYSTICK_MAX_EVENTS];
    const int n = Joystick_StepEvents(events);
    for (int e = 0; e < n; ++e) SimplePass(EV_MOUSE, events[e]);
}

void HandleOther() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_HANDLE_OTHER);
    if (!Run_Room) return;
    const double W = Run_Room->m_width, H = Run_Room->m_height;
    auto boxReady = [](CInstance* i) {
        bool shape = HasShape(i);
        if (shape && i->m_bboxDirty) Compute_BoundingBox(i);
        return shape;
    };
    RunPass(EV_OTHER, 0, BeginPass(), [&](CInstance* i) {
        bool inside = boxReady(i) ? (i->m_bboxRight >= 0 && i->m_bboxLeft <= W && i->m_bboxBottom >= 0 && i->m_bboxTop <= H)
                                  : (i->m_x >= 0 && i->m_x <= W && i->m_y >= 0 && i->m_y <= H);
        if (inside) {
            i->m_outsideRoom = false;
            return false;
        }
        bool run = !i->m_outsideRoom;
        i->m_outsideRoom = true;
        return run;
    });
    RunPass(EV_OTHER, 1, BeginPass(), [&](CInstance* i) {
        if (boxReady(i)) return !(i->m_bboxLeft >= 0 && i->m_bboxRight <= W && i->m_bboxTop >= 0 && i->m_bboxBottom <= H);
        return i->m_x < 0 || i->m_x > W || i->m_y < 0 || i->m_y > H;
    });
    if (!Run_Room->m_enableViews) return;
    for (int part = 0; part < 2; ++part) {
        uint64_t k = BeginPass();
        for (int v = 0; v < 8; ++v) {
            if (!Run_Room->m_pViews[v] || !Run_Room->m_pViews[v]->visible) continue;
            const RoomView& view = *Run_Room->m_pViews[v];
            const double L = std::nearbyint(view.xview), T = std::nearbyint(view.yview);
            const double R = std::nearbyint(view.xview + view.wview), B = std::nearbyint(view.yview + view.hview);
            if (part == 0)
                RunPass(EV_OTHER, 40 + v, k, [&](CInstance* i) {
                    if (boxReady(i)) return !(i->m_bboxRight >= L && i->m_bboxLeft <= R && i->m_bboxBottom >= T && i->m_bboxTop <= B);
                    return i->m_x < L || i->m_x > R || i->m_y < T || i->m_y > B;
                });
            else
                RunPass(EV_OTHER, 50 + v, k, [&](CInstance* i) {
                    if (boxReady(i)) return !(i->m_bboxLeft >= L && i->m_bboxRight <= R && i->m_bboxTop >= T && i->m_bboxBottom <= B);
                    return i->m_x < L || i->m_x > R || i->m_y < T || i->m_y > B;
                });
        }
    }
}

namespace {

// One meeting of the collision pass: solid instances go back, both events run,
// and solid ones move on again unless they would meet once more.
// Moves on with every meeting: what its events may have changed, a walk reads again.
uint64_t g_Meetings = 0;

void CollisionMeet(CInstance* i, CInstance* j) {
    ++g_Meetings;
    if (i->m_solid || j->m_solid) {
        for (CInstance* s : {i, j}) {
            s->SetPosition(s->m_xprevious, s->m_yprevious);
            s->SetPathPosition(s->m_pathPositionPrevious);
        }
    }
    // Both events of the meeting run, the second even when the first destroyed
    // or put to sleep its receiver: an object that must not hear it tests that itself.
    Event_Perform(i, j, EV_COLLISION, j->m_objectIndex);
    Event_Perform(j, i, EV_COLLISION, i->m_objectIndex);
    if (i->m_solid || j->m_solid) {
        // The path step too: an instance on a path would otherwise stand still
        // for the step after every meeting.
        for (CInstance* s : {i, j}) {
            s->StepPath();
            s->SetPosition(static_cast<float>(double(s->m_x) + s->m_hspeed), static_cast<float>(double(s->m_y) + s->m_vspeed));
        }
        if (Collision_Instance(i, j, true))
            for (CInstance* s : {i, j}) {
                s->SetPosition(s->m_xprevious, s->m_yprevious);
                s->SetPathPosition(s->m_pathPositionPrevious);
            }
    }
}

// Instance i against object b's own instances in list order, through the
// index: only instances whose boxes meet i's are tested, and after a meeting
// that changed any box or list the candidates are asked for again from the
// last one visited.
void CollideThroughGrid(CInstance* i, CSLinkedList<CInstance>* list, CollisionGrid* grid, uint64_t k) {
    static std::vector<int32_t> candidates;
    static int depth = 0;
    std::vector<int32_t> local;
    std::vector<int32_t>& out = depth == 0 ? candidates : local;  // a nested pass gets its own
    ++depth;
    CInstance* last = nullptr;
    int32_t after = -1;
    while (Visitable(i, k)) {
        if (last) {
            if (!(grid = Collision_GridForObjectList(list))) break;
            after = grid->OrdinalOf(last);
        }
        CollisionBox box;
        Instance_CurrentBox(i, &box);
        bool listed = grid->Query(box, after, &out);
        if (!listed) {
            out.clear();
            for (int32_t c = after + 1; c < grid->Count(); ++c) out.push_back(c);
        }
        bool again = false;
        for (int32_t c : out) {
            if (!Visitable(i, k)) break;
            CInstance* j = grid->Item(c);
            if (!j) continue;  // taken out of the list
            last = j;
            if (Visitable(j, k) && Collision_Instance(i, j, true)) {
                CollisionMeet(i, j);
                if (grid->Stale()) {
                    again = true;
                    break;
                }
            }
        }
        if (!again) break;
    }
    if (last && !grid) {
        // The list became too short for a grid: the rest is walked.
        bool past = false;
        for (auto* nj = list->m_pFirst; nj && Visitable(i, k);) {
            auto* nextJ = nj->m_pNext;
            CInstance* j = nj->m_pItem;
            if (past && Visitable(j, k) && Collision_Instance(i, j, true)) CollisionMeet(i, j);
            if (j == last) past = true;
            nj = nextJ;
        }
    }
    out.clear();
    --depth;
}

// Whether two boxes of room pixels meet (their edges inclusive, as the
// instances' own test takes them).
bool BoxesMeet(const SpriteRect& a, const SpriteRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The other object's instances as a walk of them finds them while no event
// runs: every instance of a pair's first object walks the same list, and
// between two meetings nothing a test reads of them changes. Each entry has
// its node, what the walk does with it and a box: an instance the walk passes
// over gets a box that meets none, one whose box decides a miss its own, and
// the rest (their tests take the whole way) one that meets every box.
class ListWalk {
public:
    enum Kind : uint8_t { kPassed, kBox, kTest };

    // The entries of `list` for pass k, read again when a meeting came since.
    void Read(CSLinkedList<CInstance>* list, uint64_t k) {
        if (list == m_list && k == m_pass && g_Meetings == m_meetings) return;
        m_list = list;
        m_pass = k;
        m_meetings = g_Meetings;
        m_nodes.clear();
        m_boxes.clear();
        m_kinds.clear();
        m_all = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (auto* node = list->m_pFirst; node; node = node->m_pNext) {
            CInstance* j = node->m_pItem;
            SpriteRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
            Kind kind = kPassed;
            if (Visitable(j, k)) {
                kind = Collision_BoxDecidesMiss(j, &box) ? kBox : kTest;
                if (kind == kTest) box = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
                m_all = {std::min(m_all.left, box.left), std::min(m_all.top, box.top), std::max(m_all.right, box.right),
                         std::max(m_all.bottom, box.bottom)};
            }
            m_nodes.push_back(node);
            m_boxes.push_back(box);
            m_kinds.push_back(kind);
        }
    }
    // False when `box` meets no entry's box: the walk would pass over every entry.
    bool MayMeet(const SpriteRect& box) const { return BoxesMeet(m_all, box); }
    void Forget() { m_list = nullptr; }
    size_t Count() const { return m_nodes.size(); }
    SLinkedListNode<CInstance>* Node(size_t n) const { return m_nodes[n]; }
    Kind KindOf(size_t n) const { return m_kinds[n]; }
    // The first entry from n on whose box meets `box`; Count() when none.
    size_t NextMeeting(size_t n, const SpriteRect& box) const {
        const SpriteRect* boxes = m_boxes.data();
        const size_t count = m_boxes.size();
        // Boxes of room coordinates (within +-2^30) never reach the far
        // edges of the boxes that meet none or every one.
        while (n < count && !BoxesMeet(boxes[n], box)) ++n;
        return n;
    }

private:
    std::vector<SLinkedListNode<CInstance>*> m_nodes;
    std::vector<SpriteRect> m_boxes;
    std::vector<Kind> m_kinds;
    SpriteRect m_all{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};  // the box around every entry's that can meet
    CSLinkedList<CInstance>* m_list = nullptr;
    uint64_t m_pass = 0, m_meetings = 0;
};

// i meets j, then the rest of the list from next is walked as it stands (the
// events may change anything).
void MeetThenWalkTheRest(CInstance* i, CInstance* j, CSLinkedList<CInstance>::Node* next, uint64_t k) {
    CollisionMeet(i, j);
    for (auto* nj = next; nj && Visitable(i, k);) {
        auto* nextJ = nj->m_pNext;
        CInstance* other = nj->m_pItem;
        if (Visitable(other, k) && Collision_Instance(i, other, true)) CollisionMeet(i, other);
        nj = nextJ;
    }
}

// Instance i against the list of the pair's other object, in list order. While
// i's box decides a miss, the entries whose boxes miss it are passed over: the
// test of each would answer false and write nothing. *boxed and *box come in
// as Collision_BoxDecidesMiss answers for i, and go out so when no meeting
// came (a test may have brought i's box up to date meanwhile).
void CollideWalking(CInstance* i, CSLinkedList<CInstance>* list, uint64_t k, ListWalk* walk, SpriteRect* boxOf,
                    bool* boxed) {
    walk->Read(list, k);
    const SpriteRect& box = *boxOf;
    if (*boxed && !walk->MayMeet(box)) return;
    for (size_t n = 0, count = walk->Count(); n < count; ++n) {
        if (*boxed && (n = walk->NextMeeting(n, box)) == count) break;
        const ListWalk::Kind kind = walk->KindOf(n);
        if (kind == ListWalk::kPassed) continue;
        auto* node = walk->Node(n);
        CInstance* j = node->m_pItem;
        if (j == i) continue;  // no test of an instance against itself
        if (!Collision_Instance(i, j, true)) {
            // The test may have brought i's box up to date.
            if (!*boxed) *boxed = Collision_BoxDecidesMiss(i, boxOf);
            continue;
        }
        MeetThenWalkTheRest(i, j, node->m_pNext, k);
        return;
    }
}

// CollideWalking for the one instance of an object: the list is walked as it
// stands, each box looked at as the walk comes to it (no other instance's
// walk would use a reading of the list).
void CollideOnce(CInstance* i, CSLinkedList<CInstance>* list, uint64_t k) {
    SpriteRect box;
    bool boxed = Collision_BoxDecidesMiss(i, &box);
    for (auto* node = list->m_pFirst; node; node = node->m_pNext) {
        CInstance* j = node->m_pItem;
        if (!Visitable(j, k) || j == i) continue;
        SpriteRect other;
        if (boxed && Collision_BoxDecidesMiss(j, &other) && !BoxesMeet(other, box)) continue;
        if (!Collision_Instance(i, j, true)) {
            // The test may have brought i's box up to date.
            if (!boxed) boxed = Collision_BoxDecidesMiss(i, &box);
            continue;
        }
        MeetThenWalkTheRest(i, j, node->m_pNext, k);
        return;
    }
}

// The first object's instances with their boxes, for a long list met by short
// ones: read once and kept while no meeting came and no list changed (the
// pairs of one object come one after the other), so that each pair passes
// over the instances whose boxes miss every one of the other list's at the
// cost of a box test.
class FirstWalk {
public:
    void Read(CSLinkedList<CInstance>* list) {
        if (list == m_list && g_Meetings == m_meetings && Collision_ListEpoch() == m_epoch) return;
        m_list = list;
        m_meetings = g_Meetings;
        m_epoch = Collision_ListEpoch();
        m_nodes.clear();
        m_boxes.clear();
        m_decides.clear();
        for (auto* node = list->m_pFirst; node; node = node->m_pNext) {
            SpriteRect box;
            // One whose box does not decide a miss meets every box here: it takes the whole way.
            const bool decides = Collision_BoxDecidesMiss(node->m_pItem, &box);
            if (!decides) box = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
            m_nodes.push_back(node);
            m_boxes.push_back(box);
            m_decides.push_back(decides);
        }
    }
    void Forget() { m_list = nullptr; }
    size_t Count() const { return m_nodes.size(); }
    SLinkedListNode<CInstance>* Node(size_t n) const { return m_nodes[n]; }
    const SpriteRect& Box(size_t n) const { return m_boxes[n]; }
    // Whether Box(n) is the one Collision_BoxDecidesMiss gives: it stays so
    // while no event runs (the tests of a pair only bring dirty boxes up to
    // date, and those are not such boxes).
    bool Decides(size_t n) const { return m_decides[n] != 0; }
    // Entry n's instance found to have a box that decides a miss (a pair's
    // tests brought it up to date): the pairs after take it.
    void Decided(size_t n, const SpriteRect& box) {
        m_boxes[n] = box;
        m_decides[n] = 1;
    }

private:
    std::vector<SLinkedListNode<CInstance>*> m_nodes;
    std::vector<SpriteRect> m_boxes;
    std::vector<uint8_t> m_decides;
    CSLinkedList<CInstance>* m_list = nullptr;
    uint64_t m_meetings = 0, m_epoch = 0;
};

// Lists at least this long are read into a FirstWalk.
constexpr int32_t kFirstWalkMinItems = 8;

}  // namespace

void HandleCollision() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_HANDLE_COLLISION);
    // A pass run inside a collision event's code gets a walk of its own.
    static ListWalk shared;
    static FirstWalk sharedFirst;
    static int depth = 0;
    ListWalk local;
    FirstWalk localFirst;
    ListWalk& walk = depth == 0 ? shared : local;
    FirstWalk& first = depth == 0 ? sharedFirst : localFirst;
    ++depth;
    for (int32_t p = 0; p < g_CollisionPairCount; ++p) {
        const CollisionPair& pair = g_CollisionPairs[p];
        CObject* a = pair.objectA ? pair.objectA : Object_Lookup(pair.a);
        CObject* b = pair.objectB ? pair.objectB : Object_Lookup(pair.b);
        if (!a || !b || !a->m_Instances.m_pFirst) continue;
        uint64_t k = BeginPass();
        // No instance of b: no test, no meeting (the pass still counts).
        if (!b->m_Instances.m_pFirst) continue;
        // i against b's instances, by b's grid when it has one.
        const auto collide = [&](CInstance* i) {
            if (CollisionGrid* grid = Collision_GridForObjectList(&b->m_Instances))
                CollideThroughGrid(i, &b->m_Instances, grid, k);
            else if (a->m_Instances.GetCount() == 1) CollideOnce(i, &b->m_Instances, k);
            else {
                SpriteRect box;
                bool boxed = Collision_BoxDecidesMiss(i, &box);
                CollideWalking(i, &b->m_Instances, k, &walk, &box, &boxed);
            }
        };
        auto* ni = a->m_Instances.m_pFirst;
        if (a->m_Instances.GetCount() >= kFirstWalkMinItems && !Collision_GridForObjectList(&b->m_Instances)) {
            // The instances of a whose boxes miss the box around all of b's
            // are passed over: each would return from CollideWalking at once.
            walk.Read(&b->m_Instances, k);
            first.Read(&a->m_Instances);
            const uint64_t meetings = g_Meetings;
            ni = nullptr;
            for (size_t n = 0, count = first.Count(); n < count; ++n) {
                SpriteRect box = first.Box(n);
                if (!walk.MayMeet(box)) continue;
                // A box that decides a miss and meets none of b's: CollideWalking
                // would pass over every entry, so the instance is not looked at.
                bool boxed = first.Decides(n);
                if (boxed && walk.NextMeeting(0, box) == walk.Count()) continue;
                auto* node = first.Node(n);
                auto* nextI = node->m_pNext;
                CInstance* i = node->m_pItem;
                // b has no grid and a holds more than one instance: collide(i) walks.
                if (Visitable(i, k)) {
                    const bool known = boxed;
                    if (!boxed) boxed = Collision_BoxDecidesMiss(i, &box);
                    CollideWalking(i, &b->m_Instances, k, &walk, &box, &boxed);
                    if (g_Meetings == meetings && boxed && !known) first.Decided(n, box);
                }
                if (g_Meetings != meetings) {
                    // The events may change anything: the rest of the list is walked as it stands.
                    ni = nextI;
                    break;
                }
            }
        }
        for (; ni;) {
            auto* nextI = ni->m_pNext;
            CInstance* i = ni->m_pItem;
            if (Visitable(i, k)) collide(i);
            ni = nextI;
        }
    }
    walk.Forget();
    first.Forget();
    --depth;
}

void HandleTimeLines() {
    if (!Run_Room) return;
    uint64_t k = BeginPass();
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        CTimeLine* t = i->m_timelineRunning ? TimeLine_Get(i->m_timelineIndex) : nullptr;
        if (Visitable(i, k) && t && t->GetMomentCount() > 0) {
            const double p = i->m_timelinePosition, s = i->m_timelineSpeed, prev = i->m_timelinePrevPosition;
            const int32_t timeline = i->m_timelineIndex;
            if (s >= 0) {
                int32_t from = t->FindMomentAtOrAfter(s == 0 ? prev : p);
                int32_t to = t->FindMomentAtOrAfter(s == 0 ? p : p + s);
                for (int32_t m = from; m < to; ++m) Event_PerformTimeLineMoment(i, i, timeline, m);
            } else {
                int32_t hi = t->FindMomentAtOrBefore(p);
                int32_t lo = t->FindMomentAtOrAfter(p + s);
                for (int32_t m = hi; m > lo; --m) Event_PerformTimeLineMoment(i, i, timeline, m);
            }
            if (i->m_timelinePosition == static_cast<float>(p)) i->m_timelinePosition = static_cast<float>(p + s);
            i->m_timelinePrevPosition = static_cast<float>(p);
            if (i->m_timelineLoop) {
                // The timeline may have changed during its moments.
                if (CTimeLine* now = TimeLine_Get(i->m_timelineIndex); now && now->GetMomentCount() > 0) {
                    double last = now->GetMomentTime(now->GetMomentCount() - 1);
                    if (s >= 0 && i->m_timelinePosition > last) i->m_timelinePosition = 0;
                    if (s < 0 && i->m_timelinePosition < 0) i->m_timelinePosition = static_cast<float>(last);
                }
            }
        }
        i = next;
    }
}

void Instance_ProcessRelinks() {
    for (int32_t n = 0; n < PendingObjectChanges.GetCount(); ++n) PendingObjectChanges[n]->Relink();
    PendingObjectChanges.Clear();
}

void Instance_ProcessDepthChanges() {
    if (Run_Room) {
        for (int32_t n = 0; n < PendingDepthChanges.GetCount(); ++n) {
            CInstance* i = PendingDepthChanges[n];
            if (!i->m_deactivated) InstanceList_Unlink(&Run_Room->m_Active, i);
        }
        for (int32_t n = 0; n < PendingDepthChanges.GetCount(); ++n) {
            CInstance* i = PendingDepthChanges[n];
            if (!i->m_deactivated) InstanceList_InsertByDepth(&Run_Room->m_Active, i);
        }
    }
    PendingDepthChanges.Clear();
}

void Instance_ResetPendingLists() {
    PendingObjectChanges.Clear();
    PendingDepthChanges.Clear();
}

void UpdateActiveLists() {
    ProfileScope mark(PROFILE_SECTION, PROFILE_UPDATE_ACTIVE_LISTS);
    if (PendingObjectChanges.GetCount() > 0) Instance_ProcessRelinks();
    if (PendingDepthChanges.GetCount() > 0) Instance_ProcessDepthChanges();
    if (g_ActivationChangesPending) {
        if (Run_Room) Run_Room->ApplyActivations();
        Instance_ClearPendingActivations();
        g_ActivationChangesPending = false;
    }
}

bool HandleInstanceMovement(bool anyOnPath) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_HANDLE_INSTANCE_MOVEMENT);
    if (!Run_Room) return false;
    // A room with a physics world moves its instances through the world, and
    // its contacts raise the collision events.
    if (Run_Room->m_pPhysicsWorld) {
        PhysicsWorldUpdate(Run_Room->m_speed, anyOnPath);
        return true;
    }
    const uint64_t k = BeginPass();
    ActiveWalk::Guess guess(g_ActiveWalk);
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        guess.Reach<false>(i, next);
        // Most instances stand still: no gravity, no speed of either kind (a
        // zero of either sign; friction needs a speed to apply), no path, and
        // a position that is a number. Each call below would do nothing for
        // them. The rest, a speed without components among them, are tested
        // call by call.
        if (MotionBits(i) == 0 && i->m_pathIndex < 0 && i->m_x == i->m_x && i->m_y == i->m_y) {
            i = next;
            continue;
        }
        if (!i->m_marked && !i->m_deactivated) {
            // The tests that tell which call has anything to do are the calls' own first ones.
            if (i->m_gravity != 0 || (i->m_friction != 0 && i->m_speed != 0)) i->ApplyFrictionGravity();
            if (i->m_pathIndex >= 0 && i->StepPath() && i->m_passStamp <= k)
                Event_Perform(i, i, EV_OTHER, 8);  // end of path
            // x + 0 is x again (a position that is not a number is stored anew).
            if (i->m_hspeed != 0 || i->m_vspeed != 0 || i->m_x != i->m_x || i->m_y != i->m_y)
                i->SetPosition(static_cast<float>(double(i->m_x) + i->m_hspeed),
                               static_cast<float>(double(i->m_y) + i->m_vspeed));
        }
        i = next;
    }
    return false;
}

void DoAStep() {
    FrameTiming& t = g_FrameTiming;
    int64_t now = Timing_Microseconds();
    t.stepTime = now - t.lastStepStart;
    t.lastStepStart = now;
    // A step cut short by a new room leaves "Update" open; the overlay's draw closes it.
    DebugOverlay_PushMarker(OVERLAY_COLOUR_UPDATE, "Update");
    GameSave_RunDeferredLoad();
    DebugOverlay_PushMarker(OVERLAY_COLOUR_IO, "IO&Vovo");
    IO_StartStep();
    Vovo_Tick();
    DebugOverlay_PopMarker();
    // A game that pauses while its window is inactive runs no more of the step
    // (the frame still passes).
    if (g_GameOptions.pauseWhenInactive && !g_WindowState.focus) return;
    if (!Run_Room) return;

    bool anyTimeline = false;
    int32_t allPaths = -1;  // every instance's path index and-ed: negative while none is on a path
    KnownAbsent absent = AnimationEndsKnownAbsent();
    // The frame counts of the last two sprites (0 or more; a skeleton's is
    // the instance's and is never kept): instances of one sprite often come
    // one after the other, or two sprites take turns. Sprites change only in
    // game code, so they are kept until a call (a sprite out of range of
    // every sprite index: none yet).
    constexpr int64_t kNoSprite = INT64_MIN;
    struct KeptCount {
        int64_t sprite = kNoSprite;
        float frames = 0;  // (the count as a float, for the wrap)
        double limit = 0;
    };
    KeptCount last, before;
    ActiveWalk::Guess guess(g_ActiveWalk);
    ActiveWalk::Record record(g_ActiveWalk, static_cast<size_t>(std::max(Run_Room->m_Active.m_Count, 0)));
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        guess.Reach<true>(i, next);
        record.Note(i);
        i->m_xprevious = i->m_x;
        i->m_yprevious = i->m_y;
        // The path positions' line is read only when one was written since
        // the last copy (else they are equal already).
        if (i->m_pathPositionWritten) [[unlikely]] {
            i->m_pathPositionPrevious = i->m_pathPosition;
            i->m_pathPositionWritten = false;
        }
        i->m_imageIndex = static_cast<float>(double(i->m_imageIndex) + i->m_imageSpeed);
        float frames;
        bool past;
        if (__builtin_expect(i->m_spriteIndex == last.sprite, 1)) {
            frames = last.frames;
            past = double(i->m_imageIndex) >= last.limit;
        } else if (i->m_spriteIndex == before.sprite) {
            std::swap(last, before);
            frames = last.frames;
            past = double(i->m_imageIndex) >= last.limit;
        } else {
            const int64_t count = SpriteFrameCount(i->m_spriteIndex);
            const int n = count == kAskInstance ? i->GetImageNumber() : static_cast<int>(count);
            before = last;
            last.sprite = count == kAskInstance || n < 0 ? kNoSprite : i->m_spriteIndex;
            frames = static_cast<float>(n);
            last.frames = frames;
            last.limit = n;
            // The whole part of the index reaches a whole n exactly when the index
            // does, but for a negative n and an index within one below it.
            const float image = i->m_imageIndex;  // (as the skeleton's count left it)
            past = double(image) >= n || (n < 0 && double(std::trunc(image)) >= n);
        }
        const float image = i->m_imageIndex;
        if (past || image < 0) {
            i->m_imageIndex = past ? image - frames : image + frames;
            if (!absent.Has(i->m_objectIndex)) {
                PerformAnimationEnd(i);
                absent = AnimationEndsKnownAbsent();
                last.sprite = before.sprite = kNoSprite;
            }
        }
        anyTimeline |= i->m_timelineRunning;
        allPaths &= i->m_pathIndex;
        i = next;
    }
    g_ActiveWalk.Keep(record);
    const bool anyOnPath = allPaths >= 0;

    auto check = [] {
        UpdateActiveLists();
        return RoomPending();
    };
    HandleStep(1);
    if (check()) return;
    Network_Tick();
    Steam_Tick();
    if (check()) return;  // network and platform callbacks
    if (anyTimeline) HandleTimeLines();
    if (check()) return;
    HandleAlarm();
    if (check()) return;
    HandleKeyboard();
    if (check()) return;
    HandleJoystick();
    if (check()) return;
    HandleMouse();
    if (check()) return;
    HandleStep(0);
    if (check()) return;
    bool hasWorld = HandleInstanceMovement(anyOnPath);
    if (check()) return;
    HandleOther();
    if (check()) return;
    Async_ProcessEvents();
    if (check()) return;
    if (!hasWorld) HandleCollision();
    if (check()) return;
    HandleStep(2);
    if (check()) return;
    ParticleSystem_UpdateAll();
    DebugOverlay_PopMarker();

    if (!Run_Room) return;
    Run_Room->RemoveMarked();
    if (g_RunState.drawing) {
        DebugOverlay_PushMarker(OVERLAY_COLOUR_DRAW, "Draw");
        DrawRoom();
        DebugOverlay_PopMarker();
        UpdateActiveLists();
    }
    if (!Run_Room) return;
    Run_Room->ScrollBackgrounds();
    UpdateActiveLists();
    ++g_RunState.stepCounter;
    Draw_AdvanceCursorFrame();
}
