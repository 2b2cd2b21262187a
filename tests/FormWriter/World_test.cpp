// Objects with their events, rooms with their layers, views, instances and tiles, paths and
// timelines, record by record.
#include <gtest/gtest.h>

#include "FormReader.h"
#include "FormWriter.h"

using namespace formwriter;

namespace {

// The code index of an event record {sub-kind, action count, action references}: word 8 of the
// first action record.
int32_t FirstActionCode(const FormReader& r, uint32_t record) {
    // This is an EXPECT because gtest's ASSERT macros need a function that returns void. The next
    // line therefore runs even when the count is zero, so pass records known to have an action.
    EXPECT_GE(r.word(record, 1), 1u);
    return r.iword(r.word(record, 2), 8);
}

// One bytecode version and the word index of the count of event kinds in its object entry, which
// moves with the physics words and shape points before it.
struct ObjectCase {
    int version;
    uint32_t kindsWord;  // where K stands
};

class ObjectsByVersion : public testing::TestWithParam<ObjectCase> {};

}  // namespace

// One object is written for each version and read back in file order: the common words, the
// physics words that version has, the shape points, then the kind count followed by one table
// address per kind.
TEST_P(ObjectsByVersion, EntryWordsAndEventTable) {
    const ObjectCase& c = GetParam();
    Form f;
    f.header().bytecodeVersion = static_cast<uint8_t>(c.version);
    f.addEmptySlot("OBJT");
    int obj = f.addObject({.name = "o_player",
                           .sprite = 4,
                           .visible = false,
                           .solid = true,
                           .depth = -10,
                           .persistent = true,
                           .parent = 7,
                           .mask = 5,
                           .usesPhysics = true,
                           .sensor = true,
                           .shape = 2,
                           .density = 1.5f,
                           .restitution = 0.25f,
                           .group = 3,
                           .linearDamping = 0.5f,
                           .angularDamping = 0.75f,
                           .friction = 0.125f,
                           .awake = false,
                           .kinematic = true,
                           .shapePoints = {{1, 2}, {3, 4}},
                           .events = {{ev_step, 2, {11}},
                                      {ev_create, 0, {10, 99}},
                                      {ev_step, 0, {12}},
                                      {ev_keyrelease, 200, {13}},
                                      {11, 1, {14}}}});
    EXPECT_EQ(obj, 1);
    Image image = f.build();
    FormReader r(image);
    auto slots = r.table(r.at("OBJT"));
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0], 0u);
    uint32_t e = slots[1];
    EXPECT_EQ(r.strAt(e), "o_player");
    EXPECT_EQ(r.words(e, 1, 7), (std::vector<int32_t>{4, 0, 1, -10, 1, 7, 5}));
    if (c.version >= 6) {
        EXPECT_EQ(r.word(e, 8), 1u);
        EXPECT_EQ(r.word(e, 9), 1u);
        EXPECT_EQ(r.word(e, 10), 2u);
        EXPECT_EQ(r.f32(e + 4 * 11), 1.5f);
        EXPECT_EQ(r.f32(e + 4 * 12), 0.25f);
        EXPECT_EQ(r.word(e, 13), 3u);
        EXPECT_EQ(r.f32(e + 4 * 14), 0.5f);
        EXPECT_EQ(r.f32(e + 4 * 15), 0.75f);
        // The point count stays in word 16 even from version 9 on, when three more words come
        // between it and the points.
        EXPECT_EQ(r.word(e, 16), 2u);
        uint32_t points = 17;
        if (c.version >= 9) {
            EXPECT_EQ(r.f32(e + 4 * 17), 0.125f);
            EXPECT_EQ(r.word(e, 18), 0u);
            EXPECT_EQ(r.word(e, 19), 1u);
            points = 20;
        }
        EXPECT_EQ(r.f32(e + 4 * points), 1.0f);
        // A point is two floats, so (1, 2) and (3, 4) fill four words and the last y is at points
        // + 3.
        EXPECT_EQ(r.f32(e + 4 * (points + 3)), 4.0f);
    }
    ASSERT_EQ(r.word(e, c.kindsWord), 12u);
    std::vector<uint32_t> kinds;
    for (int k = 0; k < 12; ++k) kinds.push_back(r.word(e, c.kindsWord + 1 + k));
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(testing::Message() << "kind " << k);
        // A kind without events still has a table, with count zero, so its address can be followed
        // like the others.
        auto events = r.table(kinds[k]);
        switch (k) {
            case ev_create:
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(r.iword(events[0], 0), 0);
                EXPECT_EQ(r.word(events[0], 1), 2u);
                EXPECT_EQ(FirstActionCode(r, events[0]), 10);
                EXPECT_EQ(r.iword(r.word(events[0], 3), 8), 99);
                break;
            // The events were given with their kinds mixed. They are gathered by kind but not
            // sorted by sub-kind, so 2 stays before 0.
            case ev_step:
                ASSERT_EQ(events.size(), 2u);
                EXPECT_EQ(r.iword(events[0], 0), 2);  // in the order given
                EXPECT_EQ(FirstActionCode(r, events[0]), 11);
                EXPECT_EQ(r.iword(events[1], 0), 0);
                EXPECT_EQ(FirstActionCode(r, events[1]), 12);
                break;
            case ev_keyrelease:
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(r.iword(events[0], 0), 200);
                EXPECT_EQ(FirstActionCode(r, events[0]), 13);
                break;
            case 11:
                ASSERT_EQ(events.size(), 1u);
                EXPECT_EQ(FirstActionCode(r, events[0]), 14);
                break;
            default:
                EXPECT_TRUE(events.empty());
        }
    }
}

// Without physics words K stands at word 8; version 6 adds words 8-16 and the points, 9 adds 17-19.
INSTANTIATE_TEST_SUITE_P(Versions, ObjectsByVersion,
                         testing::Values(ObjectCase{5, 8}, ObjectCase{6, 17 + 4}, ObjectCase{8, 17 + 4},
                                         ObjectCase{9, 20 + 4}, ObjectCase{14, 20 + 4}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

// With twelve kinds counted from 0, 11 is the highest and 12 the first value refused. The refusal
// shows as index -1 and a text from error().
TEST(Objects, EventKindOutOfRangeIsRefused) {
    Form f;
    EXPECT_EQ(f.addObject({.name = "o", .events = {{12, 0, {0}}}}), -1);
    EXPECT_NE(f.error(), "");
}

// The fixed entry is read first, then the four list addresses in words 10 to 13 are followed to
// the backgrounds, views, instances and tiles. Some records are left untouched so that their
// defaults are checked as well.
TEST(Rooms, EntryAndLists) {
    Form f;
    Room room{.name = "room_game",
              .caption = "Caption",
              .width = 800,
              .height = 600,
              .speed = 60,
              .persistent = true,
              .colour = 0x112233,
              .showColour = false,
              .code = 5,
              .flags = RoomFlag::ViewsEnabled | RoomFlag::NoClearWindow,
              .physics = true,
              .gravityX = 9.8f,
              .gravityY = -2.5f,
              .pixelToMetre = 0.05f,
              .instances = {{.x = 10, .y = -3, .object = 2, .id = 100100, .code = 7, .xscale = 2,
                             .yscale = 3, .colour = 0x80FFFFFF, .angle = 45},
                            {.x = 1, .object = 0, .source = "y = 2;"}},
              .tiles = {{.x = 5, .y = 6, .background = 1, .left = 16, .top = 32, .width = 8,
                         .height = 4, .depth = 1000, .xscale = 0.5f, .colour = 0x7F00FF00}}};
    room.backgrounds[0] = {.visible = true, .background = 3, .x = 4, .y = 5, .tileV = false,
                           .hspeed = -1, .vspeed = 2, .stretch = true};
    room.views[7] = {.visible = true, .xview = 1, .yview = 2, .wview = 320, .hview = 240, .xport = 3,
                     .yport = 4, .wport = 640, .hport = 480, .hborder = 5, .vborder = 6, .hspeed = 7,
                     .vspeed = 8, .object = 100100};
    f.addRoom(room);
    Image image = f.build();
    FormReader r(image);
    auto rooms = r.table(r.at("ROOM"));
    ASSERT_EQ(rooms.size(), 1u);
    uint32_t e = rooms[0];
    EXPECT_EQ(r.strAt(e), "room_game");
    EXPECT_EQ(r.strAt(e + 4), "Caption");
    // The last two values are the code index and the joined flags, which both happen to be 5.
    EXPECT_EQ(r.words(e, 2, 8), (std::vector<int32_t>{800, 600, 60, 1, 0x112233, 0, 5, 5}));
    EXPECT_EQ(r.words(e, 14, 5), (std::vector<int32_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(r.f32(e + 4 * 19), 9.8f);
    EXPECT_EQ(r.f32(e + 4 * 20), -2.5f);
    EXPECT_EQ(r.f32(e + 4 * 21), 0.05f);
    EXPECT_EQ(r.word(e, 10), e + 4 * 22) << "the background list follows the entry";

    auto backgrounds = r.table(r.word(e, 10));
    // Only one background was filled in, yet eight records of 10 words are written. An untouched
    // one has -1 as its background and 1 in words 5 and 6.
    ASSERT_EQ(backgrounds.size(), 8u);
    EXPECT_EQ(r.words(backgrounds[0], 0, 10), (std::vector<int32_t>{1, 0, 3, 4, 5, 1, 0, -1, 2, 1}));
    EXPECT_EQ(r.words(backgrounds[1], 0, 10), (std::vector<int32_t>{0, 0, -1, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(backgrounds[1], backgrounds[0] + 40);

    auto views = r.table(r.word(e, 11));
    ASSERT_EQ(views.size(), 8u);
    EXPECT_EQ(r.words(views[7], 0, 14), (std::vector<int32_t>{1, 1, 2, 320, 240, 3, 4, 640, 480, 5, 6, 7, 8, 100100}));
    // An untouched view is not all zero: it is 640 by 480 in both room and port, with borders of
    // 32 and -1 for the speeds and the object.
    EXPECT_EQ(r.words(views[0], 0, 14), (std::vector<int32_t>{0, 0, 0, 640, 480, 0, 0, 640, 480, 32, 32, -1, -1, -1}));
    EXPECT_EQ(views[1], views[0] + 56);

    auto instances = r.table(r.word(e, 12));
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[1], instances[0] + 36);
    EXPECT_EQ(r.words(instances[0], 0, 5), (std::vector<int32_t>{10, -3, 2, 100100, 7}));
    EXPECT_EQ(r.f32(instances[0] + 20), 2.0f);
    EXPECT_EQ(r.f32(instances[0] + 24), 3.0f);
    EXPECT_EQ(r.word(instances[0], 7), 0x80FFFFFFu);
    EXPECT_EQ(r.f32(instances[0] + 32), 45.0f);
    // The second instance was given no id and gets the number after the first one's 100100.
    EXPECT_EQ(r.iword(instances[1], 3), 100101);
    // Word 4 is a code index in the first instance but a string reference in this one, which came
    // with source text instead.
    EXPECT_EQ(r.strAt(instances[1] + 16), "y = 2;");
    EXPECT_EQ(r.f32(instances[1] + 20), 1.0f);
    EXPECT_EQ(r.word(instances[1], 7), 0xFFFFFFFFu);

    auto tiles = r.table(r.word(e, 13));
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(r.words(tiles[0], 0, 9), (std::vector<int32_t>{5, 6, 1, 16, 32, 8, 4, 1000, 10000001}));
    EXPECT_EQ(r.f32(tiles[0] + 36), 0.5f);
    EXPECT_EQ(r.f32(tiles[0] + 40), 1.0f);
    EXPECT_EQ(r.word(tiles[0], 11), 0x7F00FF00u);
    // The tile list is a count, one address and one record of 12 words, so 4 + 4 + 48 bytes bring
    // it exactly to the chunk's end.
    EXPECT_EQ(r.word(e, 13) + 8 + 48, r.chunk("ROOM").content + r.chunk("ROOM").size);
}

// In version 5 the room entry ends after word 13, so the background list starts 4 * 14 = 56 bytes
// in, and the physics flag set here adds no words.
TEST(Rooms, OldVersionHasNoPhysicsWordsAndEmptyListsHaveCountZero) {
    Form f;
    f.header().bytecodeVersion = 5;
    f.addRoom({.name = "r", .source = "x = 1;", .physics = true});
    f.addEmptySlot("ROOM");
    Image image = f.build();
    FormReader r(image);
    auto rooms = r.table(r.at("ROOM"));
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[1], 0u);
    uint32_t e = rooms[0];
    EXPECT_EQ(r.strAt(e + 32), "x = 1;");
    EXPECT_EQ(r.word(e, 10), e + 4 * 14);
    EXPECT_TRUE(r.table(r.word(e, 12)).empty());
    EXPECT_TRUE(r.table(r.word(e, 13)).empty());
}

// A path entry is five words ending in the point count, with three floats per point straight
// after. The second point begins at 20 + 12, and the next path at 20 + 24 = 44 bytes.
TEST(Paths, EntryAndPoints) {
    Form f;
    f.addPath({.name = "path_walk", .kind = 1, .closed = true, .precision = 8,
               .points = {{0, 0, 100}, {32.5f, 16, 50}}});
    f.addEmptySlot("PATH");
    f.addPath({});
    Image image = f.build();
    FormReader r(image);
    auto paths = r.table(r.at("PATH"));
    ASSERT_EQ(paths.size(), 3u);
    uint32_t p = paths[0];
    EXPECT_EQ(r.strAt(p), "path_walk");
    EXPECT_EQ(r.words(p, 1, 4), (std::vector<int32_t>{1, 1, 8, 2}));
    EXPECT_EQ(r.f32(p + 20 + 12), 32.5f);
    EXPECT_EQ(r.f32(p + 20 + 16), 16.0f);
    EXPECT_EQ(r.f32(p + 20 + 20), 50.0f);
    EXPECT_EQ(paths[1], 0u);
    EXPECT_EQ(paths[2], p + 20 + 24);
    // A path with nothing set still has an entry, with a zero name reference, precision 4 and no
    // points, whereas an empty slot has only a zero address.
    EXPECT_EQ(r.words(paths[2], 0, 5), (std::vector<int32_t>{0, 0, 0, 4, 0}));
}

// After the name and the count come pairs of step and record address, starting at word 2. The
// records are laid out like those of object events, so FirstActionCode reads them too.
TEST(Timelines, MomentsPointAtEventRecords) {
    Form f;
    f.addTimeline({.name = "tl_intro", .moments = {{10, {3}}, {20, {}}, {30, {4, 5}}}});
    Image image = f.build();
    FormReader r(image);
    auto timelines = r.table(r.at("TMLN"));
    ASSERT_EQ(timelines.size(), 1u);
    uint32_t t = timelines[0];
    EXPECT_EQ(r.strAt(t), "tl_intro");
    EXPECT_EQ(r.word(t, 1), 3u);
    EXPECT_EQ(r.iword(t, 2), 10);
    EXPECT_EQ(r.words(t, 4, 3), (std::vector<int32_t>{20, 0, 30})) << "a moment without actions has no record";
    uint32_t first = r.word(t, 3), third = r.word(t, 7);
    // The record's first word repeats the moment's step, where an object's event has its sub-kind.
    EXPECT_EQ(r.iword(first, 0), 10);
    EXPECT_EQ(FirstActionCode(r, first), 3);
    EXPECT_EQ(r.iword(third, 0), 30);
    EXPECT_EQ(r.word(third, 1), 2u);
    EXPECT_EQ(FirstActionCode(r, third), 4);
}
