// The 135 sound built-ins: their registration order and argument counts, the argument checks and
// roundings of single rows, and the older interface's rows while the audio engine is in use.
#include "AudioEvents.h"
#include "AudioFixture.h"
#include "Core/ValueTestUtil.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

void InitSoundFunctions();

namespace {

// One expected registration: the name and the argument count that the built-in table must hold at
// the same place.
struct Row {
    const char* name;
    int32_t arguments;
};

// In registration order: the older interface (23), CD and MCI (19), the audio engine (31, 32, 30).
const Row kLegacy[] = {
    {"sound_play", 1}, {"sound_loop", 1}, {"sound_stop", 1}, {"sound_stop_all", 0}, {"sound_isplaying", 1},
    {"sound_volume", 2}, {"sound_fade", 3}, {"sound_pan", 2}, {"sound_background_tempo", 1},
    {"sound_global_volume", 1}, {"sound_set_search_directory", 1}, {"sound_effect_set", 2},
    {"sound_effect_chorus", 8}, {"sound_effect_compressor", 7}, {"sound_effect_echo", 6},
    {"sound_effect_flanger", 8}, {"sound_effect_gargle", 3}, {"sound_effect_equalizer", 4},
    {"sound_effect_reverb", 5}, {"sound_3d_set_sound_position", 4}, {"sound_3d_set_sound_velocity", 4},
    {"sound_3d_set_sound_distance", 3}, {"sound_3d_set_sound_cone", 7},
};
const Row kCD[] = {
    {"cd_init", 0}, {"cd_present", 0}, {"cd_number", 0}, {"cd_playing", 0}, {"cd_paused", 0}, {"cd_track", 0},
    {"cd_length", 0}, {"cd_track_length", 1}, {"cd_position", 0}, {"cd_track_position", 0}, {"cd_play", 2},
    {"cd_stop", 0}, {"cd_pause", 0}, {"cd_resume", 0}, {"cd_set_position", 1}, {"cd_set_track_position", 1},
    {"cd_open_door", 0}, {"cd_close_door", 0}, {"MCI_command", 1},
};
const Row kAudio1[] = {
    {"audio_listener_position", 3}, {"audio_listener_velocity", 3}, {"audio_listener_orientation", 6},
    {"audio_emitter_position", 4}, {"audio_emitter_velocity", 4}, {"audio_system", 0}, {"audio_emitter_create", 0},
    {"audio_emitter_free", 1}, {"audio_play_sound", 3}, {"audio_play_sound_on", 4}, {"audio_play_sound_at", 9},
    {"audio_falloff_set_model", 1}, {"audio_stop_sound", 1}, {"audio_pause_sound", 1}, {"audio_resume_sound", 1},
    {"audio_pause_all", 0}, {"audio_resume_all", 0}, {"audio_is_playing", 1}, {"audio_is_paused", 1},
    {"audio_exists", 1}, {"audio_master_gain", 1}, {"audio_emitter_exists", 1}, {"audio_get_type", 1},
    {"audio_emitter_gain", 2}, {"audio_emitter_pitch", 2}, {"audio_emitter_falloff", 4}, {"audio_channel_num", 1},
    {"audio_play_music", 2}, {"audio_stop_music", 0}, {"audio_pause_music", 0}, {"audio_resume_music", 0},
};
const Row kAudio2[] = {
    {"audio_music_is_playing", 0}, {"audio_music_gain", 2}, {"audio_sound_gain", 3}, {"audio_sound_pitch", 2},
    {"audio_stop_all", 0}, {"audio_sound_length", 1}, {"audio_emitter_get_gain", 1}, {"audio_emitter_get_pitch", 1},
    {"audio_emitter_get_x", 1}, {"audio_emitter_get_y", 1}, {"audio_emitter_get_z", 1}, {"audio_emitter_get_vx", 1},
    {"audio_emitter_get_vy", 1}, {"audio_emitter_get_vz", 1}, {"audio_listener_set_position", 4},
    {"audio_listener_set_velocity", 4}, {"audio_listener_set_orientation", 7}, {"audio_listener_get_data", 1},
    {"audio_set_master_gain", 2}, {"audio_get_master_gain", 1}, {"audio_sound_get_gain", 1},
    {"audio_sound_get_pitch", 1}, {"audio_get_name", 1}, {"audio_sound_set_track_position", 2},
    {"audio_sound_get_track_position", 1}, {"audio_group_load", 1}, {"audio_group_unload", 1},
    {"audio_group_is_loaded", 1}, {"audio_group_load_progress", 1}, {"audio_group_name", 1},
    {"audio_group_stop_all", 1}, {"audio_group_set_gain", 3},
};
const Row kAudio3[] = {
    {"audio_create_buffer_sound", 6}, {"audio_free_buffer_sound", 1}, {"audio_create_play_queue", 3},
    {"audio_free_play_queue", 1}, {"audio_queue_sound", 4}, {"audio_start_recording", 1},
    {"audio_stop_recording", 1}, {"audio_get_recorder_count", 0}, {"audio_get_recorder_info", 1},
    {"audio_sound_get_listener_mask", 1}, {"audio_sound_set_listener_mask", 2},
    {"audio_emitter_get_listener_mask", 1}, {"audio_emitter_set_listener_mask", 2}, {"audio_get_listener_mask", 0},
    {"audio_set_listener_mask", 1}, {"audio_get_listener_info", 1}, {"audio_get_listener_count", 0},
    {"audio_create_sync_group", 1}, {"audio_destroy_sync_group", 1}, {"audio_play_in_sync_group", 2},
    {"audio_start_sync_group", 1}, {"audio_pause_sync_group", 1}, {"audio_resume_sync_group", 1},
    {"audio_stop_sync_group", 1}, {"audio_sync_group_get_track_pos", 1}, {"audio_sync_group_debug", 1},
    {"audio_sync_group_is_playing", 1}, {"audio_create_stream", 1}, {"audio_destroy_stream", 1},
    {"audio_debug", 1},
};

// Four plain sounds (ids 0 to 3), for rows that round to a sound id.
formwriter::Form FourSounds() {
    // Each sound gets its own audio entry, tied to it by the index that addAudio returns. The data
    // is plain rather than Ogg, which the sync group test relies on for its refusal.
    formwriter::Form f;
    f.setOptions({.flags = formwriter::OptionFlag::NewAudio});
    for (int i = 0; i < 4; ++i) {
        const int a = f.addAudio({.bytes = audiotest::Tone(1, 22050, 1.0)});
        f.addSound({.name = "snd_" + std::to_string(i), .file = "snd.wav", .audio = a});
    }
    return f;
}

class SoundBuiltins : public audiotest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // The last error is global state. Clearing it before and after each test means that a
        // report found by a test was made by that test.
        ResetErrors();
        InitSoundFunctions();
        Start(FourSounds());
    }
    void TearDown() override {
        ResetErrors();
        AudioTest::TearDown();
    }
    static Value Call(const char* name, std::initializer_list<Value> args) { return audiotest::CallBuiltin(name, args); }
    static Value R(double d) { return audiotest::Real(d); }
    // No error is a null pointer, which a std::string can't be built from, so it becomes an empty
    // text.
    static std::string Reported() { return g_ErrorLast ? g_ErrorLast : ""; }
    static bool ReportedHas(const char* text) { return Reported().find(text) != std::string::npos; }
    audiotest::LogCapture log_;
};

}  // namespace

// Joins the five tables in registration order and compares them row by row with the engine's
// table. The order matters as much as the names: a row that is moved, added or dropped shifts the
// ones after it and fails the comparison.
TEST_F(SoundBuiltins, AllAreRegisteredInTheirOrderWithTheirCounts) {
    std::vector<Row> all;
    all.insert(all.end(), std::begin(kLegacy), std::end(kLegacy));
    all.insert(all.end(), std::begin(kCD), std::end(kCD));
    all.insert(all.end(), std::begin(kAudio1), std::end(kAudio1));
    all.insert(all.end(), std::begin(kAudio2), std::end(kAudio2));
    all.insert(all.end(), std::begin(kAudio3), std::end(kAudio3));
    // The sizes add up to 23 + 19 + 31 + 32 + 30 = 135, the bound of the loop below, so indexing
    // the joined list stays inside it.
    EXPECT_EQ(std::size(kLegacy), 23u);
    EXPECT_EQ(std::size(kCD), 19u);
    EXPECT_EQ(std::size(kAudio1), 31u);
    EXPECT_EQ(std::size(kAudio2), 32u);
    EXPECT_EQ(std::size(kAudio3), 30u);
    // The game's start registers every built-in: the sound rows are one run of 135 in it.
    int32_t first = -1;
    // The sound rows needn't start at index 0, so their place is taken from the first name.
    ASSERT_TRUE(Code_Function_Find("sound_play", &first));
    // Stops the test here if the table is too short, before the loop could read past its end.
    ASSERT_LE(first + 135, g_BuiltinFunctionCount);
    for (int32_t i = 0; i < 135; ++i) {
        const BuiltinFunction& f = g_BuiltinFunctions[first + i];
        EXPECT_STREQ(f.name, all[static_cast<size_t>(i)].name) << i;
        EXPECT_EQ(f.argumentCount, all[static_cast<size_t>(i)].arguments) << all[static_cast<size_t>(i)].name;
    }
    if (first + 135 < g_BuiltinFunctionCount) {
        // rfind with position 0 matches only at the start of the name, so npos means that the next
        // row doesn't begin with "audio_". The check is skipped when the sound rows are the last
        // in the table.
        EXPECT_EQ(std::string(g_BuiltinFunctions[first + 135].name).rfind("audio_", 0), std::string::npos) << "no more";
    }
}

// A wrong argument is reported but isn't fatal, and the rows differ in what they leave behind.
// Some store -1 before they test their arguments, so the caller gets -1; others return with the
// result untouched. Script code can see the difference, so it is fixed here row by row.
TEST_F(SoundBuiltins, ArgumentTestsReportAndKeepTheirFirstResult) {
    Value text;
    Value_SetString(&text, "x");
    struct Case {
        const char* name;
        std::vector<Value> args;
        const char* report;
        double result;  // NaN: no value stored
    };
    // NaN can't be mistaken for a real result, but it is also unequal to itself, so the loop has
    // to look for it with isnan and not with a comparison.
    const double none = std::nan("");
    const std::vector<Case> cases = {
        {"audio_play_sound", {text, R(1), R(0)}, "Illegal argument type", -1},
        {"audio_play_sound", {R(0), R(1)}, "Illegal argument count", -1},
        {"audio_create_buffer_sound", {R(0), text, R(0), R(0), R(0), R(0)}, "Illegal argument type", -1},
        {"audio_create_play_queue", {R(4), R(22050)}, "Illegal argument count", -1},
        {"audio_free_play_queue", {text}, "Illegal argument type", none},
        {"audio_create_stream", {R(5)}, "Illegal argument type", none},
        {"audio_group_set_gain", {R(0), text, R(0)}, "Illegal argument type", none},
        {"audio_create_sync_group", {text}, "Illegal argument type", none},
        {"audio_debug", {text}, "Illegal argument type", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetErrors();
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(c.name, &id));
        Value r;
        // Set beforehand so that a routine which stores nothing can be told from one that stores a
        // number.
        r.kind = VALUE_UNDEFINED;
        // The routine takes a pointer to arguments it may change, while the case is const, so it
        // works on a copy.
        std::vector<Value> args = c.args;
        // Calls the routine straight from the table with the number of arguments the case holds.
        // This is how two arguments reach audio_play_sound, which is registered with three.
        g_BuiltinFunctions[id].routine(&r, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        EXPECT_TRUE(ReportedHas(c.report)) << Reported();
        EXPECT_FALSE(g_ErrorShown) << "not fatal";
        if (std::isnan(c.result)) {
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        } else {
            ASSERT_EQ(r.Kind(), VALUE_REAL);
            EXPECT_EQ(r.real, c.result);
        }
    }
    Value_Free(&text);
    // None of the refused calls may have started a sound on its way out.
    EXPECT_EQ(Audio_GetVoiceCount(), 0);
}

// Ids go to the nearest integer, while listener masks drop their fraction, so the same 2.9 means
// sound 3 in one call and mask 2 in the other. Using one conversion for both would change which
// sound or which listeners a script reaches.
TEST_F(SoundBuiltins, MasksTruncateWhileIdsRound) {
    const int32_t two = static_cast<int32_t>(Call("audio_play_sound", {R(2), R(1), R(1)}).real);
    const int32_t three = static_cast<int32_t>(Call("audio_play_sound", {R(3), R(1), R(1)}).real);
    Call("audio_stop_sound", {R(2.9)});
    // Sounds 2 and 3 both play, so the result shows which one was meant: truncating 2.9 would have
    // stopped sound 2 instead.
    EXPECT_EQ(Audio_FindVoice(three), nullptr) << "2.9 rounds to sound 3";
    EXPECT_NE(Audio_FindVoice(two), nullptr);
    Call("audio_set_listener_mask", {R(2.9)});
    EXPECT_EQ(Call("audio_get_listener_mask", {}).real, 2) << "the mask is truncated";

    // The top bit is set. Read as a signed 32-bit number the mask would come back as -2147483648,
    // so it must be widened to a real as unsigned.
    Audio_SetVoiceListenerMask(two, 0x80000000u);
    EXPECT_EQ(Call("audio_sound_get_listener_mask", {R(two)}).real, 2147483648.0);
    const double e = Call("audio_emitter_create", {}).real;
    // With all bits set, a signed reading would give -1 instead of 4294967295.
    Audio_EmitterSetListenerMask(static_cast<int32_t>(e), 0xffffffffu);
    EXPECT_EQ(Call("audio_emitter_get_listener_mask", {R(e)}).real, 4294967295.0);

    // The sync group's flag: the argument to the nearest integer, then not 0.
    const int32_t still = static_cast<int32_t>(Call("audio_create_sync_group", {R(0.4)}).real);
    const int32_t looping = static_cast<int32_t>(Call("audio_create_sync_group", {R(0.6)}).real);
    ASSERT_GE(still, 0);
    ASSERT_GE(looping, 0);
    EXPECT_FALSE(g_OggAudio.SyncGroup(still)->m_loop);
    EXPECT_TRUE(g_OggAudio.SyncGroup(looping)->m_loop);
    // The group exists but hasn't been started, so the answer is 0.
    EXPECT_EQ(Call("audio_sync_group_is_playing", {R(looping)}).real, 0);
    Call("audio_destroy_sync_group", {R(still)});
    EXPECT_EQ(g_OggAudio.SyncGroup(still), nullptr);
    EXPECT_EQ(Call("audio_play_in_sync_group", {R(looping), R(0)}).real, -1) << "a plain sound";
    EXPECT_TRUE(audiotest::LogCapture::Has("Error: cannot play uncompressed sounds in a sync group\n"));

    // The debug flags round too: 0.6 becomes 1 and switches the voices display on, and 0.4 becomes
    // 0 and clears it.
    Call("audio_debug", {R(0.6)});
    EXPECT_EQ(Audio_DebugOptions(), AUDIO_DEBUG_VOICES);
    Call("audio_debug", {R(0.4)});
    EXPECT_EQ(Audio_DebugOptions(), 0u);
}

// Checks that the rows hand the engine's answers on to the script, mostly for things that don't
// exist, where each row has its own value for "no".
TEST_F(SoundBuiltins, GroupAndRecordingRowsAnswerThroughTheEngine) {
    EXPECT_EQ(Call("audio_group_is_loaded", {R(0)}).real, 1);
    EXPECT_EQ(Call("audio_group_load_progress", {R(0)}).real, 100);
    // The game has no group 1, so the load is refused with 0, while group 0 counts as loaded in
    // full without any request.
    EXPECT_EQ(Call("audio_group_load", {R(1)}).real, 0);
    Value name = Call("audio_group_name", {R(0)});
    ASSERT_EQ(name.Kind(), VALUE_STRING);
    EXPECT_STREQ(name.str, "<undefined>");
    // The name comes back as a string value that the caller has to free.
    Value_Free(&name);
    Call("audio_group_set_gain", {R(0), R(0.5), R(0)});
    // The gain was set on group 0 and is read from the last of the four sounds, so it applied to
    // the group's sounds. With a time of 0 it is there at once, without a tick.
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(3), 0.5f);

    const double q = Call("audio_create_play_queue", {R(4), R(22050), R(0)}).real;
    // The first queue of a fresh engine gets the base id itself.
    EXPECT_EQ(q, AUDIO_QUEUE_BASE);
    EXPECT_EQ(Call("audio_free_play_queue", {R(q)}).real, 1);
    // No buffer sound has been created, so even the first id of that range is unknown and the
    // answer is 0.
    EXPECT_EQ(Call("audio_free_buffer_sound", {R(AUDIO_BUFFER_SOUND_BASE)}).real, 0);
    // This test uses no fake microphone, so the count depends on the machine. Valid indices end at
    // count - 1, so count + 1 is out of range whatever the count is.
    EXPECT_EQ(Call("audio_get_recorder_info", {R(Call("audio_get_recorder_count", {}).real + 1)}).real, -1);
    EXPECT_EQ(Call("audio_destroy_stream", {R(AUDIO_STREAM_BASE)}).real, -1) << "no such stream";
}

// While the audio engine is in use, the old play, loop and volume rows do nothing and report
// nothing: no voice appears, and sound_isplaying leaves its result undefined instead of answering
// 0.
TEST_F(SoundBuiltins, OlderInterfaceRowsWhileTheEngineIsInUse) {
    Call("sound_play", {R(0)});
    Call("sound_loop", {R(0)});
    Call("sound_volume", {R(0), R(0.5)});
    EXPECT_EQ(Reported(), "") << "nothing is reported";
    EXPECT_EQ(Call("sound_isplaying", {R(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Audio_GetVoiceCount(), 0);
    // These three look the sound up all the same.
    for (const char* row : {"sound_3d_set_sound_velocity", "sound_3d_set_sound_distance", "sound_3d_set_sound_cone"}) {
        // Cleared in each round, or the report of the row before would satisfy the check for this
        // one.
        ResetErrors();
        // The rows are registered with 4, 3 and 7 arguments, so seven zeros are enough for each of
        // them.
        Call(row, {R(0), R(0), R(0), R(0), R(0), R(0), R(0)});
        EXPECT_TRUE(ReportedHas("Sound does not exist.")) << row;
        EXPECT_FALSE(g_ErrorShown);
    }
    // No disc in the drive; MCI_command answers its text.
    EXPECT_EQ(Call("cd_present", {}).real, 0);
    EXPECT_EQ(Call("cd_number", {}).real, 0);
    EXPECT_EQ(Call("cd_track_length", {R(1)}).real, 0);
    Value command;
    Value_SetString(&command, "status cdaudio media present");
    // The answer is text even for a yes or no question, so "no disc" reads "false" and not 0.
    Value answer = Call("MCI_command", {command});
    Value_Free(&command);
    ASSERT_EQ(answer.Kind(), VALUE_STRING);
    EXPECT_STREQ(answer.str, "false");
    // Freed before the variable is assigned again, since the next answer would overwrite the only
    // pointer to this string.
    Value_Free(&answer);
    // An argument of the wrong kind still gets a string, an empty one, so a script can treat the
    // result as text without testing its kind.
    answer = Call("MCI_command", {R(3)});
    ASSERT_EQ(answer.Kind(), VALUE_STRING);
    EXPECT_STREQ(answer.str, "") << "a number is no command";
    Value_Free(&answer);
}
