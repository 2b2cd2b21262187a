// Pictures the art tests keep and compare: a window's picture at the view's own size, a sprite's
// frame as the data file's texture page holds it, and a comparison against a kept reference PNG
// (docs/art) with a small tolerance; the fresh picture is always written beside the test program
// (build/art/NAME.png), so a changed look is seen, and copied over the reference when it is meant.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "FormWriter.h"
#include "ManifestAssets.h"
#include "Platform/MemoryManager.h"

namespace artshot {

using formwriter::Picture;

inline std::string ReferenceDir() { return std::string(TEST_SOURCE_DIR) + "/../docs/art"; }
inline std::string FreshDir() { return std::string(TEST_PROGRAM_DIR) + "/art"; }

// A device texture's pixels in a box, 0xAARRGGBB words; empty when it cannot be read.
inline Picture ReadTexture(DeviceTexture* texture, int x, int y, int w, int h) {
    Picture p{w, h, {}};
    if (!texture || w <= 0 || h <= 0) return p;
    if (uint32_t* pixels = GR_Texture_ReadPixels(texture, x, y, w, h)) {
        p.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
        MemoryManager_Free(pixels);
    }
    return p;
}

// The window's picture after the last frame, every `step`-th pixel each way (2: the view's own
// 360 x 180 pixels out of the window's 720 x 360), opaque.
inline Picture WindowPicture(int step = 2) {
    const int32_t id = Surface_GetApplicationId();
    const SurfaceRecord* record = Surface_Get(id);
    Picture full = ReadTexture(record ? Texture_GetDeviceTexture(record->texture) : nullptr, 0, 0, Surface_GetWidth(id),
                               Surface_GetHeight(id));
    Picture out{full.width / step, full.height / step, {}};
    if (full.pixels.empty()) return out;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] =
                full.pixels[static_cast<size_t>(y * step) * full.width + x * step] | 0xFF000000u;
    return out;
}

// Frame `frame` of sprite `index` as its texture page holds it (the data file's pixels).
inline Picture SpriteFrame(int32_t index, int32_t frame) {
    const CSprite* sprite = Sprite_Get(index);
    const TexturePageEntry* e = sprite ? sprite->GetTPE(frame) : nullptr;
    if (!e) return {};
    return ReadTexture(Texture_GetDeviceTexture(e->texture), e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight);
}

inline void WritePng(const Picture& p, const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const auto png = formwriter::EncodePNG(p.width, p.height, p.pixels);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Writes `seen` as build/art/NAME.png and compares it with docs/art/NAME.png: the same size, and
// at most `share` of the pixels with a channel more than `tolerance` away.
inline testing::AssertionResult MatchesReference(const Picture& seen, const std::string& name, int tolerance = 40,
                                                 double share = 0.01) {
    const std::string fresh = FreshDir() + "/" + name + ".png", kept = ReferenceDir() + "/" + name + ".png";
    WritePng(seen, fresh);
    Picture want;
    std::string error;
    if (!formwriter::Assets_ReadPNG(kept, want, error))
        return testing::AssertionFailure() << error << " (the picture made now is " << fresh << ")";
    if (want.width != seen.width || want.height != seen.height)
        return testing::AssertionFailure() << name << " is " << seen.width << "x" << seen.height << ", its reference "
                                           << want.width << "x" << want.height << " (see " << fresh << ")";
    size_t off = 0;
    for (size_t i = 0; i < seen.pixels.size(); ++i) {
        const uint32_t a = seen.pixels[i], b = want.pixels[i];
        for (int shift : {0, 8, 16, 24})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance) {
                ++off;
                break;
            }
    }
    if (off > share * static_cast<double>(seen.pixels.size()))
        return testing::AssertionFailure() << off << " of " << seen.pixels.size() << " pixels of " << name
                                           << " differ from " << kept << " (the picture made now is " << fresh << ")";
    return testing::AssertionSuccess();
}

}  // namespace artshot
