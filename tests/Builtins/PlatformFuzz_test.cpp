// Every platform built-in called with random argument counts and hostile
// values (huge and non-finite numbers, strings with no text, control bytes,
// arrays, 64-bit integers): no crash, no read outside the arguments. The
// browser launcher on PATH is a fake that does nothing.
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "Builtins/PlatformTestUtil.h"
#include "Files/Base/Game_State.h"
#include "Files/IO/Async_Requests.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_State.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Process.h"

using namespace builtins;

namespace {

class PlatformFuzz : public PlatformTest {};

Value Hostile(std::mt19937& gen) {
    static const double reals[] = {0,    -0.0, 1,        -1,        0.5,          4,
                                   5,    9,    10,       1e300,     -1e300,       3e9,
                                   -3e9, NAN,  INFINITY, -INFINITY, 2147483648.0, -2147483649.0};
    static const char* texts[] = {
        "",       ":",        "C:x",  "file:/etc", "FILE:",    "https://x//y", "a\\b", "..", "../../etc/passwd",
        "%s%n%x", "\xff\xfe", "\xC3", "=",         "QUIAQ0Q=", "http://"};
    Value v;
    switch (gen() % 7) {
        case 0: Value_SetReal(&v, reals[gen() % std::size(reals)]); break;
        case 1: Value_SetString(&v, texts[gen() % std::size(texts)]); break;
        case 2: {
            std::string s;
            for (unsigned n = gen() % 300; n > 0; --n) s += static_cast<char>(1 + gen() % 255);
            Value_SetString(&v, s.c_str());
            break;
        }
        case 3:
            v.kind = VALUE_STRING;
            v.str = nullptr;
            break;
        case 4: Value_SetRealArray(&v, static_cast<int>(gen() % 3), 1.0, 2.0); break;
        case 5:
            v.kind = VALUE_UNDEFINED;
            v.v64 = 0;
            break;
        default:
            v.kind = static_cast<uint32_t>(VALUE_INT64 + gen() % 2);
            v.v64 = static_cast<int64_t>(gen()) << (gen() % 40);
            break;
    }
    return v;
}

TEST_F(PlatformFuzz, platform_HostileArgumentsThroughEveryPlatformBuiltin) {
    // Only the platform's own built-ins: those registered after the math and misc ones.
    Code_Function_Free();
    InitMathFunctions();
    InitMiscFunctions();
    const int32_t first = g_BuiltinFunctionCount;
    InitVirtualKeyFunctions();
    InitVovoFunctions();
    const int32_t end = g_BuiltinFunctionCount;
    ASSERT_GT(end - first, 250);

    testsupport::TempDir bin;
    const std::string launcher = (bin / "xdg-open").string();
    std::ofstream(launcher) << "#!/bin/sh\nexit 0\n";
    chmod(launcher.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.path().c_str(), 1);
    const bool releaseMode = Main_GetReleaseMode();

    std::mt19937 gen(93);
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 40 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8); ++round) {
        for (int32_t id = first; id < end; ++id) {
            const int argc = static_cast<int>(gen() % 11);
            std::vector<Value> args;
            for (int k = 0; k < argc; ++k) args.push_back(Hostile(gen));
            Value result;
            result.kind = VALUE_UNDEFINED;
            RunBuiltin(id, &result, args);
            Value_Free(&result);
            for (Value& v : args) Value_Free(&v);
            ResetErrors();
        }
        Vovo_Tick();
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    setenv("PATH", oldPath.c_str(), 1);
    Main_SetReleaseMode(releaseMode);
    // The events the calls left queued (store, notifications, script calls) are delivered
    // here, to no one, not to the next suite's first step.
    Async_ProcessEvents();
    Async_ClearRequests();
    Draw_ResetState();
    DS_FreeAll();
    // vvg_player_run asks for another game.
    Main_SetPendingGameChange("", "", "");
    g_RunState.newRoom = -1;
}

}  // namespace
