// The vertex batcher on the recording device.
#include <cmath>
#include <cstring>

#include "Files/Value/Code_Error.h"
#include "GraphicsFixture.h"

namespace {

using Batcher = gfx::DeviceTest;

// Each quad adds six vertices, so the second begins at v[6], and v[7].x is its right edge at 30.
// Seeing both colours in one record shows that the second request extended the open batch instead
// of replacing it.
TEST_F(Batcher, TwoSameTextureQuadsAreOneDrawOfTwelveVertices) {
    GpuTexture page{3, 64, 64};
    Quad(&page, 0, 0, 10, 10, 0xFF112233);
    Quad(&page, 20, 0, 30, 10, 0xFF445566);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    const auto& d = dev->draws[0];
    EXPECT_EQ(d.type, static_cast<uint32_t>(PR_TRIANGLELIST));
    EXPECT_EQ(d.vertices, 12u);
    EXPECT_EQ(d.fvf, 0x142u);
    EXPECT_EQ(d.stride, 24u);
    EXPECT_EQ(d.texture, &page);
    ASSERT_EQ(d.bytes.size(), 12u * 24u);
    VertexTexColour v[12];
    std::memcpy(v, d.bytes.data(), sizeof v);
    EXPECT_EQ(v[0].colour, 0xFF112233u);
    EXPECT_EQ(v[6].colour, 0xFF445566u);
    EXPECT_EQ(v[7].x, 30.0f);
    EXPECT_EQ(g_VertexBatch.drawCalls, 1);
}

TEST_F(Batcher, ABlendChangeOrAnotherTextureSplitsTheBatch) {
    GpuTexture a{1, 8, 8}, b{2, 8, 8};
    Quad(&a, 0, 0, 1, 1);
    // Vertices carry no blend state, so the pending quad has to be closed off before the mode
    // changes; otherwise it would be drawn with the new blending. The quads after it split on
    // texture alone: a, then b, then none.
    GR_D3D_SetBlendMode(1);
    Quad(&a, 0, 0, 1, 1);
    Quad(&b, 0, 0, 1, 1);
    Quad(nullptr, 0, 0, 1, 1);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 4u);
    // The first draw ran with normal blending, the second with additive blending.
    EXPECT_EQ(dev->draws[0].renderStates[D3DRS_DESTBLEND], 6u);
    EXPECT_EQ(dev->draws[1].renderStates[D3DRS_DESTBLEND], 2u);
    EXPECT_EQ(dev->draws[3].texture, nullptr);
}

// Joining two strips would create triangles between unrelated shapes, so even neighbours of the
// same type stay apart. Four vertices give 4 - 2 = 2 triangles in a strip or fan, and 4 - 1 = 3
// lines in a line strip.
TEST_F(Batcher, StripsAndFansAlwaysStandAlone) {
    for (int type : {PR_TRIANGLESTRIP, PR_TRIANGLESTRIP, PR_LINESTRIP, PR_TRIANGLEFAN, PR_TRIANGLEFAN}) {
        auto* v = static_cast<VertexColour*>(GR_Batch_AllocVerts(type, nullptr, 16, 4));
        for (int i = 0; i < 4; ++i) v[i] = VertexColour{float(i), 0, 0, 0xFFFFFFFF};
    }
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 5u);
    EXPECT_EQ(dev->draws[0].primitives, 2u);
    EXPECT_EQ(dev->draws[2].primitives, 3u);  // line strip of 4 vertices
}

// An ordinary buffer holds 16384 vertices, so 16380 + 6 = 16386 forces a second one, although four
// places are left in the first. A batch is not divided between buffers: the request for 20000 gets
// a buffer of its own, 20000 * 16 = 320000 bytes.
TEST_F(Batcher, ARequestThatDoesNotFitOpensAnotherBufferAndLargeOnesGetTheirExactSize) {
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 16380);
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 6);  // 16386 > 16384
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 20000);
    GraphicsFlush();
    ASSERT_EQ(dev->bufferSizes.size(), 3u);
    EXPECT_EQ(dev->bufferSizes[0], 16384u * 16u);
    EXPECT_EQ(dev->bufferSizes[1], 16384u * 16u);
    EXPECT_EQ(dev->bufferSizes[2], 20000u * 16u);
    EXPECT_EQ(dev->draws.size(), 3u);
    EXPECT_EQ(g_VertexBatch.largestBatch, 20000);
}

TEST_F(Batcher, ABufferUsedInAFrameIsTakenAgainFiveFramesLater) {
    auto frame = [&] {
        GR_D3D_BeginScene();
        GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
        GR_D3D_EndScene();
    };
    frame();  // frame f: buffer 1
    // The count after frame f is the baseline. The next four frames add one buffer each, and the
    // fifth adds none, which is how the reuse shows.
    const size_t first = dev->bufferSizes.size();
    for (int i = 1; i <= 4; ++i) frame();  // f+1 .. f+4 each need a fresh buffer while buffer 1 rests
    EXPECT_EQ(dev->bufferSizes.size(), first + 4);
    frame();  // f+5 takes buffer 1 again
    EXPECT_EQ(dev->bufferSizes.size(), first + 4);
    EXPECT_EQ(g_VertexBatch.poolCount, static_cast<int32_t>(first + 4));
}

// The counter moves once for each pair of begin and end, with or without vertices, so ages
// measured in frames do not stall on an empty screen.
TEST_F(Batcher, AFrameThatDrawsNothingStillAdvancesTheFrameCounter) {
    const uint64_t before = g_VertexBatch.frameCounter;
    GR_D3D_BeginScene();
    GR_D3D_EndScene();
    EXPECT_EQ(g_VertexBatch.frameCounter, before + 1);
}

// Discard hands out fresh storage, so it may be used only while nothing from this frame is in the
// buffer. Later locks promise to leave earlier vertices alone, so the second batch has to start
// behind the first three, at byte 3 * 16 = 48.
TEST_F(Batcher, TheFirstLockOfAFrameDiscardsAndLaterOnesDoNotOverwrite) {
    GR_D3D_BeginScene();
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    DynamicVertexBuffer* b = g_VertexBatch.buffer;
    EXPECT_EQ(b->lastLockFlags, static_cast<uint32_t>(LOCK_DISCARD));
    GraphicsFlush();
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    EXPECT_EQ(g_VertexBatch.buffer, b);
    EXPECT_EQ(b->lastLockFlags, static_cast<uint32_t>(LOCK_NOOVERWRITE));
    GR_D3D_EndScene();
    ASSERT_EQ(dev->draws.size(), 2u);
    EXPECT_EQ(dev->draws[1].offset, 3u * 16u);
}

TEST_F(Batcher, ReturnedVerticesAreNotDrawn) {
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 12);
    GR_Batch_ReturnVerts(6);
    GraphicsFlush();
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->draws[0].vertices, 6u);
    // Returning more than the open batch holds never reaches into an earlier one.
    GR_Batch_AllocVerts(PR_LINELIST, nullptr, 16, 2);
    // Only the two open line vertices can be given back, so the 100 is cut to 2. The buffer still
    // counts the 6 vertices already drawn, and the emptied batch adds no draw.
    GR_Batch_ReturnVerts(100);
    GraphicsFlush();
    EXPECT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(g_VertexBatch.buffer->used, 6);
}

// Two vertices make 2 / 3 = 0 whole triangles, and a line strip of one vertex has 1 - 1 = 0 lines.
// Such batches are dropped before the counters are touched.
TEST_F(Batcher, TooFewVerticesForOnePrimitiveDrawNothingAndCountNothing) {
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 2);
    GraphicsFlush();
    GR_Batch_AllocVerts(PR_LINESTRIP, nullptr, 16, 1);
    GraphicsFlush();
    EXPECT_TRUE(dev->draws.empty());
    EXPECT_EQ(g_VertexBatch.triangles, 0);
    EXPECT_EQ(g_VertexBatch.drawCalls, 0);
}

TEST_F(Batcher, TenThousandQuadsOnOnePageAreFourDraws) {
    GpuTexture page{1, 1024, 1024};
    GR_D3D_BeginScene();
    for (int i = 0; i < 10000; ++i) Quad(&page, float(i % 100), float(i / 100), float(i % 100) + 1, float(i / 100) + 1);
    GR_D3D_EndScene();
    // 60000 / 16384 is about 3.66, rounded up to 4. As 16384 is not a multiple of 6, a full buffer
    // takes 2730 quads, or 16380 vertices, and the next quad opens another. The sum below proves
    // that no quad is lost at those changes.
    EXPECT_EQ(dev->draws.size(), static_cast<size_t>(std::ceil(60000.0 / 16384.0)));
    uint32_t vertices = 0;
    for (const auto& d : dev->draws) vertices += d.vertices;
    EXPECT_EQ(vertices, 60000u);
    // The next frame zeroes the draw-call count the overlay shows.
    GR_D3D_BeginScene();
    EXPECT_EQ(g_VertexBatch.drawCalls, 0);
    GR_D3D_EndScene();
}

// The third argument of a request is either a stride, such as 16, or an FVF code, such as 0x142.
// Two equal requests by code give two draws, unlike the equal quads of the first test, which
// merge.
TEST_F(Batcher, ARequestWithAnFvfCodeIsNeverExtended) {
    EXPECT_EQ(GR_FVF_GetStride(0x42), 16);
    EXPECT_EQ(GR_FVF_GetStride(0x142), 24);
    EXPECT_EQ(GR_FVF_GetStride(0x152), 36);
    EXPECT_EQ(GR_FVF_GetStride(0x44), 20);
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 0x142, 3);
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 0x142, 3);
    GraphicsFlush();
    EXPECT_EQ(dev->draws.size(), 2u);
}

TEST_F(Batcher, OneBatchPerBufferMakesEachBatchTakeAnotherBuffer) {
    g_OneBatchPerBuffer = true;
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    GraphicsFlush();
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);
    GraphicsFlush();
    EXPECT_EQ(dev->bufferSizes.size(), 2u);
    // No scene is open here, so the end of the frame is signalled directly.
    GR_Batch_EndFrame();
    EXPECT_EQ(g_VertexBatch.minimumCapacity, 4096);
}

TEST_F(Batcher, ABufferThatCannotBeMadeIsAFatalErrorWithThePoolFigures) {
    GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, 3);  // one buffer of 256 KB in the pool
    GraphicsFlush();
    // The handler must be replaced before the failure, because a fatal error would otherwise end
    // the test process.
    Error_SetExitHandler([](int) {});
    g_ErrorShown = false;
    testing::internal::CaptureStdout();
    // Both attempts have to fail for the error to appear; with one failure the write-only buffer
    // would still serve the request. The message reports 20000 * 24 = 480000 bytes wanted, and a
    // pool of 16384 * 16 bytes = 256 KB.
    dev->failBufferCreations = 2;  // dynamic, then write-only
    void* p = GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 20000);
    std::string out = testing::internal::GetCapturedStdout();
    Error_SetExitHandler(nullptr);
    EXPECT_NE(p, nullptr);  // the caller still has memory to write into
    // Writing the full size checks that the substitute memory is as large as the request, not just
    // non-null. The flush at the end must cope with this batch too.
    std::memset(p, 0, 20000 * 24);
    EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "").find(
                  "Fatal Error: Can not create vertex buffer of size 480000 bytes\n1 vertex buffers allocated with "
                  "total size of 256 KB"),
              std::string::npos)
        << (g_ErrorLast ? g_ErrorLast : "") << out;
    GraphicsFlush();
}

// A negative count is treated as zero: the caller still gets a pointer that is not null, and the
// flush finds nothing to draw.
TEST_F(Batcher, NegativeRequestsAreEmpty) {
    void* p = GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, -5);
    EXPECT_NE(p, nullptr);
    GraphicsFlush();
    EXPECT_TRUE(dev->draws.empty());
}

}  // namespace
