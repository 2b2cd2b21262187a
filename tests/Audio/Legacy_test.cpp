// The older sound interface on the loopback device: samples on four sources, fades counted in
// frames, slots given back, music files by name through the media command layer (MP3 decoded for
// real), the CD drive's commands, and bad command text.
#include <algorithm>
#include <filesystem>
#include <random>

#include "AudioEvents.h"
#include "AudioFixture.h"
#include "Core/ValueTestUtil.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"
#include "Files/Sound/Sound_Music.h"
#include "Files/Value/Code_Error.h"
#include "OggFixture.h"

// SetUp calls this before any test looks up a sound function by its name.
void InitSoundFunctions();

using audiotest::GameFolder;
using audiotest::LogCapture;

namespace {

// Sound indices, in the order of the addSound calls in LegacyGame.
enum : int32_t { SND_BEEP, MUS_THEME, MUS_BROKEN, SND_BGWAV, MUS_DIRECT };

// The older interface's game: a WAV effect, "theme.mid" and "broken.mp3" as background music, a
// background sound with WAV data, and "music.mp3" by its own name.
formwriter::Form LegacyGame() {
    formwriter::Form f;
    // Without the NewAudio flag the game runs on the older interface, and no voices of the audio
    // engine exist.
    f.setOptions({.flags = 0});
    const int beep = f.addAudio({.bytes = audiotest::Tone(1, 22050, 1.0)});
    const int bg = f.addAudio({.bytes = audiotest::Tone(1, 22050, 0.5)});
    // With group 1 this sound has its slot as soon as the game is loaded, whereas mus_theme, with
    // group 0, gets one only on first use.
    f.addSound({.name = "snd_beep", .flags = 0, .type = ".wav", .file = "beep.wav", .volume = 1, .group = 1, .audio = beep});
    f.addSound({.name = "mus_theme", .flags = 1, .type = ".mid", .file = "theme.mid", .volume = 1, .group = 0});
    f.addSound({.name = "mus_broken", .flags = 1, .type = ".mp3", .file = "broken.mp3", .volume = 1, .group = 0});
    f.addSound({.name = "snd_bgwav", .flags = 1, .type = ".wav", .file = "bg.wav", .volume = 1, .group = 0, .audio = bg});
    f.addSound({.name = "mus_direct", .flags = 1, .type = ".mp3", .file = "music.mp3", .volume = 1, .group = 0});
    return f;
}

// The observer is a lambda without captures, so the list it fills has to be reachable without an
// object.
std::vector<std::string>& Commands() {
    static std::vector<std::string> commands;
    return commands;
}

// Empty when the build has no MP3 fixture; tests that need real music check for that and skip
// those parts.
formwriter::Image Mp3Fixture() {
#ifdef MP3_FIXTURE
    std::ifstream in(MP3_FIXTURE, std::ios::binary);
    return formwriter::Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
    return {};
#endif
}

// The offset starts at -1 and keeps that value if the query fails, so a failed query cannot pass
// for a source that has played.
float SecOffset(ALuint source) {
    ALfloat offset = -1;
    alGetSourcef(source, AL_SEC_OFFSET, &offset);
    return offset;
}

class LegacySound : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        ResetErrors();
        Commands().clear();
        // The observer is in place before Start, so commands sent while the game loads are
        // recorded too; the second clear below throws them away, and each test begins with an
        // empty list.
        MCI_SetObserver([](const char* c) { Commands().emplace_back(c); });
        InitSoundFunctions();
        mp3_ = Mp3Fixture();
        if (!mp3_.empty()) {
            folder_.Put("theme.mp3", mp3_);
            folder_.Put("music.mp3", mp3_);
        }
        // A run of one letter contains no MP3 frame header, so the file exists but cannot be
        // decoded.
        folder_.Put("broken.mp3", std::string(4000, 'Z'));
        Start(LegacyGame());
        Commands().clear();
    }
    void TearDown() override {
        // Observer and disc handler are global to the process, so both are taken out before the
        // next test runs.
        MCI_SetObserver(nullptr);
        MCI_SetCDHandler(nullptr);
        ResetErrors();
        AudioTest::TearDown();
    }
    static Value Call(const char* name, std::initializer_list<Value> args) { return audiotest::CallBuiltin(name, args); }
    static Value R(double d) { return audiotest::Real(d); }
    // Renders `seconds` with the frame's sound update between blocks; the loudest sample.
    static float PlayFrames(double seconds) {
        float loudest = 0;
        // Rounds up to whole blocks of 1024: 4410 frames, for example, take five blocks, or 5120
        // frames. There is one sound update per block, whatever the room's speed is.
        for (int32_t done = 0; done < audiotest::RateFrames(seconds); done += 1024) {
            SoundTick();
            loudest = std::max(loudest, Loudest(1024));
        }
        return loudest;
    }
    GameFolder folder_;
    LogCapture log_;
    formwriter::Image mp3_;
};

}  // namespace

TEST_F(LegacySound, TheTableAndSlotsFollowTheChunks) {
    ASSERT_EQ(Sound_Count(), 5);
    EXPECT_EQ(Sound_GetName(MUS_THEME), "mus_theme");
    EXPECT_EQ(Sound_GetName(9), "<undefined>");
    EXPECT_EQ(Sound_Find("snd_bgwav"), SND_BGWAV);
    EXPECT_EQ(Sound_Find("nope"), -1);
    EXPECT_EQ(Sound_Get(SND_BEEP)->m_slot, 0) << "preloaded";
    EXPECT_EQ(Sound_Get(MUS_THEME)->m_slot, -1) << "loaded on first use";
    EXPECT_EQ(Audio_GetVoiceCount(), 0) << "the audio engine is not in use";
    // A background sound with WAV data gets a slot without a sample: playing it is silent.
    Call("sound_play", {R(SND_BGWAV)});
    const int32_t slot = Sound_Get(SND_BGWAV)->m_slot;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Sound_SlotSample(slot), nullptr);
    EXPECT_EQ(Loudest(), 0);
    // A discarded and restored sound takes its slot back each time.
    CSound* beep = Sound_Get(SND_BEEP);
    // Three rounds of discarding and restoring must leave the slot count as it was; a new slot
    // each time would raise it by three.
    const int32_t slots = Sound_SlotCount();
    for (int i = 0; i < 3; ++i) {
        beep->Discard();
        EXPECT_EQ(beep->m_slot, -1);
        // Asking for the id loads the sound again, so a discarded sound comes back without a
        // separate call.
        EXPECT_GE(beep->GetSoundId(), 0);
    }
    EXPECT_EQ(Sound_SlotCount(), slots);
    Call("sound_play", {R(SND_BEEP)});
    EXPECT_GT(Loudest(), 0);
    // A missing sound is reported (sound_isplaying answers 0 instead).
    Call("sound_play", {R(42)});
    EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "").find("Sound does not exist."), std::string::npos);
    EXPECT_FALSE(g_ErrorShown);
    // Clears the error of sound_play first, so that the null check below speaks for
    // sound_isplaying alone.
    ResetErrors();
    EXPECT_EQ(Call("sound_isplaying", {R(42)}).real, 0);
    EXPECT_EQ(g_ErrorLast, nullptr);
}

TEST_F(LegacySound, AFifthOverlappingPlayRestartsTheFirstSource) {
    CSoundSample* s = Sound_SlotSample(Sound_Get(SND_BEEP)->GetSoundId());
    ASSERT_NE(s, nullptr);
    // Each play takes the next of four sources. After the loop source 0 is about 0.2 s in and
    // source 3 about 0.05 s, all well inside the 1 s sound, so none has ended by itself.
    for (int i = 0; i < 4; ++i) {
        Call("sound_play", {R(SND_BEEP)});
        Loudest(audiotest::RateFrames(0.05));
    }
    for (ALuint source : s->sources) EXPECT_GT(SecOffset(source), 0.0f);
    // The index has wrapped round, so the fifth play falls on source 0, the one that started
    // first.
    EXPECT_EQ(s->nextSource, 0);
    const float before = SecOffset(s->sources[0]);
    Call("sound_play", {R(SND_BEEP)});
    EXPECT_LT(SecOffset(s->sources[0]), before) << "source 0 started again";
    EXPECT_GT(SecOffset(s->sources[3]), 0.0f) << "the others play on";
    EXPECT_EQ(Call("sound_isplaying", {R(SND_BEEP)}).real, 1);
    // One stop silences the sources of all the overlapping plays, not just the latest.
    Call("sound_stop", {R(SND_BEEP)});
    EXPECT_EQ(Call("sound_isplaying", {R(SND_BEEP)}).real, 0);
}

TEST_F(LegacySound, AFadeOfASecondAtSpeed60Takes62TicksAndStaysAtOrAboveZero) {
    CRoom room;
    // The fade's length in ticks comes from the current room's speed, so the test puts in a room
    // of its own.
    room.m_speed = 60;
    CRoom* saved = Run_Room;
    Run_Room = &room;
    CSoundSample* s = Sound_SlotSample(Sound_Get(SND_BEEP)->GetSoundId());
    Call("sound_loop", {R(SND_BEEP)});
    SoundTick();
    // Fades to 0 over 1000 ms. At speed 60 that is 60 frames, and the engine counts two more, so
    // the volume moves by -1/62, about -0.016, in each tick.
    Call("sound_fade", {R(SND_BEEP), R(0), R(1000)});
    EXPECT_EQ(s->fadeTicks, 62);
    EXPECT_FLOAT_EQ(s->volumeStep, -1.0f / 62);
    int ticks = 0;
    // The limit of 100 turns a fade that never ends into a failed check instead of a hang.
    while (s->fadeTicks > 0 && ticks < 100) {
        SoundTick();
        ++ticks;
        EXPECT_GE(s->volume, 0.0f);
        // The volume may reach 0 only on the last tick; getting there earlier would cut the fade
        // short.
        if (s->fadeTicks > 0) {
            EXPECT_GT(s->volume, 0.0f) << ticks;
        }
    }
    EXPECT_EQ(ticks, 62);
    EXPECT_NEAR(s->volume, 0.0f, 1e-5f) << "62 float steps of -1/62";
    EXPECT_DOUBLE_EQ(Sound_Get(SND_BEEP)->m_volume, 1.0) << "sound_fade leaves the sound's own volume";
    // One block is rendered and ignored, so that the level is measured after the gain has settled.
    Loudest(512);
    EXPECT_LT(Loudest(), 1e-5f);
    // The master volume reaches the next play.
    Call("sound_global_volume", {R(0.5)});
    // Lifts the sound's volume back to 1 after the fade, so the gain measured below is 1 times the
    // master volume of 0.5.
    Call("sound_volume", {R(SND_BEEP), R(1)});
    SoundTick();
    Call("sound_play", {R(SND_BEEP)});
    ALfloat gain = 0;
    // nextSource already points past the source just started, so that one is the index before it,
    // with 3 coming before 0.
    alGetSourcef(s->sources[s->nextSource == 0 ? 3 : s->nextSource - 1], AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5f);
    // `room` lives only in this function, so Run_Room must not keep pointing at it after the
    // return.
    Run_Room = saved;
}

TEST_F(LegacySound, AMidiNameStartsTheMp3OfItsNameThroughTheCommandSequence) {
    if (mp3_.empty()) GTEST_SKIP() << "no MP3 encoder at build time";
    // Music volume 0.5 first (the volume of a background sound with a slot is the music's).
    Call("sound_volume", {R(MUS_DIRECT), R(0.5)});
    SoundTick();
    Commands().clear();
    Call("sound_play", {R(MUS_THEME)});
    const std::string path = folder_.Root() + "/theme.mp3";
    // The .mid name has become the .mp3 beside it, with its full path. The music volume of 0.5 is
    // sent last, as 500, because the command counts in thousandths.
    const std::vector<std::string> expected = {
        "open \"" + path + "\" type mpegvideo alias MediaFile1",
        "set MediaFile1 time format milliseconds",
        "set MediaFile1 seek exactly on",
        "play MediaFile1",
        "setaudio MediaFile1 volume to 500",
    };
    // Stops the test if there are fewer than five commands, as the comparison below would
    // otherwise read past the end. Further commands after the fifth are allowed.
    ASSERT_GE(Commands().size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(Commands().begin(), Commands().begin() + 5), expected);
    EXPECT_EQ(SoundHardware::MusicName(), "theme.mp3");
    EXPECT_FALSE(LogCapture::Has("error"));
    EXPECT_GT(PlayFrames(0.3), 0.0f) << "the MP3 decodes and is heard";
    EXPECT_EQ(Call("sound_isplaying", {R(MUS_THEME)}).real, 1);

    // Stopping it by the same name stops and closes it.
    Commands().clear();
    Call("sound_stop", {R(MUS_THEME)});
    const std::vector<std::string> stop = {"status MediaFile1 mode", "seek MediaFile1 to start", "stop MediaFile1",
                                           "close MediaFile1"};
    // The whole list is compared, so a stop sends these four commands and nothing more.
    EXPECT_EQ(Commands(), stop);
    // Back at 0, the numbering gives the next file the alias MediaFile1 again.
    EXPECT_EQ(MP3_MediaFileNumber(), 0);
    Loudest(512);
    EXPECT_EQ(PlayFrames(0.1), 0.0f);

    // A second file while one plays: the first is closed and the new one is MediaFile1 again.
    Call("sound_loop", {R(MUS_THEME)});
    Commands().clear();
    Call("sound_play", {R(MUS_DIRECT)});
    EXPECT_NE(std::find(Commands().begin(), Commands().end(), "close MediaFile1"), Commands().end());
    EXPECT_NE(std::find(Commands().begin(), Commands().end(),
                        "open \"" + folder_.Root() + "/music.mp3\" type mpegvideo alias MediaFile1"),
              Commands().end());
    EXPECT_GT(PlayFrames(0.2), 0.0f);
    // A file that has played to its end is closed by the next stop as well.
    PlayFrames(1.2);
    EXPECT_EQ(Call("sound_isplaying", {R(MUS_DIRECT)}).real, 0);
    Call("sound_stop", {R(MUS_DIRECT)});
    EXPECT_EQ(MP3_MediaFileNumber(), 0);
}

TEST_F(LegacySound, MusicThatDoesNotDecodeOrLiesOutsideTheGameIsRefused) {
    // Opening fails first and playing after it, and each is reported. The sound then counts as not
    // playing, and stopping it does no harm.
    Call("sound_play", {R(MUS_BROKEN)});
    EXPECT_TRUE(LogCapture::Has("error opening mp3 file " + folder_.Root() + "/broken.mp3 - "));
    EXPECT_TRUE(LogCapture::Has("error playing file for "));
    EXPECT_EQ(PlayFrames(0.1), 0.0f);
    EXPECT_EQ(Call("sound_isplaying", {R(MUS_BROKEN)}).real, 0);
    Call("sound_stop", {R(MUS_BROKEN)});

    const std::filesystem::path outside = std::filesystem::path(folder_.Root()).parent_path() / "outside_w46.mp3";
    // An absolute path, a direct step out of the folder, a step out by way of a subfolder, and a
    // quote mark, which would end the quoted path in the open command too early.
    const std::string names[] = {outside.string(), "../outside_w46.mp3", "sub/../../outside_w46.mp3", "the\"name.mp3"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Commands().clear();
        LogCapture::Text().clear();
        MP3_Play(name.c_str(), false);
        EXPECT_TRUE(LogCapture::Has("error opening mp3 file ")) << LogCapture::Text();
        // rfind with position 0 looks only at the start of the text, so this shows that no open
        // command was sent at all.
        for (const std::string& c : Commands()) EXPECT_NE(c.rfind("open", 0), 0u) << c;
        MP3_Stop();
    }
}

namespace {

// A CD drive holding a 12-track disc, its mode and position answers set by the test.
struct FakeDisc {
    // The handler is a static function without an object, so the tests set the disc's answers
    // through this one instance.
    static FakeDisc& Get() {
        static FakeDisc d;
        return d;
    }
    bool present = true;
    std::string mode = "stopped";
    // Track, minutes, seconds and frames: track 2, at 3 minutes 4 seconds and 5 frames.
    std::string position = "02:03:04:05";
    static int32_t Handler(const char* command, char* answer, int32_t length) {
        const FakeDisc& d = Get();
        std::string a;
        const std::string c = command;
        if (c == "status cdaudio media present") a = d.present ? "true" : "false";
        else if (c == "status cdaudio number of tracks") a = "12";
        else if (c == "status cdaudio mode") a = d.mode;
        else if (c == "status cdaudio position") a = d.position;
        else if (c.rfind("status cdaudio length", 0) == 0) a = "183000";
        // Cuts the answer to the caller's buffer and ends it with a zero. A command not listed
        // above leaves the answer empty and still succeeds, as the drive's actions need.
        if (answer && length > 0) std::snprintf(answer, static_cast<size_t>(length), "%s", a.c_str());
        return MCI_OK;
    }
};

// The commands sent after the presence check that starts each CD operation.
std::vector<std::string> AfterPresenceCheck() {
    // Only what comes up to the first check is dropped. An operation that calls another checks
    // again, and that later check stays in the list. Without any check the whole list is returned,
    // so stray commands still show.
    std::vector<std::string> c = Commands();
    auto at = std::find(c.begin(), c.end(), "status cdaudio media present");
    return at == c.end() ? c : std::vector<std::string>(at + 1, c.end());
}

}  // namespace

TEST_F(LegacySound, TheCdRowsSendTheirCommandsAndReadTheAnswers) {
    // No disc: queries answer 0, actions send nothing after the presence check.
    EXPECT_EQ(Call("cd_present", {}).real, 0);
    Commands().clear();
    Call("cd_play", {R(1), R(5)});
    EXPECT_TRUE(AfterPresenceCheck().empty());

    // The disc is shared by the process, so it is set back to its first answers before use.
    FakeDisc::Get() = FakeDisc();
    MCI_SetCDHandler(FakeDisc::Handler);
    EXPECT_EQ(Call("cd_present", {}).real, 1);
    EXPECT_EQ(Call("cd_number", {}).real, 12);
    EXPECT_EQ(Call("cd_track", {}).real, 2);
    // 3 minutes 4 seconds are 184 s, or 184000 ms; the 5 frames are left out.
    EXPECT_EQ(Call("cd_track_position", {}).real, 184000);
    EXPECT_EQ(Call("cd_paused", {}).real, 1) << "a stopped disc counts as paused";
    // Track 13 is past the disc's 12, so the answer is 0 although the handler gives a length for
    // any track.
    EXPECT_EQ(Call("cd_track_length", {R(13)}).real, 0);
    EXPECT_EQ(Call("cd_track_length", {R(3)}).real, 183000);

    struct Case {
        const char* row;
        std::vector<double> args;
        std::string mode, position;
        std::vector<std::string> sent;  // after the first presence check
    };
    // Playing from 3 to 2 sends no play command, as the range is backwards. From 0 to 99 the start
    // is raised to 1, and the end, past track 12, is left out. 125000 ms are 2 minutes 5 seconds,
    // so in track 4 playing goes on from 4:2:5.
    const std::vector<Case> cases = {
        {"cd_play", {3, 2}, "stopped", "", {"set cdaudio time format tmsf wait"}},
        {"cd_play",
         {0, 99},
         "stopped",
         "",
         {"set cdaudio time format tmsf wait", "open cdaudio", "open cdaudio", "status cdaudio media present",
          "status cdaudio number of tracks", "play cdaudio from 1"}},
        {"cd_set_track_position",
         {125000},
         "playing",
         "04:00:10:00",
         {"open cdaudio", "set cdaudio time format tmsf wait", "open cdaudio", "status cdaudio media present",
          "status cdaudio position", "set cdaudio time format tmsf wait", "open cdaudio", "open cdaudio",
          "status cdaudio media present", "status cdaudio mode", "play cdaudio from 4:2:5",
          "set cdaudio time format tmsf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        FakeDisc::Get().mode = c.mode;
        FakeDisc::Get().position = c.position;
        Commands().clear();
        std::vector<Value> args;
        for (double d : c.args) args.push_back(R(d));
        int32_t id = -1;
        // The arguments come from the case as a vector, which Call cannot take, so the function is
        // looked up and run directly. The ASSERT keeps an id of -1 from being used as an index.
        ASSERT_TRUE(Code_Function_Find(c.row, &id));
        Value r;
        g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        EXPECT_EQ(AfterPresenceCheck(), c.sent);
    }
}

// Command text from game code: whatever it holds, an answer or an error, never a crash, and
// nothing that is not a known command reaches a device.
TEST_F(LegacySound, FuzzedCommandTextIsParsedSafely) {
    std::mt19937 random(47);
    const char* pieces[] = {"open", "close", "play", "stop", "status", "set", "setaudio", "seek", "\"", "MediaFile1",
                            "cdaudio", "alias", "volume", "to", "mode", "repeat", " ", "  ", "\"/etc/passwd\"", "x"};
    char answer[20];
    for (int i = 0; i < 400; ++i) {
        std::string command;
        const int n = static_cast<int>(random() % 8);
        for (int k = 0; k < n; ++k) command += std::string(pieces[random() % std::size(pieces)]) + " ";
        // About one command in four ends in an arbitrary byte. If that byte is 0 it merely ends
        // the text, as the command is passed as a C string.
        if (random() % 4 == 0) command += static_cast<char>(random() % 256);
        MCI_SendString(command.c_str(), answer, sizeof answer);
        // Every command, an empty or refused one included, must leave an ended string within the
        // 20 bytes.
        EXPECT_LT(std::strlen(answer), sizeof answer);
    }
    // Some of the random commands may have opened something, so everything is closed before the
    // exact checks below.
    MCI_CloseAll();
    EXPECT_EQ(MCI_SendString(nullptr, answer, sizeof answer), MCIERR_UNRECOGNIZED_COMMAND);
    // A media file outside the game folder is not opened, whoever names it.
    const std::string outside = std::filesystem::path(folder_.Root()).parent_path().string() + "/w47_outside.mp3";
    // Writes a proper MP3 outside the folder, so that the refusal is due to where the file lies
    // and not to a missing or unreadable file.
    if (!mp3_.empty()) std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(mp3_.data()),
                                                                      static_cast<std::streamsize>(mp3_.size()));
    EXPECT_EQ(MCI_SendString(("open \"" + outside + "\" type mpegvideo alias far").c_str(), answer, sizeof answer),
              MCIERR_FILE_NOT_FOUND);
    // The refused open must not have created its alias either.
    EXPECT_EQ(MCI_SendString("status far mode", answer, sizeof answer), MCIERR_INVALID_DEVICE_NAME);
    std::filesystem::remove(outside);
    if (!mp3_.empty()) {
        // The counterpart: the same bytes under a bare name in the game folder do open, and the
        // file stays stopped until it is played.
        EXPECT_EQ(MCI_SendString("open \"music.mp3\" type mpegvideo alias near", answer, sizeof answer), MCI_OK);
        EXPECT_EQ(MCI_SendString("status near mode", answer, sizeof answer), MCI_OK);
        EXPECT_STREQ(answer, "stopped");
    }
    char text[16];
    EXPECT_TRUE(MCI_GetErrorString(MCIERR_FILE_NOT_FOUND, text, sizeof text));
    EXPECT_EQ(std::strlen(text), 15u) << "cut to the buffer";
}
