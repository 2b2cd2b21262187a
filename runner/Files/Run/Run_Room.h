// Entering and leaving rooms: live copies, persistent rooms and instances, and
// the events of a room's start and end.
#pragma once

#include <cstdint>
#include <vector>

class CRoom;
class CInstance;

// The live copy of each room while it is played, kept afterwards for a
// persistent room; null otherwise.
extern std::vector<CRoom*> LiveRooms;
// Copies of the persistent instances that left the previous room.
extern std::vector<CInstance*> PersistentCarry;

void Room_Start(int32_t room, bool gameStart);
void Room_End(bool gameEnd);
void Room_Goto(int32_t room);
// Deletes every live copy (the end of a game).
void Room_FreeLiveRooms();
void Instance_FreePersistentCopies();
