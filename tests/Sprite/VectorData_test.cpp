// Vector sprite data read on its own: the header versions and their geometry
// counts, gradient colours between stops, the wrap of tiled offsets, and bad
// data (truncated, mutated, indices past the points) refused without reading
// outside it.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Sprite/VectorDataWriter.h"

namespace {

vecdata::Data FringedSquare(int32_t version) {
    vecdata::Data d = vecdata::RedSquare(4);
    d.version = version;
    vecdata::Geometry& g = d.items[0].shapes[0].geometry[0];
    g.fillFringeEdges = {{0, 1}};
    g.fillFringeOffsets = {{0, -1}, {0, -1}, {0, 1}, {0, 1}};
    g.line = 0;
    d.items[0].shapes[0].lines = {0xFF00FF00};
    g.linePoints = {{0, 0}, {80, 0}, {80, 10}};
    g.lineTriangles = {{0, 1, 2}};
    g.lineFringeEdges = {{0, 1}};
    g.lineFringeOffsets = {{0, 1}, {0, 1}, {0, 1}};
    return d;
}

TEST(VectorData, HeaderVersionsDecideTheGeometryCounts) {
    struct Case {
        int32_t version;
        size_t fillFringe, lineFringe;
    } cases[] = {{4, 0, 0}, {5, 1, 0}, {6, 1, 1}};
    for (const Case& c : cases) {
        const auto bytes = vecdata::Build(FringedSquare(c.version));
        const char* error = nullptr;
        VectorData* v = Vector_Read(bytes.data(), bytes.size(), &error);
        ASSERT_NE(v, nullptr) << c.version << ": " << error;
        EXPECT_EQ(v->version, c.version);
        ASSERT_EQ(v->items.size(), 1u);
        const VectorGeometry& g = v->items[0].shapes[0].geometry[0];
        EXPECT_EQ(g.points.size(), 8u);
        EXPECT_EQ(g.triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(g.lineTriangles.size(), 3u);
        EXPECT_EQ(g.fillFringeEdges.size() / 2, c.fillFringe) << c.version;
        EXPECT_EQ(g.lineFringeEdges.size() / 2, c.lineFringe) << c.version;
        EXPECT_EQ(v->items[0].shapes[0].fills[0].colour, 0xFFFF0000u);
        EXPECT_EQ(v->items[0].shapes[0].lineColours[0], 0xFF00FF00u);
        ASSERT_EQ(v->frameCount, 1);
        EXPECT_FLOAT_EQ(v->bounds[1], 4.0f);  // 80 twips
        EXPECT_FLOAT_EQ(v->frames[0].bounds[3], 4.0f);
        Vector_Free(v);
    }
}

TEST(VectorData, BitmapFillsFindTheirItemAmongTheEarlierOnes) {
    vecdata::Data d = vecdata::RedSquare(4);
    vecdata::Item bitmap;
    bitmap.kind = 2, bitmap.id = 7, bitmap.format = 99;  // a format nothing decodes
    d.items.insert(d.items.begin(), bitmap);
    d.items[1].shapes[0].fills = {vecdata::Fill{.type = 3, .bitmapId = 7}, vecdata::Fill{.type = 3, .bitmapId = 8},
                                  vecdata::Fill{.type = 9}};
    d.items.push_back(vecdata::Item{.kind = 2, .id = 8, .format = 99});  // after the shape: not found
    d.frames[0].placements[0].item = 1;
    const auto bytes = vecdata::Build(d);
    VectorData* v = Vector_Read(bytes.data(), bytes.size(), nullptr);
    ASSERT_NE(v, nullptr);
    const auto& fills = v->items[1].shapes[0].fills;
    EXPECT_EQ(fills[0].bitmapItem, 0);
    EXPECT_EQ(fills[1].bitmapItem, -1);
    EXPECT_EQ(fills[2].type, VECTOR_FILL_NONE);
    EXPECT_EQ(v->items[0].texture, -1);
    Vector_Free(v);
}

TEST(VectorGradient, ColoursBetweenStops) {
    VectorFill g;
    g.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    VectorFill middle;
    middle.stops = {{64, 0xFF0000FF}, {64, 0xFFFF0000}, {192, 0x00000000}};
    struct Case {
        const VectorFill* fill;
        int32_t position;
        uint32_t colour;
    } cases[] = {
        {&g, 128, 0xFE7F7F7F},  // t = 128: each colour channel 255 * 128 / 256, alpha twice that
        {&g, 0, 0xFF000000},      {&g, 255, 0xFFFFFFFF}, {&g, 300, 0xFFFFFFFF}, {&g, -4, 0xFF000000},
        {&middle, 10, 0xFF0000FF},  // before the first stop
        {&middle, 64, 0xFF0000FF},  // two stops at one place: the earlier
        {&middle, 250, 0x00000000},  // past the last stop
        {&middle, 128, 0x7F7F0000},  // halfway from the second to the third
    };
    for (const Case& c : cases) EXPECT_EQ(Vector_GradientColour(*c.fill, c.position), c.colour) << c.position;
    EXPECT_EQ(Vector_GradientColour(VectorFill{}, 100), 0u);
}

// Stop positions are the data's words: stops at the ends of the 32-bit range
// are as far apart as they say, not a wrapped difference.
TEST(VectorGradient, StopsAtTheEndsOfTheWordRange) {
    VectorFill wide;
    wide.stops = {{INT32_MIN, 0xFF000000}, {INT32_MAX, 0xFFFFFFFF}};
    EXPECT_EQ(Vector_GradientColour(wide, 128), 0xFE7F7F7Fu);  // the middle of the range
    EXPECT_EQ(Vector_GradientColour(wide, 0), 0xFE7F7F7Fu);    // as near to it
    VectorFill late;
    late.stops = {{INT32_MIN, 0xFF0000FF}, {200, 0xFFFF0000}};
    EXPECT_EQ(Vector_GradientColour(late, 200), 0xFFFF0000u);
    EXPECT_EQ(Vector_GradientColour(late, 100), 0xFEFE0000u);  // near the second stop, in that range
}

TEST(VectorTiling, WrapOffsetStaysInThePeriod) {
    struct Case {
        float value, period, wrapped;
    } cases[] = {{25, 10, 5}, {-3, 10, 7}, {0, 10, 0}, {7, 0, 7}, {7, -2, 7}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Sprite_WrapOffset(c.value, c.period), c.wrapped) << c.value;
}

TEST(VectorData, TruncatedAndMutatedDataIsRefusedInsideItsBytes) {
    vecdata::Data d = FringedSquare(6);
    d.frames.push_back(d.frames[0]);
    d.frames[1].placements.push_back(vecdata::Placement{.item = 5, .clipDepth = 2});  // no such item: drawn as nothing
    d.maskWidth = d.maskHeight = 4;
    d.masks = {{0x8F}, {0x03, 0x8B}};
    const auto good = vecdata::Build(d);
    {
        VectorData* v = Vector_Read(good.data(), good.size(), nullptr);
        ASSERT_NE(v, nullptr);
        Vector_Free(v);
    }
    // Every shorter length is refused with a reason.
    for (size_t n = 0; n < good.size(); n += 1) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past it.
        std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        const char* error = nullptr;
        VectorData* v = Vector_Read(cut.data(), cut.size(), &error);
        EXPECT_EQ(v, nullptr) << n;
        EXPECT_NE(error, nullptr) << n;
        Vector_Free(v);
    }
    std::mt19937 random(51);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        for (int f = 0; f < 1 + round % 4; ++f) bytes[random() % bytes.size()] ^= uint8_t(1u << (random() % 8));
        if (round % 3 == 0) {
            const uint32_t big = 0x7FFFFF00u + random() % 256;
            std::memcpy(&bytes[4 * (random() % (bytes.size() / 4))], &big, 4);
        }
        VectorData* v = Vector_Read(bytes.data(), bytes.size(), nullptr);
        if (!v) {
            ++refused;
            continue;
        }
        // What was accepted keeps its indices inside its points.
        for (const auto& item : v->items)
            for (const auto& s : item.shapes)
                for (const auto& g : s.geometry)
                    for (uint16_t i : g.triangles) ASSERT_LT(size_t(i) * 2, g.points.size());
        CSprite sprite;
        sprite.m_frameCount = 0;
        Vector_Free(v);
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
