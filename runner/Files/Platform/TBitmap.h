// TBitmap: an image held as one memory block laid out like a BMP file without its
// leading "BM", in one of seven pixel formats. It reads BMP files from a memory
// stream and is the exchange format between the image loaders, surfaces and
// CBitmap32. BitmapLoader hands out one decoded 32-bit image as TBitmaps.
//
// Block layout (little-endian): 0 file size, 4 reserved, 8 offset of the pixel
// data inside the block, 12 header size (40), 16 width, 20 height, 24 planes,
// 26 bits per pixel, 28 compression, 32..51 the rest of the information header,
// 52 the palette or the pixels. Rows run from the top.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream;

// Format codes: 1, 4, 8, 15, 16, 24 and 32 bits per pixel.
enum : int32_t {
    BITMAP_FORMAT_1 = 1, BITMAP_FORMAT_4 = 2, BITMAP_FORMAT_8 = 3, BITMAP_FORMAT_15 = 4,
    BITMAP_FORMAT_16 = 5, BITMAP_FORMAT_24 = 6, BITMAP_FORMAT_32 = 7,
};

constexpr uint32_t BITMAP_HEADER_BYTES = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    // Reads a BMP file from the stream's position; false (and no block) when it is
    // not one this class reads.
    virtual bool LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() = 0;
    // The pixel data, making a cleared block first when there is none; `rowOut`
    // gets row `row` (null when outside), `pitchOut` the bytes per row. Either may
    // be null. Null when no block can be made for the current size.
    virtual uint8_t* Lock(int32_t row, uint8_t** rowOut, int32_t* pitchOut) = 0;
    virtual void Unlock(void* token) = 0;
    virtual void CopyFrom(IBitmap* other) = 0;
    virtual void Free() = 0;
    virtual uint32_t GetFlag() = 0;
    // Takes ownership of a block in the layout above (32-bit pixels).
    virtual void Attach(void* block, size_t size) = 0;
    // The block and its byte size (null, 0 when there is none).
    virtual const uint8_t* GetBlock() const = 0;
    virtual size_t GetBlockSize() const = 0;
};

class TBitmap : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    bool LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() override { return m_format; }
    uint8_t* Lock(int32_t row, uint8_t** rowOut, int32_t* pitchOut) override;
    void Unlock(void*) override {}
    void CopyFrom(IBitmap* other) override;
    void Free() override;
    uint32_t GetFlag() override { return m_flag; }
    void Attach(void* block, size_t size) override;
    const uint8_t* GetBlock() const override { return m_block; }
    size_t GetBlockSize() const override { return m_blockSize; }

    int32_t GetPitch() const { return m_pitch; }
    int32_t GetChangeCount() const { return m_changes; }

    // Bytes per row of a block this class makes for a format and width.
    static int64_t PitchFor(int32_t format, int64_t width);
    static int32_t FormatFromBits(uint32_t bits);

private:
    void FreeBlock();
    // Takes the size, format and data pointer from the block's header; the rows
    // are `pitch` bytes apart (0: the format's own pitch).
    bool ReadHeader(int64_t pitch = 0);
    bool LoadBlock(uint8_t* block, size_t size);

    uint8_t* m_block = nullptr;
    size_t m_blockSize = 0;
    uint32_t m_flag = 0;
    uint8_t* m_data = nullptr;
    int32_t m_format = BITMAP_FORMAT_32;
    int32_t m_width = 0, m_height = 0;
    int32_t m_pitch = 0;
    int32_t m_changes = -1;
};

TBitmap* TBitmap_Create();

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsMultiImage() = 0;
    virtual int32_t GetImageCount() = 0;
    // A new TBitmap holding a copy of image `index`; null past the count.
    virtual TBitmap* GetImage(int32_t index) = 0;
    // As GetImage, for a caller that reads the image once and then deletes the
    // loader: a loader may hand over its own block instead of a copy.
    virtual TBitmap* TakeImage(int32_t index) { return GetImage(index); }
};

class BitmapLoader : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, size_t size) : m_block(block), m_blockSize(size) {}
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool IsMultiImage() override { return false; }
    int32_t GetImageCount() override { return m_count; }
    TBitmap* GetImage(int32_t index) override;
    // Hands over the block: the loader holds no image afterwards.
    TBitmap* TakeImage(int32_t index) override;

private:
    uint8_t* m_block;
    size_t m_blockSize;
    int32_t m_count = 1;
};

// A loader holding a copy of width*height 32-bit pixels (blue, green, red, alpha
// in memory); null for a size the runner does not hold.
BitmapLoader* BitmapLoader_Create(const uint32_t* pixels, int32_t width, int32_t height);
// A new block in the layout above holding a copy of the pixels; null as above.
uint8_t* Bitmap_MakeBlock32(const uint32_t* pixels, int32_t width, int32_t height, size_t* sizeOut);
