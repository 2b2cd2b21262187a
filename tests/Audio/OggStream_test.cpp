// The Ogg streaming engine on the loopback device: busy flags and voice release, stops before the
// start and against a seek, seeks while paused and to numbers out of range, gapless loops,
// missing files, the memory data source, whole-sound decoding, the probe, the streaming thread's
// error text, and stolen voices leaving their emitter.
#include <AL/al.h>

#include <cmath>
#include <limits>

#include "AudioEvents.h"
#include "Files/Sound/Audio_Queue.h"
#include "OggFixture.h"

using namespace oggtest;

// On the loopback device sound time passes only when the test renders, while the streaming thread
// runs on real time, so a check on the thread's work polls through WaitFor and a check on playback
// renders with Play or Loudest. A voice ends in two steps: the channel's busy flag falls once the
// stream has drained, and only the next SoundTick gives the voice back.
TEST_F(OggTest, PlayIsBusyUntilTheStreamDrainsThenTheTickReleasesTheVoice) {
    const int32_t id = Audio_PlaySimpleSound(MONO_1S, 1, 0);
    ASSERT_GT(id, AUDIO_VOICE_BASE);
    const int32_t slot = SlotOf(id);
    EXPECT_TRUE(Busy(slot));
    const ALuint source = Audio_GetSource(slot);
    // The streaming thread starts the source, not the play call, so the state has to be polled.
    // Rendering before this point could use up time in which the source is still silent.
    ASSERT_TRUE(WaitFor([&] { return SourceState(source) == AL_PLAYING; }));
    SoundTick();
    EXPECT_TRUE(Audio_Exists(id)) << "busy while it plays";
    EXPECT_GT(Loudest(4096), 0.05f);
    // Renders more than the sound's one second, so the source has played all it was given and the
    // channel can go idle.
    Play(1.2);
    ASSERT_TRUE(WaitFor([&] { return !Busy(slot); }));
    EXPECT_TRUE(Audio_Exists(id)) << "released by the main tick, not by the thread";
    SoundTick();
    EXPECT_FALSE(Audio_Exists(id));
}

// The stop arrives with no wait after the play, so the thread may not have taken the play yet.
// Whichever comes first, the channel must end idle, with its source not playing and its state at
// 0. The sound loops, so a lost stop would leave it busy and the wait would time out.
TEST_F(OggTest, StopInTheFrameOfThePlayDropsIt) {
    const int32_t id = Audio_PlaySimpleSound(STEREO_3S, 1, 1);
    const int32_t slot = SlotOf(id);
    Audio_StopVoice(Audio_FindVoice(id), true);
    ASSERT_TRUE(WaitFor([&] { return !Busy(slot); }));
    EXPECT_NE(SourceState(Audio_GetSource(slot)), AL_PLAYING);
    EXPECT_EQ(g_OggAudio.GetChannel(slot, -1)->m_state, 0);
    SoundTick();
    EXPECT_FALSE(Audio_Exists(id));
}

TEST_F(OggTest, ANewPlayOnAPlayingChannelRestartsIt) {
    const int32_t id = Audio_PlaySimpleSound(STEREO_3S, 1, 1);
    const int32_t slot = SlotOf(id);
    ASSERT_TRUE(WaitFor([&] { return SourceState(Audio_GetSource(slot)) == AL_PLAYING; }));
    // Moves half a second into the looping sound, so that a restart can be told apart from a play
    // that carries on at the old position.
    Play(0.5);
    SOggChannel* c = g_OggAudio.GetChannel(slot, -1);
    // The channels are shared out over four threads by slot modulo 4, so slot 5 belongs to thread
    // 1. That thread's mutex guards the channel's command field, which is why the polls below read
    // it under the lock.
    CMutex* lock = g_OggAudio.m_threads[static_cast<size_t>(slot % 4)]->m_pMutex;
    g_OggAudio.PlaySound(slot, Audio_GetSound(MONO_1S), false, 0, -1);
    // The streaming thread has taken the play (its command cleared) and the source plays again.
    ASSERT_TRUE(WaitFor([&] {
        lock->Lock();
        const bool taken = c->m_command == 0;
        lock->Unlock();
        return taken && SourceState(Audio_GetSource(slot)) == AL_PLAYING;
    }));
    EXPECT_TRUE(c->m_busy);
    // The looping three seconds would keep the channel busy for ever; the second of mono drains,
    // from its start. Rendering goes on until it has (a slow streaming thread can let the source
    // run dry and start it again, which delays the end), with a bound far past the second.
    const int32_t step = 2048;
    // Rendered frames hold two interleaved floats, so a block of 2048 frames needs 4096.
    std::vector<float> block(step * 2);
    int32_t frames = 0;
    // Leaves either when the channel drains or after eight rendered seconds. A channel that never
    // drains therefore fails the check below instead of hanging the test.
    while (Busy(slot) && frames < audiotest::RateFrames(8.0)) {
        AudioDevice_Render(block.data(), step);
        frames += step;
        // Gives the streaming thread real time to refill. Without the pause the loop could render
        // its eight seconds before the thread has decoded one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(Busy(slot));
    // Nearly the whole second must have been rendered before the drain. Had the new sound begun at
    // the half second already played, about 0.5 s would have been enough, and this bound catches
    // that.
    EXPECT_GE(frames, audiotest::RateFrames(0.9)) << "the mono second plays from its start";
}

// A seek makes the thread refill the channel, and the refill must not start a source that the game
// has paused. The position has to show the new place while still paused, and playback has to go on
// from there after the resume.
TEST_F(OggTest, SeekOnAPausedChannelStaysPausedAtTheNewPosition) {
    const int32_t id = Audio_PlaySimpleSound(STEREO_3S, 1, 0);
    const int32_t slot = SlotOf(id);
    const ALuint source = Audio_GetSource(slot);
    ASSERT_TRUE(WaitFor([&] { return SourceState(source) == AL_PLAYING; }));
    Audio_PauseSound(id);
    EXPECT_EQ(SourceState(source), AL_PAUSED);
    Audio_SetTrackPos(id, 2.0f);
    SOggChannel* c = g_OggAudio.GetChannel(slot, -1);
    CMutex* lock = g_OggAudio.m_threads[static_cast<size_t>(slot % 4)]->m_pMutex;
    ASSERT_TRUE(WaitFor([&] {
        lock->Lock();
        // The seek to 2.0 s is held as 2000 ms, and a command of 0 means that the thread has taken
        // it. Both are read under one lock, so the pair belongs to the same moment.
        const bool taken = c->m_seekMs == 2000 && c->m_command == 0;
        lock->Unlock();
        return taken;
    }));
    // Leaves the thread time for further passes, so a source started late by the refill would show
    // up in the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(SourceState(source), AL_PAUSED);
    EXPECT_NEAR(Audio_GetTrackPos(id), 2.0, 0.01);
    Audio_ResumeSound(id);
    EXPECT_EQ(SourceState(source), AL_PLAYING);
    Play(0.5);
    // 2.0 s plus the 0.5 s rendered gives 2.5. The wider tolerance than in the paused check allows
    // for the moving position.
    EXPECT_NEAR(Audio_GetTrackPos(id), 2.5, 0.1);
}

TEST_F(OggTest, PauseBeforeTheThreadStartsTheChannelStartsItPaused) {
    // The pause lands at different moments of the streaming thread's start: before it takes the
    // play, while it decodes the first blocks, and around the moment the source starts.
    for (int delayUs : {0, 0, 50, 200, 500, 1000, 2000, 4000, 8000, 16000}) {
        const int32_t id = Audio_PlaySimpleSound(STEREO_3S, 1, 0);
        const int32_t slot = SlotOf(id);
        if (delayUs) std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        Audio_PauseSound(id);
        // Paused at once as the game sees it, whether or not the thread has started the source.
        EXPECT_TRUE(Audio_IsVoicePaused(Audio_FindVoice(id))) << "pause after " << delayUs << " us";
        const ALuint source = Audio_GetSource(slot);
        ASSERT_TRUE(WaitFor([&] { return SourceState(source) == AL_PAUSED; })) << "pause after " << delayUs << " us";
        // One sight of AL_PAUSED is not enough: the thread may still be finishing its start, and a
        // late start would undo the pause within this time.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_EQ(SourceState(source), AL_PAUSED) << "pause after " << delayUs << " us";
        Audio_ResumeSound(id);
        EXPECT_EQ(SourceState(source), AL_PLAYING);
        // Each round ends with its voice stopped, drained and released by the tick, so the next
        // delay begins from an idle channel.
        Audio_StopVoice(Audio_FindVoice(id), true);
        ASSERT_TRUE(WaitFor([&] { return !Busy(slot); }));
        SoundTick();
    }
}

// Loops a sound far shorter than the time rendered, so its end falls inside the decoded blocks
// again and again. A gap at the seam would appear as a run of samples that are exactly zero.
TEST_F(OggTest, AShortLoopRendersWithNoSilenceAtTheSeam) {
    const int32_t id = Audio_PlaySimpleSound(LOOP_02S, 1, 1);
    const int32_t slot = SlotOf(id);
    ASSERT_TRUE(WaitFor([&] { return SourceState(Audio_GetSource(slot)) == AL_PLAYING; }));
    std::vector<float> out;
    Play(1.5, &out);  // seven passes of the loop, over three refills
    size_t run = 0, longest = 0;
    for (float s : out) {
        // Counts neighbouring zeros and starts again at any other value: 0, 0, 0.3, 0 gives runs
        // of 1, 2, 0, 1 and a longest of 2. A tone crossing zero gives only short runs, hence the
        // limit of 16 rather than none at all.
        run = s == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 16u);
    EXPECT_TRUE(Busy(slot));
    // Shows that the render went through several refills and was not served from the first blocks
    // alone.
    EXPECT_GE(g_OggAudio.GetChannel(slot, -1)->m_blocksPlayed, 3);
}

// A missing file is met at two points. With no path on the sound the play is refused at once. With
// a path that can't be opened the play is accepted, the thread fails, and its message waits for
// the main tick to print it.
TEST_F(OggTest, AMissingFileIsLoggedByTheNextTickAndTheChannelStaysIdle) {
    Log log;
    CAudioSound* s = Audio_GetSound(STREAMED);
    const int32_t refused = Audio_PlaySimpleSound(STREAMED, 1, 0);
    EXPECT_NE(log.Text().find("COggAudio::PlaySound- could not find audio file for sound mus_file.ogg\n"),
              std::string::npos);
    EXPECT_FALSE(Audio_Exists(refused));
    g_OggAudio.ReadStreamInfo(s);
    EXPECT_NE(log.Text().find("can't find file for mus_file.ogg at "), std::string::npos) << log.Text();
    EXPECT_EQ(s->m_pStreamPath, nullptr);

    s->m_pStreamPath = strdup("/nonexistent/mus_file.ogg");
    const int32_t id = Audio_PlaySimpleSound(STREAMED, 1, 0);
    const int32_t slot = SlotOf(id);
    // The channel goes idle again when the open fails. Waiting for that ensures the thread has
    // dealt with the play before the tick is asked for its message.
    ASSERT_TRUE(WaitFor([&] { return !Busy(slot); }));
    // Empties the log so that the search below sees only what this tick prints.
    log.Text().clear();
    SoundTick();
    // The message is prefixed with the number of the thread that owns the slot, so slot 6 would
    // give "(2): ".
    const std::string expected =
        "(" + std::to_string(slot % 4) + "): Could not open Ogg file /nonexistent/mus_file.ogg\n";
    EXPECT_NE(log.Text().find(expected), std::string::npos) << log.Text();
    EXPECT_FALSE(Audio_Exists(id));
    log.Text().clear();
    SoundTick();
    EXPECT_EQ(log.Text().find("Could not open"), std::string::npos) << "printed once";
}

TEST_F(OggTest, AStreamedFilePlaysFromItsPath) {
    CAudioSound* s = Audio_GetSound(STREAMED);
    s->m_pStreamPath = strdup(FixturePath("stereo_1s.ogg").c_str());
    const int32_t id = Audio_PlaySimpleSound(STREAMED, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return SourceState(Audio_GetSource(SlotOf(id))) == AL_PLAYING; }));
    EXPECT_NEAR(Audio_GetSoundLength(STREAMED), 1.0, 0.001);
    EXPECT_EQ(s->m_sampleRate, 44100);
    EXPECT_EQ(s->m_channels, 2);
    // The total counts sample frames, not values per channel: one second of stereo at 44100 Hz is
    // 44100 here, not 88200, and 44100 / 44100 gives the length of 1.0 s.
    EXPECT_EQ(s->m_totalSamples, 44100);
}

TEST_F(OggTest, ProbeOfACompressedSound) {
    EXPECT_NEAR(Audio_GetSoundLength(MONO_1S), 1.0, 0.001);
    CAudioSound* s = Audio_GetSound(MONO_1S);
    EXPECT_EQ(s->m_sampleRate, 22050);
    EXPECT_EQ(s->m_channels, 1);
}

// Drives the decoder's data callbacks directly. They take the channel itself as their data source
// and read the sound's compressed bytes through it, so a bare channel with only its sound set is
// enough.
TEST_F(OggTest, MemorySourceSeeksAndReads) {
    CAudioSound* s = Audio_GetSound(MONO_1S);
    SOggChannel c;
    c.m_pSound = s;
    EXPECT_EQ(OggMemory_Seek(&c, 0, SEEK_END), 0);
    EXPECT_EQ(OggMemory_Tell(&c), static_cast<long>(s->m_oggLength));
    EXPECT_EQ(OggMemory_Seek(&c, 10, SEEK_SET), 0);
    EXPECT_EQ(OggMemory_Seek(&c, 5, SEEK_CUR), 0);
    // 10 from the start plus 5 from there.
    EXPECT_EQ(OggMemory_Tell(&c), 15);
    EXPECT_EQ(OggMemory_Seek(&c, 1, SEEK_END), -1) << "past the end";
    // The refused seek still moves the position: it stood at 15 and now stands at the end of the
    // data.
    EXPECT_EQ(OggMemory_Tell(&c), static_cast<long>(s->m_oggLength));
    EXPECT_EQ(OggMemory_Seek(&c, 0, 7), -1) << "no such whence";
    char bytes[8];
    EXPECT_EQ(OggMemory_Read(bytes, 1, sizeof bytes, &c), 0u) << "nothing after the end";
    OggMemory_Seek(&c, 0, SEEK_SET);
    // The result is in bytes, not in items as with fread: two items of two bytes give 4, not 2.
    EXPECT_EQ(OggMemory_Read(bytes, 2, 2, &c), 4u);
    // Ogg pages begin with these four letters, so the read did come from the start of the data.
    EXPECT_EQ(std::memcmp(bytes, "OggS", 4), 0);
    EXPECT_EQ(OggMemory_Close(&c), 0);
}

// A sound decoded on load ends up as 16-bit samples in a single OpenAL buffer. The size is frames
// times channels times two bytes: 22050 * 1 * 2 = 44100 for the mono sound and 44100 * 2 * 2 =
// 176400 for the stereo one.
TEST_F(OggTest, DecodeOnLoadMakesOneBufferOfTwoOrFourBytesPerSample) {
    struct Case {
        int32_t sound;
        ALint size, channels, rate;
    } cases[] = {{DECODED_MONO, 22050 * 2, 1, 22050}, {DECODED_STEREO, 44100 * 4, 2, 44100}};
    for (const Case& k : cases) {
        const auto buffer = static_cast<ALuint>(Audio_GetSound(k.sound)->m_buffer);
        ASSERT_TRUE(alIsBuffer(buffer)) << k.sound;
        ALint size = 0, channels = 0, rate = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &rate);
        EXPECT_EQ(size, k.size);
        EXPECT_EQ(channels, k.channels);
        EXPECT_EQ(rate, k.rate);
    }
    const int32_t id = Audio_PlaySimpleSound(DECODED_MONO, 1, 0);
    EXPECT_GT(Loudest(4096), 0.05f) << "plays as a plain buffer: " << id;
}

// Both refusals return 0 in place of a buffer. The second input has the right first letters but is
// only eight bytes long, less than a single Ogg page header, so it fails when the stream is
// opened.
TEST_F(OggTest, DecodeRefusesEmptyAndBrokenData) {
    Log log;
    CAudioSound s;
    s.m_pFileName = strdup("snd_bad.ogg");
    EXPECT_EQ(DecompressOgg(&s), 0u) << "no data";
    const uint8_t junk[] = {'O', 'g', 'g', 'S', 0, 2, 0, 0};
    s.m_pOggData = junk;
    s.m_oggLength = sizeof junk;
    EXPECT_EQ(DecompressOgg(&s), 0u);
    EXPECT_NE(log.Text().find("Decoding ogg snd_bad.ogg ...\n"), std::string::npos);
    EXPECT_NE(log.Text().find("opening ogg stream for snd_bad.ogg\n"), std::string::npos) << log.Text();
}

// Tests the error sink alone, without the engine. Messages gather in one fixed text buffer until
// PrintErrors writes them to the log with a prefix and clears the pending flag.
TEST(OggErrorText, IsPrintedVerbatimAndCutToItsRoom) {
    Log log;
    COggErrorSink sink;
    CMutex mutex("OggMutex");
    sink.m_pMutex = &mutex;
    // The message itself holds percent signs. If the stored text were used as a format again when
    // printed, "%d" would read an argument that was never passed.
    sink.AddError("%s", "100% sure %d\n");
    sink.PrintErrors("(2): ");
    EXPECT_EQ(log.Text(), "(2): 100% sure %d\n");
    EXPECT_FALSE(sink.m_errorPending);
    const std::string line(200, 'x');
    // Twenty messages of 200 characters make 4000, more than the buffer holds. Ten fit whole, the
    // eleventh is cut to 47 characters, and the text stays at 2047 plus its terminator.
    for (int i = 0; i < 20; ++i) sink.AddError("%s", line.c_str());
    EXPECT_EQ(std::strlen(sink.m_errorText), 2047u);
    const std::string longer(400, 'y');
    // Empties the text by hand so that the next length is that of a single message.
    sink.m_errorText[0] = 0;
    sink.AddError("%s", longer.c_str());
    EXPECT_EQ(std::strlen(sink.m_errorText), 255u) << "one message is at most 255 characters";
}

// A seek that follows a stop must not replace it. Both sounds here loop, so a lost stop would keep
// the channel busy for good and the waits would time out.
TEST_F(OggTest, AnImmediateStopStandsAgainstASeekInTheSameFrame) {
    // The engine's two commands for one channel in one frame.
    ASSERT_NE(g_OggAudio.PlaySound(0, Audio_GetSound(STEREO_3S), true, 0, -1), -1);
    ASSERT_TRUE(WaitFor([] { return SourceState(Audio_GetSource(0)) == AL_PLAYING; }));
    g_OggAudio.StopSound(0);
    g_OggAudio.SetTrackPosition(0, 1.0f);
    EXPECT_TRUE(WaitFor([] { return !Busy(0); })) << "the channel plays on";

    // A stream's voice stopped by audio_destroy_stream, then sought by game code.
    audiotest::GameFolder folder;
    folder.Put("music.ogg", ReadFixture("stereo_3s.ogg"));
    const int32_t stream = Audio_CreateStream("music.ogg");
    const int32_t voice = Audio_PlaySimpleSound(stream, 1, 1);
    const int32_t slot = SlotOf(voice);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(WaitFor([&] { return SourceState(Audio_GetSource(slot)) == AL_PLAYING; }));
    // Destroying the stream stops its voice, yet the voice's id can still be passed to a seek
    // until a tick has released the voice.
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    Audio_SetTrackPos(voice, 1.0f);
    ASSERT_TRUE(WaitFor([&] { return !Busy(slot); }));
    Audio_Tick();
    EXPECT_FALSE(Audio_IsPlaying(voice));
    Play(0.1);
    // Renders once more after the release: the output must be exactly silent, not merely have its
    // voice gone.
    EXPECT_EQ(Loudest(4096), 0.0f);
}

// With two channels taken at priorities 1 and 5, a sound of priority 10 takes the slot of the
// lowest, which is slot 0 and belongs to the emitter. The voice in that slot must then have no tie
// to the emitter left on either side.
TEST_F(OggTest, AStolenStreamedVoiceLeavesItsEmitter) {
    ASSERT_TRUE(Audio_SetChannelCount(2));
    const int32_t e = Audio_CreateEmitter();
    const int32_t low = Audio_PlaySound(e, STEREO_3S, 1, 1);
    ASSERT_EQ(SlotOf(low), 0);
    const int32_t other = Audio_PlaySimpleSound(STEREO_3S, 5, 1);
    const int32_t taker = Audio_PlaySimpleSound(MONO_1S, 10, 1);  // the pool is full: the emitter's voice goes
    CAudioVoice* v = Audio_FindVoice(taker);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->sourceSlot, 0);
    EXPECT_EQ(v->emitter, nullptr);
    // The link runs both ways, so the emitter's own list is checked as well as the voice's
    // pointer. An entry left here would let freeing the emitter stop the new sound.
    for (const CAudioVoice* listed : Audio_GetEmitter(e)->voices) EXPECT_NE(listed, v);
    // Freeing the emitter proves something only once the new sound is really playing in the slot.
    ASSERT_TRUE(WaitFor([] { return SourceState(Audio_GetSource(0)) == AL_PLAYING; }));
    Audio_FreeEmitter(e);
    // Several ticks give a stop caused by freeing the emitter time to take effect before the
    // voices are checked.
    for (int i = 0; i < 3; ++i) Audio_Tick();
    EXPECT_TRUE(Audio_IsPlaying(taker)) << "freeing the emitter stops only the emitter's sounds";
    EXPECT_TRUE(Audio_IsPlaying(other));
}

TEST_F(OggTest, SeeksToNumbersTooLargeOrNotFiniteLeaveThePositionANumber) {
    const int32_t voice = Audio_PlaySimpleSound(STEREO_3S, 1, 1);
    const int32_t slot = SlotOf(voice);
    ASSERT_TRUE(WaitFor([&] { return SourceState(Audio_GetSource(slot)) == AL_PLAYING; }));
    Audio_SetTrackPos(voice, std::numeric_limits<float>::infinity());
    Play(0.3);
    const double played = Audio_GetTrackPos(voice);
    EXPECT_TRUE(std::isfinite(played)) << played;
    Audio_SetTrackPos(voice, std::nanf(""));
    Play(0.1);
    // This also catches a position that has become NaN, since a comparison with NaN is false and
    // the check would fail.
    EXPECT_GE(Audio_GetTrackPos(voice), played) << "refused: the play goes on from where it was";
    // A finite seek past what milliseconds can count is cut there; the stream goes on looping.
    Audio_SetTrackPos(voice, 1e30f);
    Play(0.1);
    EXPECT_TRUE(std::isfinite(Audio_GetTrackPos(voice)));
    EXPECT_TRUE(Audio_IsPlaying(voice));
}
