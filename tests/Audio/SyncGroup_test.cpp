// Sync groups: the gain-ramped clipped mix, the track limit, the group clock that keeps looping
// tracks of different lengths aligned, silent tracks that are not decoded and come back in place,
// tracks that never open, the group table and its bound, the group's position, and the streams
// a group plays, which outlive their destruction while it does.
#include "AudioEvents.h"
#include "Files/Sound/Audio_Queue.h"
#include "OggFixture.h"

using namespace oggtest;

namespace {

// Position in samples per channel of the next sample the decoder will give. The tests read it
// after SettleGroup, when the decoder and the group's clock can be compared.
int64_t Tell(SOggChannel& t) { return ov_pcm_tell(&t.m_decoder); }

class SyncGroupTest : public OggTest {
protected:
    int32_t Create(bool loop) {
        const int32_t g = g_OggAudio.CreateSyncGroup(loop);
        // A failed creation is reported here but still returned, so a test goes on with -1.
        EXPECT_GE(g, 0);
        return g;
    }
    // Returns the track's index in the group, counted from 0.
    static int32_t Add(int32_t g, int32_t sound) {
        return g_OggAudio.PlaySound(-1, Audio_GetSound(sound), false, 0, g);
    }
    // Asks the OpenAL source itself, which follows a start with some delay, so callers wait for
    // it. The group must exist, because SyncGroup gives null for a freed id.
    static bool Playing(int32_t g) { return SourceState(g_OggAudio.SyncGroup(g)->m_source) == AL_PLAYING; }
};

}  // namespace

TEST(SyncGroupMix, IsALinearGainRampAddedOntoTheMixAndClipped) {
    // The gain at sample i of n is from + (to - from) * i / n. In the first row that is 0, 0.25,
    // 0.5 and 0.75, so `to` is not reached within the block and the next block can begin with it.
    // The third row shows symmetric clipping: 60000 becomes 32767, -60000 becomes -32767, and so
    // does a -32768 already in the mix with nothing added.
    struct Case {
        std::vector<int16_t> mix, src;
        float from, to;
        std::vector<int16_t> expected;
    } cases[] = {
        {{0, 0, 0, 0}, {10000, 10000, 10000, 10000}, 0.0f, 1.0f, {0, 2500, 5000, 7500}},
        {{100, 100, 100, 100}, {1000, 1000, 1000, 1000}, 1.0f, 1.0f, {1100, 1100, 1100, 1100}},
        {{30000, -30000, 0, -32768}, {30000, -30000, 100, 0}, 1.0f, 1.0f, {32767, -32767, 100, -32767}},
        {{0, 0}, {-1001, 1001}, 0.5f, 0.5f, {-500, 500}},  // truncated toward zero
    };
    for (Case& c : cases) {
        // The length is given in bytes, two for each 16-bit sample.
        Ogg_MixInto(c.mix.data(), c.src.data(), static_cast<int32_t>(c.src.size() * 2), c.from, c.to);
        EXPECT_EQ(c.mix, c.expected);
    }
}

TEST_F(SyncGroupTest, TheThirtyThirdAddIsRefused) {
    Log log;
    const int32_t g = Create(true);
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Add(g, MONO_1S), i);
    // The log must be clean after 32 tracks, or the message found below would not prove that the
    // 33rd add wrote it.
    EXPECT_EQ(log.Text().find("Too many"), std::string::npos);
    // A refused add returns the limit, 32, and not -1, so a caller cannot recognise it by a
    // negative result.
    EXPECT_EQ(Add(g, MONO_1S), 32);
    EXPECT_NE(log.Text().find("Too many sounds added to sync group, not adding this one.\n"), std::string::npos);
    EXPECT_EQ(Add(g, MONO_1S), 32) << "every later add is refused too";
}

TEST_F(SyncGroupTest, StartQueuesTwoBlocksAndPlays) {
    const int32_t g = Create(true);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(g));
    g_OggAudio.StartSyncGroup(g);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(g)) << "a group without tracks does not start";
    Add(g, STEREO_3S);
    g_OggAudio.StartSyncGroup(g);
    // The group counts as playing as soon as it is started, while its source reaches AL_PLAYING
    // later, hence the wait that follows.
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(g));
    ASSERT_TRUE(WaitFor([&] { return Playing(g); }));
    SettleGroup(g_OggAudio.SyncGroup(g));
    // Nothing has been rendered yet, so the position is that of the mix and not of what was heard:
    // two blocks of 16384 samples, about 0.743 s.
    EXPECT_FLOAT_EQ(g_OggAudio.GetSyncGroupTrackPos(g), 2 * 16384 / 44100.0f);
    EXPECT_GT(Loudest(4096), 0.05f);
    g_OggAudio.PauseSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return SourceState(g_OggAudio.SyncGroup(g)->m_source) == AL_PAUSED; }));
    g_OggAudio.StopSyncGroup(g);
    EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(g));
    ASSERT_TRUE(WaitFor([&] { return SourceState(g_OggAudio.SyncGroup(g)->m_source) == AL_STOPPED; }));
}

TEST_F(SyncGroupTest, LoopingTracksOfDifferentLengthsStayAligned) {
    const int32_t g = Create(true);
    Add(g, LOOP_02S);
    Add(g, STEREO_1S);
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return Playing(g); }));
    std::vector<float> out;
    Play(2.0, &out);
    g_OggAudio.StopSyncGroup(g);
    COggSyncGroup* group = g_OggAudio.SyncGroup(g);
    // The group is stopped and settled before the decoders are read. While it is still mixing, a
    // decoder and the clock could be caught at different steps.
    SettleGroup(group);
    // Past 88200 samples the 8820-sample track has wrapped at least ten times and the 44100-sample
    // track twice, so an error made at each wrap would have added up.
    EXPECT_GT(group->m_mixPosition, 2 * 44100) << "both tracks wrapped";
    EXPECT_EQ(group->m_failCount, 0);
    for (int k = 0; k < 2; ++k) {
        SOggChannel& t = group->m_tracks[k];
        ASSERT_TRUE(t.m_opened) << k;
        // Each decoder must stand where the common clock puts it. With the clock at 98304, for
        // example, track 0 belongs at 1284 (98304 % 8820) and track 1 at 10104 (98304 % 44100).
        EXPECT_EQ(Tell(t), group->m_mixPosition % t.m_lengthInSamples.load()) << "track " << k;
    }
    EXPECT_EQ(group->m_tracks[0].m_lengthInSamples.load(), 8820);
    EXPECT_EQ(group->m_tracks[1].m_lengthInSamples.load(), 44100);
    // Counts the longest run of exact zeros. A tone may touch zero for a sample or so, which is
    // why short runs pass; a missing block would give a far longer one.
    size_t run = 0, longest = 0;
    for (float s : out) {
        run = s == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 16u) << "no gap in the mix";
}

TEST_F(SyncGroupTest, ASilentTrackIsNotDecodedAndComesBackInPlace) {
    // A plain write will do here, because no group reads this gain yet.
    Audio_GetSound(STEREO_1S)->m_gain = 0.005f;
    const int32_t g = Create(true);
    Add(g, STEREO_3S);
    Add(g, STEREO_1S);
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return Playing(g); }));
    Play(1.2);
    COggSyncGroup* group = g_OggAudio.SyncGroup(g);
    SettleGroup(group);
    SOggChannel& quiet = group->m_tracks[1];
    EXPECT_EQ(quiet.m_decodeCount, 0);
    // The audible track shows that the group did mix during this time, so the zero count of the
    // quiet one means it was skipped.
    EXPECT_GT(group->m_tracks[0].m_decodeCount, 3);

    // The group is running and reads the gain while it mixes, so this write has to be atomic,
    // unlike the one before the start.
    std::atomic_ref<float>(Audio_GetSound(STEREO_1S)->m_gain).store(1.0f);
    SettleGroup(group);
    Play(0.8);
    g_OggAudio.StopSyncGroup(g);
    SettleGroup(group);
    EXPECT_GT(quiet.m_decodeCount, 0);
    // The track was not decoded at all while silent. Had it simply begun at its first sample when
    // it became audible, it would now lag behind the clock by the time it was skipped.
    EXPECT_EQ(Tell(quiet), group->m_mixPosition % 44100) << "re-entered on the group's clock";
}

TEST_F(SyncGroupTest, ATrackThatNeverOpensIsLeftOutOfTheMix) {
    Log log;
    // The record lives on this test's stack and the group keeps using it, so the group is
    // destroyed at the end of the body, before the record goes away.
    CAudioSound broken;
    // Starts with the Ogg page signature, but what follows is no valid page.
    const uint8_t junk[] = {'O', 'g', 'g', 'S', 1, 2, 3, 4};
    broken.m_compressed = true;
    broken.m_pOggData = junk;
    broken.m_oggLength = sizeof junk;
    const int32_t g = Create(false);
    // The add succeeds and gives track 0: whether the data opens is not found out at this point.
    EXPECT_EQ(g_OggAudio.PlaySound(-1, &broken, false, 0, g), 0);
    Add(g, MONO_1S);
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return Playing(g); }));
    EXPECT_GT(Loudest(4096), 0.05f) << "the track that opened is heard";
    Play(1.5);
    COggSyncGroup* group = g_OggAudio.SyncGroup(g);
    SettleGroup(group);
    EXPECT_FALSE(group->m_tracks[0].m_opened);
    EXPECT_EQ(group->m_tracks[0].m_decodeCount, 0);
    EXPECT_GT(group->m_tracks[1].m_decodeCount, 1);
    // The broken sound is track 0, so the format cannot simply be taken from the first track.
    EXPECT_EQ(group->m_format, AL_FORMAT_MONO16) << "the format comes from the track that opened";
    EXPECT_TRUE(g_OggAudio.IsSyncGroupPlaying(g));
    g_OggAudio.DestroySyncGroup(g);
}

TEST_F(SyncGroupTest, TheTableReusesFreedIdsAndRefusesBadOnes) {
    const int32_t a = Create(true), b = Create(false);
    EXPECT_EQ(b, a + 1);
    g_OggAudio.DestroySyncGroup(a);
    EXPECT_EQ(g_OggAudio.SyncGroup(a), nullptr);
    // The lowest free id is handed out again, even though b, the next one, is still in use.
    EXPECT_EQ(Create(true), a);
    for (int32_t bad : {-1, 99}) {
        EXPECT_FALSE(g_OggAudio.IsSyncGroupPlaying(bad));
        EXPECT_FLOAT_EQ(g_OggAudio.GetSyncGroupTrackPos(bad), -1.0f);
        if (bad != -1) {
            EXPECT_EQ(g_OggAudio.PlaySound(-1, Audio_GetSound(MONO_1S), false, 0, bad), -1);
            EXPECT_EQ(g_OggAudio.GetChannel(-1, bad), nullptr);
        }
        // Neither call returns anything to check; they only have to get through a bad id without
        // harm.
        g_OggAudio.StartSyncGroup(bad);
        g_OggAudio.DestroySyncGroup(bad);
    }
    Add(b, MONO_1S);
    // Without a channel number, the group's first track is returned.
    EXPECT_EQ(g_OggAudio.GetChannel(-1, b), &g_OggAudio.SyncGroup(b)->m_tracks[0]);
}

TEST_F(SyncGroupTest, ADestroyedStreamOutlivesTheGroupThatPlaysIt) {
    audiotest::GameFolder folder;
    folder.Put("layer.ogg", ReadFixture("stereo_3s.ogg"));
    const int32_t stream = Audio_CreateStream("layer.ogg");
    ASSERT_GE(stream, AUDIO_STREAM_BASE);
    const int32_t g = Create(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, stream), 0);
    g_OggAudio.StartSyncGroup(g);
    ASSERT_TRUE(WaitFor([&] { return Playing(g); }));
    EXPECT_EQ(Audio_DestroyStream(stream), 1);
    // Each round renders a little and then ticks, which gives the deletion several chances to take
    // the record too early.
    for (int i = 0; i < 5; ++i) {
        Play(0.05);
        Audio_Tick();  // destroyed streams no voice plays are deleted here
    }
    // The group still reads the record: its gain while it mixes, its rate for the position.
    SettleGroup(g_OggAudio.SyncGroup(g));
    EXPECT_GT(Loudest(4096), 0.05f);
    EXPECT_GT(Audio_GetSyncGroupTrackPos(g), 0.0);
    // Reads through the pointer the track kept. Had a tick deleted the record, this would be freed
    // memory.
    EXPECT_EQ(g_OggAudio.SyncGroup(g)->m_tracks[0].m_pPendingSound->m_sampleRate, 44100);
    g_OggAudio.DestroySyncGroup(g);
    // With the group gone nothing holds the record any longer, so this tick may delete it.
    Audio_Tick();
}

TEST_F(SyncGroupTest, GroupsAreBoundedAndAGroupTheDeviceHasNoSourceForIsNotMade) {
    Log log;
    std::vector<int32_t> made;
    for (int32_t i = 0; i < OGG_MAX_SYNC_GROUPS; ++i) made.push_back(Create(false));
    EXPECT_EQ(made.back(), OGG_MAX_SYNC_GROUPS - 1);
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), -1);
    EXPECT_NE(log.Text().find("audio_create_sync_group: there are 32 sync groups already, the most there can be\n"),
              std::string::npos);
    // Its id goes to the next group created, so the list stays correct and the loop below still
    // destroys every group.
    g_OggAudio.DestroySyncGroup(made[5]);
    EXPECT_EQ(Create(true), made[5]) << "a freed place is taken again";
    for (int32_t g : made) g_OggAudio.DestroySyncGroup(g);

    // The pool takes every source the device has: a group gets none and is refused.
    ASSERT_TRUE(Audio_SetChannelCount(AUDIO_MAX_SOURCE_COUNT));
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(true), -1);
    EXPECT_NE(log.Text().find("creating a sync group's source\n"), std::string::npos);
    // OpenAL keeps an error until alGetError fetches it. The failed creation must fetch its own,
    // or an unrelated later call would report it.
    EXPECT_EQ(log.Text().find("OpenAL error"), std::string::npos) << "no error is left for a later call to find";
    // Going back to the smaller pool returns sources to the device, so a group can have one again.
    ASSERT_TRUE(Audio_SetChannelCount(AUDIO_DEFAULT_SOURCE_COUNT));
    EXPECT_GE(Create(true), 0);
}
