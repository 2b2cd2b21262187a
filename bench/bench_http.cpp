// 200 sequential small GETs on the loopback: libcurl alone (a new easy handle
// per request, as a worker makes), then through Http_Get with the asynchronous
// pass run back to back and at a 1,000 Hz step rate. The difference per
// request between the first two is the runner's own cost (worker thread,
// record, reaping, result map); the third shows the wait a once-per-step reap adds.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>

#include "../tests/Files/HttpTestServer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/Http_Requests.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

constexpr int REQUESTS = 200;

HttpTestServer& Server() {
    static HttpTestServer server;
    return server;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

int g_Done = 0;
int32_t CountReply(HTTP_REQ_CONTEXT* r, void*, int32_t*) {
    if (r->m_received == 5) ++g_Done;
    return 0;  // no event: only the request path is measured
}

void BM_CurlAlone(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = Server().Url("/len");
    for (auto _ : state) {
        for (int i = 0; i < REQUESTS; ++i) {
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
            curl_easy_perform(curl);
            curl_easy_cleanup(curl);
        }
    }
    state.counters["us_per_request"] = benchmark::Counter(
        double(REQUESTS) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CurlAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpGet(benchmark::State& state) {
    const auto step = std::chrono::microseconds(state.range(0));
    const std::string url = Server().Url("/len");
    for (auto _ : state) {
        g_Done = 0;
        for (int i = 0; i < REQUESTS; ++i) {
            Http_Get(url.c_str(), CountReply, nullptr, nullptr);
            while (g_pHttpHead) {
                Async_ProcessEvents();
                if (step.count()) std::this_thread::sleep_for(step);
            }
        }
        if (g_Done != REQUESTS) state.SkipWithError("a request failed");
    }
    state.counters["us_per_request"] = benchmark::Counter(
        double(REQUESTS) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 0: passes back to back; 1000: a 1,000 Hz step rate.
BENCHMARK(BM_HttpGet)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
