// The collision index: grids over the boxes of instance lists, kept exact by
// the box and list change reports.
#include "Files/Object/Collision_Grid.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"

namespace {

constexpr int32_t kMinItems = kCollisionGridMinItems;
constexpr int64_t kMaxCellsPerItem = 64;  // larger boxes go on the overflow list
constexpr size_t kMaxChanges = 1 << 16;
constexpr size_t kMaxObjects = 16;  // a grid of more objects reads every report
// About what a box laid out costs, in reports looked up.
constexpr size_t kReportsPerBoxRead = 16;
// A grid out of date lays itself out at its third question; one asked more
// than that many times while it was last in date lays itself out at once.
constexpr uint32_t kAskedForLayout = 2;
// A grid whose boxes are up to date without cells answers from them, a look
// at each box, until asked this many times; one laid out that was asked no
// more than that when a quarter of its items moved drops its cells.
constexpr uint32_t kScansForLayout = 16;

uint64_t g_ListEpoch = 1;   // moves on with every list change
uint64_t g_GridEpoch = 1;   // moves on with every list change not reported with its list
uint64_t g_Generation = 1;  // moves on when the change list is emptied
std::vector<CInstance*> g_Changes;
size_t g_ChangesReadUpTo = 0;  // some grid has read the reports below this
bool g_IndexEnabled = true;
// The grid asked for last, and its list: the same list is asked for again and again.
const void* g_LastList = nullptr;
CollisionGrid* g_LastGrid = nullptr;

// Reports taken off the front of the change list so far: report k of the
// list is report g_ChangesBase + k of the run.
uint64_t g_ChangesBase = 0;
// Per object index: the reports of its instances that are on the change list,
// each with its place in the run, in order, so that a grid of a few objects
// reads theirs only, not the change list.
struct ObjectReport {
    uint64_t place;
    const CInstance* instance;
};
std::vector<std::vector<ObjectReport>> g_ObjectReports;

// The report just put on the change list, on its object's list too.
void NoteObjectReported(const CInstance* instance) {
    const int32_t object = instance->m_objectIndex;
    if (object < 0) return;  // a grid with such an instance reads every report
    if (size_t(object) >= g_ObjectReports.size()) g_ObjectReports.resize(size_t(object) + 64);
    g_ObjectReports[size_t(object)].push_back({g_ChangesBase + g_Changes.size() - 1, instance});
}

// The object's reports from place `from` of the run on.
std::pair<const ObjectReport*, const ObjectReport*> ObjectReportsFrom(int32_t object, uint64_t from) {
    if (size_t(object) >= g_ObjectReports.size()) return {nullptr, nullptr};
    const std::vector<ObjectReport>& reports = g_ObjectReports[size_t(object)];
    const ObjectReport* end = reports.data() + reports.size();
    const ObjectReport* first = end;
    // Most grids read every step: their reports are the last few.
    while (first != reports.data() && first[-1].place >= from) --first;
    return {first, end};
}

// The objects' reports of places before the change list's first dropped.
void ForgetObjectReports() {
    for (std::vector<ObjectReport>& reports : g_ObjectReports) {
        auto kept = std::find_if(reports.begin(), reports.end(),
                                 [](const ObjectReport& r) { return r.place >= g_ChangesBase; });
        reports.erase(reports.begin(), kept);
    }
}

void ClearChanges() {
    g_ChangesBase += g_Changes.size();
    ForgetObjectReports();
    g_Changes.clear();
    g_ChangesReadUpTo = 0;
    ++g_Generation;
}

void NoteChangesRead(size_t cursor) { g_ChangesReadUpTo = std::max(g_ChangesReadUpTo, cursor); }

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
    // A grid reads an instance's box when it reads the report, so a report
    // no grid has read yet stands for every later change of that instance:
    // a second one in a row adds nothing (x and y set one after the other).
    if (g_Changes.size() > g_ChangesReadUpTo && g_Changes.back() == instance) return;
    if (g_Changes.size() >= kMaxChanges && g_Changes.size() >= ChangeLimit()) {
        // Drop what every grid in step has read; only when one lags that far
        // behind is the list emptied, and every grid then starts again.
        size_t read = g_Changes.size();
        for (auto& [list, grid] : Grids()) read = std::min(read, grid->ChangesRead());
        if (read == 0) {
            ClearChanges();
        } else {
            g_Changes.erase(g_Changes.begin(), g_Changes.begin() + std::ptrdiff_t(read));
            g_ChangesBase += read;
            ForgetObjectReports();
            g_ChangesReadUpTo = g_ChangesReadUpTo > read ? g_ChangesReadUpTo - read : 0;
            for (auto& [list, grid] : Grids()) grid->ForgetChanges(read);
        }
    }
    g_Changes.push_back(instance);
    NoteObjectReported(instance);
}

void Collision_NoteListChange() {
    ++g_ListEpoch;
    ++g_GridEpoch;
}

namespace {

// The grid made for the list, or null: the last one asked for without a search.
CollisionGrid* GridOf(const void* list) {
    if (list == g_LastList) return g_LastGrid;
    auto& grids = Grids();
    const auto found = grids.find(list);
    return found != grids.end() ? found->second.get() : nullptr;
}

void NoteListEdit(const void* list, bool append, const CInstance* instance) {
    ++g_ListEpoch;
    if (CollisionGrid* grid = GridOf(list)) grid->NoteListEdit(append, instance);
}

}  // namespace

void Collision_NoteListChanged(const void* list) {
    ++g_ListEpoch;
    if (CollisionGrid* grid = GridOf(list)) grid->NoteListChanged();
}

void Collision_NoteListAppend(const void* list, const CInstance* instance) { NoteListEdit(list, true, instance); }

void Collision_NoteListRemove(const void* list, const CInstance* instance) { NoteListEdit(list, false, instance); }

uint64_t Collision_ListEpoch() { return g_ListEpoch; }

void Collision_NoteInstanceGone(CInstance* instance) {
    ++g_ListEpoch;
    // Leaving its lists, the instance makes their grids read them again, and
    // a grid reads the change list only for the instances it holds: a report
    // of an instance gone is passed over. One deleted while still chained in
    // a room list is left by every grid.
    if (instance->m_pList) ++g_GridEpoch;
}

void Collision_NoteSpritesChanged() { ClearChanges(); }

void Collision_FreeGrids() {
    g_LastList = nullptr;
    g_LastGrid = nullptr;
    Grids().clear();
}

void Collision_SetIndexEnabled(bool enabled) { g_IndexEnabled = enabled; }

size_t CollisionGrid::ChangesRead() const {
    // A grid out of step reads the list again before it answers: it needs none.
    if (!m_usable || m_listChanged || m_epoch != g_GridEpoch || m_generation != g_Generation ||
        (m_layoutOwed && !m_boxesKnown))
        return g_Changes.size();
    return m_cursor;
}

void CollisionGrid::ForgetChanges(size_t count) { m_cursor = m_cursor >= count ? m_cursor - count : 0; }

bool CollisionGrid::Stale() const {
    return m_listChanged || !m_edits.empty() || m_epoch != g_GridEpoch || m_generation != g_Generation ||
           m_cursor != g_Changes.size();
}

void CollisionGrid::NoteListEdit(bool append, const CInstance* instance) {
    if (m_listChanged) return;
    // Followed item by item only by a grid in step with its list, and while
    // the changes are few beside it.
    if (!m_usable || m_epoch != g_GridEpoch || m_generation != g_Generation ||
        m_edits.size() >= m_items.size() / 8 + 8) {
        NoteListChanged();
        return;
    }
    m_edits.emplace_back(append, instance);
}

void CollisionGrid::NoteObjectOf(const CInstance* instance) {
    if (!m_objectsKnown) return;
    const int32_t object = instance->m_objectIndex;
    if (object < 0) m_objectsKnown = false;
    else if (std::find(m_objects.begin(), m_objects.end(), object) == m_objects.end()) m_objects.push_back(object);
    if (m_objects.size() > kMaxObjects) m_objectsKnown = false;
}

bool CollisionGrid::ApplyEdits() {
    // The list as it is now, item by item: an appended instance gets the next
    // ordinal, one taken out keeps its ordinal, gone. No appended instance is
    // looked at before every change is followed: it may be gone since.
    static std::vector<int32_t> appended;
    appended.clear();
    for (const auto& [append, instance] : m_edits) {
        if (append) {
            if (OrdinalOf(instance) >= 0) return false;  // twice in the list
            const auto ordinal = static_cast<int32_t>(m_items.size());
            m_items.push_back({const_cast<CInstance*>(instance), {}, kGone});
            if (!m_tableOwed) TableAdd(instance, ordinal);
            appended.push_back(ordinal);
            continue;
        }
        const int32_t ordinal = OrdinalOf(instance);
        if (ordinal < 0) continue;  // not in the list: it stays as it was
        Entry& item = m_items[size_t(ordinal)];
        if (!m_layoutOwed && item.place != kGone) Remove(ordinal);
        item.instance = nullptr;
        item.place = kGone;
        ++m_gone;
        if (!m_tableOwed) TableErase(instance);
        if (OrdinalOf(instance) >= 0) return false;  // it was in the list twice
    }
    m_edits.clear();
    if (m_gone > (m_items.size() - m_gone) / 4 + 16) return false;  // read whole, the gone items left out
    for (const int32_t ordinal : appended) {
        Entry& item = m_items[size_t(ordinal)];
        if (!item.instance) continue;
        if (item.instance->m_pSkeleton) return false;
        NoteObjectOf(item.instance);
        if (m_layoutOwed && !m_boxesKnown) continue;  // its box is read with the others'
        Instance_CurrentBox(item.instance, &item.box);
        if (!m_layoutOwed) Insert(ordinal);
    }
    return true;
}

template <typename Walk>
bool CollisionGrid::Sync(bool objectList, Walk walk) {
    if (!Stale()) {
        // Nothing changed since the last Sync (a grid is asked for again and
        // again between two changes): the answer of the walk below, without it.
        if (!m_usable) return false;
        if (m_objectsKnown || m_layoutOwed) return true;
    }
    if (m_objectsKnown && m_usable && !m_listChanged && m_edits.empty() && m_epoch == g_GridEpoch &&
        m_generation == g_Generation) {
        // Reports came, none of them of the grid's objects (walls asked about
        // by movers, every step): what the reading below ends in, told from
        // each object's last report alone.
        const uint64_t readTo = g_ChangesBase + m_cursor;
        bool mine = false;
        for (const int32_t object : m_objects)
            if (size_t(object) < g_ObjectReports.size() && !g_ObjectReports[size_t(object)].empty() &&
                g_ObjectReports[size_t(object)].back().place >= readTo) {
                mine = true;
                break;
            }
        if (!mine) {
            m_cursor = g_Changes.size();
            NoteChangesRead(m_cursor);
            return true;
        }
    }
    if (!m_edits.empty() && !ApplyEdits()) NoteListChanged();
    if (m_listChanged || m_epoch != g_GridEpoch || m_generation != g_Generation) {
        m_items.clear();
        m_edits.clear();
        m_gone = 0;
        m_listChanged = false;
        bool usable = true;
        m_objects.clear();
        m_objectsKnown = objectList;
        walk([&](CInstance* i) {
            if (i->m_pSkeleton) usable = false;  // skeleton boxes come from the pose at test time
            m_items.push_back({i, {}, kOverflow});
            NoteObjectOf(i);
        });
        m_usable = usable && static_cast<int32_t>(m_items.size()) >= kMinItems;
        m_epoch = g_GridEpoch;
        m_generation = g_Generation;
        m_cursor = g_Changes.size();
        NoteChangesRead(m_cursor);
        if (m_usable) {
            if (m_asked > kAskedForLayout) {
                m_layoutOwed = m_tableOwed = false;
                Rebuild();
            } else {
                m_layoutOwed = m_tableOwed = true;
                m_boxesKnown = false;
            }
            m_asked = 0;
        }
        return m_usable;
    }
    if (!m_usable) return false;
    if (m_layoutOwed && !m_boxesKnown) {
        // Every box is read when the grid answers or is laid out: no report need be.
        m_cursor = g_Changes.size();
        NoteChangesRead(m_cursor);
        return true;
    }
    // The reports of the grid's own instances: most reports are of other
    // instances, of other objects' lists, and are passed over here. The order
    // they are read in does not matter: each gives its instance's box now.
    // When there are far more reports than boxes, laying them all out again is
    // the cheaper way.
    static std::vector<int32_t> reported;
    reported.clear();
    size_t pending = g_Changes.size() - m_cursor;
    if (m_objectsKnown) {
        // Only the grid's objects' reports since it last read.
        const uint64_t readTo = g_ChangesBase + m_cursor;
        static std::vector<std::pair<const ObjectReport*, const ObjectReport*>> runs;
        runs.clear();
        pending = 0;
        for (int32_t object : m_objects) {
            const auto run = ObjectReportsFrom(object, readTo);
            if (run.first == run.second) continue;
            runs.push_back(run);
            pending += size_t(run.second - run.first);
        }
        if (pending <= kReportsPerBoxRead * m_items.size() && !m_slots.empty())
            for (const auto& [first, end] : runs) {
                for (const ObjectReport* r = first; r != end && reported.size() <= m_items.size() / 2; ++r)
                    if (const int32_t ordinal = OrdinalOf(r->instance); ordinal >= 0) reported.push_back(ordinal);
            }
        if (pending == 0) {
            m_cursor = g_Changes.size();
            NoteChangesRead(m_cursor);
            return true;
        }
    } else if (pending <= kReportsPerBoxRead * m_items.size() && !m_slots.empty()) {
        const size_t bits = 4 * m_slots.size() - 1;
        for (size_t c = m_cursor; c < g_Changes.size(); ++c) {
            // Most are told apart by the bit table alone.
            const size_t bit = HashPointer(g_Changes[c], bits);
            if (!(m_present[bit / 64] >> (bit % 64) & 1)) continue;
            if (const int32_t ordinal = OrdinalOf(g_Changes[c]); ordinal >= 0) reported.push_back(ordinal);
            if (reported.size() > m_items.size() / 2) break;  // laid out again: the rest need not be read
        }
    }
    m_cursor = g_Changes.size();
    if (pending > kReportsPerBoxRead * m_items.size() || reported.size() > m_items.size() / 2) {
        // Most boxes moved: the cells are laid out again (the list, and so the
        // ordinals, are as they were), now or when the grid is asked often.
        NoteChangesRead(m_cursor);
        if (m_asked > kAskedForLayout) {
            PlaceAll();
            m_layoutOwed = false;
        } else {
            m_layoutOwed = true;
            m_boxesKnown = false;
        }
        m_asked = 0;
        return true;
    }
    for (const int32_t ordinal : reported) {
        Entry& item = m_items[size_t(ordinal)];
        if (item.instance->m_pSkeleton) {
            // A skeleton given since the list was read: its box comes from the pose.
            m_usable = false;
            return false;
        }
        CollisionBox box;
        Instance_CurrentBox(item.instance, &box);
        if (box.left == item.box.left && box.top == item.box.top && box.right == item.box.right &&
            box.bottom == item.box.bottom)
            continue;
        if (m_layoutOwed) {
            item.box = box;
            continue;
        }
        Remove(ordinal);
        item.box = box;
        Insert(ordinal);
    }
    NoteChangesRead(m_cursor);
    if (m_layoutOwed) return true;
    // Boxes added one by one cost every query that meets their cells a second
    // look: once a quarter of the items moved, the layout is made afresh, or,
    // for a grid asked seldom, dropped. Every report read, the items' boxes
    // are the instances' now: a layout made afresh takes them as they are.
    if (m_overflow.size() > m_items.size() / 4 + 16 || m_spilled + m_takenOut > m_items.size() / 4 + 16) {
        if (m_asked > kScansForLayout) {
            PlaceAll(false);
        } else {
            m_layoutOwed = true;
            m_boxesKnown = true;
        }
        m_asked = 0;
    }
    return true;
}

bool CollisionGrid::SyncObjectList(CSLinkedList<CInstance>* list) {
    return Sync(true, [list](auto add) {
        for (auto* node = list->m_pFirst; node; node = node->m_pNext) add(node->m_pItem);
    });
}

bool CollisionGrid::SyncRoomList(InstanceList* list) {
    return Sync(false, [list](auto add) {
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNext) add(i);
    });
}

void CollisionGrid::Rebuild() {
    BuildTable();
    PlaceAll();
}

void CollisionGrid::BuildTable() {
    const size_t n = m_items.size() - m_gone;
    size_t capacity = 16;
    while (capacity < 2 * n) capacity <<= 1;
    m_slots.assign(capacity, {nullptr, -1});
    m_present.assign(capacity * 4 / 64 + 1, 0);
    for (size_t k = 0; k < m_items.size(); ++k)
        if (m_items[k].instance) TableAdd(m_items[k].instance, static_cast<int32_t>(k));
}

void CollisionGrid::TableAdd(const CInstance* instance, int32_t ordinal) {
    // Kept at most half full: made larger first when it would be fuller.
    if (2 * (m_items.size() - m_gone) > m_slots.size()) {
        BuildTable();
        if (m_items[size_t(ordinal)].instance == instance) return;  // the new table has it
    }
    const size_t capacity = m_slots.size();
    const size_t bit = HashPointer(instance, 4 * capacity - 1);
    m_present[bit / 64] |= uint64_t(1) << (bit % 64);
    size_t h = bit & (capacity - 1);
    while (m_slots[h].first) h = (h + 1) & (capacity - 1);
    m_slots[h] = {instance, ordinal};
}

void CollisionGrid::TableErase(const CInstance* instance) {
    // The entry out, and the entries after it in its run moved up where their
    // search would pass the hole (its bit in m_present stays: a bit set for
    // no item only costs a look in the table).
    const size_t mask = m_slots.size() - 1;
    size_t hole = HashPointer(instance, 4 * mask + 3) & mask;
    while (m_slots[hole].first != instance) {
        if (!m_slots[hole].first) return;
        hole = (hole + 1) & mask;
    }
    for (size_t j = (hole + 1) & mask; m_slots[j].first; j = (j + 1) & mask) {
        const size_t home = HashPointer(m_slots[j].first, 4 * mask + 3) & mask;
        // Stays when its home lies cyclically in (hole, j].
        if (((j - home) & mask) < ((j - hole) & mask)) continue;
        m_slots[hole] = m_slots[j];
        hole = j;
    }
    m_slots[hole] = {nullptr, -1};
}

void CollisionGrid::PlaceAll(bool readBoxes) {
    const size_t n = m_items.size();
    const size_t live = n - m_gone;
    // Boxes, their extent and a cell of a power of two about twice the mean box size.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    double sumW = 0, sumH = 0;
    for (Entry& item : m_items) {
        if (!item.instance) continue;
        if (readBoxes) Instance_CurrentBox(item.instance, &item.box);
        minX = std::min(minX, item.box.left);
        minY = std::min(minY, item.box.top);
        maxX = std::max(maxX, item.box.right);
        maxY = std::max(maxY, item.box.bottom);
        sumW += double(std::clamp<int64_t>(item.box.right - item.box.left + 1, 1, 4096));
        sumH += double(std::clamp<int64_t>(item.box.bottom - item.box.top + 1, 1, 4096));
    }
    if (live == 0) minX = minY = maxX = maxY = 0;
    const auto wanted = static_cast<int64_t>(2 * std::max(sumW, sumH) / double(std::max<size_t>(live, 1)));
    m_shift = 3;
    while ((int64_t(1) << m_shift) < wanted) ++m_shift;
    const int64_t maxCells = 4 * int64_t(live) + 64;
    for (;;) {
        m_columns = ((maxX - minX) >> m_shift) + 1;
        m_rows = ((maxY - minY) >> m_shift) + 1;
        if (m_columns * m_rows <= maxCells) break;
        ++m_shift;
    }
    m_minX = minX;
    m_minY = minY;
    const size_t cells = size_t(m_columns * m_rows);
    for (auto& cell : m_spill) cell.clear();
    if (!m_spill.empty()) m_spill.resize(cells);
    m_spilled = m_takenOut = 0;
    m_overflow.clear();
    // Counted, then filled from the last item back, so that every cell lists
    // its boxes in ascending ordinals.
    m_cellStart.assign(cells + 1, 0);
    // Each item's cells, found once for the count and the fill.
    static std::vector<std::array<int32_t, 4>> ranges;
    ranges.resize(n);
    size_t total = 0;
    for (size_t k = 0; k < n; ++k) {
        Entry& item = m_items[k];
        if (!item.instance) continue;  // kGone
        int64_t x0, y0, x1, y1;
        if (!FitsCells(item.box, &x0, &y0, &x1, &y1)) {
            item.place = kOverflow;
            continue;
        }
        item.place = kInCells;
        ranges[k] = {int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx) ++m_cellStart[size_t(cy * m_columns + cx)];
        total += size_t((x1 - x0 + 1) * (y1 - y0 + 1));
    }
    m_occupied.assign(cells / 64 + 1, 0);
    for (size_t c = 0; c < cells; ++c)
        if (m_cellStart[c]) m_occupied[c / 64] |= uint64_t(1) << (c % 64);
    for (size_t c = 1; c <= cells; ++c) m_cellStart[c] += m_cellStart[c - 1];
    m_cellSlots.resize(total);
    for (size_t k = n; k-- > 0;) {
        Entry& item = m_items[k];
        if (item.place != kInCells) continue;
        const CollisionBox& b = item.box;
        const Slot slot{static_cast<int32_t>(k), static_cast<int32_t>(b.left), static_cast<int32_t>(b.top),
                        static_cast<int32_t>(b.right), static_cast<int32_t>(b.bottom)};
        const auto [x0, y0, x1, y1] = ranges[k];
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx)
                m_cellSlots[size_t(--m_cellStart[size_t(cy * m_columns + cx)])] = slot;
    }
    // The overflow list in ascending ordinals too.
    for (size_t k = 0; k < n; ++k)
        if (m_items[k].place == kOverflow) m_overflow.push_back(static_cast<int32_t>(k));
}

inline bool CollisionGrid::CellRange(const CollisionBox& box, int64_t* x0, int64_t* y0, int64_t* x1,
                                     int64_t* y1) const {
    if (box.right < m_minX || box.bottom < m_minY) return false;
    *x0 = (std::max(box.left, m_minX) - m_minX) >> m_shift;
    *y0 = (std::max(box.top, m_minY) - m_minY) >> m_shift;
    *x1 = std::min((box.right - m_minX) >> m_shift, m_columns - 1);
    *y1 = std::min((box.bottom - m_minY) >> m_shift, m_rows - 1);
    return *x0 <= *x1 && *y0 <= *y1;
}

inline bool CollisionGrid::FitsCells(const CollisionBox& b, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) const {
    const bool inside = b.left >= m_minX && b.top >= m_minY && b.right < m_minX + (m_columns << m_shift) &&
                        b.bottom < m_minY + (m_rows << m_shift);
    return inside && CellRange(b, x0, y0, x1, y1) && (*x1 - *x0 + 1) * (*y1 - *y0 + 1) <= kMaxCellsPerItem;
}

bool CollisionGrid::FirstVisit(const CollisionBox& b, int64_t cx, int64_t cy, int64_t x0, int64_t y0) const {
    return cx == std::max(x0, (b.left - m_minX) >> m_shift) && cy == std::max(y0, (b.top - m_minY) >> m_shift);
}

void CollisionGrid::Insert(int32_t ordinal) {
    Entry& item = m_items[size_t(ordinal)];
    int64_t x0, y0, x1, y1;
    if (!FitsCells(item.box, &x0, &y0, &x1, &y1)) {
        item.place = kOverflow;
        m_overflow.push_back(ordinal);
        return;
    }
    item.place = kInSpill;
    ++m_spilled;
    m_spill.resize(m_cellStart.size() - 1);
    for (int64_t cy = y0; cy <= y1; ++cy)
        for (int64_t cx = x0; cx <= x1; ++cx) m_spill[size_t(cy * m_columns + cx)].push_back(ordinal);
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
    if (item.place == kOverflow) {
        drop(m_overflow);
        return;
    }
    int64_t x0, y0, x1, y1;
    if (!CellRange(item.box, &x0, &y0, &x1, &y1)) return;
    if (item.place == kInSpill) --m_spilled;
    else ++m_takenOut;
    for (int64_t cy = y0; cy <= y1; ++cy)
        for (int64_t cx = x0; cx <= x1; ++cx) {
            const size_t c = size_t(cy * m_columns + cx);
            if (item.place == kInSpill) {
                drop(m_spill[c]);
                continue;
            }
            for (int32_t s = m_cellStart[c]; s < m_cellStart[c + 1]; ++s)
                if (m_cellSlots[size_t(s)].ordinal == ordinal) m_cellSlots[size_t(s)].ordinal = -1;
        }
}

int32_t CollisionGrid::OrdinalOf(const CInstance* instance) const {
    if (m_tableOwed) {
        for (size_t k = 0; k < m_items.size(); ++k)
            if (m_items[k].instance == instance) return static_cast<int32_t>(k);
        return -1;
    }
    if (m_slots.empty()) return -1;
    const size_t mask = m_slots.size() - 1;
    const size_t bit = HashPointer(instance, 4 * mask + 3);
    if (!(m_present[bit / 64] >> (bit % 64) & 1)) return -1;
    for (size_t h = bit & mask;; h = (h + 1) & mask) {
        if (!m_slots[h].first) return -1;
        if (m_slots[h].first == instance) return m_slots[h].second;
    }
}

void CollisionGrid::LayOutOwed() {
    if (m_tableOwed) Rebuild();
    else PlaceAll(!m_boxesKnown);
    m_layoutOwed = m_tableOwed = false;
}

bool CollisionGrid::Query(const CollisionBox& box, int32_t after, std::vector<int32_t>* out) {
    out->clear();
    if (!m_usable) return false;
    ++m_asked;
    if (m_layoutOwed && m_boxesKnown && m_asked <= kScansForLayout) {
        // The items' boxes are the instances' (every report read): a look at each.
        for (size_t k = size_t(std::max(after + 1, 0)); k < m_items.size(); ++k)
            if (m_items[k].instance && Meets(m_items[k].box, box)) out->push_back(static_cast<int32_t>(k));
        return true;
    }
    if (m_layoutOwed) {
        if (!m_boxesKnown && m_asked <= kAskedForLayout) {
            // The items one by one, their boxes as the layout would take them.
            for (size_t k = size_t(std::max(after + 1, 0)); k < m_items.size(); ++k) {
                Entry& item = m_items[k];
                if (!item.instance) continue;
                if (item.instance->m_pSkeleton) {
                    // A skeleton given since the list was read: its box comes from the pose.
                    m_usable = false;
                    out->clear();
                    return false;
                }
                Instance_CurrentBox(item.instance, &item.box);
                if (Meets(item.box, box)) out->push_back(static_cast<int32_t>(k));
            }
            // Every box read now, and the ordinal table at hand to read the
            // reports with: the boxes are kept up to date from here on.
            m_boxesKnown = after < 0 && !m_tableOwed;
            return true;
        }
        for (const Entry& item : m_items)
            if (item.instance && item.instance->m_pSkeleton) {
                m_usable = false;
                return false;
            }
        LayOutOwed();
    }
    int64_t x0, y0, x1, y1;
    if (CellRange(box, &x0, &y0, &x1, &y1)) {
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(m_items.size())) return false;  // a walk is as cheap
        // A box in several cells is reported from the first of them the query visits.
        const bool oneCell = x0 == x1 && y0 == y1;
        auto take = [&](int32_t ordinal, const CollisionBox& b, int64_t cx, int64_t cy) {
            // Taken-out slots (-1) fail the first test with any `after`.
            if (ordinal > after && Meets(b, box) && (oneCell || FirstVisit(b, cx, cy, x0, y0))) out->push_back(ordinal);
        };
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx) {
                const size_t c = size_t(cy * m_columns + cx);
                if (m_occupied[c / 64] >> (c % 64) & 1)
                    for (int32_t s = m_cellStart[c], end = m_cellStart[c + 1]; s < end; ++s) {
                        const Slot& slot = m_cellSlots[size_t(s)];
                        take(slot.ordinal, {slot.left, slot.top, slot.right, slot.bottom}, cx, cy);
                    }
                if (m_spilled)
                    for (int32_t ordinal : m_spill[c]) take(ordinal, m_items[size_t(ordinal)].box, cx, cy);
            }
    }
    for (int32_t ordinal : m_overflow)
        if (ordinal > after && Meets(m_items[size_t(ordinal)].box, box)) out->push_back(ordinal);
    if (!std::is_sorted(out->begin(), out->end())) std::sort(out->begin(), out->end());
    return true;
}

namespace {

// The grid of a list, made on first use, synchronised with it.
template <typename List, typename SyncList>
CollisionGrid* GridFor(List* list, SyncList sync) {
    if (!g_IndexEnabled || !list || list->m_Count < kMinItems) return nullptr;
    CollisionGrid* grid = g_LastList == list ? g_LastGrid : nullptr;
    if (!grid) {
        auto& slot = Grids()[list];
        if (!slot) slot = std::make_unique<CollisionGrid>();
        g_LastList = list;
        g_LastGrid = grid = slot.get();
    }
    return sync(grid, list) ? grid : nullptr;
}

}  // namespace

CollisionGrid* Collision_GridForLongObjectList(CSLinkedList<CInstance>* list) {
    return GridFor(list, [](CollisionGrid* g, CSLinkedList<CInstance>* l) { return g->SyncObjectList(l); });
}

CollisionGrid* Collision_GridForRoomList(InstanceList* list) {
    return GridFor(list, [](CollisionGrid* g, InstanceList* l) { return g->SyncRoomList(l); });
}
