// CBitmap32: 32-bit images in memory and their editing operations.
#include "Files/Graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Platform/Image_Limits.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

namespace {

// Alpha is the top byte of a pixel. Colours passed in by game code carry none, so this mask has to
// be added or the pixels would count as transparent in GetBoundingBox and the edge operations.
constexpr uint32_t ALPHA_MASK = 0xFF000000u;

// Swaps the red and blue bytes, since game colours are 0xBBGGRR and pixels 0xAARRGGBB: 0x0000FF
// (red) becomes 0xFFFF0000. Whatever the input holds in its top byte is dropped.
uint32_t OpaqueFromGameColour(uint32_t colour) {
    return ALPHA_MASK | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

// Per channel round(b1*(1-t) + b2*t), halves to even.
uint32_t MergeGameColour(uint32_t c1, uint32_t c2, double t) {
    // The channels are mixed in place and stay in 0xBBGGRR order, so the result still has to go
    // through OpaqueFromGameColour. Channels 0 and 255 at t 0.5 give 127.5, stored as 128; 0 and 5
    // give 2.5, stored as 2.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = double(c1 >> shift & 0xFF), b = double(c2 >> shift & 0xFF);
        const double v = std::nearbyint(a * (1.0 - t) + b * t);
        // The clamp comes before the cast because converting a negative double to an unsigned
        // integer is undefined.
        out |= uint32_t(std::clamp(v, 0.0, 255.0)) << shift;
    }
    return out;
}

}  // namespace

// The old pixels go first and every field is reset, so a refused size leaves an empty bitmap that
// is not valid, not the previous image. Pointers taken earlier from Pixels or GetPixelData are
// dead after this call.
bool CBitmap32::Allocate(int32_t width, int32_t height, bool clear) {
    MemoryManager_Free(m_pixels);
    m_pixels = nullptr;
    m_valid = false;
    m_width = m_height = m_byteSize = 0;
    if (!Image_SizeAllowed(width, height)) return false;
    m_width = width;
    m_height = height;
    m_byteSize = width * height * 4;
    m_pixels = static_cast<uint32_t*>(MemoryManager_Alloc(size_t(m_byteSize), "Graphics_Bitmap32", __LINE__, clear));
    m_valid = true;
    return true;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    std::fill(m_pixels, m_pixels + size_t(m_width) * size_t(m_height), OpaqueFromGameColour(colour));
}

CBitmap32::CBitmap32(const CBitmap32& other) { Assign(other); }

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The sums are made in 64 bits so that a large x plus width cannot wrap round and pass the
    // test. Returning here keeps the members' defaults: not valid, size 0, null pixels.
    if (!source.m_valid || x < 0 || y < 0 || width < 1 || height < 1 || int64_t(x) + width > source.m_width ||
        int64_t(y) + height > source.m_height)
        return;
    if (!Allocate(width, height, false)) return;  // every row is copied below
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(m_pixels + size_t(row) * size_t(width),
                    source.m_pixels + size_t(y + row) * size_t(source.m_width) + size_t(x), size_t(width) * 4);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth) {
    FromIBitmap(bitmap, false);
    Finish(removeBackground, smooth);
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    FromIBitmap(bitmap, keepAlpha);
    Finish(removeBackground, smooth);
}

// Copies the pixels row by row into a fresh allocation. Each early return before Allocate leaves
// the bitmap not valid, which Finish then checks.
void CBitmap32::FromIBitmap(IBitmap* bitmap, bool keepAlpha) {
    if (!bitmap) return;
    const int32_t format = bitmap->GetFormat();
    // With keepAlpha only the 32-bit format passes, because rows are then copied whole at 4 bytes
    // a pixel and a 24-bit row has no alpha to keep.
    if (format != BITMAP_FORMAT_32 && (keepAlpha || format != BITMAP_FORMAT_24)) return;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    int32_t pitch = 0;
    const uint8_t* data = bitmap->Lock(0, nullptr, &pitch);
    const int32_t bytesPerPixel = format == BITMAP_FORMAT_32 ? 4 : 3;
    // Rows may be longer than their pixels (padding) but not shorter, or the copy would read past
    // a row's end. A negative pitch fails the same test.
    if (!data || !Image_SizeAllowed(width, height) || int64_t(pitch) < int64_t(width) * bytesPerPixel) return;
    if (!Allocate(width, height, false)) return;  // every pixel is written below
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + size_t(y) * size_t(pitch);
        uint32_t* out = m_pixels + size_t(y) * size_t(width);
        if (keepAlpha) {
            std::memcpy(out, row, size_t(width) * 4);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * bytesPerPixel;
            // Source bytes are in the order blue, green, red; a fourth byte, if there is one, is
            // ignored and the pixel made opaque.
            out[x] = ALPHA_MASK | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    bitmap->Unlock(nullptr);
}

// Smoothing depends on the transparent pixels that RemoveBackground makes, so `smooth` without
// `removeBackground` does nothing.
void CBitmap32::Finish(bool removeBackground, bool smooth) {
    if (!m_valid || !removeBackground) return;
    RemoveBackground();
    if (smooth) SoftenEdges();
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (!Allocate(width, height)) return;
    const double w = width, h = height;
    const double half = std::min(w, h) * 0.5;
    auto put = [&](int32_t x, int32_t y, double t) {
        m_pixels[size_t(y) * size_t(width) + size_t(x)] = OpaqueFromGameColour(MergeGameColour(colour1, colour2, t));
    };
    // An unknown kind still gives a valid bitmap, filled with opaque black.
    if (kind < GRADIENT_HORIZONTAL || kind > GRADIENT_DOUBLE_VERTICAL) {
        std::fill(m_pixels, m_pixels + size_t(width) * size_t(height), ALPHA_MASK);
        return;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            double t = 0.0;
            switch (kind) {
                // Dividing by the width, not width - 1, means colour 2 is never quite reached:
                // width 4 gives t 0, 0.25, 0.5, 0.75.
                case GRADIENT_HORIZONTAL: t = x / w; break;
                case GRADIENT_VERTICAL: t = y / h; break;
                case GRADIENT_RECTANGLE:
                    // Distance to the nearest edge over half the shorter side: in an 8 x 8 image
                    // the border has t 0 and pixel (3, 3) has 3 / 4 = 0.75.
                    t = std::min({double(x), w - 1 - x, double(y), h - 1 - y}) / half;
                    break;
                case GRADIENT_DOUBLE_HORIZONTAL: t = std::min(double(x), w - 1 - x) / (w * 0.5); break;
                case GRADIENT_DOUBLE_VERTICAL: t = std::min(double(y), h - 1 - y) / (h * 0.5); break;
                case GRADIENT_ELLIPSE: {
                    // Ring k paints the pixels inside the ellipse of half-axes
                    // (w-2k)/2, (h-2k)/2 within the rectangle [k, w-k) x [k, h-k);
                    // the rings nest, so a pixel keeps the colour of the last ring
                    // that holds it, found by bisection.
                    auto inside = [&](int32_t k) {
                        if (x < k || x >= width - k || y < k || y >= height - k) return false;
                        const double a = (w - 2.0 * k) / 2.0, b = (h - 2.0 * k) / 2.0;
                        const double dx = (x - w / 2.0) / a, dy = (y - h / 2.0) / b;
                        return dx * dx + dy * dy <= 1.0;
                    };
                    // Keeping k below half keeps both half-axes in `inside` above zero. A shorter
                    // side of 5 gives half 2.5 and rings 0 to 2, the last with a half-axis of 0.5.
                    int32_t rings = int32_t(std::ceil(half));  // k runs while k < half
                    if (!inside(0)) {
                        // A negative t marks a pixel outside the outermost ellipse; it is painted
                        // in plain colour 1 below.
                        t = -1.0;
                        break;
                    }
                    int32_t lo = 0, hi = rings - 1;
                    while (lo < hi) {
                        // The midpoint rounds up because `lo = mid` must make progress: with lo 0
                        // and hi 1, rounding down would test 0 for ever.
                        const int32_t mid = lo + (hi - lo + 1) / 2;
                        if (inside(mid)) lo = mid;
                        else hi = mid - 1;
                    }
                    // In an 8 x 8 image pixel (4, 4) lies in ring 3, the last, so t is 3 / 4 =
                    // 0.75.
                    t = lo / half;
                    break;
                }
            }
            if (t < 0.0) m_pixels[size_t(y) * size_t(width) + size_t(x)] = OpaqueFromGameColour(colour1);
            else put(x, y, t);
        }
    }
}

CBitmap32::~CBitmap32() { MemoryManager_Free(m_pixels); }

void CBitmap32::Assign(const CBitmap32& other) {
    // Without this test a self-assignment would free the pixels it is about to copy.
    if (&other == this) return;
    MemoryManager_Free(m_pixels);
    m_pixels = nullptr;
    // Validity and size are taken over as they are, so assigning a bitmap that is not valid makes
    // this one not valid too.
    m_valid = other.m_valid;
    m_width = other.m_width;
    m_height = other.m_height;
    m_byteSize = other.m_byteSize;
    if (other.m_pixels && other.m_byteSize > 0) {
        m_pixels = static_cast<uint32_t*>(MemoryManager_Alloc(size_t(m_byteSize), "Graphics_Bitmap32", __LINE__, false));
        std::memcpy(m_pixels, other.m_pixels, size_t(m_byteSize));
    }
}

// Nearest-pixel scaling without blending. A refused size leaves the image as it was, unlike
// Allocate, which empties it.
void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!m_valid || (width == m_width && height == m_height) || !Image_SizeAllowed(width, height)) return;
    auto* pixels = static_cast<uint32_t*>(
        MemoryManager_Alloc(size_t(width) * size_t(height) * 4, "Graphics_Bitmap32", __LINE__, false));
    for (int32_t y = 0; y < height; ++y) {
        // Rounding down keeps the source row below m_height: going from 4 rows to 2 takes rows 0
        // and 2, from 2 to 4 takes 0, 0, 1, 1. The product is 64-bit so it cannot overflow.
        const int64_t sy = int64_t(m_height) * y / height;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t sx = int64_t(m_width) * x / width;
            pixels[size_t(y) * size_t(width) + size_t(x)] = m_pixels[size_t(sy) * size_t(m_width) + size_t(sx)];
        }
    }
    // The old pixels are the source of the loop above, so they can be freed only now.
    MemoryManager_Free(m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_byteSize = width * height * 4;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32& other) {
    if (!m_valid || !other.m_valid) return;
    // Only the overlap from the top left corner is changed; pixels beyond the other image keep
    // their alpha.
    const int32_t width = std::min(m_width, other.m_width), height = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& p = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
            const uint32_t q = other.m_pixels[size_t(y) * size_t(other.m_width) + size_t(x)];
            const uint32_t grey = ((q >> 16 & 0xFF) + (q >> 8 & 0xFF) + (q & 0xFF)) / 3;
            // Taking the smaller value means alpha can only fall. Red 255, green 128, blue 0
            // average to 127, so an opaque pixel drops to 127 while one at alpha 100 stays there.
            const uint32_t alpha = std::min(p >> 24, grey);
            p = (p & 0x00FFFFFFu) | alpha << 24;
        }
    }
}

int32_t* CBitmap32::GetBoundingBox() const {
    auto* box = static_cast<int32_t*>(MemoryManager_Alloc(4 * sizeof(int32_t), "Graphics_Bitmap32", __LINE__, true));
    if (!m_valid || !m_pixels || m_width < 1 || m_height < 1) return box;
    // The box starts inside out so that the first visible pixel sets all four sides. Right and
    // bottom are inclusive. A fully transparent 8 x 8 image returns {7, 7, 0, 0}; a bitmap that is
    // not valid returns four zeros.
    box[0] = m_width - 1;
    box[1] = m_height - 1;
    box[2] = 0;
    box[3] = 0;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if ((m_pixels[size_t(y) * size_t(m_width) + size_t(x)] >> 24) == 0) continue;
            box[0] = std::min(box[0], x);
            box[1] = std::min(box[1], y);
            box[2] = std::max(box[2], x);
            box[3] = std::max(box[3], y);
        }
    }
    return box;
}

void CBitmap32::RemoveBackground() {
    if (!m_valid) return;
    // The key is the colour of the bottom left pixel, alpha ignored. Matching pixels become
    // transparent wherever they are, including areas enclosed by the picture.
    const uint32_t key = m_pixels[size_t(m_height - 1) * size_t(m_width)] & 0x00FFFFFFu;
    const size_t count = size_t(m_width) * size_t(m_height);
    for (size_t i = 0; i < count; ++i)
        if ((m_pixels[i] & 0x00FFFFFFu) == key) m_pixels[i] &= 0x00FFFFFFu;
    BleedTransparentColours();
}

// Gives each transparent pixel the colour of its first visible neighbour, tried left, right,
// above, below. Removed pixels still hold the background colour, which would show as a fringe
// where drawing blends adjacent pixels.
void CBitmap32::BleedTransparentColours() {
    if (!m_valid) return;
    const int32_t w = m_width, h = m_height;
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return m_pixels[size_t(y) * size_t(w) + size_t(x)]; };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = at(x, y);
            if (p >> 24) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x};
            const int32_t ny[4] = {y, y, y - 1, y + 1};
            for (int i = 0; i < 4; ++i) {
                if (nx[i] < 0 || nx[i] >= w || ny[i] < 0 || ny[i] >= h) continue;
                const uint32_t q = at(nx[i], ny[i]);
                if (q >> 24) {
                    // Alpha stays 0, so a filled pixel never serves as a source itself and colours
                    // spread by one pixel only, even though the image is edited in place.
                    p = q & 0x00FFFFFFu;
                    break;
                }
            }
        }
    }
}

// Each transparent pixel takes 32 from the alpha of the visible pixels around it, diagonals
// included, so the loss adds up: an opaque pixel with three transparent neighbours ends at 255 -
// 96 = 159.
void CBitmap32::SoftenEdges() {
    if (!m_valid) return;
    const int32_t w = m_width, h = m_height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (m_pixels[size_t(y) * size_t(w) + size_t(x)] >> 24) continue;
            for (int32_t yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy) {
                for (int32_t xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx) {
                    uint32_t& q = m_pixels[size_t(yy) * size_t(w) + size_t(xx)];
                    const uint32_t alpha = q >> 24;
                    // Values under 32 are left alone so the subtraction cannot wrap. An opaque
                    // pixel stops at 31 after seven steps and so never turns transparent during
                    // the scan, which would make it wear down its own neighbours.
                    if (alpha >= 32) q = (q & 0x00FFFFFFu) | (alpha - 32) << 24;
                }
            }
        }
    }
}

// The returned bitmap is a new object that the caller owns; this image is unchanged.
TBitmap* CBitmap32::CreateTBitmap() const {
    if (!m_valid) return nullptr;
    auto* bitmap = new TBitmap();
    bitmap->SetFormat(BITMAP_FORMAT_32);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* data = bitmap->Lock(0, nullptr, nullptr);
    if (!data) {
        delete bitmap;
        return nullptr;
    }
    auto* out = reinterpret_cast<uint32_t*>(data);
    const size_t count = size_t(m_width) * size_t(m_height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = m_pixels[i];
        // Alpha and green stay while red and blue trade places: 0xFF112233 becomes 0xFF332211,
        // which little-endian memory holds as 11 22 33 FF.
        out[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
    }
    bitmap->Unlock(nullptr);
    return bitmap;
}
