// The start-up picture: found in the game folder, drawn fitted and centred over black
// for five frames, its texture made once and freed at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../TestProcess.h"
#include "DrawRoomFixture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Run/Run_Splash.h"
#include "FormWriter.h"
#include "Platform/Process.h"

namespace {

using namespace world;

GpuDevice* MakeRecording(SDL_Window*, int32_t, int32_t, bool, bool) { return new RecordingDevice(); }

class SplashTest : public DrawRoomWorld {
protected:
    void SetUp() override {
        DrawRoomWorld::SetUp();
        StartDevice(MakeRecording, 640, 480);
        dev = static_cast<RecordingDevice*>(g_GpuDevice);
        Main_SetGameFileName((dir.path() / "data.win").string());
        Main_ClearGameFileDirectory();
    }
    void TearDown() override {
        Main_DrawSplash(-1);
        Main_SetGameFileName(std::string());
        Main_ClearGameFileDirectory();
        StopDevice();
        DrawRoomWorld::TearDown();
    }
    void WriteSplash(int32_t width, int32_t height) {
        const auto png = formwriter::EncodePNG(width, height, std::vector<uint32_t>(width * height, 0xFF3366CCu));
        std::ofstream(dir / "splash.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // The corners of the first draw's six vertices: left, top, right, bottom.
    std::vector<float> Box(size_t draw) const {
        std::vector<float> box = {1e9f, 1e9f, -1e9f, -1e9f};
        const auto& d = dev->draws.at(draw);
        for (size_t at = 0; at + 24 <= d.bytes.size(); at += 24) {
            VertexTexColour v;
            std::memcpy(&v, d.bytes.data() + at, sizeof v);
            EXPECT_EQ(v.colour, 0xFFFFFFFFu);
            box = {std::min(box[0], v.x), std::min(box[1], v.y), std::max(box[2], v.x), std::max(box[3], v.y)};
        }
        return box;
    }

    testsupport::TempDir dir;
    RecordingDevice* dev = nullptr;
};

TEST_F(SplashTest, NoPictureNoSplash) {
    EXPECT_FALSE(Main_SplashWanted());
    Start_Frame();
    Main_DrawSplash(0);
    GraphicsFlush();
    EXPECT_TRUE(dev->draws.empty());
    End_Frame(false);
}

// A picture wider than the window fills its width in a centred band; a taller one its height.
TEST_F(SplashTest, ThePictureIsFittedAndCentredWithItsAspectKept) {
    const struct {
        int32_t width, height;
        std::vector<float> box;
    } cases[] = {
        {200, 100, {0, 80, 640, 400}},   // 2:1 in 4:3: 320 high
        {100, 150, {160, 0, 480, 480}},  // 2:3 in 4:3: 320 wide
        {64, 48, {0, 0, 640, 480}},      // the window's own shape
    };
    for (const auto& c : cases) {
        WriteSplash(c.width, c.height);
        ASSERT_TRUE(Main_SplashWanted());
        dev->draws.clear();
        Start_Frame();
        Main_DrawSplash(0);
        GraphicsFlush();
        ASSERT_EQ(dev->draws.size(), 1u) << c.width;
        EXPECT_NE(dev->draws[0].texture, nullptr);
        EXPECT_EQ(dev->draws[0].bytes.size(), 6u * 24u);
        EXPECT_EQ(Box(0), c.box) << c.width << "x" << c.height;
        End_Frame(false);
        Main_DrawSplash(-1);
    }
}

// Five frames on black, each presented; one texture for all of them, freed afterwards.
TEST_F(SplashTest, TheStartUpStepShowsFiveFramesAndFreesThePicture) {
    WriteSplash(32, 32);
    const int32_t textures = Texture_Count();
    const bool interpolation = GR_D3D_GetInterpolation();
    dev->draws.clear();
    dev->clears.clear();
    const int presents = dev->presents;
    Main_ShowSplash();
    EXPECT_EQ(dev->presents - presents, 5);
    EXPECT_EQ(dev->clears.size(), 5u);
    for (const auto& c : dev->clears) EXPECT_EQ(c.argb & 0xFFFFFFu, 0u);
    ASSERT_EQ(dev->draws.size(), 5u);
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(dev->draws[i].texture, dev->draws[0].texture);
    EXPECT_EQ(GR_D3D_GetInterpolation(), interpolation);
    // One texture slot at most was taken, and it is free again.
    EXPECT_LE(Texture_Count(), textures + 1);
    for (int32_t i = 0; i < Texture_Count(); ++i)
        if (dev->draws[0].texture && Texture_GetDeviceTexture(i)) {
            EXPECT_NE(&Texture_GetDeviceTexture(i)->gpu, dev->draws[0].texture) << i;
        }
}

}  // namespace
