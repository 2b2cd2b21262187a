// The room table, names and order; run-time rooms (room_add, room_duplicate,
// room_assign) and the preparation of source-text creation codes.
#include "Files/Room/Room_Main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "Files/Base/Common.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/Form_State.h"
#include "Files/Base/NameIndex.h"
#include "Files/Code/Code_Main.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

CRoom** g_Rooms = nullptr;
char** g_RoomNames = nullptr;
int32_t g_RoomCount = 0;
int32_t* g_RoomOrder = nullptr;
int32_t g_RoomOrderCount = 0;

namespace {

int32_t g_LastTileId = 10000000;
// Records replaced by room_assign: a live copy may still refer to their
// definitions, so they are kept until the table is freed.
CRoom** g_RetiredRooms = nullptr;
int32_t g_RetiredRoomCount = 0;

// The room names by index: the first index of a name wins. Every change of the
// name table below marks it stale.
NameIndex g_RoomIndex;
void FillRoomIndex(NameIndex& index) {
    for (int32_t i = 0; i < g_RoomCount; ++i) index.AddFirst(g_RoomNames[i], i);
}

// New slots hold no room and no name, so the name index stays as it is.
void GrowTable(int32_t count) {
    MemoryManager_GrowT(g_Rooms, static_cast<size_t>(count), __FILE__, __LINE__);
    MemoryManager_GrowT(g_RoomNames, static_cast<size_t>(count), __FILE__, __LINE__);
    for (int32_t i = g_RoomCount; i < count; ++i) {
        g_Rooms[i] = nullptr;
        g_RoomNames[i] = nullptr;
    }
    g_RoomCount = count;
}

void NewRoomName(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    const bool unnamedLast = index == g_RoomCount - 1 && !g_RoomNames[index];
    String_Assign(&g_RoomNames[index], name);
    // A name given to the unnamed last slot joins a current index (the first
    // index of a name wins); any other change refills it.
    if (unnamedLast && !g_RoomIndex.IsStale()) g_RoomIndex.AddFirst(g_RoomNames[index], index);
    else g_RoomIndex.MarkStale();
    g_Rooms[index]->SetName(name);
}

}  // namespace

void Room_FreeRooms();

void Room_Init() {
    Room_Free();
    // The GUI-layer size settings of the game window are reset with the
    // window module.
}

bool Room_Load(uint32_t content, uint32_t size) {
    uint32_t count = Form_Count(content, 4);
    Room_FreeRooms();
    GrowTable(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = Form_U32(content + 4ull + 4ull * i);
        if (entry == 0) continue;
        auto* room = new CRoom();
        g_Rooms[i] = room;  // owned before it is read
        room->LoadFromChunk(entry);
        String_Assign(&g_RoomNames[i], room->m_pName);
    }
    g_RoomIndex.MarkStale();
    return true;
}

void Room_ReadOrder() {
    const auto& order = g_GameHeader.roomOrder;
    MemoryManager_Free(g_RoomOrder);
    g_RoomOrder = nullptr;
    g_RoomOrderCount = static_cast<int32_t>(order.size());
    if (g_RoomOrderCount > 0) {
        g_RoomOrder =
            static_cast<int32_t*>(MemoryManager_Alloc(sizeof(int32_t) * order.size(), __FILE__, __LINE__, false));
        std::memcpy(g_RoomOrder, order.data(), sizeof(int32_t) * order.size());
    }
}

void Room_CheckOrder() {
    for (int32_t i = 0; i < g_RoomOrderCount; ++i)
        if (!Room_Exists(g_RoomOrder[i])) {
            char what[96];
            std::snprintf(what, sizeof what, "the room order names room %d, which does not exist", g_RoomOrder[i]);
            Form_SetCurrentChunk("GEN8");
            Form_Corrupt(what);
        }
}

namespace {
// A room's creation code (instance -1) or one of its instances' that does not compile: the room,
// the instance and the file and line the text came from, then the compiler's message.
void ShowRoomCompileError(const CCode* code, const char* roomName, int32_t instance) {
    std::string message = std::string("COMPILATION ERROR in room script of ") + roomName;
    if (instance >= 0) message += ", instance " + std::to_string(instance);
    message += code->DescribeOrigin(g_ErrorPendingLine) + "\n" + (g_ErrorPendingText ? g_ErrorPendingText : "");
    Error_ShowCompile(message.c_str(), false);
}
}  // namespace

bool Room_Prepare() {
    if (!Code_GameIsSource()) return true;
    bool result = true;
    for (int32_t r = 0; r < g_RoomCount; ++r) {
        CRoom* room = g_Rooms[r];
        if (!room) continue;
        const char* roomName = room->m_pName ? room->m_pName : "";
        char name[1024];
        if (room->m_pCreationCodeText && *room->m_pCreationCodeText && room->m_pCreationCode) {
            std::snprintf(name, sizeof name, "Room.%s", roomName);
            result = room->m_pCreationCode->Compile(name);
            if (!result) {
                ShowRoomCompileError(room->m_pCreationCode, roomName, -1);
                return false;
            }
        }
        const RoomDefinition* def = room->GetDefinition();
        for (int32_t i = 0; def && i < def->instanceCount; ++i) {
            CCode* code = Code_GetCode(def->instances[i].code);
            // A text shared with an instance before it is compiled already, and named by that one.
            if (!code || code->m_compiled) continue;
            std::snprintf(name, sizeof name, "Instance.%s.%d", roomName, i);
            result = code->Compile(name);
            if (!result) {
                ShowRoomCompileError(code, roomName, i);
                break;
            }
        }
    }
    return result;
}

int32_t Room_GetCount() { return g_RoomCount; }

bool Room_Exists(int32_t index) { return index >= 0 && index < g_RoomCount && g_Rooms[index]; }

CRoom* Room_Get(int32_t index) { return Room_Exists(index) ? g_Rooms[index] : nullptr; }

const char* Room_GetName(int32_t index) {
    return Room_Exists(index) && g_RoomNames[index] ? g_RoomNames[index] : "<undefined>";
}

int32_t Room_Find(const char* name) {
    if (!name) return -1;
    return g_RoomIndex.Find(name, FillRoomIndex);
}

int32_t Room_GetFirst() { return g_RoomOrderCount > 0 ? g_RoomOrder[0] : -1; }

int32_t Room_GetLast() { return g_RoomOrderCount > 0 ? g_RoomOrder[g_RoomOrderCount - 1] : -1; }

int32_t Room_Previous(int32_t index) {
    if (g_RoomOrderCount < 2) return -1;
    for (int32_t i = 1; i < g_RoomOrderCount; ++i)
        if (g_RoomOrder[i] == index) return g_RoomOrder[i - 1];
    return -1;
}

int32_t Room_Next(int32_t index) {
    if (g_RoomOrderCount < 2) return -1;
    for (int32_t i = g_RoomOrderCount - 2; i >= 0; --i)
        if (g_RoomOrder[i] == index) return g_RoomOrder[i + 1];
    return -1;
}

void RoomArray_Insert(int32_t index, CRoom* room) {
    if (index < 0) index = 0;
    if (index > g_RoomCount) index = g_RoomCount;
    GrowTable(g_RoomCount + 1);
    for (int32_t i = g_RoomCount - 1; i > index; --i) {
        g_Rooms[i] = g_Rooms[i - 1];
        g_RoomNames[i] = g_RoomNames[i - 1];
    }
    g_Rooms[index] = room;
    g_RoomNames[index] = nullptr;
    // Rooms moved up one place: their names are at other indices now.
    if (index != g_RoomCount - 1) g_RoomIndex.MarkStale();
}

int32_t Room_Add() {
    int32_t index = g_RoomCount;
    auto* room = new CRoom();
    room->CreateDefinition();
    RoomArray_Insert(index, room);
    NewRoomName(index);
    return index;
}

int32_t Room_Duplicate(int32_t source) {
    CRoom* from = Room_Get(source);
    if (!from) return -1;
    int32_t index = g_RoomCount;
    auto* room = new CRoom();
    room->m_ownsDefinition = true;
    room->CopyFrom(from, false);
    RoomArray_Insert(index, room);
    NewRoomName(index);
    return index;
}

bool Room_Assign(int32_t target, int32_t source) {
    CRoom* from = Room_Get(source);
    if (!Room_Exists(target) || !from) return false;
    // The new record is a full copy of the source's settings and definition;
    // its stored instances become live instances only when the room is
    // entered (made here, they would enter the id hash while the room is not
    // current, and again beside the ones made on entry).
    auto* room = new CRoom();
    room->m_ownsDefinition = true;
    room->CopyFrom(from, false);
    room->SetName(g_Rooms[target]->m_pName);
    MemoryManager_GrowT(g_RetiredRooms, static_cast<size_t>(g_RetiredRoomCount) + 1, __FILE__, __LINE__);
    g_RetiredRooms[g_RetiredRoomCount++] = g_Rooms[target];
    g_Rooms[target] = room;
    return true;
}

// Every room of the table and every retired record; the order stays.
void Room_FreeRooms() {
    // Creation codes are shared by a room and its copies: each is deleted once.
    std::unordered_set<CCode*> codes;
    auto noteCode = [&](CRoom* room) {
        if (room && room->m_pCreationCode) codes.insert(room->m_pCreationCode);
    };
    for (int32_t i = 0; i < g_RoomCount; ++i) noteCode(g_Rooms[i]);
    for (int32_t i = 0; i < g_RetiredRoomCount; ++i) noteCode(g_RetiredRooms[i]);
    for (int32_t i = 0; i < g_RoomCount; ++i) {
        delete g_Rooms[i];
        MemoryManager_Free(g_RoomNames[i]);
    }
    for (int32_t i = 0; i < g_RetiredRoomCount; ++i) delete g_RetiredRooms[i];
    for (CCode* code : codes) delete code;
    MemoryManager_Free(g_Rooms);
    MemoryManager_Free(g_RoomNames);
    MemoryManager_Free(g_RetiredRooms);
    g_Rooms = nullptr;
    g_RoomNames = nullptr;
    g_RetiredRooms = nullptr;
    g_RoomCount = g_RetiredRoomCount = 0;
    g_RoomIndex.MarkStale();
}

void Room_Free() {
    Run_Room = nullptr;
    Room_FreeRooms();
    MemoryManager_Free(g_RoomOrder);
    g_RoomOrder = nullptr;
    g_RoomOrderCount = 0;
}

void Tile_SetNextId(int32_t lastId) { g_LastTileId = lastId; }
int32_t Tile_TakeNextId() { return ++g_LastTileId; }
int32_t Tile_GetLastId() { return g_LastTileId; }
