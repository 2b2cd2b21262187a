// Temporary: the colour conversion and the draw alpha the quad emitters need,
// until the colour and drawing-state module is merged in (then this file goes).
#pragma once

#include <cstdint>

namespace texture_stand_in {

// 0xBBGGRR and alpha 0..1 to ARGB; the alpha byte truncated and clamped to 0..255.
inline uint32_t ToARGB(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    const uint32_t byte = !(a >= 0.0f) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
    return byte << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
inline uint32_t ToARGBByte(uint32_t colour, uint32_t alphaByte) {
    return ((colour & 0xFF) | alphaByte << 8) << 16 | ((colour >> 16) & 0xFF) | (colour & 0xFF00);
}
inline float DrawAlpha() { return 1.0f; }

}  // namespace texture_stand_in
