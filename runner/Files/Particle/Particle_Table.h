// The id tables of particle types and systems: slots of records addressed by
// index, an empty slot null; a new record takes the first empty slot, else one
// slot more is added.
#pragma once

#include <cstdint>
#include <vector>

template <typename T>
T* ParticleTable_Get(const std::vector<T*>& table, int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < table.size() ? table[static_cast<size_t>(id)] : nullptr;
}

template <typename T>
int32_t ParticleTable_Add(std::vector<T*>& table) {
    size_t slot = 0;
    while (slot < table.size() && table[slot]) ++slot;
    if (slot == table.size()) table.push_back(nullptr);
    table[slot] = new T();
    return static_cast<int32_t>(slot);
}

template <typename T>
void ParticleTable_Remove(std::vector<T*>& table, int32_t id) {
    if (!ParticleTable_Get(table, id)) return;
    delete table[static_cast<size_t>(id)];
    table[static_cast<size_t>(id)] = nullptr;
}

template <typename T>
void ParticleTable_Clear(std::vector<T*>& table) {
    for (T* record : table) delete record;
    std::vector<T*>().swap(table);
}
