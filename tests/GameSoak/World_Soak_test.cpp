// Half an hour of play: 54,000 steps of room_game as its manifest builds it, with a player who
// wanders (runs, turns, jumps and presses the action key on a fixed pseudo-random pattern, so
// every run is the same), dying and coming back as play goes. Nothing the game makes may pile up:
// the count of live instances stays within a bound of the count after the room's start.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "GameCode/DrawnQuads.h"
#include "GameCode/LevelFixture.h"

namespace {

class WorldSoak : public leveltest::LevelTest {
protected:
    static int Live() {
        int n = 0;
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext) n += !i->m_marked;
        return n;
    }
};

TEST_F(WorldSoak, HalfAnHourOfWanderingLeavesTheInstanceCountBounded) {
    constexpr int kSteps = 54000;
    constexpr int kHold = 20;  // steps each choice of keys is held
    EnterGame();
    Frames(30);
    const int start = Live();
    int most = start;
    uint32_t seed = 71;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    int held[3] = {0, 0, 0};                                    // the direction key, jump and action held now
    const int keys[3][2] = {{37, 39}, {'Z', 'Z'}, {'X', 'X'}};  // left, right; jump; action
    for (int step = 0; step < kSteps && Running(); step += kHold) {
        for (int k = 0; k < 3; ++k)
            if (held[k]) KeyUp(held[k]);
        const uint32_t r = next();
        held[0] = r % 4 == 0 ? 0 : keys[0][(r / 4) % 2];
        held[1] = (r / 8) % 3 == 0 ? keys[1][0] : 0;
        held[2] = (r / 32) % 5 == 0 ? keys[2][0] : 0;
        for (int k = 0; k < 3; ++k)
            if (held[k]) KeyDown(held[k]);
        // A jump is a fresh press: the jump key goes up once inside the hold as well.
        Frames(kHold / 2);
        if (held[1]) KeyUp(held[1]);
        Frames(1);
        if (held[1]) KeyDown(held[1]);
        Frames(kHold - kHold / 2 - 1);
        most = std::max(most, Live());
        gametest::ForgetTheDrawing(Device());
        ASSERT_EQ(RoomIndex(), room_game) << "step " << step;
        ASSERT_FALSE(g_ErrorOccurred) << "step " << step << ": " << (g_ErrorLast ? g_ErrorLast : "");
    }
    EXPECT_TRUE(Running());
    std::printf("[ soak     ] %d steps: %d instances after the start, at most %d, %d at the end\n", kSteps, start, most,
                Live());
    EXPECT_LE(most, start + start / 4) << "instances pile up";
}

}  // namespace
