// A profiled frame of a small game on the recording device: each runner section whose work ran
// in the frame is a node of the call tree, under the section it ran in, and so is each run of an
// event's code.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DrawRoomFixture.h"
#include "Files/Code/Code_Main.h"
#include "Files/Graphics_API/Graphics_RecordingDevice.h"
#include "Files/Object/Object_Class.h"
#include "Files/Profile/Profiler.h"
#include "Files/Run/Run_Main.h"
#include "Files/Value/Code_Function.h"
#include "Linux/Main_CommandLine.h"

namespace {

using namespace world;

// Runs one frame of a two-object room on a recording device with the profiler on, then compares
// the call tree it leaves with expected pairs of child and parent. The fixture starts the device
// and registers the built-ins; the test builds the room, enters it, switches the profiler on and
// calls Main_Frame once. The profiler's nodes are then flattened into a map from a node's identity
// word to its parent's, and the expected words are put together here from a kind and an index.
GpuDevice* MakeRecording(SDL_Window*, int32_t, int32_t, bool, bool) { return new RecordingDevice(); }

// The kind sits in bits 28 to 31, so an index has to stay below 1 << 28 or it would change the
// kind.
uint32_t Section(int32_t index) { return (uint32_t{PROFILE_SECTION} << 28) | static_cast<uint32_t>(index); }
uint32_t CodeRun(int32_t index) { return (uint32_t{PROFILE_CODE} << 28) | static_cast<uint32_t>(index); }

class ProfiledFrame : public DrawRoomWorld {
protected:
    void SetUp() override {
        DrawRoomWorld::SetUp();
        // The table of built-ins is emptied before it is filled, so entries from an earlier test
        // do not pile up with the new ones.
        Code_Function_Free();
        InitTWLFunctions();
        g_Switches = CommandLineSwitches();
        StartDevice(MakeRecording, 320, 240);
    }
    void TearDown() override {
        // The profiler's state is global and would otherwise reach the next test; the room is then
        // ended while the device still exists.
        CProfiler::Free();
        g_ProfilingActive = false;
        g_ProfilerPreviousOverhead = 0;
        Room_End(false);
        StopDevice();
        Instance_FreePersistentCopies();
        DrawRoomWorld::TearDown();
    }
    // Each node's identity word and its parent's.
    static std::multimap<uint32_t, uint32_t> Tree() {
        // A multimap, because one section can run under several parents in the same frame and each
        // of these pairs must be kept.
        std::multimap<uint32_t, uint32_t> tree;
        const std::vector<ProfileNode>& nodes = CProfiler::Nodes();
        // Children hang on firstChild and are chained by nextSibling, with a negative index ending
        // the chain. A node that is nobody's child gets no entry.
        for (const ProfileNode& parent : nodes)
            for (int32_t c = parent.firstChild; c >= 0; c = nodes[static_cast<size_t>(c)].nextSibling)
                tree.emplace(nodes[static_cast<size_t>(c)].id, parent.id);
        return tree;
    }
    // Looks at direct parents only: a section two levels below the given one does not count.
    static bool Under(const std::multimap<uint32_t, uint32_t>& tree, uint32_t child, uint32_t parent) {
        auto [first, last] = tree.equal_range(child);
        for (auto it = first; it != last; ++it)
            if (it->second == parent) return true;
        return false;
    }
};

}  // namespace

TEST_F(ProfiledFrame, EachSectionThatRanAndEachEventCodeRunIsMarked) {
    const RoomArt art = AddRoomArt(form_);
    // A precise sprite with a filled 16 by 16 mask, so that the meeting of the two objects goes on
    // to the precise collision test expected below.
    const int mask = form_.addSprite({.name = "s_mask",
                                      .width = 16,
                                      .height = 16,
                                      .bboxRight = 15,
                                      .bboxBottom = 15,
                                      .precise = true,
                                      .frames = {-1},
                                      .masks = {std::vector<uint8_t>(16 * 16, 1)}});
    const int block = form_.addObject({.name = "o_block", .sprite = art.sprite, .mask = mask});
    // Handler 0 serves the step and handler 1 the meeting with o_block. The mover starts at 14,
    // 14, inside the block placed at 10, 10, so they meet in the first frame.
    const int mover = form_.addObject({.name = "o_mover",
                                       .sprite = art.sprite,
                                       .mask = mask,
                                       .events = {{fw::ev_step, 0, {0}}, {fw::ev_collision, block, {1}}}});
    // The block is drawn scaled (the transformed sprite draw), the mover as it is.
    form_.addRoom(
        {.name = "room_a",
         .width = 320,
         .height = 240,
         .speed = 60,
         .instances = {{.x = 10, .y = 10, .object = block, .xscale = 2}, {.x = 14, .y = 14, .object = mover}}});
    Enter();
    // The frame must both step and draw, since the expected tree holds sections of both.
    g_RunState.running = true;
    g_RunState.wait = false;
    g_RunState.drawing = true;
    CProfiler::Init(nullptr, 0);
    CProfiler::SetEnabled(true);
    Main_Frame();
    // Checked before the tree: if a handler had not run, its missing node would say nothing about
    // the profiler.
    ASSERT_EQ(Calls(), (std::vector<std::string>{"h0", "h1"})) << "the step and the meeting ran";

    const std::multimap<uint32_t, uint32_t> tree = Tree();
    const uint32_t step = Section(PROFILE_DO_A_STEP);
    const struct {
        int32_t section, parent;
    } expected[] = {
        {PROFILE_SOUND_TICK, -1},
        {PROFILE_START_FRAME, -1},
        {PROFILE_END_FRAME, -1},
        {PROFILE_DO_A_STEP, -1},
        {PROFILE_HANDLE_STEP, PROFILE_DO_A_STEP},
        {PROFILE_HANDLE_ALARM, PROFILE_DO_A_STEP},
        {PROFILE_HANDLE_MOUSE, PROFILE_DO_A_STEP},
        {PROFILE_HANDLE_INSTANCE_MOVEMENT, PROFILE_DO_A_STEP},
        {PROFILE_HANDLE_OTHER, PROFILE_DO_A_STEP},
        {PROFILE_HANDLE_COLLISION, PROFILE_DO_A_STEP},
        {PROFILE_UPDATE_ACTIVE_LISTS, PROFILE_DO_A_STEP},
        {PROFILE_COLLISION_INSTANCE, PROFILE_HANDLE_COLLISION},
        {PROFILE_PRECISE_COLLISION, PROFILE_COLLISION_INSTANCE},
        {PROFILE_COMPUTE_BOUNDING_BOX, -1},
        {PROFILE_DRAW_ROOM, PROFILE_DO_A_STEP},
        {PROFILE_DRAW_THE_ROOM, PROFILE_DRAW_ROOM},
        {PROFILE_SPRITE_DRAW, PROFILE_DRAW_THE_ROOM},
        {PROFILE_SPRITE_DRAW_SIMPLE, PROFILE_DRAW_THE_ROOM},
        {PROFILE_GRAPHICS_FLUSH, -1},
    };
    for (const auto& e : expected) {
        const uint32_t word = Section(e.section);
        EXPECT_TRUE(tree.count(word)) << g_ProfileSectionNames[e.section];
        // A parent of -1 means that the section only has to be present, wherever it ran.
        if (e.parent >= 0) {
            EXPECT_TRUE(Under(tree, word, Section(e.parent))) << g_ProfileSectionNames[e.section];
        }
    }
    // The native event code of handlers 0 (step) and 1 (collision), marked by their profiler ids,
    // which name them.
    const CObject* moverObject = Object_Lookup(mover);
    ASSERT_NE(moverObject, nullptr);
    const CCode* stepCode = moverObject->m_events[fw::ev_step].events[0]->m_pCode;
    // Collision events are indexed by the object met, so the block's index picks the code.
    const CCode* meetCode = moverObject->m_events[fw::ev_collision].events[block]->m_pCode;
    EXPECT_TRUE(Under(tree, CodeRun(Code_ProfileId(stepCode)), Section(PROFILE_HANDLE_STEP)));
    EXPECT_TRUE(Under(tree, CodeRun(Code_ProfileId(meetCode)), Section(PROFILE_HANDLE_COLLISION)));
    EXPECT_STREQ(Code_ProfileName(Code_ProfileId(stepCode)), "handler");  // the link record's name
    EXPECT_STREQ(Code_ProfileName(Code_ProfileId(meetCode)), "handler");
    EXPECT_TRUE(tree.count(step));
    // Work this frame had none of is not marked.
    for (int32_t none : {PROFILE_PHYSICS_WORLD_UPDATE, PROFILE_ROOM_SPEED_SYNC})
        EXPECT_FALSE(tree.count(Section(none))) << g_ProfileSectionNames[none];
}
