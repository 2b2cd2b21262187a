// The built-ins of external library functions: external_define and its
// fixed-count forms, external_call and its fixed-count forms, external_free.
#include <cstdint>

#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

// A type argument: text when it rounds to 1, real otherwise.
int32_t TypeOf(const Value* args, int i) {
    // An unexpected number such as 7 counts as real, so Define and its callers only ever pass on
    // the two known types.
    return fnarg::RoundedNumber(args, i) == DLL_TYPE_TEXT ? DLL_TYPE_TEXT : DLL_TYPE_REAL;
}

// Shared end of the defining built-ins. resultArgument says where the result type sits in args, as
// that position differs from form to form.
void Define(Value* result, const Value* args, int32_t callType, int32_t count, const int32_t types[DLL_TYPE_WORDS],
            int resultArgument) {
    const int32_t id = DLL_Define(fnarg::StringText(args, 0), fnarg::StringText(args, 1), callType, count, types,
                                  TypeOf(args, resultArgument) == DLL_TYPE_TEXT);
    // The id is stored before the check, so a script sees -1 as well as the message.
    Value_SetReal(result, id);
    if (id == -1) Error_ShowAction("Error defining an external function.", false);
}

// external_define(library, entry, call type, result type, n, n types).
void F_ExternalDefine(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // The argc < 5 test comes first so that args[4] exists when it is read. With n = 2 the call
    // must have exactly 7 arguments.
    if (argc < 5 || argc != fnarg::RoundedNumber(args, 4) + 5) {
        Error_ShowAction("Wrong number of arguments to external_define()", false);
        return;
    }
    const int32_t count = argc - 5;
    // Must precede the loop, which writes one entry of types per argument.
    if (count > DLL_MAX_ARGUMENTS) {
        Error_ShowAction("DLL functions can have at most 16 arguments", false);
        return;
    }
    int32_t types[DLL_TYPE_WORDS] = {};
    for (int32_t i = 0; i < count; ++i) {
        // Above four arguments each type must round to 0. The test is stricter than TypeOf: a type
        // of 2 is refused here but taken as real in a shorter list.
        if (count > DLL_MAX_MIXED_ARGUMENTS && fnarg::RoundedNumber(args, 5 + i) != 0) {
            Error_ShowAction("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        types[i] = TypeOf(args, 5 + i);
    }
    // Argument 2 is the call type and argument 3 the result type; the fixed-count forms use
    // DLL_CALL_CDECL instead.
    Define(result, args, fnarg::RoundedNumber(args, 2), count, types, 3);
}

// external_defineN(library, entry, N types, result type) for N up to 4;
// (library, entry, result type) with N real arguments above that.
template <int N>
void F_ExternalDefineN(Value* result, CInstance*, CInstance*, int, Value* args) {
    int32_t types[DLL_TYPE_WORDS] = {};
    // For N = 2 the types are arguments 2 and 3 and the result type is argument 4, matching the
    // row's count of 5. For N = 6 no types are passed, the zeroed array means all real, and the
    // result type is argument 2.
    constexpr bool typed = N <= DLL_MAX_MIXED_ARGUMENTS;
    if constexpr (typed)
        for (int i = 0; i < N; ++i) types[i] = TypeOf(args, 2 + i);
    Define(result, args, DLL_CALL_CDECL, N, types, typed ? 2 + N : 2);
}

// external_call(id, arguments ...) and its fixed-count forms.
void F_ExternalCall(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    // Without an id there is no function to call, and args + 1 would point past the arguments.
    if (argc < 1) return;
    // The id is stripped off: external_call(id, 5, 6) hands over two arguments starting at the 5.
    DLL_Call(fnarg::RoundedNumber(args, 0), argc - 1, args + 1, result);
}

void F_ExternalFree(Value*, CInstance*, CInstance*, int, Value* args) {
    // A missing library name is ignored without a message.
    if (const char* library = fnarg::StringText(args, 0)) DLL_Free(library);
}

}  // namespace

void InitExternalFunctions() {
    // A count of -1 marks the forms with a variable number of arguments. All external_callN names
    // share one handler because argc carries the number, so each row's count is N + 1 for the id.
    Function_Register({
        {"external_define", F_ExternalDefine, -1},         {"external_call", F_ExternalCall, -1},
        Function_Row<F_ExternalFree, 1>("external_free"),  Function_Row<F_ExternalDefineN<0>, 3>("external_define0"),
        Function_Row<F_ExternalCall, 1>("external_call0"), Function_Row<F_ExternalDefineN<1>, 4>("external_define1"),
        Function_Row<F_ExternalCall, 2>("external_call1"), Function_Row<F_ExternalDefineN<2>, 5>("external_define2"),
        Function_Row<F_ExternalCall, 3>("external_call2"), Function_Row<F_ExternalDefineN<3>, 6>("external_define3"),
        Function_Row<F_ExternalCall, 4>("external_call3"), Function_Row<F_ExternalDefineN<4>, 7>("external_define4"),
        Function_Row<F_ExternalCall, 5>("external_call4"), Function_Row<F_ExternalDefineN<5>, 3>("external_define5"),
        Function_Row<F_ExternalCall, 6>("external_call5"), Function_Row<F_ExternalDefineN<6>, 3>("external_define6"),
        Function_Row<F_ExternalCall, 7>("external_call6"), Function_Row<F_ExternalDefineN<7>, 3>("external_define7"),
        Function_Row<F_ExternalCall, 8>("external_call7"), Function_Row<F_ExternalDefineN<8>, 3>("external_define8"),
        Function_Row<F_ExternalCall, 9>("external_call8"),
    });
}
