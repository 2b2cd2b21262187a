// json_decode and json_encode of a 1 MB document beside json-c's own parse and
// print of the same document (the work the runner adds: maps, lists and
// values); the ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <json-c/json.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// json-c's print of the tree json_encode's text stands for (the decoded
// document as json-c objects, reals as "%lf"), built once outside the timing:
// the print alone, with nothing of the runner's.
void BM_JsonC_Print(benchmark::State& state) {
    Value arg, result;
    Value_SetString(&arg, Document().c_str());
    Json_Decode(&arg, &result);
    json_object* o = Json_MapToObject(DS_GetMap(static_cast<int32_t>(result.real)));
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(json_object_to_json_string_length(o, JSON_C_TO_STRING_SPACED, &n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
    json_object_put(o);
    Value_Free(&arg);
    DS_FreeAll();
}
BENCHMARK(BM_JsonC_Print)->Unit(benchmark::kMillisecond);

// json-c's print of the tree it parsed from the document (integers and
// booleans as json-c writes them, so a shorter text): for reference.
void BM_JsonC_PrintParsed(benchmark::State& state) {
    json_c_set_serialization_double_format("%lf", JSON_C_OPTION_GLOBAL);
    json_object* o = Json_Parse(Document().c_str());
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(json_object_to_json_string_length(o, JSON_C_TO_STRING_SPACED, &n));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
    json_object_put(o);
}
BENCHMARK(BM_JsonC_PrintParsed)->Unit(benchmark::kMillisecond);

void BM_JsonEncode(benchmark::State& state) {
    Value arg, result;
    Value_SetString(&arg, Document().c_str());
    Json_Decode(&arg, &result);
    const int32_t map = static_cast<int32_t>(result.real);
    size_t n = 0;
    for (auto _ : state) {
        Value text;
        Json_Encode(map, &text);
        benchmark::DoNotOptimize(text.str);
        n = std::strlen(text.str);
        Value_Free(&text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
    Value_Free(&arg);
    DS_FreeAll();
}
BENCHMARK(BM_JsonEncode)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Document();  // made before any timing
    // The parse loop frees its whole tree each time; with the default trim
    // threshold the C library hands that heap back and faults it in again on
    // the next parse, which times the kernel (about 7x slower). Kept for both sides.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b, const char* what) {
        if (!reporter.times.count(a) || !reporter.times.count(b) || reporter.times[b] <= 0) return;
        std::printf("%-48s %6.2fx (target within 3x)\n", what, reporter.times[a] / reporter.times[b]);
    };
    ratio("BM_JsonDecode", "BM_JsonC_Parse", "json_decode / json-c parse");
    ratio("BM_JsonEncode", "BM_JsonC_Print", "json_encode / json-c print of the same tree");
    ratio("BM_JsonEncode", "BM_JsonC_PrintParsed", "json_encode / json-c print of the parsed tree");
    benchmark::Shutdown();
    return 0;
}
