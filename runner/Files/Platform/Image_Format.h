// What kind of encoded image a block of bytes holds, told by the magic number it
// starts with. Only those first bytes are looked at: whether the rest decodes is
// the decoder's answer. Every loader of image data asks here (backgrounds and
// sprites from files, textures from the data file's blobs).
#pragma once

#include <cstddef>

enum class ImageFormat { Unknown, PNG, JPEG, GIF, BMP, Raw };

// The format whose magic number the data starts with; Unknown for anything else,
// for data shorter than the whole magic number, and for null data.
ImageFormat Image_FormatOf(const void* data, size_t size);
