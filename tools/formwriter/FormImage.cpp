// Finding and overwriting parts of a built image.
#include "FormImage.h"

#include <cstring>

namespace formwriter {

// Reads and overwrites 32-bit words of a built image, finding a chunk by hopping from header to
// header after the first 8 bytes.
std::optional<uint32_t> PeekU32(const Image& image, size_t offset) {
    if (offset > image.size() || image.size() - offset < 4) return std::nullopt;
    uint32_t v;
    std::memcpy(&v, &image[offset], 4);
    return v;
}

bool PokeU32(Image& image, size_t offset, uint32_t value) {
    // Subtracting after the first test avoids the wrap-around that offset + 4 could suffer.
    if (offset > image.size() || image.size() - offset < 4) return false;
    std::memcpy(&image[offset], &value, 4);
    return true;
}

std::optional<size_t> ChunkContent(const Image& image, std::string_view tag) {
    if (tag.size() != 4) return std::nullopt;
    size_t at = 8;
    // A readable size word also means the tag before it is in range.
    while (auto size = PeekU32(image, at + 4)) {
        if (std::memcmp(&image[at], tag.data(), 4) == 0) return at + 8;
        at += 8 + static_cast<size_t>(*size);
    }
    return std::nullopt;
}

bool SetChunkWord(Image& image, std::string_view tag, size_t word, uint32_t value) {
    auto content = ChunkContent(image, tag);
    if (!content) return false;
    auto size = PeekU32(image, *content - 4);
    // With a size of 8, word 1 fits and word 2 is refused.
    if (!size || 4 * word + 4 > *size) return false;
    return PokeU32(image, *content + 4 * word, value);
}

}  // namespace formwriter
