// Loading data files with fonts: a formwriter description, the image kept alive
// (data fonts use their records in place), corrupt files turned into exceptions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FormWriter.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Base/Form_Image.h"
#include "Files/Runner/Runner_Load.h"

namespace fw = formwriter;

namespace fonttest {

struct Corrupt {
    std::string message;
};
[[noreturn]] inline void ThrowCorrupt(const char* message) { throw Corrupt{message}; }

inline uint32_t U32(const fw::Image& image, size_t at) {
    uint32_t v;
    std::memcpy(&v, &image[at], 4);
    return v;
}

// The image offset of a chunk's content.
inline size_t ChunkContent(const fw::Image& image, const char* tag) {
    for (size_t at = 8; at + 8 <= image.size(); at += 8 + U32(image, at + 4))
        if (std::memcmp(&image[at], tag, 4) == 0) return at + 8;
    return 0;
}

// Glyphs for every character of [first, last]: each `width` wide and `height`
// high at x = 10 * i, shift = width, offset 0; `tweak` may change any of them.
template <class Tweak>
std::vector<std::optional<fw::Glyph>> Glyphs(int first, int last, int16_t width, int16_t height, Tweak tweak) {
    std::vector<std::optional<fw::Glyph>> glyphs;
    for (int c = first; c <= last; ++c) {
        fw::Glyph g{.character = uint16_t(c), .x = int16_t(10 * (c - first)), .y = 0, .width = width,
                    .height = height, .shift = width, .offset = 0};
        tweak(g);
        glyphs.push_back(g);
    }
    return glyphs;
}
inline std::vector<std::optional<fw::Glyph>> Glyphs(int first, int last, int16_t width, int16_t height) {
    return Glyphs(first, last, width, height, [](fw::Glyph&) {});
}

inline std::string& Log() {
    static std::string log;
    return log;
}
inline void CaptureLog(const char* text, size_t length) { Log().append(text, length); }

class FontTest : public testing::Test {
protected:
    void SetUp() override {
        Form_SetCorruptHandler(ThrowCorrupt);
        Form_FreeResources();
        Text_Shutdown();
        Log().clear();
        Console_SetDebuggerSink(CaptureLog);
    }
    void TearDown() override {
        Console_SetDebuggerSink(nullptr);
        Text_Shutdown();
        Form_FreeResources();
        Texture_FreeAll();
        Form_SetCorruptHandler(nullptr);
    }
    void Build() {
        image_ = form_.build();
        ASSERT_FALSE(image_.empty()) << form_.error();
    }
    void Load() {
        Build();
        Form_ProcessChunks(image_.data(), image_.size());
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
    fw::Form form_;
    fw::Image image_;
};

}  // namespace fonttest
