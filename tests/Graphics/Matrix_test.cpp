// Views, projections, the world transform stack and the cull rectangle.
#include <cmath>
#include <cstring>

#include "GraphicsFixture.h"

namespace {

using Matrices = gfx::DeviceTest;

// The point (x, y, 0, 1) through the world x view x projection, divided by w.
void Project(float x, float y, float& cx, float& cy) {
    // D3D matrices act on row vectors, so the translation sits in m[12] to m[14] and w comes from
    // the fourth column. With z = 0, the third row (m[8] to m[11]) adds nothing and is left out.
    float m[16];
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, m);
    const float w = x * m[3] + y * m[7] + m[15];
    cx = (x * m[0] + y * m[4] + m[12]) / w;
    cy = (x * m[1] + y * m[5] + m[13]) / w;
}

TEST_F(Matrices, AnUnrotatedViewAreaGivesTheWholeRoomAsCullRectangle) {
    GR_D3D_SetViewArea(0, 0, 640, 480, 0);
    int32_t l, t, r, b;
    GR_D3D_GetCullCorners(l, t, r, b);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(r, 640);
    EXPECT_EQ(b, 480);
    // Marking the rectangle stale forces the update to recompute it. With no world translation
    // set, the result matches the room corners read above.
    GR_D3D_InvalidateCullRect();
    GR_D3D_UpdateCullRect();
    const CullRect& c = GR_D3D_GetCullRect();
    EXPECT_FALSE(c.stale);
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.right, 640);
    EXPECT_EQ(c.bottom, 480);
}

TEST_F(Matrices, ARotatedViewAreaSpansTheTurnedRectangleAroundItsCentre) {
    GR_D3D_SetViewArea(0, 0, 640, 480, 90);
    int32_t l, t, r, b;
    GR_D3D_GetCullCorners(l, t, r, b);
    // A quarter turn about the centre (320, 240) swaps the extents: x runs from 80 to 560 and y
    // from -80 to 560. The tolerance of 1 allows for the corners being whole numbers.
    EXPECT_NEAR(r - l, 480, 1);
    EXPECT_NEAR(b - t, 640, 1);
    EXPECT_NEAR((l + r) / 2.0, 320, 1);
    EXPECT_NEAR((t + b) / 2.0, 240, 1);
}

TEST_F(Matrices, TheCullRectangleFollowsTheInverseWorldMatrix) {
    GR_D3D_SetViewArea(0, 0, 640, 480, 0);
    D3D_TransformSetTranslation(100, 50, 0);
    // Setting a world transform only marks the rectangle stale; its edges are not valid for the
    // new world until GR_D3D_UpdateCullRect has run.
    EXPECT_TRUE(GR_D3D_GetCullRect().stale);
    GR_D3D_UpdateCullRect();
    const CullRect& c = GR_D3D_GetCullRect();
    // The inverse of a (100, 50) translation subtracts it from each view corner: 0 - 100 = -100
    // and 0 - 50 = -50 here, then 640 - 100 = 540 and 480 - 50 = 430 below.
    EXPECT_EQ(c.left, -100);
    EXPECT_EQ(c.top, -50);
    EXPECT_EQ(c.right, 540);
    EXPECT_EQ(c.bottom, 430);
}

TEST_F(Matrices, TheProjectionIsShiftedHalfAPixelButTheDeviceGetsItUnshifted) {
    GR_D3D_SetViewPort(0, 0, 640, 480);
    GR_D3D_SetViewArea(0, 0, 640, 480, 0);
    float p[16], plain[16];
    GR_D3D_GetMatrix(MATRIX_PROJECTION, p);
    Matrix_BuildOrtho(plain, 640, -480, 1, 32000);
    // Clip space is 2 units wide over 640 pixels, so half a pixel is 1/640. Vertically it is
    // 1/480, with the opposite sign because clip y grows upwards.
    EXPECT_FLOAT_EQ(p[12], plain[12] - 1.0f / 640);
    EXPECT_FLOAT_EQ(p[13], plain[13] + 1.0f / 480);
    EXPECT_EQ(GR_D3D_GetPixelOffset(), 1.0f);
    // The recording device keeps the last matrix sent for each transform, which shows that the
    // shift exists only in the stored copy.
    const std::vector<float>& sent = dev->transforms[D3DTS_PROJECTION];
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_FLOAT_EQ(sent[12], plain[12]);
    EXPECT_FLOAT_EQ(sent[13], plain[13]);
}

TEST_F(Matrices, TheTwoDimensionalViewPutsTheRoomCornersOnTheClipCorners) {
    GR_D3D_SetViewPort(0, 0, 640, 480);
    GR_D3D_SetViewArea(0, 0, 640, 480, 0);
    float x, y;
    Project(0, 0, x, y);  // the top-left corner: room y grows downwards
    EXPECT_NEAR(x, -1 - 1.0f / 640, 1e-5);
    EXPECT_NEAR(y, 1 + 1.0f / 480, 1e-5);
    Project(640, 480, x, y);
    EXPECT_NEAR(x, 1 - 1.0f / 640, 1e-5);
    EXPECT_NEAR(y, -1 + 1.0f / 480, 1e-5);
    // A view turned by 90 degrees shows the room's top-right corner at the top left.
    GR_D3D_SetViewArea(0, 0, 480, 480, 90);
    Project(480, 0, x, y);
    // The square area covers the same square after the turn, so corners still land on corners. The
    // tolerance of 0.01 absorbs the half-pixel shift, about 0.002 here.
    EXPECT_NEAR(x, -1, 0.01);
    EXPECT_NEAR(y, 1, 0.01);
}

TEST_F(Matrices, TheFiftySecondPushFailsAndPopsGiveTheWorldBack) {
    D3D_TransformSetTranslation(5, 6, 7);
    EXPECT_TRUE(D3D_TransformStackEmpty());
    for (int i = 0; i < TRANSFORM_STACK_SIZE; ++i) ASSERT_TRUE(D3D_TransformStackPush()) << i;
    EXPECT_FALSE(D3D_TransformStackPush());
    // Overwriting the world first proves that the next call restores the saved matrix. It also
    // leaves the entry on the stack, since the full count of pops below still succeeds.
    D3D_TransformSetIdentity();
    EXPECT_TRUE(D3D_TransformStackTop());
    float m[16];
    GR_D3D_GetMatrix(MATRIX_WORLD, m);
    EXPECT_EQ(m[12], 5.0f);
    for (int i = 0; i < TRANSFORM_STACK_SIZE; ++i) ASSERT_TRUE(D3D_TransformStackPop()) << i;
    // On an empty stack each of these calls reports failure and leaves the world alone: the vertex
    // below still moves by (5, 6, 7), from (1, 2, 3) to (6, 8, 10).
    EXPECT_FALSE(D3D_TransformStackPop());
    EXPECT_FALSE(D3D_TransformStackTop());
    EXPECT_FALSE(D3D_TransformStackDiscard());
    float x = 1, y = 2, z = 3;
    D3D_TransformVertex(x, y, z);
    EXPECT_EQ(x, 6.0f);
    EXPECT_EQ(y, 8.0f);
    EXPECT_EQ(z, 10.0f);
}

TEST_F(Matrices, DepthIsClampedInThreeDimensionsAndZeroOutside) {
    D3D_SetDepth(20000);
    // Outside 3D mode the depth reads as 0 whatever was set, so the test sets it again after
    // switching the mode.
    EXPECT_EQ(D3D_GetDepth(), 0.0f);
    D3D_SetMode(true);
    D3D_SetDepth(20000);
    EXPECT_EQ(D3D_GetDepth(), 16000.0f);
    D3D_SetDepth(-20000);
    EXPECT_EQ(D3D_GetDepth(), -16000.0f);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZENABLE), 1u);  // d3d_start turns hidden-surface removal on
    D3D_SetMode(false);
    EXPECT_EQ(g_RenderStateCache.GetRenderState(RS_ZENABLE), 0u);
}

TEST_F(Matrices, InvertingASingularMatrixFailsAndLeavesIt) {
    // The second row is all zeros, so the determinant is 0 and no inverse exists.
    float m[16] = {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16};
    float copy[16];
    std::memcpy(copy, m, sizeof m);
    EXPECT_FALSE(Matrix_Invert(m));
    EXPECT_EQ(std::memcmp(m, copy, sizeof m), 0);
    float r[16], inv[16], product[16];
    Matrix_BuildRotationZ(r, 30);
    r[12] = 4;
    // Matrix_Invert works in place, so the original is kept for the product check.
    std::memcpy(inv, r, sizeof r);
    ASSERT_TRUE(Matrix_Invert(inv));
    Matrix_Multiply(product, r, inv);
    // In a 4 x 4 matrix stored as 16 values, the indices divisible by 5 (0, 5, 10, 15) are the
    // diagonal.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << i;
}

TEST_F(Matrices, OrthographicProjectionTurnsCullingOffAndPerspectiveOn) {
    D3D_SetProjectionOrtho(0, 0, 320, 240, 0);
    EXPECT_TRUE(GR_D3D_CullingOff());
    EXPECT_EQ(GR_D3D_GetProjectionRecord().kind, 1);
    D3D_SetProjectionPerspective(0, 0, 320, 240, 0);
    EXPECT_FALSE(GR_D3D_CullingOff());
    EXPECT_EQ(GR_D3D_GetProjectionRecord().kind, 0);
}

TEST_F(Matrices, TheAxisRotationTurnsTheSameWayAsTheZRotation) {
    float z[16], axis[16], a[3] = {0, 0, 2};
    Matrix_BuildRotationZ(z, 40);
    // The axis form turns the opposite way for the same sign, hence -40 against 40. The axis has
    // length 2 so that the normalising can be seen.
    Matrix_BuildRotationAxis(axis, a, -40);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(z[i], axis[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(a[2], 1.0f);  // normalised in place
    float zero[3] = {0, 0, 0};
    Vec3_Normalise(zero);  // a zero vector stays zero
    EXPECT_EQ(zero[0], 0.0f);
}

// A plain TEST skips the fixture that sets up the recording device, so the global device pointer
// must still be null.
TEST(MatricesWithoutDevice, SettingsDoNothingWithoutADevice) {
    ASSERT_EQ(g_GpuDevice, nullptr);
    GR_D3D_ResetMatrices();
    float m[16];
    Matrix_BuildRotationX(m, 10);
    GR_D3D_SetMatrix(MATRIX_WORLD, m);
    float out[16];
    GR_D3D_GetMatrix(MATRIX_WORLD, out);
    // Had the rotation been stored, this element would be cos 10°, about 0.985, not the 1 of the
    // identity.
    EXPECT_EQ(out[5], 1.0f);
    GR_D3D_SetViewPort(1, 2, 3, 4);
    EXPECT_EQ(GR_D3D_GetViewPort().x, -1);
}

}  // namespace
