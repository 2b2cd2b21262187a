// What the world benchmarks share: a quiet runner, a writer-made data file of
// game size, its load through the start-up path with a table of native event
// handlers (as a compiled game hands them over), and the clean-up between loads.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Files/Code/Code_Main.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "FormWriter.h"
#include "Linux/Main_CommandLine.h"
#include "Platform/MemoryManager.h"

namespace bench {

namespace fw = formwriter;

// No log text on standard output (it would sit among the figures) and no exit on an error.
inline void QuietRunner() {
    g_Switches.headless = true;
    Error_SetExitHandler([](int) {});
}

inline void NoOpHandler(CInstance*, CInstance*) {}

// A stored instance of `object` at (x, y), made in place: a braced temporary's empty optional
// fields, copied in, read as "maybe uninitialised" to the optimiser.
inline void AddInstance(fw::Room& room, int32_t x, int32_t y, int32_t object) {
    fw::RoomInstance& instance = room.instances.emplace_back();
    instance.x = x;
    instance.y = y;
    instance.object = object;
}

// The program's code table: entry i is code entry i of the file.
using Handlers = std::vector<LinkEventFunction>;

// Loads the image through the start-up path: a writable copy, a link record of
// the handlers, the header pre-scan (strings, built-in functions), the chunk
// walk. FreeTables frees the copy and the record.
inline bool LoadGame(const fw::Image& image, const Handlers& handlers) {
    static std::vector<LinkCodeEntry> entries;
    entries.clear();
    for (LinkEventFunction h : handlers) entries.push_back({"handler", reinterpret_cast<void (*)()>(h)});
    g_Form.link = new LinkRecord{};
    g_Form.ownsLink = true;  // Form_Free deletes it with the rest of the load
    // A record with a code table makes the game a compiled one: its events run
    // the table's handlers and its source text is never compiled. No handlers
    // is a source game, whose record has no table; the emptied vector keeps the
    // storage of an earlier load's handlers, so its data() is no null pointer then.
    g_Form.link->codes = entries.empty() ? nullptr : entries.data();
    g_Form.link->codeCount = static_cast<int32_t>(entries.size());
    g_Form.image = static_cast<uint8_t*>(MemoryManager_Alloc(image.size(), __FILE__, __LINE__, false));
    std::memcpy(g_Form.image, image.data(), image.size());
    g_Form.imageSize = image.size();
    Form_GetHeaderInformation(g_Form.image, g_Form.imageSize);
    return LoadGameData();
}

// Frees what a load filled, so the next load starts from empty tables.
inline void FreeTables() {
    Form_FreeResources();
    Code_Function_Free();
    g_GameHeader = GameHeader();
}

struct GameSize {
    int objects = 400;
    int instances = 1000;
    int tiles = 25541;
    int strings = 5000;  // entries of STRG, the names included
};

// One room holding every instance and tile at random places and depths; plain
// objects and one native code entry (the file's code is the program's).
inline fw::Image BuildGame(const GameSize& size = {}) {
    std::mt19937 random(20260301);
    fw::Form form;
    form.header().roomOrder = std::vector<int32_t>{0};
    form.addNativeCode("noop");
    const int names = size.objects + 3;  // the objects, the room, the code entry and the project
    for (int i = 0; i < size.strings - names; ++i) form.stringIndex("text " + std::to_string(i));
    for (int i = 0; i < size.objects; ++i)
        form.addObject({.name = "o_" + std::to_string(i), .depth = static_cast<int32_t>(random() % 200) - 100});
    fw::Room room{.name = "room_big", .width = 8192, .height = 8192};
    for (int i = 0; i < size.instances; ++i)
        bench::AddInstance(room, static_cast<int32_t>(random() % 8192), static_cast<int32_t>(random() % 8192),
                           static_cast<int32_t>(random() % size.objects));
    for (int i = 0; i < size.tiles; ++i)
        room.tiles.push_back({.x = (i % 160) * 16, .y = (i / 160) * 16, .depth = 1000000 + static_cast<int32_t>(random() % 4)});
    form.addRoom(room);
    return form.build();
}

}  // namespace bench
