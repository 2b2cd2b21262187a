// Emitters (ids, reuse, defaults, falloff, gain and pitch), the listener and the falloff models.
#include "AudioFixture.h"

#include "Files/Support/Support_Data_Structures.h"

using audiotest::AudioTest;

// Ids 0 to 7 fill the first table of eight, so the ninth emitter, id 8, is what makes the table
// grow to 16.
TEST_F(AudioTest, EmitterIdsGrowTheTableByEightAndAreReused) {
    Start(audiotest::ThreeSounds());
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_GetEmitterTableLength(), 8);
    for (int32_t i = 1; i < 8; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
    EXPECT_EQ(Audio_CreateEmitter(), 8);
    EXPECT_EQ(Audio_GetEmitterTableLength(), 16);

    // Moves emitter 3 off its defaults, so that a gain, pitch, mask, falloff, x or z left over
    // from before the free would fail the checks on the reused id.
    Audio_EmitterSetPosition(3, 10, 20, 30);
    Audio_EmitterSetFalloff(3, 5, 50, 2);
    Audio_EmitterSetGain(3, 0.5);
    Audio_EmitterSetPitch(3, 2);
    Audio_EmitterSetListenerMask(3, 6);
    Audio_FreeEmitter(3);
    EXPECT_FALSE(Audio_EmitterExists(3));
    // Id 3 comes back although 9 to 15 have never been handed out: a freed id is taken before a
    // new one.
    EXPECT_EQ(Audio_CreateEmitter(), 3);
    const CAudioEmitter* e = Audio_GetEmitter(3);
    EXPECT_EQ(e->x, 0.0f);
    EXPECT_EQ(e->z, 0.0f);
    EXPECT_EQ(e->falloffReference, 100.0f);
    EXPECT_EQ(e->falloffMaximum, 100000.0f);
    EXPECT_EQ(e->falloffFactor, 1.0f);
    EXPECT_DOUBLE_EQ(Audio_EmitterGetGain(3), 1.0);
    EXPECT_DOUBLE_EQ(Audio_EmitterGetPitch(3), 1.0);
    EXPECT_EQ(Audio_EmitterGetListenerMask(3), 1u);

    // A negative gain is refused, not clamped to 0: the gain stays at 1.
    Audio_EmitterSetGain(3, -0.5);
    EXPECT_DOUBLE_EQ(Audio_EmitterGetGain(3), 1.0);
    // Id 40 lies past the table of 16. The getters still answer, and x, y and z start at 1 so that
    // a sum of 0 proves they were written.
    EXPECT_DOUBLE_EQ(Audio_EmitterGetGain(40), 0.0);
    EXPECT_DOUBLE_EQ(Audio_EmitterGetPitch(40), 1.0);
    double x = 1, y = 1, z = 1;
    Audio_EmitterGetPosition(40, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0);
}

TEST_F(AudioTest, VoicesFollowTheirEmitterAndLeaveItWhenDone) {
    Start(audiotest::ThreeSounds());
    const int32_t e = Audio_CreateEmitter();
    Audio_EmitterSetListenerMask(e, 4);
    Audio_EmitterSetGain(e, 0.5);
    // The looping voice is the control: it must keep its emitter after the one-shot voice has
    // ended.
    const int32_t looped = Audio_PlaySound(e, 0, 1, 10);
    const int32_t once = Audio_PlaySound(e, 1, 0, 10);
    CAudioVoice* v = Audio_FindVoice(looped);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Audio_GetVoiceListenerMask(looped), 4u);
    EXPECT_FLOAT_EQ(SourceGain(v), 0.5f);

    // The emitter moves after its voices have started; the source is read only after a tick has
    // passed the new position on.
    Audio_EmitterSetPosition(e, 30, 40, 0);
    Audio_Tick();
    ALfloat p[3] = {};
    alGetSourcefv(Audio_GetSource(v->sourceSlot), AL_POSITION, p);
    EXPECT_EQ(p[0], 30.0f);
    EXPECT_EQ(p[1], 40.0f);

    // The half-second play ends; the next tick unlinks it.
    CAudioVoice* ended = Audio_FindVoice(once);
    Loudest(audiotest::RateFrames(0.6));
    Audio_Tick();
    EXPECT_FALSE(ended->active);
    EXPECT_EQ(ended->emitter, nullptr);
    EXPECT_EQ(v->emitter, Audio_GetEmitter(e));

    // Freeing mutes the voice at once, but its source reaches AL_STOPPED only with the next tick.
    Audio_FreeEmitter(e);
    EXPECT_EQ(SourceGain(v), 0.0f) << "freeing the emitter soft-stops its voices";
    Audio_Tick();
    EXPECT_EQ(StateOf(v), AL_STOPPED);
}

TEST_F(AudioTest, ListenerAndFalloffModels) {
    Start(audiotest::ThreeSounds());
    EXPECT_EQ(Audio_ListenerGetData(1), -1);
    Audio_ListenerSetPosition(0, 1, 2, 3);
    const int32_t map = Audio_ListenerGetData(0);
    ASSERT_GE(map, 0);
    EXPECT_EQ(DS_GetMap(map)->Size(), 12);
    DS_DestroyMap(map);
    Audio_Tick();
    ALfloat p[3] = {};
    alGetListenerfv(AL_POSITION, p);
    EXPECT_EQ(p[2], 3.0f);

    EXPECT_EQ(Audio_GetListenerCount(), 1);
    EXPECT_EQ(Audio_GetListenerInfo(1), -1);
    const int32_t info = Audio_GetListenerInfo(0);
    ASSERT_GE(info, 0);
    DS_DestroyMap(info);
    Audio_SetListenerMask(2);
    EXPECT_EQ(Audio_GetListenerMask(), 2u);
    Audio_SetListenerMask(1);

    struct {
        int32_t model;
        ALint al;
    } models[] = {{0, AL_NONE},
                  {1, AL_INVERSE_DISTANCE},
                  {2, AL_INVERSE_DISTANCE_CLAMPED},
                  {3, AL_LINEAR_DISTANCE},
                  {4, AL_LINEAR_DISTANCE_CLAMPED},
                  {5, AL_EXPONENT_DISTANCE},
                  {6, AL_EXPONENT_DISTANCE_CLAMPED}};
    // OpenAL's own default is the clamped inverse model, so reading the unclamped one shows that
    // the engine chose it.
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_INVERSE_DISTANCE) << "the model at start";
    for (const auto& m : models) {
        Audio_SetFalloffModel(m.model);
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), m.al) << m.model;
    }
    // 7 is one past the last model. It is reported, and model 6, set by the loop's last pass,
    // stays in force.
    testing::internal::CaptureStdout();
    Audio_SetFalloffModel(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to set audio falloff to unknown model\n");
    EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), AL_EXPONENT_DISTANCE_CLAMPED);
}
