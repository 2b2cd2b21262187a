// What the remote debugger reads of the graphics on the recording device: the
// pixels of surfaces and textures (command 17), and a held game's graphics
// state and surface list in the snapshot (command 10).
#include <gtest/gtest.h>

#include <vector>

#include "../Graphics/GraphicsFixture.h"
#include "DebugClient.h"
#include "Files/Base/Game_State.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Textures.h"

using dbgtest::Fields;
using dbgtest::Reply;
using dbgtest::Request;

namespace {

Reply Answer(const std::string& request) {
    std::vector<uint8_t> bytes;
    Debug_ProcessRequest(reinterpret_cast<const uint8_t*>(request.data()), static_cast<int32_t>(request.size()),
                         &bytes);
    return Reply(bytes.size() >= 12 ? std::string(bytes.begin() + 12, bytes.end()) : std::string());
}

class DebuggerImages : public gfx::DeviceTest {
protected:
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        Surface_ResetAll();
    }
    void TearDown() override {
        g_RunState.paused = false;
        Surface_ReleaseAll();
        Surface_ResetAll();
        gfx::DeviceTest::TearDown();
    }
};

// A surface answers its texture, its own id, its size and its pixels row by row;
// a texture request answers surface -1; a missing entry answers -1 and the
// next is still answered.
TEST_F(DebuggerImages, SurfacesAndTexturesAnswerTheirPixels) {
    const int32_t surface = Surface_Create(4, 2, -1);
    ASSERT_GE(surface, 0);
    const int32_t texture = Surface_GetTexture(surface);
    DeviceTexture* device = Texture_GetDeviceTexture(texture);
    ASSERT_NE(device, nullptr);
    const int32_t width = device->Width(), height = device->Height();
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x010203);
    GR_Texture_WritePixels(pixels.data(), device, 0, 0, width, height);

    Reply r = Answer(Request(17, Fields()
                                     .S32(3)
                                     .U32(static_cast<uint32_t>(surface))
                                     .U32(0)
                                     .U32(9999)
                                     .U32(1)
                                     .U32(static_cast<uint32_t>(texture))
                                     .U32(1)));
    EXPECT_EQ(r.U32(), 3u);
    for (int32_t asSurface : {1, 0}) {
        EXPECT_EQ(r.S32(), texture);
        EXPECT_EQ(r.S32(), asSurface ? surface : -1);
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(width));
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(height));
        ASSERT_EQ(r.U32(), pixels.size() * 4);
        std::vector<uint32_t> got(pixels.size());
        for (uint32_t& p : got) p = r.U32();
        EXPECT_EQ(got, pixels);
        if (asSurface) {
            EXPECT_EQ(r.S32(), -1);  // texture 9999
        }
    }
    EXPECT_FALSE(r.bad);
    EXPECT_TRUE(r.AtEnd());
}

// A held game's snapshot carries the graphics state and the surfaces when asked, and a
// bare zero for each when not.
TEST_F(DebuggerImages, AHeldSnapshotCarriesTheGraphicsStateAndTheSurfaces) {
    const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(16, 4, -1);
    ASSERT_GE(b, 0);
    Draw_SetColour(0x123456);
    Draw_SetAlpha(0.5f);
    g_RunState.paused = true;
    for (int32_t flags : {6, 0}) {
        Reply r = Answer(Request(10, Fields().S32(flags)));
        EXPECT_EQ(r.U32(), 1u);
        r.U32();
        r.U64();
        EXPECT_EQ(r.U64(), ~0ull);  // no bytecode run is current
        EXPECT_EQ(r.U32(), 0u);     // globals not asked
        r.Text();                   // console output
        r.Skip(6 * 4);              // data-structure counts
        EXPECT_EQ(r.U32(), 0u);     // instances not asked
        if (flags == 0) {
            EXPECT_EQ(r.U32(), 0u);
            EXPECT_EQ(r.U32(), 0u);
        } else {
            EXPECT_EQ(r.U32(), 35u);
            for (uint32_t code = 1; code <= 8; ++code) EXPECT_EQ(r.U32(), g_RenderStateCache.GetRenderState(code));
            EXPECT_EQ(r.U32(), 0x123456u);
            EXPECT_EQ(r.U32(), 127u);
            EXPECT_EQ(r.U32(), 0u);  // not in 3D mode
            EXPECT_EQ(r.S32(), Texture_Count());
            EXPECT_EQ(r.S32(), Surface_GetApplicationId());
            ASSERT_EQ(r.U32(), 2u);
            std::vector<uint32_t> ids{r.U32(), r.U32()};
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, (std::vector<uint32_t>{static_cast<uint32_t>(a), static_cast<uint32_t>(b)}));
        }
        EXPECT_EQ(r.U32(), 0u);  // no pending error
        EXPECT_FALSE(r.bad);
        EXPECT_TRUE(r.AtEnd());
    }
}

}  // namespace
