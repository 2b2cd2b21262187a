// The drawing state and the 2D primitives on the recording device: what each
// primitive asks of the batch (type, layout, vertex count) and the vertices it writes.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Function/Function_Motion.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Run/Run_State.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"
#include "GraphicsFixture.h"

namespace {

// Draws with the 2D functions, flushes the batch and checks the recorded calls: primitive type,
// stride, vertex count, and the positions and colours read back from the bytes. Colours go in with
// red in the low byte and arrive as ARGB, with the draw alpha on top unless a vertex brings its
// own. The draw state is global, so the fixture resets it before and after a test. Draws pile up
// until ClearRecords, and neighbouring lists of one kind merge into one draw. A second fixture
// adds textures and a page entry for the vertex-by-vertex builder.
class Draw : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        // Clears away any colour, alpha or circle precision an earlier test set. The vertex counts
        // of the round shapes below rely on the starting precision of 24.
        g_DrawState = DrawState();
        Draw_Init();
    }
    void TearDown() override {
        g_DrawState = DrawState();
        Draw_Init();
        gfx::DeviceTest::TearDown();
    }
    // The draws of everything queued so far.
    const std::vector<RecordingDevice::Draw>& Flushed() {
        // The reference is to the device's own list, so later flushes and clears show through it.
        // Tests copy the vertices out before they clear.
        GraphicsFlush();
        return dev->draws;
    }
    template <typename V>
    static std::vector<V> Vertices(const RecordingDevice::Draw& d) {
        // The stride must match the layout asked for; otherwise the copy below would put bytes of
        // one field into another.
        EXPECT_EQ(d.stride, sizeof(V));
        std::vector<V> v(d.bytes.size() / sizeof(V));
        // Copies the bytes instead of casting the pointer, so the buffer's alignment does not
        // matter. An empty draw is skipped because its data pointer may be null.
        if (!v.empty()) std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(V));
        return v;
    }
};

// Colour and alpha live in one state but are set apart, so setting one must not disturb the other.
// Alpha is kept as a byte: 0.5 * 255 = 127.5 is cut to 127, which is 0x7F. Values outside 0 to 1
// are clamped, and NaN ends at 0.
TEST_F(Draw, ColourAndAlphaStartOpaqueBlackAndKeepEachOther) {
    EXPECT_EQ(Draw_GetColourARGB(), 0xFF000000u);
    EXPECT_EQ(Draw_GetAlpha(), 1.0f);
    Draw_SetColour(0x0000FF);  // red
    EXPECT_EQ(Draw_GetColourARGB(), 0xFFFF0000u);
    Draw_SetAlpha(0.5f);
    EXPECT_EQ(g_DrawState.alpha, 127);
    EXPECT_EQ(Draw_GetColourARGB(), 0x7FFF0000u);
    Draw_SetColour(0x00FF00);  // a new colour keeps the alpha
    EXPECT_EQ(Draw_GetColourARGB(), 0x7F00FF00u);
    // The getter returns the alpha in its top byte too, so the colour is compared with that byte
    // masked off.
    EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0x00FF00);
    EXPECT_EQ(static_cast<uint32_t>(Draw_GetColour()) >> 24, 127u);
    Draw_SetAlpha(1.5f);
    EXPECT_EQ(g_DrawState.alpha, 255);
    Draw_SetAlpha(-3.0f);
    EXPECT_EQ(g_DrawState.alpha, 0);
    EXPECT_EQ(Draw_GetAlpha(), 0.0f);
    Draw_SetAlpha(std::nanf(""));
    EXPECT_EQ(g_DrawState.alpha, 0);
    Draw_SetColour(0x563412);
    EXPECT_EQ(Draw_GetColour() & 0xFFFFFF, 0x563412);
}

// The number is limited to 4 to 64 and rounded down to a multiple of four: 30 becomes 28, 63
// becomes 60, -5 becomes 4. The multiple of four makes a quarter turn fall on a whole index, 28 /
// 4 = 7, which the rounded rectangle's arcs need.
TEST_F(Draw, CirclePrecisionIsClampedToAMultipleOfFourAndRefillsTheTables) {
    const std::pair<int32_t, int32_t> cases[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {-5, 4}, {63, 60}, {64, 64}};
    for (auto [asked, got] : cases) {
        Draw_SetCirclePrecision(asked);
        EXPECT_EQ(Draw_GetCirclePrecision(), got) << asked;
        EXPECT_FLOAT_EQ(g_DrawState.cosTable[0], 1.0f);
        // The table has one entry past the last step, equal to the first up to rounding. Closed
        // shapes read it instead of wrapping the index, so at 64 steps index 64 must be filled.
        EXPECT_NEAR(g_DrawState.cosTable[got], 1.0f, 1e-6);
        EXPECT_NEAR(g_DrawState.sinTable[got / 4], 1.0f, 1e-6);  // a quarter turn: straight down on screen
        EXPECT_NEAR(g_DrawState.cosTable[got / 2], -1.0f, 1e-6);
    }
}

TEST_F(Draw, ClearsPassTheColourAndTheAlphaByte) {
    Start_Frame();
    // Drops what starting the frame itself recorded, so the two clears below are the ones counted.
    ClearRecords();
    Draw_Clear(0x0000FF);
    Draw_ClearAlpha(0x00FF00, 0.5f);
    ASSERT_EQ(dev->clears.size(), 2u);
    // 7 is the sum of Direct3D's target, depth and stencil flags, 1 + 2 + 4. The plain clear sends
    // an alpha byte of 0, the other one 0.5 * 255 cut to 127.
    EXPECT_EQ(dev->clears[0].flags, 7u);
    EXPECT_EQ(dev->clears[0].argb, 0x00FF0000u);  // red, as the device takes it
    EXPECT_EQ(dev->clears[0].z, 1.0f);
    EXPECT_EQ(dev->clears[1].argb, 0x7F00FF00u);
    End_Frame(false);
}

// A stride of 0 means it is not compared. The arrow needs this because its shaft and head use
// different layouts.
struct BatchShape {
    const char* name;
    void (*draw)();
    std::vector<std::pair<uint32_t, uint32_t>> draws;  // (type, vertices) in order
    uint32_t stride;
};

TEST_F(Draw, EachPrimitiveAsksTheBatchForItsTypeLayoutAndCount) {
    // Counts at precision 24: a filled ellipse is 24 triangles, 72 vertices, and its outline is 24
    // + 1 points to close the loop. A rounded rectangle has precision + 6 = 30. A button is two
    // bevel triangles and a face of two triangles, 3 + 3 + 6 = 12.
    const BatchShape shapes[] = {
        {"point", [] { Draw_Point(1, 2); }, {{PR_POINTLIST, 1}}, 16},
        {"point colour", [] { Draw_PointColour(1, 2, 0xFF); }, {{PR_POINTLIST, 1}}, 16},
        {"line", [] { Draw_Line(0, 0, 5, 5); }, {{PR_LINELIST, 2}}, 16},
        {"line colour", [] { Draw_LineColour(0, 0, 5, 5, 1, 2); }, {{PR_LINELIST, 2}}, 16},
        {"wide line", [] { Draw_LineWidth(0, 0, 5, 0, 3); }, {{PR_TRIANGLEFAN, 4}}, 16},
        {"wide line colour", [] { Draw_LineWidthColour(0, 0, 5, 0, 3, 1, 2); }, {{PR_TRIANGLEFAN, 4}}, 16},
        {"triangle", [] { Draw_Triangle(0, 0, 5, 0, 0, 5, false); }, {{PR_TRIANGLELIST, 3}}, 24},
        {"triangle outline", [] { Draw_Triangle(0, 0, 5, 0, 0, 5, true); }, {{PR_LINESTRIP, 4}}, 24},
        {"rectangle", [] { Draw_Rectangle(0, 0, 9, 9, false); }, {{PR_TRIANGLELIST, 6}}, 24},
        {"rectangle outline", [] { Draw_Rectangle(0, 0, 9, 9, true); }, {{PR_LINESTRIP, 5}, {PR_POINTLIST, 4}}, 24},
        {"rectangle colour", [] { Draw_RectangleColour(0, 0, 9, 9, 1, 2, 3, 4, false); }, {{PR_TRIANGLEFAN, 5}}, 24},
        {"rectangle colour outline", [] { Draw_RectangleColour(0, 0, 9, 9, 1, 2, 3, 4, true); }, {{PR_LINESTRIP, 5}}, 24},
        {"ellipse", [] { Draw_Ellipse(0, 0, 20, 10, false); }, {{PR_TRIANGLELIST, 72}}, 16},
        {"ellipse outline", [] { Draw_Ellipse(0, 0, 20, 10, true); }, {{PR_LINESTRIP, 25}}, 16},
        {"circle", [] { Draw_Circle(10, 10, 5, false); }, {{PR_TRIANGLELIST, 72}}, 16},
        {"circle colour outline", [] { Draw_CircleColour(10, 10, 5, 1, 2, true); }, {{PR_LINESTRIP, 25}}, 16},
        {"round rectangle", [] { Draw_RoundRect(0, 0, 40, 20, 8, 8, false); }, {{PR_TRIANGLEFAN, 30}}, 24},
        {"round rectangle outline", [] { Draw_RoundRect(0, 0, 40, 20, 8, 8, true); }, {{PR_LINESTRIP, 30}}, 24},
        {"arrow", [] { Draw_Arrow(0, 0, 20, 0, 5); }, {{PR_LINELIST, 2}, {PR_TRIANGLELIST, 3}}, 0},
        // Both bevels and the face share one triangle list run.
        {"button", [] { Draw_Button(0, 0, 20, 10, true); }, {{PR_TRIANGLELIST, 12}}, 24},
    };
    for (const BatchShape& s : shapes) {
        ClearRecords();
        s.draw();
        const auto& draws = Flushed();
        // Stops the test on a different number of draws, since the loop below uses one index for
        // both lists.
        ASSERT_EQ(draws.size(), s.draws.size()) << s.name;
        for (size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].type, s.draws[i].first) << s.name;
            EXPECT_EQ(draws[i].vertices, s.draws[i].second) << s.name;
            EXPECT_EQ(draws[i].texture, nullptr) << s.name;
            if (s.stride) {
                EXPECT_EQ(draws[i].stride, s.stride) << s.name;
            }
        }
    }
}

// Both coordinates of points and lines are moved by 1, so (5, 5) is written as (6, 6). A call with
// its own colour still takes its alpha from the draw state: 0x00FF00 at 0.5 becomes 0x7F00FF00.
TEST_F(Draw, PointsAndLinesGetThePixelOffsetAndTheDrawColour) {
    Draw_SetColour(0x0000FF);
    Draw_Point(5, 5);
    Draw_PointColour(7, 8, 0xFF0000);
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 1u);  // two points, one run
    auto v = Vertices<VertexColour>(d[0]);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].x, 6.0f);
    EXPECT_EQ(v[0].y, 6.0f);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    EXPECT_EQ(v[1].x, 8.0f);
    EXPECT_EQ(v[1].colour, 0xFF0000FFu);  // blue
    ClearRecords();
    Draw_SetAlpha(0.5f);
    Draw_LineColour(0, 1, 10, 11, 0x00FF00, 0xFFFFFF);
    auto l = Vertices<VertexColour>(Flushed()[0]);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].x, 1.0f);
    EXPECT_EQ(l[0].y, 2.0f);
    EXPECT_EQ(l[1].x, 11.0f);
    EXPECT_EQ(l[0].colour, 0x7F00FF00u);
    EXPECT_EQ(l[1].colour, 0x7FFFFFFFu);
}

// In 3D mode the flat primitives take their z from the value given to D3D_SetDepth. The ellipse is
// included because its vertices are written in a loop, where centre and rim must all get the
// depth.
TEST_F(Draw, PrimitivesInThreeDModeUseTheDrawingDepth) {
    D3D_SetMode(true);
    D3D_SetDepth(-50.0f);
    Draw_Point(0, 0);
    Draw_Ellipse(0, 0, 4, 4, false);
    const auto& d = Flushed();
    // Turned off before the first assertion that can leave the test, so a failure does not hand 3D
    // mode on to the next one.
    D3D_SetMode(false);
    ASSERT_EQ(d.size(), 2u);
    for (const auto& draw : d)
        for (const VertexColour& v : Vertices<VertexColour>(draw)) EXPECT_EQ(v.z, -50.0f);
}

// The quad is made by moving both ends sideways by half the width: width 4 about y = 1 gives 3 and
// -1. The sideways direction needs the line divided by its length, so a length of zero or NaN has
// to be caught first, or the vertices would be NaN.
TEST_F(Draw, AWideLineIsAQuadAroundTheLineAndAZeroLengthOneDrawsNothing) {
    Draw_LineWidthColour(0, 0, 10, 0, 4, 0x0000FF, 0xFF0000);
    auto v = Vertices<VertexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 4u);
    // Horizontal: the quad runs from y-2 to y+2 about the offset line at y=1.
    const float xs[4] = {1, 11, 11, 1}, ys[4] = {3, 3, -1, -1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(v[i].y, ys[i]) << i;
    }
    // Vertices 0 and 3 belong to the first end and 1 and 2 to the second, so the colours blend
    // along the line and not across it.
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    EXPECT_EQ(v[1].colour, 0xFF0000FFu);
    EXPECT_EQ(v[2].colour, 0xFF0000FFu);
    EXPECT_EQ(v[3].colour, 0xFFFF0000u);
    ClearRecords();
    Draw_LineWidth(3, 3, 3, 3, 5);
    Draw_LineWidthColour(3, 3, 3, 3, 5, 1, 2);
    Draw_LineWidth(std::nanf(""), 0, 1, 1, 5);
    Draw_Arrow(4, 4, 4, 4, 10);
    EXPECT_TRUE(Flushed().empty());
}

// The corners are put in order before the far edges get their offset of 1. If the offset went to
// the second corner as given, a rectangle from (9, 9) to (0, 0) would come out at a different
// size. Three lists of six vertices share one draw, hence 18.
TEST_F(Draw, AFilledRectangleIsTheSameWhicheverCornersComeFirst) {
    Draw_Rectangle(0, 0, 9, 9, false);
    Draw_Rectangle(9, 9, 0, 0, false);
    Draw_Rectangle(9, 0, 0, 9, false);
    auto v = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 18u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, v[i + 6].x);
        EXPECT_EQ(v[i].y, v[i + 6].y);
        EXPECT_EQ(v[i].x, v[i + 12].x);
        EXPECT_EQ(v[i].y, v[i + 12].y);
    }
    // Left and top as given, right and bottom with the offsets: 10 x 10 pixels.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[2].x, 10.0f);
    EXPECT_EQ(v[2].y, 10.0f);
}

TEST_F(Draw, AnOutlinedRectangleIsAClosedStripPlusItsFourCorners) {
    Draw_SetColour(0x00FF00);
    Draw_Rectangle(9, 9, 0, 0, true);
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 2u);
    auto s = Vertices<VertexTexColour>(d[0]);
    auto p = Vertices<VertexTexColour>(d[1]);
    // The fifth entry repeats the first and closes the strip. The corner points come in the same
    // order, so they use the first four entries.
    const float xs[5] = {1, 10, 10, 1, 1}, ys[5] = {1, 1, 10, 10, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i].x, xs[i]) << i;
        EXPECT_EQ(s[i].y, ys[i]) << i;
        EXPECT_EQ(s[i].colour, 0xFF00FF00u);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, xs[i]);
        EXPECT_EQ(p[i].y, ys[i]);
    }
}

// Here the offset is added before the corners are put in order, so swapped corners give another
// rectangle than ordered ones. The far edge is then moved by a further 0.01 if it is a whole
// number. The four colours 1 to 4 arrive in the red byte, in the order of the corners, and the
// fan's fifth vertex repeats the first.
TEST_F(Draw, CornerColoursGoToTheirCornersAndWholeFarEdgesAreNudged) {
    Draw_SetAlpha(0.5f);
    Draw_RectangleColour(9, 9, 0, 0, 0x000001, 0x000002, 0x000003, 0x000004, false);
    auto v = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 5u);
    // R = 0 + 1 = 1 and B = 1; left/top = min(9, 1) = 1, right/bottom = 9 -> 9.01.
    EXPECT_FLOAT_EQ(v[0].x, 1.0f);
    EXPECT_FLOAT_EQ(v[1].x, 9.01f);
    EXPECT_FLOAT_EQ(v[2].y, 9.01f);
    EXPECT_EQ(v[0].colour, 0x7F010000u);
    EXPECT_EQ(v[1].colour, 0x7F020000u);
    EXPECT_EQ(v[2].colour, 0x7F030000u);
    EXPECT_EQ(v[3].colour, 0x7F040000u);
    EXPECT_EQ(v[4].colour, v[0].colour);
    ClearRecords();
    Draw_RectangleColour(0, 0, 9.5f, 9.5f, 0, 0, 0, 0, true);
    auto o = Vertices<VertexTexColour>(Flushed()[0]);
    EXPECT_FLOAT_EQ(o[2].x, 10.5f);  // not whole: left alone
}

// mp_grid_draw: one filled rectangle per cell, column by column, red where the
// cell is forbidden and green elsewhere, whatever the draw colour is.
TEST_F(Draw, MotionGridCellsDrawRedWhenForbiddenAndGreenOtherwise) {
    Draw_SetColour(0x123456);
    // Two by two cells of 16 x 8 pixels with their origin at (10, 20). Forbidding column 1, row 0
    // therefore marks the cell at (26, 20), the third one drawn.
    const int32_t g = Grid_Create(10, 20, 2, 2, 16, 8);
    Grid_AddCell(g, 1, 0);
    Value args[1];
    Value_SetReal(&args[0], g);
    Value result;
    F_MpGridDraw(&result, nullptr, nullptr, 1, args);
    const auto& draws = Flushed();
    ASSERT_EQ(draws.size(), 4u);
    // The order is the drawing order: both rows of the column at x = 10, then both of the column
    // at x = 26. The fans are not merged, so each cell can be checked as its own draw.
    const struct {
        float x, y;
        uint32_t colour;
    } cells[] = {{10, 20, 0xFF008000u}, {10, 28, 0xFF008000u}, {26, 20, 0xFFFF0000u}, {26, 28, 0xFF008000u}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(draws[k].type, PR_TRIANGLEFAN);
        auto v = Vertices<VertexTexColour>(draws[k]);
        ASSERT_EQ(v.size(), 5u);
        EXPECT_FLOAT_EQ(v[0].x, cells[k].x);
        EXPECT_FLOAT_EQ(v[0].y, cells[k].y);
        // The far corner is the next cell's first pixel, taken in as a rectangle's far edge is.
        EXPECT_FLOAT_EQ(v[2].x, cells[k].x + 17.01f);
        EXPECT_FLOAT_EQ(v[2].y, cells[k].y + 9.01f);
        for (const auto& corner : v) EXPECT_EQ(corner.colour, cells[k].colour);
    }
    ClearRecords();
    Value_SetReal(&args[0], g + 1);  // no such grid: nothing drawn
    F_MpGridDraw(&result, nullptr, nullptr, 1, args);
    EXPECT_TRUE(Flushed().empty());
    // The grids are global and not part of the fixture, so the test frees them itself.
    Grid_FreeAll();
}

// Runs the smallest, the starting and the largest precision. The filled ellipse is a list of
// triangles, each made of the centre, rim point i and rim point i + 1. The last triangle reads the
// table's extra entry, so no gap is left at angle 0.
TEST_F(Draw, EllipseVerticesFollowThePrecisionTable) {
    for (int32_t precision : {4, 24, 64}) {
        Draw_SetCirclePrecision(precision);
        ClearRecords();
        Draw_EllipseColour(0, 0, 20, 10, 0x0000FF, 0x00FF00, false);
        Draw_Ellipse(0, 0, 20, 10, true);
        const auto& d = Flushed();
        ASSERT_EQ(d.size(), 2u);
        auto f = Vertices<VertexColour>(d[0]);
        auto o = Vertices<VertexColour>(d[1]);
        ASSERT_EQ(f.size(), static_cast<size_t>(3 * precision));
        ASSERT_EQ(o.size(), static_cast<size_t>(precision + 1));
        EXPECT_EQ(d[0].primitives, static_cast<uint32_t>(precision));
        // Centre (11, 6), radii 10 and 5.
        for (int i = 0; i < precision; ++i) {
            EXPECT_EQ(f[3 * i].x, 11.0f);
            EXPECT_EQ(f[3 * i].y, 6.0f);
            EXPECT_EQ(f[3 * i].colour, 0xFFFF0000u);
            EXPECT_EQ(f[3 * i + 1].colour, 0xFF00FF00u);
            const double a = 2 * M_PI * i / precision;
            EXPECT_NEAR(f[3 * i + 1].x, 11 + 10 * std::cos(a), 1e-4);
            EXPECT_NEAR(f[3 * i + 1].y, 6 + 5 * std::sin(a), 1e-4);
            const double b = 2 * M_PI * (i + 1) / precision;  // the next table entry closes the triangle
            EXPECT_NEAR(f[3 * i + 2].x, 11 + 10 * std::cos(b), 1e-4);
            EXPECT_NEAR(f[3 * i + 2].y, 6 + 5 * std::sin(b), 1e-4);
        }
        EXPECT_FLOAT_EQ(o[0].x, 21.0f);
        EXPECT_NEAR(o[precision].x, 21.0f, 1e-4);   // closed
        EXPECT_NEAR(o[precision / 4].y, 11.0f, 1e-4);  // a quarter turn goes down the screen
    }
}

// A centre of (10, 20) and a radius of 5 give the box (5, 15) to (15, 25). The vertices are
// compared byte for byte, so both calls must reach exactly the same numbers, not just close ones.
TEST_F(Draw, ACircleIsTheEllipseInItsBox) {
    Draw_Circle(10, 20, 5, true);
    Draw_Ellipse(5, 15, 15, 25, true);
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 2u);  // strips stand alone
    EXPECT_EQ(d[0].bytes, d[1].bytes);
}

// The fan is the centre, four arcs and a closing vertex. At precision 8 an arc covers two steps
// and has three points, as both ends are included: 1 + 4 * 3 + 1 = 14. Neighbouring arcs share a
// table index but have different centres, and the jump between them draws the straight side.
TEST_F(Draw, RoundRectangleArcsMeetAtTheTableIndicesAndCloseTheFan) {
    Draw_SetCirclePrecision(8);
    Draw_RoundRectColour(0, 0, 40, 20, 10, 6, 0x0000FF, 0x00FF00, false);
    auto v = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 14u);  // precision + 6
    // Ordered, 0.01 added to the whole far edges, then the offsets: (1,1)-(41.01,21.01).
    const float cx = (1.0f + 41.01f) / 2.0f, cy = (1.0f + 21.01f) / 2.0f;
    EXPECT_FLOAT_EQ(v[0].x, cx);
    EXPECT_FLOAT_EQ(v[0].y, cy);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    // `dx` and `dy` lead from the centre of the box to the centres of the arcs: half the box less
    // half the corner size, 10 / 2 = 5 across and 6 / 2 = 3 down.
    const float w = 40.01f, h = 20.01f, dx = w / 2 - 5, dy = h / 2 - 3;
    // First arc, index 0: right of the bottom-right inner corner.
    EXPECT_FLOAT_EQ(v[1].x, cx + dx + 5);
    EXPECT_FLOAT_EQ(v[1].y, cy + dy);
    // Its last point (index 2) and the next arc's first (index 2) are both straight below.
    EXPECT_NEAR(v[3].y, cy + dy + 3, 1e-4);
    EXPECT_NEAR(v[4].y, cy + dy + 3, 1e-4);
    EXPECT_NEAR(v[3].x, cx + dx, 1e-4);
    EXPECT_NEAR(v[4].x, cx - dx, 1e-4);
    EXPECT_EQ(v[13].x, v[1].x);  // closes on vertex 1
    EXPECT_EQ(v[13].y, v[1].y);
    for (int i = 1; i < 14; ++i) EXPECT_EQ(v[i].colour, 0xFF00FF00u);
    ClearRecords();
    Draw_RoundRect(0, 0, 40, 20, 10, 6, true);
    auto o = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(o.size(), 14u);
    // The outline keeps the fan's 14 vertices, so slot 0 has to be filled. Putting the first rim
    // point there twice adds a line of no length instead of a spoke from the centre.
    EXPECT_EQ(o[0].x, o[1].x);  // the outline starts on the edge, not at the centre
    EXPECT_EQ(o[0].y, o[1].y);
}

// Without the limit a corner of 100 would put the arc centres on the wrong sides of a 10-pixel box
// and the arcs far outside it. The far edge is 10 + 1 = 11 here, without the 0.01 that
// Draw_RoundRectColour adds before it.
TEST_F(Draw, ACornerRadiusLargerThanTheBoxIsLimitedToIt) {
    Draw_SetCirclePrecision(4);
    Draw_RoundRectColourARGB(0, 0, 10, 10, 100, 100, 1, 2, false);
    auto v = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 10u);
    for (const auto& p : v) {
        EXPECT_GE(p.x, 1.0f - 1e-4f);
        EXPECT_LE(p.x, 11.0f + 1e-4f);
    }
}

// The base corners lie the head's size back from the tip and a third of it to either side: size 6
// gives x = 30 - 6 = 24 and y = 2 and -2. The shaft has the pixel offset and the head has not,
// which is why their tips differ by 1.
TEST_F(Draw, AnArrowHeadSitsAtTheEndPointingAlongTheShaft) {
    Draw_Arrow(0, 0, 30, 0, 6);
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 2u);
    auto shaft = Vertices<VertexColour>(d[0]);
    auto head = Vertices<VertexTexColour>(d[1]);
    EXPECT_EQ(shaft[0].x, 1.0f);
    EXPECT_EQ(shaft[1].x, 31.0f);
    // Tip at (30, 0) without offset; base corners 6 back, 2 to either side.
    EXPECT_FLOAT_EQ(head[1].x, 30.0f);
    EXPECT_FLOAT_EQ(head[1].y, 0.0f);
    EXPECT_FLOAT_EQ(head[0].x, 24.0f);
    EXPECT_FLOAT_EQ(head[0].y, 2.0f);
    EXPECT_FLOAT_EQ(head[2].x, 24.0f);
    EXPECT_FLOAT_EQ(head[2].y, -2.0f);
    // A head longer than the arrow is cut to its length.
    ClearRecords();
    Draw_Arrow(0, 0, 3, 0, 100);
    // The size 100 is cut to the arrow's length of 3, so the base lies at x = 3 - 3 = 0 and a
    // third of 3, which is 1, to the side.
    auto h2 = Vertices<VertexTexColour>(Flushed()[1]);
    EXPECT_FLOAT_EQ(h2[0].x, 0.0f);
    EXPECT_FLOAT_EQ(h2[0].y, 1.0f);
}

// The first three vertices are one bevel and the next three the other, and they trade white and
// grey when the button is pressed. Both greys keep the draw alpha, but the face alone takes the
// draw colour. The face starts 2 pixels in on every side.
TEST_F(Draw, AButtonBevelsSwapWhenPressedAndTheFaceIsInset) {
    Draw_SetColour(0x0000FF);
    Draw_SetAlpha(0.5f);
    for (bool up : {true, false}) {
        ClearRecords();
        Draw_Button(0, 0, 20, 10, up);
        auto v = Vertices<VertexTexColour>(Flushed()[0]);
        ASSERT_EQ(v.size(), 12u);
        const uint32_t white = 0x7FFFFFFF, grey = 0x7F808080;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].colour, up ? white : grey);
        for (int i = 3; i < 6; ++i) EXPECT_EQ(v[i].colour, up ? grey : white);
        for (int i = 6; i < 12; ++i) EXPECT_EQ(v[i].colour, 0x7FFF0000u);
        EXPECT_EQ(v[6].x, 2.0f);
        EXPECT_EQ(v[6].y, 2.0f);
        EXPECT_EQ(v[8].x, 19.0f);  // 20 - 2 + 1
        EXPECT_EQ(v[8].y, 9.0f);
    }
}

struct BarCase {
    float amount;
    int32_t direction;
    float left, top, right, bottom;  // the bar's corners as drawn (before the offsets of the far edges)
    int32_t colour;
};

// The bar starts at the left, right, top or bottom for directions 0 to 3. The colour has two ramps
// that meet at 50: 75 is halfway from middle to maximum, and 25 halfway from minimum to middle. An
// amount of 150 is held at 100, so the bar does not leave its box.
TEST_F(Draw, HealthBarFillsFromItsDirectionInTheRampColour) {
    // Minimum red, middle green (0x00FF00), maximum blue.
    const BarCase cases[] = {
        {75, 0, 0, 0, 75, 10, Colour_Lerp(0x00FF00, 0xFF0000, 0.5f)},
        {25, 0, 0, 0, 25, 10, Colour_Lerp(0x0000FF, 0x00FF00, 0.5f)},
        {50, 1, 50, 0, 100, 10, 0x00FF00},
        {50, 2, 0, 0, 100, 5, 0x00FF00},
        {50, 3, 0, 5, 100, 10, 0x00FF00},
        {150, 0, 0, 0, 100, 10, 0xFF0000},
    };
    // The table uses Colour_Lerp for its own expected colours, so one result is pinned to a
    // number; otherwise a wrong blend would agree with itself.
    EXPECT_EQ(Colour_Lerp(0x00FF00, 0xFF0000, 0.5f), 0x808000);
    for (const BarCase& c : cases) {
        ClearRecords();
        // Back and border are both off, which leaves the bar as the single draw that the checks
        // index.
        Draw_Healthbar(0, 0, 100, 10, c.amount, 0x202020, 0x0000FF, 0x00FF00, 0xFF0000, c.direction, false, false);
        const auto& d = Flushed();
        ASSERT_EQ(d.size(), 1u) << c.amount;
        auto v = Vertices<VertexTexColour>(d[0]);
        ASSERT_EQ(v.size(), 5u);
        const uint32_t argb = Colour_ToARGBByte(c.colour, 255);
        for (const auto& p : v) EXPECT_EQ(p.colour, argb) << c.amount << " " << c.direction;
        // Repeats the rule for whole far edges: a bar ending at 75 is drawn to 75 + 1 = 76, which
        // becomes 76.01.
        auto edge = [](float e) { return e == std::floor(e) ? e + 0.01f : e; };
        EXPECT_FLOAT_EQ(v[0].x, c.left) << c.amount << " " << c.direction;
        EXPECT_FLOAT_EQ(v[0].y, c.top) << c.amount << " " << c.direction;
        EXPECT_FLOAT_EQ(v[2].x, edge(c.right + 1)) << c.amount << " " << c.direction;
        EXPECT_FLOAT_EQ(v[2].y, edge(c.bottom + 1)) << c.amount << " " << c.direction;
    }
}

// With nothing to fill, the bar and its border are both left out, as a rectangle of no width would
// still cover a pixel because of the far-edge offset. Amounts below zero and NaN count as empty
// too. At 40 all four parts appear, and back and bar alternate with their borders, so nothing
// merges.
TEST_F(Draw, HealthBarAtZeroShowsOnlyItsBackAndBorder) {
    Draw_Healthbar(0, 0, 100, 10, 0, 0x202020, 0x0000FF, 0x00FF00, 0xFF0000, 0, true, true);
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 2u);  // the back (fan) and its black outline (strip)
    EXPECT_EQ(d[0].type, static_cast<uint32_t>(PR_TRIANGLEFAN));
    EXPECT_EQ(Vertices<VertexTexColour>(d[0])[0].colour, 0xFF202020u);
    EXPECT_EQ(d[1].type, static_cast<uint32_t>(PR_LINESTRIP));
    EXPECT_EQ(Vertices<VertexTexColour>(d[1])[0].colour, 0xFF000000u);
    ClearRecords();
    Draw_Healthbar(0, 0, 100, 10, -20, 0, 0, 0, 0, 0, false, true);
    Draw_Healthbar(0, 0, 100, 10, std::nanf(""), 0, 0, 0, 0, 0, false, true);
    EXPECT_TRUE(Flushed().empty());
    ClearRecords();
    Draw_Healthbar(0, 0, 100, 10, 40, 0, 0, 0, 0, 0, true, true);
    EXPECT_EQ(Flushed().size(), 4u);  // back, its border, bar, its border
}

}  // namespace

namespace {

// Adds what the vertex-by-vertex builder needs: a page entry that can be handed out as a texture
// handle, and a look at the device texture behind an id.
class PrimitiveBuilderTest : public Draw {
protected:
    void TearDown() override {
        // The entry is a member of the fixture, so its handle must go before the fixture does; a
        // live handle would lead to a destroyed entry. Forgetting it is also done when a test took
        // no handle.
        TexturePage_ForgetHandle(&entry);
        Texture_FreeAll();
        g_ErrorShown = false;
        Draw::TearDown();
    }
    // The pointer is good for comparing with a recorded draw as long as the texture has not been
    // freed.
    const GpuTexture* Gpu(int32_t id) { return &Texture_GetDeviceTexture(id)->gpu; }
    // A page entry: the 8x4 pixels at (16, 8) of a 64x32 page, drawn at their size.
    TexturePageEntry entry{16, 8, 8, 4, 0, 0, 8, 4, 8, 4, 0};
};

struct ListCase {
    int32_t kind, vertices;
    uint32_t primitives;  // 0: nothing drawn
};

// Incomplete primitives are cut off: 5 line vertices make 5 / 2 = 2 lines and 7 triangle vertices
// make 2 triangles. Strips and fans share vertices, so 5 strip vertices make 5 - 2 = 3 triangles
// and 4 line-strip vertices 3 lines. Kinds 0 and 7 lie just outside the valid 1 to 6 and draw
// nothing.
TEST_F(PrimitiveBuilderTest, EachKindDrawsTheWholePrimitivesItsVerticesMake) {
    const ListCase cases[] = {
        {PR_POINTLIST, 3, 3},     {PR_LINELIST, 5, 2},      {PR_LINESTRIP, 4, 3},  {PR_TRIANGLELIST, 7, 2},
        {PR_TRIANGLESTRIP, 2, 0}, {PR_TRIANGLESTRIP, 5, 3}, {PR_TRIANGLEFAN, 6, 4}, {PR_LINESTRIP, 1, 0},
        {0, 6, 0},                {7, 6, 0},
    };
    for (const ListCase& c : cases) {
        ClearRecords();
        Draw_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.vertices; ++i) Draw_Vertex(float(i), float(i * 2));
        Draw_PrimitiveEnd();
        const auto& d = Flushed();
        if (c.primitives == 0) {
            EXPECT_TRUE(d.empty()) << c.kind << " " << c.vertices;
            continue;
        }
        ASSERT_EQ(d.size(), 1u) << c.kind;
        EXPECT_EQ(d[0].type, static_cast<uint32_t>(c.kind));
        EXPECT_EQ(d[0].primitives, c.primitives) << c.kind << " " << c.vertices;
        EXPECT_EQ(d[0].stride, 24u);
        EXPECT_EQ(d[0].texture, nullptr);
    }
}

// Both lists end up in one run of the batch, where vertices are paired by position alone. If the
// fifth vertex stayed in, it would pair with x = 100 and leave 200 over. It is dropped instead, so
// the run holds 4 + 2 = 6 vertices, three lines.
TEST_F(PrimitiveBuilderTest, ASpareVertexOfAListDoesNotShiftTheNextList) {
    Draw_PrimitiveBegin(PR_LINELIST, -1);
    for (int i = 0; i < 5; ++i) Draw_Vertex(float(i), 0);
    Draw_PrimitiveEnd();
    Draw_PrimitiveBegin(PR_LINELIST, -1);
    Draw_Vertex(100, 0);
    Draw_Vertex(200, 0);
    Draw_PrimitiveEnd();
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 1u);  // one run of lines
    EXPECT_EQ(d[0].primitives, 3u);
    auto v = Vertices<VertexTexColour>(d[0]);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[4].x, 100.0f);  // the second list's line, whole
    EXPECT_EQ(v[5].x, 200.0f);
}

// The colour is taken when the vertex is added, either from the draw state or from the call with
// its own alpha. Positions are written as given, without the offset of 1 that Draw_Point adds. A
// vertex added without texture coordinates gets 0.
TEST_F(PrimitiveBuilderTest, VerticesCarryTheDrawColourOrTheirOwnColourAndAlpha) {
    Draw_SetColour(0x0000FF);
    Draw_SetAlpha(0.5f);
    Draw_PrimitiveBegin(PR_TRIANGLELIST, -1);
    Draw_Vertex(1, 2);
    Draw_VertexColour(3, 4, 0x00FF00, 1.0f);  // its own alpha, not the draw alpha
    Draw_VertexTexture(5, 6, 0.25f, 0.75f);
    Draw_PrimitiveEnd();
    auto v = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].colour, 0x7FFF0000u);
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);
    EXPECT_EQ(v[2].colour, 0x7FFF0000u);
    EXPECT_EQ(v[0].x, 1.0f);  // no pixel offset
    EXPECT_EQ(v[1].y, 4.0f);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[2].u, 0.25f);
    EXPECT_EQ(v[2].v, 0.75f);
}

// The builder holds 1001 vertices, numbers 0 to 1000, and ignores what comes after them, so 1005
// calls lose the last four. Writing past the limit would overrun its array.
TEST_F(PrimitiveBuilderTest, The1002ndVertexIsDropped) {
    Draw_PrimitiveBegin(PR_POINTLIST, -1);
    for (int i = 0; i < 1005; ++i) Draw_Vertex(float(i), 0);
    EXPECT_EQ(g_PrimitiveBuilder.count, 1001);
    Draw_PrimitiveEnd();
    auto v = Vertices<VertexTexColour>(Flushed()[0]);
    ASSERT_EQ(v.size(), 1001u);
    EXPECT_EQ(v[1000].x, 1000.0f);
    // The next begin starts again from nothing.
    Draw_PrimitiveBegin(PR_POINTLIST, -1);
    EXPECT_EQ(g_PrimitiveBuilder.count, 0);
}

// A plain texture covers its whole surface, so the coordinates go into the vertices unchanged. An
// alpha of 0 still keeps the colour bytes: white becomes 0x00FFFFFF.
TEST_F(PrimitiveBuilderTest, ATextureIdIsBoundAndItsUvsTakenAsGiven) {
    const int32_t id = Texture_Create(16, 16, false);
    ASSERT_TRUE(Texture_Exists(id));
    Draw_PrimitiveBegin(PR_TRIANGLESTRIP, id);
    Draw_VertexTexture(0, 0, 0, 0);
    Draw_VertexTexture(10, 0, 1, 0);
    Draw_VertexTextureColour(0, 10, 0, 1, 0xFFFFFF, 1.0f);
    Draw_VertexTextureColour(10, 10, 1, 1, 0xFFFFFF, 0.0f);
    Draw_PrimitiveEnd();
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].texture, Gpu(id));
    auto v = Vertices<VertexTexColour>(d[0]);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    EXPECT_EQ(v[3].colour, 0x00FFFFFFu);
}

// Coordinates from 0 to 1 are stretched over the entry's part of the page and divided by the page
// size. Across, 0 gives 16 / 64 and 1 gives (16 + 8) / 64. Down, 0 gives 8 / 32 and 1 gives (8 +
// 4) / 32.
TEST_F(PrimitiveBuilderTest, APageEntryHandleMapsZeroToOneOntoTheEntrysRectangle) {
    const int32_t page = Texture_Create(64, 32, false);
    ASSERT_TRUE(Texture_Exists(page));
    entry.texture = static_cast<int16_t>(page);
    const int32_t handle = TexturePage_GetHandle(&entry);
    Draw_PrimitiveBegin(PR_TRIANGLELIST, handle);
    // The builder stores the page's texture id, not the handle, so the device binds the page
    // itself.
    EXPECT_EQ(g_PrimitiveBuilder.texture, page);
    Draw_VertexTexture(0, 0, 0, 0);
    Draw_VertexTexture(8, 0, 1, 0);
    Draw_VertexTexture(8, 4, 1, 1);
    Draw_PrimitiveEnd();
    const auto& d = Flushed();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].texture, Gpu(page));
    auto v = Vertices<VertexTexColour>(d[0]);
    EXPECT_FLOAT_EQ(v[0].u, 16.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[0].v, 8.0f / 32.0f);
    EXPECT_FLOAT_EQ(v[2].u, 24.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[2].v, 12.0f / 32.0f);
}

TEST_F(PrimitiveBuilderTest, AnyOtherNumberIsAnIllegalTextureThatEndsTheGameAndIsNeverFollowed) {
    const int32_t id = Texture_Create(4, 4, false);
    entry.texture = static_cast<int16_t>(id);
    const int32_t handle = TexturePage_GetHandle(&entry);
    // An illegal texture ends the game; this empty handler lets the call return so the test can
    // look at what it left behind.
    Error_SetExitHandler([](int) {});
    // Small numbers that are no texture, numbers above 16384 that are no live
    // handle (once taken as addresses), and a handle whose entry has gone.
    for (int64_t bad : {int64_t{-2}, int64_t{id + 1}, int64_t{16384}, int64_t{16385}, int64_t{0x12345678},
                        int64_t{handle + 1}, int64_t{0x7FFFFFFFFFFFLL}, int64_t{INT64_MIN}}) {
        // Cleared for every number, so the flag shows this call's own error. Two of the values are
        // wider than 32 bits: cut down, 0x7FFFFFFFFFFF would read as -1, which means no texture
        // and would pass.
        g_ErrorShown = false;
        Draw_PrimitiveBegin(PR_TRIANGLELIST, bad);
        EXPECT_TRUE(g_ErrorShown) << bad;
        EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "").find("Illegal texture supplied."), std::string::npos)
            << bad;
        // A refused texture leaves the builder without texture or entry, so vertices added
        // afterwards have nothing wrong to follow.
        EXPECT_EQ(g_PrimitiveBuilder.texture, -1);
        EXPECT_EQ(g_PrimitiveBuilder.entry, nullptr);
    }
    TexturePage_ForgetHandle(&entry);
    g_ErrorShown = false;
    // The same number was a good handle until its entry was forgotten, so validity depends on the
    // live handles and not on the size of the number.
    Draw_PrimitiveBegin(PR_TRIANGLELIST, handle);
    EXPECT_TRUE(g_ErrorShown);
    g_ErrorShown = false;
    // The handler is global, so it is taken out again before the test ends.
    Error_SetExitHandler(nullptr);
    g_RunState.newRoom = -1;
    // A freed texture id is no longer a texture.
    Texture_Free(id);
    Draw_PrimitiveBegin(PR_POINTLIST, -1);
    Draw_Vertex(0, 0);
    Draw_PrimitiveEnd();
    EXPECT_EQ(Flushed()[0].texture, nullptr);
}

}  // namespace
