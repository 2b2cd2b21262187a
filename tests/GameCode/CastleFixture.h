// The castle vampire's tests: room_game as the game builds it, sound on the loopback device, and
// the player standing where a test puts it on the mirror line.
#pragma once

#include "Files/Sound/Linux/Audio_Device.h"
#include "GameCode/LevelFixture.h"

namespace castletest {

inline constexpr double kMirror = 3096;
inline constexpr double kStandY = kMirror - 9;  // a player standing on the mirror line

class CastleTest : public leveltest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    // room_game entered, player_ its player.
    void EnterRoom() {
        EnterGame();
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
    }
    void Stand(double x, double y = kStandY) {
        game::MoveTo(player_, x, y);
        player_->SetVspeed(0);
        player_->SetHspeed(0);
    }
    CInstance* player_ = nullptr;
};

}  // namespace castletest
