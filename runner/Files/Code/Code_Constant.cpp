// The constant table.
#include "Files/Value/Code_Constant.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/NameIndex.h"
#include "Files/Buffer/Buffer_Constants.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics_API/Graphics_Shader.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_ConstantTable.h"
#include "Files/Value/Value.h"
#include "Platform/Host.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps a growable table of named values and answers lookups by name, with or without regard to
// case. Names and values sit in two parallel arrays, and the two name indexes map a name to its
// position in them. Built-in constants and those from the game options both enter through
// Code_Constant_Add, which keeps the arrays and indexes in step. Duplicate names stay in the table
// and the later one wins, so the order of adding matters. Code_Constant_LookupResource tries the
// resource tables before this one.
char** g_ConstantNames = nullptr;
Value* g_ConstantValues = nullptr;
int g_ConstantCount = 0;
int g_ConstantCapacity = 0;

// The constant names, the last of a name winning (searches go from the back):
// exactly as written for name resolution, without case for Code_Constant_Find.
NameIndex g_ConstantExact;
NameIndex g_ConstantFolded(true);
// Passed to Find to fill an index from the table. It goes upwards through the positions so that
// AddLast leaves a repeated name on its highest one.
void FillConstants(NameIndex& index) {
    for (int i = 0; i < g_ConstantCount; ++i) index.AddLast(g_ConstantNames[i], i);
}

bool IsIdentifierStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// A number literal of the whole text: decimal (with fraction and exponent),
// "$" or "0x" hexadecimal.
bool ParseNumber(const std::string& text, double* out) {
    // The sign is taken off first and applied at the end, so "-$10" goes through the hexadecimal
    // branch as 16 and gives -16.
    if (text.empty()) return false;
    const char* s = text.c_str();
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    int base = 10;
    if (*s == '$') {
        base = 16;
        ++s;
    } else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // Rejects a bare sign or prefix, such as "-", "$" or "0x".
    if (!*s) return false;
    char* end = nullptr;
    double v;
    if (base == 16) {
        // Checking every digit first keeps out what strtoull would accept by itself: leading
        // spaces, a second sign or another "0x".
        for (const char* p = s; *p; ++p)
            if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
        v = static_cast<double>(std::strtoull(s, &end, 16));
    } else {
        // strtod also reads leading spaces, a further sign, "inf" and "nan"; demanding a digit or
        // a point here refuses them.
        if (!std::isdigit(static_cast<unsigned char>(*s)) && *s != '.') return false;
        v = std::strtod(s, &end);
    }
    // The number must reach the end of the text, so "12abc" fails, and so does ".", where strtod
    // consumes nothing.
    if (!end || *end) return false;
    *out = negative ? -v : v;
    return true;
}

// The resource tables whose names are constants of the game's code, each by its
// find-by-name routine (exact name, -1 when none), in the order one table's
// names shadow another's: object, sprite, legacy sound, audio sound, background,
// path, font, time line, script, room, shader. Only one of the two sound
// tables is filled for a game (the one of the sound system it uses); the other
// finds nothing.
using ResourceFinder = int32_t (*)(const char*);
const ResourceFinder RESOURCE_FINDERS[] = {
    Object_Find, Sprite_Find,   Sound_Find,  Audio_Find, Background_Find, Path_Find,
    Font_Find,   TimeLine_Find, Script_Find, Room_Find,  Shader_Find,
};

}  // namespace

void Code_Constant_Add(const char* name, const Value* value) {
    // Capacity goes 256, 512, 1024 and so on, both arrays together. Growing may move them, so a
    // pointer obtained from Code_Constant_Find or Code_Constant_At must not be kept across an add.
    if (g_ConstantCount == g_ConstantCapacity) {
        g_ConstantCapacity = g_ConstantCapacity ? g_ConstantCapacity * 2 : 256;
        MemoryManager_SetLengthT(g_ConstantNames, static_cast<size_t>(g_ConstantCapacity), __FILE__, __LINE__);
        MemoryManager_SetLengthT(g_ConstantValues, static_cast<size_t>(g_ConstantCapacity), __FILE__, __LINE__);
    }
    g_ConstantNames[g_ConstantCount] = String_CopyName(name);
    Value& slot = g_ConstantValues[g_ConstantCount];
    // The grown block holds no constructed Value here, so the slot is given a default one before
    // it is copied into.
    slot = Value();
    Value_Copy(&slot, value);
    // A stale index is left alone, because its next Find is given FillConstants, which covers this
    // entry too. The count goes up only afterwards, so it still equals the new entry's position
    // here.
    if (!g_ConstantExact.IsStale()) g_ConstantExact.AddLast(g_ConstantNames[g_ConstantCount], g_ConstantCount);
    if (!g_ConstantFolded.IsStale()) g_ConstantFolded.AddLast(g_ConstantNames[g_ConstantCount], g_ConstantCount);
    ++g_ConstantCount;
}

void Code_Constant_AddReal(const char* name, double value) {
    Value v;
    v.kind = VALUE_REAL;
    v.real = value;
    Code_Constant_Add(name, &v);
}

void Code_Constant_Init() {
    for (const RunnerConstant& c : RUNNER_CONSTANTS) Code_Constant_AddReal(c.name, c.value);
    InitVovoConstants();
    Buffer_InitConstants();
}

Value* Code_Constant_Find(const char* name) {
    if (!name) return nullptr;
    int i = g_ConstantFolded.Find(name, FillConstants);
    return i >= 0 ? &g_ConstantValues[i] : nullptr;
}

// Accepts ASCII letters, digits and underscores, with no digit in front: "x1" passes, "1x" does
// not. Null and empty text fail on the first test.
bool Code_Constant_IsValidName(const char* text) {
    if (!text || !IsIdentifierStart(static_cast<unsigned char>(*text))) return false;
    for (const char* p = text + 1; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (!IsIdentifierStart(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Reads the value text as a number, then as a quoted string, then as the name of a constant
// already in the table. With A defined as 5, a later B with the text "a" also gets 5, since that
// search ignores case. Text that fits none of these still defines the constant, with a default
// Value. Only an invalid name returns false.
bool Code_Constant_Define(const char* nameText, const char* valueText) {
    char* name = nullptr;
    String_AssignTrimmed(&name, nameText ? nameText : "");
    if (!Code_Constant_IsValidName(name)) {
        std::string message = std::string("Constant name ") + (name ? name : "") + "  is not valid.";
        Host_MessageBox(message.c_str());
        MemoryManager_Free(name);
        return false;
    }
    // The value text gives the constant its value, where it can be read.
    char* trimmed = nullptr;
    String_AssignTrimmed(&trimmed, valueText ? valueText : "");
    std::string text = trimmed ? trimmed : "";
    MemoryManager_Free(trimmed);
    Value value;
    double number = 0.0;
    if (ParseNumber(text, &number)) {
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one. The text between the quotes is taken as it stands, without escapes.
        value.real = number;
    } else if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
        Value_SetString(&value, text.substr(1, text.size() - 2).c_str());
    } else if (const Value* existing =
                   Code_Constant_IsValidName(text.c_str()) ? Code_Constant_Find(text.c_str()) : nullptr) {
        // Copied into the local before Code_Constant_Add runs, as growing the table could move the
        // entry that existing points to.
        Value_Copy(&value, existing);
    }
    Code_Constant_Add(name, &value);
    Value_Free(&value);
    MemoryManager_Free(name);
    return true;
}

// Defines the game's constants in list order, so a value can name only constants added earlier. It
// stops at the first invalid name, and those already defined stay in the table.
bool Code_Constant_Prepare() {
    for (int32_t i = 0; i < g_GameOptions.constantCount; ++i)
        if (!Code_Constant_Define(g_GameOptions.constantNames[i], g_GameOptions.constantValues[i])) return false;
    return true;
}

// A resource shadows a constant of the same name: if a sprite has index 3, its name gives 3
// whatever the constant holds. On failure the result is the real -1. The old content of out is
// overwritten without being freed.
bool Code_Constant_LookupResource(const char* name, Value* out) {
    out->kind = VALUE_REAL;
    out->real = -1.0;
    if (!name) return false;
    for (ResourceFinder find : RESOURCE_FINDERS) {
        int32_t index = find(name);
        // Index 0 is a valid resource; only negative results mean not found.
        if (index >= 0) {
            out->real = index;
            return true;
        }
    }
    int i = g_ConstantExact.Find(name, FillConstants);
    if (i < 0) return false;
    Value_Copy(out, &g_ConstantValues[i]);
    return true;
}

// Frees the copied names and the values before the arrays that hold them, then resets both
// indexes, whose positions no longer refer to anything.
void Code_Constant_Free() {
    for (int i = 0; i < g_ConstantCount; ++i) {
        MemoryManager_Free(g_ConstantNames[i]);
        Value_Free(&g_ConstantValues[i]);
    }
    MemoryManager_Free(g_ConstantNames);
    MemoryManager_Free(g_ConstantValues);
    g_ConstantNames = nullptr;
    g_ConstantValues = nullptr;
    g_ConstantCount = g_ConstantCapacity = 0;
    g_ConstantExact.Reset();
    g_ConstantFolded.Reset();
}

int Code_Constant_Count() { return g_ConstantCount; }

// Gives pointers into the table itself, for the caller to read but not free. An index out of range
// returns null and leaves *value untouched.
const char* Code_Constant_At(int index, const Value** value) {
    if (index < 0 || index >= g_ConstantCount) return nullptr;
    if (value) *value = &g_ConstantValues[index];
    return g_ConstantNames[index];
}
