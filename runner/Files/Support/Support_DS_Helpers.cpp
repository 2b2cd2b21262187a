// The ds helpers other subsystems call: lists, queues and the maps of
// asynchronous events.
#include <cstdarg>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"

namespace {

// Lets other subsystems work with lists, queues, maps and grids by id, each id being looked up in
// the global table of its kind. Additions build a temporary Value, hand it to the structure and
// free any string it holds. Access to the map table goes through g_DSMapLock, because maps may
// also be created from other threads; the lock covers the table, not the later use of a map. A
// missing structure is reported through Error_ShowAction in most calls, while the insert functions
// just return false.
const char* const NO_STRUCTURE = "Data structure with index does not exist.";

// A negative id means no queue and is never looked up; callers treat it as a quiet no-op.
CDS_Queue* QueueOrNull(int32_t id) { return id < 0 ? nullptr : g_DSQueues.Get(id); }

}  // namespace

int32_t DS_CreateList() { return g_DSLists.Alloc(new CDS_List()); }

CDS_List* DS_GetList(int32_t id) { return g_DSLists.Get(id); }

void DS_ClearList(int32_t id) {
    if (CDS_List* l = g_DSLists.Get(id)) l->Clear();
    else Error_ShowAction(NO_STRUCTURE, false);
}

void DS_ListAddInt64(int32_t id, int64_t v) {
    CDS_List* l = g_DSLists.Get(id);
    if (!l) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    Value value;
    value.v64 = v;
    value.kind = VALUE_INT64;
    l->Add(&value);
}

// The mark records that the number is a map id and not a plain value. Unlike in MapAddNested,
// mapId is not looked up here first.
void DS_ListAddMap(int32_t listId, int32_t mapId) {
    if (CDS_List* l = g_DSLists.Get(listId)) l->AddNested(mapId, DS_MARK_MAP);
    else Error_ShowAction(NO_STRUCTURE, false);
}

void DS_ListAddList(int32_t listId, int32_t nestedListId) {
    if (CDS_List* l = g_DSLists.Get(listId)) l->AddNested(nestedListId, DS_MARK_LIST);
    else Error_ShowAction(NO_STRUCTURE, false);
}

int32_t DS_CreateQueue() { return g_DSQueues.Alloc(new CDS_Queue()); }

// Takes count pairs of a double and a text pointer; a non-null text wins over the number. The
// pairs 1.0, null and 0.0, "a" enqueue 1 and "a". Numbers must be passed as doubles, since va_arg
// would misread an int.
void DS_QueueEnqueueValues(int32_t id, int32_t count, ...) {
    CDS_Queue* q = QueueOrNull(id);
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        if (!q) continue;
        Value v;
        if (text) Value_SetString(&v, text);
        else v.real = real;
        q->Enqueue(&v);
        Value_Free(&v);
    }
    va_end(args);
    if (!q && id >= 0) Error_ShowAction(NO_STRUCTURE, false);
}

// An empty queue gives 0, but a negative or unknown id leaves *out as it was.
void DS_QueueDequeue(int32_t id, Value* out) {
    if (id < 0) return;
    CDS_Queue* q = g_DSQueues.Get(id);
    if (!q) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    Value* v = q->Dequeue();
    if (v) Value_Copy(out, v);
    else Value_SetReal(out, 0.0);
}

int32_t DS_QueueSize(int32_t id) {
    CDS_Queue* q = QueueOrNull(id);
    return q ? q->Size() : 0;
}

void DS_QueueClear(int32_t id) {
    if (CDS_Queue* q = QueueOrNull(id)) q->Clear();
}

int32_t DS_AllocMapIndex(CDS_Map* map) {
    std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
    return g_DSMaps.Alloc(map);
}

int32_t DS_CreateMap() { return DS_AllocMapIndex(new CDS_Map()); }

// The lock ends on return, so the caller must make sure that the map is not destroyed while it
// uses the pointer.
CDS_Map* DS_GetMap(int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
    return g_DSMaps.Get(id);
}

// Destroying an id inside the table that holds no map is silent; only an id outside the table is
// reported.
void DS_DestroyMap(int32_t id) {
    CDS_Map* map = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_DSMapLock);
        if (g_DSMaps.Valid(id)) map = g_DSMaps.Release(id);
        else if (id < 0 || id >= g_DSMaps.count) Error_ShowAction(NO_STRUCTURE, false);
    }
    // Deleted after the lock is released: the map can no longer be found by its id, and other
    // threads need not wait for its destruction.
    delete map;
}

void DS_ClearMap(int32_t id) {
    if (CDS_Map* m = DS_GetMap(id)) m->Clear();
    else Error_ShowAction(NO_STRUCTURE, false);
}

namespace {

void MapAdd(int32_t id, const char* key, const Value* v) {
    CDS_Map* m = DS_GetMap(id);
    if (!m) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    Value k;
    Value_SetString(&k, key);
    m->Add(&k, v);
    Value_Free(&k);
}

}  // namespace

void DS_MapAddInt(int32_t id, const char* key, int32_t v) { DS_MapAddReal(id, key, v); }

void DS_MapAddReal(int32_t id, const char* key, double v) {
    Value value;
    // Only the number is set, which relies on a fresh Value being a real; the 64-bit form below
    // has to set the kind as well.
    value.real = v;
    MapAdd(id, key, &value);
}

void DS_MapAddInt64(int32_t id, const char* key, int64_t v) {
    Value value;
    value.v64 = v;
    value.kind = VALUE_INT64;
    MapAdd(id, key, &value);
}

void DS_MapAddString(int32_t id, const char* key, const char* text) {
    Value value;
    Value_SetString(&value, text);
    MapAdd(id, key, &value);
    Value_Free(&value);
}

namespace {

void MapAddNested(int32_t id, const char* key, int32_t nested, uint32_t mark) {
    CDS_Map* m = DS_GetMap(id);
    if (!m) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    // The mark chooses the table to check, so an id that names no live map or list is refused
    // before anything is added.
    bool exists = (mark & DS_MARK_MAP) ? DS_GetMap(nested) != nullptr : g_DSLists.Valid(nested);
    if (!exists) {
        Error_ShowAction((mark & DS_MARK_MAP) ? "Invalid map index for value" : "Invalid list index for value", false);
        return;
    }
    Value k;
    Value_SetString(&k, key);
    m->AddNested(&k, nested, mark, false);
    Value_Free(&k);
}

}  // namespace

void DS_MapAddList(int32_t id, const char* key, int32_t listId) { MapAddNested(id, key, listId, DS_MARK_LIST); }
void DS_MapAddMap(int32_t id, const char* key, int32_t mapId) { MapAddNested(id, key, mapId, DS_MARK_MAP); }

bool DS_MapInsertReal(int32_t id, const char* key, double v) {
    CDS_Map* m = DS_GetMap(id);
    return m && m->AddByName(key, v, nullptr);
}

bool DS_MapInsertString(int32_t id, const char* key, const char* text) {
    CDS_Map* m = DS_GetMap(id);
    // AddByName stores the number when the text is null, so a null text is passed as an empty
    // string to keep the entry a string.
    return m && m->AddByName(key, 0.0, text ? text : "");
}

// Takes count triples of key, double and text; a null text makes the entry a number. A count of 2
// reads six arguments, such as "id", 5.0, null, "name", 0.0, "a".
int32_t DS_MapCreateFromPairs(int32_t count, ...) {
    // Filled first, published last: another thread may call this.
    CDS_Map* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddByName(key, real, text);
    }
    va_end(args);
    return DS_AllocMapIndex(map);
}

int32_t DS_CreateGrid(int32_t width, int32_t height) { return g_DSGrids.Alloc(new CDS_Grid(width, height)); }
