// A test-only start at a named checkpoint: the progress is saved at the checkpoint whose creation
// code gave it the name (codes.tsv), as touching it saves it, with any quest flags set first; the
// game is then started again and the menu's Continue Journey loads that save, so that room_game
// starts with the player placed by the checkpoint, exactly as a player who saved there would find
// it. Input comes from a recording of a small script (InputScript.h) whose steps count from
// room_game's first step. The game program offers no such start; it exists for tests alone.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GameCode/HubFixture.h"

namespace checkpointtest {

class CheckpointStartTest : public hubtest::HubTest {
protected:
    // The checkpoint whose creation code named it `name`, or null.
    static CInstance* NamedCheckpoint(const std::string& name) {
        for (CInstance* c : InstancesOf(o_checkpoint))
            if (Text(c, VAR_name) == name) return c;
        return nullptr;
    }

    // Saves at the checkpoint `name` (with `flags` set) and starts the game again into room_game
    // through Continue Journey, with the recording of `script` (a file of
    // tests/GameCode/recordings; none: no input) played from room_game's first step on. Returns
    // when room_game has started, before its first step; player_ is the placed player.
    // `beforeSave` (when given) runs in room_game just before the save, for what else the saved
    // progress holds (the death sparks).
    void StartAtCheckpoint(const std::string& name, const char* script = nullptr,
                           const std::vector<std::string>& flags = {}, const std::function<void()>& beforeSave = {}) {
        EnterWith(flags);
        if (beforeSave) beforeSave();
        CInstance* checkpoint = NamedCheckpoint(name);
        ASSERT_NE(checkpoint, nullptr) << "no checkpoint is named " << name;
        game::Script(twl_Script_save_progress, checkpoint, checkpoint, {checkpoint->m_id});
        End();

        std::string walk = script ? gametest::ReadInputScript(script) : std::string();
        ASSERT_TRUE(!script || !walk.empty()) << "no recording " << script;
        std::string text;
        ASSERT_TRUE(ShiftedScript(walk, &text)) << text;
        const std::string file = (SaveArea() / (name + ".rec")).string();
        std::string error;
        ASSERT_TRUE(gametest::WritePlayback(text, file, &error)) << error;
        Start({"-playback", file});
        int frames = 0;
        while (RoomIndex() != room_game && frames < kContinueFrames && Running()) frames += Frames(1);
        ASSERT_EQ(RoomIndex(), room_game) << "Continue Journey did not enter room_game";
        // The walk's step 0 is room_game's first step only if the menu took its usual time.
        ASSERT_EQ(frames, kContinueFrames) << "the menu's Continue Journey took another time";
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
    }

    // The frames from the game's start to room_game's first step when Enter is tapped in the
    // menu's step kContinueTap (Continue Journey is the menu's first item once a save exists).
    static constexpr int kContinueTap = 130;
    static constexpr int kContinueFrames = 211;

    // In a game just started into its menu with a save: Enter tapped as a player taps it, at the
    // menu's step kContinueTap; true once room_game has started within the menu's usual time.
    bool ContinueJourney() {
        Frames(kContinueTap);
        KeyDown(13);
        Frames(1);
        KeyUp(13);
        return FramesUntil([] { return RoomIndex() == room_game; }, kContinueFrames);
    }

private:
    // The script with the menu's Enter first and every one of its steps moved kContinueFrames on;
    // false with `out` holding the reason when the script does not read.
    static bool ShiftedScript(const std::string& walk, std::string* out) {
        int steps = 0;
        std::vector<gametest::InputEvent> events;
        std::string error;
        if (!gametest::ParseInputScript(walk, &steps, &events, &error)) {
            *out = error;
            return false;
        }
        std::ostringstream text;
        text << "steps " << kContinueFrames + steps << "\n" << kContinueTap << " tap vk_enter\n";
        for (const gametest::InputEvent& e : events)
            text << kContinueFrames + e.step << (e.down ? " down " : " up ") << e.key << "\n";
        *out = text.str();
        return true;
    }
};

}  // namespace checkpointtest
