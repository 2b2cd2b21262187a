// Extension packages: loading the EXTN chunk, binding at game preparation, the
// look-ups and calls of game code, and the initialisation and finalisation
// functions.
#include "Files/Extension/Extension_Main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/Extension/Extension_Class.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_DLL.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"

namespace {

// Turns a chunk of the data file into extension packages and lets game code find and call their
// functions by id. Loading fills the package table; preparing drops the packages of one folder and
// builds two tables indexed by function id. Calls by id go through those two tables alone, while
// searches by name walk the packages. The three tables are shared by everything here, so the order
// is load, prepare, then initialisation functions and calls. A new load starts by freeing what the
// last one left.
std::vector<CExtensionPackage*> g_Packages;
std::vector<int32_t> g_DllId;
// Has the same length and index as g_DllId, so a check against the size of one table covers both.
std::vector<int32_t> g_BindKind;

constexpr int32_t BIND_LIBRARY = 0;
constexpr int32_t BIND_PLATFORM = 2;
// Packages of this folder belong to another platform: nothing of them is used.
constexpr const char* IGNORED_FOLDER = "VovoGames";

bool IdUsable(int32_t id) { return id >= 0 && id <= EXTENSION_MAX_ID; }

void FreePackages() {
    for (CExtensionPackage* p : g_Packages) delete p;
    g_Packages.clear();
}

// The reader of one chunk: every word of an entry, and every entry, lies inside it.
struct ChunkReader {
    uint64_t start;
    uint64_t end;

    uint32_t Word(uint64_t entry, uint64_t w, const char* what) const {
        // The end of the word is tested, not its start: word 4 of an entry at 100 covers bytes 116
        // to 119, so the chunk must reach at least 120. The sum is made in 64 bits and cannot wrap
        // for 32-bit offsets and counts.
        if (entry + (w + 1) * 4 > end) Form_Corrupt(what);
        return Form_U32(entry + w * 4);
    }
    // The entry at `offset`, which must lie inside the chunk; 0 stays 0.
    uint64_t Entry(uint32_t offset, const char* what) const {
        // Only the start of the entry is checked here; each word read from it is checked again by
        // Word.
        if (offset != 0 && (offset < start || offset >= end)) Form_Corrupt(what);
        return offset;
    }
    // A count of words that follow at word `w` of the entry: they must fit in the chunk.
    uint32_t Count(uint64_t entry, uint64_t w, const char* what) const {
        const uint32_t n = Word(entry, w, what);
        // This bounds a count before it sizes a table. With a count of 3 at word 4 of an entry at
        // 1000, the words end at 1000 + 8 * 4 = 1032, which must not pass the end of the chunk.
        if (entry + (w + 1 + static_cast<uint64_t>(n)) * 4 > end) Form_Corrupt(what);
        return n;
    }
};

void ReadFunction(const ChunkReader& r, uint64_t entry, CExtensionFunction* f) {
    const char* past = "an extension function runs past its chunk";
    f->SetName(Form_String(r.Word(entry, 0, past)));
    f->SetId(static_cast<int32_t>(r.Word(entry, 1, past)));
    f->SetCallKind(static_cast<int32_t>(r.Word(entry, 2, past)));
    f->SetResultType(static_cast<int32_t>(r.Word(entry, 3, past)));
    f->SetExternalName(Form_String(r.Word(entry, 4, past)));
    const int32_t count = static_cast<int32_t>(r.Word(entry, 5, past));
    f->SetArgumentCount(count);
    // With no arguments, or a negative (variable) count, no type words are read and all sixteen
    // types keep their default, real. The return also keeps a negative count out of the unsigned
    // sum below.
    if (count <= 0) return;
    // The types beyond the sixteenth are in the chunk but not kept.
    if (entry + (6 + static_cast<uint64_t>(count)) * 4 > r.end)
        Form_Corrupt("an extension function's argument types run past its chunk");
    for (int32_t i = 0; i < count && i < EXTENSION_ARGUMENT_TYPES; ++i)
        f->SetArgumentType(i, static_cast<int32_t>(Form_U32(entry + (6 + static_cast<uint64_t>(i)) * 4)));
}

void ReadFile(const ChunkReader& r, uint64_t entry, CExtensionFile* file) {
    const char* past = "an extension file runs past its chunk";
    file->SetFileName(Form_String(r.Word(entry, 0, past)));
    file->SetFinalFunction(Form_String(r.Word(entry, 1, past)));
    file->SetInitFunction(Form_String(r.Word(entry, 2, past)));
    file->SetKind(static_cast<int32_t>(r.Word(entry, 3, past)));
    const uint32_t count = r.Count(entry, 4, "an extension file's function count runs past its chunk");
    file->SetFunctionCount(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t f =
            r.Entry(r.Word(entry, 5 + static_cast<uint64_t>(i), past), "an extension function lies outside its chunk");
        // An offset of 0 leaves a default function record at this index, so the positions of the
        // functions after it still match the chunk.
        if (f) ReadFunction(r, f, file->GetFunction(static_cast<int32_t>(i)));
    }
}

// The functions of a library file are bound through the external functions.
void BindLibraryFunction(const std::string& folder, const CExtensionFile& file, const CExtensionFunction& f) {
    int32_t types[DLL_TYPE_WORDS] = {};
    // All sixteen types are passed on, whatever the argument count is. Any type other than text
    // becomes a real.
    for (int32_t i = 0; i < EXTENSION_ARGUMENT_TYPES; ++i)
        types[i] = f.GetArgumentType(i) == EXTENSION_TYPE_TEXT ? DLL_TYPE_TEXT : DLL_TYPE_REAL;
    const std::string library = folder + (file.FileName() ? file.FileName() : "");
    const int32_t callType = f.GetCallKind() == EXTENSION_CALL_CDECL ? DLL_CALL_CDECL : DLL_CALL_STDCALL;
    const size_t id = static_cast<size_t>(f.GetId());
    // The slot belongs to the id, not to the function: when two functions share an id, the one
    // bound last holds it. The caller has already checked the id with IdUsable, and the tables
    // were sized for the largest usable one.
    g_DllId[id] = DLL_Define(library.c_str(), f.ExternalName(), callType, f.GetArgumentCount(), types,
                             f.GetResultType() == EXTENSION_TYPE_TEXT);
    g_BindKind[id] = BIND_LIBRARY;
}

// Which of the file's names to run: its initialisation or its finalisation function.
using FileFunctionName = char* (CExtensionFile::*)() const;

// Visits every file of every package and runs the function whose name the given getter returns.
// Files without such a name are skipped, and the first failure ends the walk, so later files are
// not visited.
bool RunFileFunctions(FileFunctionName which, const char* missingMessage, bool releaseResult) {
    Value result;
    for (CExtensionPackage* package : g_Packages) {
        if (!package) continue;
        for (int32_t i = 0; i < package->GetFileCount(); ++i) {
            // The getter returns a new copy, so each way out of this loop body has to free it.
            char* name = (package->GetFile(i)->*which)();
            if (!name || !*name) {
                MemoryManager_Free(name);
                continue;
            }
            // A script needs a self and an other; one temporary instance serves as both and lives
            // for this one name only.
            auto* self = new CInstance(0, 0, 0, 0, false);
            Value args[EXTENSION_ARGUMENT_TYPES];
            if (releaseResult) Value_Free(&result);
            bool ok = true;
            // Scripts are tried first, so a game script hides an extension function of the same
            // name.
            const int32_t script = Script_Find(name);
            if (script >= 0) {
                if (!Script_Execute(script, self, self, 0, &result, args)) {
                    Error_Show(g_ErrorPendingText ? g_ErrorPendingText : "", true);
                    ok = false;
                }
            } else if (CExtensionFunction* f = package->FindFunction(name)) {
                Extension_CallFunction(f->GetId(), 0, args, &result);
            } else {
                char text[1024];
                std::snprintf(text, sizeof text, missingMessage, name);
                Error_Show(text, true);
                ok = false;
            }
            delete self;
            MemoryManager_Free(name);
            // This test comes after the instance and the name are released, so that a failure does
            // not leak them.
            if (!ok) {
                Value_Free(&result);
                return false;
            }
        }
    }
    Value_Free(&result);
    return true;
}

}  // namespace

void Extension_Load(uint64_t content, uint64_t size) {
    Extension_Free();
    // A chunk this small cannot hold even the count word; the packages stay empty, since the old
    // ones are already freed.
    if (size < 4) return;
    const ChunkReader r{content, content + size};
    const uint32_t count = r.Count(content, 0, "the extension package table is larger than its chunk");
    // Slots start as null, and an entry offset of 0 leaves its slot null. Package indices
    // therefore match the chunk, and each loop over the table has to test for null.
    g_Packages.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        // Count has already proved that the whole offset table fits, so the empty message of this
        // Word call is never used.
        const uint64_t entry =
            r.Entry(r.Word(content, 1 + static_cast<uint64_t>(i), ""), "an extension package lies outside its chunk");
        if (!entry) continue;
        auto* package = new CExtensionPackage();
        g_Packages[i] = package;  // in the table at once: a corrupt rest leaves nothing unowned
        const char* past = "an extension package runs past its chunk";
        package->SetFolder(Form_String(r.Word(entry, 0, past)));
        package->SetName(Form_String(r.Word(entry, 1, past)));
        package->SetClassName(Form_String(r.Word(entry, 2, past)));
        const uint32_t files = r.Count(entry, 3, "an extension package's file count runs past its chunk");
        package->SetFileCount(static_cast<int32_t>(files));
        for (uint32_t k = 0; k < files; ++k) {
            const uint64_t file =
                r.Entry(r.Word(entry, 4 + static_cast<uint64_t>(k), past), "an extension file lies outside its chunk");
            // A file offset of 0 keeps a default file record: its kind is 0 and it has no
            // functions, so nothing in it gets bound.
            if (file) ReadFile(r, file, package->GetFile(static_cast<int32_t>(k)));
        }
    }
}

bool Extension_Prepare() {
    // This comes before the ids are measured, so that dropped packages neither size the tables nor
    // get bound. Their slots become null instead of being erased, which keeps the indices of the
    // other packages.
    for (CExtensionPackage*& package : g_Packages) {
        if (package && package->Folder() && std::strcmp(package->Folder(), IGNORED_FOLDER) == 0) {
            delete package;
            package = nullptr;
        }
    }
    int32_t maxId = 0;
    for (CExtensionPackage* package : g_Packages) {
        if (!package) continue;
        for (int32_t i = 0; i < package->GetFileCount(); ++i) {
            CExtensionFile* file = package->GetFile(i);
            for (int32_t k = 0; k < file->GetFunctionCount(); ++k) {
                const CExtensionFunction* f = file->GetFunction(k);
                if (IdUsable(f->GetId())) {
                    if (f->GetId() > maxId) maxId = f->GetId();
                } else {
                    LogConsole.Output("Extension function %s has the id %d, outside 0 to %d: it is not bound\n",
                                      f->Name() ? f->Name() : "", f->GetId(), EXTENSION_MAX_ID);
                }
            }
        }
    }
    // The tables reach up to the largest usable id: with ids 3 and 40 they have 41 entries, and
    // the 39 ids in between and below keep -1. With no usable id at all they still have one entry,
    // for id 0.
    g_DllId.assign(static_cast<size_t>(maxId) + 1, -1);
    g_BindKind.assign(static_cast<size_t>(maxId) + 1, BIND_LIBRARY);

    const std::string& folder = Main_GetGameFileDirectory();
    for (CExtensionPackage* package : g_Packages) {
        if (!package) continue;
        for (int32_t i = 0; i < package->GetFileCount(); ++i) {
            const CExtensionFile* file = package->GetFile(i);
            for (int32_t k = 0; k < file->GetFunctionCount(); ++k) {
                const CExtensionFunction* f = file->GetFunction(k);
                if (!IdUsable(f->GetId())) continue;
                // Files of any other kind bind nothing, and their ids keep the defaults set above.
                if (file->GetKind() == EXTENSION_FILE_LIBRARY) BindLibraryFunction(folder, *file, *f);
                else if (file->GetKind() == EXTENSION_FILE_PLATFORM)
                    g_BindKind[static_cast<size_t>(f->GetId())] = BIND_PLATFORM;
            }
        }
    }
    return true;
}

void Extension_Free() {
    FreePackages();
    g_DllId.clear();
    g_BindKind.clear();
}

int32_t Extension_GetPackageCount() { return static_cast<int32_t>(g_Packages.size()); }

CExtensionPackage* Extension_GetPackage(int32_t i) {
    return i >= 0 && i < Extension_GetPackageCount() ? g_Packages[static_cast<size_t>(i)] : nullptr;
}

int32_t Extension_GetTableSize() { return static_cast<int32_t>(g_DllId.size()); }

int32_t Extension_GetDllId(int32_t id) {
    return id >= 0 && id < Extension_GetTableSize() ? g_DllId[static_cast<size_t>(id)] : -1;
}

int32_t Extension_GetBindKind(int32_t id) {
    return id >= 0 && id < Extension_GetTableSize() ? g_BindKind[static_cast<size_t>(id)] : -1;
}

bool Extension_FindFunction(const char* name, int32_t* id) {
    *id = -1;
    if (!name) return false;
    for (CExtensionPackage* package : g_Packages) {
        if (!package) continue;
        // Each package offers only its first function of that name. If the id of that one is not
        // usable, the search goes on with the next package, not with a later function of the same
        // package.
        const CExtensionFunction* f = package->FindFunction(name);
        if (f && IdUsable(f->GetId())) {
            *id = f->GetId();
            return true;
        }
    }
    return false;
}

// A fixed count in any package wins over a variable one met earlier. If the first package has id 7
// with -1 and the second has it with 3, the answer is 3. Any negative count is reported as -1,
// which keeps it apart from -100.
int32_t Extension_GetArgumentCount(int32_t id) {
    bool variable = false;
    for (CExtensionPackage* package : g_Packages) {
        if (!package) continue;
        const CExtensionFunction* f = package->FindFunctionById(id);
        if (!f) continue;
        if (f->GetArgumentCount() >= 0) return f->GetArgumentCount();
        variable = true;
    }
    return variable ? -1 : -100;
}

// True means that the id was in the tables and was passed on; what the called function did is not
// reported, and the return value of DLL_CallPlatform is dropped. Before Extension_Prepare the
// tables are empty, so every id is refused.
bool Extension_CallFunction(int32_t id, int argc, Value* args, Value* result) {
    if (id < 0 || id >= Extension_GetTableSize()) return false;
    switch (g_BindKind[static_cast<size_t>(id)]) {
        case BIND_LIBRARY: DLL_Call(g_DllId[static_cast<size_t>(id)], argc, args, result); return true;
        case BIND_PLATFORM: DLL_CallPlatform(id, argc, args, result); return true;
        default: return false;
    }
}

bool Extension_Call(int32_t index, CInstance* /*self*/, CInstance* /*other*/, int argc, Value* args, Value* result) {
    return Extension_CallFunction(index, argc, args, result);
}

bool DLL_CallPlatform(int32_t /*id*/, int /*argc*/, Value* /*args*/, Value* /*result*/) { return false; }

// Needs Extension_Prepare first: names that lead to an extension function are called through the
// binding tables, which are empty until then.
bool Extension_RunInitFunctions() {
    return RunFileFunctions(&CExtensionFile::GetInitFunction, "Could not locate initialization function %s", false);
}

bool Extension_RunFinalFunctions() {
    return RunFileFunctions(&CExtensionFile::GetFinalFunction, "Could not locate finalization function %s", true);
}
