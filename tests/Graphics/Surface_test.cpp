// Surfaces and the render-target stack on the recording device.
#include <gtest/gtest.h>

#include <string>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Target.h"
#include "Files/Value/Code_Error.h"
#include "GraphicsFixture.h"
#include "Platform/MemoryManager.h"

namespace {

// Drives the surface table and its target stack through their public calls, then reads the result
// back from the surface queries, the view port and the target the recording device has bound. The
// fixture resets the table before each test, so ids count from 0 and the tests can use literal
// ids. Tests that nest targets check the surface layer and the device layer together, because both
// keep a depth that has to agree. Setting pushes a level, resetting pops one, and freeing or
// releasing must leave neither layer pointing at a dead texture.
class SurfaceTest : public gfx::DeviceTest {
protected:
    // The device must exist before the table is reset, so the base class runs first.
    void SetUp() override {
        gfx::DeviceTest::SetUp();
        Surface_ResetAll();
        ClearError();
    }
    // Mirrors SetUp: surfaces are released while the device is still there, and the base class
    // takes the device down last.
    void TearDown() override {
        Surface_ReleaseAll();
        Surface_ResetAll();
        ClearError();
        gfx::DeviceTest::TearDown();
    }
    // Runs before and after each test, so the pointer is nulled after the free; otherwise the next
    // call would free the same block again.
    static void ClearError() {
        MemoryManager_Free(g_ErrorLast);
        g_ErrorLast = nullptr;
    }
    // A null message becomes an empty string, since building a std::string from a null pointer is
    // undefined.
    static std::string LastError() { return g_ErrorLast ? g_ErrorLast : ""; }
};

TEST_F(SurfaceTest, FreedIdsBelowTheCounterAreNotReused) {
    EXPECT_EQ(Surface_Create(16, 16, -1), 0);
    EXPECT_EQ(Surface_Create(16, 16, -1), 1);
    EXPECT_EQ(Surface_Create(16, 16, -1), 2);
    Surface_Free(1, false);
    EXPECT_FALSE(Surface_Exists(1));
    // Id 1 is free at this point, yet the counter moves on to 3.
    EXPECT_EQ(Surface_Create(16, 16, -1), 3);
    EXPECT_EQ(Surface_GetWidth(3), 16);
    EXPECT_EQ(Surface_GetWidth(1), -1);
}

TEST_F(SurfaceTest, SettingTheSameTargetTwicePushesOnce) {
    const int32_t id = Surface_Create(64, 32, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(GR_Target_Depth(), 1);
    EXPECT_EQ(Surface_StackWords(), SURFACE_FRAME_WORDS);
    // The repeated call succeeds without a second level, which is why the single reset below is
    // enough to unwind.
    EXPECT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(GR_Target_Depth(), 1);
    // Drawing now goes into the surface with a view of its own size.
    EXPECT_NE(dev->targets[0], nullptr);
    EXPECT_EQ(GR_D3D_GetViewPort().width, 64);
    EXPECT_EQ(GR_D3D_GetViewArea().height, 32.0f);
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(dev->targets[0], nullptr);
    EXPECT_EQ(GR_D3D_GetViewPort().width, 640);
    EXPECT_EQ(Surface_GetTargetSlot(0), -1);
}

TEST_F(SurfaceTest, NinthNestedTargetIsRefusedWithItsMessage) {
    // With a fresh table the ids are 0 to 7 and the widths 8 to 15, so both the slot's id and the
    // view width tell which level is current.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_SetTarget(0, Surface_Create(8 + i, 8, -1))) << i;
    const int32_t ninth = Surface_Create(8, 8, -1);
    EXPECT_FALSE(Surface_SetTarget(0, ninth));
    EXPECT_EQ(LastError(), "surface stack is full - ensure surface_reset_target() is called for each "
                           "surface_set_target().");
    // Drawing stays on the eighth surface, and the stack unwinds level by level.
    EXPECT_EQ(Surface_GetTargetSlot(0), 7);
    // The width is checked before each pop: 15 for the eighth surface, then 14, down to 8 for the
    // first.
    for (int i = 7; i >= 0; --i) {
        EXPECT_EQ(GR_D3D_GetViewPort().width, 8 + i);
        EXPECT_TRUE(Surface_ResetTarget());
    }
    EXPECT_EQ(Surface_StackWords(), 0);
    EXPECT_EQ(dev->targets[0], nullptr);
    EXPECT_EQ(GR_D3D_GetViewPort().width, 640);
}

TEST_F(SurfaceTest, ResetWithNothingSetFailsAndClearsSlotZero) {
    EXPECT_FALSE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTargetSlot(0), -1);
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetResetsItFirst) {
    // Different widths show which surface the view belongs to after inner is freed.
    const int32_t outer = Surface_Create(32, 32, -1), inner = Surface_Create(16, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, outer));
    ASSERT_TRUE(Surface_SetTarget(0, inner));
    Surface_Free(inner, false);
    EXPECT_EQ(Surface_GetTargetSlot(0), outer);
    EXPECT_EQ(GR_D3D_GetViewPort().width, 32);
    // The outer surface is saved on the device stack: freeing it leaves nothing
    // there that points at its texture.
    Surface_Free(outer, false);
    EXPECT_EQ(GR_Target_Depth(), 0);
    EXPECT_EQ(dev->targets[0], nullptr);
}

TEST_F(SurfaceTest, FreeingASurfaceSavedOnTheStackLeavesNoStaleTarget) {
    const int32_t a = Surface_Create(32, 32, -1), b = Surface_Create(16, 16, -1), c = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(0, b));
    // Setting b saved a, and setting c saved b, so two resets pass through b and arrive at the
    // level that held a.
    ASSERT_TRUE(Surface_SetTarget(0, c));
    Surface_Free(a, false);  // a sits on a saved level, not in a slot
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_TRUE(Surface_ResetTarget());
    // The level that held a now goes back to the back buffer, not a freed texture.
    EXPECT_EQ(dev->targets[0], nullptr);
}

TEST_F(SurfaceTest, ApplicationSurfaceIsKeptWithoutForce) {
    const int32_t id = Surface_Create(320, 240, -1);
    Surface_SetApplicationId(id);
    EXPECT_EQ(Surface_GetWidth(id), 320);  // the application surface answers its own size
    EXPECT_EQ(Surface_GetHeight(id), 240);
    Surface_Free(id, false);
    EXPECT_TRUE(Surface_Exists(id));
    Surface_Free(id, true);
    EXPECT_FALSE(Surface_Exists(id));
}

TEST_F(SurfaceTest, ReleaseAllForgetsEverySurface) {
    const int32_t a = Surface_Create(10, 10, -1), b = Surface_Create(20, 20, -1);
    Surface_SetApplicationId(b);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    Surface_ReleaseAll();
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_FALSE(Surface_Exists(b));
    EXPECT_EQ(Surface_GetApplicationId(), SURFACE_NO_APPLICATION);
    EXPECT_EQ(GR_Target_Depth(), 0);
    // On an empty map the iterator returns null and its bucket stays at -1.
    SurfaceMapIterator it;
    EXPECT_EQ(SurfaceMapIterator_First(it), nullptr);
    EXPECT_EQ(it.bucket, -1);
}

TEST_F(SurfaceTest, ResizeKeepsTheIdAndRecreatesTheTexture) {
    const int32_t id = Surface_Create(10, 10, -1);
    const int32_t before = Surface_GetTexture(id);
    EXPECT_TRUE(Surface_Resize(id, 30, 20));
    EXPECT_EQ(Surface_GetWidth(id), 30);
    EXPECT_EQ(Surface_GetHeight(id), 20);
    // Freed texture ids can be handed out again, so the new id may equal the old one; the check
    // asks just for a valid id.
    EXPECT_GE(Surface_GetTexture(id), 0);
    (void)before;
    EXPECT_FALSE(Surface_Resize(99, 30, 20));
}

TEST_F(SurfaceTest, RefusedTargetTakesBackItsLevel) {
    const int32_t id = Surface_Create(10, 10, -1);
    // The device now refuses targets, so the stack words, the depth and the slot must all read as
    // they did before the call.
    dev->failTargets = true;
    EXPECT_FALSE(Surface_SetTarget(0, id));
    EXPECT_EQ(Surface_StackWords(), 0);
    EXPECT_EQ(GR_Target_Depth(), 0);
    EXPECT_EQ(Surface_GetTargetSlot(0), -1);
}

TEST_F(SurfaceTest, FurtherSlotsPushNothing) {
    const int32_t id = Surface_Create(10, 10, -1);
    EXPECT_TRUE(Surface_SetTarget(1, id));
    EXPECT_EQ(GR_Target_Depth(), 0);
    EXPECT_EQ(Surface_GetTargetSlot(1), id);
    // Slot 4 is refused although the surface exists; the next line is the reverse, a good slot
    // with an id that was never created.
    EXPECT_FALSE(Surface_SetTarget(4, id));
    EXPECT_FALSE(Surface_SetTarget(0, 55));
}

TEST_F(SurfaceTest, DrawPartOfAMissingSurfaceReports) {
    EXPECT_FALSE(Surface_DrawPart(7, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
    EXPECT_NE(LastError().find("Trying to use non-existing surface."), std::string::npos);
}

}  // namespace
