// Sounds made at run time: buffer sounds and their arguments, play queues and their finished
// buffer events, streams of Ogg files beside the game.
#include <cstring>
#include <filesystem>

#include "AudioEvents.h"
#include "AudioFixture.h"
#include "Core/ValueTestUtil.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Queue.h"
#include "Files/Value/Code_Error.h"
#include "OggFixture.h"

using audiotest::LogCapture;
using audiotest::PostedEvents;

namespace {

// A fixed buffer of `size` bytes holding a square wave (non-zero from the first byte).
int32_t PcmBuffer(int32_t size) {
    const int32_t b = Buffer_Create(size, BUFFER_FIXED, 1);
    auto* data = static_cast<uint8_t*>(Buffer_Get(b)->GetData());
    // Runs of 64 equal bytes: 0 to 63 are 0xE0, 64 to 127 are 0x10. Read as 8-bit samples they lie
    // at +96 and -112 around the middle value 128; read as 16-bit samples they are -7968 and 4112.
    // Either format is therefore audible from the first sample.
    for (int32_t i = 0; i < size; ++i) data[i] = (i / 64) % 2 ? 0x10 : 0xE0;
    return b;
}

ALint BufferValue(const CAudioSound* s, ALenum what) {
    // OpenAL leaves the output alone when a query fails, so -1 comes back for a bad buffer and
    // matches none of the expected values.
    ALint v = -1;
    alGetBufferi(s->m_buffer, what, &v);
    return v;
}

// A std::string cannot be made from a null pointer, so a null g_ErrorLast is replaced before the
// conversion.
std::string LastError() { return g_ErrorLast ? g_ErrorLast : ""; }

// Starts each test with the three sounds loaded and the log captured. The capture is a member, so
// it is in place before SetUp runs and lasts until after TearDown.
class AudioBuffers : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        ResetErrors();
        Start(audiotest::ThreeSounds());
    }
    void TearDown() override {
        // The posted events and their maps go first, then the audio that holds use counts on the
        // buffers, and the buffers last. The base TearDown calls Sound_Shutdown again, so a second
        // shutdown must stay harmless.
        Async_ClearRequests();
        Sound_Shutdown();
        Buffer_FreeAll();
        ResetErrors();
        AudioTest::TearDown();
    }
    LogCapture log_;
};

}  // namespace

TEST_F(AudioBuffers, BufferSoundsTakeTheirBytesRateAndLayout) {
    struct Case {
        const char* what;
        int32_t size, format, rate, offset, length, channels;
        int32_t bytes, frequency, alChannels;
        double seconds;
    };
    // The expected seconds follow from bytes / (channels x bytes per sample) / rate. The first row
    // has 88200 / (2 x 2) = 22050 frames, one second at 22050 Hz. A rate of 500 is raised to 1000,
    // so 1000 bytes last 1 s; 96000 is lowered to 48000, so 96000 bytes last 2 s. Length 0 from
    // offset 100 leaves 1000 - 100 = 900 bytes.
    const Case cases[] = {
        {"s16 stereo at 22050: one second", 88200, AUDIO_BUFFER_S16, 22050, 0, 88200, AUDIO_STEREO, 88200, 22050, 2, 1.0},
        {"rate below 1000", 1000, AUDIO_BUFFER_U8, 500, 0, 1000, AUDIO_MONO, 1000, 1000, 1, 1.0},
        {"rate above 48000", 96000, AUDIO_BUFFER_U8, 96000, 0, 0, AUDIO_MONO, 96000, 48000, 1, 2.0},
        {"length 0: from the offset to the end", 1000, AUDIO_BUFFER_U8, 1000, 100, 0, AUDIO_MONO, 900, 1000, 1, 0.9},
        {"a negative offset is 0", 1000, AUDIO_BUFFER_U8, 1000, -5, 1000, AUDIO_MONO, 1000, 1000, 1, 1.0},
        {"3d is mono", 2000, AUDIO_BUFFER_S16, 1000, 0, 2000, AUDIO_3D, 2000, 1000, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t b = PcmBuffer(c.size);
        const int32_t id = Audio_CreateBufferSound(b, c.format, c.rate, c.offset, c.length, c.channels);
        ASSERT_GE(id, AUDIO_BUFFER_SOUND_BASE);
        CAudioSound* s = Audio_GetSound(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(BufferValue(s, AL_SIZE), c.bytes);
        EXPECT_EQ(BufferValue(s, AL_FREQUENCY), c.frequency);
        EXPECT_EQ(BufferValue(s, AL_CHANNELS), c.alChannels);
        EXPECT_NEAR(s->m_length, c.seconds, 1e-6);
        // A buffer sound holds one use of its buffer from creation until it is freed. The second
        // free of the same id must report false and leave the count at 0, not take it below.
        EXPECT_EQ(Buffer_Get(b)->m_UseCount, 1);
        EXPECT_TRUE(Audio_FreeBufferSound(id));
        EXPECT_EQ(Buffer_Get(b)->m_UseCount, 0);
        EXPECT_FALSE(Audio_FreeBufferSound(id));
        Buffer_Free(b);
    }
}

TEST_F(AudioBuffers, BadBufferSoundArgumentsAreRefused) {
    const int32_t full = PcmBuffer(1000);
    // A growing buffer of size 0 is a valid id with nothing in it, which separates the empty case
    // from the unknown id 999.
    const int32_t empty = Buffer_Create(0, BUFFER_GROW, 1);
    struct Case {
        const char* what;
        int32_t buffer, format, offset, length, channels;
        const char* dialog;  // the error dialog's text, or the log line
        const char* log;
    };
    // The range rows sit at the edges of a 1000 byte buffer: 500 + 501 is one byte too many, and
    // offset 1000 with length 0 leaves no bytes at all. In the last row 10 + 2147483647 does not
    // fit in an int32, so a check that adds the two in 32 bits could wrap to a negative end and
    // let the row through.
    const Case cases[] = {
        {"float format", full, 2, 0, 0, AUDIO_MONO, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", ""},
        {"channels 3", full, AUDIO_BUFFER_U8, 0, 0, 3, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", ""},
        {"no such buffer", 999, AUDIO_BUFFER_U8, 0, 0, AUDIO_MONO, "", "audio_create_buffer_sound: Invalid buffer id: 999\n"},
        {"empty buffer", empty, AUDIO_BUFFER_U8, 0, 0, AUDIO_MONO, "", "not queueing data, buffer"},
        {"past the end", full, AUDIO_BUFFER_U8, 500, 501, AUDIO_MONO, "",
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 500 length 501"},
        {"offset past the end, length 0", full, AUDIO_BUFFER_U8, 1000, 0, AUDIO_MONO, "", "not enough data"},
        {"negative length", full, AUDIO_BUFFER_U8, 0, -10, AUDIO_MONO, "", "not enough data"},
        {"length near the int32 limit", full, AUDIO_BUFFER_U8, 10, 2147483647, AUDIO_MONO, "", "not enough data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both records are emptied for each row. Several rows expect the same "not enough data"
        // text, so a line left by an earlier row would satisfy a later one.
        ResetErrors();
        LogCapture::Text().clear();
        EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.format, 22050, c.offset, c.length, c.channels), -1);
        EXPECT_EQ(LastError(), c.dialog);
        EXPECT_TRUE(LogCapture::Has(c.log)) << LogCapture::Text();
        EXPECT_FALSE(g_ErrorShown) << "not fatal";
    }
    // The first buffer sound slot is still empty and the buffer has no uses, so the refused calls
    // left nothing half made behind them.
    EXPECT_EQ(Audio_GetSound(AUDIO_BUFFER_SOUND_BASE), nullptr);
    EXPECT_EQ(Buffer_Get(full)->m_UseCount, 0);
}

TEST_F(AudioBuffers, TwoQueuedBuffersPlayAndGiveTwoEvents) {
    const int32_t q = Audio_CreatePlayQueue(AUDIO_BUFFER_S16, 22050, AUDIO_MONO);
    ASSERT_EQ(q, AUDIO_QUEUE_BASE);
    EXPECT_TRUE(LogCapture::Has("create queue 200000\n"));
    // 2205 mono frames of 2 bytes each, at 22050 frames a second.
    const int32_t b1 = PcmBuffer(2205 * 2), b2 = PcmBuffer(2205 * 2);  // 0.1 s each
    // Queueing already gives the queue its voice, but playback waits for Audio_PlaySimpleSound
    // below. The second buffer joins the same voice, while each buffer gets a buffer sound of its
    // own.
    const int32_t voice = Audio_QueueSound(q, b1, 0, 0);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_QueueSound(q, b2, 0, 0), voice) << "one voice for the queue";
    EXPECT_NE(Audio_GetSound(AUDIO_BUFFER_SOUND_BASE + 1), nullptr);
    const int32_t playing = Audio_PlaySimpleSound(q, 1, 0);
    ASSERT_GT(playing, AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_PlaySimpleSound(q, 1, 0), -1) << "already playing";
    // The renders add up to 0.3 s, more than the 0.2 s that is queued, so both buffers are
    // finished by the second tick. Rendering is what moves the loopback device's time on; waiting
    // would not.
    EXPECT_GT(Loudest(audiotest::RateFrames(0.1)), 0);
    Audio_Tick();
    Loudest(audiotest::RateFrames(0.2));
    Audio_Tick();
    const std::vector<audiotest::PostedEvent> events = PostedEvents();
    ASSERT_EQ(events.size(), 2u);
    // The events must come in the order the buffers were queued, and queue_shutdown is 0 because
    // the buffers ran out by playing, not because the queue was freed.
    const int32_t buffers[] = {b1, b2};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].kind, 74);
        EXPECT_EQ(events[i].reals.at("queue_id"), q);
        EXPECT_EQ(events[i].reals.at("buffer_id"), buffers[i]);
        EXPECT_EQ(events[i].reals.at("queue_shutdown"), 0);
    }
    EXPECT_EQ(Audio_GetSound(AUDIO_BUFFER_SOUND_BASE), nullptr) << "played buffer sounds are freed";
    EXPECT_EQ(Audio_GetSound(AUDIO_BUFFER_SOUND_BASE + 1), nullptr);
    EXPECT_EQ(Buffer_Get(b1)->m_UseCount, 0);

    // The queue plays on with a buffer queued later.
    EXPECT_EQ(Audio_QueueSound(q, b1, 0, 0), Audio_FindQueueVoice(q)->voiceId);
    EXPECT_GT(Audio_PlaySimpleSound(q, 1, 0), playing);
    EXPECT_GT(Loudest(audiotest::RateFrames(0.05)), 0);
    // Just 0.05 s of the 0.1 s buffer has been rendered, so it is still queued when the queue is
    // freed and accounts for the single event. The earlier two were dropped when PostedEvents read
    // them.
    EXPECT_TRUE(Audio_FreePlayQueue(q));
    EXPECT_EQ(PostedEvents().size(), 1u);
}

TEST_F(AudioBuffers, FreeingAQueueWithThreeUnplayedBuffersGivesThreeEvents) {
    // This queue holds the first slot throughout, so the queue under test gets the second one.
    // When that is freed, it is the lowest free slot and the next queue must receive the same id.
    const int32_t other = Audio_CreatePlayQueue(AUDIO_BUFFER_U8, 8000, AUDIO_MONO);
    const int32_t q = Audio_CreatePlayQueue(AUDIO_BUFFER_U8, 8000, AUDIO_STEREO);
    ASSERT_EQ(q, AUDIO_QUEUE_BASE + 1);
    std::vector<int32_t> buffers;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(PcmBuffer(800));
        ASSERT_GT(Audio_QueueSound(q, buffers.back(), 0, 0), AUDIO_VOICE_BASE);
    }
    // No tick runs between this call and reading the events, so freeing the queue must itself post
    // one event for each waiting buffer, with queue_shutdown set to 1, and give up its uses of the
    // buffers.
    EXPECT_TRUE(Audio_FreePlayQueue(q));
    const std::vector<audiotest::PostedEvent> events = PostedEvents();
    ASSERT_EQ(events.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, 74);
        EXPECT_EQ(events[i].reals.at("queue_id"), q);
        EXPECT_EQ(events[i].reals.at("buffer_id"), buffers[i]);
        EXPECT_EQ(events[i].reals.at("queue_shutdown"), 1);
        EXPECT_EQ(Buffer_Get(buffers[i])->m_UseCount, 0);
    }
    EXPECT_EQ(Audio_GetSound(q), nullptr);
    EXPECT_FALSE(Audio_FreePlayQueue(q));
    EXPECT_EQ(Audio_FindQueueVoice(q), nullptr);
    EXPECT_EQ(Loudest(), 0) << "nothing of the freed queue is heard";
    // The slot is taken again first.
    EXPECT_EQ(Audio_CreatePlayQueue(AUDIO_BUFFER_U8, 8000, AUDIO_MONO), q);
    EXPECT_EQ(Audio_QueueSound(q, buffers[0], 0, 0) > AUDIO_VOICE_BASE, true);
    EXPECT_TRUE(Audio_FreePlayQueue(other));
}

TEST_F(AudioBuffers, BadQueueArgumentsAreRefused) {
    EXPECT_EQ(Audio_CreatePlayQueue(AUDIO_BUFFER_S16, 22050, 5), -1);
    EXPECT_EQ(LastError(), "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
    // Without the reset, the message of the channel check could still be standing when the format
    // check is compared.
    ResetErrors();
    EXPECT_EQ(Audio_CreatePlayQueue(3, 22050, AUDIO_MONO), -1);
    EXPECT_EQ(LastError(), "audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
    EXPECT_EQ(Audio_QueueSound(AUDIO_QUEUE_BASE + 7, PcmBuffer(100), 0, 0), -1);
    EXPECT_TRUE(LogCapture::Has("audio_queue_buffer_sound : Invalid queue id: 200007\n"));
    const int32_t q = Audio_CreatePlayQueue(AUDIO_BUFFER_S16, 22050, AUDIO_MONO);
    // No buffer 12345 exists, so no buffer sound can be made for it. The id -1 in the expected log
    // line is that failed result, not the number passed in.
    EXPECT_EQ(Audio_QueueSound(q, 12345, 0, 0), -1);
    EXPECT_TRUE(LogCapture::Has("audio_queue_buffer_sound : Invalid buffer sound id: -1\n"));
    // Ids outside the right range, or in it but not in use, are refused with false: queue slot 50
    // was not created, and 5 lies below the buffer sounds.
    EXPECT_FALSE(Audio_FreePlayQueue(AUDIO_QUEUE_BASE + 50));
    EXPECT_FALSE(Audio_FreeBufferSound(5));
}

TEST_F(AudioBuffers, StreamsNameOggFilesBesideTheGame) {
    audiotest::GameFolder folder;
    EXPECT_EQ(Audio_CreateStream("missing.ogg"), -1);
    EXPECT_TRUE(LogCapture::Has("audio_create_stream : could not file file 'missing.ogg'\n"));
    folder.Put("music.ogg", oggtest::ReadFixture("mono_1s.ogg"));
    const int32_t s = Audio_CreateStream("music.ogg");
    ASSERT_EQ(s, AUDIO_STREAM_BASE);
    EXPECT_TRUE(LogCapture::Has("create stream 300000\n"));
    EXPECT_EQ(Audio_GetType(s), 1);
    // The relative name is stored as a full path. Root() is already canonical, so a temporary
    // folder reached through a symbolic link still compares equal.
    EXPECT_EQ(std::string(Audio_GetSound(s)->m_pStreamPath), folder.Root() + "/music.ogg");

    const int32_t voice = Audio_PlaySimpleSound(s, 1, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    // The stream thread decodes its first blocks before the source plays.
    ASSERT_TRUE(
        oggtest::WaitFor([&] { return oggtest::SourceState(Audio_GetSource(oggtest::SlotOf(voice))) == AL_PLAYING; }));
    std::vector<float> heard;
    oggtest::Play(0.3, &heard);
    float loudest = 0;
    for (float x : heard) loudest = std::max(loudest, std::fabs(x));
    EXPECT_GT(loudest, 0);

    // Destroyed while it plays: the voice stops, the record goes once the channel lets it go.
    EXPECT_EQ(Audio_DestroyStream(s), 1);
    // The id stops resolving at once, though the voice may still be winding down, and so a second
    // destroy finds nothing and returns -1.
    EXPECT_EQ(Audio_GetSound(s), nullptr);
    EXPECT_EQ(Audio_DestroyStream(s), -1);
    // Twenty steps of 0.02 s give the voice 0.4 s of rendered time to stop, with a tick after each
    // step so that the engine can notice it.
    for (int i = 0; i < 20; ++i) {
        oggtest::Play(0.02);
        Audio_Tick();
    }
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(Audio_DestroyStream(5), -1);
    EXPECT_TRUE(LogCapture::Has("audio_destroy_stream : Invalid stream id: 5\n"));
    EXPECT_EQ(Audio_DestroyStream(AUDIO_VOICE_BASE), -1);
    EXPECT_EQ(Audio_CreateStream("music.ogg"), s) << "the slot is taken again";
}

TEST_F(AudioBuffers, SoundGainFadesReachTheirTargetInExactlyTheirTicks) {
    // 30 ticks a second without a room: 330 ms is 10 ticks of 33 ms.
    Audio_SetGain(0, 0.0, 330);
    for (int tick = 1; tick <= 10; ++tick) {
        Audio_Tick();
        // The first nine ticks must stay above 0 so that the fade does not end early. The tenth is
        // compared with exactly 0, so a small floating-point remainder would fail.
        if (tick < 10) {
            EXPECT_GT(Audio_GetSoundGain(0), 0.0f) << tick;
        }
    }
    EXPECT_EQ(Audio_GetSoundGain(0), 0.0f);
    Audio_Tick();
    EXPECT_EQ(Audio_GetSoundGain(0), 0.0f) << "and stays";
    // Upwards past 1 stops at 1.
    Audio_SetGain(1, 3.0, 100);
    // 100 ms holds three whole ticks of 33 ms, so the fade is over after this loop and the target
    // of 3.0 must have been held to 1.
    for (int tick = 0; tick < 3; ++tick) Audio_Tick();
    EXPECT_EQ(Audio_GetSoundGain(1), 1.0f);
}
