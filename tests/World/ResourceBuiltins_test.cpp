// The object and room resource built-ins called by name on a loaded world:
// getters and setters, the parent change with its cycle test and the rebuilt
// event lists, event clearing, rooms made, copied and filled with stored
// instances and tiles; and the resource registrar's order and argument counts
// at both data-file generations.
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "Builtins/BuiltinTestUtil.h"
#include "Files/Object/Object_Main.h"
#include "Files/Value/Code_Function.h"
#include "WorldFixture.h"

// Calls resource built-ins by name on a small loaded world and checks both their results and the
// tables they change. A call goes through the function table to an id, turns the arguments into
// values, runs the built-in and keeps the result in the fixture until teardown. Raised errors are
// recorded, and TakeError reads and clears the last one, so an expected message has to be taken
// before a later check that expects none. The registrar tests at the end need no world: they
// refill the function table for one generation and compare names, order and argument counts.
void InitResourceFunctions(int32_t generation);

namespace {

using builtins::Arg;

class ResourceBuiltins : public world::WorldTest {
protected:
    // o_base 0 (step event), o_mid 1 (child of 0), o_leaf 2 (child of 1, flags
    // word 5: solid and persistent, not visible), o_alone 3 (alarm 1 event);
    // background 0; rooms 0 and 1, room 1 with one stored instance and one tile.
    void SetUp() override {
        WorldTest::SetUp();
        form_.addBackground({.name = "bg_a"});
        // Indices follow the order of the add calls, and the tests use them as plain numbers, so a
        // new object belongs after the last one.
        form_.addObject({.name = "o_base", .sprite = 4, .depth = -7, .events = {{ev_step, 0, {1}}}});
        form_.addObject({.name = "o_mid", .parent = 0, .mask = 2});
        form_.addObject({.name = "o_leaf", .visible = false, .solid = true, .persistent = true, .parent = 1});
        form_.addObject({.name = "o_alone", .usesPhysics = true, .events = {{ev_alarm, 1, {2}}}});
        form_.addRoom({.name = "rm_a"});
        form_.addRoom({.name = "rm_b", .width = 320, .instances = {{.x = 8, .y = 8, .object = 0}},
                       .tiles = {{.background = 0}}});
        Load();
        Code_Function_Free();
        InitTWLFunctions();
        // Whatever loading or registering raised is dropped, so that a message seen in a test
        // comes from its own calls.
        ResetErrors();
    }
    void TearDown() override {
        // Results may hold strings, so they are released before the world is torn down.
        for (Value& v : results_) Value_Free(&v);
        results_.clear();
        Code_Function_Free();
        ResetErrors();
        WorldTest::TearDown();
    }
    // An unknown name is recorded as a failure and gives an undefined result, so the test goes on.
    // The argument values are freed after the run, while the result stays valid until teardown.
    Value& Call(const char* name, std::initializer_list<Arg> args) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        results_.emplace_back();
        Value& r = results_.back();
        // Set beforehand so that a built-in that writes no result can be told apart from one that
        // returns 0.
        r.kind = VALUE_UNDEFINED;
        if (id < 0) return r;
        std::vector<Value> values;
        for (const Arg& a : args) values.push_back(builtins::MakeValue(a));
        builtins::RunBuiltin(id, &r, values);
        for (Value& v : values) Value_Free(&v);
        return r;
    }
    // A result of another kind is recorded as a failure without stopping the test.
    double Real(const char* name, std::initializer_list<Arg> args) {
        Value& r = Call(name, args);
        EXPECT_EQ(r.Kind(), uint32_t(VALUE_REAL)) << name;
        return r.real;
    }
    std::string Text(const char* name, std::initializer_list<Arg> args) {
        Value& r = Call(name, args);
        EXPECT_EQ(r.Kind(), uint32_t(VALUE_STRING)) << name;
        return r.Kind() == VALUE_STRING && r.str ? r.str : "";
    }
    // Reading also clears, so an empty answer proves that nothing was raised since the previous
    // call.
    static std::string TakeError() {
        std::string m = LastRaised();
        ResetErrors();
        return m;
    }
    // An event that no object has may have no list at all; a null list counts as not listed.
    // Objects that inherit the event are listed too.
    static bool Listed(int32_t kind, int32_t sub, int32_t object) {
        const EventObjectList* list = Object_GetEventList(kind, sub);
        for (int32_t i = 0; list && i < list->count; ++i)
            if (list->indices[i] == object) return true;
        return false;
    }
    // A deque, because adding at its end leaves references to earlier elements valid. Call hands
    // out such references, and a vector could move the values beneath them.
    std::deque<Value> results_;
};

struct GetCase {
    const char* name;
    double index;
    double expected;
};

TEST_F(ResourceBuiltins, ObjectGettersOnPresentAndMissingObjects) {
    const GetCase cases[] = {
        {"object_get_sprite", 0, 4},     {"object_get_depth", 0, -7},      {"object_get_mask", 1, 2},
        {"object_get_parent", 2, 1},     {"object_get_parent", 0, -1},     {"object_get_solid", 2, 1},
        {"object_get_visible", 2, 0},    {"object_get_persistent", 2, 1},  {"object_get_visible", 0, 1},
        {"object_get_solid", 0, 0},      {"object_get_physics", 3, 1},     {"object_get_physics", 0, 0},
        {"object_get_sprite", 9, -1},    {"object_get_solid", -1, -1},     {"object_get_parent", 2.5, 1},
        {"object_exists", 3, 1},         {"object_exists", 4, 0},          {"object_exists", 3.5, 0},
    };
    // Fractional indices are rounded with halves to even: 2.5 asks about object 2, whose parent is
    // 1, while 3.5 asks about object 4, which does not exist. The getters answer -1 for a missing
    // object.
    for (const GetCase& c : cases) EXPECT_EQ(Real(c.name, {c.index}), c.expected) << c.name << "(" << c.index << ")";
    EXPECT_EQ(Object_Lookup(2)->m_flags, 5u);
    EXPECT_EQ(Text("object_get_name", {1.0}), "o_mid");
    EXPECT_EQ(Text("object_name", {9.0}), "<undefined>");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ResourceBuiltins, ObjectSettersChangeTheResourceOnly) {
    Call("object_set_sprite", {3.0, 2.5});  // halves to even
    // Halves go to the even neighbour below zero as well: -3.5 lies between -4 and -3 and becomes
    // -4.
    Call("object_set_depth", {3.0, -3.5});
    Call("object_set_mask", {3.0, 6.0});
    EXPECT_EQ(Real("object_get_sprite", {3.0}), 2);
    EXPECT_EQ(Real("object_get_depth", {3.0}), -4);
    EXPECT_EQ(Real("object_get_mask", {3.0}), 6);
    // Flags set from one half.
    Call("object_set_solid", {3.0, 0.5});
    // 0.49 lies just under the limit and clears the flag, while 0.5 above sets it. With solid and
    // persistent set and visible clear, the word is 5 again; the object's physics setting is not
    // part of it.
    Call("object_set_visible", {3.0, 0.49});
    Call("object_set_persistent", {3.0, 1.0});
    EXPECT_EQ(Object_Lookup(3)->m_flags, 5u);
    Call("object_set_persistent", {3.0, 0.0});
    EXPECT_EQ(Real("object_get_persistent", {3.0}), 0);
    // A missing object: nothing happens, no result, no message.
    EXPECT_EQ(Call("object_set_depth", {9.0, 1.0}).Kind(), uint32_t(VALUE_UNDEFINED));
    // One check covers all the calls above, since none of them may raise anything.
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ResourceBuiltins, AncestorTest) {
    const struct {
        double object, ancestor, expected;
    } cases[] = {{2, 1, 1}, {2, 0, 1}, {1, 0, 1}, {0, 2, 0}, {2, 2, 0}, {0, 0, 0}, {3, 0, 0}, {3, -1, 0}, {9, 0, -1}};
    // The test follows parents of any distance, so 2 has both 1 and 0 above it. An object is not
    // its own ancestor, -1 is not an ancestor even of an object without a parent, and a missing
    // object gives -1 instead of 0.
    for (const auto& c : cases)
        EXPECT_EQ(Real("object_is_ancestor", {c.object, c.ancestor}), c.expected) << c.object << " " << c.ancestor;
}

TEST_F(ResourceBuiltins, ParentChangesRefuseCyclesAndRebuildTheEventLists) {
    // o_alone inherits nothing yet.
    EXPECT_FALSE(Listed(ev_step, 0, 3));
    // The chain is now 3, 2, 1, 0, so o_alone reaches the step event of o_base three levels up.
    Call("object_set_parent", {3.0, 2.0});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Real("object_get_parent", {3.0}), 2);
    EXPECT_EQ(Real("object_is_ancestor", {3.0, 0.0}), 1);
    EXPECT_TRUE(Listed(ev_step, 0, 3));  // inherited through o_leaf, o_mid and o_base

    // o_base under o_alone would close a loop: refused, nothing changes.
    Call("object_set_parent", {0.0, 3.0});
    EXPECT_EQ(TakeError(), "Creating a cycle in the parent relation.");
    // Both ends are checked, because a refused change must leave the object and the intended
    // parent as they were.
    EXPECT_EQ(Real("object_get_parent", {0.0}), -1);
    EXPECT_EQ(Real("object_get_parent", {3.0}), 2);
    // Object 2 already has 1 as its parent, so this would be a loop of two.
    Call("object_set_parent", {1.0, 2.0});  // the direct child
    EXPECT_EQ(TakeError(), "Creating a cycle in the parent relation.");
    EXPECT_EQ(Real("object_get_parent", {1.0}), 0);

    Call("object_set_parent", {3.0, 3.0});  // itself: nothing, silently
    Call("object_set_parent", {9.0, 0.0});  // a missing object: nothing
    EXPECT_EQ(TakeError(), "");
    // There is no object 8. Unlike a missing child, a missing parent raises a message, and the old
    // parent stays.
    Call("object_set_parent", {3.0, 8.0});
    EXPECT_EQ(TakeError(), "Setting a non-existing parent.");
    EXPECT_EQ(Real("object_get_parent", {3.0}), 2);

    // A negative parent clears it, the record with it, and the lists follow.
    Call("object_set_parent", {3.0, -100.0});
    // Negative values come back as -1, so the -100 passed in is not what is stored.
    EXPECT_EQ(Real("object_get_parent", {3.0}), -1);
    EXPECT_EQ(Object_Lookup(3)->m_pParentObject, nullptr);
    EXPECT_FALSE(Listed(ev_step, 0, 3));
    EXPECT_EQ(TakeError(), "");
}

// Parents read from a data file are not checked for cycles by the built-ins:
// the ancestor test stays finite on one.
TEST_F(ResourceBuiltins, AncestorTestEndsOnACycleFromTheDataFile) {
    // The field is written directly, because object_set_parent would refuse this loop.
    Object_Lookup(0)->m_parent = 2;  // 2 -> 1 -> 0 -> 2
    EXPECT_EQ(Real("object_is_ancestor", {2.0, 0.0}), 1);
    // Object 3 is not on the loop, so the walk never meets it and has to stop by other means than
    // reaching a parent of -1.
    EXPECT_EQ(Real("object_is_ancestor", {2.0, 3.0}), 0);
    // Putting an object under the loop is allowed, as it closes no loop through object 3 itself;
    // the call must still come back.
    Call("object_set_parent", {3.0, 2.0});
    EXPECT_EQ(Real("object_get_parent", {3.0}), 2);
    // Opens the loop again, so that teardown meets an ordinary chain.
    Object_Lookup(0)->m_parent = -1;
}

TEST_F(ResourceBuiltins, ObjectsAddedDeletedAndEventsCleared) {
    // The new object takes the next index after the four loaded ones, and its name is built from
    // that index.
    EXPECT_EQ(Real("object_add", {}), 4);
    EXPECT_EQ(Text("object_get_name", {4.0}), "__newobject4");
    EXPECT_EQ(Real("object_exists", {4.0}), 1);
    EXPECT_EQ(Real("object_delete", {4.0}), 1);
    EXPECT_EQ(Real("object_exists", {4.0}), 0);
    // A second delete is told apart by its result of 0 and by the message, which the first one
    // does not raise.
    EXPECT_EQ(Real("object_delete", {4.0}), 0);
    EXPECT_EQ(TakeError(), "Trying to delete non-existing object.");

    // Clearing o_base's step: neither it nor its children have it any more.
    ASSERT_TRUE(Listed(ev_step, 0, 2));
    // Objects 1 and 2 have no step code of their own, so clearing it in o_base must take them off
    // the list as well.
    Call("object_event_clear", {0.0, double(ev_step), 0.0});
    EXPECT_FALSE(Listed(ev_step, 0, 0));
    EXPECT_FALSE(Listed(ev_step, 0, 2));
    int32_t found = -1;
    // The look-up also searches the parents, so a null result for o_leaf means that the event is
    // gone from the whole chain.
    EXPECT_EQ(Event_Lookup(2, ev_step, 0, &found), nullptr);
    // An event the object does not have, or a missing object: nothing.
    Call("object_event_clear", {3.0, double(ev_step), 0.0});
    Call("object_event_clear", {9.0, 20.0, 0.0});
    EXPECT_TRUE(Listed(ev_alarm, 1, 3));
    EXPECT_EQ(TakeError(), "");
    Call("object_event_add", {3.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ResourceBuiltins, EventClearWithAnInvalidKindIsFatal) {
    for (double kind : {12.0, 40.0, -1.0}) {
        Call("object_event_clear", {3.0, kind, 0.0});
        EXPECT_EQ(TakeError(), "Invalid event argument") << kind;
    }
    // Here the kind is valid and the number within it is not; the message is the same.
    Call("object_event_clear", {3.0, double(ev_alarm), -1.0});
    EXPECT_EQ(TakeError(), "Invalid event argument");
    // The alarm event must have survived the refused calls on the same object.
    EXPECT_TRUE(Listed(ev_alarm, 1, 3));
}

TEST_F(ResourceBuiltins, RoomSettings) {
    // 1000.5 is a half and goes to the even 1000.
    Call("room_set_width", {0.0, 1000.5});
    Call("room_set_height", {0.0, 99.0});
    Call("room_set_caption", {0.0, "Level"});
    Call("room_set_persistent", {0.0, 0.5});
    Call("room_set_code", {0.0, "x = 1;"});
    Call("room_set_background_colour", {0.0, 255.0, 0.0});
    Call("room_set_view_enabled", {0.0, 1.0});
    // The pointer is kept for the whole test, since the setters are expected to change this room
    // in place.
    const CRoom* room = Room_Get(0);
    EXPECT_EQ(room->m_width, 1000);
    EXPECT_EQ(room->m_height, 99);
    EXPECT_STREQ(room->m_pCaption, "Level");
    EXPECT_TRUE(room->m_persistent);
    EXPECT_STREQ(room->m_pCreationCodeText, "x = 1;");
    EXPECT_EQ(room->m_colour, 255);
    EXPECT_FALSE(room->m_showColour);
    EXPECT_TRUE(room->m_enableViews);
    // A second text takes the place of the first, so the pointer is read from the room again
    // afterwards.
    Call("room_set_code", {0.0, "y = 2;"});
    EXPECT_STREQ(room->m_pCreationCodeText, "y = 2;");
    Call("room_set_caption", {0.0, 5.0});  // no text: the caption is freed
    EXPECT_EQ(room->m_pCaption, nullptr);

    // After the room and the layer come visible, foreground, the background index, x, y, the two
    // tile flags, the two speeds and alpha. Index 2 is stored although the world has only
    // background 0.
    Call("room_set_background", {0.0, 3.0, 1.0, 0.0, 2.0, 10.5, 20.0, 0.0, 1.0, 1.5, -2.0, 0.25});
    const RoomBackground& b = *room->m_pBackgrounds[3];
    EXPECT_TRUE(b.visible);
    EXPECT_FALSE(b.foreground);
    EXPECT_EQ(b.index, 2);
    EXPECT_FLOAT_EQ(b.x, 10.5f);
    EXPECT_FALSE(b.tileH);
    EXPECT_TRUE(b.tileV);
    EXPECT_FLOAT_EQ(b.hspeed, 1.5f);
    EXPECT_FLOAT_EQ(b.vspeed, -2.0f);
    EXPECT_FLOAT_EQ(b.alpha, 0.25f);
    // The blend colour is not among the arguments; white is what the layer must show after the
    // call.
    EXPECT_EQ(b.blend, 0xFFFFFF);

    // The view's position is rounded, 10.4 to 10 and 20.6 to 21, whereas the background's x kept
    // its fraction. The run of different numbers from 1 to 8 makes a shifted argument show in
    // hport and vspeed.
    Call("room_set_view", {0.0, 7.0, 1.0, 10.4, 20.6, 300.0, 200.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 3.0});
    const RoomView& v = *room->m_pViews[7];
    EXPECT_TRUE(v.visible);
    EXPECT_FLOAT_EQ(v.xview, 10.0f);
    EXPECT_FLOAT_EQ(v.yview, 21.0f);
    EXPECT_FLOAT_EQ(v.wview, 300.0f);
    EXPECT_EQ(v.hport, 4);
    EXPECT_EQ(v.vspeed, 8);
    EXPECT_EQ(v.object, 3);

    // Layers and views outside 0 to 7, and missing rooms, change nothing.
    for (double layer : {8.0, -1.0})
        Call("room_set_background", {0.0, layer, 1.0, 1.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    Call("room_set_view", {0.0, 8.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    Call("room_set_width", {5.0, 10.0});
    // The refused calls carried background 5, so finding it in any layer would mean that an index
    // outside the range was bent into it.
    for (int i = 0; i < ROOM_LAYERS; ++i) EXPECT_NE(room->m_pBackgrounds[i]->index, 5) << i;
    EXPECT_EQ(Real("room_exists", {1.0}), 1);
    EXPECT_EQ(Real("room_exists", {2.0}), 0);
    EXPECT_EQ(Text("room_get_name", {1.0}), "rm_b");
    EXPECT_EQ(Text("room_name", {2.0}), "<undefined>");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(ResourceBuiltins, RoomsAddedDuplicatedAndAssigned) {
    EXPECT_EQ(Real("room_add", {}), 2);
    EXPECT_EQ(Real("room_exists", {2.0}), 1);
    EXPECT_EQ(Real("room_duplicate", {1.0}), 3);
    // The width comes from rm_b; a room with default settings would not show that the copy was
    // made.
    EXPECT_EQ(Room_Get(3)->m_width, 320);
    ASSERT_NE(Room_Get(3)->GetDefinition(), nullptr);
    EXPECT_EQ(Room_Get(3)->GetDefinition()->instanceCount, 1);
    Call("room_assign", {0.0, 1.0});
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Room_Get(0)->m_width, 320);
    // Assigning copies the settings and the stored contents, but the room keeps its own name.
    EXPECT_EQ(Text("room_get_name", {0.0}), "rm_a");

    // The result for a missing room is 0, which is also the index of an existing room, so only the
    // message tells the failure.
    EXPECT_EQ(Real("room_duplicate", {9.0}), 0);
    EXPECT_EQ(TakeError(), "Trying to duplicate non-existing room.");
    Call("room_assign", {9.0, 1.0});
    EXPECT_EQ(TakeError(), "Error assigning a room.");
    // A missing source gives the same message as a missing target.
    Call("room_assign", {0.0, 9.0});
    EXPECT_EQ(TakeError(), "Error assigning a room.");
}

TEST_F(ResourceBuiltins, StoredInstancesAndTiles) {
    // The arguments are the room, x, y and the object; the result is the id stored with the new
    // instance.
    const int32_t next = Real("room_instance_add", {1.0, 40.0, 50.0, 7.0});  // the object is not checked
    EXPECT_GT(next, 0);
    const RoomDefinition* d = Room_Get(1)->GetDefinition();
    ASSERT_EQ(d->instanceCount, 2);
    EXPECT_EQ(d->instances[1].x, 40);
    EXPECT_EQ(d->instances[1].object, 7);
    EXPECT_EQ(d->instances[1].id, next);
    // Ids run on from one add to the next, so two instances in the same room never share one here.
    EXPECT_EQ(Real("room_instance_add", {1.0, 0.0, 0.0, 0.0}), next + 1);
    EXPECT_EQ(Real("room_instance_add", {6.0, 0.0, 0.0, 0.0}), -1);
    Call("room_instance_clear", {1.0});
    EXPECT_EQ(Room_Get(1)->GetDefinition()->instanceCount, 0);

    // The numbers are the room, the background, left, top, width, height, x, y and depth. An x of
    // 3.5 is rounded to the even 4.
    const int32_t tile = Real("room_tile_add", {1.0, 0.0, 1.0, 2.0, 16.0, 8.0, 3.5, 4.0, 100.0});
    // The definition and its arrays are fetched again after an add, so the checks do not lean on
    // pointers taken before it.
    d = Room_Get(1)->GetDefinition();
    ASSERT_EQ(d->tileCount, 2);
    const RoomTile& t = d->tiles[1];
    EXPECT_EQ(t.id, tile);
    EXPECT_EQ(t.x, 4);  // rounded
    EXPECT_EQ(t.width, 16);
    EXPECT_EQ(t.depth, 100);
    // The short form takes no scale or alpha, so the tile must come out opaque white and unscaled.
    EXPECT_EQ(t.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(t.xscale, 1.0f);
    EXPECT_EQ(TakeError(), "");

    // The alpha table of the scaled form.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double alpha;
        uint32_t colour;
    } alphas[] = {{0.5, 0x7FFFFFFFu}, {1, 0xFFFFFFFFu}, {2, 0xFFFFFFFFu}, {-3, 0x00FFFFFFu},
                  {0, 0x00FFFFFFu},   {0.25, 0x3FFFFFFFu}, {nan, 0x00FFFFFFu}};
    for (const auto& c : alphas) {
        // Alpha is held to 0 to 1, multiplied by 255 and cut, then put in the top byte over white:
        // 0.5 gives 127.5 and so 0x7F, 0.25 gives 63.75 and so 0x3F. Not-a-number counts as 0.
        Call("room_tile_add_ext", {1.0, 0.0, 0.0, 0.0, 8.0, 8.0, 0.0, 0.0, 5.0, 2.0, 0.5, c.alpha});
        d = Room_Get(1)->GetDefinition();
        // A new tile goes to the end of the array, so the last one belongs to this round.
        EXPECT_EQ(d->tiles[d->tileCount - 1].colour, c.colour) << c.alpha;
        EXPECT_FLOAT_EQ(d->tiles[d->tileCount - 1].xscale, 2.0f);
        EXPECT_FLOAT_EQ(d->tiles[d->tileCount - 1].yscale, 0.5f);
    }
    // The background is checked before the room.
    const int32_t tiles = d->tileCount;
    // Room 6 and background 5 are both missing, and the message about the background shows which
    // check comes first.
    EXPECT_EQ(Real("room_tile_add", {6.0, 5.0, 0.0, 0.0, 8.0, 8.0, 0.0, 0.0, 0.0}), -1);
    EXPECT_EQ(TakeError(), "Background does not exist.");
    EXPECT_EQ(Real("room_tile_add_ext", {1.0, 5.0, 0.0, 0.0, 8.0, 8.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0}), -1);
    EXPECT_EQ(TakeError(), "Background does not exist.");
    // With a valid background only the room is missing: the result is still -1, but nothing is
    // raised.
    EXPECT_EQ(Real("room_tile_add", {6.0, 0.0, 0.0, 0.0, 8.0, 8.0, 0.0, 0.0, 0.0}), -1);
    EXPECT_EQ(TakeError(), "");
    // None of the three refused calls may have added a tile.
    EXPECT_EQ(Room_Get(1)->GetDefinition()->tileCount, tiles);
    Call("room_tile_clear", {1.0});
    EXPECT_EQ(Room_Get(1)->GetDefinition()->tileCount, 0);
}

// Every object and room built-in with arguments of any kind and count: no
// crash, and the tables stay consistent.
TEST_F(ResourceBuiltins, WrongKindsAndCountsDoNotCrash) {
    const char* const names[] = {
        "object_exists", "object_get_name", "object_get_sprite", "object_get_parent", "object_get_solid",
        "object_is_ancestor", "object_set_sprite", "object_set_solid", "object_set_parent", "object_event_add",
        "room_exists", "room_get_name", "room_set_width", "room_set_caption", "room_set_code",
        "room_set_background_color", "room_set_background", "room_set_view", "room_set_view_enabled",
        "room_duplicate", "room_assign", "room_instance_add", "room_tile_add", "room_tile_add_ext", "room_tile_clear",
        "room_instance_clear", "asset_get_index", "asset_get_type"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Besides usable indices, the pool holds values that do not fit an int32_t, a not-a-number and
    // texts where numbers are expected.
    const Arg pool[] = {0.0, 1.0, -1.0, 3.0, nan, 1e300, -1e300, 0.5, "", "o_mid"};
    // The fixed seed gives the same calls in the same order, so a failure can be repeated.
    std::mt19937 random(4810);
    for (int round = 0; round < 40; ++round)
        for (const char* name : names) {
            std::vector<Value> values;
            // From 0 to 16 arguments, 16 being the count of room_set_view, so calls with too few
            // and with too many both occur.
            for (size_t n = random() % 17; n > 0; --n) values.push_back(builtins::MakeValue(pool[random() % std::size(pool)]));
            builtins::RunAndForget(name, values);
            ASSERT_FALSE(HasFatalFailure());
        }
    // The rounds include random parent changes; an object that had become its own ancestor would
    // mean that one of them let a loop in.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Real("object_is_ancestor", {double(i), double(i)}), 0) << i;
    EXPECT_EQ(Real("room_exists", {1.0}), 1);
}

// ---- registration ----------------------------------------------------------------

// The names of every resource built-in at one generation, in registration order,
// with their argument counts.
std::vector<std::pair<std::string, int32_t>> Registered(int32_t generation) {
    // The table is global, so it is emptied first to leave only this registrar's entries, and
    // again afterwards so that none of them remain for other tests.
    Code_Function_Free();
    InitResourceFunctions(generation);
    std::vector<std::pair<std::string, int32_t>> names;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i)
        names.emplace_back(g_BuiltinFunctions[i].name, g_BuiltinFunctions[i].argumentCount);
    Code_Function_Free();
    return names;
}

int32_t CountOf(const std::vector<std::pair<std::string, int32_t>>& names, const std::string& name) {
    for (const auto& [n, count] : names)
        if (n == name) return count;
    // -1 cannot serve here, because it is a real argument count: script_execute is registered with
    // it.
    return -100;  // not registered
}

TEST(ResourceRegistrar, OrderAndCountsAtBothGenerations) {
    const auto current = Registered(800), older = Registered(700);
    EXPECT_EQ(current.size(), 184u);
    EXPECT_EQ(older.size(), 183u);
    std::set<std::string> all;
    for (const auto& [n, c] : current) all.insert(n);
    for (const auto& [n, c] : older) all.insert(n);
    // 184 and 183 names with 188 in the union leave 179 in common, 5 only in the newer set and 4
    // only in the older one. The rows with -100 in the table below are these nine.
    EXPECT_EQ(all.size(), 188u);
    // Each registered once per generation.
    std::set<std::string> once;
    // insert reports false for a name already in the set, so a second registration fails with its
    // name.
    for (const auto& [n, c] : current) EXPECT_TRUE(once.insert(n).second) << n;

    // The areas in their order: sprites, backgrounds, sounds, fonts, scripts,
    // paths, time lines, objects, rooms, the look-ups.
    const char* const firsts[] = {"sprite_exists", "background_exists", "sound_exists", "font_exists",
                                  "script_exists", "path_exists", "timeline_exists", "object_exists",
                                  "room_exists", "asset_get_index"};
    for (const auto* names : {&current, &older}) {
        // Holds where the previous area began; the next area's first name may not lie before it.
        size_t last = 0;
        for (const char* first : firsts) {
            size_t at = 0;
            while (at < names->size() && (*names)[at].first != first) ++at;
            // The search stops at the size when the name is absent, which must end the test before
            // that position is used as a place in the order.
            ASSERT_LT(at, names->size()) << first;
            EXPECT_GE(at, last) << first;
            last = at;
        }
        EXPECT_EQ(names->back().first, "asset_get_type");
    }

    const struct {
        const char* name;
        int32_t now, before;  // -100: not registered
    } counts[] = {
        {"sprite_add", 6, 8},
        {"sprite_replace", 7, 9},
        {"sprite_add_alpha", -100, 6},
        {"sprite_replace_alpha", -100, 7},
        {"sprite_create_from_screen", 8, 10},
        {"sprite_add_from_screen", 7, 5},
        {"sprite_create_from_surface", 9, 11},
        {"sprite_add_from_surface", 8, 6},
        {"sprite_add_sprite", 1, -100},
        {"sprite_replace_sprite", 2, -100},
        {"sprite_save_strip", 2, -100},
        {"background_create_color", 3, 4},
        {"background_create_colour", 3, 4},
        {"background_create_gradient", 5, 6},
        {"background_create_from_screen", 6, 7},
        {"background_create_from_surface", 7, 8},
        {"background_add", 3, 4},
        {"background_add_alpha", -100, 2},
        {"background_replace", 4, 5},
        {"background_replace_alpha", -100, 3},
        {"background_add_background", 1, -100},
        {"background_replace_background", 2, -100},
        {"script_execute", -1, -1},
        {"room_set_view", 16, 16},
        {"room_tile_add_ext", 12, 12},
        {"object_event_add", 4, 4},
        {"font_add", 6, 6},
    };
    for (const auto& c : counts) {
        // Both generations are checked against the same row, so a name that exists in only one of
        // them must also be absent from the other.
        EXPECT_EQ(CountOf(current, c.name), c.now) << c.name;
        EXPECT_EQ(CountOf(older, c.name), c.before) << c.name;
    }
}

}  // namespace
