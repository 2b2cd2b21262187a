// The records of the debugger's replies (values, variable lists, instances,
// data-structure ranges, buffers, arrays, the game structure) and the commands
// that fill them, with the data-structure edits and watch evaluation. Every
// index, id and handle a request names is looked up in the runner's own tables
// first; what names nothing is answered as missing.
#include "Files/Debug/Debug_GameData.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Game_State.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Bytecode.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Room/Room_Class.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Platform/MemoryManager.h"

using debugwire::Reader;
using debugwire::Writer;

namespace debugdata {

namespace {

// Arrays named to the debugger: handle k names g_Arrays[k - 1]. A handle is
// only followed after the array is found again among the live values.
std::vector<const ValueArray*> g_Arrays;
// The reverse of g_Arrays, so an array sent many times keeps one handle. Both tables are filled
// together in ArrayHandle and emptied together in ForgetHandles; changing one alone would break
// the k - 1 rule.
std::unordered_map<const ValueArray*, uint64_t> g_ArrayHandles;

uint64_t ArrayHandle(const ValueArray* array) {
    if (!array) return 0;
    auto it = g_ArrayHandles.find(array);
    if (it != g_ArrayHandles.end()) return it->second;
    // The handle is the vector's size after the push: the first array gets 1, the second 2. That
    // leaves 0 free to mean "no array".
    g_Arrays.push_back(array);
    const uint64_t handle = g_Arrays.size();
    g_ArrayHandles.emplace(array, handle);
    return handle;
}

// Whether the array is reachable from the game's values now: the globals, the
// instances' variables and the stopped run's locals (arrays inside arrays too).
struct LiveSearch {
    // Compared by address and not followed, since the array may have been freed after its handle
    // was given out.
    const ValueArray* wanted;
    bool found = false;
    // How many arrays deep the walk is. An array that contains itself would otherwise recurse
    // without end.
    int depth = 0;
    void Check(const Value* v) {
        if (found || v->Kind() != VALUE_ARRAY || !v->arr) return;
        // Tested before the depth limit, so an array sitting at the deepest level allowed is still
        // recognised.
        if (v->arr == wanted) {
            found = true;
            return;
        }
        if (depth >= VALUE_MAX_NESTING) return;
        ++depth;
        const ValueArray* a = v->arr;
        // Both loops test found, so a hit deep inside unwinds through the outer levels without
        // visiting further elements.
        for (int32_t row = 0; row < a->rowCount && a->rows && !found; ++row)
            for (int32_t i = 0; i < a->rows[row].length && !found; ++i) Check(&a->rows[row].elements[i]);
        --depth;
    }
    void Check(const CVariableList* list) {
        if (!list || found) return;
        // The callback has no way to end the visit, so after a hit the remaining variables still
        // arrive here and Check returns at once for each.
        list->Visit([](void* user, int32_t, const Value* v) { static_cast<LiveSearch*>(user)->Check(v); }, this);
    }
};

// Turns a handle from a request back into an array. Handle 3 looks at g_Arrays[2]; 0 or a number
// past the end names nothing. The stored pointer is given back only if the search meets the same
// address among live values, so callers may follow a non-null result.
const ValueArray* LiveArray(uint64_t handle) {
    if (handle == 0 || handle > g_Arrays.size()) return nullptr;
    LiveSearch s{g_Arrays[handle - 1]};
    s.Check(g_GlobalVariables);
    // The locals exist only while a run is stopped, and an array held by nothing else can be
    // reached only through them.
    if (VM_CurrentContext) s.Check(VM_CurrentContext->locals);
    // The outer loop goes from bucket to bucket and the inner one along the chain within a bucket.
    // The step is made by hand at the end of the body, because the iterator moves by whole
    // buckets.
    for (InstanceIdHashIterator it = InstanceIdHash_Begin(&InstanceIdHash); it.node && !s.found;) {
        for (HashNode<CInstance>* n = it.node; n && !s.found; n = n->m_pNext)
            if (n->m_pValue) s.Check(n->m_pValue->m_pVariables);
        InstanceIdHash_NextBucket(&it);
    }
    return s.found ? s.wanted : nullptr;
}

// The range header of a data-structure read: the size and how many entries follow.
int32_t RangeHeader(Writer& w, int32_t size, int32_t* start) {
    int32_t n;
    // A negative start asks for the whole structure. Up to 50 entries are sent at once; a larger
    // one answers its size with 0 entries, and its contents are then reached by asking with a
    // start of 0 or more. The caller's start becomes 0 here so that it can index with it.
    if (*start < 0) {
        *start = 0;
        n = size <= 50 ? size : 0;
    } else {
        // At most 50 entries from the start. With size 120, start 100 gives 20 entries, start 10
        // gives 50, and start 120 gives 0. Testing the start against the size first keeps the
        // count from going negative.
        n = *start >= size ? 0 : std::min(size - *start, 50);
    }
    w.U32(static_cast<uint32_t>(size));
    w.U32(static_cast<uint32_t>(n));
    return n;
}

// Sent as a u32, the -1 for no instance becomes 0xFFFFFFFF.
int32_t InstanceId(const CInstance* instance) { return instance ? instance->m_id : -1; }

// These numbers are compared directly with the kind read from a request, so they are part of the
// protocol and must keep their values.
enum DSKind : uint32_t {
    DS_KIND_LIST = 0,
    DS_KIND_MAP = 1,
    DS_KIND_STACK = 2,
    DS_KIND_QUEUE = 3,
    DS_KIND_PRIORITY = 4,
    DS_KIND_GRID = 5
};

// The entry of a map at a position of its iteration order, or null.
DSMapEntry* MapEntryAt(CDS_Map* map, int32_t position) {
    // The position is found by stepping from the first entry, so the cost grows with it. A
    // position past the last entry ends the loop with a null entry.
    if (position < 0) return nullptr;
    DSMapEntry* e = map->FindFirst();
    for (int32_t i = 0; e && i < position; ++i) e = map->Next(e);
    return e;
}

// Writes one structure's answer after the kind, index and start that ReadDS has already echoed.
// 0xFFFFFFFF where the size would stand means that no such structure exists. The negative start
// must arrive here unchanged, because it selects the whole-structure mode.
void ReadOneDS(Writer& w, uint32_t kind, int32_t index, int32_t start) {
    switch (kind) {
        case DS_KIND_LIST: {
            CDS_List* list = g_DSLists.Get(index);
            if (!list) return w.U32(0xFFFFFFFFu);
            const int32_t n = RangeHeader(w, list->Size(), &start);
            for (int32_t i = 0; i < n; ++i) WriteValue(w, list->Get(start + i));
            return;
        }
        case DS_KIND_MAP: {
            // Held from the lookup to the last entry, so code that takes the same lock cannot
            // change the map during the walk.
            std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
            CDS_Map* map = g_DSMaps.Get(index);
            if (!map) return w.U32(0xFFFFFFFFu);
            const int32_t size = map->Size();
            const int32_t n = RangeHeader(w, size, &start);
            DSMapEntry* e = MapEntryAt(map, start);
            for (int32_t i = 0; i < n; ++i) {
                if (!e) {
                    LogConsole.Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
                    continue;
                }
                // Each map entry is two values, the key and then its value, so a count of 3 is
                // followed by 6 values.
                WriteValue(w, &e->key);
                WriteValue(w, &e->value);
                e = map->Next(e);
            }
            return;
        }
        case DS_KIND_STACK: {
            CDS_Stack* stack = g_DSStacks.Get(index);
            if (!stack) return w.U32(0xFFFFFFFFu);
            const int32_t size = stack->Size();
            const int32_t n = RangeHeader(w, size, &start);
            // Position 0 is the last element of m_items. With size 5 and start 1, the entries come
            // from m_items[3], then [2], [1] and [0]. WriteOneDS counts the same way, so a
            // position shown here can be written back.
            for (int32_t i = 0; i < n; ++i) WriteValue(w, &stack->m_items[size - start - 1 - i]);
            return;
        }
        case DS_KIND_QUEUE: {
            CDS_Queue* queue = g_DSQueues.Get(index);
            if (!queue) return w.U32(0xFFFFFFFFu);
            const int32_t n = RangeHeader(w, queue->Size(), &start);
            // The live entries begin at m_head, not at the start of m_items, so each position is
            // shifted by it.
            for (int32_t i = 0; i < n; ++i) WriteValue(w, &queue->m_items[queue->m_head + start + i]);
            return;
        }
        case DS_KIND_PRIORITY: {
            CDS_Priority* priority = g_DSPriorities.Get(index);
            if (!priority) return w.U32(0xFFFFFFFFu);
            const int32_t n = RangeHeader(w, priority->Size(), &start);
            for (int32_t i = 0; i < n; ++i) {
                WriteValue(w, &priority->m_values[start + i]);
                const Value* p = &priority->m_priorities[start + i];
                // The priority follows its value as a bare double without a kind tag; one that is
                // not a real is sent as 0.
                w.F64(p->Kind() == VALUE_REAL ? p->real : 0.0);
            }
            return;
        }
        case DS_KIND_GRID: {
            CDS_Grid* grid = g_DSGrids.Get(index);
            if (!grid) return w.U32(0xFFFFFFFFu);
            const int32_t width = grid->Width(), height = grid->Height();
            int32_t columns;
            if (start < 0) {
                start = 0;
                // For a grid the range counts columns, not cells. A negative start sends
                // everything up to 400 cells: 20 by 20 goes whole, while 21 by 20 sends its size
                // and 0 columns. The product is taken in 64 bits so that large sides cannot
                // overflow it.
                columns = static_cast<int64_t>(width) * height <= 400 ? width : 0;
            } else {
                // With a start given, one request returns exactly one column, or none when the
                // start is past the width.
                columns = start < width ? 1 : 0;
            }
            w.U32(static_cast<uint32_t>(width));
            w.U32(static_cast<uint32_t>(height));
            w.U32(static_cast<uint32_t>(columns));
            // Cells go out a whole column at a time, y running fastest.
            for (int32_t x = start; x < start + columns; ++x)
                for (int32_t y = 0; y < height; ++y) WriteValue(w, grid->Cell(x, y));
            return;
        }
        default: return;
    }
}

// Stores a copy of the value in a data structure's slot, releasing the old one.
void Store(Value* slot, const Value* value) {
    // The slot is released first, so the value passed in must not be the slot itself or something
    // that only the slot keeps alive.
    Value_Free(slot);
    Value_Copy(slot, value);
}

// Positions mean the same as in ReadOneDS, so an entry can be changed by the place it was shown
// at. The y is used by grids alone, where position is the x. False means that nothing was changed.
bool WriteOneDS(uint32_t kind, int32_t index, int32_t position, int32_t y, const Value* value) {
    switch (kind) {
        case DS_KIND_LIST: {
            CDS_List* list = g_DSLists.Get(index);
            if (!list || position < 0 || position >= list->Size()) return false;
            Store(list->Get(position), value);
            return true;
        }
        case DS_KIND_MAP: {
            std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
            CDS_Map* map = g_DSMaps.Get(index);
            // Only the upper bound is tested here, which avoids a walk that must fail; MapEntryAt
            // turns away a negative position itself.
            DSMapEntry* e = map && position < map->Size() ? MapEntryAt(map, position) : nullptr;
            if (!e) return false;
            Store(&e->value, value);
            return true;
        }
        case DS_KIND_STACK: {
            CDS_Stack* stack = g_DSStacks.Get(index);
            if (!stack || position < 0 || position >= stack->Size()) return false;
            // Counted from the end as in ReadOneDS: in a stack of 5, position 0 is m_items[4].
            Store(&stack->m_items[stack->Size() - position - 1], value);
            return true;
        }
        case DS_KIND_QUEUE: {
            CDS_Queue* queue = g_DSQueues.Get(index);
            if (!queue || position < 0 || position >= queue->Size()) return false;
            Store(&queue->m_items[queue->m_head + position], value);
            return true;
        }
        case DS_KIND_PRIORITY: {
            CDS_Priority* priority = g_DSPriorities.Get(index);
            if (!priority || position < 0 || position >= priority->Size()) return false;
            // Only the value is replaced. Its priority stays, and with it the entry's place in the
            // ordering.
            Store(&priority->m_values[position], value);
            return true;
        }
        case DS_KIND_GRID: {
            CDS_Grid* grid = g_DSGrids.Get(index);
            if (!grid || !grid->Inside(position, y)) return false;
            grid->SetCell(position, y, value);
            return true;
        }
        default: return false;
    }
}

// A watch's code with its names bound: the word at an operand offset gets an id.
void PatchWord(std::vector<uint8_t>& code, uint64_t at, uint32_t value, bool keepTopBits) {
    // A word that does not fit wholly inside the code is left alone. The offset is 64 bits wide so
    // that adding 4 to a large 32-bit offset from the request cannot wrap round and pass this
    // test.
    if (at + 4 > code.size()) return;
    uint32_t word;
    // Copied byte by byte because the offset need not be aligned for a 32-bit read.
    std::memcpy(&word, code.data() + at, 4);
    // With keepTopBits the upper three bits of the old word survive and the lower 29 take the id:
    // 0xA0000005 patched with 0x123 becomes 0xA0000123. Without it the whole word is replaced.
    word = keepTopBits ? (word & 0xE0000000u) | (value & 0x1FFFFFFFu) : value;
    std::memcpy(code.data() + at, &word, 4);
}

// Stands in for self and other when no run is stopped. It is made at the first evaluation and
// reused by later ones.
CInstance* g_WatchInstance = nullptr;

// The message pumps a watch's run may reach (one every VM_PUMP_INTERVAL
// branches): about a million branches, a few milliseconds of looping.
constexpr int64_t kWatchPumpBudget = 256;

// Runs one watch's code: in the stopped run's context when there is one, else
// for the watch instance with fresh locals. A run-time error, or a run past the
// watch's budget of branches, answers a text.
void EvaluateWatch(VMBuffer* code, Value* result) {
    if (!g_WatchInstance) {
        g_WatchInstance = new CInstance();
        g_WatchInstance->m_id = 0;
        g_WatchInstance->m_objectIndex = 0;
    }
    // The result gets a defined value, a real 0, before the run starts.
    Value_Free(result);
    Value_SetReal(result, 0);
    // The error mode, the pump budget and the current context belong to the game. Each is saved
    // here and put back after the run, so a watch leaves them as it found them.
    const bool silent = g_ErrorSilentEvaluation;
    g_ErrorSilentEvaluation = true;
    VMExecContext* stopped = VM_CurrentContext;
    CInstance* self = stopped ? stopped->self : g_WatchInstance;
    CInstance* other = stopped ? stopped->other : g_WatchInstance;
    // Cleared so that an error left from earlier is not taken for a failure of this watch.
    g_ErrorPending = false;
    const int64_t savedBudget = g_VMPumpBudget;
    g_VMPumpBudget = kWatchPumpBudget;
    // Passing the stopped run's own locals, not a copy made here, lets the expression see the
    // variables of the function where the game stands.
    VM_ExecWithLocals("watch", self, other, code, result, stopped ? stopped->locals : nullptr);
    g_VMPumpBudget = savedBudget;
    VM_CurrentContext = stopped;
    // Whatever the failed run left in the result is released before the text takes its place. The
    // flag is cleared again so that the game does not meet the watch's error when it resumes.
    if (g_ErrorPending) {
        Value_Free(result);
        Value_SetString(result, "Unable to evaluate");
        g_ErrorPending = false;
    }
    g_ErrorSilentEvaluation = silent;
}

// Picks by number: 0 width, 1 height, 2 x origin, anything else y origin. Each is multiplied by
// the instance's scale on that axis, so a width of 32 at scale -2 gives -64. Without a sprite all
// are 0.
float SpriteMeasure(const CInstance* in, int which) {
    const CSprite* s = Sprite_Get(in->m_spriteIndex);
    if (!s) return 0;
    switch (which) {
        case 0: return static_cast<float>(s->m_width) * in->m_imageXscale;
        case 1: return static_cast<float>(s->m_height) * in->m_imageYscale;
        case 2: return static_cast<float>(s->m_xOrigin) * in->m_imageXscale;
        default: return static_cast<float>(s->m_yOrigin) * in->m_imageYscale;
    }
}

// A physics variable as game code reads it; 0 when its getter gives nothing.
float PhysicsVariable(CInstance* in, const char* name) {
    const int32_t id = Variable_FindBuiltIn(name);
    Value v;
    double result = 0;
    // The conditions run left to right, so the getter is not called for an unknown name and the
    // conversion is not tried on a failed read. The value is released on both paths.
    if (id < 0 || !Variable_GetValue(in, id, ARRAY_INDEX_NONE, &v) || !Value_GetNumber(&v, &result)) result = 0;
    Value_Free(&v);
    return static_cast<float>(result);
}

// The 18 slots of the physics block: the body's state, or zeros without one.
void WritePhysics(Writer& w, CInstance* in) {
    PhysicsBodyState body;
    if (!Physics_GetBodyState(in->m_pPhysicsBody, &body)) {
        // An instance without a body still fills all 18 slots, because the fields after this block
        // are found by their position. A field added to the block below must be added to this
        // count too.
        for (int k = 0; k < 18; ++k) w.U32(0);
        return;
    }
    w.U32(body.enabled ? 1 : 0);
    w.U32(body.fixedRotation ? 1 : 0);
    w.F32(body.angularVelocity);
    // These six go through the variables' getters, so the debugger shows the numbers that game
    // code would read, not the body's raw state.
    for (const char* name : {"phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y",
                             "phy_position_x", "phy_position_y"})
        w.F32(PhysicsVariable(in, name));
    w.F32(body.angle);
    w.U32(body.bullet ? 1 : 0);
    w.F32(PhysicsVariable(in, "phy_com_x"));
    w.F32(PhysicsVariable(in, "phy_com_y"));
    w.U32(body.dynamic ? 1 : 0);
    w.U32(body.kinematic ? 1 : 0);
    // The library's inertia is already about the body's origin: the inertia about
    // the centre of mass plus the mass times the centre's squared distance.
    w.F32(body.inertia);
    w.F32(body.mass);
    w.U32(body.sleeping ? 1 : 0);
}

}  // namespace

// Numbering starts again at 1 after this, so a handle given out before must not be used any more:
// it could name a different array.
void ForgetHandles() {
    g_Arrays.clear();
    g_ArrayHandles.clear();
}

// The list is searched from its head and the first match wins. Entries without bytecode are passed
// over, so the caller may use m_pCode and its buffer without testing them.
CCode* CodeOfIndex(int32_t codeIndex) {
    for (CCode* c = g_pCodeList; c; c = c->m_pNext)
        if (c->m_index == codeIndex && c->m_pCode && c->m_pCode->m_pBuffer) return c;
    return nullptr;
}

// Matches by the address of the bytecode object, not its contents. A run of bytecode that no code
// object owns, such as a watch's block, gives null.
CCode* CodeOfBuffer(const VMBuffer* code) {
    if (!code) return nullptr;
    for (CCode* c = g_pCodeList; c; c = c->m_pNext)
        if (c->m_pCode == code) return c;
    return nullptr;
}

void WriteValue(Writer& w, const Value* v) {
    if (!v) {
        w.U32(VALUE_UNDEFINED);
        return;
    }
    // The kind tells the reader how many bytes follow: 8 for a real, 4 for an int32, a text for a
    // string. Kinds without a case below send the tag alone, as a null pointer does with the
    // undefined kind.
    w.U32(v->kind);
    switch (v->Kind()) {
        case VALUE_REAL: w.F64(v->real); break;
        case VALUE_STRING: w.Text(v->str ? v->str : ""); break;
        // Only a handle is sent, never the elements, so an array that holds itself cannot make the
        // reply endless. The contents are fetched with Arrays.
        case VALUE_ARRAY: w.U64(ArrayHandle(v->arr)); break;
        case VALUE_INT64: w.U64(static_cast<uint64_t>(v->v64)); break;
        case VALUE_INT32: w.S32(v->v32); break;
        // A pointer-sized value may be a runner address: it is not sent.
        case VALUE_PTR: w.U64(0); break;
        default: break;
    }
}

void WriteVariables(Writer& w, const CVariableList* list, bool asked) {
    // The number of variables is not known before the visit, so a 0 is written in its place and
    // patched afterwards. When the list is absent or not asked for, that 0 is the whole answer.
    const size_t countAt = w.Position();
    w.U32(0);
    if (!asked || !list) return;
    // Visit passes a single user pointer, so the writer and the counter travel together in this
    // struct.
    struct Walk {
        Writer* w;
        uint32_t n;
    } walk{&w, 0};
    list->Visit(
        [](void* user, int32_t id, const Value* v) {
            auto* k = static_cast<Walk*>(user);
            k->w->U32(static_cast<uint32_t>(id));
            WriteValue(*k->w, v);
            ++k->n;
        },
        &walk);
    w.PatchU32(countAt, walk.n);
}

// The fields carry no names or tags: the reader knows each by its position, so adding, removing or
// reordering one changes the protocol.
void WriteInstance(Writer& w, CInstance* in) {
    w.U32(static_cast<uint32_t>(in->m_id));
    w.U32(static_cast<uint32_t>(in->m_objectIndex));
    for (float f : {in->m_x, in->m_y, in->m_direction, in->m_friction, in->m_gravity, in->m_gravityDirection,
                    in->m_hspeed, in->m_vspeed, in->m_speed, in->m_xprevious, in->m_yprevious})
        w.F32(f);
    w.U32(static_cast<uint32_t>(in->m_spriteIndex));
    w.F32(in->m_imageAlpha);
    w.F32(in->m_imageAngle);
    w.U32(in->m_imageBlend);
    w.F32(in->m_imageIndex);
    w.U32(static_cast<uint32_t>(in->GetImageNumber()));
    w.F32(in->m_imageSpeed);
    w.F32(in->m_imageXscale);
    w.F32(in->m_imageYscale);
    for (int a = 0; a < 12; ++a) w.U32(static_cast<uint32_t>(in->GetAlarm(a)));
    w.U32(static_cast<uint32_t>(in->m_pathIndex));
    for (float f : {in->m_pathPosition, in->m_pathPositionPrevious}) w.F32(f);
    w.U32(static_cast<uint32_t>(in->m_pathEndAction));
    for (float f : {in->m_pathScale, in->m_pathSpeed, in->m_pathOrientation, in->m_xstart, in->m_ystart}) w.F32(f);
    w.U32(in->m_persistent ? 1 : 0);
    w.F32(in->m_depth);
    w.U32(in->m_visible ? 1 : 0);
    w.S32(in->m_maskIndex);
    w.U32(in->m_solid ? 1 : 0);
    // The box is worked out lazily, so a moved instance may still hold old edges. This refresh is
    // a reason the instance is not passed as const.
    if (in->m_bboxDirty) Compute_BoundingBox(in);
    for (int32_t b : {in->m_bboxTop, in->m_bboxBottom, in->m_bboxLeft, in->m_bboxRight}) w.S32(b);
    for (int k = 0; k < 4; ++k) w.F32(SpriteMeasure(in, k));
    WritePhysics(w, in);
    w.U32(static_cast<uint32_t>(in->m_timelineIndex));
    w.U32(in->m_timelineRunning ? 1 : 0);
    w.F32(in->m_timelineSpeed);
    w.F32(in->m_timelinePosition);
    w.U32(in->m_timelineLoop ? 1 : 0);
    // Kept last because it is the part whose length varies; the fields before it stay at fixed
    // offsets.
    WriteVariables(w, in->m_pVariables, true);
}

void WriteInstanceList(Writer& w, bool asked) {
    const size_t countAt = w.Position();
    w.U32(0);
    if (!asked || !Run_Room) return;
    uint32_t n = 0;
    // Walks the current room's active list and sends only id and object index, enough to ask for
    // the full records through Instances. If the writer fills up the walk stops, and the patched
    // count covers the entries written.
    for (CInstance* in = Run_Room->m_Active.m_pFirst; in && !w.Full(); in = in->m_pNext) {
        w.U32(static_cast<uint32_t>(in->m_id));
        w.U32(static_cast<uint32_t>(in->m_objectIndex));
        ++n;
    }
    w.PatchU32(countAt, n);
}

void WriteDSCounts(Writer& w) {
    // The order here is lists, stacks, maps, queues, priorities, grids. It differs from DSKind,
    // where maps come before stacks.
    for (int32_t count :
         {g_DSLists.count, g_DSStacks.count, g_DSMaps.count, g_DSQueues.count, g_DSPriorities.count, g_DSGrids.count})
        w.U32(static_cast<uint32_t>(count));
}

// Three bits of the flags choose the costly parts: 16 the locals, 32 the full record of self, 64
// the call stack. A part left out still writes a marker, so the reader always knows where the next
// one starts.
void WritePausedContext(Writer& w, int32_t flags) {
    VMExecContext* c = VM_CurrentContext;
    if (!c) {
        // All ones means that no run is stopped, and nothing follows. It is distinct from 0, which
        // means there is a run but no code object owns its bytecode.
        w.U64(~0ull);
        return;
    }
    const CCode* code = CodeOfBuffer(c->code);
    w.U64(code ? Debug_CodeHandle(code->m_index) : 0);
    w.U32(static_cast<uint32_t>(c->pc));
    w.U32(static_cast<uint32_t>(InstanceId(c->self)));
    w.U32(static_cast<uint32_t>(InstanceId(c->other)));
    WriteVariables(w, c->locals, (flags & 16) != 0);
    if ((flags & 32) && c->self) {
        w.U32(1);
        WriteInstance(w, c->self);
    } else {
        w.U32(0);
    }
    if (!(flags & 64)) {
        // An argument count of 0 is a valid answer, so a call stack that was not asked for needs
        // this other marker.
        w.U32(0xFFFFFFFFu);
        return;
    }
    // The call stack: the current call's arguments, then each caller's state as
    // the call frames on the value stack keep it, innermost first.
    const int32_t count = std::clamp(ScriptArguments.count, 0, SCRIPT_ARGUMENT_COUNT);
    w.U32(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) WriteValue(w, &ScriptArguments.values[i]);
    const size_t framesAt = w.Position();
    w.U32(0);
    uint32_t frames = 0;
    // Frames are linked by distance from the end of the stack, so the end is needed to turn each
    // link into an address.
    const uint8_t* end = c->stackBase + c->stackSize;
    const uint8_t* at = c->framePtr;
    for (int32_t depth = 0; depth < c->callDepth && !w.Full(); ++depth) {
        // Checked before the frame is read: a link that leads outside the stack ends the list, and
        // the frames already written stay valid.
        if (at < c->stackBase || at + sizeof(VMCallFrame) > end) break;
        const auto* frame = reinterpret_cast<const VMCallFrame*>(at);
        if (!frame->code) break;
        const CCode* caller = CodeOfBuffer(frame->code);
        w.U64(caller ? Debug_CodeHandle(caller->m_index) : 0);
        w.U32(static_cast<uint32_t>(frame->returnPc));
        w.U32(static_cast<uint32_t>(InstanceId(frame->self)));
        w.U32(static_cast<uint32_t>(InstanceId(frame->other)));
        // Slots from argumentsUsed on were never written: a real 0.
        const int32_t arguments = std::clamp(frame->argumentCount, 0, SCRIPT_ARGUMENT_COUNT);
        const Value zero;
        w.U32(static_cast<uint32_t>(arguments));
        for (int32_t i = 0; i < arguments; ++i) WriteValue(w, i < frame->argumentsUsed ? &frame->arguments[i] : &zero);
        WriteVariables(w, frame->locals, true);
        ++frames;
        // The link is a distance back from the end: on a stack of 4096 bytes, a previousFrame of
        // 256 puts the next frame at offset 3840.
        at = end - frame->previousFrame;
    }
    w.PatchU32(framesAt, frames);
}

void Instances(Reader& r, Writer& w) {
    const uint32_t count = r.U32();
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t n = 0;
    // The count comes from the request, so the loop also ends when the request runs out or the
    // reply is full. The patched count then tells how many were answered.
    for (uint32_t i = 0; i < count && !w.Full(); ++i) {
        const int32_t id = r.S32();
        if (r.Bad()) break;
        w.U32(static_cast<uint32_t>(id));
        CInstance* in = Instance_Lookup(id);
        if (in) {
            w.U32(1);
            WriteInstance(w, in);
        } else {
            // An id that finds no instance is still answered, as the id followed by 0, and counts
            // as an entry.
            w.U32(0);
        }
        ++n;
    }
    w.PatchU32(countAt, n);
}

// Each watch arrives as bytecode plus lists of places where names must be filled in: variables,
// functions and strings. The names are bound to this runner's ids first, then the code runs and
// its result is sent with the watch's id.
void Watches(Reader& r, Writer& w) {
    const uint32_t count = r.U32();
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t n = 0;
    VMExecContext* kept = VM_CurrentContext;
    for (uint32_t i = 0; i < count && !w.Full(); ++i) {
        const uint32_t id = r.U32();
        r.Text();  // the watch's name plays no part
        std::vector<uint8_t> code;
        r.Bytes(r.U32(), &code);
        const uint32_t variables = r.U32();
        for (uint32_t v = 0; v < variables && !r.Bad(); ++v) {
            const std::string name = r.Text();
            // A name the game does not know yet is added to the table, so asking for an unknown
            // variable can enlarge it.
            const int32_t varId = Code_Variable_FindOrAdd(name.c_str());
            // Each offset is moved on by 4 before patching, so offset 8 changes bytes 12 to 15.
            // For variables the top three bits of that word are kept.
            const uint32_t fixups = r.U32();
            for (uint32_t k = 0; k < fixups && !r.Bad(); ++k)
                PatchWord(code, uint64_t(r.U32()) + 4, static_cast<uint32_t>(varId), true);
        }
        const uint32_t functions = r.U32();
        for (uint32_t f = 0; f < functions && !r.Bad(); ++f) {
            const std::string name = r.Text();
            // An unknown function is bound to -1, which fills its word with ones. The watch is
            // still run.
            int32_t fnId = -1;
            if (!Code_Function_Find(name.c_str(), &fnId)) fnId = -1;
            const uint32_t fixups = r.U32();
            for (uint32_t k = 0; k < fixups && !r.Bad(); ++k)
                PatchWord(code, uint64_t(r.U32()) + 4, static_cast<uint32_t>(fnId), false);
        }
        const uint32_t stringCount = r.U32();
        std::vector<std::string> strings;
        for (uint32_t s = 0; s < stringCount && !r.Bad(); ++s) strings.push_back(r.Text());
        const uint32_t stringFixups = r.U32();
        for (uint32_t k = 0; k < stringFixups && !r.Bad(); ++k) {
            const uint32_t at = r.U32();
            // Here the word before the offset is replaced: offset 12 changes bytes 8 to 11. An
            // offset below 4 has no word before it and is skipped.
            if (at >= 4) PatchWord(code, at - 4ull, 0xC0070000u, false);
        }
        // Tested before anything runs, so code from a request that was cut short is not executed.
        // This watch and those after it go unanswered.
        if (r.Bad()) break;
        std::vector<const char*> table;
        // The table points into the strings' own storage, so it is built only once the list is
        // complete; a later push_back could move them.
        for (const std::string& s : strings) table.push_back(s.c_str());
        g_VMDebug.debugStrings = table.data();
        g_VMDebug.debugStringCount = static_cast<int32_t>(table.size());
        VMBuffer block(code.data(), static_cast<uint32_t>(code.size()));
        Value result;
        VM_CurrentContext = kept;
        EvaluateWatch(&block, &result);
        // The table dies at the end of this pass, so the VM must not keep a pointer to it.
        g_VMDebug.debugStrings = nullptr;
        g_VMDebug.debugStringCount = 0;
        w.U32(id);
        // An array result is sent as a handle. If the watch's result was all that held the array,
        // a later Arrays request no longer finds it live and answers 0 rows.
        WriteValue(w, &result);
        Value_Free(&result);
        ++n;
    }
    VM_CurrentContext = kept;
    w.PatchU32(countAt, n);
}

void Arrays(Reader& r, Writer& w) {
    const uint32_t count = r.U32();
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && !w.Full(); ++i) {
        const uint64_t handle = r.U64();
        int32_t start = r.S32();
        if (r.Bad()) break;
        // A handle whose array is gone gives null. It is answered with 0 rows, so the loop below
        // does not run and the null is not followed.
        const ValueArray* a = LiveArray(handle);
        w.U64(handle);
        const int32_t rows = a && a->rows ? a->rowCount : 0;
        int32_t sent;
        if (start < 0) {
            start = 0;
            // The same convention as RangeHeader, but with a limit of 10 rows: a negative start
            // sends a small array whole and gives only the row count for a larger one.
            sent = rows <= 10 ? rows : 0;
        } else {
            // With 25 rows, start 20 sends 5. Start 30 would give -5, which the clamp turns into
            // 0.
            sent = std::clamp(rows - start, 0, 10);
        }
        w.U32(static_cast<uint32_t>(rows));
        w.U32(static_cast<uint32_t>(start));
        w.U32(static_cast<uint32_t>(sent));
        for (int32_t row = start; row < start + sent; ++row) {
            const ValueArrayRow& rr = a->rows[row];
            // A row without storage is sent as empty, whatever length it records.
            const int32_t length = rr.elements ? rr.length : 0;
            w.U32(static_cast<uint32_t>(length));
            for (int32_t k = 0; k < length; ++k) WriteValue(w, &rr.elements[k]);
        }
        ++n;
    }
    w.PatchU32(countAt, n);
}

void ReadDS(Reader& r, Writer& w) {
    const uint32_t count = r.U32();
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && !w.Full(); ++i) {
        const uint32_t kind = r.U32();
        const int32_t index = r.S32();
        const int32_t start = r.S32();
        if (r.Bad()) break;
        w.U32(kind);
        w.U32(static_cast<uint32_t>(index));
        // The echoed start is the one the entries really begin at, so negative becomes 0.
        // ReadOneDS below still gets the original, as the sign selects its mode.
        w.U32(static_cast<uint32_t>(start < 0 ? 0 : start));
        ReadOneDS(w, kind, index, start);
        ++n;
    }
    w.PatchU32(countAt, n);
}

void Buffers(Reader& r, Writer& w) {
    const int32_t count = r.S32();
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t n = 0;
    for (int32_t i = 0; i < count && !w.Full(); ++i) {
        const int32_t index = r.S32();
        const uint32_t page = r.U32();
        if (r.Bad()) break;
        w.U32(static_cast<uint32_t>(index));
        // Counted before the lookup because the index is already written; a missing buffer is an
        // entry too, with 0xFFFFFFFF in place of its size.
        ++n;
        IBuffer* b = Buffer_Get(index);
        if (!b) {
            w.U32(0xFFFFFFFFu);
            continue;
        }
        const int64_t size = b->m_Size;
        int64_t offset = static_cast<int64_t>(page) * 1024;
        // A page past the end falls back to the last one. For a buffer of 2500 bytes, page 5 would
        // start at 5120, so the offset becomes 2499 / 1024 * 1024 = 2048. Using size - 1 keeps a
        // buffer of exactly 2048 bytes on offset 1024 and not on an empty page.
        if (offset >= size) offset = size > 0 ? (size - 1) / 1024 * 1024 : 0;
        // The last page may be short: 2500 - 2048 leaves 452 bytes.
        const int64_t bytes = std::clamp<int64_t>(size - offset, 0, 1024);
        w.U32(static_cast<uint32_t>(size));
        w.U32(static_cast<uint32_t>(b->m_Kind));
        w.U32(static_cast<uint32_t>(b->m_Alignment));
        w.U32(static_cast<uint32_t>(b->m_Position));
        w.U32(static_cast<uint32_t>(offset));
        w.U32(static_cast<uint32_t>(bytes));
        if (bytes > 0 && b->m_pData) w.Put(b->m_pData + offset, static_cast<size_t>(bytes));
    }
    w.PatchU32(countAt, n);
}

void WriteDS(Reader& r, Writer& w) {
    const uint32_t kind = r.U32();
    const int32_t index = r.S32();
    const int32_t position = r.S32();
    const int32_t y = r.S32();
    const uint32_t valueKind = r.U32();
    Value value;
    // Kind 1 carries a text; any other kind is read as a double. So an edit can store only strings
    // and reals.
    if (valueKind == 1) {
        const std::string text = r.Text();
        Value_SetString(&value, text.c_str());
    } else {
        Value_SetReal(&value, r.F64());
    }
    // A request that was cut short changes nothing, because the reader's state is tested before
    // the write. The reply is 1 only when a slot was found and set.
    const bool stored = !r.Bad() && WriteOneDS(kind, index, position, y, &value);
    Value_Free(&value);
    w.U32(stored ? 1 : 0);
}

void Images(Reader& r, Writer& w) {
    const int32_t count = r.S32();
    const size_t countAt = w.Position();
    w.U32(0);
    uint32_t n = 0;
    bool flushed = false;
    for (int32_t i = 0; i < count && !w.Full(); ++i) {
        const int32_t id = r.S32();
        const uint32_t what = r.U32();
        if (r.Bad()) break;
        // Counted at once, since each path below writes either a full picture or a lone -1 for
        // this entry.
        ++n;
        int32_t texture = id, surface = -1;
        // With 0 the id names a surface and its texture is looked up; otherwise the id is the
        // texture itself and the surface field is answered as -1.
        if (what == 0) {
            const SurfaceRecord* s = Surface_Get(id);
            if (!s) {
                w.S32(-1);
                continue;
            }
            texture = s->texture;
            surface = id;
        }
        DeviceTexture* device = Texture_GetDeviceTexture(texture);
        if (!device || !device->gpu.id) {
            w.S32(-1);
            continue;
        }
        // Drawing still waiting in the batch would be absent from the pixels. One flush per
        // request is enough, as nothing in this loop draws, and a request with no usable texture
        // causes none.
        if (!flushed) {
            GraphicsFlush();
            flushed = true;
        }
        const int32_t width = device->Width(), height = device->Height();
        // Four bytes a pixel, so 512 by 256 needs 524288. The sides are widened before multiplying
        // so that the product is not taken in 32 bits.
        const size_t bytes = size_t(width) * size_t(height) * 4;
        // A reply that would pass its cap answers this image as missing, not a cut picture.
        if (bytes > debugwire::REPLY_LIMIT - std::min(w.Position(), debugwire::REPLY_LIMIT)) {
            w.S32(-1);
            continue;
        }
        uint32_t* pixels = GR_Texture_ReadPixels(device, 0, 0, width, height);
        if (!pixels) {
            w.S32(-1);
            continue;
        }
        w.S32(texture);
        w.S32(surface);
        w.U32(static_cast<uint32_t>(width));
        w.U32(static_cast<uint32_t>(height));
        w.U32(static_cast<uint32_t>(bytes));
        w.Put(pixels, bytes);
        // The pixels were allocated for this call, so they are released once Put has taken them.
        MemoryManager_Free(pixels);
    }
    w.PatchU32(countAt, n);
}

void WriteGraphicsState(Writer& w, bool asked) {
    if (!asked) {
        w.U32(0);
        return;
    }
    w.U32(35);
    for (uint32_t code = 1; code <= 8; ++code) w.U32(g_RenderStateCache.GetRenderState(code));
    w.U32(static_cast<uint32_t>(Draw_GetColour()) & 0xFFFFFFu);  // 0xBBGGRR; the alpha is the next field
    // Adding 0.5 rounds to the nearest step: an alpha of 0.5 gives 128. The clamp keeps an alpha
    // outside 0 to 1 within one byte.
    w.U32(static_cast<uint32_t>(std::clamp(static_cast<int>(Draw_GetAlpha() * 255.0f + 0.5f), 0, 255)));
    w.U32(D3D_GetMode() ? 1 : 0);
}

void WriteSurfaces(Writer& w, bool asked) {
    if (!asked) {
        w.U32(0);
        return;
    }
    const int32_t slots = Texture_Count();
    w.S32(slots);
    // With no texture slots the reply ends here, without the application surface's id or a list.
    if (slots <= 0) return;
    w.S32(Surface_GetApplicationId());
    const size_t countAt = w.Position();
    // The number of ids is patched in after the loop, as in the other lists of this reply.
    w.U32(0);
    uint32_t n = 0;
    for (int32_t id : Surface_ListIds()) {
        w.U32(static_cast<uint32_t>(id));
        ++n;
    }
    w.PatchU32(countAt, n);
}

}  // namespace debugdata
