// An instance destroyed during a step gets no later event of that step, but for the meeting under
// way: the collision pass runs both events of a meeting, the second even when the first destroyed
// or deactivated its receiver; an instance destroyed in its step hears neither the collision pass
// nor the end step.
#include <gtest/gtest.h>

#include "Files/Run/Run_Command.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_State.h"
#include "WorldFixture.h"

using namespace world;

namespace {

class DestroyedInStep : public RoomWorldTest {
protected:
    // o_a (handler 1 on meeting o_b) and o_b (handler 2 on meeting o_a), one of each on one spot;
    // o_b's step is handler 3 and its end step handler 4.
    void Build() {
        form_.addSprite(
            {.name = "s_box", .width = 16, .height = 16, .bboxRight = 15, .bboxBottom = 15, .frames = {-1}});
        form_.addObject({.name = "o_a", .sprite = 0, .events = {{fw::ev_collision, 1, {1}}}});
        form_.addObject({.name = "o_b",
                         .sprite = 0,
                         .events = {{fw::ev_collision, 0, {2}}, {fw::ev_step, 0, {3}}, {fw::ev_step, 2, {4}}}});
        fw::Room room{.name = "room_meet", .width = 64, .height = 64};
        room.instances.push_back({.x = 8, .y = 8, .object = 0});
        room.instances.push_back({.x = 8, .y = 8, .object = 1});
        form_.addRoom(room);
        Load();
        StartGame();
        Calls().clear();
    }
    static CInstance* Only(int32_t object) {
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i; i = i->m_pNext)
            if (i->m_objectIndex == object) return i;
        return nullptr;
    }
    static bool Heard(const char* handler) {
        for (const std::string& c : Calls())
            if (c == handler) return true;
        return false;
    }
};

TEST_F(DestroyedInStep, BothEventsOfAMeetingRunWhateverTheFirstDid) {
    struct Case {
        const char* what;
        bool destroyOther, destroySelf, deactivateOther;
    };
    const Case cases[] = {
        {"nothing destroyed", false, false, false},
        {"the other destroyed: it still hears the meeting", true, false, false},
        {"the other deactivated: it still hears the meeting", false, false, true},
        {"the first destroys only itself: the other still hears the meeting", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        form_ = fw::Form();
        SetUp();
        On(1, [c](CInstance* self, CInstance* other) {
            if (c.destroyOther) Command_InstanceDestroy(other);
            if (c.destroySelf) Command_InstanceDestroy(self);
            if (c.deactivateOther) Instance_SetDeactivated(other, true);
        });
        Build();
        DoAStep();
        EXPECT_TRUE(Heard("h1"));
        EXPECT_TRUE(Heard("h2"));
        EXPECT_FALSE(g_ErrorOccurred) << LastError();
    }
}

// Destroyed in its own step, o_b hears neither the collision pass nor its end step.
TEST_F(DestroyedInStep, ADestroyedInstanceHearsNoLaterEventOfTheStep) {
    Build();
    CInstance* b = Only(1);
    ASSERT_NE(b, nullptr);
    On(3, [](CInstance* self, CInstance*) { Command_InstanceDestroy(self); });
    DoAStep();
    EXPECT_TRUE(Heard("h3"));
    EXPECT_FALSE(Heard("h2")) << "the collision pass comes after the step";
    EXPECT_FALSE(Heard("h4")) << "nor the end step";
    EXPECT_EQ(Only(1), nullptr) << "removed at the end of the step";
}

// Destroyed and put to sleep in one step, o_b waits among the deactivated instances; woken while
// still marked, it goes at the end of that step, and the other instance stays throughout.
TEST_F(DestroyedInStep, ADestroyedInstanceAsleepIsRemovedOnceItWakes) {
    Build();
    CInstance* a = Only(0);
    CInstance* b = Only(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t idA = a->m_id, idB = b->m_id;
    On(3, [](CInstance* self, CInstance*) {
        Command_InstanceDestroy(self);
        Instance_SetDeactivated(self, true);
    });
    DoAStep();
    EXPECT_EQ(Instance_Lookup(idB), b) << "asleep, it waits";
    EXPECT_TRUE(InstanceList_Contains(&Run_Room->m_Deactivated, b));
    DoAStep();
    EXPECT_EQ(Instance_Lookup(idB), b) << "still asleep";
    Instance_SetDeactivated(b, false);
    DoAStep();
    EXPECT_EQ(Instance_Lookup(idB), nullptr) << "awake and marked: removed";
    EXPECT_EQ(Instance_Lookup(idA), a);
    EXPECT_EQ(Run_Room->m_Active.m_Count, 1);
    EXPECT_EQ(Run_Room->m_Deactivated.m_Count, 0);
    EXPECT_FALSE(g_ErrorOccurred) << LastError();
}

}  // namespace
