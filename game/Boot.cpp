// The start-up object o_loader: the game's globals at their start values and its fixed tables
// (boss titles, area names, banner borders and colours, link-station keys and names); one step
// later the game moves on to the main menu.
#include "GameApi.h"

using namespace game;

namespace {

struct Area {
    const char* name;
    int border;
};
// A row's place is the area's number: it indexes the three location arrays and must match the case
// in AreaColour. Inserting a row in the middle would shift the names against the colours.
constexpr Area kAreas[] = {
    {"SURFACE", spr_loc_border_surface},       {"BLOOD CASTLE", spr_loc_border_castle},
    {"UNDERWORLD", spr_loc_border_underworld}, {"GRAVEYARD", spr_loc_border_graveyard},
    {"THE BOTTOM", spr_loc_border_bottom},     {"CLOCKTOWER STATION", spr_loc_border_clocktower},
    {"THE AUTUMN", spr_loc_border_autumn},     {"RRR DIMENSION", spr_loc_border_RRR},
    {"HEAVEN", spr_loc_border_heaven},         {"SOULYARD", spr_loc_border_soulyard},
    {"STARFIELDS", spr_loc_border_starfields},
};

// Key, then the title shown. The two can differ altogether, as with "seller" and SHOPMAN, so look
// bosses up by the key.
constexpr const char* kBosses[][2] = {
    {"vampire", "VAMPIRE"}, {"death", "DEATH?"},        {"helevator", "HELLEVATOR"}, {"refake", "TELEMONSTER"},
    {"seller", "SHOPMAN"},  {"medusa", "CONCENTRATOR"}, {"smileface", "E8ALN1K"},
};

// Station key, then its name. Both go into global arrays under the same index, so the order of
// rows ties them together.
constexpr const char* kPortals[][2] = {
    {"surface_up", "SURFACE"},     {"surface_down", "SURFACE REFLECTION"},
    {"castle_up", "BLOOD CASTLE"}, {"castle_down", "BLOOD CASTLE REFLECTION"},
    {"graveyard", "GRAVEYARD"},    {"soulyard", "SOULYARD"},
    {"underworld", "UNDERWORLD"},  {"heaven", "HEAVEN"},
    {"bottom", "THE BOTTOM"},      {"starfield", "STARFIELD"},
    {"RRR", "RRR DIMENSION"},
};

// The banner colours by area, as the colour built-ins make them (0xBBGGRR).
double AreaColour(CInstance* self, int area) {
    // The result stays a Val so that one mix can be fed into another. A share of 0 gives `a`, a
    // share of 1 gives `b`.
    auto merge = [self](const Val& a, const Val& b, double share) {
        return Call(self, self, FUNC_merge_color, {a, b, share});
    };
    switch (area) {
        case 0: return c_green;
        case 1: return c_maroon;
        case 2: return c_purple;
        case 3: return Call(self, self, FUNC_make_colour_rgb, {150, 40, 255}).Real();
        case 4: return merge(c_yellow, c_black, 0.5).Real();
        // Green (0, 128, 0) moved a quarter towards yellow is about (64, 160, 0); a quarter
        // towards black then makes it about (48, 120, 0).
        case 5: return merge(merge(c_green, c_yellow, 0.25), c_black, 0.25).Real();
        case 6: return merge(c_orange, c_black, 0.25).Real();
        // Aqua a quarter towards lime is about (0, 255, 191), and a fifth towards black about (0,
        // 204, 153).
        case 7: return merge(merge(c_aqua, c_lime, 0.25), c_black, 0.2).Real();
        case 8: return merge(c_aqua, c_blue, 0.6).Real();
        case 9: return merge(c_aqua, c_white, 0.8).Real();
        // Area 10, STARFIELDS, gets its yellow here, as would a number outside the table.
        default: return c_yellow;
    }
}

}  // namespace

void twl_Object_o_loader_Create_0(CInstance* self, CInstance* other) {
    SetGlobal(GLOBAL_MUSIC, -1);
    Call(self, self, FUNC_texture_set_interpolation, {0});  // no filtering, for the whole game
    SetGlobal(GLOBAL_MIRROR_EDGE, 3096);
    for (int slot :
         {GLOBAL_IS_VAMPIRE, GLOBAL_IS_IMMORTAL, GLOBAL_IS_REFLECTOR, GLOBAL_IS_REFLEXOR, GLOBAL_IS_SUPERJUMP,
          GLOBAL_HAVE_TICKET, GLOBAL_FORCE_SAVE, GLOBAL_MIRROR_SHARD_TOTAL, GLOBAL_MIRROR_DUST_TOTAL})
        SetGlobal(slot, 0);
    SetGlobal(GLOBAL_MAX_IMMORTAL, 60);
    // Read back from the maximum, so the line above must run first; both start at 60.
    SetGlobal(GLOBAL_IMMORTAL, GlobalReal(GLOBAL_MAX_IMMORTAL));
    SetGlobal(GLOBAL_SOUL_CONTROL, 1);
    SetGlobal(GLOBAL_CHECKPOINT, "");
    SetGlobal(GLOBAL_JOY_ID, -1);

    // A map is known by its handle, so the global can be set before the map is filled and still
    // leads to the entries added below.
    const Val bosses = Call(self, self, FUNC_ds_map_create);
    SetGlobal(GLOBAL_BOSS_NAMES, bosses);
    for (const auto& boss : kBosses) Call(self, self, FUNC_ds_map_set, {bosses, boss[0], boss[1]});

    Script(twl_Script_Q_init, self, other);
    // The alarm cannot ring until this event has finished, so the tables below are complete before
    // the room changes.
    SetAlarm(self, 0, 1);

    // Lies outside the area numbers 0 to 10, so no area counts as the current one yet.
    SetGlobal(GLOBAL_CURRENT_LOCATION, -1);
    // The bound 11 in these three loops is the number of rows in kAreas; a new area needs it
    // raised in each of them, and a case in AreaColour.
    for (int a = 0; a < 11; ++a) SetGlobalAt(GLOBAL_LOCATION_TXT, a, kAreas[a].name);
    for (int a = 0; a < 11; ++a) SetGlobalAt(GLOBAL_LOCATION_BORDSPR, a, kAreas[a].border);
    for (int a = 0; a < 11; ++a) SetGlobalAt(GLOBAL_LOCATION_COLOR, a, AreaColour(self, a));

    SetGlobal(GLOBAL_DEATH_SPARK, 0);
    SetGlobal(GLOBAL_DEATH_SPARK_SV, 0);
    // The list is created inside the loop, so each global owns a separate one. Creating it once
    // outside would make all four share their contents.
    for (int slot : {GLOBAL_MIRROR_DUST_DS, GLOBAL_MIRROR_DUSTS, GLOBAL_MIRROR_SHARD_DS, GLOBAL_MIRROR_SHARDS})
        SetGlobal(slot, Call(self, self, FUNC_ds_list_create));
    SetGlobal(GLOBAL_PORTALS_ACTIVE, Call(self, self, FUNC_ds_map_create));
    SetGlobal(GLOBAL_PORTALS_ACTIVE_DS, Call(self, self, FUNC_ds_map_create));

    // Fills indices 0 to 10 of both arrays. Index 11 is set in the names alone and has no station
    // key beside it.
    for (int p = 0; p < 11; ++p) SetGlobalAt(GLOBAL_PORTALS, p, kPortals[p][0]);
    for (int p = 0; p < 11; ++p) SetGlobalAt(GLOBAL_PORTALS_NAMES, p, kPortals[p][1]);
    SetGlobalAt(GLOBAL_PORTALS_NAMES, 11, "CANCEL");  // the fast-travel map's cancel item
}

// One step after the start: from load_room on to the main menu.
void twl_Object_o_loader_Alarm_0(CInstance* self, CInstance*) { Call(self, self, FUNC_room_goto_next); }
