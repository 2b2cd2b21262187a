// Finding and overwriting parts of a built image: the means of a bad-input test to break a file
// after the writer laid it out (an offset past the end, a count that does not fit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "FormWriter.h"

namespace formwriter {

// Image offset of the content of the first chunk with this tag (its header is the 8 bytes before).
std::optional<size_t> ChunkContent(const Image& image, std::string_view tag);
// The u32 at an image offset; nothing when it lies past the end.
std::optional<uint32_t> PeekU32(const Image& image, size_t offset);
// Overwrites the u32 at an image offset; false when it lies past the end.
bool PokeU32(Image& image, size_t offset, uint32_t value);
// Overwrites word `word` of a chunk's content; false when there is no such chunk or word.
bool SetChunkWord(Image& image, std::string_view tag, size_t word, uint32_t value);

}  // namespace formwriter
