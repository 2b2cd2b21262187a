// Saving and loading the whole game. A load reads the whole stream into
// staging copies first (run values, globals, rooms) and changes the running
// game only once every part has read, so a bad file leaves it as it was.
#include "Files/Run/Run_GameSave.h"

#include <optional>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_SaveStream.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Run/Run_Step.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Value/Code_Error.h"
#include "Files/Variable/Variable_Main.h"

namespace {

constexpr int32_t kSaveBufferSize = 131072;

struct LoadQueue {
    IBuffer* buffer = nullptr;
    bool owned = false;  // read from a file: freed after the load
    int32_t index = -1;  // the game's buffer: its table slot, held in use while queued
} g_LoadQueue;

// The game's queued buffer when its slot still holds it (the table may have been
// emptied under it); the hold on it is let go either way.
IBuffer* ReleaseGameBuffer(const LoadQueue& queued) {
    IBuffer* buffer = Buffer_Get(queued.index);
    if (buffer != queued.buffer) return nullptr;
    if (buffer->m_UseCount > 0) --buffer->m_UseCount;
    return buffer;
}

// The run values of the header, as read.
struct SavedHeader {
    uint32_t gameId = 0;
    int32_t room = -1, newRoom = -1, transitionKind = 0, score = 0;
    bool showScore = false, captionChanged = false;
    std::optional<std::string> captionScore, captionLives, captionHealth;
    int32_t lives = 0;
    bool showLives = false;
    double health = 0;
    bool showHealth = false;
    int32_t cursorSprite = -1, stepCounter = 0;
    bool drawing = true;
};

const char* TextOf(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

void GameSave_WriteHeader(IBuffer* b) {
    const RunState& s = g_RunState;
    SaveStream_PutS32(b, GAMESAVE_VERSION);
    SaveStream_PutS32(b, static_cast<int32_t>(g_GameHeader.gameId));
    SaveStream_PutS32(b, s.room);
    SaveStream_PutS32(b, s.newRoom);
    SaveStream_PutS32(b, s.transitionKind);
    SaveStream_PutS32(b, s.score);
    SaveStream_PutFlag(b, s.showScore);
    SaveStream_PutFlag(b, s.captionChanged);
    SaveStream_PutText(b, TextOf(s.captionScore));
    SaveStream_PutS32(b, s.lives);
    SaveStream_PutFlag(b, s.showLives);
    SaveStream_PutText(b, TextOf(s.captionLives));
    SaveStream_PutF64(b, s.health);
    SaveStream_PutFlag(b, s.showHealth);
    SaveStream_PutText(b, TextOf(s.captionHealth));
    SaveStream_PutS32(b, s.cursorSprite);
    SaveStream_PutS32(b, s.stepCounter);
    SaveStream_PutFlag(b, s.drawing);
}

namespace {

// False for another version or a cut-off header.
bool GameSave_ReadHeader(SaveReader* r, SavedHeader* h) {
    if (r->S32() != GAMESAVE_VERSION || !r->ok) return false;
    h->gameId = static_cast<uint32_t>(r->S32());
    h->room = r->S32();
    h->newRoom = r->S32();
    h->transitionKind = r->S32();
    h->score = r->S32();
    h->showScore = r->Flag();
    h->captionChanged = r->Flag();
    h->captionScore = r->Text();
    h->lives = r->S32();
    h->showLives = r->Flag();
    h->captionLives = r->Text();
    h->health = r->F64();
    h->showHealth = r->Flag();
    h->captionHealth = r->Text();
    h->cursorSprite = r->S32();
    h->stepCounter = r->S32();
    h->drawing = r->Flag();
    return r->ok;
}

// The saved room and new-room code name rooms of this game, as the data file's
// room order must: a code of another game (or a corrupt word) would size the
// live-room table by it or start a room that has no definition.
bool RoomsOfThisGame(const SavedHeader& h) {
    const int32_t code = h.newRoom;
    const bool codeValid = code == -1 || code == -100 || code == -200 || code == -400 || Room_Exists(code);
    return codeValid && Room_Exists(h.room);
}

void ApplyHeader(const SavedHeader& h) {
    RunState& s = g_RunState;
    g_GameHeader.gameId = h.gameId;
    s.room = h.room;
    s.newRoom = h.newRoom;
    s.transitionKind = h.transitionKind;
    s.score = h.score;
    s.showScore = h.showScore;
    s.captionChanged = h.captionChanged;
    s.captionScore = h.captionScore;
    s.lives = h.lives;
    s.showLives = h.showLives;
    s.captionLives = h.captionLives;
    s.health = h.health;
    s.showHealth = h.showHealth;
    s.captionHealth = h.captionHealth;
    s.cursorSprite = h.cursorSprite;
    s.stepCounter = h.stepCounter;
    s.drawing = h.drawing;
}

}  // namespace

void GameSave_WriteRooms(IBuffer* b) {
    SaveStream_PutS32(b, static_cast<int32_t>(LiveRooms.size()));
    SaveStream_PutS32(b, Instance_GetLastId());
    SaveStream_PutS32(b, Tile_GetLastId());
    for (CRoom* room : LiveRooms) {
        SaveStream_PutFlag(b, room != nullptr);
        if (!room) continue;
        if (room->m_pPhysicsWorld) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
        room->Serialise(b);
    }
}

namespace {

struct SavedRooms {
    std::vector<CRoom*> rooms;
    int32_t lastInstanceId = 0, lastTileId = 0;
    ~SavedRooms() {
        for (CRoom* r : rooms) delete r;
    }
};

bool GameSave_ReadRooms(IBuffer* b, SavedRooms* out) {
    SaveReader r(b);
    const int32_t count = r.Count(4);
    out->lastInstanceId = r.S32();
    out->lastTileId = r.S32();
    if (!r.ok) return false;
    out->rooms.assign(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < count; ++i) {
        if (!r.Flag()) {
            if (!r.ok) return false;
            continue;
        }
        auto* room = new CRoom();
        out->rooms[static_cast<size_t>(i)] = room;
        if (!room->Deserialise(b)) return false;
    }
    return true;
}

// Every instance of every live room goes, with no event; the id hash and the
// object lists end empty.
void DeleteLiveRooms() {
    // The current room first: its instances leave the object lists from their heads.
    if (Run_Room) {
        Run_Room->ClearActive();
        Run_Room->ClearDeactivated();
    }
    Room_FreeLiveRooms();
    Instance_FreePersistentCopies();
    InstanceIdHash_Clear(&InstanceIdHash, 0);
    Instance_ResetPendingLists();
    Instance_ClearPendingActivations();
}

// The loaded current room joins the object lists and the id hash.
void LinkCurrentRoom() {
    if (!Run_Room) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
        if (i->m_pObject && !i->m_deactivated) i->m_pObject->AddInstance(i);
        if (!Instance_Lookup(i->m_id)) InstanceIdHash_Insert(i->m_id, i);
    }
    for (CInstance* i = Run_Room->m_Deactivated.m_pFirst; i; i = i->m_pNext)
        if (!Instance_Lookup(i->m_id)) InstanceIdHash_Insert(i->m_id, i);
}

bool Load(IBuffer* b) {
    SaveReader r(b);
    SavedHeader header;
    if (!GameSave_ReadHeader(&r, &header)) {
        // Another version is no error: such a file is ignored.
        if (r.ok) return false;
        LogConsole.Output("WARNING: Game load failed, the saved game is cut off or corrupt\n");
        return false;
    }
    auto* globals = new CVariableList();
    std::vector<uint8_t> flags;
    SavedRooms rooms;
    if (!RoomsOfThisGame(header) || !Variable_ReadGlobals(b, globals, &flags) || !GameSave_ReadRooms(b, &rooms)) {
        delete globals;
        LogConsole.Output("WARNING: Game load failed, the saved game is cut off or corrupt\n");
        return false;
    }
    // The virtual keys are the last part; they change only when they read whole.
    if (!IO_LoadVirtualKeys(b)) {
        delete globals;
        LogConsole.Output("WARNING: Game load failed, the saved game is cut off or corrupt\n");
        return false;
    }

    ApplyHeader(header);
    Variable_TakeGlobals(globals, flags);
    DeleteLiveRooms();
    LiveRooms.swap(rooms.rooms);
    Instance_SetNextId(rooms.lastInstanceId);
    Tile_SetNextId(rooms.lastTileId);
    const int32_t room = g_RunState.room;
    Run_SetCurrentRoom(room >= 0 && static_cast<size_t>(room) < LiveRooms.size() ? LiveRooms[static_cast<size_t>(room)]
                                                                                   : nullptr);
    Draw_ResizeWindowForRoom();
    LinkCurrentRoom();
    return true;
}

}  // namespace

void GameSave_Write(IBuffer* b) {
    GameSave_WriteHeader(b);
    Variable_SerialiseGlobals(b);
    GameSave_WriteRooms(b);
    IO_SaveVirtualKeys(b);
}

bool GameSave_SaveFile(const char* fileName) {
    IBuffer buffer(kSaveBufferSize, BUFFER_GROW, 1);
    GameSave_Write(&buffer);
    const bool written =
        fileName && *fileName && LoadSave_WriteSaveFile(fileName, buffer.GetData(), static_cast<size_t>(buffer.m_UsedSize));
    if (!written) LogConsole.Output("ERROR: game_save could not write the file \"%s\"\n", fileName ? fileName : "");
    return written;
}

bool GameSave_SaveBuffer(int32_t bufferIndex) {
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) return false;
    GameSave_Write(buffer);
    return true;
}

bool GameSave_QueueBuffer(IBuffer* buffer, bool owned) {
    if (g_LoadQueue.buffer) {
        LogConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        if (owned) delete buffer;
        return false;
    }
    g_LoadQueue = {buffer, owned, -1};
    return true;
}

bool GameSave_LoadFile(const char* fileName) {
    if (!fileName) {
        LogConsole.Output("WARNING: Game load failed, null filename passed\n");
        return false;
    }
    size_t size = 0;
    void* data = LoadSave_ReadSaveFile(fileName, &size);
    if (!data) data = LoadSave_ReadBundleFile(fileName, &size);
    if (!data || size > static_cast<size_t>(INT32_MAX)) {
        MemoryManager_Free(data);
        LogConsole.Output("WARNING: Game load failed, %s not found\n", fileName);
        return false;
    }
    auto* buffer = new IBuffer(data, static_cast<int32_t>(size), BUFFER_GROW, 1, true);
    return GameSave_QueueBuffer(buffer, true);
}

bool GameSave_RequestLoad(int32_t bufferIndex) {
    if (g_LoadQueue.buffer) {
        LogConsole.Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
        LogConsole.Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    // Held in use until the load: buffer_delete refuses it meanwhile.
    ++buffer->m_UseCount;
    g_LoadQueue = {buffer, false, bufferIndex};
    return true;
}

bool GameSave_RunDeferredLoad() {
    if (!g_LoadQueue.buffer) return false;
    const LoadQueue queued = g_LoadQueue;
    g_LoadQueue = LoadQueue();
    if (queued.index < 0) {
        // Queued by the runner itself: read from a file (freed here) or held by the caller.
        const bool loaded = Load(queued.buffer);
        if (queued.owned) delete queued.buffer;
        return loaded;
    }
    IBuffer* buffer = ReleaseGameBuffer(queued);
    if (!buffer) {
        LogConsole.Output("WARNING: No buffer available for %d\n", queued.index);
        return false;
    }
    return Load(buffer);
}

void GameSave_ClearQueue() {
    if (g_LoadQueue.owned) delete g_LoadQueue.buffer;
    else if (g_LoadQueue.index >= 0) ReleaseGameBuffer(g_LoadQueue);
    g_LoadQueue = LoadQueue();
}
