// The room table: every room's definition by index, the room names and the
// room order.
#pragma once

#include <cstdint>

class CRoom;

extern CRoom** g_Rooms;
extern char** g_RoomNames;
extern int32_t g_RoomCount;
extern int32_t* g_RoomOrder;
extern int32_t g_RoomOrderCount;

void Room_Init();
// The ROOM reader.
bool Room_Load(uint32_t content, uint32_t size);
// Takes the room order the header gave.
void Room_ReadOrder();
// Compiles the rooms' source texts (a game without bytecode or compiled code).
// Once every chunk is read: an order entry that names no room is a corrupt file.
void Room_CheckOrder();
bool Room_Prepare();
int32_t Room_GetCount();
bool Room_Exists(int32_t index);
CRoom* Room_Get(int32_t index);
const char* Room_GetName(int32_t index);
int32_t Room_Find(const char* name);
// The first and last entries of the room order; -1 when it is empty.
int32_t Room_GetFirst();
int32_t Room_GetLast();
int32_t Room_Previous(int32_t index);
int32_t Room_Next(int32_t index);
int32_t Room_Add();
int32_t Room_Duplicate(int32_t source);
bool Room_Assign(int32_t target, int32_t source);
void Room_Free();
void RoomArray_Insert(int32_t index, CRoom* room);

// Tile ids: a new tile takes the last id given out plus one.
void Tile_SetNextId(int32_t lastId);
int32_t Tile_TakeNextId();
int32_t Tile_GetLastId();
