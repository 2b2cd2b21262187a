// The id tables of particle types and systems: slots of records addressed by
// index, an empty slot null; a new record takes the lowest empty slot, else one
// slot more is added. The empty slots are kept in a min-heap, so making a
// record costs O(log n) however many records the table holds.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <vector>

template <typename T>
struct ParticleTable {
    std::vector<T*> slots;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> empty;
};

template <typename T>
T* ParticleTable_Get(const std::vector<T*>& slots, int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < slots.size() ? slots[static_cast<size_t>(id)] : nullptr;
}

template <typename T>
T* ParticleTable_Get(const ParticleTable<T>& table, int32_t id) {
    return ParticleTable_Get(table.slots, id);
}

template <typename T>
int32_t ParticleTable_Add(ParticleTable<T>& table) {
    size_t slot = table.slots.size();
    if (!table.empty.empty()) {
        slot = table.empty.top();
        table.empty.pop();
    } else {
        table.slots.push_back(nullptr);
    }
    table.slots[slot] = new T();
    return static_cast<int32_t>(slot);
}

template <typename T>
void ParticleTable_Remove(ParticleTable<T>& table, int32_t id) {
    if (!ParticleTable_Get(table, id)) return;
    delete table.slots[static_cast<size_t>(id)];
    table.slots[static_cast<size_t>(id)] = nullptr;
    table.empty.push(static_cast<size_t>(id));
}

template <typename T>
void ParticleTable_Clear(ParticleTable<T>& table) {
    for (T* record : table.slots) delete record;
    table = ParticleTable<T>();
}
