// The game-facing API: instance commands, activation, movement, room flow,
// built-in variables and the saving and loading of the whole game.
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_GameSave.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Files/Value/Code_Function.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// Holds what the console writes. The local static is built on first use, so the sink can append to
// it whatever the order of static initialisation.
std::string& Log() {
    static std::string log;
    return log;
}
// The text comes with its length, so the append does not depend on a closing zero.
void Capture(const char* text, size_t length) { Log().append(text, length); }

// Base of the tests below. SetUp only describes the game; a test calls Start to load and run it,
// then reaches built-ins by name through Call, SetVar and GetVar. What happened is read from three
// places: the live room's lists, the call log with its h0, h1 and h2 entries, and the console text
// or last error. All of these are global, so TearDown has to empty them again.
class GameApiTest : public WorldTest {
protected:
    // Sprite 0: a 32x32 block. Objects: 0 o_actor (create h0, destroy h1,
    // no more lives h2) with the block, 1 o_wall (solid, the block), 2 o_dot
    // (no sprite), 3 o_other. Room 0 holds an actor at 0,0 and a wall at 40,0.
    void SetUp() override {
        WorldTest::SetUp();
        // The function table is global and SetUp runs before each test, so it is freed before it
        // is filled again.
        Code_Function_Free();
        InitTWLFunctions();
        Variable_InitBuiltIns();
        Log().clear();
        Console_SetDebuggerSink(Capture);
        // The box edges are inclusive: 0 to 31 covers 32 pixels. The contact, bounce and distance
        // numbers in the tests rest on this.
        form_.addSprite({.name = "s_block", .width = 32, .height = 32, .bboxRight = 31, .bboxBottom = 31, .frames = {-1}});
        actor = form_.addObject({.name = "o_actor", .sprite = 0,
                                 .events = {{ev_create, 0, {0}}, {ev_destroy, 0, {1}}, {ev_other, 6, {2}}}});
        wall = form_.addObject({.name = "o_wall", .sprite = 0, .solid = true});
        dot = form_.addObject({.name = "o_dot"});
        other = form_.addObject({.name = "o_other"});
        form_.addRoom({.name = "room_a", .instances = {{.x = 0, .y = 0, .object = actor}, {.x = 40, .y = 0, .object = wall}}});
        form_.addRoom({.name = "room_b"});
    }
    void TearDown() override {
        // Detached first, so the rest of the teardown writes nothing into the log.
        Console_SetDebuggerSink(nullptr);
        // A load left waiting may refer to a game buffer, so the queue is emptied before the
        // buffers are freed.
        GameSave_ClearQueue();
        Buffer_FreeAll();
        Room_End(false);
        Room_FreeLiveRooms();
        Instance_FreePersistentCopies();
        WorldTest::TearDown();
    }
    void Start() {
        Load();
        StartGame();
        // Starting the game makes the room's instances, whose create events are logged too.
        // Clearing here lets a test count just the events it causes.
        Calls().clear();
        g_ErrorShown = false;
    }
    // Calls a built-in with numbers or texts; its result as a number (or -999 when it set none).
    double Call(const char* name, CInstance* self, std::vector<Value> args = {}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // EXPECT_TRUE records a failure but does not leave the function, so this return keeps a
        // negative id from indexing the function table.
        if (id < 0) return -999;
        Value result;
        // Set beforehand to a number the tests do not expect, so a routine that sets nothing can
        // be told from one that answers 0 or -1.
        Value_SetReal(&result, -999);
        // The same instance fills both instance parameters; no test here gives a built-in two
        // different ones.
        g_BuiltinFunctions[id].routine(&result, self, self, static_cast<int>(args.size()), args.data());
        double d = -999;
        Value_GetNumber(&result, &d);
        Value_Free(&result);
        // The arguments are used up by the call: a caller passes fresh values from N or S and must
        // not free them.
        for (Value& v : args) Value_Free(&v);
        return d;
    }
    static Value N(double d) {
        Value v;
        Value_SetReal(&v, d);
        return v;
    }
    static Value S(const char* text) {
        Value v;
        Value_SetString(&v, text);
        return v;
    }
    static int Count(const std::string& call) {
        int n = 0;
        for (const std::string& c : Calls()) n += c == call;
        return n;
    }
    // Searches the active list alone, so an instance that UpdateActiveLists has moved to the
    // deactivated list is not found. The result is null when there is none.
    CInstance* First(int32_t object) {
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (i->m_objectIndex == object) return i;
        return nullptr;
    }
    // Takes over v and frees it after the write, as Call does with its arguments. The result tells
    // whether the variable accepted the write.
    bool SetVar(CInstance* self, const char* name, int32_t index, Value v) {
        bool ok = Variable_SetValue(self, Variable_FindBuiltIn(name), index, &v);
        Value_Free(&v);
        return ok;
    }
    // Gives -999 when the variable refuses the read, which sets it apart from a value that reads
    // as 0 or -1.
    double GetVar(CInstance* self, const char* name, int32_t index = ARRAY_INDEX_NONE) {
        Value v;
        double d = -999;
        if (Variable_GetValue(self, Variable_FindBuiltIn(name), index, &v)) Value_GetNumber(&v, &d);
        Value_Free(&v);
        return d;
    }

    int actor = 0, wall = 0, dot = 0, other = 0;
};

TEST_F(GameApiTest, DestroyingTwiceGivesOneDestroyEvent) {
    Start();
    CInstance* a = First(actor);
    Call("instance_destroy", a);
    // The first call only marks the instance. It stays in memory until the marked ones are
    // removed, so the pointer is still good here and the second call meets an instance that is
    // already marked.
    Call("instance_destroy", a);
    EXPECT_EQ(Count("h1"), 1);
    EXPECT_TRUE(a->m_marked);
    // The count leaves out a marked instance even though no removal has run yet.
    EXPECT_EQ(Call("instance_number", nullptr, {N(actor)}), 0);
}

// Many instances made and destroyed out of order in one step: the survivors
// keep their order in the room and in their object's list, every id is found
// until its instance goes, and new ids continue after the removed ones. A
// destroyed instance deactivated before the removal stays until it is active
// again, then goes with the next removal.
TEST_F(GameApiTest, DestroyingOutOfOrderKeepsTheOrderOfTheRest) {
    Start();
    std::vector<CInstance*> made;
    // The x position equals the index, and creation order is the order the lists must keep.
    for (int n = 0; n < 600; ++n) made.push_back(Command_InstanceCreate(dot, static_cast<float>(n), 0));
    const int32_t lastId = made.back()->m_id;
    // Every third from the back, then one more from the front.
    for (int n = 599; n >= 0; n -= 3) Command_InstanceDestroy(made[n]);
    // Together with the loop above, which marks 599, 596 and so on down to 2, this makes 201
    // marked instances; the parked one is the next.
    Command_InstanceDestroy(made[0]);
    CInstance* parked = made[1];
    Command_InstanceDestroy(parked);
    Instance_SetDeactivated(parked, true);
    UpdateActiveLists();  // the parked one moves to the deactivated list
    // Neither the mark nor the deactivation takes an id out of the lookup. That happens in
    // RemoveMarked, so all 600 must still be found here.
    for (int n = 0; n < 600; ++n) EXPECT_EQ(Instance_Lookup(made[n]->m_id), made[n]) << n;
    Run_Room->RemoveMarked();
    std::vector<int32_t> expected;
    // Starts at 2 because 0 is destroyed and 1 is parked. The condition repeats the stride of the
    // destroying loop: for 2 it gives 597, a multiple of 3, so 2 is left out; for 3 it gives 596,
    // so 3 is kept. That leaves 598 - 200 = 398 ids.
    for (int n = 2; n < 600; ++n)
        if ((599 - n) % 3 != 0) expected.push_back(made[n]->m_id);
    std::vector<int32_t> inRoom, inObject;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
        if (i->m_objectIndex == dot) inRoom.push_back(i->m_id);
    // The object's list has nodes of its own that point to the instances, separate from the links
    // of the room's list, so its order can go wrong independently and is checked too.
    for (auto* n = Object_Lookup(dot)->m_Instances.m_pFirst; n; n = n->m_pNext) inObject.push_back(n->m_pItem->m_id);
    EXPECT_EQ(inRoom, expected);
    EXPECT_EQ(inObject, expected);
    EXPECT_EQ(Instance_Lookup(lastId), nullptr);
    // The parked instance is marked but sits in the deactivated list, which this removal passes
    // over, so the pointer may still be read.
    EXPECT_EQ(Instance_Lookup(parked->m_id), parked);
    // The instance that held the last id is gone, yet its number is not handed out again. The one
    // made here stays in the room and is counted at the end.
    EXPECT_EQ(Command_InstanceCreate(dot, 0, 0)->m_id, lastId + 1);

    // Active again: the next removal takes it.
    Instance_SetDeactivated(parked, false);
    UpdateActiveLists();
    // Copied out now, because parked must not be read once the removal has taken it.
    const int32_t parkedId = parked->m_id;
    Run_Room->RemoveMarked();
    EXPECT_EQ(Instance_Lookup(parkedId), nullptr);
    // The 398 survivors plus the instance made above to test the next id give 399.
    EXPECT_EQ(Call("instance_number", nullptr, {N(dot)}), static_cast<double>(expected.size() + 1));
}

TEST_F(GameApiTest, CreateRefusesMissingObjectsAndTexts) {
    Start();
    EXPECT_EQ(Call("instance_create", nullptr, {N(0), N(0), N(99)}), -1);
    EXPECT_NE(LastError().find("Creating instance for non-existing object: 99"), std::string::npos);
    // The text holds a number, but it is refused and not converted.
    EXPECT_EQ(Call("instance_create", nullptr, {S("1"), N(0), N(0)}), -1);
    EXPECT_NE(LastError().find("instance_create( ) error: Illegal type"), std::string::npos);
    const double id = Call("instance_create", nullptr, {N(5), N(6), N(actor)});
    // Exactly one create event shows that the two refused calls made nothing.
    EXPECT_EQ(Count("h0"), 1);
    EXPECT_EQ(Call("instance_exists", nullptr, {N(id)}), 1);
    // The actor placed in the room and the new one.
    EXPECT_EQ(Call("instance_number", nullptr, {N(actor)}), 2);
}

TEST_F(GameApiTest, ChangedInstanceCountsForBothObjectsUntilThePassEnds) {
    Start();
    CInstance* a = First(actor);
    Call("instance_change", a, {N(other), N(0)});
    // The change enters the instance under its new object at once, while its entry under the old
    // one stays until UpdateActiveLists. Between the two, a single instance is counted under both
    // objects.
    EXPECT_EQ(Call("instance_number", nullptr, {N(other)}), 1);
    EXPECT_EQ(Call("instance_number", nullptr, {N(actor)}), 1);
    UpdateActiveLists();
    EXPECT_EQ(Call("instance_number", nullptr, {N(actor)}), 0);
    EXPECT_EQ(Call("instance_find", nullptr, {N(other), N(0)}), a->m_id);
    // A position below 0 gives -4, the answer for no instance, and does not read the list.
    EXPECT_EQ(Call("instance_find", nullptr, {N(other), N(-1)}), -4);
}

TEST_F(GameApiTest, DeactivateAllKeepsSelfAndActivationShowsAtOnce) {
    Start();
    CInstance* a = First(actor);
    CInstance* w = First(wall);
    // The argument 1 spares the calling instance.
    Call("instance_deactivate_all", a, {N(1)});
    EXPECT_FALSE(a->m_deactivated);
    EXPECT_TRUE(w->m_deactivated);
    // The flag alone hides the wall from instance_exists; it is moved to the other list later, by
    // UpdateActiveLists.
    EXPECT_EQ(Call("instance_exists", nullptr, {N(w->m_id)}), 0);
    UpdateActiveLists();
    EXPECT_EQ(Run_Room->m_Deactivated.m_Count, 1);
    Call("instance_activate_object", a, {N(wall)});
    EXPECT_EQ(Call("instance_exists", nullptr, {N(wall)}), 1);  // through the pending list
    // Moves the wall back to the active list and empties the pending list, which has done its work
    // once the lists are right.
    UpdateActiveLists();
    EXPECT_EQ(Run_Room->m_Deactivated.m_Count, 0);
    EXPECT_EQ(PendingActivationChanges.GetCount(), 0);
}

TEST_F(GameApiTest, DeactivateRegionTouchingKeepsSelf) {
    Start();
    CInstance* a = First(actor);
    CInstance* w = First(wall);
    // The region starts at 0,0 and is 45 wide and 10 high. The actor's box lies in it as well and
    // is spared by the last argument; the one before it selects what is inside.
    Call("instance_deactivate_region", a, {N(0), N(0), N(45), N(10), N(1), N(1)});
    EXPECT_FALSE(a->m_deactivated);
    EXPECT_TRUE(w->m_deactivated);  // its box 40..71 touches 0..45
    // The 0 at the end turns the choice round to what lies outside the region, here 100 to 110
    // both ways.
    Call("instance_activate_region", a, {N(100), N(100), N(10), N(10), N(0)});
    EXPECT_FALSE(w->m_deactivated);  // wholly outside the region
}

TEST_F(GameApiTest, MoveContactSolidStopsBeforeTheWall) {
    Start();
    CInstance* a = First(actor);
    // Direction 0 is to the right and 5 is the largest distance allowed.
    Call("move_contact_solid", a, {N(0), N(5)});
    EXPECT_EQ(a->m_x, 5);  // at most 5 steps
    Call("move_contact_solid", a, {N(0), N(20)});
    EXPECT_EQ(a->m_x, 8);  // the box ends at 39, the wall starts at 40
    // Starts in contact already, so none of the 20 allowed steps can be taken.
    Call("move_contact_solid", a, {N(0), N(20)});
    EXPECT_EQ(a->m_x, 8);
}

TEST_F(GameApiTest, BounceAgainstAVerticalWallTurnsHspeedOnly) {
    Start();
    CInstance* a = First(actor);
    // At x 8 the box ends at 39, right beside the wall at 40. Moving 3 to the right would enter
    // the wall, while moving 2 down alone stays clear of it, so hspeed is the part that must turn.
    a->SetPosition(8, 0);
    a->SetHspeed(3);
    a->SetVspeed(2);
    Call("move_bounce_solid", a, {N(0)});
    EXPECT_EQ(a->m_hspeed, -3);
    EXPECT_EQ(a->m_vspeed, 2);
}

TEST_F(GameApiTest, MoveWrapAndSnapsAndDistances) {
    Start();
    CInstance* d = Run_Room->AddInstance(-1, 0, dot);
    // Wraps horizontally with no margin in a room 640 wide: -1 becomes -1 + 640 = 639, and 641
    // below becomes 641 - 640 = 1.
    Call("move_wrap", d, {N(1), N(0), N(0)});
    EXPECT_EQ(d->m_x, 639);
    d->SetPosition(641, 0);
    Call("move_wrap", d, {N(1), N(0), N(0)});
    EXPECT_EQ(d->m_x, 1);
    // Being 0.0005 off the grid still counts as snapped and 0.01 does not, so the tolerance lies
    // between the two.
    d->SetPosition(32.0005f, 48);
    EXPECT_EQ(Call("place_snapped", d, {N(16), N(16)}), 1);
    d->SetPosition(32.01f, 48);
    EXPECT_EQ(Call("place_snapped", d, {N(16), N(16)}), 0);
    CInstance* a = First(actor);
    CInstance* w = First(wall);
    w->SetPosition(31 + 3, 31 + 4);  // 3 right and 4 below a's box
    // The gap is 3 across and 4 down between the boxes, not the origins, so the distance is the
    // root of 9 + 16, which is 5.
    EXPECT_DOUBLE_EQ(Call("distance_to_object", a, {N(w->m_id)}), 5);
}

TEST_F(GameApiTest, MoveRandomStaysInsideTheRoomOnTheGrid) {
    Start();
    CInstance* a = First(actor);
    Call("instance_destroy", First(wall));
    // The position is random, so one draw could pass by luck; fifty make a wrong range or grid
    // likely to show.
    for (int n = 0; n < 50; ++n) {
        Call("move_random", a, {N(16), N(16)});
        EXPECT_EQ(static_cast<int>(a->m_x) % 16, 0);
        EXPECT_EQ(static_cast<int>(a->m_y) % 16, 0);
        EXPECT_GE(a->m_x, 0);
        // The right edge of the box is x + 31. On a grid of 16 the largest x that passes is 608,
        // whose box ends at 639.
        EXPECT_LE(a->m_x + 31, 640);
    }
}

TEST_F(GameApiTest, RoomFlow) {
    Start();
    // room_goto only notes the wanted room in newRoom. No room changes inside this test, which is
    // why a later call can replace an earlier one.
    Call("room_goto", nullptr, {N(1)});
    Call("room_goto", nullptr, {N(0)});
    EXPECT_EQ(g_RunState.newRoom, 0);  // the last one wins
    Call("game_end", nullptr);
    // Ending the game uses the same field, with a negative code in place of a room index.
    EXPECT_EQ(g_RunState.newRoom, -100);
    // A room that does not exist and the first room, which has none before it, give the same
    // answer.
    EXPECT_EQ(Call("room_previous", nullptr, {N(99999)}), -1);
    EXPECT_EQ(Call("room_previous", nullptr, {N(0)}), -1);
    EXPECT_EQ(Call("room_next", nullptr, {N(0)}), 1);
    EXPECT_EQ(Call("room_next", nullptr, {N(1)}), -1);
    EXPECT_EQ(Call("transition_exists", nullptr, {N(3)}), -1);
    // Sets the index by hand to the last of the two rooms, so there is no next one to go to.
    g_RunState.room = 1;
    Call("room_goto_next", nullptr);
    EXPECT_EQ(g_RunState.newRoom, -400);
    EXPECT_NE(LastError().find("Moving to next room after the last room."), std::string::npos);
    // Clears the traces of the first error, so that the checks after the next call can be met by
    // that call alone.
    g_ErrorShown = false;
    g_RunState.newRoom = -1;
    Call("room_goto", nullptr, {N(7)});
    EXPECT_EQ(g_RunState.newRoom, -400);
    EXPECT_NE(LastError().find("Unexisting room number: 7"), std::string::npos);
    // Only the index was changed; the live room is still room 0, so the two are made to agree
    // again before teardown.
    g_RunState.room = 0;
}

// Every message of bad input these commands give, where it goes (the error
// report or the log) and whether it ends the game.
TEST_F(GameApiTest, EveryBadInputHasItsMessage) {
    Start();
    CInstance* a = First(actor);
    // With 64 bytes the buffer is too small for a save, so the check further down for more than
    // 100 used bytes relies on the growing kind.
    const int32_t b = static_cast<int32_t>(Call("buffer_create", nullptr, {N(64), N(BUFFER_GROW), N(1)}));
    // REPORT leaves a text in the error report and the game goes on. REPORT_FATAL does the same
    // and also sets newRoom to -400. LOG writes to the console sink and must leave the error
    // report empty.
    enum Where { REPORT, REPORT_FATAL, LOG };
    struct {
        const char* message;
        std::function<void()> act;
        Where where;
    } cases[] = {
        {"Creating instance for non-existing object: 99", [&] { Call("instance_create", nullptr, {N(0), N(0), N(99)}); }, REPORT},
        {"instance_create( ) error: Illegal type", [&] { Call("instance_create", nullptr, {S("1"), N(0), N(0)}); }, REPORT},
        {"Asking to change into non-existing object: 99", [&] { Call("instance_change", a, {N(99), N(1)}); }, REPORT},
        {"Asking to change into non-existing object: -2", [&] { Call("position_change", a, {N(0), N(0), N(-2), N(0)}); }, REPORT},
        {"Setting instance to non-existing sprite: 42", [&] { Call("instance_sprite", a, {N(42)}); }, REPORT},
        {"Unexisting room number: 7", [&] { Call("room_goto", nullptr, {N(7)}); }, REPORT_FATAL},
        {"Moving to previous room before the first room.", [&] { Call("room_goto_previous", nullptr); }, REPORT_FATAL},
        {"Moving to next room after the last room.", [&] {
             g_RunState.room = 1;
             Call("room_goto_next", nullptr);
             g_RunState.room = 0;
         }, REPORT_FATAL},
        {"Trying to set the room speed to a value <= 0.", [&] { SetVar(a, "room_speed", ARRAY_INDEX_NONE, N(-0.4)); }, REPORT},
        {"illegal access of argument, argument is not provided to script", [&] {
             // With two arguments given, the valid indexes are 0 and 1, so 3 is out of range. The
             // count returns to 0 to leave nothing behind for the rows after this one.
             ScriptArguments.count = 2;
             GetVar(a, "argument", 3);
             ScriptArguments.count = 0;
         }, REPORT_FATAL},
        {"BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n",
         [&] { SetVar(a, "transition_kind", ARRAY_INDEX_NONE, N(5)); }, LOG},
        {"WARNING: Load game being ignored due to load game already queued\n", [&] {
             // The first call queues the load and the second is refused because that one still
             // waits. The queue is then emptied, since no later row should run it or find buffer b
             // held.
             Call("game_load_buffer", nullptr, {N(b)});
             Call("game_load_buffer", nullptr, {N(b)});
             GameSave_ClearQueue();
         }, LOG},
        {"WARNING: No buffer available for 99\n", [&] { Call("game_load_buffer", nullptr, {N(99)}); }, LOG},
        {"WARNING: Game load failed, no_such_save.dat not found\n", [&] { Call("game_load", nullptr, {S("no_such_save.dat")}); }, LOG},
        {"WARNING: Game load failed, null filename passed\n", [&] { GameSave_LoadFile(nullptr); }, LOG},
        {"ERROR: game_save could not write the file \"\"", [&] { Call("game_save", nullptr, {S("")}); }, LOG},
        {"ERROR: game_save unavailable for rooms using physics", [&] {
             // The world exists just for this call. It is deleted and the pointer set to null so
             // that the rows after it, and the teardown, meet a room without physics.
             Run_Room->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 30);
             Call("game_save_buffer", nullptr, {N(b)});
             delete Run_Room->m_pPhysicsWorld;
             Run_Room->m_pPhysicsWorld = nullptr;
             EXPECT_GT(Buffer_Get(b)->m_UsedSize, 100);  // the save still completes
         }, REPORT_FATAL},
        {"Unable to open no_such.zip for decompression\n", [&] { Call("zip_unzip", nullptr, {S("no_such.zip"), S("out")}); }, LOG},
        {"Wrong type of arguments to zip_unzip()", [&] { Call("zip_unzip", nullptr, {N(1), S("out")}); }, REPORT},
        {"Wrong number of arguments to function or script.", [&] { Call("zip_unzip", nullptr, {S("a.zip")}); }, REPORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Every row starts with no error text, no pending room and an empty log. Without this a
        // message from the row before could satisfy the search, or spoil the check that a LOG row
        // reports no error.
        g_ErrorShown = false;
        // The text is heap memory held by a global pointer, so the pointer must become null as
        // soon as it is freed; LastError reads it next.
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        g_RunState.newRoom = -1;
        Log().clear();
        c.act();
        if (c.where == LOG) {
            EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
            EXPECT_EQ(LastError(), "");
        } else {
            EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
        }
        EXPECT_EQ(g_RunState.newRoom, c.where == REPORT_FATAL ? -400 : -1);
    }
}

TEST_F(GameApiTest, BuiltInVariableRules) {
    Start();
    CInstance* a = First(actor);
    EXPECT_FALSE(SetVar(a, "room_speed", ARRAY_INDEX_NONE, N(0)));
    EXPECT_NE(LastError().find("Trying to set the room speed to a value <= 0."), std::string::npos);
    // The refused write leaves the speed the room had.
    EXPECT_EQ(Run_Room->m_speed, 30);
    // Halves go to the even neighbour: 29.5 and 30.5 both become 30, while 31.4 is simply nearest
    // to 31.
    struct {
        double set, expected;
    } speeds[] = {{29.5, 30}, {30.5, 30}, {31.4, 31}};
    for (auto c : speeds) {
        SetVar(a, "room_speed", ARRAY_INDEX_NONE, N(c.set));
        EXPECT_EQ(Run_Room->m_speed, c.expected) << c.set;
    }
    // The event for no more lives fires as the count goes from 1 to 0. Going on from 0 to -1 must
    // not fire it again, so h2 is logged once.
    g_RunState.lives = 1;
    SetVar(a, "lives", ARRAY_INDEX_NONE, N(0));
    SetVar(a, "lives", ARRAY_INDEX_NONE, N(-1));
    EXPECT_EQ(Count("h2"), 1);
    // An index out of range falls back to entry 0 and is not refused: alarm 15 lands in alarm 0,
    // and background 9 below lands in layer 0.
    SetVar(a, "alarm", 15, N(10));
    EXPECT_EQ(a->m_alarm[0], 10);
    SetVar(a, "background_visible", 9, N(1));
    EXPECT_TRUE(Run_Room->m_pBackgrounds[0]->visible);
    SetVar(a, "view_xview", 3, N(10.75));
    EXPECT_EQ(GetVar(a, "view_xview", 3), 10.75);
    // What counts as true differs between these variables. 0.5 is false for show_score but true
    // for error_occurred, and -1 is true for visible but false for timeline_running. One shared
    // conversion would break some of them.
    SetVar(a, "show_score", ARRAY_INDEX_NONE, N(0.5));
    EXPECT_FALSE(g_RunState.showScore);
    // Raised by the write itself, although the value stayed false.
    EXPECT_TRUE(g_RunState.captionChanged);
    SetVar(a, "error_occurred", ARRAY_INDEX_NONE, N(0.5));
    EXPECT_TRUE(g_ErrorOccurred);
    SetVar(a, "visible", ARRAY_INDEX_NONE, N(-1));
    EXPECT_TRUE(a->m_visible);
    SetVar(a, "timeline_running", ARRAY_INDEX_NONE, N(-1));
    EXPECT_FALSE(a->m_timelineRunning);
    // The count used as an index is one past the last instance, so the answer is -4.
    EXPECT_EQ(GetVar(a, "instance_id", static_cast<int32_t>(GetVar(a, "instance_count"))), -4);
    // Indexes follow the order of the room's instances, where the wall is second.
    EXPECT_EQ(GetVar(a, "instance_id", 1), First(wall)->m_id);
    EXPECT_EQ(GetVar(a, "bbox_right"), 31);
    EXPECT_EQ(GetVar(a, "sprite_width"), 32);
    EXPECT_EQ(GetVar(First(dot) ? First(dot) : a, "background_width", 0), 0);
    // Writing the variable acts like room_goto: it notes the wanted room and leaves the current
    // one in place.
    SetVar(a, "room", ARRAY_INDEX_NONE, N(1));
    EXPECT_EQ(g_RunState.newRoom, 1);

    ScriptArguments.count = 2;
    g_ErrorShown = false;
    GetVar(a, "argument", 3);
    EXPECT_NE(LastError().find("illegal access of argument, argument is not provided to script"), std::string::npos);
    ScriptArguments.count = 0;
}

// The smaller rules of single rows: values read back after a write, fallbacks
// for a missing index or sprite, and rows that answer nothing.
TEST_F(GameApiTest, RowRulesReadBackAsTheyShould) {
    Start();
    CInstance* a = First(actor);
    CInstance* d = Command_InstanceCreate(dot, 4, 4);
    SetVar(a, "background_x", 0, N(12.5));
    // This write has no lasting effect: the table below expects 0 back, not 9.
    SetVar(a, "transition_steps", ARRAY_INDEX_NONE, N(9));
    // Each row gives the instance, the variable, the index and the number expected. The image
    // count of 1 is the single frame of s_block, and room_last is 1 because the game has two
    // rooms.
    struct {
        CInstance* self;
        const char* name;
        int32_t index;
        double value;
    } reads[] = {
        {a, "background_x", ARRAY_INDEX_NONE, 12.5},  // no index: layer 0
        {a, "background_x", 8, 12.5},                 // out of 0..7: layer 0
        {a, "transition_steps", ARRAY_INDEX_NONE, 0},
        {d, "sprite_width", ARRAY_INDEX_NONE, 0},     // no sprite
        {d, "sprite_xoffset", ARRAY_INDEX_NONE, 0},
        {a, "image_number", ARRAY_INDEX_NONE, 1},
        {a, "room_first", ARRAY_INDEX_NONE, 0},
        {a, "room_last", ARRAY_INDEX_NONE, 1},
    };
    for (const auto& r : reads) EXPECT_EQ(GetVar(r.self, r.name, r.index), r.value) << r.name << "[" << r.index << "]";
    // With no physics body these rows read nothing and leave the value alone.
    for (const char* name : {"phy_speed_x", "phy_rotation", "phy_mass", "phy_collision_x"}) {
        Value v;
        // The 7 is a marker: a variable that answers false but still writes to the value would
        // replace it.
        Value_SetReal(&v, 7);
        EXPECT_FALSE(Variable_GetValue(a, Variable_FindBuiltIn(name), ARRAY_INDEX_NONE, &v)) << name;
        EXPECT_EQ(v.real, 7) << name;
        EXPECT_FALSE(SetVar(a, name, ARRAY_INDEX_NONE, N(1))) << name;
    }
    // iap_data names no event's map before the first in-app purchase event, and is read only.
    EXPECT_EQ(GetVar(a, "iap_data", ARRAY_INDEX_NONE), -1);
    EXPECT_FALSE(SetVar(a, "iap_data", ARRAY_INDEX_NONE, N(1)));
}

// ---- Game save and load ---------------------------------------------------------------

class GameSaveTest : public GameApiTest {
protected:
    // The current room's instances as (id, object, deactivated, x).
    std::vector<std::string> Snapshot() {
        std::vector<std::string> out;
        // With no live room the snapshot is empty, so losing the room shows as a difference and
        // not as a crash.
        if (!Run_Room) return out;
        // Active instances come first, then deactivated ones, each in list order. Two equal
        // snapshots therefore mean the same instances in the same order.
        for (InstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactivated})
            for (CInstance* i = list->m_pFirst; i; i = i->m_pNext)
                out.push_back(std::to_string(i->m_id) + ":" + std::to_string(i->m_objectIndex) + ":" +
                              std::to_string(i->m_deactivated) + ":" + std::to_string(i->m_x));
        return out;
    }
    // Saves the game with a third instance deactivated; the stream's bytes.
    std::vector<uint8_t> SaveThree() {
        Start();
        CInstance* extra = Command_InstanceCreate(dot, 7, 9);
        Instance_SetDeactivated(extra, true);
        // Moves the extra instance to the deactivated list before the save is written; the reload
        // test expects to find it there.
        UpdateActiveLists();
        // The mark of the saved game: later tests set another score and look for 42 to see whether
        // a load took effect.
        g_RunState.score = 42;
        IBuffer buffer(1024, BUFFER_GROW, 1);
        GameSave_Write(&buffer);
        const uint8_t* data = static_cast<const uint8_t*>(buffer.GetData());
        // Copies the bytes in use, not the whole allocation, into a vector that outlives the local
        // buffer.
        return std::vector<uint8_t>(data, data + buffer.m_UsedSize);
    }
    // Passes a copy of the bytes through the real queue and runs the waiting load at once, without
    // a game step. The result tells whether the save was accepted.
    bool LoadBytes(std::vector<uint8_t> bytes) {
        // The extra byte keeps the request above zero when the vector is empty.
        auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size() + 1, __FILE__, __LINE__, false));
        std::memcpy(copy, bytes.data(), bytes.size());
        // The true at the end gives the buffer to the queue, so it is not freed here.
        EXPECT_TRUE(GameSave_QueueBuffer(new IBuffer(copy, static_cast<int32_t>(bytes.size()), BUFFER_GROW, 1, true), true));
        return GameSave_RunDeferredLoad();
    }
};

TEST_F(GameSaveTest, ThreeInstancesReloadInAnotherRoomWithNoEvents) {
    const std::vector<uint8_t> saved = SaveThree();
    const std::vector<std::string> before = Snapshot();
    const int32_t lastId = Instance_GetLastId();
    ASSERT_EQ(before.size(), 3u);
    // Leaves the saved state behind in room and score, so the matches after the load can come from
    // the saved bytes alone.
    Room_Goto(1);
    g_RunState.score = 0;
    // Cleared after the room change, whose own events do not belong to the load.
    Calls().clear();
    EXPECT_TRUE(LoadBytes(saved));
    EXPECT_TRUE(Calls().empty());  // no create, destroy or room event
    EXPECT_EQ(g_RunState.room, 0);
    EXPECT_EQ(g_RunState.score, 42);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Run_Room->m_Deactivated.m_Count, 1);
    EXPECT_EQ(Call("instance_number", nullptr, {N(actor)}), 1);
    // The id must lead to the instance now in the room, not to one from before the load.
    EXPECT_EQ(Instance_Lookup(First(wall)->m_id), First(wall));
    // Ids go on from the saved counter.
    CInstance* made = Command_InstanceCreate(dot, 0, 0);
    EXPECT_EQ(made->m_id, lastId + 1);
}

TEST_F(GameSaveTest, MissingCaptionIsWrittenAsByteFour) {
    const std::vector<uint8_t> saved = SaveThree();
    // version, game id, room, new room, transition, score, show_score, caption changed: 8 words; then caption_score.
    ASSERT_GT(saved.size(), 34u);
    // Eight words of 4 bytes end at byte 32, where the first caption begins. A missing caption is
    // stored there as a text of one character, the byte 4, and its closing zero.
    EXPECT_EQ(saved[32], 4);
    EXPECT_EQ(saved[33], 0);
}

TEST_F(GameSaveTest, TheStreamIsItsNamedPartsInOrder) {
    const std::vector<uint8_t> saved = SaveThree();
    // The game has not changed since SaveThree, so writing the parts one after another must give
    // the same bytes as the whole save. The order of the calls is the format.
    IBuffer parts(1024, BUFFER_GROW, 1);
    GameSave_WriteHeader(&parts);
    int32_t version = 0;
    // Copying the word out avoids reading it through a pointer that may not be aligned.
    std::memcpy(&version, parts.GetData(), 4);
    EXPECT_EQ(version, GAMESAVE_VERSION);
    Variable_SerialiseGlobals(&parts);
    // Taken between two writes, this marks where the rooms begin; their first word is the number
    // of slots.
    const int32_t roomsAt = parts.m_Position;
    GameSave_WriteRooms(&parts);
    IO_SaveVirtualKeys(&parts);
    const uint8_t* data = static_cast<const uint8_t*>(parts.GetData());
    EXPECT_EQ(std::vector<uint8_t>(data, data + parts.m_UsedSize), saved);
    int32_t slots = 0;
    std::memcpy(&slots, data + roomsAt, 4);
    EXPECT_EQ(slots, static_cast<int32_t>(LiveRooms.size()));
}

TEST_F(GameSaveTest, AnotherVersionIsIgnored) {
    std::vector<uint8_t> saved = SaveThree();
    // 850 is 0x352 and the word is stored low byte first, so changing the first byte is enough.
    saved[0] = 0x52;  // 850
    const std::vector<std::string> before = Snapshot();
    g_RunState.score = 7;
    EXPECT_FALSE(LoadBytes(saved));
    EXPECT_EQ(g_RunState.score, 7);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GameSaveTest, CutOffOrCorruptSavesChangeNothing) {
    const std::vector<uint8_t> saved = SaveThree();
    // Puts the game in a state unlike the saved one, so a load that applied some of its data
    // before failing would show in the room, the score or the instances.
    Room_Goto(1);
    Command_InstanceCreate(actor, 3, 3);
    const std::vector<std::string> before = Snapshot();
    g_RunState.score = 5;
    // Every cut, and a byte flipped every few bytes: a failed load leaves the game as it was.
    for (size_t cut = 4; cut < saved.size(); cut += saved.size() / 60 + 1) {
        // Cuts begin at 4 to keep the version word whole, so they fail for missing data and not
        // for the version. The step, a sixtieth of the size plus one, gives at most 60 loads.
        Log().clear();
        EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(saved.begin(), saved.begin() + cut))) << cut;
        EXPECT_EQ(g_RunState.room, 1) << cut;
        EXPECT_EQ(g_RunState.score, 5) << cut;
        EXPECT_EQ(Snapshot(), before) << cut;
        EXPECT_NE(Log().find("WARNING: Game load failed"), std::string::npos) << cut;
    }
    // Passes over the version word as well. The odd step moves through the bytes of the 4-byte
    // words: 4, 11, 18 and 25 are 0, 3, 2 and 1 within theirs.
    for (size_t at = 4; at < saved.size(); at += 7) {
        std::vector<uint8_t> bad = saved;
        bad[at] ^= 0xA5;
        // A flip that still reads is a valid game; one that does not changes nothing.
        const int32_t score = g_RunState.score;
        // Taken anew on each turn, because an earlier flip may have loaded and replaced the game.
        const std::vector<std::string> now = Snapshot();
        if (LoadBytes(bad)) continue;
        EXPECT_EQ(g_RunState.score, score) << at;
        EXPECT_EQ(Snapshot(), now) << at;
    }
}

// The saved room (word 2) and new-room code (word 3) must name rooms of this
// game (two rooms) or, for the code, one of the pending codes; anything else is
// a bad save and changes nothing, however large the word.
TEST_F(GameSaveTest, SavedRoomCodesNameRoomsOfThisGame) {
    const std::vector<uint8_t> saved = SaveThree();
    auto withWord = [&](size_t word, int32_t value) {
        std::vector<uint8_t> bytes = saved;
        // Words are counted from the start of the save, so word 3 covers bytes 12 to 15.
        std::memcpy(bytes.data() + 4 * word, &value, 4);
        return bytes;
    };
    // With two rooms, 2 is the first index out of range. The words differ in what they allow: -1
    // is accepted as a new-room code but refused as the current room, and among the codes -200 is
    // accepted while -300 is not.
    struct {
        size_t word;
        int32_t value;
        bool loads;
    } cases[] = {{3, 0x40000000, false}, {3, 2, false}, {3, -2, false}, {3, -300, false},
                 {2, 2, false},          {2, -1, false}, {2, 0x40000000, false},
                 {3, 1, true},           {3, -1, true},  {3, -200, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.word) + ": " + std::to_string(c.value));
        // A row that loads puts the game back in room 0 with a score of 42, so every row sets its
        // own starting state.
        Room_Goto(1);
        g_RunState.newRoom = -1;
        g_RunState.score = 5;
        const std::vector<std::string> before = Snapshot();
        const size_t liveRooms = LiveRooms.size();
        Log().clear();
        EXPECT_EQ(LoadBytes(withWord(c.word, c.value)), c.loads);
        if (c.loads) {
            EXPECT_EQ(g_RunState.newRoom, c.value);
            EXPECT_EQ(g_RunState.score, 42);
            // The checks below describe an untouched game and would fail after a good load.
            continue;
        }
        EXPECT_NE(Log().find("WARNING: Game load failed, the saved game is cut off or corrupt"), std::string::npos) << Log();
        EXPECT_EQ(g_RunState.room, 1);
        EXPECT_EQ(g_RunState.newRoom, -1);
        EXPECT_EQ(g_RunState.score, 5);
        // Shows that a refused room number did not make the list of live rooms longer on the way.
        EXPECT_EQ(LiveRooms.size(), liveRooms);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(GameSaveTest, SecondQueuedLoadIsRefused) {
    const std::vector<uint8_t> saved = SaveThree();
    // Gives every attempt a buffer of its own, since one handed over with true belongs to the
    // queue.
    auto make = [&] {
        auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(saved.size(), __FILE__, __LINE__, false));
        std::memcpy(copy, saved.data(), saved.size());
        return new IBuffer(copy, static_cast<int32_t>(saved.size()), BUFFER_GROW, 1, true);
    };
    EXPECT_TRUE(GameSave_QueueBuffer(make(), true));
    EXPECT_FALSE(GameSave_QueueBuffer(make(), true));
    EXPECT_NE(Log().find("WARNING: Load game being ignored due to load game already queued"), std::string::npos);
    EXPECT_TRUE(GameSave_RunDeferredLoad());
    // The run before this one emptied the queue, so there is nothing left to load.
    EXPECT_FALSE(GameSave_RunDeferredLoad());
    EXPECT_FALSE(GameSave_RequestLoad(3));
    EXPECT_NE(Log().find("WARNING: No buffer available for 3"), std::string::npos);
    // A buffer the runner keeps itself loads through the queue and stays its own.
    IBuffer kept(1024, BUFFER_GROW, 1);
    GameSave_Write(&kept);
    // Writing leaves the position behind the last byte, and the load reads from the position on.
    kept.m_Position = 0;
    g_RunState.score = 1;
    // The buffer is a local variable, so it must be queued with false; the queue may read it but
    // not delete it.
    EXPECT_TRUE(GameSave_QueueBuffer(&kept, false));
    EXPECT_TRUE(GameSave_RunDeferredLoad());
    EXPECT_EQ(g_RunState.score, 42);
}

// game_save_buffer and game_load_buffer over the game's own buffers.
class GameSaveBufferTest : public GameSaveTest {
protected:
    // The game of SaveThree saved by game_save_buffer into a new buffer of that
    // kind, its position back at the start; the buffer's index.
    int32_t SaveThreeIntoBuffer(int32_t size = 1024, int32_t kind = BUFFER_GROW) {
        // Called for the game it sets up; the bytes it returns are not needed here.
        SaveThree();
        const int32_t b = static_cast<int32_t>(Call("buffer_create", nullptr, {N(size), N(kind), N(1)}));
        // The answer is -1 for a good save and for a bad index alike, so it says nothing about
        // success.
        EXPECT_EQ(Call("game_save_buffer", nullptr, {N(b)}), -1);
        Call("buffer_seek", nullptr, {N(b), N(0), N(0)});
        return b;
    }
    // Hands over the last error and clears it, so that a later check cannot match an old report.
    void Error(std::string* out) {
        *out = LastError();
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
    }
};

TEST_F(GameSaveBufferTest, RoundTripThroughABufferThatIsHeldWhileQueued) {
    const int32_t b = SaveThreeIntoBuffer();
    const std::vector<std::string> before = Snapshot();
    Room_Goto(1);
    g_RunState.score = 0;
    // Emptied so that the check after the load shows the load itself ran no event.
    Calls().clear();
    EXPECT_EQ(Call("game_load_buffer", nullptr, {N(b)}), -1);
    EXPECT_EQ(g_RunState.score, 0);  // nothing happens before the next step
    // The queued buffer cannot be deleted under the load.
    Call("buffer_delete", nullptr, {N(b)});
    std::string error;
    Error(&error);
    EXPECT_NE(error.find("Cannot delete buffer, it's in use"), std::string::npos) << error;
    ASSERT_NE(Buffer_Get(b), nullptr);

    // Running the load also lets go of the buffer, which is why the delete that failed above
    // succeeds further down.
    EXPECT_TRUE(GameSave_RunDeferredLoad());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(g_RunState.room, 0);
    EXPECT_EQ(g_RunState.score, 42);
    EXPECT_EQ(Snapshot(), before);
    // The game's buffer outlives the load and is free to delete afterwards.
    ASSERT_NE(Buffer_Get(b), nullptr);
    Call("buffer_delete", nullptr, {N(b)});
    EXPECT_EQ(Buffer_Get(b), nullptr);
}

TEST_F(GameSaveBufferTest, BadBufferIndexesQueueNothing) {
    const int32_t b = SaveThreeIntoBuffer();
    const std::vector<std::string> before = Snapshot();
    struct {
        const char* name;
        Value argument;
        const char* logged;  // null: nothing logged
    } cases[] = {{"game_load_buffer", N(99), "WARNING: No buffer available for 99\n"},
                 {"game_load_buffer", N(-1), "WARNING: No buffer available for -1\n"},
                 {"game_load_buffer", S("0"), nullptr},
                 {"game_save_buffer", N(99), nullptr},
                 {"game_save_buffer", S("0"), nullptr}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        // A text is not converted to an index, so it is turned down without a warning, unlike a
        // number that names no buffer. The answer is the same in all rows.
        EXPECT_EQ(Call(c.name, nullptr, {c.argument}), -1);
        if (c.logged) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        }
        else EXPECT_EQ(Log().find("WARNING"), std::string::npos) << Log();
        EXPECT_FALSE(GameSave_RunDeferredLoad());
    }
    // A buffer emptied from the table while its load waits (the table freed at
    // shut-down) is not read: the load reports it and changes nothing.
    Call("game_load_buffer", nullptr, {N(b)});
    // The queue must look the buffer up by its index when the load runs. A pointer kept since the
    // call would now lead to freed memory.
    Buffer_FreeAll();
    Log().clear();
    g_RunState.score = 3;
    EXPECT_FALSE(GameSave_RunDeferredLoad());
    EXPECT_NE(Log().find("WARNING: No buffer available for " + std::to_string(b)), std::string::npos) << Log();
    EXPECT_EQ(g_RunState.score, 3);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GameSaveBufferTest, ACorruptOrShortBufferChangesNothing) {
    const int32_t whole = SaveThreeIntoBuffer();
    const int32_t size = static_cast<int32_t>(Call("buffer_get_size", nullptr, {N(whole)}));
    IBuffer* saved = Buffer_Get(whole);
    ASSERT_NE(saved, nullptr);
    // The bytes the save fills, which are the ones copied into the bad buffers below.
    const int32_t used = saved->m_UsedSize;
    // The fixed buffer of 48 bytes is a bad save only if a whole one is longer, so this is settled
    // first.
    ASSERT_GT(used, 64);
    // Room, score and instances all differ from the saved ones, so any part that slips through a
    // failed load is seen.
    Room_Goto(1);
    Command_InstanceCreate(actor, 3, 3);
    const std::vector<std::string> before = Snapshot();
    g_RunState.score = 5;
    struct {
        const char* name;
        std::function<int32_t()> make;  // a buffer holding a bad save, position at its start
    } cases[] = {
        {"cut after the header", [&] {
             const int32_t b = static_cast<int32_t>(Call("buffer_create", nullptr, {N(size), N(BUFFER_GROW), N(1)}));
             Call("buffer_copy", nullptr, {N(whole), N(0), N(used), N(b), N(0)});
             // At 80 bytes the header is still whole, so reading gets past it and fails in what
             // follows.
             Call("buffer_resize", nullptr, {N(b), N(80)});
             return b;
         }},
        {"a fixed buffer too small for the save", [&] {
             const int32_t b = static_cast<int32_t>(Call("buffer_create", nullptr, {N(48), N(BUFFER_FIXED), N(1)}));
             // A fixed buffer cannot grow, so the save stops at 48 bytes, inside the header.
             Call("game_save_buffer", nullptr, {N(b)});
             Call("buffer_seek", nullptr, {N(b), N(0), N(0)});
             return b;
         }},
        {"every byte after the header flipped", [&] {
             const int32_t b = static_cast<int32_t>(Call("buffer_create", nullptr, {N(size), N(BUFFER_GROW), N(1)}));
             Call("buffer_copy", nullptr, {N(whole), N(0), N(used), N(b), N(0)});
             // The header is 70 bytes with no captions; the globals' count follows it.
             auto* bytes = static_cast<uint8_t*>(Buffer_Get(b)->GetData());
             // Leaves the header readable, so the failure has to be found in the data after it.
             // Flipping all bits turns a 4-byte 0 into -1, for example.
             for (int32_t at = 70; at < used; ++at) bytes[at] ^= 0xFF;
             return b;
         }},
        {"a wrap buffer", [&] {
             // The bytes copied here are a whole save; the refusal comes from the kind of the
             // buffer alone.
             const int32_t b = static_cast<int32_t>(Call("buffer_create", nullptr, {N(size), N(BUFFER_WRAP), N(1)}));
             Call("buffer_copy", nullptr, {N(whole), N(0), N(used), N(b), N(0)});
             return b;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built just before its own load, so no bad buffer is waiting while another row runs. The
        // buffer named whole is copied from and stays as it was.
        const int32_t b = c.make();
        Log().clear();
        // The call just queues the buffer. What is wrong with the contents comes out when the load
        // runs, which is why the log is read after that.
        EXPECT_EQ(Call("game_load_buffer", nullptr, {N(b)}), -1);
        EXPECT_FALSE(GameSave_RunDeferredLoad());
        EXPECT_NE(Log().find("WARNING: Game load failed, the saved game is cut off or corrupt"), std::string::npos) << Log();
        EXPECT_EQ(g_RunState.room, 1);
        EXPECT_EQ(g_RunState.score, 5);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_NE(Buffer_Get(b), nullptr);  // the game's buffer is never freed by a load
    }
}

}  // namespace
