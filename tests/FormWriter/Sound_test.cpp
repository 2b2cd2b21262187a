// Sounds (SOND entries) and their embedded data (AUDO entries), and the WAV encoder.
#include <gtest/gtest.h>

#include "FormReader.h"
#include "FormWriter.h"

using namespace formwriter;

// The form is built, then each entry is read back through the chunk's table of addresses. The
// empty slot takes index 0, so the first sound is number 1 and the table holds three addresses,
// the first of them zero.
TEST(Sounds, EntriesHoldNineWordsAndEmptySlots) {
    Form f;
    int wav = f.addAudio({.bytes = {1, 2, 3, 4, 5}});
    f.addEmptySlot("SOND");
    int snd = f.addSound({.name = "snd_jump",
                          .flags = SoundKind::Plain,
                          .file = "snd_jump.wav",
                          .effects = 3,
                          .volume = 0.5f,
                          .pitch = 2,
                          .group = 1,
                          .audio = wav});
    f.addSound({.name = "mus_cave", .flags = SoundKind::Streamed, .type = ".ogg", .file = "mus_cave.ogg"});
    EXPECT_EQ(snd, 1);
    Image image = f.build();
    ASSERT_FALSE(image.empty()) << f.error();
    FormReader r(image);
    EXPECT_EQ(r.tags(), (std::vector<std::string>{"GEN8", "SOND", "STRG", "AUDO"}));
    std::vector<uint32_t> entries = r.table(r.at("SOND"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], 0u);
    EXPECT_EQ(r.str(r.word(entries[1], 0)), "snd_jump");
    EXPECT_EQ(r.word(entries[1], 1), 101u);
    EXPECT_EQ(r.str(r.word(entries[1], 2)), ".wav");
    EXPECT_EQ(r.str(r.word(entries[1], 3)), "snd_jump.wav");
    EXPECT_EQ(r.word(entries[1], 4), 3u);
    // f32 takes a byte address where word takes an index, so 20 and 24 are words 5 and 6. The
    // pitch of 2 is stored as a float.
    EXPECT_EQ(r.f32(entries[1] + 20), 0.5f);
    EXPECT_EQ(r.f32(entries[1] + 24), 2.0f);
    EXPECT_EQ(r.iword(entries[1], 7), 1);
    EXPECT_EQ(r.iword(entries[1], 8), 0);
    EXPECT_EQ(r.word(entries[2], 1), 100u);
    // A sound without embedded data holds -1 here, since 0 is a real AUDO index, as the first
    // sound shows.
    EXPECT_EQ(r.iword(entries[2], 8), -1);
    EXPECT_EQ(entries[2] - entries[1], 36u);
}

TEST(Audio, EntriesHoldLengthAndBytesOnFourByteBoundaries) {
    Form f;
    f.addAudio({.bytes = {9, 8, 7}});
    f.addEmptySlot("AUDO");
    f.addAudio({.bytes = {1, 2, 3, 4, 5, 6}, .lengthWord = -5});
    Image image = f.build();
    FormReader r(image);
    std::vector<uint32_t> entries = r.table(r.at("AUDO"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(r.u32(entries[0]), 3u);
    EXPECT_EQ(r.u8(entries[0] + 4), 9);
    EXPECT_EQ(r.u8(entries[0] + 6), 7);
    EXPECT_EQ(entries[1], 0u);
    // The length word and three bytes make 7, padded to 8; the empty slot between takes no room.
    EXPECT_EQ(entries[2], entries[0] + 8);
    // A given lengthWord replaces only the stored length: six bytes are still written, the last at
    // 4 + 5 = 9.
    EXPECT_EQ(r.i32(entries[2]), -5);
    EXPECT_EQ(r.u8(entries[2] + 9), 6);
    // The last entry is padded too, 4 + 6 = 10 becoming 12, and the chunk size counts the padding.
    EXPECT_EQ(r.chunk("AUDO").content + r.chunk("AUDO").size, entries[2] + 12);
}

TEST(Audio, WavHeaderDescribesPcm) {
    Image wav = EncodeWAV(2, 44100, {1, -1, 2, -2});
    ASSERT_EQ(wav.size(), 44u + 8u);
    auto u32 = [&](size_t at) { return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8 | uint32_t(wav[at + 2]) << 16 | uint32_t(wav[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return uint32_t(wav[at]) | uint32_t(wav[at + 1]) << 8; };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own tag and size field: 52 - 8 = 44.
    EXPECT_EQ(u32(4), 44u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 2u);
    EXPECT_EQ(u32(24), 44100u);
    // 44100 frames a second of 2 channels at 2 bytes each make 176400.
    EXPECT_EQ(u32(28), 176400u);
    EXPECT_EQ(u16(32), 4u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(u32(40), 8u);
    EXPECT_EQ(u16(46), 0xFFFFu);  // the second sample, -1
    EXPECT_TRUE(EncodeWAV(2, 44100, {1, 2, 3}).empty());  // not a whole frame
}
