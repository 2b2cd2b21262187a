// The ds_* data structures: the per-kind id tables, the value comparison under
// the ds precision, the binary value stream behind the hex texts, and the
// storage classes of stacks, queues, lists, maps, priority queues and grids.
//
// Ids are slot indices of a kind's table, reused lowest first. A list element or
// map value may own a nested list or map: its kind word then carries
// DS_MARK_LIST / DS_MARK_MAP and its real payload is the nested id. Inside the
// storage classes the `flags` word of such a stored value holds the serial of
// the structure it was marked with, so that clearing the owner destroys the
// nested structure only while the id still names that same structure.
//
// Every text read from outside (saves, game code) is checked before anything is
// changed: a truncated or damaged text is refused and leaves the structure as
// it was.
#pragma once

#include <cstdint>
#include <mutex>
#include <queue>
#include <vector>

#include "Files/Value/Value.h"

class CStream;
struct CInstance;

constexpr uint32_t DS_MARK_LIST = VALUE_MARK_LIST;  // 0x40000000
constexpr uint32_t DS_MARK_MAP = VALUE_MARK_MAP;    // 0x80000000
constexpr uint32_t DS_MARKS = DS_MARK_LIST | DS_MARK_MAP;

enum DSType : int32_t {
    ds_type_map = 1,
    ds_type_list = 2,
    ds_type_stack = 3,
    ds_type_queue = 4,
    ds_type_grid = 5,
    ds_type_priority = 6,
};

// Version words of the structure streams.
constexpr int32_t DS_VERSION_STACK = 101;
constexpr int32_t DS_VERSION_QUEUE = 201;
constexpr int32_t DS_VERSION_LIST = 301;
constexpr int32_t DS_VERSION_PRIORITY = 501;
constexpr int32_t DS_VERSION_GRID = 601;

// Tolerance under which two reals compare equal; 1e-08 at start.
extern double DS_Precision;
void DS_SetPrecision(double x);
// -1, 0 or 1: reals (in single precision, under DS_Precision) before strings
// (byte order); values of other kinds never compare equal.
int32_t DS_CompareValues(const Value* a, const Value* b);

// The value stream: kind word, then a real, a string or an array.
void DS_WriteValue(CStream* stream, const Value* value);
// Reads one value stream (or one legacy record: kind, real, string) into target,
// releasing what it held. False when the stream is truncated or damaged; target
// then holds undefined. Marks are dropped: the stream holds no nested ids.
bool DS_ReadValue(Value* target, CStream* stream, bool legacy);
// Decodes a hex text into the stream; false unless the text is an even number
// of hex digits (an empty or null text is refused too).
bool DS_DecodeHexText(const char* text, CStream* stream);
// result becomes the string of the stream's bytes in uppercase hex.
void DS_StreamToResult(CStream* stream, Value* result);

// Storage of n values, grown geometrically underneath; new slots hold real 0.
Value* DS_GrowValues(Value* items, int64_t slots);
// Moves a value (its 16 bytes) into dst, which must hold nothing that needs
// releasing; src becomes undefined.
void DS_MoveValue(Value* dst, Value* src);
// Reads n value streams into out; false (out emptied) when any is missing or damaged.
bool DS_ReadValues(CStream* stream, int32_t n, bool legacy, std::vector<Value>* out);
void DS_FreeValues(std::vector<Value>* values);

// Copies a value into a storage slot: marks kept, the slot's flags set to the
// source's nested-structure serial when the source is marked, else 0.
void DS_StoreValue(Value* slot, const Value* source);
// Destroys the nested list or map a stored value owns, when it still exists.
void DS_DestroyNested(const Value* stored);
// A fresh nonzero serial for a new list or map.
uint32_t DS_NextSerial();

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

// One kind's table: slot array, `count` one past the highest slot ever handed
// out, `capacity` the slots allocated (grown 16 at a time as seen from outside;
// the storage underneath grows geometrically). Free slots below count are kept
// in a min-heap so a create is not a scan.
template <typename T>
struct DSTable {
    int32_t capacity = 0;
    int32_t count = 0;
    std::vector<T*> slots;
    std::priority_queue<int32_t, std::vector<int32_t>, std::greater<int32_t>> freeIds;

    bool Valid(int32_t id) const { return id >= 0 && id < count && slots[id] != nullptr && slots[id] != Reserved(); }
    T* Get(int32_t id) const { return Valid(id) ? slots[id] : nullptr; }
    // A slot taken for a structure that its maker stores later.
    static T* Reserved() { return reinterpret_cast<T*>(alignof(T)); }
    int32_t Alloc(T* object) {
        int32_t id;
        if (!freeIds.empty()) {
            id = freeIds.top();
            freeIds.pop();
        } else {
            id = count;
            if (count >= capacity) capacity = count + 16;
            slots.push_back(nullptr);
            ++count;
        }
        slots[id] = object;
        return id;
    }
    // Empties the slot and hands back what it held.
    T* Release(int32_t id) {
        T* object = slots[id];
        slots[id] = nullptr;
        freeIds.push(id);
        return object;
    }
};

extern DSTable<CDS_Stack> g_DSStacks;
extern DSTable<CDS_Queue> g_DSQueues;
extern DSTable<CDS_List> g_DSLists;
extern DSTable<CDS_Map> g_DSMaps;
extern DSTable<CDS_Priority> g_DSPriorities;
extern DSTable<CDS_Grid> g_DSGrids;
// The map table is also reached from worker threads (HTTP response headers).
extern std::recursive_mutex g_DSMapLock;

CDS_Stack** DS_GetStacks(int32_t* count);
CDS_Queue** DS_GetQueues(int32_t* count);
CDS_Priority** DS_GetPriorities(int32_t* count);
CDS_Grid** DS_GetGrids(int32_t* count);
// True when the table of that kind has a structure at id.
bool DS_Exists(int32_t id, int32_t kind);
// Destroys every structure of every kind (tests and shut-down).
void DS_FreeAll();

// ---- Stacks and queues ---------------------------------------------------

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    void Push(const Value* v);
    Value* Pop();
    Value* Top();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Stack* source);
    void WriteToString(Value* result) const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Value* m_items = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    void Enqueue(const Value* v);
    Value* Dequeue();
    Value* Head();
    Value* Tail();
    int32_t Size() const { return m_end - m_head; }
    bool Empty() const { return m_end == m_head; }
    void Clear();
    void Copy(const CDS_Queue* source);
    void WriteToString(Value* result) const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_end = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    Value* m_items = nullptr;
};

// ---- Lists ---------------------------------------------------------------

class CDS_List {
public:
    CDS_List();
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(const Value* v);
    void Insert(int32_t position, const Value* v);
    // Stores v at position, growing the list; out (when given) gets the old value.
    void Set(int32_t position, const Value* v, Value* out);
    void Replace(int32_t position, const Value* v);
    void Delete(int32_t position);
    int32_t Find(const Value* v) const;
    Value* Get(int32_t position) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Sort(bool ascending);
    void Shuffle();
    void Clear();
    void Copy(const CDS_List* source);
    // Adds the mark to the element (it then owns the structure its value names);
    // false for a position outside the list.
    bool Mark(int32_t position, uint32_t mark);
    // Appends a real naming a nested list or map and marks it.
    void AddNested(int32_t id, uint32_t mark);
    void WriteToString(Value* result) const;
    bool ReadFromString(const char* text, bool legacy);

    uint32_t m_serial;  // tells this list apart from a later one in the same slot
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Value* m_items = nullptr;

private:
    void Reserve(int32_t slots);
    std::vector<Value> TakeElements();
    static void DestroyElements(std::vector<Value>& taken);
};

// The order ds_list_sort gives: the one of an insertion sort over
// DS_CompareValues (stable for equal elements ascending, equal elements reversed
// descending), reached without its quadratic cost. Reorders items[0 .. count).
void DS_SortValues(Value* items, int32_t count, bool ascending);
// The insertion sort itself, for checking the fast one.
void DS_InsertionSortValues(Value* items, int32_t count, bool ascending);

// ---- Maps ----------------------------------------------------------------

struct DSMapEntry {
    Value key;
    Value value;
};

// A chained hash map with a fixed bucket count (4096 by default): iteration goes
// bucket by bucket and, in a bucket, in insertion order. Lookups go through an
// open-addressed index of the entries by hash, so that they stay short however
// many entries a bucket holds.
class CDS_Map {
public:
    struct Node {
        Node* prev;  // in the bucket's chain
        Node* next;
        uint32_t hash;
        bool live;  // false while the node waits in the pool's free list
        DSMapEntry entry;
    };
    static constexpr int32_t DEFAULT_BUCKETS = 4096;
    static constexpr int32_t MAX_BUCKETS = 1 << 20;

    explicit CDS_Map(int32_t bucketCount = DEFAULT_BUCKETS);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    bool Add(const Value* key, const Value* value);
    bool AddByName(const char* key, double real, const char* text);
    void Set(const Value* key, const Value* value, Value* out);
    bool Replace(const Value* key, const Value* value);
    bool Delete(const Value* key);
    DSMapEntry* Find(const Value* key) const;
    bool Exists(const Value* key) const { return Find(key) != nullptr; }
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    DSMapEntry* FindFirst() const;
    DSMapEntry* FindLast() const;
    // The entry after / before the first one whose key is exactly `key`.
    DSMapEntry* FindNext(const Value* key) const;
    DSMapEntry* FindPrevious(const Value* key) const;
    // Iteration: the entry after `entry` (null at the end).
    DSMapEntry* Next(const DSMapEntry* entry) const;
    void Clear();
    void Copy(const CDS_Map* source);
    // Adds (replace: replaces) key with a real naming a nested list or map, marked.
    bool AddNested(const Value* key, int32_t id, uint32_t mark, bool replace);
    void WriteToString(Value* result) const;
    bool ReadFromString(const char* text, bool legacy);
    int32_t BucketCount() const { return m_mask + 1; }

    uint32_t m_serial;

private:
    static Node* NodeOf(const DSMapEntry* e);
    uint32_t BucketOf(uint32_t hash) const { return hash & static_cast<uint32_t>(m_mask); }
    Node* FindNode(const Value* key, uint32_t hash) const;
    Node* FindExact(const Value* key) const;
    Node* Append(const Value* key, const Value* value, uint32_t hash);
    void Unlink(Node* n);
    void FreeAll(bool nested);
    Node* FirstFrom(int64_t bucket) const;
    Node* LastUpTo(int64_t bucket) const;
    // A slot of the index keeps the node's hash, so that probing and growing
    // read the index alone.
    struct Slot {
        Node* node;
        uint32_t hash;
    };
    void IndexInsert(Slot slot);
    void IndexErase(Node* n);
    void IndexGrow();

    // Nodes come from blocks (each twice the last, up to MAX_BLOCK nodes) and
    // go back to a free list; clearing the map frees whole blocks.
    struct Block {
        Node* nodes;
        uint32_t size;
    };
    static constexpr uint32_t FIRST_BLOCK = 4;
    static constexpr uint32_t MAX_BLOCK = 4096;
    Node* NewNode();
    void ReleaseNode(Node* n);

    // The first and last node of one bucket's chain.
    struct Ends {
        Node* head;
        Node* tail;
    };
    struct SparseEnds {
        uint32_t bucket;
        Ends ends;
    };
    // While few buckets are in use their chains are kept in a short list sorted
    // by bucket, so that a small map (every JSON object is one) does not carry a
    // table of every bucket; past SPARSE_LIMIT buckets the full table is made.
    static constexpr size_t SPARSE_LIMIT = 16;
    // The chain ends of bucket b; null when the bucket is empty (sparse form),
    // unless `create`, which adds an empty chain.
    Ends* EndsOf(uint32_t b, bool create);
    void MakeFull();
    void DropEnds(uint32_t b);

    int32_t m_mask;
    int32_t m_count = 0;
    Ends* m_ends = nullptr;            // full form: per bucket
    std::vector<SparseEnds> m_sparse;  // sparse form
    std::vector<uint64_t> m_used;      // full form: one bit per non-empty bucket
    std::vector<Slot> m_index;         // open addressing by hash, linear probing
    std::vector<Block> m_blocks;
    uint32_t m_blockUsed = 0;        // nodes handed out of the last block
    Node* m_freeNodes = nullptr;     // released nodes, linked through next
    int32_t m_markedStringKeys = 0;  // keys found only by walking
};

uint32_t DS_HashKey(const Value* key);

// ---- Priority queues -----------------------------------------------------

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const Value* value, const Value* priority);
    void ChangePriority(const Value* value, const Value* priority);
    Value* FindPriority(const Value* value);
    void DeleteValue(const Value* value);
    Value* FindMin();
    Value* FindMax();
    void DeleteMin(Value* out);
    void DeleteMax(Value* out);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Copy(const CDS_Priority* source);
    void WriteToString(Value* result) const;
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_valueCapacity = 0;
    Value* m_values = nullptr;
    int32_t m_priorityCapacity = 0;
    Value* m_priorities = nullptr;

private:
    int32_t Select(bool max) const;
    int32_t FindValue(const Value* value) const;
    void RemoveAt(int32_t slot, Value* out);
};

// ---- Grids ---------------------------------------------------------------

enum : int32_t { DS_OP_SET = 1, DS_OP_ADD = 2, DS_OP_MULTIPLY = 3 };

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    Value* Cell(int32_t x, int32_t y) const { return &m_cells[x + static_cast<int64_t>(y) * m_width]; }
    void SetSize(int32_t width, int32_t height);
    void SetCell(int32_t x, int32_t y, const Value* v);
    void Copy(const CDS_Grid* source);
    void Resize(int32_t width, int32_t height);
    void Clear(const Value* v);
    // Applies op at (x, y), or logs the out-of-bounds line naming gridId.
    void ApplyAt(int32_t gridId, int32_t op, int32_t x, int32_t y, const Value* operand);
    void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* operand);
    void ApplyDisk(int32_t op, double xm, double ym, double r, const Value* operand);
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t xpos, int32_t ypos);
    void GetSum(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMax(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskSum(Value* out, double xm, double ym, double r) const;
    void GetDiskMean(Value* out, double xm, double ym, double r) const;
    void GetDiskMax(Value* out, double xm, double ym, double r) const;
    void GetDiskMin(Value* out, double xm, double ym, double r) const;
    void ValueExists(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* v) const;
    void ValueX(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* v) const;
    void ValueY(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* v) const;
    void ValueDiskExists(Value* out, double xm, double ym, double r, const Value* v) const;
    void ValueDiskX(Value* out, double xm, double ym, double r, const Value* v) const;
    void ValueDiskY(Value* out, double xm, double ym, double r, const Value* v) const;
    void Sort(int32_t column, int32_t direction);
    void Shuffle();
    void WriteToString(Value* result) const;
    bool ReadFromString(const char* text, bool legacy);

    Value* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

void DS_ApplyOp(int32_t op, Value* cell, const Value* operand);

// ---- Helpers other subsystems call (main thread unless said) ---------------

int32_t DS_CreateList();
void DS_ClearList(int32_t id);
void DS_ListAddInt64(int32_t id, int64_t v);
void DS_ListAddMap(int32_t listId, int32_t mapId);
void DS_ListAddList(int32_t listId, int32_t nestedListId);
CDS_List* DS_GetList(int32_t id);

int32_t DS_CreateQueue();
// count pairs {double real, const char* text or null}: the text when given.
void DS_QueueEnqueueValues(int32_t id, int32_t count, ...);
void DS_QueueDequeue(int32_t id, Value* out);
int32_t DS_QueueSize(int32_t id);
void DS_QueueClear(int32_t id);

// Thread-safe: a new 4096-bucket map in a new slot.
int32_t DS_CreateMap();
// Thread-safe: a new slot holding `map` (made by the caller, which may fill it
// before or after; it is reachable from game code once this returns).
int32_t DS_AllocMapIndex(CDS_Map* map);
CDS_Map* DS_GetMap(int32_t id);
void DS_DestroyMap(int32_t id);
void DS_ClearMap(int32_t id);
void DS_MapAddInt(int32_t id, const char* key, int32_t v);
void DS_MapAddReal(int32_t id, const char* key, double v);
void DS_MapAddInt64(int32_t id, const char* key, int64_t v);
void DS_MapAddString(int32_t id, const char* key, const char* text);
void DS_MapAddList(int32_t id, const char* key, int32_t listId);
void DS_MapAddMap(int32_t id, const char* key, int32_t mapId);
bool DS_MapInsertReal(int32_t id, const char* key, double v);
bool DS_MapInsertString(int32_t id, const char* key, const char* text);
// count triples {const char* key, double real, const char* text or null}; a key
// given twice keeps its first value. Thread-safe.
int32_t DS_MapCreateFromPairs(int32_t count, ...);

int32_t DS_CreateGrid(int32_t width, int32_t height);
// Installs the checked (true) or the message-free (false) ds_grid_set and ds_grid_get.
void DS_InitGridAccessFunctions(bool checked);

void InitDSFunctions();
