// The voice pool: allocation and stealing by priority, soft and immediate stops, fades in ticks,
// pitch limits, missing sounds, the pool's bounds, numbers that are not finite, and what the
// loopback device renders.
#include <cmath>

#include "AudioEvents.h"
#include "AudioFixture.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sound/Audio_Ogg.h"

using audiotest::AudioTest;

namespace {

// Fills the pool with looping plays of sound 0 at `priority`; returns their voice ids.
std::vector<int32_t> FillPool(double priority) {
    std::vector<int32_t> ids;
    // The plays loop so that no voice ends by itself and frees its place while a test renders. On
    // a pool that is partly in use, some of the ids may be -1.
    for (int32_t i = 0; i < Audio_GetSourceCount(); ++i) ids.push_back(Audio_PlaySimpleSound(0, priority, 1));
    return ids;
}

// An Ogg engine that accepts every play, for voices of compressed sounds.
class FakeOgg {
public:
    // The whole engine table is saved before two of its entries are replaced; the others stay as
    // they were. The lambdas capture nothing, which lets them serve as plain function pointers.
    FakeOgg() {
        saved_ = g_AudioOgg;
        g_AudioOgg.playSound = [](int32_t, CAudioSound*, bool, float, int32_t) { return 0; };
        g_AudioOgg.stop = [](int32_t) {};
    }
    // Runs when the test body ends, and so before the fixture's TearDown, which then finds the
    // former engine again.
    ~FakeOgg() { g_AudioOgg = saved_; }

private:
    AudioOggEngine saved_;
};

}  // namespace

TEST_F(AudioTest, FullPoolStealsOnlyLowerPriorities) {
    Start(audiotest::ThreeSounds());
    ASSERT_EQ(Audio_GetSourceCount(), AUDIO_DEFAULT_SOURCE_COUNT);
    std::vector<int32_t> ids = FillPool(10);
    EXPECT_GT(ids.front(), AUDIO_VOICE_BASE);
    EXPECT_EQ(ids.back(), ids.front() + 127) << "one id after another";

    // All 128 voices have priority 10, so a request of 5 has no victim and is refused.
    EXPECT_EQ(Audio_PlaySimpleSound(1, 5, 0), -1) << "nothing below priority 5";
    for (int32_t id : ids) ASSERT_TRUE(Audio_IsPlaying(id)) << "nothing was stopped";

    // Among equal lowest priorities the first in the table goes.
    const int32_t first = Audio_PlaySimpleSound(0, 20, 1);
    EXPECT_EQ(Audio_FindVoice(first)->sourceSlot, 0);
    EXPECT_FALSE(Audio_Exists(ids[0]));
    EXPECT_TRUE(Audio_Exists(ids[1]));

    // One voice of priority 1 among them is the one taken.
    Audio_StopVoice(Audio_FindVoice(ids[40]), true);
    // Priority 1 could not steal anything here; it gets in only because a place is free.
    const int32_t low = Audio_PlaySimpleSound(0, 1, 1);
    EXPECT_EQ(VoiceOf(low)->sourceSlot, 40) << "the freed voice is reused first";
    // Priority 5 beats nothing but the voice of priority 1, so slot 40 changes hands once more.
    const int32_t taker = Audio_PlaySimpleSound(1, 5, 0);
    EXPECT_GT(taker, low);
    EXPECT_FALSE(Audio_Exists(low));
    EXPECT_EQ(Audio_FindVoice(taker)->sourceSlot, 40);
}

TEST_F(AudioTest, OggVoiceIsNotStolenForAPlainSound) {
    Start(audiotest::ThreeSounds());
    FakeOgg ogg;
    const int32_t packed = Audio_PlaySimpleSound(3, 1, 1);
    ASSERT_TRUE(Audio_FindVoice(packed)->oggVoice);
    // Starts at 1 because the Ogg voice already holds slot 0. The pool is then full: one voice of
    // priority 1, the rest of 10.
    for (int32_t i = 1; i < Audio_GetSourceCount(); ++i) Audio_PlaySimpleSound(0, 10, 1);
    const int32_t plain = Audio_PlaySimpleSound(1, 20, 0);
    EXPECT_TRUE(Audio_Exists(packed)) << "the Ogg voice of priority 1 stays";
    // By priority alone slot 0 would be the victim. A plain sound passes over Ogg voices, so it
    // takes the first of the tens, in slot 1.
    EXPECT_EQ(Audio_FindVoice(plain)->sourceSlot, 1);
    // An Ogg sound may take it.
    const int32_t other = Audio_PlaySimpleSound(3, 20, 1);
    EXPECT_EQ(VoiceOf(other)->sourceSlot, 0);
}

TEST_F(AudioTest, SoftStopMutesAtOnceAndStopsInTheTick) {
    Start(audiotest::ThreeSounds());
    const int32_t id = Audio_PlaySimpleSound(0, 10, 1);
    // The pointer is kept because the id stops resolving as soon as the sound is stopped, while
    // the record and its source live on until the tick.
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    EXPECT_GT(Loudest(), 0) << "rendered samples while playing";
    Audio_StopSound(id);
    // The stop has two stages: the gain drops to 0 and the id is forgotten at once, but the source
    // keeps running, muted, until Audio_Tick stops it.
    EXPECT_EQ(SourceGain(v), 0.0f);
    EXPECT_EQ(Audio_FindVoice(id), nullptr);
    EXPECT_EQ(StateOf(v), AL_PLAYING);
    // The result is dropped on purpose: without these 256 frames the next measurement would catch
    // the tail of the ramp.
    Loudest(256);  // the mixer's short ramp to the new gain
    EXPECT_EQ(Loudest(), 0) << "silent from then on";
    Audio_Tick();
    EXPECT_EQ(StateOf(v), AL_STOPPED);
    EXPECT_FALSE(v->active);
    EXPECT_EQ(Loudest(), 0) << "and zero after the stop";
}

TEST_F(AudioTest, PauseResumeAndStopAll) {
    Start(audiotest::ThreeSounds());
    const int32_t a = Audio_PlaySimpleSound(0, 10, 1);
    const int32_t b = Audio_PlaySimpleSound(1, 10, 1);
    // A sound index stands for the voices playing that sound, so a is paused and b is not.
    Audio_PauseSound(0);
    EXPECT_TRUE(Audio_IsPaused(a));
    EXPECT_FALSE(Audio_IsPaused(b));
    EXPECT_TRUE(Audio_IsPlaying(a)) << "a paused voice still plays";
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(0));
    Audio_StopAll(false);
    // The voices may still be muted and running after the stop; the tick finishes them.
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(0));
    EXPECT_FALSE(Audio_IsPlaying(1));
    EXPECT_EQ(Loudest(), 0);
}

TEST_F(AudioTest, FadesLastTheirTicksAtTheRoomSpeed) {
    Start(audiotest::ThreeSounds());
    EXPECT_EQ(Audio_FadeTicks(1000), 30) << "no room: 30 frames a second";
    CRoom room;
    room.m_speed = 60;
    CRoom* saved = Run_Room;
    // Run_Room points at a local from here until it is restored in the last line. An ASSERT
    // failing in between would leave the test early and the pointer dangling, so the checks below
    // are EXPECTs.
    Run_Room = &room;
    // 62 and not 60, which fits a tick of whole milliseconds: 1000 / 60 gives 16, and 1000 / 16
    // gives 62. At 30 frames a second it is 1000 / 33, which is 30.
    EXPECT_EQ(Audio_FadeTicks(1000), 62);
    // 1 / 16 would be zero ticks, so one tick is the least for a fade that has a duration.
    EXPECT_EQ(Audio_FadeTicks(1), 1);

    const int32_t id = Audio_PlaySimpleSound(0, 10, 1);
    Audio_SetGain(id, 0.0, 1000);
    CAudioVoice* v = Audio_FindVoice(id);
    EXPECT_EQ(v->fadeTicks, 62);
    EXPECT_FLOAT_EQ(v->fadeStep, -1.0f / 62);
    // After 61 of 62 steps about 1/62, or 0.016, is left, which is still above 0.01. The next tick
    // takes the last step, up to rounding.
    for (int i = 0; i < 61; ++i) Audio_Tick();
    EXPECT_GT(v->gain, 0.01f);
    Audio_Tick();
    EXPECT_NEAR(v->gain, 0.0f, 1e-5);
    EXPECT_EQ(v->fadeTicks, 0);
    Audio_Tick();
    EXPECT_NEAR(v->gain, 0.0f, 1e-5) << "the fade has ended";

    // Ten ticks of a tenth each reach zero exactly, never below.
    Audio_SetGain(0, 1.0, 0);
    // 160 ms at 16 ms a tick make ten ticks.
    Audio_SetGain(0, 0.0, 10 * 16);
    EXPECT_EQ(Audio_GetSound(0)->m_fadeTicks, 10);
    for (int i = 0; i < 10; ++i) Audio_Tick();
    // Compared exactly on purpose: a tenth has no exact float form, so ten plain subtractions
    // could end slightly beside zero.
    EXPECT_EQ(Audio_GetGain(0), 0.0);

    // A sound's fade up stops at 1.
    Audio_SetGain(1, 0.2, 0);
    EXPECT_FLOAT_EQ(Audio_GetGain(1), 0.2f);
    // 100 ms are 6 ticks (100 / 16), so the ten ticks below run past the end of the fade while the
    // target, 3, lies above the limit.
    Audio_SetGain(1, 3.0, 100);
    for (int i = 0; i < 10; ++i) Audio_Tick();
    EXPECT_FLOAT_EQ(Audio_GetGain(1), 1.0f);
    Run_Room = saved;
}

TEST_F(AudioTest, PitchLimitsAndMissingSounds) {
    Start(audiotest::ThreeSounds());
    // The limits are 256 and 0.0039, roughly its reciprocal, so a pitch of 0 does not stop a sound
    // but slows it to the lower limit.
    Audio_SetPitch(0, 1000);
    EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetPitch(0)), 256.0f);
    Audio_SetPitch(0, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetPitch(0)), 0.0039f);
    const int32_t id = Audio_PlaySimpleSound(1, 1, 0);
    Audio_SetPitch(id, 2);
    EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetPitch(id)), 2.0f);
    // An unknown id gives the neutral pitch, not an error value.
    EXPECT_DOUBLE_EQ(Audio_GetPitch(12345), 1.0);
    // The voice's record is reused by the next play, which reports its sound's pitch, not 2.
    Audio_StopVoice(Audio_FindVoice(id), true);
    Audio_Tick();
    const int32_t again = Audio_PlaySimpleSound(1, 1, 0);
    ASSERT_GT(again, id);
    EXPECT_FLOAT_EQ(static_cast<float>(Audio_GetPitch(again)), static_cast<float>(Audio_GetPitch(1)));

    // The log goes to stdout, so it is captured across the three calls and searched afterwards.
    testing::internal::CaptureStdout();
    // A missing sound gives 0 for these two calls, whereas the inactive emitter 9 gives -1,
    // although sound 0 exists.
    EXPECT_EQ(Audio_PlaySimpleSound(77, 10, 0), 0);
    EXPECT_EQ(Audio_PlaySoundAt(78, 0, 0, 0, 100, 1000, 1, 0, 10), 0);
    EXPECT_EQ(Audio_PlaySound(9, 0, 0, 10), -1);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error: no sound exists for soundid 77\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error: no sound exists for soundid 78\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Audio_PlaySound Attempting to play sound on inactive emitter 9\n"), std::string::npos) << log;
}

TEST_F(AudioTest, TrackPositionAndChannelCount) {
    Start(audiotest::ThreeSounds());
    // Set on a sound index, the position becomes the offset later plays begin at; it starts
    // nothing.
    Audio_SetTrackPos(0, 0.25f);
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(0), 0.25);
    Audio_SetTrackPos(0, 5.0f);  // beyond the sound's length: kept as it was
    EXPECT_DOUBLE_EQ(Audio_GetTrackPos(0), 0.25);
    const int32_t id = Audio_PlaySimpleSound(0, 1, 0);
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.25, 1e-3) << "a new play starts at the sound's offset";
    Loudest(4410);
    // Playback advances only as samples are rendered: 4410 frames at 44100 a second add 0.1 s to
    // the offset of 0.25.
    EXPECT_NEAR(Audio_GetTrackPos(id), 0.35, 1e-3);

    testing::internal::CaptureStdout();
    Audio_SetChannelCount(1);
    // A pool has at least two sources, so a request for 1 is raised.
    EXPECT_EQ(Audio_GetSourceCount(), 2);
    Audio_SetChannelCount(2);
    const std::string log = testing::internal::GetCapturedStdout();
    // The whole log is compared: the second call asks for the count already in place and must add
    // no line of its own.
    EXPECT_EQ(log, "Audio setting channel count to 2\n");
    // Changing the count replaces the pool, and the voices of the old one are gone.
    EXPECT_FALSE(Audio_Exists(id));
    const int32_t a = Audio_PlaySimpleSound(0, 1, 1);
    Audio_PlaySimpleSound(0, 1, 1);
    // Equal priority does not steal: both places hold priority 1, so a third such play is refused.
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 1), -1);
    EXPECT_GT(a, id) << "voice ids only grow";
}

TEST_F(AudioTest, MasterGainScalesWhatIsHeard) {
    Start(audiotest::ThreeSounds());
    Audio_PlaySimpleSound(0, 1, 1);
    const float full = Loudest();
    Audio_SetMasterGain(0, 0.25);
    EXPECT_DOUBLE_EQ(Audio_GetMasterGain(0), 0.25);
    EXPECT_DOUBLE_EQ(Audio_GetMasterGain(1), 0.0);
    Loudest();  // the gain change settles
    // A quarter of the level is expected; comparing with half leaves room for where in the wave
    // the peak is measured.
    EXPECT_LT(Loudest(), full / 2);
    Audio_SetMasterGain(0, -1);
    EXPECT_DOUBLE_EQ(Audio_GetMasterGain(0), 0.0);
}

TEST_F(AudioTest, NoAudioIsNeutral) {
    // Set ahead of Start, which decides whether a device is opened.
    g_Switches.noAudio = true;
    Start(audiotest::ThreeSounds());
    EXPECT_TRUE(Audio_IsOff());
    EXPECT_FALSE(Audio_IsNewSystem());
    EXPECT_FALSE(AudioDevice_IsOpen());
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(0), -1.0);
    EXPECT_EQ(Audio_CreateEmitter(), -1);
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_EQ(Audio_GetType(0), -1);
    // The tick must also run through with no device open.
    SoundTick();
}

TEST_F(AudioTest, VoiceWhoseSoundEndedIsReusedBeforeStealing) {
    Start(audiotest::ThreeSounds());
    const int32_t once = Audio_PlaySimpleSound(1, 10, 0);  // half a second, not looped
    for (int32_t i = 1; i < Audio_GetSourceCount(); ++i) Audio_PlaySimpleSound(0, 10, 1);
    // The short sound is still playing, since nothing has been rendered, so the pool is full of
    // tens and 5 is refused.
    EXPECT_EQ(Audio_PlaySimpleSound(0, 5, 1), -1);
    // Renders 0.6 s, which takes the half-second sound past its end. No Audio_Tick follows, so the
    // ended voice has to be noticed without one.
    Loudest(audiotest::RateFrames(0.6));
    EXPECT_FALSE(Audio_Exists(once));
    const int32_t next = Audio_PlaySimpleSound(0, 5, 1);
    ASSERT_GT(next, 0);
    // The same priority that was refused above now gets slot 0, because an ended voice counts as
    // free whatever its priority was.
    EXPECT_EQ(Audio_FindVoice(next)->sourceSlot, 0);
}

TEST_F(AudioTest, ChannelCountsAreBoundedAndAPoolTheDeviceCannotMakeKeepsTheOldOne) {
    Start(audiotest::ThreeSounds());
    audiotest::LogCapture log;
    // The request still fits an int32_t. Being cut down to the maximum counts as success, hence
    // the answer 1.
    EXPECT_EQ(audiotest::CallBuiltin("audio_channel_num", {audiotest::Real(2000000000)}).real, 1.0);
    EXPECT_EQ(Audio_GetSourceCount(), AUDIO_MAX_SOURCE_COUNT);
    EXPECT_TRUE(audiotest::LogCapture::Has(
        "audio_channel_num: 2000000000 channels asked for, 256 made (the most there can be)\n"));
    EXPECT_GT(Audio_PlaySimpleSound(0, 1, 1), AUDIO_VOICE_BASE);
    EXPECT_GT(Loudest(), 0);

    // Sources held elsewhere leave the device too few for a pool of 256.
    ASSERT_TRUE(Audio_SetChannelCount(AUDIO_DEFAULT_SOURCE_COUNT));
    // The pool first shrinks to 128 to leave sources free, then 64 of them are taken. 64 and 256
    // together exceed what the device has, while 64 and 128 fit, so the old pool can be kept.
    std::vector<ALuint> held(64);
    alGenSources(static_cast<ALsizei>(held.size()), held.data());
    // If the 64 had not been made, the refusal below would have no cause and the test would prove
    // nothing.
    ASSERT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(audiotest::CallBuiltin("audio_channel_num", {audiotest::Real(256)}).real, 0.0);
    EXPECT_TRUE(audiotest::LogCapture::Has("audio_channel_num: 256 channels could not be made, 128 are kept\n"));
    EXPECT_EQ(Audio_GetSourceCount(), AUDIO_DEFAULT_SOURCE_COUNT);
    const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
    ASSERT_GT(id, AUDIO_VOICE_BASE);
    // 0 is not a source name in OpenAL, so a voice on it would count as playing and stay silent.
    EXPECT_NE(Audio_GetSource(Audio_FindVoice(id)->sourceSlot), 0u) << "a voice on a source OpenAL made";
    EXPECT_GT(Loudest(), 0) << "and it sounds";
    alDeleteSources(static_cast<ALsizei>(held.size()), held.data());
}

TEST_F(AudioTest, NumbersThatAreNotFiniteAreRefusedWhereTheyComeIn) {
    Start(audiotest::ThreeSounds());
    audiotest::LogCapture log;
    using audiotest::CallBuiltin;
    using audiotest::Real;
    const double nan = std::nan(""), inf = HUGE_VAL;
    const int32_t id = Audio_PlaySimpleSound(0, 1, 1);
    const int32_t e = Audio_CreateEmitter();
    // The values go through the script functions, on a voice, on a sound, on the master gain, on
    // the emitter and on the listener, so that each way in is tried.
    CallBuiltin("audio_sound_gain", {Real(id), Real(nan), Real(0)});
    CallBuiltin("audio_sound_gain", {Real(0), Real(inf), Real(0)});
    CallBuiltin("audio_sound_pitch", {Real(id), Real(nan)});
    CallBuiltin("audio_sound_pitch", {Real(0), Real(-inf)});
    CallBuiltin("audio_master_gain", {Real(nan)});
    CallBuiltin("audio_sound_set_track_position", {Real(id), Real(inf)});
    CallBuiltin("audio_emitter_position", {Real(e), Real(nan), Real(0), Real(0)});
    CallBuiltin("audio_emitter_velocity", {Real(e), Real(0), Real(inf), Real(0)});
    CallBuiltin("audio_emitter_gain", {Real(e), Real(inf)});
    CallBuiltin("audio_emitter_falloff", {Real(e), Real(nan), Real(1), Real(1)});
    CallBuiltin("audio_listener_position", {Real(nan), Real(0), Real(0)});
    EXPECT_EQ(CallBuiltin("audio_play_sound_at",
                          {Real(0), Real(nan), Real(0), Real(0), Real(100), Real(300), Real(1), Real(0), Real(1)})
                  .real,
              -1.0);
    // Plays on the emitter that was given the bad values. Had one been stored, it would reach this
    // voice's source through the gain, the falloff or the position.
    const int32_t on = Audio_PlaySound(e, 0, 1, 1);
    ASSERT_GT(on, AUDIO_VOICE_BASE);
    // The ticks give a bad value that was stored after all the chance to reach OpenAL before
    // anything is checked.
    for (int i = 0; i < 3; ++i) Audio_Tick();

    // NaN is unequal to every number, so these comparisons fail for it as well as for infinity.
    EXPECT_EQ(Audio_GetGain(id), 1.0);
    EXPECT_EQ(Audio_GetGain(0), 1.0);
    EXPECT_EQ(Audio_GetPitch(id), 1.0);
    EXPECT_EQ(Audio_GetPitch(0), 1.0);
    EXPECT_EQ(Audio_GetMasterGain(0), 1.0);
    EXPECT_TRUE(std::isfinite(Audio_GetTrackPos(id)));
    // Set to 1 beforehand, so that a 0 read back shows the getter wrote it.
    double x = 1, y = 1, z = 1;
    Audio_EmitterGetPosition(e, &x, &y, &z);
    EXPECT_EQ(x, 0.0);
    Audio_EmitterGetVelocity(e, &x, &y, &z);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(Audio_EmitterGetGain(e), 1.0);
    EXPECT_EQ(SourceGain(Audio_FindVoice(on)), 1.0f);
    EXPECT_TRUE(audiotest::LogCapture::Has("Audio: a gain of nan refused (not a finite number)\n"));
    EXPECT_TRUE(audiotest::LogCapture::Has("Audio: a track position of inf refused (not a finite number)\n"));
    EXPECT_FALSE(audiotest::LogCapture::Has("OpenAL error")) << "nothing OpenAL refuses reached it";
    EXPECT_GT(Loudest(), 0);
}
