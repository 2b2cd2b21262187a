// Colour conversions: the table of known values and the round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <limits>

#include "Files/Graphics/Graphics_Colour.h"

namespace {

// The input is 0xBBGGRR with a separate alpha from 0 to 1; the expected result is 0xAARRGGBB.
struct ArgbCase {
    int32_t colour;
    float alpha;
    uint32_t argb;
};

// An alpha of 0.5 gives 127.5, truncated to 127 = 0x7F, and 0x123456 turns into 0x563412 as its
// outer bytes change places. NaN has no order, so clamping must settle it explicitly; here it ends
// as 0, while infinity ends as 255.
TEST(Colour, ToARGBSwapsRedAndBlueAndTruncatesAndClampsTheAlpha) {
    const ArgbCase cases[] = {
        {0x0000FF, 1.0f, 0xFFFF0000},    // opaque red
        {0x0000FF, 0.999f, 0xFEFF0000},  // 254.7 truncated
        {0x0000FF, 2.0f, 0xFFFF0000},
        {0x0000FF, -1.0f, 0x00FF0000},
        {0x123456, 0.5f, 0x7F563412},
        {0x7F123456, 1.0f, 0xFF563412},  // bits 24-31 of the colour are ignored
        {0xFFFFFF, std::numeric_limits<float>::quiet_NaN(), 0x00FFFFFF},
        {0xFFFFFF, std::numeric_limits<float>::infinity(), 0xFFFFFFFF},
    };
    for (const ArgbCase& c : cases)
        EXPECT_EQ(Colour_ToARGB(c.colour, c.alpha), c.argb) << std::hex << c.colour << " " << c.alpha;
}

// Clamping has to come first: 2.0 would scale to 510, which does not fit a byte. Truncation means
// that only an alpha of 1 or more reaches 255.
TEST(Colour, AlphaToByteClampsThenTruncates) {
    const std::pair<float, int32_t> cases[] = {{0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {-1.0f, 0}, {0.0f, 0},
                                               {0.999f, 254}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto [alpha, byte] : cases) EXPECT_EQ(Colour_AlphaToByte(alpha), byte) << alpha;
}

TEST(Colour, ByteFormsAndAlphaReplacement) {
    EXPECT_EQ(Colour_ToARGBByte(0x0000FF, 255), 0xFFFF0000u);
    EXPECT_EQ(Colour_ToARGBByte(0xFF0000, 0), 0x000000FFu);
    EXPECT_EQ(Colour_ToARGBByte(0x00FF00, 0x80), 0x8000FF00u);
    EXPECT_EQ(Colour_ToARGBByte(0x123456, 0x1FF), 0xFF563412u);  // only the alpha's low byte
    // The input is already in ARGB order, so its red and blue stay where they are and only the top
    // byte changes.
    EXPECT_EQ(Colour_ReplaceAlpha(0xFF123456, 0x40), 0x40123456u);
    EXPECT_EQ(Colour_ReplaceAlpha(0x00ABCDEF, 255), 0xFFABCDEFu);
    EXPECT_EQ(Colour_FromBytes(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(Colour_FromBytes(255, 0, 0), 0x0000FF);
}

TEST(Colour, MergeRoundsHalvesToEvenPerByteAndNeverSpillsIntoTheNextByte) {
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080);  // 127.5 -> 128
    EXPECT_EQ(Colour_Merge(0x000000, 0x010101, 0.5f), 0x000000);  // 0.5 -> 0
    EXPECT_EQ(Colour_Merge(0x000000, 0x030303, 0.5f), 0x020202);  // 1.5 -> 2
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 0.0f), 0x0000FF);
    EXPECT_EQ(Colour_Merge(0x0000FF, 0xFF0000, 1.0f), 0xFF0000);
    // Each byte moves a quarter of the way: 0x10 to 0x30 gives 16 + 8 = 0x18, 0x20 stays, and 0x30
    // to 0x10 gives 48 - 8 = 0x28.
    EXPECT_EQ(Colour_Merge(0x102030, 0x302010, 0.25f), 0x182028);
    // Amounts outside 0..1 clamp each byte instead of carrying into its neighbour.
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 2.0f), 0xFFFFFF);
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, -1.0f), 0x000000);
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, std::numeric_limits<float>::quiet_NaN()), 0x000000);
    EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5f), 0x808080);
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0x00FF00, 0.5f), 0x008080);
}

// The triple is stored back to front, with the last argument in t[0]. Reading it as a value puts
// t[0] in the high byte, so the first argument, 0x11, ends up lowest, where a colour keeps its
// red. HSV triples are stored in the order given.
TEST(Colour, TriplesKeepTheirByteOrder) {
    uint8_t t[3];
    Colour_SetRGB(t, 0x11, 0x22, 0x33);
    EXPECT_EQ(t[0], 0x33);
    EXPECT_EQ(t[2], 0x11);
    EXPECT_EQ(Colour_RGBToValue(t), 0x332211);
    Colour_SetHSV(t, 1, 2, 3);
    EXPECT_EQ(t[0], 1);
    EXPECT_EQ(t[2], 3);
}

struct HsvCase {
    int32_t colour;  // 0xBBGGRR
    uint8_t h, s, v;
};

// Hue is degrees / 360 * 255, rounded, so 120 degrees is exactly 85. Value is the largest byte,
// which is why dark red 0x000080 keeps full saturation with a value of 128.
TEST(Colour, HsvOfKnownColours) {
    const HsvCase cases[] = {
        {0x0000FF, 0, 255, 255},    // red
        {0x00FF00, 85, 255, 255},   // green: 120 degrees
        {0xFF0000, 170, 255, 255},  // blue: 240 degrees
        {0xFF00FF, 213, 255, 255},  // magenta: 300 degrees -> 212.5 + 0.5
        {0x808080, 0, 0, 128},      // a grey: no hue, no saturation
        {0x000000, 0, 0, 0},
        {0xFFFFFF, 0, 0, 255},
        {0x000080, 0, 255, 128},
    };
    for (const HsvCase& c : cases) {
        uint8_t hsv[3];
        Colour_ValueToHSV(c.colour, hsv);
        EXPECT_EQ(hsv[0], c.h) << std::hex << c.colour;
        EXPECT_EQ(hsv[1], c.s) << std::hex << c.colour;
        EXPECT_EQ(hsv[2], c.v) << std::hex << c.colour;
    }
    uint8_t hsv[3];
    // This form reads the bytes in the opposite order: the same number is blue, hue 170, in the
    // table above.
    Colour_RGBToHSV(0xFF0000, hsv);  // 0xRRGGBB form: red
    EXPECT_EQ(hsv[0], 0);
    EXPECT_EQ(hsv[1], 255);
}

// Saturation 0 makes all three bytes equal to the value, so 128 gives 0x808080 whatever the hue.
// Hue 255 needs its wrap to 0, as the scale has both ends of the circle.
TEST(Colour, HsvBackToValue) {
    const std::pair<std::array<uint8_t, 3>, int32_t> cases[] = {
        {{0, 255, 255}, 0x0000FF},
        {{255, 255, 255}, 0x0000FF},  // hue 255 is a full turn, read as 0
        {{85, 255, 255}, 0x00FF00},
        {{170, 255, 255}, 0xFF0000},
        {{0, 0, 128}, 0x808080},
        {{0, 0, 0}, 0x000000},
    };
    for (const auto& [hsv, value] : cases)
        EXPECT_EQ(Colour_HSVToValue(hsv.data()), value) << int(hsv[0]) << "," << int(hsv[1]) << "," << int(hsv[2]);
}

// Hue is kept in 1/255ths of a turn, so only hues on that grid (the primaries) and
// greys come back exactly.
TEST(Colour, PrimariesAndGreysRoundTripThroughHsv) {
    // Magenta is left out because its 300 degrees are kept as 213, which reads back as about 300.7
    // degrees.
    for (int32_t c : {0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0xFFFFFF, 0x000000, 0x404040}) {
        uint8_t hsv[3];
        Colour_ValueToHSV(c, hsv);
        EXPECT_EQ(Colour_HSVToValue(hsv), c) << std::hex << c;
    }
}

TEST(Colour, PixelPassesTouchEveryPixelAndNothingBeyond) {
    uint8_t px[4 * 7];
    // Every byte holds its own index, so a swap shows directly: px[0] becomes 2 and px[2] becomes
    // 0. The 3 x 2 block covers bytes 0 to 23, and bytes 24 to 27 act as a guard behind it.
    for (int i = 0; i < 4 * 7; ++i) px[i] = static_cast<uint8_t>(i);
    Graphics_SwapRedBlue(px, 3, 2);  // six pixels; the seventh is outside the block
    EXPECT_EQ(px[0], 2);
    EXPECT_EQ(px[2], 0);
    EXPECT_EQ(px[20], 22);
    EXPECT_EQ(px[22], 20);
    EXPECT_EQ(px[24], 24);  // untouched
    EXPECT_EQ(px[26], 26);
    Graphics_SetOpaque(px, 3, 2);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[23], 255);
    EXPECT_EQ(px[27], 27);
    EXPECT_EQ(px[1], 1);  // green untouched
    // Non-positive sizes and no block do nothing.
    Graphics_SwapRedBlue(px, -1, 5);
    Graphics_SetOpaque(px, 0, 5);
    Graphics_SetOpaque(nullptr, 4, 4);
    // A swap that had run despite the width of -1 would have put the 0 back here.
    EXPECT_EQ(px[0], 2);
}

}  // namespace
