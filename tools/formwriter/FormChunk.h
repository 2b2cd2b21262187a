// The content of one chunk while the file is laid out: bytes, plus the reference words that are
// patched once every chunk has its place. Chunk writers append records and leave references to
// strings, to their own records and to other chunks' content as fix-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace formwriter {

// The strings of the file, interned: each has a fixed index in STRG.
class StringPool {
public:
    int32_t intern(const std::string& text);
    const std::vector<std::string>& strings() const { return strings_; }

private:
    std::vector<std::string> strings_;
    std::map<std::string, int32_t> index_;
};

class Chunk {
public:
    struct Fixup {
        enum class Kind {
            Local,       // an offset into this chunk's content
            Other,       // an offset into the content of the chunk named by tag
            String,      // the first character of string `target`
        } kind;
        size_t at;      // position of the word in this chunk's content
        size_t target;  // local offset or string index
        std::string tag;
    };

    explicit Chunk(StringPool& pool) : pool_(&pool) {}

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }
    const std::vector<Fixup>& fixups() const { return fixups_; }

    void u8(uint8_t v) { data_.push_back(v); }
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void i32(int32_t v) { raw(&v, 4); }
    void f32(float v) { raw(&v, 4); }
    void flag(bool v) { u32(v ? 1 : 0); }
    void raw(const void* bytes, size_t n);
    void align4();

    // A string reference (to the first character), or 0 for no string.
    void str(const std::optional<std::string>& text);

    // A reference word to be filled later; returns its position.
    size_t reserve();
    // Makes the reference word at `at` point at this chunk's content offset `local`.
    void point(size_t at, size_t local);
    void pointHere(size_t at) { point(at, size()); }
    // Makes the reference word at `at` point into another chunk's content.
    void pointInto(size_t at, const std::string& tag, size_t local);

    // Overwrites a word, growing the content with zeros up to it; a reference that stood there is
    // dropped.
    void setU32(size_t at, uint32_t v);

    // A table of records: the count, one reference per entry, then the entries. writeEntry(i)
    // writes entry i and returns true, or returns false (writing nothing) for an empty slot, whose
    // reference stays 0.
    template <class WriteEntry>
    void list(size_t count, WriteEntry&& writeEntry) {
        u32(static_cast<uint32_t>(count));
        std::vector<size_t> refs;
        for (size_t i = 0; i < count; ++i) refs.push_back(reserve());
        for (size_t i = 0; i < count; ++i) {
            size_t start = size();
            if (writeEntry(i)) point(refs[i], start);
        }
    }

private:
    StringPool* pool_;
    std::vector<uint8_t> data_;
    std::vector<Fixup> fixups_;
};

}  // namespace formwriter
