// The path table and the PATH chunk.
#include "Files/Path/Path_Main.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/Form_Image.h"
#include "Files/Path/Path_Class.h"
#include "Files/Value/Code_Error.h"

namespace {

// Owns the path table: each slot holds a heap-allocated path, or null when empty, and callers
// refer to paths by slot index. Loading, adding and duplicating fill slots; deleting empties a
// slot but keeps its place, so other indices stay valid until the whole table is freed. A second
// map from name to slot indices serves lookups, so naming and unnaming must change both together.
struct PathSlot {
    CPath* path = nullptr;
    std::string name;
    bool named = false;
};

std::vector<PathSlot> g_Paths;
// Name -> the non-empty slots that carry it, so a lookup takes the lowest.
std::map<std::string, std::set<int32_t>, std::less<>> g_PathNames;

// Expects a slot without a name: a previous name's entry in the map would stay behind, since only
// Unname removes it.
void Name(int32_t index, std::string name) {
    PathSlot& s = g_Paths[static_cast<size_t>(index)];
    s.name = std::move(name);
    s.named = true;
    g_PathNames[s.name].insert(index);
}

void Unname(int32_t index) {
    PathSlot& s = g_Paths[static_cast<size_t>(index)];
    if (s.named) {
        auto it = g_PathNames.find(s.name);
        if (it != g_PathNames.end()) {
            it->second.erase(index);
            // Dropping the emptied set keeps the map from gathering names that no slot carries.
            if (it->second.empty()) g_PathNames.erase(it);
        }
    }
    s.name.clear();
    s.named = false;
}

int32_t AppendSlot() {
    int32_t index = Path_GetCount();
    g_Paths.push_back(PathSlot{new CPath(), {}, false});
    Name(index, "__newpath" + std::to_string(index));
    return index;
}

}  // namespace

void Path_Init() { Path_Free(); }

void Path_Load(uint32_t offset, uint32_t /*size*/) {
    Path_Free();
    uint32_t count = Form_Count(offset, 4);
    g_Paths.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The ull constants make the sum 64-bit, so a large offset can't wrap before it is
        // checked.
        uint32_t entry = Form_U32(offset + 4ull + 4ull * i);
        // A zero entry leaves its slot empty instead of being skipped over, so later paths keep
        // their indices.
        if (entry == 0) continue;
        const char* name = Form_String(Form_U32(entry));
        g_Paths[i].path = new CPath();  // owned before it is read
        if (name) Name(static_cast<int32_t>(i), name);
        g_Paths[i].path->LoadFromChunk(entry);
    }
}

void Path_Free() {
    for (PathSlot& s : g_Paths) delete s.path;
    g_Paths.clear();
    g_Paths.shrink_to_fit();
    g_PathNames.clear();
}

int32_t Path_GetCount() { return static_cast<int32_t>(g_Paths.size()); }

bool Path_Exists(int32_t index) {
    return index >= 0 && index < Path_GetCount() && g_Paths[static_cast<size_t>(index)].path;
}

CPath* Path_Get(int32_t index) { return Path_Exists(index) ? g_Paths[static_cast<size_t>(index)].path : nullptr; }

const char* Path_GetName(int32_t index) {
    if (!Path_Exists(index)) return "<undefined>";
    // The pointer is into the slot's own string, so use it before the table grows or the slot is
    // renamed or deleted.
    return g_Paths[static_cast<size_t>(index)].name.c_str();
}

int32_t Path_Find(const char* name) {
    if (!name) return -1;
    auto it = g_PathNames.find(std::string_view(name));
    // Sets are ordered, so the first element is the lowest: with slots 3 and 7 sharing a name this
    // gives 3, and 7 once 3 is deleted.
    return it == g_PathNames.end() || it->second.empty() ? -1 : *it->second.begin();
}

int32_t Path_Add() { return AppendSlot(); }

int32_t Path_Duplicate(int32_t index) {
    if (!Path_Exists(index)) return -1;
    int32_t copy = AppendSlot();
    // Both slots are looked up again by index here, because appending may have moved the table.
    g_Paths[static_cast<size_t>(copy)].path->Assign(*g_Paths[static_cast<size_t>(index)].path);
    return copy;
}

bool Path_Assign(int32_t target, int32_t source) {
    if (!Path_Exists(source) || target < 0 || target >= Path_GetCount()) return false;
    if (target == source) {
        Error_ShowAction("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    PathSlot& t = g_Paths[static_cast<size_t>(target)];
    if (!t.path) t.path = new CPath();  // a path made here has no name
    t.path->Assign(*g_Paths[static_cast<size_t>(source)].path);
    return true;
}

bool Path_Delete(int32_t index) {
    if (!Path_Exists(index)) return false;
    // Must come while the slot still has its name, which is the key to its map entry.
    Unname(index);
    delete g_Paths[static_cast<size_t>(index)].path;
    g_Paths[static_cast<size_t>(index)].path = nullptr;
    return true;
}
