// A firework drawn in a room on the OpenGL device, probed by pixel: its flares
// light pixels in its colour around where it started, the rest of the room
// keeps the room's colour, and once the effects are cleared the room is plain.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Files/Base/Random.h"
#include "Files/Graphics/Graphics_BuiltinImages.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Particle/Particle_Main.h"
#include "World/DrawRoomFixture.h"

namespace {

using namespace world;

constexpr int W = 96, H = 72;
constexpr uint32_t ROOM = 0xFF404040;

class GlParticles : public DrawRoomWorld {
protected:
    void SetUp() override {
        DrawRoomWorld::SetUp();
        StartDevice(nullptr, W, H);
        size_t bytes = 0;
        const BuiltinImageTable* table = Graphics_BuiltinImageTable(&bytes);
        GR_Texture_SetBuiltinTable(table, bytes);
        Particle_Init();
        Particle_CreateTextures();
        Random_SetSeed(4242);
    }
    void TearDown() override {
        if (HasFailure()) SaveFrame();
        Particle_Free();
        Room_End(false);
        StopDevice();
        Instance_FreePersistentCopies();
        DrawRoomWorld::TearDown();
    }
    uint32_t At(int x, int y) { return GR_D3D_GetScreenPixel(x, y); }
    void SaveFrame() {
        std::vector<uint32_t> pixels(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t p = At(x, y);  // 0xAABBGGRR to 0xAARRGGBB
                pixels[static_cast<size_t>(y * W + x)] = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
            }
        const auto png = fw::EncodePNG(W, H, pixels);
        const std::string name = std::string(TEST_PROGRAM_DIR) + "/" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    // Pixels that are not the room's colour, and those of them tinted yellow.
    void Count(int* lit, int* yellow, int x0, int y0, int x1, int y1) {
        *lit = *yellow = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = At(x, y);
                if (p == ROOM) continue;
                ++*lit;
                const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                *yellow += r > b + 0x20 && g > b + 0x20;
            }
    }
};

TEST_F(GlParticles, AFireworkLightsItsColourAroundItsStartAndNothingElse) {
    form_.addRoom({.name = "r", .width = W, .height = H, .colour = 0x404040});
    Enter();
    Draw_SetApplicationSurfaceEnable(false);
    Effect_Create(false, EF_FIREWORK, 48, 36, 0, 0x00FFFF);
    ASSERT_EQ(Particle_ParticlesCount(Effect_AboveSystem()), 75);
    for (int k = 0; k < 5; ++k) ParticleSystem_UpdateAll();
    Frame();
    int lit = 0, yellow = 0;
    Count(&lit, &yellow, 18, 6, 78, 66);
    EXPECT_GT(lit, 100);
    EXPECT_GT(yellow, lit / 2);
    // The flares have not gone past 3 pixels a step (plus their own size).
    Count(&lit, &yellow, 0, 0, W, 4);
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(At(0, H - 1), ROOM);
    EXPECT_EQ(At(W - 1, 0), ROOM);
    // Cleared effects leave the plain room.
    Effect_Clear();
    Frame();
    Count(&lit, &yellow, 0, 0, W, H);
    EXPECT_EQ(lit, 0);
}

}  // namespace
