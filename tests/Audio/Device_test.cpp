// Opening the device: OpenAL Soft's null back end plays nowhere but runs the engine; without any
// device the game goes on silently. OpenAL Soft picks its back ends once per process, so each
// case runs in a fresh process.
#include "AudioFixture.h"

#include <cstdlib>

namespace {

// Starts audio in a fresh process with `drivers` as OpenAL Soft's back-end list and exits with 0
// when the engine is as expected: playing (`expectPlay`) or silent.
[[noreturn]] void StartWith(const char* drivers, AudioDeviceMode mode, bool expectPlay) {
    setenv("ALSOFT_DRIVERS", drivers, 1);
    Code_Function_Free();
    Variable_InitBuiltIns();
    g_Switches.noAudio = false;
    AudioDevice_SetMode(mode);
    formwriter::Image image = audiotest::ThreeSounds().build();
    Form_GetHeaderInformation(image.data(), image.size());
    Form_ProcessChunks(image.data(), image.size());
    Sound_Prepare();
    const int32_t voice = Audio_PlaySimpleSound(0, 1, 1);
    SoundTick();
    const bool ok = expectPlay ? voice > AUDIO_VOICE_BASE && Audio_IsPlaying(voice) && AudioDevice_IsOpen()
                               : voice == -1 && Audio_IsOff() && !AudioDevice_IsOpen();
    Sound_Shutdown();
    std::exit(ok ? 0 : 2);
}

}  // namespace

TEST(AudioDeviceDeathTest, NullBackEndPlays) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWith("null", AudioDeviceMode::Null, true), testing::ExitedWithCode(0), "");
}

TEST(AudioDeviceDeathTest, NoDeviceRunsSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartWith("no_such_back_end", AudioDeviceMode::Default, false), testing::ExitedWithCode(0), "");
}
