// A live room in a saved game: its settings, layers, views, live tiles and both
// instance lists.
#include <cmath>
#include <optional>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_SaveStream.h"

namespace {

// The fewest bytes a saved instance takes: its fixed record and a variable count.
constexpr int32_t kSavedInstanceMin = 256;
// Fourteen fields of four bytes, flags included because they are written as S32: 56 bytes. Must
// follow RoomTileLive::Serialise when a field is added or dropped, since the tile count is checked
// against it.
constexpr int32_t kSavedTileSize = 14 * 4;

// Drops the fraction toward zero, so -3.7 gives -3. NaN fails both comparisons and, like a value
// outside the range, gives 0, because casting such a number to int32_t is undefined.
int32_t Whole(float v) {
    const double t = std::trunc(static_cast<double>(v));
    return t > -2147483648.0 && t < 2147483648.0 ? static_cast<int32_t>(t) : 0;
}

}  // namespace

// The record has no tags or field sizes: Deserialise must read the same fields with the same types
// in this order, or everything after them shifts.
void RoomBackground::Serialise(IBuffer* b) const {
    SaveStream_PutFlag(b, visible);
    SaveStream_PutFlag(b, foreground);
    SaveStream_PutS32(b, index);
    SaveStream_PutF32(b, x);
    SaveStream_PutF32(b, y);
    SaveStream_PutFlag(b, tileH);
    SaveStream_PutFlag(b, tileV);
    SaveStream_PutF32(b, hspeed);
    SaveStream_PutF32(b, vspeed);
    SaveStream_PutF32(b, xscale);
    SaveStream_PutF32(b, yscale);
    SaveStream_PutS32(b, blend);
    SaveStream_PutF32(b, alpha);
}

void RoomBackground::Deserialise(SaveReader* r) {
    visible = r->Flag();
    foreground = r->Flag();
    index = r->S32();
    x = r->F32();
    y = r->F32();
    tileH = r->Flag();
    tileV = r->Flag();
    hspeed = r->F32();
    vspeed = r->F32();
    xscale = r->F32();
    yscale = r->F32();
    blend = r->S32();
    alpha = r->F32();
}

// The view's area is cut to whole numbers, so an xview of 10.75 comes back as 10; the angle keeps
// its fraction.
void RoomView::Serialise(IBuffer* b) const {
    SaveStream_PutFlag(b, visible);
    for (float f : {xview, yview, wview, hview}) SaveStream_PutS32(b, Whole(f));
    for (int32_t v : {xport, yport, wport, hport}) SaveStream_PutS32(b, v);
    SaveStream_PutF32(b, angle);
    for (int32_t v : {hborder, vborder, hspeed, vspeed, object, surfaceId}) SaveStream_PutS32(b, v);
}

void RoomView::Deserialise(SaveReader* r) {
    visible = r->Flag();
    for (float* f : {&xview, &yview, &wview, &hview}) *f = static_cast<float>(r->S32());
    for (int32_t* v : {&xport, &yport, &wport, &hport}) *v = r->S32();
    angle = r->F32();
    for (int32_t* v : {&hborder, &vborder, &hspeed, &vspeed, &object, &surfaceId}) *v = r->S32();
}

void RoomTileLive::Serialise(IBuffer* b) const {
    SaveStream_PutF32(b, x);
    SaveStream_PutF32(b, y);
    for (int32_t v : {background, left, top, width, height}) SaveStream_PutS32(b, v);
    SaveStream_PutF32(b, depth);
    SaveStream_PutS32(b, id);
    SaveStream_PutF32(b, xscale);
    SaveStream_PutF32(b, yscale);
    // Goes through the signed type bit for bit: 0xFFFFFFFF is written as -1 and the reader's cast
    // turns it back.
    SaveStream_PutS32(b, static_cast<int32_t>(blend));
    SaveStream_PutF32(b, alpha);
    SaveStream_PutFlag(b, visible);
}

void RoomTileLive::Deserialise(SaveReader* r) {
    x = r->F32();
    y = r->F32();
    for (int32_t* v : {&background, &left, &top, &width, &height}) *v = r->S32();
    depth = r->F32();
    id = r->S32();
    xscale = r->F32();
    yscale = r->F32();
    blend = static_cast<uint32_t>(r->S32());
    alpha = r->F32();
    visible = r->Flag();
}

// Layers and views are written without a count, so the reading room must hold as many of each;
// tiles and instances carry theirs.
void CRoom::Serialise(IBuffer* b) {
    SaveStream_PutText(b, m_pCaption);
    SaveStream_PutS32(b, m_width);
    SaveStream_PutS32(b, m_height);
    SaveStream_PutS32(b, m_speed);
    SaveStream_PutFlag(b, m_persistent);
    SaveStream_PutU32(b, static_cast<uint32_t>(m_colour));
    SaveStream_PutFlag(b, m_showColour);
    SaveStream_PutText(b, m_pCreationCodeText);
    for (const RoomBackground* layer : m_pBackgrounds) layer->Serialise(b);
    SaveStream_PutFlag(b, m_enableViews);
    for (const RoomView* view : m_pViews) view->Serialise(b);
    SaveStream_PutS32(b, m_tileCount);
    for (int32_t i = 0; i < m_tileCount; ++i) m_pTiles[i].Serialise(b);
    for (InstanceList* list : {&m_Active, &m_Deactivated}) {
        SaveStream_PutS32(b, list->m_Count);
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNext) i->Serialise(b);
    }
}

// Fields are overwritten as they are read, so a false result leaves the room partly changed.
bool CRoom::Deserialise(IBuffer* b) {
    SaveReader r(b);
    const std::optional<std::string> caption = r.Text();
    SetCaption(caption ? caption->c_str() : nullptr);
    m_width = r.S32();
    m_height = r.S32();
    m_speed = r.S32();
    m_persistent = r.Flag();
    m_colour = static_cast<int32_t>(r.U32());
    m_showColour = r.Flag();
    const std::optional<std::string> code = r.Text();
    String_Assign(&m_pCreationCodeText, code ? code->c_str() : nullptr);
    for (RoomBackground* layer : m_pBackgrounds) layer->Deserialise(&r);
    m_enableViews = r.Flag();
    for (RoomView* view : m_pViews) view->Deserialise(&r);
    m_clearViewBackground = m_clearDisplayBuffer = false;

    // The count is bounded by the bytes left before it sizes an allocation: with 560 bytes left,
    // 11 tiles are refused.
    const int32_t tiles = r.Count(kSavedTileSize);
    if (!r.ok) return false;
    TilesMoved();
    if (tiles > 0) {
        m_pTiles = static_cast<RoomTileLive*>(
            MemoryManager_Alloc(sizeof(RoomTileLive) * static_cast<size_t>(tiles), __FILE__, __LINE__, true));
        // The array fits exactly, so the next AddTileRecord grows it.
        m_tileCapacity = tiles;
    }
    for (int32_t t = 0; t < tiles && r.ok; ++t) {
        m_pTiles[t].Deserialise(&r);
        // Raised tile by tile, so the count never covers a slot that has not been read into.
        m_tileCount = t + 1;
    }
    for (InstanceList* list : {&m_Active, &m_Deactivated}) {
        const int32_t count = r.Count(kSavedInstanceMin);
        for (int32_t n = 0; n < count && r.ok; ++n) {
            // Object -1: the record names none until it reads its own.
            auto* instance = new CInstance(0, 0, 0, -1, false);
            // The instance reads from the buffer itself. The reader keeps no position of its own
            // and carries on where the instance stopped, but its `ok` does not show this failure.
            // The instance is in no list yet, so it is deleted here.
            if (!instance->Deserialise(b, false)) {
                delete instance;
                return false;
            }
            // Active instances are placed by depth; deactivated ones keep their saved order.
            if (list == &m_Active) InstanceList_InsertByDepth(list, instance);
            else InstanceList_Append(list, instance);
        }
    }
    // A bad instance count reads as 0 and merely skips its loop, so only `ok` reports it.
    return r.ok;
}
