// Reading a 1 MB text file line by line through the file built-ins
// (file_text_open_read, file_text_read_string, file_text_readln, file_text_eof),
// side by side with the C library's fgets over the same file, and parsing an ini
// of 1,000 keys.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Files/IO/File_Handles.h"
#include "Files/IO/IniFile.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Linux/Main_Entry.h"
#include "Platform/MemoryManager.h"

// Declared here, outside the unnamed namespace, so that the name refers to the program's global
// function.
void InitFileFunctions();

namespace {

std::string g_Root;
std::string g_IniText;

// A game folder holding lines.txt (1 MiB of lines of 10 to 70 characters, CR LF
// ends) and a save area, with the current folder in the game folder.
void MakeWorld() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/bench_files_XXXXXX";
    g_Root = mkdtemp(pattern);
    std::string game = g_Root + "/game";
    std::filesystem::create_directories(game);
    std::ofstream(game + "/data.win") << "FORM";
    std::string text;
    unsigned seed = 1;
    while (text.size() < (1u << 20)) {
        seed = seed * 1103515245u + 12345u;
        // The unsigned seed wraps, so the text is the same every run. The first seed, 1103527590,
        // gives 16838 % 61 = 2 and letter 10, so the first line is twelve 'k's. The last line can
        // take the text at most 71 bytes past 1 MiB.
        text.append(10 + (seed >> 16) % 61, static_cast<char>('a' + (seed >> 8) % 26));
        text += "\r\n";
    }
    std::ofstream(game + "/lines.txt", std::ios::binary) << text;
    for (int s = 0; s < 10; ++s) {
        g_IniText += "[section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 100; ++k) g_IniText += "key" + std::to_string(k) + " = \"value " + std::to_string(k) + "\"\r\n";
    }
    // Both readers open "lines.txt" by its relative name. The other paths built from g_Root are
    // absolute and stay valid after the move.
    if (chdir(game.c_str()) != 0) std::abort();
    setenv("XDG_DATA_HOME", (g_Root + "/xdg").c_str(), 1);
    Main_SetProjectName("bench", false);
    Main_SetGameFileName(game + "/data.win");
    InitFileFunctions();
}

// Looks a built-in up by name, so it works only after InitFileFunctions has run. An unknown name
// aborts, as there would be nothing to time.
TRoutine Routine(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id) || id < 0) std::abort();
    return g_BuiltinFunctions[id].routine;
}

// One pass over the file through the built-ins; returns the lines read.
int64_t ReadThroughBuiltins() {
    // Looked up on the first pass only, so later passes time the calls and not the search by name.
    static TRoutine open = Routine("file_text_open_read"), readString = Routine("file_text_read_string"),
                    readln = Routine("file_text_readln"), eof = Routine("file_text_eof"),
                    close = Routine("file_text_close");
    Value name, id, result, idArg;
    Value_SetString(&name, "lines.txt");
    open(&id, nullptr, nullptr, 1, &name);
    int64_t lines = 0;
    for (;;) {
        // The end is tested before each read, so an empty file would count no lines.
        eof(&result, nullptr, nullptr, 1, &id);
        if (result.real != 0) break;
        readString(&result, nullptr, nullptr, 1, &id);
        Value_Free(&result);
        readln(&result, nullptr, nullptr, 1, &id);
        Value_Free(&result);
        ++lines;
    }
    close(&result, nullptr, nullptr, 1, &id);
    Value_Free(&name);
    return lines;
}

int64_t ReadWithFgets() {
    FILE* f = std::fopen("lines.txt", "rb");
    // The longest line is 72 bytes with its CR LF, so each fgets call returns one whole line and
    // the calls count the lines.
    char line[4096];
    int64_t lines = 0;
    while (std::fgets(line, sizeof line, f)) ++lines;
    std::fclose(f);
    return lines;
}

void BM_TextFileLinesBuiltins(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadThroughBuiltins());
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_TextFileLinesBuiltins)->Unit(benchmark::kMillisecond);

void BM_TextFileLinesFgets(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadWithFgets());
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(BM_TextFileLinesFgets)->Unit(benchmark::kMillisecond);

void BM_IniParse1000Keys(benchmark::State& state) {
    for (auto _ : state) {
        IniFile ini;
        ini.LoadFromText(g_IniText.c_str());
        // The last key of the last section, so the lookup depends on the whole text having been
        // parsed.
        benchmark::DoNotOptimize(ini.FindKey("section9", "key99"));
    }
}
BENCHMARK(BM_IniParse1000Keys)->Unit(benchmark::kMicrosecond);

// The mean of 20 passes by wall clock: 300 ms in total gives 15.
double MillisecondsPerRun(int64_t (*run)()) {
    const int runs = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) benchmark::DoNotOptimize(run());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
    MakeWorld();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Timed apart from the registered benchmarks, so the summary appears even when a filter leaves
    // them out.
    double builtins = MillisecondsPerRun(ReadThroughBuiltins), fgets = MillisecondsPerRun(ReadWithFgets);
    std::printf("1 MB line by line: built-ins %.2f ms, fgets %.2f ms, ratio %.2f (target: built-ins under 20 ms)\n",
                builtins, fgets, builtins / fgets);
    File_CloseAll();
    Code_Function_Free();
    std::error_code ec;
    // The error_code overload reports a failed delete through ec, which is ignored here, instead
    // of throwing.
    std::filesystem::remove_all(g_Root, ec);
    return 0;
}
