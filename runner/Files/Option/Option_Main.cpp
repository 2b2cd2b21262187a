// Game options: defaults, the two OPTN layouts and the options ini.
#include "Files/Option/Option_Main.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/IO/IniFile.h"
#include "Files/Base/Form_Image.h"
#include "Platform/Switches.h"
#include "Platform/MemoryManager.h"

// Holds the game's settings in one global record and fills it from two sources: a binary options
// block, stored as packed flag bits or as one word a setting, and an ini of orientation and
// debugging keys. The block also carries name and value constants, whose strings and arrays the
// record owns. Resetting the record carries these over, and a later load resizes and refills them.
// Some results go to or depend on the global switches, so a switch can overrule a loaded setting.
GameOptions g_GameOptions;

namespace {

void FreeConstants() {
    for (int32_t i = 0; i < g_GameOptions.constantCount; ++i) {
        MemoryManager_Free(g_GameOptions.constantNames[i]);
        MemoryManager_Free(g_GameOptions.constantValues[i]);
    }
    MemoryManager_Free(g_GameOptions.constantNames);
    MemoryManager_Free(g_GameOptions.constantValues);
    g_GameOptions.constantNames = g_GameOptions.constantValues = nullptr;
    g_GameOptions.constantCount = 0;
}

// Reads a count word at `at`, then count entries of two words, the image offsets of a name and of
// its value. Entry 1 has its name word at at + 12 and its value word at at + 16.
void ReadConstants(uint64_t at) {
    uint32_t count = Form_Count(at, 8);
    // Drop names past the new count, then size both arrays to it.
    for (int32_t i = static_cast<int32_t>(count); i < g_GameOptions.constantCount; ++i) {
        // This must come before the arrays shrink, since the pointers past the new length are lost
        // then. Going from 5 constants to 3 frees entries 3 and 4.
        MemoryManager_Free(g_GameOptions.constantNames[i]);
        MemoryManager_Free(g_GameOptions.constantValues[i]);
        g_GameOptions.constantNames[i] = g_GameOptions.constantValues[i] = nullptr;
    }
    if (count == 0) {
        // The loop above has released every string by now, so what remains is to free the two
        // arrays and zero the count.
        FreeConstants();
        return;
    }
    MemoryManager_SetLengthT(g_GameOptions.constantNames, count, __FILE__, __LINE__);
    MemoryManager_SetLengthT(g_GameOptions.constantValues, count, __FILE__, __LINE__);
    g_GameOptions.constantCount = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = Form_String(Form_U32(at + 4 + 8 * i));
        const char* value = Form_String(Form_U32(at + 8 + 8 * i));
        String_Assign(&g_GameOptions.constantNames[i], name);
        String_Assign(&g_GameOptions.constantValues[i], value);
        // The version numbers change only when constants of these names exist; otherwise they keep
        // what they held.
        if (name && value && std::strcmp(name, "VersionMajor") == 0) g_GameOptions.versionMajor = std::atoi(value);
        if (name && value && std::strcmp(name, "VersionMinor") == 0) g_GameOptions.versionMinor = std::atoi(value);
    }
}

// A key that is present counts by its number, so "2" gives true and "0" or text without a leading
// number gives false. Only an absent key gives `missing`.
bool IniFlag(IniFile* ini, const char* key, bool missing) {
    const char* v = ini->ReadString("DEFAULT", key, nullptr);
    return v ? std::atoi(v) != 0 : missing;
}

}  // namespace

void Option_Init() {
    // Everything to its default but the constants, which the next load replaces.
    int32_t count = g_GameOptions.constantCount;
    char** names = g_GameOptions.constantNames;
    char** values = g_GameOptions.constantValues;
    bool landscape = g_GameOptions.orientLandscape, landscapeFlipped = g_GameOptions.orientLandscapeFlipped;
    bool portrait = g_GameOptions.orientPortrait, portraitFlipped = g_GameOptions.orientPortraitFlipped;
    // This overwrites the array pointers too, so without the copies taken above the constants
    // would leak. The orientation flags are kept because Option_Load never sets them.
    g_GameOptions = GameOptions();
    g_GameOptions.constantCount = count;
    g_GameOptions.constantNames = names;
    g_GameOptions.constantValues = values;
    g_GameOptions.orientLandscape = landscape;
    g_GameOptions.orientLandscapeFlipped = landscapeFlipped;
    g_GameOptions.orientPortrait = portrait;
    g_GameOptions.orientPortraitFlipped = portraitFlipped;
}

bool Option_Load(uint32_t offset, uint32_t /*size*/) {
    GameOptions& o = g_GameOptions;
    auto word = [offset](uint32_t i) { return Form_U32(static_cast<uint64_t>(offset) + 4u * i); };
    // A set top bit in the first word selects the packed layout, which must have 2 in its second
    // word; otherwise the load fails before any option changes. Flags of 0x11 turn on fullScreen
    // and showCursor.
    if (static_cast<int32_t>(word(0)) < 0) {
        if (word(1) != 2) return false;
        uint32_t flags = word(2);
        o.flags = flags;
        o.fullScreen = flags & (1u << 0);
        o.newAudio = flags & (1u << 2);
        o.showCursor = flags & (1u << 4);
        o.changeDisplayMode = flags & (1u << 7);
        o.altEnterFullScreen = flags & (1u << 9);
        o.pauseWhenInactive = flags & (1u << 15);
        o.errorsAlwaysFatal = flags & (1u << 21);
        o.unsetVariableOption = flags & (1u << 22);
        o.scale = static_cast<int32_t>(word(4));
        o.windowColour = word(5);
        o.colourDepth = static_cast<int32_t>(word(6));
        o.resolution = static_cast<int32_t>(word(7));
        o.frequency = static_cast<int32_t>(word(8));
        ReadConstants(static_cast<uint64_t>(offset) + 4u * 15);
    } else {
        o.fullScreen = word(0) != 0;
        o.newAudio = word(2) != 0;
        o.showCursor = word(4) != 0;
        o.scale = static_cast<int32_t>(word(5));
        o.windowColour = word(8);
        o.changeDisplayMode = word(9) != 0;
        o.colourDepth = static_cast<int32_t>(word(10));
        o.resolution = static_cast<int32_t>(word(11));
        o.frequency = static_cast<int32_t>(word(12));
        o.altEnterFullScreen = word(15) != 0;
        o.pauseWhenInactive = word(22) != 0;
        o.errorsAlwaysFatal = word(32) != 0;
        o.unsetVariableOption = word(33) != 0;
        ReadConstants(static_cast<uint64_t>(offset) + 4u * 35);
    }
    // Comes after both layouts so that the switch wins over the stored setting.
    if (g_Switches.inAWindow) o.fullScreen = false;
    return true;
}

void Form_ReadOptionsIni(IniFile* ini) {
    if (!ini) return;
    g_GameOptions.orientLandscape = IniFlag(ini, "OrientLandscape", true);
    g_GameOptions.orientLandscapeFlipped = IniFlag(ini, "OrientLandscapeFlipped", true);
    g_GameOptions.orientPortrait = IniFlag(ini, "OrientPortrait", true);
    g_GameOptions.orientPortraitFlipped = IniFlag(ini, "OrientPortraitFlipped", true);
    if (const char* debug = ini->ReadString("DEFAULT", "Debug", nullptr)) {
        g_Switches.debug = std::atoi(debug) != 0;
        // Turning debug off leaves debugLevel as it was.
        if (g_Switches.debug) g_Switches.debugLevel = 2;
    }
    if (const char* trace = ini->ReadString("DEFAULT", "Trace", nullptr)) g_Switches.trace = std::atoi(trace) != 0;
}

void Option_Free() { FreeConstants(); }
