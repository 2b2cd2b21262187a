// The render-state cache: only changes are sent, in code order, translated once.
#include <cstring>

#include "GraphicsFixture.h"

namespace {

using gfx::DeviceTest;

using StateCache = DeviceTest;

// Render states are recorded with stage 0xFFFFFFFF and sampler states with their real stage, so
// this keeps the render states alone, in the order they were sent.
std::vector<RecordingDevice::StateCall> RenderCalls(const RecordingDevice& d) {
    std::vector<RecordingDevice::StateCall> out;
    for (const auto& c : d.stateCalls)
        if (c.stage == 0xFFFFFFFF) out.push_back(c);
    return out;
}

TEST_F(StateCache, BlendAddThenNormalLeavesNothingDirtyAndTheNextQuadJoinsTheBatch) {
    GpuTexture page{7, 64, 64};
    Quad(&page, 0, 0, 8, 8);
    GR_D3D_SetBlendMode(1);
    // Mode 1 changes the wanted destination factor from 6 to 2. Going back to mode 0 makes wanted
    // and sent equal again, so nothing stays dirty and the batch is not broken.
    EXPECT_TRUE(g_RenderStateCache.AnyDirty());
    GR_D3D_SetBlendMode(0);
    EXPECT_FALSE(g_RenderStateCache.AnyDirty());
    Quad(&page, 8, 0, 16, 8);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    // Two quads of six vertices each in a single draw.
    EXPECT_EQ(dev->draws[0].vertices, 12u);
    EXPECT_TRUE(dev->stateCalls.empty());  // nothing changed on the device
}

TEST_F(StateCache, SaveChangeRestoreIsCleanWhenNothingWasFlushed) {
    g_RenderStateCache.Save();
    GR_D3D_SetBlendModeExt(2, 2);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_SRCBLEND), 2u);  // wanted, not yet sent
    g_RenderStateCache.Restore();
    EXPECT_FALSE(g_RenderStateCache.AnyDirty());
    // 5 and 6 are the factors of blend mode 0, in force when Save was called.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_SRCBLEND), 5u);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DESTBLEND), 6u);
}

TEST_F(StateCache, RestoreAfterAFlushSendsTheOldValuesBack) {
    g_RenderStateCache.Save();
    GR_D3D_SetBlendMode(1);
    GraphicsFlush();
    ASSERT_EQ(dev->renderStates[D3DRS_DESTBLEND], 2u);
    // The device now holds 2, so the restored 6 counts as a change and goes out with the next
    // flush.
    g_RenderStateCache.Restore();
    GraphicsFlush();
    EXPECT_EQ(dev->renderStates[D3DRS_DESTBLEND], 6u);
}

TEST_F(StateCache, ForceAllSendsEveryRenderStateInCodeOrderThenTenSamplerSlots) {
    g_RenderStateCache.ForceAll();
    auto render = RenderCalls(*dev);
    ASSERT_EQ(render.size(), 29u);  // codes 1 to 32 less 14, 19 and 22
    // Starting at 0 also catches a call whose state belongs to no code: its code stays 0 and fails
    // the comparison.
    uint32_t previousCode = 0;
    for (const auto& call : render) {
        uint32_t code = 0;
        for (uint32_t c = 1; c < RS_COUNT; ++c)
            if (GR_DeviceRenderState(c) == call.state) code = c;
        EXPECT_GT(code, previousCode);
        previousCode = code;
    }
    // Sampler calls are collected in sending order as stage and state. Any render state that
    // follows one sets the flag, since the samplers must come last.
    std::vector<std::pair<uint32_t, uint32_t>> samplers;
    bool renderAfterSampler = false;
    for (const auto& c : dev->stateCalls) {
        if (c.stage != 0xFFFFFFFF) samplers.push_back({c.stage, c.state});
        else if (!samplers.empty()) renderAfterSampler = true;
    }
    EXPECT_FALSE(renderAfterSampler);
    std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {0, D3DSAMP_MAGFILTER}, {0, D3DSAMP_MINFILTER}, {0, D3DSAMP_ADDRESSU}, {0, D3DSAMP_ADDRESSV},
        {1, D3DSAMP_MAGFILTER}, {1, D3DSAMP_MINFILTER}, {1, D3DSAMP_ADDRESSU}, {1, D3DSAMP_ADDRESSV},
        {2, D3DSAMP_MAGFILTER}, {2, D3DSAMP_MINFILTER}};
    EXPECT_EQ(samplers, expected);
}

TEST_F(StateCache, ASetToTheValueTheDeviceHasSendsNothing) {
    GR_D3D_SetAlphaTestRef(0);
    GR_D3D_SetCulling(false);
    GR_D3D_SetZWriteEnable(true);
    GraphicsFlush();
    EXPECT_TRUE(dev->stateCalls.empty());
}

// One row: the value is what the caller sets, and sent is what the device must receive for it.
struct Translation {
    uint32_t code, value, sent;
};

TEST_F(StateCache, ValuesAreTranslatedWhenSent) {
    // Values out of range fall back to a fixed one, such as ZFUNC 9 to 8 or CULLMODE 7 to 1.
    // COLOURWRITE 0x1F keeps its low four bits, 15, and STENCILREF passes unchanged.
    const Translation table[] = {
        {RS_SRCBLEND, 0, 1},   {RS_SRCBLEND, 17, 17}, {RS_DESTBLEND, 18, 1}, {RS_ZFUNC, 9, 8},
        {RS_ZFUNC, 0, 8},      {RS_ALPHAFUNC, 7, 7},  {RS_STENCILFUNC, 3, 3}, {RS_STENCILFAIL, 0, 1},
        {RS_STENCILPASS, 8, 8}, {RS_STENCILZFAIL, 9, 1}, {RS_FOGTABLEMODE, 2, 2}, {RS_FOGVERTEXMODE, 7, 3},
        {RS_FILLMODE, 1, 1},   {RS_FILLMODE, 0, 3},   {RS_SHADEMODE, 1, 1},  {RS_SHADEMODE, 5, 2},
        {RS_CULLMODE, 1, 2},   {RS_CULLMODE, 2, 3},   {RS_CULLMODE, 7, 1},   {RS_COLOURWRITE, 0x1F, 15},
        {RS_STENCILREF, 12345, 12345},
    };
    for (const Translation& t : table) {
        // Cleared so that an earlier row for the same code cannot satisfy this one. No row expects
        // 0.
        dev->renderStates.clear();
        // No flush follows, because this setter reaches the device before it returns.
        GR_D3D_SetRenderState(t.code, t.value);
        EXPECT_EQ(dev->renderStates[GR_DeviceRenderState(t.code)], t.sent) << "code " << t.code << " value " << t.value;
    }
    dev->stateCalls.clear();
    // 14, 19 and 22 are the gaps in the code list; 0, 33 and 64 lie outside 1 to 32.
    for (uint32_t code : {0u, 14u, 19u, 22u, 33u, 64u}) GR_D3D_SetRenderState(code, 1);
    EXPECT_TRUE(dev->stateCalls.empty());
    EXPECT_EQ(g_RenderStateCache.GetRenderState(33), 0u);
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(8, 0), 0u);
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(0, 4), 0u);
}

TEST_F(StateCache, InterpolationOffFiltersEveryStageWithPointsAndStageEightIsIgnored) {
    GR_D3D_SetInterpolationStage(8, false);
    EXPECT_FALSE(g_RenderStateCache.AnyDirty());
    // Switching on first makes the later switch-off a real change on every stage; otherwise
    // unchanged filters would not be sent and could not be counted.
    GR_D3D_SetInterpolation(true);
    GraphicsFlush();
    dev->stateCalls.clear();
    GR_D3D_SetInterpolation(false);
    GraphicsFlush();
    int pointFilters = 0;
    for (const auto& c : dev->stateCalls)
        if (c.stage < 8 && (c.state == D3DSAMP_MAGFILTER || c.state == D3DSAMP_MINFILTER) && c.value == 1) ++pointFilters;
    // Eight stages times two filters, magnifying and minifying.
    EXPECT_EQ(pointFilters, 16);
    EXPECT_FALSE(GR_D3D_GetInterpolation());
    GR_D3D_SetRepeat(true);
    GraphicsFlush();
    EXPECT_TRUE(GR_D3D_GetRepeat());
    EXPECT_EQ(g_RenderStateCache.GetSamplerState(5, SS_ADDRESSU), 0u);  // 0 = wrap
}

TEST_F(StateCache, BlendModesSetTheFactorPairs) {
    // Each row is mode, source factor, destination factor. The unknown mode 9 gives the same pair
    // as mode 0.
    const int modes[][3] = {{0, 5, 6}, {1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {9, 5, 6}};
    for (const auto& m : modes) {
        GR_D3D_SetBlendMode(m[0]);
        EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_SRCBLEND), static_cast<uint32_t>(m[1])) << m[0];
        EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_DESTBLEND), static_cast<uint32_t>(m[2])) << m[0];
    }
    GR_D3D_SetColourWriteEnable(true, false, true, false);
    // The first and third flags set bits 0 and 2: 1 + 4 = 5.
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_COLOURWRITE), 5u);
}

// Takes away table and vertex fog together, as either one left on could still allow fog.
class NoFog : public DeviceTest {
    bool StartDevice() override {
        gfx::NextCaps().tableFog = false;
        gfx::NextCaps().vertexFog = false;
        return true;
    }
};

TEST_F(NoFog, FogOnADeviceWithoutFogStaysOff) {
    GR_D3D_SetFog(true, 0x0000FF, 10, 100);
    EXPECT_FALSE(g_RenderSettings.fogEnabled);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_FOGENABLE), 0u);
}

TEST_F(StateCache, FogSurvivesAResetAndKeepsDistancesBeyondSixteenBits) {
    // The colour comes in with red in its low byte and is kept as opaque ARGB. The end distance
    // would become -25536 in a signed 16-bit field.
    GR_D3D_SetFog(true, 0x0000FF, 10, 40000);
    EXPECT_EQ(g_RenderSettings.fogColour, 0xFFFF0000u);  // ARGB red
    ASSERT_TRUE(GR_D3D_ResetDevice());
    EXPECT_TRUE(g_RenderSettings.fogEnabled);
    // There is no flush after the reset, so the reset itself has to send the fog states again.
    EXPECT_EQ(dev->renderStates[D3DRS_FOGENABLE], 1u);
    EXPECT_EQ(dev->renderStates[D3DRS_FOGCOLOR], 0xFFFF0000u);
    EXPECT_EQ(g_RenderSettings.fogEnd, 40000.0f);
}

TEST_F(StateCache, OrthographicFogRangeIsScaledToDepth) {
    GR_D3D_SetViewArea(0, 0, 640, 480, 0);  // orthographic, near 1, far 32000
    // With near 1 and far 32000, a distance d has depth (d - 1) / 31999, which puts the ends of
    // this range at 0 and 1.
    GR_D3D_SetFog(true, 0, 1, 32000);
    uint32_t start = g_RenderStateCache.GetRenderState(RS_FOGSTART), end = g_RenderStateCache.GetRenderState(RS_FOGEND);
    float fs, fe;
    // The cache stores a float state as its raw 32 bits, so the bits are copied into a float; a
    // numeric conversion would give a huge number.
    std::memcpy(&fs, &start, 4);
    std::memcpy(&fe, &end, 4);
    EXPECT_FLOAT_EQ(fs, 0.0f);
    EXPECT_FLOAT_EQ(fe, 1.0f);
}

}  // namespace
