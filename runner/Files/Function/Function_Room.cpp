// The room resource built-ins: a room's size, caption, persistence, creation
// code text, background colour, layers and views, run-time rooms, and the
// stored instances and tiles added to a room. Argument conversion and messages
// here, the work in the room module.
#include <cstdint>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;
using fnarg::StringText;

using fnarg::ResourceOrMessage;

CRoom* FindRoom(int32_t index) { return Room_Exists(index) ? Room_Get(index) : nullptr; }
CRoom* RoomOf(V* a) { return FindRoom(RoundedNumber(a, 0)); }

void F_RoomExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, RoomOf(a) ? 1 : 0); }
void F_RoomName(V* r, I*, I*, int, V* a) { Value_SetString(r, Room_GetName(RoundedNumber(a, 0))); }

// A setting of an existing room; a missing room is ignored without a message.
template <void (*Set)(CRoom&, V*)>
void F_RoomSet(V*, I*, I*, int, V* a) {
    if (CRoom* room = RoomOf(a)) Set(*room, a);
}
void SetWidth(CRoom& room, V* a) { room.m_width = RoundedNumber(a, 1); }
void SetHeight(CRoom& room, V* a) { room.m_height = RoundedNumber(a, 1); }
void SetCaption(CRoom& room, V* a) { room.SetCaption(StringText(a, 1)); }
void SetPersistent(CRoom& room, V* a) { room.m_persistent = FlagFromHalf(a, 1); }
void SetCode(CRoom& room, V* a) { String_Assign(&room.m_pCreationCodeText, StringText(a, 1)); }
void SetBackgroundColour(CRoom& room, V* a) {
    room.m_colour = RoundedNumber(a, 1);
    room.m_showColour = FlagFromHalf(a, 2);
}
void SetViewEnabled(CRoom& room, V* a) { room.m_enableViews = FlagFromHalf(a, 1); }

// (room, layer, visible, foreground, background, x, y, htiled, vtiled, hspeed,
// vspeed, alpha); a layer outside 0 to 7 is ignored. The blend colour stays.
void SetBackground(CRoom& room, V* a) {
    const int32_t layer = RoundedNumber(a, 1);
    if (layer < 0 || layer >= ROOM_LAYERS || !room.m_pBackgrounds[layer]) return;
    RoomBackground& b = *room.m_pBackgrounds[layer];
    b.visible = FlagFromHalf(a, 2);
    b.foreground = FlagFromHalf(a, 3);
    b.index = RoundedNumber(a, 4);
    b.x = FloatNumber(a, 5);
    b.y = FloatNumber(a, 6);
    b.tileH = FlagFromHalf(a, 7);
    b.tileV = FlagFromHalf(a, 8);
    b.xscale = b.yscale = 1.0f;
    b.hspeed = FloatNumber(a, 9);
    b.vspeed = FloatNumber(a, 10);
    b.alpha = FloatNumber(a, 11);
}

// (room, view, visible, xview, yview, wview, hview, xport, yport, wport, hport,
// hborder, vborder, hspeed, vspeed, object); a view outside 0 to 7 is ignored.
// The angle and the surface stay.
void SetView(CRoom& room, V* a) {
    const int32_t index = RoundedNumber(a, 1);
    if (index < 0 || index >= ROOM_VIEWS || !room.m_pViews[index]) return;
    RoomView& v = *room.m_pViews[index];
    v.visible = FlagFromHalf(a, 2);
    v.xview = float(RoundedNumber(a, 3));
    v.yview = float(RoundedNumber(a, 4));
    v.wview = float(RoundedNumber(a, 5));
    v.hview = float(RoundedNumber(a, 6));
    v.xport = RoundedNumber(a, 7);
    v.yport = RoundedNumber(a, 8);
    v.wport = RoundedNumber(a, 9);
    v.hport = RoundedNumber(a, 10);
    v.hborder = RoundedNumber(a, 11);
    v.vborder = RoundedNumber(a, 12);
    v.hspeed = RoundedNumber(a, 13);
    v.vspeed = RoundedNumber(a, 14);
    v.object = RoundedNumber(a, 15);
}

void ClearInstances(CRoom& room, V*) { room.ClearInstanceRecords(); }
void ClearTiles(CRoom& room, V*) { room.ClearTiles(); }

void F_RoomAdd(V* r, I*, I*, int, V*) { Value_SetReal(r, Room_Add()); }

void F_RoomDuplicate(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (ResourceOrMessage(FindRoom, a, 0, "Trying to duplicate non-existing room."))
        Value_SetReal(r, Room_Duplicate(RoundedNumber(a, 0)));
}

void F_RoomAssign(V*, I*, I*, int, V* a) {
    if (!Room_Assign(RoundedNumber(a, 0), RoundedNumber(a, 1))) Error_ShowAction("Error assigning a room.", false);
}

// A stored instance (made when the room is next entered); the object is not checked.
void F_RoomInstanceAdd(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (CRoom* room = RoomOf(a))
        Value_SetReal(r, room->AddInstanceRecord(FloatNumber(a, 1), FloatNumber(a, 2), RoundedNumber(a, 3)));
}

// The tile colour word: alpha clamped to 0 ... 1, scaled to 255 and truncated,
// in the top byte over a white blend.
// (NaN counts as 0.)
uint32_t TileColour(float alpha) {
    const float clamped = alpha >= 0.0f ? (alpha <= 1.0f ? alpha : 1.0f) : 0.0f;
    return uint32_t(clamped * 255.0f) << 24 | 0xFFFFFFu;
}

// (room, background, left, top, width, height, x, y, depth[, xscale, yscale,
// alpha]): the background is checked first, then the room.
void AddTile(V* r, V* a, float xscale, float yscale, uint32_t colour) {
    Value_SetReal(r, -1);
    if (!ResourceOrMessage(Background_Exists, a, 1, "Background does not exist.")) return;
    CRoom* room = RoomOf(a);
    if (!room) return;
    const int32_t id = room->AddTile(RoundedNumber(a, 1), RoundedNumber(a, 2), RoundedNumber(a, 3),
                                     RoundedNumber(a, 4), RoundedNumber(a, 5), float(RoundedNumber(a, 6)),
                                     float(RoundedNumber(a, 7)), RoundedNumber(a, 8), xscale, yscale, colour);
    Value_SetReal(r, id);
}
void F_RoomTileAdd(V* r, I*, I*, int, V* a) { AddTile(r, a, 1.0f, 1.0f, 0xFFFFFFFFu); }
void F_RoomTileAddExt(V* r, I*, I*, int, V* a) {
    AddTile(r, a, FloatNumber(a, 9), FloatNumber(a, 10), TileColour(FloatNumber(a, 11)));
}

}  // namespace

void InitRoomResourceFunctions() {
    Function_Register({
        Function_Row<F_RoomExists, 1>("room_exists"),
        Function_Row<F_RoomName, 1>("room_get_name"),
        Function_Row<F_RoomName, 1>("room_name"),
        Function_Row<F_RoomSet<SetWidth>, 2>("room_set_width"),
        Function_Row<F_RoomSet<SetHeight>, 2>("room_set_height"),
        Function_Row<F_RoomSet<SetCaption>, 2>("room_set_caption"),
        Function_Row<F_RoomSet<SetPersistent>, 2>("room_set_persistent"),
        Function_Row<F_RoomSet<SetCode>, 2>("room_set_code"),
        Function_Row<F_RoomSet<SetBackgroundColour>, 3>("room_set_background_color"),
        Function_Row<F_RoomSet<SetBackgroundColour>, 3>("room_set_background_colour"),
        Function_Row<F_RoomSet<SetBackground>, 12>("room_set_background"),
        Function_Row<F_RoomSet<SetView>, 16>("room_set_view"),
        Function_Row<F_RoomSet<SetViewEnabled>, 2>("room_set_view_enabled"),
        Function_Row<F_RoomAdd, 0>("room_add"),
        Function_Row<F_RoomDuplicate, 1>("room_duplicate"),
        Function_Row<F_RoomAssign, 2>("room_assign"),
        Function_Row<F_RoomInstanceAdd, 4>("room_instance_add"),
        Function_Row<F_RoomSet<ClearInstances>, 1>("room_instance_clear"),
        Function_Row<F_RoomTileAdd, 9>("room_tile_add"),
        Function_Row<F_RoomTileAddExt, 12>("room_tile_add_ext"),
        Function_Row<F_RoomSet<ClearTiles>, 1>("room_tile_clear"),
    });
}
