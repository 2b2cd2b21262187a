// The sprite table from SPRT: frames as page entries, mask bits, shared and
// separate masks, the cull radius, lookups, special kinds, corrupt entries;
// and the pixel-mask tests of a sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "Files/Base/Form_Image.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "FormWriter.h"
#include "Platform/MemoryManager.h"
#include "Sprite/VectorDataWriter.h"

namespace fw = formwriter;

namespace {

// Each loading test describes sprites to the form writer, builds a data file image in memory,
// hands it to Form_ProcessChunks and checks the CSprite objects that come out. Some tests patch or
// cut the image between building and loading, using the small offset helpers to find the bytes.
// Corrupt input surfaces as a thrown Corrupt, which LoadMessage turns into text to compare. The
// sprite table is global and points into the image, so resources are freed before an image is
// replaced or destroyed. The mask tests reuse one fixed set of sprites for collision queries, and
// the strip test builds sprites straight from pixels without a data file.
struct Corrupt {
    std::string message;
};
// The handler must not return to the loader, so it leaves by throwing. The text is copied into a
// std::string and no longer depends on the loader's buffer once the stack unwinds.
[[noreturn]] void ThrowCorrupt(const char* message) { throw Corrupt{message}; }

// Copies the bytes instead of casting, because an offset into the image need not be aligned. There
// is no range check: four bytes must exist at the offset.
uint32_t U32(const fw::Image& image, size_t at) {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
}

// The image offset of a chunk's content.
size_t ChunkContent(const fw::Image& image, const char* tag) {
    // Chunks start after the 8-byte outer header. Each has a 4-byte tag and a 4-byte length before
    // its content, so the next one lies 8 plus the length further on.
    for (size_t at = 8; at + 8 <= image.size(); at += 8 + U32(image, at + 4))
        if (std::memcmp(&image[at], tag, 4) == 0) return at + 8;
    // Zero can only mean that the tag was not found, since the earliest possible content offset is
    // 16.
    return 0;
}

// The first mask byte of sprite `index` (a bitmap entry).
size_t MaskData(const fw::Image& image, int index) {
    // The chunk content is a count word followed by one 4-byte offset per sprite, measured from
    // the start of the image. Sprite 1's offset is therefore read at content + 8.
    const size_t entry = U32(image, ChunkContent(image, "SPRT") + 4 + 4 * size_t(index));
    // The frame count sits at byte 56, the frame offsets follow from byte 60, and one more word,
    // the mask count, precedes the mask bits. With one frame the bits begin at entry + 68.
    const uint32_t frames = U32(image, entry + 56);
    return entry + 60 + 4 * frames + 4;
}

class SpriteTest : public testing::Test {
protected:
    // The resource tables are global, so they are emptied here in case an earlier test left
    // something in them.
    void SetUp() override {
        Form_SetCorruptHandler(ThrowCorrupt);
        Form_FreeResources();
    }
    // Runs before the fixture's members are destroyed, so the sprites go while the image their
    // page entries point into still exists.
    void TearDown() override {
        Form_FreeResources();
        Form_SetCorruptHandler(nullptr);
    }
    // Loads image_ (kept alive: page entries are used in place).
    void Load() {
        // An empty image is how the form writer reports that it could not build the form, so its
        // own error text is printed.
        ASSERT_FALSE(image_.empty()) << form_.error();
        Form_ProcessChunks(image_.data(), image_.size());
    }
    // Replaces the bytes in place. Anything loaded from the previous image has to be freed before
    // this is called again.
    void Build() { image_ = form_.build(); }
    // The corrupt-data message of loading image_, empty when it loaded.
    std::string LoadMessage() {
        // Unlike Load, this accepts any image, including one cut short, and frees nothing
        // afterwards. Tests that load several images call Form_FreeResources between them.
        try {
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& c) {
            return c.message;
        }
        return "";
    }
    fw::Form form_;
    fw::Image image_;
};

// Builds an unpacked mask, one byte per pixel in row order; the form writer packs it into bits. In
// a mask 9 wide, pixel (1, 1) lands at index 1 * 9 + 1 = 10. Coordinates are not checked, so an x
// past the width would mark a pixel of the next row.
std::vector<uint8_t> Pixels(int w, int h, std::initializer_list<std::pair<int, int>> solid) {
    std::vector<uint8_t> m(size_t(w * h), 0);
    for (auto [x, y] : solid) m[size_t(y * w + x)] = 1;
    return m;
}

TEST_F(SpriteTest, MaskBitsEightWideUseOneBytePerRow) {
    form_.addSprite({.name = "s8",
                     .width = 8,
                     .height = 2,
                     .frames = {-1},
                     .masks = {Pixels(8, 2, {{0, 0}, {7, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}})}});
    Build();
    const size_t data = MaskData(image_, 0);
    EXPECT_EQ(image_[data], 0x81);  // bit 7 is the leftmost pixel
    // Pixels 1 to 6 fill bits 6 down to 1, and both edge pixels stay clear.
    EXPECT_EQ(image_[data + 1], 0x7E);
    Load();
    const CSprite* s = Sprite_Get(0);
    ASSERT_TRUE(s && s->m_masksPresent);
    // Loading expands each packed bit to a whole byte, so the two bytes of an 8x2 mask become 16.
    const uint8_t expected[16] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0};
    ASSERT_EQ(s->GetMask(0)->size, 16);
    EXPECT_EQ(std::memcmp(s->GetMask(0)->bytes, expected, 16), 0);
}

TEST_F(SpriteTest, MaskBitsNineWideReadOnlyTheTopBitOfTheSecondByte) {
    form_.addSprite({.name = "s9", .width = 9, .height = 2, .frames = {-1}, .masks = {Pixels(9, 2, {{8, 0}, {0, 1}})}});
    Build();
    // Nine pixels need two bytes per row, and the ninth is the top bit of the second byte. The
    // seven bits below it are padding.
    const size_t data = MaskData(image_, 0);
    EXPECT_EQ(image_[data + 1], 0x80);
    EXPECT_EQ(image_[data + 2], 0x80);  // row 1 starts two bytes on
    // The padding is filled after building and before loading, so a loader that read past the
    // ninth pixel would produce extra solid pixels.
    image_[data + 1] |= 0x7F;           // bits beyond the ninth pixel
    image_[data + 3] |= 0x7F;
    Load();
    const SpriteMask* m = Sprite_Get(0)->GetMask(0);
    ASSERT_EQ(m->size, 18);
    // Index 8 is pixel (8, 0) and index 9 is pixel (0, 1), because the unpacked rows follow each
    // other without padding.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(m->bytes[i], (i == 8 || i == 9) ? 1 : 0) << i;
}

TEST_F(SpriteTest, OneMaskIsSharedAndOnePerFrameIsSeparate) {
    form_.addSprite(
        {.name = "shared", .width = 2, .height = 1, .frames = {-1, -1, -1}, .masks = {Pixels(2, 1, {{0, 0}})}});
    form_.addSprite({.name = "separate",
                     .width = 2,
                     .height = 1,
                     .frames = {-1, -1},
                     .masks = {Pixels(2, 1, {{0, 0}}), Pixels(2, 1, {{1, 0}})}});
    Build();
    Load();
    const CSprite* shared = Sprite_Get(0);
    EXPECT_FALSE(shared->m_separateMasks);
    EXPECT_EQ(shared->m_maskCount, 1);
    // The same pointer is expected, not merely equal bytes: with one mask for three frames, each
    // frame index resolves to mask 0.
    EXPECT_EQ(shared->GetMask(2), shared->GetMask(0));
    const CSprite* separate = Sprite_Get(1);
    EXPECT_TRUE(separate->m_separateMasks);
    EXPECT_EQ(separate->GetMask(1)->bytes[1], 1);
    // Frame numbers wrap around the two frames, so -1 gives mask 1 and 2 gives mask 0.
    EXPECT_EQ(separate->GetMask(-1), separate->GetMask(1));
    EXPECT_EQ(separate->GetMask(2), separate->GetMask(0));
}

TEST_F(SpriteTest, FieldsBoxOriginAndCullRadius) {
    form_.addSprite({.name = "s",
                     .width = 24,
                     .height = 24,
                     .bboxLeft = 2,
                     .bboxRight = 20,
                     .bboxBottom = 22,
                     .bboxTop = 3,
                     .transparent = false,
                     .bboxMode = 2,
                     .precise = true,
                     .xOrigin = 12,
                     .yOrigin = 15,
                     .frames = {-1}});
    Build();
    Load();
    const CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->m_width, 24);
    EXPECT_EQ(s->m_bboxLeft, 2);
    EXPECT_EQ(s->m_bboxTop, 3);
    EXPECT_EQ(s->m_bboxRight, 20);
    EXPECT_EQ(s->m_bboxBottom, 22);
    EXPECT_FALSE(s->m_transparent);
    EXPECT_TRUE(s->m_precise);
    EXPECT_EQ(s->m_bboxMode, 2);
    EXPECT_EQ(s->m_xOrigin, 12);
    EXPECT_EQ(s->m_yOrigin, 15);
    // The top left corner is the farthest from the origin at (12, 15): 144 + 225 = 369, whose root
    // of about 19.2 is rounded up. The bottom right corner is only 15 away.
    EXPECT_EQ(s->m_cullRadius, 20);  // ceil(sqrt(12^2 + 15^2))
    // The precise flag alone creates no masks; the entry has to carry them.
    EXPECT_FALSE(s->m_masksPresent);
}

TEST_F(SpriteTest, BboxModeChanges) {
    form_.addSprite({.name = "s",
                     .width = 32,
                     .height = 16,
                     .bboxLeft = 3,
                     .bboxRight = 5,
                     .bboxBottom = 7,
                     .bboxTop = 4,
                     .bboxMode = 2,
                     .frames = {-1}});
    Build();
    Load();
    CSprite* s = Sprite_Get(0);
    // An unknown mode is ignored and the old one stays, which also keeps the sprite in manual mode
    // for the SetBbox call that follows.
    s->SetBboxMode(3);  // not a mode
    EXPECT_EQ(s->m_bboxMode, 2);
    s->SetBbox({1, 1, 2, 2});
    EXPECT_EQ(s->m_bboxRight, 2);
    s->SetBboxMode(1);
    // Mode 1 takes the whole frame at once. Box edges are inclusive, so a 32x16 frame ends at 31
    // and 15.
    EXPECT_EQ(s->m_bboxRight, 31);
    EXPECT_EQ(s->m_bboxBottom, 15);
    s->SetBbox({1, 1, 2, 2});  // only in manual mode
    EXPECT_EQ(s->m_bboxRight, 31);
}

TEST_F(SpriteTest, DataFileSpritesComputeTheirBoxesFromTheirModeAndPageEntries) {
    // The entry places 17x9 pixels at (4, 1) inside a 32x16 frame, so a box measured from the
    // placed pixels cannot be confused with the full frame.
    const int e = form_.addPageEntry({.sourceX = 0,
                                      .sourceY = 0,
                                      .sourceWidth = 17,
                                      .sourceHeight = 9,
                                      .targetX = 4,
                                      .targetY = 1,
                                      .boundingWidth = 32,
                                      .boundingHeight = 16,
                                      .texture = 0});
    struct Case {
        const char* what;
        bool transparent;
        int32_t mode;
        std::vector<int32_t> frames;
        SpriteRect box;  // after ComputeBoundingBox
    };
    // Every sprite is written with the box 3, 4, 5, 7. Where another box is expected,
    // ComputeBoundingBox must have replaced it; where the same one is expected, it must have left
    // it alone.
    const Case cases[] = {
        {"opaque, automatic", false, BBOX_AUTOMATIC, {e}, {0, 0, 31, 15}},
        {"full image", true, BBOX_FULL, {e}, {0, 0, 31, 15}},
        {"manual", true, BBOX_MANUAL, {e}, {3, 4, 5, 7}},
        {"no frames", true, BBOX_AUTOMATIC, {}, {0, 0, 0, 0}},
        // No pixels of its own to measure: the box the data file gave stays.
        {"transparent, automatic", true, BBOX_AUTOMATIC, {e, e}, {3, 4, 5, 7}},
    };
    // Sprites are added in table order, so a case's position in the array is also its sprite
    // index.
    for (const Case& c : cases)
        form_.addSprite({.name = c.what,
                         .width = 32,
                         .height = 16,
                         .bboxLeft = 3,
                         .bboxRight = 5,
                         .bboxBottom = 7,
                         .bboxTop = 4,
                         .transparent = c.transparent,
                         .bboxMode = c.mode,
                         .frames = c.frames});
    Build();
    Load();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CSprite* s = Sprite_Get(int32_t(i));
        ASSERT_NE(s, nullptr) << c.what;
        s->ComputeBoundingBox();
        EXPECT_EQ((std::vector<int32_t>{s->m_bboxLeft, s->m_bboxTop, s->m_bboxRight, s->m_bboxBottom}),
                  (std::vector<int32_t>{c.box.left, c.box.top, c.box.right, c.box.bottom}))
            << c.what;
        EXPECT_EQ(s->m_cullRadius, 36) << c.what;  // ceil(sqrt(32^2 + 16^2)) from the origin at 0, 0
        // A frame's own box is where its page entry puts its pixels.
        for (int32_t frame : {0, 1, 2, -1}) {
            int32_t* b = s->GetFrameBBox(frame);
            // Frame numbers do not wrap here as they do in GetMask and GetTPE: -1 and numbers past
            // the last frame give a box of zeros.
            const bool inRange = frame >= 0 && frame < int32_t(c.frames.size());
            // The right and bottom edges are position plus size, 4 + 17 = 21 and 1 + 9 = 10. They
            // lie one past the last pixel, unlike the inclusive edges of the sprite's own box.
            const std::vector<int32_t> want = inRange ? std::vector<int32_t>{4, 1, 21, 10} : std::vector<int32_t>(4, 0);
            EXPECT_EQ((std::vector<int32_t>{b[0], b[1], b[2], b[3]}), want) << c.what << " frame " << frame;
            // The returned array belongs to the caller and has to go back through
            // MemoryManager_Free.
            MemoryManager_Free(b);
        }
    }
}

TEST_F(SpriteTest, FramesArePageEntriesInPlace) {
    int e0 = form_.addPageEntry({.sourceX = 1942,
                                 .sourceY = 1166,
                                 .sourceWidth = 17,
                                 .sourceHeight = 23,
                                 .targetX = 4,
                                 .targetY = 1,
                                 .boundingWidth = 24,
                                 .boundingHeight = 24,
                                 .texture = 8});
    int e1 = form_.addPageEntry({.sourceX = 7});
    // A frame of -1 is written as a frame without a page entry, and the same entry may serve
    // several frames.
    form_.addSprite({.name = "s", .frames = {e0, e1, -1, e1}});
    Build();
    Load();
    const CSprite* s = Sprite_Get(0);
    ASSERT_EQ(s->m_frameCount, 4);
    const size_t tpag = ChunkContent(image_, "TPAG");
    // The TPAG content also starts with a count, so the first entry's offset is at + 4 and the
    // second's at + 8. Comparing addresses, not values, proves that the entries are used in the
    // image and not copied.
    const uint8_t* first = image_.data() + U32(image_, tpag + 4);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(s->GetTPE(0)), first);
    int16_t sourceX;
    std::memcpy(&sourceX, first, 2);
    EXPECT_EQ(sourceX, 1942);
    EXPECT_EQ(s->GetTPE(2), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(s->GetTPE(-1)), image_.data() + U32(image_, tpag + 8));  // frame 3
    // Frame numbers wrap around the four frames: 5 becomes 1, just as -1 above becomes 3.
    EXPECT_EQ(s->GetTPE(5), s->GetTPE(1));
}

TEST_F(SpriteTest, LookupsOfMissingSpritesAreQuiet) {
    // The empty slot still takes index 0, so the named sprites start at 1 and the count includes
    // the slot.
    form_.addEmptySlot("SPRT");
    form_.addSprite({.name = "dup"});
    form_.addSprite({.name = "dup"});
    form_.addSprite({.name = "other"});
    Build();
    Load();
    EXPECT_EQ(Sprite_GetCount(), 4);
    // With duplicate names the lowest index wins. The second "dup" can be reached only by its
    // index.
    EXPECT_EQ(Sprite_Find("dup"), 1);
    EXPECT_EQ(Sprite_Find("other"), 3);
    EXPECT_EQ(Sprite_Find("Dup"), -1);
    EXPECT_EQ(Sprite_Find(nullptr), -1);
    EXPECT_FALSE(Sprite_Exists(0));
    EXPECT_FALSE(Sprite_Exists(-1));
    EXPECT_FALSE(Sprite_Exists(4));
    EXPECT_EQ(Sprite_Get(0), nullptr);
    EXPECT_EQ(Sprite_Get(100), nullptr);
    // Names of absent sprites come back as a fixed text and never as null, so callers can print
    // the result directly.
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(2), "dup");
    EXPECT_EQ(Sprite_Get(2)->m_index, 2);
    EXPECT_STREQ(Sprite_Get(2)->m_pName, "dup");
}

TEST_F(SpriteTest, SpecialKinds) {
    // Five header words take 20 bytes, followed by 3 of json, 2 of atlas and 1 of page data. The
    // three parts lie back to back in that order, so the pointers checked below follow from the
    // lengths alone.
    std::vector<uint8_t> skeleton(20 + 3 + 2 + 1, 0);
    const int32_t words[5] = {3, 2, 1, 64, 32};  // json, atlas and page lengths, page size
    std::memcpy(skeleton.data(), words, 20);
    std::memcpy(skeleton.data() + 20, "{}}abP", 6);
    form_.addSprite({.name = "vector", .specialKind = 1, .special = vecdata::Build(vecdata::RedSquare(4))});
    form_.addSprite({.name = "skeleton", .specialKind = 2, .special = skeleton});
    form_.addSprite({.name = "kind3", .specialKind = 3});
    Build();
    Load();
    EXPECT_EQ(Sprite_Get(0)->m_kind, SPRITE_KIND_VECTOR);
    EXPECT_TRUE(Sprite_Get(0)->m_fromDataFile);
    const CSprite* sk = Sprite_Get(1);
    EXPECT_EQ(sk->m_kind, SPRITE_KIND_SKELETON);
    // A skeleton's frame count is the largest int32, so it is not a number of stored frames to
    // loop over or allocate for.
    EXPECT_EQ(sk->m_frameCount, 0x7FFFFFFF);
    ASSERT_TRUE(sk->m_pSkeleton);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sk->m_pSkeleton->json), 3), "{}}");
    EXPECT_EQ(*sk->m_pSkeleton->atlasBlob, 'a');
    EXPECT_EQ(*sk->m_pSkeleton->page, 'P');
    EXPECT_EQ(sk->GetTPE(0), nullptr);
    // A kind without special handling still loads: its number is kept and it has no frames.
    EXPECT_EQ(Sprite_Get(2)->m_frameCount, 0);
    EXPECT_EQ(Sprite_Get(2)->m_kind, 3);
}

TEST_F(SpriteTest, CorruptEntriesEndTheLoad) {
    // Each case spoils one field. An 8x8 mask takes 8 bytes, so 1000 of them cannot fit in the
    // chunk. Masks of size 0x0 take no bytes, so their huge count would pass a check on total size
    // alone and has to be refused in its own right.
    struct Case {
        const char* name;
        fw::Sprite sprite;
        const char* message;
    } cases[] = {
        {"negative width", {.width = -1, .frames = {-1}}, "negative size"},
        {"negative height", {.height = -4}, "negative size"},
        {"negative frame count", {.frameCountWord = -5}, "negative frame count"},
        {"frame count past the chunk", {.frames = {-1}, .frameCountWord = 100000}, "frame count"},
        {"mask count past the chunk", {.width = 8, .height = 8, .frames = {-1}, .maskCountWord = 1000}, "masks"},
        {"huge count of empty masks", {.width = 0, .height = 0, .frames = {-1}, .maskCountWord = 0x7FFFFFFF}, "masks"},
        {"skeleton data past the chunk", {.specialKind = 2, .special = std::vector<uint8_t>(20, 0x40)}, "skeleton"},
        {"truncated special entry", {.frameCountWord = -1}, "special"},
    };
    for (Case& c : cases) {
        fw::Form form;
        form.addSprite(c.sprite);
        if (std::string(c.name) == "truncated special entry") {
            image_ = form.build();
            // Cut the chunk right after word 14.
            fw::Form cut;
            cut.addSprite(c.sprite);
            // The chunk keeps the count word and one offset, 8 bytes, plus the entry's first 15
            // words, 60 bytes. The last word kept is the -1 that announces a special entry, so the
            // words that should describe it lie past the end.
            cut.truncateChunk("SPRT", 8 + 60);
            image_ = cut.build();
        } else {
            image_ = form.build();
        }
        ASSERT_FALSE(image_.empty()) << c.name;
        std::string message = LoadMessage();
        // The message has to name the chunk as well as the problem, so both parts are searched for
        // separately.
        EXPECT_NE(message.find("(chunk SPRT)"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        Form_FreeResources();
    }
}

TEST_F(SpriteTest, PageEntryOutsideTheFileIsCorrupt) {
    form_.addSprite({.name = "s", .frames = {-1, -1}});
    Build();
    const size_t entry = U32(image_, ChunkContent(image_, "SPRT") + 4);
    // The offset itself lies inside the file, but only ten bytes remain after it. Checking the
    // start of a page entry is not enough; its end must fit too.
    const uint32_t far = static_cast<uint32_t>(image_.size() - 10);
    // Byte 64 is the second frame's offset, since the first is at 60. The frame before it stays
    // valid.
    std::memcpy(&image_[entry + 64], &far, 4);
    EXPECT_NE(LoadMessage().find("page entry"), std::string::npos);
}

TEST_F(SpriteTest, FlippedAndTruncatedSpriteChunksNeverCrash) {
    int e = form_.addPageEntry({.sourceWidth = 4});
    form_.addSprite({.name = "a", .width = 9, .height = 3, .frames = {e, e}, .masks = {Pixels(9, 3, {{1, 1}})}});
    form_.addSprite({.name = "b", .specialKind = 2, .special = std::vector<uint8_t>(24, 0)});
    form_.addSprite(
        {.name = "c", .width = 3, .height = 3, .frames = {-1}, .masks = {Pixels(3, 3, {}), Pixels(3, 3, {})}});
    vecdata::Data vector = vecdata::RedSquare(4);
    vector.maskWidth = vector.maskHeight = 4;
    // A mask is stored as runs: the top bit says solid, and the low seven bits hold the length
    // minus one. 0x87 is 8 solid pixels and 0x07 is 8 empty ones, which together fill the 4x4
    // mask.
    vector.masks = {{0x87, 0x07}};
    form_.addSprite({.name = "v", .precise = true, .specialKind = 1, .special = vecdata::Build(vector)});
    const fw::Image base = form_.build();
    ASSERT_FALSE(base.empty());
    const size_t sprt = ChunkContent(base, "SPRT");
    const size_t sprtSize = U32(base, sprt - 4);
    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    std::mt19937 random(15);
    int refused = 0;
    for (int round = 0; round < 1500; ++round) {
        image_ = base;
        // In every four rounds, one cuts the image somewhere inside the sprite chunk while the
        // headers still state the full length, and the other three flip one to three bits.
        if (round % 4 == 0) {
            image_.resize(sprt + random() % sprtSize);
        } else {
            for (int f = 0; f < 1 + round % 3; ++f)
                image_[sprt + random() % sprtSize] ^= static_cast<uint8_t>(1u << (random() % 8));
            if (round % 4 == 3) {
                // One of those three also overwrites an aligned word with a value just below the
                // int32 limit, the kind of count or size that overflows when multiplied.
                const uint32_t big = 0x7FFFFF00u + random() % 256;
                std::memcpy(&image_[sprt + 4 * (random() % (sprtSize / 4))], &big, 4);
            }
        }
        // Both outcomes are allowed, because some flipped bits only change a harmless value such
        // as a coordinate.
        if (!LoadMessage().empty()) ++refused;
        // Whatever loaded is readable.
        for (int32_t i = 0; i < Sprite_GetCount(); ++i) {
            const CSprite* s = Sprite_Get(i);
            if (!s) continue;
            // Reading each mask up to its stated size also checks that the size matches the memory
            // behind it, and unpacked mask bytes can only be 0 or 1.
            for (int32_t m = 0; m < s->m_maskCount; ++m)
                for (int32_t b = 0; b < s->m_pMasks[m].size; ++b) ASSERT_LE(s->m_pMasks[m].bytes[b], 1);
        }
        // Has to come before the next round overwrites image_, which loaded page entries may still
        // point into.
        Form_FreeResources();
    }
    // Guards the test itself: if no round were refused, the damage would not be reaching the
    // loader's checks.
    EXPECT_GT(refused, 0);
}

// ---- Pixel-mask tests ---------------------------------------------------------------

class MaskTest : public SpriteTest {
protected:
    // Sprite 0: 4x4 all solid; 1: 10x10 with pixel (0,0); 2: 10x10 with (4,0);
    // 3: 10x10 with (3,7); 4: 10x10 without masks; 5: 32x32 all solid.
    void SetUp() override {
        // The base set-up must come first: it installs the corrupt-data handler and empties the
        // table, so the sprites added here get indices 0 to 5.
        SpriteTest::SetUp();
        std::vector<uint8_t> full4(16, 1), full32(32 * 32, 1);
        form_.addSprite({.name = "full4", .width = 4, .height = 4, .precise = true, .frames = {-1}, .masks = {full4}});
        for (auto p : {std::pair{0, 0}, std::pair{4, 0}, std::pair{3, 7}})
            form_.addSprite({.name = "dot",
                             .width = 10,
                             .height = 10,
                             .precise = true,
                             .frames = {-1},
                             .masks = {Pixels(10, 10, {p})}});
        form_.addSprite({.name = "bare", .width = 10, .height = 10, .precise = true, .frames = {-1}});
        form_.addSprite(
            {.name = "full32", .width = 32, .height = 32, .precise = true, .frames = {-1}, .masks = {full32}});
        Build();
        Load();
    }
};

TEST_F(MaskTest, PointFloorsWherePreciseCollisionTruncates) {
    const CSprite* s = Sprite_Get(0);
    // At x = 10 with xscale 2 the room pixel 9 maps to mask x -0.5.
    EXPECT_FALSE(s->PointCollision(0, {}, 10, 0, 2, 2, 0, 9, 0));
    // The point lies outside the all-zero box passed in and still hits, so PointCollision consults
    // only the mask and leaves the box test to its caller.
    EXPECT_TRUE(s->PointCollision(0, {}, 10, 0, 2, 2, 0, 10, 0));
    const CSprite* dot = Sprite_Get(4);  // no masks: solid over its frame
    // The boxes share only room pixel (9, 0), which again maps to mask x (9 - 10) / 2 = -0.5. Here
    // it is truncated to column 0, which is solid, whereas PointCollision floors it to -1, outside
    // the mask.
    EXPECT_TRUE(PreciseCollision(s, 0, {9, 0, 17, 7}, 10, 0, 2, 2, 0, dot, 0, {9, 0, 9, 0}, 9, 0, 1, 1, 0));
    EXPECT_TRUE(dot->PointCollision(0, {}, 0, 0, 1, 1, 0, 500, 500));  // no masks: the box decided
}

TEST_F(MaskTest, PreciseAgainstMasks) {
    const CSprite* full = Sprite_Get(0);
    const CSprite* corner = Sprite_Get(1);  // solid only at (0, 0)
    // Boxes overlap on 3..3 x 3..3, but corner's solid pixel lies at 0,0 of its frame.
    EXPECT_FALSE(PreciseCollision(full, 0, {0, 0, 3, 3}, 0, 0, 1, 1, 0, corner, 0, {3, 3, 12, 12}, 4, 4, 1, 1, 0));
    // Swapping the two sprites along with their arguments must not change the answer.
    EXPECT_FALSE(PreciseCollision(corner, 0, {3, 3, 12, 12}, 4, 4, 1, 1, 0, full, 0, {0, 0, 3, 3}, 0, 0, 1, 1, 0));
    // Placed at (2, 2), the corner sprite has its solid pixel at room pixel (2, 2), inside the
    // shared area 2..3.
    EXPECT_TRUE(PreciseCollision(full, 0, {0, 0, 3, 3}, 0, 0, 1, 1, 0, corner, 0, {2, 2, 11, 11}, 2, 2, 1, 1, 0));
    // Rotated by 90 degrees about its origin, pixel (0,0) stays at the origin.
    EXPECT_TRUE(PreciseCollision(corner, 0, {-10, -10, 10, 10}, 5, 5, 1, 1, 90, full, 0, {4, 4, 7, 7}, 4, 4, 1, 1, 0));
    // Both sprites are solid throughout, but their boxes end at 3 and start at 5, so there is no
    // shared pixel to test.
    EXPECT_FALSE(PreciseCollision(full, 0, {0, 0, 3, 3}, 0, 0, 1, 1, 0, full, 0, {5, 5, 8, 8}, 5, 5, 1, 1, 0));
}

TEST_F(MaskTest, EllipseCountsItsEdgeButNotTheCorners) {
    const SpriteRect box{0, 0, 9, 9};
    // The same sprite and area hit as a rectangle, so the miss on the next check comes from the
    // ellipse's shape alone.
    EXPECT_TRUE(Sprite_Get(1)->RectCollision(0, box, 0, 0, 1, 1, 0, box));
    EXPECT_FALSE(Sprite_Get(1)->EllipseCollision(0, box, 0, 0, 1, 1, 0, box));  // (0,0) is outside
    EXPECT_TRUE(Sprite_Get(2)->EllipseCollision(0, box, 0, 0, 1, 1, 0, box));   // (4,0) is on the edge
    // The solid pixel is in column 4, one short of the rectangle's left edge at 5.
    EXPECT_FALSE(Sprite_Get(2)->RectCollision(0, box, 0, 0, 1, 1, 0, {5, 0, 9, 9}));
}

TEST_F(MaskTest, Lines) {
    const CSprite* s = Sprite_Get(3);  // solid at (3, 7)
    const SpriteRect box{0, 0, 9, 9};
    EXPECT_TRUE(s->LineCollision(0, box, 0, 0, 1, 1, 0, 3, 0, 3, 9));  // the whole column
    // The direction of a line does not matter: the same column is hit from bottom to top.
    EXPECT_TRUE(s->LineCollision(0, box, 0, 0, 1, 1, 0, 3, 9, 3, 0));
    EXPECT_FALSE(s->LineCollision(0, box, 0, 0, 1, 1, 0, 2, 0, 2, 9));
    EXPECT_TRUE(s->LineCollision(0, box, 0, 0, 1, 1, 0, 0, 7, 9, 7));
    EXPECT_TRUE(s->LineCollision(0, box, 0, 0, 1, 1, 0, 0, 4, 6, 10));    // through (3, 7) by rows
    // The line starts left of the box and follows y = x + 4, so it reaches y = 7 at x = 3.
    EXPECT_TRUE(s->LineCollision(0, box, 0, 0, 1, 1, 0, -4, 0, 10, 14));  // by columns
    // The diagonal passes through (3, 3) and (7, 7) but not (3, 7), although it crosses the whole
    // box.
    EXPECT_FALSE(s->LineCollision(0, box, 0, 0, 1, 1, 0, 0, 0, 9, 9));
}

}  // namespace

// ---- Sprites made from pixels --------------------------------------------------------

// A strip is cut into no more frames than it has columns: a count from game code
// (sprite_add of a 96-pixel strip in 2,000,000,000 frames) never sizes the frame
// tables past the strip, and a copy of the sprite has the same frames.
TEST(SpriteStrip, TheFrameCountIsBoundedByTheStripsWidth) {
    const std::vector<uint32_t> pixels(96 * 2, 0xFF00FF00u);
    // The requested count is held between 1 and the 96 columns, and the frame width is 96 divided
    // by the result. Asking for 3 gives frames 32 wide, 97 gives 96 frames one column wide, and
    // zero or a negative count gives a single frame of the full width.
    struct Case {
        int32_t frames, count, width;
    } cases[] = {{3, 3, 32},         {96, 96, 1}, {97, 96, 1}, {1000, 96, 1},     {2000000000, 96, 1},
                 {INT32_MAX, 96, 1}, {0, 1, 96},  {-5, 1, 96}, {INT32_MIN, 1, 96}};
    for (const Case& c : cases) {
        CSprite s;
        ASSERT_TRUE(s.LoadFromPixels(pixels.data(), 96, 2, c.frames, false, false, false, 0, 0, true)) << c.frames;
        EXPECT_EQ(s.m_frameCount, c.count) << c.frames;
        EXPECT_EQ(s.m_bitmapCount, c.count) << c.frames;
        EXPECT_EQ(s.m_width, c.width) << c.frames;
        // A sprite made from pixels has no data file to point into, so it holds one page entry of
        // its own for each frame.
        EXPECT_EQ(s.m_ownTPECount, c.count) << c.frames;
        CSprite copy;
        copy.Assign(&s);
        EXPECT_EQ(copy.m_frameCount, c.count) << c.frames;
    }
    // The frames' textures are the texture table's, not the sprites'.
    Texture_FreeAll();
}

// ---- Vector sprites from the data file ------------------------------------------------

TEST_F(SpriteTest, VectorEntriesTakeTheirSizeFromTheMasksOrTheBounds) {
    vecdata::Data masked = vecdata::RedSquare(4);
    // The frame is duplicated so that the two masks below each have a frame to belong to.
    masked.frames.push_back(masked.frames[0]);
    masked.maskWidth = 6, masked.maskHeight = 5;
    // Mask 0: 8 solid then empty; mask 1: a run far longer than the mask.
    masked.masks = {{0x87, 0x15}, {0xFF, 0xFF}};
    form_.addSprite({.name = "masked",
                     .precise = true,
                     .xOrigin = 2,
                     .yOrigin = 1,
                     .specialKind = 1,
                     .special = vecdata::Build(masked)});
    vecdata::Data plain = vecdata::RedSquare(10);
    // The order is min x, max x, min y, max y, in twips at 20 to the pixel.
    plain.bounds = {20, 200, 40, 160};  // 1..10 x 2..8 pixels
    form_.addSprite({.name = "plain",
                     .bboxLeft = 7,
                     .bboxRight = 8,
                     .bboxBottom = 9,
                     .bboxTop = 6,
                     .precise = false,
                     .specialKind = 1,
                     .special = vecdata::Build(plain)});
    Build();
    Load();
    const CSprite* m = Sprite_Get(0);
    EXPECT_EQ(m->m_kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(m->m_frameCount, 2);
    // The size comes from the 6x5 mask and not from the shape's bounds, which end at 4.
    EXPECT_EQ(m->m_width, 6);
    EXPECT_EQ(m->m_height, 5);
    ASSERT_TRUE(m->m_masksPresent);
    ASSERT_EQ(m->m_maskCount, 2);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(m->m_pMasks[0].bytes[i], i < 8 ? 1 : 0) << i;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(m->m_pMasks[1].bytes[i], 1) << i;  // the long run stops at the end
    // Precise: the box is the data's bounds, truncated, and the cull radius the
    // farthest corner from the origin (2, 1), truncated: sqrt(2^2 + 3^2) = 3.6.
    EXPECT_EQ(m->m_bboxLeft, 0);
    EXPECT_EQ(m->m_bboxRight, 4);
    EXPECT_EQ(m->m_bboxBottom, 4);
    // Vector sprites round the radius down, whereas the bitmap sprites above round theirs up.
    EXPECT_EQ(m->m_cullRadius, 3);
    // The mask against rectangles: the first 8 pixels are rows 0 and the start of row 1.
    const SpriteRect box{0, 0, 5, 4};
    // The sprite stands at its own origin, (2, 1), so room and mask coordinates coincide. Pixel
    // (1, 1) is index 1 * 6 + 1 = 7, the last one of the solid run.
    EXPECT_TRUE(m->RectCollision(0, box, 2, 1, 1, 1, 0, {1, 1, 1, 1}));   // mask pixel (1, 1), the 8th
    EXPECT_FALSE(m->RectCollision(0, box, 2, 1, 1, 1, 0, {0, 3, 3, 3}));  // row 2 is empty
    // The same rectangle now hits because the frame number selects the second mask.
    EXPECT_TRUE(m->RectCollision(1, box, 2, 1, 1, 1, 0, {0, 3, 3, 3}));   // frame 1 is solid

    const CSprite* p = Sprite_Get(1);
    EXPECT_EQ(p->m_width, 10);  // the bounds' max x and max y
    EXPECT_EQ(p->m_height, 8);
    EXPECT_FALSE(p->m_masksPresent);
    // Neither precise nor from a file: the entry's own box stays.
    EXPECT_EQ(p->m_bboxLeft, 7);
    EXPECT_EQ(p->m_bboxTop, 6);
    EXPECT_EQ(p->GetTPE(0), nullptr);
    // The box is taken from the frame's own bounds, not the sprite's, and the caller has to free
    // it.
    int32_t* frameBox = p->GetFrameBBox(0);
    EXPECT_EQ(frameBox[2], 10);  // the frame's bounds: 0..200 twips
    MemoryManager_Free(frameBox);
}

TEST_F(SpriteTest, VectorDataPastItsChunkIsCorrupt) {
    const std::vector<uint8_t> good = vecdata::Build(vecdata::RedSquare(4));
    vecdata::Data badIndex = vecdata::RedSquare(4);
    // Valid point indices are 0 to 3, so 4 is the first one that must be refused.
    badIndex.items[0].shapes[0].geometry[0].triangles[1] = {0, 2, 4};  // there are 4 points
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"cut in the items", std::vector<uint8_t>(good.begin(), good.begin() + 60), "vector data"},
        {"cut in the frames", std::vector<uint8_t>(good.begin(), good.end() - 40), "vector data"},
        {"a point index past the points", vecdata::Build(badIndex), "a shape's index names a point it does not have"},
    };
    for (const Case& c : cases) {
        Form_FreeResources();
        // The form is replaced, not extended, so the sprite of the previous case cannot cause this
        // case's message. Freeing comes first because Build overwrites the loaded image.
        form_ = fw::Form();
        form_.addSprite({.name = "v", .specialKind = 1, .special = c.data});
        Build();
        const std::string message = LoadMessage();
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
}
