// A small reader of FORM images, written apart from the writer, for checking layouts: it walks the
// chunks, reads words with bounds checks and resolves string references both ways. Every read past
// the image or a malformed string is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class FormReader {
public:
    struct ChunkInfo {
        std::string tag;
        size_t content;  // image offset of the first content byte
        uint32_t size;
    };

    // Walks the frame; `strict` also asks for a length word that matches, 4-byte aligned chunks and
    // a walk that ends exactly at the end of the image.
    explicit FormReader(const std::vector<uint8_t>& image, bool strict = true) : image_(image) {
        if (image_.size() < 8) {
            ADD_FAILURE() << "image of " << image_.size() << " bytes";
            return;
        }
        if (strict) {
            EXPECT_EQ(u32(4), image_.size() - 8) << "length word";
        }
        size_t at = 8;
        while (at + 8 <= image_.size()) {
            ChunkInfo c{std::string(reinterpret_cast<const char*>(&image_[at]), 4), at + 8, u32(at + 4)};
            if (strict) {
                EXPECT_EQ(c.content % 4, 0u) << c.tag << " content not aligned";
                EXPECT_EQ(c.size % 4, 0u) << c.tag << " size not a multiple of 4";
                EXPECT_LE(c.content + c.size, image_.size()) << c.tag << " runs past the end";
            }
            chunks_.push_back(c);
            at = c.content + c.size;
        }
        if (strict) {
            EXPECT_EQ(at, image_.size()) << "the walk does not end at the end of the image";
        }
    }

    std::string frameTag() const { return std::string(reinterpret_cast<const char*>(image_.data()), 4); }
    const std::vector<ChunkInfo>& chunks() const { return chunks_; }
    std::vector<std::string> tags() const {
        std::vector<std::string> t;
        for (const ChunkInfo& c : chunks_) t.push_back(c.tag);
        return t;
    }
    bool has(const std::string& tag) const {
        for (const ChunkInfo& c : chunks_)
            if (c.tag == tag) return true;
        return false;
    }
    const ChunkInfo& chunk(const std::string& tag) const {
        for (const ChunkInfo& c : chunks_)
            if (c.tag == tag) return c;
        ADD_FAILURE() << "no chunk " << tag;
        static const ChunkInfo none{"", 0, 0};
        return none;
    }
    // Offset of a chunk's content word.
    size_t at(const std::string& tag, size_t word = 0) const { return chunk(tag).content + 4 * word; }

    uint32_t u32(size_t offset) const {
        if (offset + 4 > image_.size()) {
            ADD_FAILURE() << "read at " << offset << " past the end (" << image_.size() << ")";
            return 0;
        }
        uint32_t v;
        std::memcpy(&v, &image_[offset], 4);
        return v;
    }
    int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
    float f32(size_t offset) const {
        uint32_t w = u32(offset);
        float f;
        std::memcpy(&f, &w, 4);
        return f;
    }
    uint8_t u8(size_t offset) const { return offset < image_.size() ? image_[offset] : 0; }
    // Word `word` of the record at `record`.
    uint32_t word(size_t record, size_t word) const { return u32(record + 4 * word); }
    int32_t iword(size_t record, size_t word) const { return i32(record + 4 * word); }
    // Words first .. first + n - 1 of a record, as signed numbers.
    std::vector<int32_t> words(size_t record, size_t first, size_t n) const {
        std::vector<int32_t> w;
        for (size_t i = first; i < first + n; ++i) w.push_back(iword(record, i));
        return w;
    }

    // A string reference: the first character of a zero-terminated string inside STRG, its length
    // in the word before it. Reference 0 reads as "<none>".
    std::string str(uint32_t ref) const {
        if (ref == 0) return "<none>";
        const ChunkInfo& s = chunk("STRG");
        if (ref < s.content + 4 || ref >= s.content + s.size) {
            ADD_FAILURE() << "string reference " << ref << " outside STRG";
            return "";
        }
        uint32_t length = u32(ref - 4);
        if (ref + length >= s.content + s.size || image_[ref + length] != 0) {
            ADD_FAILURE() << "string at " << ref << " of length " << length << " not terminated";
            return "";
        }
        std::string text(reinterpret_cast<const char*>(&image_[ref]), length);
        EXPECT_EQ(std::strlen(text.c_str()), length) << "zero byte inside the string";
        return text;
    }
    std::string strAt(size_t offset) const { return str(u32(offset)); }

    // The STRG table: entry i is the offset of string i's length word.
    uint32_t stringCount() const { return u32(at("STRG")); }
    std::string stringEntry(uint32_t i) const {
        uint32_t lengthWord = u32(at("STRG", 1 + i));
        EXPECT_EQ(lengthWord % 4, 0u) << "string " << i << " not aligned";
        return str(lengthWord + 4);
    }

    // The records of a table {count, count references}; empty slots give 0.
    std::vector<uint32_t> table(size_t offset) const {
        std::vector<uint32_t> refs;
        uint32_t n = u32(offset);
        if (n > image_.size() / 4) {
            ADD_FAILURE() << "table count " << n;
            return refs;
        }
        for (uint32_t i = 0; i < n; ++i) refs.push_back(u32(offset + 4 + 4 * i));
        return refs;
    }

private:
    const std::vector<uint8_t>& image_;
    std::vector<ChunkInfo> chunks_;
};
