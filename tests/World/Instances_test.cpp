// The instance record: defaults, the object switch, setters, copies, the saved
// layout, the id hash and the depth order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Physics/Physics_Main.h"
#include "Files/Run/Run_Step.h"
#include "Files/Variable/Variable_Main.h"
#include "WorldFixture.h"

using namespace world;

namespace {

// The fixture describes its objects in form_ before anything is loaded, so a test can add sprites
// or further objects first and then call Load(). Objects are numbered in the order they are added,
// so the next one a test adds is object 3.
class InstancesTest : public WorldTest {
protected:
    // Objects: 0 with sprite 4 and depth 10, 1 solid at depth -3, 2 using a physics circle.
    void SetUp() override {
        WorldTest::SetUp();
        form_.addObject({.name = "o_sprite", .sprite = 4, .depth = 10, .mask = 6});
        form_.addObject({.name = "o_solid", .visible = false, .solid = true, .depth = -3, .persistent = true});
        // The circle has a single shape point on purpose. PhysicsShapes expects such a shape to be
        // refused as corrupt, while its own two-point circle is accepted.
        form_.addObject({.name = "o_circle", .usesPhysics = true, .shape = 0, .shapePoints = {{2, 3}}});
    }
};

TEST_F(InstancesTest, Defaults) {
    // Four empty slots push s_two to sprite index 4, the index o_sprite names, so the instance
    // starts with a sprite that exists.
    for (int n = 0; n < 4; ++n) form_.addEmptySlot("SPRT");
    form_.addSprite({.name = "s_two", .frames = {-1, -1}});
    Load();
    // A value other than zero shows that the constructor copies the counter into the stamp. The
    // counter is a global, so the end of the test puts it back to 0.
    g_EventPassCounter = 77;
    CInstance i(12.5f, -4, 100009, 0, true);
    EXPECT_EQ(i.m_passStamp, 77u);
    EXPECT_EQ(i.m_id, 100009);
    EXPECT_EQ(i.m_spriteIndex, 4);
    EXPECT_EQ(i.m_maskIndex, 6);
    EXPECT_EQ(i.m_depth, 10);
    EXPECT_TRUE(i.m_visible);
    EXPECT_FALSE(i.m_solid);
    // Each value is widened to double so that one table can hold floats and integers. The
    // comparison is exact, which works because 12.5, -4 and the other numbers have exact float
    // forms.
    struct Field {
        const char* name;
        double value, expected;
    } fields[] = {{"x", i.m_x, 12.5},
                  {"xstart", i.m_xstart, 12.5},
                  {"xprevious", i.m_xprevious, 12.5},
                  {"ystart", i.m_ystart, -4},
                  {"image_index", i.m_imageIndex, 0},
                  {"image_speed", i.m_imageSpeed, 1},
                  {"image_xscale", i.m_imageXscale, 1},
                  {"image_yscale", i.m_imageYscale, 1},
                  {"image_alpha", i.m_imageAlpha, 1},
                  {"image_blend", static_cast<double>(i.m_imageBlend), 0xFFFFFF},
                  {"gravity_direction", i.m_gravityDirection, 270},
                  {"speed", i.m_speed, 0},
                  {"path_index", static_cast<double>(i.m_pathIndex), -1},
                  {"path_scale", i.m_pathScale, 1},
                  {"timeline_index", static_cast<double>(i.m_timelineIndex), -1},
                  {"timeline_speed", i.m_timelineSpeed, 1},
                  {"mouse state", static_cast<double>(i.m_mouseState), 2}};
    for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
    for (int a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(i.m_alarm[a], -1);
    EXPECT_TRUE(i.m_bboxDirty);
    // With a plain Load() the instance gets a variable list and no slot array. The next test
    // covers the opposite arrangement.
    EXPECT_NE(i.m_pVariables, nullptr);
    EXPECT_EQ(i.m_pSlots, nullptr);
    // The last constructor argument, true here, asks for the instance to be linked into its
    // object's list.
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 1);
    g_EventPassCounter = 0;
}

// Load(3) makes the link record ask for three slots per instance. The constructor then allocates a
// slot array in place of the variable list, and the slot checked here starts as the real number 0.
TEST_F(InstancesTest, SlotsWhenTheLinkRecordAsksForThem) {
    Load(3);
    CInstance i(0, 0, 100001, 1, false);
    EXPECT_EQ(i.m_pVariables, nullptr);
    ASSERT_NE(i.m_pSlots, nullptr);
    EXPECT_EQ(i.GetSlotCount(), 3);
    EXPECT_EQ(i.m_pSlots[2].kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(i.m_pSlots[2].real, 0.0);
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 0);  // not linked
    EXPECT_TRUE(i.m_solid);
    EXPECT_TRUE(i.m_persistent);
}

// Object -1 is stored as index 0 but with a null object pointer, and object 0's list stays empty
// even though linking was asked for. An index of 0 therefore does not prove that an instance
// belongs to object 0; m_pObject has to be looked at. A missing object such as 50 keeps its index
// and also has a null pointer.
TEST_F(InstancesTest, ObjectMinusOneAndMissingObjects) {
    Load();
    CInstance none(0, 0, 100001, -1, true);
    EXPECT_EQ(none.m_objectIndex, 0);
    EXPECT_EQ(none.m_pObject, nullptr);
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 0);
    CInstance missing(0, 0, 100002, 50, true);
    EXPECT_EQ(missing.m_objectIndex, 50);
    EXPECT_EQ(missing.m_pObject, nullptr);
}

TEST_F(InstancesTest, SetSpriteKeepsOrResetsTheImage) {
    // The empty slot takes index 0, which makes s_four sprite 1.
    form_.addEmptySlot("SPRT");
    form_.addSprite({.name = "s_four", .frames = {-1, -1, -1, -1}});
    Load();
    // Sprite 1 has four frames, so 3.7 is kept and 4.0, one past the last frame, goes back to 0. A
    // negative index such as -0.5 is left alone. Sprite 9 does not exist, so the image index
    // becomes 0 whatever it was.
    struct Case {
        int32_t sprite;
        float before, after;
    } cases[] = {{1, 3.7f, 3.7f}, {1, 4.0f, 0}, {1, -0.5f, -0.5f}, {9, 0.5f, 0}, {9, 2, 0}};
    for (const Case& c : cases) {
        // A new instance per row means that SetSprite sees a real change of sprite each time,
        // which is what marks the box dirty.
        CInstance i;
        i.m_imageIndex = c.before;
        i.m_bboxDirty = false;
        i.SetSprite(c.sprite);
        EXPECT_FLOAT_EQ(i.m_imageIndex, c.after) << c.sprite << " " << c.before;
        EXPECT_EQ(i.m_spriteIndex, c.sprite);
        EXPECT_TRUE(i.m_bboxDirty);
    }
}

// The sprite an instance has already, set again (a mirrored twin follows its owner every step):
// the frame is still brought within the sprite's frames, the box stays clean.
TEST_F(InstancesTest, SetSpriteAgainKeepsTheBoxAndResetsTheImage) {
    form_.addEmptySlot("SPRT");
    form_.addSprite({.name = "s_four", .frames = {-1, -1, -1, -1}});
    Load();
    CInstance i;
    // This first call gives the instance sprite 1, so the calls in the loop set the sprite it
    // already has.
    i.SetSprite(1);
    for (const auto& [before, after] : {std::pair{3.7f, 3.7f}, {4.0f, 0.0f}, {-0.5f, -0.5f}}) {
        i.m_imageIndex = before;
        i.m_bboxDirty = false;
        i.SetSprite(1);
        EXPECT_FLOAT_EQ(i.m_imageIndex, after) << before;
        EXPECT_FALSE(i.m_bboxDirty) << before;
    }
    // Another sprite, or none, still marks the box.
    i.m_bboxDirty = false;
    i.SetSprite(9);
    EXPECT_TRUE(i.m_bboxDirty);
    i.m_bboxDirty = false;
    // Setting the missing sprite 9 a second time marks the box again, unlike repeating sprite 1.
    // The shortcut for an unchanged sprite applies when the sprite exists.
    i.SetSprite(9);
    EXPECT_TRUE(i.m_bboxDirty);
}

TEST_F(InstancesTest, SettersMarkTheBoxOnlyOnChange) {
    CInstance i;
    // The rows share one instance and run in order. The "same" rows rely on the defaults, such as
    // scale 1, angle 0, mask -1 and position (0, 0), so each has to come before a row that changes
    // that value.
    struct Case {
        const char* name;
        std::function<void()> set;
        bool dirty;
    } cases[] = {
        {"same xscale", [&] { i.SetImageXscale(1); }, false},
        {"new xscale", [&] { i.SetImageXscale(2); }, true},
        {"same angle", [&] { i.SetImageAngle(0); }, false},
        {"new yscale", [&] { i.SetImageYscale(-1); }, true},
        {"same mask", [&] { i.SetMaskIndex(-1); }, false},
        {"new mask", [&] { i.SetMaskIndex(3); }, true},
        {"same position", [&] { i.SetPosition(0, 0); }, false},
        {"new position", [&] { i.SetPosition(0, 1); }, true},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each setter, since a mark left by the previous row would hide
        // a setter that fails to set it.
        i.m_bboxDirty = false;
        c.set();
        EXPECT_EQ(i.m_bboxDirty, c.dirty) << c.name;
    }
    // Alarm numbers outside the range are ignored on writing and read as -1. Number 11 is the last
    // valid one, and its -1 also shows that the write to 12 did not spill into it.
    i.SetAlarm(3, 9);
    i.SetAlarm(12, 5);
    i.SetAlarm(-1, 5);
    EXPECT_EQ(i.GetAlarm(3), 9);
    EXPECT_EQ(i.GetAlarm(12), -1);
    EXPECT_EQ(i.GetAlarm(-1), -1);
    EXPECT_EQ(i.GetAlarm(11), -1);
    // Path positions are clamped to the range 0 to 1, so 1.5 is stored as 1 and -0.2 as 0.
    i.SetPathPosition(1.5f);
    EXPECT_EQ(i.m_pathPosition, 1.0f);
    i.SetPathPosition(-0.2f);
    EXPECT_EQ(i.m_pathPosition, 0.0f);
    i.SetPathPositionPrevious(0.25f);
    EXPECT_EQ(i.m_pathPositionPrevious, 0.25f);
}

// The test pins the byte offsets of the saved record, then loads the record and saves it again to
// prove that nothing is lost. Moving, adding or resizing a saved field breaks these offsets and
// makes existing saves unreadable.
TEST_F(InstancesTest, SavedLayoutIsFieldExact) {
    Load();
    CInstance i(3, 4, 100123, 1, true);
    i.m_imageBlend = 0xFFFFFF;
    i.m_imageAngle = 33.5f;
    // Four different numbers are used so that a swapped pair of box edges shows up in the offset
    // checks below.
    i.m_bboxLeft = 1;
    i.m_bboxTop = 2;
    i.m_bboxRight = 3;
    i.m_bboxBottom = 4;
    i.m_bboxDirty = false;  // the box as given is the saved one
    i.SetAlarm(11, 40);
    i.m_pathXStart = 7.25f;
    i.m_timelineLoop = true;
    i.m_outsideRoom = true;
    i.m_depth = -2.5f;
    // The buffer starts at 16 bytes while the record reaches at least byte 256, so saving has to
    // grow it. The data pointer is fetched after Serialise because growing may move the memory.
    Buffer_Standard b(16, BUFFER_GROW, 1);
    i.Serialise(&b);
    const uint8_t* d = static_cast<const uint8_t*>(b.GetData());
    // The helpers copy four bytes out with memcpy, which avoids reading the byte buffer through a
    // pointer of another type. The values come out in the machine's own byte order.
    auto word = [&](int offset) {
        int32_t v;
        std::memcpy(&v, d + offset, 4);
        return v;
    };
    auto real = [&](int offset) {
        float v;
        std::memcpy(&v, d + offset, 4);
        return v;
    };
    EXPECT_EQ(word(0), 100123);
    EXPECT_EQ(word(8), 1);
    EXPECT_EQ(real(32), 33.5f);
    EXPECT_EQ(static_cast<uint32_t>(word(40)), 0xFFFFFFu);
    EXPECT_EQ(real(48), -2.5f);
    // The saved order differs from the order the fields were set in: left 1, right 3, top 2,
    // bottom 4.
    EXPECT_EQ(word(108), 1);  // left, right, top, bottom
    EXPECT_EQ(word(112), 3);
    EXPECT_EQ(word(116), 2);
    EXPECT_EQ(word(120), 4);
    EXPECT_EQ(word(128), 1);  // solid
    EXPECT_EQ(word(180), 40);
    EXPECT_EQ(real(216), 7.25f);
    EXPECT_EQ(word(244), 1);
    EXPECT_EQ(word(248), 1);
    EXPECT_EQ(word(252), 0);  // the empty variable list's count

    // The buffer is rewound because saving left its position at the end of the record. The
    // instance read back starts without an object, so its object pointer and its place in object
    // 1's list must come from Deserialise.
    b.Seek(0, 0);
    CInstance back(0, 0, 0, -1, false);
    ASSERT_TRUE(back.Deserialise(&b, true));
    back.m_bboxDirty = false;  // keep the box as read (it was made up above)
    Buffer_Standard again(16, BUFFER_GROW, 1);
    back.Serialise(&again);
    // The sizes are compared first and stop the test if they differ, so memcmp cannot read past
    // the shorter buffer.
    ASSERT_EQ(again.m_UsedSize, b.m_UsedSize);
    EXPECT_EQ(std::memcmp(again.GetData(), b.GetData(), static_cast<size_t>(b.m_UsedSize)), 0);
    EXPECT_EQ(back.m_pObject, Object_Lookup(1));
    // Two instances are counted because the original is still linked and Deserialise was asked to
    // link the one it filled.
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 2);

    // A buffer of 100 bytes ends inside the fixed fields, so loading has to report failure.
    Buffer_Standard shortRecord(100, BUFFER_FIXED, 1);
    EXPECT_FALSE(back.Deserialise(&shortRecord, false));
}

// A dirty bounding box is recomputed before it is saved: the record carries the
// box of the instance as it is, not a stale one.
TEST_F(InstancesTest, SavedBoundingBoxIsRecomputedWhenDirty) {
    Load();
    CInstance i(10, 20, 100124, 1, true);
    // The box at (10, 20) is computed first, as the stale box that a save without recomputing
    // would write.
    Compute_BoundingBox(&i);
    const int32_t at10[4] = {i.m_bboxLeft, i.m_bboxRight, i.m_bboxTop, i.m_bboxBottom};
    i.SetPosition(50.5f, -7);  // moves the box and marks it dirty
    ASSERT_TRUE(i.m_bboxDirty);
    Buffer_Standard b(16, BUFFER_GROW, 1);
    i.Serialise(&b);
    EXPECT_FALSE(i.m_bboxDirty);
    // Serialise has just recomputed the box in the instance itself, so these are the new edges.
    // They are listed in saved order to match the offsets: k = 0 reads left at 108 and k = 3 reads
    // bottom at 120.
    const int32_t fresh[4] = {i.m_bboxLeft, i.m_bboxRight, i.m_bboxTop, i.m_bboxBottom};
    const uint8_t* d = static_cast<const uint8_t*>(b.GetData());
    for (int k = 0; k < 4; ++k) {
        int32_t saved;
        std::memcpy(&saved, d + 108 + 4 * k, 4);
        EXPECT_EQ(saved, fresh[k]) << k;
    }
    // The saved box equalling the instance's box proves little if neither moved. These two checks
    // show that left and top really changed after the move from (10, 20) to (50.5, -7).
    EXPECT_NE(fresh[0], at10[0]);
    EXPECT_NE(fresh[2], at10[2]);
}

// Saved slot counts against the instance's: extra values are read and dropped,
// missing ones leave the slots as they were.
TEST_F(InstancesTest, SlotCountMismatch) {
    Load(2);
    struct Case {
        int stored;
    } cases[] = {{2}, {4}, {1}};
    for (const Case& c : cases) {
        // The link record decides how many slots a new instance gets, so changing it between the
        // two constructions imitates a save made with another number of variables.
        link_.instanceSlots = c.stored;
        CInstance saved(0, 0, 100001, 0, false);
        for (int k = 0; k < c.stored; ++k) Value_SetReal(&saved.m_pSlots[k], 10 + k);
        Buffer_Standard b(16, BUFFER_GROW, 1);
        saved.Serialise(&b);
        // The marker follows the record directly. Reading it back after the load shows that
        // exactly the stored number of values was consumed, whether or not they fitted.
        int32_t marker = 0x5EED;
        b.WriteBlock(&marker, 4, 1);
        b.Seek(0, 0);

        link_.instanceSlots = 2;
        CInstance loaded(0, 0, 0, -1, false);
        // The 99 shows whether slot 1 was written. With one stored value it stays 99; with two or
        // four it becomes 11, and of the four the values 12 and 13 are dropped.
        Value_SetReal(&loaded.m_pSlots[1], 99);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(loaded.Deserialise(&b, false)) << c.stored;
        std::string out = testing::internal::GetCapturedStdout();
        // The warning must appear exactly when the counts differ, and the load still succeeds in
        // that case.
        EXPECT_EQ(out.find("WARNING! game_load variable mismatch - unpredictable results!") != std::string::npos,
                  c.stored != 2);
        EXPECT_EQ(loaded.m_pSlots[0].real, 10);
        EXPECT_EQ(loaded.m_pSlots[1].real, c.stored >= 2 ? 11 : 99);
        int32_t after = 0;
        b.ReadBlock(&after, 4, 1);
        EXPECT_EQ(after, marker) << c.stored;  // what follows stays in step
    }
}

// The two objects added here become numbers 3 and 4. The cases cover a circle with too few points,
// a circle with even and with uneven scales, and a mirrored polygon.
TEST_F(InstancesTest, PhysicsShapes) {
    form_.addObject({.name = "o_box", .usesPhysics = true, .shape = 1, .shapePoints = {{0, 0}, {10, 0}, {10, 5}}});
    form_.addObject({.name = "o_round", .usesPhysics = true, .shape = 0, .shapePoints = {{2, 3}, {8, 0}}});
    Load();
    struct Case {
        int32_t object;
        float xscale, yscale;
        bool ok;
        const char* message;
    } cases[] = {
        {2, 1, 1, false, "Corrupt shape data for o_circle\n"},
        {4, 2, 2, true, nullptr},
        {4, 2, 1, true, "Image scale for physics object using circle collision should not vary across axes: o_round\n"},
        {3, 1, -1, true, nullptr},
    };
    for (const Case& c : cases) {
        // The last error is a global kept between calls. It is freed and cleared so that each row
        // sees only its own message, and the null keeps the freed pointer from being used again.
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
        CInstance i(0, 0, 100001, c.object, false);
        i.m_imageXscale = c.xscale;
        i.m_imageYscale = c.yscale;
        CPhysicsFixture fixture;
        float ox, oy;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(i.SetupPhysicsFixture(&fixture, 0.5f, &ox, &oy), c.ok) << c.object;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(LastError(), c.message ? c.message : "") << c.object;
        // Point one is the circle's centre and the x of point two its radius. At scale 2 the
        // radius is 8 * 0.5 * 2 = 8 and the offset (-4, -6), which the 0.5 factor does not touch.
        // Uneven scales give a message but still succeed, with the image scale taken as 1: radius
        // 4, offset (-2, -3).
        if (c.object == 4) {
            float k = c.xscale == c.yscale ? c.xscale : 1;
            EXPECT_FLOAT_EQ(fixture.m_circle.m_radius, 8 * 0.5f * k);
            EXPECT_FLOAT_EQ(ox, -2 * k);
            EXPECT_FLOAT_EQ(oy, -3 * k);
        }
        // Negating one axis flips the winding of a polygon, and reversing the points restores it.
        // The last point (10, 5) therefore comes first, as (10 * 0.5, 5 * 0.5 * -1) = (5, -2.5).
        if (c.object == 3) {  // mirrored: the points in reverse order
            ASSERT_EQ(fixture.m_points.size(), 3u);
            EXPECT_FLOAT_EQ(fixture.m_points[0].x, 5);
            EXPECT_FLOAT_EQ(fixture.m_points[0].y, -2.5f);
        }
    }
}

// CopyFrom takes the id, position, alarms, solid flag and variables. The pass stamp stays the
// copy's own, and the mouse state is 2 rather than the source's 1. With true as the second
// argument the copy is also linked into the source's object, hence the count of 2.
TEST_F(InstancesTest, CopyFromTakesTheStateButNotTheStamp) {
    Load();
    CInstance source(5, 6, 100001, 1, true);
    source.m_passStamp = 9;
    source.SetAlarm(2, 8);
    source.m_mouseState = 1;
    Value v;
    Value_SetReal(&v, 3);
    source.m_pVariables->Set(100000, -1, &v);  // ARRAY_INDEX_NONE
    CInstance copy(0, 0, 0, -1, false);
    copy.m_passStamp = 4;
    copy.CopyFrom(&source, true);
    EXPECT_EQ(copy.m_id, 100001);
    EXPECT_EQ(copy.m_x, 5);
    EXPECT_EQ(copy.m_alarm[2], 8);
    EXPECT_EQ(copy.m_passStamp, 4u);
    EXPECT_EQ(copy.m_mouseState, 2);
    EXPECT_TRUE(copy.m_solid);
    EXPECT_TRUE(copy.m_pVariables->Exists(100000));
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 2);
}

// Lower depths come first and equal depths keep their order of insertion. Inserting 10, 0, 10, -5
// gives -5, 0, 10, 10, with the first instance of depth 10 ahead of the third inserted.
TEST_F(InstancesTest, DepthOrderIsStable) {
    Load();
    InstanceList list;
    CInstance is[4];
    float depths[] = {10, 0, 10, -5};
    for (int k = 0; k < 4; ++k) {
        is[k].m_depth = depths[k];
        InstanceList_InsertByDepth(&list, &is[k]);
    }
    std::vector<CInstance*> order;
    for (CInstance* i = list.m_pFirst; i; i = i->m_pNext) order.push_back(i);
    EXPECT_EQ(order, (std::vector<CInstance*>{&is[3], &is[1], &is[0], &is[2]}));
    EXPECT_EQ(list.m_Count, 4);
    EXPECT_EQ(list.m_pLast, &is[2]);
    // Unlinking the head must move m_pFirst on to the next instance and lower the count.
    InstanceList_Unlink(&list, &is[3]);
    EXPECT_EQ(list.m_pFirst, &is[1]);
    EXPECT_TRUE(InstanceList_Contains(&list, &is[2]));
    EXPECT_EQ(list.m_Count, 3);
}

// Inserts land after every instance of a lower or equal depth, whichever end the
// place is nearer to; the back links, the last instance and the count agree.
TEST(InstanceDepthOrder, InsertsMatchAStableSortByDepth) {
    const std::vector<std::vector<float>> cases = {
        {},
        {0, 0, 0, 0, 0},
        {1, 2, 3, 4, 5},
        {5, 4, 3, 2, 1},
        {3, -1, 3, 7, -1, 3, 0, 7, 2},
        {0, 100, 0, -100, 100, 0, 50, -100},
    };
    for (const std::vector<float>& depths : cases) {
        // The vector gets its full size at once and is not resized afterwards, because the list
        // and the expected order hold pointers to its elements.
        std::vector<CInstance> is(depths.size());
        InstanceList list;
        for (size_t k = 0; k < depths.size(); ++k) {
            is[k].m_depth = depths[k];
            InstanceList_InsertByDepth(&list, &is[k]);
        }
        std::vector<CInstance*> expected;
        for (CInstance& i : is) expected.push_back(&i);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const CInstance* a, const CInstance* b) { return a->m_depth < b->m_depth; });
        std::vector<CInstance*> forward, backward;
        for (CInstance* i = list.m_pFirst; i; i = i->m_pNext) forward.push_back(i);
        // The walk from the tail goes through m_pPrev and is then reversed, so a wrong back link
        // is caught even when the forward order is right.
        for (CInstance* i = list.m_pLast; i; i = i->m_pPrev) backward.push_back(i);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, expected) << testing::PrintToString(depths);
        EXPECT_EQ(backward, expected) << testing::PrintToString(depths);
        EXPECT_EQ(list.m_Count, static_cast<int32_t>(depths.size()));
    }
}

// Runs of inserts at one depth go in after the previous insert without a
// walk; mixed with other depths and with removals (of the previous insert
// too) the list still equals a stable sort by depth of what it holds.
TEST(InstanceDepthOrder, RunsAndRemovalsKeepTheStableOrder) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<CInstance> is(2000);
    InstanceList list;
    std::vector<CInstance*> held;  // in insertion order
    for (size_t k = 0; k < is.size(); ++k) {
        is[k].m_depth = static_cast<float>(static_cast<int>(random() % 5) - 2);
        if (k % 3 == 0) is[k].m_depth = 1;  // runs of one depth between the others
        InstanceList_InsertByDepth(&list, &is[k]);
        held.push_back(&is[k]);
        if (random() % 4 == 0) {
            // The newest, or any other held instance, leaves.
            size_t at = random() % 2 ? held.size() - 1 : random() % held.size();
            // About one insert in four is followed by a removal, and half of those pick the newest
            // instance, the one the next insert would otherwise start from. The held vector must
            // drop the same instance, or the expected order no longer matches.
            InstanceList_Unlink(&list, held[at]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    std::vector<CInstance*> expected = held;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const CInstance* a, const CInstance* b) { return a->m_depth < b->m_depth; });
    std::vector<CInstance*> forward, backward;
    for (CInstance* i = list.m_pFirst; i; i = i->m_pNext) forward.push_back(i);
    for (CInstance* i = list.m_pLast; i; i = i->m_pPrev) backward.push_back(i);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, expected);
    EXPECT_EQ(backward, expected);
    EXPECT_EQ(list.m_Count, static_cast<int32_t>(held.size()));
    for (CInstance* i : held) EXPECT_TRUE(InstanceList_Contains(&list, i));
}

// Depth inserts, removals, moves to another depth and plain appends, checked
// after every one against the walk the list was first kept by: the last
// insert tried first, else the last instance from the tail whose depth is not
// greater. Depths of one value (0 and -0 among them) make long runs; a depth
// that is not a number, or an append out of order, leaves a list whose place
// for the next insert only that walk defines.
TEST(InstanceDepthOrder, EveryChangeKeepsTheWalksOrder) {
    struct Case {
        uint32_t seed;
        int depths;       // distinct depths drawn from
        bool notANumber;  // some inserts at NaN
        bool appends;     // some instances appended at the end whatever their depth
    };
    const Case cases[] = {
        {1, 3, false, false}, {2, 40, false, false}, {3, 6, true, false}, {4, 6, false, true}, {5, 12, true, true}};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        std::vector<CInstance> is(600);
        InstanceList list;
        std::vector<CInstance*> model, out;  // model: the list as the walk keeps it; out: not in the list
        // The model's copy of the list's remembered place: the last inserted instance, or the one
        // before it after that instance was removed.
        CInstance* hint = nullptr;
        for (CInstance& i : is) out.push_back(&i);
        // The caller must check that the vector is not empty, since a size of 0 would make the
        // remainder undefined.
        auto pick = [&](std::vector<CInstance*>& from) {
            const size_t k = random() % from.size();
            CInstance* i = from[k];
            from.erase(from.begin() + std::ptrdiff_t(k));
            return i;
        };
        // With 3 depths the values are -1, 0 and 1. About half of the zeros become -0, which
        // compares equal to 0 and so belongs to the same run. Each return gives a float, as a
        // lambda with a deduced return type needs.
        auto depth = [&] {
            if (c.notANumber && random() % 25 == 0) return NAN;
            const float d = float(int(random() % uint32_t(c.depths)) - c.depths / 2);
            return d == 0 && random() % 2 ? -0.0f : d;
        };
        // The place is worked out in the model before the real list changes, using m_sortedDepth,
        // the depth an instance was placed by. A NaN depth fails both comparisons, so it goes to
        // the end. A NaN already in the list likewise stops the walk from the tail, and the new
        // instance lands behind it.
        auto insert = [&](CInstance* i, float d) {
            i->m_depth = d;
            auto at = std::find(model.begin(), model.end(), hint);
            size_t place = model.size();
            // The place after the hint is right when the hint's depth is not greater and the next
            // instance, if there is one, is deeper. A null hint ends the test at once, so the
            // iterator past the end is not advanced.
            if (hint && hint->m_sortedDepth <= d && (at + 1 == model.end() || (*(at + 1))->m_sortedDepth > d)) {
                place = size_t(at - model.begin()) + 1;
            } else {
                while (place > 0 && model[place - 1]->m_sortedDepth > d) --place;
            }
            model.insert(model.begin() + std::ptrdiff_t(place), i);
            hint = i;
            InstanceList_InsertByDepth(&list, i);
        };
        auto unlink = [&](CInstance* i) {
            auto at = std::find(model.begin(), model.end(), i);
            // The hint has to move to its predecessor before the erase, while the iterator still
            // points at the removed instance. Removing the first instance leaves no hint.
            if (hint == i) hint = at == model.begin() ? nullptr : *(at - 1);
            model.erase(at);
            InstanceList_Unlink(&list, i);
        };
        for (int op = 0; op < 4000; ++op) {
            // Of ten draws, four insert, two remove, three change a depth and one appends. A
            // branch whose source is empty falls through to the next: once every instance is in
            // the list, a draw meant to insert removes one instead.
            const uint32_t kind = random() % 10;
            if (kind < 4 && !out.empty()) {
                insert(pick(out), depth());
            } else if (kind < 6 && !model.empty()) {
                CInstance* i = model[random() % model.size()];
                unlink(i);
                out.push_back(i);
            } else if (kind < 9 && !model.empty()) {  // a depth change: out and in again
                CInstance* i = model[random() % model.size()];
                unlink(i);
                insert(i, depth());
            } else if (c.appends && !out.empty()) {
                CInstance* i = pick(out);
                // An append leaves the hint alone, so the next insert still tries the place after
                // the last real insert.
                model.push_back(i);
                InstanceList_Append(&list, i);
            }
            std::vector<CInstance*> forward, backward;
            for (CInstance* i = list.m_pFirst; i; i = i->m_pNext) forward.push_back(i);
            for (CInstance* i = list.m_pLast; i; i = i->m_pPrev) backward.push_back(i);
            std::reverse(backward.begin(), backward.end());
            // The order is checked after each change and the test stops at the first difference,
            // because later ones would only follow from it. The seed and the change number say
            // where to look.
            ASSERT_EQ(forward, model) << "case " << c.seed << ", change " << op;
            ASSERT_EQ(backward, model) << "case " << c.seed << ", change " << op;
            ASSERT_EQ(list.m_Count, static_cast<int32_t>(model.size()));
        }
    }
}

// Ids 512 apart share a bucket: 100000 & 511 and 100512 & 511 are both 160. The test checks that a
// lookup tells such ids apart and that removing one leaves the other reachable.
TEST_F(InstancesTest, IdHashBuckets) {
    CInstance a, b;
    // a and b are local objects, so the hash is told to keep its values when entries are removed.
    // The final clear keeps the global hash from pointing at them after the test.
    InstanceIdHash_Insert(100000, &a);
    InstanceIdHash_Insert(100000 + 512, &b);
    EXPECT_EQ(Instance_Lookup(100000), &a);
    EXPECT_EQ(Instance_Lookup(100512), &b);
    EXPECT_EQ(Instance_Lookup(-5), nullptr);
    EXPECT_FALSE(InstanceIdHash_Remove(&InstanceIdHash, 100001, HASH_KEEP_VALUES));
    EXPECT_EQ(InstanceIdHash.GetCount(), 2);
    InstanceIdHashIterator it = InstanceIdHash_Begin(&InstanceIdHash);
    EXPECT_EQ(it.bucket, 100000 & 511);
    // Both entries are in one bucket, so the next step finds no further bucket and ends with
    // bucket -1 and a null node.
    InstanceIdHash_NextBucket(&it);
    EXPECT_EQ(it.bucket, -1);
    EXPECT_EQ(it.node, nullptr);
    EXPECT_TRUE(InstanceIdHash_Remove(&InstanceIdHash, 100000, HASH_KEEP_VALUES));
    EXPECT_EQ(Instance_Lookup(100512), &b);
    InstanceIdHash_Clear(&InstanceIdHash, HASH_KEEP_VALUES);
    EXPECT_EQ(InstanceIdHash.GetCount(), 0);
}

// ChangeObject updates the instance's own fields at once but leaves the lists as they are until
// Relink. The object lists and the room's depth order therefore still show the old state in
// between.
TEST_F(InstancesTest, ObjectChangeWaitsForTheRelink) {
    Load();
    CRoom room;
    Run_Room = &room;
    CInstance* i = room.AddInstance(0, 0, 0);     // depth 10
    CInstance* other = room.AddInstance(0, 0, 0);  // depth 10, after i
    i->ChangeObject(1);
    // The second, identical call must not queue the instance twice; both pending lists still hold
    // one entry.
    i->ChangeObject(1);
    EXPECT_EQ(PendingObjectChanges.GetCount(), 1);
    EXPECT_EQ(PendingDepthChanges.GetCount(), 1);
    EXPECT_EQ(i->m_objectIndex, 1);
    EXPECT_EQ(i->m_depth, -3);
    EXPECT_TRUE(i->m_solid);
    // Until the relink the old object's list still holds it.
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 2);
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 0);
    EXPECT_EQ(room.m_Active.m_pFirst, i);
    i->Relink();
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 1);
    EXPECT_EQ(Object_Lookup(1)->m_Instances.GetCount(), 1);
    EXPECT_EQ(room.m_Active.m_pFirst, i);  // depth -3 comes first
    // m_sortedDepth follows m_depth when the instance is placed again, so here it shows that
    // Relink really moved it.
    EXPECT_EQ(i->m_sortedDepth, -3);

    // Deleted before the relink: nothing is left pointing at it.
    other->ChangeObject(1);
    room.DeleteInstance(other);
    EXPECT_EQ(Object_Lookup(0)->m_Instances.GetCount(), 0);
    EXPECT_EQ(PendingObjectChanges.GetCount(), 1);  // i only
    // Relink does not take the instance off the pending lists. They are globals, as is Run_Room,
    // so the test empties them and clears the room pointer before the local room goes away.
    PendingObjectChanges.Clear();
    PendingDepthChanges.Clear();
    Run_Room = nullptr;
}

}  // namespace
