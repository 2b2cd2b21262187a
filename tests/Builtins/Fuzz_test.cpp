// Every math, string and date built-in called with random argument counts and
// kinds (as bytecode from a data file may call them): no crash, no read
// outside the arguments, whatever is reported.
#include <chrono>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "BuiltinTestUtil.h"
#include "Files/Base/Date_Time.h"

using namespace builtins;

namespace {

class BuiltinsFuzz : public BuiltinTest {};

Value RandomValue(std::mt19937& gen) {
    static const double reals[] = {0, -0.0, 1, -1, 0.5, 2.5, 1e300, -1e300, 3e9, -3e9, 1e18, 42000, 25569.5,
                                   NAN, INFINITY, -INFINITY, 32000, 31999, -32001};
    Value v;
    switch (gen() % 8) {
        case 0:
        case 1: Value_SetReal(&v, reals[gen() % (sizeof reals / sizeof reals[0])]); break;
        case 2: Value_SetReal(&v, std::ldexp(static_cast<double>(static_cast<int32_t>(gen())), -(int)(gen() % 40))); break;
        case 3: {
            std::string s;
            for (unsigned n = gen() % 12; n > 0; --n) s += static_cast<char>(1 + gen() % 255);
            Value_SetString(&v, s.c_str());
            break;
        }
        case 4: v.kind = VALUE_STRING; v.str = nullptr; break;
        case 5: Value_SetRealArray(&v, static_cast<int>(gen() % 3), 1.0, 2.0); break;
        case 6: v.kind = VALUE_UNDEFINED; v.v64 = 0; break;
        default:
            v.kind = static_cast<uint32_t>(VALUE_INT64 + gen() % 2);
            v.v64 = static_cast<int64_t>(gen()) << (gen() % 32);
            break;
    }
    return v;
}

TEST_F(BuiltinsFuzz, RandomArgumentsThroughEveryBuiltin) {
    // Left out: those that change the process, print, or are sized by the
    // game on purpose (string_repeat of a billion copies is the game's own ask).
    const std::set<std::string> skipped = {"set_program_priority", "show_debug_message", "string_repeat",
                                           "randomize"};
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        const std::string name = g_BuiltinFunctions[i].name;
        if (skipped.count(name) || name.rfind("event_", 0) == 0 || name.rfind("variable_", 0) == 0) continue;
        ids.push_back(i);
    }
    std::mt19937 gen(11);
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();  // the error reports
    for (int round = 0; round < 60 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8); ++round) {
        for (int32_t id : ids) {
            const int argc = static_cast<int>(gen() % 7);
            std::vector<Value> args;
            for (int k = 0; k < argc; ++k) args.push_back(RandomValue(gen));
            Value result;
            result.kind = VALUE_UNDEFINED;
            g_CurrentBuiltinName = g_BuiltinFunctions[id].name;
            g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, argc, args.empty() ? nullptr : args.data());
            Value_Free(&result);
            for (Value& v : args) Value_Free(&v);
            ResetErrors();
        }
    }
    testing::internal::GetCapturedStdout();
    g_DateUseLocal = true;
    g_MathEpsilon = 1e-10;
}

}  // namespace
