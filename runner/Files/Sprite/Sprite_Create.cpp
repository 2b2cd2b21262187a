// CSprite with pixels of its own: textures and local page entries for its
// bitmaps, the automatic masks, loading from image files and bytes, frames from
// bitmaps, copying, merging and reading data-file frames back.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/Image_Format.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Grow.h"

namespace {

// Grows an array of `count` items to `count + extra` (zero-filled new items);
// the block at least doubles when it grows.
template <typename T>
void GrowArray(T** array, int32_t count, int32_t extra) {
    // The second argument is the new total in items, not the number added. `extra` must be 0 or
    // more, because a negative value cast to size_t would turn into a huge count.
    MemoryManager_GrowT(*array, size_t(count) + size_t(extra), __FILE__, __LINE__);
    // Only the new tail is cleared, so the existing items keep their values. For the bitmap arrays
    // this makes each new slot a null pointer, which the rest of the class reads as a frame
    // without pixels.
    std::memset(*array + count, 0, sizeof(T) * size_t(extra));
}

// A frame bitmap from an image: keeping its alpha, or with the background
// removed and the edges smoothed as asked. Null when the image is not one a
// CBitmap32 takes.
CBitmap32* BitmapFrom(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha) {
    // `keepAlpha` wins over the other two options: when it is set, `removeBackground` and `smooth`
    // are not passed on at all.
    auto* b = keepAlpha ? new CBitmap32(image, false, false, true) : new CBitmap32(image, removeBackground, smooth);
    if (!b->IsValid()) {
        delete b;
        return nullptr;
    }
    // The caller owns the returned bitmap. The source image is not deleted here, so it stays with
    // whoever passed it in.
    return b;
}

}  // namespace

int32_t CSprite::GetTextureId(int32_t frame) const {
    if (!m_pTextures || m_textureCount < 1) return -1;
    int32_t f = frame % m_textureCount;
    // The C++ remainder keeps the sign of the frame, so a negative frame needs this step. With 4
    // textures, frame -1 gives -1 % 4 = -1 and then 3, the last frame; frame 5 gives 1 directly.
    if (f < 0) f += m_textureCount;
    return m_pTextures[f];
}

// Releases the textures but keeps the id array and its count. Each released id becomes -1, so a
// second call frees nothing twice and GetTextureId reports no texture until InitTexture fills the
// array again.
void CSprite::FreeTextures() {
    for (int32_t i = 0; i < m_textureCount; ++i)
        if (m_pTextures[i] >= 0) {
            Texture_Free(m_pTextures[i]);
            m_pTextures[i] = -1;
        }
}

// Rebuilds the texture list from the current bitmaps, one id per frame. Call it after each change
// to the frames' pixels or number and before InitLocalTPE, which copies these ids into the page
// entries.
void CSprite::InitTexture() {
    // The old ids have to be released before the array is resized and overwritten, or nothing
    // would hold them any more and their textures would leak.
    FreeTextures();
    if (SharesTPE()) return;
    MemoryManager_SetLength(reinterpret_cast<void**>(&m_pTextures), sizeof(int32_t) * size_t(std::max(m_frameCount, 0)),
                            __FILE__, __LINE__);
    m_textureCount = std::max(m_frameCount, 0);
    for (int32_t i = 0; i < m_textureCount; ++i) {
        // Frames past the end of the bitmap array get -1 instead of a texture, so the id array
        // still has one slot for each frame.
        m_pTextures[i] = i < m_bitmapCount ? Texture_CreateFromBitmap(m_ppBitmaps[i]) : -1;
        if (m_preload && m_pTextures[i] >= 0) Texture_Preload(m_pTextures[i]);
    }
}

// Makes page entries for the sprite's own bitmaps, so that drawing can treat a run-time sprite
// like one from the data file. It needs InitTexture to have run first: entries built earlier would
// hold the ids of textures already freed.
void CSprite::InitLocalTPE() {
    if (SharesTPE()) return;
    // Only entries made by an earlier call are freed here. Entries shared with the data file never
    // reach this point, because they are used in place there and are not blocks of their own.
    if (m_ownsTPE) {
        for (int32_t i = 0; i < m_ownTPECount; ++i) {
            // The handle is dropped while the entry still exists; once the memory is freed, the
            // address could be given to another entry.
            TexturePage_ForgetHandle(m_ppTPE[i]);
            MemoryManager_Free(m_ppTPE[i]);
        }
        MemoryManager_Free(m_ppTPE);
        m_ppTPE = nullptr;
    }
    // One entry per frame: a frame without a bitmap keeps a null entry (drawing
    // it fails with the usual message).
    const int32_t frames = std::max(m_frameCount, 0);
    // The block has room for at least one pointer even with no frames, and it is zero-filled, so
    // slots not set below read as null.
    m_ppTPE = static_cast<TexturePageEntry**>(
        MemoryManager_Alloc(sizeof(TexturePageEntry*) * size_t(std::max(frames, 1)), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < frames && i < m_bitmapCount; ++i) {
        if (!m_ppBitmaps[i]) continue;
        auto* e = static_cast<TexturePageEntry*>(MemoryManager_Alloc(sizeof(TexturePageEntry), __FILE__, __LINE__, true));
        // The bitmap's size serves as the source, target and bounding size alike, with all offsets
        // 0: the texture holds exactly this frame, with no trimmed border.
        const int16_t w = static_cast<int16_t>(m_ppBitmaps[i]->GetWidth());
        const int16_t h = static_cast<int16_t>(m_ppBitmaps[i]->GetHeight());
        // The entry holds the id in 16 bits: an id that does not fit is no texture
        // (the frame then fails to draw) rather than some other texture.
        const int32_t id = GetTextureId(i);
        *e = TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, static_cast<int16_t>(id >= 0 && id <= 0x7FFF ? id : -1)};
        m_ppTPE[i] = e;
    }
    // From here on SharesTPE is false for this sprite although m_ppTPE is set. The count is stored
    // apart from m_frameCount because the frame count may have changed by the time these entries
    // are freed.
    m_ownsTPE = true;
    m_ownTPECount = frames;
}

// Builds one mask per frame from the alpha of the sprite's own bitmaps. The old masks go first,
// before any check, so a sprite that is no longer precise ends up with none.
void CSprite::CreateMask() {
    FreeMasks();
    if (!m_precise || !m_transparent || m_frameCount < 1 || m_kind != SPRITE_KIND_BITMAP || SharesTPE()) return;
    if (m_width < 1 || m_height < 1) return;
    const size_t pixels = size_t(m_width) * size_t(m_height);
    m_pMasks = static_cast<SpriteMask*>(MemoryManager_Alloc(sizeof(SpriteMask) * size_t(m_frameCount), __FILE__,
                                                            __LINE__, true));
    m_maskCount = m_frameCount;
    m_masksPresent = true;
    m_separateMasks = true;
    for (int32_t f = 0; f < m_frameCount; ++f) {
        SpriteMask& m = m_pMasks[f];
        // The size counts bytes, one for each pixel of the sprite: a 32 by 16 sprite has masks of
        // 512 bytes.
        m.size = static_cast<int32_t>(pixels);
        m.bytes = static_cast<uint8_t*>(MemoryManager_Alloc(pixels, __FILE__, __LINE__, true));
        const CBitmap32* b = f < m_bitmapCount ? m_ppBitmaps[f] : nullptr;
        // A frame without a bitmap keeps its zero-filled mask, so no pixel of it is solid, and the
        // mask array still lines up with the frames.
        if (!b) continue;
        // A bitmap may be smaller or larger than the sprite, so only the common area is read. The
        // two rows also have different strides: the mask steps by m_width, the bitmap by its own
        // width.
        const int32_t w = std::min(m_width, b->GetWidth()), h = std::min(m_height, b->GetHeight());
        // Alpha is the top byte of a pixel, so comparing the whole value with 0x01000000 asks for
        // an alpha of at least 1. 0x00FFFFFF is clear whatever its colour, while 0x01000000 is
        // solid.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                m.bytes[size_t(y) * size_t(m_width) + size_t(x)] =
                    b->Pixels()[size_t(y) * size_t(b->GetWidth()) + size_t(x)] >= 0x01000000u ? 1 : 0;
    }
}

// Fills one mask that the caller has already allocated with m_width times m_height bytes. The
// shapes 1 to 3 come from the current bounding box and ignore the bitmap, so the box must be set
// before this runs.
void CSprite::BuildMask(const SpriteMask* merge, SpriteMask* dest, const CBitmap32* bitmap, int32_t kind,
                        int32_t tolerance) const {
    const int32_t w = m_width, h = m_height;
    // The branches below only write or add solid bytes within their own area, so everything
    // outside it has to be 0 beforehand. An unknown kind therefore gives an empty mask.
    std::memset(dest->bytes, 0, size_t(dest->size));
    if (kind == 0) {
        if (bitmap) {
            const int32_t bw = std::min(w, bitmap->GetWidth()), bh = std::min(h, bitmap->GetHeight());
            for (int32_t y = 0; y < bh; ++y)
                for (int32_t x = 0; x < bw; ++x)
                    dest->bytes[size_t(y) * w + x] =
                        (bitmap->Pixels()[size_t(y) * bitmap->GetWidth() + x] & 0xFF000000u) > uint32_t(tolerance) ? 1
                                                                                                                   : 0;
        }
    } else if (kind >= 1 && kind <= 3) {
        // The loop limits are cut to the sprite, since a box reaching past it would write outside
        // the mask. The centre and radii below still use the uncut box, so the shape is clipped
        // rather than squeezed.
        const int32_t left = std::max(m_bboxLeft, 0), right = std::min(m_bboxRight, w - 1);
        const int32_t top = std::max(m_bboxTop, 0), bottom = std::min(m_bboxBottom, h - 1);
        const int32_t cx = (m_bboxLeft + m_bboxRight) / 2, cy = (m_bboxTop + m_bboxBottom) / 2;
        // The extra half pixel takes the radius to the outer edge of the border pixels. For a box
        // from 0 to 10 the centre is 5 and the radius 5.5, so the pixel at 10 gives 5 / 5.5 = 0.91
        // and is solid; with a radius of 5 it would give exactly 1 and fail the test.
        const float rx = float(cx - m_bboxLeft) + 0.5f, ry = float(cy - m_bboxTop) + 0.5f;
        for (int32_t py = top; py <= bottom; ++py)
            for (int32_t px = left; px <= right; ++px) {
                bool solid = kind == 1;
                if (kind != 1 && rx > 0 && ry > 0) {
                    // Offsets are scaled so that the border lies at 1 on both axes. In an 11 by 11
                    // box the pixel (8, 8) gives u = v = 0.545: the squares add up to 0.6, inside
                    // the ellipse, but the plain sum is 1.09, outside the diamond.
                    const float u = float(px - cx) / rx, v = float(py - cy) / ry;
                    solid = kind == 2 ? u * u + v * v < 1 : std::fabs(u) + std::fabs(v) < 1;
                }
                if (solid) dest->bytes[size_t(py) * w + px] = 1;
            }
    }
    // Merging only adds solid pixels and never clears one, so the result is the union of both
    // masks. The loop stops at the shorter of the two.
    if (merge)
        for (int32_t i = 0; i < dest->size && i < merge->size; ++i)
            if (merge->bytes[i]) dest->bytes[i] = 1;
}

void CSprite::SetCollisionMask(bool separate, int32_t mode, const SpriteRect& rect, int32_t kind, int32_t tolerance) {
    if (m_kind != SPRITE_KIND_BITMAP) return;
    FreeMasks();
    if (SharesTPE() || m_frameCount < 1 || m_width < 1 || m_height < 1) return;
    // The box is settled before the masks because BuildMask reads it for the shapes. Edges are
    // inclusive, so a sprite 32 wide gets 0 to 31. A mode that is none of the three leaves the box
    // as it was.
    if (mode == BBOX_AUTOMATIC || mode == BBOX_FULL) {
        m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = m_width - 1, m_bboxBottom = m_height - 1;
    } else if (mode == BBOX_MANUAL) {
        // Each edge is clamped on its own into the sprite: for a width of 32, a left of -5 becomes
        // 0 and a right of 40 becomes 31.
        m_bboxLeft = std::clamp(rect.left, 0, m_width - 1);
        m_bboxRight = std::clamp(rect.right, 0, m_width - 1);
        m_bboxTop = std::clamp(rect.top, 0, m_height - 1);
        m_bboxBottom = std::clamp(rect.bottom, 0, m_height - 1);
    }
    const size_t pixels = size_t(m_width) * size_t(m_height);
    m_pMasks = static_cast<SpriteMask*>(MemoryManager_Alloc(sizeof(SpriteMask) * size_t(m_frameCount), __FILE__,
                                                            __LINE__, true));
    m_maskCount = m_frameCount;
    m_masksPresent = true;
    m_separateMasks = separate;
    // The order matters when the masks are not separate: frame 0 is built first, on its own, and
    // each later frame then adds frame 0's solid pixels to its own mask.
    for (int32_t f = 0; f < m_frameCount; ++f) {
        m_pMasks[f].size = static_cast<int32_t>(pixels);
        m_pMasks[f].bytes = static_cast<uint8_t*>(MemoryManager_Alloc(pixels, __FILE__, __LINE__, true));
        const CBitmap32* b = f < m_bitmapCount ? m_ppBitmaps[f] : nullptr;
        BuildMask(separate || f == 0 ? nullptr : &m_pMasks[0], &m_pMasks[f], b, kind, tolerance);
    }
}

void CSprite::SetPrecise(bool precise) {
    // An unchanged setting returns early, which leaves the present masks alone; CreateMask would
    // replace them with ones made from the alpha.
    if (precise == m_precise) return;
    m_precise = precise;
    if (m_kind == SPRITE_KIND_BITMAP) CreateMask();
}

bool CSprite::LoadFromFile(const char* path, int32_t frames, bool precise, bool removeBackground, bool smooth, bool,
                           int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
    if (!path) return false;
    // A skeleton file is kept only when it makes a whole skeleton; anything
    // else named ".json" goes on as an image.
    if (Sprite_IsSkeletonFile(path)) {
        CSkeletonSprite* skeleton = CSkeletonSprite::LoadFromFile(path);
        if (skeleton->IsValid()) {
            // The old content is cleared only once the skeleton has proved valid, so a failed try
            // leaves the sprite as it was. The sprite then takes ownership of the skeleton.
            Clear();
            m_pSkeleton = skeleton;
            m_kind = SPRITE_KIND_SKELETON;
            m_frameCount = SPRITE_SKELETON_FRAMES;
            return true;
        }
        // A rejected skeleton is released in two steps, its content and then the object, before
        // the same path is tried as an image.
        skeleton->Free();
        delete skeleton;
    }
    size_t size = 0;
    // The save area is tried before the bundle, so a saved file takes the place of a bundled one
    // with the same path.
    void* bytes = LoadSave_ReadSaveFile(path, &size);
    if (!bytes) bytes = LoadSave_ReadBundleFile(path, &size);
    if (!bytes) {
        Image_SetFailure("the file cannot be read");
        return false;
    }
    const bool ok = LoadFromData(static_cast<const uint8_t*>(bytes), size, frames, precise, removeBackground, smooth,
                                 xOrigin, yOrigin, keepAlpha);
    // The file bytes are needed only while decoding, so they are freed on success and failure
    // alike.
    MemoryManager_Free(bytes);
    return ok;
}

bool CSprite::LoadFromData(const uint8_t* b, size_t n, int32_t frames, bool precise, bool removeBackground, bool smooth,
                           int32_t xo, int32_t yo, bool keepAlpha) {
    std::string refused;  // why a JPEG or GIF did not load, kept past the PNG decoder's try
    // The format comes from the bytes and not from a file name. A JPEG or GIF that fails to load
    // is not given up at once: it falls through to the PNG decoder below.
    switch (Image_FormatOf(b, n)) {
        case ImageFormat::JPEG:
            if (LoadFromJPEGData(b, n, frames, precise, removeBackground, smooth, xo, yo, keepAlpha)) return true;
            refused = Image_LastFailure();
            break;
        case ImageFormat::GIF:
            if (LoadFromGIFData(b, n, frames, precise, removeBackground, smooth, xo, yo, keepAlpha)) return true;
            refused = Image_LastFailure();
            break;
        default: break;
    }
    // Anything else goes to the PNG decoder, which logs why it is not one.
    const bool ok = LoadFromPNGData(b, n, frames, precise, removeBackground, smooth, xo, yo, keepAlpha);
    // If the PNG try fails too, the reason from the first decoder is put back, since that one
    // matches the format the data appeared to have.
    if (!ok && !refused.empty()) Image_SetFailure(refused.c_str());
    return ok;
}

bool CSprite::LoadFromPNGData(const uint8_t* b, size_t n, int32_t frames, bool precise, bool removeBackground,
                              bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_LoadImage(b, n, &w, &h);
    if (!pixels) return false;
    const bool ok = LoadFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, frames, precise, removeBackground,
                                   smooth, xo, yo, keepAlpha);
    // The decoder holds the pixel buffer, as the call without an argument shows. It may be
    // released only after LoadFromPixels has cut the frames and made the textures.
    PNG_FreeImage();
    return ok;
}

// The lambda turns the decoded pixels into frames while the helper still has them; it captures by
// reference, which works because it is used during this call.
bool CSprite::LoadFromJPEGData(const uint8_t* b, size_t n, int32_t frames, bool precise, bool removeBackground,
                               bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
    return Image_DecodeAndUse(JPEG_Decode, b, n, [&](const uint32_t* pixels, int32_t w, int32_t h) {
        return LoadFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xo, yo, keepAlpha);
    });
}

bool CSprite::LoadFromGIFData(const uint8_t* b, size_t n, int32_t frames, bool precise, bool removeBackground,
                              bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
    return Image_DecodeAndUse(GIF_Decode, b, n, [&](const uint32_t* pixels, int32_t w, int32_t h) {
        return LoadFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xo, yo, keepAlpha);
    });
}

// The common end of the image loaders: it cuts the strip into frames, sets the properties and then
// builds the textures, page entries, box and masks in that order.
bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool removeBackground, bool smooth, int32_t xo, int32_t yo, bool keepAlpha) {
    BitmapLoader* loader = BitmapLoader_Create(pixels, width, height);
    // At this point LoadStrip has not yet cleared anything, so a refused size leaves the sprite's
    // earlier content in place.
    if (!loader) {
        Image_SetFailure("an image size the runner does not hold");
        return false;
    }
    LoadStrip(loader, removeBackground, smooth, frames, keepAlpha);
    delete loader;
    // These fields are set after LoadStrip, which clears the sprite first, and before the build
    // steps: InitTexture reads m_preload and CreateMask reads m_precise.
    m_xOrigin = xo;
    m_yOrigin = yo;
    m_bboxMode = BBOX_AUTOMATIC;
    m_preload = true;
    m_precise = precise;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

// Replaces the sprite's content with frames cut from left to right out of one image. It only makes
// the bitmaps; the caller has to build the textures, entries, box and masks afterwards.
void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha) {
    TBitmap* image = loader ? loader->TakeImage(0) : nullptr;
    Clear();
    m_transparent = removeBackground;
    m_smooth = smooth;
    if (!image) {
        // No strip: no frames to cut (a count from game code must not size anything).
        m_frameCount = 0;
        LogConsole.Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // Each frame is at least one column of the strip: a count from game code
    // beyond the strip's width would only allocate frames without pixels.
    m_frameCount = std::clamp(frames, 1, std::max(image->GetWidth(), 1));
    // The division rounds down and the columns left over are dropped. A strip 100 wide with 3
    // frames gives frames of 33 and leaves out the last column; asking for 500 frames is cut to
    // 100 frames of one column.
    m_width = image->GetWidth() / m_frameCount;
    m_height = image->GetHeight();
    CBitmap32* strip = BitmapFrom(image, removeBackground, smooth, keepAlpha);
    // The image taken from the loader belongs to this method, and the strip bitmap replaces it
    // from here on.
    delete image;
    // A strip of no pixels gives a frame of none: nothing to cut (the frame
    // stays without a bitmap and draws nothing).
    if (!strip || m_width < 1) {
        delete strip;
        return;
    }
    m_ppBitmaps = static_cast<CBitmap32**>(
        MemoryManager_Alloc(sizeof(CBitmap32*) * size_t(m_frameCount), __FILE__, __LINE__, true));
    m_bitmapCount = m_frameCount;
    // The strip becomes the frame itself and passes to the sprite, which saves a copy; that is why
    // this path returns before the delete below.
    if (m_frameCount == 1 && m_width == strip->GetWidth()) {
        m_ppBitmaps[0] = strip;  // the one frame is the whole strip
        return;
    }
    for (int32_t i = 0; i < m_frameCount; ++i)
        m_ppBitmaps[i] = new CBitmap32(*strip, i * m_width, 0, m_width, m_height);
    delete strip;
}

void CSprite::CreateFromBitmap(TBitmap* bitmap, bool precise, bool removeBackground, bool smooth, bool preload,
                               int32_t xo, int32_t yo, bool keepAlpha) {
    // The sprite is emptied before the bitmap is looked at, so a null or unusable bitmap leaves it
    // without frames rather than with its old ones.
    Clear();
    CBitmap32* frame = bitmap ? BitmapFrom(bitmap, removeBackground, smooth, keepAlpha) : nullptr;
    if (!frame) return;
    m_frameCount = 1;
    m_width = frame->GetWidth();
    m_height = frame->GetHeight();
    m_transparent = removeBackground;
    m_smooth = smooth;
    m_preload = preload;
    m_bboxMode = BBOX_AUTOMATIC;
    m_precise = precise;
    m_xOrigin = xo;
    m_yOrigin = yo;
    m_ppBitmaps = static_cast<CBitmap32**>(MemoryManager_Alloc(sizeof(CBitmap32*), __FILE__, __LINE__, true));
    m_ppBitmaps[0] = frame;
    m_bitmapCount = 1;
    LogConsole.Output("Init Texture\n");
    // The order of the four steps counts: the page entries copy the texture ids, so the textures
    // must exist first. The fields they read were all set above.
    InitTexture();
    LogConsole.Output("Init local TPE\n");
    InitLocalTPE();
    LogConsole.Output("Compute Bounding Box\n");
    ComputeBoundingBox();
    LogConsole.Output("Create Mask\n");
    CreateMask();
}

void CSprite::AddFromBitmap(TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    // Frames are added to sprites with pixels of their own only: a sprite that
    // draws from the data file's pages has none to keep beside the new frame.
    if (SharesTPE() || m_kind != SPRITE_KIND_BITMAP || !bitmap) return;
    CBitmap32* frame = BitmapFrom(bitmap, removeBackground, smooth, keepAlpha);
    if (!frame) return;
    // The first frame of an empty sprite sets its size; each later frame is resized to that size
    // below, so that the frames stay equal.
    if (m_frameCount < 1) {
        m_width = frame->GetWidth();
        m_height = frame->GetHeight();
    }
    if (frame->GetWidth() != m_width || frame->GetHeight() != m_height) frame->Resize(m_width, m_height);
    // The array grows to the frame count plus one, even if some frames have no bitmap yet. With 3
    // frames and no bitmaps it grows by 4: slots 0 to 2 stay null and the new frame lands in slot
    // 3.
    GrowArray(&m_ppBitmaps, m_bitmapCount, m_frameCount + 1 - m_bitmapCount);
    m_ppBitmaps[m_frameCount] = frame;
    m_frameCount += 1;
    m_bitmapCount = m_frameCount;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

void CSprite::Merge(const CSprite* source) {
    if (!source) return;
    if (source == this) {
        // Merging a sprite into itself appends a copy of its frames.
        CSprite copy;
        // The copy has bitmaps of its own, so the nested call takes the normal path with a source
        // that does not change while this sprite grows.
        copy.Assign(this);
        Merge(&copy);
        return;
    }
    if (m_frameCount < 1) {
        m_width = source->m_width;
        m_height = source->m_height;
    }
    if (m_bitmapCount < 1) {
        Error_ShowAction("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source->m_bitmapCount < 1) {
        Error_ShowAction("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    const int32_t added = source->m_bitmapCount;
    GrowArray(&m_ppBitmaps, m_bitmapCount, added);
    for (int32_t i = 0; i < added; ++i) {
        // The frames are copied, not moved, so both sprites can free their own. A missing source
        // frame stays missing here, which keeps the order and number of the added frames.
        CBitmap32* b = source->m_ppBitmaps[i] ? new CBitmap32(*source->m_ppBitmaps[i]) : nullptr;
        if (b && (b->GetWidth() != m_width || b->GetHeight() != m_height)) b->Resize(m_width, m_height);
        m_ppBitmaps[m_bitmapCount + i] = b;
    }
    m_bitmapCount += added;
    // The frame count follows the bitmap count, so that the steps below make textures, entries and
    // masks for the added frames as well.
    m_frameCount = m_bitmapCount;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
    if (!source || source->m_frameCount < 1) return;
    if (SharesTPE() || m_bitmapCount < 1) {
        Error_ShowAction("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                         false);
        return;
    }
    if (source->SharesTPE() || source->m_bitmapCount < 1) {
        Error_ShowAction("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    for (int32_t f = 0; f < m_bitmapCount; ++f) {
        // The source frames repeat when there are fewer of them: with 5 frames here and 2 in the
        // source, frames 0 to 4 take their alpha from 0, 1, 0, 1, 0.
        const CBitmap32* from = source->m_ppBitmaps[f % source->m_bitmapCount];
        if (m_ppBitmaps[f] && from) m_ppBitmaps[f]->SetAlphaFromBitmap(*from);
    }
    // The textures still hold the old alpha, so they are made again, and with them the entries,
    // which hold the texture ids.
    InitTexture();
    InitLocalTPE();
}

// Makes this sprite a copy of a bitmap sprite. Own bitmaps are duplicated, while entries in the
// data file are shared through a copied pointer array. For any other kind, or for itself, it
// returns before clearing anything.
void CSprite::Assign(const CSprite* source) {
    if (!source || source == this || source->m_kind != SPRITE_KIND_BITMAP) return;
    Clear();
    m_width = source->m_width;
    m_height = source->m_height;
    m_bboxLeft = source->m_bboxLeft;
    m_bboxTop = source->m_bboxTop;
    m_bboxRight = source->m_bboxRight;
    m_bboxBottom = source->m_bboxBottom;
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    m_bboxMode = source->m_bboxMode;
    m_precise = source->m_precise;
    m_xOrigin = source->m_xOrigin;
    m_yOrigin = source->m_yOrigin;
    m_frameCount = source->m_frameCount;
    m_cullRadius = source->m_cullRadius;
    if (source->SharesTPE()) {
        // The entries lie in the data file; the array is copied so that the copy
        // stays valid when the source is deleted.
        const size_t bytes = sizeof(TexturePageEntry*) * size_t(std::max(source->m_frameCount, 1));
        // The block has at least one slot, but only the real frame count is copied into it, so a
        // source without frames is handled too.
        m_ppTPE = static_cast<TexturePageEntry**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
        std::memcpy(m_ppTPE, source->m_ppTPE, sizeof(TexturePageEntry*) * size_t(source->m_frameCount));
    }
    if (source->m_bitmapCount > 0) {
        // Each bitmap is duplicated because each sprite deletes its own; sharing the pointers
        // would free them twice. Null frames are carried over as null.
        m_ppBitmaps = static_cast<CBitmap32**>(
            MemoryManager_Alloc(sizeof(CBitmap32*) * size_t(source->m_bitmapCount), __FILE__, __LINE__, true));
        m_bitmapCount = source->m_bitmapCount;
        for (int32_t i = 0; i < m_bitmapCount; ++i)
            m_ppBitmaps[i] = source->m_ppBitmaps[i] ? new CBitmap32(*source->m_ppBitmaps[i]) : nullptr;
    }
    InitTexture();
    // A sprite that draws from the data file's pages keeps the copied entries and needs no local
    // ones. The box was copied above, so neither path computes it again.
    if (SharesTPE()) {
        CreateMask();
        return;
    }
    InitLocalTPE();
    CreateMask();
}

// Fills the own bitmaps of a sprite by reading each frame's pixels back from its texture page. The
// page entries are left as they are, so the sprite goes on drawing from them.
bool CSprite::ReadBackFrames() {
    if (m_kind != SPRITE_KIND_BITMAP || !m_ppTPE || m_frameCount < 1) return false;
    for (int32_t i = 0; i < m_bitmapCount; ++i) delete m_ppBitmaps[i];
    MemoryManager_Free(m_ppBitmaps);
    m_ppBitmaps = static_cast<CBitmap32**>(
        MemoryManager_Alloc(sizeof(CBitmap32*) * size_t(m_frameCount), __FILE__, __LINE__, true));
    // The count restarts at 0 and rises only after a frame is stored, so a return halfway leaves
    // it equal to the number of bitmaps that really exist.
    m_bitmapCount = 0;
    for (int32_t f = 0; f < m_frameCount; ++f) {
        const TexturePageEntry* e = m_ppTPE[f];
        if (!TexturePage_IsValid(e) || e->sourceWidth <= 0 || e->sourceHeight <= 0) return false;
        uint32_t* read = GR_Texture_ReadPixels(Texture_GetDeviceTexture(e->texture), e->sourceX, e->sourceY,
                                                        e->sourceWidth, e->sourceHeight);
        if (!read) return false;
        // The frame of the entry's whole size, transparent where the page
        // holds nothing, the read rectangle at the entry's target place.
        const int32_t w = std::max<int32_t>(e->boundingWidth, 1), h = std::max<int32_t>(e->boundingHeight, 1);
        // For example, a 20 by 10 source rectangle with target (6, 8) in a 32 by 32 frame fills
        // columns 6 to 25 and rows 8 to 17; the rest stays transparent.
        auto* frame = new CBitmap32(w, h, 0);
        std::memset(frame->Pixels(), 0, size_t(w) * size_t(h) * 4);
        for (int32_t r = 0; r < e->sourceHeight; ++r) {
            const int32_t ty = e->targetY + r;
            // Rows and columns that the entry places outside the frame are skipped, since writing
            // them would run past the bitmap or into a neighbouring row.
            if (ty < 0 || ty >= h) continue;
            for (int32_t c = 0; c < e->sourceWidth; ++c) {
                const int32_t tx = e->targetX + c;
                if (tx < 0 || tx >= w) continue;
                // The read block is packed by the source width and the frame by its own. In the
                // example above, source row 2, column 3 is index 43 and goes to row 10, column 9,
                // index 329.
                frame->Pixels()[size_t(ty) * w + tx] = read[size_t(r) * e->sourceWidth + c];
            }
        }
        MemoryManager_Free(read);
        m_ppBitmaps[f] = frame;
        m_bitmapCount = f + 1;
    }
    return true;
}
