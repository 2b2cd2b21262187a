// The checked reader of a chunk's table of entry offsets: the count against the chunk, each
// entry against the chunk, the messages in the loader's noun, and the failing form on the image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CorruptMessage.h"
#include "Files/Base/Form_Image.h"

namespace {

using formimagetest::MessageOf;

// A chunk at offset 16 of a 64-byte file: 16 bytes before it, so that an entry can point there.
constexpr uint64_t CHUNK = 16;

std::vector<uint8_t> File(const std::vector<uint32_t>& tableWords) {
    std::vector<uint8_t> file(64, 0xAB);
    std::memcpy(file.data() + CHUNK, tableWords.data(), 4 * tableWords.size());
    return file;
}

struct OffsetCase {
    const char* name;
    std::vector<uint32_t> words;  // the count, then the offsets
    uint64_t size;                // the chunk's size
    const char* fault;            // the table's message, null when it fits
};

TEST(FormTable, TheCountIsCheckedAgainstTheChunk) {
    const OffsetCase cases[] = {
        {"empty table", {0}, 4, nullptr},
        {"empty chunk", {0}, 0, "the sound table is truncated"},
        {"chunk shorter than the count", {0}, 3, "the sound table is truncated"},
        {"offsets filling the chunk", {2, 20, 24}, 12, nullptr},
        {"count one past the chunk", {3, 20, 24}, 12, "the sound count runs past the chunk"},
        {"count whose size overflows 32 bits", {0x40000001u}, 40, "the sound count runs past the chunk"},
        {"largest count", {0xFFFFFFFFu}, 40, "the sound count runs past the chunk"},
    };
    for (const OffsetCase& c : cases) {
        const std::vector<uint8_t> file = File(c.words);
        const CFormTable table(file.data(), CHUNK, c.size, "sound");
        if (c.fault) {
            EXPECT_STREQ(table.Fault(), c.fault) << c.name;
            EXPECT_EQ(table.Count(), 0u) << c.name << ": a table that does not fit walks no entries";
        } else {
            EXPECT_EQ(table.Fault(), nullptr) << c.name;
            EXPECT_EQ(table.Count(), c.words[0]) << c.name;
            for (uint32_t i = 0; i < table.Count(); ++i) EXPECT_EQ(table.Offset(i), c.words[1 + i]) << c.name;
        }
    }
}

struct EntryCase {
    const char* name;
    uint32_t offset;
    uint64_t length;
    bool inside;
};

TEST(FormTable, EachEntryIsCheckedAgainstTheChunk) {
    // The chunk is [16, 48).
    constexpr uint64_t SIZE = 32, END = CHUNK + SIZE;
    const EntryCase cases[] = {
        {"zero offset: an empty slot", 0, 36, true},
        {"at the chunk's start", uint32_t(CHUNK), 8, true},
        {"one byte before the chunk", uint32_t(CHUNK - 1), 4, false},
        {"ending at the chunk's end", uint32_t(END - 8), 8, true},
        {"one byte past the chunk's end", uint32_t(END - 8), 9, false},
        {"one byte at the chunk's last byte", uint32_t(END - 1), 1, true},
        {"a word at the chunk's last byte", uint32_t(END - 1), 4, false},
        {"nothing at the chunk's end", uint32_t(END), 0, true},
        {"nothing past the chunk's end", uint32_t(END + 1), 0, false},
        {"far past the chunk", 0xFFFFFFFFu, 4, false},
        {"a length that would wrap", uint32_t(CHUNK), ~uint64_t(0), false},
    };
    for (const EntryCase& c : cases) {
        const std::vector<uint8_t> file = File({1, c.offset});
        const CFormTable table(file.data(), CHUNK, SIZE, "sound");
        ASSERT_EQ(table.Fault(), nullptr);
        ASSERT_EQ(table.Offset(0), c.offset) << c.name;
        const char* fault = table.EntryFault(table.Offset(0), c.length);
        if (c.inside) EXPECT_EQ(fault, nullptr) << c.name;
        else EXPECT_STREQ(fault, "a sound entry lies outside the chunk") << c.name;
    }
}

TEST(FormTable, MessagesCarryTheLoadersNoun) {
    const std::vector<uint8_t> file = File({1, 4});
    const struct {
        const char* noun;
        const char* truncated;
        const char* count;
        const char* entry;
    } nouns[] = {
        {"audio", "the audio table is truncated", "the audio count runs past the chunk",
         "an audio entry lies outside the chunk"},
        {"audio group", "the audio group table is truncated", "the audio group count runs past the chunk",
         "an audio group entry lies outside the chunk"},
        {"background", "the background table is truncated", "the background count runs past the chunk",
         "a background entry lies outside the chunk"},
    };
    for (const auto& n : nouns) {
        EXPECT_STREQ(CFormTable(file.data(), CHUNK, 2, n.noun).Fault(), n.truncated);
        EXPECT_STREQ(CFormTable(file.data(), CHUNK, 4, n.noun).Fault(), n.count);
        const CFormTable table(file.data(), CHUNK, 8, n.noun);
        EXPECT_STREQ(table.EntryFault(table.Offset(0), 4), n.entry);
    }
}

// The table keeps its own messages: a copy's message is its own, and an entry's message does not
// replace the table's.
TEST(FormTable, MessagesStayWithTheirTable) {
    const std::vector<uint8_t> file = File({9});
    const CFormTable table(file.data(), CHUNK, 8, "sprite");
    const CFormTable copy = table;
    EXPECT_STREQ(copy.Fault(), "the sprite count runs past the chunk");
    EXPECT_STREQ(table.EntryFault(1, 4), "a sprite entry lies outside the chunk");
    EXPECT_STREQ(table.Fault(), "the sprite count runs past the chunk");
}

// Random tables over a buffer that ends where the chunk does: every entry the reader lets through
// lies in the chunk, and it never reads past the buffer (the sanitizer build catches that).
TEST(FormTable, RandomTablesNeverLetAnEntryOutOrReadPastTheChunk) {
    std::mt19937 random(54);
    for (int round = 0; round < 2000; ++round) {
        const uint64_t size = random() % 40;
        std::vector<uint8_t> bytes(CHUNK + size);
        for (uint8_t& b : bytes) b = uint8_t(random());
        if (size >= 4 && random() % 2) {
            const uint32_t count = uint32_t(random() % (size / 4 + 2));
            std::memcpy(bytes.data() + CHUNK, &count, 4);
        }
        for (uint64_t at = CHUNK + 4; at + 4 <= bytes.size(); at += 4)
            if (random() % 2) {
                const uint32_t offset = uint32_t(random() % (CHUNK + size + 8));
                std::memcpy(bytes.data() + at, &offset, 4);
            }
        uint32_t stored = 0;
        if (size >= 4) std::memcpy(&stored, bytes.data() + CHUNK, 4);
        const CFormTable table(bytes.data(), CHUNK, size, "sprite");
        ASSERT_EQ(table.Fault() != nullptr, size < 4 || 4 + 4ull * stored > size);
        for (uint32_t i = 0; i < table.Count(); ++i) {
            const uint32_t offset = table.Offset(i);
            const uint64_t length = random() % 12;
            if (table.EntryFault(offset, length) || offset == 0) continue;
            ASSERT_GE(offset, CHUNK);
            ASSERT_LE(offset + length, CHUNK + size);
        }
    }
}

// ---- on the data file image: a fault ends the load with the chunk named ----

class FormImageTable : public testing::Test {
protected:
    void SetUp() override {
        Form_SetCorruptHandler(formimagetest::ThrowCorrupt);
        Form_SetCurrentChunk("SOND");
    }
    void TearDown() override {
        Form_SetImage(nullptr, 0);
        Form_SetCurrentChunk("FORM");
        Form_SetCorruptHandler(nullptr);
    }
};

TEST_F(FormImageTable, ATableThatDoesNotFitEndsTheLoad) {
    std::vector<uint8_t> file = File({5, 20});
    Form_SetImage(file.data(), file.size());
    EXPECT_EQ(MessageOf([] { Form_Table(CHUNK, 12, "sound"); }),
              "The data file is corrupt (chunk SOND): the sound count runs past the chunk");
    EXPECT_EQ(MessageOf([] { Form_Table(CHUNK, 3, "sound"); }),
              "The data file is corrupt (chunk SOND): the sound table is truncated");
    // A chunk past the image (no chunk of the file's own walk) is refused before it is read.
    EXPECT_NE(MessageOf([] { Form_Table(CHUNK, 64, "sound"); }).find("lie outside the file of 64 bytes"),
              std::string::npos);
}

TEST_F(FormImageTable, EntriesOutsideTheChunkEndTheLoad) {
    // Entries: an empty slot, one inside, one before the chunk, one running past its end.
    std::vector<uint8_t> file = File({4, 0, 36, 8, 44});
    Form_SetImage(file.data(), file.size());
    const CFormTable table = Form_Table(CHUNK, 32, "sound");
    ASSERT_EQ(table.Count(), 4u);
    EXPECT_EQ(table.Entry(0, 36), 0u);
    EXPECT_EQ(table.Entry(1, 12), 36u);
    EXPECT_EQ(MessageOf([&] { table.Entry(2, 4); }),
              "The data file is corrupt (chunk SOND): a sound entry lies outside the chunk");
    EXPECT_EQ(MessageOf([&] { table.Entry(3, 8); }),
              "The data file is corrupt (chunk SOND): a sound entry lies outside the chunk");
    EXPECT_EQ(table.Entry(3, 4), 44u) << "a word at the chunk's last four bytes lies inside";
}

}  // namespace
