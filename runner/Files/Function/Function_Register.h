// The one registration form of the built-in front ends: a table of rows
// {name, routine, count[, optional]} handed to Function_Register in one call.
//
// The caller checks a call's argument count against the row (the compiler, the
// verifier and the interpreter refuse a count the row does not take). A row
// made with Function_Row also guards its routine: with fewer than `count`
// arguments it runs nothing, so the result stays as the caller prepared it and
// nothing past the arguments is read. A plain row {name, routine, count} hands
// the routine every call as it comes, unguarded: the routine checks the count
// itself where it must, with its own message for a wrong one.
//
// Rows are registered in table order: a built-in's id is its position, so a
// table keeps its order and its counts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "Files/Value/Code_Function.h"

struct FunctionRow {
    const char* name;
    TRoutine routine;
    int32_t count;         // -1: any number
    int32_t optional = 0;  // further arguments the routine also takes
};

template <TRoutine routine, int count>
void Function_Guarded(Value* result, CInstance* self, CInstance* other, int argc, Value* args) {
    if (argc < count) return;
    routine(result, self, other, argc, args);
}

// A row whose routine runs only when at least `count` arguments are there.
template <TRoutine routine, int count, int optional = 0>
constexpr FunctionRow Function_Row(const char* name) {
    if constexpr (count > 0) return {name, Function_Guarded<routine, count>, count, optional};
    else return {name, routine, count, optional};
}

inline void Function_Register(std::span<const FunctionRow> rows) {
    for (const FunctionRow& row : rows) Code_Function_AddOptional(row.name, row.routine, row.count, row.optional);
}
inline void Function_Register(std::initializer_list<FunctionRow> rows) {
    Function_Register(std::span<const FunctionRow>(rows.begin(), rows.size()));
}
