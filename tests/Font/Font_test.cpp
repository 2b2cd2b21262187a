// The font table: FONT chunk fields and the code-page map, names, growth,
// deletion, corrupt chunks, sprite fonts.
#include <fstream>
#include <random>

#include "FontFixture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "TestProcess.h"

using namespace fonttest;

namespace {

using gfx_font = FontTest;

// The image offset of the first FONT entry.
size_t entryOf(const fw::Image& image, size_t font) { return U32(image, font + 4); }

// Glyph i of a font (in character order).
const FontGlyph* GlyphAt(const CFontTW* f, int i) { return f->m_ppGlyphs[i]; }

// Each field gets a value of its own, so one read from a neighbouring offset shows up as a wrong
// number. The 224 glyphs expected are 255 - 32 + 1.
TEST_F(gfx_font, ChunkFieldsAndTheSpaceGlyphInPlace) {
    const int page = form_.addPageEntry({.sourceX = 100, .sourceY = 200, .sourceWidth = 256, .sourceHeight = 128});
    auto glyphs = Glyphs(32, 255, 6, 10, [](fw::Glyph& g) {
        // The whole record is replaced, so none of the defaults (x = 0, 6 wide, 10 high) can pass
        // for a value read from the file.
        if (g.character == 32) g = {.character = 32, .x = 160, .y = 66, .width = 3, .height = 12, .shift = 3, .offset = 0};
        if (g.character == 'j') g.height = 14, g.offset = -1, g.kerning = {0x00010002u, 0x00030004u};
    });
    form_.addFont({.name = "fnt_small", .typeface = "Arial", .size = 8, .bold = true, .italic = false, .first = 32,
                   .last = 255, .page = page, .xscale = 2, .yscale = 0.5f, .glyphs = glyphs});
    Load();
    ASSERT_EQ(Font_GetCount(), 1);
    CFontTW* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(Font_GetName(0), "fnt_small");
    EXPECT_STREQ(f->GetName(), "Arial");
    EXPECT_EQ(f->GetSize(), 8);
    EXPECT_TRUE(f->GetBold());
    EXPECT_FALSE(f->GetItalic());
    EXPECT_EQ(f->GetFirst(), 32);
    EXPECT_EQ(f->GetLast(), 255);
    EXPECT_FLOAT_EQ(f->m_xScale, 2.0f);
    EXPECT_FLOAT_EQ(f->m_yScale, 0.5f);
    EXPECT_EQ(f->m_glyphCount, 224);
    EXPECT_EQ(f->m_lineHeight, 14);  // the tallest glyph
    EXPECT_EQ(f->m_sprite, -1);
    EXPECT_FLOAT_EQ(f->m_texelInset, 0.5f);
    // The sheet is the TPAG record itself, in the loaded image.
    const size_t tpag = ChunkContent(image_, "TPAG");
    // The chunk's content starts with a count, so the word at +4 is the image offset of page
    // record 0. Equal pointers prove that the font refers to the image and holds no copy of the
    // record, which is why image_ must outlive the font.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(f->m_pTPE), image_.data() + U32(image_, tpag + 4));

    const FontGlyph* space = f->FindGlyph(32);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->character, 32);
    EXPECT_EQ(space->x, 160);
    EXPECT_EQ(space->y, 66);
    EXPECT_EQ(space->width, 3);
    EXPECT_EQ(space->height, 12);
    EXPECT_EQ(space->shift, 3);
    EXPECT_EQ(space->offset, 0);
    EXPECT_EQ(space->kerning, 0);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(space), image_.data());
    EXPECT_LT(reinterpret_cast<const uint8_t*>(space), image_.data() + image_.size());
    // Kerning pairs follow a record and are skipped over.
    const FontGlyph* j = f->FindGlyph('j');
    ASSERT_NE(j, nullptr);
    // The field holds the number of pairs that follow the record, not their values.
    EXPECT_EQ(j->kerning, 2);
    EXPECT_EQ(j->offset, -1);
    // "k" comes right after the longer record of "j"; its x is 10 * (107 - 32) = 750.
    EXPECT_EQ(f->FindGlyph('k')->x, 10 * ('k' - 32));
    // 31 and 256 lie one step outside the range on either side. A lookup there gives null, while
    // GetShift turns the same miss into a width of 0.
    EXPECT_EQ(f->FindGlyph(31), nullptr);
    EXPECT_EQ(f->FindGlyph(256), nullptr);
    EXPECT_EQ(f->GetShift(256), 0);
    // Text is 16-bit codes ended by a 0. The 256 has no glyph and must neither stop the measuring
    // nor add to it: 6 + 0 + 3 = 9.
    const uint16_t text[] = {'a', 256, ' ', 0};
    EXPECT_EQ(f->TextWidth(text), 6 + 0 + 3);
    EXPECT_EQ(f->TextWidth(nullptr), 0);
    // Without text the height is still that of one line, while the width is 0.
    EXPECT_EQ(f->TextHeight(nullptr), 14);
}

TEST_F(gfx_font, CodePageMapIsTheLast512Bytes) {
    form_.addFont({.name = "f", .glyphs = Glyphs(32, 40, 4, 4)});
    Load();
    EXPECT_EQ(Font_CodePage(0), 0);
    EXPECT_EQ(Font_CodePage(65), 65);
    EXPECT_EQ(Font_CodePage(127), 127);
    // The writer's default map keeps 0 to 127 as they are and gives "?" from 128 on; both sides of
    // that border are checked.
    EXPECT_EQ(Font_CodePage(128), '?');
    EXPECT_EQ(Font_CodePage(255), '?');

    auto map = fw::DefaultCodePage();
    // Code 200 now maps to itself instead of "?", and 65 to 913. The second change shows that
    // codes below 128 go through the map as well.
    map[200] = 0x00C8;
    map[65] = 0x0391;  // a Greek capital alpha for "A"
    fw::Form other;
    other.addFont({.name = "g", .glyphs = Glyphs(32, 40, 4, 4)});
    other.setCodePage(map);
    image_ = other.build();
    Form_ProcessChunks(image_.data(), image_.size());
    EXPECT_EQ(Font_CodePage(200), 0x00C8);
    EXPECT_EQ(Font_CodePage(65), 0x0391);
}

TEST_F(gfx_font, EmptySlotsNamesAndDeletion) {
    form_.addFont({.name = "title", .typeface = "A", .glyphs = Glyphs(32, 40, 4, 4)});
    // An empty slot still takes an index, so "body" is font 2 and the second "title" font 3.
    form_.addEmptySlot("FONT");
    form_.addFont({.name = "body", .glyphs = Glyphs(32, 40, 4, 4)});
    form_.addFont({.name = "title", .typeface = "B", .glyphs = Glyphs(32, 40, 4, 4)});
    Load();
    ASSERT_EQ(Font_GetCount(), 4);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_FALSE(Font_Exists(-1));
    EXPECT_FALSE(Font_Exists(4));
    EXPECT_EQ(Font_Get(1), nullptr);
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_STREQ(Font_GetName(99), "<undefined>");
    EXPECT_EQ(Font_Get(2)->GetName(), nullptr);  // no typeface
    // Two slots of one name: the lower index; names are compared exactly.
    EXPECT_EQ(Font_Find("title"), 0);
    EXPECT_EQ(Font_Find("Title"), -1);
    EXPECT_EQ(Font_Find("body"), 2);
    EXPECT_EQ(Font_Find(nullptr), -1);

    // Only the first call finds a font to delete. The repeat and slot 1, which never held one,
    // both give false.
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(1));
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    // The name must lead on to the next slot that bears it. Forgetting "title" together with slot
    // 0 would hide font 3, which is still alive.
    EXPECT_EQ(Font_Find("title"), 3);
    EXPECT_TRUE(Font_Delete(3));
    EXPECT_EQ(Font_Find("title"), -1);
    // Deleted slots are never reused.
    EXPECT_EQ(Font_AddSpriteExt(-1, "A", false, 0), 4);
}

TEST_F(gfx_font, TheTableGrowsByFiveAndNamesNewFonts) {
    for (int i = 0; i < 4; ++i) form_.addFont({.name = "f" + std::to_string(i), .glyphs = Glyphs(32, 33, 4, 4)});
    Load();
    // Loading makes the table exactly as large as the chunk's slot count, so the very next font
    // has to grow it: 4 + 5 = 9.
    EXPECT_EQ(Font_GetCapacity(), 4);
    const int32_t added = Font_Add("no_such_font.ttf", 12, false, false, 32, 128);
    EXPECT_EQ(added, 4);
    EXPECT_EQ(Font_GetCapacity(), 9);
    // The number in the name is the slot's index, not a count of added fonts: the first one added
    // here is already number 4.
    EXPECT_STREQ(Font_GetName(4), "__newfont4");
    EXPECT_EQ(Font_Find("__newfont4"), 4);
    // A font file that is nowhere gives an empty font, logged.
    EXPECT_NE(Log().find("FreeType :: unable to find font file no_such_font.ttf\n"), std::string::npos);
    const CFontTW* f = Font_Get(4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_glyphCount, 0);
    EXPECT_EQ(f->m_lineHeight, 0);
    EXPECT_EQ(f->m_texture, -1);
    // A sprite index of -1 gives a font without glyphs that still takes a slot. Fonts 5 to 8 fill
    // the capacity of 9, and font 9 forces the step to 14.
    for (int i = 5; i < 10; ++i) EXPECT_EQ(Font_AddSpriteExt(-1, "x", false, 0), i);
    EXPECT_EQ(Font_GetCapacity(), 14);
    EXPECT_STREQ(Font_GetName(9), "__newfont9");
}

// Twenty thousand fonts added one at a time: the capacity keeps its steps of
// five and every new font is found by its name.
TEST_F(gfx_font, ThousandsOfAddedFontsKeepTheStepsAndTheirNames) {
    form_.addFont({.name = "f0", .glyphs = Glyphs(32, 33, 4, 4)});
    Load();
    for (int i = 1; i <= 20000; ++i) {
        // ASSERT rather than EXPECT: after one wrong index each later round would fail too and
        // bury the first message.
        ASSERT_EQ(Font_AddSpriteExt(-1, "x", false, 0), i);
        // One slot comes from the file, then a block of five for each five fonts begun: i = 1
        // gives 6, i = 5 still 6, i = 6 gives 11.
        ASSERT_EQ(Font_GetCapacity(), 1 + 5 * ((i + 4) / 5));
        ASSERT_EQ(Font_Find(("__newfont" + std::to_string(i)).c_str()), i);
    }
    EXPECT_EQ(Font_Find("f0"), 0);
    EXPECT_STREQ(Font_GetName(20000), "__newfont20000");
}

TEST_F(gfx_font, ReplaceKeepsTheNameAndRefusesOutOfRange) {
    form_.addFont({.name = "keep", .glyphs = Glyphs(32, 33, 4, 4)});
    Load();
    // Slot 0 is the only one, so 1, -1 and 5 are out of range. Replacing never adds a slot.
    EXPECT_FALSE(Font_Replace(1, "x.ttf", 10, false, false, 0, 300));
    EXPECT_FALSE(Font_Replace(-1, "x.ttf", 10, false, false, 0, 300));
    EXPECT_FALSE(Font_ReplaceSpriteExt(5, 0, "A", false, 0));
    ASSERT_TRUE(Font_Replace(0, "x.ttf", 10, true, true, -5, 300));
    EXPECT_STREQ(Font_GetName(0), "keep");
    EXPECT_EQ(Font_Find("keep"), 0);
    const CFontTW* f = Font_Get(0);
    // Two names are in play: the slot's own name stays "keep", while the font's typeface becomes
    // the file name passed in.
    EXPECT_STREQ(f->GetName(), "x.ttf");
    EXPECT_EQ(f->GetFirst(), 0);   // max(first, 0)
    EXPECT_EQ(f->GetLast(), 255);  // min(last, 255)
    EXPECT_TRUE(f->GetBold());
    EXPECT_TRUE(f->GetItalic());
}

// A corrupt FONT chunk ends the load with the chunk named.
TEST_F(gfx_font, CorruptChunksAreRefused) {
    // `damage` edits the image in place; `font` is the offset of the chunk's content and `size`
    // its length. The lambdas must capture nothing, or they would not convert to this plain
    // function pointer.
    struct Case {
        const char* what;
        void (*damage)(fw::Image& image, size_t font, size_t size);
    };
    const Case cases[] = {
        {"too short for its code-page map", [](fw::Image& im, size_t font, size_t) {
             // The first word of the chunk is the font count. 65535 entries would need 262140
             // bytes of offsets, far more than this chunk has.
             uint32_t n = 0xFFFF;
             std::memcpy(&im[font], &n, 4);
         }},
        {"entry outside", [](fw::Image& im, size_t font, size_t size) {
             // The entry would start 8 bytes before the code-page map. Its fields reach beyond
             // +44, so it would run into the map.
             uint32_t at = uint32_t(font + size - 512 - 8);
             std::memcpy(&im[font + 4], &at, 4);
         }},
        {"glyph count", [](fw::Image& im, size_t font, size_t) {
             // The count at +40 stays positive as a signed number, but at 4 bytes for each glyph
             // offset it asks for 1 GiB. A check that only looks for negative counts would let it
             // through.
             int32_t n = 0x10000000;
             std::memcpy(&im[entryOf(im, font) + 40], &n, 4);
         }},
        {"glyph record outside", [](fw::Image& im, size_t font, size_t) {
             // The offset itself lies inside the image, but only 4 bytes remain there, fewer than
             // a glyph record takes. The end of a record has to be checked, not just its start.
             uint32_t at = uint32_t(im.size() - 4);
             std::memcpy(&im[entryOf(im, font) + 44], &at, 4);
         }},
        {"glyph record odd", [](fw::Image& im, size_t font, size_t) {
             // Records are used in place, so an odd offset would mean misaligned reads of their
             // 16-bit fields, even though the record lies wholly inside the image.
             uint32_t at = U32(im, entryOf(im, font) + 44) + 1;
             std::memcpy(&im[entryOf(im, font) + 44], &at, 4);
         }},
        {"page entry outside", [](fw::Image& im, size_t font, size_t) {
             // Here too the start is inside the image and the end is not: a page record is longer
             // than the 10 bytes left. The word at +28 is the font's page offset.
             uint32_t at = uint32_t(im.size() - 10);
             std::memcpy(&im[entryOf(im, font) + 28], &at, 4);
         }},
        {"name", [](fw::Image& im, size_t font, size_t) {
             uint32_t at = uint32_t(im.size() + 100);
             std::memcpy(&im[entryOf(im, font)], &at, 4);
         }},
    };
    form_.addPageEntry({.sourceWidth = 8});
    form_.addFont({.name = "f", .page = 0, .glyphs = Glyphs(32, 40, 4, 4)});
    Build();
    // Each case starts again from this copy. Otherwise the damage would add up, and a later case
    // could pass on an earlier one's error.
    const fw::Image good = image_;
    const size_t font = ChunkContent(good, "FONT");
    // The chunk's length is stored in the 4 bytes just before its content.
    const size_t size = U32(good, font - 4);
    for (const Case& c : cases) {
        image_ = good;
        c.damage(image_, font, size);
        const std::string message = LoadMessage();
        EXPECT_NE(message.find("The data file is corrupt (chunk FONT)"), std::string::npos) << c.what << ": " << message;
        // A load that threw may have left part of its tables behind. They are freed while the
        // image they may point into still exists, before the next case overwrites it.
        Form_FreeResources();
    }
    // A chunk with no room for the map.
    fw::Form small;
    // The zeros give a font count of 0, so no entry is at fault: 100 bytes simply cannot hold the
    // 512 of the map.
    small.setChunk("FONT", fw::Image(100, 0));
    image_ = small.build();
    EXPECT_NE(LoadMessage().find("(chunk FONT)"), std::string::npos);
}

// A glyph offset of 0 is no glyph: the array holds only records, so every
// lookup meets one.
TEST_F(gfx_font, EmptyGlyphOffsetsAreLeftOut) {
    std::vector<std::optional<fw::Glyph>> glyphs = Glyphs(65, 69, 4, 4);
    // Indices 1 and 3 are "B" and "D". A reset glyph is written as offset 0 but keeps its place in
    // the file's table, so that table has five entries for three glyphs.
    glyphs[1].reset();
    glyphs[3].reset();
    form_.addFont({.name = "holes", .first = 65, .last = 69, .glyphs = glyphs});
    Load();
    CFontTW* f = Font_Get(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_glyphCount, 3);
    // The codes 60 to 74 cover both holes and both sides of the range, so a search that steps past
    // either end of the three-entry array would show.
    for (uint16_t c = 60; c < 75; ++c) EXPECT_EQ(f->FindGlyph(c) != nullptr, c == 'A' || c == 'C' || c == 'E') << c;
    const uint16_t text[] = {'A', 'B', 'C', 'D', 'E', 0};
    EXPECT_EQ(f->TextWidth(text), 12);  // the missing ones measure 0
}

// The runner itself on a data file whose font points its glyph table past the
// chunk: the message and exit code 1.
TEST_F(gfx_font, TheRunnerEndsWithOneOnACorruptFontChunk) {
    form_.addPageEntry({.sourceWidth = 8});
    form_.addFont({.name = "f", .page = 0, .glyphs = Glyphs(32, 40, 4, 4)});
    form_.addRoom({.name = "room0"});
    Build();
    const size_t font = ChunkContent(image_, "FONT");
    const int32_t n = 0x10000000;
    std::memcpy(&image_[entryOf(image_, font) + 40], &n, 4);
    testsupport::TempDir dir;
    {
        // The inner scope closes the stream, so the whole file is on disk before the runner opens
        // it.
        std::ofstream out(dir / "game.win", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image_.data()), std::streamsize(image_.size()));
    }
    // The game file is named relative to the directory the process starts in. The SDL drivers
    // chosen need neither a display nor a sound device.
    const auto r = testsupport::RunProcess({RUNNER_BINARY, "-game", "game.win", "-headless"}, dir.path(),
                                           {"CI=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 60);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    // Both output streams are searched, so the test does not depend on which one carries the
    // message.
    EXPECT_NE((r.out + r.err).find("The data file is corrupt (chunk FONT)"), std::string::npos) << r.out << r.err;
}

TEST_F(gfx_font, FlippedAndTruncatedFontChunksNeverCrash) {
    form_.addPageEntry({.sourceWidth = 8});
    form_.addFont({.name = "a", .typeface = "A", .page = 0, .glyphs = Glyphs(32, 60, 4, 9)});
    form_.addEmptySlot("FONT");
    // Between them the slots cover the different shapes of entry: a font with typeface and page,
    // an empty slot, and a font with neither but with kerning pairs.
    form_.addFont({.name = "b", .glyphs = Glyphs(65, 70, 5, 5, [](fw::Glyph& g) { g.kerning = {1, 2}; })});
    Build();
    const fw::Image base = image_;
    const size_t font = ChunkContent(base, "FONT");
    const size_t size = U32(base, font - 4);
    // The fixed seed gives the same rounds on each run, so a failing one can be repeated.
    std::mt19937 random(17);
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        if (round % 5 == 0) {
            // Truncation works on a copy because form_ has to stay whole for the later rounds. The
            // new length runs from 0 to size - 1.
            fw::Form cut = form_;
            cut.truncateChunk("FONT", uint32_t(random() % size));
            image_ = cut.build();
        } else {
            image_ = base;
            // One to three flips, since % binds before +. Each changes a single bit within the
            // chunk's content.
            for (int f = 0; f < 1 + round % 3; ++f)
                image_[font + random() % size] ^= static_cast<uint8_t>(1u << (random() % 8));
            if (round % 5 == 4) {
                // Values just below the largest signed 32-bit number: adding a record size or
                // multiplying by 4 overflows 32-bit arithmetic, so a bounds check done that way
                // would wrongly pass.
                const uint32_t big = 0x7FFFFF00u + random() % 256;
                std::memcpy(&image_[font + 4 * (random() % (size / 4))], &big, 4);
            }
        }
        // A round may load without complaint, as a flipped bit in a glyph's width is still valid
        // data. Only the total is checked, to prove that refusals happen at all.
        if (!LoadMessage().empty()) ++refused;
        // Whatever loaded answers lookups and measures.
        for (int32_t i = 0; i < Font_GetCount(); ++i) {
            // This runs after refused loads too, so whatever a broken-off load leaves in the table
            // must be usable as well.
            CFontTW* f = Font_Get(i);
            if (!f) continue;
            // The space and code 50 belong to font "a", "A" and "B" to font "b", so each font
            // meets both hits and misses.
            const uint16_t text[] = {'A', 'B', ' ', 50, 0};
            (void)f->TextWidth(text);
            (void)Font_GetName(i);
        }
        Form_FreeResources();
    }
    EXPECT_GT(refused, 0);
}

// ---- Sprite fonts -------------------------------------------------------------------

class SpriteFontTest : public FontTest {
protected:
    // Sprite 0: 5 frames of 16x20 whose drawn pixels span target x = i, width
    // 4 + 2i; sprite 1: 3 frames without page entries.
    void SetUp() override {
        // The base comes first: it installs the handler and empties the resource tables that
        // Load() fills at the end.
        FontTest::SetUp();
        std::vector<int32_t> frames;
        for (int i = 0; i < 5; ++i)
            frames.push_back(form_.addPageEntry({.sourceWidth = int16_t(4 + 2 * i), .sourceHeight = 20,
                                                 .targetX = int16_t(i), .targetWidth = int16_t(4 + 2 * i),
                                                 .targetHeight = 20, .boundingWidth = 16, .boundingHeight = 20}));
        form_.addSprite({.name = "s5", .width = 16, .height = 20, .frames = frames});
        // A frame of -1 has no page entry and so no drawn bounds to measure.
        form_.addSprite({.name = "s3", .width = 8, .height = 9, .frames = {-1, -1, -1}});
        form_.addFont({.name = "map", .glyphs = Glyphs(32, 33, 4, 4)});  // for the code-page map
        Load();
    }
};
using gfx_font_sprite = SpriteFontTest;

std::u16string Characters(const CFontTW* f) {
    // Glyphs are kept in character order, not in the order of the string given, so a space comes
    // out first in the results below.
    std::u16string s;
    for (int i = 0; i < f->m_glyphCount; ++i) s.push_back(char16_t(GlyphAt(f, i)->character));
    return s;
}

TEST_F(gfx_font_sprite, ThreeCharactersOnFiveFramesAddASpace) {
    const int32_t index = Font_AddSpriteExt(0, "ABC", true, 1);
    CFontTW* f = Font_Get(index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_glyphCount, 4);
    EXPECT_EQ(Characters(f), u" ABC");
    EXPECT_EQ(f->GetFirst(), 32);
    // 36 is 32 plus the four glyphs, not the code of the last character: "C" is 67. FindGlyph
    // still has to find "C", so this value must not limit the lookup.
    EXPECT_EQ(f->GetLast(), 36);
    EXPECT_EQ(f->m_sprite, 0);
    EXPECT_EQ(f->m_lineHeight, 20);
    EXPECT_EQ(f->GetName(), nullptr);
    // Proportional: shift = drawn width + separation, offset = -target x; the
    // glyph's width field is the frame it draws.
    const FontGlyph* c = f->FindGlyph('C');
    // "C" is the third character and draws frame 2, which is 4 + 2 * 2 = 8 pixels wide and starts
    // at target x = 2. That gives the shift of 9 and the offset of -2 below.
    EXPECT_EQ(c->width, 2);
    EXPECT_EQ(c->height, 20);
    EXPECT_EQ(c->shift, 8 + 1);
    EXPECT_EQ(c->offset, -2);
    EXPECT_EQ(f->FindGlyph('A')->shift, 4 + 1);
    // The added space is as wide as the widest glyph.
    EXPECT_EQ(f->FindGlyph(' ')->shift, 9);
    EXPECT_EQ(f->FindGlyph(' ')->width, 3);
}

TEST_F(gfx_font_sprite, MonospacedAndCutToTheFrameCount) {
    CFontTW* f = Font_Get(Font_AddSpriteExt(1, "ABCDEFGHIJ", false, 2));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Characters(f), u" ABC");  // three frames, and the space
    for (char16_t ch : {u'A', u'B', u'C', u' '}) {
        // Without proportional spacing each glyph advances by the sprite's full width of 8 plus
        // the separation of 2.
        EXPECT_EQ(f->FindGlyph(ch)->shift, 8 + 2);
        EXPECT_EQ(f->FindGlyph(ch)->offset, 0);
    }
    // A space of the string's own is a glyph; one beyond the cut leaves none.
    CFontTW* own = Font_Get(Font_AddSpriteExt(1, "A B", false, 0));
    EXPECT_EQ(Characters(own), u" AB");
    EXPECT_EQ(own->FindGlyph(' ')->width, 1);  // drawn by frame 1
    // The space is the fourth character and falls to the cut at three frames. None is added in its
    // place, because the string as given did contain one.
    CFontTW* beyond = Font_Get(Font_AddSpriteExt(1, "ABC D", false, 0));
    EXPECT_EQ(Characters(beyond), u"ABC");
    EXPECT_EQ(beyond->FindGlyph(' '), nullptr);
}

TEST_F(gfx_font_sprite, FirstCodeGoesThroughTheCodePageMap) {
    CFontTW* f = Font_Get(Font_AddSprite(1, 65, false, 0));
    EXPECT_EQ(Characters(f), u" ABC");
    EXPECT_EQ(f->FindGlyph('A')->width, 0);
    EXPECT_EQ(f->FindGlyph('C')->width, 2);
    // Bytes above 127 map to "?" in this map; past 255 the code is taken as it is.
    CFontTW* high = Font_Get(Font_AddSprite(1, 127, false, 0));
    // Codes 127, 128 and 129 become 0x7F, "?" and "?". Sorting moves the two "?" (63) ahead of
    // 0x7F, and both stay although they are equal.
    EXPECT_EQ(Characters(high), u" ??\x7F");
    CFontTW* past = Font_Get(Font_AddSprite(1, 300, false, 0));
    EXPECT_EQ(Characters(past), u" \u012C\u012D\u012E");
    // Replace takes the codes themselves.
    ASSERT_TRUE(Font_ReplaceSprite(0, 1, 200, false, 0));
    EXPECT_EQ(Characters(Font_Get(0)), u" \u00C8\u00C9\u00CA");
    EXPECT_STREQ(Font_GetName(0), "map");
}

TEST_F(gfx_font_sprite, AMissingSpriteGivesAnEmptyFont) {
    CFontTW* f = Font_Get(Font_AddSpriteExt(7, "ABC", true, 0));
    ASSERT_NE(f, nullptr);
    // Not even the space is added when there is no sprite, and the font records -1 rather than the
    // index 7 it was asked for.
    EXPECT_EQ(f->m_glyphCount, 0);
    EXPECT_EQ(f->m_sprite, -1);
    EXPECT_EQ(f->FindGlyph('A'), nullptr);
}

}  // namespace
