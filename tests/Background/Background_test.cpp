// The background table from BGND: sizes from the page entry, lookups by index
// and name, empty slots, deletion, and corrupt chunks that end the load.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "FormWriter.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"

namespace fw = formwriter;

namespace {

// Carries the loader's complaint out of Form_ProcessChunks: the handler installed in SetUp throws
// it and LoadMessage catches it, so a rejected image ends up as a string a test can inspect.
struct Corrupt {
    std::string message;
};
// Leaves by throwing, which unwinds the half-done load instead of returning into it.
[[noreturn]] void ThrowCorrupt(const char* message) { throw Corrupt{message}; }

// Goes through memcpy because the offset need not be aligned for a uint32_t. The caller must leave
// four bytes after it.
uint32_t U32(const fw::Image& image, size_t at) {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
}
// Walks the chunk headers, four tag bytes and a four-byte content size, starting behind the 8-byte
// file header. A chunk at 8 with size 20 puts the next header at 36. Returns 0 when the tag is
// absent, which cannot be a real result since the first content starts at 16.
size_t ChunkContent(const fw::Image& image, const char* tag) {
    for (size_t at = 8; at + 8 <= image.size(); at += 8 + U32(image, at + 4))
        if (std::memcmp(&image[at], tag, 4) == 0) return at + 8;
    return 0;
}

class BackgroundTest : public testing::Test {
protected:
    void SetUp() override {
        Form_SetCorruptHandler(ThrowCorrupt);
        // The loaded tables are global, so whatever an earlier test left is dropped before this
        // one loads.
        Form_FreeResources();
    }
    void TearDown() override {
        Form_FreeResources();
        Form_SetCorruptHandler(nullptr);
    }
    // An empty string means the load ran to its end without a complaint.
    std::string LoadMessage() {
        try {
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& c) {
            return c.message;
        }
        return "";
    }
    // A failed ASSERT here only returns from this helper, so the calling test still runs on.
    void Load() {
        image_ = form_.build();
        ASSERT_FALSE(image_.empty()) << form_.error();
        ASSERT_EQ(LoadMessage(), "");
    }
    fw::Form form_;
    // Loaded backgrounds point into these bytes, so the image must stay unchanged until
    // Form_FreeResources has run; TearDown does that before the member is destroyed.
    fw::Image image_;
};

TEST_F(BackgroundTest, TrimmedPageEntryGivesTheWholeFramesSize) {
    // The stored pixels are 326x44, placed at 15,5 in a 360x55 frame. The size must come from the
    // bounding fields, not from the source rectangle.
    const int32_t page = form_.addPageEntry({.sourceX = 100, .sourceY = 40, .sourceWidth = 326, .sourceHeight = 44,
                                             .targetX = 15, .targetY = 5, .targetWidth = 326, .targetHeight = 44,
                                             .boundingWidth = 360, .boundingHeight = 55});
    form_.addBackground({.name = "bg_sky", .transparent = true, .smooth = false, .preload = true, .page = page});
    Load();
    ASSERT_TRUE(Background_Exists(0));
    CBackground* b = Background_Get(0);
    EXPECT_EQ(b->GetWidth(), 360);
    EXPECT_EQ(b->GetHeight(), 55);
    EXPECT_TRUE(b->GetTransparent());
    EXPECT_FALSE(b->GetSmooth());
    EXPECT_TRUE(b->GetPreload());
    // The entry is used in place in the data file.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(b->m_pTPE), image_.data() + ChunkContent(image_, "TPAG") + 8);
    // Loading alone assigns no texture, even with preload set.
    EXPECT_EQ(b->m_texture, -1);
}

TEST_F(BackgroundTest, LookupsByIndexAndName) {
    form_.addBackground({.name = "a"});
    // The empty slot keeps its index, so "c" lands at 2 and the second "a" at 3.
    form_.addEmptySlot("BGND");
    form_.addBackground({.name = "c"});
    form_.addBackground({.name = "a"});
    Load();
    EXPECT_EQ(Background_GetCount(), 4);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_EQ(Background_Get(1), nullptr);
    EXPECT_EQ(Background_Get(-1), nullptr);
    // The three bad indices are below the range, an empty slot, and one past the last of four.
    EXPECT_STREQ(Background_GetName(-1), "<undefined>");
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(4), "<undefined>");
    EXPECT_STREQ(Background_GetName(2), "c");
    EXPECT_EQ(Background_Find("a"), 0);  // the lowest of duplicates
    EXPECT_EQ(Background_Find("A"), -1);
    EXPECT_EQ(Background_Find(nullptr), -1);
    // A background without a page entry is 0x0.
    EXPECT_EQ(Background_Get(0)->GetWidth(), 0);
    EXPECT_TRUE(Background_Delete(0));
    // The slot is already empty, so a second deletion reports false. Later backgrounds keep their
    // indices, which is why the name now resolves to 3 and the count stays 4.
    EXPECT_FALSE(Background_Delete(0));
    EXPECT_EQ(Background_Find("a"), 3);
    EXPECT_EQ(Background_GetCount(), 4);
}

TEST_F(BackgroundTest, StretchedDrawOfAZeroSizedBackgroundIsSafe) {
    // With no page the background measures 0x0, so a stretch has no source size to scale from.
    form_.addBackground({.name = "empty"});
    Load();
    // No device, no page entry, width 0: nothing to draw and nothing breaks.
    Background_Get(0)->DrawStretched(0, 0, 0, 10, 0xFFFFFF, 1);
    Background_Get(0)->DrawStretched(0, 0, 10, 10, 0xFFFFFF, 1);
}

TEST_F(BackgroundTest, CorruptChunksEndTheLoadWithAMessage) {
    // A row overwrites one 32-bit word: offset 0 is the background count, offset 4 the first
    // entry's offset.
    struct Case {
        const char* what;
        uint32_t offset;  // from the BGND content
        uint32_t value;
    } cases[] = {
        {"count past the chunk", 0, 1000},
        {"entry outside the chunk", 4, 0xFFFFFF00},
        {"page entry outside the image", 0, 0},  // patched below
    };
    for (const Case& c : cases) {
        // A fresh form keeps the backgrounds of earlier rows from piling up in the image.
        form_ = fw::Form();
        form_.addBackground({.name = "b", .page = form_.addPageEntry({.boundingWidth = 4, .boundingHeight = 4})});
        image_ = form_.build();
        const size_t bgnd = ChunkContent(image_, "BGND");
        // This position depends on the built image, so the row's own offset and value go unused.
        // The page entry's offset sits 16 bytes into the background's entry; pointing it 10 bytes
        // before the end makes it start inside the image but run out of it.
        if (std::string(c.what) == "page entry outside the image") {
            const uint32_t entry = U32(image_, bgnd + 4);
            const uint32_t huge = static_cast<uint32_t>(image_.size() - 10);
            std::memcpy(&image_[entry + 16], &huge, 4);
        } else {
            std::memcpy(&image_[bgnd + c.offset], &c.value, 4);
        }
        const std::string message = LoadMessage();
        EXPECT_NE(message.find("BGND"), std::string::npos) << c.what << ": " << message;
        // A load cut short may leave part of the table behind, and the next row must not see it.
        Form_FreeResources();
    }
}

TEST_F(BackgroundTest, BitFlippedChunksNeverCrash) {
    for (int i = 0; i < 3; ++i)
        form_.addBackground({.name = "b" + std::to_string(i),
                             .page = form_.addPageEntry({.boundingWidth = 8, .boundingHeight = 8})});
    const fw::Image pristine = form_.build();
    const size_t bgnd = ChunkContent(pristine, "BGND");
    // The chunk's size field is the four bytes just before its content. Flips are confined to the
    // content, so the chunk walk itself stays intact.
    const size_t size = U32(pristine, bgnd - 4);
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(16);
    for (int round = 0; round < 300; ++round) {
        image_ = pristine;
        for (int flips = 0; flips < 3; ++flips) {
            const size_t at = bgnd + random() % size;
            image_[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        LoadMessage();  // loads or reports; either way no crash under the sanitizers
        // A damaged table can still load, so whatever exists is visited. Asking for the width
        // reads through the page entry, which exposes a bad pointer; the bound is just the lowest
        // 16-bit value.
        for (int32_t b = 0; b < Background_GetCount(); ++b)
            if (CBackground* bg = Background_Get(b)) {
                EXPECT_GE(bg->GetWidth(), -32768);
            }
        // Must come before the next round overwrites the image that the loaded entries point into.
        Form_FreeResources();
    }
}

}  // namespace
