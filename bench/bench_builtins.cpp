// The direct math entry points against the plain C library calls they wrap,
// and string_pos / string_replace_all on a 64 KiB text against
// std::string::find. Each pair is named Ours_X / Peer_X; the ratio of their
// times (ours over the peer's) is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Files/Base/Random.h"
#include "Files/Base/String_Utf8.h"
#include "Files/Function/Function_Math.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

// The loops wrap their indices with % N, so a read of a neighbour stays inside the table: at i =
// 1023, f[(i + 3) % N] reads f[2].
constexpr size_t N = 1024;  // inputs cycle through this many values

// Filled once, on the first call, from a fixed seed, so both halves of a pair read the same
// numbers in the same order. Callers fetch the reference before their timed loop, which keeps the
// filling out of the measurement.
const std::vector<float>& Floats() {
    static std::vector<float> v = [] {
        std::mt19937 gen(5);
        std::uniform_real_distribution<float> d(-1000, 1000);
        std::vector<float> out(N);
        for (float& f : out) f = d(gen);
        return out;
    }();
    return v;
}

void Ours_PointDirection(benchmark::State& state) {
    const auto& f = Floats();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Math_PointDirection(f[i], f[(i + 1) % N], f[(i + 2) % N], f[(i + 3) % N]));
        i = (i + 1) % N;
    }
}
void Peer_PointDirection(benchmark::State& state) {
    const auto& f = Floats();
    size_t i = 0;
    for (auto _ : state) {
        // The four inputs are x1, y1, x2, y2 in the order the other half passes them, so atan2
        // gets y2 - y1 first, then x2 - x1. The result stays in radians. The index arithmetic is
        // the same in both loops and counts in both times.
        benchmark::DoNotOptimize(std::atan2(f[(i + 3) % N] - f[(i + 1) % N], f[(i + 2) % N] - f[i]));
        i = (i + 1) % N;
    }
}
void Ours_LengthdirX(benchmark::State& state) {
    const auto& f = Floats();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Math_LengthdirX(f[i], f[(i + 1) % N]));
        i = (i + 1) % N;
    }
}
void Peer_LengthdirX(benchmark::State& state) {
    const auto& f = Floats();
    size_t i = 0;
    for (auto _ : state) {
        // The factor is pi / 180, so the second input is taken as degrees: 180 becomes about
        // 3.14159. Every operand is a float, which selects the float overload of std::cos.
        benchmark::DoNotOptimize(std::cos(f[(i + 1) % N] * 0.017453292f) * f[i]);
        i = (i + 1) % N;
    }
}
void Ours_Cos(benchmark::State& state) {
    const auto& f = Floats();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Math_Cos(f[i]));
        i = (i + 1) % N;
    }
}
void Peer_Cos(benchmark::State& state) {
    const auto& f = Floats();
    size_t i = 0;
    for (auto _ : state) {
        // The cast selects the double overload of std::cos, unlike the float one in
        // Peer_LengthdirX.
        benchmark::DoNotOptimize(std::cos(static_cast<double>(f[i])));
        i = (i + 1) % N;
    }
}
void Ours_Random(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Math_Random(10.0));
}
void Peer_Random(benchmark::State& state) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> d(0.0, 10.0);
    for (auto _ : state) benchmark::DoNotOptimize(d(gen));
}
void Ours_Irandom(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Math_Irandom(100));
}
void Peer_Irandom(benchmark::State& state) {
    std::mt19937 gen(1);
    // Both ends are included, so this draws one of 101 values; the real distribution in
    // Peer_Random leaves out its upper bound.
    std::uniform_int_distribution<int> d(0, 100);
    for (auto _ : state) benchmark::DoNotOptimize(d(gen));
}
// Has no Peer_ counterpart, so PrintRatios passes over it and only the console report shows its
// time.
void Ours_Choose3(benchmark::State& state) {
    Value a, b, c, result;
    Value_SetReal(&a, 1);
    Value_SetReal(&b, 2);
    Value_SetReal(&c, 3);
    Value* args[3] = {&a, &b, &c};
    for (auto _ : state) benchmark::DoNotOptimize(Math_Choose(&result, 3, args)->real);
}

// 64 KiB of plain text with the needle near the end; its first letter is
// frequent, as in real game text.
std::string Text64k(bool utf8) {
    // The accented letter takes two bytes, making this word 33 bytes long against 32 for the plain
    // one. The space after \xA9 also ends the hex escape.
    const std::string word = utf8 ? "caf\xC3\xA9 lorem ipsum dolor sit amet " : "cafe lorem ipsum dolor sit amet ";
    std::string s;
    while (s.size() < 65536 - 64) s += word;
    // Both variants reach exactly 65472 bytes before this (2046 words of 32, or 1984 of 33), so
    // the needle starts there and the text ends at 65488. Each earlier "amet c" matches six
    // characters before failing, and the only full match is this last one.
    s += "amet consectetur";
    return s;
}

template <bool utf8>
void Ours_StringPos(benchmark::State& state) {
    const std::string text = Text64k(utf8);
    // Only a pointer is passed here, while std::string::find in the peer already knows the length
    // of the text.
    for (auto _ : state) benchmark::DoNotOptimize(String_Pos("amet consectetur", text.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
template <bool utf8>
void Peer_StringPos(benchmark::State& state) {
    const std::string text = Text64k(utf8);
    for (auto _ : state) benchmark::DoNotOptimize(text.find("amet consectetur"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
template <bool utf8>
void Ours_StringReplaceAll(benchmark::State& state) {
    const std::string text = Text64k(utf8);
    for (auto _ : state) {
        char* out = String_Replace(text.c_str(), "ipsum", "IPSUM!", true);
        benchmark::DoNotOptimize(out);
        // The result is a fresh buffer that the caller must free. Doing so inside the loop times
        // allocation and release together, as the peer does with its local string.
        MemoryManager_Free(out);
    }
}
template <bool utf8>
void Peer_StringReplaceAll(benchmark::State& state) {
    const std::string text = Text64k(utf8);
    const std::string from = "ipsum", to = "IPSUM!";
    for (auto _ : state) {
        std::string out;
        size_t at = 0;
        // Each pass copies the text between matches, then the replacement, and resumes after the
        // match. For "a ipsum b" the hit is 2, "a " and "IPSUM!" are appended, and the search goes
        // on from 7.
        for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
            out.append(text, at, hit - at);
            out += to;
        }
        // Copies what follows the last match; with no match at all, at is still 0 and the whole
        // text is copied.
        out.append(text, at, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
}

// Keeps each run's time per iteration by name, then prints Ours_X / Peer_X.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // A later run with the same name replaces the earlier time, so with repetitions the last
        // one counts.
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void PrintRatios() const {
        std::printf("\nratio (ours / peer):\n");
        for (const auto& [name, time] : times_) {
            // rfind with position 0 can match only at the start, which makes this a prefix test;
            // substr(5) then drops "Ours_".
            if (name.rfind("Ours_", 0) != 0) continue;
            auto peer = times_.find("Peer_" + name.substr(5));
            // A peer may be absent, for instance when a filter left it out, and a zero time must
            // not become a divisor.
            if (peer != times_.end() && peer->second > 0)
                std::printf("  %-28s %.2f  (%.1f ns vs %.1f ns)\n", name.substr(5).c_str(), time / peer->second, time,
                            peer->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

BENCHMARK(Ours_PointDirection);
BENCHMARK(Peer_PointDirection);
BENCHMARK(Ours_LengthdirX);
BENCHMARK(Peer_LengthdirX);
BENCHMARK(Ours_Cos);
BENCHMARK(Peer_Cos);
BENCHMARK(Ours_Random);
BENCHMARK(Peer_Random);
BENCHMARK(Ours_Irandom);
BENCHMARK(Peer_Irandom);
BENCHMARK(Ours_Choose3);
// The explicit name replaces the default one with its template argument; what follows the prefix
// must be identical in both halves for PrintRatios to pair them.
BENCHMARK_TEMPLATE(Ours_StringPos, false)->Name("Ours_StringPos_ascii");
BENCHMARK_TEMPLATE(Peer_StringPos, false)->Name("Peer_StringPos_ascii");
BENCHMARK_TEMPLATE(Ours_StringPos, true)->Name("Ours_StringPos_utf8");
BENCHMARK_TEMPLATE(Peer_StringPos, true)->Name("Peer_StringPos_utf8");
BENCHMARK_TEMPLATE(Ours_StringReplaceAll, false)->Name("Ours_StringReplaceAll_ascii");
BENCHMARK_TEMPLATE(Peer_StringReplaceAll, false)->Name("Peer_StringReplaceAll_ascii");
BENCHMARK_TEMPLATE(Ours_StringReplaceAll, true)->Name("Ours_StringReplaceAll_utf8");
BENCHMARK_TEMPLATE(Peer_StringReplaceAll, true)->Name("Peer_StringReplaceAll_utf8");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must come after the run, since the reporter's times are filled in only as results are
    // reported.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
