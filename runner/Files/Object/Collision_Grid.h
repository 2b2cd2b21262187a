// The collision index: a uniform grid over the bounding boxes of the
// instances of one list (an object's instance list or a room's active list),
// so that a collision question visits only the instances whose boxes meet the
// box asked about, in list order, and the first hit is the plain walk's.
//
// The grid is kept exact by reports: every assignment of an instance's box-
// dirty flag (BboxDirtyFlag) puts the instance on a change list the grids read
// before they answer (a grid of a few objects reads only its objects' reports),
// an instance appended to an object's list or taken out of it is followed item
// by item, and any other change of an instance list (re-ordered, or deleted
// with it) makes the grid of that list rebuild; a change reported without its
// list makes every grid rebuild. A grid's box of an
// instance is the box the collision tests would use at that moment: the
// cached box, or the one Compute_BoundingBox would make when it is dirty.
// So two reports add nothing over one: a report is left out when the same
// instance's is the last one and unread, and when a dirty box is computed.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/SLinkedList.h"

class CInstance;
struct InstanceList;

struct CollisionBox {
    int64_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

// A change of some instance list, or of lists not named: every grid reads its list again.
void Collision_NoteListChange();
// A change of one instance list (an object's or a room's): only its grid reads it again.
void Collision_NoteListChanged(const void* list);
// An object's list about to have the instance added at its end, or its first
// node of the instance taken out (nothing, when it holds none): its grid
// follows the change item by item where it can.
void Collision_NoteListAppend(const void* list, const CInstance* instance);
void Collision_NoteListRemove(const void* list, const CInstance* instance);
// Moves on with every change of a room or object instance list.
uint64_t Collision_ListEpoch();
void Collision_NoteInstanceGone(CInstance* instance);
// A sprite's box or origin changed: every grid is rebuilt.
void Collision_NoteSpritesChanged();
// Drops every grid (the lists they were made from go away).
void Collision_FreeGrids();

// The box an instance's tests would use now; nothing is written.
void Instance_CurrentBox(const CInstance* instance, CollisionBox* box);

class CollisionGrid {
public:
    // Up to date with the list; false when the grid cannot answer for it (the
    // caller walks the list).
    bool SyncObjectList(CSLinkedList<CInstance>* list);
    bool SyncRoomList(InstanceList* list);
    // The ordinals (positions in the list) above `after` whose boxes meet
    // `box`, ascending. False when the grid cannot answer this box (the
    // caller walks the list from after + 1).
    bool Query(const CollisionBox& box, int32_t after, std::vector<int32_t>* out);
    // Ordinals run up to Count(); an item taken out of the list since the grid
    // last read it whole keeps its ordinal, and Item gives null for it (the
    // others keep theirs, so that ordinals stay in list order).
    int32_t Count() const { return static_cast<int32_t>(m_items.size()); }
    CInstance* Item(int32_t ordinal) const { return m_items[static_cast<size_t>(ordinal)].instance; }
    // The ordinal of an instance, -1 when it is not in the list.
    int32_t OrdinalOf(const CInstance* instance) const;
    // True when boxes or the list changed since the last Sync.
    bool Stale() const;
    // How many box changes at the front of the change list this grid has read
    // (all of them when it is out of step and will read its list again), and
    // the change list losing that many from its front.
    size_t ChangesRead() const;
    void ForgetChanges(size_t count);
    // Its list changed: the grid reads it again before it answers.
    void NoteListChanged() {
        m_listChanged = true;
        m_edits.clear();
    }
    // Its list about to gain the instance at its end (append) or lose its
    // first node of it: kept to be followed at the next Sync.
    void NoteListEdit(bool append, const CInstance* instance);

private:
    // Where an item's box is kept: in the cells laid out together, in the
    // cells' additions since then, or on the overflow list (too large or
    // outside the cells).
    // kGone: taken out of the list, in no cell.
    enum Place : uint8_t { kInCells, kInSpill, kOverflow, kGone };
    struct Entry {
        CInstance* instance;
        CollisionBox box;
        Place place;
    };
    // A box as laid out in a cell, beside its ordinal (-1: taken out since), so
    // that a query reads the cell's boxes in one run of memory.
    struct Slot {
        int32_t ordinal;
        int32_t left, top, right, bottom;
    };
    // objectList: the list is an object's, whose instances keep their object
    // index while they are in it (a room's list holds every object).
    template <typename Walk>
    bool Sync(bool objectList, Walk walk);
    void Rebuild();
    // The instance -> ordinal table made afresh from the items.
    void BuildTable();
    void TableAdd(const CInstance* instance, int32_t ordinal);
    void TableErase(const CInstance* instance);
    // The list's changes since the last Sync, item by item; false when the
    // grid must read its list whole instead.
    bool ApplyEdits();
    // Every box into the cells afresh (the ordinal table stays); readBoxes:
    // the instances' boxes are read first, else the items' are up to date.
    void PlaceAll(bool readBoxes = true);
    void Insert(int32_t ordinal);
    void Remove(int32_t ordinal);
    bool CellRange(const CollisionBox& box, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) const;
    // The cells of a box that goes into them: inside the cells and not too large.
    bool FitsCells(const CollisionBox& box, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) const;
    // True when `box` (meeting the query's cells x0..x1, y0..y1) is reported
    // from cell (cx, cy): the first of its cells the query visits.
    bool FirstVisit(const CollisionBox& box, int64_t cx, int64_t cy, int64_t x0, int64_t y0) const;

    std::vector<Entry> m_items;
    // The cells' laid-out boxes: cell c holds m_cellSlots[m_cellStart[c] .. m_cellStart[c + 1]).
    std::vector<int32_t> m_cellStart;
    std::vector<Slot> m_cellSlots;
    // A bit per cell with laid-out boxes: most cells of a sparse grid are
    // empty, and this small table answers for them.
    std::vector<uint64_t> m_occupied;
    // Boxes placed one by one since the layout, per cell (empty until needed).
    std::vector<std::vector<int32_t>> m_spill;
    size_t m_spilled = 0, m_takenOut = 0;  // items in m_spill; items taken out of the layout
    std::vector<int32_t> m_overflow;
    std::vector<std::pair<const CInstance*, int32_t>> m_slots;  // open addressing: instance -> ordinal
    // One bit per 4 x m_slots.size() hash values, set for the items': most
    // instances of no interest to the grid (the reports of other objects'
    // instances) are told apart here, in a table a few times smaller.
    std::vector<uint64_t> m_present;
    int64_t m_minX = 0, m_minY = 0, m_columns = 0, m_rows = 0;
    int m_shift = 3;  // cells of 2^m_shift pixels
    uint64_t m_epoch = ~0ull, m_generation = ~0ull;
    size_t m_cursor = 0;
    bool m_usable = false;
    bool m_listChanged = false;
    // The list's appends (true) and removals since the last Sync, in order.
    std::vector<std::pair<bool, const CInstance*>> m_edits;
    size_t m_gone = 0;  // items taken out (kGone) since the list was last read whole
    // The object indices of the items, when an object list's (m_objectsKnown):
    // the reports of other objects' instances are passed over unread.
    std::vector<int32_t> m_objects;
    bool m_objectsKnown = false;
    // The item's object taken into m_objects while they are known (too many,
    // or an instance of no object, and they are not).
    void NoteObjectOf(const CInstance* instance);
    // A grid out of date that is asked only once or twice before it goes out
    // of date again (a list of movers asked once a step) costs less answered
    // from its items one by one than laid out: the layout (and the ordinal
    // table with it, m_tableOwed) is put off until the grid is asked often.
    void LayOutOwed();
    bool m_layoutOwed = false, m_tableOwed = false;
    // With the layout owed: the items' boxes are the instances' as of the
    // reports read, kept so by the reports (the grid answers from them).
    bool m_boxesKnown = false;
    uint32_t m_asked = 0;  // questions since the grid last went out of date
};

// With the index off every question walks its list (the reference the
// differential test and the benchmarks compare against). On by default.
void Collision_SetIndexEnabled(bool enabled);

// Shorter lists are walked: they have no grid.
constexpr int32_t kCollisionGridMinItems = 32;

// The grid of a list; null when the list is too short to be worth one.
CollisionGrid* Collision_GridForLongObjectList(CSLinkedList<CInstance>* list);
inline CollisionGrid* Collision_GridForObjectList(CSLinkedList<CInstance>* list) {
    // Asked once for every instance of a collision pair: most lists are short.
    return list && list->GetCount() >= kCollisionGridMinItems ? Collision_GridForLongObjectList(list) : nullptr;
}
CollisionGrid* Collision_GridForRoomList(InstanceList* list);
