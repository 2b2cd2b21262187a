// The creation codes of room_game's placed instances, run right after each one's Create event and
// before the room-start events: checkpoints and link stations take their name and register their
// area; the others get the parameters that differ from their object's defaults.
#include "GameApi.h"

using namespace game;

namespace {

// The cabin's user events that turn it into its reflector type.
constexpr int kSwapReflector = 2;
constexpr int kSparkReflector = 3;

void Named(CInstance* self, const char* name, const char* area) {
    Script(twl_Script_set_checkpoint, self, self, {name, area});
}
// The height of a floating cross's bobbing.
void CrossDistance(CInstance* self, double dist) { SetV(self, VAR_dist, dist); }
// The half size of an apple's track, in 8-pixel units.
void AppleTrack(CInstance* self, double width, double height) {
    SetV(self, VAR_width, width);
    SetV(self, VAR_height, height);
}

}  // namespace

// o_checkpoint_grave at (4776, 3840)
void twl_RoomCC_room_game_1270_Create(CInstance* self, CInstance*) { Named(self, "n_castle_depth", "cstl"); }

// o_checkpoint_grave at (2272, 5616)
void twl_RoomCC_room_game_1271_Create(CInstance* self, CInstance*) { Named(self, "bottom_hall", "botm"); }

// o_checkpoint_grave at (2992, 5376)
void twl_RoomCC_room_game_1272_Create(CInstance* self, CInstance*) { Named(self, "bottom_wet", "botm"); }

// o_mirror_shard at (432, 3112)
void twl_RoomCC_room_game_1273_Create(CInstance* self, CInstance*) {
    SetV(self, VAR_image_yscale, -1);
    SetV(self, VAR_dir, 180);
}

// o_checkpoint_grave at (3176, 5888)
void twl_RoomCC_room_game_1274_Create(CInstance* self, CInstance*) { Named(self, "bottom_seller", "botm"); }

// o_float_cross at (4152, 4640)
void twl_RoomCC_room_game_1275_Create(CInstance* self, CInstance*) { CrossDistance(self, 8); }

// o_float_cross at (2008, 4608)
void twl_RoomCC_room_game_1276_Create(CInstance* self, CInstance*) { CrossDistance(self, 16); }

// o_float_cross at (4072, 4552)
void twl_RoomCC_room_game_1277_Create(CInstance* self, CInstance*) { CrossDistance(self, 8); }

// o_apple at (3184, 4632)
void twl_RoomCC_room_game_1278_Create(CInstance* self, CInstance*) { AppleTrack(self, 4, 7); }

// o_float_cross at (3008, 4688)
void twl_RoomCC_room_game_1279_Create(CInstance* self, CInstance*) { CrossDistance(self, 16); }

// o_checkpoint_grave at (792, 5712)
void twl_RoomCC_room_game_1280_Create(CInstance* self, CInstance*) { Named(self, "bottom_entrance", "botm"); }

// o_checkpoint_grave at (4184, 5760)
void twl_RoomCC_room_game_1281_Create(CInstance* self, CInstance*) { Named(self, "bottom_hellevator", "botm"); }

// o_checkpoint_grave at (1984, 4288)
void twl_RoomCC_room_game_1282_Create(CInstance* self, CInstance*) { Named(self, "underground_boss", "undr"); }

// o_checkpoint_grave at (5024, 4560)
void twl_RoomCC_room_game_1283_Create(CInstance* self, CInstance*) { Named(self, "underground_edge", "undr"); }

// o_link_station at (736, 2224)
void twl_RoomCC_room_game_1284_Create(CInstance* self, CInstance*) { Named(self, "soulyard", "slrd"); }

// o_checkpoint_grave at (344, 2928)
void twl_RoomCC_room_game_1285_Create(CInstance* self, CInstance*) { Named(self, "n_surface_start", "surf"); }

// o_checkpoint_grave at (1904, 4704)
void twl_RoomCC_room_game_1286_Create(CInstance* self, CInstance*) { Named(self, "underground_rising", "undr"); }

// o_checkpoint_grave at (1296, 4464)
void twl_RoomCC_room_game_1287_Create(CInstance* self, CInstance*) { Named(self, "underground_ability", "undr"); }

// o_apple at (1840, 4648)
void twl_RoomCC_room_game_1288_Create(CInstance* self, CInstance*) { AppleTrack(self, 8, 4); }

// o_apple at (3912, 4768)
void twl_RoomCC_room_game_1289_Create(CInstance* self, CInstance*) { AppleTrack(self, 6, 4); }

// o_apple at (2968, 4464)
void twl_RoomCC_room_game_1290_Create(CInstance* self, CInstance*) { AppleTrack(self, 3, 3); }

// o_apple at (2192, 4632)
void twl_RoomCC_room_game_1291_Create(CInstance* self, CInstance*) {
    AppleTrack(self, 4, 4);
    SetV(self, VAR_side, -1);
}

// o_checkpoint_grave at (5216, 3136)
void twl_RoomCC_room_game_1292_Create(CInstance* self, CInstance*) { Named(self, "n_castle_vampire", "cstl"); }

// o_checkpoint_grave at (5776, 2800)
void twl_RoomCC_room_game_1293_Create(CInstance* self, CInstance*) { Named(self, "n_castle_back", "cstl"); }

// o_checkpoint_grave at (4912, 2768)
void twl_RoomCC_room_game_1294_Create(CInstance* self, CInstance*) { Named(self, "n_castle_link", "cstl"); }

// o_checkpoint_grave at (4592, 3072)
void twl_RoomCC_room_game_1295_Create(CInstance* self, CInstance*) { Named(self, "n_castle_exit", "surf"); }

// o_checkpoint_grave at (3376, 4736)
void twl_RoomCC_room_game_1296_Create(CInstance* self, CInstance*) { Named(self, "underground_entrance", "undr"); }

// o_teleporter at (7048, 5184)
void twl_RoomCC_room_game_1297_Create(CInstance* self, CInstance*) {
    SetV(self, VAR_destination, o_underworld_portal_point);
}

// o_link_station at (3776, 5952)
void twl_RoomCC_room_game_1298_Create(CInstance* self, CInstance*) { Named(self, "bottom", "botm"); }

// o_link_station at (3376, 4816)
void twl_RoomCC_room_game_1299_Create(CInstance* self, CInstance*) { Named(self, "underworld", "undr"); }

// o_link_station at (736, 3968)
void twl_RoomCC_room_game_1300_Create(CInstance* self, CInstance*) { Named(self, "graveyard", "grvy"); }

// o_link_station at (3376, 1376)
void twl_RoomCC_room_game_1301_Create(CInstance* self, CInstance*) { Named(self, "heaven", "hevn"); }

// o_apple at (2792, 4336)
void twl_RoomCC_room_game_1302_Create(CInstance* self, CInstance*) { AppleTrack(self, 6, 9); }

// o_link_station at (5080, 2112)
void twl_RoomCC_room_game_1303_Create(CInstance* self, CInstance*) { Named(self, "castle_up", "cstl"); }

// o_link_station at (5080, 4080)
void twl_RoomCC_room_game_1304_Create(CInstance* self, CInstance*) { Named(self, "castle_down", "cstl"); }

// o_link_station at (2768, 2944)
void twl_RoomCC_room_game_1305_Create(CInstance* self, CInstance*) { Named(self, "surface_up", "surf"); }

// o_link_station at (2768, 3248)
void twl_RoomCC_room_game_1306_Create(CInstance* self, CInstance*) { Named(self, "surface_down", "surf"); }

// o_power_station at (8464, 5336)
void twl_RoomCC_room_game_1307_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_speed, 0.2); }

// o_link_station at (7784, 992)
void twl_RoomCC_room_game_1308_Create(CInstance* self, CInstance*) { Named(self, "RRR", "rrrd"); }

// o_RRR_text at (7216, 1968)
void twl_RoomCC_room_game_1309_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_index, 1); }

// o_RRR_text at (7216, 1984)
void twl_RoomCC_room_game_1310_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_index, 2); }

// o_RRR_text at (7600, 1720)
void twl_RoomCC_room_game_1311_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_index, 1); }

// o_RRR_text at (7968, 1720)
void twl_RoomCC_room_game_1312_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_index, 1); }

// o_RRR_text at (7600, 1816)
void twl_RoomCC_room_game_1313_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_index, 2); }

// o_RRR_text at (7968, 1816)
void twl_RoomCC_room_game_1314_Create(CInstance* self, CInstance*) { SetV(self, VAR_image_index, 2); }

// o_float_cross at (4056, 4128)
void twl_RoomCC_room_game_1315_Create(CInstance* self, CInstance*) { CrossDistance(self, 16); }

// o_link_station at (1472, 576)
void twl_RoomCC_room_game_1316_Create(CInstance* self, CInstance*) { Named(self, "starfield", "sfld"); }

// o_checkpoint_holy at (760, 3072)
void twl_RoomCC_room_game_1317_Create(CInstance* self, CInstance*) { Named(self, "n_surface_intro", "surf"); }

// o_checkpoint_holy at (760, 3120)
void twl_RoomCC_room_game_1318_Create(CInstance* self, CInstance*) { Named(self, "r_surface_intro", "surf"); }

// o_checkpoint_holy at (2048, 3024)
void twl_RoomCC_room_game_1319_Create(CInstance* self, CInstance*) { Named(self, "n_surface_cave", "surf"); }

// o_checkpoint_holy at (2048, 3168)
void twl_RoomCC_room_game_1320_Create(CInstance* self, CInstance*) { Named(self, "r_surface_cave", "surf"); }

// o_checkpoint_holy at (2768, 3072)
void twl_RoomCC_room_game_1321_Create(CInstance* self, CInstance*) { Named(self, "n_surface_middle", "surf"); }

// o_checkpoint_holy at (2768, 3120)
void twl_RoomCC_room_game_1322_Create(CInstance* self, CInstance*) { Named(self, "r_surface_middle", "surf"); }

// o_checkpoint_holy at (3656, 2960)
void twl_RoomCC_room_game_1323_Create(CInstance* self, CInstance*) { Named(self, "n_surface_abbys", "surf"); }

// o_checkpoint_holy at (3656, 3232)
void twl_RoomCC_room_game_1324_Create(CInstance* self, CInstance*) { Named(self, "r_surface_abbys", "surf"); }

// o_checkpoint_holy at (4736, 2992)
void twl_RoomCC_room_game_1325_Create(CInstance* self, CInstance*) { Named(self, "n_castle_entrance", "surf"); }

// o_checkpoint_holy at (4736, 3200)
void twl_RoomCC_room_game_1326_Create(CInstance* self, CInstance*) { Named(self, "r_castle_entrance", "surf"); }

// o_checkpoint_holy at (4936, 2368)
void twl_RoomCC_room_game_1327_Create(CInstance* self, CInstance*) { Named(self, "n_castle_top", "cstl"); }

// o_checkpoint_holy at (4936, 3824)
void twl_RoomCC_room_game_1328_Create(CInstance* self, CInstance*) { Named(self, "r_castle_top", "cstl"); }

// o_checkpoint_holy at (5488, 2336)
void twl_RoomCC_room_game_1329_Create(CInstance* self, CInstance*) { Named(self, "n_castle_fall", "cstl"); }

// o_checkpoint_holy at (5488, 3856)
void twl_RoomCC_room_game_1330_Create(CInstance* self, CInstance*) { Named(self, "r_castle_fall", "cstl"); }

// o_checkpoint_holy at (5648, 2800)
void twl_RoomCC_room_game_1331_Create(CInstance* self, CInstance*) { Named(self, "n_castle_pits", "cstl"); }

// o_checkpoint_holy at (5648, 3392)
void twl_RoomCC_room_game_1332_Create(CInstance* self, CInstance*) { Named(self, "r_castle_pits", "cstl"); }

// o_checkpoint_holy at (5504, 3072)
void twl_RoomCC_room_game_1333_Create(CInstance* self, CInstance*) { Named(self, "n_castle_boss", "cstl"); }

// o_checkpoint_holy at (5504, 3120)
void twl_RoomCC_room_game_1334_Create(CInstance* self, CInstance*) { Named(self, "r_castle_boss", "cstl"); }

// o_checkpoint_grave at (5776, 3392)
void twl_RoomCC_room_game_1335_Create(CInstance* self, CInstance*) { Named(self, "r_castle_back", "cstl"); }

// o_checkpoint_grave at (4912, 3424)
void twl_RoomCC_room_game_1336_Create(CInstance* self, CInstance*) { Named(self, "r_castle_link", "cstl"); }

// o_checkpoint_grave at (4776, 2352)
void twl_RoomCC_room_game_1337_Create(CInstance* self, CInstance*) { Named(self, "r_castle_depth", "cstl"); }

// o_checkpoint_grave at (4592, 3120)
void twl_RoomCC_room_game_1338_Create(CInstance* self, CInstance*) { Named(self, "r_castle_exit", "surf"); }

// o_checkpoint_grave at (7200, 5776)
void twl_RoomCC_room_game_1339_Create(CInstance* self, CInstance*) { Named(self, "autumn_entrance", "autm"); }

// o_checkpoint_grave at (7312, 5440)
void twl_RoomCC_room_game_1340_Create(CInstance* self, CInstance*) { Named(self, "autumn_exit", "autm"); }

// o_checkpoint_grave at (8024, 5632)
void twl_RoomCC_room_game_1341_Create(CInstance* self, CInstance*) { Named(self, "autumn_lights", "autm"); }

// o_checkpoint_grave at (8536, 5344)
void twl_RoomCC_room_game_1342_Create(CInstance* self, CInstance*) { Named(self, "autumn_laser", "autm"); }

// o_checkpoint_grave at (6272, 2016)
void twl_RoomCC_room_game_1343_Create(CInstance* self, CInstance*) { Named(self, "rrr_entrance", "rrrd"); }

// o_checkpoint_grave at (7784, 2064)
void twl_RoomCC_room_game_1344_Create(CInstance* self, CInstance*) { Named(self, "rrr_basement", "rrrd"); }

// o_checkpoint_grave at (7784, 688)
void twl_RoomCC_room_game_1345_Create(CInstance* self, CInstance*) { Named(self, "rrr_roof", "rrrd"); }

// o_checkpoint_grave at (344, 3264)
void twl_RoomCC_room_game_1346_Create(CInstance* self, CInstance*) { Named(self, "r_surface_start", "surf"); }

// o_float_cross at (1800, 4480)
void twl_RoomCC_room_game_1347_Create(CInstance* self, CInstance*) { CrossDistance(self, 8); }

// o_cabine_swap at (4712, 6192)
void twl_RoomCC_room_game_1348_Create(CInstance* self, CInstance*) { UserEvent(self, self, kSwapReflector); }

// o_cabine_swap at (4552, 6224)
void twl_RoomCC_room_game_1349_Create(CInstance* self, CInstance*) { UserEvent(self, self, kSparkReflector); }

// o_checkpoint_grave at (7784, 1312)
void twl_RoomCC_room_game_1350_Create(CInstance* self, CInstance*) { Named(self, "rrr_secured", "rrrd"); }

// o_checkpoint_grave at (2880, 1552)
void twl_RoomCC_room_game_1351_Create(CInstance* self, CInstance*) { Named(self, "heaven_middle", "hevn"); }

// o_checkpoint_grave at (1296, 1728)
void twl_RoomCC_room_game_1352_Create(CInstance* self, CInstance*) { Named(self, "heaven_left", "hevn"); }

// o_heaven_shooter at (3376, 1504)
void twl_RoomCC_room_game_1353_Create(CInstance* self, CInstance*) {
    SetV(self, VAR_homing, 0);
    SetV(self, VAR_side, 3);
    SetV(self, VAR_dirspeed, V(self, VAR_dirspeed) * -1);
}

// o_heaven_shooter at (2784, 1432)
void twl_RoomCC_room_game_1354_Create(CInstance* self, CInstance*) {
    SetV(self, VAR_homing, 0);
    SetV(self, VAR_side, 2);
}
