// The FORM frame, the string pool, raw and damaged chunks, and writing to disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "FormImage.h"
#include "FormReader.h"
#include "FormWriter.h"

using namespace formwriter;

// Each test fills a Form in memory and checks what comes out, in the tests of layout by reading
// the built bytes back through FormReader. Chunks, strings and deliberate damage are set on the
// Form before build() lays out the image, while SetChunkWord and PokeU32 patch an image already
// built. Mistakes are kept in error() rather than thrown, and after one build() returns an empty
// image.
TEST(FormFrame, EmptyGameHoldsHeaderAndStrings) {
    Form f;
    Image image = f.build();
    ASSERT_EQ(f.error(), "");
    FormReader r(image);
    EXPECT_EQ(r.frameTag(), "FORM");
    EXPECT_EQ(r.tags(), (std::vector<std::string>{"GEN8", "STRG"}));
}

TEST(FormFrame, EveryChunkInItsPlace) {
    Form f;
    f.setOptions({});
    // One code entry is enough to bring in CODE, VARI and FUNC, though no variable or function is
    // named.
    int code = f.addCode("twl_Script_s", {Instruction(0x9E)});
    f.addPath({.name = "p"});
    f.addScript({.name = "s", .code = code});
    f.addTimeline({.name = "t"});
    f.addObject({.name = "o"});
    f.addRoom({.name = "r"});
    f.setChunk("DAFL", {});
    f.setChunk("ZZZZ", {1, 2, 3, 4});
    Image image = f.build();
    FormReader r(image);
    // Chunk order does not follow the calls: DAFL is set after the room yet stands before CODE,
    // and the unknown tag ZZZZ goes after STRG.
    EXPECT_EQ(r.tags(), (std::vector<std::string>{"GEN8", "OPTN", "PATH", "SCPT", "TMLN", "OBJT", "ROOM",
                                                  "DAFL", "CODE", "VARI", "FUNC", "STRG", "ZZZZ"}));
    EXPECT_EQ(r.chunk("DAFL").size, 0u);
    // Words are little-endian, so the bytes 1, 2, 3, 4 read as 0x04030201.
    EXPECT_EQ(r.u32(r.at("ZZZZ")), 0x04030201u);
}

TEST(FormFrame, ReversedTagAndHeaderTagsAreKept) {
    Form f;
    f.setFrameTag("MROF");
    f.header().tag = "GEN7";
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(r.frameTag(), "MROF");
    EXPECT_TRUE(r.has("GEN7"));
    EXPECT_FALSE(r.has("GEN8"));
}

TEST(FormStrings, PoolListsLengthWordsAndRecordsPointAtText) {
    Form f;
    f.header().name = "Tarn";
    f.header().config = "";
    f.header().projectName = "Tarn";  // interned once
    f.header().displayName = "Ünïcode";
    // Asking for an index adds a missing string at once, so this one takes slot 0 and the header's
    // strings follow when build() runs.
    int before = f.stringIndex("pushed first");
    Image image = f.build();
    FormReader r(image);

    EXPECT_EQ(before, 0);
    ASSERT_EQ(r.stringCount(), 4u);
    EXPECT_EQ(r.stringEntry(0), "pushed first");
    EXPECT_EQ(r.stringEntry(1), "Tarn");
    EXPECT_EQ(r.stringEntry(2), "");
    EXPECT_EQ(r.stringEntry(3), "Ünïcode");
    EXPECT_EQ(f.stringIndex("Tarn"), 1);

    // A record's reference is the pool entry + 4: the text after the length word.
    uint32_t name = r.u32(r.at("GEN8") + 0x04);
    // Word 0 of STRG is the count, so word 2 is the offset of entry 1, "Tarn".
    EXPECT_EQ(name, r.u32(r.at("STRG", 2)) + 4);
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x28), name);
    EXPECT_EQ(r.str(name), "Tarn");
    EXPECT_EQ(r.u32(name - 4), 4u);
    EXPECT_EQ(r.strAt(r.at("GEN8") + 0x08), "");
    EXPECT_EQ(r.strAt(r.at("GEN8") + 0x64), "Ünïcode");
}

TEST(FormStrings, NoStringWritesReferenceZero) {
    Form f;
    // An absent string differs from an empty one: "" gets a pool entry of its own, nullopt only a
    // zero.
    f.header().config = std::nullopt;
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(r.u32(r.at("GEN8") + 0x08), 0u);
}

TEST(FormRaw, ReplaceOmitAndEmptyChunks) {
    Form f;
    f.addCode("twl_Script_s", {Instruction(0x9E)});
    f.setChunk("CODE", {});
    f.setChunk("CODE", {9, 0, 0, 0});  // the last content given wins
    // Omitting FUNC leaves VARI in place, although the same code entry brought both.
    f.omitChunk("FUNC");
    f.setChunk("AUDO", {});
    Image image = f.build();
    FormReader r(image);
    EXPECT_EQ(r.tags(), (std::vector<std::string>{"GEN8", "CODE", "VARI", "STRG", "AUDO"}));
    EXPECT_EQ(r.chunk("CODE").size, 4u);
    EXPECT_EQ(r.u32(r.at("CODE")), 9u);
    EXPECT_EQ(r.chunk("AUDO").size, 0u);
}

TEST(FormRaw, BadTagIsAnError) {
    Form f;
    f.setChunk("TOOLONG", {});
    EXPECT_NE(f.error(), "");
    EXPECT_TRUE(f.build().empty());
}

TEST(FormBroken, LengthWordAndChunkSizeWord) {
    Form f;
    f.addRoom({.name = "r"});
    f.setLengthWord(12345);
    f.setChunkSizeWord("ROOM", 0x7FFFFFF0);
    Image image = f.build();
    // The size words are wrong on purpose here, hence the false, which the other tests leave out.
    FormReader r(image, false);
    EXPECT_EQ(r.u32(4), 12345u);
    EXPECT_EQ(r.chunk("ROOM").size, 0x7FFFFFF0u);
    EXPECT_GT(r.chunk("ROOM").content + r.chunk("ROOM").size, image.size());
}

TEST(FormBroken, TruncatedChunkKeepsOtherChunksWhole) {
    Form f;
    f.addRoom({.name = "a"});
    f.addRoom({.name = "b"});
    // Eight bytes keep the count and the first table word; the second table word and both records
    // are lost.
    f.truncateChunk("ROOM", 8);
    Image image = f.build();
    FormReader r(image);  // the frame stays consistent
    ASSERT_EQ(r.chunk("ROOM").size, 8u);
    EXPECT_EQ(r.u32(r.at("ROOM")), 2u);  // the count still says two rooms
    uint32_t first = r.u32(r.at("ROOM", 1));
    EXPECT_GE(first, r.at("ROOM") + 8);  // its record lay in the part cut off
    // STRG comes after ROOM, so finding "b" shows that the later chunks moved up intact.
    EXPECT_EQ(r.stringEntry(r.stringCount() - 1), "b");
}

TEST(FormBroken, OffsetPastTheEnd) {
    Form f;
    f.addRoom({.name = "r"});
    Image image = f.build();
    ASSERT_TRUE(SetChunkWord(image, "ROOM", 1, static_cast<uint32_t>(image.size() + 64)));
    // A word outside the chunk or a chunk that is absent is refused with false.
    EXPECT_FALSE(SetChunkWord(image, "ROOM", 1000, 0));
    EXPECT_FALSE(SetChunkWord(image, "TPAG", 0, 0));
    FormReader r(image);
    EXPECT_EQ(r.u32(r.at("ROOM", 1)), image.size() + 64);
    EXPECT_EQ(PeekU32(image, *ChunkContent(image, "ROOM") + 4), image.size() + 64);
    // The start lies inside the image, but four bytes from size - 2 would run two past the end.
    EXPECT_FALSE(PokeU32(image, image.size() - 2, 0));
    EXPECT_FALSE(PeekU32(image, image.size()));
}

TEST(FormFile, WriteReplacesTheFile) {
    // The process id keeps test runs at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("formwriter_test_" + std::to_string(getpid()) + ".win");
    {
        // The inner scope closes the stream, so the old text is on disk before write() replaces
        // it.
        std::ofstream old(path);
        old << "old contents";
    }
    Form f;
    f.addRoom({.name = "r"});
    ASSERT_TRUE(f.write(path.string())) << f.error();
    std::ifstream in(path, std::ios::binary);
    Image disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Building again must give the same bytes, or this comparison fails.
    EXPECT_EQ(disk, f.build());
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    std::filesystem::remove(path);

    Form g;
    EXPECT_FALSE(g.write("/nonexistent-folder/x.win"));
    EXPECT_NE(g.error(), "");
}
