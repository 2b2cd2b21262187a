// The header check that stands before the Vorbis decoder: a small stream's setup header written
// bit by bit with one field wrong at a time, and the test sounds' real headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OggFixture.h"

namespace {

// Vorbis packs fields from the least significant bit of each byte on.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            if (m_bit == 0) m_bytes.push_back(0);
            m_bytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << m_bit);
            m_bit = (m_bit + 1) & 7;
        }
    }
    // Fields in order, each {value, bits}.
    void Put(std::initializer_list<std::pair<uint32_t, int>> fields) {
        for (const auto& [value, bits] : fields) Put(value, bits);
    }
    std::vector<uint8_t> m_bytes;

private:
    int m_bit = 0;
};

struct Book {
    uint32_t dim = 1;
    std::vector<uint32_t> lengths = {1, 1};
    bool ordered = false;  // the lengths then come as runs: all entries of lengths[0]
    uint32_t lookup = 0;
};

// A mono stream of two codebooks (0 scalar, 1 with vectors), one floor of type 1, one residue,
// one mapping and one mode; each field can be set wrong.
struct HeaderSpec {
    std::vector<Book> books = {Book{}, Book{.lookup = 1}};
    uint32_t floorType = 1;
    uint32_t floorX = 5;  // the one position besides 0 and 16
    uint32_t floor0Rate = 8000;
    uint32_t classes = 1;  // of the residue
    uint32_t classBook = 0;
    uint32_t residueBook = 1;
    uint32_t residueBegin = 0;
    uint32_t mappingFloor = 0;
    uint32_t modeMapping = 0;
    size_t cut = 0;  // bytes taken off the end
};

std::vector<uint8_t> Identification(uint32_t blockExponents = 0xB8) {
    std::vector<uint8_t> p = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0x44, 0xAC, 0, 0};
    p.resize(28, 0);
    p.push_back(static_cast<uint8_t>(blockExponents));
    p.push_back(1);
    return p;
}

std::vector<uint8_t> SetupPacket(const HeaderSpec& s) {
    BitWriter w;
    for (char c : std::string("\5vorbis")) w.Put(static_cast<uint8_t>(c), 8);
    w.Put(static_cast<uint32_t>(s.books.size() - 1), 8);
    for (const Book& b : s.books) {
        const auto entries = static_cast<uint32_t>(b.lengths.size());
        w.Put({{0x564342, 24}, {b.dim, 16}, {entries, 24}, {b.ordered, 1}});
        if (b.ordered) {
            int bits = 0;
            while (entries >> bits) ++bits;
            w.Put({{b.lengths[0] - 1, 5}, {entries, bits}});
        } else {
            w.Put(0, 1);  // not sparse
            for (uint32_t length : b.lengths) w.Put(length - 1, 5);
        }
        w.Put(b.lookup, 4);
        if (b.lookup) {
            w.Put({{0, 32}, {0, 32}, {0, 4}, {0, 1}});  // minimum, delta, one bit a value, no sequence
            const uint32_t values = b.lookup == 1 ? entries : entries * b.dim;  // dim 1 here
            for (uint32_t k = 0; k < values; ++k) w.Put(k & 1, 1);
        }
    }
    w.Put({{0, 6}, {0, 16}});  // one time-domain entry, 0
    w.Put({{0, 6}, {s.floorType, 16}});
    if (s.floorType == 0) {
        // Order 2, the rate, a bark map of 64, 6 amplitude bits, offset 0, one book: 1.
        w.Put({{2, 8}, {s.floor0Rate, 16}, {64, 16}, {6, 6}, {0, 8}, {0, 4}, {1, 8}});
    } else {
        // One partition of class 0; class 0 of one dimension, no subclasses, book 0; multiplier
        // 1; range 16; the position.
        w.Put({{1, 5}, {0, 4}, {0, 3}, {0, 2}, {1, 8}, {0, 2}, {4, 4}, {s.floorX, 4}});
    }
    // Type 0 from the begin to 16 in partitions of 16, the classes and their book.
    w.Put({{0, 6}, {0, 16}, {s.residueBegin, 24}, {16, 24}, {15, 24}, {s.classes - 1, 6}, {s.classBook, 8}});
    for (uint32_t c = 0; c < s.classes; ++c) w.Put({{1, 3}, {0, 1}});  // the first pass only
    for (uint32_t c = 0; c < s.classes; ++c) w.Put(s.residueBook, 8);
    // One mapping of one submap, no coupling; one mode; the framing bit.
    w.Put({{0, 6}, {0, 16}, {0, 1}, {0, 1}, {0, 2}, {0, 8}, {s.mappingFloor, 8}, {0, 8}});
    w.Put({{0, 6}, {0, 1}, {0, 16}, {0, 16}, {s.modeMapping, 8}, {1, 1}});
    std::vector<uint8_t> p = w.m_bytes;
    p.resize(p.size() - std::min(s.cut, p.size()));
    return p;
}

std::string Verdict(const std::vector<uint8_t>& ident, const HeaderSpec& s) {
    const std::vector<uint8_t> setup = SetupPacket(s);
    char why[OGG_CHECK_REASON] = {};
    return Ogg_CheckVorbisHeaders(ident.data(), ident.size(), setup.data(), setup.size(), why) ? "ok" : why;
}

}  // namespace

TEST(OggHeaderCheck, EachValueTheDecoderCannotUseIsRefusedByName) {
    const std::vector<uint8_t> ident = Identification();
    struct Case {
        const char* what;
        HeaderSpec setup;
        const char* verdict;  // "ok", or a part of the reason
    } cases[] = {
        {"a whole stream", {}, "ok"},
        {"lengths given as runs", {.books = {Book{.lengths = {2, 2, 2, 2}, .ordered = true}, Book{.lookup = 1}}}, "ok"},
        {"an old floor of type 0", {.floorType = 0}, "ok"},
        {"a book of no dimensions", {.books = {Book{}, Book{.dim = 0, .lookup = 1}}}, "codebook 1 has no dimensions"},
        {"a tree with a word missing",
         {.books = {Book{.lengths = {1, 2}}, Book{.lookup = 1}}},
         "codebook 0 make no whole tree"},
        {"a tree with a word too many",
         {.books = {Book{.lengths = {1, 1, 1}}, Book{.lookup = 1}}},
         "codebook 0 make no whole tree"},
        {"runs past a whole tree",
         {.books = {Book{.lengths = {1, 1, 1, 1}, .ordered = true}, Book{.lookup = 1}}},
         "codebook 0 make no whole tree"},
        {"a floor position repeated", {.floorX = 0}, "floor 0 repeats a position"},
        {"a floor of type 0 at rate 1",
         {.floorType = 0, .floor0Rate = 1},
         "floor 0 has an empty order, rate or bark map"},
        {"more classes than the class book spells", {.classes = 3}, "more classes than its class book spells"},
        {"a residue book without vectors", {.residueBook = 0}, "names codebook 0, which has no vectors"},
        {"a residue that ends before it begins (it decodes as none)", {.residueBegin = 32}, "ok"},
        {"a scalar book of no dimensions, which the floor reads",
         {.books = {Book{.dim = 0}, Book{.lookup = 1}}, .classBook = 1},
         "ok"},
        {"a class book of no dimensions",
         {.books = {Book{.dim = 0}, Book{.lookup = 1}}},
         "residue 0 has a class book of no dimensions"},
        {"a missing class book", {.classBook = 7}, "residue 0 names a missing codebook"},
        {"a mapping of a missing floor", {.mappingFloor = 1}, "mapping 0 names a missing floor"},
        {"a mode of a missing mapping", {.modeMapping = 1}, "mode 0 is damaged"},
        {"a header cut short", {.cut = 3}, "ends"},
    };
    for (const Case& c : cases) {
        const std::string verdict = Verdict(ident, c.setup);
        if (std::strcmp(c.verdict, "ok") == 0) EXPECT_EQ(verdict, "ok") << c.what;
        else EXPECT_NE(verdict.find(c.verdict), std::string::npos) << c.what << ": " << verdict;
    }
    EXPECT_NE(Verdict(Identification(0xB5), {}).find("block sizes 32 and 2048"), std::string::npos)
        << "blocks below 64 samples";
    EXPECT_NE(Verdict(Identification(0x8B), {}).find("block sizes"), std::string::npos) << "the long block shorter";
}

TEST(OggHeaderCheck, TheTestSoundsPassAndAPageIsOnlyReadWhenItsChecksumHolds) {
    for (const char* name : {"mono_1s.ogg", "stereo_1s.ogg", "stereo_3s.ogg", "loop_02s.ogg"}) {
        const formwriter::Image ogg = oggtest::ReadFixture(name);
        ASSERT_FALSE(ogg.empty()) << name;
        char why[OGG_CHECK_REASON] = {};
        EXPECT_TRUE(Ogg_CheckMemory(ogg.data(), ogg.size(), why)) << name << ": " << why;
    }
    // One byte of the setup header (its first codebook's sync pattern) made wrong: under the old
    // checksum the framing skips the page, as the decoder's does, and the stream has no setup
    // header to refuse (the decoder opens nothing of it); with the checksum made again the page
    // is read and refused.
    const formwriter::Image good = oggtest::ReadFixture("mono_1s.ogg");
    const oggtest::SetupSpan span = oggtest::FindSetup(good);
    formwriter::Image ogg = good;
    ogg[span.begin + 8] ^= 0x40;
    char why[OGG_CHECK_REASON] = {};
    EXPECT_TRUE(Ogg_CheckMemory(ogg.data(), ogg.size(), why)) << why;
    ogg = oggtest::WithSetupByte(good, span, 8, good[span.begin + 8] ^ 0x40);
    EXPECT_FALSE(Ogg_CheckMemory(ogg.data(), ogg.size(), why));
    EXPECT_STREQ(why, "codebook 0 has no sync pattern");
}
