// Motion-planning grids and their table.
#include "Files/Motion/Motion_Grid.h"

#include <algorithm>
#include <set>

#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Motion/Motion_Collision.h"
#include "Files/Object/Collision_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Path/Path_Class.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"

namespace {

// The queue of a search: a ring of cell numbers shared by every search. Its
// storage grows by doubling and is kept, so repeated searches allocate nothing.
struct SearchQueue {
    std::vector<int32_t> store;  // power-of-two size
    // The next slot to write, the oldest slot to read and the number waiting. Push grows the ring
    // while one slot is still unused, so write equals read only when the queue is empty.
    uint32_t write = 0, read = 0, count = 0;

    void Clear() { write = read = count = 0; }
    void Grow() {
        const size_t capacity = store.empty() ? 4096 : store.size() * 2;
        std::vector<int32_t> grown(capacity);
        const uint32_t mask = static_cast<uint32_t>(store.size()) - 1;
        // Copies the waiting cells in queue order to the front of the new store, unwinding the
        // wrap. With 4096 slots and read at 4000, the entry k = 96 comes from slot 0. For an empty
        // store the mask is meaningless, but count is 0 and the loop does not run.
        for (uint32_t k = 0; k < count; ++k) grown[k] = store[(read + k) & mask];
        store.swap(grown);
        read = 0;
        write = count;
    }
    void Push(int32_t cell) {
        // The empty store must be tested first: its size minus one wraps round to a mask of all
        // ones, the full test would fail, and the write below would land outside the store.
        if (store.empty() || ((write + 1) & (store.size() - 1)) == read) Grow();
        store[write] = cell;
        write = static_cast<uint32_t>((write + 1) & (store.size() - 1));
        ++count;
    }
    int32_t Pop() {
        if (count == 0) return -1;
        int32_t cell = store[read];
        read = static_cast<uint32_t>((read + 1) & (store.size() - 1));
        --count;
        return cell;
    }
};

SearchQueue g_Queue;
// The table owns its grids. A grid's index is its handle, and a null entry is a destroyed grid
// whose slot waits in g_FreeSlots.
std::vector<CGrid*> g_Grids;
// Ordered, so the lowest free index is handed out first.
std::set<int32_t> g_FreeSlots;

}  // namespace

// ---- CGrid ------------------------------------------------------------------------

CGrid::CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_columns(columns), m_rows(rows),
      m_cells(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0) {}

void CGrid::Clear() { std::fill(m_cells.begin(), m_cells.end(), 0); }

void CGrid::ClearCell(int32_t column, int32_t row) {
    if (column >= 0 && column < m_columns && row >= 0 && row < m_rows) Cell(column, row) = 0;
}

void CGrid::AddCell(int32_t column, int32_t row) {
    if (column >= 0 && column < m_columns && row >= 0 && row < m_rows) Cell(column, row) = -1;
}

int32_t CGrid::GetCell(int32_t column, int32_t row) const {
    // Outside reads as forbidden, the same number a blocked cell holds, so a caller cannot tell
    // the two apart.
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows) return -1;
    return m_cells[static_cast<size_t>(column) * m_rows + row];
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    // The corners are sorted before the division and the result clipped to the grid. With m_left 0
    // and cells 32 wide, x from 70 to 10 gives columns 0 to 2. A rectangle starting beyond the
    // last column gets c0 greater than c1, and the loops do nothing.
    const int64_t c0 = std::max<int64_t>(ColumnOf(std::min(x1, x2)), 0);
    const int64_t c1 = std::min<int64_t>(ColumnOf(std::max(x1, x2)), m_columns - 1);
    const int64_t r0 = std::max<int64_t>(RowOf(std::min(y1, y2)), 0);
    const int64_t r1 = std::min<int64_t>(RowOf(std::max(y1, y2)), m_rows - 1);
    for (int64_t i = c0; i <= c1; ++i)
        for (int64_t j = r0; j <= r1; ++j) Cell(static_cast<int32_t>(i), static_cast<int32_t>(j)) = value;
}

void CGrid::ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, 0); }
void CGrid::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { SetRectangle(x1, y1, x2, y2, -1); }

void CGrid::AddInstance(CInstance* instance, bool precise) {
    if (!instance) return;
    // A stale box must be recomputed before either branch reads it, or the cells of an earlier
    // placement would be blocked.
    if (instance->m_bboxDirty) Compute_BoundingBox(instance);
    if (!precise) {
        SetRectangle(instance->m_bboxLeft, instance->m_bboxTop, instance->m_bboxRight, instance->m_bboxBottom, -1);
        return;
    }
    // The box only narrows down the candidates here; each cell in this range is then asked about
    // separately.
    const int64_t c0 = std::max<int64_t>(ColumnOf(instance->m_bboxLeft), 0);
    const int64_t c1 = std::min<int64_t>(ColumnOf(instance->m_bboxRight), m_columns - 1);
    const int64_t r0 = std::max<int64_t>(RowOf(instance->m_bboxTop), 0);
    const int64_t r1 = std::min<int64_t>(RowOf(instance->m_bboxBottom), m_rows - 1);
    for (int64_t i = c0; i <= c1; ++i)
        for (int64_t j = r0; j <= r1; ++j) {
            int32_t& cell = Cell(static_cast<int32_t>(i), static_cast<int32_t>(j));
            // A cell that is already forbidden cannot change, so its collision question is saved.
            if (cell == -1) continue;
            // The far corner handed on is the cell's last pixel, not the next cell's first: a cell
            // 32 wide at x = 64 is asked about as 64 to 95.
            const int64_t x = m_left + i * m_cellWidth, y = m_top + j * m_cellHeight;
            if (Instance_CollisionRectangle(instance, static_cast<float>(x), static_cast<float>(y),
                                            static_cast<float>(x + m_cellWidth - 1),
                                            static_cast<float>(y + m_cellHeight - 1), true))
                cell = -1;
        }
}

bool CGrid::Inside(int64_t x, int64_t y) const {
    // Half-open: ten columns of 32 from 0 take in 0 to 319, and 320 is outside. The products are
    // widened to 64 bits because columns times cell width can exceed 32.
    return x >= m_left && x < m_left + int64_t{m_columns} * m_cellWidth && y >= m_top &&
           y < m_top + int64_t{m_rows} * m_cellHeight;
}

// Floods outward from the start cell, writing step numbers into m_cells itself, then walks from
// the goal back along falling numbers. During the search 0 means free and not reached, a negative
// number forbidden, and a positive number the steps from the start plus one.
bool CGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal) {
    if (!path) return false;
    // The queue is shared, and a search that finds its goal stops with cells still waiting, so the
    // leftovers must go first.
    g_Queue.Clear();
    // Must come before the conversion to cells: division truncates toward zero, so a point just
    // left of or above the grid would otherwise pass for column or row 0.
    if (!Inside(xstart, ystart) || !Inside(xgoal, ygoal)) return false;
    const int32_t si = static_cast<int32_t>(ColumnOf(xstart)), sj = static_cast<int32_t>(RowOf(ystart));
    const int32_t gi = static_cast<int32_t>(ColumnOf(xgoal)), gj = static_cast<int32_t>(RowOf(ygoal));
    if (Cell(si, sj) < 0 || Cell(gi, gj) < 0) return false;

    const int32_t rows = m_rows, columns = m_columns;
    // Cells are numbered column by column, so n - rows and n + rows are the neighbouring columns,
    // and n - 1 and n + 1 the neighbouring rows.
    const int32_t start = si * rows + sj, goal = gi * rows + gj;
    int32_t* cells = m_cells.data();
    // Numbering begins at 1 because a start left at 0 would look unreached and be entered again.
    cells[start] = 1;
    g_Queue.Push(start);
    bool found = false;
    while (g_Queue.count > 0) {
        const int32_t n = g_Queue.Pop();
        // A start and goal in the same cell end here at once, and the path is then just the two
        // exact points.
        if (n == goal) {
            found = true;
            break;
        }
        const int32_t i = n / rows, j = n % rows, d = cells[n] + 1;
        // Which neighbours are inside and not yet reached, noted before any is marked.
        const bool left = i > 0 && cells[n - rows] == 0;
        const bool right = i < columns - 1 && cells[n + rows] == 0;
        // The row tests matter as much as the column ones: from row 0, n - 1 is the last row of
        // the previous column, not a neighbour.
        const bool up = j > 0 && cells[n - 1] == 0;
        const bool down = j < rows - 1 && cells[n + 1] == 0;
        // A cell is numbered when it is queued, not when it is popped, so it enters the queue once
        // at most. First come, first served then gives it the smallest number this flood can reach
        // it with.
        auto reach = [&](int32_t cell) {
            cells[cell] = d;
            g_Queue.Push(cell);
        };
        if (left) reach(n - rows);
        if (right) reach(n + rows);
        if (up) reach(n - 1);
        if (down) reach(n + 1);
        if (diagonal) {
            // A corner is cut only when both straight cells beside it are free.
            if (left && down && cells[n - rows + 1] == 0) reach(n - rows + 1);
            // The flags were taken before the straight cells were numbered. Reading the cells
            // again here would find them nonzero and rule out the diagonals.
            if (left && up && cells[n - rows - 1] == 0) reach(n - rows - 1);
            if (right && down && cells[n + rows + 1] == 0) reach(n + rows + 1);
            if (right && up && cells[n + rows - 1] == 0) reach(n + rows - 1);
        }
    }

    if (found) {
        std::vector<PathPoint> points;
        // Built from the goal backwards and reversed at the end. The ends are the caller's exact
        // coordinates, not cell centres.
        points.push_back({static_cast<float>(xgoal), static_cast<float>(ygoal), 100});
        int32_t i = gi, j = gj;
        while (i * rows + j != start) {
            // From a cell numbered 5 the walk looks for a neighbour numbered 4, and so on down to
            // the start's 1. Forbidden cells are negative and unreached ones 0, so neither can
            // match.
            const int32_t want = Cell(i, j) - 1;
            static const int32_t straight[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            static const int32_t corner[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            bool moved = false;
            // Straight neighbours are tried before corners, so where both carry the wanted number
            // the route goes straight. Without diagonal the corner pass is left out.
            for (int pass = 0; pass < (diagonal ? 2 : 1) && !moved; ++pass)
                for (const auto& step : pass == 0 ? straight : corner) {
                    const int32_t ni = i + step[0], nj = j + step[1];
                    // Checked on column and row separately, since a flat cell number would run
                    // over into the next column.
                    if (ni >= 0 && ni < columns && nj >= 0 && nj < rows && Cell(ni, nj) == want) {
                        i = ni;
                        j = nj;
                        moved = true;
                        break;
                    }
                }
            if (!moved) break;  // cannot happen: every reached cell has a predecessor
            // The start cell's centre is left out because the exact start point is added after the
            // loop. Other cells give their centre: column 2 of 32-wide cells from 0 lies at 80.
            if (i * rows + j != start)
                points.push_back({static_cast<float>(m_left + int64_t{i} * m_cellWidth + m_cellWidth / 2),
                                  static_cast<float>(m_top + int64_t{j} * m_cellHeight + m_cellHeight / 2), 100});
        }
        points.push_back({static_cast<float>(xstart), static_cast<float>(ystart), 100});
        std::reverse(points.begin(), points.end());
        // The path is first touched here, which is what leaves it unchanged when the goal was not
        // reached.
        path->Clear();
        path->SetKind(PATH_STRAIGHT);
        path->SetClosed(false);
        path->SetPoints(points);
    }
    // Runs whether or not the goal was found. Step numbers left behind would look like reached
    // cells to the next search and show up in GetCell; the -1 cells stay.
    for (int32_t& cell : m_cells)
        if (cell > 0) cell = 0;
    return found;
}

void CGrid::Draw() const {
    constexpr int32_t kRed = 255, kGreen = 32768;
    for (int32_t i = 0; i < m_columns; ++i) {
        const float x1 = static_cast<float>(int64_t{m_left} + int64_t{i} * m_cellWidth);
        const float x2 = x1 + static_cast<float>(m_cellWidth);
        for (int32_t j = 0; j < m_rows; ++j) {
            const float y1 = static_cast<float>(int64_t{m_top} + int64_t{j} * m_cellHeight);
            const float y2 = y1 + static_cast<float>(m_cellHeight);
            const int32_t c = m_cells[static_cast<size_t>(i) * m_rows + j] < 0 ? kRed : kGreen;
            Draw_RectangleColour(x1, y1, x2, y2, c, c, c, c, false);
        }
    }
}

// ---- The table ---------------------------------------------------------------------

int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight) {
    // Cell sizes must be at least 1 because the coordinate conversions divide by them. The product
    // is taken in 64 bits so that it cannot wrap below the limit: 4096 by 4096 is exactly the
    // limit and passes, 4096 by 4097 is refused.
    if (columns < 0 || rows < 0 || cellWidth < 1 || cellHeight < 1 ||
        int64_t{columns} * int64_t{rows} > GRID_MAX_CELLS) {
        Error_ShowAction("mp_grid_create: the grid size is out of range", false);
        return -1;
    }
    CGrid* grid = new CGrid(left, top, columns, rows, cellWidth, cellHeight);
    if (!g_FreeSlots.empty()) {
        int32_t index = *g_FreeSlots.begin();
        g_FreeSlots.erase(g_FreeSlots.begin());
        g_Grids[static_cast<size_t>(index)] = grid;
        return index;
    }
    g_Grids.push_back(grid);
    return static_cast<int32_t>(g_Grids.size() - 1);
}

bool Grid_Exists(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(g_Grids.size()) && g_Grids[static_cast<size_t>(index)];
}

CGrid* Grid_Get(int32_t index) { return Grid_Exists(index) ? g_Grids[static_cast<size_t>(index)] : nullptr; }

void Grid_Destroy(int32_t index) {
    // Destroying an index twice does nothing, as the first call leaves the entry null. The table
    // itself is not shortened, so the other grids keep their indexes.
    if (!Grid_Exists(index)) return;
    delete g_Grids[static_cast<size_t>(index)];
    g_Grids[static_cast<size_t>(index)] = nullptr;
    g_FreeSlots.insert(index);
}

void Grid_ClearAll(int32_t index) {
    if (CGrid* g = Grid_Get(index)) g->Clear();
}
void Grid_ClearCell(int32_t index, int32_t column, int32_t row) {
    if (CGrid* g = Grid_Get(index)) g->ClearCell(column, row);
}
void Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* g = Grid_Get(index)) g->ClearRectangle(x1, y1, x2, y2);
}
void Grid_AddCell(int32_t index, int32_t column, int32_t row) {
    if (CGrid* g = Grid_Get(index)) g->AddCell(column, row);
}
void Grid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* g = Grid_Get(index)) g->AddRectangle(x1, y1, x2, y2);
}
void Grid_AddInstance(int32_t index, CInstance* instance, bool precise) {
    if (CGrid* g = Grid_Get(index)) g->AddInstance(instance, precise);
}
int32_t Grid_GetCell(int32_t index, int32_t column, int32_t row) {
    CGrid* g = Grid_Get(index);
    return g ? g->GetCell(column, row) : -1;
}
bool Grid_Path(int32_t index, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal) {
    CGrid* g = Grid_Get(index);
    // A missing grid and a missing path both answer false, the same as no route.
    return g && g->FindPath(path, xstart, ystart, xgoal, ygoal, diagonal);
}

void Grid_Draw(int32_t index) {
    if (const CGrid* g = Grid_Get(index)) g->Draw();
}

void Grid_ToDsGrid(int32_t index, int32_t dsGrid) {
    const CGrid* g = Grid_Get(index);
    // Through the table's own check: a slot reserved for a grid still being made holds none.
    CDS_Grid* target = g_DSGrids.Get(dsGrid);
    if (!g || !target) return Error_ShowAction("Invalid source or destination grid", false);
    // Both sizes must agree, since the loops below use this grid's size for the target too.
    if (g->GetColumns() != target->Width() || g->GetRows() != target->Height())
        return Error_ShowAction("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    Value v;
    for (int32_t row = 0; row < g->GetRows(); ++row)
        for (int32_t column = 0; column < g->GetColumns(); ++column) {
            // Free cells arrive as 0 and forbidden ones as -1.
            Value_SetReal(&v, g->GetCell(column, row));
            target->SetCell(column, row, &v);
        }
}

void Grid_FreeAll() {
    for (CGrid* g : g_Grids) delete g;
    g_Grids.clear();
    g_Grids.shrink_to_fit();
    // The free slots must go together with the table: a leftover index would make Grid_Create
    // write past the end of the emptied vector.
    g_FreeSlots.clear();
}
