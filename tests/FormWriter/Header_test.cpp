// The game header at each bytecode version, and the game options in both layouts.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "FormReader.h"
#include "FormWriter.h"

using namespace formwriter;

namespace {

// The size is the larger of two ends, that of the fixed fields and that of the room order. For
// version 14 the order starts at 4 * 32 = 0x80 and its count and three entries take 16 bytes, so
// the content ends at 0x90. For version 15 the order ends at 0x64 + 16 = 0x74, but the fields run
// on to 0x80.
struct HeaderCase {
    int version;
    uint32_t orderWord;  // where the room order's count stands
    uint32_t size;       // content size with a room order of three rooms
};

class HeaderByVersion : public testing::TestWithParam<HeaderCase> {};

// A header field, written from `since` on, unless the room order lies over it.
struct Field {
    uint32_t offset;
    int since;
    uint32_t value;  // 0: a string reference, checked by text
    const char* text;
};

}  // namespace

TEST_P(HeaderByVersion, FieldsAndRoomOrderStandAtTheirOffsets) {
    const HeaderCase& c = GetParam();
    Form f;
    Header& h = f.header();
    h.flags = 0;
    h.bytecodeVersion = static_cast<uint8_t>(c.version);
    h.name = "Name";
    h.config = "Config";
    h.projectName = "Project";
    h.displayName = "Display";
    h.instanceIdStart = 100500;
    h.tileIdStart = 10000500;
    h.gameId = 4242;
    h.windowWidth = 1024;
    h.windowHeight = 768;
    h.infoFlags = 0x3002;
    // The halves differ, so the checks at 0x68 and 0x6C also show that the low half is written
    // first.
    h.value68 = 0x1111111122222222ull;
    h.GameFeatureMask = 0x0000000400000004ull;
    h.steamAppId = 777;
    h.debuggerPort = 7000;
    // The form holds no rooms, yet these numbers are expected back unchanged: an order that is
    // given is not checked against the room slots.
    h.roomOrder = std::vector<int32_t>{2, 0, 1};
    Image image = f.build();
    FormReader r(image);
    // Offsets below count from g, where the content of GEN8 starts. word(g, n) reads the 32-bit
    // word at byte g + 4 * n, while u8, u32 and strAt take byte positions.
    size_t g = r.at("GEN8");

    EXPECT_EQ(r.chunk("GEN8").size, c.size);
    EXPECT_EQ(r.u8(g), 0);
    EXPECT_EQ(r.u8(g + 1), c.version);
    EXPECT_EQ(r.word(g, c.orderWord), 3u);
    EXPECT_EQ(r.word(g, c.orderWord + 1), 2u);
    EXPECT_EQ(r.word(g, c.orderWord + 2), 0u);
    EXPECT_EQ(r.word(g, c.orderWord + 3), 1u);

    const Field fields[] = {
        {0x04, 0, 0, "Name"},     {0x08, 0, 0, "Config"},   {0x0C, 0, 100500, nullptr},
        {0x10, 0, 10000500, nullptr}, {0x14, 0, 4242, nullptr}, {0x28, 0, 0, "Project"},
        {0x3C, 8, 1024, nullptr}, {0x40, 8, 768, nullptr},  {0x44, 8, 0x3002, nullptr},
        {0x64, 10, 0, "Display"}, {0x68, 11, 0x22222222, nullptr}, {0x6C, 11, 0x11111111, nullptr},
        {0x70, 12, 4, nullptr},   {0x74, 12, 4, nullptr},   {0x78, 13, 777, nullptr},
        {0x7C, 14, 7000, nullptr},
    };
    // Four words: the count and the three rooms set above.
    uint32_t orderStart = 4 * c.orderWord, orderEnd = orderStart + 16;
    for (const Field& field : fields) {
        // Two ranges overlap when each begins before the other ends. In version 15 the order
        // covers 0x64 to 0x73, so the fields from 0x64 to 0x70 are skipped and 0x74 is checked
        // again. In version 7 it covers 0x24 to 0x33 and hides the project name at 0x28.
        bool underOrder = field.offset + 4 > orderStart && field.offset < orderEnd;
        if (c.version < field.since || underOrder) continue;
        SCOPED_TRACE(testing::Message() << "field 0x" << std::hex << field.offset);
        if (field.text)
            EXPECT_EQ(r.strAt(g + field.offset), field.text);
        else
            EXPECT_EQ(r.u32(g + field.offset), field.value);
    }
}

// Version 7 and lower: count at word 9; 8, 9 and 15 or higher: word 25; 10 to 14: 26, 28, 30, 31, 32.
INSTANTIATE_TEST_SUITE_P(Versions, HeaderByVersion,
                         testing::Values(HeaderCase{5, 9, 0x3C}, HeaderCase{7, 9, 0x3C},
                                         HeaderCase{8, 25, 0x74}, HeaderCase{9, 25, 0x74},
                                         HeaderCase{10, 26, 0x78}, HeaderCase{11, 28, 0x80},
                                         HeaderCase{12, 30, 0x88}, HeaderCase{13, 31, 0x8C},
                                         HeaderCase{14, 32, 0x90}, HeaderCase{15, 25, 0x80}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

// Ids left unset are numbered above the highest id given in any room, and the header holds the
// last one used. The unset tile of room "a" comes before the tile with 10000040, yet the counter
// must end at 10000041; numbering in reading order would leave it at 10000040.
TEST(Header, RoomOrderAndIdCountersDefaultFromTheRooms) {
    Form f;
    f.addRoom({.name = "a", .instances = {{.object = 0, .id = 100007}, {.object = 0}}, .tiles = {{}}});
    f.addEmptySlot("ROOM");
    f.addRoom({.name = "c", .instances = {{.object = 0}}, .tiles = {{.id = 10000040}}});
    Image image = f.build();
    FormReader r(image);
    size_t g = r.at("GEN8");
    // With the version left at its default, the order's count stands at word 32, as in version 14.
    EXPECT_EQ(r.word(g, 32), 2u);  // the empty slot is left out of the order
    EXPECT_EQ(r.word(g, 33), 0u);
    // Entries are slot numbers: room "c" stays 2 although slot 1 is empty and the order has two
    // entries.
    EXPECT_EQ(r.word(g, 34), 2u);
    EXPECT_EQ(r.u32(g + 0x0C), 100009u);  // 100007, then 100008 and 100009 given out
    EXPECT_EQ(r.u32(g + 0x10), 10000041u);
}

// A window size left unset is the first room's of the room order, so that the room is drawn unscaled.
TEST(Header, WindowDefaultsToTheFirstRoomsSize) {
    // The slots are 0 "small", 1 empty and 2 "big". Only the first entry of the order counts: {1,
    // 0} starts with the empty slot and gives 640 by 480, without moving on to room 0. Width and
    // height default separately, so a given width of 1024 is joined by the first room's height of
    // 200.
    struct {
        const char* what;
        std::optional<std::vector<int32_t>> order;
        uint32_t width, height;  // given (0: unset)
        uint32_t wantWidth, wantHeight;
    } cases[] = {
        {"first slot", std::nullopt, 0, 0, 320, 200},
        {"first of the order", std::vector<int32_t>{2, 0}, 0, 0, 800, 600},
        {"order naming an empty slot", std::vector<int32_t>{1, 0}, 0, 0, 640, 480},
        {"order naming no slot", std::vector<int32_t>{9}, 0, 0, 640, 480},
        {"given width kept", std::nullopt, 1024, 0, 1024, 200},
        {"given size kept", std::nullopt, 1024, 768, 1024, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Form f;
        f.header().roomOrder = c.order;
        f.header().windowWidth = c.width;
        f.header().windowHeight = c.height;
        f.addRoom({.name = "small", .width = 320, .height = 200});
        f.addEmptySlot("ROOM");
        f.addRoom({.name = "big", .width = 800, .height = 600});
        Image image = f.build();
        FormReader r(image);
        EXPECT_EQ(r.u32(r.at("GEN8") + 0x3C), c.wantWidth);
        EXPECT_EQ(r.u32(r.at("GEN8") + 0x40), c.wantHeight);
    }
    Form none;
    Image image = none.build();
    FormReader r(image);
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x3C), 640u) << "no room: a default room's size";
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x40), 480u);
}

TEST(Header, EmptyGameStartsCountersAtTheFirstIds) {
    Form f;
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x0C), 100000u);
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x10), 10000000u);
    EXPECT_EQ(r.word(r.at("GEN8"), 32), 0u);
    EXPECT_EQ(r.u8(r.at("GEN8")), 1) << "a release build by default";
    // Both halves of GameFeatureMask, which has all bits set unless it is given.
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x70), 0xFFFFFFFFu);
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x74), 0xFFFFFFFFu);
}

TEST(Options, NewLayout) {
    Form f;
    f.setOptions({.flags = OptionFlag::NewAudio | OptionFlag::UnsetVariable,
                  .scale = 50,
                  .windowColour = 0x123456,
                  .colourDepth = 1,
                  .resolution = 2,
                  .frequency = 3,
                  .word9 = 9,
                  .word10 = 10,
                  .word13 = "thirteen",
                  .word14 = true,
                  .constants = {{"VersionMajor", "3"}, {"speed", "4.5"}}});
    Image image = f.build();
    FormReader r(image);
    size_t o = r.at("OPTN");
    // A negative first word marks the new layout; in the old one that word is a flag, 0 or 1.
    EXPECT_LT(r.iword(o, 0), 0);
    EXPECT_EQ(r.word(o, 1), 2u);
    // The bits are spelled out instead of using OptionFlag, so a changed enumerator value fails
    // here.
    EXPECT_EQ(r.word(o, 2), (1u << 2) | (1u << 22));
    // The index is the word number. The first four entries are fillers, and the loop starts at
    // word 4.
    const uint32_t words[] = {0, 0, 0, 0, 50, 0x123456, 1, 2, 3, 9, 10};
    for (size_t w = 4; w < std::size(words); ++w) EXPECT_EQ(r.word(o, w), words[w]) << "word " << w;
    EXPECT_EQ(r.str(r.word(o, 13)), "thirteen");
    EXPECT_EQ(r.word(o, 14), 1u);
    EXPECT_EQ(r.word(o, 15), 2u);
    EXPECT_EQ(r.str(r.word(o, 16)), "VersionMajor");
    EXPECT_EQ(r.str(r.word(o, 17)), "3");
    EXPECT_EQ(r.str(r.word(o, 18)), "speed");
    EXPECT_EQ(r.str(r.word(o, 19)), "4.5");
    // 16 fixed words, then a name and a value for each of the two constants: 16 + 2 * 2 = 20.
    EXPECT_EQ(r.chunk("OPTN").size, 4u * 20);
}

// Marker and version reach the file unchanged, even where the version is not the default 2.
TEST(Options, RefusedVersionIsWrittenAsGiven) {
    Form f;
    f.setOptions({.marker = -5, .version = 3});
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(r.iword(r.at("OPTN"), 0), -5);
    EXPECT_EQ(r.word(r.at("OPTN"), 1), 3u);
}

TEST(Options, OldLayoutHasOneWordPerOption) {
    Form f;
    // Bits 0 to 23 without bit 19, so 23 flags are set.
    uint32_t all = 0x00FFFFFF & ~(1u << 19);  // every flag the older layout can hold
    f.setOptions({.layout = Options::Layout::Old,
                  .flags = all,
                  .scale = 77,
                  .windowColour = 0xABCDEF,
                  .colourDepth = 1,
                  .resolution = 2,
                  .frequency = 3,
                  .word9 = 99,
                  .word10 = 1010,
                  .word13 = "w13",
                  .word14 = true,
                  .constants = {{"k", "v"}}});
    Image image = f.build();
    FormReader r(image);
    size_t o = r.at("OPTN");
    // word -> expected value (flags as 1)
    const std::pair<int, uint32_t> words[] = {
        {0, 1},  {1, 1},  {2, 1},     {3, 1},  {4, 1},  {5, 77}, {6, 1},  {7, 1},  {8, 0xABCDEF},
        {9, 1},  {10, 1}, {11, 2},    {12, 3}, {13, 1}, {14, 99}, {15, 1}, {20, 1}, {21, 1010},
        {22, 1}, {23, 1}, {24, 0},    {25, 0}, {27, 1}, {28, 1},  {29, 1}, {30, 0}, {31, 1},
        {32, 1}, {33, 1}, {34, 1},    {35, 1},
    };
    // Not every 1 is a flag: word 35 is the number of constants, whose name and value follow at 36
    // and 37. That makes 36 fixed words and two per constant, 38 here.
    for (auto [w, v] : words) EXPECT_EQ(r.word(o, w), v) << "word " << w;
    EXPECT_EQ(r.str(r.word(o, 26)), "w13");
    EXPECT_EQ(r.str(r.word(o, 36)), "k");
    EXPECT_EQ(r.str(r.word(o, 37)), "v");
    EXPECT_EQ(r.chunk("OPTN").size, 4u * 38);

    // The same form without flags shows that these words follow the flags and are not fixed at 1.
    // The scale, not given here, is 100.
    Form off;
    off.setOptions({.layout = Options::Layout::Old, .flags = 0});
    Image none = off.build();
    FormReader n(none);
    for (int w : {0, 2, 4, 9, 22, 32, 33}) EXPECT_EQ(n.word(n.at("OPTN"), w), 0u) << "word " << w;
    EXPECT_EQ(n.word(n.at("OPTN"), 5), 100u);
}
