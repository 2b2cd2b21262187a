// The music player: the wanted track (MUSIC) is followed with a one-second cross-fade; silence
// fades out and pauses, and the same track wished again resumes. Read back from the audio layer:
// the voices of each track (play, stop, pause, resume) and the tracks' gains, step by step.
#include <algorithm>
#include <map>
#include <set>

#include "GameCode/MenuFixture.h"

using namespace gametest;
using game::Val;

namespace {

constexpr int A = mfx_castle, B = mfx_graveyard;

struct Event {
    int step;
    std::string what;
    bool operator==(const Event& o) const { return step == o.step && what == o.what; }
};
std::ostream& operator<<(std::ostream& out, const Event& e) { return out << e.step << ":" << e.what; }

// The audio calls a run made, as they show in the voice table: a track's voice appearing (play),
// going (stop), pausing and resuming; and the tracks' gains after each step.
class MusicTest : public MenuTest {
protected:
    // Starts the game in its first room with the music player and nothing else choosing music.
    void StartPlayer() {
        Start();
        if (CInstance* loader = First(o_loader)) loader->SetAlarm(0, -1);  // stay in this room
        SetGlobal(GLOBAL_MUSIC, -1);
        player_ = First(o_music_player);
        ASSERT_NE(player_, nullptr);
    }
    // Runs `n` steps, noting what changed in each.
    void Run(int n) {
        for (int k = 0; k < n; ++k) {
            Frames(1);
            ++step_;
            for (int track : {A, B}) Observe(track);
            gains_[step_] = {Audio_GetGain(A), Audio_GetGain(B)};
        }
    }
    void Want(int track) { SetGlobal(GLOBAL_MUSIC, track); }
    const char* Name(int track) const { return track == A ? "A" : "B"; }

    void Observe(int track) {
        std::set<int32_t> now;
        bool paused = false;
        for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) {
            CAudioVoice* v = Audio_GetVoice(i);
            if (v->active && !v->stopPending && !v->stopRequested && v->soundId == track) {
                now.insert(v->voiceId);
                paused = paused || Audio_IsVoicePaused(v);
            }
        }
        std::set<int32_t>& before = voices_[track];
        for (int32_t id : now)
            if (!before.count(id)) events_.push_back({step_, std::string("play ") + Name(track)});
        for (int32_t id : before)
            if (!now.count(id)) events_.push_back({step_, std::string("stop ") + Name(track)});
        if (paused != paused_[track] && !now.empty())
            events_.push_back({step_, std::string(paused ? "pause " : "resume ") + Name(track)});
        before = now;
        paused_[track] = paused;
    }
    double Gain(int step, int track) { return track == A ? gains_[step].first : gains_[step].second; }
    // The events from step `from` on.
    std::vector<Event> EventsFrom(int from) const {
        std::vector<Event> out;
        for (const Event& e : events_)
            if (e.step >= from) out.push_back(e);
        return out;
    }

    CInstance* player_ = nullptr;
    int step_ = 0;
    std::vector<Event> events_;
    std::map<int, std::set<int32_t>> voices_;
    std::map<int, bool> paused_;
    std::map<int, std::pair<double, double>> gains_;
};

}  // namespace

TEST_F(MusicTest, CreateSetsTheAreaTracksQuietAndKeepsTheOthers) {
    StartPlayer();
    EXPECT_DOUBLE_EQ(VarReal(player_, "music"), -1);
    for (int track : {mfx_menu, mfx_castle, mfx_surface, mfx_underground, mfx_bottom, mfx_battle, mfx_ability,
                      mfx_graveyard, mfx_autumn, mfx_clocktower, mfx_RRR})
        EXPECT_NEAR(Audio_GetGain(track), 0.1, 1e-6) << track;
    for (int track : {mfx_battle_vamp, mfx_battle_death, mfx_heaven, mfx_soulyard, mfx_starfields})
        EXPECT_NEAR(Audio_GetGain(track), 1.0, 1e-6) << track;
}

// Each case: the wishes and the steps they are made at, then the calls and gains that follow.
TEST_F(MusicTest, TheTransitionTable) {
    StartPlayer();
    Run(2);
    EXPECT_TRUE(EventsFrom(0).empty()) << "silence wished, nothing plays";

    // Silence -> A: A starts at once from gain 0 and is at 1 a second later.
    Want(A);
    const int start = step_ + 1;
    Run(31);
    EXPECT_EQ(EventsFrom(start), (std::vector<Event>{{start, "play A"}}));
    EXPECT_DOUBLE_EQ(VarReal(player_, "music"), A);
    EXPECT_NEAR(Gain(start, A), 0, 1e-6);
    EXPECT_NEAR(Gain(start + 15, A), 0.5, 1e-6);
    EXPECT_NEAR(Gain(start + 29, A), 29.0 / 30, 1e-6);
    EXPECT_NEAR(Gain(start + 30, A), 1, 1e-6);

    // A -> B: A fades out over a second; in the step that finds it at 0, A stops and B starts.
    Want(B);
    const int change = step_ + 1;
    Run(62);
    EXPECT_NEAR(Gain(change, A), 1, 1e-6) << "the fade-out starts in this step";
    EXPECT_NEAR(Gain(change + 15, A), 0.5, 1e-6);
    EXPECT_NEAR(Gain(change + 29, A), 1.0 / 30, 1e-6);
    // The frame's sound update takes A to 0 before the step, which then switches.
    EXPECT_EQ(EventsFrom(change), (std::vector<Event>{{change + 30, "stop A"}, {change + 30, "play B"}}));
    EXPECT_NEAR(Gain(change + 30, B), 0, 1e-6);
    EXPECT_NEAR(Gain(change + 45, B), 0.5, 1e-6);
    EXPECT_NEAR(Gain(change + 60, B), 1, 1e-6);
    EXPECT_DOUBLE_EQ(VarReal(player_, "music"), B);

    // B -> silence -> B: B fades out and is paused; wished again it resumes and fades in.
    Want(-1);
    const int silence = step_ + 1;
    Run(33);
    EXPECT_EQ(EventsFrom(silence), (std::vector<Event>{{silence + 30, "pause B"}}));
    EXPECT_DOUBLE_EQ(VarReal(player_, "music"), B) << "the paused track stays the player's";
    Want(B);
    const int again = step_ + 1;
    Run(31);
    EXPECT_EQ(EventsFrom(again), (std::vector<Event>{{again, "resume B"}}));
    EXPECT_NEAR(Gain(again + 30, B), 1, 1e-6);

    // B -> silence -> A: once B is paused, A starts and B is stopped in the same step.
    Want(-1);
    const int quiet = step_ + 1;
    Run(33);
    Want(A);
    const int other = step_ + 1;
    Run(2);
    EXPECT_EQ(EventsFrom(quiet), (std::vector<Event>{{quiet + 30, "pause B"}, {other, "play A"}, {other, "stop B"}}));
    EXPECT_FALSE(g_ErrorOccurred) << (g_ErrorLast ? g_ErrorLast : "");
}

TEST_F(MusicTest, AFadeInProgressIsNeverCutShort) {
    StartPlayer();
    Want(A);
    Run(10);  // A is fading in
    Want(B);
    const int change = step_ + 1;
    Run(21);
    EXPECT_TRUE(EventsFrom(change).empty()) << "waits for the fade-in to end";
    EXPECT_NEAR(Gain(step_, A), 1, 1e-6);
    Run(32);
    EXPECT_EQ(EventsFrom(change).size(), 2u) << "then fades out and switches";
    EXPECT_DOUBLE_EQ(VarReal(player_, "music"), B);
}

TEST_F(MusicTest, APlayerToldTheTrackFromOutsideDoesNothing) {
    StartPlayer();
    game::Call(player_, player_, FUNC_audio_play_sound, {A, 100, 1});
    game::Call(player_, player_, FUNC_audio_sound_gain, {A, 1, 0});
    Run(1);
    Want(A);
    SetVar(player_, "music", A);
    const int from = step_ + 1;
    Run(5);
    EXPECT_TRUE(EventsFrom(from).empty());
    EXPECT_NEAR(Gain(step_, A), 1, 1e-6);
}
