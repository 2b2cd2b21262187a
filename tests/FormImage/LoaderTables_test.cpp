// Each resource chunk's table of entry offsets, read by its loader during the chunk walk: a table
// cut short, a count past the chunk and an entry outside the chunk end the load with the exact
// message of that loader, and an empty slot loads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CorruptMessage.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Form_Image.h"
#include "Files/Font/Font_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "FormWriter.h"

namespace fw = formwriter;

namespace {

uint32_t U32(const fw::Image& image, size_t at) {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
}
void Put(fw::Image& image, size_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }
size_t ChunkContent(const fw::Image& image, const char* tag) {
    for (size_t at = 8; at + 8 <= image.size(); at += 8 + U32(image, at + 4))
        if (std::memcmp(&image[at], tag, 4) == 0) return at + 8;
    return 0;
}

// A game with one of each resource whose chunk starts with an offset table, the first slot of
// each table used.
fw::Form Game(bool newAudio) {
    fw::Form f;
    f.setOptions({.flags = newAudio ? fw::OptionFlag::NewAudio : 0u});
    f.addSprite({.name = "spr", .frames = {-1}});
    f.addBackground({.name = "bg"});
    f.addFont({.name = "fnt", .glyphs = {fw::Glyph{.character = 32}}});
    const int32_t audio = f.addAudio({.bytes = {1, 2, 3, 4}});
    f.addSound({.name = "snd", .audio = audio});
    if (newAudio) f.addAudioGroup("audiogroup_default");
    return f;
}

enum class Damage {
    Truncate,     // the chunk's content cut to 2 bytes
    CountPast,    // the count one more than the chunk holds
    EntryBefore,  // entry 0 just before the chunk
    EntryPast,    // entry 0 starting inside the chunk and running past its end
};

struct TableCase {
    const char* name;
    bool newAudio;
    const char* tag;
    Damage damage;
    uint32_t entrySize;  // the bytes of an entry the loader needs inside the chunk
    uint32_t tail;       // bytes at the chunk's end that are not the table's (the font's code-page map)
    const char* message;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class LoaderTables : public testing::TestWithParam<TableCase> {
protected:
    void SetUp() override {
        Form_SetCorruptHandler(formimagetest::ThrowCorrupt);
        wasNewAudio_ = Audio_IsNewSystem();
        Free();
    }
    void TearDown() override {
        Free();
        Audio_SetNewSystem(wasNewAudio_);
        Form_SetCorruptHandler(nullptr);
    }
    static void Free() {
        Form_FreeResources();
        Sound_Reset();
        g_AudioGroups.Free();
    }
    std::string LoadMessage() {
        return formimagetest::MessageOf([this] { Form_ProcessChunks(image_.data(), image_.size()); });
    }
    fw::Image image_;
    bool wasNewAudio_ = false;
};

TEST_P(LoaderTables, ACorruptTableEndsTheLoadWithTheLoadersMessage) {
    const TableCase& c = GetParam();
    fw::Form form = Game(c.newAudio);
    if (c.damage == Damage::Truncate) form.setChunk(c.tag, fw::Image(2, 0));
    image_ = form.build();
    ASSERT_FALSE(image_.empty()) << form.error();
    const size_t chunk = ChunkContent(image_, c.tag);
    ASSERT_NE(chunk, 0u);
    const size_t end = chunk + U32(image_, chunk - 4) - c.tail;
    switch (c.damage) {
        case Damage::Truncate: break;
        case Damage::CountPast: Put(image_, chunk, uint32_t((end - chunk - 4) / 4 + 1)); break;
        case Damage::EntryBefore: Put(image_, chunk + 4, uint32_t(chunk - 4)); break;
        case Damage::EntryPast: Put(image_, chunk + 4, uint32_t(end - c.entrySize + 4)); break;
    }
    EXPECT_EQ(LoadMessage(), std::string("The data file is corrupt (chunk ") + c.tag + "): " + c.message);
}

// The font chunk ends with its 512-byte code-page map; the sound entries are 36 bytes; an audio
// entry needs its length word.
INSTANTIATE_TEST_SUITE_P(
    Table, LoaderTables,
    testing::Values(
        TableCase{"SpriteTruncated", false, "SPRT", Damage::Truncate, 60, 0, "the sprite table is truncated"},
        TableCase{"SpriteCount", false, "SPRT", Damage::CountPast, 60, 0, "the sprite count runs past the chunk"},
        TableCase{"SpriteBefore", false, "SPRT", Damage::EntryBefore, 60, 0, "a sprite entry lies outside the chunk"},
        TableCase{"SpritePast", false, "SPRT", Damage::EntryPast, 60, 0, "a sprite entry lies outside the chunk"},
        TableCase{"BackgroundTruncated", false, "BGND", Damage::Truncate, 20, 0, "the background table is truncated"},
        TableCase{"BackgroundCount", false, "BGND", Damage::CountPast, 20, 0,
                  "the background count runs past the chunk"},
        TableCase{"BackgroundBefore", false, "BGND", Damage::EntryBefore, 20, 0,
                  "a background entry lies outside the chunk"},
        TableCase{"BackgroundPast", false, "BGND", Damage::EntryPast, 20, 0,
                  "a background entry lies outside the chunk"},
        TableCase{"FontTruncated", false, "FONT", Damage::Truncate, 44, 0,
                  "the font chunk is too short for its code-page map"},
        TableCase{"FontCount", false, "FONT", Damage::CountPast, 44, 512, "the font count runs past the chunk"},
        TableCase{"FontBefore", false, "FONT", Damage::EntryBefore, 44, 512, "a font entry lies outside the chunk"},
        TableCase{"FontIntoTheMap", false, "FONT", Damage::EntryPast, 44, 512, "a font entry lies outside the chunk"},
        TableCase{"SoundTruncated", true, "SOND", Damage::Truncate, 36, 0, "the sound table is truncated"},
        TableCase{"SoundCount", true, "SOND", Damage::CountPast, 36, 0, "the sound count runs past the chunk"},
        TableCase{"SoundBefore", true, "SOND", Damage::EntryBefore, 36, 0, "a sound entry lies outside the chunk"},
        TableCase{"SoundPast", true, "SOND", Damage::EntryPast, 36, 0, "a sound entry lies outside the chunk"},
        TableCase{"OlderSoundTruncated", false, "SOND", Damage::Truncate, 36, 0, "the sound table is truncated"},
        TableCase{"OlderSoundCount", false, "SOND", Damage::CountPast, 36, 0, "the sound count runs past the chunk"},
        TableCase{"OlderSoundBefore", false, "SOND", Damage::EntryBefore, 36, 0,
                  "a sound entry lies outside the chunk"},
        TableCase{"OlderSoundPast", false, "SOND", Damage::EntryPast, 36, 0, "a sound entry lies outside the chunk"},
        TableCase{"AudioTruncated", true, "AUDO", Damage::Truncate, 4, 0, "the audio table is truncated"},
        TableCase{"AudioCount", true, "AUDO", Damage::CountPast, 4, 0, "the audio count runs past the chunk"},
        TableCase{"AudioBefore", true, "AUDO", Damage::EntryBefore, 4, 0, "an audio entry lies outside the chunk"},
        TableCase{"AudioPast", true, "AUDO", Damage::EntryPast, 4, 0, "an audio entry lies outside the chunk"},
        TableCase{"OlderAudioTruncated", false, "AUDO", Damage::Truncate, 4, 0, "the audio table is truncated"},
        TableCase{"OlderAudioCount", false, "AUDO", Damage::CountPast, 4, 0, "the audio count runs past the chunk"},
        TableCase{"OlderAudioBefore", false, "AUDO", Damage::EntryBefore, 4, 0,
                  "an audio entry lies outside the chunk"},
        TableCase{"OlderAudioPast", false, "AUDO", Damage::EntryPast, 4, 0, "an audio entry lies outside the chunk"},
        TableCase{"AudioGroupTruncated", true, "AGRP", Damage::Truncate, 4, 0, "the audio group table is truncated"},
        TableCase{"AudioGroupCount", true, "AGRP", Damage::CountPast, 4, 0,
                  "the audio group count runs past the chunk"}));

// An entry offset of 0 is an empty slot in every one of these tables: the file loads and the
// slot holds nothing.
TEST_F(LoaderTables, EmptySlotsLoad) {
    for (const bool newAudio : {false, true}) {
        fw::Form form = Game(newAudio);
        for (const char* tag : {"SPRT", "BGND", "FONT", "SOND"}) form.addEmptySlot(tag);
        if (newAudio) form.addAudioGroup("audiogroup_second");
        image_ = form.build();
        ASSERT_FALSE(image_.empty()) << form.error();
        // The audio group table's second slot becomes empty as well.
        if (newAudio) Put(image_, ChunkContent(image_, "AGRP") + 8, 0);
        ASSERT_EQ(LoadMessage(), "") << (newAudio ? "new audio" : "older audio");
        EXPECT_TRUE(Sprite_Exists(0));
        EXPECT_FALSE(Sprite_Exists(1));
        EXPECT_TRUE(Background_Exists(0));
        EXPECT_FALSE(Background_Exists(1));
        EXPECT_TRUE(Font_Exists(0));
        EXPECT_FALSE(Font_Exists(1));
        if (newAudio) {
            EXPECT_NE(Audio_GetSound(0), nullptr);
            EXPECT_EQ(Audio_GetSoundCount(), 2);
            EXPECT_EQ(Audio_GetSound(1), nullptr);
            EXPECT_EQ(Audio_GroupCount(), 2);
        } else {
            EXPECT_TRUE(Sound_Exists(0));
            EXPECT_EQ(Sound_Count(), 2);
            EXPECT_FALSE(Sound_Exists(1));
        }
        Free();
    }
}

}  // namespace
