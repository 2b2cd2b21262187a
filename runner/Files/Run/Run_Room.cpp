// Entering and leaving rooms.
#include "Files/Run/Run_Room.h"

#include <cstdlib>

#include "Files/Code/Code_Main.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Event_Main.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_State.h"
#include "Platform/MemoryManager.h"
#include "Platform/Switches.h"

// Moves the game from one room to the next. Room_End fires the closing events, parks copies of
// persistent instances in PersistentCarry, and then keeps or deletes the live room; Room_Start
// restores or builds the next one, takes the parked copies in and fires the opening events. The
// end must come before the start, because the start replaces the current room and empties the
// carry list. Both work through Run_Room, LiveRooms and g_RunState.newRoom, where events leave
// their requests for another room.
std::vector<CRoom*> LiveRooms;
std::vector<CInstance*> PersistentCarry;

namespace {

constexpr int32_t EV_OTHER = 7;
constexpr int32_t EV_GAME_START = 2, EV_GAME_END = 3, EV_ROOM_START = 4, EV_ROOM_END = 5;

// Brings the copies of persistent instances into the current room.
void TakePersistentCarry() {
    // A copy whose id is already in the new room overwrites that instance, so the carry does not
    // add a second one with the same id. Only a newly made instance has to be put in the
    // depth-ordered list and the id hash.
    for (CInstance* copy : PersistentCarry) {
        CInstance* target = nullptr;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (i->m_id == copy->m_id) {
                target = i;
                break;
            }
        if (target) {
            target->CopyFrom(copy, true);
            target->RebuildPhysicsBody(Run_Room);
        } else {
            target = new CInstance(copy->m_x, copy->m_y, copy->m_id, copy->m_objectIndex, true);
            target->CopyFrom(copy, true);
            target->RebuildPhysicsBody(Run_Room);
            InstanceList_InsertByDepth(&Run_Room->m_Active, target);
            InstanceIdHash_Insert(target->m_id, target);
        }
        // Tells the creation loop in Room_Start to skip this instance, whose create event must not
        // run again on entering another room.
        target->m_carriedOver = true;
        delete copy;
    }
    PersistentCarry.clear();
    PersistentCarry.shrink_to_fit();
}

// Creation code is no event of its own: while it runs the current event (what
// error reports and event_object name) is the create event of `object`, -1 for
// a room's code, which belongs to no object.
void RunCreationCode(CInstance* self, CCode* code, int32_t object) {
    const int savedType = g_CurrentEventType, savedNumber = g_CurrentEventNumber, savedObject = g_CurrentEventObject;
    g_CurrentEventType = 0;
    g_CurrentEventNumber = 0;
    g_CurrentEventObject = object;
    Value result;
    Code_ExecuteChecked(self, self, code, &result);
    Value_Free(&result);
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
    g_CurrentEventObject = savedObject;
}

}  // namespace

void Room_Start(int32_t room, bool gameStart) {
    // Cleared before any event runs, so a value found here after the start is a request made by
    // the new room itself; StartGame checks for that.
    g_RunState.newRoom = -1;
    // Keys and buttons held in the game before do not reach the new one.
    if (gameStart) IO_Clear();
    if (room < 0) return;
    // The effects of the room before do not carry over.
    Effect_Clear();
    if (static_cast<size_t>(room) >= LiveRooms.size()) LiveRooms.resize(static_cast<size_t>(room) + 1, nullptr);
    g_RunState.room = room;
    const bool restored = LiveRooms[room] != nullptr;
    if (restored) {
        Run_SetCurrentRoom(LiveRooms[room]);
        // Undoes what Room_End did when the persistent room was left: its instances go back into
        // their objects' lists and the id hash.
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
            if (i->m_pObject) i->m_pObject->AddInstance(i);
            InstanceIdHash_Insert(i->m_id, i);
        }
    } else {
        Run_SetCurrentRoom(LiveRooms[room] = new CRoom());
        if (CRoom* definition = Room_Get(room)) Run_Room->CopyFrom(definition, true);
    }

    Draw_ResizeWindowForRoom();
    TakePersistentCarry();

    if (!restored) {
        // Goes by id, looked up afresh each time, because an earlier create event may have removed
        // or marked a later instance.
        for (int32_t n = 0; n < Run_Room->m_newInstanceIdCount; ++n) {
            CInstance* i = Instance_Lookup(Run_Room->m_pNewInstanceIds[n]);
            if (!i) continue;
            if (i->m_carriedOver) {
                i->m_carriedOver = false;
                continue;
            }
            if (i->m_marked) continue;
            Event_PerformObject(i, i, i->m_objectIndex, 0, 0);
            if (i->m_pCreationCode) RunCreationCode(i, i->m_pCreationCode, i->m_objectIndex);
            i->m_created = true;
        }
        MemoryManager_Free(Run_Room->m_pNewInstanceIds);
        Run_Room->m_pNewInstanceIds = nullptr;
        Run_Room->m_newInstanceIdCount = 0;
    }
    Run_Room->RemoveMarked();

    if (gameStart) {
        Event_PerformAll(EV_OTHER, EV_GAME_START);
        Run_Room->RemoveMarked();
    }

    if (!restored && Run_Room->m_pCreationCode) {
        CInstance scratch(0, 0, 0, 0, false);
        RunCreationCode(&scratch, Run_Room->m_pCreationCode, -1);
    }
    // A headless run ends here, after the first room's creation code, before its
    // room start event: also when that room has none, since a run with no display
    // and no input would otherwise never end.
    if (!restored && g_Switches.headlessExitAfterRoomCode) Main_ExitProcess(0);

    Event_PerformAll(EV_OTHER, EV_ROOM_START);
    Run_Room->RemoveMarked();
}

void Room_End(bool gameEnd) {
    if (!Run_Room) return;
    Run_Room->RemoveMarked();
    // A request made during the closing events is dropped and the one pending before them put
    // back. With 3 pending, the events start from -1 and the caller finds 3 again, which StartGame
    // reads for its next Room_Start.
    const int32_t pending = g_RunState.newRoom;
    g_RunState.newRoom = -1;
    Event_PerformAll(EV_OTHER, EV_ROOM_END);
    Run_Room->RemoveMarked();
    if (gameEnd) {
        Event_PerformAll(EV_OTHER, EV_GAME_END);
        Run_Room->RemoveMarked();
    }
    g_RunState.newRoom = pending;
    IO_ClearVirtualKeys();

    PersistentCarry.clear();
    PersistentCarry.reserve(10);
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        if (i->m_marked || i->m_deactivated || !i->m_persistent) continue;
        CInstance* copy = new CInstance(i->m_x, i->m_y, i->m_id, i->m_objectIndex, false);
        copy->CopyFrom(i, false);
        PersistentCarry.push_back(copy);
        // The copy carries on, so the original is marked and swept before the room is kept or
        // deleted; a kept room would otherwise still hold it.
        i->m_marked = true;
    }
    Run_Room->RemoveMarked();

    if (Run_Room->m_persistent) {
        // A kept room's instances stay in its list but leave the object lists and the id hash, so
        // lookups in the next room do not find them.
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
            if (i->m_marked || i->m_deactivated || i->m_persistent) continue;
            if (i->m_pObject) i->m_pObject->RemoveInstance(i);
            InstanceIdHash.Delete(i->m_id);
        }
    } else {
        int32_t index = g_RunState.room;
        delete Run_Room;
        if (index >= 0 && static_cast<size_t>(index) < LiveRooms.size()) LiveRooms[index] = nullptr;
    }
    Run_SetCurrentRoom(nullptr);
    Instance_ClearPendingActivations();
}

void Room_Goto(int32_t room) {
    Room_End(false);
    Room_Start(room, false);
}

void Room_FreeLiveRooms() {
    for (CRoom*& r : LiveRooms) {
        // Forgotten here when the table holds it, so the delete after the loop frees just a
        // current room outside the table and not the same one twice.
        if (r == Run_Room) Run_Room = nullptr;
        delete r;
        r = nullptr;
    }
    LiveRooms.clear();
    delete Run_Room;
    Run_Room = nullptr;
}

void Instance_FreePersistentCopies() {
    for (CInstance* copy : PersistentCarry) delete copy;
    PersistentCarry.clear();
}
