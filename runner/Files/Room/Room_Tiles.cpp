// The live tiles of a room: lookup by id, adding and deleting, the layer
// operations and the depth order the room drawing needs.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The area a tile covers: x <= px < x + width * xscale (the product in double);
// a zero or negative scale covers nothing.
bool TileHolds(const RoomTileLive& t, float px, float py) {
    if (!(t.xscale > 0) || !(t.yscale > 0)) return false;
    const double right = double(t.x) + double(t.width) * double(t.xscale);
    const double bottom = double(t.y) + double(t.height) * double(t.yscale);
    return px >= t.x && double(px) < right && py >= t.y && double(py) < bottom;
}

}  // namespace

int32_t CRoom::FindTileIndex(int32_t id) {
    if (m_lastTileIndex >= 0 && m_lastTileIndex < m_tileCount && m_pTiles[m_lastTileIndex].id == id)
        return m_lastTileIndex;
    if (m_tileIdsStale) {
        m_tileIds.clear();
        for (int32_t i = 0; i < m_tileCount; ++i) m_tileIds.emplace(m_pTiles[i].id, i);
        m_tileIdsStale = false;
    }
    auto found = m_tileIds.find(id);
    return found == m_tileIds.end() ? -1 : (m_lastTileIndex = found->second);
}

int32_t CRoom::AddTileRecord(const RoomTileLive& record) {
    if (m_tileCount >= m_tileCapacity) {
        // At least ten more; the array grows by half its size so that adding
        // many tiles one by one stays linear.
        const int32_t capacity = std::max(m_tileCount + 10, m_tileCount + m_tileCount / 2);
        MemoryManager_SetLengthT(m_pTiles, static_cast<size_t>(capacity), __FILE__, __LINE__);
        m_tileCapacity = capacity;
    }
    RoomTileLive& t = m_pTiles[m_tileCount];
    t = record;
    t.id = Tile_TakeNextId();
    m_lastTileIndex = m_tileCount++;
    if (!m_tileIdsStale) m_tileIds.emplace(t.id, m_lastTileIndex);
    return m_lastTileIndex;
}

namespace {

// Keeps the tiles `keep` says to keep, in their order; frees an emptied array.
// Whether any tile went.
template <typename Keep>
bool Compact(RoomTileLive*& tiles, int32_t& count, int32_t& capacity, Keep keep) {
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i)
        if (keep(tiles[i])) tiles[out++] = tiles[i];
    const bool removed = out != count;
    count = out;
    if (count == 0) {
        MemoryManager_Free(tiles);
        tiles = nullptr;
        capacity = 0;
    }
    return removed;
}

}  // namespace

void CRoom::DeleteTileAt(int32_t index) {
    if (index < 0 || index >= m_tileCount) return;
    std::copy(m_pTiles + index + 1, m_pTiles + m_tileCount, m_pTiles + index);
    --m_tileCount;
    TilesMoved();
    if (m_tileCount == 0) {
        MemoryManager_Free(m_pTiles);
        m_pTiles = nullptr;
        m_tileCapacity = 0;
    }
}

void CRoom::HideTileLayer(float depth) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_pTiles[i].depth == depth) m_pTiles[i].visible = false;
}

void CRoom::ShowTileLayer(float depth) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_pTiles[i].depth == depth) m_pTiles[i].visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_pTiles[i].depth == depth) m_pTiles[i].x += dx, m_pTiles[i].y += dy;
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (int32_t i = 0; i < m_tileCount; ++i)
        if (m_pTiles[i].depth == depth) m_pTiles[i].depth = newDepth;
}

void CRoom::DeleteTileLayer(float depth) {
    if (Compact(m_pTiles, m_tileCount, m_tileCapacity, [depth](const RoomTileLive& t) { return t.depth != depth; }))
        TilesMoved();
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
    if (Compact(m_pTiles, m_tileCount, m_tileCapacity,
                [=](const RoomTileLive& t) { return !(t.depth == depth && TileHolds(t, x, y)); }))
        TilesMoved();
}

int32_t CRoom::FindTileInLayer(float depth, float x, float y) {
    int32_t best = -1;
    float bestDistance = 0;
    for (int32_t i = 0; i < m_tileCount; ++i) {
        const RoomTileLive& t = m_pTiles[i];
        if (t.depth != depth || !TileHolds(t, x, y)) continue;
        const float cx = t.x + static_cast<float>(t.width) * t.xscale / 2;
        const float cy = t.y + static_cast<float>(t.height) * t.yscale / 2;
        const float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (best < 0 || d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

void CRoom::SortTiles() {
    int32_t i = 1;
    while (i < m_tileCount && !(m_pTiles[i].depth > m_pTiles[i - 1].depth)) ++i;
    if (i >= m_tileCount) return;
    // A stable sort gives the order a stable insertion sort would, without its
    // quadratic cost when many tiles change depth at once. A depth that is not a
    // number sorts as the lowest, so the order stays well defined.
    auto key = [](float d) { return std::isnan(d) ? -std::numeric_limits<float>::infinity() : d; };
    std::stable_sort(m_pTiles, m_pTiles + m_tileCount,
                     [&](const RoomTileLive& a, const RoomTileLive& b) { return key(a.depth) > key(b.depth); });
    TilesMoved();
}
