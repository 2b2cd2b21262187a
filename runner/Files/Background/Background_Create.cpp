// Run-time backgrounds: made from image files and bytes, a solid colour, a
// gradient or a bitmap; copies; data-file backgrounds read back into pixels of
// their own.
#include <algorithm>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/IO/LoadSave.h"
#include "Files/Platform/Image_Format.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

// Gives a background pixels of its own and the texture drawn from them. File bytes pass from
// LoadFromFile to LoadFromData, which picks a decoder by format, then through LoadFromPixels to
// CreateFromBitmap; colours and gradients build their bitmap directly. The pixels end in
// m_pBitmap, owned by the background, and InitTexture replaces the old texture with one made from
// them, or leaves -1 without a bitmap. It has to run again after any change to the pixels, and
// after m_preload is set.
void CBackground::InitTexture() {
    FreeTexture();
    m_texture = m_pBitmap ? Texture_CreateFromBitmap(m_pBitmap) : -1;
    if (m_preload && m_texture >= 0) Texture_Preload(m_texture);
}

// Reset clears the flags as well as the pixels, so the flags are stored after it. A null image
// therefore leaves an empty background, with its former content gone.
void CBackground::CreateFromBitmap(IBitmap* image, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    Reset();
    if (!image) return;
    m_smooth = smooth;
    m_preload = preload;
    m_transparent = removeBackground;
    m_width = image->GetWidth();
    m_height = image->GetHeight();
    const int32_t limit = GR_Texture_GetMaxSize();
    CBitmap32* b;
    if (m_width > limit || m_height > limit) {
        LogConsole.Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                          limit);
        // Each side is clamped by itself, without keeping the proportions: under a limit of 4096,
        // an image of 5000 by 300 becomes 4096 by 300.
        m_width = std::min(m_width, limit);
        m_height = std::min(m_height, limit);
        // An opaque blue image of the clamped size in place of the image.
        b = new CBitmap32(m_width, m_height, 0xFF0000u);
    } else {
        // keepAlpha overrides the other two options for the pixels, which are then built with both
        // off; m_transparent and m_smooth still record what the caller asked for.
        b = keepAlpha ? new CBitmap32(image, false, false, true) : new CBitmap32(image, removeBackground, smooth);
    }
    if (!b->IsValid()) {
        delete b;
        m_width = m_height = 0;
        return;
    }
    // From here the background owns the bitmap, and Reset deletes it. The size is taken from the
    // bitmap, so that it agrees with the pixels held.
    m_pBitmap = b;
    m_width = b->GetWidth();
    m_height = b->GetHeight();
    InitTexture();
}

// The old content goes before the size is checked, so a width or height below 1 empties the
// background. The size fields stay 0 until a valid bitmap is held.
void CBackground::CreateColour(int32_t width, int32_t height, int32_t colour, bool preload) {
    Reset();
    m_preload = preload;
    if (width < 1 || height < 1) return;  // no pixels: an empty background
    auto* b = new CBitmap32(width, height, static_cast<uint32_t>(colour));
    if (!b->IsValid()) {
        delete b;
        return;
    }
    m_pBitmap = b;
    m_width = width;
    m_height = height;
    InitTexture();
}

// Follows the same steps as CreateColour, with both colours and the kind handed to the bitmap's
// constructor, which fills the pixels.
void CBackground::CreateGradient(int32_t width, int32_t height, int32_t colour1, int32_t colour2, int32_t kind,
                                 bool preload) {
    Reset();
    m_preload = preload;
    if (width < 1 || height < 1) return;
    auto* b = new CBitmap32(width, height, static_cast<uint32_t>(colour1), static_cast<uint32_t>(colour2), kind);
    if (!b->IsValid()) {
        delete b;
        return;
    }
    m_pBitmap = b;
    m_width = width;
    m_height = height;
    InitTexture();
}

// Works on bitmaps in memory, so both backgrounds need pixels of their own. A data-file background
// has just a page entry until ReadBack converts it, which Background_Duplicate does for its copy.
void CBackground::SetAlphaFromBackground(const CBackground* source) {
    if (!source || !m_pBitmap || !source->m_pBitmap) {
        LogConsole.Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    m_pBitmap->SetAlphaFromBitmap(*source->m_pBitmap);
    // The texture was made from the old alpha and would go on showing it.
    InitTexture();
}

void CBackground::Assign(const CBackground* source) {
    // Assigning a background to itself must stop here, or Reset would delete the very bitmap to be
    // copied.
    if (!source || source == this) return;
    Reset();
    m_width = source->m_width;
    m_height = source->m_height;
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    // The page entry is shared, since Reset forgets it without freeing it. The bitmap is deleted
    // by its owner, so the copy needs a separate one.
    m_pTPE = source->m_pTPE;
    if (source->m_pBitmap) m_pBitmap = new CBitmap32(*source->m_pBitmap);
    InitTexture();
}

// Turns a page-entry background into one with its own bitmap. It returns false and changes nothing
// when a bitmap is already held, the entry is unusable or the pixels can't be read.
bool CBackground::ReadBack() {
    if (m_pBitmap) return false;
    const TexturePageEntry* e = m_pTPE;
    if (!TexturePage_IsValid(e) || e->sourceWidth <= 0 || e->sourceHeight <= 0) return false;
    uint32_t* read = GR_Texture_ReadPixels(Texture_GetDeviceTexture(e->texture), e->sourceX, e->sourceY,
                                                    e->sourceWidth, e->sourceHeight);
    if (!read) return false;
    const int32_t w = std::max<int32_t>(e->boundingWidth, 1), h = std::max<int32_t>(e->boundingHeight, 1);
    auto* b = new CBitmap32(w, h, 0);
    // Clears the alpha too, so that the area round the stored part is fully transparent.
    std::memset(b->Pixels(), 0, size_t(w) * size_t(h) * 4);
    for (int32_t r = 0; r < e->sourceHeight; ++r) {
        const int32_t ty = e->targetY + r;
        if (ty < 0 || ty >= h) continue;
        for (int32_t c = 0; c < e->sourceWidth; ++c) {
            // The page holds a rectangle that sits at the target offset within the bounding size.
            // With a target of (3, 2) and a width of 16, the first pixel read goes to 2 * 16 + 3 =
            // 35; pixels that would fall outside the bounds are skipped.
            const int32_t tx = e->targetX + c;
            if (tx >= 0 && tx < w) b->Pixels()[size_t(ty) * w + tx] = read[size_t(r) * e->sourceWidth + c];
        }
    }
    MemoryManager_Free(read);
    m_pBitmap = b;
    m_width = w;
    m_height = h;
    // The draws prefer a page entry to the texture, so keeping it would hide the new pixels.
    m_pTPE = nullptr;
    InitTexture();
    return true;
}

bool CBackground::LoadFromFile(const char* path, bool removeBackground, bool smooth, bool preload, bool keepAlpha) {
    if (!path) return false;
    size_t size = 0;
    // The save area is tried before the bundle, so a saved file hides a bundled one of the same
    // name.
    void* bytes = LoadSave_ReadSaveFile(path, &size);
    if (!bytes) bytes = LoadSave_ReadBundleFile(path, &size);
    FreeTexture();
    if (!bytes) return false;
    const bool ok = LoadFromData(path, static_cast<const uint8_t*>(bytes), size, removeBackground, smooth, preload,
                                 keepAlpha);
    MemoryManager_Free(bytes);
    return ok;
}

bool CBackground::LoadFromData(const char* name, const uint8_t* b, size_t n, bool removeBackground, bool smooth,
                               bool preload, bool keepAlpha) {
    // Set before decoding, so that an unknown format has a reason to log; a later step can replace
    // it, as LoadFromPixels does. The format is judged from the bytes, and the name serves the log
    // message alone.
    Image_SetFailure("not a PNG, JPEG or GIF image");
    switch (Image_FormatOf(b, n)) {
        case ImageFormat::JPEG:
            if (LoadFromJPEGData(b, n, removeBackground, smooth, preload, keepAlpha)) return true;
            break;
        case ImageFormat::GIF:
            if (LoadFromGIFData(b, n, removeBackground, smooth, preload, keepAlpha)) return true;
            break;
        case ImageFormat::PNG:
            if (LoadFromPNGData(b, n, removeBackground, smooth, preload, keepAlpha)) return true;
            break;
        default: break;
    }
    LogConsole.Output("Failed to decode background data in %s: %s\n", name ? name : "", Image_LastFailure());
    return false;
}

bool CBackground::LoadFromPNGData(const uint8_t* b, size_t n, bool removeBackground, bool smooth, bool preload,
                                  bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_LoadImage(b, n, &w, &h);
    if (!pixels) return false;
    const bool ok = LoadFromPixels(reinterpret_cast<const uint32_t*>(pixels), w, h, removeBackground, smooth, preload,
                                   keepAlpha);
    // The decoder keeps hold of the pixel buffer, so it is released after LoadFromPixels has
    // finished with it.
    PNG_FreeImage();
    return ok;
}

bool CBackground::LoadFromJPEGData(const uint8_t* b, size_t n, bool removeBackground, bool smooth, bool preload,
                                   bool keepAlpha) {
    return Image_DecodeAndUse(JPEG_Decode, b, n, [&](const uint32_t* pixels, int32_t w, int32_t h) {
        return LoadFromPixels(pixels, w, h, removeBackground, smooth, preload, keepAlpha);
    });
}

bool CBackground::LoadFromGIFData(const uint8_t* b, size_t n, bool removeBackground, bool smooth, bool preload,
                                  bool keepAlpha) {
    return Image_DecodeAndUse(GIF_Decode, b, n, [&](const uint32_t* pixels, int32_t w, int32_t h) {
        return LoadFromPixels(pixels, w, h, removeBackground, smooth, preload, keepAlpha);
    });
}

// True means that the pixels reached CreateFromBitmap. An image over the texture limit thus counts
// as loaded, though the background then holds the blue image.
bool CBackground::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, bool removeBackground,
                                 bool smooth, bool preload, bool keepAlpha) {
    BitmapLoader* loader = BitmapLoader_Create(pixels, width, height);
    if (!loader) {
        Image_SetFailure("an image size the runner does not hold");
        return false;
    }
    TBitmap* image = loader->GetImage(0);
    CreateFromBitmap(image, removeBackground, smooth, preload, keepAlpha);
    // CreateFromBitmap built a bitmap of its own, so the image and then its loader can go.
    delete image;
    delete loader;
    return true;
}
