// The tile built-ins: finding, changing, adding and deleting the live tiles of
// the current room, one at a time or a layer (one depth) at a time.
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

using fnarg::FloatNumber;
using fnarg::RoundedNumber;

// The argument passes through float before it is rounded, so a whole number above 2^24 can shift:
// 16777217 arrives as 16777216. RoundedNumber is the route for ids that must not take that step.
int32_t RoundedFloat(Value* args, int i) { return Common_RoundToInt32(static_cast<double>(FloatNumber(args, i))); }

// A one-row array of the given reals.
void SetRealRow(Value* result, const std::vector<double>& reals) {
    // This makes the result an array, which has to happen before rows[0] is reached below. An
    // empty list stops right after it.
    Value_SetRealArray(result, 0);
    if (reals.empty()) return;
    ValueArrayRow& row = result->arr->rows[0];
    // The row's memory comes from the memory manager and stays with the result after the vector is
    // gone. The loop below writes just the number of each element; its kind is whatever the
    // allocated bytes give.
    row.elements = static_cast<Value*>(
        MemoryManager_Alloc(reals.size() * sizeof(Value), __FILE__, __LINE__, true));
    row.length = static_cast<int32_t>(reals.size());
    for (size_t i = 0; i < reals.size(); ++i) row.elements[i].real = reals[i];
}

// The tile of an id in the current room, or null after the message.
RoomTileLive* TileOf(int32_t id) {
    // No current room and an unknown id both end as -1, so callers see one kind of failure.
    const int32_t index = Run_Room ? Run_Room->FindTileIndex(id) : -1;
    if (index < 0) {
        Error_ShowAction("Tile does not exist.", false);
        return nullptr;
    }
    // The pointer leads into the room's own array, so a write through it changes the live tile.
    // Use it at once and do not keep it across an add or a delete, which can move the records.
    return &Run_Room->m_pTiles[index];
}

// Getters: the property as a real; 0 for a missing tile. tile_get_x and
// tile_get_y make the id a float first.
template <double (*Get)(const RoomTileLive&), bool floatId>
void F_TileGet(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The 0 is stored before the lookup, so the missing-tile path needs no branch of its own.
    Value_SetReal(result, 0);
    if (const RoomTileLive* t = TileOf(floatId ? RoundedFloat(args, 0) : RoundedNumber(args, 0)))
        Value_SetReal(result, Get(*t));
}

double GetX(const RoomTileLive& t) { return t.x; }
double GetY(const RoomTileLive& t) { return t.y; }
double GetLeft(const RoomTileLive& t) { return t.left; }
double GetTop(const RoomTileLive& t) { return t.top; }
double GetWidth(const RoomTileLive& t) { return t.width; }
double GetHeight(const RoomTileLive& t) { return t.height; }
double GetDepth(const RoomTileLive& t) { return t.depth; }
double GetVisible(const RoomTileLive& t) { return t.visible ? 1 : 0; }
double GetXscale(const RoomTileLive& t) { return t.xscale; }
double GetYscale(const RoomTileLive& t) { return t.yscale; }
// The blend is unsigned here, so the default white 0xFFFFFF reads as 16777215.
double GetBlend(const RoomTileLive& t) { return static_cast<double>(t.blend); }
double GetAlpha(const RoomTileLive& t) { return t.alpha; }
double GetBackground(const RoomTileLive& t) { return t.background; }

void F_TileSetVisible(Value*, CInstance*, CInstance*, int, Value* args) {
    // The threshold is 0.5: 0.4 and negative numbers hide the tile, 0.5 and above show it.
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) t->visible = FloatNumber(args, 1) >= 0.5f;
}
void F_TileSetBackground(Value*, CInstance*, CInstance*, int, Value* args) {
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) t->background = RoundedFloat(args, 1);
}
void F_TileSetRegion(Value*, CInstance*, CInstance*, int, Value* args) {
    // One lookup covers the four fields, so a missing tile gives one message and changes nothing.
    // The numbers are rounded to whole pixels by way of float.
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) {
        t->left = RoundedFloat(args, 1);
        t->top = RoundedFloat(args, 2);
        t->width = RoundedFloat(args, 3);
        t->height = RoundedFloat(args, 4);
    }
}
void F_TileSetPosition(Value*, CInstance*, CInstance*, int, Value* args) {
    // The position keeps its fraction: 10.5 is stored as 10.5, while the region above is rounded.
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) t->x = FloatNumber(args, 1), t->y = FloatNumber(args, 2);
}
void F_TileSetDepth(Value*, CInstance*, CInstance*, int, Value* args) {
    // A layer is just the set of tiles with one depth, so this moves the tile to another layer.
    // The depth is kept as a float, the same type that the layer functions compare with.
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) t->depth = FloatNumber(args, 1);
}
void F_TileSetScale(Value*, CInstance*, CInstance*, int, Value* args) {
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0)))
        t->xscale = FloatNumber(args, 1), t->yscale = FloatNumber(args, 2);
}
void F_TileSetBlend(Value*, CInstance*, CInstance*, int, Value* args) {
    // The number is rounded as a signed integer and then reinterpreted as unsigned, so -1 becomes
    // 0xFFFFFFFF.
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) t->blend = static_cast<uint32_t>(RoundedNumber(args, 1));
}
void F_TileSetAlpha(Value*, CInstance*, CInstance*, int, Value* args) {
    // The alpha is stored as given, with no clamp to the range 0 to 1.
    if (RoomTileLive* t = TileOf(RoundedNumber(args, 0))) t->alpha = FloatNumber(args, 1);
}

void F_TileGetCount(Value* result, CInstance*, CInstance*, int, Value*) {
    Value_SetReal(result, Run_Room ? Run_Room->m_tileCount : 0);
}

void F_TileGetId(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The kind must be exactly real: a 32-bit or 64-bit integer value is refused too. The result
    // is not written on this path.
    if (argc != 1 || args[0].Kind() != VALUE_REAL) {
        Error_ShowAction("Incorrect argument type", false);
        return;
    }
    // This argument is a position in the room's tile array, not a tile id. Positions run from 0 to
    // the tile count minus 1.
    const int32_t index = RoundedNumber(args, 0);
    // The room is tested first, so the count is not read through a null pointer. A position out of
    // range gives -1 without a message.
    Value_SetReal(result, Run_Room && index >= 0 && index < Run_Room->m_tileCount ? Run_Room->m_pTiles[index].id : -1);
}

void F_TileGetIds(Value* result, CInstance*, CInstance*, int argc, Value*) {
    if (argc != 0) {
        Error_ShowAction("Incorrect argument count", false);
        return;
    }
    // With no room or no tiles the result is left as the caller set it, and no array is made.
    if (!Run_Room || Run_Room->m_tileCount == 0) return;
    // The ids keep the order of the room's array, so element i equals what tile_get_id gives for
    // i.
    std::vector<double> ids(static_cast<size_t>(Run_Room->m_tileCount));
    for (int32_t i = 0; i < Run_Room->m_tileCount; ++i) ids[i] = Run_Room->m_pTiles[i].id;
    SetRealRow(result, ids);
}

void F_TileGetIdsAtDepth(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (argc != 1 || args[0].Kind() != VALUE_REAL) {
        Error_ShowAction("Incorrect arguments", false);
        return;
    }
    if (!Run_Room || Run_Room->m_tileCount == 0) return;
    // The depth is narrowed to float as the stored one was, so the exact comparison below works
    // for fractions: 0.1 given to both sides matches, though a double 0.1 would not.
    const float depth = FloatNumber(args, 0);
    std::vector<double> ids;
    for (int32_t i = 0; i < Run_Room->m_tileCount; ++i)
        if (Run_Room->m_pTiles[i].depth == depth) ids.push_back(Run_Room->m_pTiles[i].id);
    // A room that has tiles but none at this depth yields a one-element array holding 0, so a
    // script must test the first element and not the length.
    if (ids.empty()) ids.push_back(0);
    SetRealRow(result, ids);
}

// The script order is background, left, top, width, height, x, y, depth, while the record starts
// with the position. That is why arguments 5 and 6 are read into the first fields.
void F_TileAdd(Value* result, CInstance*, CInstance*, int, Value* args) {
    const int32_t background = RoundedNumber(args, 0);
    // The background is tested before the room, so an unknown background is reported even when
    // there is no room. A missing room gives -1 silently.
    if (!Background_Exists(background)) {
        Error_ShowAction("Background does not exist.", false);
        Value_SetReal(result, -1);
        return;
    }
    if (!Run_Room) {
        Value_SetReal(result, -1);
        return;
    }
    // The initialiser is positional and must follow the field order of RoomTileLive. A new tile
    // starts visible, at scale 1, white and fully opaque.
    RoomTileLive t{FloatNumber(args, 5),
                   FloatNumber(args, 6),
                   background,
                   RoundedNumber(args, 1),
                   RoundedNumber(args, 2),
                   RoundedNumber(args, 3),
                   RoundedNumber(args, 4),
                   FloatNumber(args, 7),
                   0,
                   1.0f,
                   1.0f,
                   0xFFFFFF,
                   1.0f,
                   true};
    // The id returned is read from the stored record, not from the local copy, whose id is the 0
    // given above.
    const int32_t index = Run_Room->AddTileRecord(t);
    Value_SetReal(result, Run_Room->m_pTiles[index].id);
}

void F_TileDelete(Value*, CInstance*, CInstance*, int, Value* args) {
    // DeleteTileAt wants the index, which TileOf does not hand back, so the lookup and its message
    // are repeated here.
    const int32_t index = Run_Room ? Run_Room->FindTileIndex(RoundedNumber(args, 0)) : -1;
    if (index < 0) {
        Error_ShowAction("Tile does not exist.", false);
        return;
    }
    Run_Room->DeleteTileAt(index);
}

void F_TileExists(Value* result, CInstance*, CInstance*, int, Value* args) {
    // A missing tile is an ordinary answer here, so FindTileIndex is asked directly and no message
    // appears.
    Value_SetReal(result, Run_Room && Run_Room->FindTileIndex(RoundedNumber(args, 0)) >= 0 ? 1 : 0);
}

void F_TileLayerHide(Value*, CInstance*, CInstance*, int, Value* args) {
    // The layer functions do nothing, and say nothing, when there is no current room.
    if (Run_Room) Run_Room->HideTileLayer(FloatNumber(args, 0));
}
void F_TileLayerShow(Value*, CInstance*, CInstance*, int, Value* args) {
    if (Run_Room) Run_Room->ShowTileLayer(FloatNumber(args, 0));
}
void F_TileLayerDelete(Value*, CInstance*, CInstance*, int, Value* args) {
    if (Run_Room) Run_Room->DeleteTileLayer(FloatNumber(args, 0));
}
void F_TileLayerShift(Value*, CInstance*, CInstance*, int, Value* args) {
    if (Run_Room) Run_Room->ShiftTileLayer(FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2));
}
void F_TileLayerDeleteAt(Value*, CInstance*, CInstance*, int, Value* args) {
    if (Run_Room) Run_Room->DeleteTilesAt(FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2));
}
void F_TileLayerDepth(Value*, CInstance*, CInstance*, int, Value* args) {
    if (Run_Room) Run_Room->SetTileLayerDepth(FloatNumber(args, 0), FloatNumber(args, 1));
}
void F_TileLayerFind(Value* result, CInstance*, CInstance*, int, Value* args) {
    // The search yields an array position, which is turned into an id for the script. An index of
    // 0 or more can only come from a room, so Run_Room is not null when it is read below.
    const int32_t index =
        Run_Room ? Run_Room->FindTileInLayer(FloatNumber(args, 0), FloatNumber(args, 1), FloatNumber(args, 2)) : -1;
    Value_SetReal(result, index >= 0 ? Run_Room->m_pTiles[index].id : -1);
}

}  // namespace

void InitTileFunctions() {
    // The number in each row must match the arguments its function reads: tile_add reads 0 to 7,
    // hence 8. The two getters marked true take their id through float.
    Function_Register({
        Function_Row<F_TileGet<GetX, true>, 1>("tile_get_x"),
        Function_Row<F_TileGet<GetY, true>, 1>("tile_get_y"),
        Function_Row<F_TileGet<GetLeft, false>, 1>("tile_get_left"),
        Function_Row<F_TileGet<GetTop, false>, 1>("tile_get_top"),
        Function_Row<F_TileGet<GetWidth, false>, 1>("tile_get_width"),
        Function_Row<F_TileGet<GetHeight, false>, 1>("tile_get_height"),
        Function_Row<F_TileGet<GetDepth, false>, 1>("tile_get_depth"),
        Function_Row<F_TileGet<GetVisible, false>, 1>("tile_get_visible"),
        Function_Row<F_TileGet<GetXscale, false>, 1>("tile_get_xscale"),
        Function_Row<F_TileGet<GetYscale, false>, 1>("tile_get_yscale"),
        Function_Row<F_TileGet<GetBlend, false>, 1>("tile_get_blend"),
        Function_Row<F_TileGet<GetAlpha, false>, 1>("tile_get_alpha"),
        Function_Row<F_TileGet<GetBackground, false>, 1>("tile_get_background"),
        Function_Row<F_TileSetVisible, 2>("tile_set_visible"),
        Function_Row<F_TileSetBackground, 2>("tile_set_background"),
        Function_Row<F_TileSetRegion, 5>("tile_set_region"),
        Function_Row<F_TileSetPosition, 3>("tile_set_position"),
        Function_Row<F_TileSetDepth, 2>("tile_set_depth"),
        Function_Row<F_TileSetScale, 3>("tile_set_scale"),
        Function_Row<F_TileSetBlend, 2>("tile_set_blend"),
        Function_Row<F_TileSetAlpha, 2>("tile_set_alpha"),
        Function_Row<F_TileGetCount, 0>("tile_get_count"),
        Function_Row<F_TileGetId, 1>("tile_get_id"),
        Function_Row<F_TileGetIds, 0>("tile_get_ids"),
        Function_Row<F_TileGetIdsAtDepth, 1>("tile_get_ids_at_depth"),
        Function_Row<F_TileAdd, 8>("tile_add"),
        Function_Row<F_TileExists, 1>("tile_exists"),
        Function_Row<F_TileDelete, 1>("tile_delete"),
        Function_Row<F_TileLayerHide, 1>("tile_layer_hide"),
        Function_Row<F_TileLayerShow, 1>("tile_layer_show"),
        Function_Row<F_TileLayerDelete, 1>("tile_layer_delete"),
        Function_Row<F_TileLayerShift, 3>("tile_layer_shift"),
        Function_Row<F_TileLayerFind, 3>("tile_layer_find"),
        Function_Row<F_TileLayerDeleteAt, 3>("tile_layer_delete_at"),
        Function_Row<F_TileLayerDepth, 2>("tile_layer_depth"),
    });
}
