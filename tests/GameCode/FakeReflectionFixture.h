// room_game entered as the menu enters it, with the fake reflection's arena as the manifest
// places it (the controller on the mirror line at y 240, the set at (288, 200), four TV links):
// the fight started as the talk before it starts it (the controller's user event 0), and helpers
// that read the fight's pieces.
#pragma once

#include <vector>

#include "GameCode/WalkerFixture.h"

namespace refaketest {

constexpr double kLine = 240;          // the controller's y: the mirror line
constexpr double kStandY = kLine - 9;  // a player standing on the line's floor
constexpr double kTvX = 288, kTvY = 200;

class FakeReflectionTest : public walkertest::WalkerTest {
protected:
    CInstance* Controller() { return First(o_refake_controller); }
    CInstance* Boss() { return First(o_refake); }
    CInstance* Tv() { return First(o_refake_tv); }

    // The talk before the fight has ended.
    void StartFight() {
        CInstance* c = Controller();
        ASSERT_NE(c, nullptr);
        Builtin("event_user", {0}, c);
    }
    // The fight started with the player kept alive (`die` set, so that nothing the boss throws
    // ends the test), standing on the line.
    void StartFightUnharmed() {
        StartFight();
        game::Set(player_, VAR_die, 1);
        ASSERT_TRUE(FramesUntil([&] { return game::Real(player_, VAR_air) == 0 && player_->m_y == kStandY; }, 30))
            << "the player did not land on the line at y " << kStandY << " (at " << player_->m_y << ")";
    }
    // Runs frames until the boss shows in its mirror stage; the frames run.
    int UntilMirroring(int limit) {
        int n = 0;
        while (n < limit && !(Boss() && game::Real(Boss(), VAR_stage) == 0)) n += Frames(1);
        return n;
    }
    // Every TV link of the arena broken at once, as the last burst leaves it.
    void BreakAllLinks() {
        for (CInstance* l : InstancesOf(o_tv_link)) game::Destroy(l);
    }
    static double Stage(CInstance* boss) { return game::Real(boss, VAR_stage); }
};

}  // namespace refaketest
