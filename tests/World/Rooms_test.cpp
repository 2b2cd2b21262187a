// Rooms: the ROOM reader, live copies, the room table with its order, run-time
// rooms and the room instance lists.
#include <set>
#include <vector>

#include "Files/Physics/Physics_Main.h"
#include "Files/Run/Run_Room.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// Builds small game images in memory, loads them and checks what the room code makes of them: the
// table entries, their definitions and the live instances. A test fills form_ first and then calls
// Load(), after which it reads results through Room_Get and GetDefinition. Tests of live rooms go
// one step further and copy a table entry into a local CRoom, which links instances into its
// active list, their objects' lists and the global InstanceIdHash. Those shared tables are why
// several tests check that the hash is empty after a copy, an assignment or a clear.
class RoomsTest : public WorldTest {};

// Writes the same physics values under three bytecode versions. Below 6 the fields must stay false
// and zero. From 6 on, gravity is cut toward zero: 9.8 gives 9, and -2.7 gives -2 where rounding
// down would give -3.
TEST_F(RoomsTest, PhysicsWordsByVersion) {
    struct Case {
        int version;
        bool physics;
        int32_t gravityX, gravityY;
    } cases[] = {{5, false, 0, 0}, {6, true, 9, -2}, {14, true, 9, -2}};
    for (const Case& c : cases) {
        // Each case needs an empty world and a new form; otherwise rooms from the case before
        // would remain and index 0 would not be the room under test.
        ResetWorld();
        form_ = fw::Form();
        form_.header().bytecodeVersion = static_cast<uint8_t>(c.version);
        form_.addRoom({.name = "r", .physics = true, .gravityX = 9.8f, .gravityY = -2.7f, .pixelToMetre = 0.25f});
        Load();
        CRoom* room = Room_Get(0);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->m_physics, c.physics) << c.version;
        EXPECT_EQ(room->m_gravityX, c.gravityX) << c.version;
        EXPECT_EQ(room->m_gravityY, c.gravityY) << c.version;
        // Version 6 and later make the room's world with its whole-numbered gravity.
        ASSERT_EQ(room->m_pPhysicsWorld != nullptr, c.physics) << c.version;
        // The version 5 case has no world to look into. In the others the scale keeps its
        // fraction, 0.25, while the gravity is whole.
        if (room->m_pPhysicsWorld) {
            EXPECT_FLOAT_EQ(room->m_pPhysicsWorld->m_scale, 0.25f);
            EXPECT_FLOAT_EQ(room->m_pPhysicsWorld->GetGravity().x, 9);
            EXPECT_FLOAT_EQ(room->m_pPhysicsWorld->GetGravity().y, -2);
        }
    }
}

TEST_F(RoomsTest, EntryFieldsLayersAndViews) {
    int player = form_.addObject({.name = "o"});
    fw::Room r{.name = "room_a", .caption = "Caption", .width = 320, .height = 160, .speed = 60,
               .persistent = true, .colour = 0x123456, .showColour = false, .code = 3,
               .flags = fw::RoomFlag::ViewsEnabled | fw::RoomFlag::NoClearWindow};
    // Background 7 is added to the form further down. The order does not matter here, because the
    // layer holds just an index and nothing is resolved until Load().
    r.backgrounds[0] = {.visible = true, .background = 7, .x = 5, .hspeed = 2, .stretch = true};
    r.backgrounds[1] = {.background = 8, .stretch = true};  // no such background: scale 1
    r.views[2] = {.visible = true, .xview = 10, .wview = 100, .hport = 50, .object = player};
    r.instances = {{.x = 1, .y = 2, .object = player, .code = 5}};
    form_.addRoom(r);
    // Background 7 is 32x16 (its page entry's bounding size); 8 does not exist.
    const int32_t page = form_.addPageEntry({.boundingWidth = 32, .boundingHeight = 16});
    // Seven empty slots take indices 0 to 6, so the background added next gets index 7 and index 8
    // lies past the end of the table.
    for (int i = 0; i < 7; ++i) form_.addEmptySlot("BGND");
    form_.addBackground({.name = "bg", .page = page});
    Load();
    CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_STREQ(room->m_pName, "room_a");
    EXPECT_STREQ(room->m_pCaption, "Caption");
    EXPECT_EQ(room->m_width, 320);
    EXPECT_EQ(room->m_speed, 60);
    EXPECT_TRUE(room->m_persistent);
    EXPECT_EQ(room->m_colour, 0x123456);
    EXPECT_FALSE(room->m_showColour);
    EXPECT_TRUE(room->m_enableViews);
    // The room's flags hold just ViewsEnabled and NoClearWindow, and with that pair both clearing
    // fields must come out false.
    EXPECT_FALSE(room->m_clearViewBackground);
    EXPECT_FALSE(room->m_clearDisplayBuffer);
    ASSERT_NE(room->m_pCreationCode, nullptr);
    EXPECT_EQ(room->m_pCreationCode->m_index, 3);
    EXPECT_STREQ(room->m_pCreationCodeText, "");
    const RoomBackground& b = *room->m_pBackgrounds[0];
    EXPECT_TRUE(b.visible);
    EXPECT_EQ(b.index, 7);
    EXPECT_EQ(b.x, 5);
    EXPECT_EQ(b.hspeed, 2);
    EXPECT_FLOAT_EQ(b.xscale, 10);  // 320 / 32
    EXPECT_FLOAT_EQ(b.yscale, 10);  // 160 / 16
    EXPECT_EQ(room->m_pBackgrounds[1]->xscale, 1);
    const RoomView& v = *room->m_pViews[2];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.xview, 10);
    EXPECT_EQ(v.wview, 100);
    EXPECT_EQ(v.hport, 50);
    EXPECT_EQ(v.object, player);
    EXPECT_EQ(v.surfaceId, -1);
    // The stored instance's code word became its registry index.
    ASSERT_EQ(room->GetDefinition()->instanceCount, 1);
    CCode* code = Code_GetCode(room->GetDefinition()->instances[0].code);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->m_index, 5);
    EXPECT_EQ(Room_Find("room_a"), 0);
    // Names are matched with case, so the upper-case spelling finds nothing and gives -1.
    EXPECT_EQ(Room_Find("ROOM_A"), -1);
}

// The room is given no size, so the scales show the default one: 20 * 32 = 640 wide and 30 * 16 =
// 480 high.
TEST_F(RoomsTest, StretchedBackgroundInAFullRoom) {
    fw::Room r{.name = "r"};
    r.backgrounds[0] = {.background = 0, .stretch = true};
    form_.addRoom(r);
    form_.addBackground({.name = "bg", .page = form_.addPageEntry({.boundingWidth = 32, .boundingHeight = 16})});
    Load();
    EXPECT_FLOAT_EQ(Room_Get(0)->m_pBackgrounds[0]->xscale, 20);
    EXPECT_FLOAT_EQ(Room_Get(0)->m_pBackgrounds[0]->yscale, 30);
}

TEST_F(RoomsTest, TableAndOrder) {
    form_.addRoom({.name = "a"});
    // The empty slot still uses up index 1, so "c" is room 2 and "d" is room 3, and the count of 4
    // includes the hole.
    form_.addEmptySlot("ROOM");
    form_.addRoom({.name = "c"});
    form_.addRoom({.name = "d"});
    // Room 2 is listed twice on purpose, to fix which of its places the neighbour lookups use.
    form_.header().roomOrder = std::vector<int32_t>{2, 0, 2, 3};
    Load();
    EXPECT_EQ(Room_GetCount(), 4);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_EQ(Room_Get(1), nullptr);
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(-1), "<undefined>");
    EXPECT_EQ(Room_GetFirst(), 2);
    EXPECT_EQ(Room_GetLast(), 3);
    // Room 2 stands at positions 0 and 2 of the order 2, 0, 2, 3. Its expected neighbours, 0 and
    // 3, are those of the later position; the earlier one would give -1 and 0. Room 3 ends the
    // order and room 7 is not in it, so the missing neighbours are -1.
    struct Case {
        int32_t index, previous, next;
    } cases[] = {{2, 0, 3}, {0, 2, 2}, {3, 2, -1}, {7, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Room_Previous(c.index), c.previous) << c.index;
        EXPECT_EQ(Room_Next(c.index), c.next) << c.index;
    }
    // A hole can be neither source nor target: duplicating it gives -1, and assigning from it or
    // to it fails.
    EXPECT_EQ(Room_Duplicate(1), -1);
    EXPECT_FALSE(Room_Assign(1, 0));
    EXPECT_FALSE(Room_Assign(0, 1));
}

TEST_F(RoomsTest, RoomAddNamesByIndex) {
    for (int i = 0; i < 3; ++i) form_.addRoom({.name = "r" + std::to_string(i)});
    Load();
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_STREQ(Room_GetName(3), "__newroom3");
    EXPECT_EQ(Room_Add(), 4);
    EXPECT_STREQ(Room_GetName(4), "__newroom4");
    // A room made at run time already has a definition, so its record count can be read before
    // anything is added.
    EXPECT_EQ(Room_Get(4)->GetDefinition()->instanceCount, 0);
}

// Thousands of run-time rooms, instance and tile records and assignments: each new room
// is found by its name right after it is made (the first index of a name
// wins), the tables at least double when they grow, and the creation code the
// copies share is deleted once when the table is freed.
TEST_F(RoomsTest, ManyRunTimeRoomsAreFoundAndTheirTablesGrowGeometrically) {
    form_.addObject({.name = "o"});
    form_.addRoom({.name = "r0", .code = 3});
    // This loaded room, at index 1, already bears the name that run-time room 40 will get. A
    // lookup of that name must therefore go on giving 1.
    form_.addRoom({.name = "__newroom40"});
    Load();
    const int kRooms = 20000;
    int sizes = 0;
    size_t lastSize = 0;
    for (int k = 0; k < kRooms; ++k) {
        // Even turns add an empty room and odd turns copy room 0, so both ways of growing the
        // table are mixed. Two loaded rooms come first, hence index k + 2.
        const int32_t index = k % 2 ? Room_Duplicate(0) : Room_Add();
        ASSERT_EQ(index, k + 2);
        const std::string name = "__newroom" + std::to_string(index);
        ASSERT_EQ(Room_Find(name.c_str()), index == 40 ? 1 : index);
        const size_t size = MemoryManager_GetSize(g_Rooms);
        // Counts how often the table's allocation changes size. Starting from lastSize 0, the
        // first size seen counts as a change too.
        sizes += size != lastSize;
        lastSize = size;
    }
    // Doubling from 2 entries passes 20002 after 14 steps (2 * 2^14 = 32768), so 20 leaves some
    // room, while growth by a small fixed step would go far over it.
    EXPECT_LE(sizes, 20);
    // The other side of the bound: spare capacity may not exceed the space that the 20002 rooms
    // need.
    EXPECT_LE(lastSize, 2 * (kRooms + 2) * sizeof(CRoom*));
    EXPECT_EQ(Room_Find("r0"), 0);
    // The last room, index 20001, was made on the odd turn 19999, so it is a copy of room 0 and
    // must hold the same code pointer.
    EXPECT_EQ(Room_Get(kRooms + 1)->m_pCreationCode, Room_Get(0)->m_pCreationCode);
    // Assigns room 0 over rooms 2 to 8 again and again, so each target's earlier contents are
    // replaced many times.
    for (int k = 0; k < 5000; ++k) ASSERT_TRUE(Room_Assign(2 + k % 7, 0));
    // Room 3 was among the targets and still has its own name, so assignment does not copy the
    // name.
    EXPECT_STREQ(Room_GetName(3), "__newroom3");

    CRoom* room = Room_Get(1);
    sizes = 0;
    lastSize = 0;
    for (int k = 0; k < 20000; ++k) {
        room->AddInstanceRecord(float(k), 0, 0);
        // The array pointer is read afresh on each turn, because growing the array may move it.
        const size_t size = MemoryManager_GetSize(room->GetDefinition()->instances);
        sizes += size != lastSize;
        lastSize = size;
    }
    EXPECT_LE(sizes, 20);
    ASSERT_EQ(room->GetDefinition()->instanceCount, 20000);
    // Checks that the earlier records survived each move of the array, in the order they were
    // added.
    for (int k = 0; k < 20000; ++k) ASSERT_EQ(room->GetDefinition()->instances[k].x, k);

    sizes = 0;
    lastSize = 0;
    std::vector<int32_t> tileIds;
    for (int k = 0; k < 20000; ++k) {
        // The sixth argument ends up as the tile's x. The eighth cycles through 0 to 4, yet record
        // k must stay at position k, so adding does not sort.
        tileIds.push_back(room->AddTile(0, 0, 0, 16, 16, float(k), 0, k % 5, 1, 1, 0xFFFFFFFFu));
        const size_t size = MemoryManager_GetSize(room->GetDefinition()->tiles);
        sizes += size != lastSize;
        lastSize = size;
    }
    EXPECT_LE(sizes, 20);
    ASSERT_EQ(room->GetDefinition()->tileCount, 20000);
    for (int k = 0; k < 20000; ++k) {
        ASSERT_EQ(room->GetDefinition()->tiles[k].x, k);
        ASSERT_EQ(room->GetDefinition()->tiles[k].id, tileIds[k]);
    }
}

TEST_F(RoomsTest, AddInstanceRecordTruncatesAndTakesTheNextId) {
    form_.addObject({.name = "o"});
    form_.addRoom({.name = "r", .instances = {{.object = 0, .id = 100040}}});
    Load();
    int32_t id = Room_Get(0)->AddInstanceRecord(10.7f, -3.9f, 0);
    EXPECT_EQ(id, 100041);  // after the highest id of the file
    // The new record goes after the loaded one, at position 1. Its coordinates are cut toward
    // zero, so -3.9 becomes -3, not -4.
    const RoomInstance& r = Room_Get(0)->GetDefinition()->instances[1];
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.y, -3);
    EXPECT_EQ(r.id, 100041);
    EXPECT_EQ(r.colour, 0xFFFFFFFFu);
    EXPECT_EQ(Code_GetCode(r.code), nullptr);
    int32_t tile = Room_Get(0)->AddTile(1, 0, 0, 16, 16, 4, 5, 100, 1, 1, 0xFFFFFFFF);
    // Tiles are numbered apart from instances: the first tile added gets 10000001 although the
    // last instance id was 100041.
    EXPECT_EQ(tile, 10000001);
    Room_Get(0)->ClearTiles();
    EXPECT_EQ(Room_Get(0)->GetDefinition()->tileCount, 0);
}

TEST_F(RoomsTest, DuplicateOwnsItsRecords) {
    form_.addObject({.name = "o"});
    fw::Room r{.name = "src"};
    for (int i = 0; i < 5; ++i) r.instances.push_back({.x = i, .object = 0});
    for (int i = 0; i < 7; ++i) r.tiles.push_back({.x = i});
    form_.addRoom(r);
    Load();
    int32_t copy = Room_Duplicate(0);
    EXPECT_EQ(copy, 1);
    EXPECT_STREQ(Room_GetName(1), "__newroom1");
    const RoomDefinition* src = Room_Get(0)->GetDefinition();
    const RoomDefinition* dup = Room_Get(1)->GetDefinition();
    ASSERT_NE(src, dup);
    ASSERT_EQ(dup->instanceCount, 5);
    ASSERT_EQ(dup->tileCount, 7);
    EXPECT_NE(dup->instances, src->instances);
    // The copied records keep the source's ids; no new ones are handed out.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dup->instances[i].id, src->instances[i].id);
    // Adding to the copy must leave the source at 5 records, which would fail if both shared one
    // array or one count.
    Room_Get(1)->AddInstanceRecord(0, 0, 0);
    EXPECT_EQ(Room_Get(1)->GetDefinition()->instanceCount, 6);
    EXPECT_EQ(Room_Get(0)->GetDefinition()->instanceCount, 5);
    EXPECT_EQ(InstanceIdHash.GetCount(), 0);  // no live instances made
}

// Objects 0 (depth 5) and 1 (depth -5); stored instances in record order.
class LiveRoomTest : public RoomsTest {
protected:
    // The base set-up has to run before the form is filled. Load() is called here, so the tests
    // start with "level" as room 0 and "other" as room 1.
    void SetUp() override {
        RoomsTest::SetUp();
        form_.addObject({.name = "deep", .depth = 5});
        form_.addObject({.name = "high", .depth = -5});
        fw::Room r{.name = "level", .speed = 40};
        // The second record names object -1, so four stored records give three live instances. The
        // highest id, 100004, makes 100005 the next one to be handed out.
        r.instances = {{.x = 1, .y = 2, .object = 0, .id = 100001, .code = 2, .colour = 0x80FF0000},
                       {.x = 3, .object = -1, .id = 100002},
                       {.x = 5, .object = 1, .id = 100003, .xscale = 2, .angle = 90},
                       {.x = 7, .object = 0, .id = 100004}};
        r.tiles = {{.x = 8, .y = 9, .depth = 3, .colour = 0x40102030}};
        form_.addRoom(r);
        form_.addRoom({.name = "other"});
        Load();
    }
    // Ids of the active list, first to last.
    static std::vector<int32_t> Ids(const InstanceList& list) {
        std::vector<int32_t> ids;
        for (CInstance* i = list.m_pFirst; i; i = i->m_pNext) ids.push_back(i->m_id);
        return ids;
    }
};

TEST_F(LiveRoomTest, CopyMakesTheStoredInstancesByDepth) {
    CRoom live;
    live.CopyFrom(Room_Get(0), true);
    EXPECT_EQ(live.m_speed, 40);
    EXPECT_EQ(live.GetDefinition(), Room_Get(0)->GetDefinition());  // refers, does not own
    // Lower depth comes first: 100003 belongs to the object with depth -5. The two instances of
    // depth 5 follow in record order.
    EXPECT_EQ(Ids(live.m_Active), (std::vector<int32_t>{100003, 100001, 100004}));
    ASSERT_EQ(live.m_newInstanceIdCount, 3);
    // Unlike the active list, this array keeps the order of creation, so it starts with 100001 and
    // ends with 100004.
    EXPECT_EQ(live.m_pNewInstanceIds[0], 100001);
    EXPECT_EQ(live.m_pNewInstanceIds[2], 100004);
    CInstance* first = Instance_Lookup(100001);
    ASSERT_NE(first, nullptr);
    // The stored colour 0x80FF0000 is split: the low 24 bits become the blend 0xFF0000, and the
    // top byte 0x80, 128, over 255 becomes the alpha.
    EXPECT_EQ(first->m_imageBlend, 0xFF0000u);
    EXPECT_FLOAT_EQ(first->m_imageAlpha, 128 / 255.0f);
    EXPECT_NE(first->m_pCreationCode, nullptr);
    EXPECT_EQ(first->m_pCreationCode->m_index, 2);
    EXPECT_EQ(Instance_Lookup(100003)->m_imageXscale, 2);
    EXPECT_EQ(Instance_Lookup(100003)->m_imageAngle, 90);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 2);
    ASSERT_EQ(live.m_tileCount, 1);
    EXPECT_EQ(live.m_pTiles[0].x, 8);
    EXPECT_EQ(live.m_pTiles[0].depth, 3);
    EXPECT_EQ(live.m_pTiles[0].blend, 0x102030u);
    EXPECT_FLOAT_EQ(live.m_pTiles[0].alpha, 0x40 / 255.0f);
    // Deleting the live copy takes its instances out of the hash.
    live.ResetToDefaults();
    EXPECT_EQ(InstanceIdHash.GetCount(), 0);
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 0);
}

TEST_F(LiveRoomTest, AssignKeepsTheTargetOutOfTheIdHash) {
    // The target comes first: room 1 takes over room 0's speed and records but keeps the name
    // "other".
    ASSERT_TRUE(Room_Assign(1, 0));
    EXPECT_EQ(InstanceIdHash.GetCount(), 0);
    EXPECT_STREQ(Room_GetName(1), "other");
    EXPECT_EQ(Room_Get(1)->m_speed, 40);
    // The definition counts all 4 records, including the one without an object; the live copy made
    // below has 3 instances.
    EXPECT_EQ(Room_Get(1)->GetDefinition()->instanceCount, 4);
    // Entering the assigned room makes each stored instance once: ids stay unique.
    CRoom live;
    live.CopyFrom(Room_Get(1), true);
    EXPECT_EQ(live.m_Active.m_Count, 3);
    EXPECT_EQ(InstanceIdHash.GetCount(), 3);
    std::set<int32_t> ids;
    // Inserting an id that is already in the set gives second == false, so a repeated id fails
    // here.
    for (CInstance* i = live.m_Active.m_pFirst; i; i = i->m_pNext) EXPECT_TRUE(ids.insert(i->m_id).second);
    // The assigned record owns its copy of the definition.
    Room_Get(1)->AddInstanceRecord(0, 0, 0);
    EXPECT_EQ(Room_Get(0)->GetDefinition()->instanceCount, 4);
}

TEST_F(LiveRoomTest, InstanceListOperations) {
    CRoom live;
    live.CopyFrom(Room_Get(0), true);
    // The global now points at a local room, so it must be set back to null before this test
    // returns.
    Run_Room = &live;
    CInstance* made = live.AddInstance(0, 0, 1);
    EXPECT_EQ(made->m_id, 100005);
    EXPECT_EQ(live.AddInstance(0, 0, 1)->m_id, 100006);
    EXPECT_EQ(Instance_Lookup(100005), made);
    EXPECT_EQ(live.m_Active.m_Count, 5);

    // Two marked in one pass: both freed; a marked deactivated one stays.
    CInstance* a = Instance_Lookup(100001);
    CInstance* b = Instance_Lookup(100004);
    CInstance* c = Instance_Lookup(100003);
    a->m_marked = b->m_marked = true;
    // Puts one of the marked instances on the pending depth list as well, because freeing it must
    // also take it off that list, or a dangling pointer would stay there.
    PendingDepthChanges.AddUnique(a);
    c->m_deactivated = true;
    // The flag alone moves nothing; this call shifts c to the deactivated list. Object 1 had c and
    // the two instances just added, so 2 are left in its list.
    live.ApplyActivations();
    EXPECT_EQ(live.m_Deactivated.m_Count, 1);
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 2);  // c left its object's list
    c->m_marked = true;
    live.RemoveMarked();
    EXPECT_EQ(Instance_Lookup(100001), nullptr);
    EXPECT_EQ(Instance_Lookup(100004), nullptr);
    EXPECT_EQ(PendingDepthChanges.GetCount(), 0);
    EXPECT_EQ(Instance_Lookup(100003), c);
    EXPECT_EQ(Ids(live.m_Active), (std::vector<int32_t>{100005, 100006}));

    // Activated again: back by depth and in its object's list.
    c->m_deactivated = false;
    // The mark is cleared along with the flag, since a marked instance on the active list would be
    // freed by the next RemoveMarked.
    c->m_marked = false;
    live.ApplyActivations();
    // All three have depth -5, so c is put behind its equals rather than back in its old place.
    EXPECT_EQ(Ids(live.m_Active), (std::vector<int32_t>{100005, 100006, 100003}));
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 3);

    // Deactivated and activated within one pass: it keeps its place.
    made->m_deactivated = true;
    // With the flag back to false before the pass, nothing may be relinked. Taking the instance
    // out and inserting it again would move it to the end.
    made->m_deactivated = false;
    live.ApplyActivations();
    EXPECT_EQ(Ids(live.m_Active), (std::vector<int32_t>{100005, 100006, 100003}));

    // Deactivated during the pass and deleted before the activation pass ran.
    made->m_deactivated = true;
    // The instance is flagged but still linked in the active list, so the removal has to work for
    // its actual list, not the one the flag suggests.
    live.DeleteInstance(made);
    EXPECT_EQ(Ids(live.m_Active), (std::vector<int32_t>{100006, 100003}));
    live.ClearActive();
    EXPECT_EQ(live.m_Active.m_Count, 0);
    EXPECT_EQ(InstanceIdHash.GetCount(), 0);
    Run_Room = nullptr;
}

TEST_F(RoomsTest, ScrollingMovesEveryLayer) {
    // No form is loaded: a default room already has its layers. Two steps from 0 give x = 2 * 2 =
    // 4 and y = 2 * -1 = -2.
    CRoom room;
    room.m_pBackgrounds[3]->hspeed = 2;
    room.m_pBackgrounds[3]->vspeed = -1;
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    EXPECT_EQ(room.m_pBackgrounds[3]->x, 4);
    EXPECT_EQ(room.m_pBackgrounds[3]->y, -2);
}

TEST_F(RoomsTest, InstanceListPastTheFileIsACorruptFile) {
    form_.addObject({.name = "o"});
    form_.addRoom({.name = "r", .instances = {{.object = 0}}});
    // Builds the image without loading it, so that its bytes can be altered first.
    image_ = form_.build();
    ASSERT_FALSE(image_.empty());
    // Word 12 of the room entry: the instance list's offset.
    size_t room = fw::ChunkContent(image_, "ROOM").value();
    // The chunk starts with its count, so the first room's offset is 4 bytes in. Word 12 of that
    // entry is then at 12 * 4 = 48.
    uint32_t entry = fw::PeekU32(image_, room + 4).value();
    uint32_t list = fw::PeekU32(image_, entry + 48).value();
    // Overwrites the first word of the instance list with a value far larger than the small image
    // could hold records for.
    ASSERT_TRUE(fw::PokeU32(image_, list, 0x10000000u));
    // The load ends the process, so it runs in a child process, which must exit with code 1 and
    // mention "ROOM" on standard error.
    EXPECT_EXIT(LoadImage(), testing::ExitedWithCode(1), "ROOM");
}

}  // namespace

namespace {

// Starting a room makes its live copy the current room; the current room can be set and
// cleared, and ending the room clears it.
TEST_F(RoomsTest, TheCurrentRoomIsSetByStartingAndEndingRooms) {
    form_.addRoom({.name = "a"});
    form_.addRoom({.name = "b", .width = 200});
    Load();
    Room_Start(1, false);
    ASSERT_NE(Run_Room, nullptr);
    // The width 200 tells room "b" from "a", which was given none.
    EXPECT_EQ(Run_Room->m_width, 200);
    // Keeps the pointer, because clearing the current room just drops the reference; the same live
    // room is put back below so that Room_End has a room to end.
    CRoom* live = Run_Room;
    Run_SetCurrentRoom(nullptr);
    EXPECT_EQ(Run_Room, nullptr);
    Run_SetCurrentRoom(live);
    EXPECT_EQ(Run_Room, live);
    Room_End(false);
    EXPECT_EQ(Run_Room, nullptr);
}

}  // namespace
