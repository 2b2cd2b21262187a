// Objects, their event tables, the per-event lists, collision pairs and the
// running of events.
#include "WorldFixture.h"

using namespace world;

namespace {

// Each test describes its objects on form_ first and then loads them, because a load turns those
// descriptions into the object table that the lookups read. An event is written as kind, sub-kind
// and the ids of its code. On(id, ...) hooks such an id, and Calls() lists the ones that ran, as
// "h4" for id 4.
class ObjectsTest : public WorldTest {};

TEST_F(ObjectsTest, LoadsEntriesAndLeavesEmptySlots) {
    form_.header().bytecodeVersion = 8;  // physics words, but no friction, awake or kinematic
    form_.addObject({.name = "o_a", .sprite = 3, .visible = false, .solid = true, .depth = -7, .persistent = true,
                     .mask = 2, .usesPhysics = true, .shape = 1, .density = 2.5f, .shapePoints = {{1, 2}, {3, 4}}});
    form_.addEmptySlot("OBJT");
    // The top bit is a marker and the rest is the index, so 0x80000005 loads as sprite 5. The cast
    // is needed because braces refuse to narrow an unsigned constant that does not fit.
    form_.addObject({.name = "o_c", .sprite = static_cast<int32_t>(0x80000005u), .parent = 0});
    Load();
    EXPECT_EQ(g_ObjectCount, 3);
    CObject* a = Object_Lookup(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_spriteIndex, 3);
    // Comparing the whole word also proves that visible = false left no further bit set.
    EXPECT_EQ(a->m_flags, OBJECT_SOLID | OBJECT_PERSISTENT);
    EXPECT_EQ(a->m_depth, -7);
    EXPECT_EQ(a->m_mask, 2);
    EXPECT_TRUE(a->m_usesPhysics);
    EXPECT_EQ(a->m_shape, 1);
    EXPECT_FLOAT_EQ(a->m_density, 2.5f);
    EXPECT_FLOAT_EQ(a->m_friction, 0.2f);  // older than version 9
    EXPECT_TRUE(a->m_awake);
    ASSERT_EQ(a->m_shapePointCount, 2);
    EXPECT_FLOAT_EQ(a->m_pShapePoints[1].y, 4);
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(2), "o_c");
    EXPECT_EQ(Object_Lookup(2)->m_spriteIndex, 5);  // the marker bit is taken off
    EXPECT_EQ(g_ObjectMarker, 0x80000000u);
    EXPECT_EQ(Object_Lookup(2)->m_pParentObject, a);
    // An empty slot keeps its place in the table, so o_c has index 2 and not 1. Names are matched
    // with their case.
    EXPECT_EQ(Object_Find("o_c"), 2);
    EXPECT_EQ(Object_Find("O_C"), -1);
}

TEST_F(ObjectsTest, ParentIndicesThatNameNothing) {
    form_.addObject({.name = "o_a", .parent = -100});
    form_.addObject({.name = "o_b", .parent = 100000});
    // With three objects the valid indices are 0 to 2, so 9 names nothing. The object has an event
    // of its own, so the lookups below cover both a hit before the missing parent and a miss that
    // has to stop there.
    form_.addObject({.name = "o_c", .parent = 9, .events = {{ev_step, 0, {1}}}});
    Load();
    EXPECT_EQ(Object_Lookup(0)->m_pParentObject, nullptr);
    EXPECT_EQ(Object_Lookup(1)->m_parent, 100000);  // kept, but no parent object
    EXPECT_EQ(Object_Lookup(1)->m_pParentObject, nullptr);
    int32_t found = -1;
    EXPECT_NE(Event_Lookup(2, ev_step, 0, &found), nullptr);
    EXPECT_EQ(Event_Lookup(2, ev_create, 0, &found), nullptr);
}

TEST_F(ObjectsTest, PrepareLogsEachObjectAndLinksParents) {
    form_.addObject({.name = "o_a"});
    form_.addEmptySlot("OBJT");
    form_.addObject({.name = "o_c", .parent = 0, .events = {{ev_alarm, 3, {1}}}});
    Load();
    // The load has already set this link. Clearing it makes the check below prove that
    // Object_Prepare sets it again by itself.
    Object_Lookup(2)->m_pParentObject = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Object_Prepare());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Preparing 3 objects:\n\tObjects 0: o_a\n\tObjects 2: o_c\n"), std::string::npos) << out;
    EXPECT_EQ(Object_Lookup(2)->m_pParentObject, Object_Lookup(0));
    // The value left behind is the index of the last object prepared, here also the one object
    // with an event.
    EXPECT_EQ(g_CurrentEventObject, 2);
}

TEST_F(ObjectsTest, ObjectAddNamesByIndex) {
    for (int i = 0; i < 382; ++i) form_.addObject({.name = "o" + std::to_string(i)});
    Load();
    // The 382 loaded objects take indices 0 to 381, so the first added one gets 382, and its name
    // is built from that index.
    EXPECT_EQ(Object_Add(), 382);
    EXPECT_STREQ(Object_GetName(382), "__newobject382");
    EXPECT_EQ(Object_Add(), 383);
    EXPECT_EQ(g_ObjectCount, 384);
}

// Collision events against thousands of objects, in ascending order of the
// other object: each event lands in its slot, the slots between stay empty,
// and the table's block at least doubles when it grows.
TEST_F(ObjectsTest, ThousandsOfCollisionEventsFillTheirSlots) {
    const int kObjects = 6000;
    fw::Object many{.name = "o_many"};
    for (int k = 0; k < kObjects; k += 2) many.events.push_back({ev_collision, k, {1}});
    form_.addObject(many);
    // A collision sub-kind is the index of the other object, and a load refuses one that is not
    // below the object count. All 6000 objects must therefore exist for the events above to be
    // accepted.
    for (int k = 1; k < kObjects; ++k) form_.addObject({.name = "o" + std::to_string(k)});
    Load();
    CObject* o = Object_Lookup(0);
    ASSERT_NE(o, nullptr);
    // This is a reference, not a copy, so count and events below show the table as it is after
    // each growth.
    const EventTable& t = o->m_events[ev_collision];
    // The table reaches just past its highest sub-kind: the last even k below 6000 is 5998, which
    // gives 5999 slots.
    ASSERT_EQ(t.count, kObjects - 1);
    for (int k = 0; k < t.count; ++k) ASSERT_EQ(t.events[k] != nullptr, k % 2 == 0) << k;
    EXPECT_LE(MemoryManager_GetSize(t.events), 2 * kObjects * sizeof(CEvent*));
    // Slots asked for one past the last, one at a time.
    int sizes = 0;
    size_t lastSize = MemoryManager_GetSize(t.events);
    for (int k = kObjects - 1; k < 60000; ++k) {
        // Unlike GetEvent, EventSlot makes the table longer when the sub-kind lies past its end.
        // It returns the address of the slot, so an empty slot is a valid pointer to a null event,
        // and new slots must be nulled when the block grows.
        CEvent** slot = o->EventSlot(ev_collision, k);
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(*slot, nullptr);
        const size_t size = MemoryManager_GetSize(t.events);
        sizes += size != lastSize;
        lastSize = size;
    }
    EXPECT_EQ(t.count, 60000);
    // From 5999 slots, doubling gives 11998, 23996, 47992 and 95984, so four growths are enough to
    // hold 60000. Growing by a fixed small step would change the size far more often.
    EXPECT_LE(sizes, 5);
    // The events loaded at the start must have survived each move to a larger block.
    for (int k = 0; k < kObjects; k += 2) ASSERT_NE(o->GetEvent(ev_collision, k), nullptr) << k;
}

// Objects for the lookup cases: 0 P, 1 A (parent P), 2 Q, 3 R (parent Q), 4 S (parent R),
// 5 B (parent A), 6 C whose parent 7 was deleted, 7 D.
class LookupTest : public ObjectsTest {
protected:
    // The base SetUp runs first because the descriptions and the load build on it. The deletion
    // has to follow the load: C then still carries parent index 7 while that slot is empty.
    void SetUp() override {
        ObjectsTest::SetUp();
        form_.addObject({.name = "P", .events = {{ev_collision, 2, {1}}, {ev_step, 1, {2}}}});
        form_.addObject({.name = "A", .parent = 0, .events = {{ev_collision, 4, {3}}}});
        form_.addObject({.name = "Q"});
        form_.addObject({.name = "R", .parent = 2});
        form_.addObject({.name = "S", .parent = 3});
        form_.addObject({.name = "B", .parent = 1, .events = {{ev_step, 1, {4}}}});
        form_.addObject({.name = "C", .parent = 7});
        form_.addObject({.name = "D", .events = {{ev_create, 0, {5}}}});
        Load();
        Object_Delete(7);
    }
};

TEST_F(LookupTest, ParentWalkAndCollisionAncestors) {
    // foundObject is the object whose table holds the event, not the one asked about. In {1,
    // ev_collision, 4} two events could match: A's own with S, and P's with Q, since S descends
    // from Q through R. The answer 1 shows that the nearer one wins.
    struct Case {
        int32_t object, kind, subKind;
        bool found;
        int32_t foundObject;
    } cases[] = {
        {1, ev_collision, 2, true, 0},   // P's own collision with Q, through A's parent
        {1, ev_collision, 3, true, 0},   // with R: found through R's parent Q
        {1, ev_collision, 4, true, 1},   // with S: A's own event with S
        {5, ev_collision, 3, true, 0},   // two levels up the instance's chain
        {5, ev_step, 1, true, 5},        // the object's own event wins
        {1, ev_step, 1, true, 0},
        {2, ev_collision, 1, false, 2},  // Q has nothing
        {6, ev_create, 0, false, 6},     // the parent was deleted: the walk stops
        {1, ev_collision, 99, false, 1}, // no such other object
    };
    for (const Case& c : cases) {
        int32_t found = -1;
        CEvent* e = Event_Lookup(c.object, c.kind, c.subKind, &found);
        EXPECT_EQ(e != nullptr, c.found) << c.object << " " << c.kind << " " << c.subKind;
        // When nothing is found the index is not compared, so foundObject in those rows has no
        // effect.
        if (c.found) {
            EXPECT_EQ(found, c.foundObject) << c.object << " " << c.kind << " " << c.subKind;
        }
    }
    EXPECT_TRUE(Object_Lookup(5)->HasAncestor(0));
    // An object does not count as its own ancestor.
    EXPECT_FALSE(Object_Lookup(5)->HasAncestor(5));
    EXPECT_TRUE(Object_Lookup(5)->HasEvent(ev_collision, 2));
    // HasEvent climbs the parents of object 5 but not those of the other object. Event_Lookup does
    // both, which is why the same pair, 5 and 3, is found in the table above.
    EXPECT_FALSE(Object_Lookup(5)->HasEvent(ev_collision, 3));  // no collision rule here
}

TEST_F(LookupTest, EventObjectIsWhereTheCodeWasFound) {
    CInstance* self = new CInstance(0, 0, 100001, 5, true);
    int seen = -1;
    On(1, [&](CInstance*, CInstance*) { seen = g_CurrentEventObject; });
    // No object has index 42, so the handler can't see 0 unless PerformEvent sets it, and the last
    // check can't pass unless the old value is put back.
    g_CurrentEventObject = 42;
    // The event is asked of object 5 (B), which has none with Q. The walk goes B, A, P and finds
    // it in object 0, so that index is current while the code runs.
    PerformEvent(self, self, 5, ev_collision, 2);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(g_CurrentEventObject, 42);  // restored
    delete self;
}

TEST_F(LookupTest, EventListsAndCollisionPairs) {
    // The list holds objects that inherit the event as well as those that define it: A has no step
    // event of its own.
    EventObjectList* step1 = Object_GetEventList(ev_step, 1);
    ASSERT_NE(step1, nullptr);
    // P, A (through P) and B: ascending indices.
    ASSERT_EQ(step1->count, 3);
    EXPECT_EQ(step1->indices[0], 0);
    EXPECT_EQ(step1->indices[1], 1);
    EXPECT_EQ(step1->indices[2], 5);
    EXPECT_EQ(Object_GetEventList(ev_collision, 2)->count, 0);  // collisions have no lists
    // A sub-kind out of range gives null, while a valid one without objects gives a list with
    // count 0. Callers have to tell the two apart before reading count.
    EXPECT_EQ(Object_GetEventList(ev_create, 256), nullptr);
}

// The pairs built from each object's chain and a children index are those of
// asking Event_Lookup about every ordered pair: in the order of a, then b,
// each unordered pair once (collisions found through either side's parents).
TEST_F(LookupTest, CollisionPairsMatchEveryPairAsked) {
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t a = 0; a < g_ObjectCount; ++a) {
        if (!Object_Lookup(a)) continue;
        for (int32_t b = 0; b < g_ObjectCount; ++b) {
            // The last argument may be null when the caller does not need to know where the event
            // was found.
            if (!Event_Lookup(a, ev_collision, b, nullptr)) continue;
            std::pair<int32_t, int32_t> key{std::min(a, b), std::max(a, b)};
            bool known = false;
            for (auto [x, y] : expected) known = known || (std::min(x, y) == key.first && std::max(x, y) == key.second);
            // The pair is kept in the order it was met, not in the sorted order of key. B and Q
            // are met as a = 5, b = 2, so {5, 2} is stored although key is {2, 5}.
            if (!known) expected.push_back({a, b});
        }
    }
    // Without this, two empty lists would compare equal and the test would prove nothing.
    ASSERT_GT(expected.size(), 2u);
    std::vector<std::pair<int32_t, int32_t>> built;
    for (int32_t k = 0; k < g_CollisionPairCount; ++k) built.push_back({g_CollisionPairs[k].a, g_CollisionPairs[k].b});
    // Comparing vectors checks the order too, so the built pairs must come out sorted by a and
    // then b.
    EXPECT_EQ(built, expected);
}

TEST_F(ObjectsTest, OnePairRecordForBothOrders) {
    for (int i = 0; i < 6; ++i) {
        fw::Object o{.name = "o" + std::to_string(i)};
        // Both objects define an event with the other. Going through a in ascending order meets 3
        // with 5 first, and 5 with 3 is then the same unordered pair, so one record with a = 3
        // remains.
        if (i == 5) o.events = {{ev_collision, 3, {1}}};
        if (i == 3) o.events = {{ev_collision, 5, {2}}};
        form_.addObject(o);
    }
    Load();
    ASSERT_EQ(g_CollisionPairCount, 1);
    EXPECT_EQ(g_CollisionPairs[0].a, 3);
    EXPECT_EQ(g_CollisionPairs[0].b, 5);
    EXPECT_EQ(g_CollisionPairs[0].objectB, Object_Lookup(5));
}

TEST_F(ObjectsTest, KeyboardListsStopAtSubKind128) {
    form_.addObject({.name = "o", .events = {{ev_keyboard, 200, {1}}, {ev_keyboard, 128, {2}}, {ev_alarm, 12, {3}}}});
    Load();
    EXPECT_NE(Object_Lookup(0)->GetEvent(ev_keyboard, 200), nullptr);  // in the table
    EXPECT_EQ(Object_GetEventList(ev_keyboard, 200)->count, 0);       // but in no list
    EXPECT_EQ(Object_GetEventList(ev_keyboard, 128)->count, 1);
    EXPECT_EQ(Object_GetEventList(ev_alarm, 12)->count, 1);
    Object_FreeEventLists();
    // Freeing drops the index array but not the list record, which can still be asked for.
    EXPECT_EQ(Object_GetEventList(ev_keyboard, 128)->indices, nullptr);
}

TEST_F(ObjectsTest, InvalidEventArgumentsAreFatal) {
    form_.addObject({.name = "o"});
    Load();
    struct Case {
        int32_t kind, subKind;
    } cases[] = {{12, 0}, {0, -1}};
    for (const Case& c : cases) {
        // The error state is global. Resetting it, and freeing the old text before dropping the
        // pointer, makes each case answer for its own message.
        g_ErrorShown = false;
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        EXPECT_EQ(Object_Lookup(0)->GetEvent(c.kind, c.subKind), nullptr);
        EXPECT_NE(LastError().find("FATAL ERROR"), std::string::npos);
        EXPECT_NE(LastError().find("Invalid event argument"), std::string::npos);
    }
    // A sub-kind that is merely larger than the table is a normal question with the answer "no
    // event". Only a bad kind or a negative sub-kind raises the error.
    EXPECT_EQ(Object_Lookup(0)->GetEvent(ev_step, 5000), nullptr);  // only past the table: no error
}

TEST_F(ObjectsTest, RecursionStopsAtDepth32) {
    form_.addObject({.name = "o", .events = {{ev_create, 0, {1}}}});
    Load();
    CInstance* self = new CInstance(0, 0, 100001, 0, true);
    int runs = 0;
    On(1, [&](CInstance* s, CInstance*) {
        ++runs;
        // The handler performs the event that called it, so nothing but the depth limit ends the
        // chain: 32 nested runs pass and the next one is refused.
        Event_Perform(s, s, ev_create, 0);
    });
    g_CurrentEventType = 7;
    Event_Perform(self, self, ev_create, 0);
    EXPECT_EQ(runs, 32);
    EXPECT_NE(LastError().find("PerformEvent recursion depth failure - check for infinite loops, check objects for "
                               "parenting"),
              std::string::npos);
    // The depth must unwind to 0 after a refusal, or later events would start nearer the limit.
    // The event type set beforehand has to come back as well.
    EXPECT_EQ(g_EventRecursionDepth, 0);
    EXPECT_EQ(g_CurrentEventType, 7);
    delete self;
}

TEST_F(ObjectsTest, PendingRoomChangeDropsMostEvents) {
    form_.addObject({.name = "plain", .events = {{ev_create, 0, {1}}, {ev_step, 0, {2}}, {ev_destroy, 0, {3}}}});
    form_.addObject({.name = "kept", .persistent = true, .events = {{ev_create, 0, {4}}, {ev_step, 0, {5}}}});
    Load();
    CRoom room;
    Run_Room = &room;
    CInstance* plain = room.AddInstance(0, 0, 0);
    CInstance* kept = room.AddInstance(0, 0, 1);
    // A value of 2 asks for a change to another room, and -1, set further down, means that none is
    // pending.
    g_RunState.newRoom = 2;
    for (CInstance* i : {plain, kept})
        for (int kind : {ev_create, ev_step, ev_destroy}) Event_Perform(i, i, kind, 0);
    // Of the five events defined, only the create event of the persistent object runs. Its step
    // event is dropped, and so are all three of the plain object, even destroy.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"h4"}));
    Calls().clear();
    // In a persistent room the destroy event of the plain object does run during a pending change,
    // unlike in the loop above.
    room.m_persistent = true;
    Event_Perform(plain, plain, ev_destroy, 0);
    Event_PerformAll(ev_step, 0);  // nothing while a change is pending
    EXPECT_EQ(Calls(), (std::vector<std::string>{"h3"}));
    Calls().clear();
    g_RunState.newRoom = -1;
    // A marked instance is passed over, so of the two step events only the one of the persistent
    // object, id 5, is left.
    plain->m_marked = true;
    Event_PerformAll(ev_step, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"h5"}));
    // The room is a local variable, so the global pointer must be cleared before the room goes out
    // of scope.
    Run_Room = nullptr;
}

TEST_F(ObjectsTest, ParentCyclesAreCut) {
    // a and b name each other, "self" names itself, and c hangs below the first cycle without
    // being part of it.
    form_.addObject({.name = "a", .parent = 1});
    form_.addObject({.name = "b", .parent = 0, .events = {{ev_step, 0, {1}}}});
    form_.addObject({.name = "self", .parent = 2});
    form_.addObject({.name = "c", .parent = 1});
    testing::internal::CaptureStdout();
    Load();
    testing::internal::GetCapturedStdout();
    // Every walk up a chain ends.
    for (int32_t i = 0; i < 4; ++i) {
        int32_t found;
        Event_Lookup(i, ev_create, 0, &found);
        EXPECT_FALSE(Object_Lookup(i)->HasAncestor(i)) << i;
    }
    EXPECT_EQ(Object_Lookup(2)->m_parent, -1);
    EXPECT_EQ(Object_Lookup(0)->m_parent, -1);  // the first link of a -> b -> a is cut
    EXPECT_EQ(Object_Lookup(1)->m_pParentObject, Object_Lookup(0));
    // Cutting one link keeps the rest usable: c still reaches b, and b still reaches a.
    EXPECT_NE(Event_Lookup(3, ev_step, 0, nullptr), nullptr);

    // Setting a parent that closes a cycle is refused.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Object_SetParent(0, 3));  // 3 -> 1 -> 0
    EXPECT_FALSE(Object_SetParent(2, 2));
    testing::internal::GetCapturedStdout();
    // A refused call leaves the old parent in place.
    EXPECT_EQ(Object_Lookup(0)->m_parent, -1);
    EXPECT_TRUE(Object_SetParent(2, 3));
    EXPECT_TRUE(Object_Lookup(2)->HasAncestor(0));
}

TEST_F(ObjectsTest, SetParentMovesInstancesBetweenAncestors) {
    form_.addObject({.name = "p1"});
    form_.addObject({.name = "p2"});
    form_.addObject({.name = "child", .parent = 0});
    form_.addObject({.name = "grandchild", .parent = 2});
    Load();
    CInstance* i = new CInstance(0, 0, 100001, 3, true);
    // An instance is counted in the recursive list of each ancestor, so one of grandchild shows up
    // in p1, two levels up.
    EXPECT_EQ(Object_Lookup(0)->m_InstancesRecursive.GetCount(), 1);
    ASSERT_TRUE(Object_SetParent(2, 1));
    EXPECT_EQ(Object_Lookup(0)->m_InstancesRecursive.GetCount(), 0);
    EXPECT_EQ(Object_Lookup(1)->m_InstancesRecursive.GetCount(), 1);
    // The child itself stays above grandchild, so its count must neither drop nor double when the
    // lists are moved.
    EXPECT_EQ(Object_Lookup(2)->m_InstancesRecursive.GetCount(), 1);
    delete i;
    EXPECT_EQ(Object_Lookup(1)->m_InstancesRecursive.GetCount(), 0);
}

// Sub-kinds that would size an event table from the file are refused as corrupt data.
struct BadSubKind {
    int32_t kind, subKind;
};
// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class BadSubKindTest : public ObjectsTest, public testing::WithParamInterface<BadSubKind> {};

TEST_P(BadSubKindTest, RefusedWithExitCode1) {
    form_.addObject({.name = "o", .events = {{GetParam().kind, GetParam().subKind, {1}}}});
    // With two objects the valid collision sub-kinds are 0 and 1, which makes the 2 in the list
    // below the first one past the end.
    form_.addObject({.name = "other"});
    image_ = form_.build();
    ASSERT_FALSE(image_.empty());
    // The load runs in a child process, so its exit doesn't end the test program. The text is
    // matched against what the child writes to stderr.
    EXPECT_EXIT(LoadImage(), testing::ExitedWithCode(1), "sub-kind");
}

INSTANTIATE_TEST_SUITE_P(Objects, BadSubKindTest,
                         testing::Values(BadSubKind{ev_step, -1}, BadSubKind{ev_keyboard, 256},
                                         BadSubKind{ev_other, 0x7FFFFFFF}, BadSubKind{ev_collision, 2},
                                         BadSubKind{ev_collision, INT32_MIN}));

TEST_F(ObjectsTest, ReferencesPastTheFileAreACorruptFile) {
    form_.addObject({.name = "o", .events = {{ev_step, 0, {1}}}});
    image_ = form_.build();
    ASSERT_FALSE(image_.empty());
    // The undamaged copy is put back before the second case, so each load sees one damaged word
    // only.
    fw::Image good = image_;
    ASSERT_TRUE(fw::SetChunkWord(image_, "OBJT", 1, 0xFFFFFF00u));  // the entry reference
    EXPECT_EXIT(LoadImage(), testing::ExitedWithCode(1), "OBJT");
    image_ = good;
    ASSERT_TRUE(fw::SetChunkWord(image_, "OBJT", 0, 0x40000000u));  // the entry count
    EXPECT_EXIT(LoadImage(), testing::ExitedWithCode(1), "OBJT");
}

}  // namespace
