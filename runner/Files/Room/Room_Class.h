// Rooms: a room's definition and, while it is played, its live copy.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Files/Object/Instance_Main.h"

class CInstance;
class CPhysicsWorld;
class IBuffer;
struct SaveReader;
struct CCode;

constexpr int32_t ROOM_LAYERS = 8;
constexpr int32_t ROOM_VIEWS = 8;

struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0, y = 0;
    bool tileH = true, tileV = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;

    // The saved layer: 13 fields (Room_Save.cpp).
    void Serialise(IBuffer* buffer) const;
    void Deserialise(SaveReader* reader);
};

struct RoomView {
    bool visible = false;
    float xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t object = -1;  // an object index or an instance id to follow
    int32_t surfaceId = -1;

    // The saved view: 16 fields, the area in whole numbers.
    void Serialise(IBuffer* buffer) const;
    void Deserialise(SaveReader* reader);
};

// A stored instance: the data file's 36-byte record.
struct RoomInstance {
    int32_t x, y;
    int32_t object;
    int32_t id;
    int32_t code;  // after loading: the index of the registered creation code
    float xscale, yscale;
    uint32_t colour;  // 0xAABBGGRR
    float angle;
};
static_assert(sizeof(RoomInstance) == 36);

// A stored tile: the data file's 48-byte record.
struct RoomTile {
    int32_t x, y;
    int32_t background;
    int32_t left, top, width, height;
    int32_t depth;
    int32_t id;
    float xscale, yscale;
    uint32_t colour;  // 0xAABBGGRR
};
static_assert(sizeof(RoomTile) == 48);

struct RoomTileLive {
    float x, y;
    int32_t background;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    bool visible;

    // The saved tile: 14 fields.
    void Serialise(IBuffer* buffer) const;
    void Deserialise(SaveReader* reader);
};

// The stored instances and tiles of a room. A live copy refers to the
// definition of the room it was made from; a room that owns its definition
// frees it with itself.
struct RoomDefinition {
    int32_t instanceCount = 0;
    RoomInstance* instances = nullptr;
    int32_t tileCount = 0;
    RoomTile* tiles = nullptr;
    uint32_t entry = 0;  // the room's data-file entry, 0 when none
};

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    void ResetToDefaults();
    // Reads the ROOM entry at image offset `entry`.
    bool LoadFromChunk(uint32_t entry);
    // Makes this room a copy of the source; with `createInstances` the live
    // tiles and instances are made from the source's definition (new ids are
    // those stored) and its live instances are copied.
    void CopyFrom(CRoom* source, bool createInstances);
    void SetCaption(const char* text);
    void SetName(const char* text);
    void CreateDefinition();
    int32_t AddInstanceRecord(float x, float y, int32_t objectIndex);
    int32_t AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                    int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTiles();
    // Empties the stored instances; the live ones stay.
    void ClearInstanceRecords();
    void ScrollBackgrounds();

    // The live tiles (Room_Tiles.cpp). A layer is the tiles of one depth exactly.
    int32_t FindTileIndex(int32_t id);
    int32_t AddTileRecord(const RoomTileLive& record);
    void DeleteTileAt(int32_t index);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void DeleteTileLayer(float depth);
    void DeleteTilesAt(float depth, float x, float y);
    int32_t FindTileInLayer(float depth, float x, float y);
    // Greatest depth first, ties in their order; an ordered array is left alone.
    void SortTiles();

    // The room's instances.
    CInstance* AddInstance(float x, float y, int32_t objectIndex);
    void DeleteInstance(CInstance* instance);
    void RemoveMarked();
    void ClearActive();
    void ClearDeactivated();
    void ApplyActivations();

    const RoomDefinition* GetDefinition() const { return m_pDefinition; }

    // The saved room (Room_Save.cpp). Deserialise reads into a new room: its
    // instances are linked to nothing (no object lists, no id hash) until the
    // loader makes the room current. False when the data is cut off or corrupt.
    void Serialise(IBuffer* buffer);
    bool Deserialise(IBuffer* buffer);

    int32_t m_lastTileIndex = -1;
    // Tile ids to the first array position holding them, refilled at the next
    // lookup once tiles were deleted, reordered or replaced.
    std::unordered_map<int32_t, int32_t> m_tileIds;
    bool m_tileIdsStale = true;
    void TilesMoved() {
        m_lastTileIndex = -1;
        m_tileIdsStale = true;
    }
    char* m_pCaption = nullptr;
    int32_t m_speed = 30;
    int32_t m_width = 640, m_height = 480;
    bool m_persistent = false;
    int32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    RoomBackground* m_pBackgrounds[ROOM_LAYERS] = {};
    bool m_enableViews = false;
    bool m_clearViewBackground = false;
    bool m_clearDisplayBuffer = false;
    RoomView* m_pViews[ROOM_VIEWS] = {};
    char* m_pCreationCodeText = nullptr;
    CCode* m_pCreationCode = nullptr;  // shared with the room's copies
    bool m_physics = false;
    int32_t m_gravityX = 0, m_gravityY = 0;
    float m_pixelToMetre = 0.1f;
    InstanceList m_Active;       // in depth order
    InstanceList m_Deactivated;  // in the order of deactivation
    int32_t* m_pNewInstanceIds = nullptr;
    int32_t m_newInstanceIdCount = 0;
    RoomDefinition* m_pDefinition = nullptr;
    CPhysicsWorld* m_pPhysicsWorld = nullptr;
    int32_t m_tileCount = 0, m_tileCapacity = 0;
    RoomTileLive* m_pTiles = nullptr;
    char* m_pName = nullptr;
    bool m_ownsDefinition = false;

private:
    void FreeOwnedDefinition();
};

// The room being played (its live copy), or null.
extern CRoom* Run_Room;
