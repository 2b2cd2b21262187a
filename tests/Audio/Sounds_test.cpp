// Sounds from SOND and AUDO: preparation into OpenAL buffers, look-ups, lengths, the game's
// shape of sound table, and chunks that lie about their entries.
#include "AudioFixture.h"

#include "FormImage.h"
#include "LoadImage.h"

using namespace formwriter;
using audiotest::AudioTest;

TEST_F(AudioTest, SoundsPrepareIntoBuffersAndLengthsAreKept) {
    Start(audiotest::ThreeSounds());
    // Valid indexes run from 0 to 3, and the last one holds Ogg data.
    ASSERT_EQ(Audio_GetSoundCount(), 4);
    // OpenAL's name for "no buffer" is 0, so a prepared sound must hold at least 1. The signed
    // cast also makes a stray value such as 0xFFFFFFFF fail, as it becomes -1.
    EXPECT_GE(static_cast<int32_t>(Audio_GetSound(0)->m_buffer), 1);
    EXPECT_GE(static_cast<int32_t>(Audio_GetSound(1)->m_buffer), 1);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(1), 0.5f);
    EXPECT_EQ(Audio_GetSound(2)->m_buffer, 0u) << "a WAV that does not decode leaves no buffer";
    EXPECT_TRUE(Audio_GetSound(3)->IsOgg());
    EXPECT_EQ(Audio_GetSound(3)->m_oggLength, 8u);

    // The counter is read first because the test checks growth, not an absolute value: one query
    // for the first request, none for the repeat.
    const int32_t before = Audio_LengthQueryCount();
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(0), 1.0);
    EXPECT_EQ(Audio_LengthQueryCount(), before + 1);
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(0), 1.0);
    EXPECT_EQ(Audio_LengthQueryCount(), before + 1) << "the second request uses the stored length";
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(1), 0.5);
    // A sound without a buffer and an index outside the table give the same answer, -1, so a
    // caller cannot tell the two apart by length.
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(2), -1.0);
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(99), -1.0);

    // The broken sound plays nothing, but the play still names a voice.
    const int32_t voice = Audio_PlaySimpleSound(2, 10, 0);
    EXPECT_GT(voice, AUDIO_VOICE_BASE);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_EQ(Loudest(), 0);
}

TEST_F(AudioTest, LookUpsByIdAndName) {
    Form f = audiotest::ThreeSounds();
    // The form has to be complete before Start loads it. The new entry gets index 4 and shares its
    // name with sound 1.
    f.addSound({.name = "snd_mono"});  // a second sound of that name: the later index is found
    Start(f);
    EXPECT_EQ(Audio_Find("snd_mono"), 4);
    EXPECT_EQ(Audio_Find("SND_MONO"), -1);
    EXPECT_EQ(Audio_Find("nothing"), -1);
    EXPECT_STREQ(Audio_GetName(0), "snd_stereo");
    // 5 is one past the last index, 4. The three bases begin id ranges in which this test has
    // created nothing, so they must come back as unknown and not be taken for table indexes.
    for (int32_t id : {5, -1, 99999, AUDIO_BUFFER_SOUND_BASE, AUDIO_QUEUE_BASE, AUDIO_STREAM_BASE}) {
        EXPECT_EQ(Audio_GetSound(id), nullptr) << id;
        EXPECT_STREQ(Audio_GetName(id), "<undefined>") << id;
    }
    // Sound 3 is Ogg data and still reports 0, while the streamed entries of
    // GameShapedSoundTableLoads report 1. The type therefore does not tell whether a sound is
    // compressed.
    EXPECT_EQ(Audio_GetType(3), 0);
    EXPECT_EQ(Audio_GetType(7), -1);
    const int32_t voice = Audio_PlaySimpleSound(1, 1, 1);
    // Name and length also accept a voice id and answer for the sound that voice plays, here sound
    // 1.
    EXPECT_STREQ(Audio_GetName(voice), "snd_mono");
    EXPECT_DOUBLE_EQ(Audio_GetSoundLength(voice), 0.5);
}

TEST_F(AudioTest, GameShapedSoundTableLoads) {
    Form f;
    f.setOptions({.flags = OptionFlag::NewAudio});
    const Image wav = audiotest::Tone(1, 22050, 0.01);
    // Streamed entries name a file and carry no audio index. Being added first, they take indexes
    // 0 to 15, and the 152 sounds with audio follow from 16 on, 168 in all.
    for (int i = 0; i < 16; ++i)
        f.addSound({.name = "mfx_" + std::to_string(i), .flags = SoundKind::Streamed, .type = ".ogg",
                    .file = "mfx_" + std::to_string(i) + ".ogg"});
    for (int i = 0; i < 152; ++i) {
        const int a = f.addAudio({.bytes = wav});
        f.addSound({.name = "snd_" + std::to_string(i), .file = "snd_" + std::to_string(i) + ".wav", .audio = a});
    }
    Start(f);
    ASSERT_EQ(Audio_GetSoundCount(), 168);
    int streamed = 0, buffers = 0;
    for (int32_t i = 0; i < 168; ++i) {
        const CAudioSound* s = Audio_GetSound(i);
        // This has to be an ASSERT, since the lines below dereference the record.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_group, 0);
        streamed += s->m_streamed;
        buffers += static_cast<int32_t>(s->m_buffer) >= 1;
    }
    EXPECT_EQ(streamed, 16);
    EXPECT_EQ(buffers, 152);
    EXPECT_EQ(Audio_GetType(0), 1);
    EXPECT_EQ(Audio_GetType(16), 0);
}

TEST_F(AudioTest, EmptySlotsAndTheOlderSoundInterface) {
    Form f = audiotest::ThreeSounds();
    // The empty slot still takes index 4 and is counted, but has no record. Playing it answers 0,
    // whereas the same call with the system off answers -1.
    f.addEmptySlot("SOND");
    Start(f);
    EXPECT_EQ(Audio_GetSoundCount(), 5);
    EXPECT_EQ(Audio_GetSound(4), nullptr);
    EXPECT_EQ(Audio_PlaySimpleSound(4, 1, 0), 0);
    // A second form is loaded further down, so the first run is taken down before it: the sounds,
    // then the form they came from.
    Sound_Shutdown();
    Form_Free();

    // Without the new audio system the engine reads no sounds and answers neutrally.
    Form old = audiotest::ThreeSounds();
    // Empty options drop the NewAudio flag, while the sounds themselves stay in the form.
    old.setOptions({});
    Start(old);
    EXPECT_EQ(Audio_GetSoundCount(), 0);
    EXPECT_EQ(Audio_PlaySimpleSound(0, 1, 0), -1);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
}

// A sound table or audio table whose entries lie outside their chunk is a corrupt file.
struct CorruptSoundCase {
    const char* name;
    // A case either patches the built image or changes the form. The test finds out which by
    // looking whether the image changed, so a case must do one of the two.
    void (*breakIt)(Form&, Image&);
    // A regular expression, matched against what the exiting child process writes to stderr.
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Failures then show the case name instead of raw bytes.
void PrintTo(const CorruptSoundCase& c, std::ostream* os) { *os << c.name; }

class CorruptSounds : public testing::TestWithParam<CorruptSoundCase> {};

TEST_P(CorruptSounds, ExitWithCodeOne) {
    const CorruptSoundCase& c = GetParam();
    Form f = audiotest::ThreeSounds();
    Image probe = f.build();
    Image image = probe;
    c.breakIt(f, image);
    // An unchanged image means the case edited the form, so it is built again. A patch that wrote
    // the value already there would end up here too.
    if (image == probe) image = f.build();
    ASSERT_FALSE(image.empty()) << f.error();
    EXPECT_EXIT(testsupport::LoadImageAndExit(image), testing::ExitedWithCode(1), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CorruptSounds,
    testing::Values(
        CorruptSoundCase{"SoundEntryPastChunk",
                         [](Form&, Image& i) {
                             // Word 0 holds the count, so word 1 is the first entry's offset.
                             // Eight bytes before the end is still inside the image, so a check
                             // against the file size alone would let it pass.
                             SetChunkWord(i, "SOND", 1, static_cast<uint32_t>(i.size() - 8));
                         },
                         "chunk SOND.*outside the chunk"},
        CorruptSoundCase{"SoundCountPastChunk", [](Form&, Image& i) { SetChunkWord(i, "SOND", 0, 1000000); },
                         "chunk SOND.*count runs past"},
        CorruptSoundCase{"AudioEntryPastChunk",
                         [](Form&, Image& i) { SetChunkWord(i, "AUDO", 2, static_cast<uint32_t>(i.size() + 64)); },
                         "chunk AUDO.*outside the chunk"},
        CorruptSoundCase{"NegativeAudioLength",
                         [](Form& f, Image&) {
                             // The new blob is the fifth, index 4, which the sound refers to. Its
                             // length word claims -8 although four bytes are stored.
                             f = audiotest::ThreeSounds();
                             f.addAudio({.bytes = {1, 2, 3, 4}, .lengthWord = -8});
                             f.addSound({.name = "snd_negative", .audio = 4});
                         },
                         "chunk AUDO.*negative length"},
        CorruptSoundCase{"AudioLengthPastChunk",
                         [](Form& f, Image&) {
                             f = audiotest::ThreeSounds();
                             // The length word claims 1048576 bytes where four are stored.
                             f.addAudio({.bytes = {1, 2, 3, 4}, .lengthWord = 1 << 20});
                             f.addSound({.name = "snd_long", .audio = 4});
                         },
                         "chunk AUDO.*runs past the chunk"}));
