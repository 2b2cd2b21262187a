// TBitmap and BitmapLoader: BMP-shaped image blocks (see TBitmap.h).
#include "Files/Platform/TBitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Platform/Image_Limits.h"
#include "Platform/MemoryManager.h"

namespace {

// The bytes are put together one at a time, so neither the host's byte order nor the alignment of
// p matters. The top byte is widened to unsigned before its shift, because 0x80 or more would
// otherwise reach the sign bit of an int.
uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void Write16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The inverse of FormatFromBits. A 15-bit image is recorded as 15, although its pixels take two
// bytes, so that ReadHeader gets the same format back.
uint16_t BitsFor(int32_t format) {
    switch (format) {
        case BITMAP_FORMAT_1: return 1;
        case BITMAP_FORMAT_4: return 4;
        case BITMAP_FORMAT_8: return 8;
        case BITMAP_FORMAT_15: return 15;
        case BITMAP_FORMAT_16: return 16;
        case BITMAP_FORMAT_24: return 24;
        default: return 32;
    }
}

// The 52-byte header of a block the runner makes: pixels right after it.
void WriteHeader(uint8_t* block, size_t size, int32_t width, int32_t height, uint16_t bits) {
    // The stored size counts the two "BM" bytes the block leaves out: a 2x2 32-bit block has 16 +
    // 52 = 68 bytes and stores 70.
    Write32(block + 0, uint32_t(size + 2));
    // This offset counts from the start of the block, so it is 52 where a BMP file would say 54.
    Write32(block + 8, BITMAP_HEADER_BYTES);
    Write32(block + 12, 40);
    Write32(block + 16, uint32_t(width));
    Write32(block + 20, uint32_t(height));
    Write16(block + 24, 1);
    Write16(block + 26, bits);
    // Bytes 4..7 and 32..51 are not written here, so callers must pass a block whose header is
    // already cleared.
    Write32(block + 28, 0);
}

}  // namespace

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() { FreeBlock(); }

// Width, height, format and pitch stay as they are, so a later Lock can make a new block of the
// same shape.
void TBitmap::FreeBlock() {
    MemoryManager_Free(m_block);
    m_block = nullptr;
    m_blockSize = 0;
    m_data = nullptr;
}

int32_t TBitmap::FormatFromBits(uint32_t bits) {
    switch (bits) {
        case 1: return BITMAP_FORMAT_1;
        case 4: return BITMAP_FORMAT_4;
        case 8: return BITMAP_FORMAT_8;
        case 15: return BITMAP_FORMAT_15;
        case 16: return BITMAP_FORMAT_16;
        case 24: return BITMAP_FORMAT_24;
        default: return BITMAP_FORMAT_32;
    }
}

// Rows are rounded up to whole bytes only, not to the four-byte multiple of BMP files: a 24-bit
// row of 5 pixels takes 15 bytes here but 16 in LoadBlock. A pitch therefore has to travel with
// its block.
int64_t TBitmap::PitchFor(int32_t format, int64_t width) {
    switch (format) {
        case BITMAP_FORMAT_1: return (width + 7) / 8;
        case BITMAP_FORMAT_4: return (width + 1) / 2;
        case BITMAP_FORMAT_8: return width;
        case BITMAP_FORMAT_15:
        case BITMAP_FORMAT_16: return width * 2;
        case BITMAP_FORMAT_24: return width * 3;
        default: return width * 4;
    }
}

void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    // The pitch is worked out in 64 bits and clamped, so a negative or huge width cannot overflow
    // it. Lock refuses such a width before it uses the pitch to make a block.
    m_pitch = int32_t(std::clamp<int64_t>(PitchFor(m_format, width), 0, INT32_MAX));
    ++m_changes;
}

void TBitmap::SetHeight(int32_t height) {
    m_height = height;
    m_pitch = int32_t(std::clamp<int64_t>(PitchFor(m_format, m_width), 0, INT32_MAX));
    ++m_changes;
}

void TBitmap::SetFormat(int32_t format) {
    m_format = format;
    m_pitch = int32_t(std::clamp<int64_t>(PitchFor(m_format, m_width), 0, INT32_MAX));
    ++m_changes;
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowOut, int32_t* pitchOut) {
    if (!m_block) {
        // The block is made on the first Lock, from the size and format set so far. A fresh bitmap
        // is 0x0 and gets null here, though the pitch is still reported.
        if (!Image_SizeAllowed(m_width, m_height)) {
            if (rowOut) *rowOut = nullptr;
            if (pitchOut) *pitchOut = m_pitch;
            return nullptr;
        }
        const size_t size = size_t(m_pitch) * size_t(m_height) + BITMAP_HEADER_BYTES;
        m_block = static_cast<uint8_t*>(MemoryManager_Alloc(size, "TBitmap", __LINE__, true));
        m_blockSize = size;
        WriteHeader(m_block, size, m_width, m_height, BitsFor(m_format));
        m_data = m_block + BITMAP_HEADER_BYTES;
    }
    // A row outside the image only nulls rowOut; the return value is still the start of the
    // pixels.
    if (rowOut) *rowOut = (row >= 0 && row < m_height) ? m_data + size_t(row) * size_t(m_pitch) : nullptr;
    if (pitchOut) *pitchOut = m_pitch;
    return m_data;
}

void TBitmap::Free() {
    FreeBlock();
    ++m_changes;
}

bool TBitmap::ReadHeader(int64_t pitchGiven) {
    // The header, data offset and rows must lie inside the block.
    if (!m_block || m_blockSize < BITMAP_HEADER_BYTES) return false;
    const uint32_t offset = Read32(m_block + 8);
    const int32_t width = int32_t(Read32(m_block + 16));
    const int32_t height = int32_t(Read32(m_block + 20));
    const uint16_t bits = Read16(m_block + 26);
    // Sizes are read as signed, so a stored value above INT32_MAX turns negative and is refused
    // here.
    if (!Image_SizeAllowed(width, height)) return false;
    const int32_t format = FormatFromBits(bits);
    // The header has no field for the pitch, so a caller whose rows are padded must pass it in.
    const int64_t pitch = pitchGiven > 0 ? pitchGiven : PitchFor(format, width);
    // The offset is compared with the block size before the subtraction below, which is unsigned
    // and would wrap otherwise.
    if (pitch < PitchFor(format, width) || offset < BITMAP_HEADER_BYTES || offset > m_blockSize ||
        pitch * height > int64_t(m_blockSize - offset))
        return false;
    // Members change only once every check has passed.
    m_width = width;
    m_height = height;
    m_format = format;
    m_pitch = int32_t(pitch);
    m_data = m_block + offset;
    return true;
}

void TBitmap::CopyFrom(IBitmap* other) {
    FreeBlock();
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    if (other->GetBlock() && other->GetBlockSize() > 0) {
        m_blockSize = other->GetBlockSize();
        m_block = static_cast<uint8_t*>(MemoryManager_Alloc(m_blockSize, "TBitmap", __LINE__, false));
        std::memcpy(m_block, other->GetBlock(), m_blockSize);
        int32_t pitch = 0;
        // Only the pitch is wanted: the copied rows may be padded, and ReadHeader could not tell
        // that from the header.
        other->Lock(0, nullptr, &pitch);
        if (!ReadHeader(pitch)) FreeBlock();
    }
    // With no usable block, only the shape is taken over, and the first Lock makes a cleared block
    // for it.
    if (!m_block) {
        m_format = other->GetFormat();
        m_pitch = int32_t(std::clamp<int64_t>(PitchFor(m_format, m_width), 0, INT32_MAX));
    }
    ++m_changes;
}

void TBitmap::Attach(void* block, size_t size) {
    FreeBlock();
    m_block = static_cast<uint8_t*>(block);
    m_blockSize = size;
    // The block is owned from the call on, so a refused one is freed here and the caller must not
    // touch it again.
    if (!ReadHeader() || m_format != BITMAP_FORMAT_32) {
        FreeBlock();
        return;
    }
    m_format = BITMAP_FORMAT_32;
    m_pitch = m_width * 4;
}

// Checks a BMP file's block, turns its rows top-down and converts 8-bit images
// to 32 bits through their palette. Takes ownership of the block on success.
bool TBitmap::LoadBlock(uint8_t* block, size_t size) {
    // Field positions are those of a BMP file less two, as "BM" is not in the block. On false the
    // caller still owns the block, whose rows may already be swapped.
    const uint32_t fileOffset = Read32(block + 8);
    const uint32_t headerSize = Read32(block + 12);
    const int32_t width = int32_t(Read32(block + 16));
    const int32_t height = int32_t(Read32(block + 20));
    const uint16_t bits = Read16(block + 26);
    const uint32_t compression = Read32(block + 28);
    // Top-down (negative height) and compressed files are not read.
    if (compression != 0 || headerSize < 40 || !Image_SizeAllowed(width, height)) return false;
    // The file's offset counts "BM", so the least valid value is 54. Testing that first also keeps
    // the subtraction from wrapping.
    if (fileOffset < 2 + BITMAP_HEADER_BYTES || fileOffset - 2 > size) return false;
    const size_t dataOffset = fileOffset - 2;
    // BMP rows are padded to four bytes: 5 pixels of 8 bits give (40 + 31) / 32 * 4 = 8. A bit
    // count of 0 gives pitch 0, refused below.
    const int64_t pitch = (int64_t(bits) * width + 31) / 32 * 4;
    if (pitch <= 0 || pitch * height > int64_t(size - dataOffset)) return false;

    // Rows are stored bottom-up.
    std::vector<uint8_t> swap(size_t(pitch), 0);
    // The middle row of an odd height stays in place: with height 3 only rows 0 and 2 change
    // places.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = block + dataOffset + size_t(top) * size_t(pitch);
        uint8_t* b = block + dataOffset + size_t(bottom) * size_t(pitch);
        std::memcpy(swap.data(), a, size_t(pitch));
        std::memcpy(a, b, size_t(pitch));
        std::memcpy(b, swap.data(), size_t(pitch));
    }

    if (bits == 8) {
        // The palette follows the information header and ends where the pixels start.
        const size_t paletteStart = size_t(12) + headerSize;
        // This also keeps the subtraction that counts the palette entries from wrapping.
        if (paletteStart > dataOffset) return false;
        uint32_t entries = Read32(block + 44);
        if (entries == 0 || entries > 256) entries = 256;
        // The count is cut to the four-byte entries that fit before the pixels: offset 1076 with a
        // 40-byte header leaves (1076 - 52) / 4 = 256.
        entries = std::min<uint32_t>(entries, uint32_t((dataOffset - paletteStart) / 4));
        const size_t newSize = size_t(width) * size_t(height) * 4 + BITMAP_HEADER_BYTES;
        auto* converted = static_cast<uint8_t*>(MemoryManager_Alloc(newSize, "TBitmap", 158, true));
        // The copied header keeps the width and height; file size, data offset and bit count are
        // then replaced to suit the new pixels.
        std::memcpy(converted, block, BITMAP_HEADER_BYTES);
        Write32(converted + 0, uint32_t(newSize + 2));
        Write32(converted + 8, BITMAP_HEADER_BYTES);
        Write16(converted + 26, 32);
        auto* out = reinterpret_cast<uint32_t*>(converted + BITMAP_HEADER_BYTES);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = block + dataOffset + size_t(y) * size_t(pitch);
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t index = row[x];
                // An index past the palette makes the file unreadable.
                if (index >= entries) {
                    MemoryManager_Free(converted);
                    return false;
                }
                const uint8_t* e = block + paletteStart + size_t(index) * 4;
                // Entries are stored blue, green, red and an unused byte, which is ignored in
                // favour of full alpha: 10 20 30 in hex becomes 0xFF302010.
                out[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
        }
        // The source is released only now, since an earlier failure has to leave it with the
        // caller.
        MemoryManager_Free(block);
        m_block = converted;
        m_blockSize = newSize;
        m_data = converted + BITMAP_HEADER_BYTES;
        m_format = BITMAP_FORMAT_32;
        m_pitch = width * 4;
    } else {
        // The block's data offset is kept relative to the block from here on.
        Write32(block + 8, uint32_t(dataOffset));
        m_block = block;
        m_blockSize = size;
        m_data = block + dataOffset;
        m_format = FormatFromBits(bits);
        // This is the file's padded pitch, which can be larger than PitchFor gives.
        m_pitch = int32_t(pitch);
    }
    m_width = width;
    m_height = height;
    ++m_changes;
    return true;
}

uint8_t* Bitmap_MakeBlock32(const uint32_t* pixels, int32_t width, int32_t height, size_t* sizeOut) {
    if (!Image_SizeAllowed(width, height)) return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const size_t size = bytes + BITMAP_HEADER_BYTES;
    // Cleared only when no pixels are copied in.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size, "TBitmap", __LINE__, pixels == nullptr));
    // A block that receives pixels is allocated uncleared, and WriteHeader skips some header
    // bytes, which would otherwise hold leftovers.
    std::memset(block, 0, BITMAP_HEADER_BYTES);
    WriteHeader(block, size, width, height, 32);
    if (pixels) std::memcpy(block + BITMAP_HEADER_BYTES, pixels, bytes);
    if (sizeOut) *sizeOut = size;
    return block;
}

// Null pixels give an image of all-zero pixels, not a failure.
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height) {
    size_t size = 0;
    uint8_t* block = Bitmap_MakeBlock32(pixels, width, height, &size);
    return block ? new BitmapLoader(block, size) : nullptr;
}

BitmapLoader::~BitmapLoader() { MemoryManager_Free(m_block); }

TBitmap* BitmapLoader::GetImage(int32_t index) {
    if (index < 0 || index >= m_count || !m_block) return nullptr;
    // Attach takes ownership of what it gets, so each call needs its own copy; the loader keeps
    // its block for further calls.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(m_blockSize, "TBitmap", __LINE__, false));
    std::memcpy(copy, m_block, m_blockSize);
    auto* bitmap = new TBitmap();
    bitmap->Attach(copy, m_blockSize);
    return bitmap;
}

TBitmap* BitmapLoader::TakeImage(int32_t index) {
    if (index < 0 || index >= m_count || !m_block) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->Attach(m_block, m_blockSize);
    // The bitmap now owns the block, or Attach has freed it, so the loader must forget it or its
    // destructor would free it again. Later calls return null.
    m_block = nullptr;
    m_blockSize = 0;
    m_count = 0;
    return bitmap;
}
