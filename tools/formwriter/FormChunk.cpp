// Chunk content under construction and the string pool.
#include "FormChunk.h"

namespace formwriter {

// Collects a chunk's bytes and notes which words need patching once the layout is known.
// References go in as 0 with a fix-up recording their position, and equal strings share one pool
// index.
int32_t StringPool::intern(const std::string& text) {
    auto it = index_.find(text);
    if (it != index_.end()) return it->second;
    int32_t index = static_cast<int32_t>(strings_.size());
    strings_.push_back(text);
    index_.emplace(text, index);
    return index;
}

void Chunk::raw(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    data_.insert(data_.end(), p, p + n);
}

void Chunk::align4() {
    while (data_.size() % 4 != 0) data_.push_back(0);
}

void Chunk::str(const std::optional<std::string>& text) {
    if (!text) {
        u32(0);
        return;
    }
    fixups_.push_back({Fixup::Kind::String, size(), static_cast<size_t>(pool_->intern(*text)), {}});
    u32(0);
}

size_t Chunk::reserve() {
    size_t at = size();
    u32(0);
    return at;
}

// Only records the target; the word itself stays as it is until patching.
void Chunk::point(size_t at, size_t local) {
    fixups_.push_back({Fixup::Kind::Local, at, local, {}});
}

void Chunk::pointInto(size_t at, const std::string& tag, size_t local) {
    fixups_.push_back({Fixup::Kind::Other, at, local, tag});
}

void Chunk::setU32(size_t at, uint32_t v) {
    if (at + 4 > data_.size()) data_.resize(at + 4, 0);
    std::memcpy(&data_[at], &v, 4);
    // A fix-up left at this position would later overwrite v.
    std::erase_if(fixups_, [at](const Fixup& f) { return f.at == at; });
}

}  // namespace formwriter
