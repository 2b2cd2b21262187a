// External functions: the record table, the library look-up, defining, calling
// through one function-pointer cast per call shape, and releasing.
#include "Files/Support/Support_DLL.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"
#include "Platform/Process.h"
#include "Platform/Switches.h"

namespace {

std::vector<ExternalFunction> g_Functions;

// ---- Call shapes ------------------------------------------------------------
// Each shape is one signature: up to DLL_MAX_MIXED_ARGUMENTS arguments, each a
// double or a text pointer (bit i of the mask set: argument i is a text), or up
// to DLL_MAX_ARGUMENTS doubles; the result is a double or a text pointer. The
// compiler places each argument where the platform's calling convention wants it.

using ShapeCall = void (*)(void* entry, const double* reals, const char* const* texts, bool resultIsText,
                           Value* result);

template <bool Text>
struct ArgumentOf {
    using type = double;
};
template <>
struct ArgumentOf<true> {
    using type = const char*;
};

template <bool Text>
typename ArgumentOf<Text>::type Pick(const double* reals, const char* const* texts, size_t i) {
    if constexpr (Text) return texts[i];
    else return reals[i];
}

template <class R, uint32_t Mask, size_t... I>
R Invoke(void* entry, [[maybe_unused]] const double* reals, [[maybe_unused]] const char* const* texts,
         std::index_sequence<I...>) {
    using Entry = R (*)(typename ArgumentOf<((Mask >> I) & 1u) != 0>::type...);
    return reinterpret_cast<Entry>(entry)(Pick<((Mask >> I) & 1u) != 0>(reals, texts, I)...);
}

template <size_t N, uint32_t Mask>
void CallShape(void* entry, const double* reals, const char* const* texts, bool resultIsText, Value* result) {
    if (resultIsText) {
        // The library keeps its buffer: the text is copied at once.
        const char* text = Invoke<const char*, Mask>(entry, reals, texts, std::make_index_sequence<N>());
        Value_SetString(result, text ? text : "");
    } else {
        Value_SetReal(result, Invoke<double, Mask>(entry, reals, texts, std::make_index_sequence<N>()));
    }
}

template <size_t N>
constexpr uint32_t MASK_COUNT = N <= static_cast<size_t>(DLL_MAX_MIXED_ARGUMENTS) ? (1u << N) : 1u;

template <size_t N, uint32_t... M>
constexpr std::array<ShapeCall, sizeof...(M)> ShapesOf(std::integer_sequence<uint32_t, M...>) {
    return {&CallShape<N, M>...};
}
template <size_t N>
constexpr auto SHAPES = ShapesOf<N>(std::make_integer_sequence<uint32_t, MASK_COUNT<N>>());

template <size_t... N>
constexpr std::array<std::span<const ShapeCall>, sizeof...(N)> ShapeRows(std::index_sequence<N...>) {
    return {std::span<const ShapeCall>(SHAPES<N>)...};
}
constexpr auto SHAPE_ROWS = ShapeRows(std::make_index_sequence<DLL_MAX_ARGUMENTS + 1>());

// The shape of a record; null for a shape no define accepts.
ShapeCall ShapeFor(const ExternalFunction& f) {
    if (f.argumentCount < 0 || f.argumentCount > DLL_MAX_ARGUMENTS) return nullptr;
    uint32_t mask = 0;
    for (int32_t i = 0; i < f.argumentCount; ++i)
        if (f.argumentTypes[i] == DLL_TYPE_TEXT) mask |= 1u << i;
    const std::span<const ShapeCall> row = SHAPE_ROWS[static_cast<size_t>(f.argumentCount)];
    return mask < row.size() ? row[mask] : nullptr;
}

// ---- Defining ---------------------------------------------------------------

bool ShapeAccepted(int32_t argumentCount, const int32_t types[DLL_TYPE_WORDS]) {
    if (argumentCount > DLL_MAX_ARGUMENTS) return false;
    if (argumentCount > DLL_MAX_MIXED_ARGUMENTS)
        for (int32_t i = 0; i < argumentCount; ++i)
            if (types[i] != DLL_TYPE_REAL) return false;
    return true;
}

bool EndsWithDll(const std::string& name) {
    if (name.size() < 4) return false;
    const char* tail = name.c_str() + name.size() - 4;
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

// The names a library may have here: a ".dll" name stands for the shared
// objects "<base>.so" and "lib<base>.so" in its folder.
std::vector<std::string> CandidateNames(const std::string& name) {
    if (!EndsWithDll(name)) return {name};
    const size_t slash = name.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = name.substr(0, start);
    const std::string base = name.substr(start, name.size() - 4 - start);
    return {folder + base + ".so", folder + "lib" + base + ".so"};
}

// The size in bytes of the arguments on a 32-bit stack, as decorated names count it.
int32_t DecoratedSize(int32_t argumentCount, const int32_t types[DLL_TYPE_WORDS]) {
    int32_t size = 0;
    for (int32_t i = 0; i < argumentCount; ++i) size += types[i] == DLL_TYPE_TEXT ? 4 : 8;
    return size;
}

void* LoadedModule(const std::string& path) {
    void* module = nullptr;
    for (const ExternalFunction& f : g_Functions)
        if (f.dllPath == path) module = f.module;  // the last record decides
    return module;
}

using RegisterEntry = void (*)(void*, void*, void*, void*);

void HandCallbacks(void* entry) {
    reinterpret_cast<RegisterEntry>(entry)(
        reinterpret_cast<void*>(&Async_PostEvent), reinterpret_cast<void*>(&DS_MapCreateFromPairs),
        reinterpret_cast<void*>(&DS_MapInsertReal), reinterpret_cast<void*>(&DS_MapInsertString));
}

}  // namespace

std::string DLL_ResolvePath(const char* name) {
    if (!name || !*name) return std::string();
    char path[DLL_PATH_SIZE];
    // Only a full path is handed to the loader: a bare name would send it
    // searching the system's folders, and a relative one depends on the current folder.
    auto found = [&](bool made) { return made && path[0] == '/'; };
    const bool saveArea = !Main_GetSaveAreaPath().empty();
    for (const std::string& candidate : CandidateNames(name)) {
        const char* c = candidate.c_str();
        if (saveArea && LoadSave_SaveFileExists(c) && found(LoadSave_MakeSavePath(path, sizeof path, c))) return path;
        if (LoadSave_BundleFileExists(c) && found(LoadSave_MakeBundlePath(path, sizeof path, c))) return path;
    }
    return std::string();
}

int32_t DLL_Define(const char* library, const char* entryName, int32_t /*callType*/, int32_t argumentCount,
                   const int32_t types[DLL_TYPE_WORDS], bool resultIsText) {
    if (!ShapeAccepted(argumentCount, types) || !entryName) return -1;
    const std::string path = DLL_ResolvePath(library);
    if (path.empty()) {
        DebugConsole.Output("dlopen failed: %s: no such library in the save area or the game's folder\n",
                            library ? library : "");
        return -1;
    }
    void* module = LoadedModule(path);
    if (!module) {
        std::string error;
        module = DLL_OpenLibrary(path.c_str(), &error);
        if (!module) {
            DebugConsole.Output("dlopen failed: %s\n", error.c_str());
            return -1;
        }
    }
    int32_t stdcall = 0;
    void* entry = DLL_FindEntry(module, entryName);
    if (!entry) {
        char decorated[DLL_PATH_SIZE];
        std::snprintf(decorated, sizeof decorated, "_%s@%d", entryName, DecoratedSize(argumentCount, types));
        entry = DLL_FindEntry(module, decorated);
        stdcall = 1;
    }
    if (!entry) return -1;  // the library stays loaded

    ExternalFunction f;
    f.dllPath = path;
    f.module = module;
    f.name = entryName;
    f.entry = entry;
    f.stdcall = stdcall;
    f.argumentCount = argumentCount;
    for (int32_t i = 0; i < argumentCount && i < DLL_TYPE_WORDS; ++i) f.argumentTypes[i] = types[i];
    f.resultType = resultIsText ? DLL_TYPE_TEXT : DLL_TYPE_REAL;
    g_Functions.push_back(std::move(f));
    const int32_t id = static_cast<int32_t>(g_Functions.size()) - 1;

    if (std::strstr(entryName, "RegisterCallbacks")) HandCallbacks(entry);
    return id;
}

void DLL_Call(int32_t id, int argc, const Value* args, Value* result) {
    Value_SetReal(result, 0.0);
    if (id < 0 || id >= static_cast<int32_t>(g_Functions.size())) return;
    const ExternalFunction& f = g_Functions[static_cast<size_t>(id)];
    if (argc != f.argumentCount || !f.module) return;
    double reals[DLL_TYPE_WORDS] = {};
    const char* texts[DLL_TYPE_WORDS] = {};
    // Each argument reaches the library as the kind it was declared: a number
    // as a double, a string as its characters. Anything else (a string for a
    // number, a number for a string, an array) is not passed at all.
    for (int i = 0; i < argc; ++i) {
        if (f.argumentTypes[i] == DLL_TYPE_TEXT) {
            if (args[i].Kind() != VALUE_STRING) return;
            texts[i] = args[i].str ? args[i].str : "";
        } else if (!Value_GetNumber(&args[i], &reals[i])) {
            return;
        }
    }
    if (g_Switches.ext) return;
    const ShapeCall call = ShapeFor(f);
    if (call) call(f.entry, reals, texts, f.resultType == DLL_TYPE_TEXT, result);
}

void DLL_Free(const char* library) {
    const std::string path = DLL_ResolvePath(library);
    if (path.empty()) return;
    void* released = nullptr;
    for (ExternalFunction& f : g_Functions) {
        if (f.dllPath != path || !f.module) continue;
        if (!released) {
            released = f.module;
            DLL_CloseLibrary(released);
        }
        f.module = nullptr;
    }
}

int32_t DLL_FunctionCount() { return static_cast<int32_t>(g_Functions.size()); }

const ExternalFunction* DLL_GetFunction(int32_t id) {
    if (id < 0 || id >= DLL_FunctionCount()) return nullptr;
    return &g_Functions[static_cast<size_t>(id)];
}

void DLL_DeleteAll() {
    g_Functions.clear();
    g_Functions.shrink_to_fit();
}
