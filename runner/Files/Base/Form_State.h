// What the load of the data file leaves for every module: the link record that
// compiled game code hands over, the game's header and the loader's state (the
// image, the string and code tables, the debug file, compiled code's globals).
// The loader (Files/Runner/Runner_Load.h) fills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CInstance;
struct Value;

// The tables through which compiled game code hands the runner its data.
struct LinkVariableName {
    const char* name;
    int32_t id;  // filled by the runner
};
struct LinkFunctionName {
    const char* name;
    int32_t index;  // filled by the runner
};
// A code entry's function is an event handler or, for a script, a script body;
// the holder of the code knows which and casts.
using LinkEventFunction = void (*)(CInstance* self, CInstance* other);
using LinkScriptFunction = Value* (*)(CInstance* self, CInstance* other, Value* result, int argc, Value** args);
struct LinkCodeEntry {
    const char* name;
    void (*function)();
};
struct LinkRecord {
    const uint8_t* image;  // the data file stored in the program, or null
    size_t imageSize;
    int32_t globalSlots;
    int32_t instanceSlots;
    int32_t codeCount;
    LinkVariableName** variables;  // null-terminated
    LinkFunctionName** functions;  // null-terminated
    LinkCodeEntry* codes;          // codeCount entries
};

// Supplied by compiled game code; the plain runner's version hands over nothing.
void Link_FillRecord(LinkRecord* record);

// What the header chunk says about the game.
struct GameHeader {
    uint32_t offset = 0;  // of the chunk's content in the image; 0 when none
    uint8_t flagByte = 0;
    uint8_t bytecodeVersion = 0;
    std::string name, configName, projectName, displayName;
    uint32_t instanceIdStart = 100000, tileIdStart = 10000000;
    uint32_t gameId = 0;
    uint8_t opaque16[16] = {};
    uint32_t windowWidth = 800, windowHeight = 480;
    uint32_t infoFlags = 2;
    uint64_t featureMask = ~0ull;
    uint32_t steamId = 0;
    uint32_t debuggerPort = 6502;
    int64_t field5C = 0;
    int32_t generation = 0;
    std::vector<int32_t> roomOrder;
};
extern GameHeader g_GameHeader;

// The loader's state.
struct FormState {
    LinkRecord* link = nullptr;
    bool ownsLink = false;     // link was made by the loader (freed with the rest)
    uint8_t* image = nullptr;  // writable copy of the data file
    size_t imageSize = 0;
    uint32_t stringCount = 0;
    uint64_t stringList = 0;  // offset of STRG's reference list
    bool hasCode = false;
    uint32_t codeCount = 0;
    uint64_t codeList = 0;  // offset of CODE's entry reference list
    uint64_t codeChunk = 0, codeChunkSize = 0;
    uint64_t variChunk = 0, variWords = 0;
    uint64_t tpagChunk = 0;
    bool readFromSaveArea = false;
    // The debug file beside the game file.
    uint8_t* debugImage = nullptr;
    size_t debugImageSize = 0;
    const uint8_t* dbgi = nullptr;
    const uint8_t* debugScripts = nullptr;
    const uint8_t* inst = nullptr;
    uint32_t instCount = 0;
    Value* globalSlots = nullptr;  // compiled code's globals; survives restarts
    int32_t globalSlotCount = 0;
    std::string firstGameFileName;
};
extern FormState g_Form;

// Entry i of the STRG table (null when out of range).
const char* Form_GetString(uint32_t index);
