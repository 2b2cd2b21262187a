// The boss-name banner, shown once per boss: the titles wait in BOSS_NAMES and a shown one's key
// is deleted.
#include "GameApi.h"

using namespace game;

// boss_name(key, colour [, decoration object [, hand back control]]): 1 when a banner was made.
Value* twl_Script_boss_name(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const double names = GlobalReal(GLOBAL_BOSS_NAMES);
    const Val key = Arg(argc, args, 0);
    if (!Flag(Call(self, other, FUNC_ds_map_exists, {names, key}))) return Result(result, 0);
    CInstance* banner = Make(o_bossname, 0, 0);
    if (banner) {
        Set(banner, VAR_name, Call(self, other, FUNC_ds_map_find_value, {names, key}));
        Set(banner, VAR_image_blend, Arg(argc, args, 1));
        if (argc >= 3) {
            CInstance* decoration = Make(Target(ArgReal(argc, args, 2)), self->m_x, self->m_y);
            if (decoration) {
                Set(decoration, VAR_parent, Get(banner, VAR_id));
                Set(decoration, VAR_depth, V(banner, VAR_depth) + 1);
            }
            if (argc >= 4) Set(banner, VAR_player, Arg(argc, args, 3));
        }
    }
    Call(self, other, FUNC_ds_map_delete, {names, key});
    return Result(result, 1);
}
