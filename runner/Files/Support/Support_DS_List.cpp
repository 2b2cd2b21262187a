// ds_list storage.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Base/Random.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

std::atomic<uint32_t> g_DSSerial{0};

uint32_t DS_NextSerial() {
    uint32_t s;
    do s = ++g_DSSerial;
    while (s == 0);
    return s;
}

namespace {

// The serial of the structure a marked value names now (0 when there is none).
uint32_t SerialOf(double real, uint32_t mark) {
    int32_t id = Common_TruncToInt32(real);
    if (mark & DS_MARK_MAP) {
        CDS_Map* m = DS_GetMap(id);
        return m ? m->m_serial : 0;
    }
    CDS_List* l = g_DSLists.Get(id);
    return l ? l->m_serial : 0;
}

void RawMove(Value* dst, const Value* src) {
    std::memcpy(static_cast<void*>(dst), static_cast<const void*>(src), sizeof(Value));
}

// Largest position a list may grow to (keeps count + 16 inside int32).
constexpr int32_t MAX_POSITION = INT32_MAX - 32;

}  // namespace

CDS_List::CDS_List() : m_serial(DS_NextSerial()) {}

CDS_List::~CDS_List() {
    // Reals and other plain elements hold nothing to release: only a list with a
    // text, an array or a nested structure in it needs the element walk of Clear.
    for (int32_t i = 0; i < m_count; ++i) {
        const uint32_t kind = m_items[i].kind;
        const uint32_t plain = kind & VALUE_KIND_MASK;
        if ((kind & DS_MARKS) != 0 || plain == VALUE_STRING || plain == VALUE_ARRAY) {
            Clear();
            break;
        }
    }
    MemoryManager_Free(m_items);
}

void CDS_List::Reserve(int32_t slots) {
    m_capacity = slots;
    m_items = DS_GrowValues(m_items, slots);
}

void CDS_List::Add(const Value* v) {
    if (m_count >= m_capacity) Reserve(m_count + std::max(m_capacity / 8, 16));
    Value* slot = &m_items[m_count];
    const uint32_t from = v->Kind(), to = slot->Kind();
    if (from != VALUE_STRING && from != VALUE_ARRAY && to != VALUE_STRING && to != VALUE_ARRAY) {
        // Nothing to copy or release but the bits: DS_StoreValue without the calls.
        slot->v64 = v->v64;
        slot->kind = v->kind;
        slot->flags = (v->kind & DS_MARKS) ? v->flags : 0;
    } else {
        DS_StoreValue(slot, v);
    }
    ++m_count;
}

void CDS_List::Insert(int32_t position, const Value* v) {
    if (position < 0 || position > m_count || m_count >= MAX_POSITION) return;
    if (m_count >= m_capacity) Reserve(m_count + 16);
    std::memmove(static_cast<void*>(&m_items[position + 1]), &m_items[position],
                 static_cast<size_t>(m_count - position) * sizeof(Value));
    m_items[position].kind = VALUE_UNDEFINED;  // its old bits moved up
    m_items[position].v64 = 0;
    DS_StoreValue(&m_items[position], v);
    ++m_count;
}

void CDS_List::Set(int32_t position, const Value* v, Value* out) {
    if (position < 0 || position >= MAX_POSITION) return;
    if (position >= m_count) m_count = position + 1;
    if (m_count >= m_capacity) Reserve(m_count + 16);
    if (out) {
        Value_Copy(out, &m_items[position]);
    }
    DS_StoreValue(&m_items[position], v);
}

void CDS_List::Replace(int32_t position, const Value* v) {
    if (position < 0 || position >= m_count) return;
    DS_StoreValue(&m_items[position], v);
}

void CDS_List::Delete(int32_t position) {
    if (position < 0 || position >= m_count) return;
    Value_Free(&m_items[position]);
    std::memmove(static_cast<void*>(&m_items[position]), &m_items[position + 1],
                 static_cast<size_t>(m_count - position - 1) * sizeof(Value));
    // The vacated slot keeps the upper half of the payload as a real.
    Value* last = &m_items[m_count - 1];
    uint64_t bits;
    std::memcpy(&bits, &last->v64, 8);
    bits &= 0xFFFFFFFF00000000ull;
    std::memcpy(&last->v64, &bits, 8);
    last->kind = VALUE_REAL;
    last->flags = 0;
    --m_count;
}

int32_t CDS_List::Find(const Value* v) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (DS_CompareValues(&m_items[i], v) == 0) return i;
    return -1;
}

Value* CDS_List::Get(int32_t position) const {
    return position >= 0 && position < m_count ? &m_items[position] : nullptr;
}

void CDS_List::Sort(bool ascending) { DS_SortValues(m_items, m_count, ascending); }

void CDS_List::Shuffle() {
    for (int64_t round = 0, rounds = 8 * static_cast<int64_t>(m_count); round < rounds; ++round) {
        int32_t i = static_cast<int32_t>(Random_Int(m_count));
        int32_t j = static_cast<int32_t>(Random_Int(m_count));
        Value t;
        RawMove(&t, &m_items[i]);
        RawMove(&m_items[i], &m_items[j]);
        RawMove(&m_items[j], &t);
    }
}

std::vector<Value> CDS_List::TakeElements() {
    std::vector<Value> taken(static_cast<size_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i) {
        RawMove(&taken[i], &m_items[i]);
        m_items[i].kind = VALUE_UNDEFINED;
        m_items[i].v64 = 0;
        m_items[i].flags = 0;
    }
    m_count = 0;
    return taken;
}

void CDS_List::DestroyElements(std::vector<Value>& taken) {
    for (auto& v : taken) DS_DestroyNested(&v);
    for (auto& v : taken) Value_Free(&v);
}

void CDS_List::Clear() {
    bool owns = false;
    for (int32_t i = 0; i < m_count && !owns; ++i) owns = (m_items[i].kind & DS_MARKS) != 0;
    if (!owns) {
        for (int32_t i = 0; i < m_count; ++i) Value_Free(&m_items[i]);
        m_count = 0;
        return;
    }
    // The elements are taken out first: destroying a nested structure may come
    // back to this list (a list owning itself, or a cycle) and must find it
    // empty; nothing of the list is touched after that.
    std::vector<Value> taken = TakeElements();
    DestroyElements(taken);
}

void CDS_List::Copy(const CDS_List* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    for (int32_t i = source->m_capacity; i < m_capacity; ++i) Value_Free(&m_items[i]);
    m_items = DS_GrowValues(m_items, source->m_capacity);
    for (int32_t i = 0; i < source->m_capacity; ++i) DS_StoreValue(&m_items[i], &source->m_items[i]);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
}

bool CDS_List::Mark(int32_t position, uint32_t mark) {
    if (position < 0 || position >= m_count) return false;
    Value* v = &m_items[position];
    v->kind |= mark;
    v->flags = SerialOf(v->real, v->kind & DS_MARKS);
    return true;
}

void CDS_List::AddNested(int32_t id, uint32_t mark) {
    Value v;
    v.real = id;
    Add(&v);
    Mark(m_count - 1, mark);
}

void CDS_List::WriteToString(Value* result) const {
    CStream s(0);
    s.WriteInteger(DS_VERSION_LIST);
    s.WriteInteger(m_count);
    for (int32_t i = 0; i < m_count; ++i) DS_WriteValue(&s, &m_items[i]);
    DS_StreamToResult(&s, result);
}

bool CDS_List::ReadFromString(const char* text, bool legacy) {
    CStream s(0);
    if (!DS_DecodeHexText(text, &s) || s.ReadInteger() != DS_VERSION_LIST) return false;
    if (s.GetSize() - s.GetPosition() < 4) return false;
    int32_t count = s.ReadInteger();
    std::vector<Value> values;
    if (!DS_ReadValues(&s, count, legacy, &values)) return false;
    std::vector<Value> old = TakeElements();
    MemoryManager_Free(m_items);
    m_items = DS_GrowValues(nullptr, count);
    for (int32_t i = 0; i < count; ++i) DS_MoveValue(&m_items[i], &values[static_cast<size_t>(i)]);
    m_count = m_capacity = count;
    // Last: the old elements' nested structures may include this list.
    DestroyElements(old);
    return true;
}
