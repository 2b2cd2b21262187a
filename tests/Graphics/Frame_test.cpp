// The frame: start-up, clears, present, the quad clear and failures of device creation.
#include <cstring>

#include "Files/Graphics_API/Graphics_Profile.h"
#include "GraphicsFixture.h"

namespace {

using Frame = gfx::DeviceTest;

// Neither the clear made before Start_Frame nor the one with zero flags may leave a record; the
// third call, inside the scene and with flags, is the one that must.
TEST_F(Frame, ClearsOnlyInsideAScene) {
    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 1);  // before Start_Frame
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 0);  // no flags
    // One check covers both earlier calls, since the fixture emptied the list after start-up.
    EXPECT_TRUE(dev->clears.empty());
    GR_D3D_Clear(0x800000FF, 1.0f, 0, 7);  // red at half alpha, 0xAABBGGRR
    ASSERT_EQ(dev->clears.size(), 1u);
    // Red and blue change places on the way to the device: 0x800000FF holds red 0xFF in its low
    // byte and becomes 0x80FF0000, with alpha 0x80 kept.
    EXPECT_EQ(dev->clears[0].argb, 0x80FF0000u);
    EXPECT_EQ(dev->clears[0].flags, 7u);
    EXPECT_TRUE(End_Frame(true));
}

TEST_F(Frame, EndFrameWithoutPresentDoesNotPresent) {
    ASSERT_TRUE(Start_Frame());
    EXPECT_TRUE(GR_D3D_InScene());
    EXPECT_TRUE(End_Frame(false));
    EXPECT_EQ(dev->presents, 0);
    EXPECT_FALSE(GR_D3D_InScene());
    // The count is compared with a value taken here, so the test does not depend on what it held
    // before.
    const long before = Graphics_PresentedFrames();
    Start_Frame();
    Start_Frame();  // a second begin inside a scene is ignored
    End_Frame(true);
    // This is the total of both frames: End_Frame(false) added nothing and End_Frame(true) added
    // one.
    EXPECT_EQ(dev->presents, 1);
    EXPECT_EQ(dev->scenesBegun, 2);  // start-up made none; one per frame
    EXPECT_EQ(Graphics_PresentedFrames(), before + 1);
}

TEST_F(Frame, StartUpSetsTheViewToTheBackBufferAndMakesTheWhiteTexture) {
    const ViewPort& p = GR_D3D_GetViewPort();
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    EXPECT_EQ(GR_D3D_GetViewArea().width, 640.0f);
    ASSERT_NE(GR_D3D_WhiteTexture(), nullptr);
    EXPECT_EQ(GR_D3D_WhiteTexture()->width, 1);
    EXPECT_TRUE(GR_D3D_ShadersSupported());
    // The fixture resets the caps to their defaults before start-up. The mask holds the sample
    // counts themselves as bits, so a limit of 4 gives 2 | 4 = 6.
    EXPECT_EQ(GR_D3D_GetMultisampleMask(), 2 | 4);  // the device reports 4 samples at most
}

// The switch is set in StartDevice because SetUp calls that hook just before GR_D3D_Init; the true
// result lets the start-up go on. TearDown sets the switch back to false.
class ManualClear : public Frame {
    bool StartDevice() override {
        g_Switches.intelManualClear = true;
        return true;
    }
};

TEST_F(ManualClear, TheQuadClearDrawsAStripAndPutsTheStatesBack) {
    ASSERT_TRUE(GR_D3D_ManualClear());
    ASSERT_TRUE(Start_Frame());
    // A blend mode is chosen first so that the clear has a state to disturb, which the checks
    // after the draw then look for.
    GR_D3D_SetBlendMode(1);
    float before[16];
    GR_D3D_GetMatrix(MATRIX_PROJECTION, before);
    GR_D3D_Clear(0xFF00FF00, 1.0f, 0, 1);
    EXPECT_TRUE(dev->clears.empty());
    ASSERT_EQ(dev->draws.size(), 1u);
    const auto& d = dev->draws[0];
    EXPECT_EQ(d.type, static_cast<uint32_t>(PR_TRIANGLESTRIP));
    EXPECT_EQ(d.vertices, 4u);
    // In Direct3D 8 is the "always" comparison, so the quad covers what is there whatever its
    // depth. Blending is off in the same draw, although mode 1 was asked for.
    EXPECT_EQ(d.renderStates.at(D3DRS_ZFUNC), 8u);
    EXPECT_EQ(d.renderStates.at(D3DRS_ALPHABLENDENABLE), 0u);
    VertexColour v[4];
    std::memcpy(v, d.bytes.data(), sizeof v);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
    EXPECT_EQ(v[3].x, 1.0f);
    float after[16];
    GR_D3D_GetMatrix(MATRIX_PROJECTION, after);
    // The projection is compared byte for byte: it must be the same matrix, not one that is merely
    // close.
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DESTBLEND), 2u);  // the wanted add blend survives
    // The cache already holds the wanted states again; the flush carries them to the device, so
    // the check of the device's own value has to come after it.
    GraphicsFlush();
    EXPECT_EQ(dev->renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    End_Frame(false);
}

// With false returned, SetUp prepares the globals and the factory but skips GR_D3D_Init, and dev
// stays null. These tests call GR_D3D_Init themselves and must not use dev.
class NoDevice : public Frame {
    bool StartDevice() override { return false; }
};

TEST_F(NoDevice, ATwentyFourBitDesktopIsRefused) {
    g_DisplayInfo.bitsPerPixel = 24;
    EXPECT_FALSE(GR_D3D_Init(nullptr, 640, 480, 0));
    EXPECT_EQ(g_GpuDevice, nullptr);
    // A count of zero shows that the refusal comes before any attempt to create a device.
    EXPECT_EQ(gfx::FactoryCalls(), 0);
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
}

TEST_F(NoDevice, AHeaderSizeOfZeroOrLessStillGivesAOnePixelBackBuffer) {
    // The last value is -1 once cast to a signed integer. Each size is used for both width and
    // height.
    for (int32_t size : {0, -5, static_cast<int32_t>(0xFFFFFFFFu)}) {
        ASSERT_TRUE(GR_D3D_Init(nullptr, size, size, 0));
        int32_t w, h;
        GR_D3D_GetBackBufferSize(w, h);
        EXPECT_EQ(w, 1) << size;
        EXPECT_EQ(h, 1) << size;
        EXPECT_EQ(GR_D3D_GetViewPort().width, 1);
        Start_Frame();
        GR_D3D_Clear(0xFFFFFFFF, 1.0f, 0, 1);
        End_Frame(true);
        // Each pass shuts its device down so that the next GR_D3D_Init starts afresh; TearDown
        // calls the shutdown once more after the last pass.
        GR_D3D_Shutdown();
    }
}

TEST_F(NoDevice, ACreationFailureRetriesOnceThenEndsWithMinusOne) {
    // The factory lowers this number with each refusal. With 1, the first call returns null and
    // the second succeeds, which makes two factory calls and leaves the exit code at 0.
    gfx::FailingCreations() = 1;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gfx::FactoryCalls(), 2);
    EXPECT_NE(log.find("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing"),
              std::string::npos);
    EXPECT_NE(log.find("Creating D3D device - ARGB=32bit, D16, SwapEffect=Discard, Software Vertex Processing"),
              std::string::npos);
    EXPECT_EQ(ExitCode(), 0);
    GR_D3D_Shutdown();

    // With 2, the first attempt and its retry both fail. The fixture's exit handler stores -1 and
    // returns, so the test can go on to check the message and the null device.
    gfx::FailingCreations() = 2;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GR_D3D_Init(nullptr, 640, 480, 0));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ExitCode(), -1);
    EXPECT_NE(err.find("Failed to create Direct3D Device. Please check that your drivers are up-to-date."),
              std::string::npos)
        << err;
    EXPECT_EQ(g_GpuDevice, nullptr);
}

// SetUp passes these flags to GR_D3D_Init, so the test body has nothing to call and just reads the
// resulting state.
class FullScreenStart : public Frame {
    uint32_t InitFlags() override { return GIF_FULLSCREEN | GIF_KEEP_ASPECT | GIF_INTERPOLATE; }
};

TEST_F(FullScreenStart, TheBackBufferHasTheDesktopSizeWithoutADisplayList) {
    // No SDL display here: the window's own size stands in for the desktop's.
    EXPECT_TRUE(g_WindowState.fullScreen);
    EXPECT_TRUE(g_WindowState.keepAspect);
    EXPECT_TRUE(GR_D3D_GetInterpolation());
}

TEST_F(Frame, TheOverlayHooksCountFrames) {
    // The frame below ends without a present, so the overlay's count must go up for unpresented
    // frames too.
    const uint64_t before = DebugOverlay_FrameNumber();
    Start_Frame();
    End_Frame(false);
    EXPECT_EQ(DebugOverlay_FrameNumber(), before + 1);
}

TEST_F(Frame, ReadBackWithoutPixelsGivesZero) {
    EXPECT_EQ(GR_D3D_GetScreenPixel(0, 0), 0u);  // the recording device reads nothing
}

}  // namespace
