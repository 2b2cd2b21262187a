// The debug overlay on the recording device with a clock the test drives:
// the frame rate and its statistics, the timing bars, the frame-rate line,
// text with tabs, the marker limits, the gestures and show_debug_overlay.
#include "Files/Profile/DebugOverlay.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../Graphics/GraphicsFixture.h"
#include "Files/Font/Font_Class.h"
#include "Files/Function/Function_Misc.h"
#include "Files/IO/IO_State.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/Timing.h"

namespace {

// Runs the debug overlay on a clock that moves only when a test adds microseconds to g_Now, so
// rates and bar positions come out as exact numbers. A test opens a frame, advances g_Now and
// draws, then reads the results from the overlay's statistics, its flags or the draws the device
// recorded. Most tests that read draws call GraphicsFlush first. DebugOverlayFlags and g_IOStep
// are globals that outlive the fixture, so both are cleared before and after each test.
int64_t g_Now = 0;
int64_t FakeClock() { return g_Now; }

class DebugOverlayTest : public gfx::DeviceTest {
protected:
    // The fake clock goes in before the device and the overlay start, so a time they read comes
    // from g_Now. ClearRecords comes last because tests index dev->draws from 0 and must not find
    // anything from the set-up there.
    void SetUp() override {
        g_Now = 1000000;
        Timing_SetClock(FakeClock);
        DeviceTest::SetUp();
        DebugOverlay_ResetForTest();
        DebugOverlay_Init();
        DebugOverlayFlags = 0;
        g_IOStep = IO_StepState();
        ClearRecords();
    }
    void TearDown() override {
        DebugOverlayFlags = 0;
        g_IOStep = IO_StepState();
        DebugOverlay_ResetForTest();
        Timing_SetClock(nullptr);
        DeviceTest::TearDown();
    }
    // One overlay frame of `us` microseconds.
    static void Frame(int64_t us) {
        // The clock moves only between the start and the draw, so the measured frame is exactly
        // `us` long: 20000 gives 1000000 / 20000 = 50 fps.
        DebugOverlay_StartFrame();
        g_Now += us;
        DebugOverlay_Draw();
    }
    std::vector<VertexTexColour> Vertices(const RecordingDevice::Draw& d) {
        std::vector<VertexTexColour> v(d.bytes.size() / sizeof(VertexTexColour));
        // The bytes are copied out rather than cast in place, which needs no alignment of the
        // recorded buffer. An empty draw skips memcpy, since data() may then be null.
        if (!v.empty()) std::memcpy(v.data(), d.bytes.data(), v.size() * sizeof(VertexTexColour));
        return v;
    }
    // A left-button release at (x, y) in window pixels, then the overlay's frame.
    void Release(int32_t x, int32_t y) {
        g_IOStep.mouseX = x;
        g_IOStep.mouseY = y;
        // The release is raised for a single frame and lowered afterwards, otherwise the next
        // Frame would count as a second release at the same point.
        g_IOStep.buttonReleased[0][0] = 1;
        Frame(1000);
        g_IOStep.buttonReleased[0][0] = 0;
    }
    // The centre of a cell of the 10 x 10 grid over the 640 x 480 window.
    void ReleaseInCell(int column, int row) { Release(column * 64 + 32, row * 48 + 24); }
};

TEST_F(DebugOverlayTest, WithEveryFlagClearItMeasuresTheFrameRateAndDrawsNothing) {
    Frame(20000);
    EXPECT_FLOAT_EQ(DebugOverlay_FrameRate(), 50.0f);
    // The rate is that of the last frame alone: 80, not a mean of 50 and 80.
    Frame(12500);
    EXPECT_FLOAT_EQ(DebugOverlay_FrameRate(), 80.0f);
    GraphicsFlush();
    EXPECT_TRUE(dev->draws.empty());
    EXPECT_EQ(DebugOverlay_GetStats().frames, 2);
}

TEST_F(DebugOverlayTest, StatisticsCountFromThe102ndFrameWithAHalvingAverage) {
    for (int i = 0; i < 101; ++i) Frame(i % 2 ? 5000 : 50000);  // 200 and 20 fps, not counted
    DebugOverlayStats s = DebugOverlay_GetStats();
    // With no frame counted yet, the extremes still hold their starting values, so the first
    // counted frame replaces both.
    EXPECT_EQ(s.minFps, INT_MAX);
    EXPECT_EQ(s.maxFps, INT_MIN);
    EXPECT_EQ(s.avgFps, 30);
    Frame(10000);  // 100 fps
    s = DebugOverlay_GetStats();
    EXPECT_EQ(s.minFps, 100);
    EXPECT_EQ(s.maxFps, 100);
    // Each counted frame is averaged with the previous average: (30 + 100) / 2 = 65.
    EXPECT_EQ(s.avgFps, 65);
    Frame(25000);  // 40 fps
    Frame(30000);  // 33.3 fps, cut to 33
    s = DebugOverlay_GetStats();
    EXPECT_EQ(s.minFps, 33);
    EXPECT_EQ(s.maxFps, 100);
    // Integer division cuts at each step: (65 + 40) / 2 = 52, then (52 + 33) / 2 = 42, the average
    // printed below.
    EXPECT_EQ(s.avgFps, ((65 + 40) / 2 + 33) / 2);

    testing::internal::CaptureStdout();
    DebugOverlay_PrintFPSStats();
    const std::string out = testing::internal::GetCapturedStdout();
    // The parentheses matter: braces would pick the initializer-list constructor and make a string
    // of two characters.
    const std::string rule(63, '-');
    EXPECT_EQ(out, rule + "\nminFPS, maxFPS, avgFPS\n33, 100, 42\n" + rule + "\n");
}

TEST_F(DebugOverlayTest, TimingBarsSpanTheWindowForOneFifteenthOfASecond) {
    DebugOverlayFlags = OVERLAY_TIMING_BARS;
    DebugOverlay_StartFrame();
    // The three advances add up to a frame of 16666 us, with "Update" open from 6666 to 13333.
    g_Now += 6666;
    DebugOverlay_PushMarker(OVERLAY_COLOUR_UPDATE, "Update");
    g_Now += 6667;
    DebugOverlay_PopMarker();
    g_Now += 3333;
    DebugOverlay_Draw();
    GraphicsFlush();

    ASSERT_GE(dev->draws.size(), 3u);
    // Bars: one triangle list, six vertices a marker, in the order opened, untextured.
    const RecordingDevice::Draw& bars = dev->draws[0];
    EXPECT_EQ(bars.vertices, 12u);
    const std::vector<VertexTexColour> v = Vertices(bars);
    ASSERT_EQ(v.size(), 12u);
    // Index 0 gathers the x range of "Total" and index 1 that of "Update": i / 6 maps vertices 0-5
    // and 6-11 to their marker.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (size_t i = 0; i < 12; ++i) {
        lo[i / 6] = std::min(lo[i / 6], v[i].x);
        hi[i / 6] = std::max(hi[i / 6], v[i].x);
        EXPECT_TRUE(v[i].y == 10.0f || v[i].y == 20.0f);
        EXPECT_FLOAT_EQ(v[i].z, 0.5f);
    }
    EXPECT_FLOAT_EQ(lo[0], 0.0f);
    // The full width stands for 66666.664 us, so this frame ends near x = 160 and "Update" runs
    // from about 64 to 128.
    EXPECT_NEAR(hi[0], 640.0f * 16666 / 66666.664f, 0.01);  // "Total"
    EXPECT_NEAR(lo[1], 640.0f * 6666 / 66666.664f, 0.01);
    EXPECT_NEAR(hi[1], 640.0f * 13333 / 66666.664f, 0.01);
    EXPECT_EQ(v[0].colour, 0xFF800000u) << "Total's 0xFF000080 with red and blue swapped";
    EXPECT_EQ(v[6].colour, 0xFFFF0000u);
    // Ticks: five white lines at quarters of the width.
    const RecordingDevice::Draw& ticks = dev->draws[1];
    const std::vector<VertexTexColour> t = Vertices(ticks);
    ASSERT_EQ(t.size(), 10u);
    // Two vertices make a line, at x = 0, 160, 320, 480 and 640. A quarter of the width is 1/60 s,
    // so a frame at 60 fps ends at the second tick.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(t[2 * k].x, 160.0f * k);
        EXPECT_EQ(t[2 * k].y, 8.0f);
        EXPECT_EQ(t[2 * k + 1].y, 20.0f);
        EXPECT_EQ(t[2 * k].colour, 0xFFFFFFFFu);
    }
    // Then the frame-rate line in the built-in font: "60fps\t\t(0)(n)", outlined (five copies).
    const RecordingDevice::Draw& text = dev->draws[2];
    EXPECT_NE(text.texture, nullptr);
    EXPECT_EQ(text.vertices % 5, 0u);
    EXPECT_FLOAT_EQ(DebugOverlay_FrameRate(), 1000000.0f / 16666.0f);
}

TEST_F(DebugOverlayTest, ATabJumpsToTheNextMultipleOf64AndGlyphlessCharactersGiveBackTheirVertices) {
    DebugOverlay_BeginDraw();
    // The glyph table starts at the space character, hence the - 32; element 2 is the advance the
    // results below are built from.
    const int32_t a = g_BuiltinFontGlyphs['a' - 32][2], b = g_BuiltinFontGlyphs['b' - 32][2];
    EXPECT_EQ(DebugOverlay_DrawTextScaled(0, 0, 1, 1, 0xFFFFFFFF, "a\tb", 100), 64 + b);
    // A tab on a multiple of 64 stays there.
    EXPECT_EQ(DebugOverlay_DrawTextScaled(0, 0, 1, 1, 0xFFFFFFFF, "ab\t\tab", 100), 64 + a + b);
    EXPECT_EQ(DebugOverlay_DrawTextScaled(0, 0, 2, 1, 0xFFFFFFFF, "ab", 1), 2 * a) << "at most one character";
    // Unlike drawing, measuring gives a tab no width.
    EXPECT_EQ(DebugOverlay_TextWidth("a\tb", 100), a + b);
    DebugOverlay_EndDraw();
    ASSERT_EQ(dev->draws.size(), 1u);
    // Six vertices a glyph: two from "a\tb", four from "ab\t\tab" and one from the text cut to one
    // character, 42 in one draw. The tabs leave none behind.
    EXPECT_EQ(dev->draws[0].vertices, 6u * (2 + 4 + 1));
}

TEST_F(DebugOverlayTest, MarkersBeyondThePoolOrTheOpenStackAreNotRecorded) {
    DebugOverlay_StartFrame();
    for (int i = 0; i < 30; ++i) DebugOverlay_PushMarker(0xFF00FF00, "deep");
    EXPECT_EQ(DebugOverlay_GetStats().depth, OVERLAY_MAX_OPEN);
    // A refused push takes no marker from the pool either, so both counts stop at the same limit.
    EXPECT_EQ(DebugOverlay_GetStats().markerCount, OVERLAY_MAX_OPEN);
    for (int i = 0; i < 40; ++i) DebugOverlay_PopMarker();  // the extra pops do nothing
    EXPECT_EQ(DebugOverlay_GetStats().depth, 0);
    // Each marker is closed at once, so the open stack stays shallow and it is the pool that runs
    // out. Closing a marker doesn't return it to the pool within the frame.
    for (int i = 0; i < 2000; ++i) {
        DebugOverlay_PushMarker(0xFF00FF00, "many");
        DebugOverlay_PopMarker();
    }
    EXPECT_EQ(DebugOverlay_GetStats().markerCount, OVERLAY_MAX_MARKERS);
    DebugOverlay_Draw();
    EXPECT_EQ(DebugOverlay_GetStats().depth, 0);
}

TEST_F(DebugOverlayTest, GesturesOpenThePanelAndItsButtonsAndCloseShutsBoth) {
    // Cells are {column, row}, and this sequence visits only the grid's four corners.
    const int panel[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {0, 0}};
    // A wrong cell resets the progress; a release outside the grid keeps it.
    ReleaseInCell(0, 0);
    ReleaseInCell(9, 0);
    EXPECT_EQ(DebugOverlay_GestureProgress(), 2);
    Release(-200, 100);
    EXPECT_EQ(DebugOverlay_GestureProgress(), 2);
    ReleaseInCell(5, 5);
    EXPECT_EQ(DebugOverlay_GestureProgress(), 0);
    // Progress is back at 0 here, so the whole sequence of seven has to be entered again.
    for (const auto& c : panel) ReleaseInCell(c[0], c[1]);
    EXPECT_EQ(DebugOverlayFlags, OVERLAY_VERSION_PANEL);

    // This second sequence starts from the centre and returns to it between the edges; it is
    // entered with the panel already open.
    const int buttons[8][2] = {{5, 5}, {5, 0}, {5, 5}, {9, 5}, {5, 5}, {5, 9}, {5, 5}, {0, 5}};
    for (const auto& c : buttons) ReleaseInCell(c[0], c[1]);
    EXPECT_EQ(DebugOverlayFlags, OVERLAY_VERSION_PANEL | OVERLAY_PANEL_BUTTONS);
    Release(40, 18);  // "FPS"
    EXPECT_TRUE(DebugOverlayFlags & OVERLAY_TIMING_BARS);
    Release(40, 38);  // "AUDIO"
    EXPECT_TRUE(DebugOverlayFlags & OVERLAY_AUDIO_TABLE);
    Release(640 - 50, 88);  // "CLOSE"
    // Closing clears the panel and button bits together but leaves the displays switched on from
    // the panel.
    EXPECT_EQ(DebugOverlayFlags, OVERLAY_TIMING_BARS | OVERLAY_AUDIO_TABLE);
}

TEST_F(DebugOverlayTest, ThePanelDrawsItsBandAndVersionLine) {
    DebugOverlayFlags = OVERLAY_VERSION_PANEL;
    Frame(1000);
    GraphicsFlush();
    ASSERT_GE(dev->draws.size(), 2u);
    const std::vector<VertexTexColour> band = Vertices(dev->draws[0]);
    ASSERT_EQ(band.size(), 4u);
    // Black at alpha 0xC0, about three quarters opaque. The checks rely on corner order: vertex 0
    // lies on the top edge, vertex 2 on the right.
    EXPECT_EQ(band[0].colour, 0xC0000000u);
    EXPECT_EQ(band[2].x, 640.0f);
    EXPECT_EQ(band[0].y, 100.0f);
    EXPECT_NE(dev->draws[1].texture, nullptr);
}

// Calls the registered show_debug_overlay.
void ShowDebugOverlay(double argument) {
    int32_t id = -1;
    // ASSERT_TRUE needs a void function, and a failure returns from this helper only, before id is
    // used as an index.
    ASSERT_TRUE(Code_Function_Find("show_debug_overlay", &id));
    Value arg, result;
    Value_SetReal(&arg, argument);
    g_BuiltinFunctions[id].routine(&result, nullptr, nullptr, 1, &arg);
    Value_Free(&result);
}

TEST_F(DebugOverlayTest, ShowDebugOverlaySwitchesTheBarsOnly) {
    // The function table is emptied and refilled so that the lookup by name finds the function; it
    // is emptied again at the end.
    Code_Function_Free();
    InitMiscFunctions();
    DebugOverlayFlags = OVERLAY_AUDIO_TABLE;
    struct Case {
        double argument;
        bool on;
    };
    // The argument counts as true only above 0.5: 0.6 switches on, 0.5 itself off. The cases
    // alternate, so each call has to change the bit.
    for (Case c : {Case{1, true}, Case{0.4, false}, Case{0.6, true}, Case{0.5, false}}) {
        ShowDebugOverlay(c.argument);
        EXPECT_EQ((DebugOverlayFlags & OVERLAY_TIMING_BARS) != 0, c.on) << c.argument;
        // The audio bit was set beforehand to show that the call changes its own bit and doesn't
        // overwrite the whole flag word.
        EXPECT_TRUE(DebugOverlayFlags & OVERLAY_AUDIO_TABLE);
    }
    // Shown, a frame draws its bars.
    ShowDebugOverlay(1);
    Frame(1000);
    GraphicsFlush();
    EXPECT_FALSE(dev->draws.empty());
    Code_Function_Free();
}

}  // namespace
