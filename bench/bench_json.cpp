// json_decode and json_encode of a 1 MB document beside json-c's own parse and
// print of the same text (the work the runner adds: maps, lists and values).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Json.h"

namespace {

// About 1 MB: records of strings, reals, booleans and a small array each.
const std::string& Document() {
    static const std::string text = [] {
        std::string t = "{\"records\":[";
        for (int i = 0; t.size() < (1u << 20); ++i)
            t += (i ? "," : "") + std::string("{\"name\":\"player") + std::to_string(i) + "\",\"score\":" +
                 std::to_string(i * 1.5) + ",\"alive\":true,\"pos\":[" + std::to_string(i) + "," +
                 std::to_string(-i) + "]}";
        return t + "]}";
    }();
    return text;
}

void BM_JsonC_Parse(benchmark::State& state) {
    for (auto _ : state) {
        json_object* o = Json_Parse(Document().c_str());
        benchmark::DoNotOptimize(o);
        json_object_put(o);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_JsonC_Parse)->Unit(benchmark::kMillisecond);

void BM_JsonDecode(benchmark::State& state) {
    Value arg, result;
    Value_SetString(&arg, Document().c_str());
    for (auto _ : state) {
        Json_Decode(&arg, &result);
        state.PauseTiming();
        DS_FreeAll();
        state.ResumeTiming();
    }
    Value_Free(&arg);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);

void BM_JsonC_Print(benchmark::State& state) {
    json_object* o = Json_Parse(Document().c_str());
    Value tmp;  // the runner's real format, as json_encode uses it
    Json_Encode(-1, &tmp);
    Value_Free(&tmp);
    for (auto _ : state) {
        // A fresh print each time: json-c keeps the last text in the object.
        size_t n = 0;
        json_object_set_serializer(o, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(json_object_to_json_string_length(o, JSON_C_TO_STRING_SPACED, &n));
    }
    json_object_put(o);
}
BENCHMARK(BM_JsonC_Print)->Unit(benchmark::kMillisecond);

void BM_JsonEncode(benchmark::State& state) {
    Value arg, result;
    Value_SetString(&arg, Document().c_str());
    Json_Decode(&arg, &result);
    const int32_t map = static_cast<int32_t>(result.real);
    for (auto _ : state) {
        Value text;
        Json_Encode(map, &text);
        benchmark::DoNotOptimize(text.str);
        Value_Free(&text);
    }
    Value_Free(&arg);
    DS_FreeAll();
}
BENCHMARK(BM_JsonEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
