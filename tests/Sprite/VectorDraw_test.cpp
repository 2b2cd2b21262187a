// Drawing a vector sprite on the recording device: a placement's colour
// transform taken from the data, whatever its size, ends in each channel's
// range.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "Files/Graphics_API/Graphics_Display.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Graphics/GraphicsFixture.h"
#include "Sprite/VectorDataWriter.h"

namespace {

class VectorDrawTest : public gfx::DeviceTest {};

// The red square drawn in white, its placement multiplying red by `multiply`
// (256 = 1.0) and adding `add`: the red channel of the first vertex.
TEST_F(VectorDrawTest, ColourTransformsOfAnySizeClampPerChannel) {
    struct Case {
        int32_t multiply, add;
        uint32_t red;
    } cases[] = {
        {256, 0, 0xFE},  // the fill's 255 times the draw colour's 255 / 256
        {INT32_MAX, 0, 0xFF},   {INT32_MIN, 0, 0x00},         {256, INT32_MAX, 0xFF},
        {256, INT32_MIN, 0x00}, {INT32_MAX, INT32_MAX, 0xFF}, {INT32_MIN, INT32_MIN, 0x00},
        {-256, 300, 0x2E},  // -254 + 300
    };
    const bool antiAlias = g_VectorAntiAlias;
    g_VectorAntiAlias = false;
    for (const Case& c : cases) {
        vecdata::Data d = vecdata::RedSquare(4);
        d.frames[0].placements[0].multiply[0] = c.multiply;
        d.frames[0].placements[0].add[0] = c.add;
        const std::vector<uint8_t> bytes = vecdata::Build(d);
        CSprite sprite;
        const char* error = nullptr;
        ASSERT_TRUE(sprite.LoadVectorData(bytes.data(), bytes.size(), 0, 0, &error)) << (error ? error : "");
        dev->draws.clear();
        sprite.DrawVector(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
        GraphicsFlush();
        ASSERT_FALSE(dev->draws.empty()) << c.multiply << " " << c.add;
        ASSERT_EQ(dev->draws[0].stride, sizeof(VertexColour));
        VertexColour v;
        std::memcpy(&v, dev->draws[0].bytes.data(), sizeof v);
        EXPECT_EQ((v.colour >> 16) & 0xFF, c.red) << c.multiply << " " << c.add;
        EXPECT_EQ(v.colour >> 24, 0xFEu) << c.multiply << " " << c.add;  // alpha as it was
    }
    g_VectorAntiAlias = antiAlias;
}

}  // namespace
