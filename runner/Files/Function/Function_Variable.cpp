// variable_global_* and variable_local_*: variables named by text at run time.
#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"

namespace {

// The element index of arguments [first] (and [first + 1] for the 2-D forms);
// false, with the error shown, for an index of 32000 or more.
bool ElementIndex(Value* args, int first, bool twoD, int32_t* out) {
    // Indices are rounded, not truncated, so 1.6 addresses element 2.
    int32_t i = Common_RoundToInt32(Code_GetArgReal(args, first));
    int32_t j = twoD ? Common_RoundToInt32(Code_GetArgReal(args, first + 1)) : 0;
    // Both parts must stay below the row stride, or two elements would share one packed index: row
    // 0, column 32000 would be row 1, column 0. Row 2, column 5 packs to 2 * 32000 + 5 = 64005.
    // The highest result, 1023999999, still fits in 32 bits.
    if (i >= ARRAY_ROW_STRIDE || j >= ARRAY_ROW_STRIDE) {
        Error_ShowAction("Array index >= 32000", false);
        return false;
    }
    *out = twoD ? i * ARRAY_ROW_STRIDE + j : i;
    return true;
}

int32_t VariableId(Value* args) { return Code_Variable_Find(Code_GetArgString(args, 0)); }

// Reads go through one of two getters: the globals or self's variables.
using Getter = bool (*)(CInstance* self, int32_t id, int32_t index, Value* out);
using Setter = void (*)(CInstance* self, int32_t id, int32_t index, Value* value);

// These wrappers drop or pass self so that globals and instance variables share one signature and
// can be template arguments below.
bool GlobalGetter(CInstance*, int32_t id, int32_t index, Value* out) { return Variable_GlobalGet(id, index, out); }
bool LocalGetter(CInstance* self, int32_t id, int32_t index, Value* out) {
    return Variable_GetValue(self, id, index, out);
}
void GlobalSetter(CInstance*, int32_t id, int32_t index, Value* value) { Variable_GlobalSet(id, index, value); }
void LocalSetter(CInstance* self, int32_t id, int32_t index, Value* value) {
    Variable_SetValue(self, id, index, value);
}

template <Getter get>
void Exists(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // The getter needs somewhere to put the value it finds, although just its success matters.
    // Element 0 is the one asked for, and the temporary is freed whether or not it was found.
    Value temporary;
    bool found = get(self, VariableId(args), 0, &temporary);
    Value_Free(&temporary);
    Value_SetReal(result, found ? 1.0 : 0.0);
}

template <Getter get, int indices>
void Get(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // A plain variable is read as element 0. If the index is refused, the result is not written.
    int32_t index = 0;
    if (indices > 0 && !ElementIndex(args, 1, indices == 2, &index)) return;
    get(self, VariableId(args), index, result);
}

template <Setter set, int indices>
void Set(Value* result, CInstance* self, CInstance*, int, Value* args) {
    // The value follows the name and the indices, so the two-dimensional form takes it from
    // argument 3. A refused index leaves the variable unchanged.
    int32_t index = 0;
    if (indices > 0 && !ElementIndex(args, 1, indices == 2, &index)) return;
    set(self, VariableId(args), index, &args[1 + indices]);
}

}  // namespace

void InitVariableFunctions() {
    // A getter takes 1 argument plus its indices and a setter 2 plus its indices; the template
    // number and the count must change together.
    Function_Register({
        {"variable_global_exists", Exists<GlobalGetter>, 1},
        {"variable_global_get", Get<GlobalGetter, 0>, 1},
        {"variable_global_array_get", Get<GlobalGetter, 1>, 2},
        {"variable_global_array2_get", Get<GlobalGetter, 2>, 3},
        {"variable_global_set", Set<GlobalSetter, 0>, 2},
        {"variable_global_array_set", Set<GlobalSetter, 1>, 3},
        {"variable_global_array2_set", Set<GlobalSetter, 2>, 4},
        {"variable_local_exists", Exists<LocalGetter>, 1},
        {"variable_local_get", Get<LocalGetter, 0>, 1},
        {"variable_local_array_get", Get<LocalGetter, 1>, 2},
        {"variable_local_array2_get", Get<LocalGetter, 2>, 3},
        {"variable_local_set", Set<LocalSetter, 0>, 2},
        {"variable_local_array_set", Set<LocalSetter, 1>, 3},
        {"variable_local_array2_set", Set<LocalSetter, 2>, 4},
    });
}
