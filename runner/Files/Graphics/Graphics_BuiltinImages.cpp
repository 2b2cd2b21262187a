// The built-in image table: the particle shapes drawn by formula, the font
// sheet from the built-in font's glyphs, each as a "RAW " image.
#include "Files/Graphics/Graphics_BuiltinImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Font/Font_Builtin.h"
#include "Files/Graphics_API/Graphics_Textures.h"

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Smooth value noise in 0..1 over an 8 x 8 lattice of the shape (the same
// every run): the ragged edges of the explosion, cloud and smoke.
float Noise(float x, float y, uint32_t seed) {
    auto lattice = [seed](int32_t i, int32_t j) {
        uint32_t h = static_cast<uint32_t>(i) * 374761393u + static_cast<uint32_t>(j) * 668265263u + seed * 2246822519u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
    };
    const float fx = x / 8.0f, fy = y / 8.0f;
    const int32_t i = static_cast<int32_t>(std::floor(fx)), j = static_cast<int32_t>(std::floor(fy));
    const float u = fx - static_cast<float>(i), v = fy - static_cast<float>(j);
    const float top = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * u;
    const float bottom = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * u;
    return top + (bottom - top) * v;
}

// Coverage 0..1 of shape `shape` (the pt_shape_ value) at pixel (x, y): dx and
// dy from the centre in pixels, r the distance as a part of the half side.
float ShapeAlpha(int32_t shape, int32_t x, int32_t y) {
    constexpr float HALF = BUILTIN_IMAGE_SHAPE_SIZE / 2.0f;
    const float dx = static_cast<float>(x) + 0.5f - HALF, dy = static_cast<float>(y) + 0.5f - HALF;
    const float r = std::sqrt(dx * dx + dy * dy) / HALF;
    const float angle = std::atan2(dy, dx);
    // A thin bar through the centre at `a` radians, fading towards its ends.
    auto ray = [&](float a, float width) {
        const float across = std::fabs(-std::sin(a) * dx + std::cos(a) * dy);
        return Clamp01(1.0f - across / width) * Clamp01(1.0f - r);
    };
    switch (shape) {
        case 0: return std::fabs(dx) < 1.5f && std::fabs(dy) < 1.5f ? 1.0f : 0.0f;          // pixel
        case 1: return Clamp01((1.0f - r) * HALF);                                          // disk
        case 2: return 1.0f;                                                                // square
        case 3: return std::fabs(dy) < 2.0f ? Clamp01(1.0f - std::fabs(dx) / HALF) : 0.0f;  // line
        case 4: {                                                                           // star
            const float reach = 0.35f + 0.65f * std::pow(std::fabs(std::cos(2.5f * angle)), 6.0f);
            return Clamp01((reach - r) * HALF * 0.5f);
        }
        case 5: return Clamp01(1.0f - std::fabs(r - 0.9f) * 16.0f);  // circle
        case 6: return Clamp01(1.0f - std::fabs(r - 0.6f) * 3.0f);   // ring
        case 7: return Clamp01(1.0f - r);                            // sphere
        case 8: {                                                    // flare
            const float glow = std::pow(Clamp01(1.0f - r), 3.0f);
            return std::max({glow, ray(0.0f, 1.5f), ray(1.5707964f, 1.5f)});
        }
        case 9:  // spark
            return std::max({ray(0.0f, 1.0f), ray(1.5707964f, 1.0f), ray(0.7853982f, 1.0f), ray(2.3561945f, 1.0f)});
        case 10: return Clamp01((1.0f - r) * 2.0f * (0.4f + 0.6f * Noise(dx, dy, 1)));         // explosion
        case 11: return Clamp01((1.0f - r) * 1.5f) * (0.5f + 0.5f * Noise(dx, dy, 2));         // cloud
        case 12: return std::pow(Clamp01(1.0f - r), 2.0f) * (0.4f + 0.6f * Noise(dx, dy, 3));  // smoke
        case 13:  // snow: three bars make six arms
            return r < 0.9f ? std::max({ray(0.0f, 1.2f), ray(1.0471976f, 1.2f), ray(2.0943951f, 1.2f)}) : 0.0f;
        default: return 0.0f;
    }
}

// One "RAW " image: the tag, width, height, kind 0, then red, green, blue, alpha bytes.
void AppendRaw(std::vector<uint8_t>& out, int32_t w, int32_t h, const uint32_t* argb) {
    auto word = [&out](uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    out.insert(out.end(), {'R', 'A', 'W', ' '});
    word(static_cast<uint32_t>(w));
    word(static_cast<uint32_t>(h));
    word(0);
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
        out.insert(out.end(), {static_cast<uint8_t>(argb[i] >> 16), static_cast<uint8_t>(argb[i] >> 8),
                               static_cast<uint8_t>(argb[i]), static_cast<uint8_t>(argb[i] >> 24)});
}

std::vector<uint32_t> Build() {
    std::vector<std::vector<uint8_t>> images(BUILTIN_IMAGE_COUNT);
    const uint32_t white = 0xFFFFFFFFu;
    AppendRaw(images[0], 1, 1, &white);
    constexpr int32_t S = BUILTIN_IMAGE_SHAPE_SIZE;
    std::vector<uint32_t> pixels(static_cast<size_t>(S) * S);
    for (int32_t shape = 0; shape < BUILTIN_IMAGE_SHAPES; ++shape) {
        for (int32_t y = 0; y < S; ++y)
            for (int32_t x = 0; x < S; ++x) {
                const auto a = static_cast<uint32_t>(std::lround(ShapeAlpha(shape, x, y) * 255.0f));
                pixels[static_cast<size_t>(y) * S + static_cast<size_t>(x)] = a << 24 | 0xFFFFFFu;
            }
        AppendRaw(images[static_cast<size_t>(shape) + 1], S, S, pixels.data());
    }
    std::vector<uint32_t> sheet(static_cast<size_t>(FONT_SHEET_WIDTH) * FONT_SHEET_HEIGHT);
    Font_BuiltinSheetPixels(sheet.data());
    AppendRaw(images[BUILTIN_IMAGE_FONT], FONT_SHEET_WIDTH, FONT_SHEET_HEIGHT, sheet.data());

    // The count, a {size, offset} pair per image, then the images (each padded
    // to whole words), offsets from the table's start.
    std::vector<uint32_t> table(1 + 2 * images.size());
    table[0] = static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        table[1 + 2 * i] = static_cast<uint32_t>(images[i].size());
        table[2 + 2 * i] = static_cast<uint32_t>(table.size() * 4);
        const size_t at = table.size();
        table.resize(at + (images[i].size() + 3) / 4);
        std::memcpy(table.data() + at, images[i].data(), images[i].size());
    }
    return table;
}

}  // namespace

const BuiltinImageTable* Graphics_BuiltinImageTable(size_t* bytes) {
    static const std::vector<uint32_t> table = Build();
    if (bytes) *bytes = table.size() * 4;
    return reinterpret_cast<const BuiltinImageTable*>(table.data());
}
