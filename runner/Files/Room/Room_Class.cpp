// Rooms: the record, its ROOM entry, copies and the room's instance lists.
#include "Files/Room/Room_Class.h"

#include <cmath>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/Form_Image.h"
#include "Files/Base/Form_State.h"
#include "Files/Code/Code_Main.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Destroyed.h"
#include "Files/Object/Object_Class.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Skeleton.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

// Builds rooms from their data-file entries, expands the stored definition into live tiles and
// instances, and moves instances between the active and deactivated lists until they are deleted.
// Loading fills a definition with raw records; copying with instance creation turns those records
// into live ones, while a room that does not own a definition refers to its source's. Instances
// made here are linked into a room list and entered in the global id hash, and both ties are cut
// before the delete. Run_Room is null while no room is played, and the queries below then answer
// with a fallback.
CRoom* Run_Room = nullptr;

namespace {
// The window's mouse mapping and the audio's fades, below the rooms, ask these of the room being
// played; installed as the program starts.
bool PlayedRoomSize(double* width, double* height) {
    // With no room played the outputs stay unwritten, so the caller must test the result before it
    // reads them.
    if (!Run_Room) return false;
    *width = Run_Room->m_width;
    *height = Run_Room->m_height;
    return true;
}
bool PlayedRoomViewShown(int view) {
    return Run_Room && view >= 0 && view < ROOM_VIEWS && Run_Room->m_pViews[view] && Run_Room->m_pViews[view]->visible;
}
// The constant exists only for its initialiser: the comma expression installs the callbacks during
// static initialisation and then yields true.
[[maybe_unused]] const bool g_WindowRoomQueryInstalled =
    (Window_SetRoomQuery({PlayedRoomSize, PlayedRoomViewShown}), true);
// The audio's fades, below the rooms, count in the played room's steps.
int32_t PlayedRoomSpeed() { return Run_Room ? Run_Room->m_speed : 30; }
[[maybe_unused]] const bool g_AudioRoomSpeedInstalled = (Audio_SetRoomSpeedSource(PlayedRoomSpeed), true);
}  // namespace

// Skeleton animations run at the current room's speed.
int32_t Skeleton_RoomSpeed() { return Run_Room ? Run_Room->m_speed : 30; }

namespace {

// Copies the bytes into a block of its own, so T must be a plain record without owned pointers. An
// empty or null source gives null, not an empty block.
template <typename T>
T* CopyRecords(const T* source, int32_t count) {
    if (count <= 0 || !source) return nullptr;
    auto* copy =
        static_cast<T*>(MemoryManager_Alloc(sizeof(T) * static_cast<size_t>(count), __FILE__, __LINE__, false));
    std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(count));
    return copy;
}

// Removes the instance's node from the id hash when the node is the instance's.
void LeaveIdHash(CInstance* instance) {
    // CopyFrom gives a copied instance its source's id, so the node found may belong to another
    // instance. Removing by id alone would then make that other one impossible to find.
    if (InstanceIdHash.Find(instance->m_id) == instance) InstanceIdHash_Remove(&InstanceIdHash, instance->m_id, 0);
}

// A list table of the entry: count, then that many record offsets.
template <typename F>
void ForEachRecord(uint32_t list, uint32_t limit, F f) {
    if (list == 0) return;
    // The offset of record i lies at list + 4 + 4 * i, so record 2 is read from list + 12. The sum
    // is made in 64 bits so that a large list offset cannot wrap, and the limit keeps the index
    // inside the caller's fixed array.
    uint32_t count = Form_Count(list, 4);
    for (uint32_t i = 0; i < count && i < limit; ++i) f(i, Form_U32(static_cast<uint64_t>(list) + 4 + 4ull * i));
}

}  // namespace

// The layers and views are allocated before the reset because the reset writes through their
// pointers. They then live as long as the room; later resets only overwrite their contents.
CRoom::CRoom() {
    for (auto& b : m_pBackgrounds) b = new RoomBackground();
    for (auto& v : m_pViews) v = new RoomView();
    ResetToDefaults();
}

// The reset already lets go of the definition, so the second call finds a null pointer and does
// nothing more. The name is freed here because a reset keeps it.
CRoom::~CRoom() {
    ResetToDefaults();
    FreeOwnedDefinition();
    MemoryManager_Free(m_pName);
    for (auto& b : m_pBackgrounds) delete b;
    for (auto& v : m_pViews) delete v;
}

// Frees the records only when the room owns them; a borrowed definition is just let go. The
// ownership flag itself is left as it was, and CopyFrom later reads it to choose between copying
// and sharing.
void CRoom::FreeOwnedDefinition() {
    if (m_ownsDefinition && m_pDefinition) {
        MemoryManager_Free(m_pDefinition->instances);
        MemoryManager_Free(m_pDefinition->tiles);
        delete m_pDefinition;
    }
    m_pDefinition = nullptr;
}

// Brings the room back to an empty state, live instances and tiles included. It keeps the name,
// the ownership flag and the view surface ids, and both LoadFromChunk and CopyFrom start with it.
void CRoom::ResetToDefaults() {
    String_Assign(&m_pCaption, nullptr);
    String_Assign(&m_pCreationCodeText, nullptr);
    m_pCreationCode = nullptr;
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    m_physics = false;
    m_enableViews = false;
    m_clearViewBackground = m_clearDisplayBuffer = false;
    // The cached tile index and the id map describe the array that is freed below, so both are
    // invalidated here.
    TilesMoved();
    for (auto* b : m_pBackgrounds) *b = RoomBackground();
    for (auto* v : m_pViews) {
        // The surface id belongs to this room's view and not to the defaults, so it is carried
        // across the overwrite.
        int32_t surface = v->surfaceId;
        *v = RoomView();
        v->surfaceId = surface;
    }
    ClearActive();
    ClearDeactivated();
    MemoryManager_Free(m_pNewInstanceIds);
    m_pNewInstanceIds = nullptr;
    m_newInstanceIdCount = 0;
    MemoryManager_Free(m_pTiles);
    m_pTiles = nullptr;
    m_tileCount = m_tileCapacity = 0;
    // A definition of the room's own is freed; one it refers to is only forgotten.
    FreeOwnedDefinition();
    // The world goes after the lists are cleared, because instances with a physics body leave the
    // world when they are deleted.
    delete m_pPhysicsWorld;
    m_pPhysicsWorld = nullptr;
}

// Reads the entry's fixed fields first, then follows its four list offsets for backgrounds, views,
// instances and tiles. No live instances or tiles are made here; that is left to CopyFrom.
bool CRoom::LoadFromChunk(uint32_t entry) {
    ResetToDefaults();
    const uint64_t e = entry;
    // Set only after the reset: with the flag raised earlier, the reset would free a definition
    // that this room merely borrowed.
    m_ownsDefinition = true;
    m_pDefinition = new RoomDefinition();
    m_pDefinition->entry = entry;
    SetName(Form_String(Form_U32(e)));
    SetCaption(Form_String(Form_U32(e + 4)));
    m_width = Form_I32(e + 8);
    m_height = Form_I32(e + 12);
    m_speed = Form_I32(e + 16);
    m_persistent = Form_U32(e + 20) != 0;
    m_colour = Form_I32(e + 24);
    m_showColour = Form_U32(e + 28) != 0;
    int32_t code = Form_I32(e + 32);
    // The code word has two meanings. In a game without source it is a code entry index, where 0
    // is valid and -1 means none; in a source game it is the offset of a string, and 0 means none
    // as well.
    if (!Code_GameIsSource()) {
        String_Assign(&m_pCreationCodeText, "");
        if (code != -1) m_pCreationCode = CCode::CCodeFromEntry(code, false);
    } else if (code != 0 && code != -1) {  // -1 is no code in either form
        const char* text = Form_String(static_cast<uint32_t>(code));
        String_Assign(&m_pCreationCodeText, text);
        // Compiled from the room's own copy of the text, while the origin is noted with the
        // pointer that Form_String returned.
        m_pCreationCode = CCode::CCodeFromSource(m_pCreationCodeText, false);
        Code_NoteSourceOrigin(m_pCreationCode, text);
    }
    // Bit 2 works the other way round from the first two: when set, it turns the display clear
    // off. Flags of 3 enable views and both clears; flags of 7 leave the display buffer uncleared.
    uint32_t flags = Form_U32(e + 36);
    m_enableViews = (flags & 1) != 0;
    m_clearViewBackground = (flags & 2) != 0;
    m_clearDisplayBuffer = (flags & 4) == 0;
    uint32_t backgrounds = Form_U32(e + 40), views = Form_U32(e + 44);
    uint32_t instances = Form_U32(e + 48), tiles = Form_U32(e + 52);
    // The physics fields are read only from bytecode version 6 on. Gravity is kept in whole
    // numbers, so a fractional part is lost, while the scale stays a float.
    if (g_GameHeader.bytecodeVersion >= 6) {
        m_physics = Form_U32(e + 56) != 0;
        m_gravityX = Common_TruncToInt32(Form_F32(e + 76));
        m_gravityY = Common_TruncToInt32(Form_F32(e + 80));
        m_pixelToMetre = Form_F32(e + 84);
        if (m_physics && Physics_WorldsAvailable()) {
            // Every length of the world is divided by its scale.
            if (!(std::isfinite(m_pixelToMetre) && m_pixelToMetre > 0))
                Form_Corrupt("a room's physics scale is not a number above 0");
            m_pPhysicsWorld = new CPhysicsWorld(m_pixelToMetre, m_speed);
            m_pPhysicsWorld->SetGravity(static_cast<float>(m_gravityX), static_cast<float>(m_gravityY));
        }
    }

    ForEachRecord(backgrounds, ROOM_LAYERS, [&](uint32_t i, uint64_t r) {
        RoomBackground& b = *m_pBackgrounds[i];
        b.visible = Form_U32(r) != 0;
        b.foreground = Form_U32(r + 4) != 0;
        b.index = Form_I32(r + 8);
        b.x = static_cast<float>(Form_I32(r + 12));
        b.y = static_cast<float>(Form_I32(r + 16));
        b.tileH = Form_U32(r + 20) != 0;
        b.tileV = Form_U32(r + 24) != 0;
        b.hspeed = static_cast<float>(Form_I32(r + 28));
        b.vspeed = static_cast<float>(Form_I32(r + 32));
        b.blend = 0xFFFFFF;
        b.alpha = 1;
        // A nonzero word at +36 stretches the background over the room, which is why the room's
        // size must be read before this: a 640 wide room with a 320 wide background gets an xscale
        // of 2. A missing background or a zero dimension leaves the scale at 1 from the reset.
        if (Form_U32(r + 36) != 0 && Background_Exists(b.index)) {
            CBackground* bg = Background_Get(b.index);
            if (bg->GetWidth() > 0) b.xscale = static_cast<float>(static_cast<double>(m_width) / bg->GetWidth());
            if (bg->GetHeight() > 0) b.yscale = static_cast<float>(static_cast<double>(m_height) / bg->GetHeight());
        }
    });
    // Fills the view in place and leaves its surface id alone. The record holds no angle, so it is
    // set to 0.
    ForEachRecord(views, ROOM_VIEWS, [&](uint32_t i, uint64_t r) {
        RoomView& v = *m_pViews[i];
        v.visible = Form_U32(r) != 0;
        v.xview = static_cast<float>(Form_I32(r + 4));
        v.yview = static_cast<float>(Form_I32(r + 8));
        v.wview = static_cast<float>(Form_I32(r + 12));
        v.hview = static_cast<float>(Form_I32(r + 16));
        v.xport = Form_I32(r + 20);
        v.yport = Form_I32(r + 24);
        v.wport = Form_I32(r + 28);
        v.hport = Form_I32(r + 32);
        v.hborder = Form_I32(r + 36);
        v.vborder = Form_I32(r + 40);
        v.hspeed = Form_I32(r + 44);
        v.vspeed = Form_I32(r + 48);
        v.object = Form_I32(r + 52);
        v.angle = 0;
    });
    // The stored records are copied out of the image into the definition; each
    // instance's creation code is registered and its word becomes the index.
    if (instances != 0) {
        uint32_t count = Form_Count(instances, 4);
        if (count > 0) {
            m_pDefinition->instances =
                static_cast<RoomInstance*>(MemoryManager_Alloc(sizeof(RoomInstance) * count, __FILE__, __LINE__, true));
            m_pDefinition->instanceCount = static_cast<int32_t>(count);
        }
        // The limit is the list's own count, the same number the array was allocated for, so each
        // record has its slot.
        ForEachRecord(instances, count, [&](uint32_t i, uint64_t r) {
            RoomInstance& ri = m_pDefinition->instances[i];
            // Copied byte for byte, so the struct's field order and its 36 bytes must keep
            // matching the stored record.
            std::memcpy(&ri, Form_Ptr(r, sizeof(RoomInstance)), sizeof(RoomInstance));
            ri.code = Code_AddCode(ri.code, false);
        });
    }
    if (tiles != 0) {
        uint32_t count = Form_Count(tiles, 4);
        if (count > 0) {
            m_pDefinition->tiles =
                static_cast<RoomTile*>(MemoryManager_Alloc(sizeof(RoomTile) * count, __FILE__, __LINE__, true));
            m_pDefinition->tileCount = static_cast<int32_t>(count);
        }
        ForEachRecord(tiles, count, [&](uint32_t i, uint64_t r) {
            std::memcpy(&m_pDefinition->tiles[i], Form_Ptr(r, sizeof(RoomTile)), sizeof(RoomTile));
        });
    }
    return true;
}

// Resets this room, copies the settings, then takes the definition by copy or by reference, and
// builds the live contents last. The name is not copied. A null source leaves the room at its
// defaults.
void CRoom::CopyFrom(CRoom* source, bool createInstances) {
    ResetToDefaults();
    if (!source) return;
    String_Assign(&m_pCaption, source->m_pCaption);
    String_Assign(&m_pCreationCodeText, source->m_pCreationCodeText);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    // Only the pointer is copied: both rooms share one code object, and a reset merely forgets it.
    m_pCreationCode = source->m_pCreationCode;
    m_physics = source->m_physics;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelToMetre = source->m_pixelToMetre;
    for (int i = 0; i < ROOM_LAYERS; ++i) *m_pBackgrounds[i] = *source->m_pBackgrounds[i];
    m_enableViews = source->m_enableViews;
    m_clearViewBackground = source->m_clearViewBackground;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    for (int i = 0; i < ROOM_VIEWS; ++i) {
        // Each room's view keeps its own surface id; taking the source's would make two rooms name
        // the same surface.
        int32_t surface = m_pViews[i]->surfaceId;
        *m_pViews[i] = *source->m_pViews[i];
        m_pViews[i]->surfaceId = surface;
    }
    // The world is copied before instances are made, so that it is in place when they create their
    // bodies in this room.
    if (source->m_pPhysicsWorld) m_pPhysicsWorld = CPhysicsWorld::CopyConstruct(source->m_pPhysicsWorld);

    const RoomDefinition* def = source->m_pDefinition;
    // A room that owns its definition gets separate records, so later edits do not reach the
    // source. Otherwise both rooms point at the same definition, and the source must keep it alive
    // for as long as this room uses it.
    if (m_ownsDefinition) {
        m_pDefinition = new RoomDefinition();
        if (def) {
            m_pDefinition->instanceCount = def->instanceCount;
            m_pDefinition->instances = CopyRecords(def->instances, def->instanceCount);
            m_pDefinition->tileCount = def->tileCount;
            m_pDefinition->tiles = CopyRecords(def->tiles, def->tileCount);
            m_pDefinition->entry = def->entry;
        }
    } else {
        m_pDefinition = source->m_pDefinition;
    }

    if (createInstances && def) {
        if (def->tileCount > 0) {
            m_pTiles = static_cast<RoomTileLive*>(MemoryManager_Alloc(
                sizeof(RoomTileLive) * static_cast<size_t>(def->tileCount), __FILE__, __LINE__, true));
            m_tileCount = m_tileCapacity = def->tileCount;
            TilesMoved();
            for (int32_t i = 0; i < def->tileCount; ++i) {
                const RoomTile& t = def->tiles[i];
                // The stored colour is split into blend and alpha: 0x80FFFFFF becomes a blend of
                // 0xFFFFFF and an alpha of 128 / 255, about 0.5. Every tile starts visible.
                m_pTiles[i] = {static_cast<float>(t.x),
                               static_cast<float>(t.y),
                               t.background,
                               t.left,
                               t.top,
                               t.width,
                               t.height,
                               static_cast<float>(t.depth),
                               t.id,
                               t.xscale,
                               t.yscale,
                               t.colour & 0xFFFFFF,
                               static_cast<float>((t.colour >> 24) / 255.0),
                               true};
            }
        }
        // Sized for all the stored records, though records without an object are skipped below.
        // Read it up to m_newInstanceIdCount, not up to the definition's instance count.
        if (def->instanceCount > 0)
            m_pNewInstanceIds = static_cast<int32_t*>(MemoryManager_Alloc(
                sizeof(int32_t) * static_cast<size_t>(def->instanceCount), __FILE__, __LINE__, true));
        for (int32_t i = 0; i < def->instanceCount; ++i) {
            const RoomInstance& r = def->instances[i];
            if (r.object < 0) continue;
            auto* inst = new CInstance(static_cast<float>(r.x), static_cast<float>(r.y), r.id, r.object, true);
            // The record's code is an index by now, put there by LoadFromChunk when it registered
            // the creation code.
            inst->m_pCreationCode = Code_GetCode(r.code);
            inst->m_imageXscale = r.xscale;
            inst->m_imageYscale = r.yscale;
            inst->m_imageBlend = r.colour & 0xFFFFFF;
            inst->m_imageAlpha = static_cast<float>((r.colour >> 24) / 255.0);
            inst->m_imageAngle = r.angle;
            inst->CreatePhysicsBody(this);
            InstanceList_InsertByDepth(&m_Active, inst);
            InstanceIdHash_Insert(inst->m_id, inst);
            m_pNewInstanceIds[m_newInstanceIdCount++] = inst->m_id;
        }
    }

    // Runs with or without createInstances. Each copy keeps its source's id and is built without
    // an object first; CopyFrom then fills it in, which must happen before the insertion because
    // that goes by depth.
    for (CInstance* s = source->m_Active.m_pFirst; s; s = s->m_pNext) {
        auto* inst = new CInstance(0, 0, s->m_id, -1, false);
        inst->CopyFrom(s, true);
        InstanceList_InsertByDepth(&m_Active, inst);
        InstanceIdHash_Insert(inst->m_id, inst);
    }
    for (CInstance* s = source->m_Deactivated.m_pFirst; s; s = s->m_pNext) {
        auto* inst = new CInstance(0, 0, s->m_id, -1, false);
        inst->CopyFrom(s, false);
        // Appended and not sorted, so the copy keeps the source's order of deactivation.
        InstanceList_Append(&m_Deactivated, inst);
        InstanceIdHash_Insert(inst->m_id, inst);
    }
}

void CRoom::SetCaption(const char* text) { String_Assign(&m_pCaption, text); }

// A null name is stored as an empty string, whereas SetCaption passes null on as it is.
void CRoom::SetName(const char* text) { String_Assign(&m_pName, text ? text : ""); }

// Starts an empty definition owned by this room. The old one is dropped before the flag is raised,
// since the flag decides whether it is freed or only forgotten.
void CRoom::CreateDefinition() {
    FreeOwnedDefinition();
    m_pDefinition = new RoomDefinition();
    m_ownsDefinition = true;
}

// Adds a stored record and returns its new id; no live instance appears until a CopyFrom with
// createInstances expands it. The position is cut to whole numbers, and the record starts with no
// creation code, scale 1, opaque white and angle 0. If the definition is shared, the other room
// sees the record too.
int32_t CRoom::AddInstanceRecord(float x, float y, int32_t objectIndex) {
    if (!m_pDefinition) CreateDefinition();
    RoomDefinition& d = *m_pDefinition;
    int32_t id = Instance_TakeNextId();
    // Growing may move the array, so pointers into the old records must not be kept across this
    // call.
    MemoryManager_GrowT(d.instances, static_cast<size_t>(d.instanceCount) + 1, __FILE__, __LINE__);
    d.instances[d.instanceCount++] = {
        Common_TruncToInt32(x), Common_TruncToInt32(y), objectIndex, id, -1, 1, 1, 0xFFFFFFFFu, 0};
    return id;
}

// The tile counterpart of AddInstanceRecord, with ids from a separate counter. It changes the
// definition only, not the live tiles in m_pTiles. The colour carries alpha in its top byte.
int32_t CRoom::AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                       int32_t depth, float xscale, float yscale, uint32_t colour) {
    if (!m_pDefinition) CreateDefinition();
    RoomDefinition& d = *m_pDefinition;
    int32_t id = Tile_TakeNextId();
    MemoryManager_GrowT(d.tiles, static_cast<size_t>(d.tileCount) + 1, __FILE__, __LINE__);
    d.tiles[d.tileCount++] = {Common_TruncToInt32(x),
                              Common_TruncToInt32(y),
                              background,
                              left,
                              top,
                              width,
                              height,
                              depth,
                              id,
                              xscale,
                              yscale,
                              colour};
    return id;
}

void CRoom::ClearTiles() {
    if (!m_pDefinition) return;
    // Every definition's blocks belong to the definition, whoever refers to it.
    MemoryManager_Free(m_pDefinition->tiles);
    // Pointer and count are cleared together, so that a later AddTile starts from an empty array
    // and no freed block is reached.
    m_pDefinition->tiles = nullptr;
    m_pDefinition->tileCount = 0;
}

void CRoom::ClearInstanceRecords() {
    if (!m_pDefinition) return;
    MemoryManager_Free(m_pDefinition->instances);
    m_pDefinition->instances = nullptr;
    m_pDefinition->instanceCount = 0;
}

// Moves each layer by its speed once per call, hidden layers included. Positions are not wrapped:
// from x 10 with an hspeed of -2, three calls give 4.
void CRoom::ScrollBackgrounds() {
    for (auto* b : m_pBackgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}

// ---- The room's instance lists ------------------------------------------------------

CInstance* CRoom::AddInstance(float x, float y, int32_t objectIndex) {
    // Creates a live instance under a fresh id without adding a record to the definition, so a new
    // copy made from the definition alone will not contain it.
    auto* inst = new CInstance(x, y, Instance_TakeNextId(), objectIndex, true);
    inst->CreatePhysicsBody(this);
    InstanceList_InsertByDepth(&m_Active, inst);
    InstanceIdHash_Insert(inst->m_id, inst);
    return inst;
}

// Deletes one instance at once, whichever list holds it. The hash is left first because that step
// still reads the instance's id.
void CRoom::DeleteInstance(CInstance* instance) {
    LeaveIdHash(instance);
    // The flag alone does not tell the list: an instance deactivated (or
    // activated) during this pass is still in its old list.
    bool deactivatedList = instance->m_deactivated ? !InstanceList_Contains(&m_Active, instance)
                                                   : InstanceList_Contains(&m_Deactivated, instance);
    InstanceList_Unlink(deactivatedList ? &m_Deactivated : &m_Active, instance);
    delete instance;
}

// Deletes the marked instances of the active list in up to two passes: straight from the list of
// destroyed instances, then by walking the active list for what remains. Marked instances outside
// the active list are kept for a later call.
void CRoom::RemoveMarked() {
    if (g_MarkedInstanceCount == 0) return;
    // A depth change still queued for the instance is dropped first, or the queue would hold a
    // pointer to a deleted instance.
    auto remove = [this](CInstance* i) {
        PendingDepthChanges.Remove(i);
        // Deactivated during this pass, it is still in the active list.
        LeaveIdHash(i);
        InstanceList_Unlink(&m_Active, i);
        delete i;
    };
    // The instances the destroy command marked first: those of this room's active list go, the
    // others (deactivated, or of another room) wait on the list. No other instance needs a look
    // unless more are marked than wait (marked some other way). Instances with a physics body
    // leave the world in the list's order: with one among them, the walk removes them all.
    static std::vector<CInstance*> destroyed;
    Instance_TakeDestroyed(&destroyed);
    int32_t waiting = 0;
    bool inOrder = false;
    // This loop only counts and looks for physics bodies. It must finish before anything is
    // deleted, because a single body found late in the list changes how all of them are removed.
    for (CInstance* i : destroyed) {
        if (!i->m_marked) continue;
        if (!InstanceList_Contains(&m_Active, i)) ++waiting;
        else if (i->m_pPhysicsBody) inOrder = true;
    }
    for (CInstance* i : destroyed) {
        if (!i->m_marked) continue;
        // Noted again, since taking the list handed over these entries and the instance still has
        // to be found by a later call.
        if (!InstanceList_Contains(&m_Active, i)) Instance_NoteDestroyed(i);
        else if (!inOrder) remove(i);
    }
    destroyed.clear();
    // With no other marked instance there is nothing to walk; the walk stops once every other
    // marked instance is gone (each deletion counts down).
    for (CInstance* i = m_Active.m_pFirst; i && g_MarkedInstanceCount > waiting;) {
        // The next link is read before the instance may be deleted.
        CInstance* next = i->m_pNext;
        if (i->m_marked) remove(i);
        i = next;
    }
}

// Takes the head again on each turn, so no link of a deleted instance is followed and the loop
// ends when the list is empty.
void CRoom::ClearActive() {
    while (CInstance* i = m_Active.m_pFirst) {
        LeaveIdHash(i);
        InstanceList_Unlink(&m_Active, i);
        delete i;
    }
}

void CRoom::ClearDeactivated() {
    while (CInstance* i = m_Deactivated.m_pFirst) {
        LeaveIdHash(i);
        InstanceList_Unlink(&m_Deactivated, i);
        delete i;
    }
}

// Carries out the activations and deactivations that so far only changed a flag, by moving
// instances to the list that matches it. An instance switched off and on again since the last call
// matches its list and stays put. The id hash is not touched, so this changes nothing about lookup
// by id.
void CRoom::ApplyActivations() {
    for (CInstance* i = m_Deactivated.m_pFirst; i;) {
        // Saved before the move, because relinking into the other list changes m_pNext and the
        // walk would go on there.
        CInstance* next = i->m_pNext;
        if (!i->m_deactivated) {
            InstanceList_Unlink(&m_Deactivated, i);
            InstanceList_InsertByDepth(&m_Active, i);
            // The object's own instance list follows the active list: instances join it here and
            // leave it in the second loop. One without an object only changes room lists.
            if (i->m_pObject) i->m_pObject->AddInstance(i);
        }
        i = next;
    }
    // Instances activated by the first loop have their flag clear, so this pass does not send them
    // back.
    for (CInstance* i = m_Active.m_pFirst; i;) {
        CInstance* next = i->m_pNext;
        if (i->m_deactivated) {
            InstanceList_Unlink(&m_Active, i);
            InstanceList_Append(&m_Deactivated, i);
            if (i->m_pObject) i->m_pObject->RemoveInstance(i);
        }
        i = next;
    }
}
