// Registration helper of the built-in front ends: a routine registered with a
// fixed argument count runs only when at least that many arguments are there,
// so bytecode that calls it with fewer never reads past its arguments (the
// result then stays as the caller prepared it).
#pragma once

#include "Files/Code/Code_Function.h"

template <TRoutine routine, int count>
void Function_Guarded(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (argc < count) return;
    routine(result, self, other, argc, args);
}

template <TRoutine routine, int count>
void Function_Add(const char* name) {
    if constexpr (count > 0) Code_Function_Add(name, Function_Guarded<routine, count>, count);
    else Code_Function_Add(name, routine, count);
}
