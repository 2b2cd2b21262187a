// Motion-planning grids: a rectangle of the room in equal cells, each free (0)
// or forbidden (-1), and breadth-first paths through the free cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class CPath;

// The most cells one grid may have; larger (or negative) sizes are refused.
constexpr int64_t GRID_MAX_CELLS = int64_t{1} << 24;

class CGrid {
public:
    CGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    void Clear();
    void ClearCell(int32_t column, int32_t row);
    void AddCell(int32_t column, int32_t row);
    // -1 outside the grid.
    int32_t GetCell(int32_t column, int32_t row) const;
    // Room coordinates, corners in any order.
    void ClearRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Forbids the cells the instance's bounding box covers; with precise, only
    // those whose rectangle the instance meets.
    void AddInstance(CInstance* instance, bool precise);
    // A path from the start point through cell centres to the goal point;
    // false (and the path unchanged) when there is none.
    bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
    // Every cell, column by column, as a filled rectangle: red when forbidden,
    // green otherwise.
    void Draw() const;

    int32_t GetColumns() const { return m_columns; }
    int32_t GetRows() const { return m_rows; }

private:
    // The column or row of a room coordinate (truncating toward zero).
    int64_t ColumnOf(int64_t x) const { return (x - m_left) / m_cellWidth; }
    int64_t RowOf(int64_t y) const { return (y - m_top) / m_cellHeight; }
    bool Inside(int64_t x, int64_t y) const;
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    int32_t& Cell(int32_t column, int32_t row) { return m_cells[static_cast<size_t>(column) * m_rows + row]; }

    int32_t m_left, m_top;
    int32_t m_cellWidth, m_cellHeight;
    int32_t m_columns, m_rows;
    std::vector<int32_t> m_cells;  // column i, row j at i * rows + j
};

// The grid table. Operations on a missing grid do nothing.
// -1 (after a message) when a size is below 1 or the grid would be too large.
int32_t Grid_Create(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight);
void Grid_Destroy(int32_t index);
bool Grid_Exists(int32_t index);
CGrid* Grid_Get(int32_t index);
void Grid_ClearAll(int32_t index);
void Grid_ClearCell(int32_t index, int32_t column, int32_t row);
void Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_AddCell(int32_t index, int32_t column, int32_t row);
void Grid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void Grid_AddInstance(int32_t index, CInstance* instance, bool precise);
// -1 when the grid does not exist.
int32_t Grid_GetCell(int32_t index, int32_t column, int32_t row);
bool Grid_Path(int32_t index, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
void Grid_Draw(int32_t index);
// Copies the cells into the ds_grid of the same size (column, row) as numbers;
// a missing grid on either side or another size is a non-fatal error.
void Grid_ToDsGrid(int32_t index, int32_t dsGrid);
void Grid_FreeAll();
