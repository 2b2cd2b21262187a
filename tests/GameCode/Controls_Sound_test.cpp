// The shared sound, music, view and settings scripts, on OpenAL Soft's loopback device: voices
// and their pitches, off-screen quiet, the view tests, the music and shake values and the saved
// display mode.
#include "Files/Run/Run_Command.h"
#include "GameCode/ControlsFixture.h"

using namespace gametest;

namespace {

class SoundScriptsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        AudioDevice_SetMode(AudioDeviceMode::Loopback);
    }
    // A placed instance with a 16 x 16 box, the caller of the view scripts.
    static CInstance* Placed(float x, float y) {
        return Command_InstanceCreate(o_underworld_portal_point, x, y);
    }
    static double Pitch(double voice) { return Builtin("audio_sound_get_pitch", {voice}).Real(); }
    static bool Playing(double sound) { return Builtin("audio_is_playing", {sound}).Real() > 0.5; }
    static game::Val Call(NativeScript script, CInstance* self, std::initializer_list<game::Val> args) {
        return game::Script(script, self, nullptr, args);
    }
};

}  // namespace

TEST_F(SoundScriptsTest, PlaySndSetsThePitchAfterTheStart) {
    Start();
    CInstance* self = First(o_ACS_control);
    // One argument leaves the pitch alone. (Asked of a fresh voice: a reused voice reports the
    // pitch its last play set.)
    const double plain = Call(twl_Script_play_snd, self, {snd_arrow}).Real();
    EXPECT_NEAR(Pitch(plain), 1.0, 1e-6);
    Builtin("audio_stop_sound", {plain});
    double low = 2, high = 0;
    for (int k = 0; k < 1000; ++k) {
        const double voice = Call(twl_Script_play_snd, self, {snd_arrow, 1, 0.2}).Real();
        ASSERT_GE(voice, 400001) << k;
        const double p = Pitch(voice);
        ASSERT_GE(p, 1.0) << k;
        ASSERT_LT(p, 1.2) << k;
        low = std::min(low, p);
        high = std::max(high, p);
        Builtin("audio_stop_sound", {voice});
        if (k % 100 == 99) Frames(1);  // the tick hands stopped voices back
    }
    EXPECT_LT(low, 1.02);
    EXPECT_GT(high, 1.18);
    const double fixed = Call(twl_Script_play_snd, self, {snd_arrow, 0.8}).Real();
    EXPECT_NEAR(Pitch(fixed), 0.8, 1e-6);
}

TEST_F(SoundScriptsTest, AFailedStartChangesNoPitch) {
    Start();
    CInstance* self = First(o_ACS_control);
    // audio_play_sound answers 0 for a sound that does not exist: the pitch is not set on it.
    EXPECT_EQ(Call(twl_Script_play_snd, self, {99999, 0.5}).Real(), -1);
    const double voice = Call(twl_Script_play_snd, self, {0}).Real();
    ASSERT_GE(voice, 400001);
    EXPECT_NEAR(Pitch(voice), 1.0, 1e-6);
    EXPECT_NEAR(Pitch(0), 1.0, 1e-6);
}

TEST_F(SoundScriptsTest, OffScreenCallersPlayNothing) {
    Start();  // load_room: view 0 is (0, 0) to (360, 180)
    CInstance* away = Placed(1000, 1000);
    EXPECT_EQ(Call(twl_Script_play_snd_in_view, away, {snd_arrow, 1, 0.2}).Real(), -1);
    EXPECT_EQ(Call(twl_Script_play_snd_in_view, away, {snd_arrow}).Real(), -1);
    EXPECT_FALSE(Playing(snd_arrow));
    CInstance* here = Placed(100, 100);
    const double voice = Call(twl_Script_play_snd_in_view, here, {snd_arrow}).Real();
    EXPECT_GE(voice, 400001);
    EXPECT_NEAR(Pitch(voice), 1.0, 1e-6);
    EXPECT_TRUE(Playing(snd_arrow));
    // touch_view answers each call afresh.
    EXPECT_EQ(Call(twl_Script_touch_view, here, {0}).Real(), 1);
    EXPECT_EQ(Call(twl_Script_touch_view, away, {0}).Real(), 0);
    EXPECT_EQ(Call(twl_Script_touch_view, away, {0}).Real(), 0);
    EXPECT_EQ(Call(twl_Script_touch_view, away, {900}).Real(), 1);  // the box reaches the widened view
}

TEST_F(SoundScriptsTest, InViewTestsThePositionStrictly) {
    Start();
    CInstance* self = Placed(0, 0);
    const struct {
        float x, y;
        double margin, expected;
    } cases[] = {
        {0, 90, 0, 0},      {0.5f, 90, 0, 1}, {-63, 90, 64, 1}, {-64, 90, 64, 0}, {359, 179, 0, 1},
        {360, 90, 0, 0},    {100, 180, 0, 0}, {100, 243, 64, 1}, {100, -10, 0, 0}, {100, -10, 11, 1},
    };
    for (const auto& c : cases) {
        self->SetPosition(c.x, c.y);
        EXPECT_EQ(Call(twl_Script_in_view, self, {c.margin}).Real(), c.expected) << c.x << "," << c.y << " m " << c.margin;
    }
}

TEST_F(SoundScriptsTest, MusicShakeAndTheDisplayMode) {
    WriteSaveFile("settings", "[DISPLAY]\r\nfull=1.000000\r\n");
    Start();
    CInstance* self = First(o_ACS_control);
    Call(twl_Script_play_music, self, {7});
    EXPECT_EQ(GlobalReal(GLOBAL_MUSIC), 7);
    CInstance* a = Command_InstanceCreate(o_viewer, 0, 0);
    CInstance* b = Command_InstanceCreate(o_viewer, 50, 0);
    Call(twl_Script_Shake, self, {3});
    EXPECT_EQ(game::Real(a, VAR_shake), 3);
    EXPECT_EQ(game::Real(b, VAR_shake), 3);
    Call(twl_Script_items_grab, self, {});

    EXPECT_EQ(Builtin("window_get_fullscreen").Real(), 0);
    Call(twl_Script_load_settings, self, {});
    EXPECT_EQ(Builtin("window_get_fullscreen").Real(), 1);
    WriteSaveFile("settings", "[DISPLAY]\r\nfull=0.000000\r\n");
    Call(twl_Script_load_settings, self, {});
    EXPECT_EQ(Builtin("window_get_fullscreen").Real(), 0);
    std::filesystem::remove(std::filesystem::path(SaveFolder()) / "settings");
    Call(twl_Script_load_settings, self, {});  // no file: a window
    EXPECT_EQ(Builtin("window_get_fullscreen").Real(), 0);
}
