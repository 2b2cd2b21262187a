// CBitmap32: a 32-bit ARGB image in memory with the editing operations sprites and
// backgrounds need (sub-rectangles, resizing, background removal, edge softening,
// alpha from another image, bounding box, gradients) and a conversion to a
// file-ready TBitmap. Pixels are 0xAARRGGBB values, rows from the top.
#pragma once

#include <cstdint>

class IBitmap;
class TBitmap;

// Gradient kinds of the gradient constructor.
enum : int32_t {
    GRADIENT_HORIZONTAL = 0, GRADIENT_VERTICAL = 1, GRADIENT_RECTANGLE = 2, GRADIENT_ELLIPSE = 3,
    GRADIENT_DOUBLE_HORIZONTAL = 4, GRADIENT_DOUBLE_VERTICAL = 5,
};

class CBitmap32 {
public:
    // width x height (each at least 1) of the opaque colour 0xBBGGRR.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    CBitmap32(const CBitmap32& other);
    // The rectangle of `source`; not valid unless it lies inside the source.
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    // From a 24- or 32-bit IBitmap, opaque (other formats give a bitmap that is not valid).
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth);
    // keepAlpha: a 32-bit IBitmap's alpha is kept; otherwise as above.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    // A gradient from colour 1 to colour 2 (0xBBGGRR) of one of the kinds above.
    CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    virtual ~CBitmap32();
    CBitmap32& operator=(const CBitmap32&) = delete;

    void Assign(const CBitmap32& other);
    void Resize(int32_t width, int32_t height);
    void SetAlphaFromBitmap(const CBitmap32& other);
    // A new memory-manager block {left, top, right, bottom}; the caller frees it.
    int32_t* GetBoundingBox() const;
    void RemoveBackground();
    void BleedTransparentColours();
    void SoftenEdges();
    // A 32-bit TBitmap with the pixels in the byte order red, green, blue, alpha
    // (what the PNG writer takes); null when not valid.
    TBitmap* CreateTBitmap() const;

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetByteSize() const { return m_byteSize; }
    uint32_t* GetPixelData(int32_t* byteSize) const {
        if (byteSize) *byteSize = m_byteSize;
        return m_pixels;
    }
    uint32_t* Pixels() const { return m_pixels; }

private:
    // Allocates pixels for width x height, cleared unless the caller writes them
    // all; false (not valid) when the size is refused.
    bool Allocate(int32_t width, int32_t height, bool clear = true);
    void FromIBitmap(IBitmap* bitmap, bool keepAlpha);
    void Finish(bool removeBackground, bool smooth);

    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    int32_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};
