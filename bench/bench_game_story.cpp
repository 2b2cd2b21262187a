// The story's replay headless (tests/GameSoak/recordings/story_N.input, the player's-eye bot's
// play, WholeStory_test.cpp): the game started with the recording's playback and run frame by frame
// on the recording device to its end, from the menu's New Journey through the opening, the
// surface and the castle's fight (the save each later segment continues from is the one the
// segment before left in the save area). Beside it, room_game's idle frame at the player's start
// on the same device. Both print steps a second of wall and processor time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRoomGame.h"
#include "Files/Base/Random.h"
#include "GameCode/InputScript.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void ForgetDraws() {
    if (auto* d = dynamic_cast<RecordingDevice*>(g_GpuDevice)) d->draws.clear();
}

// The story's segments in order, as their scripts stand in the repository.
std::vector<std::string> Segments() {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
        std::ifstream in(std::string(TEST_SOURCE_DIR) + "/GameSoak/recordings/story_" + std::to_string(n) + ".input");
        if (!in) break;
        std::stringstream text;
        text << in.rdbuf();
        out.push_back(text.str());
    }
    return out;
}

void BM_StoryReplay(benchmark::State& state) {
    const std::vector<std::string> segments = Segments();
    if (segments.empty()) return state.SkipWithError("no story recording");
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench-story-" + std::to_string(getpid()));
    bench::QuietStdout quiet;
    double steps = 0, wall = 0, cpu = 0;
    for (auto _ : state) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        for (size_t i = 0; i < segments.size(); ++i) {
            state.PauseTiming();
            int count = 0;
            std::vector<gametest::InputEvent> events;
            std::string error;
            const std::string file = (folder / ("story_" + std::to_string(i + 1) + ".rec")).string();
            std::filesystem::create_directories(folder, ignored);
            if (!gametest::ParseInputScript(segments[i], &count, &events, &error) ||
                !gametest::WritePlayback(segments[i], file, &error))
                return state.SkipWithError(error.c_str());
            Random_SetSeed(0);
            const bool started = bench::StartGameTurn(folder, bench::Recording, {"-playback", file});
            state.ResumeTiming();
            if (!started) return state.SkipWithError("the game did not start");
            const auto start = Clock::now();
            const double cpuStart = CpuSeconds();
            int k = 0;
            for (; k < count && g_RunState.running; ++k) {
                Main_Frame();
                ForgetDraws();
            }
            cpu += CpuSeconds() - cpuStart;
            wall += std::chrono::duration<double>(Clock::now() - start).count();
            steps += k;
            state.PauseTiming();
            bench::EndGameTurn();
            state.ResumeTiming();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    state.counters["steps"] = steps / static_cast<double>(state.iterations());
    state.counters["steps_per_s"] = wall > 0 ? steps / wall : 0;
    state.counters["steps_per_cpu_s"] = cpu > 0 ? steps / cpu : 0;
}
BENCHMARK(BM_StoryReplay)->Unit(benchmark::kSecond)->Iterations(1);

// room_game's frame with the player standing at its start, on the same device.
void BM_RoomGameIdleFrame(benchmark::State& state) {
    bench::RoomGameTurn turn;
    if (!turn.ok()) return state.SkipWithError("room_game was not entered");
    turn.Frames(30);
    double steps = 0, wall = 0, cpu = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        Main_Frame();
        ForgetDraws();
        cpu += CpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        ++steps;
    }
    state.counters["steps_per_s"] = wall > 0 ? steps / wall : 0;
    state.counters["steps_per_cpu_s"] = cpu > 0 ? steps / cpu : 0;
}
BENCHMARK(BM_RoomGameIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
