// Start-up of the game program: from its start to the entry of its main loop (the first frame
// begins), with the share of that time spent preparing textures (the texture pages decoded and
// made) and sounds (the sound chunks and the sounds' preparation). The program runs as a whole
// process on SDL's offscreen driver; its log lines, written as they happen, mark the phases.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct StartTimes {
    double total = 0;    // seconds to "Entering main loop."
    double texture = 0;  // seconds in the texture chunk's load
    double sound = 0;    // seconds in the sound chunks' loads and the sounds' preparation
    bool ok = false;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Runs the game until its main loop starts, timing each log line as it arrives; then ends it.
StartTimes TimeOneStart() {
    StartTimes t;
    int out[2];
    if (pipe(out) != 0) return t;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!StartsWith(*e, "SDL_VIDEODRIVER=") && !StartsWith(*e, "SDL_AUDIODRIVER=") && !StartsWith(*e, "CI="))
            env.push_back(*e);
    for (const char* e : {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "CI=1"}) env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(GAME_BINARY), nullptr};
    const Clock::time_point start = Clock::now();
    pid_t pid;
    int spawned = posix_spawn(&pid, GAME_BINARY, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return t;
    }
    FILE* in = fdopen(out[0], "r");
    std::string line, open;  // the phase a timed line opened
    Clock::time_point opened = start;
    char buffer[4096];
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    while (std::fgets(buffer, sizeof buffer, in)) {
        const Clock::time_point now = Clock::now();
        line = buffer;
        // A phase lasts from its line to the next one.
        if (open == "texture") t.texture += seconds(now - opened);
        if (open == "sound") t.sound += seconds(now - opened);
        open.clear();
        if (StartsWith(line, "Process Chunk: TXTR")) open = "texture";
        if (StartsWith(line, "Process Chunk: SOND") || StartsWith(line, "Process Chunk: AUDO") ||
            StartsWith(line, "Sound_Prepare()"))
            open = "sound";
        opened = now;
        if (StartsWith(line, "Entering main loop.")) {
            t.total = seconds(now - start);
            t.ok = true;
            break;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::fclose(in);
    return t;
}

void BM_GameStartToFirstFrame(benchmark::State& state) {
    StartTimes sum;
    int runs = 0;
    for (auto _ : state) {
        StartTimes t = TimeOneStart();
        if (!t.ok) {
            state.SkipWithError("the game did not reach its main loop");
            return;
        }
        state.SetIterationTime(t.total);
        sum.total += t.total;
        sum.texture += t.texture;
        sum.sound += t.sound;
        ++runs;
    }
    if (runs == 0) return;
    state.counters["start_ms"] = 1000 * sum.total / runs;
    state.counters["texture_ms"] = 1000 * sum.texture / runs;
    state.counters["sound_ms"] = 1000 * sum.sound / runs;
    state.counters["texture_share_%"] = 100 * sum.texture / sum.total;
    state.counters["sound_share_%"] = 100 * sum.sound / sum.total;
}
BENCHMARK(BM_GameStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
