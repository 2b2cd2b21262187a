// ds_grid storage: cells, regions, disks, statistics, searches, sort, shuffle
// and the grid text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Random.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Implements the ds_grid operations on one block of Values stored row after row. Region calls walk
// their cells with ForRect and disk calls with ForDisk; both clip to the grid and hand the cells
// to a callable (Sum, Extreme, Search or a lambda around DS_ApplyOp) that returns false to stop
// the walk. SetSize drops the old cells and sets up a new block, and construction, destruction,
// Copy, Resize and reading all go through it. Sort and Shuffle move Values as raw bytes, so a
// string changes place without being copied or freed.
struct Rect {
    int32_t x1, y1, x2, y2;  // inclusive; empty when x1 > x2 or y1 > y2
};

// Takes the corners in either order: (5,0) and (2,9) on a 4x4 grid give x 2..3 and y 0..3. A
// rectangle wholly outside comes out empty (x 6..8 on width 4 gives 6..3), so the loops over it
// run zero times.
Rect Clip(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0), std::min(std::max(x1, x2), g->Width() - 1),
            std::min(std::max(y1, y2), g->Height() - 1)};
}

// Visits the cells of a rectangle (x outer, y inner) until f returns false.
template <typename F>
void ForRect(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f) {
    Rect r = Clip(g, x1, y1, x2, y2);
    for (int32_t x = r.x1; x <= r.x2; ++x)
        for (int32_t y = r.y1; y <= r.y2; ++y)
            if (!f(x, y, g->Cell(x, y))) return;
}

// Visits the cells whose whole-number coordinates lie within r of the centre, the rim included, x
// outer and y inner, until f returns false. Centre (1,1) with r = 1 on a 3x3 grid visits (0,1),
// (1,0), (1,1), (1,2) and (2,1); (0,0) has the squared distance 2 and is skipped.
template <typename F>
void ForDisk(const CDS_Grid* g, double xm, double ym, double r, F f) {
    // Written as !(r >= 0) so that a NaN radius is refused along with a negative one.
    if (!(r >= 0) || !std::isfinite(xm) || !std::isfinite(ym) || !std::isfinite(r)) return;
    double rr = r * r;
    // The lower bound is floored so that the steps fall on whole coordinates; the distance test
    // drops a column this adds. The bounds stay doubles because a far centre such as 1e12 does not
    // fit an int32_t; the casts below see only coordinates inside the grid.
    double xa = std::max(std::floor(xm - r), 0.0), xb = std::min(xm + r, static_cast<double>(g->Width() - 1));
    double ya = std::max(std::floor(ym - r), 0.0), yb = std::min(ym + r, static_cast<double>(g->Height() - 1));
    for (double xd = xa; xd <= xb; xd += 1.0) {
        for (double yd = ya; yd <= yb; yd += 1.0) {
            double dx = xd - xm, dy = yd - ym;
            if (dx * dx + dy * dy > rr) continue;
            int32_t x = static_cast<int32_t>(xd), y = static_cast<int32_t>(yd);
            if (!f(x, y, g->Cell(x, y))) return;
        }
    }
}

// Sum and count of the real cells.
struct Sum {
    double total = 0;
    int64_t n = 0;
    bool operator()(int32_t, int32_t, const Value* c) {
        // Cells of other kinds enter neither the total nor the count, so the mean of 2, "a" and 4
        // is 3.
        if (c->kind == VALUE_REAL) {
            total += c->real;
            ++n;
        }
        return true;
    }
};

// The first cell's kind decides which cells compete; ties keep the earliest.
struct Extreme {
    bool max;
    // Points into the grid, not to a copy, so it must be used before the cells change. Null when
    // no cell was visited.
    const Value* best = nullptr;
    bool operator()(int32_t, int32_t, const Value* c) {
        if (!best) {
            best = c;
        } else if (c->kind == best->kind) {
            // A cell of another kind than the first is passed over: "a", 5, "b" has the maximum
            // "b". When the first cell is neither a real nor a string, it stays the result.
            if (c->kind == VALUE_REAL) {
                if (max ? c->real > best->real : c->real < best->real) best = c;
            } else if (c->kind == VALUE_STRING && c->str && best->str) {
                int d = std::strcmp(c->str, best->str);
                if (max ? d > 0 : d < 0) best = c;
            }
        }
        return true;
    }
};

// Finds the first cell equal to v and ends the walk there. As x is the outer loop, a match at
// (0,5) is found before one at (1,0). Without a match x and y stay -1, which the position queries
// return.
struct Search {
    const Value* v;
    bool found = false;
    int32_t x = -1, y = -1;
    bool operator()(int32_t cx, int32_t cy, const Value* c) {
        if (DS_CompareValues(c, v) != 0) return true;
        found = true;
        x = cx;
        y = cy;
        return false;
    }
};

}  // namespace

// Applies one operation to one cell. Adding values of different kinds replaces the cell, so 5 plus
// "a" leaves "a", while multiplying anything but two reals leaves it alone. An op that is neither
// add nor multiply stores the operand.
void DS_ApplyOp(int32_t op, Value* cell, const Value* operand) {
    switch (op) {
        case DS_OP_ADD:
            if (cell->kind == VALUE_REAL && operand->kind == VALUE_REAL) {
                cell->real += operand->real;
                return;
            }
            if (cell->kind == VALUE_STRING && operand->kind == VALUE_STRING) {
                // Joined whole: no length cut.
                size_t a = cell->str ? std::strlen(cell->str) : 0, b = operand->str ? std::strlen(operand->str) : 0;
                // Both halves are copied before the old text is freed, so the operand may be the
                // cell itself ("ab" becomes "abab"). No terminator is written here: the text
                // relies on the block coming back zero-filled.
                char* text = static_cast<char*>(MemoryManager_Alloc(a + b + 1, __FILE__, __LINE__, true));
                if (a) std::memcpy(text, cell->str, a);
                if (b) std::memcpy(text + a, operand->str, b);
                MemoryManager_Free(cell->str);
                cell->str = text;
                return;
            }
            DS_StoreValue(cell, operand);
            return;
        case DS_OP_MULTIPLY:
            if (cell->kind == VALUE_REAL && operand->kind == VALUE_REAL) cell->real *= operand->real;
            return;
        default: DS_StoreValue(cell, operand); return;
    }
}

// SetSize frees whatever the members describe, so the size and the cell pointer must already be
// zero when this body runs.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

// Discards the contents; Resize is the call that keeps them. Negative sizes count as 0, and a grid
// with a zero side has no block at all. Cell counts are 64-bit because a product such as 70000 *
// 70000 exceeds 32 bits.
void CDS_Grid::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    int64_t old = static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < old; ++i) Value_Free(&m_cells[i]);
    MemoryManager_Free(m_cells);
    m_cells = nullptr;
    m_width = width;
    m_height = height;
    int64_t n = static_cast<int64_t>(width) * height;
    if (n > 0) m_cells = static_cast<Value*>(MemoryManager_Alloc(static_cast<size_t>(n) * sizeof(Value), __FILE__, __LINE__, true));
}

// A position outside the grid is ignored without a message, unlike in ApplyAt.
void CDS_Grid::SetCell(int32_t x, int32_t y, const Value* v) {
    if (Inside(x, y)) DS_StoreValue(Cell(x, y), v);
}

void CDS_Grid::Copy(const CDS_Grid* source) {
    if (!source || source == this) return;  // onto itself: unchanged
    SetSize(source->m_width, source->m_height);
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    // Stored one by one rather than as raw bytes: two grids holding the same string pointer would
    // both free it.
    for (int64_t i = 0; i < n; ++i) DS_StoreValue(&m_cells[i], &source->m_cells[i]);
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
    Value* old = m_cells;
    int32_t ow = m_width, oh = m_height;
    // The old block is detached first, because SetSize would otherwise free the cells that are
    // still to be carried over.
    m_cells = nullptr;
    m_width = m_height = 0;
    SetSize(width, height);
    // Only the overlap of both sizes is kept. Old cells are indexed with the old width: going from
    // width 3 to 5, cell (1,2) moves from index 7 to 11.
    for (int32_t x = 0; x < std::min(ow, m_width); ++x)
        for (int32_t y = 0; y < std::min(oh, m_height); ++y) SetCell(x, y, &old[x + static_cast<int64_t>(y) * ow]);
    for (int64_t i = 0; i < static_cast<int64_t>(ow) * oh; ++i) Value_Free(&old[i]);
    MemoryManager_Free(old);
}

void CDS_Grid::Clear(const Value* v) {
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) DS_StoreValue(Cell(x, y), v);
}

// gridId serves only the message; the cell is taken from this grid.
void CDS_Grid::ApplyAt(int32_t gridId, int32_t op, int32_t x, int32_t y, const Value* operand) {
    if (!Inside(x, y)) {
        DebugConsole.Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridId, x, y, m_width,
                            m_height);
        return;
    }
    DS_ApplyOp(op, Cell(x, y), operand);
}

// The operand is read again for every cell, so it must not point at a cell of this region, which
// would change during the walk.
void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* operand) {
    ForRect(this, x1, y1, x2, y2, [&](int32_t, int32_t, Value* c) {
        DS_ApplyOp(op, c, operand);
        return true;
    });
}

void CDS_Grid::ApplyDisk(int32_t op, double xm, double ym, double r, const Value* operand) {
    ForDisk(this, xm, ym, r, [&](int32_t, int32_t, Value* c) {
        DS_ApplyOp(op, c, operand);
        return true;
    });
}

// Applies a region of source to this grid with its top left corner at (xpos, ypos). The corner is
// the one left after clipping: a region starting at column -2 puts source column 0 at xpos.
void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t xpos, int32_t ypos) {
    Rect r = Clip(source, x1, y1, x2, y2);
    int64_t xlow = r.x1, ylow = r.y1, xhigh = r.x2, yhigh = r.y2;
    int64_t px = xpos, py = ypos;
    // A negative target skips the source columns that would fall left of the grid: with xpos = -1,
    // source columns 1..3 land on 0..2.
    if (px < 0) {
        xlow -= px;
        px = 0;
    }
    if (py < 0) {
        ylow -= py;
        py = 0;
    }
    xhigh = std::min(xhigh, xlow + (m_width - 1 - px));
    yhigh = std::min(yhigh, ylow + (m_height - 1 - py));
    if (xlow > xhigh || ylow > yhigh) return;
    // Walk away from the destination so that on the same grid no source cell is
    // read after it was written.
    bool xDown = xlow < px, yDown = ylow < py;
    // Moving columns 0..2 to 1..3 on the same grid runs 2, 1, 0, so column 2 is read before column
    // 1 is written over it.
    for (int64_t i = 0; i <= xhigh - xlow; ++i) {
        int64_t x = xDown ? xhigh - i : xlow + i;
        for (int64_t j = 0; j <= yhigh - ylow; ++j) {
            int64_t y = yDown ? yhigh - j : ylow + j;
            int64_t dx = px + x - xlow, dy = py + y - ylow;
            if (!source->Inside(static_cast<int32_t>(x), static_cast<int32_t>(y)) ||
                !Inside(static_cast<int32_t>(dx), static_cast<int32_t>(dy)))
                continue;
            // A private copy, so the operand stays intact even when source and target are the same
            // cell. It is freed on each pass, as a string in it would leak otherwise.
            Value operand;
            Value_Copy(&operand, source->Cell(static_cast<int32_t>(x), static_cast<int32_t>(y)));
            DS_ApplyOp(op, Cell(static_cast<int32_t>(dx), static_cast<int32_t>(dy)), &operand);
            Value_Free(&operand);
        }
    }
}

void CDS_Grid::GetSum(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Sum s;
    // ForRect takes its callable by value, so passing s itself would fill a copy. The lambda
    // refers to the local s and lets the result be read afterwards.
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, s.total);
}

void CDS_Grid::GetMean(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Sum s;
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    // With no real cell in the region the mean is 0 instead of a division by zero.
    Value_SetReal(out, s.n ? s.total / static_cast<double>(s.n) : 0.0);
}

void CDS_Grid::GetMax(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme e{true};
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return e(x, y, c); });
    // An empty region leaves *out untouched, so the caller must give it a value beforehand.
    if (e.best) Value_Copy(out, e.best);
}

void CDS_Grid::GetMin(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme e{false};
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return e(x, y, c); });
    if (e.best) Value_Copy(out, e.best);
}

void CDS_Grid::GetDiskSum(Value* out, double xm, double ym, double r) const {
    Sum s;
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, s.total);
}

void CDS_Grid::GetDiskMean(Value* out, double xm, double ym, double r) const {
    Sum s;
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, s.n ? s.total / static_cast<double>(s.n) : 0.0);
}

void CDS_Grid::GetDiskMax(Value* out, double xm, double ym, double r) const {
    Extreme e{true};
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return e(x, y, c); });
    // As with the region form, *out keeps its old value when the disk covers no cell or its centre
    // or radius is refused.
    if (e.best) Value_Copy(out, e.best);
}

void CDS_Grid::GetDiskMin(Value* out, double xm, double ym, double r) const {
    Extreme e{false};
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return e(x, y, c); });
    if (e.best) Value_Copy(out, e.best);
}

void CDS_Grid::ValueExists(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* v) const {
    Search s{v};
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, s.found ? 1.0 : 0.0);
}

void CDS_Grid::ValueDiskExists(Value* out, double xm, double ym, double r, const Value* v) const {
    Search s{v};
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, s.found ? 1.0 : 0.0);
}

// ValueX and ValueY each run their own search in the same order, so together they name one cell as
// long as the grid is not changed between the two calls.
void CDS_Grid::ValueX(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* v) const {
    Search s{v};
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, static_cast<double>(s.x));
}

void CDS_Grid::ValueDiskX(Value* out, double xm, double ym, double r, const Value* v) const {
    Search s{v};
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, static_cast<double>(s.x));
}

void CDS_Grid::ValueY(Value* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Value* v) const {
    Search s{v};
    ForRect(this, x1, y1, x2, y2, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, static_cast<double>(s.y));
}

void CDS_Grid::ValueDiskY(Value* out, double xm, double ym, double r, const Value* v) const {
    Search s{v};
    ForDisk(this, xm, ym, r, [&](int32_t x, int32_t y, Value* c) { return s(x, y, c); });
    Value_SetReal(out, static_cast<double>(s.y));
}

namespace {

// Negative when a comes before b; direction 1 sorts ascending and -1 descending. Ascending order
// puts strings before reals. Two values of the same other kind, or strings with a null text, give
// -direction whichever comes first, which is why Sort needs an algorithm that tolerates this.
int32_t GridSortCompare(const Value* a, const Value* b, int32_t direction) {
    if (a->kind == VALUE_REAL && b->kind == VALUE_REAL) {
        int32_t sign = a->real < b->real ? -1 : (a->real > b->real ? 1 : 0);
        return sign * direction;
    }
    if (a->kind == VALUE_STRING && b->kind == VALUE_STRING) {
        if (!a->str || !b->str) return -direction;
        int c = std::strcmp(a->str, b->str);
        return (c < 0 ? -1 : (c > 0 ? 1 : 0)) * direction;
    }
    return a->kind != VALUE_REAL ? -direction : direction;
}

}  // namespace

void CDS_Grid::Sort(int32_t column, int32_t direction) {
    // A column outside the grid (either side) does nothing.
    if (column < 0 || column >= m_width || m_height < 2) return;
    // Row numbers are sorted first and whole rows moved afterwards; rows[y] is the old row that
    // ends up at y. A column holding 3, 1, 2 sorted ascending gives rows = 1, 2, 0.
    std::vector<int32_t> rows(static_cast<size_t>(m_height));
    for (int32_t y = 0; y < m_height; ++y) rows[y] = y;
    // The order among rows that compare equal is not fixed; a merge sort also
    // stays in bounds with a comparison that is not a strict order.
    std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
        return GridSortCompare(Cell(column, a), Cell(column, b), direction) < 0;
    });
    int64_t n = static_cast<int64_t>(m_width) * m_height;
    Value* moved = static_cast<Value*>(MemoryManager_Alloc(static_cast<size_t>(n) * sizeof(Value), __FILE__, __LINE__, false));
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            std::memcpy(static_cast<void*>(&moved[x + static_cast<int64_t>(y) * m_width]), Cell(x, rows[y]), sizeof(Value));
    std::memcpy(static_cast<void*>(m_cells), moved, static_cast<size_t>(n) * sizeof(Value));
    // Only the block is released. Its Values were moved back into m_cells, and calling Value_Free
    // on them would destroy strings the grid still uses.
    MemoryManager_Free(moved);
}

// Swaps random pairs of cells, eight rounds per cell: 48 for a 2x3 grid. A grid without cells has
// no rounds, so Random_Int is not asked for a number below 0.
void CDS_Grid::Shuffle() {
    int64_t rounds = 8 * static_cast<int64_t>(m_width) * m_height;
    for (int64_t i = 0; i < rounds; ++i) {
        int32_t x1 = static_cast<int32_t>(Random_Int(m_width));
        int32_t x2 = static_cast<int32_t>(Random_Int(m_width));
        int32_t y1 = static_cast<int32_t>(Random_Int(m_height));
        int32_t y2 = static_cast<int32_t>(Random_Int(m_height));
        if (x1 == x2 && y1 == y2) continue;
        // Holds the bytes only during the swap and is not freed, since its content lives on in the
        // second cell.
        Value t;
        std::memcpy(static_cast<void*>(&t), Cell(x1, y1), sizeof(Value));
        std::memcpy(static_cast<void*>(Cell(x1, y1)), Cell(x2, y2), sizeof(Value));
        std::memcpy(static_cast<void*>(Cell(x2, y2)), &t, sizeof(Value));
    }
}

// Writes the version, the width, the height and then the cells column by column, which is not the
// storage order. ReadFromString relies on this sequence.
void CDS_Grid::WriteToString(Value* result) const {
    CStream s(0);
    s.WriteInteger(DS_VERSION_GRID);
    s.WriteInteger(m_width);
    s.WriteInteger(m_height);
    for (int32_t x = 0; x < m_width; ++x)
        for (int32_t y = 0; y < m_height; ++y) DS_WriteValue(&s, Cell(x, y));
    DS_StreamToResult(&s, result);
}

// Parses everything into a temporary list before touching the grid, so a false result leaves the
// old contents in place.
bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    CStream s(0);
    if (!DS_DecodeHexText(text, &s) || s.ReadInteger() != DS_VERSION_GRID) return false;
    // Room for the two 4-byte size words.
    if (s.GetSize() - s.GetPosition() < 8) return false;
    int32_t width = s.ReadInteger();
    int32_t height = s.ReadInteger();
    if (width < 0 || height < 0) return false;
    int64_t n = static_cast<int64_t>(width) * height;
    // Every cell takes at least its 4-byte kind word.
    if (n > (s.GetSize() - s.GetPosition()) / 4) return false;
    std::vector<Value> values;
    if (!DS_ReadValues(&s, static_cast<int32_t>(n), legacy, &values)) return false;
    SetSize(width, height);
    size_t k = 0;
    // The same column order as in WriteToString: at height 3, cell (1,0) takes values[3]. The
    // values are moved, so the list is not freed afterwards.
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y = 0; y < height; ++y) DS_MoveValue(Cell(x, y), &values[k++]);
    return true;
}
