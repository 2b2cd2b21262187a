// What the GL tests of the game read back: the application surface after a frame as the window
// shows it (view 0's area at the window's scale), colours as channels, and the flat colour of a
// placeholder picture of the data file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "../../game/GameApi.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Variable/Variable_Main.h"
#include "FormWriter.h"
#include "ManifestAssets.h"
#include "Platform/MemoryManager.h"

namespace glshot {

struct Rgb {
    int r = 0, g = 0, b = 0;
    static Rgb Of(uint32_t argb) { return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)}; }
    // Each channel times a colour given as 0xRRGGBB (a draw's blend colour).
    Rgb Tinted(uint32_t rgb) const {
        const Rgb t = Of(rgb);
        return {r * t.r / 255, g * t.g / 255, b * t.b / 255};
    }
    Rgb Scaled(double k) const { return {int(std::lround(r * k)), int(std::lround(g * k)), int(std::lround(b * k))}; }
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
// Equal to within `tolerance` per channel (the device rounds blends its own way).
inline testing::AssertionResult Near(const Rgb& seen, const Rgb& want, int tolerance = 2) {
    if (std::abs(seen.r - want.r) <= tolerance && std::abs(seen.g - want.g) <= tolerance &&
        std::abs(seen.b - want.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "seen " << seen << ", expected " << want;
}

// The flat colour of a placeholder picture of the data file.
inline Rgb Placeholder(const char* name) { return Rgb::Of(formwriter::Assets_NameColour(name)); }

// The colour of pixel (x, y) of frame 0 of a placeholder look (ManifestLooks.cpp) drawn w x h.
inline Rgb LookPixel(const char* look, int w, int h, int x, int y) {
    const auto frames = formwriter::Assets_LookFrames(look, 'n', w, h, 1);
    return frames.empty() ? Rgb{-1, -1, -1} : Rgb::Of(frames[0].pixels[static_cast<size_t>(y) * w + x]);
}

// What the window shows: the application surface read back after a frame, 0xAARRGGBB words.
class Shot {
public:
    static Shot Take() {
        Shot s;
        const SurfaceRecord* record = Surface_Get(Surface_GetApplicationId());
        DeviceTexture* texture = record ? Texture_GetDeviceTexture(record->texture) : nullptr;
        if (!texture) return s;
        s.width_ = Surface_GetWidth(Surface_GetApplicationId());
        s.height_ = Surface_GetHeight(Surface_GetApplicationId());
        if (uint32_t* pixels = GR_Texture_ReadPixels(texture, 0, 0, s.width_, s.height_)) {
            s.pixels_.assign(pixels, pixels + static_cast<size_t>(s.width_) * s.height_);
            MemoryManager_Free(pixels);
        }
        // View 0 maps its area onto the window's port: room pixel (x, y) is this block of pixels.
        auto view = [](const char* name) {
            game::Val v;
            Variable_GetValue(nullptr, Variable_FindBuiltIn(name), 0, v.Raw());
            return v.Real();
        };
        s.vx_ = view("view_xview");
        s.vy_ = view("view_yview");
        s.sx_ = s.width_ / view("view_wview");
        s.sy_ = s.height_ / view("view_hview");
        return s;
    }
    bool Empty() const { return pixels_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The colour at room pixel (x, y), read in the middle of the block it covers.
    Rgb At(double x, double y) const {
        const int wx = static_cast<int>((x - vx_ + 0.5) * sx_), wy = static_cast<int>((y - vy_ + 0.5) * sy_);
        if (wx < 0 || wy < 0 || wx >= width_ || wy >= height_) return {-1, -1, -1};
        return Rgb::Of(pixels_[static_cast<size_t>(wy) * width_ + wx]);
    }
    // The brightest channel sum in a box of room pixels around (x, y): where a text is drawn.
    Rgb Brightest(double x, double y, double rx, double ry) const {
        Rgb best{-1, -1, -1};
        for (double py = y - ry; py <= y + ry; ++py)
            for (double px = x - rx; px <= x + rx; ++px) {
                const Rgb c = At(px, py);
                if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
            }
        return best;
    }
    // Kept beside the test program when a test fails, to be looked at.
    void Save(const std::string& name) const {
        if (Empty()) return;
        std::vector<uint32_t> opaque(pixels_);
        for (uint32_t& p : opaque) p |= 0xFF000000u;
        const auto png = formwriter::EncodePNG(width_, height_, opaque);
        std::ofstream(std::string(TEST_PROGRAM_DIR) + "/" + name + ".png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

private:
    std::vector<uint32_t> pixels_;
    int width_ = 0, height_ = 0;
    double vx_ = 0, vy_ = 0, sx_ = 1, sy_ = 1;
};

}  // namespace glshot
