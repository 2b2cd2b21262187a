// room_game entered as the menu enters it, with helpers for the hub's and the areas' table tests:
// the player held on a platform of its own wherever a test needs it, quest flags, the music the
// game chose, and a dialogue ended as the box ends it (its destroy event tells its creator).
#pragma once

#include <string>
#include <vector>

#include "GameCode/LevelFixture.h"

namespace hubtest {

class HubTest : public leveltest::LevelTest {
protected:
    // Enters room_game with the quest flags set first (as a loaded game has them).
    void EnterWith(const std::vector<std::string>& flags = {}) {
        EnterGame({}, [&] {
            for (const std::string& f : flags) SetQuest(f.c_str());
        });
        player_ = First(o_player);
        ASSERT_NE(player_, nullptr);
    }
    static void SetQuest(const char* flag) { game::Script(twl_Script_Q_set, nullptr, nullptr, {flag}); }
    static bool Quest(const char* flag) {
        return game::Script(twl_Script_Q_check, nullptr, nullptr, {flag}).Real() > 0.5;
    }
    static double Music() { return GlobalReal(GLOBAL_MUSIC); }
    static double Location() { return GlobalReal(GLOBAL_CURRENT_LOCATION); }
    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).Real() > 0.5; }

    // The player standing still at (x, top - 9) on a platform made under it (its own motion keeps
    // it there; the room's gravity is not what moves it).
    CInstance* StandAt(double x, double top) {
        CInstance* platform = game::Make(o_platform_1, x, top);
        player_->SetPosition(static_cast<float>(x), static_cast<float>(top - 9));
        player_->SetVspeed(0);
        player_->m_gravity = 0;
        game::Set(player_, VAR_air, 0);
        return platform;
    }
    // Ends every open dialogue as its last confirmed line does.
    static void EndDialogues() {
        for (CInstance* box : InstancesOf(o_dialogue)) Command_InstanceDestroy(box);
    }
    // The one instance of an object the room placed, or null.
    static CInstance* Placed(int32_t object) {
        auto all = Exactly(object);
        return all.empty() ? nullptr : all.front();
    }
    // The one open dialogue box; null when there is none or more than one.
    static CInstance* Box() {
        auto boxes = InstancesOf(o_dialogue);
        return boxes.size() == 1 ? boxes.front() : nullptr;
    }
    // Every line of a box: the one shown, then those still queued (the queue is put back as it was).
    static std::vector<std::string> Texts(CInstance* box) {
        std::vector<std::string> out;
        if (!box) return out;
        out.push_back(Text(box, VAR_curtext));
        const game::Val queue = game::Get(box, VAR_texts);
        const int n = Lines(box);
        for (int i = 0; i < n; ++i) {
            const game::Val t = Builtin("ds_queue_dequeue", {queue});
            out.push_back(t.IsString() ? t.Text() : "<not a string>");
            Builtin("ds_queue_enqueue", {queue, t});
        }
        return out;
    }
    // The lines a dialogue box still holds (the one shown is no longer queued).
    static int Lines(CInstance* box) {
        return static_cast<int>(Builtin("ds_queue_size", {game::Get(box, VAR_texts)}).Real());
    }

    // Frames until `done`, counted; -1 when it does not come within `limit`.
    template <typename Done>
    int StepsUntil(Done done, int limit) {
        for (int k = 0; k < limit; ++k) {
            if (done()) return k;
            Frames(1);
        }
        return done() ? limit : -1;
    }
    void NoError() { EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : ""); }

    CInstance* player_ = nullptr;
};

}  // namespace hubtest
