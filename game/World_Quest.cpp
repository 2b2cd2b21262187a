// The story's quest flags: names kept in the live list QUEST (and its copy at the last save,
// PROGRESS), set and tested by name, case-sensitively.
#include "GameApi.h"

using namespace game;

Value* twl_Script_Q_init(CInstance* self, CInstance* other, Value* result, int, Value**) {
    SetGlobal(GLOBAL_QUEST, Call(self, other, FUNC_ds_list_create));
    SetGlobal(GLOBAL_PROGRESS, Call(self, other, FUNC_ds_list_create));
    return result;
}

// A flag set twice is held twice: callers that grant something test the flag first.
Value* twl_Script_Q_set(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    Call(self, other, FUNC_ds_list_add, {GlobalReal(GLOBAL_QUEST), Arg(argc, args, 0)});
    return result;
}

Value* twl_Script_Q_check(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const double at = Call(self, other, FUNC_ds_list_find_index, {GlobalReal(GLOBAL_QUEST), Arg(argc, args, 0)}).Real();
    return Result(result, Eq(at, -1) ? 0 : 1);
}

Value* twl_Script_Q_reset(CInstance* self, CInstance* other, Value* result, int, Value**) {
    Call(self, other, FUNC_ds_list_clear, {GlobalReal(GLOBAL_QUEST)});
    Call(self, other, FUNC_ds_list_clear, {GlobalReal(GLOBAL_PROGRESS)});
    return result;
}
