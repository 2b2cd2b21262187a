// The run-time compiler and both interpreters on six programs: a numeric loop
// to 10 million, recursive fib(27) through a script, a string of 100,000
// pieces, filling and summing an array of 1,000,000, a sieve to 1,000,000 and
// 1,000,000 calls of a script with 3 arguments, and 1,000 with-statements
// over the 1,000 instances of one object, each adding 1 to a variable (then
// one more that sums it), text built from 200,000 numbers (string() of each
// and a comma, in lines of 100 pieces, so no text grows past a few hundred
// bytes), and a ds_map given 300,000 numeric keys, each found again, then
// destroyed (whole keys, and keys with a half); each run as bytecode and as a tree. Also the compile time of a
// 10,000-line source text.
//
// bench/compare_lua.sh runs this program and the same programs in Lua 5.4
// side by side and prints the ratios. It needs the Debian package lua5.4
// (lua5.4 and luac5.4 on PATH); this program alone does not.
//
//   bench_compiler --write-sources DIR   writes DIR/compile_10k.txt and
//                                        DIR/compile_10k.lua, the compile
//                                        bench's text and a comparable Lua file
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VM.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"
#include "Linux/Main_CommandLine.h"

void InitMathFunctions();
void InitDSFunctions();

namespace {

struct Program {
    const char* name;
    const char* text;
    double expected;  // what the program leaves in r
};

const Program kPrograms[] = {
    {"loop10M", "var i, s; s = 0; for (i = 0; i < 10000000; i += 1) s += i; r = s", 49999995000000.0},
    {"fib27", "r = s_fib(27)", 196418},
    {"string100k", "var i, s; s = ''; for (i = 0; i < 100000; i += 1) s += 'x'; r = s", 100000},
    // Rows of 1,000: an index of one row stays below 32,000.
    {"array1M",
     "var i, j, t; t = 0; for (j = 0; j < 1000; j += 1) for (i = 0; i < 1000; i += 1) a[j, i] = j * 1000 + i; "
     "for (j = 0; j < 1000; j += 1) for (i = 0; i < 1000; i += 1) t += a[j, i]; r = t",
     499999500000.0},
    {"sieve1M",
     "var n, i, m, c; n = 1000000; for (i = 0; i < n; i += 1) f[i div 1000, i mod 1000] = 1; "
     "c = 0; for (i = 2; i < n; i += 1) if f[i div 1000, i mod 1000] { c += 1; "
     "for (m = i * i; m < n; m += i) f[m div 1000, m mod 1000] = 0 } r = c",
     78498},
    {"call3_1M", "var i, t; t = 0; for (i = 0; i < 1000000; i += 1) t += s_add3(i, 1, 2); r = t", 500002500000.0},
    {"with1M", "var k, t; with (7) v = 0; for (k = 0; k < 1000; k += 1) with (7) v += 1; t = 0; with (7) t += v; r = t",
     1000000},
    // 100,000 numbers of up to 5 digits and 100,000 of 6, a comma after each.
    {"text200k",
     "var i, j, s, n; n = 0; for (i = 0; i < 2000; i += 1) { s = ''; "
     "for (j = 0; j < 100; j += 1) s += string(i * 100 + j) + ','; n += string_length(s) } r = n",
     1288890},
    {"dsmap300k",
     "var m, i, t; m = ds_map_create(); for (i = 0; i < 300000; i += 1) ds_map_add(m, i, i); "
     "t = 0; for (i = 0; i < 300000; i += 1) t += ds_map_find_value(m, i); ds_map_destroy(m); r = t",
     44999850000.0},
    // The same with keys i + 0.5, which a Lua table keeps in its hash part.
    {"dsmap300k_half",
     "var m, i, t; m = ds_map_create(); for (i = 0; i < 300000; i += 1) ds_map_add(m, i + 0.5, i); "
     "t = 0; for (i = 0; i < 300000; i += 1) t += ds_map_find_value(m, i + 0.5); ds_map_destroy(m); r = t",
     44999850000.0},
};

// The instances the with-statements visit: 1,000 of object 7, each with its
// own variables, in the current room.
struct WithWorld {
    static constexpr int32_t kObject = 7;
    static constexpr int kCount = 1000;
    WithWorld() : instances(kCount) {
        Run_Room = &room;
        object.m_index = kObject;
        g_ObjectHash.Insert(kObject, &object);
        for (int k = 0; k < kCount; ++k) {
            CInstance& i = instances[size_t(k)];
            i.m_id = 100001 + k;
            i.m_objectIndex = kObject;
            i.m_pVariables = new CVariableList();
            object.m_InstancesRecursive.Add(&i);
        }
    }
    ~WithWorld() {
        g_ObjectHash.Delete(kObject);
        Run_Room = nullptr;
    }
    WithWorld(const WithWorld&) = delete;
    WithWorld& operator=(const WithWorld&) = delete;
    CRoom room;
    CObject object;
    std::vector<CInstance> instances;
};

struct ScriptSource {
    const char* name;
    const char* text;
};
const ScriptSource kScripts[] = {
    {"s_fib", "if argument0 < 2 return argument0; return s_fib(argument0 - 1) + s_fib(argument0 - 2)"},
    {"s_add3", "return argument0 + argument1 + argument2"},
};
constexpr uint32_t kScriptCount = sizeof kScripts / sizeof kScripts[0];

// A data-file image that holds only the script table, with scripts as source
// text: {count, entry offsets}, entries {name, source}, strings {length, text}.
std::vector<uint8_t> g_Image;

uint32_t AppendString(const char* text) {
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    size_t at = g_Image.size();
    g_Image.resize(at + 4 + length + 1, 0);
    std::memcpy(&g_Image[at], &length, 4);
    std::memcpy(&g_Image[at + 4], text, length);
    return static_cast<uint32_t>(at + 4);
}

void PutU32(size_t at, uint32_t v) { std::memcpy(&g_Image[at], &v, 4); }

// Compiles the script for the current mode.
void LoadScripts() {
    g_Image.assign(8, 0);
    const uint32_t content = 8;
    const uint32_t entries = content + 4 + 4 * kScriptCount;
    g_Image.resize(entries + 8 * kScriptCount, 0);
    PutU32(content, kScriptCount);
    for (uint32_t k = 0; k < kScriptCount; ++k) {
        PutU32(content + 4 + 4 * k, entries + 8 * k);
        uint32_t name = AppendString(kScripts[k].name);
        uint32_t text = AppendString(kScripts[k].text);
        PutU32(entries + 8 * k, name);
        PutU32(entries + 8 * k + 4, text);
    }
    Form_SetImage(g_Image.data(), g_Image.size());
    g_Form.hasCode = false;
    Script_Load(content, static_cast<uint32_t>(g_Image.size() - content));
    if (!Script_Prepare()) std::fprintf(stderr, "a script does not compile\n");
}

void Prepare(bool bytecode) {
    static bool once = false;
    if (!once) {
        once = true;
        Error_SetExitHandler([](int) {});
        Code_Constant_Init();
        Variable_InitBuiltIns();
        Variable_InitGlobals();
        InitMathFunctions();  // string(), string_length()
        InitDSFunctions();
    }
    g_Switches.useBytecode = bytecode;
    LoadScripts();
}

void BM_Run(benchmark::State& state, const Program* program, bool bytecode) {
    Prepare(bytecode);
    WithWorld world;
    CInstance self;
    self.m_pVariables = new CVariableList();
    CCode* code = CCode::CCodeFromSource(program->text, false);
    if (!code->Compile("Bench")) {
        state.SkipWithError("does not compile");
    } else {
        for (auto _ : state) {
            Value result;
            if (!Code_Execute(&self, &self, code, &result)) state.SkipWithError("run failed");
            Value_Free(&result);
        }
        Value r;
        // A string result is checked by its length.
        bool got = Variable_GetValue(&self, Code_Variable_FindUser("r"), ARRAY_INDEX_NONE, &r);
        double value = r.Kind() == VALUE_STRING ? static_cast<double>(r.str ? std::strlen(r.str) : 0)
                       : r.Kind() == VALUE_REAL ? r.real
                                                : -1;
        if (!got || value != program->expected) state.SkipWithError("wrong result");
        Value_Free(&r);
    }
    delete code;
    delete self.m_pVariables;
    self.m_pVariables = nullptr;
    Script_Free();
    g_Switches.useBytecode = true;
}

// A text of `lines` lines in this language, or a comparable Lua file.
std::string TenThousandLines(bool lua, int lines = 10000) {
    std::string s;
    char line[256];
    for (int k = 0; k < lines; ++k) {
        int v = k % 97;
        if (lua)
            std::snprintf(line, sizeof line,
                          "a%d = b%d * 3 + %d; if a%d > 10 then c = 'text' .. d else c = (a%d + %d) %% 7 end\n", v, v,
                          k, v, v, k);
        else
            std::snprintf(line, sizeof line,
                          "a%d = b%d * 3 + %d; if a%d > 10 { c = 'text' + d } else c = (a%d + %d) mod 7\n", v, v, k, v,
                          v, k);
        s += line;
    }
    return s;
}

void BM_Compile10kLines(benchmark::State& state) {
    Prepare(true);
    std::string text = TenThousandLines(false);
    for (auto _ : state) {
        CCode* code = CCode::CCodeFromSource(text.c_str(), false);
        if (!code->Compile("Bench")) state.SkipWithError("does not compile");
        delete code;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    Script_Free();
}
BENCHMARK(BM_Compile10kLines)->Unit(benchmark::kMillisecond);

// Source text that names `count` distinct variables, one assignment each: the
// cost per name must stay flat as the count grows (names are found through a hash).
void BM_CompileDistinctNames(benchmark::State& state) {
    Prepare(true);
    const int count = static_cast<int>(state.range(0));
    std::string text;
    char line[64];
    for (int k = 0; k < count; ++k) {
        std::snprintf(line, sizeof line, "dn%d_%d = %d;\n", count, k, k);
        text += line;
    }
    for (auto _ : state) {
        CCode* code = CCode::CCodeFromSource(text.c_str(), false);
        if (!code->Compile("Bench")) state.SkipWithError("does not compile");
        delete code;
    }
    state.counters["ns_per_name"] = benchmark::Counter(static_cast<double>(count) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Script_Free();
}
BENCHMARK(BM_CompileDistinctNames)->Arg(10000)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

bool WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0) {
        // The bytecode of one program (or of a script, by its name), for reading.
        Prepare(true);
        for (const Program& p : kPrograms) {
            if (std::strcmp(p.name, argv[2]) != 0) continue;
            CCode* code = CCode::CCodeFromSource(p.text, false);
            if (code->Compile("Bench")) VM_DumpCode(code->m_pCode, &LogConsole);
            delete code;
        }
        for (const ScriptSource& s : kScripts) {
            if (std::strcmp(s.name, argv[2]) != 0) continue;
            CCode* code = CCode::CCodeFromSource(s.text, false);
            if (code->Compile("Bench")) VM_DumpCode(code->m_pCode, &LogConsole);
            delete code;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write-sources") == 0) {
        std::string dir = argv[2];
        bool ok = WriteFile(dir + "/compile_10k.txt", TenThousandLines(false)) &&
                  WriteFile(dir + "/compile_10k.lua", TenThousandLines(true));
        return ok ? 0 : 1;
    }
    for (const Program& p : kPrograms) {
        for (int bytecode = 1; bytecode >= 0; --bytecode) {
            std::string name = std::string("BM_Run/") + p.name + (bytecode ? "/bytecode" : "/tree");
            benchmark::RegisterBenchmark(name.c_str(), BM_Run, &p, bytecode != 0)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
