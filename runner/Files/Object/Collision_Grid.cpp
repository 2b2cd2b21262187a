// The collision index: grids over the boxes of instance lists, kept exact by
// the box and list change reports.
#include "Files/Object/Collision_Grid.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"

namespace {

constexpr int32_t kMinItems = 32;        // shorter lists are walked
constexpr int64_t kMaxCellsPerItem = 64;  // larger boxes go on the overflow list
constexpr size_t kMaxChanges = 1 << 16;

uint64_t g_ListEpoch = 1;   // moves on with every list change
uint64_t g_Generation = 1;  // moves on when the change list is emptied
std::vector<CInstance*> g_Changes;
bool g_IndexEnabled = true;

std::unordered_map<const void*, std::unique_ptr<CollisionGrid>>& Grids() {
    static std::unordered_map<const void*, std::unique_ptr<CollisionGrid>> grids;
    return grids;
}

size_t HashPointer(const CInstance* p, size_t mask) {
    auto v = reinterpret_cast<uintptr_t>(p);
    v ^= v >> 17;
    v *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(v >> 20) & mask;
}

bool Meets(const CollisionBox& a, const CollisionBox& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

// The change list may hold a few reports per instance of every grid between
// two collision passes before it is cut.
size_t ChangeLimit() {
    size_t items = 0;
    for (auto& [list, grid] : Grids()) items += size_t(grid->Count());
    return std::max(kMaxChanges, 4 * items);
}

void Collision_NoteBoxChange(CInstance* instance) {
    if (g_Changes.size() >= kMaxChanges && g_Changes.size() >= ChangeLimit()) {
        // Drop what every grid in step has read; only when one lags that far
        // behind is the list emptied, and every grid then starts again.
        size_t read = g_Changes.size();
        for (auto& [list, grid] : Grids()) read = std::min(read, grid->ChangesRead());
        if (read == 0) {
            g_Changes.clear();
            ++g_Generation;
        } else {
            g_Changes.erase(g_Changes.begin(), g_Changes.begin() + std::ptrdiff_t(read));
            for (auto& [list, grid] : Grids()) grid->ForgetChanges(read);
        }
    }
    g_Changes.push_back(instance);
}

void Collision_NoteListChange() { ++g_ListEpoch; }
uint64_t Collision_ListEpoch() { return g_ListEpoch; }

void Collision_NoteInstanceGone(CInstance*) {
    // The change list may hold the instance: nothing may read it again.
    ++g_ListEpoch;
    g_Changes.clear();
    ++g_Generation;
}

void Collision_NoteSpritesChanged() {
    g_Changes.clear();
    ++g_Generation;
}

void Collision_FreeGrids() { Grids().clear(); }

void Collision_SetIndexEnabled(bool enabled) { g_IndexEnabled = enabled; }

size_t CollisionGrid::ChangesRead() const {
    // A grid out of step reads the list again before it answers: it needs none.
    if (!m_usable || m_epoch != g_ListEpoch || m_generation != g_Generation) return g_Changes.size();
    return m_cursor;
}

void CollisionGrid::ForgetChanges(size_t count) { m_cursor = m_cursor >= count ? m_cursor - count : 0; }

bool CollisionGrid::Stale() const {
    return m_epoch != g_ListEpoch || m_generation != g_Generation || m_cursor != g_Changes.size();
}

template <typename Walk>
bool CollisionGrid::Sync(const void*, Walk walk) {
    if (m_epoch != g_ListEpoch || m_generation != g_Generation) {
        m_items.clear();
        bool usable = true;
        walk([&](CInstance* i) {
            if (i->m_pSkeleton) usable = false;  // skeleton boxes come from the pose at test time
            m_items.push_back({i, {}, false});
        });
        m_usable = usable && static_cast<int32_t>(m_items.size()) >= kMinItems;
        m_epoch = g_ListEpoch;
        m_generation = g_Generation;
        m_cursor = g_Changes.size();
        if (m_usable) Rebuild();
        return m_usable;
    }
    if (!m_usable) return false;
    const size_t pending = g_Changes.size() - m_cursor;
    if (pending > m_items.size() / 2) {
        // Most boxes moved: the cells are laid out again (the list, and so the
        // ordinals, are as they were).
        m_cursor = g_Changes.size();
        PlaceAll();
        return true;
    }
    for (; m_cursor < g_Changes.size(); ++m_cursor) {
        const int32_t ordinal = OrdinalOf(g_Changes[m_cursor]);
        if (ordinal < 0) continue;
        Entry& item = m_items[size_t(ordinal)];
        CollisionBox box;
        Instance_CurrentBox(item.instance, &box);
        if (box.left == item.box.left && box.top == item.box.top && box.right == item.box.right &&
            box.bottom == item.box.bottom)
            continue;
        Remove(ordinal);
        item.box = box;
        Insert(ordinal);
    }
    if (m_overflow.size() > m_items.size() / 4 + 16) Rebuild();
    return true;
}

bool CollisionGrid::SyncObjectList(CSLinkedList<CInstance>* list) {
    return Sync(list, [list](auto add) {
        for (auto* node = list->m_pFirst; node; node = node->m_pNext) add(node->m_pItem);
    });
}

bool CollisionGrid::SyncRoomList(InstanceList* list) {
    return Sync(list, [list](auto add) {
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNext) add(i);
    });
}

void CollisionGrid::Rebuild() {
    const size_t n = m_items.size();
    // The instance -> ordinal table.
    size_t capacity = 16;
    while (capacity < 2 * n) capacity <<= 1;
    m_slots.assign(capacity, {nullptr, -1});
    for (size_t k = 0; k < n; ++k) {
        size_t h = HashPointer(m_items[k].instance, capacity - 1);
        while (m_slots[h].first) h = (h + 1) & (capacity - 1);
        m_slots[h] = {m_items[k].instance, static_cast<int32_t>(k)};
    }
    PlaceAll();
}

void CollisionGrid::PlaceAll() {
    const size_t n = m_items.size();
    // Boxes, their extent and a cell about twice the mean box size.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    double sumW = 0, sumH = 0;
    for (Entry& item : m_items) {
        Instance_CurrentBox(item.instance, &item.box);
        minX = std::min(minX, item.box.left);
        minY = std::min(minY, item.box.top);
        maxX = std::max(maxX, item.box.right);
        maxY = std::max(maxY, item.box.bottom);
        sumW += double(std::clamp<int64_t>(item.box.right - item.box.left + 1, 1, 4096));
        sumH += double(std::clamp<int64_t>(item.box.bottom - item.box.top + 1, 1, 4096));
    }
    m_cellSize = std::max<int64_t>(8, static_cast<int64_t>(2 * std::max(sumW, sumH) / double(std::max<size_t>(n, 1))));
    const int64_t maxCells = 4 * int64_t(n) + 64;
    for (;;) {
        m_columns = (maxX - minX) / m_cellSize + 1;
        m_rows = (maxY - minY) / m_cellSize + 1;
        if (m_columns * m_rows <= maxCells) break;
        m_cellSize *= 2;
    }
    m_minX = minX;
    m_minY = minY;
    for (auto& cell : m_cells) cell.clear();
    m_cells.resize(size_t(m_columns * m_rows));
    m_overflow.clear();
    m_seen.assign(n, 0);
    m_queryStamp = 0;
    for (size_t k = 0; k < n; ++k) Insert(static_cast<int32_t>(k));
}

bool CollisionGrid::CellRange(const CollisionBox& box, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) const {
    *x0 = (std::max(box.left, m_minX) - m_minX) / m_cellSize;
    *y0 = (std::max(box.top, m_minY) - m_minY) / m_cellSize;
    *x1 = std::min((box.right - m_minX) / m_cellSize, m_columns - 1);
    *y1 = std::min((box.bottom - m_minY) / m_cellSize, m_rows - 1);
    return box.right >= m_minX && box.bottom >= m_minY && *x0 <= *x1 && *y0 <= *y1;
}

void CollisionGrid::Insert(int32_t ordinal) {
    Entry& item = m_items[size_t(ordinal)];
    const CollisionBox& b = item.box;
    const bool inside = b.left >= m_minX && b.top >= m_minY && b.right < m_minX + m_columns * m_cellSize &&
                        b.bottom < m_minY + m_rows * m_cellSize;
    int64_t x0, y0, x1, y1;
    if (!inside || !CellRange(b, &x0, &y0, &x1, &y1) || (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCellsPerItem) {
        item.overflow = true;
        m_overflow.push_back(ordinal);
        return;
    }
    item.overflow = false;
    for (int64_t cy = y0; cy <= y1; ++cy)
        for (int64_t cx = x0; cx <= x1; ++cx) m_cells[size_t(cy * m_columns + cx)].push_back(ordinal);
}

void CollisionGrid::Remove(int32_t ordinal) {
    Entry& item = m_items[size_t(ordinal)];
    auto drop = [ordinal](std::vector<int32_t>& v) {
        auto it = std::find(v.begin(), v.end(), ordinal);
        if (it != v.end()) {
            *it = v.back();
            v.pop_back();
        }
    };
    if (item.overflow) {
        drop(m_overflow);
        return;
    }
    int64_t x0, y0, x1, y1;
    if (!CellRange(item.box, &x0, &y0, &x1, &y1)) return;
    for (int64_t cy = y0; cy <= y1; ++cy)
        for (int64_t cx = x0; cx <= x1; ++cx) drop(m_cells[size_t(cy * m_columns + cx)]);
}

int32_t CollisionGrid::OrdinalOf(const CInstance* instance) const {
    if (m_slots.empty()) return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t h = HashPointer(instance, mask);; h = (h + 1) & mask) {
        if (!m_slots[h].first) return -1;
        if (m_slots[h].first == instance) return m_slots[h].second;
    }
}

bool CollisionGrid::Query(const CollisionBox& box, int32_t after, std::vector<int32_t>* out) {
    out->clear();
    if (!m_usable) return false;
    if (++m_queryStamp == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_queryStamp = 1;
    }
    auto consider = [&](int32_t ordinal) {
        if (ordinal <= after || m_seen[size_t(ordinal)] == m_queryStamp) return;
        m_seen[size_t(ordinal)] = m_queryStamp;
        if (Meets(m_items[size_t(ordinal)].box, box)) out->push_back(ordinal);
    };
    int64_t x0, y0, x1, y1;
    if (CellRange(box, &x0, &y0, &x1, &y1)) {
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(m_items.size())) return false;  // a walk is as cheap
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx)
                for (int32_t ordinal : m_cells[size_t(cy * m_columns + cx)]) consider(ordinal);
    }
    for (int32_t ordinal : m_overflow) consider(ordinal);
    std::sort(out->begin(), out->end());
    return true;
}

CollisionGrid* Collision_GridForObjectList(CSLinkedList<CInstance>* list) {
    if (!g_IndexEnabled || !list || list->m_Count < kMinItems) return nullptr;
    auto& grid = Grids()[list];
    if (!grid) grid = std::make_unique<CollisionGrid>();
    return grid->SyncObjectList(list) ? grid.get() : nullptr;
}

CollisionGrid* Collision_GridForRoomList(InstanceList* list) {
    if (!g_IndexEnabled || !list || list->m_Count < kMinItems) return nullptr;
    auto& grid = Grids()[list];
    if (!grid) grid = std::make_unique<CollisionGrid>();
    return grid->SyncRoomList(list) ? grid.get() : nullptr;
}
