// room_game entered as the menu enters it, for the table tests of the hazards that meet walls
// (cannons and arrows, bugs and their spit, gas, spiders, wall lamps): walls of any size made at
// run time in a quiet corner of the room (x 9000 and beyond, outside every area), the game's
// sounds counted by the voice ids they take, and the instances an object made since a mark.
#pragma once

#include <algorithm>
#include <vector>

#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/LevelFixture.h"

namespace walkertest {

class WalkerTest : public leveltest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
        EnterGame();
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
    }

    // An o_wall_1 stretched over w by h centred on (x, y), with the box its room start would give.
    static CInstance* Wall(double x, double y, double w, double h) {
        CInstance* wall = game::Make(o_wall_1, x, y);
        if (!wall) return nullptr;
        game::SetXscale(wall, w / 16);
        game::SetYscale(wall, h / 16);
        game::Set(wall, VAR_width, w);
        game::Set(wall, VAR_height, h);
        return wall;
    }

    // The id the next sound played would take: ids only grow, so the difference of two marks
    // less one is the number of sounds played between them (the mark itself plays one).
    double SoundMark() { return game::Script(twl_Script_play_snd, player_, player_, {snd_arrow}).Real(); }

    // The live instances of exactly `object` whose ids are above `mark` (made since it was taken)
    // in the quiet corner (right of every area), where the tests make theirs.
    static std::vector<CInstance*> MadeSince(int32_t object, int32_t mark) {
        std::vector<CInstance*> out;
        for (CInstance* i : Exactly(object))
            if (i->m_id > mark && i->m_x > kQuietX) out.push_back(i);
        return out;
    }
    static constexpr double kQuietX = 8760;
    // An id mark: every instance made later has a larger id.
    static int32_t IdMark() {
        CInstance* probe = game::Make(o_marker, kCornerX, 10);
        const int32_t id = probe ? probe->m_id : 0;
        game::Destroy(probe);
        return id;
    }

    static double Alarm(CInstance* i, int n) { return game::VAt(i, VAR_alarm, n); }
    // How many of the next `steps` steps turned the instance's visible over (a blinking one: all).
    int Toggles(CInstance* i, int steps) {
        int n = 0;
        for (int k = 0; k < steps; ++k) {
            const bool before = i->m_visible;
            Frames(1);
            n += i->m_visible != before;
        }
        return n;
    }
    bool NoError() const { return !g_ErrorOccurred; }

    CInstance* player_ = nullptr;
};

}  // namespace walkertest
