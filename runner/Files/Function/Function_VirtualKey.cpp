// The virtual-key built-ins: a handle given to the game is the record's index + 1.
// Argument errors are reported and never end the game.
#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/IO/IO_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

// The record of a one-argument call, or null after reporting what is wrong.
VirtualKey* HandleArgument(int argc, Value* args) {
    if (argc != 1) {
        Error_ShowAction("Illegal argument count", false);
        return nullptr;
    }
    if (args[0].Kind() != VALUE_REAL) {
        Error_ShowAction("Illegal argument", false);
        return nullptr;
    }
    // The handle is the index + 1; the lowest handle has no index (no overflow).
    const int64_t index = static_cast<int64_t>(Common_TruncToInt32(args[0].real)) - 1;
    // The range test is done on the 64-bit index, so the narrowing cast only sees values that fit,
    // and handles outside 1 to IO_VIRTUAL_KEY_COUNT never reach the lookup. Handle 3 asks for
    // index 2; handle 0 gives -1 and ends in the error below.
    VirtualKey* k = index >= 0 && index < IO_VIRTUAL_KEY_COUNT ? IO_GetVirtualKey(static_cast<int>(index)) : nullptr;
    if (!k) Error_ShowAction("Illegal virtual key handle", false);
    return k;
}

void F_VirtualKeyAdd(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Every early return leaves this 0 as the answer. It can't be mistaken for a key, because
    // handles start at 1.
    Value_SetReal(result, 0.0);
    if (!Code_CheckArguments(argc, args, 5, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    VirtualKey* k = IO_FindFreeVirtualKey();
    // When no record is free the script just gets 0; no error is shown here.
    if (!k) return;
    int32_t f[5];
    for (int i = 0; i < 5; ++i) f[i] = Common_TruncToInt32(args[i].real);
    // The assignment below overwrites the whole record, index included, so the index is saved
    // first and put back. The delete built-in and the returned handle both depend on it.
    const uint16_t index = k->index;
    *k = VirtualKey{};
    k->index = index;
    // Assigned, not or-ed in: a new key starts with no other flag, and showing it takes a separate
    // call.
    k->flags = VIRTUAL_KEY_IN_USE;
    k->left = f[0];
    k->top = f[1];
    k->width = f[2];
    k->height = f[3];
    // The sum is made in 64 bits because two large 32-bit arguments could overflow a signed int.
    // Left 100 and width 50 give right 150.
    k->right = static_cast<int32_t>(static_cast<int64_t>(f[0]) + f[2]);
    k->bottom = static_cast<int32_t>(static_cast<int64_t>(f[1]) + f[3]);
    k->key = f[4];
    // Index 0 becomes handle 1, which HandleArgument turns back into index 0.
    Value_SetReal(result, index + 1);
}

void F_VirtualKeyDelete(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0.0);
    // IO_DeleteVirtualKey takes the zero-based index, not the script's handle.
    if (VirtualKey* k = HandleArgument(argc, args)) IO_DeleteVirtualKey(k->index);
}

void F_VirtualKeyShow(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0.0);
    if (VirtualKey* k = HandleArgument(argc, args)) k->flags |= VIRTUAL_KEY_SHOWN;
}

void F_VirtualKeyHide(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    Value_SetReal(result, 0.0);
    // The complement is computed as an int, so it is cast back to the 16-bit width before masking.
    // The other flags stay as they are.
    if (VirtualKey* k = HandleArgument(argc, args)) k->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_SHOWN);
}

}  // namespace

void InitVirtualKeyFunctions() {
    // Both families of names share the same four functions, so a handle from one works with the
    // other.
    Function_Register({
        {"virtual_key_add", F_VirtualKeyAdd, 5},
        {"virtual_key_delete", F_VirtualKeyDelete, 1},
        {"virtual_key_show", F_VirtualKeyShow, 1},
        {"virtual_key_hide", F_VirtualKeyHide, 1},
        {"Vovo_AddVirtualKey", F_VirtualKeyAdd, 5},
        {"Vovo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
        {"Vovo_ShowVirtualKey", F_VirtualKeyShow, 1},
        {"Vovo_HideVirtualKey", F_VirtualKeyHide, 1},
    });
}
