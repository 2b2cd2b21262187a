// ds_stack, ds_queue and ds_priority storage.
#include <vector>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Stores stacks, queues and priority queues as flat arrays of Value slots whose capacity grows to
// 16 past the entries in use, and hands back pointers into that storage. Popped, dequeued and
// deleted-by-value entries stay in their slots until overwritten, so releasing runs over the whole
// capacity rather than the live count. A returned pointer should be used before its container
// changes again, since growth can move the block. Each container can also be written as hex text
// and rebuilt from it; reading parses into temporary vectors and replaces the old contents only
// once every value has been read.
void ReleaseSlots(Value* items, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) Value_Free(&items[i]);
}

// dest's storage becomes `capacity` copies of source's slots; dest's slots past
// that are released first.
void CopySlots(Value*& dest, int32_t destCapacity, const Value* source, int32_t capacity) {
    // With 32 slots in dest and 16 in the source, slots 16 to 31 are released here and 0 to 15 are
    // overwritten below. When dest is the smaller one, the range is empty and nothing is released.
    // The block itself never shrinks.
    if (dest) ReleaseSlots(dest, capacity, destCapacity);
    dest = DS_GrowValues(dest, capacity);
    for (int32_t i = 0; i < capacity; ++i) DS_StoreValue(&dest[i], &source[i]);
}

// Takes the values read into `values` as the whole storage.
Value* AdoptValues(std::vector<Value>& values) {
    Value* items = DS_GrowValues(nullptr, static_cast<int64_t>(values.size()));
    // DS_MoveValue leaves each source undefined and owning nothing, so the clear that follows
    // drops only empty shells.
    for (size_t i = 0; i < values.size(); ++i) DS_MoveValue(&items[i], &values[i]);
    values.clear();
    return items;
}

}  // namespace

// ---- Stack ----

CDS_Stack::~CDS_Stack() { Clear(); }

// Grows only when the slots are used up: the first push makes room for 16, and the 17th finds
// m_count at 16 and raises the capacity to 32.
void CDS_Stack::Push(const Value* v) {
    if (m_count >= m_capacity) {
        m_capacity = m_count + 16;
        m_items = DS_GrowValues(m_items, m_capacity);
    }
    DS_StoreValue(&m_items[m_count], v);
    ++m_count;
}

// Lowers the count but releases nothing, so the returned slot is still readable. With three values
// it returns slot 2, which the next Push overwrites. An empty stack gives null.
Value* CDS_Stack::Pop() {
    if (m_count == 0) return nullptr;
    return &m_items[--m_count];
}

Value* CDS_Stack::Top() { return m_count == 0 ? nullptr : &m_items[m_count - 1]; }

void CDS_Stack::Clear() {
    // Popped values stay in their slots until overwritten: release them too.
    if (m_items) ReleaseSlots(m_items, 0, m_capacity);
    MemoryManager_Free(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void CDS_Stack::Copy(const CDS_Stack* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Copies every slot up to the source's capacity, popped ones included, so that m_capacity
    // still describes initialised slots. CopySlots needs the old m_capacity, which is why the
    // fields change afterwards.
    CopySlots(m_items, m_capacity, source->m_items, source->m_capacity);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
}

// Writes the version, the count and then the live values from bottom to top; popped leftovers are
// not stored.
void CDS_Stack::WriteToString(Value* result) const {
    CStream s(0);
    s.WriteInteger(DS_VERSION_STACK);
    s.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_items[i]);
    DS_StreamToResult(&s, result);
}

// Returns false with the stack untouched if the text, the version, the count or a value is
// refused, because Clear runs only after DS_ReadValues has succeeded.
bool CDS_Stack::ReadFromString(const char* text, bool legacy) {
    CStream s(0);
    if (!DS_DecodeHexText(text, &s) || s.ReadInteger() != DS_VERSION_STACK) return false;
    if (s.GetSize() - s.GetPosition() < 4) return false;
    int32_t count = s.ReadInteger();
    std::vector<Value> values;
    if (!DS_ReadValues(&s, count, legacy, &values)) return false;
    Clear();
    m_items = AdoptValues(values);
    // The rebuilt storage has no spare slots, so the next Push goes through DS_GrowValues.
    m_count = m_capacity = count;
    return true;
}

// ---- Queue ----

CDS_Queue::~CDS_Queue() {
    // Clear releases the values but keeps the block, so the block needs its own free here.
    Clear();
    MemoryManager_Free(m_items);
}

// Appends at m_end. Slots before m_head are not reused until Dequeue compacts the queue, so m_end
// can reach the capacity while few values are live.
void CDS_Queue::Enqueue(const Value* v) {
    if (m_end >= m_capacity) {
        m_capacity = m_end + 16;
        m_items = DS_GrowValues(m_items, m_capacity);
    }
    DS_StoreValue(&m_items[m_end], v);
    ++m_end;
}

Value* CDS_Queue::Dequeue() {
    if (m_head == m_end) return nullptr;
    int32_t taken = m_head++;
    // Being past half of m_end keeps the copied ranges apart. With m_head now 17 and m_end 33, the
    // 16 live values go from slots 17 to 32 into 0 to 15, and the taken slot 16 is left alone.
    if (m_head > 16 && m_head > m_end / 2) {
        // Compact: the live values move to the front. The copies stop short of
        // the slot just dequeued, which the caller still reads.
        int32_t live = m_end - m_head;
        for (int32_t i = 0; i < live; ++i) DS_StoreValue(&m_items[i], &m_items[m_head + i]);
        m_end = live;
        m_head = 0;
    }
    return &m_items[taken];
}

Value* CDS_Queue::Head() { return m_head == m_end ? nullptr : &m_items[m_head]; }
Value* CDS_Queue::Tail() { return m_head == m_end ? nullptr : &m_items[m_end - 1]; }

// Unlike the stack, keeps m_items allocated. With m_capacity at 0 the next Enqueue asks
// DS_GrowValues for 16 slots, which returns the same block if it is large enough.
void CDS_Queue::Clear() {
    if (m_items) ReleaseSlots(m_items, 0, m_capacity);
    m_end = m_head = m_capacity = 0;
}

void CDS_Queue::Copy(const CDS_Queue* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    CopySlots(m_items, m_capacity, source->m_items, source->m_capacity);
    m_end = source->m_end;
    m_head = source->m_head;
    m_capacity = source->m_capacity;
}

// Stores all slots up to the capacity, dequeued ones included, so that the saved head and end
// remain correct indexes when read back.
void CDS_Queue::WriteToString(Value* result) const {
    CStream s(0);
    s.WriteInteger(DS_VERSION_QUEUE);
    s.WriteInteger(m_end);
    s.WriteInteger(m_head);
    s.WriteInteger(m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) DS_WriteValue(&s, &m_items[i]);
    DS_StreamToResult(&s, result);
}

bool CDS_Queue::ReadFromString(const char* text, bool legacy) {
    CStream s(0);
    if (!DS_DecodeHexText(text, &s) || s.ReadInteger() != DS_VERSION_QUEUE) return false;
    // The end, head and capacity words take four bytes each.
    if (s.GetSize() - s.GetPosition() < 12) return false;
    int32_t end = s.ReadInteger();
    int32_t head = s.ReadInteger();
    int32_t capacity = s.ReadInteger();
    // The live range must lie inside the stored slots.
    if (head < 0 || end < head || end > capacity) return false;
    std::vector<Value> values;
    if (!DS_ReadValues(&s, capacity, legacy, &values)) return false;
    // Clear leaves the old block in place, so it must be freed before m_items is replaced.
    Clear();
    MemoryManager_Free(m_items);
    m_items = AdoptValues(values);
    m_end = end;
    m_head = head;
    m_capacity = capacity;
    return true;
}

// ---- Priority queue ----

CDS_Priority::~CDS_Priority() { Clear(); }

// A value and its priority share one index across two parallel arrays. Both arrays grow together,
// and entries are kept in arrival order, unsorted.
void CDS_Priority::Add(const Value* value, const Value* priority) {
    if (m_count >= m_valueCapacity) {
        m_valueCapacity = m_priorityCapacity = m_count + 16;
        m_values = DS_GrowValues(m_values, m_valueCapacity);
        m_priorities = DS_GrowValues(m_priorities, m_priorityCapacity);
    }
    DS_StoreValue(&m_values[m_count], value);
    DS_StoreValue(&m_priorities[m_count], priority);
    ++m_count;
}

// Linear search that returns the first match, so of several equal values only the earliest slot is
// found. Numbers match within DS_Precision, not only when identical.
int32_t CDS_Priority::FindValue(const Value* value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_CompareValues(&m_values[i], value) == 0) return i;
    return -1;
}

void CDS_Priority::ChangePriority(const Value* value, const Value* priority) {
    int32_t i = FindValue(value);
    if (i >= 0) DS_StoreValue(&m_priorities[i], priority);
}

Value* CDS_Priority::FindPriority(const Value* value) {
    int32_t i = FindValue(value);
    return i >= 0 ? &m_priorities[i] : nullptr;
}

// Removes just the first match and fills its place with the last entry, so slot order is not kept:
// deleting slot 1 of 4 moves slot 3 into slot 1.
void CDS_Priority::DeleteValue(const Value* value) {
    int32_t i = FindValue(value);
    if (i < 0) return;
    int32_t last = m_count - 1;
    if (i != last) {
        DS_StoreValue(&m_values[i], &m_values[last]);
        DS_StoreValue(&m_priorities[i], &m_priorities[last]);
    }
    // The last slots keep their values until overwritten or cleared.
    --m_count;
}

// Scans all priorities and returns the index of the extreme one. The strict test keeps the lowest
// index on ties: priorities 5, 2, 2 give index 1 for the minimum. Callers must rule out an empty
// queue, for which this would still return 0.
int32_t CDS_Priority::Select(bool max) const {
    int32_t best = 0;
    for (int32_t j = 1; j < m_count; ++j) {
        int32_t c = DS_CompareValues(&m_priorities[j], &m_priorities[best]);
        if (max ? c > 0 : c < 0) best = j;
    }
    return best;
}

Value* CDS_Priority::FindMin() { return m_count == 0 ? nullptr : &m_values[Select(false)]; }
Value* CDS_Priority::FindMax() { return m_count == 0 ? nullptr : &m_values[Select(true)]; }

// Copies the value to out before releasing its slot, then moves the last entry into the gap. The
// gap must be released first because DS_MoveValue overwrites its target without freeing it.
void CDS_Priority::RemoveAt(int32_t best, Value* out) {
    Value_Copy(out, &m_values[best]);
    Value_Free(&m_values[best]);
    Value_Free(&m_priorities[best]);
    int32_t last = m_count - 1;
    if (best != last) {
        DS_MoveValue(&m_values[best], &m_values[last]);
        DS_MoveValue(&m_priorities[best], &m_priorities[last]);
        m_values[best].flags = m_values[last].flags;
        m_priorities[best].flags = m_priorities[last].flags;
    }
    m_values[last].kind = VALUE_REAL;
    m_priorities[last].kind = VALUE_REAL;
    --m_count;
}

// Sets out to 0 first, so an empty queue yields the number 0.
void CDS_Priority::DeleteMin(Value* out) {
    Value_SetReal(out, 0.0);
    if (m_count > 0) RemoveAt(Select(false), out);
}

void CDS_Priority::DeleteMax(Value* out) {
    Value_SetReal(out, 0.0);
    if (m_count > 0) RemoveAt(Select(true), out);
}

void CDS_Priority::Clear() {
    if (m_values) ReleaseSlots(m_values, 0, m_valueCapacity);
    if (m_priorities) ReleaseSlots(m_priorities, 0, m_priorityCapacity);
    MemoryManager_Free(m_values);
    MemoryManager_Free(m_priorities);
    m_values = m_priorities = nullptr;
    m_count = m_valueCapacity = m_priorityCapacity = 0;
}

void CDS_Priority::Copy(const CDS_Priority* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    CopySlots(m_values, m_valueCapacity, source->m_values, source->m_valueCapacity);
    CopySlots(m_priorities, m_priorityCapacity, source->m_priorities, source->m_priorityCapacity);
    m_count = source->m_count;
    m_valueCapacity = source->m_valueCapacity;
    m_priorityCapacity = source->m_priorityCapacity;
}

// Priorities come before values in the stream, and ReadFromString relies on that order.
void CDS_Priority::WriteToString(Value* result) const {
    CStream s(0);
    s.WriteInteger(DS_VERSION_PRIORITY);
    s.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_values[i]);
    DS_StreamToResult(&s, result);
}

bool CDS_Priority::ReadFromString(const char* text, bool legacy) {
    CStream s(0);
    if (!DS_DecodeHexText(text, &s) || s.ReadInteger() != DS_VERSION_PRIORITY) return false;
    if (s.GetSize() - s.GetPosition() < 4) return false;
    int32_t count = s.ReadInteger();
    // Each entry needs two values of at least four bytes each, so a count of 3 requires 24 bytes.
    // The 64-bit product cannot overflow.
    if (count < 0 || static_cast<int64_t>(count) * 8 > s.GetSize() - s.GetPosition()) return false;
    std::vector<Value> priorities, values;
    if (!DS_ReadValues(&s, count, legacy, &priorities)) return false;
    if (!DS_ReadValues(&s, count, legacy, &values)) {
        // The priorities were already read and will not be adopted on this path, so they are
        // released here.
        DS_FreeValues(&priorities);
        return false;
    }
    Clear();
    m_priorities = AdoptValues(priorities);
    m_values = AdoptValues(values);
    m_count = m_valueCapacity = m_priorityCapacity = count;
    return true;
}
