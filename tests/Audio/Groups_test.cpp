// Audio groups: a group file read on request and prepared on its loader thread, progress, the
// loaded event, unloading once silent (sync groups included), refused files, and a game without
// groups.
#include <chrono>
#include <random>
#include <thread>

#include "AudioEvents.h"
#include "AudioFixture.h"
#include "Files/Sound/Audio_Group.h"
#include "OggFixture.h"
#include "Platform/Thread.h"

using audiotest::GameFolder;
using audiotest::LogCapture;
using audiotest::PostedEvents;

namespace {

// These are sound indices and must keep the order of the addSound calls in GroupGame.
enum : int32_t { SND_BASE, SND_GROUPED, SND_GROUPED2 };

// Groups 0 ("audiogroup_default") and 1 ("sfx_extra"); sound 0 in the data file, 1 and 2 in
// audiogroup1.dat (entries 0 and 1).
formwriter::Form GroupGame() {
    formwriter::Form f;
    f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
    f.addAudioGroup("audiogroup_default");
    f.addAudioGroup("sfx_extra");
    const int base = f.addAudio({.bytes = audiotest::Tone(1, 22050, 0.25)});
    f.addSound({.name = "snd_base", .file = "snd_base.wav", .group = 0, .audio = base});
    // The audio index of a grouped sound counts within its group's own file, so 0 here is not the
    // data file's entry 0, which belongs to snd_base.
    f.addSound({.name = "snd_grouped", .file = "snd_grouped.wav", .group = 1, .audio = 0});
    f.addSound({.name = "snd_grouped2", .file = "snd_grouped2.wav", .group = 1, .audio = 1});
    return f;
}

// The entries differ in length, 1 s and 0.5 s, so a sound tied to the wrong entry would show in
// its length.
formwriter::Image GroupFile() {
    return formwriter::EncodeAudioGroupFile(
        {{.bytes = audiotest::Tone(1, 22050, 1.0)}, {.bytes = audiotest::Tone(2, 44100, 0.5)}});
}

// False for an unknown group, for one that never had a loader and for one whose thread has ended,
// so it cannot tell whether a load succeeded.
bool LoaderRunning(int32_t group) {
    CAudioGroup* g = g_AudioGroups.Get(group);
    return g && g->m_pLoader && g->m_pLoader->IsRunning();
}

// Waits (up to five seconds) for the group's loader thread, noting the progress it reports.
std::vector<double> WaitForLoader(int32_t group) {
    std::vector<double> progress;
    // 2500 rounds of 2 ms make the five seconds. Running out of time is not reported here; callers
    // notice it when the group is not loaded after the next tick.
    for (int i = 0; i < 2500; ++i) {
        progress.push_back(g_AudioGroups.GetLoadProgress(group));
        if (!LoaderRunning(group)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reads once more after the loop, because the thread may have ended between the last reading
    // and the check that it runs. The last element is therefore the final progress.
    progress.push_back(g_AudioGroups.GetLoadProgress(group));
    return progress;
}

// The members are built before SetUp and destroyed after TearDown, so the game folder and the log
// capture outlast the engine's run in each test.
class AudioGroups : public audiotest::AudioTest {
protected:
    void TearDown() override {
        // Some tests never read the load event they cause; pending requests are dropped here so
        // that they do not reach the next test.
        Async_ClearRequests();
        AudioTest::TearDown();
    }
    GameFolder folder_;
    LogCapture log_;
};

}  // namespace

TEST_F(AudioGroups, LoadOnTheThreadBecomesLoadedOnTheNextTickWithItsEvent) {
    folder_.Put("audiogroup1.dat", GroupFile());
    Start(GroupGame());
    ASSERT_EQ(g_AudioGroups.Count(), 2);
    EXPECT_STREQ(g_AudioGroups.GetName(1), "sfx_extra");
    EXPECT_STREQ(g_AudioGroups.GetName(2), "<undefined>");
    // The count comes from the sounds that name group 1, and is known before the group's file has
    // been read.
    EXPECT_EQ(g_AudioGroups.Get(1)->m_soundCount, 2);
    EXPECT_FALSE(g_AudioGroups.IsLoaded(1));
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(1), 0);
    EXPECT_EQ(Audio_PlaySimpleSound(SND_GROUPED, 1, 0), -1);
    EXPECT_TRUE(LogCapture::Has("snd_grouped: Audio Group 1 is not loaded\n"));
    EXPECT_GT(Audio_PlaySimpleSound(SND_BASE, 1, 0), AUDIO_VOICE_BASE) << "group 0 is always loaded";

    // True means only that the load has begun. The group becomes usable in a later tick, after the
    // thread has ended.
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    EXPECT_TRUE(LogCapture::Has("Audio group 1 -> Loading...\n"));
    EXPECT_FALSE(g_AudioGroups.LoadGroup(1)) << "already loading";
    const std::vector<double> progress = WaitForLoader(1);
    // Progress may repeat a value but never falls.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
    EXPECT_EQ(progress.back(), 100);
    // Here progress is already 100 while the group is not yet loaded, so a caller that wants to
    // play must ask IsLoaded and not go by the progress.
    EXPECT_FALSE(g_AudioGroups.IsLoaded(1)) << "not before the tick sees the thread end";
    EXPECT_FALSE(LogCapture::Has("Loaded\n"));
    EXPECT_TRUE(PostedEvents().empty());

    // The tick, not the loader thread, makes the group loaded, logs it and posts the event.
    Audio_Tick();
    EXPECT_TRUE(LogCapture::Has("Audio group 1 -> Loaded\n"));
    EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(1), 100);
    std::vector<audiotest::PostedEvent> events = PostedEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, 72);
    EXPECT_EQ(events[0].texts["type"], "audiogroup_load");
    EXPECT_EQ(events[0].reals["group_id"], 1);
    // The list can be empty only because reading it above took the first event out; a second event
    // would show here.
    Audio_Tick();
    EXPECT_TRUE(PostedEvents().empty()) << "one event per load";

    // The length of 1 s is that of entry 0 in the group file, so the sound now refers to the
    // loaded data.
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(SND_GROUPED), 1.0);
    const int32_t voice = Audio_PlaySimpleSound(SND_GROUPED, 1, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_GT(Loudest(), 0);
}

TEST_F(AudioGroups, UnloadWhilePlayingMutesStopsNextTickAndUnloadsTheTickAfter) {
    folder_.Put("audiogroup1.dat", GroupFile());
    Start(GroupGame());
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    WaitForLoader(1);
    Audio_Tick();
    ASSERT_TRUE(g_AudioGroups.IsLoaded(1));
    const int32_t id = Audio_PlaySimpleSound(SND_GROUPED, 1, 1);
    CAudioVoice* v = Audio_FindVoice(id);
    ASSERT_NE(v, nullptr);
    // A voice of group 0 runs alongside, to show that the unload touches only group 1.
    const int32_t other = Audio_PlaySimpleSound(SND_BASE, 1, 1);

    // Group 0 belongs to the data file and cannot be unloaded.
    EXPECT_FALSE(g_AudioGroups.UnloadGroup(0));
    ASSERT_TRUE(g_AudioGroups.UnloadGroup(1));
    EXPECT_TRUE(LogCapture::Has("Audio group 1 -> Unloading...\n"));
    EXPECT_EQ(SourceGain(v), 0.0f) << "muted at once";
    // From the request until the unload is done, the group accepts neither a second unload nor a
    // load.
    EXPECT_FALSE(g_AudioGroups.UnloadGroup(1));
    EXPECT_FALSE(g_AudioGroups.LoadGroup(1)) << "unloading";

    // The unload takes two ticks: the first stops the muted voice, and the second finds the group
    // silent and lets its data go. Freeing the data in the first would take it from under a voice
    // still being stopped.
    Audio_Tick();
    EXPECT_FALSE(v->active) << "stopped by the next tick";
    EXPECT_FALSE(LogCapture::Has("Unloaded\n"));
    Audio_Tick();
    EXPECT_TRUE(LogCapture::Has("Audio group 1 -> Unloaded\n"));
    EXPECT_FALSE(g_AudioGroups.IsLoaded(1));
    // The file's bytes are gone now, so playing a sound of the group must fail with -1 as it did
    // before the first load.
    EXPECT_EQ(g_AudioGroups.Get(1)->m_pFileData, nullptr);
    EXPECT_TRUE(Audio_IsPlaying(other)) << "the data file's sound plays on";
    EXPECT_EQ(Audio_PlaySimpleSound(SND_GROUPED2, 1, 0), -1);

    // The thread record serves the next load.
    CThread* loader = g_AudioGroups.Get(1)->m_pLoader;
    // Loading again must work after a full unload, and it reuses the same thread object instead of
    // making another.
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    EXPECT_EQ(g_AudioGroups.Get(1)->m_pLoader, loader);
    WaitForLoader(1);
    Audio_Tick();
    EXPECT_TRUE(g_AudioGroups.IsLoaded(1));
    EXPECT_GT(Audio_PlaySimpleSound(SND_GROUPED2, 1, 0), AUDIO_VOICE_BASE);
}

TEST_F(AudioGroups, UnloadUnderASyncGroupWaitsUntilTheGroupLetsGoOfTheData) {
    // Sound 0, of the data file, and sound 1, of group 1, both compressed.
    formwriter::Form f;
    f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
    f.addAudioGroup("audiogroup_default");
    f.addAudioGroup("music_extra");
    const int base = f.addAudio({.bytes = oggtest::ReadFixture("loop_02s.ogg")});
    using formwriter::SoundKind::Compressed;
    f.addSound(
        {.name = "mus_base", .flags = Compressed, .type = ".ogg", .file = "mus_base.ogg", .group = 0, .audio = base});
    f.addSound(
        {.name = "mus_layer", .flags = Compressed, .type = ".ogg", .file = "mus_layer.ogg", .group = 1, .audio = 0});
    // The group file holds a single entry, which is why mus_layer uses audio index 0.
    folder_.Put("audiogroup1.dat",
                formwriter::EncodeAudioGroupFile({{.bytes = oggtest::ReadFixture("stereo_1s.ogg")}}));
    Start(f);
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    WaitForLoader(1);
    Audio_Tick();
    ASSERT_TRUE(g_AudioGroups.IsLoaded(1));

    const int32_t g = Audio_CreateSyncGroup(true);
    // Tracks are numbered in the order they are added, so the numbers cross over: sound 1, of the
    // group to be unloaded, is track 0, and sound 0, of the data file, is track 1.
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 1), 0);
    ASSERT_EQ(Audio_PlayInSyncGroup(g, 0), 1);
    Audio_StartSyncGroup(g);
    COggSyncGroup* group = g_OggAudio.SyncGroup(g);
    ASSERT_TRUE(oggtest::WaitFor([&] { return oggtest::SourceState(group->m_source) == AL_PLAYING; }));
    oggtest::SettleGroup(group);
    // The test needs the track open before the unload; otherwise nothing would hold the group's
    // data and there would be nothing to wait for.
    ASSERT_TRUE(group->m_tracks[0].m_opened);

    ASSERT_TRUE(g_AudioGroups.UnloadGroup(1));
    // The unload moves on only in Audio_Tick, so the wait itself has to tick. The number of ticks
    // is not fixed, because the sync group's own thread must first close its track.
    ASSERT_TRUE(oggtest::WaitFor([&] {
        Audio_Tick();
        return !g_AudioGroups.IsLoaded(1) && g_AudioGroups.Get(1)->m_state == AUDIO_GROUP_UNLOADED;
    }));
    EXPECT_EQ(g_AudioGroups.Get(1)->m_pFileData, nullptr);
    // By the time the data went, the group had closed its track of it, and it plays on without it.
    oggtest::SettleGroup(group);
    EXPECT_FALSE(group->m_tracks[0].m_opened);
    group->m_pMutex->Lock();  // the thread rewrites the track's sound each tick, under the lock
    const CAudioSound* held = group->m_tracks[0].m_pSound;
    group->m_pMutex->Unlock();
    EXPECT_EQ(held, nullptr);
    // Track 1 reads from the data file, so it stays open and is what is heard below.
    EXPECT_TRUE(group->m_tracks[1].m_opened);
    oggtest::Play(0.2);
    EXPECT_GT(Loudest(4096), 0.05f);
    Audio_DestroySyncGroup(g);
}

TEST_F(AudioGroups, GroupGainAndStopReachOnlyTheGroupsSounds) {
    folder_.Put("audiogroup1.dat", GroupFile());
    Start(GroupGame());
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1));
    WaitForLoader(1);
    Audio_Tick();
    // With a time of 0 the gain applies at once: it is read back without a tick. Both sounds of
    // group 1 change and the data file's sound keeps 1.
    Audio_SetGroupGain(1, 0.25, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(SND_GROUPED), 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(SND_GROUPED2), 0.25f);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(SND_BASE), 1.0f);
    const int32_t a = Audio_PlaySimpleSound(SND_GROUPED, 1, 1);
    const int32_t b = Audio_PlaySimpleSound(SND_BASE, 1, 1);
    EXPECT_FALSE(Audio_IsGroupSilent(1));
    // Unlike an unload, this stops the voice at once: it can no longer be found, with no tick in
    // between.
    Audio_StopGroup(1);
    EXPECT_EQ(Audio_FindVoice(a), nullptr);
    EXPECT_NE(Audio_FindVoice(b), nullptr);
}

// A group file that cannot be used leaves the group unloaded with its message, whatever is wrong.
TEST_F(AudioGroups, BadGroupFilesAreRefusedWithTheirMessage) {
    const formwriter::Image good = GroupFile();
    // Overwrites bytes in a copy of the good file without changing its length, so each case
    // differs from a loadable file in one place only.
    auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        formwriter::Image f = good;
        std::copy(bytes.begin(), bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
        return f;
    };
    // An empty `file` means that no group file is written for the case.
    struct Case {
        const char* what;
        std::optional<formwriter::Image> file;
        const char* message;
    };
    // The offsets used are 8 for the chunk's name, 12 for its size, 16 for the entry count and 20
    // for the first entry's offset. Words are little-endian, so 4, 0, 0, 0 is offset 4, which lies
    // before the chunk at 8. Cutting the file to 12 bytes leaves the chunk's name without its
    // size.
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "Failed to load audiogroup1.dat\n"},
        {"first chunk not AUDO", with(8, {'S', 'O', 'N', 'D'}), "Format error loading audiogroup1.dat\n"},
        {"chunk size 0", with(12, {0, 0, 0, 0}), "Format error loading audiogroup1.dat\n"},
        {"shorter than a chunk header", formwriter::Image(good.begin(), good.begin() + 12),
         "Format error loading audiogroup1.dat\n"},
        {"cut inside an entry", formwriter::Image(good.begin(), good.begin() + 200),
         "Format error loading audiogroup1.dat\n"},
        {"chunk size past the file", with(12, {0xff, 0xff, 0xff, 0x7f}), "Format error loading audiogroup1.dat\n"},
        {"entry offset past the chunk", with(20, {0xff, 0xff, 0xff, 0x00}), "Format error loading audiogroup1.dat\n"},
        {"entry offset before the chunk", with(20, {4, 0, 0, 0}), "Format error loading audiogroup1.dat\n"},
        {"entry count past the chunk", with(16, {0xff, 0xff, 0xff, 0x0f}), "Format error loading audiogroup1.dat\n"},
    };
    // One engine serves all the cases, so each refusal must also leave the group able to try the
    // next file.
    Start(GroupGame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(folder_.Root() + "/audiogroup1.dat");
        if (c.file) folder_.Put("audiogroup1.dat", *c.file);
        // Nearly all the cases expect the same message, so text left from the case before would
        // hide a missing one.
        LogCapture::Text().clear();
        // These faults show in the header or the entry table, so LoadGroup itself answers false
        // and no tick is needed.
        EXPECT_FALSE(g_AudioGroups.LoadGroup(1));
        EXPECT_TRUE(LogCapture::Has(c.message)) << LogCapture::Text();
        EXPECT_EQ(g_AudioGroups.Get(1)->m_state, AUDIO_GROUP_UNLOADED);
        EXPECT_EQ(g_AudioGroups.Get(1)->m_pFileData, nullptr);
        // A sound of the group must not keep a pointer into the refused file.
        EXPECT_EQ(Audio_GetSound(SND_GROUPED)->m_pChunkData, nullptr);
    }
}

// An entry whose length runs past the file is found by the loader thread, which reads the whole
// file: the tick reports it and the group stays unloaded, without an event.
TEST_F(AudioGroups, AnEntryLengthPastTheFileIsRefusedOnTheTick) {
    // With two entries the offset words stand at 20 and 24, so entry 0 begins at 28 with its
    // length. The bytes below make that 0x0fffffff, or 268435455, far more than the file holds.
    formwriter::Image f = GroupFile();
    const uint8_t huge[] = {0xff, 0xff, 0xff, 0x0f};
    std::copy(std::begin(huge), std::end(huge), f.begin() + 28);  // entry 0's length word
    folder_.Put("audiogroup1.dat", f);
    Start(GroupGame());
    ASSERT_TRUE(g_AudioGroups.LoadGroup(1)) << "the header and the table are sound";
    WaitForLoader(1);
    // LoadGroup has already answered true, so the refusal can only come out here, when the tick
    // looks at the ended thread.
    Audio_Tick();
    EXPECT_TRUE(LogCapture::Has("Format error loading audiogroup1.dat\n"));
    EXPECT_EQ(g_AudioGroups.Get(1)->m_state, AUDIO_GROUP_UNLOADED);
    EXPECT_EQ(g_AudioGroups.Get(1)->m_pFileData, nullptr);
    EXPECT_EQ(Audio_GetSound(SND_GROUPED)->m_pChunkData, nullptr);
    EXPECT_TRUE(PostedEvents().empty());
    // The refusal must leave nothing behind that blocks another load of the same group.
    folder_.Put("audiogroup1.dat", GroupFile());
    EXPECT_TRUE(g_AudioGroups.LoadGroup(1)) << "a mended file loads";
}

// Mutated and cut group files: each is refused with the format error or loads, never read
// outside its bytes (the sanitizer build checks the reads).
TEST_F(AudioGroups, FuzzedGroupFilesNeverReadOutsideTheirBytes) {
    const formwriter::Image good = GroupFile();
    Start(GroupGame());
    // The seed is fixed, so a failing round comes up again with the same bytes.
    std::mt19937 random(46);
    for (int round = 0; round < 60; ++round) {
        formwriter::Image f = good;
        // Every third round cuts the file, possibly to nothing; the loop below stops on an empty
        // file because it would otherwise take a remainder by 0.
        if (round % 3 == 0) f.resize(random() % f.size());
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips && !f.empty(); ++i) {
            // Mostly the header and the entry table, where offsets and lengths live.
            const size_t at = random() % 4 ? random() % std::min<size_t>(f.size(), 40) : random() % f.size();
            f[at] = static_cast<uint8_t>(random());
        }
        folder_.Put("audiogroup1.dat", f);
        LogCapture::Text().clear();
        if (g_AudioGroups.LoadGroup(1)) {
            WaitForLoader(1);
            Audio_Tick();
            if (!g_AudioGroups.IsLoaded(1)) {
                // An entry's length ran past the file: the thread refused it.
                EXPECT_TRUE(LogCapture::Has("Format error loading audiogroup1.dat\n")) << "round " << round;
                PostedEvents();
                continue;
            }
            // The results are ignored, since a damaged sound may rightly refuse to play. What
            // counts is that preparing and mixing it stays within the file's bytes.
            Audio_PlaySimpleSound(SND_GROUPED, 1, 0);
            Audio_PlaySimpleSound(SND_GROUPED2, 1, 0);
            Loudest(64);
            ASSERT_TRUE(g_AudioGroups.UnloadGroup(1));
            // Two ticks, as for any group unloaded while it plays: one stops the voices and the
            // next unloads.
            Audio_Tick();
            Audio_Tick();
            ASSERT_FALSE(g_AudioGroups.IsLoaded(1));
        } else {
            EXPECT_TRUE(LogCapture::Has("Format error loading audiogroup1.dat\n")) << "round " << round;
        }
        if (g_AudioGroups.Get(1)->m_state == AUDIO_GROUP_LOADING) {
            WaitForLoader(1);
            Audio_Tick();
        }
        PostedEvents();
    }
}

// With no groups in the game the count is 0, yet group 0 still counts as loaded with progress 100,
// because the data file's sounds depend on it. No index can be loaded, 0 included.
TEST_F(AudioGroups, AGameWithoutGroupsHasGroupZeroLoaded) {
    Start(audiotest::ThreeSounds());
    EXPECT_EQ(g_AudioGroups.Count(), 0);
    for (int32_t g : {-1, 0, 1, 2}) EXPECT_FALSE(g_AudioGroups.LoadGroup(g)) << g;
    EXPECT_TRUE(g_AudioGroups.IsLoaded(0));
    EXPECT_FALSE(g_AudioGroups.IsLoaded(1));
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(0), 100);
    EXPECT_EQ(g_AudioGroups.GetLoadProgress(1), 0);
    EXPECT_STREQ(g_AudioGroups.GetName(0), "<undefined>");
    EXPECT_GT(Audio_PlaySimpleSound(0, 1, 0), AUDIO_VOICE_BASE);
    Audio_Tick();
    EXPECT_TRUE(PostedEvents().empty());
}
