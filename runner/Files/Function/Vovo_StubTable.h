// Built-ins of services this platform lacks, as rows of one data table: each
// answers a fixed value, may write a fixed line to the log console, and may
// refuse a call whose count is not its registered one. The table registers
// itself, one routine made for each row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Register.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

enum class StubAnswer : uint8_t {
    Zero,       // the real 0
    MinusOne,   // the real -1
    NoText,     // a string with no text
    EmptyText,  // the empty string
    Idle,       // the string "IDLE"
};

struct StubRow {
    const char* name;
    int32_t count;  // as registered; -1 any number
    StubAnswer answer = StubAnswer::Zero;
    const char* log = nullptr;  // written to the log console on every call
    bool strictCount = false;   // another count: "Illegal argument count", nothing more
};

inline void Stub_SetAnswer(Value* result, StubAnswer answer) {
    switch (answer) {
        case StubAnswer::Zero: Value_SetReal(result, 0); break;
        case StubAnswer::MinusOne: Value_SetReal(result, -1); break;
        case StubAnswer::NoText:
            Value_Release(result);
            result->str = nullptr;
            result->kind = VALUE_STRING;
            break;
        case StubAnswer::EmptyText: Value_SetString(result, ""); break;
        case StubAnswer::Idle: Value_SetString(result, "IDLE"); break;
    }
}

template <const auto& table, size_t i>
void Stub_Routine(Value* result, CInstance*, CInstance*, int argc, Value*) {
    constexpr const StubRow& row = table[i];
    if (row.strictCount && argc != row.count) {
        Value_SetReal(result, 0);
        Error_ShowAction("Illegal argument count", false);
        return;
    }
    if (row.log) LogConsole.Output("%s", row.log);
    Stub_SetAnswer(result, row.answer);
}

template <const auto& table, size_t... i>
void Stub_RegisterRows(std::index_sequence<i...>) {
    const FunctionRow rows[] = {{table[i].name, Stub_Routine<table, i>, table[i].count}...};
    Function_Register(rows);
}

// Registers every row of the table, in table order.
template <const auto& table>
void Stub_Register() {
    Stub_RegisterRows<table>(std::make_index_sequence<std::size(table)>{});
}
