// A game of source text that plays a sound effect and a music track, run by the runner program on
// OpenAL Soft's null output: the music is still playing ten frames on, and nothing is reported.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "AudioFixture.h"
#include "FormWriter.h"
#include "OggFixture.h"
#include "TestProcess.h"

using namespace formwriter;

namespace {

// One game to build and run: newAudio picks both the way its sounds are stored and the script
// functions that play them.
struct GameCase {
    const char* what;
    bool newAudio;
    const char* musicFile;    // copied beside the game from the fixtures, or null
    const char* musicSource;  // the fixture it is copied from
};

// A file that cannot be opened gives an empty image, since the stream iterators are then at their
// end from the start.
formwriter::Image Fixture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return formwriter::Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AudioGame, PlaysAnEffectAndMusicOnTheNullOutput) {
    // This case keeps its music inside game.win, so it needs no file beside the game; the MP3 case
    // does, and exists only in builds that have the fixture.
    std::vector<GameCase> cases = {{"audio engine, compressed music", true, nullptr, nullptr}};
#ifdef MP3_FIXTURE
    cases.push_back({"older interface, MP3 music for theme.mid", false, "theme.mp3", MP3_FIXTURE});
#endif
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        Form f;
        f.setOptions({.flags = c.newAudio ? OptionFlag::NewAudio : 0u});
        // The scripts name sounds by number, so the effect has to be added first, as sound 0, and
        // the music second, as sound 1.
        const int effect = f.addAudio({.bytes = audiotest::Tone(1, 22050, 0.2)});
        f.addSound({.name = "snd_effect", .flags = c.newAudio ? SoundKind::Plain : 0u, .file = "effect.wav", .audio = effect});
        std::string create, check;
        if (c.newAudio) {
            const int music = f.addAudio({.bytes = oggtest::ReadFixture("stereo_3s.ogg")});
            f.addSound({.name = "mus_track", .flags = SoundKind::Compressed, .type = ".ogg", .file = "track.ogg", .audio = music});
            create = "audio_play_sound(0, 1, false); m = audio_play_sound(1, 10, true); n = 0;";
            check = "show_debug_message(audio_is_playing(m));";
        } else {
            // The sound has no audio entry and is called theme.mid, while the file put beside the
            // game is theme.mp3: the runner has to find one by the name of the other.
            f.addSound({.name = "mus_theme", .flags = 1, .type = ".mid", .file = "theme.mid"});
            create = "sound_play(0); sound_loop(1); n = 0;";
            check = "show_debug_message(sound_isplaying(1));";
        }
        // Create starts both sounds and sets n to 0. The tenth step prints whether the music plays
        // and ends the game; as the music loops in both cases, it cannot simply have run out by
        // then.
        const int object = f.addObject(
            {.name = "o_music",
             .events = {{.kind = ev_create, .actions = {}, .sources = {create}},
                        {.kind = ev_step, .actions = {}, .sources = {"n += 1; if (n == 10) { " + check + " game_end(); }"}}}});
        f.addRoom({.name = "room_first", .speed = 30, .instances = {{.x = 0, .y = 0, .object = object}}});
        ASSERT_TRUE(f.write((dir / "game.win").string())) << f.error();
        if (c.musicFile) {
            const formwriter::Image mp3 = Fixture(c.musicSource);
            std::ofstream(dir / c.musicFile, std::ios::binary)
                .write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
        }
        auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win", "-output", "out.txt"}, dir.path(),
                                         {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
                                          "ALSOFT_LOGLEVEL=0"},
                                         60);
        // A failure shows the runner's errors and only the last 3000 characters of its output.
        ASSERT_EQ(r.exitCode, 0) << r.err << "\n" << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
        // The whole file must be this one line, so the query answered 1 and ran once.
        EXPECT_EQ(testsupport::ReadWholeFile(dir / "out.txt"), "1\n") << r.out;
        // An exit code of 0 and the right answer do not rule out a logged error, so both streams
        // are searched.
        for (const char* bad : {"OpenAL error", "AL Error", "ALUT Error", "error opening", "error playing", "No audio device",
                                "Sound does not exist"}) {
            EXPECT_EQ(r.out.find(bad), std::string::npos) << bad << "\n" << r.out;
            EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
        }
    }
}
