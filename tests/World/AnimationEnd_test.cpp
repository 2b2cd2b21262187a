// The image advance of a step: an image that wraps, forwards or backwards, runs the object's
// animation end, and an object found without one gets it from the moment its events change,
// within the same walk too.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "Files/Sprite/Sprite_Class.h"
#include "WorldFixture.h"

using namespace world;

namespace {

class AnimationEnd : public RoomWorldTest {
protected:
    // o_plain (no animation end) and o_end (animation end: handler 1), both of a one-frame
    // sprite: three plain instances, one of them running its image backwards, and one o_end.
    void Build() {
        form_.addSprite({.name = "s_one", .width = 8, .height = 8, .bboxRight = 7, .bboxBottom = 7, .frames = {-1}});
        plain_ = form_.addObject({.name = "o_plain", .sprite = 0});
        end_ = form_.addObject({.name = "o_end", .sprite = 0, .events = {{fw::ev_other, 7, {1}}}});
        fw::Room room{.name = "room_images", .width = 64, .height = 64};
        room.instances.push_back({.x = 8, .y = 8, .object = plain_});
        room.instances.push_back({.x = 16, .y = 8, .object = end_});
        room.instances.push_back({.x = 24, .y = 8, .object = plain_});
        room.instances.push_back({.x = 32, .y = 8, .object = plain_});
        form_.addRoom(room);
        Load();
        StartGame();
        bool first = true;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (i->m_objectIndex == plain_ && std::exchange(first, false)) i->m_imageSpeed = -1;
        Calls().clear();
    }
    int HeardEnds() const { return static_cast<int>(std::count(Calls().begin(), Calls().end(), "h1")); }
    // The plain instances the walk comes to after the o_end one.
    int PlainAfterEnd() const {
        int n = 0;
        bool past = false;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
            if (i->m_objectIndex == end_) past = true;
            else if (past && i->m_objectIndex == plain_) ++n;
        }
        return n;
    }

    int32_t plain_ = -1, end_ = -1;
};

TEST_F(AnimationEnd, EveryWrapRunsTheEventOfAnObjectThatHasOneAndTheImageStaysInRange) {
    Build();
    for (int step = 0; step < 3; ++step) {
        Calls().clear();
        DoAStep();
        EXPECT_EQ(HeardEnds(), 1) << step;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) EXPECT_EQ(i->m_imageIndex, 0) << step;
    }
    EXPECT_FALSE(g_ErrorOccurred) << LastError();
}

TEST_F(AnimationEnd, AnObjectFoundWithoutOneGetsItOnceItsEventsChangeEvenInTheSameWalk) {
    Build();
    DoAStep();  // o_plain is found without an animation end
    ASSERT_EQ(HeardEnds(), 1);
    // o_end's animation end makes o_end the parent of o_plain: the plain instances the walk
    // comes to afterwards inherit the event at once.
    On(1, [this](CInstance*, CInstance*) {
        Object_Lookup(plain_)->m_parent = end_;
        Object_LinkParents();
    });
    Calls().clear();
    DoAStep();
    EXPECT_EQ(HeardEnds(), 1 + PlainAfterEnd());
    Calls().clear();
    DoAStep();
    EXPECT_EQ(HeardEnds(), 4);
    EXPECT_FALSE(g_ErrorOccurred) << LastError();
}

// Instances of two sprites of 1 and 3 frames taking turns along the list,
// with an o_end one among them whose animation end gives the three-frame
// sprite 2 frames, or 3 again: every instance the walk comes to afterwards
// wraps by the count as it is then.
TEST_F(AnimationEnd, InstancesOfTwoSpritesInTurnWrapByEachOnesCountAsItIsWhenReached) {
    const int32_t one =
        form_.addSprite({.name = "s_one", .width = 8, .height = 8, .bboxRight = 7, .bboxBottom = 7, .frames = {-1}});
    const int32_t three = form_.addSprite(
        {.name = "s_three", .width = 8, .height = 8, .bboxRight = 7, .bboxBottom = 7, .frames = {-1, -1, -1}});
    const int32_t a = form_.addObject({.name = "o_a", .sprite = one});
    const int32_t b = form_.addObject({.name = "o_b", .sprite = three});
    end_ = form_.addObject({.name = "o_end", .sprite = one, .events = {{fw::ev_other, 7, {1}}}});
    fw::Room room{.name = "room_turns", .width = 128, .height = 64};
    for (int k = 0; k < 9; ++k)
        room.instances.push_back({.x = 8 * k, .y = 8, .object = k == 4 ? end_ : (k % 2 ? b : a)});
    form_.addRoom(room);
    Load();
    StartGame();
    CSprite* changing = Sprite_Get(three);
    ASSERT_NE(changing, nullptr);
    On(1, [changing](CInstance*, CInstance*) { changing->m_frameCount = changing->m_frameCount == 3 ? 2 : 3; });
    int k = 0;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext, ++k)
        i->m_imageSpeed = i->m_objectIndex == end_ || k % 3 == 0 ? 1.0f : (k % 3 == 1 ? 0.75f : -1.0f);
    for (int step = 0; step < 8; ++step) {
        // What the walk gives each instance, in its order.
        std::vector<float> expected;
        int frames = changing->m_frameCount;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext) {
            const int n = i->m_spriteIndex == three ? frames : 1;
            float image = static_cast<float>(double(i->m_imageIndex) + i->m_imageSpeed);
            const bool wraps = double(image) >= n || image < 0;
            if (double(image) >= n) image -= static_cast<float>(n);
            else if (image < 0) image += static_cast<float>(n);
            expected.push_back(image);
            if (wraps && i->m_objectIndex == end_) frames = frames == 3 ? 2 : 3;
        }
        Calls().clear();
        DoAStep();
        EXPECT_EQ(HeardEnds(), 1) << step;
        size_t at = 0;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext, ++at) {
            ASSERT_LT(at, expected.size());
            EXPECT_EQ(i->m_imageIndex, expected[at]) << step << " " << at;
        }
        EXPECT_EQ(changing->m_frameCount, frames) << step;
    }
    EXPECT_FALSE(g_ErrorOccurred) << LastError();
}

}  // namespace
