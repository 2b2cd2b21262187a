// TXTR pages and TPAG entries loaded from a data file: page indices become
// texture ids, an entry naming no page is reported once, and broken tables or
// pages end the load as corrupt data; a fuzz run over damaged page images.
#include <cstring>
#include <random>

#include "FormImage.h"
#include "FormWriter.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"
#include "TextureFixture.h"

namespace fw = formwriter;

namespace gfx {
namespace {

class TexturePagesTest : public testing::Test {
public:
    void SetUp() override {
        Form_SetCorruptHandler(ThrowCorrupt);
        Form_FreeResources();
        Texture_FreeAll();
    }
    void TearDown() override {
        Form_FreeResources();
        Texture_FreeAll();
        Form_SetCorruptHandler(nullptr);
    }
    // Two pages (4x4 red, 2x2 green) and three entries: page 0, page 1, page 5 (none).
    void Describe() {
        form_.addTexturePage({.width = 4, .height = 4, .pixels = std::vector<uint32_t>(16, 0xFFFF0000)});
        form_.addTexturePage({.flags = 1, .width = 2, .height = 2, .pixels = std::vector<uint32_t>(4, 0xFF00FF00)});
        form_.addPageEntry({.sourceWidth = 4, .sourceHeight = 4, .texture = 0});
        form_.addPageEntry({.sourceX = 1, .sourceWidth = 1, .texture = 1});
        form_.addPageEntry({.texture = 5});
    }
    void Build() {
        image_ = form_.build();
        ASSERT_FALSE(image_.empty()) << form_.error();
    }
    // The corrupt-data message of loading image_, empty when it loaded.
    std::string LoadMessage() {
        try {
            Form_ProcessChunks(image_.data(), image_.size());
        } catch (const Corrupt& c) {
            return c.message;
        }
        return "";
    }
    size_t Content(const char* tag) { return *fw::ChunkContent(image_, tag); }
    uint32_t Word(size_t at) { return *fw::PeekU32(image_, at); }

    fw::Form form_;
    fw::Image image_;
};

TEST_F(TexturePagesTest, PageIndicesBecomeTextureIdsAndAMissingPageIsReportedOnce) {
    Texture_Create(8, 8, false);  // id 0 is taken: page ids differ from page indices
    Describe();
    Build();
    LogCapture log;
    ASSERT_EQ(LoadMessage(), "");
    ASSERT_EQ(TXTR_PageCount(), 2);
    ASSERT_EQ(TPAG_EntryCount(), 3);
    const int32_t page0 = TXTR_GetPageTexture(0), page1 = TXTR_GetPageTexture(1);
    EXPECT_EQ(page0, 1);
    EXPECT_EQ(page1, 2);
    EXPECT_EQ(TPAG_GetEntry(0)->texture, page0);
    EXPECT_EQ(TPAG_GetEntry(1)->texture, page1);
    EXPECT_EQ(TPAG_GetEntry(2)->texture, 5);  // left as it is
    EXPECT_EQ(log.Count("what!!!!\n"), 1);
    TextureEntry* e = Texture_GetEntry(page1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 2);
    EXPECT_FLOAT_EQ(e->texelWidth, 0.5f);
    EXPECT_TRUE(TexturePage_IsValid(TPAG_GetEntry(0)));
    EXPECT_FALSE(TexturePage_IsValid(TPAG_GetEntry(2)));
    EXPECT_EQ(TPAG_GetEntry(3), nullptr);
    EXPECT_EQ(TXTR_GetPageTexture(2), -1);
    // The data file's entries are the ones game code and sprites point at.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(TPAG_GetEntry(0)), image_.data() + Word(Content("TPAG") + 4));
}

TEST_F(TexturePagesTest, AnEntryListedTwiceIsRewrittenOnce) {
    Texture_Create(8, 8, false);
    Texture_Create(8, 8, false);
    Describe();
    Build();
    // Entry 2's offset replaced by entry 1's: entry 1 is listed twice. Rewriting
    // it twice would read its texture id (3) as a page index.
    ASSERT_TRUE(fw::SetChunkWord(image_, "TPAG", 3, Word(Content("TPAG") + 8)));
    LogCapture log;
    ASSERT_EQ(LoadMessage(), "");
    EXPECT_EQ(TPAG_GetEntry(1)->texture, TXTR_GetPageTexture(1));
    EXPECT_EQ(TPAG_GetEntry(2), TPAG_GetEntry(1));
    EXPECT_EQ(log.Count("what!!!!\n"), 0);
}

TEST_F(TexturePagesTest, HandlesStandForEntriesAndNothingElse) {
    Describe();
    Build();
    ASSERT_EQ(LoadMessage(), "");
    TexturePageEntry* e = TPAG_GetEntry(1);
    const int32_t h = TexturePage_GetHandle(e);
    EXPECT_EQ(h & TPE_HANDLE_BASE, TPE_HANDLE_BASE);
    EXPECT_EQ(TexturePage_GetHandle(e), h);
    EXPECT_EQ(TexturePage_FromHandle(h), e);
    for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{5}, int64_t{16384}, int64_t{h} + 1, int64_t{0x7FFFFFFF},
                      int64_t{1} << 40})
        EXPECT_EQ(TexturePage_FromHandle(n), nullptr) << n;
    TexturePage_ForgetHandle(e);
    EXPECT_EQ(TexturePage_FromHandle(h), nullptr);
}

TEST_F(TexturePagesTest, BrokenTablesAndPagesAreCorrupt) {
    struct Case {
        const char* name;
        void (*damage)(TexturePagesTest&);
        const char* message;
    } cases[] = {
        {"page count", [](TexturePagesTest& t) { fw::SetChunkWord(t.image_, "TXTR", 0, 1000); },
         "texture page count does not fit"},
        {"page record outside", [](TexturePagesTest& t) { fw::SetChunkWord(t.image_, "TXTR", 1, 3); },
         "texture page 0 lies outside the chunk"},
        {"image outside",
         [](TexturePagesTest& t) { fw::PokeU32(t.image_, t.Word(t.Content("TXTR") + 4) + 4, 0xFFFFFF00u); },
         "the image of texture page 0 lies outside the chunk"},
        {"not a PNG",
         [](TexturePagesTest& t) { t.image_[t.Word(t.Word(t.Content("TXTR") + 8) + 4) + 1] = 'Q'; },
         "texture page 1 is not a PNG image that decodes"},
        {"entry count", [](TexturePagesTest& t) { fw::SetChunkWord(t.image_, "TPAG", 0, 0x40000000); },
         "page entry count does not fit"},
        {"entry outside", [](TexturePagesTest& t) { fw::SetChunkWord(t.image_, "TPAG", 2, 12); },
         "page entry 1 lies outside the chunk"},
    };
    for (const Case& c : cases) {
        form_ = fw::Form();
        Describe();
        Build();
        c.damage(*this);
        const std::string m = LoadMessage();
        EXPECT_NE(m.find("The data file is corrupt (chunk "), std::string::npos) << c.name << ": " << m;
        EXPECT_NE(m.find(c.message), std::string::npos) << c.name << ": " << m;
        Form_FreeResources();
    }
    // A page whose PNG is cut short by the end of its chunk.
    auto png = fw::EncodePNG(8, 8, std::vector<uint32_t>(64, 0xFF123456));
    png.resize(png.size() - 20);
    form_ = fw::Form();
    form_.addTexturePage({.png = png});
    Build();
    EXPECT_NE(LoadMessage().find("texture page 0 is not a PNG image that decodes"), std::string::npos);
}

// Damaged page images in a data file: each load either succeeds or ends as
// corrupt data, and whatever loaded names a decoded page.
TEST_F(TexturePagesTest, FuzzDamagedPageImages) {
    std::vector<uint32_t> pixels(16 * 12);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u);
    form_.addTexturePage({.width = 16, .height = 12, .pixels = pixels});
    form_.addTexturePage({.png = LibpngEncode(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 0},
                                              {{1, 2, 3}, {4, 5, 6}}, {0x80})});
    form_.addPageEntry({.sourceWidth = 16, .sourceHeight = 12, .targetWidth = 16, .targetHeight = 12,
                        .boundingWidth = 16, .boundingHeight = 12, .texture = 0});
    Build();
    const fw::Image good = image_;
    const size_t txtr = Content("TXTR");
    const size_t end = txtr + Word(txtr - 4);
    std::mt19937 random(14);
    int refused = 0, loaded = 0;
    for (int round = 0; round < 400; ++round) {
        image_ = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const size_t at = txtr + random() % (end - txtr);
            image_[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        }
        if (round % 5 == 0) {  // or the chunk cut short, its size word kept honest
            const uint32_t keep = static_cast<uint32_t>(random() % (end - txtr));
            fw::PokeU32(image_, txtr - 4, keep);
            image_.resize(txtr + keep);
            fw::PokeU32(image_, 4, static_cast<uint32_t>(image_.size() - 8));
        }
        const std::string m = LoadMessage();
        if (m.empty()) {
            ++loaded;
            // Whatever loaded is a decoded page (or, with a damaged page count, no page at all).
            const TexturePageEntry* e = TPAG_GetEntry(0);
            ASSERT_NE(e, nullptr);
            for (int32_t p = 0; p < TXTR_PageCount(); ++p) EXPECT_GT(Texture_GetEntry(TXTR_GetPageTexture(p))->width, 0);
            if (TexturePage_IsValid(e)) {
                EXPECT_GT(Texture_GetEntry(e->texture)->width, 0);
            }
        } else {
            ++refused;
            EXPECT_NE(m.find("The data file is corrupt (chunk TXTR)"), std::string::npos) << m;
        }
        Form_FreeResources();
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace gfx
