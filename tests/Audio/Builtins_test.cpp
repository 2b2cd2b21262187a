// The audio built-ins by name: argument rounding and checks, unsigned masks, names.
#include "AudioFixture.h"
#include "Core/ValueTestUtil.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

void InitAudioFunctions();

namespace {

class AudioBuiltins : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        ResetErrors();
        // The base SetUp empties the function table, so the audio functions are registered after
        // it. Call finds them by name and fails the test for one that is not there.
        InitAudioFunctions();
        Start(audiotest::ThreeSounds());
    }
    void TearDown() override {
        ResetErrors();
        AudioTest::TearDown();
    }
    static Value Call(const char* name, std::initializer_list<Value> args) { return audiotest::CallBuiltin(name, args); }
    static Value R(double d) { return audiotest::Real(d); }
};

}  // namespace

TEST_F(AudioBuiltins, PlayChecksItsArgumentsAndRoundsIds) {
    Value text;
    Value_SetString(&text, "snd_stereo");
    Value r = Call("audio_play_sound", {text, R(1), R(0)});
    // The text names a real sound, yet it is not looked up: a string where an id belongs gives -1
    // and starts no voice.
    EXPECT_EQ(r.real, -1) << "a string argument";
    EXPECT_EQ(Audio_GetVoiceCount(), 0);
    Value_Free(&text);

    r = Call("audio_play_sound", {R(0.5), R(10), R(1.5)});  // sound 0 (half to even), looping (2)
    const int32_t voice = static_cast<int32_t>(r.real);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_FindVoice(voice)->soundId, 0);
    EXPECT_TRUE(Audio_FindVoice(voice)->loop);
    EXPECT_EQ(Call("audio_is_playing", {R(voice)}).real, 1);
    EXPECT_EQ(Call("audio_exists", {R(voice)}).real, 1);
    EXPECT_DOUBLE_EQ(Call("audio_sound_length", {R(0)}).real, 1.0);

    Value name = Call("audio_get_name", {R(1)});
    ASSERT_EQ(name.Kind(), VALUE_STRING);
    EXPECT_STREQ(name.str, "snd_mono");
    Value_Free(&name);

    Call("audio_stop_sound", {R(voice + 0.5)});  // rounds to the voice's id only when even
    // With an odd id the call above rounds to voice + 1 and misses, so this exact id makes the
    // next check hold for odd and even ids alike.
    Call("audio_stop_sound", {R(voice)});
    EXPECT_EQ(Audio_FindVoice(voice), nullptr);
}

TEST_F(AudioBuiltins, MasksAreUnsignedAndTruncated) {
    const int32_t voice = static_cast<int32_t>(Call("audio_play_sound", {R(0), R(1), R(1)}).real);
    // The top bit is set on purpose. Read as unsigned the mask is 2147483648 + 1 = 2147483649;
    // passed through a signed int32 it would come back as -2147483647.
    Audio_SetVoiceListenerMask(voice, 0x80000001u);
    EXPECT_DOUBLE_EQ(Call("audio_sound_get_listener_mask", {R(voice)}).real, 2147483649.0);
    // Masks drop the fraction, so 2.9 gives 2, where the rounding used for ids would give 3.
    Call("audio_set_listener_mask", {R(2.9)});
    EXPECT_DOUBLE_EQ(Call("audio_get_listener_mask", {}).real, 2.0);
    EXPECT_DOUBLE_EQ(Call("audio_get_listener_count", {}).real, 1.0);
    EXPECT_DOUBLE_EQ(Call("audio_system", {}).real, 1.0);

    // The notice is expected on standard output, so that is captured around this one call and
    // compared whole.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Call("audio_music_is_playing", {}).real, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "audio_music_is_playing :: deprecated function\n");
}

TEST_F(AudioBuiltins, EmittersAndListenerByName) {
    const double e = Call("audio_emitter_create", {}).real;
    Call("audio_emitter_position", {R(e), R(1), R(2), R(3)});
    EXPECT_DOUBLE_EQ(Call("audio_emitter_get_y", {R(e)}).real, 2);
    Call("audio_emitter_velocity", {R(e), R(4), R(5), R(6)});
    EXPECT_DOUBLE_EQ(Call("audio_emitter_get_vz", {R(e)}).real, 6);
    const double voice = Call("audio_play_sound_on", {R(e), R(0), R(1), R(1)}).real;
    EXPECT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_EQ(Call("audio_emitter_exists", {R(e)}).real, 1);
    // The emitter is freed after a looping sound was started on it, so this also covers freeing
    // one that has been played on.
    Call("audio_emitter_free", {R(e)});
    EXPECT_EQ(Call("audio_emitter_exists", {R(e)}).real, 0);
    // There is one listener, index 0, so index 1 is out of range and gives -1.
    EXPECT_EQ(Call("audio_listener_get_data", {R(1)}).real, -1);
    const double at = Call("audio_play_sound_at", {R(1), R(0), R(0), R(0), R(100), R(1000), R(1), R(0), R(1)}).real;
    // Voice ids grow with each sound started.
    EXPECT_GT(at, voice);
}
